// Time service client. This stand-in records the times it is asked to set
// and never touches the machine's clock; an absent service and a refusal
// can be scripted.
#ifndef MIVO_PLATFORM_TIME_SERVICE_CLIENT_H
#define MIVO_PLATFORM_TIME_SERVICE_CLIENT_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "refbase.h"

namespace MIVO {
namespace MiscServices {

class TimeServiceClient : public RefBase {
public:
    // The process-wide client; null while the service is unreachable
    // (MIVO_TIME_SERVICE_UNAVAILABLE=1 or SetAvailableForTest(false)).
    static sptr<TimeServiceClient> GetInstance();

    // Records the value; false, with nothing recorded, while refusing
    // (MIVO_TIME_SERVICE_REFUSE=1 or SetRefuseForTest(true)).
    bool SetTime(int64_t time);

    // Test hooks.
    static void SetAvailableForTest(bool available);
    static void SetRefuseForTest(bool refuse);
    std::vector<int64_t> GetSetTimesForTest();

private:
    std::mutex lock_;
    std::vector<int64_t> times_;
};

}  // namespace MiscServices
}  // namespace MIVO

#endif  // MIVO_PLATFORM_TIME_SERVICE_CLIENT_H
