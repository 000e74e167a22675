// A console reporter that also keeps each benchmark's times and allocation
// counter, and afterwards prints every figure as a ratio to the limit
// measured beside it in the same run.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

class RatioTable : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;

  // Prints the table of ratios as Markdown; a row whose benchmarks did not
  // run is left out.
  void PrintTable(std::ostream& out) const;

  // The allocation goals the run missed, one line each: the starts' and the
  // verdicts'. Allocation counts hold steady on a noisy machine, so a
  // missed one fails the run. The
  // timed figures here are shown only; their goals are held by pairs
  // (TimedGoals.h).
  std::vector<std::string> MissedAllocationGoals() const;

 private:
  struct Sample {
    double ns;
    double allocs;
  };

  // Benchmark `name`'s median over its repetitions, if it ran: the
  // library's own median aggregate, or else the repetition with the median
  // time.
  std::optional<Sample> Median(const std::string& name) const;

  void PrintDetourRow(std::ostream& out) const;
  // `timed`: the size whose time has a goal of its own.
  void PrintWhitelistRows(std::ostream& out, const std::string& size,
                          bool timed) const;
  void PrintScreenedRow(std::ostream& out) const;
  // A verdict's rows, one for each whitelist in config.json, then its run
  // over a file sink next to that with the empty whitelist.
  void PrintVerdictRows(std::ostream& out, const std::string& name,
                        const std::string& label,
                        double allocation_limit) const;

  std::map<std::string, std::vector<Sample>> samples_;
  std::map<std::string, Sample> medians_;
};

}  // namespace bench
