// Configuration bytes of the eBPF plug-in: parse and the checks made before
// any side effect (no tracer is run, no file is made).
#include <cstddef>
#include <cstdint>

#include "vuebpf_plugin.h"
#include "vuebpf_plugin_config.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VuebpfConfig config;
    if (!config.ParseFromArray(data, static_cast<int>(size))) {
        return 0;
    }
    (void)OutFileFits(config.outfile_name());
    auto words = SplitCommandLine(config.cmd_line());
    if (!words.empty()) {
        (void)IsTracerWord(words[0]);
    }
    (void)config.SerializeAsString();
    return 0;
}
