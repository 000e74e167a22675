#!/usr/bin/env python3
"""Checks the notices the release package ships (THIRD-PARTY-NOTICES.txt)
against what the build used, found here another way than the build found
it: the objects of each binary from ninja's build graph (ninja -t inputs),
the headers each was compiled from from ninja's record of the compiler's
dependency files (ninja -t deps), and the static libraries from the
binary's link map. Every Debian package that holds one of those files must
be named in the binary's section, with each static library by its name,
and the package's copyright file must be there in full.

  check_notices.py --ninja NINJA --build-dir DIR --package ZIP
                   --binary NAME TARGET MAP [--binary ...]

The options come first; what follows them goes to unittest (-k PATTERN, ...).
"""

import argparse
import os
import subprocess
import sys
import unittest
import zipfile

NOTICES = "ArkApi/Plugins/Lendwatch/THIRD-PARTY-NOTICES.txt"

ARGS = None


def ninja(*arguments):
    return subprocess.run([ARGS.ninja, "-C", ARGS.build_dir, "-t", *arguments], check=True,
                          capture_output=True, text=True).stdout


def objects_of(target):
    return [path for path in ninja("inputs", target).splitlines()
            if path.endswith((".obj", ".o"))]


def headers_of(objects):
    """The files ninja recorded for the objects: the lines of `ninja -t deps`
    below each object's own line."""
    return [line.strip() for line in ninja("deps", *objects).splitlines()
            if line.startswith(" ") and line.strip()]


def static_libraries(map_path):
    """The static libraries and start-up objects the link map shows the
    linker took something from."""
    with open(map_path, encoding="utf-8", errors="replace") as file:
        lines = file.read().splitlines()
    members = lines[:lines.index("Discarded input sections")]
    found = {line.split("(", 1)[0] for line in members if "(" in line and line[:1] == "/"}
    found |= {line[len("LOAD "):] for line in lines
              if line.startswith("LOAD /") and line.endswith(".o")}
    return {os.path.realpath(path) for path in found}


def owners(paths):
    """{package: its files among `paths`} for the files outside the project
    and the build."""
    own = tuple(os.path.realpath(d) + os.sep for d in (ARGS.source_dir, ARGS.build_dir))
    real = {os.path.realpath(os.path.join(ARGS.build_dir, path)) for path in paths}
    outside = sorted(path for path in real if not path.startswith(own))
    listed = subprocess.run(["dpkg-query", "-S", *outside], capture_output=True,
                            text=True).stdout
    found = {}
    for line in listed.splitlines():
        packages, path = line.split(": ", 1)
        found.setdefault(packages.split(",")[0].split(":")[0], set()).add(path)
    return found


def section(notices, name):
    """The part of the notices about binary `name`, up to the next one."""
    start = notices.index(f"\n{name} is built with code of:")
    end = notices.find(" is built with code of:", start + len(name) + 2)
    end = notices.find("\n=====", start) if end == -1 else end
    return notices[start:end]


def missing(notices, binary):
    """What the notices leave out of the binary's section: "package" or
    "package: library file"."""
    name, target, map_path = binary
    used = owners(headers_of(objects_of(target)) + sorted(static_libraries(map_path)))
    told = " ".join(section(notices, name).split())
    left_out = []
    for package, paths in sorted(used.items()):
        if f"Debian package {package} " not in told:
            left_out.append(package)
        left_out += [f"{package}: {os.path.basename(p)}" for p in sorted(paths)
                     if p.endswith((".a", ".o")) and os.path.basename(p) not in told]
    return used, left_out


class Notices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with zipfile.ZipFile(ARGS.package) as package:
            cls.notices = package.read(NOTICES).decode("utf-8").replace("\r\n", "\n")

    def test_each_binary_names_every_library_it_was_built_with(self):
        for binary in ARGS.binary:
            with self.subTest(binary[0]):
                used, left_out = missing(self.notices, binary)
                self.assertIn("libcli11-dev" if binary[0] == "lendwatch.exe"
                              else "nlohmann-json3-dev", used, "the build's record is read")
                self.assertEqual(left_out, [])

    def test_every_copyright_file_is_shipped_in_full(self):
        packages = set()
        for binary in ARGS.binary:
            packages |= set(missing(self.notices, binary)[0])
        for package in sorted(packages):
            with self.subTest(package):
                with open(f"/usr/share/doc/{package}/copyright", encoding="utf-8",
                          errors="replace") as file:
                    self.assertIn(file.read().strip(), self.notices)

    def test_a_library_left_out_is_found(self):
        # The check itself: notices without CLI11, and without the name of a
        # static library, fail for the admin tool.
        tool = next(b for b in ARGS.binary if b[0] == "lendwatch.exe")
        without = "\n".join(line for line in self.notices.split("\n")
                            if "libcli11-dev" not in line)
        self.assertIn("libcli11-dev", missing(without, tool)[1])
        without = self.notices.replace("libmingwex.a", "")
        self.assertIn("mingw-w64-x86-64-dev: libmingwex.a", missing(without, tool)[1])


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("--ninja", "--source-dir", "--build-dir", "--package"):
        parser.add_argument(option, required=True)
    parser.add_argument("--binary", nargs=3, action="append", required=True,
                        metavar=("NAME", "TARGET", "MAP"))
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
