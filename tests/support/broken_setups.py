"""The table of broken setups that the convergence tests start from: each a
set of files laid out in a server's binaries folder, the mistake admins make
in it, and what is left once every printed fix is carried out: nothing
("clean"), or only what the admin alone can do ("yours"). The config cases
put a faulty config.json where the plugin reads it; cases of the folder
(packages, copies, moves) go in the same table."""

import json
from collections import namedtuple

from doctor_cases import REMOVED
from keys import KEY

CONFIG = "ArkApi/Plugins/Lendwatch/config.json"
ID = 76561198000000002
_KEY = KEY.encode()

# files: {path in the binaries folder: bytes}; left: "clean" or "yours".
Setup = namedtuple("Setup", "name files left")


def _config(text, left="clean"):
    return {CONFIG: text if isinstance(text, bytes) else text.encode()}, left


def _json(value):
    return json.dumps(value, indent=2)


_CASES = [
    ("curly quotes from a word processor, with an apostrophe in the message",
     ('{\n  \u201cAPIKey\u201d: \u201c' + KEY + '\u201d,\n  \u201cKickMessage\u201d: '
      '\u201cDon\u2019t share\u201d\n}')),
    ("a comma before } and before ]",
     '{\n  "APIKey": "' + KEY + '",\n  "Whitelist": [76561198000000002,],\n}'),
    ("curly quotes and a comma together, with CRLF line ends",
     ('{\r\n  \u201cAPIKey\u201d: \u201c' + KEY + '\u201d,\r\n}').encode()),
    ("the key page's label pasted with the key", _json({"APIKey": "Key: " + KEY})),
    ("the key inside doubled angle brackets", _json({"APIKey": "<< " + KEY + " >>"})),
    ("the template's brackets left around the key", _json({"APIKey": "<" + KEY + ">"})),
    ("the key inside a request's address",
     _json({"APIKey": "https://api.steampowered.com/IPlayerService/IsPlayingSharedGame/v0001/"
                      "?key=" + KEY + "&steamid=76561198000000002"})),
    ("white space around the key", _json({"APIKey": "  " + KEY + " "})),
    ("a no-break space after the key", b'{"APIKey": "' + _KEY + b'\xc2\xa0"}'),
    ("a no-break space written as an escape", _json({"APIKey": KEY + "\u00a0"})),
    ("a zero-width space inside the key",
     b'{"APIKey": "' + _KEY[:10] + b'\xe2\x80\x8b' + _KEY[10:] + b'"}'),
    ("a byte-order mark before the key", b'{"APIKey": "\xef\xbb\xbf' + _KEY + b'"}'),
    ("Steam IDs in quotes and pasted",
     _json({"APIKey": KEY, "Whitelist": [str(ID), "STEAM_0:0:19867137", "[U:1:39734274]",
                                         f"https://steamcommunity.com/profiles/{ID}/"]})),
    ("a setting's name in other letter case", _json({"apikey": KEY, "whitelist": [ID]})),
    ("saved as UTF-16", json.dumps({"APIKey": KEY, "Whitelist": [ID]}).encode("utf-16")),
    # A fault that stops the reading hides those behind it: the second round
    # finds them.
    ("a comma that hides a quoted ID",
     '{"APIKey": "' + KEY + '", "Whitelist": ["76561198000000002"],}'),
    ("a name in other letter case that hides a quoted ID",
     _json({"APIKey": KEY, "whitelist": ["76561198000000002"]})),
    # What only the admin can do stays.
    ("the template's placeholder", _json({"APIKey": "<your key>"}), "yours"),
    ("a floating number in the whitelist", _json({"APIKey": KEY, "Whitelist": [7.6561198e16]}),
     "yours"),
    ("a name in other letter case beside the right one",
     _json({"APIKey": KEY, "Whitelist": [ID], "whitelist": [ID]}), "yours"),
    ("a 32-bit account ID, which may be another number",
     _json({"APIKey": KEY, "Whitelist": [39734274]}), "yours"),
]

SETUPS = [Setup(name, *_config(*rest)) for name, *rest in _CASES] + [
    # Names near the one the plugin reads: Notepad's ".txt", which Explorer
    # hides, and (on Linux) other letter case.
    Setup("config.json saved as config.json.txt",
          {CONFIG + ".txt": json.dumps({"APIKey": KEY}).encode()}, "clean"),
    Setup("config.json.txt with a Steam ID in quotes",
          {CONFIG + ".txt": json.dumps({"APIKey": KEY, "Whitelist": [str(ID)]}).encode()}, "clean"),
    Setup("config.json in other letter case",
          {"ArkApi/Plugins/Lendwatch/Config.json": json.dumps({"APIKey": KEY}).encode()}, "clean"),
]


def ansi_setups(recodable):
    """Saved by Notepad as "ANSI": re-encoded where the system has an ANSI
    code page (`recodable`: Windows, whose page the tests' locale makes
    1252), and then only when the page defines every byte and no character
    is UTF-8 already; elsewhere the admin's to save as UTF-8."""
    def saved(message):
        return {CONFIG: b'{"APIKey": "' + _KEY + b'", "KickMessage": "' + message + b'"}'}

    return [
        Setup("saved in Windows-1252", saved("D\u00e9sol\u00e9, pas de pr\u00eat".encode("cp1252")),
              "clean" if recodable else "yours"),
        Setup("saved in Windows-1252 with a byte it does not define",
              saved(b"D\xe9sol\xe9 \x81"), "yours"),
        # Read in the code page, the UTF-8 "\u00e9" would become "\u00c3\u00a9".
        Setup("saved partly as UTF-8 and partly in Windows-1252",
              saved(b"D\xc3\xa9sol\xe9"), "yours"),
    ]


# Cases of the folder: the plugin's files where the host does not look for
# them. The fixture DLL stands for the plugin (`plugin`, a path); REMOVED
# takes a file of the good folder away, as in doctor's table.
PACKAGE = "Lendwatch-1.2.0-win64-mingw-host"
OLDER_PACKAGE = "Lendwatch-1.1.0-win64-mingw-host"
TEMPLATE = _json({"APIKey": "PUT-YOUR-STEAM-WEB-API-KEY-HERE", "Whitelist": []}).encode()
CONFIGURED = _json({"APIKey": KEY, "Whitelist": [ID]}).encode()
_PLUGIN = "ArkApi/Plugins/Lendwatch/Lendwatch.dll"
TEMPLATE_PATH = "ArkApi/Plugins/Lendwatch/config.template.json"


def folder_setups(plugin, older_plugin):
    """The folder cases, over the plugin DLL at `plugin` and one of an older
    version, `older_plugin` (bytes)."""
    gone = {_PLUGIN: REMOVED, CONFIG: REMOVED, TEMPLATE_PATH: REMOVED}

    def package(at, config=CONFIGURED, name=PACKAGE, dll=None):
        return {f"{at}{name}/{_PLUGIN}": dll or plugin, f"{at}{name}/{CONFIG}": config}

    return [
        Setup("the package extracted into the binaries folder, its template as it came",
              {**gone, **package("", TEMPLATE)}, "yours"),
        Setup("the package extracted into ArkApi/Plugins", {**gone, **package("ArkApi/Plugins/")},
              "clean"),
        Setup("the package extracted into the plugin's own folder",
              {**gone, **package("ArkApi/Plugins/Lendwatch/")}, "clean"),
        # Moved first, then edited: by hand two rounds, with --fix one.
        Setup("the plugin's files straight in ArkApi/Plugins, a Steam ID in quotes",
              {**gone, "ArkApi/Plugins/Lendwatch.dll": plugin,
               "ArkApi/Plugins/config.json": _json({"APIKey": KEY,
                                                    "Whitelist": [str(ID)]}).encode()},
              "clean"),
        Setup("a newer and an older package in the binaries folder",
              {**gone, **package(""), **package("", name=OLDER_PACKAGE, dll=older_plugin)},
              "clean"),
        # The plugin's own config.json is kept; the copies are named only.
        Setup("copies of config.json beside the plugin's own",
              {"ArkApi/Plugins/Lendwatch - Copy/config.json": CONFIGURED,
               "ArkApi/Plugins/config.json": CONFIGURED, **package("ArkApi/Plugins/Lendwatch/")},
              "clean"),
        # A fresh install: the template is renamed, the key is the admin's.
        Setup("the package unpacked where it belongs, its template not yet config.json",
              {CONFIG: REMOVED}, "yours"),
        # Which server the package is for is the admin's to say.
        Setup("Downloads, the package one level down and no server",
              {**gone, "ShooterGameServer.exe": REMOVED, "version.dll": REMOVED,
               **package("")}, "yours"),
    ]
