"""The admin tool's own commands and options: `help`, `help COMMAND` and
`version` print what --help, `COMMAND --help` and --version print; the
version names the source revision the tool was built from; --help shows one
example of each command; the options for the project's tests stand apart
from the admin's; and a missing or unknown command lists the commands and
points to --help."""

import os
import re
import shutil
import subprocess
import unittest

from simtest import TOOL, VERSION
from programs import run

SOURCE = os.environ["LENDWATCH_SOURCE"]
COMMANDS = ["check-config", "ask", "doctor", "help", "version"]
LISTED = f"the commands are: {', '.join(COMMANDS)}; lendwatch --help says how to use them"
TEST_OPTIONS = "Options for Lendwatch's own tests:"


def source_revision():
    """What git says the source's commit is, or None without a repository."""
    if not shutil.which("git"):
        return None
    described = subprocess.run(["git", "-C", SOURCE, "describe", "--always"],
                               capture_output=True, encoding="utf-8")
    return described.stdout.strip() if described.returncode == 0 else None


def tool(*args):
    return run([TOOL, *args])


class ToolCommands(unittest.TestCase):
    def test_version_names_the_release_and_the_revision_built_from(self):
        printed = {args: tool(*args) for args in (("version",), ("--version",))}
        for args, completed in printed.items():
            with self.subTest(args=args):
                self.assertEqual(completed.returncode, 0, completed.stderr)
                self.assertEqual(completed.stdout, printed[("version",)].stdout)
        shown = re.fullmatch(rf"lendwatch {re.escape(VERSION)}, built from source revision "
                             r"(\S+)\n", printed[("version",)].stdout)
        self.assertIsNotNone(shown, printed[("version",)].stdout)
        revision = source_revision()
        if revision is None:
            self.assertEqual(shown.group(1), "unknown")
        else:
            self.assertIn(shown.group(1), (revision, revision + "-dirty"))

    def test_help_commands_print_what_the_help_options_print(self):
        for command, option in ((["help"], ["--help"]),
                                *((["help", name], [name, "--help"]) for name in COMMANDS)):
            with self.subTest(command=command):
                asked, opted = tool(*command), tool(*option)
                self.assertEqual((asked.returncode, asked.stderr), (0, ""))
                self.assertEqual(asked.stdout, opted.stdout)
                self.assertIn("Usage: lendwatch", asked.stdout)

    def test_help_shows_one_example_of_each_command(self):
        shown = tool("--help").stdout
        examples = shown[shown.index("Examples, from the server's binaries folder:"):].splitlines()[1:]
        examples = [line.strip() for line in examples if line.startswith("  lendwatch ")]
        self.assertEqual([line.split()[1] for line in examples], COMMANDS, shown)
        for command, example in zip(COMMANDS, examples):
            with self.subTest(command=command):
                self.assertTrue(tool(command, "--help").stdout.endswith(
                    f"Example:\n  {example}\n"))

    def test_the_options_for_the_projects_tests_stand_apart(self):
        for command in ("ask", "doctor"):
            with self.subTest(command=command):
                shown = tool("help", command).stdout
                admins, tests = shown.split(TEST_OPTIONS)
                self.assertIn("--timeout", admins)
                for option in ("--connect-to", "--cacert"):
                    self.assertNotIn(option, admins)
                    self.assertIn(option, tests)

    def test_help_and_argument_errors_speak_the_tools_words(self):
        # The argument library's own words, which the tool's help replaces.
        library_words = ("INT", "TEXT", "[1 - 600]", "=15", "REQUIRED", "SUBCOMMAND",
                         "Positionals", "Print this help message", "Display program version")
        for command in ([], *([name] for name in COMMANDS)):
            with self.subTest(command=command):
                shown = tool(*command, "--help").stdout
                for words in library_words:
                    self.assertNotIn(words, shown)
        shown = tool("ask", "--help").stdout
        for line in ("  STEAMID ...                 Steam IDs to check, one or more",
                     "  --config FILE               config.json with the API key",
                     "  --timeout SECONDS           Seconds to wait for each answer, from 1 to "
                     "600 (default: 15)",
                     "  --connect-to HOST:PORT      Connect to HOST:PORT instead"):
            self.assertIn("\n" + line, shown)
        for args, said in (
                (["ask", "--config", "a", "--config", "b", "1"],
                 "--config is given 2 times; give it once"),
                (["doctor", "--ask", "1", "--ask", "2", "--ask", "3"],
                 "--ask is given 3 times; give it once"),
                (["ask", "1", "--config"], "--config needs a value after it: FILE"),
                (["doctor", "--timeout"], "--timeout needs a value after it: SECONDS"),
                (["doctor", "--timeout", "0"],
                 '--timeout: takes a whole number of seconds from 1 to 600, not "0"'),
                (["ask", "--timeout", "601", "1"],
                 '--timeout: takes a whole number of seconds from 1 to 600, not "601"'),
                (["doctor", "--timeout", "1.5"],
                 '--timeout: takes a whole number of seconds from 1 to 600, not "1.5"'),
                (["doctor", "--timeout", "9" * 30],
                 f'--timeout: takes a whole number of seconds from 1 to 600, not "{"9" * 30}"'),
                (["doctor", "--timeout", "\x1b[2J"],
                 '--timeout: takes a whole number of seconds from 1 to 600, not "\\x1b[2J"')):
            with self.subTest(args=args):
                completed = tool(*args)
                self.assertEqual((completed.returncode, completed.stdout), (2, ""))
                self.assertEqual(completed.stderr, f"lendwatch: {said}\n")

    def test_a_missing_or_unknown_command_lists_the_commands(self):
        for args, said in ((["check"], 'unknown command "check"'),
                           ([], "a command is needed"),
                           (["help", "check"], 'help: unknown command "check"')):
            with self.subTest(args=args):
                completed = tool(*args)
                self.assertEqual((completed.returncode, completed.stdout), (2, ""))
                self.assertEqual(completed.stderr, f"lendwatch: {said}; {LISTED}\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
