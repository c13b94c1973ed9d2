// Our Linux programs carry their version as an ELF note named "FTPVarto"
// (type 1) holding the two 32-bit words of a Windows file version.
#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/base/file_version.hpp"

namespace varto {
namespace {

// The array's size counts the closing NUL, 9 bytes in all, and n_namesz must match that count.
constexpr char kNoteName[] = "FTPVarto";
constexpr Elf64_Word kNoteType = 1;

// False on a short read too; the stream then stays failed, so callers stop at the first false.
template <typename T>
bool ReadAt(std::ifstream& file, std::uint64_t offset, T& value) {
  file.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(file.read(reinterpret_cast<char*>(&value), sizeof value));
}

// Rounds up to a multiple of 4, the padding of note names and contents: 9 becomes 12, and 12 stays
// 12.
std::size_t Align4(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// The file version's major and minor word from one note section.
std::optional<std::uint32_t> FindVersionNote(const std::vector<char>& notes) {
  std::size_t at = 0;
  while (at + sizeof(Elf64_Nhdr) <= notes.size()) {
    Elf64_Nhdr header;
    std::memcpy(&header, notes.data() + at, sizeof header);
    const std::size_t name = at + sizeof header;
    const std::size_t desc = name + Align4(header.n_namesz);
    const std::size_t next = desc + Align4(header.n_descsz);
    // Keeps the name and content reads below within the buffer, and the walk moving forward. With
    // a 9-byte name and 8 bytes of content at offset 0, name is 12, desc 24 and next 32.
    if (next > notes.size() || next <= at) break;
    if (header.n_type == kNoteType && header.n_namesz == sizeof kNoteName &&
        std::memcmp(notes.data() + name, kNoteName, sizeof kNoteName) == 0 &&
        header.n_descsz >= sizeof(std::uint32_t)) {
      std::uint32_t versionMs = 0;
      // Copied rather than cast, as the char buffer promises no alignment for a 32-bit word. Only
      // the first word is used.
      std::memcpy(&versionMs, notes.data() + desc, sizeof versionMs);
      return versionMs;
    }
    at = next;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> ReadVersion(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr elf{};
  // The section header size must equal the struct's, because the loop steps through the table by
  // that size.
  if (!file || !ReadAt(file, 0, elf) || std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 ||
      elf.e_ident[EI_CLASS] != ELFCLASS64 || elf.e_shentsize != sizeof(Elf64_Shdr)) {
    return std::nullopt;
  }
  for (std::uint16_t i = 0; i < elf.e_shnum; ++i) {
    Elf64_Shdr section{};
    if (!ReadAt(file, elf.e_shoff + std::uint64_t{i} * sizeof section, section)) {
      return std::nullopt;
    }
    // The size comes from the file, so it is bounded at 1 MiB before a buffer of that size is
    // allocated.
    if (section.sh_type != SHT_NOTE || section.sh_size > (1U << 20)) continue;
    std::vector<char> notes(section.sh_size);
    file.seekg(static_cast<std::streamoff>(section.sh_offset));
    if (!file.read(notes.data(), static_cast<std::streamsize>(notes.size()))) {
      return std::nullopt;
    }
    // Other note sections may come first, so a section without our note does not end the search.
    if (auto version = FindVersionNote(notes)) return version;
  }
  return std::nullopt;
}

}  // namespace

// Gives "major.minor" from the high and low 16 bits: 0x00020005 becomes "2.5". A file without a
// readable version gives an empty string.
std::string GetFileVersionStr(const std::string& path) {
  std::error_code error;
  // With the error_code form a missing path gives false instead of throwing.
  if (!std::filesystem::is_regular_file(path, error)) return "";
  const auto version = ReadVersion(path);
  if (!version) return "";
  return std::to_string(*version >> 16) + "." + std::to_string(*version & 0xFFFF);
}

}  // namespace varto
