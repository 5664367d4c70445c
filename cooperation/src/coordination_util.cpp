#include "coordination_util.h"

#include "devicestatus_define.h"
#include "node_info.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace COORDINATION {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "CoordinationUtil"};
constexpr const char* PKG_NAME = "mivo.kovra.crossglide";
constexpr size_t SHORT_ID_LENGTH = 6;

}  // namespace

std::string GetLocalNetworkId()
{
    CALL_DEBUG_ENTER;
    NodeBasicInfo localNode{};
    int32_t ret = GetLocalNodeDeviceInfo(PKG_NAME, &localNode);
    if (ret != 0) {
        FI_LOGE("Get local node device info, ret:%{public}d", ret);
        return {};
    }
    std::string networkId(localNode.networkId);
    FI_LOGD("Get local node device info, networkId:%{public}s", networkId.substr(0, SHORT_ID_LENGTH).c_str());
    return networkId;
}

}  // namespace COORDINATION
}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
