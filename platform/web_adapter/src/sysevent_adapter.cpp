/*
 * Turns typed event payloads into name and JSON value pairs and hands them to the system-event
 * library. A caller passes a tuple whose element types select the Write overload at compile time.
 * The overload pairs the elements up, converts each value with ToJson and calls WriteEvent, which
 * adds the domain and returns the library's result unchanged. Nothing is queued or kept between
 * calls, so the singleton holds no state of its own.
 */
#include "sysevent_adapter_impl.h"

#include "vusysevent/vusysevent.h"

namespace MIVO {
namespace Pexa {
namespace {

using VuviewDFX::VuSysEvent;

constexpr const char* WEB_EVENT_DOMAIN = "WEBVIEW";

// Common end of the Write overloads, so that the domain and the conversion of the event type are
// kept in one place.
int WriteEvent(const std::string& name, VuSysEventAdapter::EventType type,
               const std::vector<VuSysEvent::Param>& params)
{
    // The cast carries the number over, not the name, so both EventType enumerations must give the
    // same kind of event the same value.
    return VuSysEvent::WriteParams(WEB_EVENT_DOMAIN, name, static_cast<VuSysEvent::EventType>(type), params);
}

}  // namespace

VuSysEventAdapterImpl& VuSysEventAdapterImpl::GetInstance()
{
    // Created on the first call, which C++ makes safe against concurrent first calls, and never
    // deleted, so the reference stays valid even while static objects are destroyed at exit.
    static VuSysEventAdapterImpl* instance = new VuSysEventAdapterImpl();
    return *instance;
}

// Even tuple positions hold parameter names and odd ones their values: ("COUNT", 3) becomes one
// parameter named COUNT with the value ToJson(3).
int VuSysEventAdapterImpl::Write(const std::string& eventName, EventType type,
                                 const std::tuple<const std::string, const int32_t>& data)
{
    return WriteEvent(eventName, type, {{std::get<0>(data), VuSysEvent::ToJson(std::get<1>(data))}});
}

// Three integer pairs, passed on in tuple order: elements 0 and 1, then 2 and 3, then 4 and 5.
int VuSysEventAdapterImpl::Write(const std::string& eventName, EventType type,
                                 const std::tuple<const std::string, const int32_t, const std::string, const int32_t,
                                                  const std::string, const int32_t>& data)
{
    return WriteEvent(eventName, type,
                      {{std::get<0>(data), VuSysEvent::ToJson(std::get<1>(data))},
                       {std::get<2>(data), VuSysEvent::ToJson(std::get<3>(data))},
                       {std::get<4>(data), VuSysEvent::ToJson(std::get<5>(data))}});
}

// Both values are strings here; ToJson must still be applied, since a parameter takes JSON text
// and not the raw string.
int VuSysEventAdapterImpl::Write(
    const std::string& eventName, EventType type,
    const std::tuple<const std::string, const std::string, const std::string, const std::string>& data)
{
    return WriteEvent(eventName, type,
                      {{std::get<0>(data), VuSysEvent::ToJson(std::get<1>(data))},
                       {std::get<2>(data), VuSysEvent::ToJson(std::get<3>(data))}});
}

int VuSysEventAdapterImpl::Write(
    const std::string& eventName, EventType type,
    const std::tuple<const std::string, const float, const std::string, const std::string>& data)
{
    // The float is widened to double before ToJson. Widening is exact, so it shows the float's own
    // rounding: 0.1f arrives as about 0.100000001490116.
    return WriteEvent(eventName, type,
                      {{std::get<0>(data), VuSysEvent::ToJson(static_cast<double>(std::get<1>(data)))},
                       {std::get<2>(data), VuSysEvent::ToJson(std::get<3>(data))}});
}

// The one payload with a 64-bit value and a list; the whole vector goes to ToJson as the value of
// a single parameter.
int VuSysEventAdapterImpl::Write(
    const std::string& eventName, EventType type,
    const std::tuple<const std::string, const int64_t, const std::string, const int32_t, const std::string,
                     const std::vector<uint16_t>, const std::string, const int32_t>& data)
{
    return WriteEvent(eventName, type,
                      {{std::get<0>(data), VuSysEvent::ToJson(std::get<1>(data))},
                       {std::get<2>(data), VuSysEvent::ToJson(std::get<3>(data))},
                       {std::get<4>(data), VuSysEvent::ToJson(std::get<5>(data))},
                       {std::get<6>(data), VuSysEvent::ToJson(std::get<7>(data))}});
}

int VuSysEventAdapterImpl::Write(const std::string& eventName, EventType type,
                                 const std::tuple<const std::string, const int32_t, const std::string, const int32_t,
                                                  const std::string, const int32_t, const std::string, const int32_t,
                                                  const std::string, const float>& data)
{
    return WriteEvent(eventName, type,
                      {{std::get<0>(data), VuSysEvent::ToJson(std::get<1>(data))},
                       {std::get<2>(data), VuSysEvent::ToJson(std::get<3>(data))},
                       {std::get<4>(data), VuSysEvent::ToJson(std::get<5>(data))},
                       {std::get<6>(data), VuSysEvent::ToJson(std::get<7>(data))},
                       {std::get<8>(data), VuSysEvent::ToJson(static_cast<double>(std::get<9>(data)))}});
}

// Integers and strings alternate here, so an index that slips by two can still compile and put a
// value under the wrong name.
int VuSysEventAdapterImpl::Write(const std::string& eventName, EventType type,
                                 const std::tuple<const std::string, const int32_t, const std::string,
                                                  const std::string, const std::string, const int32_t,
                                                  const std::string, const std::string>& data)
{
    return WriteEvent(eventName, type,
                      {{std::get<0>(data), VuSysEvent::ToJson(std::get<1>(data))},
                       {std::get<2>(data), VuSysEvent::ToJson(std::get<3>(data))},
                       {std::get<4>(data), VuSysEvent::ToJson(std::get<5>(data))},
                       {std::get<6>(data), VuSysEvent::ToJson(std::get<7>(data))}});
}

}  // namespace Pexa
}  // namespace MIVO
