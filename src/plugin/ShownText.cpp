#include "plugin/ShownText.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <optional>

#include <fmt/format.h>
#include <utf8.h>

namespace lendwatch {

namespace {

using Iterator = std::string_view::const_iterator;

// The character that starts at `at`, `at` then moved past it; none, and `at`
// left where it is, when the bytes there are not well-formed UTF-8. A
// character takes at most four bytes, so a window of four holds all of it.
std::optional<char32_t> NextCharacter(Iterator& at, Iterator end) {
  const Iterator window = at + std::min<std::ptrdiff_t>(4, end - at);
  if (utf8::find_invalid(at, window) == at) {
    return std::nullopt;
  }
  return utf8::unchecked::next(at);
}

// Whether `c` would control a terminal or end a line if logged as it is.
bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Whether `c` would make a viewer that follows Unicode's bidirectional
// algorithm show the rest of the line in another order: the marks, the
// embeddings, overrides and isolates, and the byte-order mark (a
// zero-width no-break space inside a text), which hides where it stands.
bool IsReordering(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool IsEscaped(char32_t c) { return IsControl(c) || IsReordering(c); }

// Shows `text` into `out`, which appends bytes as they are, bytes escaped,
// and the cut: the one rule of ShownText and ShownString. Cuts where the
// shown text would pass `bound` bytes.
template <typename Out>
void Show(std::string_view text, std::size_t bound, Out& out) {
  std::size_t shown = 0;
  Iterator at = text.begin();
  while (at != text.end()) {
    const Iterator start = at;
    const std::optional<char32_t> c = NextCharacter(at, text.end());
    if (!c) {
      ++at;  // one byte that is not UTF-8
    }
    const std::string_view bytes(start, at);
    const bool escaped = !c || IsEscaped(*c);
    const std::size_t width = escaped ? 4 * bytes.size() : bytes.size();
    if (shown + width > bound) {
      out.AppendCut(text.size());
      return;
    }
    shown += width;
    if (escaped) {
      out.AppendEscaped(bytes);
    } else {
      out.Append(bytes);
    }
  }
}

// A std::string that ShownString shows text into.
struct StringOut {
  void Append(std::string_view part) { text.append(part); }
  void AppendEscaped(std::string_view bytes) {
    for (const char byte : bytes) {
      fmt::format_to(std::back_inserter(text), "\\x{:02x}", static_cast<std::uint8_t>(byte));
    }
  }
  void AppendCut(std::size_t text_size) {
    fmt::format_to(std::back_inserter(text), "... ({} bytes in all)", text_size);
  }
  std::string text;
};

}  // namespace

ShownText::ShownText(std::string_view text) noexcept { Show(text, kBound, *this); }

std::string ShownString(std::string_view text, std::size_t bound) {
  StringOut out;
  Show(text, bound, out);
  return std::move(out.text);
}

void ShownText::Append(std::string_view part) noexcept {
  size_ = std::copy(part.begin(), part.end(), text_.begin() + size_) -
          text_.begin();
}

void ShownText::AppendEscaped(std::string_view bytes) noexcept {
  for (const char byte : bytes) {
    size_ = fmt::format_to(text_.data() + size_, "\\x{:02x}",
                           static_cast<std::uint8_t>(byte)) -
            text_.data();
  }
}

void ShownText::AppendCut(std::size_t text_size) noexcept {
  const auto cut = fmt::format_to_n(text_.data() + size_, text_.size() - size_,
                                    "... ({} bytes in all)", text_size);
  size_ += cut.size;
}

}  // namespace lendwatch
