#include "tools/lendwatch/doctor/DllFile.h"

#include <cstdint>
#include <ios>

#include <fmt/format.h>

#include "tools/lendwatch/input/FileRead.h"

namespace lendwatch::tool {

namespace {

// The largest DLL doctor reads: the plugin host's version.dll and
// Lendwatch.dll are a few MiB each.
constexpr std::uintmax_t kLargestDll = std::uintmax_t{16} << 20;

}  // namespace

DllFile ReadDll(const std::string& path) {
  DllFile dll{path, Look(path), std::nullopt, {}};
  if (dll.presence == Presence::kFolder) {
    dll.problem = "is a folder, not a DLL.";
  }
  if (dll.presence != Presence::kFile) {
    return dll;
  }
  if (const Problem problem = UnreadableFile(path, kLargestDll, "a DLL")) {
    dll.problem = *problem + ".";
    return dll;
  }
  const std::optional<std::string> bytes = ReadFile(path, kLargestDll, std::ios::binary);
  if (!bytes) {
    dll.problem = "cannot be read.";
    return dll;
  }
  try {
    dll.image = pe::Read(*bytes);
  } catch (const pe::Error& error) {
    dll.problem = fmt::format("cannot be read as a DLL: {}.", error.what());
  }
  return dll;
}

Problem FormProblem(const pe::Image& image) {
  if (!image.dll) {
    return "is a Windows program, not a DLL.";
  }
  if (image.machine != pe::kMachineAmd64 || !image.pe32_plus) {
    return fmt::format("is a {} DLL; the server is a 64-bit x86 program and loads only "
                       "64-bit x86 DLLs.",
                       pe::MachineName(image.machine));
  }
  return {};
}

}  // namespace lendwatch::tool
