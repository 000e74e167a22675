"""The server folders `lendwatch doctor` is tried on, shared by the Linux test
(tests/e2e, over the fixture DLLs) and the Wine test (tests/windows, over the
release package): each case changes a good binaries folder, says where in the
case's folder that binaries folder lies and where doctor is run, and gives
the exit code and every line doctor must print."""

import json
import os
import shutil

from check_config_cases import KEY_LIKE_A_PLACEHOLDER, KEY_WHERE_READING_STOPS, file_bytes
from keys import KEY, key_pieces

HOST = "version.dll"
SERVER = "ShooterGameServer.exe"
PLUGIN = "ArkApi/Plugins/Lendwatch/Lendwatch.dll"
CONFIG = "ArkApi/Plugins/Lendwatch/config.json"
# The release package's template, beside Lendwatch.dll, as the package has it.
TEMPLATE = "ArkApi/Plugins/Lendwatch/config.template.json"
TEMPLATE_CONFIG = json.dumps({"APIKey": "PUT-YOUR-STEAM-WEB-API-KEY-HERE", "Whitelist": []},
                             indent=2).encode()
GOOD_CONFIG = json.dumps({"APIKey": KEY}).encode()
# Where a server's binaries folder lies in the server's folder, and the
# folder Explorer's "Extract All" makes of the release package.
BINARIES = "ShooterGame/Binaries/Win64"
UNPACKED = "Lendwatch-1.0.0-win64-mingw-host"
OLDER = "Lendwatch-0.9.0-win64-mingw-host"
# The plugin's files straight in ArkApi/Plugins, not in its own folder.
STRAIGHT_PLUGIN = "ArkApi/Plugins/Lendwatch.dll"
STRAIGHT_CONFIG = "ArkApi/Plugins/config.json"
# In the expected lines, the full paths of the binaries folder doctor
# checks and of the folder it was run in, as the tool writes them.
CHECKED = "{checked}"
GIVEN = "{given}"

# A change that makes a folder of that name, one that removes the file.
FOLDER = object()
REMOVED = object()
# The line on the plugin's other libraries, which only the Windows tool
# looks for: "ok: ... in the system folder" there, "note: ... on Windows
# only" on Linux.
LIBRARIES = "libraries"
VERDICT = None  # the "path" of the first and the last line, held whole
WILL_LOAD = "The plugin will load and screen players here."
IN_BINARIES = f"Checking the server's binaries folder {CHECKED}."


class Case:
    """A server folder: `changes` to the good binaries folder {path: source,
    bytes, FOLDER or REMOVED}, which lies at `binaries` in the case's folder;
    doctor runs in `run_in` there (the binaries folder when None) and exits
    with `code`, printing `lines` ((path, "label: part of the text"), the
    first and last held whole). `windows_lines` and `windows_code`, when
    given, are what the Windows tool prints instead."""

    def __init__(self, name, changes, code, lines, binaries="", run_in=None,
                 windows_code=None, windows_lines=None):
        self.name = name
        self.changes = changes
        self.code = code
        self.lines = lines
        self.binaries = binaries
        self.run_in = binaries if run_in is None else run_in
        self.windows_code = code if windows_code is None else windows_code
        self.windows_lines = lines if windows_lines is None else windows_lines

    def same_on_both(self):
        return (self.code, self.lines) == (self.windows_code, self.windows_lines)

    def expected(self, on_windows):
        if on_windows:
            return self.windows_code, self.windows_lines
        return self.code, self.lines

    def prefix(self):
        """What the paths of the lines start with: nothing when doctor runs
        in the binaries folder, else its full path."""
        return "" if self.run_in == self.binaries else CHECKED + "/"


class Files:
    """What the folders are made of: the plugin DLL and its version, the
    plugin host's version.dll, the one that exports MSVC's names, Wine's
    own version.dll (None when Wine is not installed), a Linux library
    or program (ELF) and the 32-bit fixture plugin and host; `imports` is
    how many functions the plugin imports from the host."""

    def __init__(self, plugin, version, host, msvc_host, wine_host, elf, imports, plugin_32,
                 host_32):
        self.plugin = plugin
        self.plugin_32 = plugin_32
        self.host_32 = host_32
        self.version = version
        self.host = host
        self.msvc_host = msvc_host
        self.wine_host = wine_host
        self.elf = elf
        self.imports = imports


def truncated(path, size):
    with open(path, "rb") as file:
        return file.read(size)


def half(path):
    return truncated(path, os.path.getsize(path) // 2)


def problems(count, follows="will not load here"):
    return (VERDICT, f"{count} problem{'s' if count > 1 else ''} to fix: until then the plugin "
                     f"{follows}.")


def whitelist_problems(count):
    return (VERDICT, f"{count} problems to fix: until then the plugin loads and screens "
                     "players here, but screens the players those whitelist entries were meant "
                     "to let through as well.")


def with_machine(path, machine):
    """The DLL's bytes with its header's machine set to `machine`."""
    with open(path, "rb") as file:
        image = bytearray(file.read())
    header = int.from_bytes(image[0x3c:0x40], "little")
    image[header + 4:header + 6] = machine.to_bytes(2, "little")
    return bytes(image)


def with_version(path, major, minor):
    """The DLL's bytes with its file version set to major.minor.0.0."""
    with open(path, "rb") as file:
        image = bytearray(file.read())
    # VS_FIXEDFILEINFO: its signature, its own version, then the file's.
    at = image.index(b"\xbd\x04\xef\xfe") + 8
    image[at:at + 8] = ((major << 16) | minor).to_bytes(4, "little") + bytes(4)
    return bytes(image)


def cases(files):
    """The Cases, the good folder first."""
    n = files.imports
    first = (VERDICT, IN_BINARIES)
    plugin_ok = (PLUGIN, f"ok: a 64-bit Windows DLL, version {files.version}.")
    imports_ok = (PLUGIN, f"ok: the {n} functions it imports from version.dll are all there.")
    not_checked = (PLUGIN, f"note: the {n} functions it imports from version.dll are not "
                           "checked: there is no plugin host here to hold them against.")
    host_ok = (HOST, "ok: the ArkApi plugin host (")
    config_ok = (CONFIG, "note: 0 Steam IDs are whitelisted.")
    libraries = (PLUGIN, LIBRARIES)
    good = [host_ok, plugin_ok, imports_ok, libraries, config_ok, (VERDICT, WILL_LOAD)]
    none_there = [
        (PLUGIN, f"error: none of the {n} functions it imports from version.dll is there: "
                 "GetAddress, GetLogSinks, API::Requests::CreateGetRequest and "
                 f"{n - 3} more. This Lendwatch.dll was built for another build of the plugin "
                 "host, so Windows will not load it, and the server log shows no Lendwatch "
                 "line."),
        (PLUGIN, "fix: yours to do: this package holds no Lendwatch.dll for this server's build of the "
                 "host, and the host must stay as it is, since the server's other plugins run "
                 "on it: what serves is a Lendwatch.dll built for this host (see \"A server "
                 "whose host is built otherwise\" in Lendwatch-Admin-Guide.txt).")]
    host_fix = (HOST, f"fix: yours to do: install the ArkApi plugin host: its version.dll goes in {CHECKED}, "
                      f"beside the server's {SERVER}, in place of this one.")
    plugin_fix = (PLUGIN, "fix: yours to do: unpack Lendwatch.dll from the release package again.")
    # The library's start, which says what it is: a sanitizer's build of it
    # is larger than any DLL doctor reads.
    elf = truncated(files.elf, 1 << 16)
    bits_32 = ("is a 32-bit x86 DLL; the server is a 64-bit x86 program and loads only "
               "64-bit x86 DLLs.")

    def unreadable_plugin(said):
        return [first, host_ok, (PLUGIN, f"error: cannot be read as a DLL: {said}"), plugin_fix,
                config_ok, problems(1)]

    def from_folder(name, run_in, given_as, changes=None):
        return Case(f"run from {name}", changes or {}, 0,
                    [(VERDICT, f"Checking the server's binaries folder {CHECKED}, {given_as}."),
                     *good], binaries=BINARIES, run_in=run_in)

    binaries_named = (f"the server's binaries folder, the one that holds {SERVER} ({BINARIES} in "
                      "the server's folder)")
    or_given = "or give that folder's path: lendwatch doctor FOLDER."
    no_server_first = (VERDICT, f"Checking {CHECKED}: no server's binaries folder, it holds "
                                f"neither {SERVER} nor {HOST}.")

    def copy_note(path):
        return (f"{CHECKED}/{path}",
                f"note: another copy of config.json, which the plugin never reads: it reads "
                f"{CHECKED}/{CONFIG} alone, so edit that one.")

    def extracted_into(name, folder):
        """Explorer's "Extract All" into `folder` of the binaries folder:
        the package one level down, moved into the plugin's folder."""
        package = f"{folder}{UNPACKED}"
        return Case(f"the package extracted into {name}",
                    {PLUGIN: REMOVED, CONFIG: REMOVED, TEMPLATE: REMOVED,
                     f"{package}/{PLUGIN}": files.plugin,
                     f"{package}/{CONFIG}": GOOD_CONFIG}, 1,
                    [first, host_ok,
                     (PLUGIN, f"error: there is no Lendwatch.dll here, but the release package "
                              f"unpacked in {CHECKED}/{package} holds one, "
                              f"{CHECKED}/{package}/{PLUGIN}: Explorer's \"Extract All\" puts "
                              "the package in a folder named after the zip, and the host does "
                              "not load it there."),
                     (PLUGIN, f"fix: move {CHECKED}/{package}/{PLUGIN} to {CHECKED}/{PLUGIN}"),
                     (CONFIG, f"error: there is no config.json here, but the release package "
                              f"unpacked in {CHECKED}/{package} holds one"),
                     (CONFIG, f"fix: move {CHECKED}/{package}/{CONFIG} to {CHECKED}/{CONFIG}"),
                     problems(2)])

    extracted_one_level_down = [
        extracted_into("the binaries folder", ""),
        extracted_into("ArkApi/Plugins", "ArkApi/Plugins/"),
        extracted_into("the plugin's own folder", "ArkApi/Plugins/Lendwatch/")]
    package_error = (GIVEN, "error: this is the release package unpacked, not yet in the "
                            "server: the server loads the plugin only from its binaries folder.")
    package_first = (VERDICT, f"Checking {GIVEN}: the release package, unpacked, not a server's "
                              "binaries folder.")
    copy = "fix: yours to do: copy what this folder holds (the ArkApi folder, lendwatch.exe and the guide) into "
    whitelist = {"APIKey": KEY, "Whitelist": [
        "76561198000000001", 7656119800000001,
        "https://steamcommunity.com/profiles/76561198000000001"]}
    table = [
        Case("the plugin over its host", {}, 0, [first, *good]),
        Case("a host that exports the functions under MSVC's names", {HOST: files.msvc_host}, 1,
             [first, (HOST, "ok: the ArkApi plugin host of another build ("), plugin_ok,
              *none_there, libraries, config_ok, problems(1)]),
        Case("a 32-bit version.dll", {HOST: with_machine(files.host, 0x14c)}, 1,
             [first, (HOST, "error: is a 32-bit x86 DLL; the server is a 64-bit x86 program and "
                            "loads only 64-bit x86 DLLs."), host_fix, plugin_ok, not_checked,
              libraries, config_ok, problems(1)]),
        Case("no version.dll", {HOST: REMOVED}, 1,
             [first, (HOST, "error: there is no version.dll here, so the server loads no "
                            "plugins."),
              (HOST, f"fix: yours to do: install the ArkApi plugin host in {CHECKED}, beside the server's "
                     f"{SERVER}, or run lendwatch doctor in the folder that holds {SERVER} "
                     f"({BINARIES})."),
              plugin_ok, not_checked, libraries, config_ok, problems(1)]),
        Case("a folder named version.dll", {HOST: FOLDER}, 1,
             [first, (HOST, "error: is a folder, not a DLL."), host_fix, plugin_ok, not_checked,
              libraries, config_ok, problems(1)]),
        Case("a Linux library or program named version.dll", {HOST: elf}, 1,
             [first, (HOST, "error: cannot be read as a DLL: not a Windows DLL or program: it is "
                            "a Linux or Unix library or program (ELF)."), host_fix, plugin_ok,
              not_checked, libraries, config_ok, problems(1)]),
        Case("no Lendwatch.dll", {PLUGIN: REMOVED}, 1,
             [first, host_ok, (PLUGIN, "error: there is no Lendwatch.dll here."),
              (PLUGIN, f"fix: yours to do: unpack the release package into {CHECKED}, the server's binaries "
                       f"folder: its ArkApi folder holds {PLUGIN}."), config_ok, problems(1)]),
        Case("Lendwatch.dll saved as Lendwatch.dll.dll",
             {PLUGIN: REMOVED, PLUGIN + ".dll": files.plugin}, 1,
             [first, host_ok,
              (PLUGIN, "error: there is no Lendwatch.dll here, but there is Lendwatch.dll.dll, "
                       "which Explorer shows as Lendwatch.dll while it hides file name "
                       "extensions (View, File name extensions shows whole names)."),
              (PLUGIN, f"fix: rename {CHECKED}/{PLUGIN}.dll to {CHECKED}/{PLUGIN}"), config_ok, problems(1)]),
        Case("a text file named Lendwatch.dll", {PLUGIN: b"Lendwatch 1.0.0\r\n"}, 1,
             unreadable_plugin('not a Windows DLL or program: it does not start with "MZ".')),
        Case("a Linux library named Lendwatch.dll", {PLUGIN: elf}, 1,
             unreadable_plugin("not a Windows DLL or program: it is a Linux or Unix library or "
                               "program (ELF).")),
        Case("Lendwatch.dll cut to 600 bytes", {PLUGIN: truncated(files.plugin, 600)}, 1,
             unreadable_plugin("truncated: the file ends at byte 600, inside its ")),
        Case("Lendwatch.dll cut to half its size", {PLUGIN: half(files.plugin)}, 1,
             unreadable_plugin(f"truncated: the file ends at byte "
                               f"{os.path.getsize(files.plugin) // 2}, inside its ")),
        Case("the host as Lendwatch.dll", {PLUGIN: files.host}, 1,
             [first, host_ok, (PLUGIN, "ok: a 64-bit Windows DLL,"),
              (PLUGIN, "error: imports nothing from the plugin host's version.dll, so it is no "
                       "plugin of this host."), plugin_fix, libraries, config_ok, problems(1)]),
        # The package's template has a name of its own, so that a package
        # unpacked over the plugin never replaces config.json.
        Case("no config.json, its template beside", {CONFIG: REMOVED}, 1,
             [first, host_ok, plugin_ok, imports_ok, libraries,
              (CONFIG, "error: there is no config.json beside Lendwatch.dll, so the plugin stops "
                       "at load (\"Load failed: Can't open config.json\"); the release "
                       "package's template, config.template.json, is there, under a name of its "
                       "own, so that a newer package unpacked over it never replaces your "
                       "config.json."),
              (CONFIG, f"fix: rename {CHECKED}/{TEMPLATE} to {CHECKED}/{CONFIG}"), problems(1)]),
        Case("no config.json, nor its template", {CONFIG: REMOVED, TEMPLATE: REMOVED}, 1,
             [first, host_ok, plugin_ok, imports_ok, libraries,
              (CONFIG, "error: there is no config.json beside Lendwatch.dll, so the plugin stops "
                       "at load (\"Load failed: Can't open config.json\")."),
              (CONFIG, f"fix: yours to do: copy the release package's config.template.json into "
                       f"{CHECKED}/ArkApi/Plugins/Lendwatch as config.json and put"),
              problems(1)]),
        Case("config.json saved by Notepad as config.json.txt",
             {CONFIG: REMOVED, CONFIG + ".txt": GOOD_CONFIG}, 1,
             [first, host_ok, plugin_ok, imports_ok, libraries,
              (CONFIG, "error: there is no config.json here, but there is config.json.txt, "
                       "which Explorer shows as config.json while it hides file name "
                       "extensions (View, File name extensions shows whole names)."),
              (CONFIG, f"fix: rename {CHECKED}/{CONFIG}.txt to {CHECKED}/{CONFIG}"), problems(1)]),
        # Windows' file names are the same in any letter case.
        Case("config.json named Config.json",
             {CONFIG: REMOVED, "ArkApi/Plugins/Lendwatch/Config.json": GOOD_CONFIG}, 1,
             [first, host_ok, plugin_ok, imports_ok, libraries,
              (CONFIG, "error: there is no config.json here, but there is Config.json: its "
                       "letters differ in case, and this system holds such names to be other "
                       "files."),
              (CONFIG, f"fix: rename {CHECKED}/ArkApi/Plugins/Lendwatch/Config.json to {CHECKED}/{CONFIG}"),
              problems(1)],
             windows_code=0, windows_lines=[first, *good]),
        Case("config.json with the template's key", {CONFIG: b'{"APIKey": "<your key>"}'}, 1,
             [first, host_ok, plugin_ok, imports_ok, libraries,
              (CONFIG, 'error: "APIKey" is still a placeholder, not a key'),
              (CONFIG, "fix: yours to do: put your own key there"),
              problems(1, "loads here, but screens nobody")]),
        Case("a whitelist that lets nobody through", {CONFIG: json.dumps(whitelist).encode()}, 1,
             [first, host_ok, plugin_ok, imports_ok, libraries,
              (CONFIG, 'error: whitelist entry 1 ("76561198000000001") is a string;'),
              (CONFIG, f'fix: in {CHECKED}/{CONFIG}, line 1, column 62: replace '
                       '\u2039"76561198000000001"\u203a with \u203976561198000000001\u203a'),
              (CONFIG, "error: whitelist entry 2 (7656119800000001) is no individual account's "
                       "Steam ID"),
              (CONFIG, "fix: yours to do: write the player's 17-digit Steam ID"),
              (CONFIG, Literal('error: whitelist entry 3 ("https://steamcommunity.com/profiles/'
                               '76561198000000001") is a string;')),
              (CONFIG, "fix: in "), whitelist_problems(3)]),
        Case("a 32-bit Lendwatch.dll", {PLUGIN: files.plugin_32}, 1,
             [first, host_ok, (PLUGIN, f"error: {bits_32}"), plugin_fix, imports_ok, libraries,
              config_ok, problems(1)]),
        Case("a 32-bit build of the host as version.dll", {HOST: files.host_32}, 1,
             [first, (HOST, f"error: {bits_32}"), host_fix, plugin_ok, not_checked, libraries,
              config_ok, problems(1)]),
        from_folder("the plugin's folder", f"{BINARIES}/ArkApi/Plugins/Lendwatch",
                    f"which holds this folder, {GIVEN}, as ArkApi/Plugins/Lendwatch"),
        from_folder("the ArkApi folder", f"{BINARIES}/ArkApi",
                    f"which holds this folder, {GIVEN}, as ArkApi"),
        from_folder("the server's folder", "", f"which this folder, {GIVEN}, holds as {BINARIES}"),
        from_folder("ShooterGame/Binaries", "ShooterGame/Binaries",
                    f"which this folder, {GIVEN}, holds as Win64"),
        # Followed from the plugin's folder, a fix puts the file into the
        # server's, never a second copy below the plugin's folder.
        Case("run from the plugin's folder without config.json", {CONFIG: REMOVED}, 1,
             [(VERDICT, f"Checking the server's binaries folder {CHECKED}, which holds this "
                        f"folder, {GIVEN}, as ArkApi/Plugins/Lendwatch."),
              host_ok, plugin_ok, imports_ok, libraries,
              (CONFIG, "error: there is no config.json beside Lendwatch.dll"),
              (CONFIG, f"fix: rename {CHECKED}/{TEMPLATE} to {CHECKED}/{CONFIG}"), problems(1)],
             binaries=BINARIES, run_in=f"{BINARIES}/ArkApi/Plugins/Lendwatch"),
        Case("the package unpacked, not yet in a server", {HOST: REMOVED, SERVER: REMOVED}, 1,
             [package_first, package_error,
              (GIVEN, f"{copy}the server's binaries folder, {BINARIES} in the server's folder, "
                      f"beside {SERVER}; then run lendwatch doctor there."), problems(1)],
             binaries=UNPACKED),
        Case("the package unpacked, run from its plugin folder",
             {HOST: REMOVED, SERVER: REMOVED}, 1,
             [(VERDICT, f"Checking {CHECKED}: the release package, unpacked, not a server's "
                        "binaries folder."),
              (CHECKED, package_error[1]),
              (CHECKED, f"{copy}the server's binaries folder"), problems(1)],
             binaries=UNPACKED, run_in=f"{UNPACKED}/ArkApi/Plugins/Lendwatch"),
        Case("the package unpacked inside the server's binaries folder",
             {PLUGIN: REMOVED, CONFIG: REMOVED, f"{UNPACKED}/{PLUGIN}": files.plugin,
              f"{UNPACKED}/{CONFIG}": GOOD_CONFIG}, 1,
             [package_first, package_error,
              (GIVEN, f"{copy}{CHECKED}, the server's binaries folder, then run lendwatch "
                      "doctor there."), problems(1)],
             run_in=UNPACKED),
        # The Windows tool runs from the folder, which its lendwatch.exe
        # then makes the package unpacked.
        Case("a folder that holds none of the server",
             {HOST: REMOVED, SERVER: REMOVED, PLUGIN: REMOVED, CONFIG: REMOVED}, 1,
             [no_server_first,
              (CHECKED, f"error: found no server here: the plugin loads only from a server's "
                        f"binaries folder, the one that holds {SERVER}."),
              (CHECKED, f"fix: yours to do: run lendwatch doctor in {binaries_named}, {or_given}"),
              problems(1)],
             windows_lines=[package_first, package_error, (GIVEN, copy), problems(1)]),
        # Downloads, where the zip was unpacked: the package is one level
        # down, and what to do is the admin's, since doctor does not guess
        # which server it is for.
        Case("a folder that holds the package one level down and none of a server",
             {HOST: REMOVED, SERVER: REMOVED}, 1,
             [(VERDICT, f"Checking {GIVEN}: no server's binaries folder, it holds neither "
                        f"{SERVER} nor {HOST}."),
              (GIVEN, f"error: found no server here, only the release package unpacked in "
                      f"{CHECKED}: the plugin loads only from a server's binaries folder"),
              (GIVEN, f"fix: yours to do: copy what {CHECKED} holds (the ArkApi folder, lendwatch.exe and "
                      f"the guide) into {binaries_named}, then run lendwatch doctor there, "
                      f"{or_given}"),
              problems(1)],
             binaries=UNPACKED, run_in=""),
        from_folder("the plugin's folder named in other letter case",
                    f"{BINARIES}/arkapi/plugins/lendwatch",
                    f"which holds this folder, {GIVEN}, as ArkApi/Plugins/Lendwatch",
                    {"arkapi/plugins/lendwatch": FOLDER}),
        *extracted_one_level_down,
        Case("the plugin's files straight in ArkApi/Plugins",
             {PLUGIN: REMOVED, CONFIG: REMOVED, TEMPLATE: REMOVED, STRAIGHT_PLUGIN: files.plugin,
              STRAIGHT_CONFIG: GOOD_CONFIG}, 1,
             [first, host_ok,
              (PLUGIN, f"error: there is no Lendwatch.dll here, but there is one straight in "
                       f"ArkApi/Plugins, {CHECKED}/{STRAIGHT_PLUGIN}, and the host does not "
                       "load it there: the plugin's files go in its own folder, "
                       "ArkApi/Plugins/Lendwatch."),
              (PLUGIN, f"fix: move {CHECKED}/{STRAIGHT_PLUGIN} to {CHECKED}/{PLUGIN}"),
              (CONFIG, f"error: there is no config.json here, but there is one straight in "
                       f"ArkApi/Plugins, {CHECKED}/{STRAIGHT_CONFIG}, and the plugin never "
                       "reads it there"),
              (CONFIG, f"fix: move {CHECKED}/{STRAIGHT_CONFIG} to {CHECKED}/{CONFIG}"),
              problems(2)]),
        # A move never replaces the plugin's own files: what is not moved
        # is named, so that the admin edits the file the plugin reads.
        Case("copies of the plugin's files under ArkApi/Plugins",
             {"ArkApi/Plugins/Lendwatch - Copy/config.json": GOOD_CONFIG,
              f"ArkApi/Plugins/Lendwatch/{UNPACKED}/{PLUGIN}": files.plugin,
              f"ArkApi/Plugins/Lendwatch/{UNPACKED}/{CONFIG}": GOOD_CONFIG,
              STRAIGHT_CONFIG: GOOD_CONFIG}, 0,
             [first, *good[:-1],
              (f"{CHECKED}/ArkApi/Plugins/Lendwatch/{UNPACKED}/{PLUGIN}",
               f"note: another copy of Lendwatch.dll, which the host does not load: it loads "
               f"{CHECKED}/{PLUGIN} alone."),
              copy_note(f"ArkApi/Plugins/Lendwatch/{UNPACKED}/{CONFIG}"),
              copy_note("ArkApi/Plugins/Lendwatch - Copy/config.json"),
              copy_note(STRAIGHT_CONFIG), (VERDICT, WILL_LOAD)]),
        Case("an older package beside the newer one, both in the binaries folder",
             {PLUGIN: REMOVED, CONFIG: REMOVED, TEMPLATE: REMOVED,
              f"{UNPACKED}/{PLUGIN}": files.plugin, f"{UNPACKED}/{CONFIG}": GOOD_CONFIG,
              f"{OLDER}/{PLUGIN}": with_version(files.plugin, 0, 9),
              f"{OLDER}/{CONFIG}": GOOD_CONFIG}, 1,
             [first, host_ok,
              (PLUGIN, f"error: there is no Lendwatch.dll here, but the release package "
                       f"unpacked in {CHECKED}/{UNPACKED} holds one"),
              (PLUGIN, f"fix: move {CHECKED}/{UNPACKED}/{PLUGIN} to {CHECKED}/{PLUGIN}"),
              (CONFIG, f"error: there is no config.json here, but the release package "
                       f"unpacked in {CHECKED}/{UNPACKED} holds one"),
              (CONFIG, f"fix: move {CHECKED}/{UNPACKED}/{CONFIG} to {CHECKED}/{CONFIG}"),
              (f"{CHECKED}/{OLDER}", f"note: an older release package, unpacked (its "
                                     f"Lendwatch.dll is version 0.9.0.0, the newer one "
                                     f"{files.version}): nothing is moved from it."),
              problems(2)]),
    ]
    # A file of each kind of check-config's that hold the key: doctor gives a
    # line for each of check-config's findings and its fix (their words, on
    # every file of the kind, are check-config's test) and shows none of the
    # key (check_lines).
    for (name, content, _, findings), follows in (
            (KEY_WHERE_READING_STOPS[0], "will not load here"),
            (KEY_LIKE_A_PLACEHOLDER[0], "loads here, but screens nobody")):
        shown = [line for label, _, _ in findings
                 for line in ((CONFIG, f"{label}: "), (CONFIG, "fix: "))]
        table.append(Case(f"config.json with {name}", {CONFIG: file_bytes(content, b"\n")}, 1,
                          [first, host_ok, plugin_ok, imports_ok, libraries, *shown,
                           problems(1, follows)]))
    if files.wine_host:
        table.append(
            Case("Wine's own version.dll", {HOST: files.wine_host}, 1,
                 [first, (HOST, "error: this version.dll is Windows' own, the library of file "
                                "versions (it exports GetFileVersionInfoW, VerQueryValueW, ...), "
                                "not the ArkApi plugin host, so the server loads no plugins."),
                  host_fix, plugin_ok, not_checked, libraries, config_ok, problems(1)]))
    return table


def make_folder(folder, files, changes):
    """Lays out the good binaries folder in `folder` (kept where it is
    there), then applies `changes`."""
    good = {HOST: files.host, SERVER: b"MZ", PLUGIN: files.plugin, CONFIG: GOOD_CONFIG,
            TEMPLATE: TEMPLATE_CONFIG}
    for path, source in {**good, **changes}.items():
        target = os.path.join(folder, *path.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.isdir(target):
            shutil.rmtree(target)
        elif os.path.exists(target):
            os.remove(target)
        if source is FOLDER:
            os.mkdir(target)
        elif isinstance(source, bytes):
            with open(target, "wb") as file:
                file.write(source)
        elif source is not REMOVED:
            shutil.copyfile(source, target)


def places(case, folder, shown):
    """The full paths CHECKED and GIVEN stand for in `case` laid out in
    `folder`, as `shown` writes a path."""
    return {"checked": shown(os.path.normpath(os.path.join(folder, case.binaries))),
            "given": shown(os.path.normpath(os.path.join(folder, case.run_in)))}


class Literal(str):
    """An expected text whose "/" are not a path's."""


def check_lines(test, lines, expected, separator, on_windows, places, prefix=""):
    """Holds doctor's output lines against a case's, paths written with
    `separator` after `prefix` (but CHECKED and GIVEN themselves), and
    CHECKED and GIVEN written as `places` gives them; no line shows 8
    characters of the test key in a row."""
    def filled(text):
        if not isinstance(text, Literal):
            text = text.replace("/", separator)
        for name, path in places.items():
            text = text.replace("{" + name + "}", path)
        return text

    test.assertEqual(len(lines), len(expected), "\n".join(lines))
    test.assertEqual(key_pieces("\n".join(lines)), [], "\n".join(lines))
    for line, (path, text) in zip(lines, expected):
        if path is VERDICT:
            test.assertEqual(line, filled(text))
            continue
        shown = filled(path if path in (CHECKED, GIVEN) else prefix + path)
        if text == LIBRARIES:
            text = ("ok: the other libraries it imports are in the system folder (" if on_windows
                    else "note: the other libraries it imports (")
        test.assertTrue(line.startswith(f"{shown}: {text.split(': ')[0]}: "), (line, text))
        test.assertIn(filled(text), line)
