#!/usr/bin/env python3
"""Checks the Windows build of the plugin, each check a named unittest case.

check-dll: the plugin DLL's own tables as objdump -p shows them: no exported
names, "version.dll" among the imported libraries, and no C++ runtime DLL
among them (the runtime is linked in); and its version resource, as windres
reads it back from the DLL: the project version as file and product version,
the product's name and the file's own name.

check-package: the release zip's name says which host build it loads into,
it holds exactly the files an admin unpacks, and its DLL is stripped and has
the tables check-dll checks.

run: lays out a game server folder (GameServer.exe, version.dll, and
ArkApi/Plugins/Lendwatch/ with Lendwatch.dll and config.json), runs the game
server under Wine in a throw-away prefix, once with config.json and once
without it, each in a folder whose name holds CJK and Polish letters and a
space, and checks the JSON-lines report each run writes; once as the
unprivileged "nobody", in a Wine prefix of its own, with a config.json that
account may not read; then three times
with a host that gives the folder in the system's ANSI code page (cp1252):
in a folder the code page holds, in one whose cp1252 bytes are also valid
UTF-8, and in one it cannot hold; once for each of check-config's files
that hold the API key where the plugin's reading stops, whose one log line
must show none of the key; then once more with config.json, exiting
without FreeLibrary while a share check is pending, and checks how long the
exit took. Every run has a French locale, which Wine turns into the ANSI
code page 1252; the test makes it with localedef in its throw-away folder.
With --package, the plugin and config.json (its template, renamed) are the
release zip's, unpacked into the fresh server folder.
Wine's own messages on stderr, its error messages among them, are shown when a
check of a run fails (with the exit code and how long the run took), never
taken for a failure.

The options come first; what follows them goes to unittest (-k PATTERN, ...).
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
import zipfile

from check_config_cases import KEY_WHERE_READING_STOPS, file_bytes
from keys import key_pieces, masked_key
from logs import local_minutes, log_line
from plugin_texts import DEFAULT_KICK_MESSAGE, DOWN_WARNING, START_NEW_SHOOTER_PLAYER
from programs import ShowsOutputOnFailure, run
from reports import Report
from utf16 import grown_capacity, utf16_units
from wine import (ANSI_CODE_PAGE, ANSI_LOCALE, ansi_locale_env, module_wine_folder,
                  windows_path, wine_command)

# During process termination the plugin does not wait for the share checks
# the host holds; a plugin that waited would take the whole of its 5 s bound.
EXIT_BOUND_MS = 5000
RUNTIME_DLLS = {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "winhttp.dll"}
PACKAGE_FILES = {"ArkApi/Plugins/Lendwatch/Lendwatch.dll",
                 "ArkApi/Plugins/Lendwatch/config.template.json",
                 "ArkApi/Plugins/Lendwatch/CHANGELOG.md",
                 "ArkApi/Plugins/Lendwatch/LICENSE.txt",
                 "ArkApi/Plugins/Lendwatch/THIRD-PARTY-NOTICES.txt",
                 "lendwatch.exe", "Lendwatch-Admin-Guide.txt"}

# The command line's options, parsed before unittest runs the tests.
ARGS = None
# The throw-away folder of the whole run, with its Wine prefix.
WINE = None


# The game server's environment: the prefix's, with Wine's error messages
# on, so that a run that fails shows why, and with a locale whose Windows
# ANSI code page is cp1252 (ANSI_LOCALE).
SERVER_ENV = None


def setUpModule():
    global WINE, SERVER_ENV
    WINE = module_wine_folder("lendwatch-wine-", "-w" if ARGS.command == "run" else None)
    if ARGS.command == "run":
        SERVER_ENV = dict(WINE.env, WINEDEBUG="-all,err+all", **ansi_locale_env(WINE))


def objdump(option, path):
    done = run([ARGS.objdump, option, path])
    done.check_returncode()
    return done.stdout


def imported_dlls(objdump_text):
    return {name.lower() for name in
            re.findall(r"^\s*DLL Name: (\S+)", objdump_text, re.MULTILINE)}


# ---- check-dll ----

def exported_names(objdump_text):
    """The names in the export table's name pointer table, if it has one."""
    section = objdump_text.partition("[Ordinal/Name Pointer] Table")[2]
    section = section.split("\n\n")[0]
    return re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", section, re.MULTILINE)


def export_counts(objdump_text):
    """The address and name counts of the export table, None without one."""
    if "There is an export table" not in objdump_text:
        return None
    addresses = re.search(r"Export Address Table\s+([0-9a-fA-F]+)\n", objdump_text)
    names = re.search(r"\[Name Pointer/Ordinal\] Table\s+([0-9a-fA-F]+)", objdump_text)
    return int(addresses.group(1), 16), int(names.group(1), 16)


def version_resource(windres, dll):
    """The DLL's version resource as windres reads it back: the numeric
    versions and the strings of StringFileInfo; None without one."""
    done = run([windres, "-i", dll, "-O", "rc"])
    if done.returncode != 0 or "VERSIONINFO" not in done.stdout:
        return None
    text = done.stdout
    numbers = {name: tuple(int(part) for part in re.split(r",\s*", value))
               for name, value in re.findall(
                   r"^\s*(FILEVERSION|PRODUCTVERSION)\s+([\d, ]+)$", text,
                   re.MULTILINE)}
    file_type = re.search(r"^\s*FILETYPE\s+(\S+)$", text, re.MULTILINE)
    strings = dict(re.findall(r'^\s*VALUE "(\w+)", "(.*)"$', text, re.MULTILINE))
    return numbers, file_type and int(file_type.group(1), 0), strings


class DllTables(unittest.TestCase):
    """The plugin DLL's own tables and its version resource."""

    @classmethod
    def dll(cls):
        return ARGS.plugin

    @classmethod
    def setUpClass(cls):
        cls.tables = objdump("-p", cls.dll())
        cls.version = version_resource(ARGS.windres, cls.dll())

    def test_version_resource_names_the_project_version_and_the_file(self):
        self.assertIsNotNone(self.version, "the DLL has a version resource")
        numbers, file_type, strings = self.version
        version = tuple(int(part) for part in ARGS.version.split("."))
        four_parts = version + (0,) * (4 - len(version))
        for name in ("FILEVERSION", "PRODUCTVERSION"):
            with self.subTest(name):
                self.assertEqual(numbers.get(name), four_parts)
        with self.subTest("FILETYPE is VFT_DLL"):
            self.assertEqual(file_type, 2)
        for name, expected in (("FileVersion", ARGS.version),
                               ("ProductVersion", ARGS.version),
                               ("ProductName", "Lendwatch"),
                               ("OriginalFilename", "Lendwatch.dll")):
            with self.subTest(name):
                self.assertEqual(strings.get(name), expected)
        with self.subTest("FileDescription"):
            self.assertTrue(strings.get("FileDescription"), "it has a FileDescription")

    def test_exports_nothing(self):
        counts = export_counts(self.tables)
        self.assertIn(counts, (None, (0, 0)),
                      "the export table is empty (address and name counts)")
        names = exported_names(self.tables)
        self.assertFalse(names, f"no exported names ({len(names)}: {names[:10]})")

    def test_imports_version_dll_and_no_cpp_runtime(self):
        imports = imported_dlls(self.tables)
        self.assertIn("version.dll", imports, "version.dll among the imported libraries")
        self.assertFalse(imports & RUNTIME_DLLS,
                         "no C++ runtime DLL among the imported libraries")


# ---- check-package ----

def unpacked(name):
    """The file `name` of the package, unpacked into the run's folder."""
    with zipfile.ZipFile(ARGS.package) as package:
        return package.extract(name, os.path.join(WINE.path, "package"))


class PackageContents(unittest.TestCase):
    """The release zip: its name, its files, its stripped DLL and its tool."""

    def test_name_says_it_is_for_a_host_built_with_mingw(self):
        name = os.path.basename(ARGS.package)
        self.assertEqual(name, f"Lendwatch-{ARGS.version}-win64-mingw-host.zip")

    def test_holds_the_files_an_admin_unpacks_and_nothing_else(self):
        with zipfile.ZipFile(ARGS.package) as package:
            files = {name for name in package.namelist() if not name.endswith("/")}
        self.assertEqual(files, PACKAGE_FILES)

    def test_dll_is_stripped(self):
        dll = unpacked("ArkApi/Plugins/Lendwatch/Lendwatch.dll")
        self.assertNotIn(".debug_", objdump("-h", dll), "no debug sections")
        self.assertNotIn("[  0]", objdump("-t", dll), "no symbols")

    def test_tool_imports_only_windows_own_dlls(self):
        # So it needs no DLL beside it.
        imports = imported_dlls(objdump("-p", unpacked("lendwatch.exe")))
        self.assertLessEqual(imports, SYSTEM_DLLS)


class PackagedDllTables(DllTables):
    """The package's Lendwatch.dll has the tables of the build's."""

    @classmethod
    def dll(cls):
        return unpacked("ArkApi/Plugins/Lendwatch/Lendwatch.dll")


# ---- run ----

def lay_out_server(root, with_config, config_bytes=None):
    """The server folder, with config.json (the package's or the test's, or
    `config_bytes` when given) or without it."""
    plugin_dir = os.path.join(root, "ArkApi", "Plugins", "Lendwatch")
    if ARGS.package:
        with zipfile.ZipFile(ARGS.package) as package:
            package.extractall(root)
        # The template has a name of its own: the admin makes it config.json.
        if with_config:
            os.rename(os.path.join(plugin_dir, "config.template.json"),
                      os.path.join(plugin_dir, "config.json"))
    else:
        os.makedirs(plugin_dir)
        shutil.copy(ARGS.plugin, os.path.join(plugin_dir, "Lendwatch.dll"))
        if with_config:
            shutil.copy(ARGS.config, os.path.join(plugin_dir, "config.json"))
    if config_bytes is not None:
        with open(os.path.join(plugin_dir, "config.json"), "wb") as config_file:
            config_file.write(config_bytes)
    shutil.copy(ARGS.server, root)
    shutil.copy(ARGS.host, os.path.join(root, "version.dll"))


def text(output):
    """Output subprocess gives as text, or as bytes when it timed out."""
    if isinstance(output, bytes):
        return output.decode("utf-8", "replace")
    return output or ""


def shown_output(stdout, stderr):
    return (f"---- stdout ----\n{text(stdout)}\n"
            f"---- stderr, with Wine's errors ----\n{text(stderr)}")


NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def let_nobody_run_in(root):
    """Lets "nobody" reach the test's folder and write in `root` (the game
    server writes its report there); its Wine prefix is its own, since Wine
    takes only a prefix of the account that runs it."""
    os.chmod(WINE.path, 0o711)
    prefix = os.path.join(WINE.path, "nobody")
    os.makedirs(prefix, exist_ok=True)
    for folder in (prefix, root):
        shutil.chown(folder, "nobody", "nogroup")


def run_server(root, extra=(), host_gives="utf8", as_nobody=False):
    """Runs the game server in `root`, its host giving the current directory
    as `host_gives` says (hosts/windows/Tools.cpp), as "nobody" in a prefix
    of its own when `as_nobody`; returns its exit code,
    what to show when a check of the run fails (how it ended and its
    output), its report, and the local minutes the run spanned. A run that times out or writes no
    report fails the calling class's set-up, with that output: it left
    nothing to check."""
    server = os.path.basename(ARGS.server)
    env = dict(SERVER_ENV, LENDWATCH_HOST_CURRENT_DIR=host_gives)
    user = []
    if as_nobody:
        home = os.path.join(WINE.path, "nobody")
        env.update(HOME=home, WINEPREFIX=os.path.join(home, "prefix"))
        user = NOBODY
    made_prefix = not os.path.isdir(env["WINEPREFIX"])
    begin = time.time()
    try:
        done = run([*user, *wine_command(ARGS.wine, server, "report.jsonl", *extra)],
                   timeout=240, cwd=root, env=env, errors="replace")
    except subprocess.TimeoutExpired as timed_out:
        raise AssertionError(f"{server} did not end within {timed_out.timeout} s\n" +
                             shown_output(timed_out.stdout, timed_out.stderr)) from None
    end = time.time()
    if as_nobody:
        # That account's wineserver ends before the test's folder goes.
        run([*NOBODY, "wineserver", "-w"], env=env)
    shown = (f"{server} exited with {done.returncode} after {end - begin:.1f} s"
             f"{', in the run that made the Wine prefix' if made_prefix else ''}\n" +
             shown_output(done.stdout, done.stderr))
    report_path = os.path.join(root, "report.jsonl")
    if not os.path.exists(report_path):
        raise AssertionError(f"{server} wrote no report\n{shown}")
    return done.returncode, shown, Report.read(report_path), local_minutes(begin, end)


def read_config():
    if ARGS.package:
        with zipfile.ZipFile(ARGS.package) as package:
            return json.loads(package.read("ArkApi/Plugins/Lendwatch/config.template.json"))
    with open(ARGS.config, encoding="utf-8") as config_file:
        return json.load(config_file)


def unlisted_players(report, config):
    """The players the game server means to whitelist whom config.json
    does not list (the package's template lists nobody)."""
    return [p for p in report.players("whitelisted")
            if int(p["steamid"]) not in config.get("Whitelist", [])]


class ServerRun(ShowsOutputOnFailure):
    """One game server session under Wine, which the tests then read; the
    checks the sessions share. Admins' server folders carry their own
    languages: each session lies in a folder of its own name (`folder`), with
    or without config.json, its host giving the folder in UTF-8 or in the
    ANSI code page (`host_gives`)."""

    folder = None
    with_config = None
    host_gives = "utf8"
    # config.json unreadable to the session's account, which is the
    # unprivileged "nobody" when the test runs as root (root reads every file)
    unreadable_config = False
    # config.json a named pipe that nobody writes to
    config_pipe = False

    @classmethod
    def setUpClass(cls):
        cls.root = os.path.join(WINE.path, cls.folder)
        lay_out_server(cls.root, cls.with_config)
        if cls.config_pipe:
            os.mkfifo(os.path.join(cls.root, "ArkApi", "Plugins", "Lendwatch", "config.json"))
        as_nobody = cls.unreadable_config and os.geteuid() == 0
        if cls.unreadable_config:
            os.chmod(os.path.join(cls.root, "ArkApi", "Plugins", "Lendwatch", "config.json"), 0)
        if as_nobody:
            let_nobody_run_in(cls.root)
        cls.code, output, cls.report, cls.minutes = run_server(
            cls.root, host_gives=cls.host_gives, as_nobody=as_nobody)
        cls.shown = (output + "\n---- report ----\n" +
                     "\n".join(json.dumps(e) for e in cls.report.events))

    def test_game_server_exits_with_0(self):
        self.assertEqual(self.code, 0)

    def test_every_start_reaches_the_game_function_once(self):
        # Each start of the game is one call of the hook point, and must end
        # in exactly one call of the game's own function, with the same
        # arguments.
        for player in self.report.of("player"):
            index = player["player"]
            starts = self.report.of("start", index)
            expected = 1 + len(self.report.of("start_after_unload", index))
            with self.subTest(f"player {index} ({player['role']})"):
                self.assertEqual(len(starts), expected, starts)
                self.assertTrue(all(start["args_match"] for start in starts),
                                f"the arguments reach the game unchanged ({starts})")
        self.assertEqual(self.report.of("start", None), [],
                         "the game's own function is never called outside a start")

    def test_every_handler_is_called_once_on_the_game_thread(self):
        # The host's contract (API::Requests::CreateGetRequest in
        # src/host/ArkApi.h): each answer is one call of its handler, on the
        # game thread, which the host counts.
        calls = self.report.one("handler_calls") or {}
        self.assertEqual(calls.get("off_game_thread"), 0,
                         "the host calls every share-check handler on the game thread")
        self.assertEqual(calls.get("called"), len(self.report.of("answer")))

    def check_load(self, installs):
        loading = self.report.between("loading_plugin", "plugin_loaded") or []
        # Log lines are checked on their own (check_log).
        order = [e["event"] for e in loading if e["event"] != "log"]
        loaded = self.report.one("plugin_loaded") or {}
        with self.subTest("LoadLibrary loads the plugin"):
            self.assertIs(loaded.get("ok"), True)
        with self.subTest("the attach notification runs Load: the logger over the "
                          "host's sinks first, then the config"):
            self.assertEqual(order[:2], ["get_log_sinks", "get_current_dir"])
        current = self.report.one("get_current_dir") or {}
        with self.subTest("config.json is looked up below the current directory"):
            self.assertEqual(current.get("dir"), self.given_dir())
        with self.subTest(f"the host gives it in {self.host_gives}, the system's ANSI code "
                          f"page being {ANSI_CODE_PAGE}, as the locale {ANSI_LOCALE} makes it"):
            self.assertEqual((current.get("function"), current.get("ansi_code_page")),
                             (HOST_FUNCTIONS[self.host_gives], ANSI_CODE_PAGE))
            self.assertEqual(bytes.fromhex(current.get("bytes", "")),
                             self.given_dir().encode(HOST_ENCODINGS[self.host_gives]))
        with self.subTest(f"Load then installs the detour: {installs}"):
            self.assertEqual(order[2:], ["install_detour"] if installs else [])
        if installs:
            with self.subTest(f"the detour is on {START_NEW_SHOOTER_PLAYER}"):
                install = self.report.one("install_detour") or {}
                self.assertEqual((install.get("name"), install.get("installed")),
                                 (START_NEW_SHOOTER_PLAYER, True))
        with self.subTest(f"after LoadLibrary the game function is detoured: {installs}"):
            self.assertIs(loaded.get("detoured"), installs)

    def given_dir(self):
        """The current directory as the host gives it, in UTF-8."""
        return windows_path(self.root)

    def check_log(self, expected):
        lines = self.report.of("log")
        self.assertEqual([(e["level"], e["message"]) for e in lines], expected)
        for line in lines:
            with self.subTest(f"in the plugin's pattern, in local time: {line['line']!r}"):
                parsed = log_line(line["line"])
                self.assertIsNotNone(parsed)
                self.assertEqual(parsed[1:], ("Lendwatch", line["level"], line["message"]))
                self.assertIn(parsed[0], self.minutes)

    def check_unload(self, removes):
        report = self.report
        with self.subTest("FreeLibrary reaches Unload, which asks to remove the detour"):
            freeing = report.between("freeing_plugin", "plugin_freed") or []
            self.assertEqual([e["event"] for e in freeing], ["remove_detour"])
        with self.subTest("every check was answered before the unload"):
            self.assertEqual((report.one("freeing_plugin") or {}).get("discarded"), 0)
        with self.subTest(f"a detour was there to remove: {removes}"):
            remove = report.one("remove_detour") or {}
            self.assertEqual(remove.get("name"), START_NEW_SHOOTER_PLAYER)
            self.assertIs(remove.get("removed"), removes)
        freed = report.one("plugin_freed") or {}
        with self.subTest("the plugin's module is gone after FreeLibrary"):
            self.assertEqual((freed.get("ok"), freed.get("module_gone")), (True, True))
        with self.subTest("and the game is not detoured"):
            self.assertIs(freed.get("detoured"), False)
        # The plugin's logger set the sinks' pattern: the formatters must be
        # the host's own code, or this line would run code that is gone.
        with self.subTest("after FreeLibrary the host writes a line through its sinks, "
                          "in the pattern the plugin set, in local time"):
            host_line, = [e["line"] for e in report.of("host_log")]
            parsed = log_line(host_line)
            self.assertIsNotNone(parsed, host_line)
            self.assertEqual(parsed[1:], ("ArkApi", "info", "Plugin unloaded"))
            self.assertIn(parsed[0], self.minutes)
            self.assertGreater(report.index("host_log"), report.index("plugin_freed"))
        with self.subTest("a start after the unload goes straight to the game"):
            after = report.events[report.index("plugin_freed") or 0:]
            self.assertFalse([e for e in after if e["event"] == "request"])
            self.assertTrue(all(e["args_match"] for e in after if e["event"] == "start"))
            self.assertTrue(any(e["event"] == "start" for e in after))

    def check_allocator(self, blocks):
        counts = self.report.one("allocator") or {}
        self.assertEqual((counts.get("mallocs"), counts.get("frees")), (blocks, blocks),
                         f"the game allocator is balanced: {blocks} taken and freed")


# The host's function for the current directory in each mode, and the
# encoding of the text it gives.
HOST_FUNCTIONS = {"utf8": "GetCurrentDirectoryW", "ansi": "GetCurrentDirectoryA"}
HOST_ENCODINGS = {"utf8": "utf-8", "ansi": "cp1252"}


class ServerWithConfig(ServerRun):
    folder = "Ark 日本 Zażółć"
    with_config = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.config = read_config()
        cls.lent = cls.report.players("lent") + cls.report.players("lent_deep")

    def test_load_reads_the_config_and_installs_the_detour(self):
        self.check_load(installs=True)

    def test_thread_attach_and_detach_call_nothing(self):
        ended = self.report.one("thread_ended") or {}
        self.assertIs(ended.get("ok"), True, "a thread of the game began and ended")
        self.assertEqual(self.report.between("thread_starting", "thread_ended"), [],
                         "its attach and detach notifications call nothing")
        self.assertIs(ended.get("detoured"), True, "and leave the detour in place")

    def test_lent_players_are_kicked_with_the_configured_message(self):
        self.assertEqual(len(self.lent), 2, "one lent player with a plain answer, one "
                         "with an answer nested 90,000 deep")
        for player in self.lent:
            with self.subTest(f"player {player['player']} ({player['role']})"):
                self.check_lent_player(player)

    def check_lent_player(self, player):
        report, steamid, index = self.report, player["steamid"], player["player"]
        requests = report.of("request", steamid=steamid)
        self.assertEqual(len(requests), 1, "a lent player gets one share check")
        url = requests[0]["url"]
        self.assertTrue(url.endswith(
            f"/IPlayerService/IsPlayingSharedGame/v0001/?key="
            f"{masked_key(self.config['APIKey'])}"
            f"&steamid={steamid}&appid_playing=346110&format=json"),
            f"with the key and Steam ID ({url})")
        self.assertEqual(requests[0]["headers"], [])
        self.assertLess(report.index("request", steamid=steamid), report.index("start", index),
                        "the check is handed off before the game's own start runs")
        kick = report.one("kick", player=index)
        self.assertIsNotNone(kick, "the answer naming a lender kicks")
        self.assertLess(report.index("answer", steamid=steamid), report.index("kick", index))
        message = self.config.get("KickMessage", DEFAULT_KICK_MESSAGE)
        count = utf16_units(message) + 1
        self.assertEqual(kick["message"], message, "with the configured message")
        self.assertEqual(kick["count"], count,
                         f"as a GameString of Count {count} with its zero unit")
        self.assertTrue(kick["terminated"], "with its zero unit")
        self.assertEqual(kick["capacity"], grown_capacity(count))

    def test_other_players_are_never_kicked(self):
        report = self.report
        unlisted = unlisted_players(report, self.config)
        for player in report.players("whitelisted"):
            requests = len(report.of("request", steamid=player["steamid"]))
            if player in unlisted:
                with self.subTest("a player not on the whitelist, with no answer, gets "
                                  "one check and stays", player=player["player"]):
                    self.assertEqual(requests, 1)
                    self.assertEqual(report.of("kick", player["player"]), [])
            else:
                with self.subTest("a whitelisted player is never requested",
                                  player=player["player"]):
                    self.assertEqual(requests, 0)
        for player in report.players("clean"):
            with self.subTest("a player whose answer names no lender stays",
                              player=player["player"]):
                self.assertEqual(len(report.of("request", steamid=player["steamid"])), 1)
                self.assertEqual(report.of("kick", player["player"]), [])
        for player in report.players("left"):
            with self.subTest("a player who left before the answer is not kicked",
                              player=player["player"]):
                self.assertIsNotNone(report.index("left", player["player"]))
                self.assertEqual(report.of("kick", player["player"]), [])
        with self.subTest("no kick reaches a gone player"):
            self.assertEqual(report.of("stale_kick"), [])
        for player in report.players("stale") + report.players("no_controller"):
            with self.subTest(f"no share check for a player {player['role']}",
                              player=player["player"]):
                self.assertEqual(report.of("request", steamid=player["steamid"]), [])

    def test_log_lines(self):
        # The host raises for a controller whose player is gone: the error,
        # thrown in version.dll, is caught in Lendwatch.dll.
        # A check without an answer is logged as Steam being down.
        self.check_log([
            ("error", "Player start not screened: "
                      "not the controller of a connected player")] +
            [("warning", DOWN_WARNING)] * len(unlisted_players(self.report, self.config)))

    def test_free_library_unloads_and_removes_the_detour(self):
        self.check_unload(removes=True)

    def test_game_allocator_is_balanced(self):
        # The kick message is made before the handler finds whether the
        # player is still there: one block for each lent player, and one for
        # the player who left before the answer naming a lender.
        self.check_allocator(blocks=len(self.lent) + len(self.report.players("left")))


class AnsiHostInFolderTheCodePageHolds(ServerWithConfig):
    """A host that gives the folder from Windows' narrow functions: bytes
    that are not UTF-8 ("\xe9" for "é"), read in the ANSI code page."""
    folder = "Serveur été"
    host_gives = "ansi"


class AnsiHostInFolderWhoseCodePageBytesAreUtf8(ServerWithConfig):
    """cp1252's "Ã©" is 0xC3 0xA9, UTF-8's "é": the UTF-8 reading, tried
    first, names no folder, and the ANSI reading finds config.json."""
    folder = "Serveur Ã©"
    host_gives = "ansi"


class ServerLoadFails(ServerRun):
    """A session whose config.json the plugin cannot open, and why."""

    problem = "there is no such file"

    def test_load_fails_and_installs_no_detour(self):
        self.check_load(installs=False)

    def test_no_player_is_screened(self):
        self.assertEqual(self.report.of("request"), [])
        self.assertEqual(self.report.of("kick"), [])

    def test_log_says_where_config_json_was_looked_for(self):
        self.check_log([
            ("error", "Load failed: Can't open config.json (looked for "
                      f"{self.given_dir()}/ArkApi/Plugins/Lendwatch/config.json): "
                      f"{self.problem}")])

    def test_free_library_unloads(self):
        self.check_unload(removes=False)

    def test_game_allocator_is_untouched(self):
        self.check_allocator(blocks=0)


class ServerWithoutConfig(ServerLoadFails):
    folder = "Serwer Zażółć 日本"
    with_config = False


class ServerWithConfigItMayNotRead(ServerLoadFails):
    """config.json is there, but the server's account may not read it (root
    reads every file, so the session runs as "nobody"): an unreadable file
    is no missing one."""
    folder = "server-unreadable-config"
    with_config = True
    unreadable_config = True
    problem = "it cannot be read (Permission denied)"


class ServerWithConfigANamedPipe(ServerLoadFails):
    """config.json is a named pipe, which a Linux folder that Wine shows
    can hold: a reading of it would hold the load forever."""
    folder = "server-config-pipe"
    with_config = False
    config_pipe = True
    problem = "it is a named pipe"


class AnsiHostInFolderOutsideCodePage(ServerLoadFails):
    """config.json is in place, but cp1252 cannot hold the folder's name:
    Windows gives "?" for each CJK letter and the look-alikes z, l, c for
    "ż", "ł", "ć" ("ó" it holds). That name names no folder, and the load
    fails with the one line that shows, in UTF-8, where it looked."""
    folder = "Serveur 日本 Zażółć"
    with_config = True
    host_gives = "ansi"

    def given_dir(self):
        return windows_path(os.path.join(WINE.path, "Serveur ?? Zazólc"))


class KeyNeverInTheLog(ShowsOutputOnFailure):
    """A session for each of check-config's files that hold the key where
    the plugin's reading stops, saved with Windows line ends: the load fails
    with one line that names the place and shows none of the key, nor does
    anything else the run writes."""

    @classmethod
    def setUpClass(cls):
        cls.sessions = []
        for index, (name, content, _, _) in enumerate(KEY_WHERE_READING_STOPS):
            root = os.path.join(WINE.path, f"key-case{index}")
            lay_out_server(root, with_config=True, config_bytes=file_bytes(content, b"\r\n"))
            code, shown, report, _ = run_server(root)
            cls.sessions.append((name, code, shown, report))
        cls.shown = "\n".join(shown for _, _, shown, _ in cls.sessions)

    def test_one_load_failed_line_that_names_the_place(self):
        for name, code, _, report in self.sessions:
            with self.subTest(name):
                self.assertEqual(code, 0)
                (line,) = [(e["level"], e["message"]) for e in report.of("log")]
                self.assertEqual(line[0], "error")
                self.assertRegex(line[1], r"^Load failed: \[json\.exception\.(parse_error\.101\] "
                                          r"parse error at line \d+, column \d+: |"
                                          r"out_of_range\.406\] number overflow$)")

    def test_no_line_shows_the_key(self):
        for name, _, shown, report in self.sessions:
            with self.subTest(name):
                written = shown + "\n".join(json.dumps(e) for e in report.events)
                self.assertEqual(key_pieces(written), [])


class ExitWithPendingCheck(ShowsOutputOnFailure):
    """The game server exits without FreeLibrary while a check is pending."""

    @classmethod
    def setUpClass(cls):
        root = os.path.join(WINE.path, "server-exit")
        lay_out_server(root, with_config=True)
        cls.code, cls.shown, cls.report, _ = run_server(
            root, ("--exit-with-pending-check", "exit.jsonl"))
        timing_path = os.path.join(root, "exit.jsonl")
        cls.timing = {}
        if os.path.exists(timing_path):
            with open(timing_path, encoding="utf-8") as timing_file:
                cls.timing = json.loads(timing_file.read() or "{}")

    def test_one_check_is_pending_as_the_server_exits(self):
        self.assertEqual(len(self.report.of("request")), 1)
        self.assertEqual(self.report.of("answer"), [])

    def test_game_server_exits_with_0(self):
        self.assertEqual(self.code, 0)

    def test_detach_comes_during_process_termination(self):
        self.assertIs(self.timing.get("terminating"), True, self.timing)

    def test_exit_is_quick(self):
        exit_ms = self.timing.get("exit_ms")
        print(f"exit with a pending check took {exit_ms} ms", file=sys.stderr)
        self.assertIsNotNone(exit_ms, self.timing)
        self.assertLess(exit_ms, EXIT_BOUND_MS)


TESTS = {"check-dll": ["DllTables"],
         "check-package": ["PackageContents", "PackagedDllTables"],
         "run": ["ServerWithConfig", "ServerWithoutConfig", "ServerWithConfigItMayNotRead",
                 "ServerWithConfigANamedPipe",
                 "AnsiHostInFolderTheCodePageHolds",
                 "AnsiHostInFolderWhoseCodePageBytesAreUtf8", "AnsiHostInFolderOutsideCodePage",
                 "KeyNeverInTheLog", "ExitWithPendingCheck"]}


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    for command, checked, dll in (("check-dll", "--plugin", "DLL"),
                                  ("check-package", "--package", "packaged DLL")):
        checker = commands.add_parser(command)
        for option in ("--objdump", checked, "--windres"):
            checker.add_argument(option, required=True)
        checker.add_argument("--version", required=True,
                             help=f"the project version the {dll} must carry")
    wine = commands.add_parser("run")
    for option in ("--wine", "--server", "--host"):
        wine.add_argument(option, required=True)
    wine.add_argument("--package", help="take the plugin and config.json from this zip")
    wine.add_argument("--plugin")
    wine.add_argument("--config")
    ARGS, rest = parser.parse_known_args()
    if ARGS.command == "run" and not ARGS.package and not (ARGS.plugin and ARGS.config):
        parser.error("run needs --package, or --plugin and --config")
    unittest.main(argv=[sys.argv[0], *rest, *TESTS[ARGS.command]], verbosity=2)


if __name__ == "__main__":
    main()
