#!/usr/bin/env python3
"""Bursts through the runtime host, as Markdown table rows.

The burst: a scenario of PLAYERS players who all start at once, every
LENT_EVERY-th of them on a lent copy, run RUNS times in lendwatch-sim with
real HTTPS to the Steam Web API stand-in. Each report is checked: every
player started once with its arguments and requested once, every lent player
kicked, no one else, game memory balanced, no log line. Its figure is the
plugin's own time per start (the report's plugin_us, the hook calls less the
host's operations and the game's own function), held against the
micro-benchmark's screened start on the no-op host (lendwatch-bench), which
runs before each burst: the burst's median start may take at most
PLUGIN_LIMIT times the micro-benchmark's, both medians over the runs.

The scaling: SCALE_RUNS pairs of sessions of SMALL and LARGE players (every
LENT_EVERY-th lent), each pair back to back. Its figure is the plugin's own
start again, its p99 in the large session over that in the small one: a
start costs the same however many players started and wait for their
answers, so the median of the pairs' ratios may be at most P99_SCALING_LIMIT.
The lowest and highest pair are shown beside the median, so that a run
shows how near its limit it came. The sessions' wall times are shown beside
it, not held: the plugin takes a small share of them (the stand-in's answers
and the HTTPS take the rest).

Exits 1 when a check of any session fails, a ratio is over its limit or a
program fails; each of these is a row of the table saying so.

  bench/burst.py --sim build/bench/bin/lendwatch-sim
                 --bench build/bench/bin/lendwatch-bench
                 [--players 1000] [--lent-every 3] [--runs 3]
                 [--scale 4000 20000] [--scale-runs 5]
"""
import argparse
import collections
import json
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

FIRST_ID = 76561198100000000
LENDER_ID = "76561198000000099"
SCREENED_START = "BM_ScreenedStart"
# The plugin's own start in a burst, against the same start on the no-op host:
# the burst runs beside the request service's and the stand-in's threads, with
# cold caches, so it may take longer, but never several times longer.
PLUGIN_LIMIT = 4.0
# The plugin's own start p99 in the large session over that in the small one.
# A start does the same work in both, so the ratio is near 1 (the table
# shows the median of the pairs and their spread); twice leaves room for the
# load, while a start whose cost grows with the players started or waiting
# goes over it.
P99_SCALING_LIMIT = 2.0


def make_scenario(players, lent_every):
    entries = []
    for index in range(players):
        player = {"steamid": FIRST_ID + index}
        if index % lent_every == lent_every - 1:
            player["answer"] = {"lender": LENDER_ID}
        entries.append(player)
    return {"players": entries, "unload": "after_answers"}


class Missed(Exception):
    """A stage that could not give its figure; the message says why."""


def run(command):
    """Runs a program quietly; shows its output only when it fails."""
    try:
        completed = subprocess.run(command, capture_output=True, text=True)
    except OSError as error:
        raise Missed(f"{command[0]} did not run: {error.strerror}") from error
    if completed.returncode != 0:
        sys.stderr.write(completed.stdout + completed.stderr)
        raise Missed(f"{pathlib.Path(command[0]).name} exited "
                     f"{completed.returncode}")


def run_session(sim, scenario):
    """Runs one session; returns its events and its time in seconds."""
    with tempfile.TemporaryDirectory(prefix="lendwatch-burst-") as name:
        workdir = pathlib.Path(name)
        config = workdir / "config.json"
        config.write_text(json.dumps({"APIKey": "BURSTKEY", "Whitelist": []}))
        scenario_file = workdir / "scenario.json"
        scenario_file.write_text(json.dumps(scenario))
        report = workdir / "report.jsonl"
        begin = time.monotonic()
        run([sim, "run", "--config", str(config), "--scenario",
             str(scenario_file), "--report", str(report)])
        seconds = time.monotonic() - begin
        try:
            events = [json.loads(line) for line in report.read_text().splitlines()]
        except (OSError, ValueError) as error:
            raise Missed(f"the session's report is unreadable: {error}") from error
    return events, seconds


def check(scenario, events):
    """Returns the summary and the list of failed checks."""
    by_kind = collections.defaultdict(list)
    for event in events:
        by_kind[event.get("event")].append(event)
    if not by_kind["summary"]:
        raise Missed("the session's report has no summary")
    summary = by_kind["summary"][0]
    players = len(scenario["players"])
    lent = {index for index, player in enumerate(scenario["players"])
            if "answer" in player}
    requests = collections.Counter(e["player"] for e in by_kind["request"])
    kicked = collections.Counter(e["player"] for e in by_kind["kick"])
    failures = []
    if summary["plugin_inactive"] is not None:
        failures.append("plugin inactive: " + summary["plugin_inactive"])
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
    return summary, failures


def screened_start_us(bench):
    """The micro-benchmark's median screened start on the no-op host, in us."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        run([bench, f"--benchmark_filter=^{SCREENED_START}$",
             "--timed_goal_pairs=0",
             "--benchmark_repetitions=5",
             "--benchmark_report_aggregates_only=true",
             f"--benchmark_out={out.name}", "--benchmark_out_format=json"])
        try:
            results = json.load(out)["benchmarks"]
        except (ValueError, KeyError) as error:
            raise Missed(f"{SCREENED_START}'s results are unreadable") from error
    medians = [r for r in results if r.get("aggregate_name") == "median"]
    if len(medians) != 1 or medians[0].get("time_unit") != "ns":
        raise Missed(f"{SCREENED_START} gave no median in ns")
    return medians[0]["real_time"] / 1000


def verdict(failures, ratio, limit):
    """Returns the table's goal text and whether the goal was met."""
    failures = sorted(set(failures))
    if ratio > limit:
        failures.append(f"{ratio:.2f}x is over {limit:g}x")
    if failures:
        return "MISSED: " + "; ".join(failures), False
    return "met", True


def burst_label(arguments):
    lent = arguments.players // arguments.lent_every
    return (f"Burst: {arguments.players} players at once, {lent} lent, through "
            f"lendwatch-sim (medians of {arguments.runs} runs)")


def burst(arguments):
    scenario = make_scenario(arguments.players, arguments.lent_every)
    bench_us, summaries, failures, seconds = [], [], [], []
    for _ in range(arguments.runs):
        bench_us.append(screened_start_us(arguments.bench))
        events, took = run_session(arguments.sim, scenario)
        summary, failed = check(scenario, events)
        summaries.append(summary)
        failures += failed
        seconds.append(took)
    plugin = {key: statistics.median(s["plugin_us"][key] for s in summaries)
              for key in ("p50", "p99", "max")}
    detour = statistics.median(s["detour_max_us"] for s in summaries)
    limit_us = statistics.median(bench_us)
    ratio = plugin["p50"] / limit_us
    goal, passed = verdict(failures, ratio, PLUGIN_LIMIT)
    print(f"| {burst_label(arguments)} "
          f"| plugin's own start p50 {plugin['p50'] * 1000:.0f} ns "
          f"(p99 {plugin['p99'] * 1000:.0f} ns, max {plugin['max']:.1f} us; "
          f"longest hook call {detour:.0f} us) "
          f"| screened start on the no-op host {limit_us * 1000:.0f} ns "
          f"| {ratio:.2f}x | "
          f"| {summaries[0]['requests']} requests, {summaries[0]['kicks']} "
          f"kicks, session {statistics.median(seconds):.1f} s; "
          f"p50 within {PLUGIN_LIMIT:g}x: {goal} |")
    return passed


def scaling_label(arguments):
    small_players, large_players = arguments.scale
    return (f"Scaling: plugin's own start p99 in a session of {large_players} "
            f"players against one of {small_players} "
            f"({arguments.scale_runs} pairs back to back, median ratio)")


def scaling(arguments):
    small_players, large_players = arguments.scale
    small = make_scenario(small_players, arguments.lent_every)
    large = make_scenario(large_players, arguments.lent_every)
    pairs, failures = [], []
    for run_index in range(arguments.scale_runs):
        # Each pair runs back to back, in turns small or large first, so
        # that both of its sessions meet the same load.
        order = (small, large) if run_index % 2 == 0 else (large, small)
        pair = {}
        for scenario in order:
            events, took = run_session(arguments.sim, scenario)
            summary, failed = check(scenario, events)
            failures += failed
            pair[id(scenario)] = (summary["plugin_us"]["p99"], took)
        pairs.append((pair[id(small)], pair[id(large)]))
    ratios = [large_p99 / small_p99 for (small_p99, _), (large_p99, _) in pairs]
    ratio = statistics.median(ratios)
    wall_ratio = statistics.median(large_time / small_time
                                   for (_, small_time), (_, large_time) in pairs)
    goal, passed = verdict(failures, ratio, P99_SCALING_LIMIT)

    def median_of(side, field):
        return statistics.median(pair[side][field] for pair in pairs)

    print(f"| {scaling_label(arguments)} "
          f"| p99 {median_of(1, 0) * 1000:.0f} ns "
          f"| p99 {median_of(0, 0) * 1000:.0f} ns "
          f"| {ratio:.2f}x (pairs {min(ratios):.2f}x to {max(ratios):.2f}x) | "
          f"| sessions {median_of(1, 1):.2f} s and {median_of(0, 1):.2f} s "
          f"({wall_ratio:.2f}x, shown only); "
          f"p99 within {P99_SCALING_LIMIT:g}x: {goal} |")
    return passed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sim", required=True)
    parser.add_argument("--bench", required=True)
    parser.add_argument("--players", type=int, default=1000)
    parser.add_argument("--lent-every", type=int, default=3)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--scale", type=int, nargs=2, default=[4000, 20000],
                        metavar=("SMALL", "LARGE"))
    parser.add_argument("--scale-runs", type=int, default=5)
    arguments = parser.parse_args()
    if min(arguments.players, arguments.lent_every, arguments.runs,
           arguments.scale_runs, *arguments.scale) < 1:
        parser.error("every count must be at least 1")
    print("\n| Case | Time | Limit beside it | Ratio | Heap allocations | Goal |"
          "\n|---|---:|---:|---:|---:|---|", flush=True)
    results = [run_stage(burst, burst_label, arguments),
               run_stage(scaling, scaling_label, arguments)]
    return 0 if all(results) else 1


def run_stage(stage, label, arguments):
    """Runs a stage; one that cannot give its figure is a row saying why."""
    try:
        return stage(arguments)
    except Missed as missed:
        reason = str(missed)
    except (KeyError, TypeError) as error:
        reason = f"a session's report lacks a figure ({error})"
    except ZeroDivisionError:
        reason = "a figure it divides by is 0"
    print(f"| {label(arguments)} | | | | | MISSED: {reason} |", flush=True)
    return False


if __name__ == "__main__":
    sys.exit(main())
