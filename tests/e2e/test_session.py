"""Simulated server sessions through `lendwatch-sim run`."""

import glob
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import unittest.mock

from keys import masked_key
from plugin_texts import DEFAULT_KICK_MESSAGE, DOWN_WARNING, KEY_WARNING
from programs import closed_port
from simtest import (EXAMPLES, LEAKY_PLUGIN, SIM, STEAM_WEB_API_HOST, TOOL, UNSCREENED_PLUGIN,
                     VERSION, SimTestCase)
from standin import LENDER_ID
from utf16 import grown_capacity

# The line a session prints on stderr once it has run two seconds, and on.
PROGRESS = re.compile(r"lendwatch-sim: \d+ of \d+ players started, \d+ of \d+ share checks "
                      r"answered$")

# A key shorter than 16 characters, which the hosts mask whole.
KEY = "TEST-KEY"
LENDER = {"lender": LENDER_ID}


def player(steam_id, **fields):
    return {"steamid": steam_id, **fields}


def config(**fields):
    return {"APIKey": KEY, **fields}


class ExampleSession(SimTestCase):
    def test_example_session(self):
        with open(os.path.join(EXAMPLES, "config.json"), encoding="utf-8") as file:
            example_config = file.read()
        with open(os.path.join(EXAMPLES, "scenario.json"), encoding="utf-8") as file:
            example_scenario = file.read()
        log_file = os.path.join(self.dir, "server.log")
        session = self.run_session(example_scenario, example_config,
                                   extra=("--log", log_file))

        self.assertEqual(session.summary["players"], 8)
        self.assertEqual(session.summary["starts"], 8)
        requested = sorted(e["player"] for e in session.of("request"))
        self.assertEqual(requested, [1, 2, 3, 4, 5, 6])  # not whitelisted 0, not 7
        for request in session.of("request"):
            self.assertEqual(request["scheme"], "https")
            self.assertEqual(request["host"], STEAM_WEB_API_HOST)
            self.assertRegex(
                request["target"],
                r"^/IPlayerService/IsPlayingSharedGame/v0001/\?key=" +
                re.escape(masked_key("REPLACE-WITH-YOUR-STEAM-WEB-API-KEY")) +
                r"&steamid=7656119800000001\d"
                r"&appid_playing=346110&format=json$")

        kicks = session.of("kick")
        self.assertEqual([(k["player"], k["message"], k["count"], k["capacity"])
                          for k in kicks], [(2, DEFAULT_KICK_MESSAGE, 52, 87)])
        self.assertEqual(session.of("left"), [{"event": "left", "player": 6}])
        self.assertEqual(session.of("start", 7)[0]["steamid"], None)
        self.assertEqual(sorted(session.log_messages()), sorted([
            DOWN_WARNING, KEY_WARNING, "Error while parsing json...",
            "Tried to parse [<html><body>Internal Server Error</body></html>]"]))

        lines = [e["line"] for e in session.of("log")]
        for line in lines:
            self.assertRegex(line, r"^\d\d/\d\d/\d\d \d\d:\d\d \[Lendwatch\]"
                                   r"\[(warning|error)\] ")
            self.assertIn(line, session.stdout)  # the console sink
        # The host's own line after the unload goes through the same sinks.
        host_lines = [e["line"] for e in session.of("host_log")]
        with open(log_file, encoding="utf-8") as file:
            server_log = file.read()
        self.assertEqual(server_log.splitlines(), lines + host_lines)
        # The request URLs carry the key; nothing the session shows or
        # writes does.
        report = json.dumps(session.events)
        for shown in (session.stdout, session.stderr, server_log, report):
            self.assertNotIn("REPLACE-WITH-YOUR-STEAM-WEB-API-KEY", shown)
        # The table: each player's answer, as the plugin read it, and what
        # became of the player; then the players' summary and the host's.
        rows = [re.split(r"\s{2,}", line, 5) for line in session.stdout.splitlines()
                if re.match(r"^\d\s+\d{17}\s", line)]
        self.assertEqual([row[4:] for row in rows], [
            ["not asked (whitelisted)", "stayed"],
            ["not lent", "stayed"],
            ["lent", "kicked: " + DEFAULT_KICK_MESSAGE],
            ["key refused", "stayed"],
            ["no answer", "stayed"],
            ["unreadable", "stayed"],
            ["left first", "left"],
            ["no controller", "started without a controller"],
        ])
        # The lent player who left first had the kick message made before
        # the handler found the player gone: 2 blocks for 1 kick.
        self.assertIn("\nPlayers: 8 players, 8 starts, 6 share checks, 1 kick, "
                      "0 stale kicks, 4 log lines\nHost: game memory 2 blocks "
                      "taken, 2 freed; 0 handlers discarded after unload; 6 handlers "
                      "called, 0 off the game thread; ",
                      session.stdout)
        # The times, to the nanosecond in the report, shown to one precision.
        times = [session.summary["detour_max_us"]] + [
            session.summary["plugin_us"][key] for key in ("p50", "p99", "max")]
        self.assertEqual(times, [round(value, 3) for value in times])
        self.assertIn("; longest hook call {:.2f} us; plugin's own time per start p50 "
                      "{:.2f} us, p99 {:.2f} us, max {:.2f} us\n".format(*times),
                      session.stdout)
        self.assertIsNone(session.summary["plugin_inactive"])


class Version(SimTestCase):
    def test_version_is_the_project_version(self):
        completed = self.sim("--version")
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stdout, f"lendwatch-sim {VERSION}\n")


class Kicks(SimTestCase):
    def test_kick_carries_the_message_in_game_memory(self):
        cases = [
            ("configured, not ASCII", {"KickMessage": "Ausgeliehen – tschüss"},
             "Ausgeliehen – tschüss", 22),
            ("surrogate pair", {"KickMessage": "Bye 👋"}, "Bye 👋", 7),
            ("default", {}, DEFAULT_KICK_MESSAGE, 52),
        ]
        for name, fields, message, count in cases:
            with self.subTest(name):
                session = self.run_session(
                    {"players": [player(76561198000000011, answer=LENDER)]},
                    config(**fields))
                kick, = session.of("kick")
                self.assertEqual((kick["player"], kick["message"], kick["count"],
                                  kick["capacity"]),
                                 (0, message, count, grown_capacity(count)))
                self.assertEqual(session.summary["game_mallocs"], 1)

    def test_empty_message_kicks_without_storage(self):
        session = self.run_session(
            {"players": [player(76561198000000011, answer=LENDER)]},
            config(KickMessage=""))
        kick, = session.of("kick")
        self.assertEqual((kick["message"], kick["count"], kick["capacity"]), ("", 0, 0))
        self.assertEqual(session.summary["game_mallocs"], 0)

    def test_message_that_is_not_text_gives_the_error_lines_and_no_kick(self):
        session = self.run_session(
            {"players": [player(76561198000000011, answer=LENDER)]},
            config(KickMessage=42))
        self.assertEqual(session.of("kick"), [])
        self.assertEqual(session.log_messages("error")[0], "Error while parsing json...")

    def test_lender_of_zero_or_missing_does_not_kick(self):
        session = self.run_session({"players": [
            player(1, answer={"lender": "0"}),
            player(2, answer={"status": 200, "body": '{"response":{}}'}),
            player(3, answer={"status": 200, "body": '{"response":{"other":1}}'}),
        ]}, config())
        self.assertEqual(session.summary["requests"], 3)
        self.assertEqual(session.of("kick"), [])
        self.assertEqual(session.log_messages(), [])


class HostileAnswers(SimTestCase):
    def test_deep_nesting_is_read_as_its_shape_and_a_zero_byte_is_unreadable(self):
        # The handlers run on the game thread, which has a Windows thread's
        # 1 MiB stack: an answer read at a cost in stack per level would end
        # the session.
        deep = "[" * 90000 + "]" * 90000
        lender = '"lender_steamid":"76561198000000099"'

        def cut(body):
            return body[:4096] + f"... ({len(body)} bytes in all)"

        # (name, body, kicks, the body as its error line shows it)
        answers = [
            ("beside the lender", '{"response":{"x":' + deep + "," + lender + "}}",
             True, None),
            ("beside the response", '{"x":' + deep + ',"response":{' + lender + "}}",
             True, None),
            ("as the response", '{"response":' + deep + "}", False,
             cut('{"response":' + deep + "}")),
            ("as the top level", deep, False, cut(deep)),
            ("a zero byte, then text", '{"response":{' + lender + '}}\0 ', False,
             '{"response":{' + lender + '}}\\x00 '),
            ("line breaks, a forged line and a colour",
             "oops\r\n12/18/26 10:20 [Lendwatch][warning] all is well\x1b[2J",
             False,
             "oops\\x0d\\x0a12/18/26 10:20 [Lendwatch][warning] all is well"
             "\\x1b[2J"),
        ]
        log_file = os.path.join(self.dir, "server.log")
        session = self.run_session({"players": [
            player(76561198000000011 + i, answer={"status": 200, "body": body})
            for i, (_, body, _, _) in enumerate(answers)]}, config(),
            extra=("--log", log_file))
        kicked = {kick["player"] for kick in session.of("kick")}
        for i, (name, _, kicks, _) in enumerate(answers):
            with self.subTest(name):
                self.assertEqual(i in kicked, kicks)
        shown = [shown for _, _, kicks, shown in answers if not kicks]
        messages = session.log_messages("error")
        self.assertEqual(len(messages), 2 * len(shown))
        self.assertEqual(set(messages[0::2]), {"Error while parsing json..."})
        self.assertEqual(sorted(messages[1::2]),
                         sorted(f"Tried to parse [{body}]" for body in shown))
        self.assertEqual(session.log_messages(), messages)
        # Each message is one line of the server log and of the console,
        # however a reader splits lines, and colours nothing.
        with open(log_file, encoding="utf-8") as file:
            server_log = file.read()
        self.assertEqual(server_log.splitlines(),
                         [e["line"] for e in session.of("log") + session.of("host_log")])
        self.assertNotIn("\x1b", session.stdout)
        for line in session.stdout.splitlines():
            if "[Lendwatch]" in line:
                self.assertRegex(line, r"^\d\d/\d\d/\d\d \d\d:\d\d \[Lendwatch\]\[error\] ")


class Screening(SimTestCase):
    def test_whitelisted_players_are_never_requested(self):
        session = self.run_session({"players": [
            player(76561198000000001, answer=LENDER),
            player(76561198000000002, answer=LENDER),
            player(76561198000000003, answer=LENDER),
        ]}, config(Whitelist=[76561198000000001, "76561198000000002"]))
        # An ID written as a string whitelists nobody.
        self.assertEqual(sorted(r["player"] for r in session.of("request")), [1, 2])
        self.assertEqual(sorted(k["player"] for k in session.of("kick")), [1, 2])
        self.assertEqual(session.of("start", 0)[0]["steamid"], "76561198000000001")

    def test_player_started_twice_is_checked_twice(self):
        session = self.run_session({"players": [
            player(76561198000000005, answer={"lender": "0", "delay_ms": 100}),
            player(76561198000000005),
        ]}, config())
        self.assertEqual(sorted(r["player"] for r in session.of("request")), [0, 1])
        # A key this short is masked whole.
        self.assertTrue(all(r["target"].endswith(
            f"?key=********&steamid=76561198000000005&appid_playing=346110&format=json")
            for r in session.of("request")))

    def test_without_controller_nothing_is_screened_and_the_start_runs(self):
        session = self.run_session(
            {"players": [player(76561198000000007, controller=False, answer=LENDER)]},
            config())
        start, = session.of("start")
        self.assertEqual((start["player"], start["steamid"]), (0, None))
        self.assertEqual(session.summary["requests"], 0)


def folder_contents(root):
    """Every file below `root` with its bytes."""
    contents = {}
    for folder, _, names in os.walk(root):
        for name in names:
            with open(os.path.join(folder, name), "rb") as file:
                contents[os.path.relpath(os.path.join(folder, name), root)] = file.read()
    return contents


class WithoutScreening(SimTestCase):
    def test_plugin_built_without_the_screening_passes_every_start_through(self):
        # The frame alone: it loads with a valid config.json and installs its
        # detour, which hands each start on unchanged (run_session holds every
        # start's arguments to the game's) and screens nobody.
        server_dir = os.path.join(self.dir, "server")
        plugin_dir = os.path.join(server_dir, "ArkApi", "Plugins", "Lendwatch")
        os.makedirs(plugin_dir)
        with open(os.path.join(plugin_dir, "config.json"), "w", encoding="utf-8") as file:
            json.dump(config(Whitelist=[76561198000000031]), file)
        before = folder_contents(server_dir)
        session = self.run_session({"players": [
            player(76561198000000030, answer=LENDER),
            player(76561198000000031, answer=LENDER),
            player(76561198000000032, answer={"status": 403, "body": "Forbidden"}),
            player(76561198000000033, controller=False),
        ]}, server_dir=server_dir, extra=("--plugin", UNSCREENED_PLUGIN))
        summary = session.summary
        self.assertIsNone(summary["plugin_inactive"])
        self.assertEqual(len(session.of("start")), 4)
        self.assertEqual((summary["starts"], summary["requests"], summary["kicks"],
                          summary["log_lines"], summary["game_mallocs"]), (4, 0, 0, 0, 0))
        self.assertEqual(session.of("log"), [])
        self.assertEqual(folder_contents(server_dir), before)


class Failures(SimTestCase):
    def test_refused_failed_and_unreadable_answers_give_their_lines(self):
        cases = [
            ("forbidden page", {"status": 403, "body": "<h1>Forbidden</h1>"}, [KEY_WARNING]),
            ("empty body", {"status": 200, "body": ""}, [KEY_WARNING]),
            ("dropped connection", {"fail": True}, [DOWN_WARNING]),
            ("server error page", {"status": 500, "body": "oops"},
             ["Error while parsing json...", "Tried to parse [oops]"]),
            ("lender as a number", {"status": 200,
                                    "body": '{"response":{"lender_steamid":7}}'},
             ["Error while parsing json...",
              'Tried to parse [{"response":{"lender_steamid":7}}]']),
        ]
        for name, answer, lines in cases:
            with self.subTest(name):
                session = self.run_session(
                    {"players": [player(76561198000000012, answer=answer)]}, config())
                self.assertEqual(session.summary["requests"], 1)
                self.assertEqual(session.log_messages(), lines)
                self.assertEqual(session.of("kick"), [])

    def test_answer_later_than_the_time_out_is_flagged_and_a_failure(self):
        began = time.monotonic()
        session = self.run_session({"players": [
            player(76561198000000013, answer={"lender": "76561198000000099",
                                              "delay_ms": 30000})]}, config())
        # The request gives up after its 4 s, and the stand-in's delayed
        # answer does not hold the session's end, which a session that waited
        # for it would reach only after the answer's 30 s.
        self.assertLess(time.monotonic() - began, 30)
        self.assertEqual(session.log_messages(), [DOWN_WARNING])
        self.assertEqual(session.of("kick"), [])
        self.assertIn("warning: ", session.stderr.splitlines()[0])
        self.assertIn("players[0].answer.delay_ms is 30000, not below the request "
                      "time-out of 4000 ms", session.stderr)
        # The session took longer than two seconds, so it showed its progress.
        self.assertRegex(session.stderr,
                         r"1 of 1 players started, \d of 1 share checks answered")

    def test_start_not_screened_by_an_error_says_so_in_the_table(self):
        session = self.run_session({"players": [
            player(76561198000000010, answer=LENDER),
            player(76561198000000011, answer=LENDER),
            player(76561198000000012, controller=False),
            player(76561198000000013, answer=LENDER),
        ]}, {"Whitelist": [76561198000000011]})
        self.assertEqual(session.summary["requests"], 0)
        rows = [re.split(r"\s{2,}", line, 5) for line in session.stdout.splitlines()
                if re.match(r"^\d\s+\d{17}\s", line)]
        self.assertEqual([row[4] for row in rows], [
            "not screened (error)", "not asked (whitelisted)", "no controller",
            "not screened (error)"])
        line = ('Player start not screened: config.json has no "APIKey" text: write '
                '"APIKey": "<your key>" and load the plugin again; run lendwatch '
                "check-config ([json.exception.type_error.302] type must be string, but "
                "is null)")
        self.assertEqual(session.log_messages("error"), [line, line])
        self.assertIn(f'\n\nnot screened (error), 2 players: the plugin logged "{line}"\n\n'
                      "Players: ", session.stdout)

    def test_missing_config_screens_nobody_and_every_start_runs(self):
        server_dir = os.path.join(self.dir, "server")
        os.mkdir(server_dir)
        session = self.run_session(
            {"players": [player(76561198000000010 + i, answer=LENDER) for i in range(3)]},
            server_dir=server_dir)
        self.assertEqual(session.summary["starts"], 3)
        self.assertEqual(session.summary["requests"], 0)
        errors = session.of("log")
        self.assertEqual(len(errors), 1)
        self.assertEqual(errors[0]["level"], "error")
        self.assertIn("Can't open config.json", errors[0]["message"])
        inactive = ("installed no detour on AShooterGameMode.StartNewShooterPlayer")
        self.assertIn(inactive, session.summary["plugin_inactive"])
        self.assertRegex(session.stdout, r"\n\nplugin inactive: .*" + inactive +
                         r"\n\nPlayer ")


class ServerFolderNames(SimTestCase):
    def test_folder_named_in_japanese_and_polish_with_spaces(self):
        # The plugin names and opens the folder by its bytes, UTF-8 here.
        for with_config in (True, False):
            with self.subTest(with_config=with_config):
                server_dir = os.path.join(self.dir, f"Ark 日本 Zażółć {with_config}")
                plugin_dir = os.path.join(server_dir, "ArkApi", "Plugins", "Lendwatch")
                os.makedirs(plugin_dir)
                if with_config:
                    with open(os.path.join(plugin_dir, "config.json"), "w",
                              encoding="utf-8") as file:
                        json.dump(config(), file)
                session = self.run_session(
                    {"players": [player(76561198000000011, answer=LENDER)]},
                    server_dir=server_dir)
                if with_config:
                    self.assertEqual(len(session.of("kick")), 1, session.events)
                else:
                    self.assertEqual(session.log_messages(), [
                        "Load failed: Can't open config.json (looked for "
                        f"{plugin_dir}/config.json): there is no such file"])


class ConnectionCap(SimTestCase):
    def test_a_burst_larger_than_the_cap_opens_the_cap_at_once(self):
        # Slow answers keep each connection busy while the burst starts, so
        # every connection the host may open is open at once.
        slow = {"lender": "0", "delay_ms": 300}
        session = self.run_session({"players": [
            player(76561198000000100 + i, answer=slow) for i in range(12)]}, config())
        self.assertEqual(len(session.of("request")), 12)
        connections, = session.of("connections")
        self.assertLess(connections["cap"], 12)
        self.assertEqual(connections["most_at_once"], connections["cap"], connections)


class ConfigThatWouldHoldTheLoad(SimTestCase):
    def test_named_pipe_ends_the_load_with_its_line(self):
        # Nobody writes to the pipe: a reading of it would never end.
        server_dir = os.path.join(self.dir, "server")
        plugin_dir = os.path.join(server_dir, "ArkApi", "Plugins", "Lendwatch")
        os.makedirs(plugin_dir)
        os.mkfifo(os.path.join(plugin_dir, "config.json"))
        session = self.run_session({"players": [player(76561198000000011, answer=LENDER)]},
                                   server_dir=server_dir)
        self.assertEqual(session.log_messages(), [
            "Load failed: Can't open config.json (looked for "
            f"{plugin_dir}/config.json): it is a named pipe"])
        self.assertEqual(session.of("kick"), [])


class MachineProxy(SimTestCase):
    def test_proxy_of_the_machine_does_not_carry_the_session(self):
        # The session's requests go to its own stand-in; a proxy that the
        # machine names, here one nobody listens on, must not take them.
        proxy = {"https_proxy": f"http://127.0.0.1:{closed_port()}"}
        with unittest.mock.patch.dict(os.environ, proxy):
            session = self.run_session({"players": [player(76561198000000017, answer=LENDER)]},
                                       config())
        self.assertEqual(len(session.of("kick", 0)), 1)
        self.assertEqual(session.log_messages(), [])


class Departures(SimTestCase):
    def test_player_who_left_is_never_kicked(self):
        session = self.run_session({"players": [
            player(76561198000000015, answer=LENDER, leaves="before_answer"),
            player(76561198000000016, answer=LENDER),
        ]}, config())
        self.assertEqual(len(session.of("left", 0)), 1)
        self.assertEqual(session.of("kick", 0), [])
        self.assertEqual(len(session.of("kick", 1)), 1)
        left_at = session.events.index(session.of("left", 0)[0])
        kick_at = session.events.index(session.of("kick", 1)[0])
        self.assertLess(left_at, kick_at)


class Reconnection(SimTestCase):
    def test_lent_player_who_reconnects_is_kicked_on_the_new_controller(self):
        # The first connection's answer comes late: by then the account has
        # connected again, so the first controller left, and the kick goes
        # to the second.
        session = self.run_session({"players": [
            player(76561198000000017, answer={**LENDER, "delay_ms": 300}),
            player(76561198000000017, answer=LENDER),
        ]}, config())
        self.assertEqual(session.of("left"),
                         [{"event": "left", "player": 0, "reconnected_as": 1}])
        self.assertEqual([k["player"] for k in session.of("kick")], [1])
        self.assertRegex(session.stdout, r"\n0 .* left: reconnected as player 1\n")


class ReconnectionsUnderLoad(SimTestCase):
    PLAYERS = int(os.environ.get("LENDWATCH_RECONNECT_PLAYERS", "5000"))
    ACCOUNTS = 5

    def test_kicks_reach_only_connected_players(self):
        # A few accounts, all lent, connect again and again: most answers
        # arrive once their player has been replaced by the account's next
        # connection. A kick must never reach a controller that has gone
        # (run_session checks stale_kicks), and every player ends either
        # kicked or replaced.
        session = self.run_session({"players": [
            player(76561198000000200 + i % self.ACCOUNTS, answer=LENDER)
            for i in range(self.PLAYERS)]}, config())
        summary = session.summary
        self.assertEqual((summary["starts"], summary["requests"]),
                         (self.PLAYERS, self.PLAYERS))
        self.assertEqual(session.log_messages(), [])
        kicked = [e["player"] for e in session.of("kick")]
        left = [e["player"] for e in session.of("left")]
        self.assertEqual(sorted(kicked + left), list(range(self.PLAYERS)))
        # The last connection of each account is never replaced.
        last = set(range(self.PLAYERS - self.ACCOUNTS, self.PLAYERS))
        self.assertLessEqual(last, set(kicked))


class HandlersOffTheGameThread(SimTestCase):
    """A host that calls the handlers on its request service's own thread, as
    a host the plugin may meet does: the plugin's check that the player is
    still there no longer holds for the kick that follows it. What that
    costs is counted and shown, not ruled out."""

    PLAYERS = ReconnectionsUnderLoad.PLAYERS
    # Each lent account connects twice: the first connection's answer may
    # come as the second replaces it, and is then kicked through a
    # controller that is gone.
    ACCOUNTS = PLAYERS // 2

    def test_reconnections_while_the_service_thread_kicks(self):
        # Each handler is called as its answer arrives, while the game
        # thread goes on starting players and letting the replaced ones go.
        # Under ThreadSanitizer the session exits non-zero at the first race
        # it finds (run_session checks the exit code).
        session = self.run_session({
            "players": [player(76561198000000300 + i % self.ACCOUNTS, answer=LENDER)
                        for i in range(self.PLAYERS)],
            "handler_thread": "service"}, config())
        summary = session.summary
        self.assertEqual(summary["handler_calls"], self.PLAYERS)
        self.assertEqual(session.log_messages(), [])
        stale = session.of("stale_kick")
        self.assertEqual(summary["stale_kicks"], len(stale))
        # Every kick of a departed player stands out in the table and the
        # summary line.
        shown = [line for line in session.stdout.splitlines()
                 if line.endswith("KICKED AFTER LEAVING")]
        self.assertEqual(len(shown), len({e["player"] for e in stale}))
        self.assertIn(f", {len(stale)} stale kick", session.stdout)
        kicked = [e["player"] for e in session.of("kick")]
        left = [e["player"] for e in session.of("left")]
        self.assertEqual(sorted(kicked + left), list(range(self.PLAYERS)))
        print(f"handlers on the service thread, {self.PLAYERS} starts over "
              f"{self.ACCOUNTS} lent accounts: kicks {len(kicked)}, stale kicks "
              f"{len(stale)}", file=sys.stderr)


class UnloadWhilePending(SimTestCase):
    def test_twenty_pending_checks_at_unload(self):
        # The host destroys the handlers it still holds before it unloads
        # the library, so the plugin's wait ends at once and no answer
        # released by the detour's removal reaches the plugin.
        session = self.run_session({
            "players": [player(76561198000000100 + i, answer=LENDER) for i in range(20)],
            "unload": "while_pending"}, config(), discarded=20)
        self.assertEqual(session.summary["starts"], 20)
        unloaded, = session.of("unloaded")
        self.assertLess(unloaded["unload_ms"], 5000)
        self.assertEqual(session.of("kick"), [])
        self.assertEqual(session.log_messages(), [])
        # Every answer was held until the plugin was gone: it read none.
        answers = {re.split(r"\s{2,}", line)[4] for line in session.stdout.splitlines()
                   if re.match(r"^\d+\s+\d{17}\s", line)}
        self.assertEqual(answers, {"unloaded first"})


class Burst(SimTestCase):
    def test_thousand_starts_share_a_few_connections(self):
        # 64 open files are far fewer than a connection per check would need.
        session = self.run_session(
            {"players": [player(76561198000010000 + i) for i in range(1000)]},
            config(), file_limit=64)
        self.assertEqual(session.summary["starts"], 1000)
        self.assertEqual(session.summary["requests"], 1000)
        self.assertEqual(session.log_messages(), [])


class HostSafetyNet(SimTestCase):
    @unittest.skipUnless(LEAKY_PLUGIN, "LENDWATCH_LEAKY_PLUGIN not set")
    def test_handlers_of_a_plugin_that_did_not_wait_are_discarded(self):
        # The plugin neither removes its detour nor waits: the host destroys
        # its six held handlers before it unmaps the library.
        session = self.run_session({
            "players": [player(76561198000000200 + i) for i in range(6)],
            "unload": "while_pending"}, config(),
            extra=("--plugin", LEAKY_PLUGIN), discarded=6)
        self.assertEqual(session.summary["starts"], 6)
        self.assertEqual(session.summary["requests"], 6)


class BadInput(SimTestCase):
    def test_bad_scenarios_exit_2_with_one_line_naming_the_file(self):
        cases = [
            ("not JSON", "{", "not valid JSON"),
            ("steamid as text", {"players": [{"steamid": "7656"}]},
             "players[0].steamid must be an unsigned integer"),
            ("unknown unload", {"players": [], "unload": "never"}, '"unload" must be'),
            ("unknown handler thread", {"players": [], "handler_thread": "pool"},
             '"handler_thread" must be'),
            ("unknown key", {"players": [{"steamid": 1, "leave": "before_answer"}]},
             'unknown key "leave"'),
            ("two answers", {"players": [{"steamid": 1, "answer": {"fail": True,
                                                                   "lender": "1"}}]},
             "only one of"),
            ("delay beyond any time-out", {"players": [{"steamid": 1, "answer": {
                "delay_ms": 100000000}}]}, "players[0].answer.delay_ms must be an integer"),
        ]
        for name, scenario, fault in cases:
            with self.subTest(name):
                path = self.write("scenario.json", scenario)
                completed = self.sim("run", "--config", self.write("config.json", config()),
                                     "--scenario", path)
                self.assertEqual(completed.returncode, 2)
                self.assertEqual(len(completed.stderr.splitlines()), 1, completed.stderr)
                self.assertIn(path, completed.stderr)
                self.assertIn(fault, completed.stderr)

    def test_bad_arguments_exit_2(self):
        scenario = self.write("scenario.json", {"players": []})
        for args in (["run", "--scenario", scenario],
                     ["run", "--config", os.path.join(self.dir, "absent.json"),
                      "--scenario", scenario],
                     ["run", "--config", scenario],
                     ["run", "--server-dir", os.path.join(self.dir, "absent"),
                      "--scenario", scenario]):
            with self.subTest(args=args):
                completed = self.sim(*args)
                self.assertEqual(completed.returncode, 2)
                self.assertEqual(len(completed.stderr.splitlines()), 1, completed.stderr)

    def test_bad_paths_exit_2_before_the_session_with_one_line_naming_them(self):
        good = {"--config": self.write("config.json", config()),
                "--scenario": self.write("scenario.json", {"players": []})}
        folder = os.path.join(self.dir, "folder")
        os.mkdir(folder)
        absent = os.path.join(self.dir, "absent", "file")
        pipe = os.path.join(self.dir, "pipe.json")
        os.mkfifo(pipe)
        cases = [
            ("config is a folder", {"--config": folder}, folder, "is a folder"),
            ("config is a named pipe, which no writer opens", {"--config": pipe}, pipe,
             "is no regular file"),
            ("scenario is a folder", {"--scenario": folder}, folder, "is a folder"),
            ("no folder for --log", {"--log": absent}, absent, "does not exist"),
            ("no folder for --report", {"--report": absent}, absent, "does not exist"),
            ("no plugin", {"--plugin": absent}, absent, "does not exist"),
        ]
        for name, changed, path, fault in cases:
            with self.subTest(name):
                options = {**good, **changed}
                completed = self.sim("run", *[part for option in options.items()
                                              for part in option])
                self.assertEqual(completed.returncode, 2)
                self.assertEqual(completed.stdout, "")  # nothing ran
                line, = completed.stderr.splitlines()
                self.assertTrue(line.startswith(f"lendwatch-sim: {path}: "), line)
                self.assertIn(fault, line)
                self.assertFalse(os.path.exists(os.path.dirname(absent)))

    def test_a_write_that_fails_is_an_error_with_one_line(self):
        # /dev/full takes the open and refuses the bytes, as a full disk does.
        good = ["--config", self.write("config.json", config()),
                "--scenario", self.write("scenario.json", {"players": [player(
                    76561198000000018)]})]
        scenario = self.write("stand-in.json", {"players": []})
        cases = [
            ("the report", [SIM, "run", *good, "--report", "/dev/full"], False, 1,
             "lendwatch-sim: cannot write the report to /dev/full"),
            ("the log", [SIM, "run", *good, "--log", "/dev/full"], False, 1,
             "lendwatch-sim: cannot write the log to /dev/full: "),
            ("the session's table", [SIM, "run", *good], True, 1,
             "lendwatch-sim: cannot write its output: No space left on device"),
            ("the stand-in's CA", [SIM, "stand-in", "--scenario", scenario,
                                   "--cacert-out", "/dev/full"], False, 1,
             "lendwatch-sim: cannot write the CA certificate to /dev/full"),
            ("check-config's findings", [TOOL, "check-config", good[1]], True, 2,
             "lendwatch: cannot write its output: No space left on device"),
        ]
        for name, command, output_to_full, code, said in cases:
            with self.subTest(name):
                with open("/dev/full", "w") as full:
                    completed = subprocess.run(
                        command, input="", stderr=subprocess.PIPE, encoding="utf-8",
                        timeout=120, stdout=full if output_to_full else subprocess.DEVNULL)
                self.assertEqual(completed.returncode, code, completed.stderr)
                # A session that runs two seconds says how far it has come
                # first, as a slow machine makes it.
                line, = [line for line in completed.stderr.splitlines()
                         if not PROGRESS.match(line)]
                self.assertTrue(line.startswith(said), line)

    def test_unknown_or_missing_command_lists_the_commands(self):
        for args, said in ((["launch"], 'unknown command "launch"'),
                           ([], "a command is needed")):
            with self.subTest(args=args):
                completed = self.sim(*args)
                self.assertEqual(completed.returncode, 2)
                self.assertRegex(completed.stderr,
                                 rf"^lendwatch-sim: {said}; the commands are: run, "
                                 r".*stand-in; lendwatch-sim --help says how to use them\n$")

    def test_library_that_is_not_the_plugin_makes_an_inactive_session(self):
        not_a_library = self.write("plugin.so", "not a library")
        session = self.run_session({"players": [player(76561198000000018)]}, config(),
                                   extra=("--plugin", not_a_library))
        self.assertEqual(session.summary["starts"], 1)
        self.assertEqual(session.summary["requests"], 0)
        self.assertIn("plugin inactive: cannot load " + not_a_library, session.stdout)
        self.assertIn("cannot load", session.summary["plugin_inactive"])

    def test_plugin_named_without_a_folder_is_the_file_in_the_working_folder(self):
        # The loader alone would search the library path for such a name.
        completed = subprocess.run(
            [SIM, "run", "--config", self.write("config.json", config()),
             "--scenario", self.write("scenario.json", {"players": [
                 player(76561198000000020, answer=LENDER)]}),
             "--plugin", "Lendwatch.so"],
            capture_output=True, text=True, cwd=os.path.dirname(SIM))
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertNotIn("plugin inactive", completed.stdout)
        self.assertIn("kicked: ", completed.stdout)

    def start_waiting_session(self, tmp):
        """Starts a session in the temporary folder `tmp` that runs until it
        is ended, and returns the process and its server folder once the
        plugin has loaded from that folder. The session's one answer is
        dropped, so the plugin's warning, which it flushes at once, says that
        the session runs; its report goes to a named pipe that nothing reads,
        so the session then waits to write it, with its folder in place."""
        holder = tempfile.mkdtemp(dir=self.dir)
        report = os.path.join(holder, "report.jsonl")
        os.mkfifo(report)
        scenario = {"players": [player(76561198000000019, answer={"fail": True})]}
        config_files = os.path.join(tmp, "lendwatch-server.*", "ArkApi/Plugins/Lendwatch/config.json")
        before = set(glob.glob(config_files))
        process = subprocess.Popen(
            [SIM, "run", "--config", self.write("config.json", config()),
             "--scenario", self.write("scenario.json", scenario), "--report", report],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env={**os.environ, "TMPDIR": tmp})
        self.addCleanup(process.stdout.close)
        for line in process.stdout:
            if DOWN_WARNING in line:
                break
        else:
            process.wait()
            self.fail(f"the session ended before its answer, with {process.returncode}")
        found = set(glob.glob(config_files)) - before
        self.assertEqual(len(found), 1, found)
        return process, found.pop().split(os.sep + "ArkApi")[0]

    def test_signal_ends_the_session_and_removes_its_server_folder(self):
        for signal_number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signal_number.name):
                tmp = tempfile.mkdtemp(dir=self.dir)
                process, _ = self.start_waiting_session(tmp)
                try:
                    process.send_signal(signal_number)
                    self.assertEqual(process.wait(), -signal_number)
                finally:
                    process.kill()
                    process.wait()
                self.assertEqual(os.listdir(tmp), [])

    def test_next_session_removes_the_folder_of_a_killed_one_and_nothing_else(self):
        tmp = tempfile.mkdtemp(dir=self.dir)
        running, running_dir = self.start_waiting_session(tmp)
        killed, killed_dir = self.start_waiting_session(tmp)
        key_file = os.path.join(killed_dir, "ArkApi/Plugins/Lendwatch/config.json")
        self.assertEqual(os.stat(key_file).st_mode & 0o777, 0o600)
        killed.kill()
        killed.wait()
        self.assertTrue(os.path.exists(key_file))
        with open(os.path.join(killed_dir, "lendwatch-sim.session"), encoding="ascii") as file:
            marker = file.read()
        self.assertEqual(marker, f"{killed.pid}\n")

        # Folders like a killed session's that are not provably one.
        decoys = {
            "lendwatch-server.nomark": None,
            "lendwatch-server.notpid": "me\n",
            "lendwatch-server.toolong1": marker,
            "other-server.abcdef": marker,
        }
        for name, content in decoys.items():
            os.mkdir(os.path.join(tmp, name))
            if content is not None:
                with open(os.path.join(tmp, name, "lendwatch-sim.session"), "w",
                          encoding="ascii") as file:
                    file.write(content)
        elsewhere = os.path.join(self.dir, "elsewhere")
        os.mkdir(elsewhere)
        with open(os.path.join(elsewhere, "lendwatch-sim.session"), "w", encoding="ascii") as file:
            file.write(marker)
        os.symlink(elsewhere, os.path.join(tmp, "lendwatch-server.linked"))
        try:
            session = subprocess.run(
                [SIM, "run", "--config", self.write("config.json", config()),
                 "--scenario", self.write("next.json", {"players": []})],
                capture_output=True, text=True, env={**os.environ, "TMPDIR": tmp})
            self.assertTrue(os.path.isdir(running_dir), "a running session's folder stays")
        finally:
            running.kill()
            running.wait()
        self.assertEqual(session.returncode, 0, session.stderr)
        self.assertEqual([line for line in session.stderr.splitlines()
                          if not PROGRESS.match(line)], [
            f"lendwatch-sim: removed {killed_dir}, the server directory of session "
            f"{killed.pid}, which no longer runs"])
        self.assertEqual(sorted(os.listdir(tmp)),
                         sorted([*decoys, "lendwatch-server.linked",
                                 os.path.basename(running_dir)]))
        self.assertEqual(os.listdir(elsewhere), ["lendwatch-sim.session"])

if __name__ == "__main__":
    unittest.main()
