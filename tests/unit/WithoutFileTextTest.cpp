// An error about config.json as a line may show it: the JSON library's own
// words and the place, never the text of the file it quotes.
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "plugin/WithoutFileText.h"
#include "tests/unit/Samples.h"

using lendwatch::WithoutFileText;

namespace {

struct FileCase {
  const char* name;
  std::string file;
  std::string shown;  // what remains of the library's message
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// The library's message about `file`, read as the plugin reads config.json:
// from a stream.
std::string MessageAbout(const std::string& file) {
  std::istringstream stream(file);
  nlohmann::json value;
  try {
    stream >> value;
  } catch (const nlohmann::json::exception& error) {
    return error.what();
  }
  ADD_FAILURE() << "parsed: " << file;
  return {};
}

class WithoutFileTextTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(WithoutFileTextTest, KeepsTheLibrarysWordsAndThePlaceAlone) {
  const FileCase& c = GetParam();
  EXPECT_EQ(WithoutFileText(MessageAbout(c.file)), c.shown);
}

const std::string kParseErrorStart = "[json.exception.parse_error.101] parse error at ";

INSTANTIATE_TEST_SUITE_P(
    , WithoutFileTextTest,
    ::testing::Values(
        FileCase{"LineEndInTheKey", "{\"APIKey\": \"" + kKey + "\n\"}",
                 kParseErrorStart + "line 2, column 0: syntax error while parsing value - "
                 "invalid string: control character U+000A (LF) must be escaped to "
                 "\\u000A or \\n"},
        FileCase{"FileEndsInTheKey", "{\"APIKey\": \"" + kKey,
                 kParseErrorStart + "line 1, column 45: syntax error while parsing value - "
                 "invalid string: missing closing quote"},
        // The file's text after the words is the token, whatever it holds;
        // the library's "expected ..." that may follow it goes too.
        FileCase{"TokenHoldingTheWords", "{\"APIKey\": \"; last read: '" + kKey + "\n\"}",
                 kParseErrorStart + "line 2, column 0: syntax error while parsing value - "
                 "invalid string: control character U+000A (LF) must be escaped to "
                 "\\u000A or \\n"},
        FileCase{"SingleQuotesWhereAKeyGoes", "{'APIKey': '" + kKey + "'}",
                 kParseErrorStart + "line 1, column 2: syntax error while parsing object key - "
                 "invalid literal"},
        // A message that quotes nothing of the file stays whole.
        FileCase{"UnexpectedToken", "{\"APIKey\" \"" + kKey + "\"}",
                 kParseErrorStart + "line 1, column 44: syntax error while parsing object "
                 "separator - unexpected string literal; expected ':'"},
        FileCase{"NumberBeyondDouble", "{\"APIKey\": 1E999" + kKey + "}",
                 "[json.exception.out_of_range.406] number overflow"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WithoutFileTextOtherReasonTest, IsReturnedWhole) {
  for (const std::string reason :
       {"Can't open config.json (looked for /srv/ark/ArkApi/Plugins/Lendwatch/config.json)",
        "std::bad_alloc", ""}) {
    EXPECT_EQ(WithoutFileText(reason), reason);
  }
}

}  // namespace
