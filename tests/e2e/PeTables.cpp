// pe-tables FILE: what the PE reader (tools/pe) makes of a file, for the
// test that holds it against llvm-readobj: one line "import LIBRARY", each
// imported name on a line "  NAME" below it, then "export NAME" lines, then
// "version A.B.C.D" when there is one. Exit 0; on a reading error, the line
// "error: ..." and exit 1.
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "tools/pe/Pe.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: pe-tables FILE\n");
    return 2;
  }
  // In one block: a byte at a time, the sanitizers' unoptimised build takes
  // a second for a DLL of a few MiB.
  std::ifstream file(argv[1], std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  const std::string bytes = contents.str();
  try {
    const pe::Image image = pe::Read(bytes);
    fmt::print("form {}, {}\n", pe::MachineName(image.machine),
               image.pe32_plus ? "PE32+" : "PE32");
    for (const pe::ImportedLibrary& library : image.imports) {
      fmt::print("import {}\n", library.name);
      for (const std::string& name : library.functions) {
        fmt::print("  {}\n", name);
      }
      for (std::size_t i = 0; i < library.by_ordinal; ++i) {
        fmt::print("  (by ordinal)\n");
      }
    }
    for (const std::string& name : image.exports) {
      fmt::print("export {}\n", name);
    }
    if (const auto& v = image.file_version) {
      fmt::print("version {}.{}.{}.{}\n", v->major, v->minor, v->patch, v->build);
    }
    return 0;
  } catch (const pe::Error& error) {
    fmt::print("error: {}\n", error.what());
    return 1;
  }
}
