#include "vuebpf_data_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bounds_checked.h"
#include "symbol_info.h"
#include "vvlog.h"

using namespace MIVO::Developtools::Vuebpf;

namespace {
constexpr uint64_t ONE_MIB = 1048576;
}

std::shared_ptr<VuebpfDataFile> VuebpfDataFile::MakeShared(const std::string& cmd, const std::string& filename,
                                                           uint64_t pages)
{
    std::shared_ptr<VuebpfDataFile> obj(new (std::nothrow) VuebpfDataFile(cmd, filename));
    CHECK_NOTNULL(obj, nullptr, "failed to make VuebpfDataFile");
    long pageSize = sysconf(_SC_PAGESIZE);
    VVLOGI("page size of the current OS: %u bytes", static_cast<unsigned>(pageSize));
    if (pageSize >= 1) {
        obj->pageSize_ = static_cast<uint64_t>(pageSize);
        obj->length_ = obj->pageSize_ * pages;
    }
    VVLOGI("mmap length = %u", static_cast<unsigned>(obj->length_));
    CHECK_TRUE(obj->OpenFile() == 0, nullptr, "failed to open vuebpf data file");
    CHECK_TRUE(obj->MapFile() == 0, nullptr, "failed to map vuebpf data file into memory");
    return obj;
}

int VuebpfDataFile::OpenFile()
{
    // Root may write into a world-writable directory: follow no planted link
    // and reuse only a regular file of our own.
    fd_ = open(filename_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ == -1) {
        return -1;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        VVLOGE("refusing data file %s: not a regular file of ours", filename_.c_str());
        close(fd_);
        fd_ = -1;
        return -1;
    }
    return 0;
}

int VuebpfDataFile::ExtendFile(uint64_t pos, uint64_t length)
{
    if (ftruncate(fd_, static_cast<off_t>(pos + length)) != 0) {
        VVLOGE("failed to extend data file");
        return -1;
    }
    return 0;
}

int VuebpfDataFile::MapFile()
{
    CHECK_TRUE(ExtendFile(mapPos_, length_) == 0, -1, "failed to extend data file from %u with %u bytes",
               static_cast<unsigned>(mapPos_), static_cast<unsigned>(length_));
    VVLOGI("done extending the data file");
    mapAddr_ = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_,
                    static_cast<off_t>(mapPos_));
    if (mapAddr_ == MAP_FAILED) {
        mapAddr_ = nullptr;
        CHECK_TRUE(false && "mapAddr_ != MAP_FAILED", -1, "mmap() failed: %s", strerror(errno));
    }
    VVLOGI("done mem mapping vuebpf data file");
    CHECK_TRUE(WriteFileHeader() == 0, -1, "failed to write vuebpf data file header");
    return 0;
}

int VuebpfDataFile::WriteFileHeader()
{
    FileHeader header;
    memset(&header, 0, sizeof(header));
    memcpy(header.magic_, "EBPFFILE", sizeof(header.magic_));
    header.headSize_ = DATA_FILE_HEADER_SIZE;
    header.version_ = 1;
    header.cmdLineLen_ = static_cast<uint32_t>(cmdline_.size() + 1);
    if (strncpy_s(header.cmdline_, DATA_FILE_CMDLINE_LEN, cmdline_.c_str(), cmdline_.size() + 1) != EOK) {
        VVLOGE("failed to copy string");
        return -1;
    }
    if (memcpy_s(mapAddr_, length_, &header, sizeof(header)) != EOK) {
        VVLOGE("failed to memcpy_s");
        return -1;
    }
    offset_ += DATA_FILE_HEADER_SIZE;
    VVLOGI("done writing vuebpf data file header");
    return 0;
}

int VuebpfDataFile::RemapFile(uint64_t size)
{
    if (mapAddr_ != nullptr) {
        // The unsynced range lies in the window about to be unmapped.
        SyncLocked();
        if (munmap(mapAddr_, length_) != 0) {
            return -1;
        }
        mapAddr_ = nullptr;
    }
    uint64_t page = pageSize_ == 0 ? 4096 : pageSize_;
    uint64_t cur = mapPos_ + offset_;
    uint64_t remapPos = cur / page * page;
    uint64_t inPage = cur - remapPos;
    uint64_t need = inPage + size;
    uint64_t extendLength = need > ONE_MIB ? need : ONE_MIB;
    extendLength = (extendLength + ONE_MIB - 1) / ONE_MIB * ONE_MIB;
    CHECK_TRUE(ExtendFile(remapPos, extendLength) == 0, -1, "failed to extend file from %u with %u bytes",
               static_cast<unsigned>(remapPos), static_cast<unsigned>(extendLength));
    VVLOGI("done extending the data file");
    void* addr = mmap(nullptr, extendLength, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_,
                      static_cast<off_t>(remapPos));
    if (addr == MAP_FAILED) {
        // Keep the end of what was written, so the destructor cuts there.
        CHECK_TRUE(false && "mapAddr_ != MAP_FAILED", -1, "failed to remap data file from %u to %u",
                   static_cast<unsigned>(mapPos_), static_cast<unsigned>(remapPos));
    }
    VVLOGI("done remapping data file from %u, to %u", static_cast<unsigned>(mapPos_), static_cast<unsigned>(remapPos));
    mapAddr_ = addr;
    mapPos_ = remapPos;
    offset_ = inPage;
    length_ = extendLength;
    return 0;
}

void* VuebpfDataFile::Reserve(uint64_t size)
{
    std::lock_guard<std::mutex> lk(mutex_);
    if (size < sizeof(TLVItemHeader) || size - sizeof(TLVItemHeader) > UINT32_MAX) {
        return nullptr;
    }
    if (mapAddr_ == nullptr) {
        return nullptr;
    }
    if (offset_ + size >= length_) {
        if (RemapFile(size) != 0) {
            return nullptr;
        }
    }
    char* slot = static_cast<char*>(mapAddr_) + offset_;
    if (memset_s(slot, length_ - offset_, 0, size) != EOK) {
        return nullptr;
    }
    TLVItemHeader hdr {BADTRACE, static_cast<uint32_t>(size - sizeof(TLVItemHeader))};
    memcpy(slot, &hdr, sizeof(hdr));
    offset_ += size;
    return slot;
}

void VuebpfDataFile::Submit(void* data)
{
    if (data == nullptr) {
        return;
    }
    uint32_t len = 0;
    memcpy(&len, static_cast<char*>(data) + 4, sizeof(len));
    std::lock_guard<std::mutex> lk(mutex_);
    char* begin = static_cast<char*>(data);
    char* end = begin + sizeof(TLVItemHeader) + len;
    if (unsyncedBegin_ == nullptr || begin < unsyncedBegin_) {
        unsyncedBegin_ = begin;
    }
    if (end > unsyncedEnd_) {
        unsyncedEnd_ = end;
    }
}

void VuebpfDataFile::Sync()
{
    std::lock_guard<std::mutex> lk(mutex_);
    SyncLocked();
}

void VuebpfDataFile::SyncLocked()
{
    if (unsyncedBegin_ == nullptr) {
        return;
    }
    uint64_t page = pageSize_ == 0 ? 4096 : pageSize_;
    uintptr_t addr = reinterpret_cast<uintptr_t>(unsyncedBegin_);
    uintptr_t start = addr / page * page;
    std::size_t bytes = static_cast<std::size_t>(unsyncedEnd_ - unsyncedBegin_);
    if (msync(reinterpret_cast<void*>(start), addr - start + bytes, MS_ASYNC) != 0) {
        VVLOGF("failed msync data item with %u bytes", static_cast<unsigned>(bytes));
    }
    unsyncedBegin_ = nullptr;
    unsyncedEnd_ = nullptr;
}

void VuebpfDataFile::Discard(void* data)
{
    std::lock_guard<std::mutex> lk(mutex_);
    char* p = static_cast<char*>(data);
    char* base = static_cast<char*>(mapAddr_);
    if (p == nullptr || base == nullptr || p < base || p + sizeof(TLVItemHeader) > base + length_) {
        return;
    }
    uint32_t bad = BADTRACE;
    memcpy(p, &bad, sizeof(bad));
}

void VuebpfDataFile::WriteKernelSymbol()
{
    std::vector<uint8_t> payload;
    uint32_t n = KernelSymbolInfo::GetSymbolData(payload);
    char* slot = static_cast<char*>(Reserve(static_cast<uint64_t>(n) + sizeof(TLVItemHeader)));
    if (slot == nullptr) {
        return;
    }
    TLVItemHeader hdr {KERNEL_SYM, n};
    memcpy(slot, &hdr, sizeof(hdr));
    if (n == 0 || memcpy_s(slot + sizeof(hdr), n, payload.data(), n) != EOK) {
        VVLOGE("failed to memcpy");
    }
}

VuebpfDataFile::~VuebpfDataFile()
{
    if (mapAddr_ != nullptr) {
        SyncLocked();
        munmap(mapAddr_, length_);
        mapAddr_ = nullptr;
    }
    if (fd_ != -1) {
        if (ftruncate(fd_, static_cast<off_t>(mapPos_ + offset_)) != 0) {
            VVLOGE("failed to cut data file to %u bytes", static_cast<unsigned>(mapPos_ + offset_));
        }
        close(fd_);
        fd_ = -1;
    }
}
