"""What the Python tests share: the values the plugin and its hosts must
show, how a program under test is run, and how its report and log lines are
read. The end-to-end tests (tests/e2e) and the Wine tests (tests/windows)
import it; ctest puts this folder on PYTHONPATH. Standard library only."""

import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

# ---- Expected values ----

# A key of the Steam Web API's form: 32 hexadecimal digits.
KEY = "0123456789ABCDEF0123456789ABCDEF"
LENDER_ID = "76561198000000099"
DEFAULT_KICK_MESSAGE = "Playing with a familyshared account is not allowed!"
KEY_WARNING = "Please check your config for a valid API Key"
DOWN_WARNING = "API Limit reached(100.000 per 24h) / Steam API down"
START_NEW_SHOOTER_PLAYER = "AShooterGameMode.StartNewShooterPlayer"
NAME_NOT_RESOLVED = ("name not resolved; check this machine's network connection, its "
                     "DNS server and the firewall")

# Stand-in answers for `lendwatch ask`, each with the verdict ask prints:
# (Steam ID, the scenario's answer or None for a clean one, verdict).
LENT = (76561198000000011, {"lender": LENDER_ID}, f"lent (lender {LENDER_ID})")
NOT_LENT = (76561198000000010, None, "not lent")
# What ask adds to a lent verdict for a player not whitelisted, with a
# config.json that sets no "KickMessage".
KICKED = (f'; the plugin kicks the player, who is shown "{DEFAULT_KICK_MESSAGE}" '
          "(51 characters)")
KEY_REFUSED = (76561198000000012, {"status": 403, "body": "<h1>Forbidden</h1>"},
               "key refused (HTTP 403)")
# Redirects, which ask never follows on any system: the stand-in's Location
# leads back to itself, so a client that follows one sends a request more.
REDIRECTS = [
    (76561198000000016, {"status": 302, "body": ""},
     f'redirected (HTTP 302), not followed; the plugin takes its empty body for a refused '
     f'key ("{KEY_WARNING}")'),
    (76561198000000017, {"status": 301, "body": '{"response":{"lender_steamid":"0"}}'},
     "redirected (HTTP 301), not followed; the plugin reads its body as not lent"),
]
# Answers that do not come whole, which ask must tell the same way on every
# system: connections closed right after the headers and within the body,
# before the length the headers announce, and bodies at and beyond the 1 MiB
# that the plugin's host takes.
CUT_SHORT = "no answer (connection closed before the end of the answer)"
_CLEAN = '{"response":{"lender_steamid":"0"}}'
_LARGEST = _CLEAN + " " * (2**20 - len(_CLEAN))
PARTIAL_ANSWERS = [
    (76561198000000020, {"cut_after": 0}, CUT_SHORT),
    (76561198000000021, {"lender": LENDER_ID, "cut_after": 10}, CUT_SHORT),
    (76561198000000022, {"status": 200, "body": _LARGEST}, "not lent"),
    (76561198000000023, {"status": 200, "body": _LARGEST + " "},
     "no answer (answer larger than 1 MiB, which the plugin's host takes for a failed "
     "request)"),
]
# A connection closed after headers that announce no length (chunked), before
# the last chunk.
DROPPED_WITHOUT_LENGTH = (76561198000000024, {"fail": True}, CUT_SHORT)


def masked_key(key):
    """The key as the hosts record it in a request: all but its last four
    characters masked, or all of them when it is shorter than 16."""
    shown = 4 if len(key) >= 16 else 0
    return "*" * (len(key) - shown) + key[len(key) - shown:]


def key_pieces(text, key=KEY):
    """The runs of 8 consecutive characters of `key` that `text` holds: none
    in output that keeps the key secret."""
    return sorted({key[at:at + 8] for at in range(len(key) - 7) if key[at:at + 8] in text})


def utf16_units(text):
    return len(text.encode("utf-16-le")) // 2


def grown_capacity(count):
    """The game's growth rule for a fresh string of `count` UTF-16 units."""
    return 4 if count <= 4 else min(count + 3 * count // 8 + 16, 2**31 - 1)


# ---- Log lines and time ----

# "%D %R [logger][level] message", the pattern the plugin sets on the sinks.
LOG_LINE = re.compile(r"^(\d\d/\d\d/\d\d \d\d:\d\d) \[(\w+)\]\[(\w+)\] (.*)$")

# The time zone the hosts run in where a test reads the time of a line: five
# hours west of UTC, without daylight saving, so that local time differs
# from UTC.
TIME_ZONE = "EST5"
TIME_ZONE_OFFSET = -5 * 3600


def log_line(line):
    """(minute, logger, level, message) of a log line, None for another text."""
    match = LOG_LINE.match(line)
    return match.groups() if match else None


def local_minutes(begin, end):
    """Every "%D %R" of TIME_ZONE from `begin` to `end` (seconds since the
    epoch)."""
    minute = int(begin) // 60 * 60
    shown = set()
    while minute <= end:
        shown.add(time.strftime("%m/%d/%y %H:%M", time.gmtime(minute + TIME_ZONE_OFFSET)))
        minute += 60
    return shown


# ---- Reports ----

ANY = object()


def matches(event, kind, player, fields):
    return (event["event"] == kind and (player is ANY or event.get("player") == player) and
            all(event.get(key) == value for key, value in fields.items()))


class Report:
    """The events of a JSON-lines report, as the hosts write them, with the
    look-ups the tests need."""

    def __init__(self, events):
        self.events = events

    @classmethod
    def read(cls, path):
        with open(path, encoding="utf-8") as file:
            return cls([json.loads(line) for line in file.read().splitlines()])

    def of(self, kind, player=ANY, **fields):
        """The events of `kind` whose fields hold the values given; `player`
        may be given in place, and None means an event of no player."""
        return [e for e in self.events if matches(e, kind, player, fields)]

    def one(self, kind, **fields):
        """The one event of `kind` with those fields, None for none or more."""
        found = self.of(kind, **fields)
        return found[0] if len(found) == 1 else None

    def index(self, kind, player=ANY, **fields):
        """The position of the first event of `kind` with those fields."""
        for position, event in enumerate(self.events):
            if matches(event, kind, player, fields):
                return position
        return None

    def between(self, first, last):
        """The events after the first `first` and before the first `last`."""
        begin, end = self.index(first), self.index(last)
        if begin is None or end is None:
            return None
        return self.events[begin + 1:end]

    def players(self, role):
        return [p for p in self.of("player") if p["role"] == role]

    def log_messages(self, level=None):
        return [e["message"] for e in self.of("log") if level is None or e["level"] == level]


# ---- Running programs ----

def run(command, **options):
    """Runs a program to its end and returns it with its output as text. It
    is given as long as it takes: the test's own time-out, which ctest sets,
    bounds it, not a guess of how slow the machine is."""
    return subprocess.run(command, capture_output=True, encoding="utf-8", **options)


def closed_port():
    """A loopback port that nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def stand_in_scenario(answers):
    """The scenario of the stand-in that gives `answers` (rows like LENT)."""
    return {"players": [{"steamid": steam_id, **({"answer": answer} if answer else {})}
                        for steam_id, answer, _ in answers]}


class StandIn:
    """`lendwatch-sim stand-in`: the Steam Web API stand-in, serving the
    answers of a scenario file over HTTPS until it is stopped, its CA
    certificate written to `ca`."""

    def __init__(self, sim, scenario, ca):
        self.process = subprocess.Popen(
            [sim, "stand-in", "--scenario", scenario, "--cacert-out", ca],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline()
        if first.split()[:2] != ["listening", "on"]:
            self.process.kill()
            self.process.wait()
            raise AssertionError(f"the stand-in did not start: {first!r}")
        self.address = first.split()[2]
        self.port = int(self.address.rsplit(":", 1)[1])

    def stop(self):
        """Ends the stand-in and returns the requests it received."""
        output, _ = self.process.communicate("")
        return [json.loads(line) for line in output.splitlines()]

    def close(self):
        if self.process.poll() is None:
            self.stop()


class LoopbackServer:
    """A server on a loopback port of its own, `address`, that serves each
    connection on a thread of its own with the subclass's `serve(client)`."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.address = f"127.0.0.1:{self.listener.getsockname()[1]}"
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.listener.accept()
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()


class ConnectProxy(LoopbackServer):
    """An HTTP CONNECT proxy on the loopback, for the ask tests: the admin
    tool reaches the stand-in through it by the Steam Web API's own host
    name, which the system then never resolves. Tunnels CONNECT HOST:PORT to
    the loopback port `routes` gives for it, and refuses every other request
    with 403. `asked` holds each request line it received, in order."""

    def __init__(self, routes):
        self.routes = routes
        self.asked = []
        super().__init__()

    def serve(self, client):
        head = b""
        while b"\r\n\r\n" not in head:
            data = client.recv(4096)
            if not data:
                client.close()
                return
            head += data
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        self.asked.append(request_line)
        method, target, _ = (request_line.split(" ", 2) + ["", ""])[:3]
        if method != "CONNECT" or target not in self.routes:
            client.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            client.close()
            return
        server = socket.create_connection(("127.0.0.1", self.routes[target]))
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        server.sendall(head.split(b"\r\n\r\n", 1)[1])
        for source, sink in ((client, server), (server, client)):
            threading.Thread(target=pump, args=(source, sink), daemon=True).start()


class FailingProxy(LoopbackServer):
    """A proxy on the loopback that opens no tunnel: to each connection it
    answers `answer` (bytes) once the request's head has come, and closes it;
    with `answer` None it reads and never answers."""

    def __init__(self, answer):
        self.answer = answer
        super().__init__()

    def serve(self, client):
        head = b""
        while b"\r\n\r\n" not in head and (data := client.recv(4096)):
            head += data
        if self.answer is None:
            client.recv(1)  # until the tool gives up
        else:
            client.sendall(self.answer)
        client.close()


# Proxies that fail, as the tests build them: (name, the proxy's answer for
# FailingProxy, or "closed port" for one that refuses, what ask says the
# proxy did).
FAILING_PROXIES = [
    ("refused", "closed port", "it refused the connection"),
    ("silent", None, "it did not answer in time"),
    ("answers garbage", b"\x00\xffno HTTP here\r\n\r\n", "it answered with what is not HTTP"),
    ("refuses the tunnel", b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
     "it refused the tunnel to the Steam Web API (HTTP 403)"),
    ("closes at once", b"", "it closed the connection without opening the tunnel"),
]


def proxy_failed(address, source, what):
    """The reason ask gives when the proxy at `address` failed."""
    return (f"the proxy {address}, named by {source}, failed: {what}; the Steam Web API was "
            "not reached")


def pump(source, sink):
    """Passes bytes on until either end closes, then ends and closes both."""
    try:
        while data := source.recv(65536):
            sink.sendall(data)
    except OSError:
        pass
    finally:
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            end.close()


# ---- Wine ----

def wine_environment(prefix):
    """The environment of a Wine program in the throw-away prefix `prefix`:
    headless, quiet, in TIME_ZONE, taking the version.dll beside the program
    over Wine's own."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", TZ=TIME_ZONE,
               WINEDLLOVERRIDES="mscoree,mshtml=;version=n,b")
    return env


def wine_command(wine, *arguments):
    """The command that runs `wine` with `arguments` with the address space
    laid out without randomisation. This Wine has no preloader to reserve
    the addresses Windows programs need before Linux maps the loader's heap,
    which sits just after the loader at 0x7d000000 and, randomised, lands
    now and then over the shared user data at 0x7ffe0000: the program then
    fails to start ("failed to map the shared user data: c0000018").
    Without randomisation the heap lies well below it. Where the machine
    forbids turning randomisation off (a container's system-call filter may),
    Wine runs as it is, and a start can then fail as it did before."""
    return [*NO_RANDOMISATION, wine, *arguments]


def _no_randomisation():
    """The prefix that runs a program without address randomisation, or none
    where the machine does not allow it."""
    if shutil.which("setarch") is None:
        return []
    probe = subprocess.run(["setarch", "-R", "true"], capture_output=True)
    return ["setarch", "-R"] if probe.returncode == 0 else []


NO_RANDOMISATION = _no_randomisation()


def end_wine(env, how="-w"):
    """Ends the prefix's wineserver: "-w" waits for its programs, "-k" kills
    them."""
    wineserver = shutil.which("wineserver")
    if wineserver:
        subprocess.run([wineserver, how], env=env)


class WineFolder:
    """A throw-away folder for a test run under Wine, with the Wine prefix
    the run's programs share inside it."""

    def __init__(self, name):
        self.path = tempfile.mkdtemp(prefix=name)
        self.env = wine_environment(os.path.join(self.path, "prefix"))

    def remove(self, end=None):
        """Removes the folder, once its wineserver has ended as `end` ("-w"
        or "-k", see end_wine) says; None when no Wine program ran."""
        if end:
            end_wine(self.env, end)
        shutil.rmtree(self.path, ignore_errors=True)


class ShowsOutputOnFailure(unittest.TestCase):
    """A test class over one costly run of a program, which its tests then
    read: when any of them fails, the run's output (`shown`, set by the
    class) is printed once, after the first failure."""

    shown = ""
    _printed = False

    def run(self, result=None):
        result = result or self.defaultTestResult()
        before = len(result.failures) + len(result.errors)
        super().run(result)
        if len(result.failures) + len(result.errors) > before and not type(self)._printed:
            type(self)._printed = True
            print(f"\n---- {type(self).__name__}: output of the run ----\n{self.shown}",
                  flush=True)
        return result
