// GStreamer for fuzz runs: no plug-ins, a private registry, warnings
// swallowed (a refusal is an expected outcome, not a finding).
#ifndef MIVO_ELEMENT_BASE_FUZZ_GST_H
#define MIVO_ELEMENT_BASE_FUZZ_GST_H

#include <gst/gst.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "mivo_testing/temp_dir.h"

namespace {

inline void FuzzInitGst()
{
    // Removed at exit.
    static const MIVO::testing::TempDir scratch("element_base_fuzz");
    static bool done = [] {
        const std::string& dir = scratch.path();
        setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
        setenv("VULOG_SOCKET", (dir + "/no-log-daemon").c_str(), 1);
        setenv("GST_REGISTRY_1_0", (dir + "/registry.bin").c_str(), 1);
        setenv("GST_PLUGIN_SYSTEM_PATH_1_0", "", 1);
        setenv("GST_PLUGIN_PATH_1_0", "", 1);
        setenv("GST_REGISTRY_FORK", "no", 1);
        g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)done;
}

// Reads little-endian integers off the input; zeros once it runs out.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    int32_t I32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<uint32_t>(U8()) << (8 * i);
        }
        return static_cast<int32_t>(value);
    }
    // Mostly small numbers around the interesting edges, sometimes any.
    gssize Edge(gssize span)
    {
        uint8_t kind = U8();
        switch (kind % 4) {
            case 0: return static_cast<gssize>(U8()) - 8;
            case 1: return span - static_cast<gssize>(U8() % 16);
            case 2: return -1;
            default: return static_cast<gssize>(I32());
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

#endif
