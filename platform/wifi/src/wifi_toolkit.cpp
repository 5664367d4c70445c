#include <cstdlib>
#include <fstream>
#include <string>

#include "call_journal.h"
#include "wifi_app_parser.h"
#include "wifi_cmd_client.h"

namespace MIVO {
namespace Wifi {

AppParser& AppParser::GetInstance()
{
    static AppParser parser;
    return parser;
}

bool AppParser::IsLowLatencyApp(const std::string& bundleName) const
{
    const char* path = getenv("MIVO_WIFI_LOW_LATENCY_FILE");
    if (path == nullptr) {
        return false;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line == bundleName) {
            return true;
        }
    }
    return false;
}

WifiCmdClient& WifiCmdClient::GetInstance()
{
    static WifiCmdClient client;
    return client;
}

int WifiCmdClient::SendCmdToDriver(const std::string& ifName, int commandId, const std::string& param) const
{
    int result = CallJournal::IntValue("wifi.cmd_result", 0);
    CallJournal::Record("wifi", "SendCmdToDriver " + ifName + " " + std::to_string(commandId) + " " + param + " -> " +
                                    std::to_string(result));
    return result;
}

}  // namespace Wifi
}  // namespace MIVO
