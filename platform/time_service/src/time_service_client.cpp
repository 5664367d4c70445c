/*
 * Keeps the requested times in one process-wide client, steered by two atomic switches for absence
 * and refusal. The switches start from the environment and change later through the test setters.
 * Absence is checked when the client is fetched and refusal when a time is set, so a client
 * already held keeps recording while the service is absent.
 */
#include "time_service_client.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace MIVO {
namespace MiscServices {

namespace {
bool EnvSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}
std::atomic<bool> g_available{!EnvSet("MIVO_TIME_SERVICE_UNAVAILABLE")};
std::atomic<bool> g_refuse{EnvSet("MIVO_TIME_SERVICE_REFUSE")};
}  // namespace

sptr<TimeServiceClient> TimeServiceClient::GetInstance()
{
    // Kept for the life of the process, as the platform's client is.
    static sptr<TimeServiceClient> instance = new TimeServiceClient();
    if (!g_available.load()) {
        return nullptr;
    }
    return instance;
}

bool TimeServiceClient::SetTime(int64_t time)
{
    if (g_refuse.load()) {
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    times_.push_back(time);
    return true;
}

void TimeServiceClient::SetAvailableForTest(bool available)
{
    g_available = available;
}

void TimeServiceClient::SetRefuseForTest(bool refuse)
{
    g_refuse = refuse;
}

std::vector<int64_t> TimeServiceClient::GetSetTimesForTest()
{
    std::lock_guard<std::mutex> guard(lock_);
    return times_;
}

}  // namespace MiscServices
}  // namespace MIVO
