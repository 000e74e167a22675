#!/usr/bin/env python3
"""Writes the release package's notices of other projects' code: for each
binary, the libraries it was built from, each with its licence, and then the
copyright file each Debian package that holds them installs
(/usr/share/doc/PACKAGE/copyright).

What a binary was built from is taken from the build itself: its link map
(ld -Map) names the objects and the members of static libraries it linked;
the compile command of each of its own objects (compile_commands.json), run
again as a dependency listing (-M), names the headers they were compiled
from. Every file outside the source and build folders is looked up in
Debian's package records (dpkg-query -S). A file of a package that LIBRARIES
does not know stops the build, naming it.

  notices.py --source-dir DIR --build-dir DIR --compile-commands FILE
             --binary NAME MAP [--binary NAME MAP ...] --output FILE
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import textwrap

# The libraries a binary may hold: (Debian package, the file names that tell
# the library apart within the package, or None for any file of it, the
# library, its licence). The first row that matches a file counts.
GCC_RUNTIME = "GPL-3.0-or-later with the GCC Runtime Library Exception"
MINGW_RUNTIME = ("ZPL-2.1, public domain and the other permissive licences its "
                 "copyright file lists")
LIBRARIES = [
    ("nlohmann-json3-dev", None, "nlohmann json", "MIT"),
    ("libspdlog-dev", None, "spdlog", "MIT"),
    ("libfmt-dev", None, "fmt", "MIT, with fmt's exception for object code"),
    ("libcli11-dev", None, "CLI11", "BSD-3-Clause"),
    ("libutfcpp-dev", None, "utfcpp", "BSL-1.0"),
    ("g++-mingw-w64-x86-64-posix", None, "libstdc++, GCC's C++ library", GCC_RUNTIME),
    ("gcc-mingw-w64-x86-64-posix", None, "libgcc, GCC's runtime library, and GCC's own headers",
     GCC_RUNTIME),
    ("mingw-w64-x86-64-dev", ("libwinpthread.a", "libpthread.a"),
     "winpthreads, mingw-w64's threads library", "MIT"),
    ("mingw-w64-x86-64-dev", None,
     "the mingw-w64 C runtime and the import libraries of Windows' own DLLs", MINGW_RUNTIME),
    ("mingw-w64-common", None, "the mingw-w64 headers of Windows and its C runtime",
     MINGW_RUNTIME),
]


def read_map(path):
    """(objects, archives) the link map names: the object files the linker
    loaded, and for each static library the members it took from it."""
    objects, archives = [], {}
    with open(path, encoding="utf-8", errors="replace") as file:
        lines = file.read().splitlines()
    in_members = False
    for line in lines:
        if line.startswith("Archive member included"):
            in_members = True
        elif line.startswith("Discarded input sections"):
            in_members = False
        elif in_members and line[:1] not in ("", " ") and line.endswith(")"):
            archive, member = line[:-1].split("(", 1)
            archives.setdefault(os.path.normpath(archive), set()).add(member)
        elif line.startswith("LOAD ") and not line.endswith(".a") and line != "LOAD dll stuff":
            objects.append(os.path.normpath(line[len("LOAD "):]))
    return objects, archives


def arguments_and_output(entry):
    """A compile command's arguments without its output, and its output (the
    object file's path)."""
    arguments = shlex.split(entry["command"])
    at = arguments.index("-o")
    output = os.path.normpath(os.path.join(entry["directory"], arguments[at + 1]))
    return arguments[:at] + arguments[at + 2:], output


def dependency_listing(entry):
    """The files a compile command reads: the command run again with -M, which
    lists them in place of compiling."""
    arguments, _ = arguments_and_output(entry)
    done = subprocess.run(arguments + ["-M"], cwd=entry["directory"], capture_output=True,
                          text=True)
    if done.returncode != 0:
        sys.exit(f"notices.py: listing the headers of {entry['file']} failed:\n{done.stderr}")
    words = done.stdout.replace("\\\n", " ").split()
    return [os.path.join(entry["directory"], word) for word in words[1:]]


def own_objects(objects, archives, build_dir, commands):
    """The compile commands of the build's own objects the map names:
    objects loaded by path, and members of the build's own static libraries,
    known by their file name."""
    # A resource script (the DLL's version resource) compiles into data, which
    # holds no library's code.
    commands = [entry for entry in commands if not entry["file"].endswith(".rc")]
    by_output = {arguments_and_output(entry)[1]: entry for entry in commands}
    by_name = {}
    for output, entry in by_output.items():
        by_name.setdefault(os.path.basename(output), []).append(entry)
    used = []
    for path in objects:
        path = os.path.normpath(os.path.join(build_dir, path))
        if path in by_output:
            used.append(by_output[path])
    for archive, members in archives.items():
        if os.path.realpath(os.path.join(build_dir, archive)).startswith(build_dir + os.sep):
            for member in members:
                used.extend(by_name.get(member, []))
    return used


def outside(paths, source_dir, build_dir):
    """The real paths of the files that are neither the project's nor the
    build's; a relative path is the build folder's."""
    found = set()
    for path in paths:
        real = os.path.realpath(os.path.join(build_dir, path))
        if not any(real.startswith(own + os.sep) for own in (source_dir, build_dir)):
            found.add(real)
    return found


def packages_of(paths):
    """{path: Debian package} for each file; stops the build for a file no
    package installed."""
    owner = {}
    done = subprocess.run(["dpkg-query", "-S", *sorted(paths)], capture_output=True, text=True)
    for line in done.stdout.splitlines():
        names, path = line.split(": ", 1)
        owner[path] = names.split(",")[0].split(":")[0]
    missing = sorted(set(paths) - set(owner))
    if missing:
        sys.exit("notices.py: no Debian package installed these files the build used, so "
                 "their licence is unknown:\n  " + "\n  ".join(missing))
    return owner


def library_of(package, path):
    for row in LIBRARIES:
        if row[0] == package and (row[1] is None or os.path.basename(path) in row[1]):
            return row
    sys.exit(f"notices.py: the build used {path} of the Debian package {package}, which "
             f"no library of packaging/notices.py names; add its row with its licence")


def version_of(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], check=True,
                          capture_output=True, text=True).stdout


def used_libraries(files):
    """{library row: {package: the package's files the binary used}}."""
    owner = packages_of(files)
    libraries = {}
    for path, package in owner.items():
        row = library_of(package, path)
        libraries.setdefault(row, {}).setdefault(package, set()).add(path)
    return libraries


def what_was_used(paths):
    """"headers", the static libraries and objects by name, or both."""
    linked = sorted({os.path.basename(p) for p in paths if p.endswith((".a", ".o"))})
    said = ["headers"] if len(linked) < len(paths) else []
    if linked:
        said.append("the static libraries and objects " + ", ".join(linked))
    return " and ".join(said)


def binary_section(name, libraries):
    lines = [f"{name} is built with code of:", ""]
    for row in sorted(libraries, key=LIBRARIES.index):
        _, _, library, licence = row
        lines += textwrap.wrap(f"{library}: {licence}", 78, initial_indent="  ",
                               subsequent_indent="    ")
        for package, paths in sorted(libraries[row].items()):
            lines += textwrap.wrap(f"from the Debian package {package} {version_of(package)}: "
                                   f"{what_was_used(paths)}", 78, initial_indent="    ",
                                   subsequent_indent="      ", break_on_hyphens=False)
    return lines + [""]


def copyright_texts(packages):
    """The copyright files of the packages, each text once, with the packages
    it belongs to."""
    texts = {}
    for package in sorted(packages):
        path = f"/usr/share/doc/{package}/copyright"
        with open(path, encoding="utf-8", errors="replace") as file:
            texts.setdefault(file.read(), []).append(package)
    lines = []
    for text, owners in texts.items():
        lines += ["=" * 78,
                  f"{', '.join(owners)}: /usr/share/doc/{owners[0]}/copyright",
                  "=" * 78, "", *text.rstrip("\n").splitlines(), ""]
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--compile-commands", required=True)
    parser.add_argument("--binary", nargs=2, action="append", metavar=("NAME", "MAP"),
                        required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    source_dir = os.path.realpath(args.source_dir)
    build_dir = os.path.realpath(args.build_dir)
    with open(args.compile_commands, encoding="utf-8") as file:
        commands = json.load(file)

    sections = []
    packages = set()
    for name, map_path in args.binary:
        objects, archives = read_map(map_path)
        compiled = own_objects(objects, archives, build_dir, commands)
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            headers = [path for listed in pool.map(dependency_listing, compiled)
                       for path in listed]
        files = outside(headers + objects + list(archives), source_dir, build_dir)
        libraries = used_libraries(files)
        packages.update(p for used in libraries.values() for p in used)
        sections += binary_section(name, libraries)

    lines = ["Lendwatch: the code of other projects in this package",
             "",
             "Lendwatch's own code is under the MIT licence (LICENSE.txt beside this file).",
             "Lendwatch.dll and lendwatch.exe also hold code of the libraries below, each",
             "under its own licence. The lists were taken from the build: the headers each",
             "binary was compiled from and the static libraries it was linked with, found",
             "in the Debian packages the build used; the copyright files of those packages",
             "follow in full.",
             "", *sections, *copyright_texts(packages)]
    with open(args.output, "w", encoding="utf-8", newline="\r\n") as file:
        file.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
