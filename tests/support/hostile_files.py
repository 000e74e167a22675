"""Files made to hurt the admin tool: a DLL whose one name grows twice as
long with each nesting level once made readable, files that are not files
(a named pipe, links to endless devices), a file larger than any DLL, a
whitelist nested deeper than a recursive copy survives, and whitelists of
many quoted IDs or floating numbers. The e2e tests of check-config and
doctor run the tool over each and hold it to an end, a bounded number of
lines and lines of bounded, plain text."""

import json
import os
import struct

from keys import KEY

# The longest line the tool writes about a file: the path, the label and a
# finding shown at its bound (ShownText::kBound, 4096 bytes, and the cut's
# "... (N bytes in all)").
LONGEST_FINDING = 4096 + 64


def seq_id(number):
    """A mangled name's substitution number: S_ is the first, then S0_, S1_
    and on in base 36."""
    if number == 0:
        return "S_"
    digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    number -= 1
    text = ""
    while True:
        text = digits[number % 36] + text
        number //= 36
        if number == 0:
            return f"S{text}_"


def demangle_bomb(levels):
    """The mangled name of f(B<A, A>, B<B<A, A>, B<A, A> >, ...): each
    parameter is B of the one before it twice, written as a reference, so
    the name grows by a few bytes a level and its readable form doubles."""
    name = "_Z1f1BI1AS0_E"
    for level in range(1, levels):
        name += f"S_I{seq_id(level + 1)}{seq_id(level + 1)}E"
    return name


def pe_dll(exports=(), imports=()):
    """A 64-bit x86 DLL with one section that exports `exports` and imports
    `imports` from version.dll; nothing else in it is real."""
    section_rva, section_at, headers_size = 0x1000, 0x200, 0x200
    data = bytearray()

    def put(blob):
        at = len(data)
        data.extend(blob)
        while len(data) % 8:
            data.append(0)
        return section_rva + at

    def text(value):
        return put(value.encode() + b"\0")

    export_dir = import_dir = (0, 0)
    if exports:
        names = [text(name) for name in exports]
        dll_name = text("version.dll")
        functions = put(struct.pack(f"<{len(exports)}I", *([section_rva] * len(exports))))
        pointers = put(struct.pack(f"<{len(names)}I", *names))
        ordinals = put(struct.pack(f"<{len(names)}H", *range(len(names))))
        at = put(struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, dll_name, 1, len(exports),
                             len(names), functions, pointers, ordinals))
        export_dir = (at, 40)
    if imports:
        hints = [put(b"\0\0" + name.encode() + b"\0") for name in imports]
        lookup = put(struct.pack(f"<{len(hints) + 1}Q", *hints, 0))
        dll_name = text("version.dll")
        at = put(struct.pack("<IIIII", lookup, 0, 0, dll_name, lookup) + bytes(20))
        import_dir = (at, 40)
    size = max(len(data), 8)
    data.extend(bytes(-len(data) % 0x200))

    directories = [export_dir, import_dir] + [(0, 0)] * 14
    optional = bytearray(240)
    struct.pack_into("<H", optional, 0, 0x20B)             # PE32+
    struct.pack_into("<I", optional, 16, section_rva)       # entry point
    struct.pack_into("<Q", optional, 24, 0x180000000)       # image base
    struct.pack_into("<II", optional, 32, 0x1000, 0x200)    # alignments
    struct.pack_into("<H", optional, 48, 6)                 # subsystem version
    struct.pack_into("<II", optional, 56, section_rva + 0x1000 + size, headers_size)
    struct.pack_into("<H", optional, 68, 3)                 # console subsystem
    struct.pack_into("<I", optional, 108, len(directories))
    for index, (rva, length) in enumerate(directories):
        struct.pack_into("<II", optional, 112 + 8 * index, rva, length)
    section = struct.pack("<8sIIIIIIHHI", b".edata", size, section_rva, len(data),
                          section_at, 0, 0, 0, 0, 0x40000040)
    file_header = struct.pack("<HHIIIHH", 0x8664, 1, 0, 0, 0, len(optional), 0x2022)
    dos = bytearray(64)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 64)
    headers = bytes(dos) + b"PE\0\0" + file_header + bytes(optional) + section
    return headers + bytes(headers_size - len(headers)) + bytes(data)


def config(whitelist_json):
    """A config.json with the test key and a whitelist written as given."""
    return b'{"APIKey": "' + KEY.encode() + b'", "Whitelist": ' + whitelist_json + b"}"


def deep_whitelist(depth):
    return config(b"[" * depth + b"]" * depth)


def quoted_ids(count):
    return config(("[" + ", ".join(f'"{76561198000000000 + i}"' for i in range(count)) +
                   "]").encode())


def floats(count):
    return config(("[" + ", ".join(f"7.65612{i:05d}e16" for i in range(count)) + "]").encode())


def make(path, source):
    """Writes `source` at `path`: bytes as they are, ("fifo",) a named pipe,
    ("link", target) a link, ("sparse", size, head) a file of `size` bytes
    that holds `head` and then nothing on disk."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.lexists(path):
        os.remove(path)
    if isinstance(source, bytes):
        with open(path, "wb") as file:
            file.write(source)
    elif source[0] == "fifo":
        os.mkfifo(path)
    elif source[0] == "link":
        os.symlink(source[1], path)
    else:
        _, size, head = source
        with open(path, "wb") as file:
            file.write(head)
            file.truncate(size)


def check_lines(test, lines, most):
    """Each line bounded and plain text, and at most `most` of them."""
    test.assertLessEqual(len(lines), most, lines[:10])
    for line in lines:
        test.assertLessEqual(len(line.encode()), LONGEST_FINDING, line[:200])
        test.assertFalse(any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F for c in line), line[:200])


# Past the largest files the tool reads: a DLL of 16 MiB, a config file of
# 2 MiB. Sparse, so that crossing the limit costs no disk.
DLL_LIMIT = 16 << 20
CONFIG_LIMIT = 2 << 20

# check-config over hostile files: (name, the file, exit code, most lines,
# a part of the first line (stderr for exit 2, else stdout)).
CHECK_CONFIG_CASES = [
    ("a named pipe", ("fifo",), 2, 1, "is a named pipe, not a config file"),
    ("a link to /dev/zero", ("link", "/dev/zero"), 2, 1, "is a device, not a config file"),
    ("a link to /dev/urandom", ("link", "/dev/urandom"), 2, 1, "is a device, not a config file"),
    ("a file past the limit", ("sparse", CONFIG_LIMIT + 1, b'{"APIKey": "'), 2, 1,
     f"is {CONFIG_LIMIT + 1} bytes, more than a config file holds"),
    ("a file of exactly the limit", config(b"[]").ljust(CONFIG_LIMIT), 0, 1,
     "note: 0 Steam IDs are whitelisted."),
    # Five of a kind listed, each with its fix, then one line counting the
    # others, and the count of IDs.
    ("10,000 quoted IDs", quoted_ids(10000), 1, 12, "is a string"),
    ("10,000 floating numbers", floats(10000), 1, 12, "is a floating number"),
    ("1,000 keys the plugin never reads",
     ("{" + ", ".join(f'"Key{i}": {i}' for i in range(1000)) + "}").encode(), 1, 20,
     '"APIKey" is missing'),
]

# How many of a kind's findings are counted in one line.
COUNTED = {"10,000 quoted IDs": "9995 more whitelist entries are strings",
           "10,000 floating numbers": "9995 more whitelist entries are floating numbers",
           "1,000 keys the plugin never reads": "995 more keys are never read by the plugin"}

HOST = "version.dll"
PLUGIN = "ArkApi/Plugins/Lendwatch/Lendwatch.dll"
CONFIG = "ArkApi/Plugins/Lendwatch/config.json"

# doctor over folders with one hostile file: (name, {path: the file}, a
# part of a line doctor must print). Each such folder has a problem: exit 1.
DOCTOR_CASES = [
    ("a host exporting a name that doubles with each of 35 levels when made readable",
     {HOST: pe_dll(exports=[demangle_bomb(35)])}, "(1 exported: f)"),
    ("a plugin importing a name that doubles with each of 35 levels when made readable",
     {PLUGIN: pe_dll(imports=[demangle_bomb(35)])}, "version.dll is there: f."),
    ("a named pipe as version.dll", {HOST: ("fifo",)}, "error: is a named pipe, not a DLL."),
    ("a named pipe as config.json", {CONFIG: ("fifo",)},
     "error: is a named pipe, not a config file."),
    ("version.dll a link to /dev/zero", {HOST: ("link", "/dev/zero")},
     "error: is a device, not a DLL."),
    ("config.json a link to /dev/urandom", {CONFIG: ("link", "/dev/urandom")},
     "error: is a device, not a config file."),
    ("version.dll past the limit, with a DLL's header",
     {HOST: ("sparse", DLL_LIMIT + 1, pe_dll(exports=["_ZN6ArkApi8GetHooksEv"]))},
     f"error: is {DLL_LIMIT + 1} bytes, more than a DLL holds (at most 16 MiB are read)."),
]
