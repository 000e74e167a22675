"""The end-to-end tests' fixture: the programs under test, which ctest names
in the environment, and a test case that runs lendwatch-sim and lendwatch in
a folder of its own and reads the session's report."""

import json
import os
import resource
import tempfile
import unittest

from programs import run
from reports import Report

SIM = os.environ["LENDWATCH_SIM"]
TOOL = os.environ["LENDWATCH_TOOL"]
LEAKY_PLUGIN = os.environ.get("LENDWATCH_LEAKY_PLUGIN", "")
# The plugin built without its join screening.
UNSCREENED_PLUGIN = os.environ["LENDWATCH_UNSCREENED_PLUGIN"]
EXAMPLES = os.environ["LENDWATCH_EXAMPLES"]
# The project version, which every tool's --version gives.
VERSION = os.environ["LENDWATCH_VERSION"]
# The Steam Web API host the plugin was built for.
STEAM_WEB_API_HOST = os.environ["LENDWATCH_STEAM_WEB_API_HOST"]

# The sessions and the admin tool talk to the loopback only, so a proxy the
# machine names must not carry their requests.
for proxy_variable in ("http_proxy", "https_proxy", "all_proxy", "no_proxy"):
    os.environ.pop(proxy_variable, None)
    os.environ.pop(proxy_variable.upper(), None)

# Under ThreadSanitizer, the sessions use the suppressions for the stand-in's
# HTTP library, on top of whatever options the test run sets.
os.environ["TSAN_OPTIONS"] = ":".join(filter(None, [
    os.environ.get("TSAN_OPTIONS"),
    "suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                   "tsan.supp")]))


# What our hosts declare of every completion handler, and the reports count.
HANDLER_CONTRACT = ("the host calls every share-check handler on the game thread "
                    "(API::Requests::CreateGetRequest in src/host/ArkApi.h)")


class Session(Report):
    """One finished `lendwatch-sim run`: its exit code, output and report."""

    def __init__(self, completed, report):
        super().__init__(report.events)
        self.code = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.summary = self.events[-1] if self.events else None


class SimTestCase(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def write(self, name, content):
        """Writes bytes as they are, a text as UTF-8, anything else as JSON."""
        path = os.path.join(self.dir, name)
        if isinstance(content, bytes):
            with open(path, "wb") as file:
                file.write(content)
        else:
            with open(path, "w", encoding="utf-8") as file:
                file.write(content if isinstance(content, str) else json.dumps(content))
        return path

    def sim(self, *args, file_limit=None):
        """Runs lendwatch-sim, with at most `file_limit` open files if given."""
        def limit_files():
            resource.setrlimit(resource.RLIMIT_NOFILE, (file_limit, file_limit))
        return run([SIM, *args], preexec_fn=limit_files if file_limit else None)

    def tool(self, *args):
        """Runs the admin tool, lendwatch."""
        return run([TOOL, *args])

    def run_session(self, scenario, config=None, server_dir=None, extra=(),
                    discarded=0, file_limit=None):
        """Runs a session and checks what must hold in every one of them. A
        scenario whose host calls the handlers on its service thread breaks
        the host's contract on purpose: every call is then off the game
        thread, and a kick of a departed player is what it may cost."""
        report = os.path.join(self.dir, "report.jsonl")
        args = ["run", "--scenario", self.write("scenario.json", scenario),
                "--report", report, *extra]
        if server_dir is not None:
            args += ["--server-dir", server_dir]
        else:
            args += ["--config", self.write("config.json", config)]
        completed = self.sim(*args, file_limit=file_limit)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        session = Session(completed, Report.read(report))
        summary = session.summary
        self.assertEqual(summary["event"], "summary")
        self.assertEqual(summary["game_mallocs"], summary["game_frees"])
        if isinstance(scenario, dict) and scenario.get("handler_thread") == "service":
            self.assertEqual(summary["handler_calls_off_game_thread"],
                             summary["handler_calls"])
        else:
            self.assertEqual(summary["handler_calls_off_game_thread"], 0, HANDLER_CONTRACT)
            self.assertEqual(summary["stale_kicks"], 0)
        self.assertEqual(summary["handlers_discarded_after_unload"], discarded)
        self.assertEqual(len(session.of("unloaded")),
                         0 if "cannot load" in (summary["plugin_inactive"] or "") else 1)
        plugin_us = summary["plugin_us"]
        self.assertTrue(0 <= plugin_us["p50"] <= plugin_us["p99"] <= plugin_us["max"]
                        <= summary["detour_max_us"], summary)
        self.assertTrue(all(e["args_match"] for e in session.of("start")))
        return session
