// Stand-in for the Wi-Fi toolkit's driver command channel, a recording fake
// (platform/call_journal): every command is journalled as
// "wifi SendCmdToDriver IFACE ID PARAM -> RESULT"; script key
// wifi.cmd_result (0) gives the result.
#ifndef MIVO_PLATFORM_WIFI_CMD_CLIENT_H
#define MIVO_PLATFORM_WIFI_CMD_CLIENT_H

#include <string>

namespace MIVO {
namespace Wifi {

class WifiCmdClient {
public:
    static WifiCmdClient& GetInstance();
    // 0 when the driver took the command.
    int SendCmdToDriver(const std::string& ifName, int commandId, const std::string& param) const;
};

}  // namespace Wifi
}  // namespace MIVO

#endif
