#!/usr/bin/env python3
"""Runs the example session of docs/simulator.md, as scripts/run.sh does, and
compares what it prints with the session the document shows: the heading of
the log lines, the table and the players' summary line as they are, the log
lines in groups under the simulator's note of the player they are about, as a
set of groups (the answers arrive in any order, and each line begins with the
minute it was written), and the host's summary line with its timings aside.
The document and the programs then cannot drift apart.

The environment names the programs and files: LENDWATCH_SIM, LENDWATCH_EXAMPLES
(the folder of the example's config.json and scenario.json) and
LENDWATCH_SIMULATOR_DOC (docs/simulator.md)."""

import os
import re
import unittest
from logs import log_line
from programs import run

SIM = os.environ["LENDWATCH_SIM"]
EXAMPLES = os.environ["LENDWATCH_EXAMPLES"]
DOC = os.environ["LENDWATCH_SIMULATOR_DOC"]

SECTION = "### The example session"
# The first words of the simulator's heading of the log lines.
HEADING = "The session's log lines."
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
    """(the log lines in groups, and the other lines) of a session's output.
    A group is a note of the simulator's, naming what its lines are about,
    and the lines that follow it, without their minute, in the order
    written; the groups are sorted, as the answers arrive in any order. The
    other lines are the heading of the log lines, the table and the
    summaries, in order, with their times in microseconds made the same."""
    groups = []
    rest = []
    in_log = False
    for line in lines:
        parsed = log_line(line)
        if parsed:
            _, logger, level, message = parsed
            groups[-1][1].append(f"[{logger}][{level}] {message}")
        elif in_log and line:
            groups.append((line, []))
        else:
            in_log = line.startswith(HEADING)
            if line:
                rest.append(MICROSECONDS.sub("N us", line))
    return sorted((note, tuple(logged)) for note, logged in groups), rest


class ExampleSession(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # From the source folder, as scripts/run.sh runs it: the heading
        # names the scenario file as given.
        examples = os.path.basename(EXAMPLES)
        cls.session = run([SIM, "run", "--config", os.path.join(examples, "config.json"),
                           "--scenario", os.path.join(examples, "scenario.json")],
                          cwd=os.path.dirname(EXAMPLES))
        cls.printed = parts(cls.session.stdout.splitlines())
        cls.shown = parts(shown_session())

    def test_the_session_runs(self):
        self.assertEqual(self.session.returncode, 0, self.session.stderr)

    def test_the_log_lines_are_those_shown_under_their_players(self):
        self.assertEqual(self.printed[0], self.shown[0])

    def test_the_heading_the_table_and_the_summary_are_those_shown(self):
        self.assertEqual(self.printed[1], self.shown[1])

    def test_the_summary_counts_the_plugins_lines(self):
        # The summary's count is of the plugin's lines; the host's own
        # "Plugin unloaded" is printed too.
        logged = [line for _, lines in self.printed[0] for line in lines]
        plugin_lines = len([line for line in logged if line.startswith("[Lendwatch]")])
        summary = next(line for line in self.printed[1] if line.startswith("Players:"))
        self.assertIn(f", {plugin_lines} log lines", summary)
        self.assertIn("[ArkApi][info] Plugin unloaded", logged)


if __name__ == "__main__":
    unittest.main(verbosity=2)
