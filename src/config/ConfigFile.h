// The reading of a config file. Calls no host operation: the admin tool
// links it as well as the plugin.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace lendwatch {

// The file system's name of `path`, a path in UTF-8: its UTF-16 form on
// Windows, its bytes as they are elsewhere. Raises utf8::invalid_utf8, an
// exception derived from std::exception, on Windows when `path` is not
// UTF-8.
std::filesystem::path ToFileSystemPath(const std::string& path);

// The names under which the file system may hold `path`, narrow text that
// is UTF-8 or in the system's ANSI code page, in the order to try them. On
// Windows, text that is valid UTF-8 names its UTF-16 form first and then,
// when it differs, the UTF-16 form of the same bytes read in the ANSI code
// page; other text names only the ANSI reading. Elsewhere a file's name is
// its bytes, and there is one name: `path` as it is.
std::vector<std::filesystem::path> FileNames(const std::string& path);

// `path`, narrow text as FileNames takes it, in UTF-8 for a message: as it
// is when it is valid UTF-8; otherwise read in the ANSI code page on Windows,
// and elsewhere with U+FFFD in place of each byte that is not UTF-8.
std::string ShownPath(const std::string& path);

// Why the file `name` did not open or could not be read, in the admin's
// words: "there is no such file", "it is a folder", or "it cannot be read
// (<the system's reason>)", the reason taken from the file system or else
// from `error_number`, the errno the failed open or read left.
std::string ReadProblem(const std::filesystem::path& name, int error_number);

// Parses the configuration file at `path`, narrow text as FileNames takes
// it, into `into`, building it there as parsing proceeds: from the first of
// FileNames(path) that opens, opened without waiting (OpenedFile). Raises
// std::runtime_error("Can't open config.json (looked for <ShownPath(path)>):
// <why>") when none opens or the file cannot be read, <why> being
// ReadProblem (of several names, one that is there but refused is the one
// named), and when what opened is no regular file: "it is a folder", "it
// is a named pipe", "it is a device", "it is a socket". Raises the JSON
// library's parse or out-of-range error when its content is not JSON. Text
// after the first complete value is ignored.
void ParseConfigFile(const std::string& path, nlohmann::json& into);

}  // namespace lendwatch
