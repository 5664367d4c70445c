// Requests of the common-event bus (id 3299):
//   PUBLISH:   event record, string publish bundle -> int32 0
//   SUBSCRIBE: uint32 n, n strings (events), remote object -> int32 0
// Subscribers get ON_RECEIVE with the event record.
// Event record: string action, string bundle, uint32 n, n pairs of strings
// (the want's string parameters), int32 code, string data.
#ifndef MIVO_PLATFORM_COMMON_EVENT_PROTOCOL_H
#define MIVO_PLATFORM_COMMON_EVENT_PROTOCOL_H

#include <cstdint>
#include <string>
#include <vector>

#include "common_event_manager.h"
#include "parcel.h"

namespace MIVO {
namespace EventFwk {

constexpr int32_t COMMON_EVENT_SERVICE_ID = 3299;
constexpr const char16_t* COMMON_EVENT_DESCRIPTOR = u"mivo.eventfwk.ICommonEvent";
constexpr const char16_t* COMMON_EVENT_LISTENER_DESCRIPTOR = u"mivo.eventfwk.IEventReceive";
enum CommonEventCode : uint32_t { CE_PUBLISH = 1, CE_SUBSCRIBE = 2, CE_ON_RECEIVE = 3 };
// Limits of what the readers accept.
constexpr uint32_t CE_MAX_PARAMS = 256;
constexpr uint32_t CE_MAX_EVENTS = 256;

bool WriteEventRecord(Parcel& parcel, const CommonEventData& data);
// False, with data unchanged, for a record that is cut or exceeds the limits.
bool ReadEventRecord(Parcel& parcel, CommonEventData& data);
bool ReadEventList(Parcel& parcel, std::vector<std::string>& events);

}  // namespace EventFwk
}  // namespace MIVO

#endif
