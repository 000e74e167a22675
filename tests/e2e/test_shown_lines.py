"""Every line check-config, ask and doctor print shows what comes from
outside (a folder's or a file's name, an argument, the environment's proxy)
escaped into one bounded line, and never a text shaped like the Steam Web
API key, wherever the key stands."""

import json
import os
import re
import subprocess
import unittest

from keys import KEY, key_pieces
from programs import closed_port
from shown_lines import HOSTILE, NOT_UTF8, check_shown
from simtest import TOOL, SimTestCase

ID = "76561198000000002"
KEY_SHAPED = re.compile(r"(?<![0-9A-Fa-f])[0-9A-Fa-f]{32}(?![0-9A-Fa-f])")
SAID = "a text shaped like a Steam Web API key"
WRONG_PLACE = "stands in the wrong place"
# A folder named by a hash as long as a key, which a path shows as it is.
HASH = "fedcba9876543210fedcba9876543210"


def run_raw(command, cwd=None, env=None):
    return subprocess.run(command, capture_output=True, cwd=cwd, env=env)


class HostileNames(SimTestCase):
    def server(self, name):
        """A server's binaries folder named `name` (bytes or text), with the
        plugin's config.json; its path as bytes."""
        folder = os.path.join(os.fsencode(self.dir), os.fsencode(name))
        plugin = os.path.join(folder, b"ArkApi", b"Plugins", b"Lendwatch")
        os.makedirs(plugin)
        open(os.path.join(folder, b"ShooterGameServer.exe"), "wb").close()
        with open(os.path.join(plugin, b"config.json"), "w") as file:
            json.dump({"APIKey": KEY, "Whitelist": ["1"]}, file)
        return folder

    def commands(self, folder):
        """What each command prints of `folder`: check-config and doctor run
        in it, doctor given it, check-config and ask given its config.json."""
        config = os.path.join(folder, b"ArkApi", b"Plugins", b"Lendwatch", b"config.json")
        connect = ["--connect-to", f"127.0.0.1:{closed_port()}", "--timeout", "1"]
        return {"check-config in it": run_raw([TOOL, "check-config"], cwd=folder),
                "doctor in it": run_raw([TOOL, "doctor"], cwd=folder),
                "doctor given it": run_raw([os.fsencode(TOOL), b"doctor", folder]),
                "check-config given the file": run_raw([os.fsencode(TOOL), b"check-config",
                                                       config]),
                "ask given the file": run_raw([os.fsencode(TOOL), b"ask", b"--config", config,
                                               *map(os.fsencode, connect), ID.encode()])}

    def test_a_folders_name_stays_in_its_lines(self):
        plain = {said: len(done.stdout.splitlines()) + len(done.stderr.splitlines())
                 for said, done in self.commands(self.server("plain")).items()}
        for name, text in [*HOSTILE.items(), ("a byte that is not UTF-8", NOT_UTF8)]:
            for said, done in self.commands(self.server(text)).items():
                with self.subTest(name, command=said):
                    check_shown(self, done.stdout + done.stderr, plain[said])
                    self.assertEqual(key_pieces((done.stdout + done.stderr).decode()), [])

    def test_a_files_name_stays_in_its_lines(self):
        for name, text in [*HOSTILE.items(), ("a byte that is not UTF-8", NOT_UTF8)]:
            with self.subTest(name):
                path = os.path.join(os.fsencode(self.dir), os.fsencode(text) + b".json")
                with open(path, "w") as file:
                    json.dump({"APIKey": KEY, "Whitelist": ["1"]}, file)
                done = run_raw([os.fsencode(TOOL), b"check-config", path])
                lines = check_shown(self, done.stdout, 2)
                self.assertTrue(all(line.startswith(lines[0].split(": ")[0]) for line in lines))
                done = run_raw([os.fsencode(TOOL), b"check-config", path + b".absent"])
                check_shown(self, done.stderr, 1)

    def test_an_argument_stays_in_its_line_and_a_long_one_is_cut(self):
        config = self.write("config.json", {"APIKey": KEY})
        for name, text in [*HOSTILE.items(), ("1,000 digits", "1" * 1000),
                           ("1,000 letters", "x" * 1000)]:
            for command in (["ask", "--config", config, text], ["doctor", "--ask", text],
                            ["help", text]):
                with self.subTest(name, command=command[0]):
                    done = run_raw([TOOL, *command], cwd=self.dir)
                    self.assertEqual(done.returncode, 2)
                    [line] = check_shown(self, done.stderr, 1)
                    if len(text) == 1000:
                        self.assertIn("(1000 bytes in all)", line)
                        self.assertLess(len(line), 300)

    def test_a_proxy_setting_stays_in_its_line(self):
        config = self.write("config.json", {"APIKey": KEY})
        for name, text in HOSTILE.items():
            if "\n" in text or "\r" in text:
                continue  # the environment cannot say where such a setting ends
            with self.subTest(name):
                env = {**os.environ, "https_proxy": f"http://{text}.invalid:1"}
                env.pop("no_proxy", None)
                env.pop("NO_PROXY", None)
                done = run_raw([TOOL, "ask", "--timeout", "2", "--config", config, ID], env=env)
                check_shown(self, done.stdout + done.stderr, 1)


class FixLines(SimTestCase):
    def test_a_fix_quoting_the_files_text_shows_its_control_character_escaped(self):
        # A CSI (U+009B) in the text before the key, which JSON takes raw in
        # a string, and a terminal in 8-bit mode takes for ESC [.
        content = ('{"APIKey": "Key:\u009b2J ' + KEY + '", "Whitelist": [' + ID + ', "' + KEY.lower()
                   + '"]}').encode()
        for options in ((), ("--fix",)):
            with self.subTest(options=options):
                path = self.write("config.json", content)
                done = run_raw([TOOL, "check-config", *options, path])
                lines = check_shown(self, done.stdout + done.stderr)
                fixes = [line for line in lines if "\\xc2\\x9b" in line and ": fix: " in line]
                self.assertTrue(fixes or options, lines)
                self.assertTrue(any("\\xc2\\x9b" in line for line in lines), lines)
                self.assertEqual(key_pieces("\n".join(lines)), [], lines)


class KeyWherePasted(SimTestCase):
    """The key, and any text shaped like one, in each place an admin pastes
    it: never printed, said for what it is, and the key said to stand in
    the wrong place."""

    FILES = {
        "a whitelist entry": {"APIKey": KEY, "Whitelist": [KEY]},
        "an object member's value": {"APIKey": KEY, "Whitelist": [{"steamid": KEY}]},
        "a setting's name": {"APIKey": KEY, KEY: 1},
        "the kick message": {"APIKey": KEY, "KickMessage": KEY},
        "the key in lower case": {"APIKey": KEY, "Whitelist": [KEY.lower()]},
    }

    def outputs(self, config, folder):
        connect = ["--connect-to", f"127.0.0.1:{closed_port()}", "--timeout", "1"]
        for command in (["check-config", config], ["ask", "--config", config, *connect, ID],
                        ["doctor", folder, "--ask", ID, *connect]):
            done = run_raw([TOOL, *command])
            yield command[0], (done.stdout + done.stderr).decode()

    def server(self, name, content):
        folder = os.path.join(self.dir, name)
        plugin = os.path.join(folder, "ArkApi", "Plugins", "Lendwatch")
        os.makedirs(plugin)
        open(os.path.join(folder, "ShooterGameServer.exe"), "wb").close()
        config = os.path.join(plugin, "config.json")
        with open(config, "w") as file:
            json.dump(content, file)
        return config, folder

    def test_a_key_in_the_file_is_said_and_never_shown(self):
        for index, (place, content) in enumerate(self.FILES.items()):
            config, folder = self.server(f"server{index}", content)
            for command, output in self.outputs(config, folder):
                with self.subTest(place, command=command):
                    self.assertEqual(key_pieces(output), [], output)
                    self.assertIsNone(KEY_SHAPED.search(output), output)
                    if command != "ask":
                        self.assertIn(WRONG_PLACE, output)
                        self.assertIn(SAID, output)

    def test_a_key_shaped_text_that_is_not_the_key_is_said_but_not_misplaced(self):
        config = self.write("config.json", {"APIKey": KEY, "Whitelist": [HASH]})
        done = run_raw([TOOL, "check-config", config])
        output = done.stdout.decode()
        self.assertNotIn(HASH, output)
        self.assertIn(SAID, output)
        self.assertNotIn(WRONG_PLACE, output)

    def test_a_key_typed_where_a_steam_id_goes_is_said_to_be_the_key(self):
        config = self.write("config.json", {"APIKey": KEY})
        for command in (["ask", "--config", config, KEY], ["ask", "--config", config, HASH]):
            with self.subTest(command[-1]):
                done = run_raw([TOOL, *command])
                [line] = check_shown(self, done.stderr, 1)
                self.assertEqual(done.returncode, 2)
                self.assertIsNone(KEY_SHAPED.search(line), line)
                self.assertIn(SAID, line)
                self.assertEqual(WRONG_PLACE in line, command[-1] == KEY, line)

    def test_a_path_hides_the_key_alone(self):
        for name, shown in ((KEY, False), (HASH, True)):
            with self.subTest(name):
                config, folder = self.server(name, {"APIKey": KEY})
                for command, output in self.outputs(config, folder):
                    self.assertEqual(key_pieces(output), [], output)
                    if command != "ask":  # its lines name no path
                        self.assertEqual(HASH in output, shown, output)
                        self.assertEqual(SAID in output, not shown, output)


if __name__ == "__main__":
    unittest.main()
