// Shared set-up of the web adapter tests: a scratch root that every
// setting of the stand-in points into.
#ifndef MIVO_PEXA_TEST_ENV_H
#define MIVO_PEXA_TEST_ENV_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace MIVO {
namespace Pexa {
namespace TestEnv {

// The scratch root (MIVO_WEB_ADAPTER_ROOT); made before the first test.
const std::string& Root();
// Writes the file (making its directories).
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);

// Waits until pred holds (checked under the mutex), up to timeout.
class Waiter {
public:
    template <typename Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(mutex);
        return wake.wait_for(lock, timeout, pred);
    }
    // Notifies under the lock: once a waiter holds the mutex again, the
    // notifying thread is done with this object.
    void Notify(const std::function<void()>& change)
    {
        std::lock_guard<std::mutex> lock(mutex);
        change();
        wake.notify_all();
    }
    std::mutex mutex;
    std::condition_variable wake;
};

}  // namespace TestEnv
}  // namespace Pexa
}  // namespace MIVO

#endif
