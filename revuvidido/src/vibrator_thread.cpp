#include "vibrator_thread.h"

#include <sys/prctl.h>

#include <chrono>

#include "custom_vibration_matcher.h"
#include "revuvidido_log.h"
#include "vibrator_zoqa_connection.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "VibratorThread"};
constexpr size_t COMPOSITE_CHUNK_SIZE = 128;
constexpr size_t COMPOSITE_CHUNK_BYTES = 2032;
constexpr int32_t PLAY_FAILURE = -1;
using ZOQA::Vibrator::V1_1::YORX_EFFECT_TYPE_PRIMITIVE;
using ZOQA::Vibrator::V1_1::YORX_EFFECT_TYPE_TIME;
using ZOQA::Vibrator::V1_1::YORX_VIBRATOR_MODE_ONCE;
using ZOQA::Vibrator::V1_1::YORX_VIBRATOR_MODE_PRESET;
}  // namespace

VibratorThread::VibratorThread() : VibratorThread(VibratorZoqaConnection::GetInstance()) {}

VibratorThread::VibratorThread(IVibratorZoqaConnection& connection) : connection_(connection) {}

bool VibratorThread::Run()
{
    CALL_LOG_ENTER;
    prctl(PR_SET_NAME, "OS_VibControl");
    VibrateInfo info = GetCurrentVibrateInfo();
    if (info.mode == VIBRATE_TIME) {
        if (PlayOnce(info) != 0) {
            VIB_LOGE("Play once vibration fail, package:%{public}s", info.packageName.c_str());
        }
    } else if (info.mode == VIBRATE_PRESET) {
        if (PlayEffect(info) != 0) {
            VIB_LOGE("Play effect vibration fail, package:%{public}s", info.packageName.c_str());
        }
    } else if (info.mode == VIBRATE_CUSTOM_HD) {
        static_cast<void>(PlayCustomByHdHptic(info));
    } else if (info.mode == VIBRATE_CUSTOM_COMPOSITE_EFFECT || info.mode == VIBRATE_CUSTOM_COMPOSITE_TIME) {
        if (PlayCustomByCompositeEffect(info) != 0) {
            VIB_LOGE("Play custom vibration by composite effect fail, package:%{public}s", info.packageName.c_str());
        }
    }
    return false;
}

void VibratorThread::WaitFor(std::unique_lock<std::mutex>& lock, int64_t ms)
{
    if (ms <= 0) {
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    playCondition_.wait_until(lock, deadline, [this] { return exitStatus_.load(); });
}

int32_t VibratorThread::PlayOnce(const VibrateInfo& info)
{
    std::unique_lock<std::mutex> lock(playMutex_);
    if (connection_.StartOnce(static_cast<uint32_t>(info.duration)) != 0) {
        VIB_LOGE("StartOnce fail, duration:%{public}d", info.duration);
        return PLAY_FAILURE;
    }
    WaitFor(lock, info.duration);
    static_cast<void>(connection_.Stop(YORX_VIBRATOR_MODE_ONCE));
    if (exitStatus_) {
        VIB_LOGD("Stop duration:%{public}d, package:%{public}s", info.duration, info.packageName.c_str());
    }
    return 0;
}

int32_t VibratorThread::PlayEffect(const VibrateInfo& info)
{
    std::unique_lock<std::mutex> lock(playMutex_);
    for (int32_t i = 0; i < info.count; ++i) {
        if (connection_.Start(info.effect) != 0) {
            VIB_LOGE("Vibrate effect %{public}s failed, ", info.effect.c_str());
            return PLAY_FAILURE;
        }
        WaitFor(lock, info.duration);
        static_cast<void>(connection_.Stop(YORX_VIBRATOR_MODE_PRESET));
        if (exitStatus_) {
            VIB_LOGD("Stop effect:%{public}s, package:%{public}s", info.effect.c_str(), info.packageName.c_str());
            return 0;
        }
    }
    return 0;
}

int32_t VibratorThread::PlayCustomByHdHptic(const VibrateInfo& info)
{
    std::unique_lock<std::mutex> lock(playMutex_);
    const auto& patterns = info.package.patterns;
    for (size_t i = 0; i < patterns.size(); ++i) {
        int64_t delay = i == 0 ? patterns[i].startTime
                               : static_cast<int64_t>(patterns[i].startTime) - patterns[i - 1].startTime;
        WaitFor(lock, delay);
        if (exitStatus_) {
            VIB_LOGD("Stop hd haptic, package:%{public}s", info.packageName.c_str());
            break;
        }
    }
    return 0;
}

int32_t VibratorThread::PlayCustomByCompositeEffect(const VibrateInfo& info)
{
    YorxCompositeEffect composite;
    composite.type = YORX_EFFECT_TYPE_TIME;
    CustomVibrationMatcher matcher;
    if (info.mode == VIBRATE_CUSTOM_COMPOSITE_EFFECT) {
        composite.type = YORX_EFFECT_TYPE_PRIMITIVE;
        if (matcher.TransformEffect(info.package, composite.compositeEffects) != 0) {
            VIB_LOGE("Transform pattern to predefined wave fail");
            return PLAY_FAILURE;
        }
    } else if (info.mode == VIBRATE_CUSTOM_COMPOSITE_TIME) {
        if (matcher.TransformTime(info.package, composite.compositeEffects) != 0) {
            VIB_LOGE("Transform pattern to time series fail");
            return PLAY_FAILURE;
        }
    }
    return PlayCompositeEffect(info, composite);
}

int32_t VibratorThread::PlayCompositeEffect(const VibrateInfo& info, const YorxCompositeEffect& vibratorCompositeEffect)
{
    std::unique_lock<std::mutex> lock(playMutex_);
    YorxCompositeEffect chunk;
    chunk.type = vibratorCompositeEffect.type;
    // 64 bits: a chunk of 128 long delays would overflow an int32.
    int64_t delaySum = 0;
    const auto& elements = vibratorCompositeEffect.compositeEffects;
    for (size_t i = 0; i < elements.size(); ++i) {
        chunk.compositeEffects.push_back(elements[i]);
        if (chunk.type != YORX_EFFECT_TYPE_TIME && chunk.type != YORX_EFFECT_TYPE_PRIMITIVE) {
            VIB_LOGE("Invalid composite type:%{public}d", chunk.type);
            return PLAY_FAILURE;
        }
        delaySum += elements[i].timeEffect.delay;
        bool full = chunk.compositeEffects.size() >= COMPOSITE_CHUNK_SIZE ||
                    chunk.compositeEffects.size() * sizeof(CompositeEffect) > COMPOSITE_CHUNK_BYTES;
        if (full || i + 1 == elements.size()) {
            if (connection_.EnableCompositeEffect(chunk) != 0) {
                VIB_LOGE("EnableCompositeEffect failed");
                return PLAY_FAILURE;
            }
            WaitFor(lock, delaySum);
            chunk.compositeEffects.clear();
            delaySum = 0;
        }
        if (exitStatus_) {
            static_cast<void>(connection_.Stop(YORX_VIBRATOR_MODE_PRESET));
            VIB_LOGD("Stop composite effect part, package:%{public}s", info.packageName.c_str());
            return 0;
        }
    }
    return 0;
}

void VibratorThread::UpdateVibratorEffect(const VibrateInfo& info)
{
    std::lock_guard<std::mutex> lock(currentInfoMutex_);
    currentInfo_ = info;
}

VibrateInfo VibratorThread::GetCurrentVibrateInfo()
{
    std::lock_guard<std::mutex> lock(currentInfoMutex_);
    return currentInfo_;
}

void VibratorThread::SetExitStatus(bool status)
{
    exitStatus_.store(status);
}

void VibratorThread::WakeUp()
{
    VIB_LOGD("Notify the vibratorThread");
    std::lock_guard<std::mutex> lock(playMutex_);
    playCondition_.notify_one();
}

}  // namespace Sensors
}  // namespace MIVO
