#!/usr/bin/env python3
"""Burst through the runtime host: makes a scenario of PLAYERS players who all
start at once, every LENT_EVERY-th of them on a lent copy, runs it in
lendwatch-sim with real HTTPS to the Steam Web API stand-in, and checks the
report: every player requested once, every lent player kicked, no one else
kicked, game memory balanced, no log line. The longest single call of the
hook point on the game thread is held against the session's own pace of
share checks (its time divided by its requests): a hook call shorter than
that never waited on the network. The session runs RUNS times and the run
with the median longest hook call is shown, as a Markdown table row; exits 1
when a check of any run fails.

  bench/burst.py --sim build/bench/bin/lendwatch-sim [--players 1000]
                 [--lent-every 3] [--runs 3]
"""
import argparse
import collections
import json
import pathlib
import subprocess
import sys
import tempfile
import time

FIRST_ID = 76561198100000000
LENDER_ID = "76561198000000099"


def make_scenario(players, lent_every):
    entries = []
    for index in range(players):
        player = {"steamid": FIRST_ID + index}
        if index % lent_every == lent_every - 1:
            player["answer"] = {"lender": LENDER_ID}
        entries.append(player)
    return {"players": entries, "unload": "after_answers"}


def run_session(sim, workdir, scenario):
    config = workdir / "config.json"
    config.write_text(json.dumps({"APIKey": "BURSTKEY", "Whitelist": []}))
    scenario_file = workdir / "scenario.json"
    scenario_file.write_text(json.dumps(scenario))
    report = workdir / "report.jsonl"
    begin = time.monotonic()
    subprocess.run([sim, "run", "--config", str(config), "--scenario",
                    str(scenario_file), "--report", str(report)],
                   check=True, stdout=subprocess.DEVNULL)
    seconds = time.monotonic() - begin
    events = [json.loads(line) for line in report.read_text().splitlines()]
    return events, seconds


def check(scenario, events, seconds):
    """Returns the summary, the limit of the longest hook call in us, and the
    list of failed checks."""
    by_kind = collections.defaultdict(list)
    for event in events:
        by_kind[event["event"]].append(event)
    summary = by_kind["summary"][0]
    players = len(scenario["players"])
    lent = {index for index, player in enumerate(scenario["players"])
            if "answer" in player}
    requests = collections.Counter(e["player"] for e in by_kind["request"])
    kicked = collections.Counter(e["player"] for e in by_kind["kick"])
    failures = []
    if len(by_kind["start"]) != players or not all(
            e["args_match"] for e in by_kind["start"]):
        failures.append("not every player started once with its arguments")
    if set(requests) != set(range(players)) or set(requests.values()) != {1}:
        failures.append("not every player was requested exactly once")
    if set(kicked) != lent or set(kicked.values()) - {1}:
        failures.append(f"kicked {len(kicked)} players, {len(lent)} are lent")
    if summary["stale_kicks"] or summary["log_lines"]:
        failures.append("stale kicks or log lines")
    if not summary["game_mallocs"] == summary["game_frees"] == len(lent):
        failures.append("game memory not balanced")
    limit_us = seconds * 1e6 / max(summary["requests"], 1)
    if summary["detour_max_us"] > limit_us:
        failures.append("a hook call took longer than a share check")
    return summary, limit_us, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sim", required=True)
    parser.add_argument("--players", type=int, default=1000)
    parser.add_argument("--lent-every", type=int, default=3)
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()

    scenario = make_scenario(arguments.players, arguments.lent_every)
    lent = sum(1 for player in scenario["players"] if "answer" in player)
    runs = []
    for _ in range(arguments.runs):
        with tempfile.TemporaryDirectory(prefix="lendwatch-burst-") as workdir:
            events, seconds = run_session(arguments.sim,
                                          pathlib.Path(workdir), scenario)
        runs.append((*check(scenario, events, seconds), seconds))
    runs.sort(key=lambda run: run[0]["detour_max_us"])
    summary, limit_us, failures, seconds = runs[len(runs) // 2]
    correctness = [f for run in runs for f in run[2] if "hook call" not in f]
    detour = summary["detour_max_us"]
    goal = "met" if not failures and not correctness else (
        "MISSED: " + "; ".join(sorted(set(failures + correctness))))
    print(f"| Burst: {arguments.players} players at once, {lent} lent, "
          f"through lendwatch-sim (median of {arguments.runs} runs) "
          f"| longest hook call {detour:.0f} us "
          f"| {limit_us:.0f} us per share check "
          f"| {detour / limit_us:.2f}x "
          f"| | {summary['requests']} requests, {summary['kicks']} kicks, "
          f"{summary['stale_kicks']} stale, game memory "
          f"{summary['game_mallocs']}/{summary['game_frees']}, "
          f"session {seconds:.1f} s: {goal} |")
    return 1 if failures or correctness else 0


if __name__ == "__main__":
    sys.exit(main())
