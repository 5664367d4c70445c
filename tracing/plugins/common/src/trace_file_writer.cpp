#include "trace_file_writer.h"

#include <sys/statvfs.h>
#include <ctime>
#include <vector>

#include "bounds_checked.h"
#include "common.h"
#include "logging.h"
#include "profiler_plugin_data.pb.h"

namespace {
constexpr uint64_t NS_PER_S = 1000000000ULL;
constexpr size_t STANDALONE_CHUNK = 4 * 1024 * 1024;
constexpr size_t STREAM_BUFFER_SIZE = 1024 * 1024;
constexpr char DEFAULT_DIR[] = "/data/local/tmp/";
constexpr int GB_SHIFT = 30;
constexpr float PERCENT = 100.0f;

uint64_t ReadClock(clockid_t clock)
{
    struct timespec ts {};
    clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * NS_PER_S + static_cast<uint64_t>(ts.tv_nsec);
}
}  // namespace

TraceFileWriter::TraceFileWriter(const std::string& path) : path_(path), oldPath_(path)
{
    InitTraceFileHeader(header_);
    WriteHeader();
    (void)FlushStream();
}

TraceFileWriter::~TraceFileWriter()
{
    (void)FlushStream();
    if (stream_.is_open()) {
        stream_.close();
    }
}

bool TraceFileWriter::WriteHeader()
{
    LogDiskUsage();
    (void)FlushPending();
    pending_.reserve(STREAM_BUFFER_SIZE);
    stream_.open(path_, std::ios_base::out | std::ios_base::binary | std::ios_base::trunc);
    if (!stream_.is_open()) {
        PROFILER_LOG_ERROR(LOG_CORE, "open %s failed, %d!", path_.c_str(), errno);
        return false;
    }
    helper_ = std::make_unique<TraceFileHelper>();
    InitTraceFileHeader(header_);
    stream_.write(reinterpret_cast<const char*>(&header_), sizeof(header_));
    CHECK_TRUE(stream_.good(), false, "write initial header to %s failed!", path_.c_str());
    PROFILER_LOG_INFO(LOG_CORE, "write file(%s) header end", path_.c_str());
    return true;
}

long TraceFileWriter::Write(const void* data, size_t size)
{
    uint32_t dataLen = static_cast<uint32_t>(size);
    CHECK_TRUE(stream_.is_open(), 0, "binary file %s not open or open failed!", path_.c_str());
    CHECK_TRUE(Append(&dataLen, sizeof(dataLen)), 0, "binary file %s write raw buffer size failed!", path_.c_str());
    CHECK_TRUE(helper_->AddSegment(reinterpret_cast<const uint8_t*>(&dataLen), sizeof(dataLen)), 0,
               "Add payload for size %u FAILED!", dataLen);
    CHECK_TRUE(Append(data, dataLen), 0, "binary file %s write raw buffer data failed!", path_.c_str());
    CHECK_TRUE(helper_->AddSegment(reinterpret_cast<const uint8_t*>(data), dataLen), 0,
               "Add payload for data bytes %zu FAILED!", size);
    uint64_t recordSize = static_cast<uint64_t>(dataLen) + sizeof(dataLen);
    dataSize_ += recordSize;
    writeCount_++;
    return static_cast<long>(recordSize);
}

bool TraceFileWriter::Append(const void* data, size_t size)
{
    if (pending_.size() + size > STREAM_BUFFER_SIZE && !FlushPending()) {
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    if (size >= STREAM_BUFFER_SIZE) {
        stream_.write(bytes, static_cast<std::streamsize>(size));
        return stream_.good();
    }
    pending_.insert(pending_.end(), bytes, bytes + size);
    return true;
}

bool TraceFileWriter::FlushPending()
{
    if (!pending_.empty()) {
        stream_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
        pending_.clear();
    }
    return stream_.good();
}

long TraceFileWriter::WriteStandalonePluginData(const std::string& pluginName, const std::string& data,
                                                const std::string& pluginVersion)
{
    LITE::ProfilerPluginData pluginData;
    pluginData.set_name(pluginName);
    pluginData.set_data(data);
    if (!pluginVersion.empty()) {
        pluginData.set_version(pluginVersion);
        pluginData.set_status(0);
        pluginData.set_clock_id(LITE::ProfilerPluginData_ClockId_CLOCKID_REALTIME);
        struct timespec ts {};
        clock_gettime(CLOCK_REALTIME, &ts);
        pluginData.set_tv_sec(static_cast<uint64_t>(ts.tv_sec));
        pluginData.set_tv_nsec(static_cast<uint64_t>(ts.tv_nsec));
    }
    std::vector<uint8_t> buffer(pluginData.ByteSizeLong());
    if (!pluginData.SerializeToArray(buffer.data(), static_cast<int>(buffer.size()))) {
        PROFILER_LOG_WARN(LOG_CORE, "%s StandalonePluginData SerializeToArray failed!", pluginName.c_str());
        return 0;
    }
    return Write(buffer.data(), buffer.size());
}

void TraceFileWriter::SetTimeSource()
{
    clockRecord_.boottime = ReadClock(CLOCK_BOOTTIME);
    clockRecord_.realtime = ReadClock(CLOCK_REALTIME);
    clockRecord_.realtimeCoarse = ReadClock(CLOCK_REALTIME_COARSE);
    clockRecord_.monotonic = ReadClock(CLOCK_MONOTONIC);
    clockRecord_.monotonicCoarse = ReadClock(CLOCK_MONOTONIC_COARSE);
    clockRecord_.monotonicRaw = ReadClock(CLOCK_MONOTONIC_RAW);
}

void TraceFileWriter::SetDurationTime()
{
    clockRecord_.durationNs = ReadClock(CLOCK_BOOTTIME) - clockRecord_.boottime;
}

void TraceFileWriter::WriteStandalonePluginFile(const std::string& file, const std::string& pluginName,
                                                const std::string& pluginVersion, DataType type)
{
    CHECK_TRUE(stream_.is_open(), NO_RETVAL, "binary file %s not open or open failed!", path_.c_str());
    (void)FlushPending();
    std::ifstream input(file, std::ios_base::in | std::ios_base::binary);
    if (!input.is_open()) {
        PROFILER_LOG_ERROR(LOG_CORE, "open file(%s) failed: %d", file.c_str(), errno);
        return;
    }
    input.seekg(0, std::ios_base::end);
    uint64_t fileSize = static_cast<uint64_t>(input.tellg());
    input.seekg(0, std::ios_base::beg);

    TraceFileHeader header {};
    InitTraceFileHeader(header);
    header.data.length += fileSize;
    header.data.dataType = type;
    if (!pluginName.empty()) {
        if (pluginName.size() > TraceFileHeader::PLUGIN_NAME_SIZE - 1) {
            PROFILER_LOG_ERROR(LOG_CORE, "standalonePluginName(%s) size(%zu) is greater than %d!", pluginName.c_str(),
                               pluginName.size(), TraceFileHeader::PLUGIN_NAME_SIZE - 1);
        } else if (strncpy_s(header.data.standalonePluginName, sizeof(header.data.standalonePluginName),
                             pluginName.c_str(), pluginName.size()) != EOK) {
            PROFILER_LOG_ERROR(LOG_CORE, "strncpy_s standalonePluginName(%s) error!", pluginName.c_str());
        }
    }
    if (!pluginVersion.empty()) {
        if (pluginVersion.size() > TraceFileHeader::PLUGIN_VERSION_SIZE - 1) {
            PROFILER_LOG_ERROR(LOG_CORE, "pluginVersion(%s) size(%zu) is greater than %d!", pluginVersion.c_str(),
                               pluginVersion.size(), TraceFileHeader::PLUGIN_VERSION_SIZE - 1);
        } else if (strncpy_s(header.data.pluginVersion, sizeof(header.data.pluginVersion), pluginVersion.c_str(),
                             pluginVersion.size()) != EOK) {
            PROFILER_LOG_ERROR(LOG_CORE, "strncpy_s pluginVersion(%s) error!", pluginVersion.c_str());
        }
    }
    stream_.write(reinterpret_cast<const char*>(&header), sizeof(header));
    std::vector<char> buffer(STANDALONE_CHUNK);
    while (input) {
        input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize got = input.gcount();
        if (got <= 0) {
            break;
        }
        stream_.write(buffer.data(), got);
        dataSize_ += static_cast<uint64_t>(got);
        writeCount_++;
    }
    input.close();
}

bool TraceFileWriter::Finish()
{
    CHECK_NOTNULL(helper_, false, "binary file %s not open or open failed!", path_.c_str());
    CHECK_TRUE(helper_->Update(header_), false, "TraceFileHelper update FAILED!");
    header_.data.boottime = clockRecord_.boottime;
    header_.data.realtime = clockRecord_.realtime;
    header_.data.realtimeCoarse = clockRecord_.realtimeCoarse;
    header_.data.monotonic = clockRecord_.monotonic;
    header_.data.monotonicCoarse = clockRecord_.monotonicCoarse;
    header_.data.monotonicRaw = clockRecord_.monotonicRaw;
    header_.data.durationNs = clockRecord_.durationNs;

    CHECK_TRUE(stream_.is_open(), false, "binary file %s not open or open failed!", path_.c_str());
    CHECK_TRUE(FlushPending(), false, "binary file %s flush failed!", path_.c_str());
    auto end = stream_.tellp();
    stream_.seekp(0);
    CHECK_TRUE(stream_.good(), false, "seek write position to head for %s failed!", path_.c_str());
    stream_.write(reinterpret_cast<const char*>(&header_), sizeof(header_));
    CHECK_TRUE(stream_.good(), false, "write final header to %s failed!", path_.c_str());
    stream_.seekp(end);
    stream_.flush();
    CHECK_TRUE(stream_.good(), false, "binary file %s flush failed!", path_.c_str());
    PROFILER_LOG_DEBUG(LOG_CORE, "Finish: %s, bytes: %lu, count: %lu", path_.c_str(),
                       static_cast<unsigned long>(dataSize_), static_cast<unsigned long>(writeCount_));
    return true;
}

bool TraceFileWriter::Flush()
{
    return FlushStream();
}

bool TraceFileWriter::FlushStream()
{
    CHECK_TRUE(stream_.is_open(), false, "binary file %s not open or open failed!", path_.c_str());
    (void)FlushPending();
    stream_.flush();
    CHECK_TRUE(stream_.good(), false, "binary file %s flush failed!", path_.c_str());
    PROFILER_LOG_DEBUG(LOG_CORE, "flush: %s, bytes: %lu, count: %lu", path_.c_str(),
                       static_cast<unsigned long>(dataSize_), static_cast<unsigned long>(writeCount_));
    return true;
}

void TraceFileWriter::LogDiskUsage()
{
    std::string directory = DEFAULT_DIR;
    size_t slash = oldPath_.rfind('/');
    if (slash != std::string::npos) {
        directory = oldPath_.substr(0, slash);
    }
    struct statvfs info {};
    int ret = statvfs(directory.c_str(), &info);
    if (ret != 0) {
        std::string error = COMMON::GetErrorMsg();
        PROFILER_LOG_ERROR(LOG_CORE, "LogDiskUsage() return %d, path:%s, msg:%s", ret, directory.c_str(),
                           error.c_str());
        return;
    }
    unsigned long long freeBytes = static_cast<unsigned long long>(info.f_bfree) * info.f_bsize;
    unsigned long long totalBytes = static_cast<unsigned long long>(info.f_blocks) * info.f_bsize;
    float freePercent = totalBytes == 0 ? 0.0f : static_cast<float>(freeBytes) / static_cast<float>(totalBytes) * PERCENT;
    PROFILER_LOG_INFO(LOG_CORE, "LogDiskUsage() freePercent:%.1f, freeSizeGb:%u", freePercent,
                      static_cast<unsigned int>(freeBytes >> GB_SHIFT));
}
