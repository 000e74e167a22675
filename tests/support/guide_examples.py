"""The admin guide's examples of the admin tool. Each is a code block of
docs/admin-guide.md whose first line is a prompt, the folder the command
runs in and the command as an admin types it, and whose other lines are what
the command prints there:

    C:\\ArkServer\\ShooterGame\\Binaries\\Win64> lendwatch doctor
    version.dll: ok: the ArkApi plugin host (25 exported functions).
    ...

FOLDERS says what each prompt's folder holds when the tests run the
example (a Folder): the release package unpacked, with changes as
doctor_cases.py writes them, and where in it the command runs. The tests
run every example there and compare what the tool prints, its output and
then its own error lines as a console shows them, with the block, the parts
that differ from machine to machine normalised (`normalised`);
`write_outputs` puts a run's output into the guide, for when the tool's
lines change on purpose. `unprompted_outputs` finds the blocks that show
the tool's lines without a prompt, which no test would run."""

import json
import os
import re

from doctor_cases import CONFIG, HOST, REMOVED, SERVER as SERVER_PROGRAM, TEMPLATE as TEMPLATE_PATH
from keys import KEY

# "FOLDER> lendwatch ARGUMENTS", the first line of an example.
PROMPT = re.compile(r"^(?P<folder>[A-Z]:\\[^>\n]*)> lendwatch(?P<arguments>( .*)?)$")
# A code block, indented as the list item it belongs to or not, of any
# language: its lines between the fences.
BLOCK = re.compile(r"^(?P<indent> *)```\w*\n(?P<lines>.*?)^(?P=indent)```$",
                   re.MULTILINE | re.DOTALL)
# A line as the tool prints it: an error of its own, doctor's first line and
# verdict, check-config's first line, a finding on a file.
PRINTED = re.compile(r"^(lendwatch: |Checking |Reading the plugin's config\.json, "
                     r"|\d+ problems? to fix|The plugin will load"
                     r"|\S.*: (ok|note|error|warning|fix): )")
# Windows' system folder, which each machine names as it was installed.
SYSTEM_FOLDER = re.compile(r"\([A-Za-z]:\\windows\\system32\)", re.IGNORECASE)

# The folder a server's admin unpacked the package into and set up.
SERVER = "C:\\ArkServer\\ShooterGame\\Binaries\\Win64"
# That of a server whose plugin host was built with MSVC.
MSVC_SERVER = "C:\\OtherServer\\ShooterGame\\Binaries\\Win64"
# That of a third server, whose whitelist holds a Steam ID in quotes.
QUOTED_SERVER = "D:\\Servers\\Island\\ShooterGame\\Binaries\\Win64"
# The folder Explorer's "Extract All" makes of the package in Downloads.
DOWNLOADED = "C:\\Users\\Admin\\Downloads\\Lendwatch-1.2.0-win64-mingw-host"
# An admin's own folder, which holds none of a server.
HOME = "C:\\Users\\Admin"
SET_UP_CONFIG = json.dumps({"APIKey": KEY, "Whitelist": [76561198000000001]}).encode()
QUOTED_CONFIG = json.dumps({"APIKey": KEY, "Whitelist": ["76561198000000001"]}).encode()

# A change that keeps the package's own file at that path.
TEMPLATE = object()
# The plugin's folder in the binaries folder.
PLUGIN_FOLDER = "ArkApi/Plugins/Lendwatch"


class Folder:
    """What an example's folder holds. The release package unpacked in a
    binaries folder, laid out as doctor_cases.make_folder lays out a good
    one, then `changes` ({path: source}; a text names a file of
    doctor_cases.Files, "msvc_host" the fixture host that exports MSVC's
    names; TEMPLATE puts the package's template there, doctor_cases.REMOVED removes
    it); the command runs in `run_in` there ("/" between names; the binaries
    folder itself when empty), so the prompt's folder ends in `run_in` and
    the binaries folder is what comes before it. With `server` False the
    command runs in an empty folder instead, with the package's lendwatch.exe
    from another."""

    def __init__(self, changes=None, run_in="", server=True):
        self.changes = changes or {}
        self.run_in = run_in
        self.server = server

    def binaries(self, prompt_folder):
        """The binaries folder as the prompt's folder shows it."""
        below = self.run_in.replace("/", "\\")
        if not below:
            return prompt_folder
        if not prompt_folder.endswith("\\" + below):
            raise ValueError(f"{prompt_folder} does not end in {below}")
        return prompt_folder[:-len(below) - 1]


# Each example's folder, by the example's prompt.
FOLDERS = {
    f"{SERVER}> lendwatch check-config ArkApi\\Plugins\\Lendwatch\\config.json":
        Folder({CONFIG: TEMPLATE}),
    f"{SERVER}> lendwatch check-config": Folder({CONFIG: SET_UP_CONFIG}),
    f"{HOME}> lendwatch check-config": Folder(server=False),
    f"{DOWNLOADED}> lendwatch ask 76561198000000001":
        Folder({HOST: REMOVED, SERVER_PROGRAM: REMOVED, CONFIG: TEMPLATE}),
    f"{SERVER}> lendwatch doctor": Folder({CONFIG: SET_UP_CONFIG}),
    f"{MSVC_SERVER}> lendwatch doctor": Folder({CONFIG: SET_UP_CONFIG, HOST: "msvc_host"}),
    f"{SERVER}\\ArkApi\\Plugins\\Lendwatch> lendwatch doctor":
        Folder({CONFIG: REMOVED}, run_in=PLUGIN_FOLDER),
    f"{DOWNLOADED}> lendwatch doctor":
        Folder({HOST: REMOVED, SERVER_PROGRAM: REMOVED, CONFIG: TEMPLATE}),
    f"{QUOTED_SERVER}> lendwatch doctor": Folder({CONFIG: QUOTED_CONFIG}),
}


def folder_changes(prompt, files, package):
    """The changes FOLDERS gives for `prompt`, each file by its path, the
    package unpacked in `package`."""
    changes = {}
    for path, source in FOLDERS[prompt].changes.items():
        if source is TEMPLATE:
            source = os.path.join(package, *TEMPLATE_PATH.split("/"))
        elif isinstance(source, str):
            source = getattr(files, source)
        changes[path] = source
    return changes


class Example:
    """One example: its prompt line, the folder and the arguments it gives,
    the lines shown, and where those lines lie in the guide's text."""

    def __init__(self, match):
        self.indent = match.group("indent")
        lines = [line.removeprefix(self.indent) for line in match.group("lines").splitlines()]
        prompt = PROMPT.match(lines[0])
        self.prompt = lines[0]
        self.folder = prompt.group("folder")
        self.arguments = words(prompt.group("arguments"))
        self.lines = lines[1:]
        first_line_end = match.group("lines").index("\n") + 1
        self.span = (match.start("lines") + first_line_end, match.end("lines"))


def words(command):
    """The arguments of a command line as Windows' programs split it: at
    blanks, but not inside double quotes."""
    return [quoted or bare for quoted, bare in re.findall(r'"([^"]*)"|(\S+)', command)]


def examples(text):
    """The examples of the guide's text, in order."""
    return [Example(match) for match in BLOCK.finditer(text)
            if PROMPT.match(match.group("lines").split("\n", 1)[0].strip())]


def unprompted_outputs(text):
    """The code blocks of the guide's text that show what the tool prints
    but have no prompt, so that no test runs them: each as its first line."""
    blocks = []
    for match in BLOCK.finditer(text):
        lines = [line.strip() for line in match.group("lines").splitlines()]
        if lines and not PROMPT.match(lines[0]) and any(map(PRINTED.match, lines)):
            blocks.append(lines[0])
    return blocks


def normalised(lines):
    """The lines with what differs from machine to machine made the same."""
    return [SYSTEM_FOLDER.sub("(<system folder>)", line) for line in lines]


def write_outputs(path, outputs):
    """Writes each example's output, {prompt: lines}, into the guide at
    `path` in place of the lines it shows."""
    with open(path, encoding="utf-8") as file:
        text = file.read()
    for example in reversed(examples(text)):
        if example.prompt in outputs:
            start, end = example.span
            shown = "".join(f"{example.indent}{line}\n" for line in outputs[example.prompt])
            text = text[:start] + shown + text[end:]
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
