// Fuzzes the PE reader (tools/pe) with arbitrary bytes as the file: each
// input is read as a table or refused with pe::Error, never read outside
// its bytes (AddressSanitizer) and never raises anything else. What a read
// returns is at most what the file can hold: the reader counts each byte a
// table takes, at most twice the file's length. The input, and each name
// the file exports or imports, is also read as an exported name made
// readable: never read outside it, and never more than three times as long
// (an ABI tag "B1x" shows as "[abi:x]"), so that no name can stand for a
// text that grows with its nesting.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/pe/Pe.h"
#include "tools/pe/ReadableName.h"

namespace {

std::size_t NameBytes(const pe::Image& image) {
  std::size_t bytes = 0;
  for (const pe::ImportedLibrary& library : image.imports) {
    bytes += library.name.size();
    for (const std::string& name : library.functions) {
      bytes += name.size();
    }
  }
  for (const std::string& name : image.exports) {
    bytes += name.size();
  }
  return bytes;
}

void CheckReadable(const std::string& name) {
  if (pe::ReadableName(name).size() > 3 * name.size()) {
    std::fprintf(stderr, "Fuzz check failed: a readable name longer than three times its name\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckReadable(std::string(bytes));
  try {
    const pe::Image image = pe::Read(bytes);
    if (NameBytes(image) > 2 * size) {
      std::fprintf(stderr, "Fuzz check failed: more name bytes than the file can hold\n");
      std::abort();
    }
    for (const std::string& name : image.exports) {
      CheckReadable(name);
    }
    for (const pe::ImportedLibrary& library : image.imports) {
      for (const std::string& name : library.functions) {
        CheckReadable(name);
      }
    }
  } catch (const pe::Error&) {
  }
  return 0;
}
