#!/usr/bin/env python3
"""Runs `lendwatch.exe doctor` under Wine, in a throw-away prefix, in server
folders unpacked from the release package over the substitute host: the
table of tests/support/doctor_cases.py (the host that exports MSVC's names,
Wine's own version.dll, and runs from the folders around the binaries folder
among them), the table's cases of the plugin's files astray carried out by
their printed fixes and by --fix, and a folder named in Japanese and
Polish. The package's own lendwatch.exe, unpacked in each binaries folder beside its version.dll, runs
in the case's folder, with Wine told to take a version.dll beside a program
over its own: the fixture hosts end any process that loads them with exit
code 86, so the tool must never load it. Given the Linux build's lendwatch,
each folder is also checked by it: the same lines, but for the one on the
other libraries, which only Windows looks for, and the drive Z: of Wine's
paths (a case where the two systems differ, a name in other letter case, is
left out). And lendwatch.exe's own import
table holds no version.dll.

The options come first; what follows them goes to unittest (-k PATTERN, ...).
"""

import argparse
import os
import re
import sys
import unittest
import zipfile

from broken_setups import SETUPS, ansi_setups, folder_setups
from doctor_cases import (LIBRARIES, PLUGIN, Files, cases, check_lines, make_folder, places,
                          with_version)
from literal_admin import admins_own_only, carry_out, fixes
from programs import run
from wine import ansi_locale_env, module_wine_folder, windows_path, wine_command

ARGS = None
WINE = None
WINE_HOST = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/version.dll"
TRAPPED = 86  # the exit code of a process that loaded a fixture host


def setUpModule():
    global WINE
    WINE = module_wine_folder("lendwatch-doctor-", "-k")


def files():
    plugin = os.path.join(WINE.path, "package", *PLUGIN.split("/"))
    with open(ARGS.imports_list) as listed:
        imports = len([line for line in listed if line.strip() and not line.startswith("#")])
    return Files(plugin=plugin, version=ARGS.version + ".0", host=ARGS.host,
                 msvc_host=os.path.join(ARGS.fixtures, "msvc-host", "version.dll"),
                 wine_host=WINE_HOST if os.path.exists(WINE_HOST) else None,
                 elf=ARGS.linux_tool or os.path.realpath(sys.executable), imports=imports,
                 plugin_32=os.path.join(ARGS.fixtures, "i686", "plugin", "Lendwatch.dll"),
                 host_32=os.path.join(ARGS.fixtures, "i686", "host", "version.dll"))


def server_folder(name, changes, fixture_files):
    """The package unpacked into a new folder, with the host beside it and
    then `changes`."""
    folder = os.path.join(WINE.path, name)
    with zipfile.ZipFile(ARGS.package) as package:
        package.extractall(folder)
    make_folder(folder, fixture_files, changes)
    return folder


def doctor(folder, *args, cwd=None, env=None):
    done = run(wine_command(ARGS.wine, os.path.join(folder, "lendwatch.exe"), "doctor", *args),
               env=env or WINE.env, cwd=cwd or folder, errors="replace")
    return done.returncode, done.stdout.splitlines(), done.stderr


def linux_path(path):
    """A path of Wine's drive Z: as Linux names it."""
    return "/" + path[len("Z:\\"):].replace("\\", "/") if path.startswith("Z:\\") else path


def carried_out(fix):
    """Does what a printed fix says, its Windows paths taken on Linux."""
    kind, *rest = fix
    carry_out((kind, *(linux_path(part) if isinstance(part, str) else part for part in rest)))


def files_in(folder):
    """Each file below `folder`, by its path there, with its bytes, but the
    backups --fix keeps."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in (name for name in names if ".lendwatch-backup-" not in name):
            with open(os.path.join(root, name), "rb") as file:
                found[os.path.relpath(os.path.join(root, name), folder)] = file.read()
    return found


def without_libraries(lines):
    """The lines but the one on the other libraries, paths with "\\" and
    without Wine's drive Z:, which is Linux's /."""
    libraries = re.compile(r": (ok|note): the other libraries it imports ")
    return [line.replace("/", "\\").replace("Z:\\", "\\") for line in lines
            if not libraries.search(line)]


class DoctorUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with zipfile.ZipFile(ARGS.package) as package:
            package.extractall(os.path.join(WINE.path, "package"))
        cls.files = files()

    def test_each_check_a_line_with_its_fix(self):
        for index, case in enumerate(cases(self.files)):
            with self.subTest(case.name):
                root = os.path.join(WINE.path, f"case{index}")
                folder = server_folder(os.path.join(root, case.binaries), case.changes,
                                       self.files)
                cwd = os.path.join(root, case.run_in)
                returned, lines, errors = doctor(folder, cwd=cwd)
                code, expected = case.expected(on_windows=True)
                self.assertNotEqual(returned, TRAPPED, "lendwatch.exe loaded the version.dll")
                self.assertEqual(returned, code, "\n".join(lines) + errors)
                check_lines(self, lines, expected, "\\", True,
                            places(case, root, windows_path), case.prefix())
                if ARGS.linux_tool and case.same_on_both():
                    linux = run([ARGS.linux_tool, "doctor"], cwd=cwd)
                    found = without_libraries(linux.stdout.splitlines())
                    self.assertEqual((linux.returncode, found),
                                     (returned, without_libraries(lines)),
                                     "the Linux tool finds the same")

    def test_a_folder_named_in_japanese_and_polish_given_as_it_is(self):
        case = cases(self.files)[0]
        given = "Ark Server\\日本\\Zażółć"
        folder = server_folder(given.replace("\\", "/"), case.changes, self.files)
        returned, lines, errors = doctor(folder, given, cwd=WINE.path)
        self.assertEqual(returned, case.code, errors)
        check_lines(self, lines, case.lines, "\\", True, {"checked": windows_path(folder)},
                    prefix=given + "\\")

    def test_the_final_quote_cmd_exe_leaves_of_a_final_backslash(self):
        # cmd.exe hands `"Ark Server\"` on as the argument `Ark Server"`.
        case = cases(self.files)[0]
        folder = server_folder("Ark Server", case.changes, self.files)
        returned, lines, errors = doctor(folder, 'Ark Server"', cwd=WINE.path)
        self.assertEqual(returned, case.code, errors)
        check_lines(self, lines, case.lines, "\\", True, {"checked": windows_path(folder)},
                    prefix="Ark Server\\")
        returned, lines, errors = doctor(folder, 'No Server"', cwd=WINE.path)
        self.assertEqual((returned, lines), (2, []), errors)
        self.assertIn('lendwatch: No Server": there is no such folder; the " at its end is what '
                      "cmd.exe makes of a backslash before the closing quote; write the folder "
                      'without its last backslash: "No Server"\n', errors)

    def test_an_absent_folder_exits_2(self):
        folder = os.path.join(WINE.path, "package")
        returned, lines, errors = doctor(folder, "C:\\no\\such\\folder")
        self.assertEqual((returned, lines), (2, []), errors)
        self.assertIn("lendwatch: C:\\no\\such\\folder: there is no such folder\n", errors)

    def test_lendwatch_exe_imports_nothing_from_a_version_dll(self):
        # Windows looks for an imported library in the program's own folder
        # first, where the plugin host's version.dll lies.
        tool = os.path.join(WINE.path, "package", "lendwatch.exe")
        listing = run([ARGS.objdump, "-p", tool])
        self.assertEqual(listing.returncode, 0, listing.stderr)
        libraries = [name.lower() for name in re.findall(r"DLL Name: (\S+)", listing.stdout)]
        self.assertIn("kernel32.dll", libraries)
        self.assertNotIn("version.dll", libraries)


class ConvergesUnderWine(unittest.TestCase):
    """Each part runs as a test of its own: a case takes a few runs of Wine.
    The tool runs in a locale whose ANSI code page is 1252, as a Western
    European Windows has it."""

    @classmethod
    def setUpClass(cls):
        with zipfile.ZipFile(ARGS.package) as package:
            package.extractall(os.path.join(WINE.path, "package"))
        cls.files = files()
        cls.env = dict(WINE.env, **ansi_locale_env(WINE))

    def assert_converge(self, setups, name):
        # Each printed fix carried out as written gives a passing doctor, or
        # only the admin's own fixes, within two rounds; --fix gets the same
        # files in one.
        for index, setup in enumerate(setups):
            with self.subTest(setup.name):
                hand = server_folder(f"{name}-hand{index}", setup.files, self.files)
                for _ in range(2):
                    for fix in fixes(doctor(hand, env=self.env)[1]):
                        carried_out(fix)
                fixed = server_folder(f"{name}-fixed{index}", setup.files, self.files)
                doctor(fixed, "--fix", env=self.env)
                for folder in (hand, fixed):
                    code, lines, errors = doctor(folder, env=self.env)
                    if setup.left == "clean":
                        self.assertEqual((code, fixes(lines)), (0, []),
                                         "\n".join(lines) + errors)
                    else:
                        self.assertTrue(fixes(lines) and admins_own_only(lines), lines)
                self.assertEqual(files_in(fixed), files_in(hand))


class ConfigCasesConvergeUnderWine(ConvergesUnderWine):
    def test_the_config_cases_converge_by_the_printed_fixes_and_with_fix(self):
        # config.json's faults, and a file saved in the ANSI code page: the
        # part of them that --part names.
        part, parts = (int(number) for number in ARGS.part.split("/"))
        setups = (SETUPS + ansi_setups(recodable=True))[part - 1::parts]
        self.assert_converge(setups, "config")


class FolderCasesConvergeUnderWine(ConvergesUnderWine):
    def test_the_folder_cases_converge_by_the_printed_fixes_and_with_fix(self):
        # The plugin's files astray.
        older = with_version(self.files.plugin, 1, 1)
        self.assert_converge(folder_setups(self.files.plugin, older), "folder")


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--package", required=True, help="the release zip")
    parser.add_argument("--version", required=True, help="the project version")
    parser.add_argument("--host", required=True, help="the substitute host's version.dll")
    parser.add_argument("--fixtures", required=True, help="the fixture DLLs' folder")
    parser.add_argument("--imports-list", required=True, help="src/host/imports-windows.txt")
    parser.add_argument("--linux-tool", help="lendwatch of the Linux build")
    parser.add_argument("--part", default="1/1",
                        help="K/N: of the config cases that converge, every N-th from the K-th")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
