// The DLLs doctor reads, the plugin host's version.dll and Lendwatch.dll:
// their tables, or why they cannot be had.
#pragma once

#include <optional>
#include <string>

#include "tools/lendwatch/doctor/FileLookup.h"
#include "tools/lendwatch/input/Problem.h"
#include "tools/pe/Pe.h"

namespace lendwatch::tool {

// A DLL of the folder as read.
struct DllFile {
  std::string path;
  Presence presence = Presence::kMissing;
  std::optional<pe::Image> image;
  std::string problem;  // why a file that is there cannot be used
};

DllFile ReadDll(const std::string& path);

// Why the server cannot load the DLL whatever it holds, or none:
// the server is a 64-bit x86 program.
Problem FormProblem(const pe::Image& image);

}  // namespace lendwatch::tool
