// Configuration bytes of the script-runtime plug-in, up to the point where a
// session would connect or make a file.
#include <cstddef>
#include <cstdint>

#include "lumots_plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LumoTSConfig config;
    if (!LumoTSPlugin::ParseConfig(data, static_cast<uint32_t>(size), config)) {
        return 0;
    }
    (void)LumoTSConfig_HeapType_IsValid(config.type());
    (void)LumoTSConfig_HeapType_Name(config.type());
    (void)config.SerializeAsString();
    return 0;
}
