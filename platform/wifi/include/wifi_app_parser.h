// Stand-in for the Wi-Fi toolkit's application parser: the low-latency
// applications are the bundle names listed, one per line, in the file named
// by MIVO_WIFI_LOW_LATENCY_FILE (read on every call; no file, no such
// application).
#ifndef MIVO_PLATFORM_WIFI_APP_PARSER_H
#define MIVO_PLATFORM_WIFI_APP_PARSER_H

#include <string>

namespace MIVO {
namespace Wifi {

class AppParser {
public:
    static AppParser& GetInstance();
    bool IsLowLatencyApp(const std::string& bundleName) const;
};

}  // namespace Wifi
}  // namespace MIVO

#endif
