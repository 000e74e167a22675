// The files that show config.json's keys to an admin, checked against the
// keys the plugin reads (config/ConfigKeys.h). Each failure names the file
// and the key, with what to write where the fix is a line to copy.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/ConfigKeys.h"

using lendwatch::ConfigKey;
using lendwatch::kConfigKeys;

namespace {

using nlohmann::json;
using Problems = std::vector<std::string>;

std::string ReadText(const std::string& file) {
  std::ifstream in(std::string(LENDWATCH_SOURCE_DIR) + "/" + file, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << file << " cannot be opened";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const ConfigKey* KeyNamed(std::string_view name) {
  const auto found = std::find_if(std::begin(kConfigKeys), std::end(kConfigKeys),
                                  [name](const ConfigKey& key) { return key.name == name; });
  return found == std::end(kConfigKeys) ? nullptr : found;
}

// The keys `file`'s settings give: each one the plugin reads, of the kind it
// reads it as; with `every`, each key the plugin reads is there too.
Problems KeyProblems(const std::string& file, const json& settings, bool every) {
  Problems problems;
  for (const auto& [name, value] : settings.items()) {
    const ConfigKey* key = KeyNamed(name);
    if (key == nullptr) {
      problems.push_back(fmt::format("{} has \"{}\", which the plugin never reads", file, name));
    } else if (value.type() != key->kind) {
      problems.push_back(fmt::format("{}: \"{}\" is {}, while the plugin reads {}", file, name,
                                     value.type_name(), json(key->kind).type_name()));
    }
  }
  for (const ConfigKey& key : kConfigKeys) {
    if (every && !settings.contains(key.name)) {
      problems.push_back(fmt::format("{} lacks \"{}\"", file, key.name));
    }
  }
  return problems;
}

// The keys table's row for `key`, as the admin's guide writes it.
std::string GuideRow(const ConfigKey& key) {
  const std::string absent = !key.absent ? "required"
                             : key.kind == json::value_t::string
                                 ? fmt::format("`\"{}\"`", *key.absent)
                                 : std::string(*key.absent);
  return fmt::format("| `{}` | {} | {} | {} |", key.name, key.type, absent, key.meaning);
}

constexpr std::string_view kTableHead = "| Key | Type | Absent | Meaning |\n|---|---|---|---|\n";

// The rows of the table under kTableHead in `text`.
std::vector<std::string> TableRows(std::string_view text) {
  const auto head = text.find(kTableHead);
  if (head == std::string_view::npos) {
    return {};
  }
  std::vector<std::string> rows;
  text.remove_prefix(head + kTableHead.size());
  while (text.starts_with("|")) {
    const auto end = std::min(text.find('\n'), text.size());
    rows.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return rows;
}

// `file`'s keys table against the keys: a row for each, as GuideRow writes
// it, and no row for another key.
Problems TableProblems(const std::string& file, std::string_view text) {
  const std::vector<std::string> rows = TableRows(text);
  Problems problems;
  for (const ConfigKey& key : kConfigKeys) {
    const std::string lead = fmt::format("| `{}` |", key.name);
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&lead](const std::string& row) { return row.starts_with(lead); });
    if (row == rows.end()) {
      problems.push_back(fmt::format("{} lacks the keys table's row for \"{}\": {}", file,
                                     key.name, GuideRow(key)));
    } else if (*row != GuideRow(key)) {
      problems.push_back(fmt::format("{}: the keys table's row for \"{}\" should read: {}", file,
                                     key.name, GuideRow(key)));
    }
  }
  for (const std::string& row : rows) {
    const auto name_end = row.find("` |");
    if (!row.starts_with("| `") || name_end == std::string::npos ||
        KeyNamed(std::string_view(row).substr(3, name_end - 3)) == nullptr) {
      problems.push_back(fmt::format("{}: the keys table has a row for a key the plugin never "
                                     "reads: {}", file, row));
    }
  }
  return problems;
}

// The first block of JSON that `text` shows after `heading`.
std::string JsonBlockAfter(std::string_view text, std::string_view heading) {
  constexpr std::string_view open = "```json\n";
  const auto start = text.find(open, text.find(heading));
  if (start == std::string_view::npos) {
    return {};
  }
  const auto end = text.find("```", start + open.size());
  return std::string(text.substr(start + open.size(), end - start - open.size()));
}

TEST(ConfigKeysTest, TheTemplateGivesEveryKeyOfItsKind) {
  const std::string file = "packaging/config.json";
  EXPECT_THAT(KeyProblems(file, json::parse(ReadText(file)), true), testing::IsEmpty());
}

TEST(ConfigKeysTest, TheExamplesGiveOnlyKeysThePluginReads) {
  for (const std::string file : {"examples/config.json", "tests/windows/config.json"}) {
    EXPECT_THAT(KeyProblems(file, json::parse(ReadText(file)), false), testing::IsEmpty());
  }
  const std::string guide = "docs/admin-guide.md";
  const std::string example = JsonBlockAfter(ReadText(guide), "## config.json");
  ASSERT_FALSE(example.empty()) << guide << " shows no config.json under \"## config.json\"";
  EXPECT_THAT(KeyProblems(guide, json::parse(example), false), testing::IsEmpty());
}

TEST(ConfigKeysTest, TheAdminGuideHasARowForEveryKey) {
  const std::string file = "docs/admin-guide.md";
  EXPECT_THAT(TableProblems(file, ReadText(file)), testing::IsEmpty());
}

// The checks themselves, on files that go wrong in each way; the keys added
// after these were written leave them standing.
TEST(ConfigKeysTest, ChecksNameTheFileAndTheKey) {
  using testing::HasSubstr;
  const json settings = json::parse(R"({"APIKey":5,"Whitelist":[],"Colour":"red"})");
  EXPECT_THAT(KeyProblems("t.json", settings, true),
              testing::IsSupersetOf({"t.json: \"APIKey\" is number, while the plugin reads string",
                                     "t.json has \"Colour\", which the plugin never reads",
                                     "t.json lacks \"KickMessage\""}));
  EXPECT_THAT(KeyProblems("t.json", settings, false),
              testing::Not(testing::Contains(HasSubstr("lacks"))));

  using namespace lendwatch::config_key;
  const std::string table = std::string(kTableHead) +
                            "| `APIKey` | string | required | the key |\n" +
                            GuideRow(kWhitelist) + "\n| `Colour` | string | red | none |\n\nText";
  EXPECT_THAT(
      TableProblems("g.md", table),
      testing::IsSupersetOf({
          "g.md: the keys table's row for \"APIKey\" should read: " + GuideRow(kApiKey),
          "g.md lacks the keys table's row for \"KickMessage\": " + GuideRow(kKickMessage),
          std::string("g.md: the keys table has a row for a key the plugin never reads: "
                      "| `Colour` | string | red | none |")}));
  EXPECT_THAT(TableProblems("g.md", table), testing::Not(testing::Contains(HasSubstr("Whitelist"))));
}

}  // namespace
