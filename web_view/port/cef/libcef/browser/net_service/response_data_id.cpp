#include "port/cef/libcef/browser/net_service/response_data_id.h"

#include "base/logging.h"

namespace net_service {

bool ParseResponseDataId(const std::string& value, int64_t* milliseconds)
{
    bool digits = !value.empty() && value.size() <= 13;
    for (char c : value) digits = digits && c >= '0' && c <= '9';
    if (!digits) {
        LOG(WARNING) << "ResponseDataID[" << value << "] not a reasonable value!";
        return false;
    }
    int64_t ms = 0;
    for (char c : value) ms = ms * 10 + (c - '0');
    *milliseconds = ms;
    LOG(INFO) << "ResponseDataID have set";
    return true;
}

}  // namespace net_service
