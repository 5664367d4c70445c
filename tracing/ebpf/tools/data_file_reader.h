// Decoder of vuebpf data files for the test tools: header and the record
// sequence, each record checked against the file's end.
#ifndef VUEBPF_DATA_FILE_READER_H
#define VUEBPF_DATA_FILE_READER_H

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vuebpf_check {
struct Record {
    uint32_t type {0};
    uint64_t offset {0};
    std::vector<uint8_t> bytes;  // whole record, header included

    // Copies with memcpy because a field need not be aligned, so T must be trivially copyable. A
    // field that does not fit whole gives a zero value: in a 20-byte record an eight-byte T at
    // offset 12 is read, at offset 13 it is 0.
    template <typename T>
    T At(std::size_t off) const
    {
        T v {};
        if (off + sizeof(T) <= bytes.size()) {
            memcpy(&v, bytes.data() + off, sizeof(T));
        }
        return v;
    }
    // Stops at the first zero byte, after max characters or at the record's end, so the text needs
    // no terminator; an offset past the end gives an empty string.
    std::string Text(std::size_t off, std::size_t max) const
    {
        std::string s;
        for (std::size_t i = off; i < bytes.size() && i < off + max && bytes[i] != 0; ++i) {
            s += static_cast<char>(bytes[i]);
        }
        return s;
    }
};

// An empty error means the walk reached the file's end. After a record error, the records before
// the bad one are still present.
struct DataFile {
    std::string error;
    std::string magic;
    uint64_t headerSize {0};
    uint32_t version {0};
    uint32_t cmdLen {0};
    std::string cmdline;
    std::vector<Record> records;
    uint64_t fileSize {0};
};

inline DataFile ReadDataFile(const std::string& path)
{
    DataFile df;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    df.fileSize = data.size();
    // A file that cannot be opened yields no data and is reported here as well.
    if (data.size() < 1024) {
        df.error = "file shorter than its header";
        return df;
    }
    df.magic.assign(reinterpret_cast<const char*>(data.data()), 8);
    memcpy(&df.headerSize, data.data() + 8, 8);
    memcpy(&df.version, data.data() + 16, 4);
    memcpy(&df.cmdLen, data.data() + 20, 4);
    // The search for the terminator ends with the header: 24 + 1000 = 1024.
    df.cmdline.assign(reinterpret_cast<const char*>(data.data()) + 24, strnlen(reinterpret_cast<const char*>(data.data()) + 24, 1000));
    uint64_t pos = 1024;
    while (pos < data.size()) {
        if (data.size() - pos < 8) {
            df.error = "truncated record header at " + std::to_string(pos);
            return df;
        }
        Record r;
        uint32_t len = 0;
        memcpy(&r.type, data.data() + pos, 4);
        memcpy(&len, data.data() + pos + 4, 4);
        // The 8 header bytes were checked above, so the subtraction cannot wrap. At pos 1024 with
        // len 12 the record takes 20 bytes and the next starts at 1044.
        if (data.size() - pos - 8 < len) {
            df.error = "record at " + std::to_string(pos) + " runs past the end";
            return df;
        }
        r.offset = pos;
        r.bytes.assign(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + 8 + len));
        df.records.push_back(std::move(r));
        pos += 8 + len;
    }
    return df;
}
}  // namespace vuebpf_check

#endif  // VUEBPF_DATA_FILE_READER_H
