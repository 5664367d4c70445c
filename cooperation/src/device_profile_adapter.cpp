#include "device_profile_adapter.h"

#include <cjson/cJSON.h>

#include "coordination_util.h"
#include "devicestatus_define.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "DeviceProfileAdapter"};
constexpr const char* SERVICE_ID = "deviceStatus";
constexpr const char* SERVICE_TYPE = "deviceStatus";
constexpr const char* CHARACTERISTICS_NAME = "currentStatus";
constexpr size_t SHORT_ID_LENGTH = 6;

using namespace ::MIVO::DeviceProfile;

const char* Text(bool state)
{
    return state ? "true" : "false";
}

std::string ShortId(const std::string& networkId)
{
    return networkId.substr(0, SHORT_ID_LENGTH);
}

// The entry of this device with state as its characteristic; false when
// the JSON cannot be built.
bool BuildProfile(bool state, ServiceCharacteristicProfile& profile)
{
    profile.SetServiceId(SERVICE_ID);
    profile.SetServiceType(SERVICE_TYPE);
    cJSON* data = cJSON_CreateObject();
    if (data == nullptr) {
        return false;
    }
    cJSON_AddItemToObject(data, CHARACTERISTICS_NAME, cJSON_CreateNumber(state ? 1 : 0));
    char* text = cJSON_Print(data);
    cJSON_Delete(data);
    if (text == nullptr) {
        return false;
    }
    profile.SetCharacteristicProfileJson(text);
    cJSON_free(text);
    return true;
}

}  // namespace

DeviceProfileAdapter::DeviceProfileAdapter() : characteristicsName_(CHARACTERISTICS_NAME) {}

DeviceProfileAdapter::~DeviceProfileAdapter()
{
    std::lock_guard<std::mutex> guard(mutex_);
    profileEventCallbacks_.clear();
    callbacks_.clear();
}

int32_t DeviceProfileAdapter::UpdateCrossingSwitchState(bool state)
{
    FI_LOGI("Crossing switch state:%{public}s", Text(state));
    ServiceCharacteristicProfile profile;
    if (!BuildProfile(state, profile)) {
        FI_LOGE("CHKPR(%{public}s) is null, return value is %{public}d", "data", -1);
        return -1;
    }
    return DistributedDeviceProfileClient::GetInstance().PutDeviceProfile(profile);
}

int32_t DeviceProfileAdapter::UpdateCrossingSwitchState(bool state, const std::vector<std::string>& deviceIds)
{
    FI_LOGI("Crossing switch state:%{public}s, device size:%{public}d", Text(state),
            static_cast<int32_t>(deviceIds.size()));
    ServiceCharacteristicProfile profile;
    if (!BuildProfile(state, profile)) {
        FI_LOGE("CHKPR(%{public}s) is null, return value is %{public}d", "data", -1);
        return -1;
    }
    int32_t ret = DistributedDeviceProfileClient::GetInstance().PutDeviceProfile(profile);
    if (ret != 0) {
        FI_LOGE("Failed to put the device profile, ret:%{public}d", ret);
        return ret;
    }
    SyncOptions syncOptions;
    syncOptions.SetSyncMode(SyncMode::PUSH);
    for (const auto& deviceId : deviceIds) {
        syncOptions.AddDevice(deviceId);
        FI_LOGD("Add device success, networkId:%{public}s", ShortId(deviceId).c_str());
    }
    auto syncCallback = std::make_shared<ProfileEventCallbackImpl>();
    ret = DistributedDeviceProfileClient::GetInstance().SyncDeviceProfile(syncOptions, syncCallback);
    if (ret != 0) {
        FI_LOGE("Failed to synchronize the device profile");
    }
    return ret;
}

bool DeviceProfileAdapter::GetCrossingSwitchState(const std::string& deviceId)
{
    CALL_INFO_TRACE;
    ServiceCharacteristicProfile profile;
    DistributedDeviceProfileClient::GetInstance().GetDeviceProfile(deviceId, SERVICE_ID, profile);
    const std::string& text = profile.GetCharacteristicProfileJson();
    JsonParser parser(cJSON_ParseWithLength(text.data(), text.size()));
    if (!cJSON_IsObject(parser.json)) {
        FI_LOGE("The parser json is not an object");
        return false;
    }
    const cJSON* state = cJSON_GetObjectItemCaseSensitive(parser.json, characteristicsName_.c_str());
    if (!cJSON_IsNumber(state)) {
        FI_LOGE("The state is not a number type");
        return false;
    }
    return state->valueint != 0;
}

int32_t DeviceProfileAdapter::RegisterCrossingStateListener(const std::string& deviceId, DPCallback callback)
{
    if (!callback) {
        FI_LOGE("CHKPR(%{public}s) is null, return value is %{public}d", "callback", -1);
        return -1;
    }
    if (deviceId.empty()) {
        FI_LOGE("DeviceId is nullptr");
        return -1;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (callbacks_.find(deviceId) == callbacks_.end()) {
        callbacks_[deviceId] = std::move(callback);
        FI_LOGI("Register crossing state listener success, networkId:%{public}s", ShortId(deviceId).c_str());
        int32_t ret = RegisterProfileListener(deviceId);
        if (ret != 0) {
            FI_LOGE("Register profile listener failed");
        }
        return ret;
    }
    callbacks_[deviceId] = std::move(callback);
    FI_LOGW("Callback is updated");
    return 0;
}

int32_t DeviceProfileAdapter::RegisterProfileListener(const std::string& deviceId)
{
    CALL_INFO_TRACE;
    std::list<SubscribeInfo> subscribeInfos;
    SubscribeInfo changed;
    changed.profileEvent = ProfileEvent::EVENT_PROFILE_CHANGED;
    changed.extraInfo = {{"deviceId", deviceId}, {"serviceIds", {SERVICE_ID}}};
    subscribeInfos.push_back(std::move(changed));
    SubscribeInfo synced;
    synced.profileEvent = ProfileEvent::EVENT_SYNC_COMPLETED;
    subscribeInfos.push_back(std::move(synced));
    auto& callback = profileEventCallbacks_[deviceId];
    if (callback == nullptr) {
        callback = std::make_shared<ProfileEventCallbackImpl>();
    }
    std::list<ProfileEvent> failedEvents;
    return DistributedDeviceProfileClient::GetInstance().SubscribeProfileEvents(subscribeInfos, callback,
                                                                               failedEvents);
}

int32_t DeviceProfileAdapter::UnregisterCrossingStateListener(const std::string& deviceId)
{
    if (deviceId.empty()) {
        FI_LOGE("DeviceId is empty");
        return -1;
    }
    FI_LOGI("Unregister crossing state listener, networkId:%{public}s", ShortId(deviceId).c_str());
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = profileEventCallbacks_.find(deviceId);
    if (it != profileEventCallbacks_.end()) {
        std::list<ProfileEvent> profileEvents = {ProfileEvent::EVENT_PROFILE_CHANGED};
        std::list<ProfileEvent> failedEvents;
        DistributedDeviceProfileClient::GetInstance().UnsubscribeProfileEvents(profileEvents, it->second,
                                                                               failedEvents);
        profileEventCallbacks_.erase(it);
    }
    if (callbacks_.erase(deviceId) == 0) {
        FI_LOGW("This device has no callback");
    }
    return 0;
}

void DeviceProfileAdapter::OnProfileChanged(const std::string& deviceId)
{
    // The callback runs after the lock is released: the state machine holds
    // its own lock while it registers here.
    DPCallback callback;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = callbacks_.find(deviceId);
        if (it == callbacks_.end()) {
            FI_LOGW("The device has no callback");
            return;
        }
        callback = it->second;
    }
    bool state = GetCrossingSwitchState(deviceId);
    callback(deviceId, state);
    FI_LOGI("Crossing switch state:%{public}s", Text(state));
}

void DeviceProfileAdapter::ProfileEventCallbackImpl::OnSyncCompleted(const SyncResult& syncResults)
{
    for (const auto& result : syncResults) {
        FI_LOGD("Synchronized result:%{public}d", static_cast<int32_t>(result.second));
    }
}

void DeviceProfileAdapter::ProfileEventCallbackImpl::OnProfileChanged(
    const ProfileChangeNotification& changeNotification)
{
    CALL_INFO_TRACE;
    auto adapter = DProfileAdapter;
    CHKPV(adapter);
    adapter->OnProfileChanged(changeNotification.GetDeviceId());
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
