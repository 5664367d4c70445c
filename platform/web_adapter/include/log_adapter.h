// Log and trace statics of the web adapter library.
#ifndef MIVO_PEXA_LOG_ADAPTER_H
#define MIVO_PEXA_LOG_ADAPTER_H

#include <cstdarg>
#include <cstdint>
#include <string>

namespace MIVO {
namespace Pexa {

// Levels of PrintLog. DEBUG to FATAL map onto the platform log's 3 to 7;
// NONE (5) is accepted and writes nothing.
enum class LogLevelAdapter : uint32_t {
    DEBUG = 0,
    INFO = 1,
    WARN = 2,
    ERROR = 3,
    FATAL = 4,
    NONE = 5,
};

class VuLogAdapter {
public:
    // Writes one record with the tag through the platform log. The format
    // follows the platform log's privacy marks ("%{public}", "%{private}").
    // Returns the platform log's result (bytes sent, or -1). FATAL never
    // aborts the process.
    static int PrintLog(LogLevelAdapter level, const char* tag, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));
    static int PrintLogArgs(LogLevelAdapter level, const char* tag, const char* fmt, va_list args);
};

// The platform trace, reached either through the static instance or
// through MivoAdapterHelper::GetVuTraceAdapterInstance (the same object).
class VuTraceAdapter {
public:
    virtual ~VuTraceAdapter() = default;
    // Opens a synchronous section on the calling thread.
    virtual void StartTrace(const std::string& name, float limit = -1) = 0;
    // Closes the innermost open section of the calling thread.
    virtual void FinishTrace() = 0;
    virtual void StartAsyncTrace(const std::string& name, int32_t taskId, float limit = -1) = 0;
    virtual void FinishAsyncTrace(const std::string& name, int32_t taskId) = 0;
    virtual void CountTrace(const std::string& name, int64_t count) = 0;
    // True while the platform trace captures the web tag.
    virtual bool IsTraceEnabled() = 0;
};

class VuTraceAdapterImpl : public VuTraceAdapter {
public:
    // The process-wide instance, never released.
    static VuTraceAdapterImpl& GetInstance();
    void StartTrace(const std::string& name, float limit = -1) override;
    void FinishTrace() override;
    void StartAsyncTrace(const std::string& name, int32_t taskId, float limit = -1) override;
    void FinishAsyncTrace(const std::string& name, int32_t taskId) override;
    void CountTrace(const std::string& name, int64_t count) override;
    bool IsTraceEnabled() override;

private:
    VuTraceAdapterImpl() = default;
};

// The platform trace tag of the web engine.
constexpr uint64_t VUTRACE_TAG_WEB = 1ULL << 24;

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_LOG_ADAPTER_H
