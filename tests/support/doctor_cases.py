"""The server folders `lendwatch doctor` is tried on, shared by the Linux test
(tests/e2e, over the fixture DLLs) and the Wine test (tests/windows, over the
release package): each case changes a good folder and gives the exit code and
every line doctor must print."""

import json
import os
import shutil

from lendwatch_testing import KEY

HOST = "version.dll"
PLUGIN = "ArkApi/Plugins/Lendwatch/Lendwatch.dll"
CONFIG = "ArkApi/Plugins/Lendwatch/config.json"
GOOD_CONFIG = json.dumps({"APIKey": KEY}).encode()

# A change that makes a folder of that name, one that removes the file.
FOLDER = object()
REMOVED = object()
# The line on the plugin's other libraries, which only the Windows tool
# looks for: "ok: ... in the system folder" there, "note: ... on Windows
# only" on Linux.
LIBRARIES = "libraries"
VERDICT = None  # the last line's "path"
WILL_LOAD = "The plugin will load and screen players here."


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


def problems(count):
    return (VERDICT, f"{count} problem{'s' if count > 1 else ''} to fix: until then the plugin "
                     "will not load, or not screen players, here.")


def cases(files):
    """(name, changes to the good folder {path: source, bytes, FOLDER or
    REMOVED}, exit code, the lines as (path, "label: part of the text"))."""
    n = files.imports
    plugin_ok = (PLUGIN, f"ok: a 64-bit Windows DLL, version {files.version}.")
    imports_ok = (PLUGIN, f"ok: the {n} functions it imports from version.dll are all there.")
    host_ok = (HOST, "ok: the ArkApi plugin host (")
    config_ok = (CONFIG, "note: 0 Steam IDs are whitelisted.")
    libraries = (PLUGIN, LIBRARIES)
    none_there = [
        (PLUGIN, f"error: none of the {n} functions it imports from version.dll is there: "
                 "GetAddress, GetLogSinks, API::Requests::CreateGetRequest and "
                 f"{n - 3} more. This Lendwatch.dll was built for another build of the plugin "
                 "host, so Windows will not load it, and the server log shows no Lendwatch "
                 "line."),
        (PLUGIN, "fix: install the build of Lendwatch made for this server's build of the "
                 "host")]
    host_fix = (HOST, "fix: install the ArkApi plugin host: its version.dll goes here")
    plugin_fix = (PLUGIN, "fix: unpack Lendwatch.dll from the release package again.")
    bits_32 = ("is a 32-bit x86 DLL; the server is a 64-bit x86 program and loads only "
               "64-bit x86 DLLs.")

    def unreadable_plugin(said):
        return [host_ok, (PLUGIN, f"error: cannot be read as a DLL: {said}"), plugin_fix,
                config_ok, problems(1)]

    table = [
        ("the plugin over its host", {}, 0,
         [host_ok, plugin_ok, imports_ok, libraries, config_ok, (VERDICT, WILL_LOAD)]),
        ("a host that exports the functions under MSVC's names", {HOST: files.msvc_host}, 1,
         [(HOST, "ok: the ArkApi plugin host of another build ("), plugin_ok, *none_there,
          libraries, config_ok, problems(1)]),
        ("no version.dll", {HOST: REMOVED}, 1,
         [(HOST, "error: there is no version.dll here, so the server loads no plugins."),
          (HOST, "fix: install the ArkApi plugin host here, beside the server's "
                 "ShooterGameServer.exe, or run lendwatch doctor in that folder"),
          plugin_ok,
          (PLUGIN, f"note: the {n} functions it imports from version.dll are not checked: "
                   "there is no plugin host here to hold them against."),
          libraries, config_ok, problems(1)]),
        ("a folder named version.dll", {HOST: FOLDER}, 1,
         [(HOST, "error: is a folder, not a DLL."), host_fix, plugin_ok,
          (PLUGIN, "note: the"), libraries, config_ok, problems(1)]),
        ("a Linux library or program named version.dll", {HOST: files.elf}, 1,
         [(HOST, "error: cannot be read as a DLL: not a Windows DLL or program: it is a Linux "
                 "or Unix library or program (ELF)."), host_fix, plugin_ok,
          (PLUGIN, "note: the"), libraries, config_ok, problems(1)]),
        ("no Lendwatch.dll", {PLUGIN: REMOVED}, 1,
         [host_ok, (PLUGIN, "error: there is no Lendwatch.dll here."),
          (PLUGIN, "fix: unpack the release package into this folder: its ArkApi folder holds "
                   "ArkApi"), config_ok, problems(1)]),
        ("a text file named Lendwatch.dll", {PLUGIN: b"Lendwatch 1.0.0\r\n"}, 1,
         unreadable_plugin('not a Windows DLL or program: it does not start with "MZ".')),
        ("a Linux library named Lendwatch.dll", {PLUGIN: files.elf}, 1,
         unreadable_plugin("not a Windows DLL or program: it is a Linux or Unix library or "
                           "program (ELF).")),
        ("Lendwatch.dll cut to 600 bytes", {PLUGIN: truncated(files.plugin, 600)}, 1,
         unreadable_plugin("truncated: the file ends at byte 600, inside its ")),
        ("Lendwatch.dll cut to half its size", {PLUGIN: half(files.plugin)}, 1,
         unreadable_plugin(f"truncated: the file ends at byte "
                           f"{os.path.getsize(files.plugin) // 2}, inside its ")),
        ("the host as Lendwatch.dll", {PLUGIN: files.host}, 1,
         [host_ok, (PLUGIN, "ok: a 64-bit Windows DLL,"),
          (PLUGIN, "error: imports nothing from the plugin host's version.dll, so it is no "
                   "plugin of this host."), plugin_fix, libraries, config_ok, problems(1)]),
        ("a 32-bit Lendwatch.dll", {PLUGIN: files.plugin_32}, 1,
         [host_ok, (PLUGIN, f"error: {bits_32}"), plugin_fix, imports_ok, libraries, config_ok,
          problems(1)]),
        ("a 32-bit version.dll", {HOST: files.host_32}, 1,
         [(HOST, f"error: {bits_32}"), (HOST, "fix: install the ArkApi plugin host: its "
                                              "version.dll goes here, beside the server's"),
          plugin_ok, imports_ok, libraries, config_ok, problems(1)]),
        ("no config.json", {CONFIG: REMOVED}, 1,
         [host_ok, plugin_ok, imports_ok, libraries,
          (CONFIG, "error: there is no config.json beside Lendwatch.dll, so the plugin stops "
                   "at load (\"Load failed: Can't open config.json\")."),
          (CONFIG, "fix: copy the release package's config.json here"), problems(1)]),
        ("config.json with the template's key", {CONFIG: b'{"APIKey": "<your key>"}'}, 1,
         [host_ok, plugin_ok, imports_ok, libraries,
          (CONFIG, 'error: "APIKey" is still the placeholder "<your key>"'),
          (CONFIG, "fix: put your own key there"), problems(1)]),
    ]
    if files.wine_host:
        table.append(
            ("Wine's own version.dll", {HOST: files.wine_host}, 1,
             [(HOST, "error: is Windows' own version.dll, the library of file versions (it "
                     "exports GetFileVersionInfoW, VerQueryValueW, ...), not the ArkApi plugin "
                     "host, so the server loads no plugins."), host_fix,
              plugin_ok, *none_there, libraries, config_ok, problems(2)]))
    return table


def make_folder(folder, files, changes):
    """Lays out the good folder in `folder` (kept where it is there), then
    applies `changes`."""
    good = {HOST: files.host, PLUGIN: files.plugin, CONFIG: GOOD_CONFIG}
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


def check_lines(test, lines, expected, separator, on_windows, prefix=""):
    """Holds doctor's output lines against a case's, paths written with
    `separator` after `prefix`."""
    test.assertEqual(len(lines), len(expected), "\n".join(lines))
    for line, (path, text) in zip(lines, expected):
        if path is VERDICT:
            test.assertEqual(line, text)
            continue
        shown = prefix + path.replace("/", separator)
        if text == LIBRARIES:
            text = ("ok: the other libraries it imports are in the system folder (" if on_windows
                    else "note: the other libraries it imports (")
        test.assertTrue(line.startswith(f"{shown}: {text.split(': ')[0]}: "), (line, text))
        test.assertIn(text.replace("/", separator), line)
