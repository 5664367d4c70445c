// A small reader of 32- and 64-bit little-endian ELF files. Every offset,
// count and size read from the file is checked against the file's size.
#ifndef VUEBPF_ELF_FILE_H
#define VUEBPF_ELF_FILE_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace MIVO {
namespace Developtools {
namespace Vuebpf {
// Reads an ELF file into width-neutral structures. ElfFile holds the descriptor and mapping and
// owns the decoded file header, program headers and named section headers. Each header class has
// one parser per ELF class, and both fill the same fields, so later code need not care about the
// file's width.
class ElfHeader {
public:
    static std::unique_ptr<ElfHeader> MakeUnique(const unsigned char* buf, std::size_t size);
    bool Init(const unsigned char* buf, std::size_t size);
    bool ParseElf32Header(const unsigned char* buf, std::size_t size);
    bool ParseElf64Header(const unsigned char* buf, std::size_t size);

    // Byte 4 is the ELF class, 1 for 32-bit and 2 for 64-bit; Is64Bit reads it.
    unsigned char ehdrIdent_[16] = {0};
    uint16_t type_ {0};
    uint16_t machine_ {0};
    uint16_t ehdrSize_ {0};
    uint16_t phdrEntSize_ {0};
    uint16_t phdrNumEnts_ {0};
    uint16_t shdrEntSize_ {0};
    uint16_t shdrNumEnts_ {0};
    uint16_t shdrStrTabIdx_ {0};
    uint32_t elfVersion_ {0};
    uint32_t ehdrFlags_ {0};
    uint64_t prgEntryVaddr_ {0};
    uint64_t phdrOffset_ {0};
    uint64_t shdrOffset_ {0};
};

// The two ELF classes order these fields differently: flags follow the type in 64-bit entries but
// come after the sizes in 32-bit ones, hence two parsers.
class ProgramHeader {
public:
    static std::unique_ptr<ProgramHeader> MakeUnique(const unsigned char* buf, std::size_t size);
    bool Init(const unsigned char* buf, std::size_t size);
    // Gets no size, so the caller must have checked that a whole entry lies at buf.
    bool ParsePrgHeader32(const unsigned char* buf);
    bool ParsePrgHeader64(const unsigned char* buf);

    uint32_t type_ {0};
    uint32_t flags_ {0};
    uint64_t offset_ {0};
    uint64_t vaddr_ {0};
    uint64_t paddr_ {0};
    uint64_t fileSize_ {0};
    uint64_t memSize_ {0};
    uint64_t secAlign_ {0};
};

class SectionHeader {
public:
    // A section header does not store its own number, so the index is passed in and kept beside
    // the decoded fields.
    static std::unique_ptr<SectionHeader> MakeUnique(const unsigned char* buf, std::size_t size, uint32_t index);
    bool Init(const unsigned char* buf, std::size_t size, uint32_t index);
    bool ParseSecHeader32(const unsigned char* buf);
    bool ParseSecHeader64(const unsigned char* buf);

    // A byte offset into the section name table, not a section number: in "\0.text\0.data\0", 7
    // means ".data".
    uint32_t nameIndex_ {0};
    uint32_t link_ {0};
    uint32_t info_ {0};
    uint64_t secFlags_ {0};
    uint64_t secVaddr_ {0};
    uint64_t fileOffset_ {0};
    uint64_t secSize_ {0};
    uint64_t secAddrAlign_ {0};
    uint64_t secEntrySize_ {0};
    uint64_t secType_ {0};
    uint32_t secIndex_ {0};
};

class ElfFile {
public:
    static std::unique_ptr<ElfFile> MakeUnique(const std::string& path);
    ~ElfFile();
    // A copy would share the descriptor and mapping with the original, and both would count as
    // owner.
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;

    bool IsOpened() const { return fd_ != -1; }
    // Bytes of the section with this index inside the mapping, or null.
    const unsigned char* GetSectionData(uint32_t index) const;
    std::string GetSectionName(uint32_t offset) const;
    // The null test comes first, so an object without a parsed header answers false.
    bool Is64Bit() const { return ehdr_ != nullptr && ehdr_->ehdrIdent_[4] == 2; }

    int fd_ {-1};
    std::unique_ptr<ElfHeader> ehdr_;
    // Keyed by name, so of several sections with the same name only one can be held.
    std::unordered_map<std::string, std::unique_ptr<SectionHeader>> shdrs_;
    std::vector<std::unique_ptr<ProgramHeader>> phdrs_;
    std::string secNamesStr_;
    void* mmap_ {nullptr};
    uint64_t mmapSize_ {0};
    uint64_t fileSize_ {0};

private:
    explicit ElfFile(const std::string& path);
    bool ParseFile();
    bool ParseElfHeader();
    bool ParsePrgHeaders();
    bool ParseSecNamesStr();
    bool ParseSecHeaders();
    ssize_t ReadFile(void* buf, std::size_t count);
    bool ReadAt(uint64_t offset, void* buf, std::size_t count);
};
}  // namespace Vuebpf
}  // namespace Developtools
}  // namespace MIVO

#endif  // VUEBPF_ELF_FILE_H
