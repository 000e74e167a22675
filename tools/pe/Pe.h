// pe: a bounded reader of Windows' Portable Executable files (DLLs and
// programs) over the file's bytes: the headers, the sections, the names a
// file imports from each library and exports, and the fixed part of its
// version resource. Every offset and size read from the file is checked
// against the file's length before it is used, so a truncated or damaged
// file is an error, never a short table. Runs the same on Linux and
// Windows: nothing is loaded or mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pe {

// What makes the bytes unreadable as a PE file, said for an admin:
// "truncated: ...", "damaged: ...", "not a Windows DLL or program: ...".
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// IMAGE_FILE_HEADER's Machine values that have a name here.
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineArm64 = 0xAA64;

struct ImportedLibrary {
  std::string name;                    // as the file writes it ("KERNEL32.dll")
  std::vector<std::string> functions;  // the names imported, in the table's order
  std::size_t by_ordinal = 0;          // imports by number only, which carry no name
};

// VS_FIXEDFILEINFO's file version, major.minor.patch.build.
struct Version {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t patch = 0;
  std::uint16_t build = 0;
};

struct Image {
  std::uint16_t machine = 0;
  bool pe32_plus = false;  // the 64-bit form of the optional header
  bool dll = false;        // IMAGE_FILE_DLL
  std::vector<ImportedLibrary> imports;
  std::vector<std::string> exports;     // the export table's names
  std::optional<Version> file_version;  // none without an RT_VERSION resource
};

// Reads `bytes`, the whole file. Raises pe::Error when they are no PE file,
// or when a header, section or table lies beyond their end or outside the
// file's sections.
Image Read(std::string_view bytes);

// "64-bit x86", "32-bit x86", "64-bit ARM" or "machine 0x...".
std::string MachineName(std::uint16_t machine);

}  // namespace pe
