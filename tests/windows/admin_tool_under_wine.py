#!/usr/bin/env python3
"""Runs the admin tool lendwatch.exe under Wine, in a throw-away prefix, each
check a named unittest case.

check-config: a table of config files, each with the exit code and the
lines it must give; and files in folders named in Japanese and Polish,
named on the command line and shown in a pipe and on a console as given.

ask: share checks through WinHTTP against the Steam Web API stand-in
(lendwatch-sim stand-in), through the throw-away prefix's default WinHTTP
proxy, as `netsh winhttp set proxy` sets it on Windows: an HTTP CONNECT proxy
the test runs on the loopback tunnels the Steam Web API's host name to the
stand-in, so the system never resolves that name, and the stand-in's CA is
added to the prefix's root store. Nothing outside the prefix changes and no
privilege is needed. The cases run in the order that builds up the set-up:
a proxy whose name is not resolved, a proxy port that refuses, a
certificate not trusted, answers, timed out.

The options come first; what follows them goes to unittest (-k PATTERN, ...).
"""

import argparse
import json
import os
import pty
import select
import subprocess
import sys
import time
import unittest
import zipfile

from lendwatch_testing import (KEY, KEY_REFUSED, LENT, NAME_NOT_RESOLVED, NOT_LENT,
                               ConnectProxy, StandIn, WineFolder, closed_port, run,
                               stand_in_scenario, wine_command)

# The command line's options, parsed before unittest runs the tests.
ARGS = None
# The throw-away folder of the whole run, with its Wine prefix.
WINE = None


def setUpModule():
    global WINE
    WINE = WineFolder("lendwatch-tool-")


def tearDownModule():
    WINE.remove("-k")


def run_tool(*tool_args, cwd=None, tool=None):
    """Runs lendwatch.exe (or `tool`); returns its exit code, stdout lines
    and stderr."""
    done = run(wine_command(ARGS.wine, tool or ARGS.tool, *tool_args), env=WINE.env,
               cwd=cwd, errors="replace")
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


class CheckConfigUnderWine(unittest.TestCase):
    def test_version(self):
        code, lines, _ = run_tool("--version")
        self.assertEqual((code, lines), (0, [f"lendwatch {ARGS.version}"]))

    def test_no_command_lists_the_commands(self):
        code, _, errors = run_tool()
        self.assertEqual((code, errors), (2, "lendwatch: a command is needed; the commands "
                                             "are: check-config, ask, doctor\n"))

    def test_path_with_spaces_without_quotes_is_told_to_take_quotes(self):
        code, _, errors = run_tool("check-config", "My", "Server\\config.json")
        self.assertEqual((code, errors), (2, "lendwatch: The following argument was not "
                                             "expected: Server\\config.json; a path with "
                                             'spaces needs quotes: "My Server\\config.json"\n'))

    def test_config_files(self):
        for index, (name, content, expected_code, texts) in enumerate(config_cases()):
            with self.subTest(name):
                path = os.path.join(WINE.path, f"case{index}")
                if content is None:
                    os.mkdir(path)
                else:
                    with open(path, "wb") as file:
                        file.write(content)
                code, lines, errors = run_tool("check-config", f"case{index}", cwd=WINE.path)
                output = lines if content is not None else errors.splitlines()
                self.assertEqual(code, expected_code, output)
                for text in texts:
                    self.assertTrue(any(line.startswith(f"case{index}: {text}")
                                        for line in output), (text, output))
                if content is None:
                    self.assertTrue(any(f"case{index}" in line for line in output), output)
                    self.assertEqual(len([line for line in output if "lendwatch:" in line]),
                                     1, output)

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

    def test_package_tool_flags_the_template_key_as_a_placeholder(self):
        # The package's own lendwatch.exe, unpacked, flags the key of the
        # package's config.json template as a placeholder.
        if not ARGS.package:
            self.skipTest("no --package given")
        server = os.path.join(WINE.path, "server")
        with zipfile.ZipFile(ARGS.package) as package:
            package.extractall(server)
        template = os.path.join("ArkApi", "Plugins", "Lendwatch", "config.json")
        code, lines, errors = run_tool("check-config", template, cwd=server,
                                       tool=os.path.join(server, "lendwatch.exe"))
        self.assertEqual((code, lines[:1]), (1, [
            f'{template}: error: "APIKey" is still the placeholder '
            f'"PUT-YOUR-STEAM-WEB-API-KEY-HERE", not a key, so the Steam Web API refuses '
            f'every check.']), errors)


# ---- ask ----

ANSWERS = [LENT, NOT_LENT, KEY_REFUSED,
           (76561198000000013, {"delay_ms": 4000}, "no answer (timed out)")]
# The config's whitelist holds the first of them: Steam is asked all the same.
WHITELISTED = ANSWERS[0][0]


def shown(steam_id, verdict):
    """The line ask prints for a Steam ID of the test's config."""
    if steam_id == WHITELISTED:
        return f"{steam_id}: {verdict}; whitelisted, so the plugin never asks for this player"
    return f"{steam_id}: {verdict}"


# Wine's WinHTTP ends the handshake with an untrusted certificate as a
# failed secure channel, without the notice Windows gives of what was wrong.
WINE_UNTRUSTED = "secure connection failed, WinHTTP error 12157"


class AskThroughWinHttp(unittest.TestCase):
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

    def ask(self, *steam_ids):
        return run_tool("ask", "--timeout", "2", "--config", "config.json",
                        *map(str, steam_ids), cwd=WINE.path)

    def set_default_proxy(self, proxy):
        done = run(wine_command(ARGS.wine, ARGS.set_proxy, proxy), env=WINE.env, errors="replace")
        self.assertEqual(done.returncode, 0,
                         f"the prefix's default WinHTTP proxy is {proxy} "
                         f"({done.stderr.strip()!r})")

    def expect_no_answer(self, *reasons):
        steam_id = ANSWERS[1][0]
        code, lines, errors = self.ask(steam_id)
        self.assertEqual(code, 1, errors)
        self.assertIn(lines, [[f"{steam_id}: no answer ({reason})"] for reason in reasons],
                      errors)

    def test_1_name_not_resolved(self):
        self.set_default_proxy("no-such-proxy.invalid:3128")
        self.expect_no_answer(NAME_NOT_RESOLVED)

    def test_2_connection_refused(self):
        self.set_default_proxy(f"127.0.0.1:{closed_port()}")
        self.expect_no_answer("connection refused")

    def test_3_certificate_not_trusted(self):
        ca = os.path.join(WINE.path, "ca.pem")
        scenario = os.path.join(WINE.path, "scenario.json")
        with open(scenario, "w", encoding="utf-8") as file:
            json.dump(stand_in_scenario(ANSWERS), file)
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
        # Exit 1 for a refused key and a time-out.
        self.assertEqual((code, lines),
                         (1, [shown(steam_id, verdict) for steam_id, _, verdict in ANSWERS]),
                         errors)
        self.assertNotIn(KEY, "\n".join(lines) + errors, "the key is never shown")

    def test_5_exit_0_when_every_id_is_answered(self):
        code, lines, _ = self.ask(*[a[0] for a in ANSWERS[:2]])
        # The stand-in's planned answers are used up: both are clean now.
        self.assertEqual((code, lines),
                         (0, [shown(steam_id, "not lent") for steam_id, _, _ in ANSWERS[:2]]))

    def test_6_the_stand_in_got_every_check_for_the_steam_web_api(self):
        requests = self.stand_in.stop()
        self.assertEqual(len(requests), 6, requests)
        self.assertTrue(all(r["host"] == self.host for r in requests), requests)

    def test_7_the_proxy_was_asked_for_tunnels_to_the_steam_web_api_only(self):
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
    tests = "CheckConfigUnderWine" if ARGS.command == "check-config" else "AskThroughWinHttp"
    unittest.main(argv=[sys.argv[0], *rest, tests], verbosity=2)


if __name__ == "__main__":
    main()
