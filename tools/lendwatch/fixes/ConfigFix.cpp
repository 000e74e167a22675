#include "tools/lendwatch/fixes/ConfigFix.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "config/ConfigFile.h"
#include "tools/lendwatch/checkconfig/CheckConfig.h"
#include "tools/lendwatch/checkconfig/ConfigParse.h"
#include "tools/lendwatch/checkconfig/NearMiss.h"
#include "tools/lendwatch/fixes/Recoding.h"
#include "tools/lendwatch/fixes/SafeReplace.h"
#include "tools/lendwatch/input/Lines.h"

namespace lendwatch::tool {

namespace fs = std::filesystem;

namespace {

// A file of this account's own, in the system's folder of temporary files,
// that each pass's text is checked in with the plugin's own reading; it
// holds the key, so only this account may read it, and it goes at the end.
class CheckedCopy {
 public:
  CheckedCopy() {
    std::error_code error;
    const fs::path name = fs::temp_directory_path(error) /
                          fmt::format("lendwatch-fix-{:08x}.json", std::random_device()());
    const std::u8string text = name.u8string();
    path_.assign(text.begin(), text.end());
  }
  ~CheckedCopy() { Remove(); }
  CheckedCopy(const CheckedCopy&) = delete;
  CheckedCopy& operator=(const CheckedCopy&) = delete;

  // Sets `findings` to those on `text` as the file named `named`; the
  // reason when the copy cannot be written (a full disk, say).
  Problem Check(const std::string& text, const std::string& named,
                std::vector<Finding>& findings) {
    Remove();
    if (Problem problem = WritePrivateFile(path_, text)) {
      return problem;
    }
    findings = CheckConfig(path_, lendwatch::kConfigKeys, named);
    return {};
  }

 private:
  void Remove() {
    std::error_code error;
    fs::remove(ToFileSystemPath(path_), error);
  }
  std::string path_;
};

// The fixes of one pass: the edits taken, those of findings whose edits
// overlap an edit taken already left for the next pass; or a re-encoding,
// which is the whole file's and is taken alone.
struct Pass {
  std::vector<const Finding*> taken;
  std::vector<Edit> edits;
  const Recode* recode = nullptr;
};

bool Overlaps(const std::vector<Edit>& taken, const Edit& edit) {
  return std::any_of(taken.begin(), taken.end(), [&](const Edit& other) {
    return edit.begin < other.end && other.begin < edit.end;
  });
}

Pass Plan(const std::vector<Finding>& findings) {
  Pass pass;
  for (const Finding& finding : findings) {
    if (!finding.fix) {
      continue;
    }
    if (const auto* recode = std::get_if<Recode>(&*finding.fix)) {
      return Pass{{&finding}, {}, recode};
    }
    const auto* edits = std::get_if<Edits>(&*finding.fix);
    if (edits == nullptr ||
        std::any_of(edits->edits.begin(), edits->edits.end(),
                    [&](const Edit& edit) { return Overlaps(pass.edits, edit); })) {
      continue;
    }
    pass.taken.push_back(&finding);
    pass.edits.insert(pass.edits.end(), edits->edits.begin(), edits->edits.end());
  }
  return pass;
}

// `text` with the pass's fixes made: edits from the end of the text to its
// start, so that each one's place is still where it was found.
std::optional<std::string> Made(const std::string& text, Pass pass) {
  if (pass.recode != nullptr) {
    return AsUtf8(text, pass.recode->from);
  }
  std::sort(pass.edits.begin(), pass.edits.end(),
            [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
  std::string made = text;
  for (const Edit& edit : pass.edits) {
    made.replace(edit.begin, edit.end - edit.begin, edit.text);
  }
  return made;
}

// The heaviest effect of the problems among `findings`.
Effect Heaviest(const std::vector<Finding>& findings) {
  Effect heaviest = Effect::kNone;
  for (const Finding& finding : findings) {
    if (finding.severity() != Severity::kNote) {
      heaviest = std::min(heaviest, finding.row->effect);
    }
  }
  return heaviest;
}

// A finding of `after` that `before` did not have (of a row none of
// `before` is of), that no fix of the tool's mends, and that weighs as
// much as the worst of `before`: the pass would leave the file no better
// off, with a fault it did not have. A file that did not parse shows its
// other findings once it does; those weigh less. Null when there is none.
const Finding* NewFault(const std::vector<Finding>& before, const std::vector<Finding>& after) {
  std::set<std::string_view> had;
  for (const Finding& finding : before) {
    had.insert(finding.row->name);
  }
  const Effect worst = Heaviest(before);
  const auto found = std::find_if(after.begin(), after.end(), [&](const Finding& finding) {
    return finding.severity() != Severity::kNote && !had.contains(finding.row->name) &&
           !(finding.fix && IsAction(*finding.fix)) && finding.row->effect <= worst;
  });
  return found == after.end() ? nullptr : &*found;
}

void Say(std::FILE* to, const std::string& shown, std::string_view label, const std::string& text) {
  PrintLine(to, fmt::format("{}: {}: {}", shown, label, text));
}

void SayNotDone(std::FILE* to, const std::string& shown, const Pass& pass) {
  for (const Finding* finding : pass.taken) {
    Say(to, shown, "not done", Rendered(*finding->fix));
  }
}

}  // namespace

bool RenamedNearMiss(const std::string& path, const std::string& shown, std::FILE* to) {
  const std::optional<Finding> near_miss = NearMissFinding(path);
  if (!near_miss) {
    return false;
  }
  PrintFindings(shown, {*near_miss}, to);
  const Rename& rename = std::get<Rename>(*near_miss->fix);
  Say(to, shown, "fixing", Rendered(rename));
  if (const Problem problem = CarryOut(rename)) {
    Say(to, shown, "error", fmt::format("nothing was changed: {}.", *problem));
    return false;
  }
  return true;
}

ConfigFixed FixConfig(const std::string& path, const std::string& shown, std::FILE* to) {
  const std::string named = FullName(path);
  const std::string original = ReadBytes(path);
  std::vector<Finding> findings = CheckConfig(path);
  PrintFindings(shown, findings, to);
  CheckedCopy copy;
  std::string text = original;
  int passes = 0;
  for (Pass pass = Plan(findings); !pass.taken.empty(); pass = Plan(findings)) {
    if (passes++ == kMostPasses) {
      Say(to, shown, "note",
          fmt::format("stopped after {} passes; run it again for what is left.", kMostPasses));
      break;
    }
    const std::optional<std::string> made = Made(text, pass);
    if (!made) {
      Say(to, shown, "note", "these fixes are not made: the file's text cannot be read so:");
      SayNotDone(to, shown, pass);
      break;
    }
    std::vector<Finding> after;
    if (const Problem problem = copy.Check(*made, named, after)) {
      Say(to, shown, "error",
          fmt::format("nothing was changed: the fixed text cannot be checked: {}.", *problem));
      return ConfigFixed{CheckConfig(path), false, true};
    }
    if (const Finding* fault = NewFault(findings, after)) {
      Say(to, shown, "note",
          fmt::format("these fixes are not made: the file would then have a fault it did not "
                      "have: {}", fault->text));
      SayNotDone(to, shown, pass);
      break;
    }
    for (const Finding* finding : pass.taken) {
      Say(to, shown, "fixing", Rendered(*finding->fix));
    }
    text = *made;
    findings = after;
  }
  ConfigFixed fixed{findings, text != original, false};
  if (!fixed.changed) {
    return fixed;
  }
  std::string backup;
  if (const Problem problem = ReplaceKeepingBackup(path, text, backup)) {
    Say(to, shown, "error", fmt::format("nothing was changed: {}.", *problem));
    return ConfigFixed{CheckConfig(path), false, true};
  }
  Say(to, shown, "note",
      fmt::format("{} is the file as it was before these fixes; the plugin never reads it.",
                  backup));
  Say(to, shown, "note", "checked again after the fixes:");
  PrintFindings(shown, findings, to);
  return fixed;
}

}  // namespace lendwatch::tool
