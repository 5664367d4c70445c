// Arbitrary characteristic texts in a peer's profile entry, read back as
// its crossing-switch state: never a crash, and on only for an object with
// a nonzero number under "currentStatus".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "device_profile_adapter.h"
#include "mivo_testing/temp_dir.h"

using namespace MIVO::Kovra::DeviceStatus;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Removed at exit.
    static const MIVO::testing::TempDir scratch("coop_crossing_state_fuzz");
    static const std::string dir = [] {
        setenv("MIVO_DEVICE_PROFILE_DIR", scratch.path().c_str(), 1);
        return scratch.path();
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::json entry = {{"serviceId", "deviceStatus"}, {"characteristicProfile", text}};
    {
        std::ofstream out(dir + "/FUZZPEER@deviceStatus.json", std::ios::trunc);
        out << entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    bool state = DProfileAdapter->GetCrossingSwitchState("FUZZPEER");
    if (state && text.find("currentStatus") == std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
