#include "bench/RatioTable.h"

#include <algorithm>
#include <ostream>

#include <fmt/format.h>

#include "bench/GameThreadLimits.h"

namespace bench {
namespace {

// The sizes of whitelist a whitelisted start is measured with.
constexpr const char* kWhitelistSizes[] = {"10", "1000", "100000"};

// A screened start's path in the table of game-thread limits, which holds
// the most heap allocations it may make.
constexpr const char* kScreenedStartPath = "screened-start";

// An answer's verdict, run by the game thread, and the path of the table of
// game-thread limits that holds the most heap allocations it may make: the
// counts of the parse-event reading, which builds no document. A copy of
// the whitelist, or of any document, adds to them whatever the whitelist's
// length.
struct VerdictGoal {
  const char* name;
  const char* label;
  const char* path;
};

constexpr VerdictGoal kVerdictGoals[] = {
    {"BM_VerdictClean", "Verdict: clean answer", "clean-answer"},
    {"BM_VerdictLenderKick", "Verdict: lender named, player kicked", "lender-kick"},
    {"BM_VerdictForbiddenPage", "Verdict: HTML \"Forbidden\" page",
     "refused-answer-file-sink"},
};

// The whitelists in config.json a verdict is measured with, as the
// benchmarks' arguments: empty, and 100,000 IDs.
constexpr const char* kEmptyWhitelist = "0";
constexpr const char* kLongWhitelist = "100000";

std::string Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

std::vector<std::string> RatioTable::MissedAllocationGoals() const {
  std::vector<std::string> missed;
  for (const char* size : kWhitelistSizes) {
    const auto start = Median(std::string("BM_WhitelistedStart/") + size);
    if (start && start->allocs != 0) {
      missed.push_back(fmt::format(
          "a whitelisted start, last of {}, allocates {:.1f} times", size,
          start->allocs));
    }
  }
  const auto screened = Median("BM_ScreenedStart");
  const double screened_limit = AllocationLimit(kScreenedStartPath);
  if (screened && screened->allocs > screened_limit) {
    missed.push_back(fmt::format(
        "a screened start allocates {:.1f} times, more than {}",
        screened->allocs, screened_limit));
  }
  for (const VerdictGoal& goal : kVerdictGoals) {
    for (const char* size : {kEmptyWhitelist, kLongWhitelist}) {
      const auto verdict = Median(std::string(goal.name) + "/" + size);
      const double limit = AllocationLimit(goal.path);
      if (verdict && verdict->allocs > limit) {
        missed.push_back(fmt::format(
            "{}, whitelist of {} in config.json: {:.1f} allocations, more "
            "than {}",
            goal.label, size, verdict->allocs, limit));
      }
    }
  }
  return missed;
}

void RatioTable::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // A run that ended in SkipWithError has no valid figures, so it must not enter the medians.
    // The base class still gets it below and shows the error.
    if (run.error_occurred) {
      continue;
    }
    // The library has already divided the counter by the iterations when it reports a run: 3000
    // allocations in 1000 iterations arrive here as 3.0. A case that sets no such counter, such as
    // BM_PlainScan, is stored with 0.
    const auto allocs = run.counters.find("allocs");
    const Sample sample{
        run.GetAdjustedRealTime(),
        allocs == run.counters.end() ? 0.0 : allocs->second.value};
    // Repetitions share one run name, so they gather in one list. The name carries no aggregate
    // suffix, which lets the library's median be filed under the same key; other aggregates, such
    // as the mean, are dropped.
    if (run.run_type == Run::RT_Iteration) {
      samples_[run.run_name.str()].push_back(sample);
    } else if (run.aggregate_name == "median") {
      medians_[run.run_name.str()] = sample;
    }
  }
  // Keeps the usual console output, which this override would otherwise replace.
  ConsoleReporter::ReportRuns(runs);
}

std::optional<RatioTable::Sample> RatioTable::Median(
    const std::string& name) const {
  // The library's median comes first: when only aggregates are reported, no single repetitions
  // reach samples_.
  if (const auto median = medians_.find(name); median != medians_.end()) {
    return median->second;
  }
  const auto found = samples_.find(name);
  if (found == samples_.end()) {
    return std::nullopt;
  }
  // Sorts a copy, since the method is const and the stored order stays as reported. The list is
  // never empty, because a key is created only together with its first sample.
  std::vector<Sample> sorted = found->second;
  std::sort(sorted.begin(), sorted.end(),
            [](const Sample& a, const Sample& b) { return a.ns < b.ns; });
  // Returns a whole sample, so the time and the allocations come from the same repetition. With an
  // even count it is the slower of the middle two: of four samples, index 2, the third fastest.
  return sorted[sorted.size() / 2];
}

void RatioTable::PrintTable(std::ostream& out) const {
  out << fmt::format(
      "\n| Case | Time | Limit beside it | Ratio | Heap allocations | "
      "Goal |\n|---|---:|---:|---:|---:|---|\n");
  PrintDetourRow(out);
  PrintWhitelistRows(out, "10", false);
  PrintWhitelistRows(out, "1000", false);
  PrintWhitelistRows(out, "100000", true);
  PrintScreenedRow(out);
  for (const VerdictGoal& goal : kVerdictGoals) {
    PrintVerdictRows(out, goal.name, goal.label, AllocationLimit(goal.path));
  }
}

void RatioTable::PrintDetourRow(std::ostream& out) const {
  const auto direct = Median("BM_GameStartDirect");
  const auto detour = Median("BM_DetourNullController");
  if (!direct || !detour) {
    return;
  }
  // A detour of 12 ns beside a direct call of 10 ns is shown as "1.20x (+2.00 ns)".
  const double added = detour->ns - direct->ns;
  out << fmt::format(
      "| Null controller: detour vs the game's own function | {:.2f} ns "
      "| {:.2f} ns | {:.2f}x (+{:.2f} ns) | {:.1f} | timed goal, "
      "below |\n",
      detour->ns, direct->ns, detour->ns / direct->ns, added,
      detour->allocs);
}

void RatioTable::PrintWhitelistRows(std::ostream& out,
                                     const std::string& size,
                                     bool timed) const {
  const auto scan = Median("BM_PlainScan/" + size);
  const auto start = Median("BM_WhitelistedStart/" + size);
  const auto copied = Median("BM_CopiedWhitelistScan/" + size);
  // Both rows divide by the scan's time and are printed together, so one missing benchmark of the
  // three drops both.
  if (!scan || !start || !copied) {
    return;
  }
  const double ratio = start->ns / scan->ns;
  const std::string goal =
      fmt::format("no allocation: {}{}", Verdict(start->allocs == 0),
                  timed ? "; timed goal, below" : "");
  out << fmt::format(
      "| Whitelisted, last of {}: screening vs plain scan | {:.0f} ns | "
      "{:.0f} ns | {:.2f}x | {:.1f} | {} |\n",
      size, start->ns, scan->ns, ratio, start->allocs, goal);
  out << fmt::format(
      "| Whitelisted, last of {}: copying the whitelist vs plain scan | "
      "{:.0f} ns | {:.0f} ns | {:.2f}x | {:.1f} | for comparison |\n",
      size, copied->ns, scan->ns, copied->ns / scan->ns,
      copied->allocs);
}

void RatioTable::PrintScreenedRow(std::ostream& out) const {
  if (const auto cost = Median("BM_ScreenedStart")) {
    const double limit = AllocationLimit(kScreenedStartPath);
    out << fmt::format(
        "| Screened player: start with one share-check request | "
        "{:.0f} ns | | | {:.1f} | at most {} allocations: {} |\n",
        cost->ns, cost->allocs, limit, Verdict(cost->allocs <= limit));
  }
}

void RatioTable::PrintVerdictRows(std::ostream& out, const std::string& name,
                                   const std::string& label,
                                   double allocation_limit) const {
  const auto empty = Median(name + "/" + kEmptyWhitelist);
  const auto long_list = Median(name + "/" + kLongWhitelist);
  if (empty) {
    out << fmt::format(
        "| {}, empty whitelist | {:.0f} ns | | | {:.1f} | at most {} "
        "allocations: {} |\n",
        label, empty->ns, empty->allocs, allocation_limit,
        Verdict(empty->allocs <= allocation_limit));
  }
  // The empty whitelist's time is the divisor here, so this row needs both runs, while the row
  // above needs only its own. A ratio near 1 means that the whitelist's length does not affect the
  // verdict's time.
  if (empty && long_list) {
    out << fmt::format(
        "| {}, whitelist of {} in config.json vs an empty one | "
        "{:.0f} ns | {:.0f} ns | {:.2f}x | {:.1f} | at most {} "
        "allocations: {} |\n",
        label, kLongWhitelist, long_list->ns, empty->ns, long_list->ns / empty->ns,
        long_list->allocs, allocation_limit,
        Verdict(long_list->allocs <= allocation_limit));
  }
  // The file sink variants are registered without an argument, so their names have no "/0". They
  // run with an empty whitelist, which is why the null sink run with that whitelist is the one to
  // compare with: only the sink differs.
  const auto file_sink = Median(name + "FileSink");
  if (!empty || !file_sink) {
    return;
  }
  out << fmt::format(
      "| {}, file sink vs null sink | {:.0f} ns | {:.0f} ns | {:.2f}x "
      "| {:.1f} | for comparison |\n",
      label, file_sink->ns, empty->ns, file_sink->ns / empty->ns,
      file_sink->allocs);
}

}  // namespace bench
