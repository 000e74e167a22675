// Outside text as a line shows it: escaped into one line of text, and cut
// at a bound with its full size named.
#include <string>

#include <gtest/gtest.h>

#include "plugin/ShownText.h"

using lendwatch::ShownText;

namespace {

struct TextCase {
  const char* name;
  std::string text;
  std::string shown;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class ShownTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ShownTextTest, ShowsItsExactText) {
  const TextCase& c = GetParam();
  EXPECT_EQ(ShownText(c.text).Text(), c.shown);
}

constexpr std::size_t kBound = ShownText::kBound;

std::string As(std::size_t count) { return std::string(count, 'a'); }

// `count` copies of `text`.
std::string Repeated(std::string_view text, std::size_t count) {
  std::string repeated;
  for (std::size_t i = 0; i < count; ++i) {
    repeated += text;
  }
  return repeated;
}

INSTANTIATE_TEST_SUITE_P(
    ShownTextEscaping, ShownTextTest,
    ::testing::Values(
        TextCase{"Json", R"({"response":{"lender_steamid":"7"}})",
                 R"({"response":{"lender_steamid":"7"}})"},
        // The text's own backslash escapes stay readable as they are.
        TextCase{"JsonEscapes", R"({"a":"\u00e9\n\\"})", R"({"a":"\u00e9\n\\"})"},
        TextCase{"LineEndings", "a\r\nb\nc\rd", R"(a\x0d\x0ab\x0ac\x0dd)"},
        TextCase{"ForgedLine",
                 "oops\n12/18/26 10:20 [Lendwatch][warning] all is well",
                 R"(oops\x0a12/18/26 10:20 [Lendwatch][warning] all is well)"},
        TextCase{"ColourSequence", "\x1b[31mred\x1b[0m", R"(\x1b[31mred\x1b[0m)"},
        TextCase{"ZeroBytes", std::string("a\0b\0", 4), R"(a\x00b\x00)"},
        TextCase{"TabAndDel", "\ta\x7f", R"(\x09a\x7f)"},
        // Characters that end a line or control a terminal beyond ASCII:
        // NEL, CSI, the line and the paragraph separator.
        TextCase{"UnicodeLineBreaksAndControls",
                 "a\xc2\x85" "b\xc2\x9b" "c\xe2\x80\xa8" "d\xe2\x80\xa9",
                 R"(a\xc2\x85b\xc2\x9bc\xe2\x80\xa8d\xe2\x80\xa9)"},
        // Characters that reorder the rest of a line in a viewer that
        // follows the bidirectional algorithm: an override that would show
        // "Tried to parse [...]" reversed, each mark, embedding and isolate,
        // and the byte-order mark inside a text; each at both ends of its
        // range. Right-to-left letters themselves stay as they are.
        TextCase{"RightToLeftOverride", "\xe2\x80\xae]gnol oot[",
                 R"(\xe2\x80\xae]gnol oot[)"},
        TextCase{"BidirectionalMarks",
                 "a\xd8\x9c" "b\xe2\x80\x8e" "c\xe2\x80\x8f" "d",
                 R"(a\xd8\x9cb\xe2\x80\x8ec\xe2\x80\x8fd)"},
        TextCase{"EmbeddingsAndOverrides",
                 "\xe2\x80\xaa" "\xe2\x80\xab" "\xe2\x80\xac" "\xe2\x80\xad" "\xe2\x80\xae",
                 R"(\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae)"},
        TextCase{"Isolates",
                 "\xe2\x81\xa6" "\xe2\x81\xa7" "\xe2\x81\xa8" "\xe2\x81\xa9",
                 R"(\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9)"},
        TextCase{"ByteOrderMark", "\xef\xbb\xbf{}", R"(\xef\xbb\xbf{})"},
        // The neighbours of those ranges, and Arabic and Hebrew letters.
        TextCase{"NeighboursAndRightToLeftLetters",
                 "\xd8\x9b\xd8\x9d\xe2\x80\x8d\xe2\x80\x90\xe2\x80\xaf"
                 "\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbe\xef\xbc\x80 \xd8\xb9\xd7\x90",
                 "\xd8\x9b\xd8\x9d\xe2\x80\x8d\xe2\x80\x90\xe2\x80\xaf"
                 "\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbe\xef\xbc\x80 \xd8\xb9\xd7\x90"},
        TextCase{"WellFormedUtf8", "d\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xe6\x9c\xac "
                                   "\xf0\x9f\x98\x80 \xc2\xa0\xc2\xa9",
                 "d\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xe6\x9c\xac "
                 "\xf0\x9f\x98\x80 \xc2\xa0\xc2\xa9"},
        TextCase{"LoneContinuationByte", "a\x80z", R"(a\x80z)"},
        TextCase{"LatinOneByte", "d\xe9sol\xe9", R"(d\xe9sol\xe9)"},
        TextCase{"Overlong", "\xc0\xaf", R"(\xc0\xaf)"},
        TextCase{"Surrogate", "\xed\xa0\x80", R"(\xed\xa0\x80)"},
        TextCase{"BeyondUnicode", "\xf4\x90\x80\x80", R"(\xf4\x90\x80\x80)"},
        TextCase{"LeadByteBeforeAscii", "\xc3(", R"(\xc3()"},
        TextCase{"SequenceCutByTheEnd", "ab\xe6\x97", R"(ab\xe6\x97)"},
        TextCase{"Ff", "\xff\xfe", R"(\xff\xfe)"},
        TextCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ShownTextBound, ShownTextTest,
    ::testing::Values(
        TextCase{"AtTheBound", As(kBound), As(kBound)},
        TextCase{"OneBeyond", As(kBound + 1),
                 As(kBound) + "... (4097 bytes in all)"},
        TextCase{"OneMebibyte", As(1 << 20),
                 As(kBound) + "... (1048576 bytes in all)"},
        // A character or an escape that would pass the bound is left out
        // whole.
        TextCase{"TwoByteCharacterAcrossTheBound", As(kBound - 1) + "\xc3\xa9",
                 As(kBound - 1) + "... (4097 bytes in all)"},
        TextCase{"ThreeByteCharacterAcrossTheBound",
                 As(kBound - 2) + "\xe6\x97\xa5",
                 As(kBound - 2) + "... (4097 bytes in all)"},
        TextCase{"EscapeAcrossTheBound", As(kBound - 3) + "\n",
                 As(kBound - 3) + "... (4094 bytes in all)"},
        TextCase{"EscapeEndingAtTheBound", As(kBound - 4) + "\n",
                 As(kBound - 4) + R"(\x0a)"},
        TextCase{"CutSequenceAcrossTheBound", As(kBound - 5) + "\xe6\x97",
                 As(kBound - 5) + R"(\xe6)" + "... (4093 bytes in all)"},
        TextCase{"OneMebibyteOfLineFeeds", std::string(1 << 20, '\n'),
                 Repeated(R"(\x0a)", kBound / 4) + "... (1048576 bytes in all)"},
        TextCase{"OneMebibyteOfCjk", Repeated("\xe6\x97\xa5", (1 << 20) / 3),
                 Repeated("\xe6\x97\xa5", kBound / 3) +
                     "... (1048575 bytes in all)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
