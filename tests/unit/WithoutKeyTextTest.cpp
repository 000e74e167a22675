// A text shaped like a Steam Web API key as a line of the admin tool shows
// it, and the bounded or whole showing of text that the tool's lines use.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/ShownText.h"
#include "plugin/WithoutKeyText.h"
#include "tests/unit/Samples.h"

using lendwatch::KeyShapedRuns;
using lendwatch::ShownString;
using lendwatch::WithoutKey;
using lendwatch::WithoutKeyShapes;

namespace {

const std::string kSaid = "<a text shaped like a Steam Web API key>";

struct RunCase {
  const char* name;
  std::string text;
  std::vector<std::size_t> runs;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class KeyShapedRunsTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(KeyShapedRunsTest, FindsExactlyTheRunsOf32) {
  const RunCase& c = GetParam();
  EXPECT_EQ(KeyShapedRuns(c.text), c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    KeyShapes, KeyShapedRunsTest,
    ::testing::Values(RunCase{"TheKey", kKey, {0}},
                      RunCase{"LowerCase", "0123456789abcdef0123456789abcdef", {0}},
                      RunCase{"Quoted", "\"" + kKey + "\"", {1}},
                      RunCase{"OneShort", kKey.substr(1), {}},
                      RunCase{"OneLong", kKey + "0", {}},
                      RunCase{"HexBefore", "a" + kKey, {}},
                      RunCase{"Split", kKey.substr(0, 16) + "-" + kKey.substr(16), {}},
                      RunCase{"Two", kKey + " " + kKey, {0, 33}},
                      RunCase{"AtTheEnd", "id " + kKey, {3}},
                      RunCase{"NotHex", std::string(32, 'g'), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WithoutKeyShapesTest, WritesEachRunAsWhatItIs) {
  EXPECT_EQ(WithoutKeyShapes("[\"" + kKey + "\", " + kKey + "0]"),
            "[\"" + kSaid + "\", " + kKey + "0]");
  EXPECT_EQ(WithoutKeyShapes("no key"), "no key");
}

TEST(WithoutKeyTest, HidesTheKeyInAnyLetterCaseAndNothingElse) {
  const std::string hash = "fedcba9876543210fedcba9876543210";
  EXPECT_EQ(WithoutKey("/srv/" + hash + "/0123456789abcdef0123456789ABCDEF/config.json", kKey),
            "/srv/" + hash + "/" + kSaid + "/config.json");
  EXPECT_EQ(WithoutKey("/srv/" + kKey + kKey, kKey), "/srv/" + kSaid + kSaid);
  EXPECT_EQ(WithoutKey("/srv/" + kKey, ""), "/srv/" + kKey);
}

TEST(ShownStringTest, EscapesAsShownTextAndCutsAtItsBound) {
  EXPECT_EQ(ShownString("a\nb\xe2\x80\xae", std::string::npos), R"(a\x0ab\xe2\x80\xae)");
  // Five characters fit in a bound of 5; a sixth is cut, the size said.
  EXPECT_EQ(ShownString("12345", 5), "12345");
  EXPECT_EQ(ShownString("123456", 5), "12345... (6 bytes in all)");
  // An escape is never cut in two.
  EXPECT_EQ(ShownString("123\n", 5), "123... (4 bytes in all)");
  const std::string path(10000, 'p');
  EXPECT_EQ(ShownString(path, std::string::npos), path);
}

}  // namespace
