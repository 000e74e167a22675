// A finding's fix as data: what only the admin can do, or the file
// operation that mends the fault, which the tool prints and `--fix` carries
// out. Printed and carried out from this one record, a fix cannot say one
// thing and do another.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lendwatch::tool {

// What only the admin can do (the key itself, the host, which server):
// printed, never carried out.
struct Advice {
  std::string text;
};

// The bytes [begin, end) of a file's text replaced by `text` (deleted when
// `text` is empty). The key is never an edit's text: edits around it delete.
// Where it stands, and what it replaces, as the admin is shown them.
struct Edit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // from 1, in characters
  std::string old;         // the bytes [begin, end)
};

// An edit of `file_text`, with its place and what it replaces.
Edit EditOf(std::string_view file_text, std::size_t begin, std::size_t end, std::string text);

// Replacements in one file's text, computed by the check that found the
// fault from the places it knows, none overlapping another.
struct Edits {
  std::string file;
  std::vector<Edit> edits;
};

// A file whose text is in another encoding, written anew as UTF-8 with no
// character changed.
struct Recode {
  std::string file;
  std::string from;  // the encoding the file is in now, "UTF-16" say
};

// A file or folder moved into another folder, or renamed in its own.
struct Move {
  std::string from;
  std::string to;
};
struct Rename {
  std::string from;
  std::string to;
};

using Fix = std::variant<Advice, Edits, Recode, Move, Rename>;

// What a fix line quotes a text of the file between: marks that JSON and
// the paths of both systems do not use, so that a quoted straight quote
// or a number reads as itself.
inline constexpr std::string_view kOpening = "\u2039";  // ‹
inline constexpr std::string_view kClosing = "\u203a";  // ›

// `text` between kOpening and kClosing, as a fix line quotes it: shown as
// every text of the file is (plugin/ShownText.h, plugin/WithoutKeyText.h),
// a control character written \xhh, a text shaped like a Steam Web API key
// written as what it is, and cut at ShownText's bound.
std::string Quoted(std::string_view text);

// Whether `text` can be quoted so that a reader finds its end: it holds
// neither mark.
bool IsQuotable(std::string_view text);

// Whether the tool can carry `fix` out: everything but advice.
bool IsAction(const Fix& fix);

// The fix as one line of text in a fixed form that a program can read back:
//   yours to do: TEXT
//   in FILE, line L, column C: replace ‹OLD› with ‹NEW›; line L, column C: delete ‹OLD›
//   re-encode FILE from ENCODING to UTF-8
//   move FROM to TO
//   rename FROM to TO
// FILE, FROM and TO are full paths, as given; OLD and NEW as Quoted writes
// them; lines and columns count from 1, columns in characters as an editor
// counts them.
std::string Rendered(const Fix& fix);

}  // namespace lendwatch::tool
