"""Unloading the plugin in `lendwatch-sim run`: the host's sinks and request
service after the plugin's library is gone."""

import concurrent.futures
import os
import subprocess
import time
import unittest

from logs import TIME_ZONE, local_minutes, log_line
from plugin_texts import KEY_WARNING
from programs import run
from reports import Report
from simtest import HANDLER_CONTRACT, SIM, SimTestCase
from standin import LENDER_ID

LENDER = {"lender": LENDER_ID}


class HostLinesAfterUnload(SimTestCase):
    def test_host_writes_through_its_sinks_after_the_unload(self):
        env = dict(os.environ, TZ=TIME_ZONE)
        report = os.path.join(self.dir, "report.jsonl")
        log_file = os.path.join(self.dir, "server.log")
        scenario = self.write("scenario.json", {"players": [
            {"steamid": 76561198000000001, "answer": {"status": 403, "body": "Forbidden"}}]})
        config = self.write("config.json", {"APIKey": "K"})
        before = time.time()
        done = run([SIM, "run", "--scenario", scenario, "--config", config,
                    "--report", report, "--log", log_file], env=env)
        minutes = local_minutes(before, time.time())
        self.assertEqual(done.returncode, 0, done.stderr)
        events = Report.read(report).events
        kinds = [e["event"] for e in events]
        plugin_line, = [e["line"] for e in events if e["event"] == "log"]
        host_line, = [e["line"] for e in events if e["event"] == "host_log"]
        # Written by the unload, once the library is gone.
        self.assertEqual(kinds.index("host_log"), kinds.index("unloaded") - 1)

        # Both lines in the plugin's pattern, in local time.
        plugin = log_line(plugin_line)
        self.assertIsNotNone(plugin, plugin_line)
        self.assertEqual(plugin[1:], ("Lendwatch", "warning", KEY_WARNING))
        host = log_line(host_line)
        self.assertIsNotNone(host, host_line)
        self.assertEqual(host[1:], ("ArkApi", "info", "Plugin unloaded"))
        self.assertIn(plugin[0], minutes)
        self.assertIn(host[0], minutes)
        with open(log_file, encoding="utf-8") as file:
            self.assertEqual(file.read().splitlines(), [plugin_line, host_line])
        self.assertIn(host_line, done.stdout)  # the console sink


class UnloadWithThousandsPending(SimTestCase):
    # ctest runs the twenty sessions as parts side by side, each part with
    # LENDWATCH_UNLOAD_SESSIONS of them, its sessions all at once.
    SESSIONS = int(os.environ.get("LENDWATCH_UNLOAD_SESSIONS", "20"))
    PLAYERS = int(os.environ.get("LENDWATCH_UNLOAD_PLAYERS", "20000"))

    def run_one(self, number, scenario, config):
        report = os.path.join(self.dir, f"report-{number}.jsonl")
        done = subprocess.run([SIM, "run", "--scenario", scenario, "--config", config,
                               "--report", report],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              text=True)
        summary = None
        if done.returncode == 0:
            summary = Report.read(report).events[-1]
            os.remove(report)
        return done.returncode, done.stderr[-2000:], summary

    def test_sessions_unloading_while_thousands_are_pending(self):
        # Every answer is held until the detour goes, then comes after 1 ms:
        # the request service is busy with the plugin's handlers while the
        # plugin unloads. The host must never call or destroy one of them
        # once the library is being unmapped.
        scenario = self.write("scenario.json", {
            "players": [{"steamid": 76561198100000000 + i,
                         "answer": dict(LENDER, delay_ms=1)}
                        for i in range(self.PLAYERS)],
            "unload": "while_pending"})
        config = self.write("config.json", {"APIKey": "K", "Whitelist": []})
        with concurrent.futures.ThreadPoolExecutor(max_workers=self.SESSIONS) as pool:
            results = list(pool.map(lambda n: self.run_one(n, scenario, config),
                                    range(self.SESSIONS)))
        for number, (code, stderr, summary) in enumerate(results):
            with self.subTest(session=number):
                self.assertEqual(code, 0, stderr)
                self.assertEqual(summary["starts"], self.PLAYERS)
                self.assertEqual(summary["requests"], self.PLAYERS)
                self.assertEqual(summary["kicks"], 0)
                self.assertEqual(summary["handler_calls_off_game_thread"], 0,
                                 HANDLER_CONTRACT)
                # Answers come only once the detour goes, after the host has
                # dropped the handlers: a handler called before that met a
                # time-out and wrote its one warning line.
                self.assertGreater(summary["handlers_discarded_after_unload"], 0)
                self.assertEqual(summary["handlers_discarded_after_unload"] +
                                 summary["log_lines"], self.PLAYERS)
                self.assertEqual(summary["game_mallocs"], summary["game_frees"])


if __name__ == "__main__":
    unittest.main()
