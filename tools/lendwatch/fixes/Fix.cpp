#include "tools/lendwatch/fixes/Fix.h"

#include <algorithm>

#include <fmt/format.h>

#include "plugin/ShownText.h"
#include "plugin/WithoutKeyText.h"

namespace lendwatch::tool {

std::string Quoted(std::string_view text) {
  return fmt::format("{}{}{}", kOpening,
                     ShownString(WithoutKeyShapes(text), ShownText::kBound), kClosing);
}

namespace {

std::string RenderedEdit(const Edit& edit) {
  const std::string place = fmt::format("line {}, column {}: ", edit.line, edit.column);
  if (edit.text.empty()) {
    return place + "delete " + Quoted(edit.old);
  }
  return place + fmt::format("replace {} with {}", Quoted(edit.old), Quoted(edit.text));
}

struct Render {
  std::string operator()(const Advice& advice) const { return "yours to do: " + advice.text; }
  std::string operator()(const Edits& edits) const {
    std::string line = fmt::format("in {}, ", edits.file);
    for (const Edit& edit : edits.edits) {
      line += (&edit == &edits.edits.front() ? "" : "; ") + RenderedEdit(edit);
    }
    return line;
  }
  std::string operator()(const Recode& recode) const {
    return fmt::format("re-encode {} from {} to UTF-8", recode.file, recode.from);
  }
  std::string operator()(const Move& move) const {
    return fmt::format("move {} to {}", move.from, move.to);
  }
  std::string operator()(const Rename& rename) const {
    return fmt::format("rename {} to {}", rename.from, rename.to);
  }
};

}  // namespace

Edit EditOf(std::string_view file_text, std::size_t begin, std::size_t end, std::string text) {
  const std::string_view before = file_text.substr(0, begin);
  const std::size_t line_start = before.rfind('\n') + 1;  // 0 when there is none
  // Characters, as an editor counts them: every byte that starts one.
  const std::size_t column =
      1 + static_cast<std::size_t>(std::count_if(
              before.begin() + static_cast<std::ptrdiff_t>(line_start), before.end(),
              [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
  return Edit{begin,
              end,
              std::move(text),
              1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')),
              column,
              std::string(file_text.substr(begin, end - begin))};
}

bool IsQuotable(std::string_view text) {
  return text.find(kOpening) == std::string_view::npos &&
         text.find(kClosing) == std::string_view::npos;
}

bool IsAction(const Fix& fix) { return !std::holds_alternative<Advice>(fix); }

std::string Rendered(const Fix& fix) { return std::visit(Render{}, fix); }

}  // namespace lendwatch::tool
