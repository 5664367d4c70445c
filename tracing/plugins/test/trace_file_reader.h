// Test helper: reads a trace file back into its header, records and
// optional standalone block.
#ifndef MIVO_PROFILER_TEST_TRACE_FILE_READER_H
#define MIVO_PROFILER_TEST_TRACE_FILE_READER_H

#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "trace_file_header.h"

struct ParsedTraceFile {
    bool ok = false;
    std::string error;
    TraceFileHeader header {};
    std::vector<std::string> records;
    std::string recordBytes;  // prefixes and records, as hashed
    bool hasStandalone = false;
    TraceFileHeader standaloneHeader {};
    std::string standaloneData;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Sha256(const std::string& bytes)
{
    unsigned char digest[32] = {0};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), sizeof(digest));
}

// Records are read up to the header's length; what follows is one
// standalone block.
inline ParsedTraceFile ParseTraceFile(const std::string& path)
{
    ParsedTraceFile parsed;
    std::string file = ReadWholeFile(path);
    if (file.size() < sizeof(TraceFileHeader)) {
        parsed.error = "short file";
        return parsed;
    }
    memcpy(&parsed.header, file.data(), sizeof(TraceFileHeader));
    uint64_t length = parsed.header.data.length;
    if (length > file.size() || length < sizeof(TraceFileHeader)) {
        parsed.error = "bad length";
        return parsed;
    }
    size_t pos = sizeof(TraceFileHeader);
    parsed.recordBytes = file.substr(pos, length - pos);
    while (pos < length) {
        uint32_t size = 0;
        if (length - pos < sizeof(size)) {
            parsed.error = "cut prefix";
            return parsed;
        }
        memcpy(&size, file.data() + pos, sizeof(size));
        pos += sizeof(size);
        if (length - pos < size) {
            parsed.error = "cut record";
            return parsed;
        }
        parsed.records.push_back(file.substr(pos, size));
        pos += size;
    }
    if (file.size() > length) {
        if (file.size() - length < sizeof(TraceFileHeader)) {
            parsed.error = "cut standalone header";
            return parsed;
        }
        parsed.hasStandalone = true;
        memcpy(&parsed.standaloneHeader, file.data() + length, sizeof(TraceFileHeader));
        parsed.standaloneData = file.substr(length + sizeof(TraceFileHeader));
    }
    parsed.ok = true;
    return parsed;
}

#endif  // MIVO_PROFILER_TEST_TRACE_FILE_READER_H
