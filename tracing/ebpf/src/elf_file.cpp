#include "elf_file.h"

#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bounds_checked.h"
#include "vvlog.h"

namespace MIVO {
namespace Developtools {
namespace Vuebpf {
namespace {
constexpr std::size_t EHDR32_SIZE = 52;
constexpr std::size_t EHDR64_SIZE = 64;
constexpr std::size_t PHDR32_SIZE = 32;
constexpr std::size_t PHDR64_SIZE = 56;
constexpr std::size_t SHDR32_SIZE = 40;
constexpr std::size_t SHDR64_SIZE = 64;

template <typename T>
T Load(const unsigned char* p)
{
    T v;
    memcpy(&v, p, sizeof(T));
    return v;
}
}  // namespace

std::unique_ptr<ElfHeader> ElfHeader::MakeUnique(const unsigned char* buf, std::size_t size)
{
    std::unique_ptr<ElfHeader> ehdr(new (std::nothrow) ElfHeader());
    CHECK_NOTNULL(ehdr, nullptr, "ElfHeader() failed");
    CHECK_TRUE(ehdr->Init(buf, size), nullptr, "ElfHeader::Init(ehdrBuf, bufSize) failed\n");
    return ehdr;
}

bool ElfHeader::Init(const unsigned char* buf, std::size_t size)
{
    std::string magicStr(reinterpret_cast<const char*>(buf), size < 4 ? size : 4);
    std::string elfMagic("\x7f" "ELF");
    CHECK_TRUE(magicStr.compare(elfMagic) == 0, false, "elf magic not found");
    if (size < sizeof(ehdrIdent_)) {
        VVLOGE("init elf header failed, elf header buffer dumped");
        return false;
    }
    memcpy(ehdrIdent_, buf, sizeof(ehdrIdent_));
    bool ok = false;
    if (ehdrIdent_[4] == 1) {
        ok = ParseElf32Header(buf, size);
    } else if (ehdrIdent_[4] == 2) {
        ok = ParseElf64Header(buf, size);
    }
    if (!ok) {
        VVLOGE("init elf header failed, elf header buffer dumped");
    }
    return ok;
}

bool ElfHeader::ParseElf32Header(const unsigned char* buf, std::size_t size)
{
    if (size < EHDR32_SIZE) {
        VVLOGE("bad elf32 header buffer");
        return false;
    }
    type_ = Load<uint16_t>(buf + 16);
    machine_ = Load<uint16_t>(buf + 18);
    elfVersion_ = Load<uint32_t>(buf + 20);
    prgEntryVaddr_ = Load<uint32_t>(buf + 24);
    phdrOffset_ = Load<uint32_t>(buf + 28);
    shdrOffset_ = Load<uint32_t>(buf + 32);
    ehdrFlags_ = Load<uint32_t>(buf + 36);
    ehdrSize_ = Load<uint16_t>(buf + 40);
    phdrEntSize_ = Load<uint16_t>(buf + 42);
    phdrNumEnts_ = Load<uint16_t>(buf + 44);
    shdrEntSize_ = Load<uint16_t>(buf + 46);
    shdrNumEnts_ = Load<uint16_t>(buf + 48);
    shdrStrTabIdx_ = Load<uint16_t>(buf + 50);
    return true;
}

bool ElfHeader::ParseElf64Header(const unsigned char* buf, std::size_t size)
{
    CHECK_TRUE(size >= EHDR64_SIZE, false, "bad elf64 header buffer");
    type_ = Load<uint16_t>(buf + 16);
    machine_ = Load<uint16_t>(buf + 18);
    elfVersion_ = Load<uint32_t>(buf + 20);
    prgEntryVaddr_ = Load<uint64_t>(buf + 24);
    phdrOffset_ = Load<uint64_t>(buf + 32);
    shdrOffset_ = Load<uint64_t>(buf + 40);
    ehdrFlags_ = Load<uint32_t>(buf + 48);
    ehdrSize_ = Load<uint16_t>(buf + 52);
    phdrEntSize_ = Load<uint16_t>(buf + 54);
    phdrNumEnts_ = Load<uint16_t>(buf + 56);
    shdrEntSize_ = Load<uint16_t>(buf + 58);
    shdrNumEnts_ = Load<uint16_t>(buf + 60);
    shdrStrTabIdx_ = Load<uint16_t>(buf + 62);
    return true;
}

std::unique_ptr<ProgramHeader> ProgramHeader::MakeUnique(const unsigned char* buf, std::size_t size)
{
    std::unique_ptr<ProgramHeader> phdr(new (std::nothrow) ProgramHeader());
    CHECK_NOTNULL(phdr, nullptr, "ProgramHeader() failed");
    CHECK_TRUE(phdr->Init(buf, size), nullptr, "ProgramHeader::Init(phdrBuf, bufSize) failed");
    return phdr;
}

bool ProgramHeader::Init(const unsigned char* buf, std::size_t size)
{
    if (size == PHDR64_SIZE) {
        return ParsePrgHeader64(buf);
    }
    if (size == PHDR32_SIZE) {
        return ParsePrgHeader32(buf);
    }
    VVLOGE("parse program header failed, program header buffer dumped");
    return false;
}

bool ProgramHeader::ParsePrgHeader32(const unsigned char* buf)
{
    type_ = Load<uint32_t>(buf);
    offset_ = Load<uint32_t>(buf + 4);
    vaddr_ = Load<uint32_t>(buf + 8);
    paddr_ = Load<uint32_t>(buf + 12);
    fileSize_ = Load<uint32_t>(buf + 16);
    memSize_ = Load<uint32_t>(buf + 20);
    flags_ = Load<uint32_t>(buf + 24);
    secAlign_ = Load<uint32_t>(buf + 28);
    return true;
}

bool ProgramHeader::ParsePrgHeader64(const unsigned char* buf)
{
    type_ = Load<uint32_t>(buf);
    flags_ = Load<uint32_t>(buf + 4);
    offset_ = Load<uint64_t>(buf + 8);
    vaddr_ = Load<uint64_t>(buf + 16);
    paddr_ = Load<uint64_t>(buf + 24);
    fileSize_ = Load<uint64_t>(buf + 32);
    memSize_ = Load<uint64_t>(buf + 40);
    secAlign_ = Load<uint64_t>(buf + 48);
    return true;
}

std::unique_ptr<SectionHeader> SectionHeader::MakeUnique(const unsigned char* buf, std::size_t size, uint32_t index)
{
    std::unique_ptr<SectionHeader> shdr(new (std::nothrow) SectionHeader());
    if (shdr == nullptr) {
        return nullptr;
    }
    CHECK_TRUE(shdr->Init(buf, size, index), nullptr, "SectionHeader::Init(shdrBuf, bufSize, index) failed");
    return shdr;
}

bool SectionHeader::Init(const unsigned char* buf, std::size_t size, uint32_t index)
{
    secIndex_ = index;
    if (size == SHDR64_SIZE) {
        return ParseSecHeader64(buf);
    }
    if (size == SHDR32_SIZE) {
        return ParseSecHeader32(buf);
    }
    VVLOGE("parse section header failed, section header buffer dumped");
    return false;
}

bool SectionHeader::ParseSecHeader32(const unsigned char* buf)
{
    nameIndex_ = Load<uint32_t>(buf);
    secType_ = Load<uint32_t>(buf + 4);
    secFlags_ = Load<uint32_t>(buf + 8);
    secVaddr_ = Load<uint32_t>(buf + 12);
    fileOffset_ = Load<uint32_t>(buf + 16);
    secSize_ = Load<uint32_t>(buf + 20);
    link_ = Load<uint32_t>(buf + 24);
    info_ = Load<uint32_t>(buf + 28);
    secAddrAlign_ = Load<uint32_t>(buf + 32);
    secEntrySize_ = Load<uint32_t>(buf + 36);
    return true;
}

bool SectionHeader::ParseSecHeader64(const unsigned char* buf)
{
    nameIndex_ = Load<uint32_t>(buf);
    secType_ = Load<uint32_t>(buf + 4);
    secFlags_ = Load<uint64_t>(buf + 8);
    secVaddr_ = Load<uint64_t>(buf + 16);
    fileOffset_ = Load<uint64_t>(buf + 24);
    secSize_ = Load<uint64_t>(buf + 32);
    link_ = Load<uint32_t>(buf + 40);
    info_ = Load<uint32_t>(buf + 44);
    secAddrAlign_ = Load<uint64_t>(buf + 48);
    secEntrySize_ = Load<uint64_t>(buf + 56);
    return true;
}

ElfFile::ElfFile(const std::string& path)
{
    // Paths come from traced processes' maps: never block on a FIFO or
    // follow a final link; only regular files are read.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ == -1) {
        return;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0) {
        VVLOGE("unable to check the file size");
        close(fd_);
        fd_ = -1;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd_);
        fd_ = -1;
        return;
    }
    fileSize_ = static_cast<uint64_t>(st.st_size);
    VVLOGD("file stat size %lu ", static_cast<unsigned long>(fileSize_));
    if (fileSize_ == 0) {
        return;
    }
    mmap_ = mmap(nullptr, fileSize_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (mmap_ == MAP_FAILED) {
        VVLOGE("unable to map the file size %lu ", static_cast<unsigned long>(fileSize_));
        mmap_ = nullptr;
        mmapSize_ = 0;
        return;
    }
    mmapSize_ = fileSize_;
    VVLOGD("mmap build with size %lu ", static_cast<unsigned long>(mmapSize_));
}

ElfFile::~ElfFile()
{
    if (mmap_ != nullptr) {
        munmap(mmap_, mmapSize_);
    }
    if (fd_ != -1) {
        close(fd_);
    }
}

std::unique_ptr<ElfFile> ElfFile::MakeUnique(const std::string& path)
{
    std::unique_ptr<ElfFile> file(new (std::nothrow) ElfFile(path));
    CHECK_NOTNULL(file, nullptr, "Error in ElfFile::MakeUnique(): ElfFile::ElfFile() failed");
    CHECK_TRUE(file->IsOpened(), nullptr, "Error in ElfFile::MakeUnique(): elf file not opended");
    CHECK_TRUE(file->ParseFile(), nullptr, "parse elf file failed");
    return file;
}

ssize_t ElfFile::ReadFile(void* buf, std::size_t count)
{
    return read(fd_, buf, count);
}

bool ElfFile::ReadAt(uint64_t offset, void* buf, std::size_t count)
{
    if (offset > fileSize_ || count > fileSize_ - offset) {
        return false;
    }
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) {
        return false;
    }
    return ReadFile(buf, count) == static_cast<ssize_t>(count);
}

bool ElfFile::ParseFile()
{
    CHECK_TRUE(ParseElfHeader(), false, "Error in ElfFile::MakeUnique(): ElfFile::ParseElfHeader() failed");
    CHECK_TRUE(ParsePrgHeaders(), false, "Error in ElfFile::MakeUnique(): ElfFile::ParsePrgHeaders() failed");
    CHECK_TRUE(ParseSecNamesStr(), false, "Error in ElfFile::MakeUnique(): ElfFile::ParseSecNamesStr() failed");
    CHECK_TRUE(ParseSecHeaders(), false, "Error in ElfFile::MakeUnique(): ElfFile::ParseSecHeaders() failed");
    return true;
}

bool ElfFile::ParseElfHeader()
{
    off_t ret = lseek(fd_, 0, SEEK_SET);
    CHECK_TRUE(ret == 0, false, "lseek ret %zu", static_cast<size_t>(ret));
    unsigned char buf[EHDR64_SIZE] = {0};
    ssize_t readsize = ReadFile(buf, sizeof(buf));
    std::size_t ehdr64Size = EHDR64_SIZE;
    CHECK_TRUE(readsize >= static_cast<ssize_t>(ehdr64Size), false, "file size not enough, try read %zu, only have %zu",
               ehdr64Size, static_cast<size_t>(readsize < 0 ? 0 : readsize));
    ehdr_ = ElfHeader::MakeUnique(buf, sizeof(buf));
    return ehdr_ != nullptr;
}

bool ElfFile::ParsePrgHeaders()
{
    std::size_t entSize = ehdr_->phdrEntSize_;
    std::size_t count = ehdr_->phdrNumEnts_;
    if (count == 0) {
        return true;
    }
    // The table must lie inside the file before anything is allocated for it.
    if (entSize * count > fileSize_ || ehdr_->phdrOffset_ > fileSize_ - entSize * count) {
        return false;
    }
    std::unique_ptr<unsigned char[]> phdrsBuf(new (std::nothrow) unsigned char[entSize * count]);
    CHECK_NOTNULL(phdrsBuf, false, "Error in ELF::ElfFile::ParsePrgHeaders(): new failed");
    if (!ReadAt(ehdr_->phdrOffset_, phdrsBuf.get(), entSize * count)) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto phdr = ProgramHeader::MakeUnique(phdrsBuf.get() + i * entSize, entSize);
        if (phdr == nullptr) {
            VVLOGE("Error in Elf::ParsePrgHeaders(): ProgramHeader::MakeUnique() failed");
            return false;
        }
        phdrs_.push_back(std::move(phdr));
    }
    return true;
}

bool ElfFile::ParseSecNamesStr()
{
    std::size_t entSize = ehdr_->shdrEntSize_;
    if (entSize != SHDR32_SIZE && entSize != SHDR64_SIZE) {
        VVLOGE("parse section header failed, section header buffer dumped");
        return false;
    }
    std::unique_ptr<unsigned char[]> shdrBuf(new (std::nothrow) unsigned char[entSize]);
    CHECK_NOTNULL(shdrBuf, false, "Error in ElfFile::ParseSecNamesStr(): new failed");
    uint64_t offset = ehdr_->shdrOffset_ + static_cast<uint64_t>(ehdr_->shdrStrTabIdx_) * entSize;
    if (offset < ehdr_->shdrOffset_ || !ReadAt(offset, shdrBuf.get(), entSize)) {
        return false;
    }
    auto shdr = SectionHeader::MakeUnique(shdrBuf.get(), entSize, ehdr_->shdrStrTabIdx_);
    if (shdr == nullptr) {
        VVLOGE("Error in ElfFile::ParseSecNamesStr(): SectionHeader::MakeUnique() failed");
        return false;
    }
    uint64_t namesOffset = shdr->fileOffset_;
    uint64_t namesSize = shdr->secSize_;
    shdrs_[".shstrtab"] = std::move(shdr);
    if (namesOffset > fileSize_ || namesSize > fileSize_ - namesOffset) {
        return false;
    }
    std::unique_ptr<char[]> secNamesBuf(new (std::nothrow) char[namesSize + 1]);
    CHECK_NOTNULL(secNamesBuf, false, "Error in ElfFile::ParseSecNamesStr(): new secNamesBuf failed");
    if (!ReadAt(namesOffset, secNamesBuf.get(), namesSize)) {
        return false;
    }
    secNamesStr_.assign(secNamesBuf.get(), namesSize);
    return true;
}

bool ElfFile::ParseSecHeaders()
{
    std::size_t entSize = ehdr_->shdrEntSize_;
    std::size_t count = ehdr_->shdrNumEnts_;
    if (count == 0) {
        return true;
    }
    if (entSize * count > fileSize_ || ehdr_->shdrOffset_ > fileSize_ - entSize * count) {
        return false;
    }
    std::unique_ptr<unsigned char[]> shdrsBuf(new (std::nothrow) unsigned char[entSize * count]);
    CHECK_NOTNULL(shdrsBuf, false, "Error in ELF::ElfFile::ParseSecHeaders(): new failed");
    if (!ReadAt(ehdr_->shdrOffset_, shdrsBuf.get(), entSize * count)) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (i == ehdr_->shdrStrTabIdx_) {
            continue;
        }
        auto shdr = SectionHeader::MakeUnique(shdrsBuf.get() + i * entSize, entSize, static_cast<uint32_t>(i));
        if (shdr == nullptr) {
            return false;
        }
        std::string name = GetSectionName(shdr->nameIndex_);
        shdrs_[name] = std::move(shdr);
    }
    return true;
}

std::string ElfFile::GetSectionName(uint32_t offset) const
{
    if (offset < secNamesStr_.size()) {
        std::size_t end = secNamesStr_.find('\0', offset);
        if (end == std::string::npos) {
            end = secNamesStr_.size();
        }
        return secNamesStr_.substr(offset, end - offset);
    }
    VVLOGF("out_of_range %s ,endIndex %d ", secNamesStr_.c_str(), static_cast<int>(offset));
    return "";
}

const unsigned char* ElfFile::GetSectionData(uint32_t index) const
{
    for (const auto& item : shdrs_) {
        const SectionHeader* shdr = item.second.get();
        if (shdr->secIndex_ != index) {
            continue;
        }
        if (mmap_ == nullptr || shdr->fileOffset_ > mmapSize_ || shdr->secSize_ > mmapSize_ - shdr->fileOffset_) {
            break;
        }
        return static_cast<const unsigned char*>(mmap_) + shdr->fileOffset_;
    }
    VVLOGE("string not found shIndex %u ", index);
    return nullptr;
}
}  // namespace Vuebpf
}  // namespace Developtools
}  // namespace MIVO
