"""The table of config files that `lendwatch check-config` is tried on, on
Linux (tests/e2e/test_check_config.py) and under Wine
(tests/windows/admin_tool_under_wine.py), so that both systems are held to
the same findings; each file is tried with LF and with CRLF line ends, as
Notepad saves it."""

import json
from collections import namedtuple

from keys import KEY

# A fix line's part that differs between the systems: Windows re-encodes a
# file saved in its ANSI code page (1252 in the tests' Wine prefixes), which
# Linux has none of.
BySystem = namedtuple("BySystem", "linux windows")

ID = 76561198000000002
_KEY = KEY.encode()
_CORRECT = "correct the JSON at that place"
# A text in quotes without its closing quote is named where it began: the
# key's opening quote.
_UNCLOSED = ("this is not valid JSON, so the plugin does not load: the text in quotes that "
             "begins at line 2, column 13 has no closing quote ")
_CLOSE = 'end that text with a " on its own line'
_PLACEHOLDER = '"APIKey" is still a placeholder, not a key, so the Steam Web API refuses'
_AROUND = '"APIKey" holds a key with text around it, '
_INVISIBLE = '"APIKey" holds an invisible character that a copy brought along: '

# Files that hold the test key where the plugin's reading stops (and the
# plugin does not load), then keys that check-config takes for a
# placeholder: the findings give the line and column and no character of
# the key (each test checks its output for 8 characters of it in a row).
KEY_WHERE_READING_STOPS = [
    ("a line end after the key", b'{\n  "APIKey": "' + _KEY + b'\n}', 1,
     [("error", _UNCLOSED + "before the end of its line.", _CLOSE)]),
    ("a carriage return after the key", b'{\n  "APIKey": "' + _KEY + b'\r",\n  "Whitelist": []\n}',
     1, [("error", "line 2, column 46: syntax error while parsing value - invalid string: "
                   "control character U+000D (CR) must be escaped", _CORRECT)]),
    ("a tab after the key", b'{\n  "APIKey": "' + _KEY + b'\t",\n  "Whitelist": []\n}', 1,
     [("error", "line 2, column 46: syntax error while parsing value - invalid string: "
                "control character U+0009 (HT) must be escaped", _CORRECT)]),
    ("a control character after the key",
     b'{\n  "APIKey": "' + _KEY + b'\x01",\n  "Whitelist": []\n}', 1,
     [("error", "line 2, column 46: syntax error while parsing value - invalid string: "
                "control character U+0001 (SOH) must be escaped", _CORRECT)]),
    ("a bad escape after the key", b'{\n  "APIKey": "' + _KEY + b'\\q",\n  "Whitelist": []\n}',
     1, [("error", "line 2, column 47: syntax error while parsing value - invalid string: "
                   "forbidden character after backslash.", _CORRECT)]),
    ("the file's end inside the key", b'{\n  "APIKey": "' + _KEY, 1,
     [("error", _UNCLOSED + "before the end of the file.", _CLOSE)]),
    ("a key without quotes, read as a number too large",
     b'{\n  "APIKey": 1E999' + _KEY + b'\n}', 1,
     [("error", "the number at line 2, column 27 is too large for the plugin's JSON "
                "reading (number overflow), so", "a Steam ID is a whole number")]),
]
KEY_LIKE_A_PLACEHOLDER = [
    ("a key after a <", {"APIKey": "<" + KEY}, 1,
     [("error", _AROUND + "\u2039<\u203a before it;", "delete \u2039<\u203a")]),
    ("a key before a >", {"APIKey": KEY + ">"}, 1,
     [("error", _AROUND + "\u2039>\u203a after it;", "delete \u2039>\u203a")]),
    ("a key before ...", {"APIKey": KEY + "..."}, 1,
     [("error", _AROUND + "\u2039...\u203a after it;", "delete \u2039...\u203a")]),
    ("a key after the word key", {"APIKey": "key" + KEY}, 1,
     [("error", _AROUND + "\u2039key\u203a before it;", "delete \u2039key\u203a")]),
    # A letter of 0-9/A-F beside the key's 32 makes a run of 33: no key.
    ("a key after the word Code", {"APIKey": "Code" + KEY}, 1,
     [("error", "it is 36 characters long", "yours to do: copy your key again")]),
]
KEY_CASES = KEY_WHERE_READING_STOPS + KEY_LIKE_A_PLACEHOLDER

# (name, file content: a JSON value or bytes, exit code, the findings in
# order as (label, part of the text) with the fix line that follows each
# error and warning checked for a part of its own, or one for each system).
CASES = [
    ("clean", {"APIKey": KEY, "Whitelist": [ID, ID]}, 0,
     [("note", "1 Steam ID is whitelisted.", None)]),
    # Reading
    ("does not parse", b'{\n  "APIKey": "k"\n  "Whitelist": []\n}', 1,
     [("error", "parse error at line 3, column 13", "missing comma or quote")]),
    ("a comma before }", b'{\n  "APIKey": "k",\n}', 1,
     [("error", "a comma before a closing bracket, the first at line 2, column 16; JSON takes "
                "none there", ", line 2, column 16: delete \u2039,\u203a")]),
    ("a text without its closing quote, named where it began",
     b'{\n  "APIKey": "' + _KEY + b'",\n  "KickMessage": "Bye\n}', 1,
     [("error", "the text in quotes that begins at line 3, column 18 has no closing quote "
                "before the end of its line.", _CLOSE)]),
    ("a carriage return inside a text is no missing quote",
     b'{"APIKey": "' + _KEY + b'", "KickMessage": "Bye\r!"}', 1,
     [("error", "line 1, column 67: syntax error while parsing value - invalid string: "
                "control character U+000D (CR)", _CORRECT)]),
    # Curly quotes, named by their place and never by the text beside them;
    # a curly apostrophe inside a value stays the message's own.
    ("curly quotes around the key's name and value",
     ('{\n  \u201cAPIKey\u201d: \u201c' + KEY + '\u201d,\n  "KickMessage": "don\u2019t"\n}').encode(),
     1,
     [("error", "the file has curly quotes (\u201c \u201d), the first at line 2, column 3, 4 in "
                "all; JSON takes only straight quotes",
       ', line 2, column 3: replace \u2039\u201c\u203a with \u2039"\u203a; line 2, column 10: '
       'replace \u2039\u201d\u203a with \u2039"\u203a; line 2, column 13: ')]),
    ("single curly quotes around a name",
     ('{"APIKey": "' + KEY + '", \u2018Whitelist\u2019: []}').encode(), 1,
     [("error", "curly quotes (\u2018 \u2019), the first at line 1, column 48, 2 in all",
       'line 1, column 48: replace \u2039\u2018\u203a with \u2039"\u203a; line 1, column 58: ')]),
    ("curly quotes inside a value stay, the comma before } goes",
     '{"KickMessage": "\u201chi\u201d",}'.encode(), 1,
     [("error", "a comma before a closing bracket, the first at line 1, column 23",
       "line 1, column 23: delete \u2039,\u203a")]),
    ("curly quotes and apostrophes inside curly-quoted values stay",
     ('{\u201cAPIKey\u201d: "' + KEY + '", \u201cKickMessage\u201d: \u201cdon\u2019t\u201d}').encode(),
     1, [("error", "curly quotes (\u201c \u201d), the first at line 1, column 2, 6 in all",
           "replace \u2039\u201d\u203a with \u2039\"\u203a")]),
    ("UTF-16", json.dumps({"APIKey": KEY}).encode("utf-16"), 1,
     [("error", "saved as UTF-16", "from UTF-16 to UTF-8")]),
    ("UTF-16 without a byte-order mark", json.dumps({"APIKey": KEY}).encode("utf-16-be"), 1,
     [("error", "saved as UTF-16", "from UTF-16 to UTF-8")]),
    ("UTF-16 little-endian without a byte-order mark",
     json.dumps({"APIKey": KEY}).encode("utf-16-le"), 1,
     [("error", "saved as UTF-16", "from UTF-16 to UTF-8")]),
    # Notepad's way: its byte after two line ends, which Windows' text mode
    # reads as one character each.
    ("saved in a Windows code page",
     b'{\n "APIKey": "' + KEY.encode() + b'",\n "KickMessage": "d\xe9sol\xe9"\n}', 1,
     [("error", "not saved as UTF-8 (byte 0xE9 on line 3 is not UTF-8",
       BySystem(linux="save it as UTF-8", windows="from Windows-1252 to UTF-8"))]),
    ("a code-page byte after a JSON error is not what stops the plugin",
     b'{"APIKey": "k" 1}\n"d\xe9sol\xe9"', 1,
     [("error", "line 1, column 16", "missing comma or quote")]),
    ("a code-page byte after the document, which the plugin ignores",
     b'{"APIKey": "' + KEY.encode() + b'"}\nd\xe9sol\xe9', 0,
     [("warning", "text after the end of the settings, on line 2", "inside the outer { }"),
      ("note", "0 Steam IDs", None)]),
    ("text after the document", b'{"APIKey": "' + KEY.encode() + b'"}\n{"Whitelist": [1]}', 0,
     [("warning", "text after the end of the settings, on line 2", "inside the outer { }"),
      ("note", "0 Steam IDs", None)]),
    # A zero byte (NUL) ends the plugin's reading as the end of the file does.
    ("a NUL after the settings hides the text after it",
     b'{"APIKey": "' + KEY.encode() + b'"}\n\0{"Whitelist": [1]}', 0,
     [("warning", "a zero byte (NUL) after the end of the settings, at line 2, column 1; "
                  "the plugin ignores it and all text after it", "delete it"),
      ("note", "0 Steam IDs", None)]),
    ("a NUL between the settings",
     b'{\n  "APIKey": "' + KEY.encode() + b'",\0\n  "Whitelist": []\n}', 1,
     [("error", "a zero byte (NUL) at line 2, column 48, where the plugin's reading stops",
       "delete it")]),
    ("a NUL inside a string", b'{"APIKey": "' + KEY[:16].encode() + b'\0' + KEY[16:].encode()
     + b'"}', 1,
     [("error", "a zero byte (NUL) at line 1, column 29, where the plugin's reading stops",
       "delete it")]),
    ("key given twice, later counts", b'{"APIKey": 1, "APIKey": "' + KEY.encode() + b'"}', 0,
     [("warning", '"APIKey" is given 2 times; the plugin uses only the last one',
       'keep one "APIKey"'), ("note", "0 Steam IDs", None)]),
    ("a number beyond JSON's range, named by its place",
     b'{\n  "APIKey": "' + KEY.encode() + b'",\n  "Whitelist": [76561198000000002, 1e400]\n}', 1,
     [("error", "the number at line 3, column 40 is too large for the plugin's JSON reading "
                "(number overflow), so", "a Steam ID is a whole number of 17 digits")]),
    ("byte-order mark", b'\xef\xbb\xbf{"APIKey": "' + KEY.encode() + b'"}', 0,
     [("note", "0 Steam IDs", None)]),
    ("top level array", [1, 2], 1, [("error", "the top level is an array", "inside { }")]),
    ("nested 100,000 deep", b"[" * 100000 + b"]" * 100000, 1,
     [("error", "the top level is an array", "inside { }")]),
    # "APIKey"
    ("no APIKey", {"Whitelist": []}, 1, [("error", '"APIKey" is missing', "steamcommunity.com/dev/apikey")]),
    ("APIKey a number", {"APIKey": 5}, 1, [("error", '"APIKey" is a number', "double quotes")]),
    ("empty APIKey", {"APIKey": ""}, 1, [("error", '"APIKey" is empty', "between the quotes")]),
    ("placeholder", {"APIKey": "YOUR-STEAM-API-KEY"}, 1,
     [("error", _PLACEHOLDER, "put your own key there")]),
    ("key inside the template's angle brackets", {"APIKey": f"<{KEY}>"}, 1,
     [("error", _AROUND + "\u2039<\u203a before it and \u2039>\u203a after it",
       "line 2, column 14: delete \u2039<\u203a; line 2, column 47: delete \u2039>\u203a")]),
    ("a key inside doubled angle brackets with spaces, as a label after it",
     b'{"APIKey": "<< ' + _KEY + b' >> (Key)"}', 1,
     [("error", _AROUND + "\u2039<< \u203a before it and \u2039 >> (Key)\u203a after it",
       "line 1, column 13: delete \u2039<< \u203a; line 1, column 48: delete \u2039 >> (Key)\u203a")]),
    ("the key page's label before the key", b'{"APIKey": "Key: ' + _KEY + b'"}', 1,
     [("error", _AROUND + "\u2039Key: \u203a before it", "line 1, column 13: delete \u2039Key: \u203a")]),
    ("the key inside an address", b'{"APIKey": "https://api.steampowered.com/?key=' + _KEY
     + b'&steamid=76561198000000002"}', 1,
     [("error", _AROUND + "\u2039https://api.steampowered.com/?key=\u203a before it and "
                "\u2039&steamid=76561198000000002\u203a after it", "delete \u2039https://")]),
    ("two texts shaped like keys: which is the key is a guess", {"APIKey": KEY + " " + KEY}, 1,
     [("error", "it is 65 characters long", "yours to do: copy your key again")]),
    ("placeholder inside angle brackets", {"APIKey": "<your key>"}, 1,
     [("error", _PLACEHOLDER, "put your own key there")]),
    *KEY_CASES,
    ("line break after the key, written as an escape", {"APIKey": KEY + "\n"}, 1,
     [("error", '"APIKey" has a line break at its end; the plugin sends the key unchanged',
       "line 2, column 46: delete \u2039\\n\u203a")]),
    ("space before the key", {"APIKey": " " + KEY}, 1,
     [("error", "white space at its start", "line 2, column 14: delete \u2039 \u203a")]),
    ("other characters", {"APIKey": KEY[:31] + "G"}, 1,
     [("error", 'it is 32 characters long, with "G" among them', "copy your key again")]),
    ("too short", {"APIKey": KEY[:20]}, 1, [("error", "it is 20 characters long,", "copy your key again")]),
    ("a no-break space after the key, written as an escape", {"APIKey": KEY + "\u00a0"}, 1,
     [("error", _INVISIBLE + "a no-break space (U+00A0) after the key; the plugin sends it with "
                "the key, so the Steam Web API refuses every check, and deleting it there mends "
                "the key.", "line 2, column 46: delete \u2039\\u00a0\u203a")]),
    ("a no-break space after the key", b'{"APIKey": "' + _KEY + b'\xc2\xa0"}', 1,
     [("error", _INVISIBLE + "a no-break space (U+00A0) after the key",
       "line 1, column 45: delete \u2039\u00a0\u203a")]),
    ("a byte-order mark before the key", b'{"APIKey": "\xef\xbb\xbf' + _KEY + b'"}', 1,
     [("error", _INVISIBLE + "a byte-order mark (U+FEFF) before the key",
       "line 1, column 13: delete \u2039\\xef\\xbb\\xbf\u203a")]),
    ("a zero-width space inside the key",
     b'{"APIKey": "' + _KEY[:16] + b'\xe2\x80\x8b' + _KEY[16:] + b'"}', 1,
     [("error", _INVISIBLE + "a zero-width space (U+200B) inside the key, after its 16th character",
       "line 1, column 29: delete \u2039\u200b\u203a")]),
    ("a key one character too long", {"APIKey": KEY + "0"}, 1,
     [("error", "it is 33 characters long,", "copy your key again")]),
    # "KickMessage"
    ("KickMessage null", {"APIKey": KEY, "KickMessage": None}, 1,
     [("error", '"KickMessage" is null', "double quotes")]),
    ("KickMessage empty", {"APIKey": KEY, "KickMessage": ""}, 0,
     [("warning", '"KickMessage" is empty, so a kicked player is shown no reason',
       "write the reason the player should see"), ("note", "0 Steam IDs", None)]),
    ("KickMessage only spaces", {"APIKey": KEY, "KickMessage": "  "}, 0,
     [("warning", '"KickMessage" is only white space', "write the reason"),
      ("note", "0 Steam IDs", None)]),
    ("KickMessage shown as the player sees it, escaped, with the game's count",
     {"APIKey": KEY, "KickMessage": "Bye 👋\nbye"}, 0,
     [("note", 'a kicked player is shown "Bye 👋\\x0abye" (10 characters).', None),
      ("note", "0 Steam IDs", None)]),
    ("KickMessage cut by a zero character", {"APIKey": KEY, "KickMessage": "Bye\u0000 now"}, 0,
     [("warning", '"KickMessage" holds \\u0000 after 3 characters; the game\'s text ends '
                  'there, so a kicked player is shown only "Bye" (3 characters).',
       'delete the \\u0000 from "KickMessage"'), ("note", "0 Steam IDs", None)]),
    # "Whitelist"
    ("32-bit account ID", {"APIKey": KEY, "Whitelist": [39734274]}, 1,
     [("error", "no individual account's Steam ID", f"yours to do: if it is a 32-bit account ID, write {ID}.")]),
    # The individual accounts' edges, as Steam IDs and as 32-bit account IDs.
    ("the first and last individual accounts",
     {"APIKey": KEY, "Whitelist": [76561197960265729, 76561202255233023]}, 0,
     [("note", "2 Steam IDs are whitelisted.", None)]),
    ("one below and one above the individual accounts",
     {"APIKey": KEY, "Whitelist": [76561197960265728, 76561202255233024]}, 1,
     [("error", "entry 1 (76561197960265728) is no individual account's", "17-digit"),
      ("error", "entry 2 (76561202255233024) is no individual account's", "17-digit")]),
    ("32-bit account IDs at the edges and past them",
     {"APIKey": KEY, "Whitelist": [1, 4294967295, 0, 4294967296]}, 1,
     [("error", "entry 1 (1) is no individual account's", "write 76561197960265729."),
      ("error", "entry 2 (4294967295) is no", "write 76561202255233023."),
      ("error", "entry 3 (0) is no", "17-digit"),
      ("error", "entry 4 (4294967296) is no", "17-digit")]),
    ("STEAM_0 and [U:1] texts", {"APIKey": KEY, "Whitelist": ["STEAM_0:0:19867137", "[U:1:39734274]"]}, 1,
     [("error", "is a string", f'line 4, column 5: replace \u2039"STEAM_0:0:19867137"\u203a with \u2039{ID}\u203a'),
      ("error", "is a string", f'line 5, column 5: replace \u2039"[U:1:39734274]"\u203a with \u2039{ID}\u203a')]),
    ("a profile's address", {"APIKey": KEY,
                             "Whitelist": [f"https://steamcommunity.com/profiles/{ID}/"]}, 1,
     [("error", "is a string", f"with \u2039{ID}\u203a")]),
    ("ID as a string", {"APIKey": KEY, "Whitelist": [str(ID)]}, 1,
     [("error", "is a string", f'replace \u2039"{ID}"\u203a with \u2039{ID}\u203a')]),
    ("a text that names no account stays the admin's", {"APIKey": KEY, "Whitelist": ["Bob"]}, 1,
     [("error", "is a string", "yours to do: write Steam IDs as numbers")]),
    ("texts of other universes, unpaired brackets, a custom address, a leading zero",
     {"APIKey": KEY, "Whitelist": ["STEAM_2:0:19867137", "[U:1:39734274", "U:1:39734274]",
                                   "https://steamcommunity.com/id/gaben/", "0" + str(ID)]}, 1,
     [("error", "is a string", "yours to do: write Steam IDs as numbers"),
      ("error", "is a string", "yours to do: write Steam IDs as numbers"),
      ("error", "is a string", "yours to do: write Steam IDs as numbers"),
      ("error", "is a profile's custom address, which names no Steam ID",
       "yours to do: ask the player for the 17-digit Steam ID"),
      ("error", "is a string", f'with \u2039{ID}\u203a')]),
    ("beyond 2^64", b'{"APIKey": "' + KEY.encode() + b'", "Whitelist": [18446744073709551616]}', 1,
     [("error", "whitelists the run of 1024 Steam IDs 18446744073709550592 to "
                  "18446744073709551615, every one that rounds to it, none of them an "
                  "individual account", "whole number of 17 digits")]),
    ("floating entry matches a run", {"APIKey": KEY, "Whitelist": [7.6561198e16]}, 0,
     [("warning", "the run of 17 Steam IDs 76561197999999992 to 76561198000000008",
       "whole number"), ("note", "17 Steam IDs", None)]),
    ("entries that match nobody", {"APIKey": KEY, "Whitelist": [True, None, [3], {"a": 4}]}, 1,
     [("error", "is a boolean", "as numbers"), ("error", "is null", "as numbers"),
      ("error", "([...]) is an array", "as numbers"), ("error", "({...}) is an object", "as numbers")]),
    ("whitelist object", {"APIKey": KEY, "Whitelist": {"x": ID}}, 0,
     [("warning", "is an object, not an array", "square brackets"), ("note", "1 Steam ID", None)]),
    ("whitelist nested 100,000 deep",
     b'{"APIKey": "' + KEY.encode() + b'", "Whitelist": ' + b"[" * 100000 + b"]" * 100000 + b"}", 1,
     [("error", "([...]) is an array", "as numbers")]),
    # Keys
    ("keys in another case", {"apikey": KEY}, 1,
     [("error", '"APIKey" is missing', "dev/apikey"),
      ("warning", 'never reads "apikey"; keys are case-sensitive',
       'line 2, column 3: replace \u2039"apikey"\u203a with \u2039"APIKey"\u203a')]),
    ("a name in another case beside the right one stays the admin's",
     {"APIKey": KEY, "Whitelist": [], "whitelist": [ID]}, 0,
     [("warning", 'never reads "whitelist"; keys are case-sensitive', "yours to do: keep the one"),
      ("note", "0 Steam IDs", None)]),
    ("unread key", {"APIKey": KEY, "Colour": 1}, 0,
     [("warning", 'never reads "Colour"', "correct its name"), ("note", "0 Steam IDs", None)]),
    ("a key holding a control and a reordering character, shown escaped",
     {"APIKey": KEY, "Colour\x1b\u202e": 1}, 0,
     [("warning", r'never reads "Colour\x1b\xe2\x80\xae".', "correct its name"),
      ("note", "0 Steam IDs", None)]),
]

LINE_ENDS = {"LF": b"\n", "CRLF": b"\r\n"}


def file_bytes(content, line_end):
    """A case's file with `line_end` ending its lines: a JSON value written
    with one member or element a line, bytes with each LF replaced."""
    if not isinstance(content, bytes):
        content = json.dumps(content, indent=2).encode()
    return content.replace(b"\n", line_end)


def expected_lines(path, findings, system="linux"):
    """(start, part) for each line the findings give on `system` ("linux" or
    "windows"), in order: each finding as "PATH: LABEL: ..." and, for an
    error or a warning, its fix line."""
    wanted = []
    for label, text, fix in findings:
        wanted.append((f"{path}: {label}: ", text))
        if isinstance(fix, BySystem):
            fix = getattr(fix, system)
        if fix is not None:
            wanted.append((f"{path}: fix: ", fix))
    return wanted
