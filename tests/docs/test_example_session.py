#!/usr/bin/env python3
"""Runs the example session of docs/simulator.md, as scripts/run.sh does, and
compares what it prints with the session the document shows: the table and
the players' summary line as they are, the log lines as a set (the answers
arrive in any order, and each line begins with the minute it was written),
and the host's summary line with its timings aside. The document and the
programs then cannot drift apart.

The environment names the programs and files: LENDWATCH_SIM, LENDWATCH_EXAMPLES
(the folder of the example's config.json and scenario.json) and
LENDWATCH_SIMULATOR_DOC (docs/simulator.md)."""

import os
import re
import unittest
from lendwatch_testing import log_line, run

SIM = os.environ["LENDWATCH_SIM"]
EXAMPLES = os.environ["LENDWATCH_EXAMPLES"]
DOC = os.environ["LENDWATCH_SIMULATOR_DOC"]

SECTION = "### The example session"
# A time in microseconds, which differs from run to run.
MICROSECONDS = re.compile(r"\d+\.\d\d us")


def shown_session():
    """The lines of the first code block after the example session's heading."""
    with open(DOC, encoding="utf-8") as file:
        text = file.read()
    start = text.index(SECTION)
    block = text.index("\n```\n", start) + len("\n```\n")
    return text[block:text.index("\n```\n", block)].splitlines()


def parts(lines):
    """(log lines without their minute, table and summary lines) of a
    session's output."""
    logs = []
    rest = []
    for line in lines:
        parsed = log_line(line)
        if parsed:
            _, logger, level, message = parsed
            logs.append(f"[{logger}][{level}] {message}")
        elif line:
            rest.append(MICROSECONDS.sub("N us", line))
    return sorted(logs), rest


class ExampleSession(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = run([SIM, "run", "--config", os.path.join(EXAMPLES, "config.json"),
                           "--scenario", os.path.join(EXAMPLES, "scenario.json")])
        cls.printed = parts(cls.session.stdout.splitlines())
        cls.shown = parts(shown_session())

    def test_the_session_runs(self):
        self.assertEqual(self.session.returncode, 0, self.session.stderr)

    def test_the_log_lines_are_those_shown(self):
        self.assertEqual(self.printed[0], self.shown[0])

    def test_the_table_and_the_summary_are_those_shown(self):
        self.assertEqual(self.printed[1], self.shown[1])

    def test_the_summary_counts_the_plugins_lines(self):
        # The summary's count is of the plugin's lines; the host's own
        # "Plugin unloaded" is printed too.
        plugin_lines = len([line for line in self.printed[0]
                            if line.startswith("[Lendwatch]")])
        summary = next(line for line in self.printed[1] if line.startswith("Players:"))
        self.assertIn(f", {plugin_lines} log lines", summary)
        self.assertIn("[ArkApi][info] Plugin unloaded", self.printed[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
