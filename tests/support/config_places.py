"""The places in and around a server that `lendwatch check-config` and
`lendwatch ask` are run from without a config.json given, shared by the
Linux tests (tests/e2e/test_check_config.py, test_ask.py) and the Wine test
(tests/windows/admin_tool_under_wine.py): each lays out a case's folder and
says where the tool runs in it, and either which config.json it reads, said
by its full path in the first line, and how the lines after it name the
file, or the words of its one line on stderr (exit 2) when it takes none."""

import json
import os

from doctor_cases import BINARIES, CONFIG, HOST, PLUGIN, SERVER, UNPACKED
from keys import KEY
from standin import NOT_LENT

# The Steam ID on the whitelist of the config.json to be read: check-config
# counts one, and ask, asking for it, says it is whitelisted.
WHITELISTED = NOT_LENT[0]
READ = json.dumps({"APIKey": KEY, "Whitelist": [WHITELISTED]}).encode()
# A config.json that lies where the tool must not take it from.
ELSEWHERE = json.dumps({"APIKey": KEY}).encode()
# In the texts, the full path of the case's folder, as the tool writes it.
CASE = "{case}"
SERVER_FILES = {f"{BINARIES}/{HOST}": b"MZ", f"{BINARIES}/{SERVER}": b"MZ",
                f"{BINARIES}/{PLUGIN}": b"MZ", f"{BINARIES}/{CONFIG}": READ}
# The full path of the binaries folder's config.json.
SERVER_CONFIG = f"{CASE}/{BINARIES}/{CONFIG}"
FOUND_NONE = (f"found no server's binaries folder from {CASE}: it holds neither {SERVER} nor "
              f"{HOST}, nor does a {BINARIES} in it, and it is not the plugin's folder "
              "ArkApi/Plugins/Lendwatch or one above it")
TEMPLATE = ("is the release package unpacked, not a server's binaries folder, and its "
            "config.template.json is a template the plugin never reads")


class Place:
    """A case's folder made of `files` ({path: bytes}), the tool run in
    `run_in` there. `reads`: the config.json's full path said in the first
    line, `named`: how the lines after it name it; or `refused`: why the
    one line on stderr says it takes none."""

    def __init__(self, name, files, run_in, named=SERVER_CONFIG, refused=None):
        self.name = name
        self.files = files
        self.run_in = run_in
        self.reads = None if refused else SERVER_CONFIG
        self.named = None if refused else named
        self.refused = refused
        self.missing = f"{BINARIES}/{CONFIG}" not in files

    def first_line(self):
        return f"Reading the plugin's config.json, {self.reads}."


def without(files, removed):
    return {path: source for path, source in files.items() if path != removed}


PLACES = [
    Place("the binaries folder", SERVER_FILES, BINARIES, named=CONFIG),
    Place("the plugin's folder", SERVER_FILES, f"{BINARIES}/ArkApi/Plugins/Lendwatch"),
    Place("the ArkApi folder", SERVER_FILES, f"{BINARIES}/ArkApi"),
    Place("the server's folder, which holds a config.json of its own",
          {**SERVER_FILES, "config.json": ELSEWHERE}, ""),
    # Found where the plugin reads it, it is not there: the lines name it.
    Place("the binaries folder without config.json",
          without(SERVER_FILES, f"{BINARIES}/{CONFIG}"), BINARIES, named=CONFIG),
    Place("the release package unpacked",
          {f"{UNPACKED}/{PLUGIN}": b"MZ", f"{UNPACKED}/{CONFIG}": ELSEWHERE}, UNPACKED,
          refused=f"{CASE}/{UNPACKED} {TEMPLATE}"),
    Place("the release package unpacked in the server's binaries folder",
          {**SERVER_FILES, f"{BINARIES}/{UNPACKED}/{PLUGIN}": b"MZ",
           f"{BINARIES}/{UNPACKED}/{CONFIG}": ELSEWHERE}, f"{BINARIES}/{UNPACKED}",
          refused=f"{CASE}/{BINARIES}/{UNPACKED} {TEMPLATE}; the server's is {SERVER_CONFIG}"),
    # Without the server's program or its host, the plugin's folder below
    # is no more than a folder of that name.
    Place("a folder that holds none of the server", {CONFIG: ELSEWHERE, "config.json": ELSEWHERE},
          "", refused=FOUND_NONE),
]


def make_place(folder, place):
    """Lays out `place` in `folder`, a new one; returns the folder to run in."""
    for path, source in place.files.items():
        target = os.path.join(folder, *path.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as file:
            file.write(source)
    run_in = os.path.join(folder, *place.run_in.split("/"))
    os.makedirs(run_in, exist_ok=True)
    return run_in


def filled(text, folder, shown, separator):
    """`text` with its paths written with `separator` and CASE as `shown`
    writes `folder`."""
    return text.replace("/", separator).replace(CASE, shown(folder))


def check_found(test, place, folder, shown, separator, code, lines, errors, rest):
    """Holds what the tool gave run in `place`, laid out in `folder`: the
    first line naming the file it reads, then, when the file is there, the
    lines `rest` gives for the name it goes by (exit `code`); when it is
    not, one line on stderr naming it (exit 2)."""
    test.assertEqual(lines[:1], [filled(place.first_line(), folder, shown, separator)], errors)
    named = filled(place.named, folder, shown, separator)
    if place.missing:
        test.assertEqual((code, lines[1:], errors),
                         (2, [], f"lendwatch: {named}: there is no such file\n"))
        return
    test.assertEqual((code, lines[1:]), (0, rest(named)), errors)


def check_refused(test, place, folder, shown, separator, code, lines, errors, usage):
    """Holds what the tool gave run in `place`, where it takes no file: exit
    2, nothing on stdout, and one line on stderr saying where it looked and
    what to give: `usage`, the command that names a file."""
    refused = filled(place.refused, folder, shown, separator)
    test.assertEqual((code, lines, errors), (2, [], (
        f"lendwatch: {refused}; run lendwatch in the server's binaries folder, or give the "
        f"file's path: {usage}\n")))
