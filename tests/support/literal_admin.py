"""An admin who carries out the tool's printed fixes to the letter: each fix
line is read in its fixed form, and its operation done with the paths and
texts it names, nothing more. A fix line in no known form fails the test
that reads it, unless it is marked as the admin's own ("yours to do: "),
which this admin leaves alone, as only the admin (the key, the host, which
folder) can do it. Used by the convergence tests on Linux and under Wine."""

import os
import re

OPENING, CLOSING = "\u2039", "\u203a"
YOURS = "yours to do: "
_QUOTED = f"{OPENING}([^{CLOSING}]*){CLOSING}"
_EDIT = re.compile(rf"line (\d+), column (\d+): (?:replace {_QUOTED} with {_QUOTED}|delete {_QUOTED})")
_EDITS = re.compile(rf"in (.+?), ((?:line \d+, column \d+: .*)+)$")
_RECODE = re.compile(r"re-encode (.+) from (UTF-16|Windows-\d+) to UTF-8$")
_MOVE = re.compile(r"(move|rename) (.+?) to ((?:[A-Za-z]:\\|/).+)$")


class Unreadable(Exception):
    """A fix line in no known form and not the admin's own."""


def unshown(text):
    """A line's text as it was before the tool's escaping, which writes each
    control character and each byte that is not UTF-8 as \\xhh."""
    raw = re.sub(rb"\\x([0-9a-f]{2})", lambda m: bytes([int(m.group(1), 16)]),
                 text.encode("utf-8", "surrogateescape"))
    return raw.decode("utf-8", "surrogateescape")


def fixes(lines):
    """The fix of each "PATH: fix: ..." line of `lines`, as
    ("yours", text), ("edits", file, [(line, column, old, new)]),
    ("recode", file, encoding) or ("move" / "rename", from, to). Raises
    Unreadable for a fix in no known form."""
    found = []
    for line in lines:
        _, marker, fix = line.partition(": fix: ")
        if not marker:
            continue
        fix = unshown(fix)
        if fix.startswith(YOURS):
            found.append(("yours", fix[len(YOURS):]))
        elif match := _EDITS.match(fix):
            found.append(("edits", match.group(1), _edits(match.group(2), fix)))
        elif match := _RECODE.match(fix):
            found.append(("recode", match.group(1), match.group(2)))
        elif match := _MOVE.match(fix):
            found.append((match.group(1), match.group(2), match.group(3)))
        else:
            raise Unreadable(line)
    return found


def _edits(text, fix):
    edits, at = [], 0
    for match in _EDIT.finditer(text):
        if match.start() != at:
            raise Unreadable(fix)
        old = match.group(3) if match.group(5) is None else match.group(5)
        new = match.group(4) if match.group(5) is None else ""
        edits.append((int(match.group(1)), int(match.group(2)), old, new))
        at = match.end() + 2  # past "; "
    if at - 2 != len(text):
        raise Unreadable(fix)
    return edits


def carry_out(fix):
    """Does what `fix`, one of fixes()'s, says; nothing for the admin's own.
    Raises AssertionError when the file does not hold what an edit names at
    its place: the fix says one thing and the file another."""
    kind = fix[0]
    if kind == "edits":
        _edit(fix[1], fix[2])
    elif kind == "recode":
        encoding = "utf-16" if fix[2] == "UTF-16" else fix[2].replace("Windows-", "cp")
        with open(fix[1], "rb") as file:
            text = file.read().decode(encoding)
        with open(fix[1], "wb") as file:
            file.write(text.encode("utf-8"))
    elif kind in ("move", "rename"):
        os.renames(fix[1], fix[2])


def _edit(path, edits):
    with open(path, "rb") as file:
        lines = file.read().decode("utf-8", "surrogateescape").split("\n")
    # From the last to the first, as an admin keeps the places named right.
    for number, column, old, new in sorted(edits, reverse=True):
        line = lines[number - 1]
        at = column - 1
        if line[at:at + len(old)] != old:
            raise AssertionError(f"{path}, line {number}, column {column} holds "
                                 f"{line[at:at + len(old)]!r}, not {old!r}")
        lines[number - 1] = line[:at] + new + line[at + len(old):]
    with open(path, "wb") as file:
        file.write("\n".join(lines).encode("utf-8", "surrogateescape"))


def admins_own_only(lines):
    """Whether every fix left in `lines` is the admin's own."""
    return all(fix[0] == "yours" for fix in fixes(lines))
