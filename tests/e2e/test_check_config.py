"""`lendwatch-sim check-config`: what the plugin will make of a config.json."""

import os
import unittest

from simtest import EXAMPLES, SimTestCase


class CheckConfig(SimTestCase):
    def check(self, content):
        path = self.write("config.json", content)
        completed = self.sim("check-config", path)
        return completed.returncode, completed.stdout.splitlines(), path

    def test_example_is_clean(self):
        completed = self.sim("check-config", os.path.join(EXAMPLES, "config.json"))
        self.assertEqual(completed.returncode, 0)
        self.assertEqual(completed.stdout.splitlines(), ["note: 2 Steam IDs are whitelisted."])

    def test_errors_exit_1(self):
        cases = [
            ("does not parse", '{\n  "APIKey": "k",\n}', "line 3, column 1"),
            ("top level array", [1, 2], "the top level is an array"),
            ("no APIKey", {"Whitelist": []}, '"APIKey" is missing'),
            ("APIKey a number", {"APIKey": 5}, '"APIKey" is a number'),
            ("KickMessage null", {"APIKey": "k", "KickMessage": None},
             '"KickMessage" is null'),
        ]
        for name, content, text in cases:
            with self.subTest(name):
                code, lines, _ = self.check(content)
                self.assertEqual(code, 1)
                errors = [line for line in lines if line.startswith("error: ")]
                self.assertEqual(len(errors), 1, lines)
                self.assertIn(text, errors[0])
                self.assertFalse(any(line.startswith("note: ") for line in lines))

    def test_file_that_cannot_be_opened(self):
        path = os.path.join(self.dir, "absent.json")
        completed = self.sim("check-config", path)
        self.assertEqual(completed.returncode, 1)
        self.assertEqual(completed.stdout.splitlines(), [f"error: {path} cannot be opened."])

    def test_warnings_exit_0_and_count_the_ids(self):
        cases = [
            ("entries that match nobody",
             {"APIKey": "k", "Whitelist": [1, "2", True, None, [3], {"a": 4}]},
             ["is a string", "is a boolean", "is null", "is an array", "is an object"], 1),
            ("floating entry matches a run", {"APIKey": "k", "Whitelist": [7.6561198e16]},
             ["a run of 17 Steam IDs, 76561197999999992 to 76561198000000008"], 0),
            ("small floating entry matches one ID", {"APIKey": "k", "Whitelist": [5.0]},
             [], 1),
            ("whitelist object", {"APIKey": "k", "Whitelist": {"x": 1, "y": 2}},
             ["is an object, not an array"], 2),
            ("whitelist single number", {"APIKey": "k", "Whitelist": 9},
             ["is a number, not an array"], 1),
            ("empty key", {"APIKey": ""}, ['"APIKey" is empty'], 0),
            ("unread keys", {"APIKey": "k", "kickmessage": "x", "Colour": 1},
             ['never reads "Colour".',
              'never reads "kickmessage"; keys are case-sensitive, write "KickMessage"'],
             0),
            ("duplicate IDs count once", {"APIKey": "k", "Whitelist": [8, 8]}, [], 1),
        ]
        for name, content, warnings, ids in cases:
            with self.subTest(name):
                code, lines, _ = self.check(content)
                self.assertEqual(code, 0, lines)
                found = [line for line in lines if line.startswith("warning: ")]
                self.assertEqual(len(found), len(warnings), lines)
                for warning, line in zip(warnings, found):
                    self.assertIn(warning, line)
                self.assertEqual(lines[-1], "note: 1 Steam ID is whitelisted." if ids == 1
                                 else f"note: {ids} Steam IDs are whitelisted.")

    def test_lower_case_key_names_the_expected_one(self):
        code, lines, _ = self.check({"apikey": "k"})
        self.assertEqual(code, 1)
        self.assertIn('error: "APIKey" is missing', lines[0])
        self.assertIn('write "APIKey"', lines[1])

    def test_reads_like_the_plugin(self):
        # A byte-order mark and trailing text are accepted by the plugin's
        # stream reading; a later duplicate key wins.
        path = os.path.join(self.dir, "config.json")
        with open(path, "wb") as file:
            file.write(b'\xef\xbb\xbf{"APIKey": 1, "APIKey": "k"} trailing words')
        completed = self.sim("check-config", path)
        self.assertEqual(completed.returncode, 0, completed.stdout)
        self.assertEqual(completed.stdout.splitlines(), ["note: 0 Steam IDs are whitelisted."])


if __name__ == "__main__":
    unittest.main()
