#!/usr/bin/env python3
"""The admin guide's examples of the admin tool (tests/support/guide_examples.py)
that the Linux build's lendwatch prints as lendwatch.exe does, run and
compared with the guide: check-config on the package's template, in a
server folder, each path the guide writes with "\\" given, and shown, with
"/". Every example's folder is said in FOLDERS, and every block of the
guide that shows the tool's lines is an example, with its prompt; the
Windows build runs them all with the package's lendwatch.exe under Wine
(tests/windows/guide_examples_under_wine.py).

The environment names the programs and files: LENDWATCH_TOOL,
LENDWATCH_ADMIN_GUIDE (docs/admin-guide.md) and LENDWATCH_TEMPLATE
(packaging/config.json)."""

import os
import shutil
import tempfile
import unittest

from doctor_cases import CONFIG
from guide_examples import FOLDERS, examples, normalised, unprompted_outputs
from programs import run

TOOL = os.environ["LENDWATCH_TOOL"]
GUIDE = os.environ["LENDWATCH_ADMIN_GUIDE"]
TEMPLATE = os.environ["LENDWATCH_TEMPLATE"]
# The commands whose lines are the same on Linux and Windows but for "/".
ALIKE = {"check-config"}


def guide_text():
    with open(GUIDE, encoding="utf-8") as file:
        return file.read()


def shown_examples():
    return examples(guide_text())


class GuideExamples(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lendwatch-guide-")
        self.addCleanup(shutil.rmtree, self.dir)

    def test_every_example_has_its_folder(self):
        shown = [example.prompt for example in shown_examples()]
        self.assertTrue(shown, f"{GUIDE} shows no example")
        self.assertEqual([prompt for prompt in shown if prompt not in FOLDERS], [])

    def test_every_output_shown_is_an_example(self):
        # A block of the tool's lines without the prompt it was run at is
        # run by no test.
        self.assertEqual(unprompted_outputs(guide_text()), [])

    def test_a_block_of_the_tools_lines_without_a_prompt_is_found(self):
        examples_shown = {
            "doctor's lines": "```\nChecking the server's binaries folder C:\\S.\n"
                              "version.dll: ok: the ArkApi plugin host (26 exported functions).\n"
                              "```\n",
            "an excerpt of findings": "  ```\n  config.json: error: whitelist entry 1 is a "
                                      "string.\n  config.json: fix: write 1.\n  ```\n",
            "the tool's error": "```\nlendwatch: found no server's binaries folder from "
                                "C:\\U\n```\n",
            "a verdict alone": "```\n1 problem to fix: until then ...\n```\n",
        }
        not_outputs = {
            "an example": "```\nC:\\S> lendwatch doctor\nChecking C:\\S.\n```\n",
            "commands to type": "```\ncd C:\\S\nlendwatch check-config\n```\n",
            "a usage": "```\nlendwatch doctor [FOLDER] [--ask STEAMID]\n```\n",
            "the package's layout": "```\nlendwatch.exe                            the admin "
                                    "tool\n```\n",
            "a config": "```json\n{\n  \"APIKey\": \"KEY\"\n}\n```\n",
        }
        for name, block in examples_shown.items():
            with self.subTest(name):
                self.assertEqual(unprompted_outputs(f"Text.\n\n{block}\nMore.\n"),
                                 [block.split("\n")[1].strip()])
        for name, block in not_outputs.items():
            with self.subTest(name):
                self.assertEqual(unprompted_outputs(f"Text.\n\n{block}\nMore.\n"), [])

    def test_check_config_examples_are_what_the_tool_prints(self):
        # One that names no file reads the server's and names the folder it
        # ran in by its full path: the Wine test runs it in a server's folder.
        alike = [example for example in shown_examples()
                 if example.arguments[0] in ALIKE and len(example.arguments) > 1]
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
