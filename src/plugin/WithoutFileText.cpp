#include "plugin/WithoutFileText.h"

namespace lendwatch {

std::string_view WithoutFileText(std::string_view reason) noexcept {
  // A parse error: the words and the token after them go.
  if (const auto at = reason.find("; last read: '"); at != std::string_view::npos) {
    return reason.substr(0, at);
  }
  // A number too large: "number overflow" stays, the number goes.
  constexpr std::string_view kOverflow = "number overflow";
  if (const auto at = reason.find("number overflow parsing '"); at != std::string_view::npos) {
    return reason.substr(0, at + kOverflow.size());
  }
  return reason;
}

}  // namespace lendwatch
