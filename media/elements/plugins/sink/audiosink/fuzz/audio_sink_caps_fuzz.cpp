// The audio server sink fed caps from arbitrary text through set caps, with
// the renderer's supported lists and write answers chosen by the input,
// then a few buffers through render.
//
// Input: [rate count][rates as u16 x10]...[channel count][channels][write
// count][writes as i16] then the caps text.
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio_stand_in.h"
#include "mivo_testing/temp_dir.h"

extern "C" void gst_plugin__audio_out_sink_register(void);

namespace {

// Reads the input from front to back without owning it. Past the end, numbers read as 0 and Rest
// gives an empty string, so input of any length decodes to something.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    std::string Rest() { return pos_ < size_ ? std::string(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_) : ""; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void Init()
{
    // A static initializer runs once per process, so later inputs pass straight through. The
    // environment has to be set before gst_init, which reads it, and the plug-in can only be
    // registered after it.
    static bool done = [] {
        static const MIVO::testing::TempDir scratch("audio_sink_fuzz");  // removed at exit
        const std::string& dir = scratch.path();
        setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
        setenv("VULOG_SOCKET", (dir + "/no-log-daemon").c_str(), 1);
        setenv("GST_REGISTRY_1_0", (dir + "/registry.bin").c_str(), 1);
        setenv("GST_PLUGIN_SYSTEM_PATH_1_0", "", 1);
        setenv("GST_PLUGIN_PATH_1_0", "", 1);
        setenv("GST_REGISTRY_FORK", "no", 1);
        setenv("MIVO_AUDIO_FAST", "1", 1);
        unsetenv("MIVO_AUDIO_RENDER_DIR");  // no files
        g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        // Leaves only error-level messages fatal, so a warning or critical message caused by odd
        // caps does not end the run.
        g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
        gst_init(nullptr, nullptr);
        gst_plugin__audio_out_sink_register();
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Init();
    using MIVO::AudioStandard::AudioStandIn;
    AudioStandIn::Reset();
    Input in(data, size);
    std::vector<int32_t> rates;
    for (uint8_t n = in.U8() % 8; n > 0; n--) {
        // Doubling lets 16 bits reach the higher rates: 22050 becomes 44100 and the top is 131070.
        // Odd rates can't occur.
        rates.push_back(static_cast<int32_t>(in.U16()) * 2);
    }
    std::vector<int32_t> channels;
    for (uint8_t n = in.U8() % 4; n > 0; n--) {
        // Gives 0 to 8, so a channel count of zero is tried too.
        channels.push_back(in.U8() % 9);
    }
    std::vector<int32_t> writes;
    for (uint8_t n = in.U8() % 6; n > 0; n--) {
        // The cast through int16_t lets answers be negative: 0xFFFF becomes -1, which a write can
        // return as an error.
        writes.push_back(static_cast<int16_t>(in.U16()));
    }
    AudioStandIn::SetRendererRates(rates);
    AudioStandIn::SetRendererChannels(channels);
    AudioStandIn::ScriptWrites(writes);
    std::string text = in.Rest();

    GstElement* sink = gst_element_factory_make("audioserversink", nullptr);
    if (sink == nullptr) {
        return 0;
    }
    // Takes over the floating reference of the new element, so the unref at the end is the one
    // that frees it.
    gst_object_ref_sink(sink);
    g_object_set(sink, "sync", FALSE, nullptr);
    if (gst_element_set_state(sink, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
        GstBaseSinkClass* klass = GST_BASE_SINK_GET_CLASS(sink);
        GstCaps* caps = gst_caps_from_string(text.c_str());
        // Text that does not parse gives null. Empty and ANY caps have no structure to read, so
        // they are held back from set_caps.
        if (caps != nullptr && !gst_caps_is_empty(caps) && !gst_caps_is_any(caps)) {
            if (klass->set_caps(GST_BASE_SINK(sink), caps)) {
                GstCaps* got = klass->get_caps(GST_BASE_SINK(sink), nullptr);
                if (got != nullptr) {
                    gst_caps_unref(got);
                }
                // Covers an empty buffer, a length that is no whole number of 16-bit samples, the
                // text's own length and a larger block.
                for (size_t bytes : {size_t(0), size_t(7), text.size(), size_t(4096)}) {
                    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
                    if (bytes > 0) {
                        gst_buffer_fill(buffer, 0, text.data(), std::min(bytes, text.size()));
                    }
                    (void)klass->render(GST_BASE_SINK(sink), buffer);
                    // render only borrows the buffer, so the reference is still ours to drop.
                    gst_buffer_unref(buffer);
                }
            }
        }
        if (caps != nullptr) {
            gst_caps_unref(caps);
        }
    }
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
    return 0;
}
