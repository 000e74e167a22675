"""Advice that converges: from each broken setup of the table
(tests/support/broken_setups.py), an admin who carries out every printed
fix to the letter (tests/support/literal_admin.py) gets a passing check
within two rounds, or one whose fixes left are only the admin's own; with
--fix, in one round, and to the same file. --fix keeps what the admin
wrote: the backup is the file as it was, the key's 32 characters and every
setting's meaning stay, owner and mode stay; a refused step changes
nothing, and a second run changes nothing."""

import json
import os
import re
import resource
import shutil
import signal
import stat
import unittest

from broken_setups import CONFIG, SETUPS as ANY_SYSTEM_SETUPS, ansi_setups, folder_setups
from doctor_cases import Files, make_folder, with_version
from finding_rows import ELSEWHERE, ROWS
from keys import KEY, key_pieces
from literal_admin import admins_own_only, carry_out, fixes
from programs import run
from simtest import TOOL, SimTestCase

ROUNDS = 2
# Linux has no ANSI code page: a file saved in one stays the admin's to save.
SETUPS = ANY_SYSTEM_SETUPS + ansi_setups(recodable=False)
# A text shaped like a Steam Web API key: exactly 32 characters of 0-9 and
# A-F, with none on either side.
KEY_SHAPED = re.compile(r"(?<![0-9A-Fa-f])[0-9A-Fa-f]{32}(?![0-9A-Fa-f])")


def keyless(test, output):
    """No line of `output` shows the key, or a piece of it, or any text
    shaped like one."""
    test.assertEqual(key_pieces(output), [], output)
    test.assertIsNone(KEY_SHAPED.search(output), output)


def lay_out(folder, setup):
    """The setup's files in `folder`, a server's binaries folder; the path
    of its config.json."""
    files = {"ShooterGameServer.exe": b"", **setup.files}
    for path, content in files.items():
        target = os.path.join(folder, *path.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as file:
            file.write(content)
    return os.path.join(folder, *CONFIG.split("/"))


def read(path):
    with open(path, "rb") as file:
        return file.read()


def tool(test, command, folder, *options):
    """The exit code and lines of the tool's `command` run in `folder`, which
    writes nothing on stderr and never the key."""
    completed = run([TOOL, command, *options], cwd=folder)
    test.assertEqual(completed.stderr, "")
    keyless(test, completed.stdout)
    return completed.returncode, completed.stdout.splitlines()


def assert_left(test, setup, code, lines):
    """What is left is what the setup says: nothing, or only the admin's own."""
    if setup.left == "clean":
        test.assertEqual(code, 0, lines)
        test.assertEqual(fixes(lines), [], lines)
    else:
        test.assertTrue(admins_own_only(lines), lines)
        test.assertTrue(fixes(lines), lines)


class Convergence(SimTestCase):
    def check_config(self, folder, *options):
        return tool(self, "check-config", folder, *options)

    def test_printed_fixes_carried_out_literally_converge_in_two_rounds(self):
        for index, setup in enumerate(SETUPS):
            with self.subTest(setup.name):
                folder = os.path.join(self.dir, f"by-hand{index}")
                lay_out(folder, setup)
                code, lines = self.check_config(folder)
                for _ in range(ROUNDS):
                    for fix in fixes(lines):
                        carry_out(fix)
                    code, lines = self.check_config(folder)
                assert_left(self, setup, code, lines)

    def test_fix_converges_in_one_round_to_the_file_the_printed_fixes_make(self):
        for index, setup in enumerate(SETUPS):
            with self.subTest(setup.name):
                hand = os.path.join(self.dir, f"hand{index}")
                by_hand = lay_out(hand, setup)
                for _ in range(ROUNDS):
                    for fix in fixes(self.check_config(hand)[1]):
                        carry_out(fix)
                folder = os.path.join(self.dir, f"fix{index}")
                path = lay_out(folder, setup)
                self.check_config(folder, "--fix")
                code, lines = self.check_config(folder)
                assert_left(self, setup, code, lines)
                self.assertEqual(read(path), read(by_hand))


FIXTURES = os.environ["LENDWATCH_FIXTURE_DLLS"]
# A good server's binaries folder around each setup's files, of the fixture
# DLLs: doctor then finds nothing wrong but what the setup holds.
FILES = Files(plugin=os.path.join(FIXTURES, "plugin", "Lendwatch.dll"), version="1.2.3.4",
              host=os.path.join(FIXTURES, "host", "version.dll"), msvc_host=None,
              wine_host=None, elf=None, imports=None, plugin_32=None, host_32=None)


# The table's cases of the folder, over the fixture plugin and an older
# build of it.
FOLDER_SETUPS = folder_setups(FILES.plugin, with_version(FILES.plugin, 1, 1))


def files_in(folder):
    """Each file below `folder`, by its path there, with its bytes, but the
    backups --fix keeps: what an admin and --fix make of a setup is held as
    a whole, since a move changes where files are, not only what one holds."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in (name for name in names if ".lendwatch-backup-" not in name):
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = read(path)
    return found


class DoctorConvergence(SimTestCase):
    """The same table, and its cases of the folder, through doctor in a
    server's binaries folder."""

    def doctor(self, folder, *options):
        return tool(self, "doctor", folder, *options)

    def test_printed_fixes_and_fix_converge(self):
        for index, setup in enumerate(SETUPS + FOLDER_SETUPS):
            with self.subTest(setup.name):
                hand = os.path.join(self.dir, f"hand{index}")
                make_folder(hand, FILES, setup.files)
                for _ in range(ROUNDS):
                    for fix in fixes(self.doctor(hand)[1]):
                        carry_out(fix)
                assert_left(self, setup, *self.doctor(hand))
                fixed = os.path.join(self.dir, f"fix{index}")
                make_folder(fixed, FILES, setup.files)
                self.doctor(fixed, "--fix")
                assert_left(self, setup, *self.doctor(fixed))
                self.assertEqual(files_in(fixed), files_in(hand))


class MovesKeep(SimTestCase):
    """What doctor --fix's moves keep: nothing moved when one cannot be,
    and nothing on a second run."""

    def test_a_move_this_account_may_not_make_moves_nothing_and_says_why(self):
        setup = next(s for s in FOLDER_SETUPS if "straight in" in s.name)
        folder = os.path.join(self.dir, "server")
        make_folder(folder, FILES, setup.files)
        # Root may write anywhere: the account is then the unprivileged nobody.
        as_user = (["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
                   if os.geteuid() == 0 else [])
        for root, folders, _ in os.walk(self.dir):
            for name in [root, *(os.path.join(root, f) for f in folders)]:
                os.chmod(name, 0o555)
        self.addCleanup(lambda: [os.chmod(os.path.join(root, f), 0o755)
                                 for root, folders, _ in os.walk(self.dir) for f in folders])
        before = files_in(folder)
        completed = run([*as_user, TOOL, "doctor", "--fix"], cwd=folder)
        lines = completed.stdout.splitlines()
        self.assertEqual(completed.returncode, 1, completed.stdout + completed.stderr)
        self.assertEqual(files_in(folder), before)
        plugins = os.path.join(folder, "ArkApi", "Plugins", "Lendwatch")
        self.assertIn("ArkApi/Plugins/Lendwatch/Lendwatch.dll: error: nothing was moved: this "
                      f"account may not write in {plugins}.", lines)

    def test_a_second_run_moves_nothing(self):
        for index, setup in enumerate(FOLDER_SETUPS):
            with self.subTest(setup.name):
                folder = os.path.join(self.dir, f"setup{index}")
                make_folder(folder, FILES, setup.files)
                run([TOOL, "doctor", "--fix"], cwd=folder)
                once = files_in(folder)
                completed = run([TOOL, "doctor", "--fix"], cwd=folder)
                self.assertEqual(files_in(folder), once)
                self.assertNotIn(": fixing: ", completed.stdout)


class OneSeverity(SimTestCase):
    """check-config and doctor take each finding's severity from one table:
    over a file for each of its rows, both give the finding one label and
    exit with one code."""

    def test_both_commands_give_each_row_one_severity_and_exit_code(self):
        for index, (row, content, part) in enumerate(ROWS):
            with self.subTest(row):
                folder = os.path.join(self.dir, f"row{index}")
                make_folder(folder, FILES, {CONFIG: content})
                said = []
                for command in ("check-config", "doctor"):
                    completed = run([TOOL, command], cwd=folder)
                    keyless(self, completed.stdout)
                    labels = [line[len(CONFIG) + 2:].split(":")[0]
                              for line in completed.stdout.splitlines()
                              if line.startswith(f"{CONFIG}: ") and part in line]
                    self.assertEqual(len(labels), 1, completed.stdout)
                    said.append((labels[0], completed.returncode))
                self.assertEqual(said[0], said[1])
                self.assertEqual(said[0][1], 1 if said[0][0] == "error" else 0)

    def test_every_row_of_the_table_has_its_file(self):
        with open(os.path.join(os.environ["LENDWATCH_SOURCE"],
                               "tools/lendwatch/checkconfig/FindingTable.h")) as file:
            rows = set(re.findall(r'FindingRow k\w+\{"([a-z0-9-]+)"', file.read()))
        self.assertEqual(rows - ELSEWHERE, {row for row, _, _ in ROWS})


# The setups whose config.json is where the plugin reads it.
IN_PLACE = [setup for setup in SETUPS if CONFIG in setup.files]


class FixKeeps(SimTestCase):
    """What --fix keeps, over every setup of the table whose config.json it
    edits."""

    def fixed(self, index, setup):
        folder = os.path.join(self.dir, f"setup{index}")
        path = lay_out(folder, setup)
        before = read(path) if os.path.exists(path) else None
        code, lines = run_fix(folder)
        keyless(self, "\n".join(lines))
        return folder, path, before, code, lines

    def test_the_backup_is_the_file_before_and_the_key_and_settings_keep_their_meaning(self):
        for index, setup in enumerate(IN_PLACE):
            with self.subTest(setup.name):
                folder, path, before, _, lines = self.fixed(index, setup)
                after = read(path)
                backup = path + ".lendwatch-backup-1"
                if after == before:
                    self.assertFalse(os.path.exists(backup), lines)
                    continue
                self.assertEqual(read(backup), before)
                self.assertIn(f"{CONFIG}: note: {CONFIG}.lendwatch-backup-1 is the file as it "
                              "was before these fixes; the plugin never reads it.", lines)
                self.assertEqual(lines[-1], "The plugin reads config.json only when the server "
                                            "starts: restart the server, or load the plugin "
                                            "again, for the fixed file to take effect.")
                settings = json.loads(after)
                if setup.left == "clean":
                    # The key's own 32 characters, byte for byte, and nothing else.
                    self.assertEqual(settings["APIKey"], KEY)
                    self.assertIn(KEY.encode(), after)
                self.assertEqual(set(settings) - {"APIKey", "KickMessage", "Whitelist"}, set())
                for entry in settings.get("Whitelist", []):
                    self.assertIn(entry, (76561198000000002, 7.6561198e16, 39734274))
                if "KickMessage" in settings:
                    self.assertEqual(settings["KickMessage"], "Don\u2019t share")

    def test_owner_and_mode_are_kept(self):
        setup = SETUPS[0]
        folder = os.path.join(self.dir, "owned")
        path = lay_out(folder, setup)
        os.chmod(path, 0o640)
        owner = (1234, 1234) if os.geteuid() == 0 else (os.getuid(), os.getgid())
        os.chown(path, *owner)
        run_fix(folder)
        status = os.stat(path)
        self.assertNotEqual(read(path), setup.files[CONFIG])
        self.assertEqual((stat.S_IMODE(status.st_mode), status.st_uid, status.st_gid),
                         (0o640, *owner))

    def test_a_read_only_file_is_left_as_it_is_with_the_reason(self):
        folder = os.path.join(self.dir, "read-only")
        path = lay_out(folder, SETUPS[0])
        os.chmod(path, 0o444)
        listed = sorted(os.listdir(os.path.dirname(path)))
        code, lines = run_fix(folder)
        self.assertEqual(code, 1)
        self.assertEqual(read(path), SETUPS[0].files[CONFIG])
        self.assertEqual(sorted(os.listdir(os.path.dirname(path))), listed)
        self.assertIn(f"{CONFIG}: error: nothing was changed: {CONFIG} is read-only.", lines)

    def test_a_write_that_fails_midway_changes_nothing_and_says_why(self):
        # A limit on the size of a file written stands for a full disk: the
        # new text's write fails after its first bytes.
        folder = os.path.join(self.dir, "full")
        path = lay_out(folder, SETUPS[0])
        listed = sorted(os.listdir(os.path.dirname(path)))

        def small_files_only():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (16, 16))

        completed = run([TOOL, "check-config", "--fix", CONFIG], cwd=folder,
                        preexec_fn=small_files_only)
        lines = completed.stdout.splitlines()
        self.assertEqual(completed.returncode, 1, lines)
        self.assertEqual(read(path), SETUPS[0].files[CONFIG])
        self.assertEqual(sorted(os.listdir(os.path.dirname(path))), listed)
        self.assertTrue(any(line.startswith(f"{CONFIG}: error: nothing was changed: ") and
                            line.endswith("cannot be written: File too large.")
                            for line in lines), lines)

    def test_a_second_run_changes_nothing(self):
        # Renamed into place too.
        for index, setup in enumerate(SETUPS):
            with self.subTest(setup.name):
                folder, path, _, _, _ = self.fixed(index, setup)
                once = read(path)
                listed = sorted(os.listdir(os.path.dirname(path)))
                code, lines = run_fix(folder)
                self.assertEqual(read(path), once)
                self.assertEqual(sorted(os.listdir(os.path.dirname(path))), listed)
                self.assertEqual(lines[-1], f"{CONFIG}: note: --fix changed nothing; what is "
                                            "left above is yours to do.")

    def test_a_later_backup_never_overwrites_an_earlier_one(self):
        folder = os.path.join(self.dir, "twice")
        path = lay_out(folder, SETUPS[0])
        run_fix(folder)
        first = read(path + ".lendwatch-backup-1")
        shutil.copyfile(path + ".lendwatch-backup-1", path)
        run_fix(folder)
        self.assertEqual(read(path + ".lendwatch-backup-1"), first)
        self.assertEqual(read(path + ".lendwatch-backup-2"), first)


def run_fix(folder):
    completed = run([TOOL, "check-config", "--fix", CONFIG], cwd=folder)
    return completed.returncode, completed.stdout.splitlines()


if __name__ == "__main__":
    unittest.main()
