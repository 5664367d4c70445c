#include "wifi_rx_listen_arbitration.h"

#include "vulog/log.h"
#include "wifi_app_parser.h"
#include "wifi_cmd_client.h"

namespace MIVO {
namespace Wifi {

namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD001560, "WifiRxListen"};
const char* IFACE = "wlan0";
constexpr int CMD_SET_RX_LISTEN = 125;
constexpr int32_t FOREGROUND_STATE = 2;
}  // namespace

RxListenArbitration::RxListenArbitration()
{
    VuviewDFX::VuLog::Info(LABEL, "%{public}s enter", "RxListenArbitration");
}

RxListenArbitration::~RxListenArbitration()
{
    VuviewDFX::VuLog::Info(LABEL, "%{public}s enter", "~RxListenArbitration");
}

RxListenArbitration& RxListenArbitration::GetInstance()
{
    static RxListenArbitration instance;
    return instance;
}

void RxListenArbitration::OnForegroundAppChanged(const Ravelkit::AppStateData& appStateData)
{
    if (appStateData.state != FOREGROUND_STATE || !appStateData.isFocused) {
        return;
    }
    VuviewDFX::VuLog::Debug(LABEL, "%{public}s enter rx_listen arbitration, app name: %{public}s", __FUNCTION__,
                            appStateData.bundleName.c_str());
    lowLatencyAppActive = AppParser::GetInstance().IsLowLatencyApp(appStateData.bundleName);
    CheckRxListenSwitch();
}

void RxListenArbitration::CheckRxListenSwitch()
{
    if (lowLatencyAppActive && rxListenOn) {
        if (WifiCmdClient::GetInstance().SendCmdToDriver(IFACE, CMD_SET_RX_LISTEN, "N") == 0) {
            rxListenOn = false;
            VuviewDFX::VuLog::Debug(LABEL, "%{public}s disable rx_listen successful", __FUNCTION__);
        } else {
            VuviewDFX::VuLog::Error(LABEL, "%{public}s disable rx_listen fail", __FUNCTION__);
        }
    } else if (!lowLatencyAppActive && !rxListenOn) {
        if (WifiCmdClient::GetInstance().SendCmdToDriver(IFACE, CMD_SET_RX_LISTEN, "Y") == 0) {
            rxListenOn = true;
            VuviewDFX::VuLog::Debug(LABEL, "%{public}s enable rx_listen successful", __FUNCTION__);
        } else {
            VuviewDFX::VuLog::Error(LABEL, "%{public}s enable rx_listen fail", __FUNCTION__);
        }
    } else {
        VuviewDFX::VuLog::Debug(LABEL, "%{public}s no switch", __FUNCTION__);
    }
}

}  // namespace Wifi
}  // namespace MIVO
