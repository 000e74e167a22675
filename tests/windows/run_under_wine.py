#!/usr/bin/env python3
"""Checks the Windows build of the plugin.

check-dll: the plugin DLL's own tables as objdump -p shows them: no exported
names, "version.dll" among the imported libraries, and no C++ runtime DLL
among them (the runtime is linked in); and its version resource, as windres
reads it back from the DLL: the project version as file and product version,
the product's name and the file's own name.

check-package: the release zip's name says which host build it loads into,
it holds exactly the files an admin unpacks, and its DLL is stripped.

run: lays out a game server folder (GameServer.exe, version.dll, and
ArkApi/Plugins/Lendwatch/ with Lendwatch.dll and config.json), runs the game
server under Wine in a throw-away prefix, once with config.json and once
without it, each in a folder whose name holds CJK and Polish letters and a
space, and checks the JSON-lines report each run writes; then once
more with config.json, exiting without FreeLibrary while a share check is
pending, and checks how long the exit took. With --package, the plugin and
config.json are the release zip's, unpacked into the fresh server folder.
Wine's own messages on stderr are shown when a check fails, never taken for
a failure.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

START_NEW_SHOOTER_PLAYER = "AShooterGameMode.StartNewShooterPlayer"
LOG_LINE = re.compile(r"^(\d\d/\d\d/\d\d \d\d:\d\d) \[Lendwatch\]\[(\w+)\] (.*)$")
# The runs' time zone: five hours west of UTC, without daylight saving, so
# that local time differs from UTC.
TIME_ZONE = "EST5"
TIME_ZONE_OFFSET = -5 * 3600
HOST_LINE = re.compile(r"^(\d\d/\d\d/\d\d \d\d:\d\d) \[ArkApi\]\[info\] Plugin unloaded$")
# During process termination the plugin does not wait for the share checks
# the host holds (it would wait 5 s at most).
EXIT_BOUND_MS = 500
RUNTIME_DLLS = {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "winhttp.dll"}
DEFAULT_KICK_MESSAGE = "Playing with a familyshared account is not allowed!"
PACKAGE_FILES = {"ArkApi/Plugins/Lendwatch/Lendwatch.dll",
                 "ArkApi/Plugins/Lendwatch/config.json",
                 "ArkApi/Plugins/Lendwatch/CHANGELOG.md",
                 "ArkApi/Plugins/Lendwatch/LICENSE.txt",
                 "lendwatch.exe", "Lendwatch-Admin-Guide.txt"}


def masked_key(key):
    """The key as the host records it: all but its last four characters
    masked, or all of them when it is shorter than 16."""
    shown = 4 if len(key) >= 16 else 0
    return "*" * (len(key) - shown) + key[len(key) - shown:]


class Checks:
    """Collects the outcome of every check, so that one run shows them all."""

    def __init__(self, title):
        self.title = title
        self.failures = []

    def expect(self, condition, what):
        print(f"  {'ok  ' if condition else 'FAIL'} {what}")
        if not condition:
            self.failures.append(what)
        return condition

    def report(self):
        print(f"{self.title}: {len(self.failures)} failed")
        return not self.failures


# ---- check-dll ----

def exported_names(objdump_text):
    """The names in the export table's name pointer table, if it has one."""
    section = objdump_text.partition("[Ordinal/Name Pointer] Table")[2]
    section = section.split("\n\n")[0]
    return re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", section, re.MULTILINE)


def export_counts(objdump_text):
    """The address and name counts of the export table, None without one."""
    if "There is an export table" not in objdump_text:
        return None
    addresses = re.search(r"Export Address Table\s+([0-9a-fA-F]+)\n", objdump_text)
    names = re.search(r"\[Name Pointer/Ordinal\] Table\s+([0-9a-fA-F]+)", objdump_text)
    return int(addresses.group(1), 16), int(names.group(1), 16)


def version_resource(windres, dll):
    """The DLL's version resource as windres reads it back: the numeric
    versions and the strings of StringFileInfo; None without one."""
    done = subprocess.run([windres, "-i", dll, "-O", "rc"],
                          capture_output=True, text=True)
    if done.returncode != 0 or "VERSIONINFO" not in done.stdout:
        return None
    text = done.stdout
    numbers = {name: tuple(int(part) for part in re.split(r",\s*", value))
               for name, value in re.findall(
                   r"^\s*(FILEVERSION|PRODUCTVERSION)\s+([\d, ]+)$", text,
                   re.MULTILINE)}
    file_type = re.search(r"^\s*FILETYPE\s+(\S+)$", text, re.MULTILINE)
    strings = dict(re.findall(r'^\s*VALUE "(\w+)", "(.*)"$', text, re.MULTILINE))
    return numbers, file_type and int(file_type.group(1), 0), strings


def check_version(checks, args):
    found = version_resource(args.windres, args.plugin)
    if not checks.expect(found is not None, "the DLL has a version resource"):
        return
    numbers, file_type, strings = found
    version = tuple(int(part) for part in args.version.split("."))
    four_parts = version + (0,) * (4 - len(version))
    for name in ("FILEVERSION", "PRODUCTVERSION"):
        checks.expect(numbers.get(name) == four_parts,
                      f"{name} is {four_parts} ({numbers.get(name)})")
    checks.expect(file_type == 2, f"FILETYPE is VFT_DLL ({file_type})")
    for name, expected in (("FileVersion", args.version),
                           ("ProductVersion", args.version),
                           ("ProductName", "Lendwatch"),
                           ("OriginalFilename", "Lendwatch.dll")):
        checks.expect(strings.get(name) == expected,
                      f"{name} is {expected!r} ({strings.get(name)!r})")
    checks.expect(bool(strings.get("FileDescription")),
                  f"it has a FileDescription ({strings.get('FileDescription')!r})")


def check_dll(args):
    checks = Checks(f"tables of {os.path.basename(args.plugin)}")
    check_version(checks, args)
    text = subprocess.run([args.objdump, "-p", args.plugin], check=True,
                          capture_output=True, text=True).stdout
    counts = export_counts(text)
    checks.expect(counts in (None, (0, 0)),
                  f"the export table is empty (address and name counts {counts})")
    names = exported_names(text)
    checks.expect(not names, f"no exported names ({len(names)}: {names[:10]})")
    imports = {name.lower() for name in
               re.findall(r"^\s*DLL Name: (\S+)", text, re.MULTILINE)}
    checks.expect("version.dll" in imports,
                  f"version.dll among the imported libraries {sorted(imports)}")
    checks.expect(not imports & RUNTIME_DLLS,
                  "no C++ runtime DLL among the imported libraries")
    return checks.report()


# ---- check-package ----

def check_package(args):
    name = os.path.basename(args.package)
    checks = Checks(f"contents of {name}")
    checks.expect(name == f"Lendwatch-{args.version}-win64-mingw-host.zip",
                  f"the package's name says it is for a host built with MinGW-w64 ({name})")
    with zipfile.ZipFile(args.package) as package:
        files = {name for name in package.namelist() if not name.endswith("/")}
        checks.expect(files == PACKAGE_FILES,
                      f"the package holds {sorted(PACKAGE_FILES)} and nothing else "
                      f"({sorted(files)})")
        with tempfile.TemporaryDirectory() as work:
            dll = package.extract("ArkApi/Plugins/Lendwatch/Lendwatch.dll", work)
            sections = subprocess.run([args.objdump, "-h", dll], check=True,
                                      capture_output=True, text=True).stdout
            symbols = subprocess.run([args.objdump, "-t", dll], check=True,
                                     capture_output=True, text=True).stdout
            checks.expect(".debug_" not in sections and "[  0]" not in symbols,
                          "its Lendwatch.dll is stripped: no debug sections, no symbols")
            checks.expect(check_dll(argparse.Namespace(
                objdump=args.objdump, plugin=dll, windres=args.windres,
                version=args.version)),
                          "its Lendwatch.dll has the tables of the build's")
            tool = package.extract("lendwatch.exe", work)
            tables = subprocess.run([args.objdump, "-p", tool], check=True,
                                    capture_output=True, text=True).stdout
            imports = {name.lower() for name in
                       re.findall(r"^\s*DLL Name: (\S+)", tables, re.MULTILINE)}
            checks.expect(imports <= SYSTEM_DLLS,
                          f"its lendwatch.exe imports only Windows' own DLLs, so it needs "
                          f"none beside it ({sorted(imports)})")
    return checks.report()


# ---- run ----

def lay_out_server(root, args, with_config):
    plugin_dir = os.path.join(root, "ArkApi", "Plugins", "Lendwatch")
    if args.package:
        with zipfile.ZipFile(args.package) as package:
            package.extractall(root)
        if not with_config:
            os.remove(os.path.join(plugin_dir, "config.json"))
    else:
        os.makedirs(plugin_dir)
        shutil.copy(args.plugin, os.path.join(plugin_dir, "Lendwatch.dll"))
        if with_config:
            shutil.copy(args.config, os.path.join(plugin_dir, "config.json"))
    shutil.copy(args.server, root)
    shutil.copy(args.host, os.path.join(root, "version.dll"))


def wine_environment(prefix):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", TZ=TIME_ZONE,
               WINEDLLOVERRIDES="mscoree,mshtml=;version=n,b")
    return env


def local_minutes(begin, end):
    """Every "%D %R" of the runs' time zone from `begin` to `end` (seconds
    since the epoch)."""
    minute = int(begin) // 60 * 60
    shown = set()
    while minute <= end:
        shown.add(time.strftime("%m/%d/%y %H:%M",
                                time.gmtime(minute + TIME_ZONE_OFFSET)))
        minute += 60
    return shown


def run_server(args, env, root, extra=()):
    """Runs the game server in `root`; returns its exit code, output, report,
    and the local minutes the run spanned."""
    server = os.path.basename(args.server)
    begin = time.time()
    done = subprocess.run([args.wine, server, "report.jsonl", *extra], cwd=root, env=env,
                          capture_output=True, text=True, errors="replace",
                          timeout=240)
    report_path = os.path.join(root, "report.jsonl")
    events = []
    if os.path.exists(report_path):
        with open(report_path, encoding="utf-8") as report:
            events = [json.loads(line) for line in report if line.strip()]
    return (done.returncode, done.stdout + done.stderr, events,
            local_minutes(begin, time.time()))


def windows_path(path):
    """The path as Wine shows it to Windows programs (drive Z: is /)."""
    return "Z:" + path.replace("/", "\\")


class Report:
    """The events of one run, with the look-ups the checks need."""

    def __init__(self, events, minutes=()):
        self.events = events
        self.minutes = minutes  # the local "%D %R" the run spanned

    def all(self, name, **fields):
        return [e for e in self.events if e["event"] == name and
                all(e.get(key) == value for key, value in fields.items())]

    def index(self, name, **fields):
        for position, event in enumerate(self.events):
            if event["event"] == name and all(
                    event.get(key) == value for key, value in fields.items()):
                return position
        return None

    def one(self, name, **fields):
        found = self.all(name, **fields)
        return found[0] if len(found) == 1 else None

    def between(self, first, last):
        begin, end = self.index(first), self.index(last)
        if begin is None or end is None:
            return None
        return self.events[begin + 1:end]

    def players(self, role):
        return [p for p in self.all("player") if p["role"] == role]


def expected_capacity(count):
    return 4 if count <= 4 else min(count + 3 * count // 8 + 16, 2**31 - 1)


def utf16_units(text):
    return len(text.encode("utf-16-le")) // 2


def check_load(checks, report, server_dir, installs):
    loading = report.between("loading_plugin", "plugin_loaded") or []
    # Log lines are checked on their own (check_log).
    order = [e["event"] for e in loading if e["event"] != "log"]
    loaded = report.one("plugin_loaded") or {}
    checks.expect(loaded.get("ok") is True, "LoadLibrary loads the plugin")
    checks.expect(order[:2] == ["get_log_sinks", "get_current_dir"],
                  f"the attach notification runs Load: the logger over the "
                  f"host's sinks first, then the config ({order})")
    current = report.one("get_current_dir") or {}
    checks.expect(current.get("dir") == windows_path(server_dir),
                  f"config.json is looked up below the current directory "
                  f"({current.get('dir')})")
    expected_tail = ["install_detour"] if installs else []
    checks.expect(order[2:] == expected_tail,
                  f"Load then installs the detour: {installs} ({order[2:]})")
    if installs:
        install = report.one("install_detour") or {}
        checks.expect(install.get("name") == START_NEW_SHOOTER_PLAYER and
                      install.get("installed") is True,
                      "the detour is on AShooterGameMode.StartNewShooterPlayer")
    checks.expect(loaded.get("detoured") is installs,
                  f"after LoadLibrary the game function is detoured: {installs}")


def check_thread(checks, report):
    during = report.between("thread_starting", "thread_ended")
    ended = report.one("thread_ended") or {}
    checks.expect(ended.get("ok") is True, "a thread of the game began and ended")
    checks.expect(during == [],
                  f"its attach and detach notifications call nothing ({during})")
    checks.expect(ended.get("detoured") is True, "and leave the detour in place")


def check_starts(checks, report):
    """Each start of the game is one call of the hook point, and must end in
    exactly one call of the game's own function, with the same arguments."""
    for player in report.all("player"):
        index = player["player"]
        starts = report.all("start", player=index)
        expected = 1 + len(report.all("start_after_unload", player=index))
        checks.expect(len(starts) == expected and
                      all(start["args_match"] for start in starts),
                      f"player {index} ({player['role']}): {expected} start(s) "
                      f"reach the game's own function with the arguments "
                      f"unchanged ({starts})")
    checks.expect(not report.all("start", player=None),
                  "the game's own function is never called outside a start")


def check_lent_player(checks, report, config, player):
    steamid = player["steamid"]
    requests = report.all("request", steamid=steamid)
    if not checks.expect(len(requests) == 1, "a lent player gets one share check"):
        return
    url = requests[0]["url"]
    checks.expect(url.endswith(
        f"/IPlayerService/IsPlayingSharedGame/v0001/?key={masked_key(config['APIKey'])}"
        f"&steamid={steamid}&appid_playing=346110&format=json") and
        requests[0]["headers"] == [], f"with the key and Steam ID ({url})")
    checks.expect(report.index("request", steamid=steamid) <
                  report.index("start", player=player["player"]),
                  "the check is handed off before the game's own start runs")
    kick = report.one("kick", player=player["player"])
    if not checks.expect(kick is not None and
                         report.index("answer", steamid=steamid) <
                         report.index("kick", player=player["player"]),
                         "the answer naming a lender kicks"):
        return
    message = config.get("KickMessage", DEFAULT_KICK_MESSAGE)
    count = utf16_units(message) + 1
    checks.expect(kick["message"] == message,
                  f"with the configured message ({kick['message']!r})")
    checks.expect(kick["count"] == count and kick["terminated"],
                  f"as a GameString of Count {count} with its zero unit "
                  f"({kick['count']})")
    checks.expect(kick["capacity"] == expected_capacity(count),
                  f"and Capacity {expected_capacity(count)} ({kick['capacity']})")


def unlisted_players(report, config):
    """The players the game server means to whitelist whom config.json
    does not list (the package's template lists nobody)."""
    return [p for p in report.players("whitelisted")
            if int(p["steamid"]) not in config.get("Whitelist", [])]


def check_quiet_players(checks, report, config):
    unlisted = unlisted_players(report, config)
    for player in report.players("whitelisted"):
        requests = len(report.all("request", steamid=player["steamid"]))
        if player in unlisted:
            checks.expect(requests == 1 and not report.all("kick", player=player["player"]),
                          "a player not on the whitelist, with no answer, gets one "
                          "check and stays")
        else:
            checks.expect(requests == 0, "a whitelisted player is never requested")
    for player in report.players("clean"):
        checks.expect(len(report.all("request", steamid=player["steamid"])) == 1 and
                      not report.all("kick", player=player["player"]),
                      "a player whose answer names no lender stays")
    for player in report.players("left"):
        checks.expect(report.index("left", player=player["player"]) is not None and
                      not report.all("kick", player=player["player"]),
                      "a player who left before the answer is not kicked")
    checks.expect(not report.all("stale_kick"), "no kick reaches a gone player")
    for player in report.players("stale") + report.players("no_controller"):
        checks.expect(not report.all("request", steamid=player["steamid"]),
                      f"no share check for a player {player['role']}")


def check_log(checks, report, expected):
    lines = report.all("log")
    messages = [(e["level"], e["message"]) for e in lines]
    checks.expect(messages == expected, f"the log lines are {expected} ({messages})")
    for line in lines:
        match = LOG_LINE.match(line["line"])
        checks.expect(match is not None and match.groups()[1:] ==
                      (line["level"], line["message"]) and
                      match.group(1) in report.minutes,
                      f"in the plugin's pattern, in local time "
                      f"{sorted(report.minutes)}: {line['line']!r}")


def check_unload(checks, report, removes):
    freeing = report.between("freeing_plugin", "plugin_freed") or []
    checks.expect([e["event"] for e in freeing] == ["remove_detour"],
                  "FreeLibrary reaches Unload, which asks to remove the detour")
    discarded = (report.one("freeing_plugin") or {}).get("discarded")
    checks.expect(discarded == 0,
                  f"every check was answered before the unload ({discarded} "
                  f"discarded)")
    remove = report.one("remove_detour") or {}
    checks.expect(remove.get("name") == START_NEW_SHOOTER_PLAYER and
                  remove.get("removed") is removes,
                  f"a detour was there to remove: {removes}")
    freed = report.one("plugin_freed") or {}
    checks.expect(freed.get("ok") is True and freed.get("module_gone") is True,
                  "the plugin's module is gone after FreeLibrary")
    checks.expect(freed.get("detoured") is False, "and the game is not detoured")
    # The plugin's logger set the sinks' pattern: the formatters must be the
    # host's own code, or this line would run code that is gone.
    host_lines = [e["line"] for e in report.all("host_log")]
    host_line = HOST_LINE.match(host_lines[0]) if len(host_lines) == 1 else None
    checks.expect(host_line is not None and host_line.group(1) in report.minutes and
                  report.index("host_log") > report.index("plugin_freed"),
                  f"after FreeLibrary the host writes a line through its sinks, "
                  f"in the pattern the plugin set, in local time ({host_lines})")
    after = report.events[report.index("plugin_freed") or 0:]
    checks.expect(not [e for e in after if e["event"] == "request"] and
                  all(e["args_match"] for e in after if e["event"] == "start") and
                  any(e["event"] == "start" for e in after),
                  "a start after the unload goes straight to the game")


def check_allocator(checks, report, blocks):
    counts = report.one("allocator") or {}
    checks.expect(counts.get("mallocs") == blocks and counts.get("frees") == blocks,
                  f"the game allocator is balanced: {blocks} taken and freed "
                  f"({counts})")


def check_run_with_config(report, server_dir, config):
    checks = Checks("run with config.json")
    check_load(checks, report, server_dir, installs=True)
    check_thread(checks, report)
    check_starts(checks, report)
    lent = report.players("lent") + report.players("lent_deep")
    checks.expect(len(lent) == 2, "one lent player with a plain answer, one "
                  "with an answer nested 90,000 deep")
    for player in lent:
        check_lent_player(checks, report, config, player)
    check_quiet_players(checks, report, config)
    # The host raises for a controller whose player is gone: the error,
    # thrown in version.dll, is caught in Lendwatch.dll.
    # A check without an answer is logged as Steam being down.
    check_log(checks, report, [
        ("error", "Player start not screened: "
                  "not the controller of a connected player")] +
        [("warning", "API Limit reached(100.000 per 24h) / Steam API down")] *
        len(unlisted_players(report, config)))
    check_unload(checks, report, removes=True)
    # The kick message is made before the handler finds whether the player
    # is still there: one block for each lent player, and one for the
    # player who left before the answer naming a lender.
    check_allocator(checks, report, blocks=len(lent) + len(report.players("left")))
    return checks


def check_run_without_config(report, server_dir):
    checks = Checks("run without config.json")
    check_load(checks, report, server_dir, installs=False)
    check_starts(checks, report)
    checks.expect(not report.all("request") and not report.all("kick"),
                  "no player is screened")
    check_log(checks, report, [
        ("error", "Load failed: Can't open config.json (looked for "
                  f"{windows_path(server_dir)}/ArkApi/Plugins/Lendwatch/config.json)")])
    check_unload(checks, report, removes=False)
    check_allocator(checks, report, blocks=0)
    return checks


def check_exit_with_pending_check(report, timing, code):
    checks = Checks("exit with a share check pending")
    checks.expect(len(report.all("request")) == 1 and not report.all("answer"),
                  "one share check is pending as the game server exits")
    checks.expect(code == 0, f"the game server exits with 0 ({code})")
    checks.expect(timing.get("terminating") is True,
                  f"the host's detach comes during process termination ({timing})")
    exit_ms = timing.get("exit_ms")
    print(f"  exit with a pending check took {exit_ms} ms")
    checks.expect(exit_ms is not None and exit_ms < EXIT_BOUND_MS,
                  f"the exit takes less than {EXIT_BOUND_MS} ms ({exit_ms} ms)")
    return checks


def run_exit_with_pending_check(args, env, root):
    lay_out_server(root, args, with_config=True)
    code, output, events, _ = run_server(
        args, env, root, ("--exit-with-pending-check", "exit.jsonl"))
    timing_path = os.path.join(root, "exit.jsonl")
    timing = {}
    if os.path.exists(timing_path):
        with open(timing_path, encoding="utf-8") as timing_file:
            timing = json.loads(timing_file.read() or "{}")
    checks = check_exit_with_pending_check(Report(events), timing, code)
    if not checks.report():
        print("---- output of the run (Wine's messages included) ----")
        print(output)
        return False
    return True


def read_config(args):
    if args.package:
        with zipfile.ZipFile(args.package) as package:
            return json.loads(package.read("ArkApi/Plugins/Lendwatch/config.json"))
    with open(args.config, encoding="utf-8") as config_file:
        return json.load(config_file)


# Admins' server folders carry their own languages: the runs with and
# without config.json lie in folders named in Japanese and Polish, with
# spaces, which the system's ANSI code page cannot hold.
SERVER_FOLDERS = {True: "Ark 日本 Zażółć", False: "Serwer Zażółć 日本"}


def run(args):
    config = read_config(args)
    work = tempfile.mkdtemp(prefix="lendwatch-wine-")
    env = wine_environment(os.path.join(work, "prefix"))
    passed = True
    try:
        for with_config in (True, False):
            root = os.path.join(work, SERVER_FOLDERS[with_config])
            lay_out_server(root, args, with_config)
            code, output, events, minutes = run_server(args, env, root)
            report = Report(events, minutes)
            checks = (check_run_with_config(report, root, config) if with_config
                      else check_run_without_config(report, root))
            checks.expect(code == 0, f"the game server exits with 0 ({code})")
            if not checks.report():
                passed = False
                print("---- output of the run (Wine's messages included) ----")
                print(output)
                print("---- report ----")
                print("\n".join(json.dumps(e) for e in events))
        if not run_exit_with_pending_check(args, env, os.path.join(work, "server-exit")):
            passed = False
    finally:
        wineserver = shutil.which("wineserver")
        if wineserver:
            subprocess.run([wineserver, "-w"], env=env, timeout=60)
        shutil.rmtree(work, ignore_errors=True)
    return passed


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)
    for command, checked, dll in (("check-dll", "--plugin", "DLL"),
                                  ("check-package", "--package", "packaged DLL")):
        checker = commands.add_parser(command)
        for option in ("--objdump", checked, "--windres"):
            checker.add_argument(option, required=True)
        checker.add_argument("--version", required=True,
                             help=f"the project version the {dll} must carry")
    wine = commands.add_parser("run")
    for option in ("--wine", "--server", "--host"):
        wine.add_argument(option, required=True)
    wine.add_argument("--package", help="take the plugin and config.json from this zip")
    wine.add_argument("--plugin")
    wine.add_argument("--config")
    args = parser.parse_args()
    if args.command == "run" and not args.package and not (args.plugin and args.config):
        parser.error("run needs --package, or --plugin and --config")
    passed = {"check-dll": check_dll, "check-package": check_package, "run": run}[
        args.command](args)
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
