// The answer reader, which follows the JSON library's events, against the
// library's document reading of the same bodies: generated answers of every
// shape, read both ways, must name the same lender or fail with the same
// kind of error.
#include "screening/Answer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using lendwatch::ReadLender;
using json = nlohmann::json;

namespace {

// What reading a body gives: the lender, or the kind of the error raised
// (the JSON library's error id, or the conversion's error class).
std::string ReadOutcome(SteamId (*read)(const std::string&), const std::string& body) {
  try {
    return "lender " + std::to_string(read(body));
  } catch (const json::exception& error) {
    return "json error " + std::to_string(error.id);
  } catch (const std::invalid_argument&) {
    return "invalid argument";
  } catch (const std::out_of_range&) {
    return "out of range";
  }
}

// The lender as the document gives it: the body parsed strictly as one
// JSON text, "response" looked up with an empty array for default and
// tested for emptiness, then its "lender_steamid" with "0" for default,
// converted in base 10. A zero byte is never part of a JSON text (the
// library alone would end its input there).
SteamId DocumentLender(const std::string& body) {
  if (const std::size_t zero = body.find('\0'); zero != std::string::npos) {
    throw json::parse_error::create(101, zero + 1, "a zero byte", nullptr);
  }
  const json document = json::parse(body);
  const json response = document.value("response", json::array());
  if (response.empty()) {
    return 0;
  }
  return std::stoull(response.value("lender_steamid", std::string("0")), nullptr, 10);
}

// Share-check answers made from a fixed seed: objects with "response" and
// "lender_steamid" (none, one or several, among other members, in any
// order, some keys written with escapes), values of every kind in their
// place, lender texts of every form the conversion meets, and bodies cut
// short, followed by more text or with a byte changed.
class AnswerGenerator {
 public:
  explicit AnswerGenerator(std::uint32_t seed) : random_(seed) {}

  std::string Next() {
    std::string body = Space() + (Chance(90) ? TopObject() : Value(2)) + Space();
    if (Chance(20)) {
      Damage(body);
    }
    return body;
  }

 private:
  bool Chance(unsigned percent) { return random_() % 100 < percent; }
  std::size_t Below(std::size_t n) { return random_() % n; }
  template <std::size_t N>
  const char* OneOf(const char* const (&choices)[N]) {
    return choices[Below(N)];
  }

  std::string Space() {
    static const char* const kSpaces[] = {"", "", "", " ", "\n", "\t", "\r\n  "};
    return OneOf(kSpaces);
  }

  // Members separated by commas, in the order given, with white space.
  std::string Object(const std::vector<std::string>& members) {
    std::string text = "{" + Space();
    for (std::size_t i = 0; i < members.size(); ++i) {
      text += (i > 0 ? "," + Space() : "") + members[i];
    }
    return text + Space() + "}";
  }
  std::string Member(const std::string& key, const std::string& value) {
    return key + Space() + ":" + Space() + value;
  }

  std::string TopObject() {
    static const char* const kResponseKeys[] = {
        R"("response")", R"("response")", R"("response")", R"("respons\u0065")",
        R"("\u0072esponse")"};
    static const char* const kOtherKeys[] = {
        R"("Response")", R"("response ")", R"("responses")", R"("")",
        R"("lender_steamid")", R"("success")", R"("resp\"onse")"};
    std::vector<std::string> members;
    const std::size_t responses = Chance(85) ? 1 + Below(2) : 0;
    for (std::size_t i = 0; i < responses; ++i) {
      members.push_back(Member(OneOf(kResponseKeys), Response()));
    }
    for (std::size_t i = Below(3); i > 0; --i) {
      members.insert(members.begin() + Below(members.size() + 1),
                     Member(OneOf(kOtherKeys), Value(2)));
    }
    return Object(members);
  }

  std::string Response() {
    static const char* const kLenderKeys[] = {
        R"("lender_steamid")", R"("lender_steamid")", R"("lender\u005fsteamid")"};
    static const char* const kOtherKeys[] = {
        R"("lender_steamId")", R"("lender_steamid ")", R"("steamid")",
        R"("response")", R"("")"};
    if (Chance(25)) {
      return Value(2);
    }
    std::vector<std::string> members;
    const std::size_t lenders = Chance(85) ? 1 + Below(2) : 0;
    for (std::size_t i = 0; i < lenders; ++i) {
      members.push_back(Member(OneOf(kLenderKeys), Lender()));
    }
    for (std::size_t i = Below(3); i > 0; --i) {
      std::string value = Value(2);
      if (Chance(20)) {  // a lender one level further down
        value = Object({Member(R"("lender_steamid")", Lender())});
      }
      members.insert(members.begin() + Below(members.size() + 1),
                     Member(OneOf(kOtherKeys), value));
    }
    return Object(members);
  }

  std::string Lender() {
    return Chance(85) ? "\"" + LenderText() + "\"" : Value(1);
  }

  // Texts for the base-10 conversion: white space it skips (some written as
  // JSON escapes), a sign, digits up to beyond 2^64 - 1, text after them.
  std::string LenderText() {
    static const char* const kFixed[] = {
        "0", "-0", "+0", "-1", "18446744073709551615", "18446744073709551616",
        "-18446744073709551615", "99999999999999999999999", "0x10", "",
        " ", "abc", "1e5", "\\u0031\\u0032", "\\u0000", "7\\u00008"};
    static const char* const kLead[] = {"", "", "", " ", "  ", "\\t", "\\n",
                                        "\\r", "\\f", "\\u000b", "\\u00a0"};
    static const char* const kSign[] = {"", "", "", "+", "-", "--", "+-"};
    static const char* const kTail[] = {"", "", "", "abc", " ", ".5", "e3", "9"};
    if (Chance(20)) {
      return OneOf(kFixed);
    }
    std::string digits;
    for (std::size_t n = Below(23); n > 0; --n) {
      digits += static_cast<char>('0' + Below(10));
    }
    return std::string(OneOf(kLead)) + OneOf(kSign) + digits + OneOf(kTail);
  }

  std::string Value(int depth) {
    switch (Below(depth > 0 ? 9 : 6)) {
      case 0: return "null";
      case 1: return Chance(50) ? "true" : "false";
      case 2:
      case 3: return Number();
      case 4:
      case 5: return String();
      case 6: return "[]";
      case 7: {
        std::vector<std::string> elements;
        for (std::size_t n = Below(3); n > 0; --n) {
          elements.push_back(Value(depth - 1));
        }
        std::string text = "[";
        for (std::size_t i = 0; i < elements.size(); ++i) {
          text += (i > 0 ? "," : "") + elements[i];
        }
        return text + "]";
      }
      default: {
        std::vector<std::string> members;
        for (std::size_t n = Below(3); n > 0; --n) {
          members.push_back(Member(String(), Value(depth - 1)));
        }
        return Object(members);
      }
    }
  }

  // Numbers of every form, now and then one that is not JSON.
  std::string Number() {
    static const char* const kNumbers[] = {
        "0", "-0", "7", "-7", "76561198000000099", "18446744073709551615",
        "18446744073709551616", "-9223372036854775808", "-9223372036854775809",
        "1.5", "-0.0", "1e5", "1E+2", "2e-3", "1e400", "-1e400"};
    static const char* const kNotJson[] = {"01", "1.", ".5", "+1", "1e", "-", "NaN",
                                           "Infinity"};
    return Chance(95) ? OneOf(kNumbers) : OneOf(kNotJson);
  }

  // Strings with escapes and UTF-8, now and then a piece that is not JSON.
  std::string String() {
    static const char* const kPieces[] = {
        "a", "lender_steamid", "response", "\\\"", "\\\\", "\\/", "\\b", "\\f",
        "\\n", "\\r", "\\t", "\\u0041", "\\u00e9", "\\ud83d\\ude00", "\xc3\xa9",
        "\\u0000"};
    static const char* const kNotJson[] = {"\\ud800", "\\x", "\xff", "\x01", "\xc3"};
    std::string text = "\"";
    for (std::size_t n = Below(4); n > 0; --n) {
      text += Chance(97) ? OneOf(kPieces) : OneOf(kNotJson);
    }
    return text + "\"";
  }

  // Cuts the body short, adds text after it, or changes one byte.
  void Damage(std::string& body) {
    static const char* const kAfter[] = {" ", "\n\t", "x", "{}", "0", ",", "\"",
                                         "/* */", "\xef\xbb\xbf"};
    static const char kBytes[] = {'{', '}', '[', ']', ',', ':', '"', '\\', ' ', '0', '\0'};
    switch (Below(3)) {
      case 0:
        body.resize(Below(body.size() + 1));
        break;
      case 1:
        body += OneOf(kAfter);
        break;
      default:
        if (!body.empty()) {
          body[Below(body.size())] = kBytes[Below(sizeof(kBytes))];
        }
        break;
    }
  }

  std::mt19937 random_;
};

// A body for a failure message, its bytes that are not printable ASCII
// written as \xhh.
std::string Printable(const std::string& body) {
  std::string shown;
  for (const unsigned char c : body) {
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      shown += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return shown;
}

// An outcome with the lenders other than 0 taken together.
std::string Kind(const std::string& outcome) {
  const bool names_a_lender = outcome.rfind("lender ", 0) == 0 && outcome != "lender 0";
  return names_a_lender ? "lender (not 0)" : outcome;
}

TEST(AnswerTest, GeneratedAnswersReadAsTheirDocumentsDo) {
  constexpr int kAnswers = 5000;
  AnswerGenerator answers(20261219);
  std::map<std::string, int> outcomes;
  int differences = 0;
  for (int i = 0; i < kAnswers; ++i) {
    const std::string body = answers.Next();
    const std::string expected = ReadOutcome(&DocumentLender, body);
    const std::string read = ReadOutcome(&ReadLender, body);
    ++outcomes[Kind(expected)];
    if (read != expected && ++differences <= 10) {
      ADD_FAILURE() << "answer " << i << ": " << Printable(body) << "\n  document: "
                    << expected << "\n  reader:   " << read;
    }
  }
  EXPECT_EQ(differences, 0);

  // The answers reach every outcome, each many times: a lender and none,
  // the parse errors (syntax 101, a number out of range 406), the lookups'
  // type errors (306 on what is not an object, 302 on a lender that is not
  // text) and both conversion errors.
  for (const char* outcome :
       {"lender (not 0)", "lender 0", "json error 101", "json error 406",
        "json error 306", "json error 302", "invalid argument", "out of range"}) {
    EXPECT_GE(outcomes[outcome], 50) << outcome;
  }
}

}  // namespace
