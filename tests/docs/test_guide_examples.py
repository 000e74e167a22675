#!/usr/bin/env python3
"""The admin guide's examples of the admin tool (tests/support/guide_examples.py)
that the Linux build's lendwatch prints as lendwatch.exe does, run and
compared with the guide: check-config on the package's template, in a
server folder, each path the guide writes with "\\" given, and shown, with
"/". Every example's folder is said in FOLDERS; the Windows build runs
them all with the package's lendwatch.exe under Wine
(tests/windows/guide_examples_under_wine.py).

The environment names the programs and files: LENDWATCH_TOOL,
LENDWATCH_ADMIN_GUIDE (docs/admin-guide.md) and LENDWATCH_TEMPLATE
(packaging/config.json)."""

import os
import shutil
import tempfile
import unittest

from doctor_cases import CONFIG
from guide_examples import FOLDERS, examples, normalised
from lendwatch_testing import run

TOOL = os.environ["LENDWATCH_TOOL"]
GUIDE = os.environ["LENDWATCH_ADMIN_GUIDE"]
TEMPLATE = os.environ["LENDWATCH_TEMPLATE"]
# The commands whose lines are the same on Linux and Windows but for "/".
ALIKE = {"check-config"}


def shown_examples():
    with open(GUIDE, encoding="utf-8") as file:
        return examples(file.read())


class GuideExamples(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lendwatch-guide-")
        self.addCleanup(shutil.rmtree, self.dir)

    def test_every_example_has_its_folder(self):
        shown = [example.prompt for example in shown_examples()]
        self.assertTrue(shown, f"{GUIDE} shows no example")
        self.assertEqual([prompt for prompt in shown if prompt not in FOLDERS], [])

    def test_check_config_examples_are_what_the_tool_prints(self):
        alike = [example for example in shown_examples() if example.arguments[0] in ALIKE]
        self.assertTrue(alike)
        config = os.path.join(self.dir, *CONFIG.split("/"))
        os.makedirs(os.path.dirname(config))
        shutil.copyfile(TEMPLATE, config)
        for example in alike:
            with self.subTest(example.prompt):
                given = {argument.replace("\\", "/"): argument for argument in example.arguments}
                done = run([TOOL, *given], cwd=self.dir)
                printed = done.stdout.splitlines()
                for linux, windows in given.items():
                    printed = [line.replace(linux, windows) for line in printed]
                self.assertEqual(normalised(printed), normalised(example.lines), done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
