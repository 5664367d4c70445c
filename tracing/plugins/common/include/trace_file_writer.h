// Writes a trace file: the 1024-byte header, length-prefixed records (each a
// serialised LITE::ProfilerPluginData) and optionally one standalone block.
#ifndef MIVO_PROFILER_TRACE_FILE_WRITER_H
#define MIVO_PROFILER_TRACE_FILE_WRITER_H

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "trace_file_header.h"
#include "writer.h"

class TraceFileWriter : public Writer {
public:
    // Opens (truncates) path and writes the initial header. The object
    // exists even when that failed; later writes then only log.
    explicit TraceFileWriter(const std::string& path);
    ~TraceFileWriter() override;
    TraceFileWriter(const TraceFileWriter&) = delete;
    TraceFileWriter& operator=(const TraceFileWriter&) = delete;

    // Writes a 4-byte length and the bytes; returns size + 4, or 0.
    long Write(const void* data, size_t size) override;
    bool Flush() override;

    bool WriteHeader();
    // A ProfilerPluginData record; with a version it also carries the clock
    // and a real-time stamp.
    long WriteStandalonePluginData(const std::string& pluginName, const std::string& data,
                                   const std::string& pluginVersion = "");
    void SetTimeSource();
    void SetDurationTime();
    // Appends a header of its own and then the file byte for byte.
    void WriteStandalonePluginFile(const std::string& file, const std::string& pluginName,
                                   const std::string& pluginVersion, DataType type);
    // Rewrites the header with length, segments, digest and clocks.
    bool Finish();
    bool FlushStream();
    void LogDiskUsage();

    uint64_t BytesWritten() const { return dataSize_; }
    uint64_t WriteCount() const { return writeCount_; }

private:
    bool Append(const void* data, size_t size);
    bool FlushPending();

    std::string path_;
    std::string oldPath_;
    // Records are gathered here: the stream passes any write of 1 KiB or
    // more straight to the kernel, one system call and a partly written
    // page cache page for each such record.
    std::vector<char> pending_;
    std::ofstream stream_;
    uint64_t dataSize_ = 0;
    uint64_t writeCount_ = 0;
    TraceFileHeader header_ {};
    std::unique_ptr<TraceFileHelper> helper_;
    TraceFileHeader::HeaderData clockRecord_ {};
};

using TraceFileWriterPtr = std::shared_ptr<TraceFileWriter>;

#endif  // MIVO_PROFILER_TRACE_FILE_WRITER_H
