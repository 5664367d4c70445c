#include "zoqa_connection.h"

#include <chrono>
#include <thread>

#include "revuvidido_log.h"
#include "vusysevent/vusysevent.h"
#include "zoqa/zoqa_object.h"

namespace MIVO {
namespace Sensors {
namespace {
using ZOQA::Vibrator::V1_2::HapticCapacity;
using ZOQA::Vibrator::V1_2::HapticPaket;
using ZOQA::Vibrator::V1_2::IVibratorInterface;

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "ZoqaConnection"};
constexpr int32_t GET_ZOQA_SERVICE_COUNT = 10;
constexpr auto WAIT_MS = std::chrono::milliseconds(100);

void WriteFault(const std::string& operation, int32_t errorCode)
{
    VuviewDFX::VuSysEvent::Write("REVUVIDIDO", "VIBRATOR_YORX_SERVICE_EXCEPTION", VuviewDFX::VuSysEvent::FAULT,
                                 "PKG_NAME", operation, "ERROR_CODE", errorCode);
}

sptr<IRemoteObject> RemoteOf(const sptr<IVibratorInterface>& vibratorInterface)
{
    return ZOQA::ZoqaObjCast<IVibratorInterface>(vibratorInterface);
}
}  // namespace

ZoqaConnection::~ZoqaConnection()
{
    sptr<DeathRecipientTemplate<ZoqaConnection>> observer = Observer();
    sptr<IRemoteObject> remote = RemoteOf(Interface());
    if (observer != nullptr && remote != nullptr) {
        remote->RemoveDeathRecipient(observer);
    }
}

sptr<IVibratorInterface> ZoqaConnection::Interface()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return vibratorInterface_;
}

void ZoqaConnection::SetInterface(sptr<IVibratorInterface> vibratorInterface)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(vibratorInterface_, vibratorInterface);
}

sptr<DeathRecipientTemplate<ZoqaConnection>> ZoqaConnection::Observer()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return zoqaDeathObserver_;
}

int32_t ZoqaConnection::ConnectZoqa()
{
    CALL_LOG_ENTER;
    for (int32_t retry = 1; retry <= GET_ZOQA_SERVICE_COUNT; ++retry) {
        sptr<IVibratorInterface> vibratorInterface = IVibratorInterface::Get(false);
        SetInterface(vibratorInterface);
        if (vibratorInterface != nullptr) {
            RegisterZoqaDeathRecipient();
            return 0;
        }
        VIB_LOGW("Connect zoqa service failed, retry:%{public}d", retry);
        std::this_thread::sleep_for(WAIT_MS);
    }
    WriteFault("ConnectZoqa", VIBRATOR_ZOQA_CONNECT_ERR);
    VIB_LOGE("Vibrator interface initialization failed");
    return VIBRATOR_INTERFACE_MISSING;
}

int32_t ZoqaConnection::StartOnce(uint32_t duration)
{
    sptr<IVibratorInterface> vibratorInterface_ = Interface();
    CHKPR(vibratorInterface_, VIBRATOR_INTERFACE_MISSING);
    int32_t ret = vibratorInterface_->StartOnce(duration);
    if (ret < 0) {
        WriteFault("StartOnce", ret);
        VIB_LOGE("StartOnce failed");
        return ret;
    }
    return 0;
}

int32_t ZoqaConnection::Start(const std::string& effectType)
{
    VIB_LOGD("Time delay measurement:end time");
    if (effectType.empty()) {
        VIB_LOGE("effectType is null");
        return VIBRATOR_ON_ERR;
    }
    sptr<IVibratorInterface> vibratorInterface_ = Interface();
    CHKPR(vibratorInterface_, VIBRATOR_INTERFACE_MISSING);
    int32_t ret = vibratorInterface_->Start(effectType);
    if (ret < 0) {
        WriteFault("Start", ret);
        VIB_LOGE("Start failed");
        return ret;
    }
    return 0;
}

int32_t ZoqaConnection::EnableCompositeEffect(const YorxCompositeEffect& vibratorCompositeEffect)
{
    VIB_LOGD("Time delay measurement:end time");
    if (vibratorCompositeEffect.compositeEffects.empty()) {
        VIB_LOGE("compositeEffects is empty");
        return VIBRATOR_ON_ERR;
    }
    sptr<IVibratorInterface> vibratorInterface_ = Interface();
    CHKPR(vibratorInterface_, VIBRATOR_INTERFACE_MISSING);
    int32_t ret = vibratorInterface_->EnableCompositeEffect(vibratorCompositeEffect);
    if (ret < 0) {
        WriteFault("EnableCompositeEffect", ret);
        VIB_LOGE("EnableCompositeEffect failed");
        return ret;
    }
    return 0;
}

bool ZoqaConnection::IsVibratorRunning()
{
    sptr<IVibratorInterface> vibratorInterface_ = Interface();
    CHKPR(vibratorInterface_, false);
    bool state = false;
    static_cast<void>(vibratorInterface_->IsVibratorRunning(state));
    return state;
}

std::optional<EffectInfo> ZoqaConnection::GetEffectInfo(const std::string& effect)
{
    sptr<IVibratorInterface> vibratorInterface = Interface();
    if (vibratorInterface == nullptr) {
        VIB_LOGE("Connect v1_1 zoqa failed");
        return std::nullopt;
    }
    EffectInfo effectInfo;
    int32_t ret = vibratorInterface->GetEffectInfo(effect, effectInfo);
    if (ret < 0) {
        WriteFault("GetEffectInfo", ret);
        VIB_LOGE("GetEffectInfo failed");
        return std::nullopt;
    }
    return effectInfo;
}

int32_t ZoqaConnection::Stop(YorxVibratorMode mode)
{
    sptr<IVibratorInterface> vibratorInterface_ = Interface();
    CHKPR(vibratorInterface_, VIBRATOR_INTERFACE_MISSING);
    int32_t ret = vibratorInterface_->Stop(mode);
    if (ret < 0) {
        WriteFault("Stop", ret);
        VIB_LOGE("Stop failed");
        return ret;
    }
    return 0;
}

int32_t ZoqaConnection::DestroyZoqaConnection()
{
    UnregisterZoqaDeathRecipient();
    return 0;
}

int32_t ZoqaConnection::GetDelayTime(int32_t mode, int32_t& delayTime)
{
    sptr<IVibratorInterface> vibratorInterface_ = Interface();
    CHKPR(vibratorInterface_, VIBRATOR_INTERFACE_MISSING);
    int32_t ret = vibratorInterface_->GetHapticStartUpTime(mode, delayTime);
    if (ret < 0) {
        WriteFault("GetDelayTime", ret);
        VIB_LOGE("GetDelayTime failed");
        return ret;
    }
    return 0;
}

int32_t ZoqaConnection::GetVibratorCapacity(VibratorCapacity& capacity)
{
    sptr<IVibratorInterface> vibratorInterface_ = Interface();
    CHKPR(vibratorInterface_, VIBRATOR_INTERFACE_MISSING);
    HapticCapacity hapticCapacity;
    int32_t ret = vibratorInterface_->GetHapticCapacity(hapticCapacity);
    if (ret < 0) {
        WriteFault("GetVibratorCapacity", ret);
        VIB_LOGE("GetVibratorCapacity failed");
        return ret;
    }
    capacity.isSupportHdHaptic = hapticCapacity.isSupportHdHaptic;
    capacity.isSupportPresetMapping = hapticCapacity.isSupportPresetMapping;
    capacity.isSupportTimeDelay = hapticCapacity.isSupportTimeDelay;
    capacity.Dump();
    return 0;
}

HapticPaket ZoqaConnection::ToHapticPacket(const VibratePattern& pattern)
{
    HapticPaket packet;
    packet.time = pattern.startTime;
    packet.eventNum = static_cast<int32_t>(pattern.events.size());
    for (const auto& event : pattern.events) {
        ZOQA::Vibrator::V1_2::HapticEvent hapticEvent;
        hapticEvent.type = event.tag;
        hapticEvent.time = event.time;
        hapticEvent.duration = event.duration;
        hapticEvent.intensity = event.intensity;
        hapticEvent.frequency = event.frequency;
        hapticEvent.index = event.index;
        hapticEvent.pointNum = static_cast<int32_t>(event.points.size());
        for (const auto& point : event.points) {
            hapticEvent.points.push_back({point.time, point.intensity, point.frequency, 0});
        }
        packet.events.push_back(std::move(hapticEvent));
    }
    return packet;
}

int32_t ZoqaConnection::PlayPattern(const VibratePattern& pattern)
{
    sptr<IVibratorInterface> vibratorInterface_ = Interface();
    CHKPR(vibratorInterface_, VIBRATOR_INTERFACE_MISSING);
    int32_t ret = vibratorInterface_->PlayHapticPattern(ToHapticPacket(pattern));
    if (ret < 0) {
        WriteFault("PlayHapticPattern", ret);
        VIB_LOGE("PlayHapticPattern failed");
        return ret;
    }
    return 0;
}

void ZoqaConnection::RegisterZoqaDeathRecipient()
{
    CALL_LOG_ENTER;
    sptr<IVibratorInterface> vibratorInterface = Interface();
    if (vibratorInterface == nullptr) {
        VIB_LOGE("Connect v1_1 zoqa failed");
        return;
    }
    sptr<DeathRecipientTemplate<ZoqaConnection>> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (zoqaDeathObserver_ == nullptr) {
            zoqaDeathObserver_ = new (std::nothrow) DeathRecipientTemplate<ZoqaConnection>(*this);
        }
        observer = zoqaDeathObserver_;
    }
    if (observer == nullptr) {
        VIB_LOGE("CHKPV(%{public}s) is null", "zoqaDeathObserver_");
        return;
    }
    sptr<IRemoteObject> remote = RemoteOf(vibratorInterface);
    if (remote != nullptr) {
        remote->AddDeathRecipient(observer);
    }
}

void ZoqaConnection::UnregisterZoqaDeathRecipient()
{
    CALL_LOG_ENTER;
    sptr<IVibratorInterface> vibratorInterface = Interface();
    sptr<DeathRecipientTemplate<ZoqaConnection>> observer = Observer();
    if (vibratorInterface == nullptr || observer == nullptr) {
        VIB_LOGE("vibratorInterface_ or zoqaDeathObserver_ is null");
        return;
    }
    sptr<IRemoteObject> remote = RemoteOf(vibratorInterface);
    if (remote != nullptr) {
        remote->RemoveDeathRecipient(observer);
    }
}

void ZoqaConnection::ProcessDeathObserver(const wptr<IRemoteObject>& object)
{
    CALL_LOG_ENTER;
    sptr<IRemoteObject> remote = object.promote();
    sptr<DeathRecipientTemplate<ZoqaConnection>> observer = Observer();
    if (remote == nullptr || observer == nullptr) {
        VIB_LOGE("Invalid remote object or zoqaDeathObserver_ is null");
        return;
    }
    remote->RemoveDeathRecipient(observer);
    Reconnect();
}

void ZoqaConnection::Reconnect()
{
    int32_t ret = ConnectZoqa();
    if (ret != 0) {
        WriteFault("Reconnect", ret);
        VIB_LOGE("Connect zoqa fail");
    }
}

}  // namespace Sensors
}  // namespace MIVO
