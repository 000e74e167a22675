"""`lendwatch check-config`: what the plugin will make of a config.json, and
the mistakes admins make, each with what to write instead."""

import itertools
import os
import unittest

from check_config_cases import CASES, ID, LINE_ENDS, expected_lines, file_bytes
from config_places import PLACES, check_found, check_refused, make_place
from hostile_files import CHECK_CONFIG_CASES, COUNTED, check_lines, deep_whitelist, make
from keys import KEY, key_pieces
from programs import closed_port, run
from simtest import EXAMPLES, TOOL, VERSION, SimTestCase


class CheckConfig(SimTestCase):
    def check(self, content, *options):
        path = self.write("config.json", content)
        completed = self.tool("check-config", *options, path)
        self.assertEqual(key_pieces(completed.stdout + completed.stderr), [], completed.stdout)
        return completed.returncode, completed.stdout.splitlines(), path

    def test_findings_name_the_file_and_say_what_to_write(self):
        for (name, content, code, findings), (ends, line_end) in itertools.product(
                CASES, LINE_ENDS.items()):
            with self.subTest(name, line_ends=ends):
                returned, lines, path = self.check(file_bytes(content, line_end))
                self.assertEqual(returned, code, lines)
                wanted = expected_lines(path, findings)
                self.assertEqual(len(lines), len(wanted), lines)
                for line, (prefix, text) in zip(lines, wanted):
                    self.assertTrue(line.startswith(prefix) and text in line, (line, text))

    def test_hostile_files_end_with_a_few_bounded_lines(self):
        for name, source, code, most, first in CHECK_CONFIG_CASES:
            with self.subTest(name):
                path = os.path.join(self.dir, "hostile", "config.json")
                make(path, source)
                completed = self.tool("check-config", path)
                self.assertEqual(completed.returncode, code, completed.stderr)
                lines = (completed.stderr if code == 2 else completed.stdout).splitlines()
                check_lines(self, lines, most)
                self.assertIn(first, lines[0])
                if name in COUNTED:
                    self.assertTrue(any(COUNTED[name] in line for line in lines), lines)

    def test_ask_reads_a_whitelist_nested_deeper_than_a_copy_survives(self):
        path = self.write("deep.json", deep_whitelist(200000))
        completed = self.tool("ask", "--timeout", "1", "--config", path, "--connect-to",
                              f"127.0.0.1:{closed_port()}", str(ID))
        self.assertEqual((completed.returncode, completed.stdout),
                         (1, f"{ID}: no answer (connection refused)\n"), completed.stderr)

    def test_findings_of_a_kind_are_listed_up_to_five_and_the_rest_counted(self):
        for count in (5, 6, 8):
            with self.subTest(count=count):
                lines = self.check({"APIKey": KEY, "Whitelist": [str(ID)] * count})[1]
                listed = [line for line in lines if ": error: whitelist entry " in line]
                counted = [line.split(": error: ")[1] for line in lines
                           if " more whitelist entries are strings" in line]
                self.assertEqual(len(listed), 5, lines)
                self.assertEqual([text.split()[0] for text in counted],
                                 [str(count - 5)] if count > 5 else [], lines)

    def test_strict_fails_on_warnings(self):
        for content, code in (({"APIKey": KEY, "Whitelist": ["1"]}, 1),
                              ({"APIKey": KEY, "Whitelist": [ID]}, 0)):
            with self.subTest(content=content):
                self.assertEqual(self.check(content, "--strict")[0], code)

    def test_example_key_is_a_placeholder(self):
        path = os.path.join(EXAMPLES, "config.json")
        completed = self.tool("check-config", path)
        self.assertEqual(completed.returncode, 1)
        self.assertIn(f"{path}: error: \"APIKey\" is still a placeholder",
                      completed.stdout.splitlines()[0])

    def test_without_a_file_reads_the_plugins_of_the_server_it_is_run_in(self):
        for index, place in enumerate(PLACES):
            with self.subTest(place.name):
                folder = os.path.join(self.dir, f"place{index}")
                completed = run([TOOL, "check-config"], cwd=make_place(folder, place))
                said = (completed.returncode, completed.stdout.splitlines(), completed.stderr)
                if place.refused:
                    check_refused(self, place, folder, str, "/", *said,
                                  "lendwatch check-config FILE")
                else:
                    check_found(self, place, folder, str, "/", *said,
                                lambda named: [f"{named}: note: 1 Steam ID is whitelisted."])

    def test_bad_paths_exit_2_with_one_line_naming_the_file(self):
        for path in (self.dir, os.path.join(self.dir, "absent.json")):
            with self.subTest(path=path):
                completed = self.tool("check-config", path)
                self.assertEqual(completed.returncode, 2)
                self.assertEqual(completed.stdout, "")
                lines = completed.stderr.splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(f"lendwatch: {path}: "), lines)

    def test_folders_named_in_japanese_and_polish_are_named_as_given(self):
        for folder in (os.path.join("Ark Server", "日本"), "Zażółć"):
            with self.subTest(folder=folder):
                os.makedirs(os.path.join(self.dir, folder))
                path = self.write(os.path.join(folder, "config.json"), {"APIKey": KEY})
                completed = self.tool("check-config", path)
                self.assertEqual((completed.returncode, completed.stdout),
                                 (0, f"{path}: note: 0 Steam IDs are whitelisted.\n"))
                absent = os.path.join(self.dir, folder, "absent.json")
                completed = self.tool("check-config", absent)
                self.assertEqual((completed.returncode, completed.stderr),
                                 (2, f"lendwatch: {absent}: there is no such file\n"))

    def test_path_with_spaces_without_quotes_is_told_to_take_quotes(self):
        completed = self.tool("check-config", "My", "Server/config.json")
        self.assertEqual(completed.returncode, 2)
        self.assertEqual(completed.stderr,
                         "lendwatch: The following argument was not expected: "
                         "Server/config.json; a path with spaces needs quotes: "
                         '"My Server/config.json"\n')
        # An unknown option is no part of a path.
        completed = self.tool("check-config", "config.json", "--strikt")
        self.assertEqual((completed.returncode, completed.stderr),
                         (2, "lendwatch: The following argument was not expected: "
                             "--strikt\n"))


if __name__ == "__main__":
    unittest.main()
