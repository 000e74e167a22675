// The text conversions both hosts make, ArkApi::Tools::Utf8Decode among
// them. The game's code unit is wchar_t on Windows and char16_t elsewhere,
// so the conversions go through iterators, which take either.
#include "hosts/common/Text.h"

#include <iterator>

#include <utf8.h>

#include "host/ArkApi.h"
#include "host/GameString.h"

namespace host_common {

std::string MessageText(const GameString& message) {
  if (message.Text == nullptr || message.Count <= 0) {
    return {};
  }
  std::string text;
  try {
    utf8::utf16to8(message.Text, message.Text + message.Count - 1,
                   std::back_inserter(text));
  } catch (const utf8::exception&) {
    return "(not UTF-16)";
  }
  return text;
}

bool IsTerminated(const GameString& message) {
  return message.Text != nullptr && message.Count > 0 &&
         message.Text[message.Count - 1] == 0;
}

}  // namespace host_common

// utfcpp raises utf8::invalid_utf8 (a std::exception) on ill-formed input.
ArkApi::WideString ArkApi::Tools::Utf8Decode(const std::string& text) {
  ArkApi::WideString decoded;
  utf8::utf8to16(text.begin(), text.end(), std::back_inserter(decoded));
  return decoded;
}
