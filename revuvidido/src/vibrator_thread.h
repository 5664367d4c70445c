// The play thread: plays the current record once per Start ("OS_VibControl")
// through the vibrator connection and returns; the service stops a play by
// setting the exit status and waking it. Every wait of a play is one
// primitive on the monotonic clock that tests the exit status before and
// after each wake-up, so a stop ends it at once.
#ifndef MIVO_REVUVIDIDO_VIBRATOR_THREAD_H
#define MIVO_REVUVIDIDO_VIBRATOR_THREAD_H

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "i_vibrator_zoqa_connection.h"
#include "thread_ex.h"
#include "vibrate_info.h"

namespace MIVO {
namespace Sensors {

class VibratorThread : public Thread {
public:
    // Plays through the process-wide selector.
    VibratorThread();
    // Plays through the given connection, which must outlive the thread.
    explicit VibratorThread(IVibratorZoqaConnection& connection);
    ~VibratorThread() override = default;

    // Copies the record to play next (called before Start).
    void UpdateVibratorEffect(const VibrateInfo& info);
    VibrateInfo GetCurrentVibrateInfo();
    void SetExitStatus(bool status);
    // Wakes the play's wait; taken under the play mutex so that a play
    // between its exit test and its wait still sees it.
    void WakeUp();

    // The play operations: 0 on success or stop, -1 on failure.
    int32_t PlayOnce(const VibrateInfo& info);
    int32_t PlayEffect(const VibrateInfo& info);
    int32_t PlayCustomByHdHptic(const VibrateInfo& info);
    int32_t PlayCustomByCompositeEffect(const VibrateInfo& info);
    int32_t PlayCompositeEffect(const VibrateInfo& info, const YorxCompositeEffect& vibratorCompositeEffect);

protected:
    bool Run() override;

private:
    // Waits up to ms (nothing for 0 or less) unless the exit status is or
    // becomes set. REQUIRES: lock holds playMutex_.
    void WaitFor(std::unique_lock<std::mutex>& lock, int64_t ms);

    IVibratorZoqaConnection& connection_;
    std::mutex currentInfoMutex_;
    VibrateInfo currentInfo_;
    std::mutex playMutex_;
    std::condition_variable playCondition_;
    std::atomic<bool> exitStatus_{false};
};

}  // namespace Sensors
}  // namespace MIVO

#endif
