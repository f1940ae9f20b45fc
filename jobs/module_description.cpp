/*
 * Reads a whole file into memory and picks the text of one named ELF section out of the bytes.
 * ReadModuleDescription checks the magic and the class, then runs FindSection with the 64-bit or
 * 32-bit record types. FindSection goes from the file header to the section name table and then
 * through the section headers, taking each record through the bounds check of RecordAt. A failure
 * comes back as words in `why`, which ReadModuleDescription turns into a JobError.
 */
#include "jobs/module_description.h"

#include <elf.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "driver/module_description.h"
#include "jobs/job_error.h"

namespace jobs {

namespace {

using Bytes = std::vector<char>;

// A copy of the record of the file at `offset`, or nothing when it does not lie wholly inside.
template <typename Record>
std::optional<Record> RecordAt(const Bytes& file, std::uint64_t offset) {
  // The offset is compared first so that the subtraction cannot wrap. Offset 60 in a file of 100
  // bytes leaves 40, too few for a 64-byte Elf64_Shdr, so nothing is returned.
  if (offset > file.size() || file.size() - offset < sizeof(Record)) return std::nullopt;
  Record r;
  // Copied rather than cast, as the offset need not be aligned for Record.
  std::memcpy(&r, file.data() + offset, sizeof r);
  return r;
}

// The section's bytes by name, in an ELF file of one class (32 or 64 bits, this machine's
// byte order), or why there are none.
template <typename Header, typename SectionHeader>
std::string FindSection(const Bytes& file, std::string_view wanted, std::string* why) {
  const std::optional<Header> header = RecordAt<Header>(file, 0);
  if (!header || header->e_shentsize != sizeof(SectionHeader)) {
    *why = "its ELF header is damaged";
    return {};
  }
  auto section = [&](std::uint64_t index) {
    return RecordAt<SectionHeader>(file, header->e_shoff + index * sizeof(SectionHeader));
  };
  const std::optional<SectionHeader> names =
      header->e_shstrndx < header->e_shnum ? section(header->e_shstrndx) : std::nullopt;
  if (!names || names->sh_offset > file.size() || file.size() - names->sh_offset < names->sh_size) {
    *why = "its section names are damaged";
    return {};
  }
  const std::string_view nameTable(file.data() + names->sh_offset, names->sh_size);
  for (std::uint64_t i = 0; i < header->e_shnum; ++i) {
    const std::optional<SectionHeader> s = section(i);
    // A header outside the file or a name outside the table is passed over, so a later section can
    // still match.
    if (!s || s->sh_name >= nameTable.size()) continue;
    // With the name at 11 and its NUL at 17 this takes 6 characters. Without a NUL the count is
    // huge and substr cuts it at the table's end.
    const std::string_view name = nameTable.substr(s->sh_name, nameTable.find('\0', s->sh_name) - s->sh_name);
    if (name != wanted) continue;
    if (s->sh_offset > file.size() || file.size() - s->sh_offset < s->sh_size) {
      *why = "its section " + std::string(wanted) + " is damaged";
      return {};
    }
    const std::string_view text(file.data() + s->sh_offset, s->sh_size);
    return std::string(text.substr(0, text.find('\0')));
  }
  *why = "it has no section " + std::string(wanted) + " (not the FZ1 driver module)";
  return {};
}

}  // namespace

std::string ReadModuleDescription(const std::string& modulePath) {
  std::ifstream in(modulePath, std::ios::binary);
  if (!in) throw JobError(JobError::Kind::kUnusable, "cannot read " + modulePath + ": " + std::strerror(errno));
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
    throw JobError(JobError::Kind::kUnusable, "cannot read " + modulePath + ": it is no ELF file");
  }
  std::string why;
  std::string description;
  if (file[EI_CLASS] == ELFCLASS64) {
    description = FindSection<Elf64_Ehdr, Elf64_Shdr>(file, driver::kModuleDescriptionSection, &why);
  } else if (file[EI_CLASS] == ELFCLASS32) {
    description = FindSection<Elf32_Ehdr, Elf32_Shdr>(file, driver::kModuleDescriptionSection, &why);
  } else {
    why = "its ELF class is unknown";
  }
  // `why` decides, not the text: a section that is there but empty gives an empty description and
  // no error.
  if (!why.empty()) throw JobError(JobError::Kind::kUnusable, "cannot read " + modulePath + ": " + why);
  return description;
}

}  // namespace jobs
