#!/usr/bin/env python3
"""Runs each example of the admin guide (docs/admin-guide.md; see
tests/support/guide_examples.py) with the release package's lendwatch.exe
under Wine, in a throw-away prefix, in a server folder unpacked from the
package over the substitute host, and compares what it prints with the
guide's block. With --write-guide it writes what the runs printed into the
guide instead, for when the tool's lines change on purpose.

The options come first; what follows them goes to unittest (-k PATTERN, ...).
"""

import argparse
import os
import sys
import unittest
import zipfile

from doctor_cases import Files, make_folder
from guide_examples import FOLDERS, examples, folder_changes, normalised, write_outputs
from lendwatch_testing import WineFolder, run, wine_command

ARGS = None
WINE = None


def setUpModule():
    global WINE
    WINE = WineFolder("lendwatch-guide-")


def tearDownModule():
    WINE.remove("-k")


def unpacked(name):
    folder = os.path.join(WINE.path, name)
    with zipfile.ZipFile(ARGS.package) as package:
        package.extractall(folder)
    return folder


class GuideExamplesUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(ARGS.guide, encoding="utf-8") as file:
            cls.examples = examples(file.read())
        cls.package = unpacked("package")
        cls.files = Files(plugin=os.path.join(cls.package, "ArkApi", "Plugins", "Lendwatch",
                                              "Lendwatch.dll"),
                          version=None, host=ARGS.host,
                          msvc_host=os.path.join(ARGS.fixtures, "msvc-host", "version.dll"),
                          wine_host=None, elf=None, imports=None, plugin_32=None, host_32=None)

    def output(self, index, example):
        folder = unpacked(f"example{index}")
        make_folder(folder, self.files, folder_changes(example.prompt, self.files, self.package))
        done = run(wine_command(ARGS.wine, os.path.join(folder, "lendwatch.exe"),
                                *example.arguments),
                   env=WINE.env, cwd=folder, errors="replace")
        # The folder the example ran in, as Wine names it, is the one its
        # prompt shows.
        ran_in = "Z:" + os.path.abspath(folder).replace("/", "\\")
        return done.stdout.replace(ran_in, example.folder).splitlines(), done.stderr

    def test_each_example_is_what_the_tool_prints(self):
        self.assertTrue(self.examples, f"{ARGS.guide} shows no example")
        outputs = {}
        for index, example in enumerate(self.examples):
            with self.subTest(example.prompt):
                self.assertIn(example.prompt, FOLDERS,
                              "say in FOLDERS of tests/support/guide_examples.py what the "
                              "example's folder holds")
                outputs[example.prompt], errors = self.output(index, example)
                if not ARGS.write_guide:
                    self.assertEqual(normalised(outputs[example.prompt]),
                                     normalised(example.lines), errors)
        if ARGS.write_guide:
            write_outputs(ARGS.guide, outputs)

    def test_each_folder_is_that_of_an_example(self):
        shown = [example.prompt for example in self.examples]
        self.assertEqual([prompt for prompt in FOLDERS if prompt not in shown], [])


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--package", required=True, help="the release zip")
    parser.add_argument("--host", required=True, help="the substitute host's version.dll")
    parser.add_argument("--fixtures", required=True, help="the fixture DLLs' folder")
    parser.add_argument("--guide", required=True, help="docs/admin-guide.md")
    parser.add_argument("--write-guide", action="store_true",
                        help="write what the examples print into the guide")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
