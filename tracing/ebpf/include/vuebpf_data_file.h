// The tracer's data file: a 1024-byte header, then packed records each led
// by {u32 type, u32 length of what follows}. See docs/data_file.md.
#ifndef VUEBPF_DATA_FILE_H
#define VUEBPF_DATA_FILE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "vuebpf_types.h"

#define MAX_TRACER_NAME_LEN 8
#define MAX_TYPE_NAME_LEN 16
#define DATA_FILE_HEADER_SIZE 1024
#define DATA_FILE_CMDLINE_LEN 1000

#pragma pack(push, 1)
struct FileHeader {
    char magic_[8];
    uint64_t headSize_;
    uint32_t version_;
    uint32_t cmdLineLen_;
    char cmdline_[DATA_FILE_CMDLINE_LEN];
};

struct TLVItemHeader {
    uint32_t tracer_;
    uint32_t len_;
};

struct FixedFSTraceTLVItem {
    uint32_t tracer_;
    uint32_t len_;
    uint32_t pid_;
    uint32_t tid_;
    char tracerName_[MAX_TRACER_NAME_LEN];
    uint64_t stime_;
    uint64_t ctime_;
    char typeName_[MAX_TYPE_NAME_LEN];
    int32_t retval_;
    uint16_t nips_;
    uint16_t type_;
    uint64_t args_[4];
    char comm_[MAX_COMM_LEN];
};

struct FixedPFTraceTLVItem {
    uint32_t tracer_;
    uint32_t len_;
    uint32_t pid_;
    uint32_t tid_;
    char tracerName_[MAX_TRACER_NAME_LEN];
    uint64_t stime_;
    uint64_t ctime_;
    char typeName_[MAX_TYPE_NAME_LEN];
    uint64_t addr_;
    uint32_t size_;
    uint16_t nips_;
    uint16_t type_;
    char comm_[MAX_COMM_LEN];
};

struct FixedBIOTraceTLVItem {
    uint32_t tracer_;
    uint32_t len_;
    uint32_t pid_;
    uint32_t tid_;
    char comm_[MAX_COMM_LEN];
    uint64_t stime_;
    uint64_t ctime_;
    uint32_t prio_;
    uint32_t size_;
    uint64_t blkcnt_;
    uint32_t nips_;
    uint32_t type_;
    char typeName_[MAX_TYPE_NAME_LEN];
};

struct FixedSTRTraceTLVItem {
    uint32_t tracer_;
    uint32_t len_;
    uint32_t pid_;
    uint32_t tid_;
    uint64_t stime_;
    uint32_t stracer_;
    uint32_t type_;
    uint32_t strLen_;
    uint32_t padding_;
};

struct FixedMapTLVItem {
    uint32_t tracer_;
    uint32_t len_;
    uint64_t start_;
    uint64_t end_;
    uint32_t offset_;
    uint32_t pid_;
    uint32_t fileNameLen_;
};

struct FixedSymbolTLVItem {
    uint32_t tracer_;
    uint32_t len_;
    uint64_t textVaddr_;
    uint32_t textOffset_;
    uint32_t strTabLen_;
    uint32_t symTabLen_;
    uint32_t fileNameLen_;
    uint32_t symEntLen_;
};
#pragma pack(pop)

static_assert(sizeof(FileHeader) == DATA_FILE_HEADER_SIZE, "header");
static_assert(sizeof(FixedFSTraceTLVItem) == 112, "fstrace item");
static_assert(sizeof(FixedPFTraceTLVItem) == 88, "pftrace item");
static_assert(sizeof(FixedBIOTraceTLVItem) == 88, "biotrace item");
static_assert(sizeof(FixedSTRTraceTLVItem) == 40, "strtrace item");
static_assert(sizeof(FixedMapTLVItem) == 36, "maps item");
static_assert(sizeof(FixedSymbolTLVItem) == 36, "symbol item");

class VuebpfDataFile {
public:
    // Creates or reuses the file at path (a regular file owned by the
    // effective user) with the header written; empty on failure.
    static std::shared_ptr<VuebpfDataFile> MakeShared(const std::string& cmd, const std::string& filename,
                                                      uint64_t pages);
    ~VuebpfDataFile();
    VuebpfDataFile(const VuebpfDataFile&) = delete;
    VuebpfDataFile& operator=(const VuebpfDataFile&) = delete;

    // A zero-filled slot of size bytes reading BADTRACE, or null. The slot
    // stays valid until the next Reserve (a remap moves the window).
    void* Reserve(uint64_t size);
    // Marks a filled slot as written. The record is in the file at once (the
    // mapping is shared); the pages are handed to writeback by the next Sync.
    void Submit(void* data);
    // One asynchronous msync over the records submitted since the last Sync
    // (a syscall per batch of records instead of one per record).
    void Sync();
    void Discard(void* data);
    void WriteKernelSymbol();

    int OpenFile();
    int MapFile();
    int WriteFileHeader();
    int ExtendFile(uint64_t pos, uint64_t length);
    int RemapFile(uint64_t size);

private:
    VuebpfDataFile(const std::string& cmd, const std::string& filename) : cmdline_(cmd), filename_(filename) {}
    void SyncLocked();  // REQUIRES: mutex_ held

    std::string cmdline_;
    std::string filename_;
    uint64_t length_ {1048576};
    uint64_t pageSize_ {0};
    int fd_ {-1};
    void* mapAddr_ {nullptr};
    uint64_t mapPos_ {0};
    uint64_t offset_ {0};
    // Submitted bytes not yet synced, inside the current mapping; under mutex_.
    char* unsyncedBegin_ {nullptr};
    char* unsyncedEnd_ {nullptr};
    std::mutex mutex_;
};

#endif  // VUEBPF_DATA_FILE_H
