"""The PE reader (tools/pe, through pe-tables) against llvm-readobj on the
same files: the fixture DLLs and Wine's own DLLs give the same import and
export tables; those files cut short at several lengths, and damaged at the
places the reader follows, are errors wherever llvm-readobj finds one, and a
file cut short is an error every time."""

import os
import struct
import tempfile
import unittest

from programs import run

PE_TABLES = os.environ["LENDWATCH_PE_TABLES"]
READOBJ = os.environ["LLVM_READOBJ"]
FIXTURES = os.environ["LENDWATCH_FIXTURE_DLLS"]
WINE_DLLS = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"

WINE_DLLS_32 = "/usr/lib/x86_64-linux-gnu/wine/i386-windows"

# The fixture DLLs, 64-bit and 32-bit (each with one that imports by
# ordinal), and Wine's own: 64-bit ones and its one 32-bit DLL, zlib1.dll.
FIXTURE_NAMES = (("plugin", "Lendwatch.dll"), ("host", "version.dll"),
                 ("msvc-host", "version.dll"), ("ordinal", "ordinal.dll"))
FILES = [os.path.join(FIXTURES, *parts) for parts in FIXTURE_NAMES]
FILES += [os.path.join(FIXTURES, "i686", *parts) for parts in FIXTURE_NAMES]
FILES += [os.path.join(WINE_DLLS, name)
          for name in ("version.dll", "kernel32.dll", "winhttp.dll", "msvcrt.dll", "user32.dll")
          if os.path.exists(os.path.join(WINE_DLLS, name))]
FILES += [path for path in [os.path.join(WINE_DLLS_32, "zlib1.dll")] if os.path.exists(path)]

BY_ORDINAL = "(by ordinal)"
FORMS = {("i386", "32bit"): "32-bit x86, PE32", ("x86_64", "64bit"): "64-bit x86, PE32+"}


def ours(path):
    """(form, imports as [(library, [names, then one BY_ORDINAL for each
    import by ordinal])], sorted export names), or None for an error."""
    done = run([PE_TABLES, path])
    if done.returncode == 1 and done.stdout.startswith("error: "):
        return None
    if done.returncode != 0:
        raise AssertionError(f"pe-tables {path} ended with {done.returncode}: {done.stderr}")
    form, imports, exports = None, [], []
    for line in done.stdout.splitlines():
        if line.startswith("form "):
            form = line[len("form "):]
        elif line.startswith("import "):
            imports.append((line[len("import "):], []))
        elif line.startswith("  "):
            imports[-1][1].append(line[2:])
        elif line.startswith("export "):
            exports.append(line[len("export "):])
    return form, imports, sorted(exports)


def readobj(path):
    """The same from llvm-readobj's listing, or None when it finds an error.
    Its delay imports, which the reader does not read, are left out."""
    done = run([READOBJ, "--coff-imports", "--coff-exports", path], errors="replace")
    if done.returncode != 0 or "error" in done.stderr:
        return None
    arch, size, imports, exports, block = None, None, [], [], None
    ordinals = {}
    for line in done.stdout.splitlines():
        line = line.strip()
        if line.startswith("Arch: "):
            arch = line[len("Arch: "):]
        elif line.startswith("AddressSize: "):
            size = line[len("AddressSize: "):]
        elif line in ("Import {", "DelayImport {", "Export {"):
            block = line.split()[0]
        elif line == "}":
            block = None
        elif block == "Import" and line.startswith("Name: "):
            imports.append((line[len("Name: "):], []))
        elif block == "Import" and line.startswith("Symbol: "):
            name = line[len("Symbol: "):].rsplit(" (", 1)[0]
            if name:
                imports[-1][1].append(name)
            else:
                ordinals[len(imports) - 1] = ordinals.get(len(imports) - 1, 0) + 1
        elif block == "Export" and line.startswith("Name: ") and line != "Name:":
            exports.append(line[len("Name: "):])
    for library, count in ordinals.items():
        imports[library][1].extend([BY_ORDINAL] * count)
    return FORMS.get((arch, size), f"{arch}, {size}"), imports, sorted(exports)


def damaged(data):
    """(what, bytes) for the places the reader follows, each made to point
    where it must not."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    sections = optional + struct.unpack_from("<H", data, pe + 20)[0]

    def put(offset, fmt, value):
        changed = bytearray(data)
        struct.pack_into(fmt, changed, offset, value)
        return bytes(changed)

    import_rva = struct.unpack_from("<I", data, directories + 8)[0]
    cases = [
        ("PE header beyond the end", put(0x3C, "<I", len(data) + 16)),
        ("no PE signature", put(pe, "<I", 0x00004550 ^ 0xFF)),
        ("65535 sections", put(pe + 6, "<H", 0xFFFF)),
        ("a section's bytes beyond the end", put(sections + 20, "<I", len(data))),
        ("the import directory outside every section", put(directories + 8, "<I", 0x7FFFFFF0)),
        ("the export directory outside every section", put(directories, "<I", 0x7FFFFFF0)),
        ("the resource directory outside every section", put(directories + 16, "<I", 0x7FFFFFF0)),
        ("too many data directories", put(directories - 4, "<I", 0x1000)),
    ]
    if import_rva:
        # The first import descriptor's library name, then its lookup table.
        for section in range(struct.unpack_from("<H", data, pe + 6)[0]):
            at = sections + 40 * section
            address, raw_size, raw = struct.unpack_from("<III", data, at + 12)
            if address <= import_rva < address + raw_size:
                descriptor = raw + import_rva - address
                cases.append(("an imported library's name outside every section",
                              put(descriptor + 12, "<I", 0x7FFFFFF0)))
                cases.append(("an import lookup table outside every section",
                              put(descriptor, "<I", 0x7FFFFFF0)))
    return cases


def export_at_image_end(image_size):
    """A 64-bit DLL of one section, 0x200 bytes at RVA 0x1000, that exports
    "F": its export directory takes the section's last 40 bytes, and ends
    at RVA 0x1200; SizeOfImage is `image_size`."""
    data = bytearray(0x400)
    data[0:2] = b"MZ"
    pe = 0x40
    struct.pack_into("<I", data, 0x3C, pe)
    data[pe:pe + 4] = b"PE\0\0"
    # File header: AMD64, one section, a PE32+ optional header, a DLL.
    struct.pack_into("<HHIIIHH", data, pe + 4, 0x8664, 1, 0, 0, 0, 240, 0x2022)
    optional = pe + 24
    struct.pack_into("<H", data, optional, 0x20B)
    struct.pack_into("<II", data, optional + 56, image_size, 0x200)
    struct.pack_into("<I", data, optional + 108, 16)
    directory = 0x1200 - 40
    struct.pack_into("<II", data, optional + 112, directory, 40)
    sections = optional + 240
    data[sections:sections + 6] = b".edata"
    struct.pack_into("<IIII", data, sections + 8, 0x200, 0x1000, 0x200, 0x200)
    section = 0x200 - 0x1000  # file offset of an RVA in the section
    # The name "F", its pointer, the function's address, its ordinal, the
    # DLL's name; then the directory: ordinals from 1, one function of one
    # name.
    data[section + 0x1000:section + 0x1002] = b"F\0"
    struct.pack_into("<IIH", data, section + 0x1004, 0x1000, 0x1000, 0)
    data[section + 0x1010:section + 0x1016] = b"x.dll\0"
    struct.pack_into("<I", data, section + directory + 12, 0x1010)
    struct.pack_into("<IIIIII", data, section + directory + 16, 1, 1, 1, 0x1008, 0x1004, 0x100C)
    return bytes(data)


def temporary_folder(case):
    """A folder that goes with the test `case`."""
    folder = tempfile.TemporaryDirectory()
    case.addCleanup(folder.cleanup)
    return folder.name


def written(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as file:
        file.write(data)
    return path


def contents(path):
    with open(path, "rb") as file:
        return file.read()


# Three entries, which ctest runs side by side.
class WholeFiles(unittest.TestCase):
    def test_whole_files_give_the_same_tables(self):
        self.assertGreaterEqual(len(FILES), 3)
        for path in FILES:
            with self.subTest(path=path):
                listed = readobj(path)
                self.assertIsNotNone(listed, "llvm-readobj reads it")
                self.assertEqual(ours(path), listed)
                self.assertTrue(listed[1], "it imports something")

    def test_the_files_hold_both_forms_and_imports_by_ordinal(self):
        read = [ours(path) for path in FILES]
        self.assertEqual({form for form, _, _ in read}, set(FORMS.values()))
        for bits in ("32-bit", "64-bit"):
            with self.subTest(bits):
                self.assertTrue(any(form.startswith(bits) and BY_ORDINAL in names
                                    for form, imports, _ in read for _, names in imports))

    def test_linux_library_is_an_error(self):
        self.assertIsNone(ours(os.environ["LENDWATCH_PLUGIN_SO"]))


class FilesCutShort(unittest.TestCase):
    def setUp(self):
        self.folder = temporary_folder(self)

    def test_files_cut_short_are_errors(self):
        for path in FILES:
            data = contents(path)
            for size in sorted({0, 2, 64, 600, 3000, len(data) // 2, len(data) - 1}):
                with self.subTest(path=path, size=size):
                    cut = written(self.folder, "cut.dll", data[:size])
                    self.assertIsNone(ours(cut), "no table for a file cut short")


class DamagedFiles(unittest.TestCase):
    def setUp(self):
        self.folder = temporary_folder(self)

    def test_damaged_files_are_errors_where_readobj_finds_one(self):
        for path in FILES:
            for what, changed in damaged(contents(path)):
                with self.subTest(path=path, damage=what):
                    file = written(self.folder, "damaged.dll", changed)
                    listed, read = readobj(file), ours(file)
                    if listed is None:
                        self.assertIsNone(read, "llvm-readobj finds an error")
                    else:
                        self.assertIn(read, (None, listed))

    def test_tables_past_the_image_are_errors(self):
        # The last section moved to the top of the 4 GiB, the export
        # directory at RVA 0xFFFFFFF0 inside its bytes: 40 bytes from there
        # end past 2^32. And a SizeOfImage that ends within the headers,
        # below every table.
        for path in FILES:
            with open(path, "rb") as file:
                data = bytearray(file.read())
            pe = struct.unpack_from("<I", data, 0x3C)[0]
            optional = pe + 24
            magic = struct.unpack_from("<H", data, optional)[0]
            directories = optional + (112 if magic == 0x20B else 96)
            sections = optional + struct.unpack_from("<H", data, pe + 20)[0]
            count = struct.unpack_from("<H", data, pe + 6)[0]
            last = max(range(count),
                       key=lambda i: struct.unpack_from("<I", data, sections + 40 * i + 12)[0])
            raw_size = struct.unpack_from("<I", data, sections + 40 * last + 16)[0]
            top = bytearray(data)
            struct.pack_into("<I", top, sections + 40 * last + 12, 0xFFFFFFF0 + 40 - raw_size)
            struct.pack_into("<I", top, directories, 0xFFFFFFF0)
            small = bytearray(data)
            struct.pack_into("<I", small, optional + 56,
                             struct.unpack_from("<I", data, optional + 60)[0])
            for what, changed in (("a table past 4 GiB", top), ("SizeOfImage too small", small)):
                with self.subTest(path=path, damage=what):
                    self.assertIsNone(ours(written(self.folder, "damaged.dll", bytes(changed))))

    def test_a_table_may_end_where_the_image_ends(self):
        # The export directory's last byte is the image's last: read; one
        # byte less of image and it runs past the end.
        exact = written(self.folder, "exact.dll", export_at_image_end(0x1200))
        self.assertEqual(readobj(exact), ("64-bit x86, PE32+", [], ["F"]))
        self.assertEqual(ours(exact), readobj(exact))
        short = written(self.folder, "short.dll", export_at_image_end(0x11FF))
        self.assertIsNone(ours(short))


if __name__ == "__main__":
    unittest.main()
