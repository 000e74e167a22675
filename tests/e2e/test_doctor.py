"""`lendwatch doctor` on Linux, over folders made of the fixture DLLs
(tests/support/dlls): the table of tests/support/doctor_cases.py, a folder
named in Japanese and Polish, the arguments it refuses, and one share check
against the stand-in."""

import os
import unittest

from doctor_cases import CONFIG, Files, cases, check_lines, make_folder
from lendwatch_testing import KEY, LENT, NOT_LENT, StandIn, run, stand_in_scenario
from simtest import SIM, TOOL, SimTestCase

FIXTURES = os.environ["LENDWATCH_FIXTURE_DLLS"]
WINE_HOST = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/version.dll"
with open(os.path.join(os.environ["LENDWATCH_SOURCE"], "src/host/imports-windows.txt")) as f:
    IMPORTS = len([line for line in f if line.strip() and not line.startswith("#")])

FILES = Files(plugin=os.path.join(FIXTURES, "plugin", "Lendwatch.dll"), version="1.2.3.4",
              host=os.path.join(FIXTURES, "host", "version.dll"),
              msvc_host=os.path.join(FIXTURES, "msvc-host", "version.dll"),
              wine_host=WINE_HOST if os.path.exists(WINE_HOST) else None,
              elf=os.environ["LENDWATCH_PLUGIN_SO"], imports=IMPORTS,
              plugin_32=os.path.join(FIXTURES, "i686", "plugin", "Lendwatch.dll"),
              host_32=os.path.join(FIXTURES, "i686", "host", "version.dll"))


class Doctor(SimTestCase):
    def doctor(self, *args, cwd=None):
        completed = run([TOOL, "doctor", *args], cwd=cwd)
        return completed.returncode, completed.stdout.splitlines(), completed.stderr

    def test_each_check_a_line_with_its_fix(self):
        for index, (name, changes, code, expected) in enumerate(cases(FILES)):
            with self.subTest(name):
                folder = os.path.join(self.dir, f"case{index}")
                make_folder(folder, FILES, changes)
                returned, lines, errors = self.doctor(cwd=folder)
                self.assertEqual(returned, code, "\n".join(lines) + errors)
                check_lines(self, lines, expected, "/", on_windows=False)

    def test_a_folder_named_in_japanese_and_polish_given_as_it_is(self):
        name, changes, code, expected = cases(FILES)[0]
        folder = os.path.join("Ark Server", "日本", "Zażółć")
        make_folder(os.path.join(self.dir, folder), FILES, changes)
        for given in (folder, folder + "/"):
            with self.subTest(given=given):
                returned, lines, errors = self.doctor(given, cwd=self.dir)
                self.assertEqual(returned, code, errors)
                check_lines(self, lines, expected, "/", on_windows=False, prefix=folder + "/")

    def test_unusable_arguments_exit_2_with_one_line(self):
        absent = os.path.join(self.dir, "absent")
        a_file = self.write("a-file", "text")
        make_folder(os.path.join(self.dir, "good"), FILES, {})
        for args, said in (([absent], f"{absent}: there is no such folder"),
                           ([a_file], f"{a_file}: is not a folder; give the server's binaries "
                                      "folder, where its version.dll goes"),
                           (["good", "--ask", "39734274"], "39734274 is no individual "
                                                           "account's Steam ID")):
            with self.subTest(args=args):
                returned, lines, errors = self.doctor(*args, cwd=self.dir)
                self.assertEqual((returned, lines), (2, []), errors)
                self.assertEqual(len(errors.splitlines()), 1, errors)
                self.assertTrue(errors.startswith(f"lendwatch: {said}"), errors)

    def test_ask_sends_one_share_check_with_the_files_key(self):
        ca = os.path.join(self.dir, "ca.pem")
        stand_in = StandIn(SIM, self.write("scenario.json", stand_in_scenario([LENT, NOT_LENT])),
                           ca)
        self.addCleanup(stand_in.close)
        folder = os.path.join(self.dir, "server")
        make_folder(folder, FILES, {})
        for (steam_id, _, verdict), code in ((LENT, 0), (NOT_LENT, 0)):
            with self.subTest(steam_id=steam_id):
                returned, lines, errors = self.doctor(
                    "--ask", str(steam_id), "--connect-to", stand_in.address, "--cacert", ca,
                    cwd=folder)
                self.assertEqual((returned, lines[-2:]),
                                 (code, [f"{steam_id}: {verdict}",
                                         "The plugin will load and screen players here."]),
                                 errors)
        # A config.json with warnings alone lets the check go.
        make_folder(folder, FILES, {CONFIG: b'{"APIKey": "%s", "KickMessage": ""}' % KEY.encode()})
        returned, lines, errors = self.doctor("--ask", str(NOT_LENT[0]), "--connect-to",
                                              stand_in.address, "--cacert", ca, cwd=folder)
        self.assertEqual((returned, lines[-2:]),
                         (0, [f"{NOT_LENT[0]}: not lent",
                              "The plugin will load and screen players here."]), errors)
        self.assertTrue(any(': warning: "KickMessage" is empty' in line for line in lines), lines)
        # A config.json with errors stops the check before it is sent.
        make_folder(folder, FILES, {CONFIG: b'{"APIKey": "<your key>"}'})
        returned, lines, _ = self.doctor("--ask", str(LENT[0]), "--connect-to",
                                         stand_in.address, "--cacert", ca, cwd=folder)
        self.assertEqual(returned, 1)
        self.assertIn(f"note: no share check is sent for {LENT[0]}: the errors above stop it.",
                      lines[-2])
        self.assertEqual(len(stand_in.stop()), 3)


if __name__ == "__main__":
    unittest.main()
