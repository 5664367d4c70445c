// The "ResponseDataID" header a handler-made response may carry: its
// response time as decimal milliseconds since the Unix epoch.
#ifndef CEF_LIBCEF_BROWSER_NET_SERVICE_RESPONSE_DATA_ID_H_
#define CEF_LIBCEF_BROWSER_NET_SERVICE_RESPONSE_DATA_ID_H_

#include <cstdint>
#include <string>

namespace net_service {

// 1 to 13 decimal digits: true with the milliseconds; anything else is
// refused with a warning.
bool ParseResponseDataId(const std::string& value, int64_t* milliseconds);

}  // namespace net_service

#endif
