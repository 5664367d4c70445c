// GStreamer for the buffer-source fuzz runs: the project's and the prefix's plug-ins, a
// private registry, log output swallowed (refusals are expected outcomes).
#ifndef MIVO_BUFFER_SOURCE_FUZZ_H
#define MIVO_BUFFER_SOURCE_FUZZ_H

#include <gst/gst.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

inline void FuzzInitGst()
{
    static bool done = [] {
        char pattern[] = "/tmp/buffer_source_fuzz_XXXXXX";
        static std::string dir = mkdtemp(pattern);
        // The private parameters and registry go with the process.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
        setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
        setenv("VULOG_SOCKET", (dir + "/no-log-daemon").c_str(), 1);
        setenv("GST_REGISTRY_1_0", (dir + "/registry.bin").c_str(), 1);
        setenv("GST_PLUGIN_SYSTEM_PATH_1_0", MIVO_FUZZ_PLUGIN_PATH, 1);
        setenv("GST_PLUGIN_PATH_1_0", "", 1);
        setenv("GST_REGISTRY_FORK", "no", 1);
        g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)done;
}

}  // namespace

// The set-up runs before the first input: a fresh registry's scan of the
// prefix takes seconds on a loaded machine, and libFuzzer counts it against
// the first input's time limit otherwise.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitGst();
    return 0;
}

namespace {

// Reads little-endian values off the input; zeros once it runs out.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t U32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<uint32_t>(U8()) << (8 * i);
        }
        return value;
    }
    int64_t I64() { return static_cast<int64_t>(static_cast<uint64_t>(U32()) | static_cast<uint64_t>(U32()) << 32); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Drains the bus until end of stream or an error, at most `ms`.
inline void FuzzWaitEnd(GstElement* pipeline, int ms)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(ms) * GST_MSECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message != nullptr) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}

}  // namespace

#endif
