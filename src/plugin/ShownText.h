// Text from outside as every line of the plugin's log and of the admin
// tool shows it: one line of text that cannot split, forge, colour or
// reorder the log, and short enough that a flood of large answers cannot
// fill the disk. It shows an answer's body in the error line about it, the
// reason of a failed load, which may quote the config file, and every line
// of the admin tool.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace lendwatch {

class ShownText {
 public:
  // The most bytes of shown text before the text is cut.
  static constexpr std::size_t kBound = 4096;

  // Shows `text`: well-formed UTF-8 stays as it is, except the characters
  // that control a terminal or end a line (U+0000-U+001F, U+007F-U+009F,
  // U+2028, U+2029) and those that reorder the rest of a line in a viewer
  // that follows Unicode's bidirectional algorithm (U+061C, U+200E, U+200F,
  // U+202A-U+202E, U+2066-U+2069, U+FEFF); their bytes, and every byte that
  // is not part of well-formed UTF-8, are shown as \xhh each (two
  // lower-case hex digits).
  // Where the text would pass kBound bytes it is cut, between characters
  // and escapes, and "... (N bytes in all)" names the text's full size.
  // Takes no memory from the heap, so it works when memory has run out.
  explicit ShownText(std::string_view text) noexcept;

  std::string_view Text() const noexcept { return {text_.data(), size_}; }

  // The steps of the showing, taken in ShownText.cpp by the rule that
  // ShownString shares.
  void Append(std::string_view part) noexcept;
  void AppendEscaped(std::string_view bytes) noexcept;
  void AppendCut(std::size_t text_size) noexcept;

 private:
  static constexpr std::string_view kLongestCut =
      "... (18446744073709551615 bytes in all)";

  std::array<char, kBound + kLongestCut.size()> text_;
  std::size_t size_ = 0;
};

// `text` shown by ShownText's rule into a string, cut where it would pass
// `bound` bytes; never cut when `bound` is std::string_view::npos. The
// admin tool shows a path whole, since a line names it to be acted on, and
// cuts a text from outside much shorter than a log line.
std::string ShownString(std::string_view text, std::size_t bound);

}  // namespace lendwatch
