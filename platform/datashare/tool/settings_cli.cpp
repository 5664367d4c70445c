// settings_cli: the settings store by hand.
//   settings_cli put KEY VALUE | get KEY | del KEY   [--uri URI]
// put and del notify the change of URI + "&key=" + KEY, URI being the
// settings proxy URI unless --uri gives another. get prints the value.
#include <cstdio>
#include <string>
#include <vector>

#include "settings_store.h"

namespace {
constexpr const char* SETTINGS_PROXY_URI =
    "datashare:///com.mivo.settingsdata/entry/settingsdata/SETTINGSDATA?Proxy=true";

int Usage()
{
    fprintf(stderr, "usage: settings_cli [--uri URI] put KEY VALUE | get KEY | del KEY\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string uri = SETTINGS_PROXY_URI;
    if (args.size() >= 2 && args[0] == "--uri") {
        uri = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() < 2) {
        return Usage();
    }
    const std::string& command = args[0];
    const std::string& key = args[1];
    std::string keyUri = uri + "&key=" + key;
    if (command == "put" && args.size() == 3) {
        if (!MIVO::DataShare::PutSetting(key, args[2]) || !MIVO::DataShare::NotifyUriChange(keyUri)) {
            fprintf(stderr, "settings_cli: put %s failed\n", key.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "del" && args.size() == 2) {
        if (!MIVO::DataShare::DeleteSetting(key) || !MIVO::DataShare::NotifyUriChange(keyUri)) {
            fprintf(stderr, "settings_cli: del %s failed\n", key.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "get" && args.size() == 2) {
        auto value = MIVO::DataShare::GetSetting(key);
        if (!value) {
            fprintf(stderr, "settings_cli: %s not found\n", key.c_str());
            return 1;
        }
        printf("%s\n", value->c_str());
        return 0;
    }
    return Usage();
}
