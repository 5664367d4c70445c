// A "ResponseDataID" value: accepted exactly when it is 1 to 13 digits, and
// then its decimal value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "port/cef/libcef/browser/net_service/response_data_id.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string value(reinterpret_cast<const char*>(data), size);
    int64_t ms = -1;
    bool accepted = net_service::ParseResponseDataId(value, &ms);
    bool digits = !value.empty() && value.size() <= 13 && value.find_first_not_of("0123456789") == std::string::npos;
    if (accepted != digits) std::abort();
    if (accepted && std::to_string(ms) != value.substr(std::min(value.find_first_not_of('0'), value.size() - 1))) {
        std::abort();
    }
    return 0;
}
