#!/usr/bin/env python3
"""Checks the Windows build of the plugin.

check-dll: the plugin DLL's own tables as objdump -p shows them: no exported
names, "version.dll" among the imported libraries, and no C++ runtime DLL
among them (the runtime is linked in).

run: lays out a game server folder (GameServer.exe, version.dll, and
ArkApi/Plugins/Lendwatch/ with Lendwatch.dll and config.json), runs the game
server under Wine in a throw-away prefix, once with config.json and once
without it, and checks the JSON-lines report each run writes. Wine's own
messages on stderr are shown when a check fails, never taken for a failure.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

START_NEW_SHOOTER_PLAYER = "AShooterGameMode.StartNewShooterPlayer"
LOG_LINE = re.compile(r"^\d\d/\d\d/\d\d \d\d:\d\d \[Lendwatch\]\[(\w+)\] (.*)$")
RUNTIME_DLLS = {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}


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


def check_dll(args):
    checks = Checks(f"tables of {os.path.basename(args.plugin)}")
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


# ---- run ----

def lay_out_server(root, args, with_config):
    plugin_dir = os.path.join(root, "ArkApi", "Plugins", "Lendwatch")
    os.makedirs(plugin_dir)
    shutil.copy(args.server, root)
    shutil.copy(args.host, os.path.join(root, "version.dll"))
    shutil.copy(args.plugin, os.path.join(plugin_dir, "Lendwatch.dll"))
    if with_config:
        shutil.copy(args.config, os.path.join(plugin_dir, "config.json"))


def wine_environment(prefix):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=;version=n,b")
    return env


def run_server(args, env, root):
    """Runs the game server in `root`; returns its exit code, output, report."""
    server = os.path.basename(args.server)
    done = subprocess.run([args.wine, server, "report.jsonl"], cwd=root, env=env,
                          capture_output=True, text=True, errors="replace",
                          timeout=240)
    report_path = os.path.join(root, "report.jsonl")
    events = []
    if os.path.exists(report_path):
        with open(report_path, encoding="utf-8") as report:
            events = [json.loads(line) for line in report if line.strip()]
    return done.returncode, done.stdout + done.stderr, events


def windows_path(path):
    """The path as Wine shows it to Windows programs (drive Z: is /)."""
    return "Z:" + path.replace("/", "\\")


class Report:
    """The events of one run, with the look-ups the checks need."""

    def __init__(self, events):
        self.events = events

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
    message = config["KickMessage"]
    count = utf16_units(message) + 1
    checks.expect(kick["message"] == message,
                  f"with the configured message ({kick['message']!r})")
    checks.expect(kick["count"] == count and kick["terminated"],
                  f"as a GameString of Count {count} with its zero unit "
                  f"({kick['count']})")
    checks.expect(kick["capacity"] == expected_capacity(count),
                  f"and Capacity {expected_capacity(count)} ({kick['capacity']})")


def check_quiet_players(checks, report, config):
    for player in report.players("whitelisted"):
        checks.expect(int(player["steamid"]) in config["Whitelist"] and
                      not report.all("request", steamid=player["steamid"]),
                      "a whitelisted player is never requested")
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
        checks.expect(match is not None and match.groups() ==
                      (line["level"], line["message"]),
                      f"in the plugin's pattern: {line['line']!r}")


def check_unload(checks, report, removes):
    freeing = report.between("freeing_plugin", "plugin_freed") or []
    checks.expect([e["event"] for e in freeing] == ["remove_detour"],
                  "FreeLibrary reaches Unload, which asks to remove the detour")
    remove = report.one("remove_detour") or {}
    checks.expect(remove.get("name") == START_NEW_SHOOTER_PLAYER and
                  remove.get("removed") is removes,
                  f"a detour was there to remove: {removes}")
    freed = report.one("plugin_freed") or {}
    checks.expect(freed.get("ok") is True and freed.get("module_gone") is True,
                  "the plugin's module is gone after FreeLibrary")
    checks.expect(freed.get("detoured") is False, "and the game is not detoured")
    after = report.events[report.index("plugin_freed") or 0:]
    checks.expect(not [e for e in after if e["event"] == "request"] and
                  all(e["args_match"] for e in after if e["event"] == "start") and
                  any(e["event"] == "start" for e in after),
                  "a start after the unload goes straight to the game")


def check_allocator(checks, report, kicks):
    counts = report.one("allocator") or {}
    checks.expect(counts.get("mallocs") == kicks and counts.get("frees") == kicks,
                  f"the game allocator is balanced: {kicks} taken and freed "
                  f"({counts})")


def check_run_with_config(report, server_dir, config):
    checks = Checks("run with config.json")
    check_load(checks, report, server_dir, installs=True)
    check_thread(checks, report)
    check_starts(checks, report)
    for player in report.players("lent"):
        check_lent_player(checks, report, config, player)
    check_quiet_players(checks, report, config)
    # The host raises for a controller whose player is gone: the error,
    # thrown in version.dll, is caught in Lendwatch.dll.
    check_log(checks, report, [
        ("error", "Player start not screened: "
                  "not the controller of a connected player")])
    check_unload(checks, report, removes=True)
    check_allocator(checks, report, kicks=len(report.players("lent")))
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
    check_allocator(checks, report, kicks=0)
    return checks


def run(args):
    with open(args.config, encoding="utf-8") as config_file:
        config = json.load(config_file)
    work = tempfile.mkdtemp(prefix="lendwatch-wine-")
    env = wine_environment(os.path.join(work, "prefix"))
    passed = True
    try:
        for with_config in (True, False):
            root = os.path.join(work, "server-with" if with_config else "server-without")
            lay_out_server(root, args, with_config)
            code, output, events = run_server(args, env, root)
            report = Report(events)
            checks = (check_run_with_config(report, root, config) if with_config
                      else check_run_without_config(report, root))
            checks.expect(code == 0, f"the game server exits with 0 ({code})")
            if not checks.report():
                passed = False
                print("---- output of the run (Wine's messages included) ----")
                print(output)
                print("---- report ----")
                print("\n".join(json.dumps(e) for e in events))
    finally:
        wineserver = shutil.which("wineserver")
        if wineserver:
            subprocess.run([wineserver, "-w"], env=env, timeout=60)
        shutil.rmtree(work, ignore_errors=True)
    return passed


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)
    dll = commands.add_parser("check-dll")
    dll.add_argument("--objdump", required=True)
    dll.add_argument("--plugin", required=True)
    wine = commands.add_parser("run")
    for option in ("--wine", "--server", "--host", "--plugin", "--config"):
        wine.add_argument(option, required=True)
    args = parser.parse_args()
    passed = check_dll(args) if args.command == "check-dll" else run(args)
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
