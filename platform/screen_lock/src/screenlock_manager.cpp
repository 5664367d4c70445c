/*
 * Stands in for the screen lock: results come from values scripted in CallJournal, and null
 * instances and Lock calls are recorded there.
 */
#include "screenlock_manager.h"

#include <mutex>

#include "call_journal.h"

namespace MIVO {
namespace ScreenLock {
namespace {
// Success code of the screen-lock service.
constexpr int32_t LOCK_DONE = 77856768;
}

sptr<ScreenLockManager> ScreenLockManager::GetInstance()
{
    // Read on each call, so null can be scripted even after the instance exists.
    if (CallJournal::BoolValue("screen_lock.missing", false)) {
        CallJournal::Record("screen_lock", "GetInstance -> null");
        return nullptr;
    }
    static std::mutex mutex;
    static sptr<ScreenLockManager> instance;
    std::lock_guard<std::mutex> lock(mutex);
    if (instance == nullptr) {
        instance = new ScreenLockManager();
    }
    return instance;
}

int32_t ScreenLockManager::Lock(int32_t userId)
{
    // With nothing scripted, Lock reports LOCK_DONE, which is not 0.
    int32_t result = CallJournal::IntValue("screen_lock.lock_result", LOCK_DONE);
    CallJournal::Record("screen_lock", "Lock " + std::to_string(userId) + " -> " + std::to_string(result));
    return result;
}

}  // namespace ScreenLock
}  // namespace MIVO
