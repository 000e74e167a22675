#include "tools/lendwatch/checkconfig/KickMessageText.h"

#include <fmt/format.h>
#include <utf8.h>

#include "plugin/ShownText.h"
#include "plugin/WithoutKeyText.h"
#include "tools/lendwatch/input/Text.h"

namespace lendwatch::tool {

namespace {

// The UTF-16 units of `text`, which the JSON reading left well-formed
// UTF-8: the game's count of its characters.
std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (auto at = text.begin(); at != text.end();) {
    units += utf8::unchecked::next(at) > 0xFFFF ? 2 : 1;
  }
  return units;
}

}  // namespace

void CheckKickMessage(std::string_view message, Findings& findings) {
  if (message.find_first_not_of(kWhiteSpace) == std::string::npos) {
    findings.Add(finding::kKickMessageEmpty, fmt::format("\"KickMessage\" is {}, so a kicked player is shown no "
                                 "reason.", message.empty() ? "empty" : "only white space"),
                     Advice{"write the reason the player should see, or delete \"KickMessage\" "
                     "for the plugin's own message."});
    return;
  }
  if (const auto zero = message.find('\0'); zero != std::string_view::npos) {
    findings.Add(finding::kKickMessageNul, fmt::format("\"KickMessage\" holds \\u0000 after {} characters; the "
                                 "game's text ends there, so a kicked player is shown only {}.",
                                 Utf16Length(message.substr(0, zero)),
                                 ShownKickMessage(message)),
                     Advice{"delete the \\u0000 from \"KickMessage\"."});
    return;
  }
  findings.Note(fmt::format("a kicked player is shown {}.", ShownKickMessage(message)));
}

std::string ShownKickMessage(std::string_view message) {
  const std::string_view seen = message.substr(0, message.find('\0'));
  // No limit of the game's on a kick message's length is known: its length
  // is said instead, as the game counts it.
  const std::size_t length = Utf16Length(seen);
  return fmt::format("\"{}\" ({} character{})", ShownText(WithoutKeyShapes(seen)).Text(), length,
                     length == 1 ? "" : "s");
}

}  // namespace lendwatch::tool
