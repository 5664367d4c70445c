#include "vibration_priority_manager.h"

#include <cctype>
#include <climits>
#include <thread>

#include "ipc_skeleton.h"
#include "iservice_registry.h"
#include "revuvidido_log.h"
#include "vibrator_zoqa_connection.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "VibrationPriorityManager"};
constexpr int32_t REVUVIDIDO_SA_ID = 3602;
const std::string SETTING_COLUMN_KEYWORD = "KEYWORD";
const std::string SETTING_COLUMN_VALUE = "VALUE";
const std::string SETTING_FEEDBACK_KEY = "physic_navi_haptic_feedback_enabled";
const std::string SETTING_RINGER_MODE_KEY = "ringer_mode";
const std::string SETTING_URI_PROXY = "datashare:///com.mivo.settingsdata/entry/settingsdata/SETTINGSDATA?Proxy=true";
const std::string SETTING_EXT_URI = "datashare:///com.mivo.settingsdata.DataAbility";
constexpr int32_t FEEDBACK_DEFAULT = 1;
constexpr int32_t RINGER_MODE_DEFAULT = 2;
constexpr int32_t NOT_READ = -1;
constexpr int32_t FEEDBACK_OFF = 0;
constexpr int32_t RINGER_MODE_SILENT = 0;
constexpr int32_t USAGE_UNKNOWN = 0;
constexpr int32_t USAGE_ALARM = 1;
constexpr int32_t USAGE_COMMUNICATION = 4;
constexpr int32_t USAGE_TOUCH = 5;
constexpr int32_t USAGE_SIMULATE_REALITY = 8;

bool IsRingerControlled(int32_t usage)
{
    return usage >= USAGE_ALARM && usage <= USAGE_COMMUNICATION;
}

bool IsFeedbackControlled(int32_t usage)
{
    return usage == USAGE_UNKNOWN || (usage >= USAGE_TOUCH && usage <= USAGE_SIMULATE_REALITY);
}
}  // namespace

int64_t ParseSettingLong(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated negatively so that INT64_MIN fits; saturates like strtol.
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        int digit = text[i] - '0';
        if (value < (INT64_MIN + digit) / 10) {
            return negative ? INT64_MIN : INT64_MAX;
        }
        value = value * 10 - digit;
    }
    if (negative) {
        return value;
    }
    return value == INT64_MIN ? INT64_MAX : -value;
}

int32_t ParseSettingInt(const std::string& text)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ParseSettingLong(text))));
}

void RevuVididoObserver::OnChange()
{
    // Held across the call: a function replaced (the manager going away)
    // is never running afterwards.
    std::lock_guard<std::mutex> lock(funcMutex_);
    if (updateFunc_ != nullptr) {
        updateFunc_();
    }
}

void RevuVididoObserver::SetUpdateFunc(const UpdateFunc& func)
{
    std::lock_guard<std::mutex> lock(funcMutex_);
    updateFunc_ = func;
}

VibrationPriorityManager::VibrationPriorityManager()
{
    Initialize();
    auto updateFunc = [this]() {
        const char* name = "operator()";
        int32_t feedback = feedback_.load();
        if (GetIntValue(SETTING_FEEDBACK_KEY, feedback) != 0) {
            VIB_LOGE_AS(name, "Get feedback failed");
        }
        feedback_.store(feedback);
        VIB_LOGI_AS(name, "feedback:%{public}d", feedback);
        int32_t ringerMode = ringerMode_.load();
        if (GetIntValue(SETTING_RINGER_MODE_KEY, ringerMode) != 0) {
            VIB_LOGE_AS(name, "Get ringerMode failed");
        }
        ringerMode_.store(ringerMode);
        VIB_LOGI_AS(name, "ringerMode:%{public}d", ringerMode);
    };
    sptr<RevuVididoObserver> observer = CreateObserver(updateFunc);
    if (observer == nullptr) {
        VIB_LOGE("observer is null");
        return;
    }
    observer_ = observer;
    if (RegisterObserver(observer_) != 0) {
        VIB_LOGE("RegisterObserver failed");
    }
}

VibrationPriorityManager::~VibrationPriorityManager()
{
    if (UnregisterObserver(observer_) != 0) {
        VIB_LOGE("UnregisterObserver failed");
    }
    if (observer_ != nullptr) {
        // The change thread may still hold the observer: its function must
        // not reach this manager any more.
        observer_->SetUpdateFunc(nullptr);
    }
    observer_ = nullptr;
    remoteObj_ = nullptr;
}

void VibrationPriorityManager::Initialize()
{
    sptr<ISystemAbilityManager> sm = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    if (sm == nullptr) {
        VIB_LOGE("sm cannot be nullptr");
        return;
    }
    remoteObj_ = sm->GetSystemAbility(REVUVIDIDO_SA_ID);
    if (remoteObj_ == nullptr) {
        VIB_LOGE("GetSystemAbility return nullptr");
    }
}

sptr<RevuVididoObserver> VibrationPriorityManager::CreateObserver(const RevuVididoObserver::UpdateFunc& func)
{
    sptr<RevuVididoObserver> observer = new (std::nothrow) RevuVididoObserver();
    if (observer == nullptr) {
        VIB_LOGE("observer is null");
        return observer;
    }
    observer->SetUpdateFunc(func);
    return observer;
}

Uri VibrationPriorityManager::AssembleUri(const std::string& key)
{
    return Uri(SETTING_URI_PROXY + "&key=" + key);
}

std::shared_ptr<DataShare::DataShareHelper> VibrationPriorityManager::CreateDataShareHelper()
{
    if (remoteObj_ == nullptr) {
        VIB_LOGE("remoteObj_ is nullptr");
        return nullptr;
    }
    auto helper = DataShare::DataShareHelper::Creator(remoteObj_, SETTING_URI_PROXY, SETTING_EXT_URI);
    if (helper == nullptr) {
        VIB_LOGW("helper is nullptr, uri proxy:%{public}s", SETTING_URI_PROXY.c_str());
        return nullptr;
    }
    return helper;
}

bool VibrationPriorityManager::ReleaseDataShareHelper(std::shared_ptr<DataShare::DataShareHelper>& helper)
{
    if (!helper->Release()) {
        VIB_LOGW("release helper fail");
        return false;
    }
    return true;
}

void VibrationPriorityManager::ExecRegisterCb(const sptr<RevuVididoObserver>& observer)
{
    if (observer == nullptr) {
        VIB_LOGE("observer is nullptr");
        return;
    }
    observer->OnChange();
}

int32_t VibrationPriorityManager::RegisterObserver(const sptr<RevuVididoObserver>& observer)
{
    if (observer == nullptr) {
        VIB_LOGE("observer is nullptr");
        return SETTINGS_ERR_NO_HELPER;
    }
    std::string callingIdentity = IPCSkeleton::ResetCallingIdentity();
    auto helper = CreateDataShareHelper();
    if (helper == nullptr) {
        IPCSkeleton::SetCallingIdentity(callingIdentity);
        return SETTINGS_ERR_NO_HELPER;
    }
    for (const std::string& key : {SETTING_FEEDBACK_KEY, SETTING_RINGER_MODE_KEY}) {
        Uri uri = AssembleUri(key);
        helper->RegisterObserver(uri, observer);
        helper->NotifyChange(uri);
    }
    try {
        // The thread holds its own reference to the observer.
        std::thread(VibrationPriorityManager::ExecRegisterCb, observer).detach();
    } catch (const std::system_error&) {
        // The next verdict's UpdateStatus fills the cache instead.
        VIB_LOGE("cannot start the first settings read");
    }
    ReleaseDataShareHelper(helper);
    IPCSkeleton::SetCallingIdentity(callingIdentity);
    VIB_LOGD("succeed to register observer of uri");
    return 0;
}

int32_t VibrationPriorityManager::UnregisterObserver(const sptr<RevuVididoObserver>& observer)
{
    if (observer == nullptr) {
        VIB_LOGE("observer is nullptr");
        return SETTINGS_ERR_NO_HELPER;
    }
    std::string callingIdentity = IPCSkeleton::ResetCallingIdentity();
    auto helper = CreateDataShareHelper();
    if (helper == nullptr) {
        IPCSkeleton::SetCallingIdentity(callingIdentity);
        return SETTINGS_ERR_NO_HELPER;
    }
    for (const std::string& key : {SETTING_FEEDBACK_KEY, SETTING_RINGER_MODE_KEY}) {
        helper->UnregisterObserver(AssembleUri(key), observer);
    }
    ReleaseDataShareHelper(helper);
    IPCSkeleton::SetCallingIdentity(callingIdentity);
    VIB_LOGD("succeed to unregister observer");
    return 0;
}

int32_t VibrationPriorityManager::GetStringValue(const std::string& key, std::string& value)
{
    std::string callingIdentity = IPCSkeleton::ResetCallingIdentity();
    auto helper = CreateDataShareHelper();
    if (helper == nullptr) {
        IPCSkeleton::SetCallingIdentity(callingIdentity);
        return SETTINGS_ERR_NO_HELPER;
    }
    std::vector<std::string> columns = {SETTING_COLUMN_VALUE};
    DataShare::DataSharePredicates predicates;
    predicates.EqualTo(SETTING_COLUMN_KEYWORD, key);
    Uri uri = AssembleUri(key);
    auto resultSet = helper->Query(uri, predicates, columns);
    ReleaseDataShareHelper(helper);
    if (resultSet == nullptr) {
        VIB_LOGE("resultSet is nullptr");
        IPCSkeleton::SetCallingIdentity(callingIdentity);
        return SETTINGS_ERR_NO_RESULT;
    }
    int32_t count = 0;
    resultSet->GetRowCount(count);
    if (count == 0) {
        VIB_LOGW("Not found value, key:%{public}s, count:%{public}d", key.c_str(), count);
        IPCSkeleton::SetCallingIdentity(callingIdentity);
        return SETTINGS_ERR_NOT_FOUND;
    }
    constexpr int32_t index = 0;
    resultSet->GoToRow(index);
    int32_t ret = resultSet->GetString(index, value);
    if (ret != 0) {
        VIB_LOGW("GetString failed, ret:%{public}d", ret);
        IPCSkeleton::SetCallingIdentity(callingIdentity);
        return -1;
    }
    resultSet->Close();
    IPCSkeleton::SetCallingIdentity(callingIdentity);
    return 0;
}

int32_t VibrationPriorityManager::GetIntValue(const std::string& key, int32_t& value)
{
    int64_t longValue = 0;
    int32_t ret = GetLongValue(key, longValue);
    if (ret != 0) {
        return ret;
    }
    value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(longValue)));
    return 0;
}

int32_t VibrationPriorityManager::GetLongValue(const std::string& key, int64_t& value)
{
    std::string text;
    int32_t ret = GetStringValue(key, text);
    if (ret != 0) {
        return ret;
    }
    value = ParseSettingLong(text);
    return 0;
}

void VibrationPriorityManager::UpdateStatus()
{
    if (feedback_.load() == NOT_READ) {
        int32_t feedback = 0;
        if (GetIntValue(SETTING_FEEDBACK_KEY, feedback) != 0) {
            feedback = FEEDBACK_DEFAULT;
            VIB_LOGE("Get feedback failed");
        }
        feedback_.store(feedback);
    }
    if (ringerMode_.load() == NOT_READ) {
        int32_t ringerMode = 0;
        if (GetIntValue(SETTING_RINGER_MODE_KEY, ringerMode) != 0) {
            ringerMode = RINGER_MODE_DEFAULT;
            VIB_LOGE("Get ringerMode failed");
        }
        ringerMode_.store(ringerMode);
    }
}

bool VibrationPriorityManager::IsCurrentVibrate(std::shared_ptr<VibratorThread> vibratorThread) const
{
    if (vibratorThread == nullptr) {
        return false;
    }
    return vibratorThread->IsRunning() || VibratorZoqaConnection::GetInstance().IsVibratorRunning();
}

bool VibrationPriorityManager::IsLoopVibrate(const VibrateInfo& vibrateInfo) const
{
    return vibrateInfo.mode == VIBRATE_PRESET && vibrateInfo.count > 1;
}

VibrateVerdict VibrationPriorityManager::ShouldIgnoreVibrate(const VibrateInfo& vibrateInfo,
                                                             VibrateInfo currentVibrateInfo) const
{
    if (currentVibrateInfo.usage == USAGE_ALARM) {
        VIB_LOGD("Vibration is ignored for alarm");
        return VERDICT_ALARM_RUNNING;
    }
    if (IsLoopVibrate(currentVibrateInfo)) {
        VIB_LOGD("Vibration is ignored for repeat");
        return VERDICT_LOOP_RUNNING;
    }
    if (currentVibrateInfo.usage != USAGE_UNKNOWN && vibrateInfo.usage == USAGE_UNKNOWN) {
        VIB_LOGD("Vibration is ignored, unknown has a low priority");
        return VERDICT_UNKNOWN_USAGE;
    }
    return VERDICT_VIBRATE;
}

VibrateVerdict VibrationPriorityManager::ShouldIgnoreVibrate(const VibrateInfo& vibrateInfo,
                                                             std::shared_ptr<VibratorThread> vibratorThread)
{
    if (vibratorThread == nullptr) {
        VIB_LOGD("There is no vibration, it can vibrate");
        return VERDICT_VIBRATE;
    }
    UpdateStatus();
    int32_t ringerMode = ringerMode_.load();
    if (IsRingerControlled(vibrateInfo.usage) && ringerMode == RINGER_MODE_SILENT) {
        VIB_LOGD("Vibration is ignored for ringer mode:%{public}d", ringerMode);
        return VERDICT_RINGER_SILENT;
    }
    int32_t feedback = feedback_.load();
    if (IsFeedbackControlled(vibrateInfo.usage) && feedback == FEEDBACK_OFF) {
        VIB_LOGD("Vibration is ignored for feedback:%{public}d", feedback);
        return VERDICT_FEEDBACK_OFF;
    }
    if (!IsCurrentVibrate(vibratorThread)) {
        VIB_LOGD("There is no vibration at the moment, it can vibrate");
        return VERDICT_VIBRATE;
    }
    if (IsLoopVibrate(vibrateInfo)) {
        VIB_LOGD("Can vibrate, loop priority is high");
        return VERDICT_VIBRATE;
    }
    return ShouldIgnoreVibrate(vibrateInfo, vibratorThread->GetCurrentVibrateInfo());
}

}  // namespace Sensors
}  // namespace MIVO
