// System events of the web engine.
#ifndef MIVO_PEXA_SYSEVENT_ADAPTER_H
#define MIVO_PEXA_SYSEVENT_ADAPTER_H

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace MIVO {
namespace Pexa {

class VuSysEventAdapter {
public:
    enum EventType : int { FAULT = 1, STATISTIC = 2, SECURITY = 3, BEHAVIOR = 4 };
    virtual ~VuSysEventAdapter() = default;
    // Each Write appends one event: the pairs keep their order. Returns 0
    // when written, a negative code otherwise (no sink, bad event, I/O).
    virtual int Write(const std::string& eventName, EventType type,
                      const std::tuple<const std::string, const int32_t>& data) = 0;
    virtual int Write(const std::string& eventName, EventType type,
                      const std::tuple<const std::string, const int32_t, const std::string, const int32_t,
                                       const std::string, const int32_t>& data) = 0;
    virtual int Write(const std::string& eventName, EventType type,
                      const std::tuple<const std::string, const std::string, const std::string, const std::string>&
                          data) = 0;
    virtual int Write(const std::string& eventName, EventType type,
                      const std::tuple<const std::string, const float, const std::string, const std::string>&
                          data) = 0;
    // Page-load statistics: four counts and the failure ratio.
    virtual int Write(const std::string& eventName, EventType type,
                      const std::tuple<const std::string, const int32_t, const std::string, const int32_t,
                                       const std::string, const int32_t, const std::string, const int32_t,
                                       const std::string, const float>& data) = 0;
    // A page-load error: id, type text, code, description.
    virtual int Write(const std::string& eventName, EventType type,
                      const std::tuple<const std::string, const int32_t, const std::string, const std::string,
                                       const std::string, const int32_t, const std::string, const std::string>&
                          data) = 0;
    // The jank statistic: start (ms), duration (ms), bucket counters, version.
    virtual int Write(const std::string& eventName, EventType type,
                      const std::tuple<const std::string, const int64_t, const std::string, const int32_t,
                                       const std::string, const std::vector<uint16_t>, const std::string,
                                       const int32_t>& data) = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SYSEVENT_ADAPTER_H
