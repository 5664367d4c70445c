// Test reader of the system-event file: parses the JSON lines the library
// appends, and a fixture that points MIVO_SYSEVENT_FILE at a fresh file.
#ifndef MIVO_PLATFORM_VUSYSEVENT_TESTING_SYSEVENT_READER_H
#define MIVO_PLATFORM_VUSYSEVENT_TESTING_SYSEVENT_READER_H

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace MIVO {
namespace testing {

struct SysEventRecord {
    std::string domain;
    std::string name;
    int type = 0;
    int64_t timeMs = 0;
    int32_t pid = 0;
    int32_t tid = 0;
    // The caller's pairs in order; values as JSON text ("\"abc\"", "12").
    std::vector<std::pair<std::string, std::string>> params;

    // The value's JSON text, or "" when the key is absent.
    std::string Json(const std::string& key) const;
    // A string value unescaped; "" when absent or not a string.
    std::string String(const std::string& key) const;
    // An integer value; fallback when absent or not an integer.
    int64_t Int(const std::string& key, int64_t fallback = INT64_MIN) const;
    // Keys in order, for comparing the layout of a record.
    std::vector<std::string> Keys() const;
};

// Parses one line (with or without its '\n'); false (reason in *error) for
// anything that is not one flat JSON object with the six header keys first.
bool ParseSysEventLine(const std::string& line, SysEventRecord* record, std::string* error);

// Creates an empty file in a fresh temporary directory and points
// MIVO_SYSEVENT_FILE at it (children that inherit the environment write
// there too); restores the variable and removes the file on destruction.
class SysEventCapture {
public:
    SysEventCapture();
    ~SysEventCapture();
    SysEventCapture(const SysEventCapture&) = delete;
    SysEventCapture& operator=(const SysEventCapture&) = delete;

    const std::string& path() const { return path_; }
    // Every record in the file; a line that does not parse is counted in
    // Malformed() and skipped.
    std::vector<SysEventRecord> Read();
    // Read(), after waiting up to timeout for at least count records.
    std::vector<SysEventRecord> WaitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    size_t Malformed() const { return malformed_; }
    // Empties the file.
    void Clear();

private:
    std::string dir_;
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
    size_t malformed_ = 0;
};

}  // namespace testing
}  // namespace MIVO

#endif
