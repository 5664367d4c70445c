/*
 * Simulates a vibrator by time alone: a start stores a length and a mode, and a background thread
 * counts as vibrating until that length is over or a stop arrives. Length, stop flag and mode are
 * static, so instances share them, while the thread handle belongs to one instance. Starts write
 * the length before they launch the thread, and a later start reaches a waiting thread through the
 * same value and a notification.
 */
#include "compatible_connection.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "revuvidido_log.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "CompatibleConnection"};
constexpr int32_t SIMULATED_DELAY_TIME_MS = 10;

// The worker's wake-up: a start that moves the end time or a stop. Never
// destroyed, so a worker still waiting at exit finds them.
std::mutex& WakeMutex()
{
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}
std::condition_variable& Wake()
{
    static std::condition_variable* condition = new std::condition_variable();
    return *condition;
}
}  // namespace

std::atomic<int32_t> CompatibleConnection::duration_{0};
// Starts true, so IsVibratorRunning is false before the first start. Atomic because that method
// reads it without the wake mutex.
std::atomic<bool> CompatibleConnection::isStop_{true};
std::atomic<int32_t> CompatibleConnection::simulatedVibrateMode{ZOQA::Vibrator::V1_1::YORX_VIBRATOR_MODE_ONCE};

const std::map<std::string, int32_t>& CompatibleConnection::SimulatedEffectDurations()
{
    static const std::map<std::string, int32_t> durations = {
        {"haptic.clock.timer", 2000},    {"haptic.default.effect", 804},   {"haptic.fail", 60},
        {"haptic.charging", 100},        {"haptic.threshold", 42},         {"haptic.slide.light", 10},
        {"haptic.long_press.light", 80}, {"haptic.long_press.medium", 80}, {"haptic.long_press.heavy", 80},
    };
    return durations;
}

CompatibleConnection::~CompatibleConnection()
{
    JoinWorker();
}

int32_t CompatibleConnection::ConnectZoqa()
{
    CALL_LOG_ENTER;
    return 0;
}

void CompatibleConnection::SetDuration(int32_t duration)
{
    // Held while the length changes, so the change can't fall between the worker's check and its
    // wait, where the notification would be lost.
    std::lock_guard<std::mutex> lock(WakeMutex());
    duration_ = duration;
    Wake().notify_all();
}

void CompatibleConnection::StartWorker()
{
    if (vibrateThread_.joinable()) {
        return;
    }
    // Cleared before the thread exists: a worker that found it still true would leave its loop at
    // once.
    isStop_ = false;
    vibrateThread_ = std::thread(&CompatibleConnection::VibrateProcess);
}

void CompatibleConnection::JoinWorker()
{
    if (!vibrateThread_.joinable()) {
        return;
    }
    {
        // The lock ends with this block, before the join: the woken worker must take the mutex
        // again to see the flag, so joining with it held would deadlock.
        std::lock_guard<std::mutex> lock(WakeMutex());
        isStop_ = true;
        Wake().notify_all();
    }
    vibrateThread_.join();
}

int32_t CompatibleConnection::StartOnce(uint32_t duration)
{
    CALL_LOG_ENTER;
    SetDuration(static_cast<int32_t>(duration));
    StartWorker();
    simulatedVibrateMode = ZOQA::Vibrator::V1_1::YORX_VIBRATOR_MODE_ONCE;
    return 0;
}

int32_t CompatibleConnection::Start(const std::string& effectType)
{
    CALL_LOG_ENTER;
    // An unknown name returns before length, worker or mode is touched, so a running vibration
    // goes on.
    auto it = SimulatedEffectDurations().find(effectType);
    if (it == SimulatedEffectDurations().end()) {
        VIB_LOGE("Do not support effectType:%{public}s", effectType.c_str());
        return VIBRATOR_ON_ERR;
    }
    SetDuration(it->second);
    StartWorker();
    simulatedVibrateMode = ZOQA::Vibrator::V1_1::YORX_VIBRATOR_MODE_PRESET;
    return 0;
}

int32_t CompatibleConnection::EnableCompositeEffect(const YorxCompositeEffect& vibratorCompositeEffect)
{
    CALL_LOG_ENTER;
    if (vibratorCompositeEffect.compositeEffects.empty()) {
        VIB_LOGE("compositeEffects is empty");
        return VIBRATOR_ON_ERR;
    }
    // Only the delays are summed, in 64 bits so that large ones don't overflow: delays of 0, 300
    // and 50 give 350 ms. Other types leave 0, and a new worker with that length ends at its first
    // check.
    int64_t duration = 0;
    if (vibratorCompositeEffect.type == ZOQA::Vibrator::V1_1::YORX_EFFECT_TYPE_TIME ||
        vibratorCompositeEffect.type == ZOQA::Vibrator::V1_1::YORX_EFFECT_TYPE_PRIMITIVE) {
        for (const auto& element : vibratorCompositeEffect.compositeEffects) {
            duration += element.timeEffect.delay;
        }
    }
    // A sum beyond the range of the length saturates rather than wrapping.
    if (duration > INT32_MAX) {
        duration = INT32_MAX;
    } else if (duration < 0) {
        duration = 0;
    }
    SetDuration(static_cast<int32_t>(duration));
    StartWorker();
    simulatedVibrateMode = ZOQA::Vibrator::V1_1::YORX_VIBRATOR_MODE_PRESET;
    return 0;
}

bool CompatibleConnection::IsVibratorRunning()
{
    CALL_LOG_ENTER;
    return !isStop_;
}

std::optional<EffectInfo> CompatibleConnection::GetEffectInfo(const std::string& effect)
{
    CALL_LOG_ENTER;
    EffectInfo effectInfo;
    auto it = SimulatedEffectDurations().find(effect);
    if (it == SimulatedEffectDurations().end()) {
        VIB_LOGI("Not support effect:%{public}s", effect.c_str());
        // An unknown effect still gives a filled optional; isSupported, not has_value(), tells the
        // cases apart.
        effectInfo.duration = 0;
        effectInfo.isSupported = false;
        return effectInfo;
    }
    effectInfo.duration = it->second;
    effectInfo.isSupported = true;
    return effectInfo;
}

int32_t CompatibleConnection::Stop(YorxVibratorMode mode)
{
    CALL_LOG_ENTER;
    if (mode < 0 || mode >= ZOQA::Vibrator::V1_1::YORX_VIBRATOR_MODE_BUTT) {
        VIB_LOGE("Invalid mode:%{public}d", static_cast<int32_t>(mode));
        return VIBRATOR_OFF_ERR;
    }
    // The mode begins as ONCE and stays after a stop, so a repeated stop in the same mode passes
    // and returns 0 with no worker to join.
    if (mode != simulatedVibrateMode) {
        VIB_LOGE("Should start vibrate first");
        return VIBRATOR_OFF_ERR;
    }
    if (vibrateThread_.joinable()) {
        VIB_LOGI("Stop vibrate thread");
        JoinWorker();
    }
    return 0;
}

int32_t CompatibleConnection::DestroyZoqaConnection()
{
    CALL_LOG_ENTER;
    return 0;
}

int32_t CompatibleConnection::GetDelayTime(int32_t mode, int32_t& delayTime)
{
    CALL_LOG_ENTER;
    static_cast<void>(mode);
    delayTime = SIMULATED_DELAY_TIME_MS;
    return 0;
}

int32_t CompatibleConnection::GetVibratorCapacity(VibratorCapacity& capacity)
{
    static_cast<void>(capacity);
    return 0;
}

int32_t CompatibleConnection::PlayPattern(const VibratePattern& pattern)
{
    static_cast<void>(pattern);
    return 0;
}

void CompatibleConnection::VibrateProcess()
{
    CALL_LOG_ENTER;
    pthread_setname_np(pthread_self(), "OS_VibMock");
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(WakeMutex());
    // duration_ is read again after every wake-up: a later start moves the
    // end from this worker's own start time.
    while (!isStop_) {
        // The end counts from the worker's start: 200 ms into a 500 ms run, StartOnce(100) puts it
        // in the past and the worker finishes at once.
        auto end = start + std::chrono::milliseconds(duration_.load());
        if (std::chrono::steady_clock::now() >= end) {
            break;
        }
        // Releases the mutex while waiting, so starts and stops can take it; the loop checks both
        // conditions again after a spurious wake-up too.
        Wake().wait_until(lock, end);
    }
    if (isStop_) {
        VIB_LOGI("Thread should stop");
    }
    // Set on expiry as well, so IsVibratorRunning turns false without a stop.
    isStop_ = true;
}

}  // namespace Sensors
}  // namespace MIVO
