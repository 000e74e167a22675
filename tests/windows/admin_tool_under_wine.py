#!/usr/bin/env python3
"""Runs the admin tool lendwatch.exe under Wine, in a throw-away prefix, each
check a named unittest case.

check-config: the table of config files the Linux tool is tried on
(tests/support/check_config_cases.py), each with LF and with CRLF line ends,
with the exit code and the lines it must give; and files in folders named in
Japanese and Polish, named on the command line and shown in a pipe and on a
console as given. No output shows 8 characters of the test key in a row,
and ask, given the files of that table that hold the key, gives their
findings and none of the key. Given no file, check-config reads the
plugin's config.json of the server it is run in, from each place of
tests/support/config_places.py. Folders named with bidirectional controls,
the byte-order mark and a C1 control, and arguments with control
characters, stay one escaped line in every line of check-config, doctor and
ask, and the key pasted into the file or typed as a Steam ID never shows.

ask: share checks through WinHTTP against the Steam Web API stand-in
(lendwatch-sim stand-in), through the throw-away prefix's default WinHTTP
proxy, as `netsh winhttp set proxy` sets it on Windows: an HTTP CONNECT proxy
the test runs on the loopback tunnels the Steam Web API's host name to the
stand-in, so the system never resolves that name, and the stand-in's CA is
added to the prefix's root store. Nothing outside the prefix changes and no
privilege is needed. The cases run in the order that builds up the set-up:
a proxy whose name is not resolved, proxies that fail (a port that
refuses, one that never answers, one that answers what is not HTTP, one that
closes at once), a certificate not trusted, answers, timed out, and ask
without --config from each place of config_places.py.

The options come first; what follows them goes to unittest (-k PATTERN, ...).
"""

import argparse
import itertools
import json
import os
import pty
import re
import select
import subprocess
import sys
import unittest
import zipfile

from check_config_cases import CASES, KEY_CASES, LINE_ENDS, expected_lines, file_bytes
from config_places import (PLACES, WHITELISTED as PLACE_WHITELISTED, check_found,
                           check_refused, make_place)
from keys import KEY, key_pieces
from programs import closed_port, run
from shown_lines import HOSTILE, WINDOWS_NAMEABLE, check_shown
from proxies import FAILING_PROXIES, ConnectProxy, FailingProxy, proxy_failed
from standin import (DROPPED_WITHOUT_LENGTH, KEY_REFUSED, LENT, NAME_NOT_RESOLVED, NOT_LENT,
                     PARTIAL_ANSWERS, REDIRECTS, StandIn, stand_in_scenario)
from wine import module_wine_folder, windows_path, wine_command

# The command line's options, parsed before unittest runs the tests.
ARGS = None
# The throw-away folder of the whole run, with its Wine prefix.
WINE = None


def setUpModule():
    global WINE
    WINE = module_wine_folder("lendwatch-tool-", "-k")
    start_wine()


def start_wine():
    """Starts the prefix's wineserver to stay until the module's end, and
    Wine's own background programs with it, their output not the tests':
    a background program started by a test's run would hold that run's
    output pipe open for seconds after the tool has ended.

    The prefix is made by wineboot run in the foreground, which returns once
    Wine's set-up of the prefix has ended. Behind the first program run in a
    new prefix, the set-up runs in the background and still runs after that
    program has ended; on a loaded machine, the stand-in's CA, added while it
    may still have been running, was once not trusted for the rest of the
    run, as if the set-up had written the root store after it."""
    os.makedirs(WINE.env["WINEPREFIX"])
    subprocess.run(["wineserver", "-p"], env=WINE.env, check=True)
    subprocess.run(wine_command(ARGS.wine, "wineboot", "--init"), env=WINE.env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)


def run_tool(*tool_args, cwd=None, tool=None, env=None):
    """Runs lendwatch.exe (or `tool`), with the variables `env` set too;
    returns its exit code, stdout lines and stderr."""
    done = run(wine_command(ARGS.wine, tool or ARGS.tool, *tool_args),
               env={**WINE.env, **(env or {})}, cwd=cwd, errors="replace")
    return done.returncode, done.stdout.splitlines(), done.stderr


def run_on_console(*tool_args, cwd):
    """Runs lendwatch.exe with a terminal for its input and output, which
    Wine makes its console; returns the exit code and what the terminal
    showed. Wine's own processes may keep the terminal open after the tool
    has ended, so reading stops once the tool has ended and the terminal is
    quiet."""
    controller, terminal = pty.openpty()
    tool = subprocess.Popen(wine_command(ARGS.wine, ARGS.tool, *tool_args), env=WINE.env,
                            cwd=cwd, stdin=terminal, stdout=terminal, stderr=terminal)
    os.close(terminal)
    shown = b""
    while True:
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
    return tool.wait(), shown.decode("utf-8", errors="replace")


# ---- check-config ----

# Folders named in Japanese and Polish, with a space: names the system's
# ANSI code page cannot hold. They reach lendwatch.exe through its UTF-16
# command line and must come back unchanged in what it prints.
UNICODE_PATHS = [os.path.join("Ark Server", "日本", "config.json"),
                 os.path.join("Zażółć", "config.json")]


class CheckConfigUnderWine(unittest.TestCase):
    def test_version(self):
        for args in (["--version"], ["version"]):
            with self.subTest(args=args):
                code, lines, _ = run_tool(*args)
                self.assertEqual(code, 0)
                self.assertRegex("\n".join(lines), rf"^lendwatch {re.escape(ARGS.version)}, "
                                                   r"built from source revision \S+$")

    def test_slash_question_mark_shows_the_help(self):
        for command in ([], ["doctor"], ["check-config"]):
            with self.subTest(command=command):
                asked = run_tool(*command, "/?")
                self.assertEqual(asked, run_tool(*command, "--help"))
                code, lines, errors = asked
                self.assertEqual((code, errors), (0, ""))
                self.assertIn(f"Usage: lendwatch {' '.join(command)}".strip(), lines[1])

    def test_no_command_lists_the_commands(self):
        code, _, errors = run_tool()
        self.assertEqual((code, errors), (2, "lendwatch: a command is needed; the commands "
                                             "are: check-config, ask, doctor, help, version; "
                                             "lendwatch --help says how to use them\n"))

    def test_path_with_spaces_without_quotes_is_told_to_take_quotes(self):
        code, _, errors = run_tool("check-config", "My", "Server\\config.json")
        self.assertEqual((code, errors), (2, "lendwatch: The following argument was not "
                                             "expected: Server\\config.json; a path with "
                                             'spaces needs quotes: "My Server\\config.json"\n'))

    def test_config_files_give_the_findings_they_give_on_linux(self):
        cases = itertools.product(enumerate(CASES), LINE_ENDS.items())
        for (index, (name, content, expected_code, findings)), (ends, line_end) in cases:
            with self.subTest(name, line_ends=ends):
                path = f"case{index}-{ends}"
                with open(os.path.join(WINE.path, path), "wb") as file:
                    file.write(file_bytes(content, line_end))
                code, lines, errors = run_tool("check-config", path, cwd=WINE.path)
                self.assertEqual(code, expected_code, lines + [errors])
                wanted = expected_lines(path, findings, "windows")
                self.assertEqual(len(lines), len(wanted), lines)
                for line, (prefix, text) in zip(lines, wanted):
                    self.assertTrue(line.startswith(prefix) and text in line, (line, text))
                self.assertEqual(key_pieces("\n".join(lines) + errors), [], lines)

    def test_ask_gives_the_findings_of_a_file_that_holds_the_key_and_never_the_key(self):
        # ask reads the file before it sends anything: no proxy or stand-in
        # is needed to refuse these.
        for index, (name, content, _, findings) in enumerate(KEY_CASES):
            with self.subTest(name):
                path = f"key-case{index}"
                with open(os.path.join(WINE.path, path), "wb") as file:
                    file.write(file_bytes(content, b"\r\n"))
                code, lines, errors = run_tool("ask", "--config", path, "76561198000000010",
                                               cwd=WINE.path)
                said = [line for line in errors.splitlines() if line.startswith(path)]
                self.assertEqual((code, lines), (2, []), errors)
                wanted = expected_lines(path, findings, "windows")
                self.assertEqual(len(said), len(wanted), errors)
                for line, (prefix, text) in zip(said, wanted):
                    self.assertTrue(line.startswith(prefix) and text in line, (line, text))
                self.assertEqual(key_pieces("\n".join(lines) + errors), [], errors)

    def test_a_folder_exits_2_with_one_line_naming_it(self):
        os.mkdir(os.path.join(WINE.path, "folder"))
        code, _, errors = run_tool("check-config", "folder", cwd=WINE.path)
        said = [line for line in errors.splitlines() if "lendwatch:" in line]
        self.assertEqual((code, len(said)), (2, 1), errors)
        self.assertIn("folder", said[0])

    def test_folders_named_in_japanese_and_polish_are_named_as_given(self):
        for path in UNICODE_PATHS:
            os.makedirs(os.path.join(WINE.path, os.path.dirname(path)))
            with open(os.path.join(WINE.path, path), "w", encoding="utf-8") as file:
                json.dump({"APIKey": KEY}, file)
            found = [f"{path}: note: 0 Steam IDs are whitelisted."]
            with self.subTest("found and named as given", path=path):
                code, lines, errors = run_tool("check-config", path, cwd=WINE.path)
                self.assertEqual((code, lines), (0, found), errors)
            with self.subTest("a console shows the name as given", path=path):
                code, shown = run_on_console("check-config", path, cwd=WINE.path)
                self.assertEqual(code, 0, shown)
                self.assertIn(found[0], shown)
            absent = os.path.join(os.path.dirname(path), "absent.json")
            with self.subTest("exit 2, named as given", path=absent):
                code, _, errors = run_tool("check-config", absent, cwd=WINE.path)
                said = [line for line in errors.splitlines() if line.startswith("lendwatch:")]
                self.assertEqual((code, said),
                                 (2, [f"lendwatch: {absent}: there is no such file"]))

    def test_without_a_file_reads_the_plugins_of_the_server_it_is_run_in(self):
        for index, place in enumerate(PLACES):
            with self.subTest(place.name):
                folder = os.path.join(WINE.path, "check-config-places", f"place{index}")
                said = run_tool("check-config", cwd=make_place(folder, place))
                if place.refused:
                    check_refused(self, place, folder, windows_path, "\\", *said,
                                  "lendwatch check-config FILE")
                else:
                    check_found(self, place, folder, windows_path, "\\", *said,
                                lambda named: [f"{named}: note: 1 Steam ID is whitelisted."])

    def test_package_tool_flags_the_template_key_as_a_placeholder(self):
        # The package's own lendwatch.exe, unpacked, flags the key of the
        # package's config.json template as a placeholder.
        if not ARGS.package:
            self.skipTest("no --package given")
        server = os.path.join(WINE.path, "server")
        with zipfile.ZipFile(ARGS.package) as package:
            package.extractall(server)
        template = os.path.join("ArkApi", "Plugins", "Lendwatch", "config.template.json")
        code, lines, errors = run_tool("check-config", template, cwd=server,
                                       tool=os.path.join(server, "lendwatch.exe"))
        self.assertEqual(code, 1, errors)
        self.assertTrue(lines[0].startswith(f'{template}: error: "APIKey" is still a '
                                            'placeholder, not a key, so the Steam Web API '
                                            'refuses every check'), lines)


# ---- ask ----

# The last one is delayed far beyond the time-out that ask gives each answer.
ANSWERS = [LENT, NOT_LENT, KEY_REFUSED, *PARTIAL_ANSWERS, *REDIRECTS,
           (76561198000000013, {"delay_ms": 30000}, "no answer (timed out)")]
# Asked on its own, as Wine cannot tell it (test_5).
SCENARIO = [*ANSWERS, DROPPED_WITHOUT_LENGTH]
# The config's whitelist holds the first of them: Steam is asked all the same.
WHITELISTED = ANSWERS[0][0]


def shown(steam_id, verdict):
    """The line ask prints for a Steam ID of the test's config."""
    if steam_id == WHITELISTED:
        return f"{steam_id}: {verdict}; whitelisted, so the plugin never asks for this player"
    return f"{steam_id}: {verdict}"


SYSTEM_PROXY = "the system's default WinHTTP proxy"
# What Wine's WinHTTP tells of a proxy's answer that is not HTTP, and of a
# connection it closes at once: the same error, 12152 (an invalid server
# response).
WINE_PROXY_FAILURES = {
    "answers garbage": "it opened no tunnel (WinHTTP error 12152)",
    "closes at once": "it opened no tunnel (WinHTTP error 12152)",
}
WINE_PROXY_GAPS = {"refuses the tunnel"}

# Wine's WinHTTP ends the handshake with an untrusted certificate as a
# failed secure channel, without the notice Windows gives of what was wrong.
WINE_UNTRUSTED = "secure connection failed, WinHTTP error 12157"


def run_bytes(*tool_args, cwd=None):
    """Runs lendwatch.exe; returns its exit code, stdout as bytes and the
    lines of stderr that are the tool's own (Wine's notes aside)."""
    done = subprocess.run(wine_command(ARGS.wine, ARGS.tool, *tool_args), env=WINE.env,
                          cwd=cwd, capture_output=True)
    own = [line for line in done.stderr.split(b"\n") if line.startswith(b"lendwatch:")]
    return done.returncode, done.stdout, b"".join(line + b"\n" for line in own)


class ShownLinesUnderWine(unittest.TestCase):
    """What comes from outside, through lendwatch.exe's UTF-16 names and
    arguments, stays one escaped line in every line it prints; the key
    pasted in the file or typed as a Steam ID is never printed."""

    def server(self, name):
        folder = os.path.join(WINE.path, "shown", name)
        plugin = os.path.join(folder, "ArkApi", "Plugins", "Lendwatch")
        os.makedirs(plugin)
        open(os.path.join(folder, "ShooterGameServer.exe"), "wb").close()
        with open(os.path.join(plugin, "config.json"), "w") as file:
            json.dump({"APIKey": KEY, "Whitelist": ["1", KEY], KEY: 1}, file)
        return folder

    def test_a_folders_name_stays_in_its_lines(self):
        counts = {}
        for name, text in [("plain", "plain"), *WINDOWS_NAMEABLE.items()]:
            folder = self.server(text)
            for command in ("check-config", "doctor"):
                with self.subTest(name, command=command):
                    code, out, errors = run_bytes(command, cwd=folder)
                    lines = check_shown(self, out + errors, counts.get(command))
                    counts.setdefault(command, len(lines))
                    self.assertEqual(key_pieces("\n".join(lines)), [], lines)
                    self.assertTrue(any("stands in the wrong place" in line for line in lines))

    def test_an_argument_stays_in_its_line(self):
        folder = self.server("arguments")
        for name, text in [*HOSTILE.items(), ("the key", KEY), ("1,000 digits", "1" * 1000)]:
            with self.subTest(name):
                code, out, errors = run_bytes("ask", text, cwd=folder)
                self.assertEqual(code, 2, errors)
                # The line of the config.json read, and the argument's.
                reading, line = check_shown(self, out + errors, 2)
                self.assertEqual(key_pieces(line), [], line)
                if text == KEY:
                    self.assertIn("stands in the wrong place", line)


class AskThroughWinHttp(unittest.TestCase):
    maxDiff = None
    """The steps build up the set-up in the order of their numbers, each on
    what the ones before it made."""

    @classmethod
    def setUpClass(cls):
        cls.host = os.environ["LENDWATCH_STEAM_WEB_API_HOST"]
        cls.stand_in = None
        cls.proxy = None
        with open(os.path.join(WINE.path, "config.json"), "w", encoding="utf-8") as file:
            json.dump({"APIKey": KEY, "Whitelist": [WHITELISTED]}, file)

    @classmethod
    def tearDownClass(cls):
        if cls.stand_in is not None:
            cls.stand_in.process.kill()
            cls.stand_in.process.wait()

    def ask(self, *steam_ids, env=None):
        return run_tool("ask", "--timeout", "5", "--config", "config.json",
                        *map(str, steam_ids), cwd=WINE.path, env=env)

    def set_default_proxy(self, proxy):
        done = run(wine_command(ARGS.wine, ARGS.set_proxy, proxy), env=WINE.env, errors="replace")
        self.assertEqual(done.returncode, 0,
                         f"the prefix's default WinHTTP proxy is {proxy} "
                         f"({done.stderr.strip()!r})")

    def expect_no_answer(self, *reasons, env=None):
        steam_id = ANSWERS[1][0]
        code, lines, errors = self.ask(steam_id, env=env)
        self.assertEqual(code, 1, errors)
        self.assertIn(lines, [[f"{steam_id}: no answer ({reason})"] for reason in reasons],
                      errors)

    def test_1_name_not_resolved(self):
        self.set_default_proxy("no-such-proxy.invalid:3128")
        self.expect_no_answer(proxy_failed("no-such-proxy.invalid:3128", SYSTEM_PROXY,
                                           "its name is not resolved"))

    def test_1b_a_proxy_of_the_environment_is_said_to_be_unread(self):
        # Set to a proxy that would tunnel nowhere: WinHTTP never reads it.
        reason = proxy_failed("no-such-proxy.invalid:3128", SYSTEM_PROXY,
                              "its name is not resolved")
        for variable in ("https_proxy", "HTTPS_PROXY", "all_proxy"):
            with self.subTest(variable):
                self.expect_no_answer(
                    f"{reason}; lendwatch.exe goes through the system's WinHTTP proxy, not the "
                    f"environment's {variable.lower()}: netsh winhttp show proxy shows it",
                    env={variable: f"http://127.0.0.1:{closed_port()}"})

    def test_2_a_failing_proxy_is_named(self):
        for name, answer, what in FAILING_PROXIES:
            if name in WINE_PROXY_GAPS:
                continue
            with self.subTest(name):
                address = self.failing_proxy(answer)
                self.expect_no_answer(proxy_failed(address, SYSTEM_PROXY,
                                                   WINE_PROXY_FAILURES.get(name, what)))

    # Wine's WinHTTP reads a proxy's refusal of the tunnel as the start of
    # the server's handshake, and fails it as a secure connection; the case
    # stays here so that the gap is seen.
    @unittest.expectedFailure
    def test_2_a_proxy_refusing_the_tunnel_is_named(self):
        name, answer, what = next(p for p in FAILING_PROXIES if p[0] in WINE_PROXY_GAPS)
        self.expect_no_answer(proxy_failed(self.failing_proxy(answer), SYSTEM_PROXY, what))

    def failing_proxy(self, answer):
        """Makes a failing proxy the prefix's default WinHTTP proxy; returns
        its address."""
        address = (f"127.0.0.1:{closed_port()}" if answer == "closed port"
                   else FailingProxy(answer).address)
        self.set_default_proxy(address)
        return address

    def test_3_certificate_not_trusted(self):
        ca = os.path.join(WINE.path, "ca.pem")
        scenario = os.path.join(WINE.path, "scenario.json")
        with open(scenario, "w", encoding="utf-8") as file:
            json.dump(stand_in_scenario(SCENARIO), file)
        type(self).stand_in = StandIn(ARGS.sim, scenario, ca)
        type(self).proxy = ConnectProxy({f"{self.host}:443": self.stand_in.port})
        self.set_default_proxy(self.proxy.address)
        self.expect_no_answer("certificate not trusted", WINE_UNTRUSTED)

    def test_4_one_verdict_a_line_once_the_ca_is_trusted(self):
        trusted = run(wine_command(ARGS.wine, ARGS.trust, os.path.join(WINE.path, "ca.pem")),
                      env=WINE.env, errors="replace")
        self.assertEqual(trusted.returncode, 0,
                         f"the stand-in's CA is added to the prefix's root store "
                         f"({trusted.stderr.strip()!r})")
        code, lines, errors = self.ask(*[a[0] for a in ANSWERS])
        # Exit 1 for a refused key, the redirects and a time-out.
        self.assertEqual((code, lines),
                         (1, [shown(steam_id, verdict) for steam_id, _, verdict in ANSWERS]),
                         errors)
        self.assertNotIn(KEY, "\n".join(lines) + errors, "the key is never shown")

    # Wine's WinHTTP takes the end of the connection for the last chunk, so
    # under Wine this answer reads as an empty one, "key refused (HTTP 200)";
    # libcurl, and the plugin's host with it, fails the transfer. The case
    # stays here so that the gap is seen, and closes once Wine tells it.
    @unittest.expectedFailure
    def test_5_a_connection_closed_before_the_last_chunk_is_no_answer(self):
        steam_id, _, verdict = DROPPED_WITHOUT_LENGTH
        code, lines, errors = self.ask(steam_id)
        self.assertEqual((code, lines), (1, [shown(steam_id, verdict)]), errors)

    def test_6_exit_0_when_every_id_is_answered(self):
        code, lines, _ = self.ask(*[a[0] for a in ANSWERS[:2]])
        # The stand-in's planned answers are used up: both are clean now.
        self.assertEqual((code, lines),
                         (0, [shown(steam_id, "not lent") for steam_id, _, _ in ANSWERS[:2]]))

    def test_7_without_config_from_each_place_in_and_around_a_server(self):
        for index, place in enumerate(PLACES):
            with self.subTest(place.name):
                folder = os.path.join(WINE.path, "ask-places", f"place{index}")
                said = run_tool("ask", "--timeout", "2", str(PLACE_WHITELISTED),
                                cwd=make_place(folder, place))
                if place.refused:
                    check_refused(self, place, folder, windows_path, "\\", *said,
                                  "lendwatch ask --config FILE STEAMID...")
                else:
                    check_found(self, place, folder, windows_path, "\\", *said,
                                lambda named: [f"{PLACE_WHITELISTED}: not lent; whitelisted, "
                                               "so the plugin never asks for this player"])

    def test_8_the_stand_in_got_every_check_for_the_steam_web_api(self):
        asked = [place for place in PLACES if not place.refused and not place.missing]
        requests = self.stand_in.stop()
        self.assertEqual(len(requests), len(SCENARIO) + 2 + len(asked), requests)
        self.assertTrue(all(r["host"] == self.host for r in requests), requests)

    def test_9_the_proxy_was_asked_for_tunnels_to_the_steam_web_api_only(self):
        self.assertTrue(self.proxy.asked)
        self.assertEqual(set(self.proxy.asked), {f"CONNECT {self.host}:443 HTTP/1.1"})


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    config = commands.add_parser("check-config")
    config.add_argument("--version", required=True)
    config.add_argument("--package", help="also check the template of this release zip")
    ask_parser = commands.add_parser("ask")
    for parsed in (config, ask_parser):
        parsed.add_argument("--wine", required=True)
        parsed.add_argument("--tool", required=True)
    ask_parser.add_argument("--trust", required=True, help="TrustCertificate.exe")
    ask_parser.add_argument("--set-proxy", required=True, help="SetDefaultProxy.exe")
    ask_parser.add_argument("--sim", required=True, help="lendwatch-sim of the Linux build")
    ARGS, rest = parser.parse_known_args()
    tests = (["CheckConfigUnderWine", "ShownLinesUnderWine"] if ARGS.command == "check-config"
             else ["AskThroughWinHttp"])
    unittest.main(argv=[sys.argv[0], *rest, *tests], verbosity=2)


if __name__ == "__main__":
    main()
