// shareCoverageWithChildren: each module's sections read from its ELF file
// (dl_iterate_phdr gives the files and where they are loaded), the counter
// pages copied, remapped shared at the same address and filled back.
#include "shared_coverage.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct SECTION {
  uintptr_t start = 0;
  uintptr_t end = 0;
};

// The file's sections of the given names, by their addresses in the file.
bool readSections(const std::string& file, SECTION& counters, SECTION& pcs) {
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return false;
  }
  Elf64_Ehdr header;
  bool ok = ::pread(descriptor, &header, sizeof(header), 0) == sizeof(header) &&
            std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
            header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(Elf64_Shdr) &&
            header.e_shstrndx < header.e_shnum;
  std::vector<Elf64_Shdr> sections(ok ? header.e_shnum : 0);
  const size_t tableBytes = sections.size() * sizeof(Elf64_Shdr);
  ok = ok && ::pread(descriptor, sections.data(), tableBytes, static_cast<off_t>(header.e_shoff)) ==
                 static_cast<ssize_t>(tableBytes);
  std::vector<char> names;
  if (ok) {
    const Elf64_Shdr& table = sections[header.e_shstrndx];
    names.assign(table.sh_size + 1, '\0');
    ok = ::pread(descriptor, names.data(), table.sh_size, static_cast<off_t>(table.sh_offset)) ==
         static_cast<ssize_t>(table.sh_size);
  }
  ::close(descriptor);
  if (!ok) {
    return false;
  }
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= names.size() - 1) {
      continue;
    }
    const std::string name = names.data() + section.sh_name;
    SECTION* found = name == "__sancov_cntrs" ? &counters : name == "__sancov_pcs" ? &pcs : nullptr;
    if (found != nullptr) {
      found->start = section.sh_addr;
      found->end = section.sh_addr + section.sh_size;
    }
  }
  return counters.end > counters.start;
}

// Bytes copied one by one, unseen by AddressSanitizer: the pages hold the
// redzones of the module's globals too.
__attribute__((no_sanitize("address"))) void copyBytes(unsigned char* to, const unsigned char* from,
                                                       size_t length) {
  for (size_t i = 0; i < length; i++) {
    to[i] = from[i];
  }
}

// [start, end) remapped shared with its content kept.
void shareRange(uintptr_t start, uintptr_t end) {
  if (end <= start) {
    return;
  }
  const size_t length = end - start;
  std::vector<unsigned char> content(length);
  copyBytes(content.data(), reinterpret_cast<const unsigned char*>(start), length);
  void* mapped = ::mmap(reinterpret_cast<void*>(start), length, PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (mapped != MAP_FAILED) {
    copyBytes(static_cast<unsigned char*>(mapped), content.data(), length);
  }
}

int shareModule(struct dl_phdr_info* info, size_t, void*) {
  const std::string file =
      info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' ? info->dlpi_name : "/proc/self/exe";
  SECTION counters;
  SECTION pcs;
  if (!readSections(file, counters, pcs)) {
    return 0;
  }
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t base = info->dlpi_addr;
  // every page holding counters: the first may begin with the end of .data,
  // where these builds keep AddressSanitizer's descriptors of the module's
  // globals, and the last may go on into the table of the counters' PCs;
  // neither is written after the start
  const uintptr_t start = (base + counters.start) / page * page;
  const uintptr_t end = (base + counters.end + page - 1) / page * page;
  shareRange(start, end);
  return 0;
}

}  // namespace

void shareCoverageWithChildren() {
  static bool shared = false;
  if (!shared) {
    shared = true;
    ::dl_iterate_phdr(shareModule, nullptr);
  }
}
