// The platform system-event library. An event is a domain, a name, a type
// and key/value pairs in the caller's order; each event becomes one JSON
// line appended to the file that MIVO_SYSEVENT_FILE names (line format:
// ../../FORMAT.md). Without that variable events are dropped.
//
// Call sites that may fire often keep a static WriteController and ask it
// before each write: VUSYSEVENT_WRITE_CONTROLLED does both.
#ifndef MIVO_PLATFORM_VUSYSEVENT_H
#define MIVO_PLATFORM_VUSYSEVENT_H

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace MIVO {
namespace VuviewDFX {

class VuSysEvent {
public:
    enum EventType { FAULT = 1, STATISTIC = 2, SECURITY = 3, BEHAVIOR = 4 };

    // Results of Write.
    enum : int {
        SUCCESS = 0,
        // An empty domain or name, a bad type or an empty or repeated key.
        ERR_INVALID_EVENT = -1,
        // MIVO_SYSEVENT_FILE is not set: nothing is written.
        ERR_NO_SINK = -2,
        // The file cannot be opened or the line cannot be appended whole.
        ERR_WRITE_FAILED = -3,
        // Refused by the call site's WriteController.
        ERR_WRITE_IN_HIGH_FREQ = -4,
    };

    // Rate limit of one call site: at most threshold events in each window
    // of period seconds (windows start at the first event after the last
    // window ended).
    struct ControlParam {
        uint32_t period;
        uint32_t threshold;
    };

    class WriteController {
    public:
        explicit WriteController(ControlParam param) : param_(param) {}
        WriteController(const WriteController&) = delete;
        WriteController& operator=(const WriteController&) = delete;
        // True when one more event may go out now; counts it. Thread-safe.
        bool CanWrite() { return CanWrite(std::chrono::steady_clock::now()); }
        bool CanWrite(std::chrono::steady_clock::time_point now);

    private:
        const ControlParam param_;
        std::mutex mutex_;
        bool started_ = false;
        std::chrono::steady_clock::time_point windowStart_;
        uint32_t count_ = 0;
    };

    // One key/value pair; the value is kept as its JSON text.
    struct Param {
        std::string key;
        std::string json;
    };

    // Writes one event: pairs of (key, value) follow the type, in order.
    // Values: bool, integers, floating point, strings and vectors of these.
    template <typename... Pairs>
    static int Write(const std::string& domain, const std::string& eventName, EventType type, const Pairs&... pairs)
    {
        static_assert(sizeof...(Pairs) % 2 == 0, "keys and values come in pairs");
        std::vector<Param> params;
        params.reserve(sizeof...(Pairs) / 2);
        Collect(params, pairs...);
        return WriteParams(domain, eventName, type, params);
    }

    // The pairs already converted.
    static int WriteParams(const std::string& domain, const std::string& eventName, EventType type,
                           const std::vector<Param>& params);

    // JSON forms of the values (strings escaped, non-finite numbers null).
    static std::string ToJson(const std::string& value);
    static std::string ToJson(const char* value) { return ToJson(std::string(value == nullptr ? "" : value)); }
    static std::string ToJson(bool value) { return value ? "true" : "false"; }
    static std::string ToJson(double value);
    template <typename T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
    static std::string ToJson(T value)
    {
        return std::to_string(value);
    }
    template <typename T>
    static std::string ToJson(const std::vector<T>& values)
    {
        std::string text = "[";
        for (size_t i = 0; i < values.size(); ++i) {
            text += (i == 0 ? "" : ",") + ToJson(values[i]);
        }
        return text + "]";
    }

private:
    static void Collect(std::vector<Param>&) {}
    template <typename Value, typename... Rest>
    static void Collect(std::vector<Param>& params, const std::string& key, const Value& value, const Rest&... rest)
    {
        params.push_back({key, ToJson(value)});
        Collect(params, rest...);
    }
    template <typename Value, typename... Rest>
    static void Collect(std::vector<Param>& params, const char* key, const Value& value, const Rest&... rest)
    {
        Collect(params, std::string(key), value, rest...);
    }
};

}  // namespace VuviewDFX
}  // namespace MIVO

// Writes the event unless this call site's limit (period seconds,
// threshold events) refuses it; the result of Write, or
// ERR_WRITE_IN_HIGH_FREQ.
#define VUSYSEVENT_WRITE_CONTROLLED(period, threshold, domain, name, type, ...)                              \
    ([&]() -> int {                                                                                          \
        static ::MIVO::VuviewDFX::VuSysEvent::WriteController vuSysEventController_({(period), (threshold)}); \
        if (!vuSysEventController_.CanWrite()) {                                                             \
            return ::MIVO::VuviewDFX::VuSysEvent::ERR_WRITE_IN_HIGH_FREQ;                                    \
        }                                                                                                    \
        return ::MIVO::VuviewDFX::VuSysEvent::Write((domain), (name), (type), __VA_ARGS__);                  \
    }())

#endif  // MIVO_PLATFORM_VUSYSEVENT_H
