#include "config/ConfigFile.h"

#include <cerrno>
#include <ios>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>
#include <utf8.h>

#include "config/OpenedFile.h"

#if defined(_WIN32)
// The C++ library's headers above have defined NOMINMAX already.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace lendwatch {

namespace {

constexpr char kNoSuchFile[] = "there is no such file";

[[noreturn]] void RaiseCannotOpen(const std::string& path,
                                  const std::string& problem) {
  throw std::runtime_error("Can't open config.json (looked for " +
                           ShownPath(path) + "): " + problem);
}

#if defined(_WIN32)
// `text` read in the system's ANSI code page, as Windows' narrow file
// functions read a name. A byte the code page does not define becomes the
// code page's default character, so every text has a reading.
std::wstring AnsiToUtf16(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::wstring wide(size, L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), size);
  return wide;
}
#endif

}  // namespace

std::filesystem::path ToFileSystemPath(const std::string& path) {
#if defined(_WIN32)
  // Windows names files in UTF-16; its narrow file functions would take
  // the bytes in the system's ANSI code page instead.
  std::wstring wide;
  utf8::utf8to16(path.begin(), path.end(), std::back_inserter(wide));
  return std::filesystem::path(std::move(wide));
#else
  return std::filesystem::path(path);
#endif
}

std::vector<std::filesystem::path> FileNames(const std::string& path) {
#if defined(_WIN32)
  // A host may fill narrow text from Windows' wide functions, in UTF-8, or
  // from its narrow ones, in the ANSI code page. Text in a code page seldom
  // reads as valid UTF-8, and where it does (cp1252's "Ã©" is UTF-8's "é"),
  // the ANSI reading that comes second still finds the file.
  const std::filesystem::path ansi(AnsiToUtf16(path));
  if (!utf8::is_valid(path.begin(), path.end())) {
    return {ansi};
  }
  const std::filesystem::path as_utf8 = ToFileSystemPath(path);
  if (as_utf8 == ansi) {
    return {as_utf8};
  }
  return {as_utf8, ansi};
#else
  return {std::filesystem::path(path)};
#endif
}

std::string ShownPath(const std::string& path) {
  if (utf8::is_valid(path.begin(), path.end())) {
    return path;
  }
#if defined(_WIN32)
  // The code page's text in UTF-16 holds no lone surrogate.
  const std::wstring wide = AnsiToUtf16(path);
  std::string shown;
  utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(shown));
  return shown;
#else
  return utf8::replace_invalid(path);
#endif
}

std::string ReadProblem(const std::filesystem::path& name, int error_number) {
  std::error_code error;
  const auto type = std::filesystem::status(name, error).type();
  if (type == std::filesystem::file_type::not_found) {
    return kNoSuchFile;
  }
  if (type == std::filesystem::file_type::directory) {
    return "it is a folder";
  }
  if (!error && error_number != 0) {
    error = std::error_code(error_number, std::generic_category());
  }
  return error ? "it cannot be read (" + error.message() + ")"
               : std::string("it cannot be read");
}

void ParseConfigFile(const std::string& path, nlohmann::json& into) {
  std::unique_ptr<OpenedFile> file;
  std::filesystem::path opened;
  std::string problem;
  for (const std::filesystem::path& name : FileNames(path)) {
    auto attempt = std::make_unique<OpenedFile>(name, std::ios::in);
    if (attempt->is_open()) {
      file = std::move(attempt);
      opened = name;
      break;
    }
    // A name that is there but refused says more than one that is not.
    if (problem.empty() || problem == kNoSuchFile) {
      problem = ReadProblem(name, attempt->error());
    }
  }
  if (!file) {
    RaiseCannotOpen(path, problem);
  }
  // Only a regular file is read: a named pipe or a terminal would hold the
  // reading until someone writes to it.
  if (file->kind() != FileKind::kFile) {
    RaiseCannotOpen(path, "it is " + std::string(KindName(file->kind())));
  }
  try {
    errno = 0;
    file->stream() >> into;
  } catch (const std::ios_base::failure&) {
    RaiseCannotOpen(path, ReadProblem(opened, errno));
  }
}

}  // namespace lendwatch
