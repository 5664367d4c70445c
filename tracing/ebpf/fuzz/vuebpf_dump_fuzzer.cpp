// Dump mode on arbitrary ring-buffer samples.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bpf_controller.h"

// Hands the input to DumpEvent as one sample, with a new controller per run so controller state
// does not carry over.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    BPFConfig config;
    config.dumpEvents_ = 2;
    static std::unique_ptr<BPFController> controller;
    controller = BPFController::MakeForTest(config);
    // An exact-size copy, so reading past the sample leaves its buffer.
    std::vector<uint8_t> copy(data, data + size);
    (void)BPFController::DumpEvent(controller.get(), copy.empty() ? nullptr : copy.data(), copy.size());
    return 0;
}
