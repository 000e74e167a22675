#include "tools/pe/Pe.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include <fmt/format.h>

namespace pe {
namespace {

constexpr std::uint32_t kDosHeaderSize = 64;
constexpr std::uint32_t kNewHeaderOffsetAt = 0x3C;
constexpr std::uint32_t kFileHeaderSize = 20;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kSymbolSize = 18;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint16_t kDllFlag = 0x2000;

// The data directories read here, by their index.
constexpr std::uint32_t kExportDirectory = 0;
constexpr std::uint32_t kImportDirectory = 1;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kCertificateDirectory = 4;

constexpr std::uint32_t kImportDescriptorSize = 20;
constexpr std::uint32_t kExportDirectorySize = 40;
constexpr std::uint32_t kResourceDirectoryHeaderSize = 16;
constexpr std::uint32_t kResourceEntrySize = 8;
constexpr std::uint32_t kResourceDataEntrySize = 16;
constexpr std::uint32_t kResourceSubdirectory = 0x80000000;
constexpr std::uint32_t kVersionResourceType = 16;  // RT_VERSION
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t kFixedFileInfoSize = 52;

// Little-endian unsigned integer of `size` bytes at `offset` of `bytes`;
// the caller has checked that they are there.
std::uint64_t LittleEndian(std::string_view bytes, std::size_t offset, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  }
  return value;
}

std::uint16_t U16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(LittleEndian(bytes, offset, 2));
}
std::uint32_t U32(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(LittleEndian(bytes, offset, 4));
}
std::uint64_t U64(std::string_view bytes, std::size_t offset) {
  return LittleEndian(bytes, offset, 8);
}

// The file's bytes from `offset`, `length` of them; a truncation error
// naming `what` when the file ends before.
std::string_view FileSpan(std::string_view file, std::uint64_t offset, std::uint64_t length,
                          std::string_view what) {
  if (offset > file.size() || length > file.size() - offset) {
    throw Error(fmt::format("truncated: the file ends at byte {}, inside its {} (bytes {} to {})",
                            file.size(), what, offset, offset + length));
  }
  return file.substr(offset, length);
}

struct Section {
  std::string name;
  std::uint32_t virtual_address = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;
};

struct DataDirectory {
  std::uint32_t address = 0;  // an RVA, except for the certificate table's file offset
  std::uint32_t size = 0;
};

struct Headers {
  std::uint16_t machine = 0;
  bool pe32_plus = false;
  bool dll = false;
  std::uint32_t headers_size = 0;  // SizeOfHeaders: mapped at RVA 0
  std::uint32_t image_size = 0;    // SizeOfImage: every RVA lies below it
  std::vector<DataDirectory> directories;
  std::vector<Section> sections;
};

// The image's bytes by their relative virtual address (RVA), as the loader
// lays them out: the headers at 0, then each section's bytes from the file.
// Also keeps count of the bytes the tables take, which a well-formed file
// holds at most once each, so that tables pointing into each other end as
// damage instead of reading the same bytes again and again.
class Mapped {
 public:
  Mapped(std::string_view file, const Headers& headers)
      : file_(file),
        headers_size_(headers.headers_size),
        image_size_(headers.image_size),
        sections_(headers.sections),
        budget_(2 * static_cast<std::uint64_t>(file.size())) {
    std::sort(sections_.begin(), sections_.end(), [](const Section& a, const Section& b) {
      return a.virtual_address < b.virtual_address;
    });
  }

  // `length` bytes at `rva`, all inside one section (or the headers).
  std::string_view Span(std::uint64_t rva, std::uint64_t length, std::string_view what) {
    InsideImage(rva, length, what);
    const std::string_view rest = From(rva, what);
    if (length > rest.size()) {
      throw Error(fmt::format("damaged: its {} (RVA 0x{:X}, {} bytes) runs past the end of "
                              "the section that holds it",
                              what, rva, length));
    }
    Spend(length);
    return rest.substr(0, length);
  }

  // The zero-terminated text at `rva`, which ends inside its section.
  std::string Text(std::uint64_t rva, std::string_view what) {
    const std::string_view rest = From(rva, what);
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) {
      throw Error(fmt::format("damaged: its {} (RVA 0x{:X}) has no end inside its section",
                              what, rva));
    }
    Spend(end + 1);
    return std::string(rest.substr(0, end));
  }

 private:
  // A range must end inside the image the loader maps, SizeOfImage bytes:
  // what a section's file bytes hold beyond it is never mapped, and a range
  // past 4 GiB is none an RVA can name.
  void InsideImage(std::uint64_t rva, std::uint64_t length, std::string_view what) const {
    if (rva + length > image_size_) {
      throw Error(fmt::format("damaged: its {} (RVA 0x{:X}, {} bytes) runs past the end of "
                              "the image (0x{:X} bytes)",
                              what, rva, length, image_size_));
    }
  }

  // The bytes from `rva` to the end of the file's part of its section: the
  // last section that starts at or before it.
  std::string_view From(std::uint64_t rva, std::string_view what) const {
    if (rva < headers_size_) {
      return file_.substr(rva, headers_size_ - rva);
    }
    const auto after = std::upper_bound(
        sections_.begin(), sections_.end(), rva,
        [](std::uint64_t at, const Section& section) { return at < section.virtual_address; });
    if (after != sections_.begin()) {
      const Section& section = *std::prev(after);
      if (const std::uint64_t into = rva - section.virtual_address; into < section.raw_size) {
        return file_.substr(section.raw_offset + into, section.raw_size - into);
      }
    }
    throw Error(fmt::format("damaged: its {} (RVA 0x{:X}) lies outside the file's sections",
                            what, rva));
  }

  void Spend(std::uint64_t bytes) {
    if (bytes > budget_) {
      throw Error("damaged: its tables point into each other, reading more bytes than the "
                  "file holds");
    }
    budget_ -= bytes;
  }

  std::string_view file_;
  std::uint32_t headers_size_;
  std::uint32_t image_size_;
  std::vector<Section> sections_;  // by their RVA
  std::uint64_t budget_;
};

// ---- Headers ----

std::uint32_t NewHeaderOffset(std::string_view file) {
  if (file.starts_with("\x7F" "ELF")) {
    throw Error("not a Windows DLL or program: it is a Linux or Unix library or program (ELF)");
  }
  if (!file.starts_with("MZ")) {
    throw Error("not a Windows DLL or program: it does not start with \"MZ\"");
  }
  FileSpan(file, 0, kDosHeaderSize, "MS-DOS header");
  const std::uint32_t offset = U32(file, kNewHeaderOffsetAt);
  if (FileSpan(file, offset, 4, "PE signature") != std::string_view("PE\0\0", 4)) {
    throw Error("not a Windows DLL or program: it has no PE signature where its MS-DOS "
                "header points (an MS-DOS program or a damaged file)");
  }
  return offset;
}

std::vector<DataDirectory> ReadDirectories(std::string_view optional, std::uint32_t count_at) {
  const std::uint32_t directories_at = count_at + 4;
  if (optional.size() < directories_at) {
    throw Error("damaged: its optional header is too short for its fields");
  }
  const std::uint32_t count = U32(optional, count_at);
  if (count > (optional.size() - directories_at) / 8) {
    throw Error(fmt::format("damaged: its optional header names {} data directories but has "
                            "room for {}",
                            count, (optional.size() - directories_at) / 8));
  }
  std::vector<DataDirectory> directories(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    directories[i] = {U32(optional, directories_at + 8 * i),
                      U32(optional, directories_at + 8 * i + 4)};
  }
  return directories;
}

std::vector<Section> ReadSections(std::string_view file, std::uint64_t offset,
                                  std::uint16_t count) {
  const std::string_view table =
      FileSpan(file, offset, std::uint64_t{count} * kSectionHeaderSize, "section table");
  std::vector<Section> sections(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::string_view header = table.substr(i * kSectionHeaderSize, kSectionHeaderSize);
    Section& section = sections[i];
    section.name = std::string(header.substr(0, std::min(header.find('\0'), std::size_t{8})));
    section.virtual_address = U32(header, 12);
    section.raw_size = U32(header, 16);
    section.raw_offset = U32(header, 20);
  }
  return sections;
}

// The file must hold what its headers say it holds: each section's bytes,
// the symbol table with its strings, and a certificate table. A file cut
// short fails here even when the tables read below would fit.
void CheckExtent(std::string_view file, const Headers& headers, std::string_view file_header) {
  FileSpan(file, 0, headers.headers_size, "headers");
  for (const Section& section : headers.sections) {
    FileSpan(file, section.raw_offset, section.raw_size,
             fmt::format("section \"{}\"", section.name));
  }
  if (const std::uint32_t symbols = U32(file_header, 8); symbols != 0) {
    const std::uint64_t strings = symbols + std::uint64_t{U32(file_header, 12)} * kSymbolSize;
    const std::uint32_t strings_size = U32(FileSpan(file, strings, 4, "symbol table"), 0);
    FileSpan(file, strings, strings_size, "symbol names");
  }
  if (headers.directories.size() > kCertificateDirectory) {
    const DataDirectory certificates = headers.directories[kCertificateDirectory];
    FileSpan(file, certificates.address, certificates.size, "certificate table");
  }
}

Headers ReadHeaders(std::string_view file) {
  const std::uint32_t pe_offset = NewHeaderOffset(file);
  const std::string_view file_header =
      FileSpan(file, std::uint64_t{pe_offset} + 4, kFileHeaderSize, "file header");
  Headers headers;
  headers.machine = U16(file_header, 0);
  headers.dll = (U16(file_header, 18) & kDllFlag) != 0;
  const std::uint64_t optional_offset = std::uint64_t{pe_offset} + 4 + kFileHeaderSize;
  const std::string_view optional =
      FileSpan(file, optional_offset, U16(file_header, 16), "optional header");
  if (optional.size() < 64) {
    throw Error("damaged: its optional header is too short for its fields");
  }
  const std::uint16_t magic = U16(optional, 0);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) {
    throw Error(fmt::format("damaged: its optional header's kind is 0x{:X}, neither PE32 nor "
                            "PE32+",
                            magic));
  }
  headers.pe32_plus = magic == kPe32PlusMagic;
  headers.image_size = U32(optional, 56);
  headers.headers_size = U32(optional, 60);
  headers.directories = ReadDirectories(optional, headers.pe32_plus ? 108 : 92);
  headers.sections =
      ReadSections(file, optional_offset + optional.size(), U16(file_header, 2));
  CheckExtent(file, headers, file_header);
  return headers;
}

DataDirectory Directory(const Headers& headers, std::uint32_t index) {
  return index < headers.directories.size() ? headers.directories[index] : DataDirectory{};
}

// ---- Imports ----

// One library's names, from its lookup table (or, without one, from its
// address table, which holds the same entries in a file on disk).
ImportedLibrary ReadImportedLibrary(Mapped& image, std::string_view descriptor,
                                    bool pe32_plus) {
  ImportedLibrary library;
  library.name = image.Text(U32(descriptor, 12), "name of an imported library");
  const std::uint32_t lookup = U32(descriptor, 0) != 0 ? U32(descriptor, 0) : U32(descriptor, 16);
  const std::uint32_t width = pe32_plus ? 8 : 4;
  const std::uint64_t by_ordinal = pe32_plus ? std::uint64_t{1} << 63 : std::uint64_t{1} << 31;
  for (std::uint64_t at = lookup;; at += width) {
    const std::string_view entry_bytes = image.Span(at, width, "import lookup table");
    const std::uint64_t entry = pe32_plus ? U64(entry_bytes, 0) : U32(entry_bytes, 0);
    if (entry == 0) {
      break;
    }
    if ((entry & by_ordinal) != 0) {
      ++library.by_ordinal;
      continue;
    }
    const std::uint32_t hint_name = static_cast<std::uint32_t>(entry & 0x7FFFFFFF);
    image.Span(hint_name, 2, "import hint");
    library.functions.push_back(image.Text(hint_name + std::uint64_t{2}, "imported name"));
  }
  return library;
}

std::vector<ImportedLibrary> ReadImports(Mapped& image, const Headers& headers) {
  const DataDirectory directory = Directory(headers, kImportDirectory);
  std::vector<ImportedLibrary> libraries;
  if (directory.address == 0) {
    return libraries;
  }
  // The descriptors run up to one of all zeros.
  constexpr std::array<char, kImportDescriptorSize> kEnd{};
  for (std::uint64_t at = directory.address;; at += kImportDescriptorSize) {
    const std::string_view descriptor = image.Span(at, kImportDescriptorSize, "import directory");
    if (descriptor == std::string_view(kEnd.data(), kEnd.size())) {
      break;
    }
    libraries.push_back(ReadImportedLibrary(image, descriptor, headers.pe32_plus));
  }
  return libraries;
}

// ---- Exports ----

std::vector<std::string> ReadExports(Mapped& image, const Headers& headers) {
  const DataDirectory directory = Directory(headers, kExportDirectory);
  std::vector<std::string> names;
  if (directory.address == 0) {
    return names;
  }
  const std::string_view table =
      image.Span(directory.address, kExportDirectorySize, "export directory");
  const std::uint32_t count = U32(table, 24);
  const std::string_view pointers =
      image.Span(U32(table, 32), std::uint64_t{count} * 4, "export name table");
  for (std::uint32_t i = 0; i < count; ++i) {
    names.push_back(image.Text(U32(pointers, 4 * i), "exported name"));
  }
  return names;
}

// ---- The version resource ----

struct ResourceEntry {
  std::uint32_t id_or_name = 0;
  std::uint32_t offset = 0;  // from the resource directory's start
};

std::vector<ResourceEntry> ReadResourceDirectory(Mapped& image, std::uint64_t root,
                                                 std::uint32_t offset) {
  const std::string_view header =
      image.Span(root + offset, kResourceDirectoryHeaderSize, "resource directory");
  const std::uint32_t count = std::uint32_t{U16(header, 12)} + U16(header, 14);
  const std::string_view entries =
      image.Span(root + offset + kResourceDirectoryHeaderSize,
                 std::uint64_t{count} * kResourceEntrySize, "resource directory");
  std::vector<ResourceEntry> read(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    read[i] = {U32(entries, i * kResourceEntrySize), U32(entries, i * kResourceEntrySize + 4)};
  }
  return read;
}

// The subdirectory an entry leads to, or the data entry at the last level.
std::uint32_t Below(const ResourceEntry& entry, bool subdirectory) {
  if (((entry.offset & kResourceSubdirectory) != 0) != subdirectory) {
    throw Error("damaged: its version resource's directory has an entry of the wrong kind");
  }
  return entry.offset & ~kResourceSubdirectory;
}

const ResourceEntry& First(const std::vector<ResourceEntry>& entries) {
  if (entries.empty()) {
    throw Error("damaged: its version resource's directory is empty");
  }
  return entries.front();
}

// VS_VERSIONINFO: a header of three 16-bit sizes, its key "VS_VERSION_INFO"
// in UTF-16 with its terminating zero, padding to 32 bits, then the
// VS_FIXEDFILEINFO.
Version ReadFixedFileInfo(std::string_view resource) {
  constexpr std::string_view kKey{
      "V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0\0", 32};
  constexpr std::size_t kKeyAt = 6;
  constexpr std::size_t kValueAt = 40;
  if (resource.size() < kValueAt + kFixedFileInfoSize ||
      resource.substr(kKeyAt, kKey.size()) != kKey || U16(resource, 2) < kFixedFileInfoSize ||
      U32(resource, kValueAt) != kFixedFileInfoSignature) {
    throw Error("damaged: its version resource holds no VS_FIXEDFILEINFO");
  }
  const std::uint32_t high = U32(resource, kValueAt + 8);
  const std::uint32_t low = U32(resource, kValueAt + 12);
  return {static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high & 0xFFFF),
          static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low & 0xFFFF)};
}

// The first RT_VERSION resource: type, then its first name, then its first
// language.
std::optional<Version> ReadVersion(Mapped& image, const Headers& headers) {
  const DataDirectory directory = Directory(headers, kResourceDirectory);
  if (directory.address == 0) {
    return std::nullopt;
  }
  const std::uint64_t root = directory.address;
  const std::vector<ResourceEntry> types = ReadResourceDirectory(image, root, 0);
  const auto version = std::find_if(types.begin(), types.end(), [](const ResourceEntry& type) {
    return type.id_or_name == kVersionResourceType;
  });
  if (version == types.end()) {
    return std::nullopt;
  }
  const std::uint32_t names = Below(*version, true);
  const std::uint32_t languages = Below(First(ReadResourceDirectory(image, root, names)), true);
  const std::uint32_t data = Below(First(ReadResourceDirectory(image, root, languages)), false);
  const std::string_view entry = image.Span(root + data, kResourceDataEntrySize,
                                            "version resource's data entry");
  return ReadFixedFileInfo(image.Span(U32(entry, 0), U32(entry, 4), "version resource"));
}

}  // namespace

Image Read(std::string_view bytes) {
  const Headers headers = ReadHeaders(bytes);
  Mapped image(bytes, headers);
  Image read;
  read.machine = headers.machine;
  read.pe32_plus = headers.pe32_plus;
  read.dll = headers.dll;
  read.imports = ReadImports(image, headers);
  read.exports = ReadExports(image, headers);
  read.file_version = ReadVersion(image, headers);
  return read;
}

std::string MachineName(std::uint16_t machine) {
  switch (machine) {
    case kMachineAmd64:
      return "64-bit x86";
    case kMachineI386:
      return "32-bit x86";
    case kMachineArm64:
      return "64-bit ARM";
    default:
      return fmt::format("machine 0x{:04X}", machine);
  }
}

}  // namespace pe
