/*
 * Tries the hardware light first and falls back to the simulated one when connecting or listing
 * fails. Turning on or off and disconnecting take the chosen implementation through
 * Implementation() and turn its failure into this layer's own error code. ConnectZoqa has to run
 * first: until then those calls return -1 and the list is empty.
 */
#include "light_zoqa_connection.h"

#include "compatible_light_connection.h"
#include "revuvidido_log.h"
#include "zoqa_light_connection.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "LightZoqaConnection"};
}  // namespace

std::shared_ptr<ILightZoqaConnection> LightZoqaConnection::Implementation() const
{
    // The copied reference lets the caller work without mutex_ and keeps the object alive if a
    // reconnect replaces it meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    return iLightZoqaConnection_;
}

int32_t LightZoqaConnection::ConnectZoqa()
{
    std::shared_ptr<ILightZoqaConnection> zoqa = std::make_shared<ZoqaLightConnection>();
    // Hardware that connects but cannot list its lights also returns nonzero here, so it too gives
    // way to the simulated light.
    if (ConnectZoqaService(zoqa) == 0) {
        VIB_LOGI("Connect light zoqa success");
        return 0;
    }
    return ConnectZoqaService(std::make_shared<CompatibleLightConnection>());
}

int32_t LightZoqaConnection::ConnectZoqaService(const std::shared_ptr<ILightZoqaConnection>& iLightZoqaConnection_)
{
    CHKPR(iLightZoqaConnection_, -1);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The parameter hides the member of the same name, hence this->. The candidate is stored
        // before it connects, so it stays in place even when connecting fails.
        this->iLightZoqaConnection_ = iLightZoqaConnection_;
    }
    if (iLightZoqaConnection_->ConnectZoqa() != 0) {
        VIB_LOGE("Connect zoqa service failed");
        return LIGHT_ZOQA_CONNECT_ERR;
    }
    // Filled afresh: the implementations append, and a restart connects
    // again.
    std::vector<LightInfoIPC> lights;
    int32_t ret = iLightZoqaConnection_->GetLightList(lights);
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored whatever ret is; after a failed hardware listing the fallback's own list overwrites
    // it.
    lightInfoList_ = std::move(lights);
    return ret;
}

int32_t LightZoqaConnection::GetLightList(std::vector<LightInfoIPC>& lightList) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    lightList = lightInfoList_;
    return 0;
}

int32_t LightZoqaConnection::TurnOn(int32_t lightId, const LightColor& color, const LightAnimationIPC& animation)
{
    auto iLightZoqaConnection_ = Implementation();
    CHKPR(iLightZoqaConnection_, -1);
    if (iLightZoqaConnection_->TurnOn(lightId, color, animation) != 0) {
        VIB_LOGE("TurnOn failed");
        return LIGHT_ON_ERR;
    }
    return 0;
}

int32_t LightZoqaConnection::TurnOff(int32_t lightId)
{
    auto iLightZoqaConnection_ = Implementation();
    CHKPR(iLightZoqaConnection_, -1);
    if (iLightZoqaConnection_->TurnOff(lightId) != 0) {
        VIB_LOGE("TurnOff failed");
        return LIGHT_OFF_ERR;
    }
    return 0;
}

int32_t LightZoqaConnection::DestroyZoqaConnection()
{
    auto iLightZoqaConnection_ = Implementation();
    CHKPR(iLightZoqaConnection_, -1);
    if (iLightZoqaConnection_->DestroyZoqaConnection() != 0) {
        VIB_LOGE("DestroyZoqaConnection failed");
        return LIGHT_ZOQA_CONNECT_ERR;
    }
    return 0;
}

}  // namespace Sensors
}  // namespace MIVO
