#include "zoqa_light_connection.h"

#include <chrono>
#include <thread>

#include "revuvidido_log.h"
#include "zoqa/zoqa_object.h"

namespace MIVO {
namespace Sensors {
namespace {
using ZOQA::Light::V1_0::HdfLightEffect;
using ZOQA::Light::V1_0::HdfLightInfo;
using ZOQA::Light::V1_0::ILightInterface;

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "ZoqaLightConnection"};
constexpr int32_t GET_ZOQA_SERVICE_COUNT = 10;
constexpr auto WAIT_MS = std::chrono::milliseconds(100);

sptr<IRemoteObject> RemoteOf(const sptr<ILightInterface>& lightInterface)
{
    return ZOQA::ZoqaObjCast<ILightInterface>(lightInterface);
}
}  // namespace

ZoqaLightConnection::~ZoqaLightConnection()
{
    sptr<DeathRecipientTemplate<ZoqaLightConnection>> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        observer = zoqaDeathObserver_;
    }
    sptr<IRemoteObject> remote = RemoteOf(Interface());
    if (observer != nullptr && remote != nullptr) {
        remote->RemoveDeathRecipient(observer);
    }
}

sptr<ILightInterface> ZoqaLightConnection::Interface() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lightInterface_;
}

int32_t ZoqaLightConnection::ConnectZoqa()
{
    CALL_LOG_ENTER;
    for (int32_t retry = 1; retry <= GET_ZOQA_SERVICE_COUNT; ++retry) {
        sptr<ILightInterface> lightInterface = ILightInterface::Get(false);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(lightInterface_, lightInterface);
        }
        if (Interface() != nullptr) {
            RegisterZoqaDeathRecipient();
            return 0;
        }
        VIB_LOGW("Connect zoqa service failed, retry:%{public}d", retry);
        std::this_thread::sleep_for(WAIT_MS);
    }
    return LIGHT_INTERFACE_MISSING;
}

int32_t ZoqaLightConnection::GetLightList(std::vector<LightInfoIPC>& lightList) const
{
    CALL_LOG_ENTER;
    sptr<ILightInterface> lightInterface_ = Interface();
    CHKPR(lightInterface_, -1);
    std::vector<HdfLightInfo> lightInfos;
    int32_t ret = lightInterface_->GetLightInfo(lightInfos);
    if (ret != 0) {
        VIB_LOGE("Get light info failed");
        return ret;
    }
    for (const auto& info : lightInfos) {
        LightInfoIPC light;
        light.SetLightName(info.lightName);
        light.SetLightId(info.lightId);
        light.SetLightNumber(info.lightNumber);
        light.SetLightType(info.lightType);
        lightList.push_back(light);
    }
    return 0;
}

int32_t ZoqaLightConnection::TurnOn(int32_t lightId, const LightColor& color, const LightAnimationIPC& animation)
{
    CALL_LOG_ENTER;
    HdfLightEffect effect;
    effect.lightColor = color.singleColor;
    effect.flashEffect.flashMode = animation.GetMode();
    effect.flashEffect.onTime = animation.GetOnTime();
    effect.flashEffect.offTime = animation.GetOffTime();
    sptr<ILightInterface> lightInterface_ = Interface();
    CHKPR(lightInterface_, -1);
    int32_t ret = lightInterface_->TurnOnLight(lightId, effect);
    if (ret < 0) {
        VIB_LOGE("TurnOn failed");
        return ret;
    }
    return 0;
}

int32_t ZoqaLightConnection::TurnOff(int32_t lightId)
{
    CALL_LOG_ENTER;
    sptr<ILightInterface> lightInterface_ = Interface();
    CHKPR(lightInterface_, -1);
    int32_t ret = lightInterface_->TurnOffLight(lightId);
    if (ret < 0) {
        VIB_LOGE("TurnOff failed");
        return ret;
    }
    return 0;
}

int32_t ZoqaLightConnection::DestroyZoqaConnection()
{
    UnregisterZoqaDeathRecipient();
    return 0;
}

void ZoqaLightConnection::RegisterZoqaDeathRecipient()
{
    CALL_LOG_ENTER;
    sptr<ILightInterface> lightInterface = Interface();
    if (lightInterface == nullptr) {
        VIB_LOGE("Connect v1_0 zoqa failed");
        return;
    }
    sptr<DeathRecipientTemplate<ZoqaLightConnection>> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (zoqaDeathObserver_ == nullptr) {
            zoqaDeathObserver_ = new (std::nothrow) DeathRecipientTemplate<ZoqaLightConnection>(*this);
        }
        observer = zoqaDeathObserver_;
    }
    if (observer == nullptr) {
        VIB_LOGE("CHKPV(%{public}s) is null", "zoqaDeathObserver_");
        return;
    }
    sptr<IRemoteObject> remote = RemoteOf(lightInterface);
    if (remote != nullptr) {
        remote->AddDeathRecipient(observer);
    }
}

void ZoqaLightConnection::UnregisterZoqaDeathRecipient()
{
    CALL_LOG_ENTER;
    sptr<ILightInterface> lightInterface = Interface();
    sptr<DeathRecipientTemplate<ZoqaLightConnection>> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        observer = zoqaDeathObserver_;
    }
    if (lightInterface == nullptr || observer == nullptr) {
        VIB_LOGE("lightInterface_ or zoqaDeathObserver_ is nullptr");
        return;
    }
    sptr<IRemoteObject> remote = RemoteOf(lightInterface);
    if (remote != nullptr) {
        remote->RemoveDeathRecipient(observer);
    }
}

void ZoqaLightConnection::ProcessDeathObserver(const wptr<IRemoteObject>& object)
{
    CALL_LOG_ENTER;
    sptr<IRemoteObject> remote = object.promote();
    sptr<DeathRecipientTemplate<ZoqaLightConnection>> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        observer = zoqaDeathObserver_;
    }
    if (remote == nullptr || observer == nullptr) {
        VIB_LOGE("Invalid remote object or zoqaDeathObserver_ is null");
        return;
    }
    remote->RemoveDeathRecipient(observer);
    Reconnect();
}

void ZoqaLightConnection::Reconnect()
{
    if (ConnectZoqa() != 0) {
        VIB_LOGE("Connect zoqa failed");
    }
}

}  // namespace Sensors
}  // namespace MIVO
