// The 1024-byte trace file header (little-endian, packed); FORMAT.md beside
// the plug-ins draws it.
#ifndef MIVO_PROFILER_TRACE_FILE_HEADER_H
#define MIVO_PROFILER_TRACE_FILE_HEADER_H

#include <cstddef>
#include <cstdint>

#include <openssl/evp.h>

enum DataType : uint32_t {
    DATA_TYPE_TRACE = 0,
    STANDALONE_DATA = 1000,
};

#pragma pack(push, 1)
struct TraceFileHeader {
    static constexpr uint32_t HEADER_SIZE = 1024;
    static constexpr uint32_t MAGIC_SIZE = 8;
    static constexpr uint32_t SHA256_SIZE = 32;
    static constexpr uint32_t PLUGIN_NAME_SIZE = 128;
    static constexpr uint32_t PLUGIN_VERSION_SIZE = 8;
    static constexpr uint64_t HEADER_MAGIC = 0x464F52504F56494DULL;  // "MIVOPROF"
    static constexpr uint32_t V_MAJOR = 0x0001;
    static constexpr uint32_t V_MAJOR_BITS = 16;
    static constexpr uint32_t VERSION = V_MAJOR << V_MAJOR_BITS;
    struct HeaderData {
        uint8_t magic[MAGIC_SIZE];
        uint64_t length;
        uint32_t version;
        uint32_t segments;
        uint8_t sha256[SHA256_SIZE];
        uint32_t dataType;
        uint64_t boottime;
        uint64_t realtime;
        uint64_t realtimeCoarse;
        uint64_t monotonic;
        uint64_t monotonicCoarse;
        uint64_t monotonicRaw;
        char standalonePluginName[PLUGIN_NAME_SIZE];
        char pluginVersion[PLUGIN_VERSION_SIZE];
        uint64_t durationNs;
    } data;
    uint8_t padding[HEADER_SIZE - sizeof(HeaderData)];
};
#pragma pack(pop)

static_assert(sizeof(TraceFileHeader) == TraceFileHeader::HEADER_SIZE, "trace header is 1024 bytes");
static_assert(offsetof(TraceFileHeader, data.dataType) == 56, "data type at 56");
static_assert(offsetof(TraceFileHeader, data.standalonePluginName) == 108, "plug-in name at 108");
static_assert(offsetof(TraceFileHeader, data.durationNs) == 244, "duration at 244");

// Fills magic, length 1024 and version; zeros elsewhere.
void InitTraceFileHeader(TraceFileHeader& header);

// Running SHA-256 over the records and the header image that goes with it.
class TraceFileHelper {
public:
    TraceFileHelper();
    ~TraceFileHelper();
    TraceFileHelper(const TraceFileHelper&) = delete;
    TraceFileHelper& operator=(const TraceFileHelper&) = delete;

    // False (no log) when the length would pass 2^64 - 5.
    bool AddSegment(const uint8_t* data, uint32_t size);
    bool Finish();
    // Finish, then copy the image over header.
    bool Update(TraceFileHeader& header);

private:
    TraceFileHeader header_ {};
    EVP_MD_CTX* shaCtx_ = nullptr;
};

#endif  // MIVO_PROFILER_TRACE_FILE_HEADER_H
