#!/usr/bin/env python3
"""Runs the admin tool lendwatch.exe under Wine, in a throw-away prefix.

check-config: a table of config files, each with the exit code and the
lines it must give; and files in folders named in Japanese and Polish,
named on the command line and shown in a pipe and on a console as given.

ask: share checks through WinHTTP against the Steam Web API stand-in
(lendwatch-sim stand-in). Everything happens inside throw-away mount and
network namespaces made for the test (and a user namespace, unless the test
runs as root): the loopback is the only network,
a file bound over /etc/hosts routes the Steam Web API's host name to it, and
the stand-in's CA is added to the throw-away prefix's root store. Nothing
outside changes. The cases run in the order that builds up the set-up:
name not resolved, connection refused, certificate not trusted, answers,
timed out.
"""

import argparse
import json
import os
import pty
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_under_wine import Checks, wine_environment  # noqa: E402

KEY = "0123456789ABCDEF0123456789ABCDEF"
# The build's Steam Web API host name, the one lendwatch.exe asks.
STEAM_WEB_API_HOST = os.environ["LENDWATCH_STEAM_WEB_API_HOST"]
INSIDE = "LENDWATCH_TEST_NAMESPACE"


def run_tool(args, env, *tool_args, cwd=None):
    """Runs lendwatch.exe; returns its exit code, stdout lines and stderr."""
    done = subprocess.run([args.wine, args.tool, *tool_args], env=env, cwd=cwd,
                          capture_output=True, encoding="utf-8", errors="replace",
                          timeout=120)
    return done.returncode, done.stdout.splitlines(), done.stderr


def run_on_console(args, env, *tool_args, cwd):
    """Runs lendwatch.exe with a terminal for its input and output, which
    Wine makes its console; returns the exit code and what the terminal
    showed. Wine's own processes may keep the terminal open after the tool
    has ended, so reading stops once the tool has ended and the terminal is
    quiet."""
    controller, terminal = pty.openpty()
    tool = subprocess.Popen([args.wine, args.tool, *tool_args], env=env, cwd=cwd,
                            stdin=terminal, stdout=terminal, stderr=terminal)
    os.close(terminal)
    shown = b""
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        ready, _, _ = select.select([controller], [], [], 0.5)
        if not ready:
            if tool.poll() is not None:
                break
            continue
        try:
            shown += os.read(controller, 65536)
        except OSError:  # the last writer closed the terminal
            break
    os.close(controller)
    return tool.wait(timeout=60), shown.decode("utf-8", errors="replace")


# ---- check-config ----

def config_cases():
    """(name, file content as bytes or None for a folder, exit code, texts
    that the output must hold)."""
    good = {"APIKey": KEY, "Whitelist": [76561198000000002]}
    return [
        ("a clean config", json.dumps(good).encode(), 0,
         ["note: 1 Steam ID is whitelisted."]),
        ("a placeholder key", json.dumps({"APIKey": "PUT-YOUR-KEY-HERE"}).encode(), 1,
         ['error: "APIKey" is still the placeholder', "fix: put your own key there"]),
        ("a key inside angle brackets", json.dumps({"APIKey": f"<{KEY}>"}).encode(), 1,
         ['error: "APIKey" holds a key inside angle brackets', "fix: delete the < and >"]),
        ("an empty KickMessage", json.dumps({**good, "KickMessage": ""}).encode(), 0,
         ['warning: "KickMessage" is empty, so a kicked player is shown no reason']),
        ("saved as UTF-16", json.dumps(good).encode("utf-16"), 1,
         ["error: the file is saved as UTF-16", "fix: save it as UTF-8"]),
        ("saved in a Windows code page",
         b'{"APIKey": "' + KEY.encode() + b'", "KickMessage": "d\xe9sol\xe9"}', 1,
         ["error: the file is not saved as UTF-8 (byte 0xE9 on line 1",
          "fix: save it as UTF-8"]),
        ("deep nesting", b'{"APIKey":"' + KEY.encode() + b'","Whitelist":' +
         b"[" * 100000 + b"]" * 100000 + b"}", 0,
         ["warning: whitelist entry 1 ([...]) is an array"]),
        ("an account ID", json.dumps({"APIKey": KEY, "Whitelist": [39734274]}).encode(), 0,
         ["fix: if it is a 32-bit account ID, write 76561198000000002."]),
        ("a folder", None, 2, []),
    ]


# Folders named in Japanese and Polish, with a space: names the system's
# ANSI code page cannot hold. They reach lendwatch.exe through its UTF-16
# command line and must come back unchanged in what it prints.
UNICODE_PATHS = [os.path.join("Ark Server", "日本", "config.json"),
                 os.path.join("Zażółć", "config.json")]


def check_unicode_names(checks, args, env, work):
    for path in UNICODE_PATHS:
        os.makedirs(os.path.join(work, os.path.dirname(path)))
        with open(os.path.join(work, path), "w", encoding="utf-8") as file:
            json.dump({"APIKey": KEY}, file)
        found = [f"{path}: note: 0 Steam IDs are whitelisted."]
        code, lines, errors = run_tool(args, env, "check-config", path, cwd=work)
        checks.expect(code == 0 and lines == found,
                      f"{path} is found and named as given ({code}, {lines}, "
                      f"{errors.strip()!r})")
        code, shown = run_on_console(args, env, "check-config", path, cwd=work)
        checks.expect(code == 0 and found[0] in shown,
                      f"{path}: a console shows the name as given ({code}, {shown!r})")
        absent = os.path.join(os.path.dirname(path), "absent.json")
        code, _, errors = run_tool(args, env, "check-config", absent, cwd=work)
        said = [line for line in errors.splitlines() if line.startswith("lendwatch:")]
        checks.expect(code == 2 and said == [f"lendwatch: {absent}: there is no such file"],
                      f"{absent}: exit 2, named as given ({code}, {said})")


def check_command_line(checks, args, env):
    """No command lists the commands; a path with spaces without quotes is
    told to take them."""
    code, _, errors = run_tool(args, env)
    checks.expect((code, errors) == (2, "lendwatch: a command is needed; the commands "
                                        "are: check-config, ask\n"),
                  f"no command: exit 2 and the commands listed ({code}, {errors!r})")
    code, _, errors = run_tool(args, env, "check-config", "My", "Server\\config.json")
    checks.expect((code, errors) == (2, "lendwatch: The following argument was not "
                                        "expected: Server\\config.json; a path with spaces "
                                        'needs quotes: "My Server\\config.json"\n'),
                  f"a path with spaces: exit 2 and told to take quotes ({code}, {errors!r})")


def check_package_template(checks, args, env, work):
    """The package's own lendwatch.exe, unpacked, flags the key of the
    package's config.json template as a placeholder."""
    server = os.path.join(work, "server")
    with zipfile.ZipFile(args.package) as package:
        package.extractall(server)
    unpacked = argparse.Namespace(wine=args.wine, tool=os.path.join(server, "lendwatch.exe"))
    template = os.path.join("ArkApi", "Plugins", "Lendwatch", "config.json")
    code, lines, errors = run_tool(unpacked, env, "check-config", template, cwd=server)
    checks.expect(code == 1 and lines[:1] == [
        f'{template}: error: "APIKey" is still the placeholder '
        f'"PUT-YOUR-STEAM-WEB-API-KEY-HERE", not a key, so the Steam Web API refuses '
        f'every check.'],
        f"the package's lendwatch.exe flags the key of its template as a placeholder "
        f"({code}, {lines}, {errors.strip()!r})")


def check_config(args):
    checks = Checks("lendwatch.exe check-config under Wine")
    work = tempfile.mkdtemp(prefix="lendwatch-tool-")
    env = wine_environment(os.path.join(work, "prefix"))
    try:
        code, lines, _ = run_tool(args, env, "--version")
        checks.expect(code == 0 and lines == [f"lendwatch {args.version}"],
                      f"--version prints lendwatch {args.version} ({lines})")
        check_command_line(checks, args, env)
        for index, (name, content, expected_code, texts) in enumerate(config_cases()):
            path = os.path.join(work, f"case{index}")
            if content is None:
                os.mkdir(path)
            else:
                with open(path, "wb") as file:
                    file.write(content)
            code, lines, errors = run_tool(args, env, "check-config", f"case{index}", cwd=work)
            output = lines if content is not None else errors.splitlines()
            checks.expect(code == expected_code, f"{name}: exit {expected_code} ({code})")
            for text in texts:
                checks.expect(any(line.startswith(f"case{index}: {text}") for line in output),
                              f"{name}: says {text!r} ({output})")
            if content is None:
                checks.expect(any(f"case{index}" in line for line in output) and
                              len([line for line in output if "lendwatch:" in line]) == 1,
                              f"{name}: one line naming the file ({output})")
        check_unicode_names(checks, args, env, work)
        if args.package:
            check_package_template(checks, args, env, work)
    finally:
        stop_wine(env)
        shutil.rmtree(work, ignore_errors=True)
    return checks.report()


# ---- ask ----

def namespace_command():
    """The unshare command that makes the test's throw-away mount and network
    namespaces. Root makes them directly; anyone else needs a user namespace
    of their own too, as root there."""
    if os.geteuid() == 0:
        return ["unshare", "--mount", "--net"]
    return ["unshare", "--user", "--map-root-user", "--mount", "--net"]


def namespace_unavailable(command):
    """Why the throw-away namespaces cannot be made here, or None when they
    can: tried once with a command that does nothing."""
    for program in ("unshare", "ip", "mount"):
        if shutil.which(program) is None:
            return f"{program} is not installed (scripts/setup.sh installs it)"
    tried = subprocess.run([*command, "true"], capture_output=True, text=True)
    if tried.returncode == 0:
        return None
    if os.geteuid() == 0:
        advice = ("root may make them only outside a container, or in one that "
                  "allows it (docker run --privileged)")
    else:
        advice = ("run the test as root, or where unprivileged user namespaces are on "
                  "(sysctl kernel.unprivileged_userns_clone=1 and "
                  "user.max_user_namespaces above 0)")
    return f"'{' '.join(command)} true' failed ({tried.stderr.strip()}): {advice}"


def enter_namespace():
    """Runs this script again inside new mount and network namespaces, as
    root there, and returns its exit code; fails at once, saying why, when
    they cannot be made here."""
    command = namespace_command()
    problem = namespace_unavailable(command)
    if problem is not None:
        print(f"lendwatch.exe ask under Wine: FAILED: cannot make the throw-away "
              f"namespaces the test runs in: {problem}", file=sys.stderr)
        return 1
    env = dict(os.environ, **{INSIDE: "1"})
    return subprocess.run([*command, sys.executable, *sys.argv], env=env).returncode


def route_host_name(work):
    """Binds a hosts file that names the Steam Web API's host as the
    loopback over /etc/hosts, in this mount namespace only."""
    hosts = os.path.join(work, "hosts")
    with open(hosts, "w", encoding="ascii") as file:
        file.write(f"127.0.0.1 localhost\n127.0.0.1 {STEAM_WEB_API_HOST}\n")
    subprocess.run(["mount", "--bind", hosts, "/etc/hosts"], check=True)


class Forwarder:
    """Listens on the loopback's port 443, as the Steam Web API would, and
    passes each connection on to the stand-in's own port."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.listener = socket.create_server(("127.0.0.1", 443))
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.listener.accept()
            server = socket.create_connection(("127.0.0.1", self.target_port))
            for source, sink in ((client, server), (server, client)):
                threading.Thread(target=self.pump, args=(source, sink), daemon=True).start()

    @staticmethod
    def pump(source, sink):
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


ANSWERS = [
    (76561198000000011, {"lender": "76561198000000099"}, "lent (lender 76561198000000099)"),
    (76561198000000010, None, "not lent"),
    (76561198000000012, {"status": 403, "body": "<h1>Forbidden</h1>"}, "key refused"),
    (76561198000000013, {"delay_ms": 4000}, "no answer (timed out)"),
]


def start_stand_in(args, work):
    players = [{"steamid": steam_id, **({"answer": answer} if answer else {})}
               for steam_id, answer, _ in ANSWERS]
    scenario = os.path.join(work, "scenario.json")
    with open(scenario, "w", encoding="utf-8") as file:
        json.dump({"players": players}, file)
    ca = os.path.join(work, "ca.pem")
    stand_in = subprocess.Popen([args.sim, "stand-in", "--scenario", scenario,
                                 "--cacert-out", ca],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    first = stand_in.stdout.readline().split()
    port = int(first[2].rsplit(":", 1)[1])
    return stand_in, port, ca


# The config's whitelist holds the first of them: Steam is asked all the same.
WHITELISTED = ANSWERS[0][0]


def shown(steam_id, verdict):
    """The line ask prints for a Steam ID of the test's config."""
    if steam_id == WHITELISTED:
        return f"{steam_id}: {verdict}; whitelisted, so the plugin never asks for this player"
    return f"{steam_id}: {verdict}"


def ask(args, env, work, *steam_ids):
    return run_tool(args, env, "ask", "--timeout", "2", "--config", "config.json",
                    *map(str, steam_ids), cwd=work)


NAME_NOT_RESOLVED = ("name not resolved; check this machine's network connection, its "
                     "DNS server and the firewall")

# Wine's WinHTTP ends the handshake with an untrusted certificate as a
# failed secure channel, without the notice Windows gives of what was wrong.
WINE_UNTRUSTED = "secure connection failed, WinHTTP error 12157"


def expect_no_answer(checks, args, env, work, *reasons):
    steam_id = ANSWERS[1][0]
    code, lines, errors = ask(args, env, work, steam_id)
    checks.expect(code == 1 and
                  any(lines == [f"{steam_id}: no answer ({reason})"] for reason in reasons),
                  f"{reasons[0]}: exit 1 and says so ({code}, {lines}, {errors.strip()!r})")


def ask_in_namespace(args):
    checks = Checks("lendwatch.exe ask under Wine, through WinHTTP")
    work = tempfile.mkdtemp(prefix="lendwatch-ask-")
    env = wine_environment(os.path.join(work, "prefix"))
    stand_in = None
    try:
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        with open(os.path.join(work, "config.json"), "w", encoding="utf-8") as file:
            json.dump({"APIKey": KEY, "Whitelist": [WHITELISTED]}, file)
        expect_no_answer(checks, args, env, work, NAME_NOT_RESOLVED)
        route_host_name(work)
        expect_no_answer(checks, args, env, work, "connection refused")
        stand_in, port, ca = start_stand_in(args, work)
        Forwarder(port)
        expect_no_answer(checks, args, env, work, "certificate not trusted", WINE_UNTRUSTED)
        trusted = subprocess.run([args.wine, args.trust, ca], env=env,
                                 capture_output=True, text=True, timeout=120)
        checks.expect(trusted.returncode == 0,
                      f"the stand-in's CA is added to the prefix's root store "
                      f"({trusted.returncode}, {trusted.stderr.strip()!r})")
        code, lines, errors = ask(args, env, work, *[a[0] for a in ANSWERS])
        expected = [shown(steam_id, verdict) for steam_id, _, verdict in ANSWERS]
        checks.expect(code == 1 and lines == expected,
                      f"one verdict a line, exit 1 for a refused key and a time-out "
                      f"({code}, {lines}, {errors.strip()!r})")
        checks.expect(KEY not in "\n".join(lines) + errors, "the key is never shown")
        code, lines, _ = ask(args, env, work, *[a[0] for a in ANSWERS[:2]])
        # The stand-in's planned answers are used up: both are clean now.
        expected = [shown(steam_id, "not lent") for steam_id, _, _ in ANSWERS[:2]]
        checks.expect(code == 0 and lines == expected,
                      f"exit 0 when every ID is answered ({code}, {lines})")
        stand_in.stdin.close()
        requests = [json.loads(line) for line in stand_in.stdout.read().splitlines()]
        checks.expect(len(requests) == 6 and
                      all(r["host"] == STEAM_WEB_API_HOST for r in requests),
                      f"the stand-in got 6 checks for {STEAM_WEB_API_HOST} ({requests})")
    finally:
        if stand_in is not None:
            stand_in.kill()
            stand_in.wait()
        stop_wine(env)
        shutil.rmtree(work, ignore_errors=True)
    return checks.report()


def stop_wine(env):
    wineserver = shutil.which("wineserver")
    if wineserver:
        subprocess.run([wineserver, "-k"], env=env, timeout=60)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)
    config = commands.add_parser("check-config")
    config.add_argument("--version", required=True)
    config.add_argument("--package", help="also check the template of this release zip")
    ask_parser = commands.add_parser("ask")
    for parsed in (config, ask_parser):
        parsed.add_argument("--wine", required=True)
        parsed.add_argument("--tool", required=True)
    ask_parser.add_argument("--trust", required=True, help="TrustCertificate.exe")
    ask_parser.add_argument("--sim", required=True, help="lendwatch-sim of the Linux build")
    args = parser.parse_args()
    if args.command == "check-config":
        passed = check_config(args)
    elif os.environ.get(INSIDE):
        passed = ask_in_namespace(args)
    else:
        sys.exit(enter_namespace())
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
