#include <limits>

#include "bounds_checked.h"
#include "logging.h"
#include "trace_file_header.h"

namespace {
constexpr char MAGIC[] = "MIVOPROF";
// Headroom below 2^64 kept free of record bytes.
constexpr uint64_t LENGTH_HEADROOM = 5;
}  // namespace

void InitTraceFileHeader(TraceFileHeader& header)
{
    (void)memset_s(&header, sizeof(header), 0, sizeof(header));
    (void)memcpy_s(header.data.magic, sizeof(header.data.magic), MAGIC, TraceFileHeader::MAGIC_SIZE);
    header.data.length = TraceFileHeader::HEADER_SIZE;
    header.data.version = TraceFileHeader::VERSION;
}

TraceFileHelper::TraceFileHelper() : shaCtx_(EVP_MD_CTX_new())
{
    InitTraceFileHeader(header_);
    if (shaCtx_ == nullptr || EVP_DigestInit_ex(shaCtx_, EVP_sha256(), nullptr) != 1) {
        PROFILER_LOG_ERROR(LOG_CORE, "SHA256 init FAILED!");
    }
}

TraceFileHelper::~TraceFileHelper()
{
    EVP_MD_CTX_free(shaCtx_);
}

bool TraceFileHelper::AddSegment(const uint8_t* data, uint32_t size)
{
    if (header_.data.length > std::numeric_limits<uint64_t>::max() - LENGTH_HEADROOM - size) {
        return false;
    }
    header_.data.length += size;
    header_.data.segments++;
    if (shaCtx_ == nullptr || EVP_DigestUpdate(shaCtx_, data, size) != 1) {
        PROFILER_LOG_ERROR(LOG_CORE, "[%u] SHA256_Update FAILED, s:%u!", header_.data.segments, size);
        return false;
    }
    return true;
}

bool TraceFileHelper::Finish()
{
    unsigned int digestSize = 0;
    if (shaCtx_ == nullptr || EVP_DigestFinal_ex(shaCtx_, header_.data.sha256, &digestSize) != 1) {
        PROFILER_LOG_ERROR(LOG_CORE, "[%u] SHA256_Final FAILED!", header_.data.segments);
        return false;
    }
    return true;
}

bool TraceFileHelper::Update(TraceFileHeader& header)
{
    CHECK_TRUE(Finish(), false, "Finish FAILED!");
    return memcpy_s(&header, sizeof(header), &header_, sizeof(header_)) == EOK;
}
