#include "tools/lendwatch/doctor/Checklist.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tools/lendwatch/fixes/ConfigFix.h"
#include "tools/lendwatch/input/Lines.h"
#include "tools/pe/ReadableName.h"

namespace lendwatch::tool {

namespace {

// How many of the names a line shows.
constexpr std::size_t kNamesShown = 3;

// What the verdict says follows from the problems found, by their
// heaviest effect.
std::string_view Follows(Effect effect, std::size_t problems) {
  switch (effect) {
    case Effect::kScreensWhitelisted:
      return problems == 1 ? "the plugin loads and screens players here, but screens the "
                             "players that whitelist entry was meant to let through as well"
                           : "the plugin loads and screens players here, but screens the "
                             "players those whitelist entries were meant to let through as well";
    case Effect::kNotAsMeant:
      return "the plugin loads here, but does not do what config.json says";
    case Effect::kKicksNobody:
      return "the plugin loads and screens players here, but kicks nobody";
    case Effect::kScreensNobody:
      return "the plugin loads here, but screens nobody";
    case Effect::kWillNotLoad:
    case Effect::kNone:
      break;
  }
  return "the plugin will not load here";
}

}  // namespace

void Checklist::Ok(const std::string& path, const std::string& text) {
  PrintLine(stdout, fmt::format("{}: ok: {}", path, text));
}

void Checklist::Note(const std::string& path, const std::string& text) {
  Findings(path, {Finding{&finding::kNote, text, std::nullopt}});
}

void Checklist::Error(const std::string& path, const std::string& text, Fix fix) {
  Findings(path, {Finding{&finding::kFolder, text, std::move(fix)}});
}

void Checklist::Findings(const std::string& path, const std::vector<Finding>& findings) {
  PrintFindings(path, findings, stdout);
  std::fflush(stdout);
  Counted(findings);
}

void Checklist::ConfigChanged() { config_changed_ = true; }

void Checklist::Counted(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) {
    if (finding.severity() == Severity::kError) {
      Problem(finding.row->effect);
    }
  }
}

void Checklist::Problem(Effect effect) {
  ++problems_;
  // The effects are listed from the heaviest: the lowest found decides.
  effect_ = std::min(effect_, effect);
}

std::size_t Checklist::problems() const {
  return problems_;
}

void Checklist::Verdict() const {
  if (problems_ == 0) {
    PrintLine(stdout, "The plugin will load and screen players here.");
  } else {
    PrintLine(stdout, fmt::format("{} {} to fix: until then {}.", problems_,
                                  problems_ == 1 ? "problem" : "problems",
                                  Follows(effect_, problems_)));
  }
  if (config_changed_) {
    PrintLine(stdout, kReadAtStart);
  }
}

std::string FirstNames(const std::vector<std::string>& names) {
  std::vector<std::string> shown;
  std::transform(names.begin(), names.begin() + std::min(names.size(), kNamesShown),
                 std::back_inserter(shown), pe::ReadableName);
  const std::string more =
      names.size() > kNamesShown ? fmt::format(" and {} more", names.size() - kNamesShown) : "";
  return fmt::format("{}{}", fmt::join(shown, ", "), more);
}

}  // namespace lendwatch::tool
