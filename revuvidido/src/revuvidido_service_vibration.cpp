// The vibration requests of the service: checks, the record, the verdict
// and the play thread, the stops and the two queries.
#include <memory>

#include "accesstoken_kit.h"
#include "ipc_skeleton.h"
#include "parameters.h"
#include "revuvidido_dump.h"
#include "revuvidido_log.h"
#include "revuvidido_service.h"
#include "vibration_math.h"
#include "vibration_priority_manager.h"
#include "vibrator_decoder.h"
#include "vibrator_thread.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "RevuvididoService"};
constexpr int32_t MIN_VIBRATOR_TIME = 1;
constexpr int32_t MAX_VIBRATOR_TIME = 1800000;
constexpr int32_t MIN_VIBRATOR_COUNT = 1;
constexpr int32_t MAX_VIBRATOR_COUNT = 1000;
constexpr int32_t USAGE_MIN = 0;
constexpr int32_t USAGE_MAX = 8;
constexpr int32_t INTENSITY_MIN = 0;
constexpr int32_t INTENSITY_MAX = 100;
constexpr int32_t FREQUENCY_MIN = -100;
constexpr int32_t FREQUENCY_MAX = 100;
constexpr int32_t INTENSITY_ADJUST_MAX = 100;
constexpr int32_t EVENT_FREQUENCY_MIN = 0;
constexpr int32_t EVENT_FREQUENCY_MAX = 100;
constexpr int32_t TRANSIENT = 1;
using ZOQA::Vibrator::V1_1::YORX_VIBRATOR_MODE_PRESET;
using Security::AccessToken::AccessTokenKit;

bool IsValidUsage(int32_t usage)
{
    return usage >= USAGE_MIN && usage <= USAGE_MAX;
}

RevuvididoDump& Dumper()
{
    // Made on first use and kept; a failed allocation leaves no record.
    static std::shared_ptr<RevuvididoDump> dump = DelayedSingleton<RevuvididoDump>::GetInstance();
    return *dump;
}
}  // namespace

std::string RevuvididoService::GetPackageName(uint32_t tokenId)
{
    std::string packageName;
    switch (AccessTokenKit::GetTokenTypeFlag(tokenId)) {
        case Security::AccessToken::TOKEN_HAP: {
            Security::AccessToken::VexaTokenInfo info;
            if (AccessTokenKit::GetVexaTokenInfo(tokenId, info) != 0) {
                VIB_LOGE("Get vexa token info fail");
                return {};
            }
            return info.bundleName;
        }
        case Security::AccessToken::TOKEN_NATIVE:
        case Security::AccessToken::TOKEN_SHELL: {
            Security::AccessToken::NativeTokenInfo info;
            if (AccessTokenKit::GetNativeTokenInfo(tokenId, info) != 0) {
                VIB_LOGE("Get native token info fail");
                return {};
            }
            return info.processName;
        }
        default:
            VIB_LOGW("Token type not match");
            return {};
    }
}

VibrateInfo RevuvididoService::CallerRecord(const std::string& mode, const std::string& packageName, int32_t usage)
{
    VibrateInfo info;
    info.mode = mode;
    info.packageName = packageName;
    info.pid = IPCSkeleton::GetCallingPid();
    info.uid = IPCSkeleton::GetCallingUid();
    info.usage = usage;
    return info;
}

bool RevuvididoService::CheckVibratorParmeters(const VibrateParameter& parameter)
{
    if (parameter.intensity < INTENSITY_MIN || parameter.intensity > INTENSITY_MAX ||
        parameter.frequency < FREQUENCY_MIN || parameter.frequency > FREQUENCY_MAX) {
        VIB_LOGE("Input invalid, intensity parameter is %{public}d, frequency parameter is %{public}d",
                 parameter.intensity, parameter.frequency);
        return false;
    }
    return true;
}

void RevuvididoService::MergeVibratorParmeters(const VibrateParameter& parameter, VibratePackage& package)
{
    if (parameter.intensity == INTENSITY_ADJUST_MAX && parameter.frequency == 0) {
        VIB_LOGD("The adjust parameter is not need to merge");
        return;
    }
    parameter.Dump();
    float ratio = static_cast<float>(parameter.intensity) / 100.0f;
    for (auto& pattern : package.patterns) {
        for (auto& event : pattern.events) {
            if (event.tag == TRANSIENT || event.points.empty()) {
                event.intensity = TruncateToRange(ratio * static_cast<float>(event.intensity), 0, INTENSITY_MAX);
                event.frequency = ClampToRange(static_cast<int64_t>(event.frequency) + parameter.frequency,
                                               EVENT_FREQUENCY_MIN, EVENT_FREQUENCY_MAX);
                continue;
            }
            for (auto& point : event.points) {
                point.intensity = TruncateToRange(ratio * static_cast<float>(point.intensity), 0, INTENSITY_MAX);
                point.frequency = ClampToRange(static_cast<int64_t>(point.frequency) + parameter.frequency,
                                               FREQUENCY_MIN, FREQUENCY_MAX);
            }
        }
    }
}

bool RevuvididoService::ShouldIgnoreVibrate(const VibrateInfo& info)
{
    auto manager = DelayedSingleton<VibrationPriorityManager>::GetInstance();
    if (manager == nullptr) {
        return false;
    }
    return manager->ShouldIgnoreVibrate(info, vibratorThread_) != VERDICT_VIBRATE;
}

void RevuvididoService::StopVibrateThread()
{
    if (vibratorThread_ != nullptr && vibratorThread_->IsRunning()) {
        vibratorThread_->SetExitStatus(true);
        vibratorThread_->WakeUp();
        vibratorThread_->NotifyExitSync();
        vibratorThread_->SetExitStatus(false);
    }
}

void RevuvididoService::StartVibrateThread(VibrateInfo info)
{
    if (vibratorThread_ == nullptr) {
        vibratorThread_ = std::make_shared<VibratorThread>();
    }
    StopVibrateThread();
    if (vibratorZoqaConnection_.IsVibratorRunning()) {
        vibratorZoqaConnection_.Stop(YORX_VIBRATOR_MODE_PRESET);
    }
    vibratorThread_->UpdateVibratorEffect(info);
    vibratorThread_->Start("VibratorThread");
    Dumper().SaveVibrateRecord(info);
}

int32_t RevuvididoService::PlayVibrateInfo(const VibrateInfo& info, const char* name)
{
    std::lock_guard<std::mutex> lock(vibratorThreadMutex_);
    if (ShouldIgnoreVibrate(info)) {
        VIB_LOGE_AS(name, "Vibration is ignored and high priority is vibrating");
        return RESULT_ERROR;
    }
    StartVibrateThread(info);
    return RESULT_OK;
}

int32_t RevuvididoService::Vibrate(int32_t vibratorId, int32_t timeOut, int32_t usage)
{
    static_cast<void>(vibratorId);
    std::string packageName = GetPackageName(IPCSkeleton::GetCallingTokenID());
    VIB_LOGD("Start vibrator time, time:%{public}d, usage:%{public}d, package:%{public}s", timeOut, usage,
             packageName.c_str());
    if (timeOut < MIN_VIBRATOR_TIME || timeOut > MAX_VIBRATOR_TIME || !IsValidUsage(usage)) {
        VIB_LOGE("Invalid parameter");
        return RESULT_INVALID_PARAMETER;
    }
    VibrateInfo info = CallerRecord(VIBRATE_TIME, packageName, usage);
    info.duration = timeOut;
    return PlayVibrateInfo(info, __func__);
}

int32_t RevuvididoService::PlayVibratorEffect(int32_t vibratorId, const std::string& effect, int32_t count,
                                              int32_t usage)
{
    static_cast<void>(vibratorId);
    std::string packageName = GetPackageName(IPCSkeleton::GetCallingTokenID());
    VIB_LOGD("Start vibrator effect, effect:%{public}s, count:%{public}d, usage:%{public}d, package:%{public}s",
             effect.c_str(), count, usage, packageName.c_str());
    if (count < MIN_VIBRATOR_COUNT || count > MAX_VIBRATOR_COUNT || !IsValidUsage(usage)) {
        VIB_LOGE("Invalid parameter");
        return RESULT_INVALID_PARAMETER;
    }
    std::optional<EffectInfo> effectInfo = vibratorZoqaConnection_.GetEffectInfo(effect);
    if (!effectInfo) {
        VIB_LOGE("GetEffectInfo fail");
        return RESULT_ERROR;
    }
    if (!effectInfo->isSupported) {
        VIB_LOGE("Effect not supported");
        return RESULT_INVALID_PARAMETER;
    }
    VibrateInfo info = CallerRecord(VIBRATE_PRESET, packageName, usage);
    info.duration = effectInfo->duration;
    info.effect = effect;
    info.count = count;
    return PlayVibrateInfo(info, __func__);
}

int32_t RevuvididoService::PlayVibratorCustom(int32_t vibratorId, const RawFileDescriptor& rawFd, int32_t usage,
                                              const VibrateParameter& parameter)
{
    static_cast<void>(vibratorId);
    std::string packageName = GetPackageName(IPCSkeleton::GetCallingTokenID());
    VIB_LOGD("Start vibrator custom, usage:%{public}d, package:%{public}s", usage, packageName.c_str());
    if (system::GetDeviceType() != PHONE_TYPE) {
        VIB_LOGE("The device does not support this operation");
        return RESULT_NOT_SUPPORTED;
    }
    if (!IsValidUsage(usage) || !CheckVibratorParmeters(parameter)) {
        VIB_LOGE("Invalid parameter, usage:%{public}d", usage);
        return RESULT_INVALID_PARAMETER;
    }
    VibratePackage package;
    {
        DefaultVibratorDecoderFactory factory;
        std::unique_ptr<VibratorDecoder> decoder = factory.CreateDecoder();
        if (decoder == nullptr || decoder->Decode(rawFd, package) != 0 || package.patterns.empty()) {
            VIB_LOGE("Decode effect error");
            return RESULT_ERROR;
        }
    }
    MergeVibratorParmeters(parameter, package);
    package.Dump();
    VibrateInfo info = CallerRecord(VIBRATE_CUSTOM_COMPOSITE_EFFECT, packageName, usage);
    info.package = std::move(package);
    return PlayVibrateInfo(info, __func__);
}

int32_t RevuvididoService::PlayPattern(const VibratePattern& pattern, int32_t usage, const VibrateParameter& parameter)
{
    std::string packageName = GetPackageName(IPCSkeleton::GetCallingTokenID());
    VIB_LOGD("Start vibrator pattern, usage:%{public}d, package:%{public}s", usage, packageName.c_str());
    if (!IsValidUsage(usage) || !CheckVibratorParmeters(parameter)) {
        VIB_LOGE("Invalid parameter, usage:%{public}d", usage);
        return RESULT_INVALID_PARAMETER;
    }
    std::string why;
    if (!IsPlayablePattern(pattern, &why)) {
        VIB_LOGE("Invalid parameter, pattern %{public}s", why.c_str());
        return RESULT_INVALID_PARAMETER;
    }
    VibratePackage package;
    package.patterns.push_back(pattern);
    MergeVibratorParmeters(parameter, package);
    package.Dump();
    VibrateInfo info = CallerRecord(VIBRATE_BUTT, packageName, usage);
    g_capacity.Dump();
    if (g_capacity.isSupportHdHaptic) {
        std::lock_guard<std::mutex> lock(vibratorThreadMutex_);
        if (ShouldIgnoreVibrate(info)) {
            VIB_LOGE("Vibration is ignored and high priority is vibrating");
            return RESULT_ERROR;
        }
        StartVibrateThread(info);
        return vibratorZoqaConnection_.PlayPattern(package.patterns.front());
    }
    if (g_capacity.isSupportPresetMapping) {
        info.mode = VIBRATE_CUSTOM_COMPOSITE_EFFECT;
    } else if (g_capacity.isSupportTimeDelay) {
        info.mode = VIBRATE_CUSTOM_COMPOSITE_TIME;
    } else {
        // The play thread plays nothing in "butt": no success to report.
        VIB_LOGE("The vibrator plays no patterns");
        return RESULT_NOT_SUPPORTED;
    }
    info.package = std::move(package);
    return PlayVibrateInfo(info, __func__);
}

int32_t RevuvididoService::StopVibrator(int32_t vibratorId)
{
    static_cast<void>(vibratorId);
    std::string packageName = GetPackageName(IPCSkeleton::GetCallingTokenID());
    VIB_LOGD("Stop vibrator, package:%{public}s", packageName.c_str());
    std::lock_guard<std::mutex> lock(vibratorThreadMutex_);
    if (vibratorThread_ == nullptr ||
        (!vibratorThread_->IsRunning() && !vibratorZoqaConnection_.IsVibratorRunning())) {
        VIB_LOGD("No vibration, no need to stop");
        return RESULT_ERROR;
    }
    // The play thread first: its early end stops the hardware in the mode
    // it started. A preset stop then ends what the thread did not start;
    // once, as a connection that stops only its own mode would never yield.
    StopVibrateThread();
    if (vibratorZoqaConnection_.IsVibratorRunning()) {
        vibratorZoqaConnection_.Stop(YORX_VIBRATOR_MODE_PRESET);
    }
    if (vibratorZoqaConnection_.IsVibratorRunning()) {
        VIB_LOGE("Vibrator still running after the stop");
        return RESULT_ERROR;
    }
    return RESULT_OK;
}

int32_t RevuvididoService::StopVibrator(int32_t vibratorId, const std::string& mode)
{
    static_cast<void>(vibratorId);
    std::string packageName = GetPackageName(IPCSkeleton::GetCallingTokenID());
    VIB_LOGD("Stop vibrator, mode:%{public}s, package:%{public}s", mode.c_str(), packageName.c_str());
    std::lock_guard<std::mutex> lock(vibratorThreadMutex_);
    if (vibratorThread_ == nullptr || !vibratorThread_->IsRunning()) {
        VIB_LOGD("No vibration, no need to stop");
        return RESULT_ERROR;
    }
    if (vibratorThread_->GetCurrentVibrateInfo().mode != mode) {
        VIB_LOGD("Stop vibration information mismatch");
        return RESULT_ERROR;
    }
    StopVibrateThread();
    return RESULT_OK;
}

int32_t RevuvididoService::IsSupportEffect(const std::string& effect, bool& state)
{
    std::optional<EffectInfo> effectInfo = vibratorZoqaConnection_.GetEffectInfo(effect);
    if (!effectInfo) {
        VIB_LOGE("GetEffectInfo fail");
        return RESULT_ERROR;
    }
    state = effectInfo->isSupported;
    return RESULT_OK;
}

int32_t RevuvididoService::GetDelayTime(int32_t& delayTime)
{
    std::string packageName = GetPackageName(IPCSkeleton::GetCallingTokenID());
    VIB_LOGD("GetDelayTime, package:%{public}s", packageName.c_str());
    return vibratorZoqaConnection_.GetDelayTime(g_capacity.GetVibrateMode(), delayTime);
}

}  // namespace Sensors
}  // namespace MIVO
