// What the fuzz targets of the admin tool share: a folder of their own to
// write the files into, and the lines a run of the tool printed.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/ShownText.h"

namespace fuzz {

// The longest line the tool prints about a file: the path (the fuzz
// folder's, short), the label, and a finding shown at its bound with the
// largest size named.
constexpr std::size_t kLongestToolLine = 256 + lendwatch::ShownText::kBound +
                                         sizeof("... (18446744073709551615 bytes in all)") - 1;

// At most this many lines from a run: each of doctor's checks a line or
// two, and of check-config's findings at most a few of one kind, the others
// counted in one line.
constexpr std::size_t kMostToolLines = 100;

inline std::filesystem::path ToolFolder(const char* name) {
  const auto folder = std::filesystem::temp_directory_path() /
                      (std::string(name) + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

inline void WriteFile(const std::filesystem::path& path, const std::uint8_t* data,
                      std::size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The lines `run` prints to stdout, which goes to `capture` meanwhile.
template <typename Run>
std::vector<std::string> PrintedLines(const std::filesystem::path& capture, const Run& run) {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int into = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(into, STDOUT_FILENO);
  ::close(into);
  run();
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::ifstream file(capture, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace fuzz
