#include "vibrator_zoqa_connection.h"

#include "compatible_connection.h"
#include "revuvidido_log.h"
#include "vutrace/vutrace_meter.h"
#include "zoqa_connection.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "VibratorZoqaConnection"};
constexpr uint64_t SENSORS_TRACE_LABEL = 0x80000000000ULL;

// A trace section around one forwarded call.
class TraceSection {
public:
    explicit TraceSection(const char* name) { StartTrace(SENSORS_TRACE_LABEL, name, -1); }
    ~TraceSection() { FinishTrace(SENSORS_TRACE_LABEL); }
    TraceSection(const TraceSection&) = delete;
    TraceSection& operator=(const TraceSection&) = delete;
};
}  // namespace

std::shared_ptr<IVibratorZoqaConnection> VibratorZoqaConnection::Implementation()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return iVibratorZoqaConnection_;
}

void VibratorZoqaConnection::Replace(std::shared_ptr<IVibratorZoqaConnection> implementation)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(iVibratorZoqaConnection_, implementation);
    }
    // The previous one goes here, outside the lock, once its last caller
    // has returned.
}

int32_t VibratorZoqaConnection::ConnectZoqa()
{
    auto zoqa = std::make_shared<ZoqaConnection>();
    Replace(zoqa);
    if (zoqa->ConnectZoqa() == 0) {
        return 0;
    }
    VIB_LOGE("Zoqa direct failed");
    auto compatible = std::make_shared<CompatibleConnection>();
    Replace(compatible);
    if (compatible->ConnectZoqa() != 0) {
        VIB_LOGE("Zoqa connection failed");
        return VIBRATOR_ZOQA_CONNECT_ERR;
    }
    return 0;
}

int32_t VibratorZoqaConnection::StartOnce(uint32_t duration)
{
    auto iVibratorZoqaConnection_ = Implementation();
    CHKPR(iVibratorZoqaConnection_, VIBRATOR_ZOQA_CONNECT_ERR);
    TraceSection trace("StartOnce");
    if (iVibratorZoqaConnection_->StartOnce(duration) != 0) {
        VIB_LOGE("StartOnce failed");
        return VIBRATOR_ON_ERR;
    }
    return 0;
}

int32_t VibratorZoqaConnection::Start(const std::string& effectType)
{
    auto iVibratorZoqaConnection_ = Implementation();
    CHKPR(iVibratorZoqaConnection_, VIBRATOR_ZOQA_CONNECT_ERR);
    TraceSection trace("Start");
    if (iVibratorZoqaConnection_->Start(effectType) != 0) {
        VIB_LOGE("Start failed");
        return VIBRATOR_ON_ERR;
    }
    return 0;
}

int32_t VibratorZoqaConnection::EnableCompositeEffect(const YorxCompositeEffect& vibratorCompositeEffect)
{
    auto iVibratorZoqaConnection_ = Implementation();
    CHKPR(iVibratorZoqaConnection_, VIBRATOR_ZOQA_CONNECT_ERR);
    TraceSection trace("EnableCompositeEffect");
    if (iVibratorZoqaConnection_->EnableCompositeEffect(vibratorCompositeEffect) != 0) {
        VIB_LOGE("EnableCompositeEffect failed");
        return VIBRATOR_ON_ERR;
    }
    return 0;
}

bool VibratorZoqaConnection::IsVibratorRunning()
{
    auto iVibratorZoqaConnection_ = Implementation();
    CHKPR(iVibratorZoqaConnection_, false);
    return iVibratorZoqaConnection_->IsVibratorRunning();
}

std::optional<EffectInfo> VibratorZoqaConnection::GetEffectInfo(const std::string& effect)
{
    auto implementation = Implementation();
    if (implementation == nullptr) {
        VIB_LOGE("Connect zoqa failed");
        return std::nullopt;
    }
    TraceSection trace("GetEffectInfo");
    return implementation->GetEffectInfo(effect);
}

int32_t VibratorZoqaConnection::Stop(YorxVibratorMode mode)
{
    auto iVibratorZoqaConnection_ = Implementation();
    CHKPR(iVibratorZoqaConnection_, VIBRATOR_ZOQA_CONNECT_ERR);
    TraceSection trace("Stop");
    if (iVibratorZoqaConnection_->Stop(mode) != 0) {
        VIB_LOGE("Stop failed");
        return VIBRATOR_OFF_ERR;
    }
    return 0;
}

int32_t VibratorZoqaConnection::DestroyZoqaConnection()
{
    auto iVibratorZoqaConnection_ = Implementation();
    CHKPR(iVibratorZoqaConnection_, VIBRATOR_ZOQA_CONNECT_ERR);
    if (iVibratorZoqaConnection_->DestroyZoqaConnection() != 0) {
        VIB_LOGE("DestroyZoqaConnection failed");
        return VIBRATOR_ZOQA_CONNECT_ERR;
    }
    return 0;
}

int32_t VibratorZoqaConnection::GetDelayTime(int32_t mode, int32_t& delayTime)
{
    auto iVibratorZoqaConnection_ = Implementation();
    CHKPR(iVibratorZoqaConnection_, VIBRATOR_ZOQA_CONNECT_ERR);
    return iVibratorZoqaConnection_->GetDelayTime(mode, delayTime);
}

int32_t VibratorZoqaConnection::GetVibratorCapacity(VibratorCapacity& capacity)
{
    auto iVibratorZoqaConnection_ = Implementation();
    CHKPR(iVibratorZoqaConnection_, VIBRATOR_ZOQA_CONNECT_ERR);
    return iVibratorZoqaConnection_->GetVibratorCapacity(capacity);
}

int32_t VibratorZoqaConnection::PlayPattern(const VibratePattern& pattern)
{
    auto iVibratorZoqaConnection_ = Implementation();
    CHKPR(iVibratorZoqaConnection_, VIBRATOR_ZOQA_CONNECT_ERR);
    return iVibratorZoqaConnection_->PlayPattern(pattern);
}

}  // namespace Sensors
}  // namespace MIVO
