#!/usr/bin/env python3
"""Packs a folder into a zip that the same files always give byte for byte:
its folders and files in sorted order, each entry dated TIME (seconds since
1970, UTC), with no owner, no permissions and no other extra field, and
compressed with deflate at level 9.

  pack.py --time SECONDS FOLDER ZIP
"""

import argparse
import os
import time
import zipfile

# MS-DOS attributes: a folder, and a file that may be changed.
FOLDER, ARCHIVE = 0x10, 0x20


def entries(folder):
    """The zip names of the folder's folders (ending in "/") and files, sorted."""
    names = []
    for parent, folders, files in os.walk(folder):
        relative = os.path.relpath(parent, folder)
        prefix = "" if relative == "." else relative.replace(os.sep, "/") + "/"
        names += [prefix + name + "/" for name in folders]
        names += [prefix + name for name in files]
    return sorted(names)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--time", type=int, required=True)
    parser.add_argument("folder")
    parser.add_argument("zip")
    args = parser.parse_args()
    # Zip times are local times of 2 s steps from 1980 on; the package's are UTC.
    date_time = time.gmtime(max(args.time, 315532800))[:6]
    with zipfile.ZipFile(args.zip, "w") as package:
        for name in entries(args.folder):
            entry = zipfile.ZipInfo(name, date_time)
            entry.create_system = 0
            if name.endswith("/"):
                entry.external_attr = FOLDER
                package.writestr(entry, b"")
                continue
            entry.external_attr = ARCHIVE
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(args.folder, name), "rb") as file:
                package.writestr(entry, file.read(), compresslevel=9)


if __name__ == "__main__":
    main()
