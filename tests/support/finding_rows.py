"""A config.json for each row of the table of findings
(tools/lendwatch/checkconfig/FindingTable.h) that a config.json can give,
with a part of the finding's text that finds its line: both commands are run
over each and must give it one severity and one exit code."""

import json

from keys import KEY

_KEY = KEY.encode()


def _json(value):
    return json.dumps(value).encode()


def _with(**settings):
    return _json({"APIKey": KEY, **settings})


# (row, config.json's bytes, a part of the finding's text)
ROWS = [
    ("utf-16", json.dumps({"APIKey": KEY}).encode("utf-16"), "saved as UTF-16"),
    ("not-utf-8", b'{"APIKey": "' + _KEY + b'", "KickMessage": "d\xe9"}', "not saved as UTF-8"),
    ("nul", b'{"APIKey": "' + _KEY + b'",\0 "Whitelist": []}', "zero byte (NUL) at line"),
    ("curly-quotes", '{\u201cAPIKey\u201d: "'.encode() + _KEY + b'"}', "curly quotes"),
    ("trailing-comma", b'{"APIKey": "' + _KEY + b'",}', "comma before a closing bracket"),
    ("not-json", b'{"APIKey" "' + _KEY + b'"}', "not valid JSON"),
    ("number-too-large", b'{"APIKey": "' + _KEY + b'", "Whitelist": [1e400]}', "too large"),
    ("not-an-object", b"[1]", "the top level is an array"),
    ("repeated-key", b'{"APIKey": 1, "APIKey": "' + _KEY + b'"}', "is given 2 times"),
    ("nul-after", b'{"APIKey": "' + _KEY + b'"}\n\0', "zero byte (NUL) after the end"),
    ("text-after", b'{"APIKey": "' + _KEY + b'"}\n{}', "text after the end"),
    ("key-unusable", _json({"APIKey": 5}), '"APIKey" is a number'),
    ("kick-message-unusable", _with(KickMessage=5), '"KickMessage" is a number'),
    ("key-empty", _json({"APIKey": ""}), '"APIKey" is empty'),
    ("key-with-space", _json({"APIKey": " " + KEY}), "white space at its start"),
    ("key-with-text", _json({"APIKey": "Key: " + KEY}), "text around it"),
    ("key-invisible", b'{"APIKey": "' + _KEY + b'\xc2\xa0"}', "invisible character"),
    ("key-placeholder", _json({"APIKey": "<your key>"}), "still a placeholder"),
    ("key-not-a-key", _json({"APIKey": "abc"}), "cannot be a Steam Web API key"),
    ("kick-message-empty", _with(KickMessage=""), '"KickMessage" is empty'),
    ("kick-message-nul", _with(KickMessage="Bye\u0000"), "holds \\u0000"),
    ("key-elsewhere", _json({"APIKey": KEY, "KickMessage": KEY}), "stands in the wrong place"),
    ("unread-key", _with(Colour=1), 'never reads "Colour"'),
    ("key-letter-case", _with(whitelist=[]), 'never reads "whitelist"'),
    ("whitelist-shape", _with(Whitelist=None), '"Whitelist" is null'),
    ("entry-no-account", _with(Whitelist=[1]), "no individual account's Steam ID"),
    ("entry-string", _with(Whitelist=["x"]), "is a string"),
    ("entry-float-none", _with(Whitelist=[1e300]), "matches no Steam ID"),
    ("entry-float-nobody", b'{"APIKey": "' + _KEY + b'", "Whitelist": [18446744073709551616]}',
     "none of them an individual account"),
    ("entry-float-wide", _with(Whitelist=[7.6561198e16]), "the run of 17 Steam IDs"),
    ("entry-other", _with(Whitelist=[True]), "is a boolean"),
    ("note", _with(Whitelist=[76561198000000002]), "1 Steam ID is whitelisted"),
]

# Rows no config.json gives through the tool's own keys, or that are not
# config.json's: held by other tests (a key of a test's own record, doctor's
# folder checks, a share check without an answer, a file that cannot be
# opened once it could be looked at).
ELSEWHERE = {"value-unusable", "folder", "ask-failed", "unopened"}
