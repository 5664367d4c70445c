/*
 * Turns an event into one JSON line and appends it to the file that the environment names. The
 * Write template in the header converts each value with ToJson; WriteParams then adds the time and
 * ids, has BuildEventLine check and assemble the line, and sends it out in a single append. The
 * checks come before the file lookup, so a bad event is reported as invalid even when no file is
 * set. The file is opened and closed for each event, so writers share no descriptor.
 * WriteController stands apart: it holds its own locked state and must be asked before the write.
 */
#include "vusysevent/vusysevent.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "event_line.h"
#include "vulog/log.h"

namespace MIVO {
namespace VuviewDFX {
namespace {

constexpr VuLogLabel LABEL = {3, 0xD002D08, "VuSysEvent"};
constexpr const char* FILE_ENV = "MIVO_SYSEVENT_FILE";
// BuildEventLine starts its set of used keys from these, so a caller's pair can't repeat a header
// key.
const char* const RESERVED_KEYS[] = {"domain_", "name_", "type_", "time_", "pid_", "tid_"};

}  // namespace

// Counts events in fixed windows. With {5, 100}, the 101st call within 5 s is refused, and a call
// exactly 5 s after the window's start opens a new one. A threshold of 0 refuses every call.
bool VuSysEvent::WriteController::CanWrite(std::chrono::steady_clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_ || now - windowStart_ >= std::chrono::seconds(param_.period)) {
        started_ = true;
        windowStart_ = now;
        count_ = 0;
    }
    // Refused calls aren't counted, so count_ stops at the threshold and can't overflow.
    if (count_ >= param_.threshold) {
        return false;
    }
    ++count_;
    return true;
}

std::string VuSysEvent::ToJson(const std::string& value)
{
    std::string text = "\"";
    // The unsigned type keeps bytes from 0x80 up out of the c < 0x20 test, so UTF-8 text passes
    // through unchanged.
    for (unsigned char c : value) {
        switch (c) {
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\t':
                text += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                    text += escaped;
                } else {
                    text += static_cast<char>(c);
                }
        }
    }
    return text + "\"";
}

std::string VuSysEvent::ToJson(double value)
{
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[32];
    // 17 significant digits are enough to read the same double back: 0.5 stays "0.5", while 0.1
    // becomes 0.10000000000000001.
    snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

// Values go in exactly as given, so each param.json must already be valid JSON. *line is set only
// on success and *error only on failure.
bool BuildEventLine(const EventHeader& header, const std::vector<VuSysEvent::Param>& params, std::string* line,
                    std::string* error)
{
    if (header.domain.empty() || header.name.empty()) {
        *error = "empty domain or name";
        return false;
    }
    if (header.type < VuSysEvent::FAULT || header.type > VuSysEvent::BEHAVIOR) {
        *error = "bad event type " + std::to_string(header.type);
        return false;
    }
    std::set<std::string> keys(std::begin(RESERVED_KEYS), std::end(RESERVED_KEYS));
    std::string text = "{\"domain_\":" + VuSysEvent::ToJson(header.domain) +
                       ",\"name_\":" + VuSysEvent::ToJson(header.name) + ",\"type_\":" + std::to_string(header.type) +
                       ",\"time_\":" + std::to_string(header.timeMs) + ",\"pid_\":" + std::to_string(header.pid) +
                       ",\"tid_\":" + std::to_string(header.tid);
    for (const auto& param : params) {
        // insert reports false both for a header key and for a key seen earlier in this event.
        if (param.key.empty() || !keys.insert(param.key).second) {
            *error = "empty, reserved or repeated key \"" + param.key + "\"";
            return false;
        }
        text += "," + VuSysEvent::ToJson(param.key) + ":" + param.json;
    }
    *line = text + "}\n";
    return true;
}

int VuSysEvent::WriteParams(const std::string& domain, const std::string& eventName, EventType type,
                            const std::vector<Param>& params)
{
    EventHeader header;
    header.domain = domain;
    header.name = eventName;
    header.type = static_cast<int>(type);
    header.timeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    header.pid = getpid();
    header.tid = static_cast<int32_t>(syscall(SYS_gettid));
    std::string line;
    std::string error;
    if (!BuildEventLine(header, params, &line, &error)) {
        VuLog::Error(LABEL, "event %{public}s/%{public}s refused: %{public}s", domain.c_str(), eventName.c_str(),
                     error.c_str());
        return ERR_INVALID_EVENT;
    }
    const char* path = getenv(FILE_ENV);
    if (path == nullptr || *path == '\0') {
        return ERR_NO_SINK;
    }
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        VuLog::Error(LABEL, "cannot open %{public}s, errno:%{public}d", path, errno);
        return ERR_WRITE_FAILED;
    }
    // One write per line: O_APPEND keeps lines of several writers whole.
    ssize_t written = write(fd, line.data(), line.size());
    // close may overwrite errno, so it is saved for the log line.
    int savedErrno = errno;
    close(fd);
    // A partial write is not continued, since the rest could land behind another writer's line.
    if (written != static_cast<ssize_t>(line.size())) {
        VuLog::Error(LABEL, "short write to %{public}s, errno:%{public}d", path, savedErrno);
        return ERR_WRITE_FAILED;
    }
    return SUCCESS;
}

}  // namespace VuviewDFX
}  // namespace MIVO
