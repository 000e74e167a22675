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
import re
import sys
import unittest
import zipfile

from doctor_cases import Files, make_folder
from guide_examples import FOLDERS, examples, folder_changes, normalised, write_outputs
from programs import run
from wine import module_wine_folder, wine_command

ARGS = None
WINE = None
# A line Wine itself writes to a program's errors: on making its prefix, or
# its debug channels' (0024:fixme:...).
WINE_LINE = re.compile(r"^(wine: |[0-9a-f]{4}:(fixme|err|warn|trace):)")


def setUpModule():
    global WINE
    WINE = module_wine_folder("lendwatch-guide-", "-k")


def unpacked(folder):
    with zipfile.ZipFile(ARGS.package) as package:
        package.extractall(folder)
    return folder


class GuideExamplesUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(ARGS.guide, encoding="utf-8") as file:
            cls.examples = examples(file.read())
        cls.package = unpacked(os.path.join(WINE.path, "package"))
        cls.files = Files(plugin=os.path.join(cls.package, "ArkApi", "Plugins", "Lendwatch",
                                              "Lendwatch.dll"),
                          version=None, host=ARGS.host,
                          msvc_host=os.path.join(ARGS.fixtures, "msvc-host", "version.dll"),
                          wine_host=None, elf=None, imports=None, plugin_32=None, host_32=None)

    def output(self, index, example):
        """What the example's command prints in its folder: the lines of its
        output, then those of its errors, as a console shows them, with the
        folder as the prompt names it; and its errors."""
        spec = FOLDERS[example.prompt]
        folder = os.path.join(WINE.path, f"example{index}")
        if spec.server:
            unpacked(folder)
            make_folder(folder, self.files, folder_changes(example.prompt, self.files,
                                                           self.package))
            tool = os.path.join(folder, "lendwatch.exe")
            binaries = spec.binaries(example.folder)
        else:
            os.makedirs(folder)
            tool = os.path.join(self.package, "lendwatch.exe")
            binaries = example.folder
        done = run(wine_command(ARGS.wine, tool, *example.arguments), env=WINE.env,
                   cwd=os.path.join(folder, *spec.run_in.split("/")), errors="replace")
        # The binaries folder (or the empty one) as Wine names it is the one
        # the prompt shows.
        laid_out = "Z:" + os.path.abspath(folder).replace("/", "\\")
        lines = done.stdout.splitlines() + [line for line in done.stderr.splitlines()
                                            if not WINE_LINE.match(line)]
        return [line.replace(laid_out, binaries) for line in lines], done.stderr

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
