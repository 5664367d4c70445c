/*
 * Declares the event writer as a set of Write overloads that differ in the tuple they take. Each
 * overrides a virtual method of the base adapter, so callers can work through the base interface,
 * and a new payload shape has to be added there as well.
 */
#ifndef MIVO_PEXA_SRC_SYSEVENT_ADAPTER_IMPL_H
#define MIVO_PEXA_SRC_SYSEVENT_ADAPTER_IMPL_H

#include "sysevent_adapter.h"

namespace MIVO {
namespace Pexa {

// Events go through the platform system-event library (domain "WEBVIEW")
// to the file MIVO_SYSEVENT_FILE names.
class VuSysEventAdapterImpl : public VuSysEventAdapter {
public:
    // Returns the same object on each call; the caller does not own it and must not delete it.
    static VuSysEventAdapterImpl& GetInstance();
    // In this and the other overloads, names and values alternate in the tuple, so its length is
    // twice the number of parameters: two elements here make one parameter.
    int Write(const std::string& eventName, EventType type,
              const std::tuple<const std::string, const int32_t>& data) override;
    int Write(const std::string& eventName, EventType type,
              const std::tuple<const std::string, const int32_t, const std::string, const int32_t,
                               const std::string, const int32_t>& data) override;
    int Write(const std::string& eventName, EventType type,
              const std::tuple<const std::string, const std::string, const std::string, const std::string>& data)
        override;
    int Write(const std::string& eventName, EventType type,
              const std::tuple<const std::string, const float, const std::string, const std::string>& data)
        override;
    // Ten elements, five parameters; the last value is a float.
    int Write(const std::string& eventName, EventType type,
              const std::tuple<const std::string, const int32_t, const std::string, const int32_t,
                               const std::string, const int32_t, const std::string, const int32_t,
                               const std::string, const float>& data) override;
    int Write(const std::string& eventName, EventType type,
              const std::tuple<const std::string, const int32_t, const std::string, const std::string,
                               const std::string, const int32_t, const std::string, const std::string>& data)
        override;
    int Write(const std::string& eventName, EventType type,
              const std::tuple<const std::string, const int64_t, const std::string, const int32_t,
                               const std::string, const std::vector<uint16_t>, const std::string, const int32_t>&
                  data) override;

private:
    // Private, so that outside code gets the object through GetInstance.
    VuSysEventAdapterImpl() = default;
};

}  // namespace Pexa
}  // namespace MIVO

#endif
