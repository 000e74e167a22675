"""Texts from outside that would break a line of the admin tool if printed
as they are, and the check that every line it printed shows them escaped:
one line each, no character that controls a terminal or reorders a line,
well-formed UTF-8, and bounded. Shared by the Linux and the Wine tests."""

import re

# Raw control characters, bidirectional controls and the byte-order mark,
# each as a name may hold it, with a word around it so that the name is
# never only the character.
HOSTILE = {
    "line feed": "a\nFAKE: not lent",
    "escape sequence": "clear\x1b[2J",
    "carriage return": "over\rwrite",
    "tab": "tab\there",
    "bell": "bell\x07",
    "delete": "del\x7f",
    "right-to-left override": "evil\u202etxt.exe",
    "isolate": "iso\u2066late",
    "byte-order mark": "bom\ufeffmark",
    "C1 control": "next\u0085line",
}
# Control characters Windows takes in no file name.
WINDOWS_NAMEABLE = {name: text for name, text in HOSTILE.items()
                    if not any(ord(c) < 0x20 or c in "\x7f" for c in text)}
# A byte that is not UTF-8, in a Linux file name.
NOT_UTF8 = b"bad\xffbyte"

# What must never stand raw in a line: C0 (a line's own end aside), DEL and
# C1 controls, the line and paragraph separators, the bidirectional marks,
# embeddings, overrides and isolates, and the byte-order mark.
_UNESCAPED = re.compile("[\x00-\x09\x0b-\x1f\x7f-\x9f\u2028\u2029\u061c\u200e\u200f"
                        "\u202a-\u202e\u2066-\u2069\ufeff]")

# The longest line any case here makes: a path of the test's folder with
# an escaped name, or a cut argument, and the words around them.
LONGEST_LINE = 1000


def check_shown(test, output, line_count=None):
    """Every line of `output`, bytes, is well-formed UTF-8, holds no raw
    control or reordering character and is at most LONGEST_LINE bytes; with
    `line_count`, there are that many lines."""
    # Raises on a byte that is not UTF-8; Windows ends a line with CR LF.
    text = output.decode("utf-8").replace("\r\n", "\n")
    lines = text.splitlines()
    test.assertIsNone(_UNESCAPED.search(text.replace("\n", "")), text)
    for line in lines:
        test.assertLessEqual(len(line.encode()), LONGEST_LINE, line)
        test.assertFalse(line.startswith("FAKE"), text)
    if line_count is not None:
        test.assertEqual(len(lines), line_count, text)
    return lines
