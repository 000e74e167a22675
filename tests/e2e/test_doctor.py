"""`lendwatch doctor` on Linux, over folders made of the fixture DLLs
(tests/support/dlls): the table of tests/support/doctor_cases.py, files the
account may not read, a folder named in Japanese and Polish, the arguments
it refuses, and one share check against the stand-in."""

import os
import shutil
import subprocess
import sys
import unittest

from doctor_cases import (CONFIG, GOOD_CONFIG, HOST, IN_BINARIES, PLUGIN, REMOVED, VERDICT,
                          WILL_LOAD, Files, cases, check_lines, make_folder, places, problems)
from hostile_files import DOCTOR_CASES, check_lines as check_bounded, deep_whitelist, make
from keys import KEY
from programs import closed_port, run
from simtest import SIM, TOOL, SimTestCase
from standin import KICKED, LENT, NOT_LENT, StandIn, stand_in_scenario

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
    def doctor(self, *args, cwd=None, as_user=()):
        completed = run([*as_user, TOOL, "doctor", *args], cwd=cwd)
        return completed.returncode, completed.stdout.splitlines(), completed.stderr

    def test_each_check_a_line_with_its_fix(self):
        for index, case in enumerate(cases(FILES)):
            with self.subTest(case.name):
                folder = os.path.join(self.dir, f"case{index}")
                make_folder(os.path.join(folder, case.binaries), FILES, case.changes)
                returned, lines, errors = self.doctor(cwd=os.path.join(folder, case.run_in))
                code, expected = case.expected(on_windows=False)
                self.assertEqual(returned, code, "\n".join(lines) + errors)
                check_lines(self, lines, expected, "/", False, places(case, folder, str),
                            case.prefix())

    def test_files_the_account_may_not_read_are_no_missing_files(self):
        # Root reads every file: doctor then runs as the unprivileged "nobody".
        folder = os.path.join(self.dir, "server")
        make_folder(folder, FILES, {})
        for path in (self.dir, folder, *(os.path.join(folder, *p.split("/")[:-1])
                                         for p in (PLUGIN, CONFIG))):
            os.chmod(path, 0o755)
        for path in (PLUGIN, CONFIG):
            os.chmod(os.path.join(folder, *path.split("/")), 0)
        unreadable = ("error: it cannot be read (Permission denied): the file is there, but this "
                      "account may not read it, so unpacking it again does not help.")
        fix = ("fix: yours to do: give the account the server runs under the right to read it (the file's "
               "Properties, Security), and run lendwatch doctor under that account.")
        as_user = (["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
                   if os.geteuid() == 0 else [])
        returned, lines, errors = self.doctor(cwd=folder, as_user=as_user)
        self.assertEqual(returned, 1, "\n".join(lines) + errors)
        check_lines(self, lines, [(VERDICT, IN_BINARIES), (HOST, "ok: the ArkApi plugin host ("),
                                  (PLUGIN, unreadable), (PLUGIN, fix), (CONFIG, unreadable),
                                  (CONFIG, fix), problems(2)],
                    "/", False, {"checked": folder})

    def test_hostile_files_end_with_a_verdict_and_bounded_lines(self):
        for index, (name, changes, said) in enumerate(DOCTOR_CASES):
            with self.subTest(name):
                folder = os.path.join(self.dir, f"hostile{index}")
                make_folder(folder, FILES, {})
                for path, source in changes.items():
                    make(os.path.join(folder, *path.split("/")), source)
                completed = run([TOOL, "doctor"], cwd=folder)
                lines = completed.stdout.splitlines()
                self.assertEqual(completed.returncode, 1, completed.stdout + completed.stderr)
                check_bounded(self, lines, 12)
                self.assertIn("to fix: until then the plugin ", lines[-1])
                self.assertTrue(any(said in line for line in lines), lines)

    def test_ask_reads_a_whitelist_nested_deeper_than_a_copy_survives(self):
        folder = os.path.join(self.dir, "server")
        make_folder(folder, FILES, {CONFIG: deep_whitelist(200000)})
        completed = run([TOOL, "doctor", "--ask", str(LENT[0]), "--timeout", "1",
                         "--connect-to", f"127.0.0.1:{closed_port()}"], cwd=folder)
        lines = completed.stdout.splitlines()
        self.assertEqual(completed.returncode, 1, completed.stderr)
        # The nested entry can match nobody, which is the first problem; the
        # share check without an answer, with its fix, the second.
        self.assertEqual(lines[-4], f"{LENT[0]}: no answer (connection refused)")
        self.assertTrue(lines[-2].startswith(f"{CONFIG}: fix: yours to do: mend what its line "
                                             "names"), lines)
        self.assertEqual(lines[-1], "2 problems to fix: until then the plugin loads here, but "
                                    "screens nobody.")
        self.assertNotIn(WILL_LOAD, lines)

    def test_a_folder_named_in_japanese_and_polish_given_as_it_is(self):
        case = cases(FILES)[0]
        folder = os.path.join("Ark Server", "日本", "Zażółć")
        make_folder(os.path.join(self.dir, folder), FILES, case.changes)
        checked = {"checked": os.path.join(self.dir, folder)}
        for given in (folder, folder + "/"):
            with self.subTest(given=given):
                returned, lines, errors = self.doctor(given, cwd=self.dir)
                self.assertEqual(returned, case.code, errors)
                check_lines(self, lines, case.lines, "/", False, checked, prefix=given.rstrip("/") + "/")

    def test_a_final_quote_from_cmd_exe_is_dropped_when_the_folder_is_there(self):
        case = cases(FILES)[0]
        folder = os.path.join(self.dir, "Ark Server")
        make_folder(folder, FILES, case.changes)
        returned, lines, errors = self.doctor('Ark Server"', cwd=self.dir)
        self.assertEqual(returned, case.code, errors)
        check_lines(self, lines, case.lines, "/", False, {"checked": folder},
                    prefix="Ark Server/")

    def test_a_folder_named_with_a_final_quote_is_taken_as_given(self):
        # Linux allows a " in a name: the folder of that name is the one meant.
        case = cases(FILES)[0]
        make_folder(os.path.join(self.dir, "Ark Server"), FILES, {HOST: REMOVED})
        quoted = os.path.join(self.dir, 'Ark Server"')
        make_folder(quoted, FILES, case.changes)
        returned, lines, errors = self.doctor('Ark Server"', cwd=self.dir)
        self.assertEqual(returned, case.code, errors)
        check_lines(self, lines, case.lines, "/", False, {"checked": quoted},
                    prefix='Ark Server"/')

    def test_a_plugin_folder_linked_into_another_server_is_judged_where_the_admin_stands(self):
        # The admin's server has no plugin host; its plugin folder is a link
        # into a server that has one. The shell names the folder by the link.
        other = os.path.join(self.dir, "other")
        make_folder(other, FILES, {})
        mine = os.path.join(self.dir, "mine")
        make_folder(mine, FILES, {HOST: REMOVED})
        plugin_folder = os.path.join(mine, "ArkApi", "Plugins", "Lendwatch")
        shutil.rmtree(plugin_folder)
        os.symlink(os.path.join(other, "ArkApi", "Plugins", "Lendwatch"), plugin_folder)
        for pwd, checked, code in ((plugin_folder, mine, 1),
                                   # A PWD that names another folder is not taken.
                                   (self.dir, other, 0)):
            with self.subTest(pwd=pwd):
                completed = run([TOOL, "doctor"], cwd=plugin_folder,
                                env={**os.environ, "PWD": pwd})
                lines = completed.stdout.splitlines()
                self.assertEqual(completed.returncode, code, completed.stdout + completed.stderr)
                self.assertTrue(lines[0].startswith(
                    f"Checking the server's binaries folder {checked}, which holds this folder, "
                    f"{os.path.join(checked, 'ArkApi', 'Plugins', 'Lendwatch')}, "), lines)
                if code:
                    self.assertIn(f"{mine}/version.dll: error: there is no version.dll here, so "
                                  "the server loads no plugins.", lines)

    def test_unusable_arguments_exit_2_with_one_line(self):
        absent = os.path.join(self.dir, "absent")
        a_file = self.write("a-file", "text")
        make_folder(os.path.join(self.dir, "good"), FILES, {})
        for args, said in (([absent], f"{absent}: there is no such folder"),
                           ([a_file], f"{a_file}: is not a folder; give the server's binaries "
                                      "folder, where its version.dll goes"),
                           (["good", "--ask", "39734274"], "39734274 is no individual "
                                                           "account's Steam ID"),
                           # cmd.exe's reading of "...\absent\": a final quote.
                           ([absent + '"'], f'{absent}": there is no such folder; the " at its '
                                            "end is what cmd.exe makes of a backslash before "
                                            "the closing quote; write the folder without its "
                                            f'last backslash: "{absent}"')):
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
        profile = f"https://steamcommunity.com/profiles/{NOT_LENT[0]}/"
        for given, line in ((str(LENT[0]), f"{LENT[0]}: {LENT[2]}{KICKED}"),
                            (profile, f"{NOT_LENT[0]} ({profile}): {NOT_LENT[2]}")):
            with self.subTest(given=given):
                returned, lines, errors = self.doctor(
                    "--ask", given, "--connect-to", stand_in.address, "--cacert", ca,
                    cwd=folder)
                self.assertEqual((returned, lines[-2:]),
                                 (0, [line,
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


# Puts a regular config.json and a named pipe in turn over the path given,
# each by a rename, as fast as it can, until it is ended.
SWAPPER = """
import os, sys
path, content = sys.argv[1], bytes.fromhex(sys.argv[2])
file, pipe = path + ".file", path + ".pipe"
while True:
    with open(file, "wb") as written:
        written.write(content)
    os.replace(file, path)
    os.mkfifo(pipe)
    os.replace(pipe, path)
"""


class FileSwappedForANamedPipe(SimTestCase):
    """check-config and doctor look at config.json and then read it; a
    second process that renames a file and a named pipe over it in turn
    must not hold either of them."""

    RUNS = 100
    BOUND = 5  # seconds; a run takes some tens of milliseconds

    def commands(self, config, folder):
        for run_number in range(self.RUNS):
            yield ([TOOL, "check-config", config] if run_number % 2 == 0 else
                   [TOOL, "doctor", folder])

    def ends(self, command):
        """Whether `command` ends within the bound; it must not crash."""
        try:
            completed = subprocess.run(command, capture_output=True, timeout=self.BOUND)
        except subprocess.TimeoutExpired:
            return False
        self.assertIn(completed.returncode, (0, 1, 2), completed.stderr)
        return True

    def test_no_run_waits_on_the_pipe(self):
        folder = os.path.join(self.dir, "server")
        make_folder(folder, FILES, {})
        config = os.path.join(folder, *CONFIG.split("/"))
        swapper = subprocess.Popen([sys.executable, "-c", SWAPPER, config, GOOD_CONFIG.hex()])
        try:
            held = [command[1] for command in self.commands(config, folder)
                    if not self.ends(command)]
        finally:
            swapper.kill()
            swapper.wait()
        self.assertEqual(held, [], f"{len(held)} of {self.RUNS} runs held")


if __name__ == "__main__":
    unittest.main()
