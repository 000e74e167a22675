"""`lendwatch check-config`: what the plugin will make of a config.json, and
the mistakes admins make, each with what to write instead."""

import json
import os
import unittest

from lendwatch_testing import KEY
from simtest import EXAMPLES, VERSION, SimTestCase

ID = 76561198000000002

# (name, file content: a JSON value or bytes, exit code, the findings in
# order as (label, part of the text) with the fix line that follows each
# error and warning checked for a part of its own).
CASES = [
    ("clean", {"APIKey": KEY, "Whitelist": [ID, ID]}, 0,
     [("note", "1 Steam ID is whitelisted.", None)]),
    # Reading
    ("does not parse", b'{\n  "APIKey": "k",\n}', 1,
     [("error", "line 3, column 1", "missing comma or quote")]),
    ("UTF-16", json.dumps({"APIKey": KEY}).encode("utf-16"), 1,
     [("error", "saved as UTF-16", "save it as UTF-8")]),
    ("UTF-16 without a byte-order mark", json.dumps({"APIKey": KEY}).encode("utf-16-be"), 1,
     [("error", "saved as UTF-16", "save it as UTF-8")]),
    ("saved in a Windows code page",
     b'{"APIKey": "' + KEY.encode() + b'",\n "KickMessage": "d\xe9sol\xe9"}', 1,
     [("error", "not saved as UTF-8 (byte 0xE9 on line 2 is not UTF-8", "save it as UTF-8")]),
    ("a code-page byte after a JSON error is not what stops the plugin",
     b'{"APIKey": "k",}\n"d\xe9sol\xe9"', 1,
     [("error", "line 1, column 16", "missing comma or quote")]),
    ("a code-page byte after the document, which the plugin ignores",
     b'{"APIKey": "' + KEY.encode() + b'"}\nd\xe9sol\xe9', 0,
     [("warning", "text after the end of the settings, on line 2", "inside the outer { }"),
      ("note", "0 Steam IDs", None)]),
    ("text after the document", b'{"APIKey": "' + KEY.encode() + b'"}\n{"Whitelist": [1]}', 0,
     [("warning", "text after the end of the settings, on line 2", "inside the outer { }"),
      ("note", "0 Steam IDs", None)]),
    ("key given twice, later counts", b'{"APIKey": 1, "APIKey": "' + KEY.encode() + b'"}', 0,
     [("warning", '"APIKey" is given 2 times; the plugin uses only the last one',
       'keep one "APIKey"'), ("note", "0 Steam IDs", None)]),
    ("byte-order mark", b'\xef\xbb\xbf{"APIKey": "' + KEY.encode() + b'"}', 0,
     [("note", "0 Steam IDs", None)]),
    ("top level array", [1, 2], 1, [("error", "the top level is an array", "inside { }")]),
    ("nested 100,000 deep", b"[" * 100000 + b"]" * 100000, 1,
     [("error", "the top level is an array", "inside { }")]),
    # "APIKey"
    ("no APIKey", {"Whitelist": []}, 1, [("error", '"APIKey" is missing', "steamcommunity.com/dev/apikey")]),
    ("APIKey a number", {"APIKey": 5}, 1, [("error", '"APIKey" is a number', "double quotes")]),
    ("empty APIKey", {"APIKey": ""}, 1, [("error", '"APIKey" is empty', "between the quotes")]),
    ("placeholder", {"APIKey": "YOUR-STEAM-API-KEY"}, 1,
     [("error", 'still the placeholder "YOUR-STEAM-API-KEY"', "put your own key there")]),
    ("key inside the template's angle brackets", {"APIKey": f"<{KEY}>"}, 1,
     [("error", '"APIKey" holds a key inside angle brackets', "delete the < and >")]),
    ("placeholder inside angle brackets", {"APIKey": "<your key>"}, 1,
     [("error", 'still the placeholder "<your key>"', "put your own key there")]),
    ("line break after the key", {"APIKey": KEY + "\n"}, 1,
     [("error", '"APIKey" has a line break at its end; the plugin sends the key unchanged',
       "nothing before or after it")]),
    ("space before the key", {"APIKey": " " + KEY}, 1,
     [("error", "white space at its start", "nothing before or after it")]),
    ("other characters", {"APIKey": KEY[:31] + "G"}, 1,
     [("error", 'it is 32 characters long, with "G" among them', "copy your key again")]),
    ("too short", {"APIKey": KEY[:20]}, 1, [("error", "it is 20 characters long,", "copy your key again")]),
    ("a no-break space after the key, counted as one character and shown",
     {"APIKey": KEY + "\u00a0"}, 1,
     [("error", 'it is 33 characters long, with "\\u00a0" among them', "copy your key again")]),
    # "KickMessage"
    ("KickMessage null", {"APIKey": KEY, "KickMessage": None}, 1,
     [("error", '"KickMessage" is null', "double quotes")]),
    ("KickMessage empty", {"APIKey": KEY, "KickMessage": ""}, 0,
     [("warning", '"KickMessage" is empty, so a kicked player is shown no reason',
       "write the reason the player should see"), ("note", "0 Steam IDs", None)]),
    ("KickMessage only spaces", {"APIKey": KEY, "KickMessage": "  "}, 0,
     [("warning", '"KickMessage" is only white space', "write the reason"),
      ("note", "0 Steam IDs", None)]),
    # "Whitelist"
    ("32-bit account ID", {"APIKey": KEY, "Whitelist": [39734274]}, 0,
     [("warning", "no individual account's Steam ID", f"write {ID}."), ("note", "0 Steam IDs", None)]),
    ("STEAM_0 and [U:1] texts", {"APIKey": KEY, "Whitelist": ["STEAM_0:0:19867137", "[U:1:39734274]"]}, 0,
     [("warning", "is a string", f"write {ID}, without quotes"),
      ("warning", "is a string", f"write {ID}, without quotes"), ("note", "0 Steam IDs", None)]),
    ("ID as a string", {"APIKey": KEY, "Whitelist": [str(ID)]}, 0,
     [("warning", "is a string", f"write {ID}, without quotes"), ("note", "0 Steam IDs", None)]),
    ("beyond 2^64", b'{"APIKey": "' + KEY.encode() + b'", "Whitelist": [18446744073709551616]}', 0,
     [("warning", "whitelists the run of 1024 Steam IDs 18446744073709550592 to "
                  "18446744073709551615, every one that rounds to it, none of them an "
                  "individual account", "whole number of 17 digits"),
      ("note", "0 Steam IDs", None)]),
    ("floating entry matches a run", {"APIKey": KEY, "Whitelist": [7.6561198e16]}, 0,
     [("warning", "the run of 17 Steam IDs 76561197999999992 to 76561198000000008",
       "whole number"), ("note", "17 Steam IDs", None)]),
    ("entries that match nobody", {"APIKey": KEY, "Whitelist": [True, None, [3], {"a": 4}]}, 0,
     [("warning", "is a boolean", "as numbers"), ("warning", "is null", "as numbers"),
      ("warning", "([...]) is an array", "as numbers"), ("warning", "({...}) is an object", "as numbers"),
      ("note", "0 Steam IDs", None)]),
    ("whitelist object", {"APIKey": KEY, "Whitelist": {"x": ID}}, 0,
     [("warning", "is an object, not an array", "square brackets"), ("note", "1 Steam ID", None)]),
    ("whitelist nested 100,000 deep",
     b'{"APIKey": "' + KEY.encode() + b'", "Whitelist": ' + b"[" * 100000 + b"]" * 100000 + b"}", 0,
     [("warning", "([...]) is an array", "as numbers"), ("note", "0 Steam IDs", None)]),
    # Keys
    ("keys in another case", {"apikey": KEY}, 1,
     [("error", '"APIKey" is missing', "dev/apikey"),
      ("warning", 'never reads "apikey"; keys are case-sensitive', 'write "APIKey".')]),
    ("unread key", {"APIKey": KEY, "Colour": 1}, 0,
     [("warning", 'never reads "Colour"', "correct its name"), ("note", "0 Steam IDs", None)]),
]


class CheckConfig(SimTestCase):
    def check(self, content, *options):
        path = self.write("config.json", content)
        completed = self.tool("check-config", *options, path)
        return completed.returncode, completed.stdout.splitlines(), path

    def test_findings_name_the_file_and_say_what_to_write(self):
        for name, content, code, expected in CASES:
            with self.subTest(name):
                returned, lines, path = self.check(content)
                self.assertEqual(returned, code, lines)
                wanted = []
                for label, text, fix in expected:
                    wanted.append((f"{path}: {label}: ", text))
                    if fix is not None:
                        wanted.append((f"{path}: fix: ", fix))
                self.assertEqual(len(lines), len(wanted), lines)
                for line, (prefix, text) in zip(lines, wanted):
                    self.assertTrue(line.startswith(prefix) and text in line, (line, text))

    def test_strict_fails_on_warnings(self):
        for content, code in (({"APIKey": KEY, "Whitelist": ["1"]}, 1),
                              ({"APIKey": KEY, "Whitelist": [ID]}, 0)):
            with self.subTest(content=content):
                self.assertEqual(self.check(content, "--strict")[0], code)

    def test_example_key_is_a_placeholder(self):
        path = os.path.join(EXAMPLES, "config.json")
        completed = self.tool("check-config", path)
        self.assertEqual(completed.returncode, 1)
        self.assertIn(f"{path}: error: \"APIKey\" is still the placeholder",
                      completed.stdout.splitlines()[0])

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

    def test_version(self):
        completed = self.tool("--version")
        self.assertEqual((completed.returncode, completed.stdout),
                         (0, f"lendwatch {VERSION}\n"))

    def test_unknown_or_missing_command_lists_the_commands(self):
        for args, said in ((["check"], 'unknown command "check"'),
                           ([], "a command is needed")):
            with self.subTest(args=args):
                completed = self.tool(*args)
                self.assertEqual(completed.returncode, 2)
                self.assertEqual(completed.stderr,
                                 f"lendwatch: {said}; the commands are: check-config, ask, doctor\n")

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
