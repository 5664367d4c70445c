// Property and state-change sequences chosen by the input on a "codecbin"
// in a pipeline: any type, known and unknown coder names, flags and encoder
// values, forwarding before and after the coder exists, sources and sinks
// given or not, state changes up and down. Criticals, errors and failed
// state changes are expected outcomes; a crash, a hang or a leak is not.
#include <cstdint>
#include <vector>

#include "fuzz_buffer_source.h"

namespace {

const char* const kCoderNames[] = {"avdec_h264", "avenc_aac", "avdec_flac", "identity", "nosuchcoder", "", nullptr};
const char* const kFlags[] = {"use-software", "src-convert", "sink-convert", "parser", "use-surface-input",
                              "use-surface-output"};
const char* const kValues[] = {"bitrate-mode", "codec-quality", "i-frame-interval", "codec-profile"};
const char* const kForwarded[] = {"bitrate", "req-i-frame", "vendor"};
const GstState kStates[] = {GST_STATE_NULL, GST_STATE_READY, GST_STATE_PAUSED, GST_STATE_PLAYING};
int g_vendor = 0;

// Elements the input hands the bin; we hold a reference to each, so the
// ones the bin never took go with us.
class Elements {
public:
    ~Elements()
    {
        for (GstElement* element : elements_) {
            gst_object_unref(element);
        }
    }
    GstElement* Source(FuzzInput& in)
    {
        GstElement* element = nullptr;
        switch (in.U8() % 3) {
            case 0:
                element = gst_element_factory_make("fakesrc", nullptr);
                if (element != nullptr) {
                    g_object_set(element, "num-buffers", in.U8() % 4, nullptr);
                }
                break;
            case 1:
                element = gst_element_factory_make("appsrc", nullptr);
                break;
            default:
                return nullptr;
        }
        return Keep(element);
    }
    GstElement* Sink(FuzzInput& in)
    {
        if (in.U8() % 2 != 0) {
            return nullptr;
        }
        GstElement* element = gst_element_factory_make("fakesink", nullptr);
        if (element != nullptr) {
            g_object_set(element, "async", FALSE, nullptr);
        }
        return Keep(element);
    }

private:
    GstElement* Keep(GstElement* element)
    {
        if (element != nullptr) {
            elements_.push_back(GST_ELEMENT(gst_object_ref_sink(element)));
        }
        return element;
    }
    std::vector<GstElement*> elements_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitGst();
    FuzzInput in(data, size);
    Elements elements;
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* bin = gst_element_factory_make("codecbin", nullptr);
    if (pipeline == nullptr || bin == nullptr) {
        if (pipeline != nullptr) {
            gst_object_unref(pipeline);
        }
        return 0;
    }
    gst_bin_add(GST_BIN(pipeline), bin);
    for (int step = 0; step < 32 && !in.Empty(); ++step) {
        uint8_t op = in.U8();
        switch (op % 8) {
            case 0:
                g_object_set(bin, "type", static_cast<gint>(in.U8() % 5) - 1, nullptr);
                break;
            case 1:
                g_object_set(bin, "coder-name", kCoderNames[in.U8() % G_N_ELEMENTS(kCoderNames)], nullptr);
                break;
            case 2:
                g_object_set(bin, kFlags[in.U8() % G_N_ELEMENTS(kFlags)], (in.U8() & 1) != 0, nullptr);
                break;
            case 3:
                g_object_set(bin, kValues[in.U8() % G_N_ELEMENTS(kValues)],
                    static_cast<gint>(in.U32() & 0x7FFFFFFF), nullptr);
                break;
            case 4: {
                const char* name = kForwarded[in.U8() % G_N_ELEMENTS(kForwarded)];
                if (g_str_equal(name, "vendor")) {
                    g_object_set(bin, name, (in.U8() & 1) != 0 ? &g_vendor : nullptr, nullptr);
                } else {
                    g_object_set(bin, name, in.U32(), nullptr);
                }
                break;
            }
            case 5:
                g_object_set(bin, "src", elements.Source(in), nullptr);
                break;
            case 6:
                g_object_set(bin, "sink", elements.Sink(in), nullptr);
                break;
            default: {
                gst_element_set_state(pipeline, kStates[in.U8() % G_N_ELEMENTS(kStates)]);
                gst_element_get_state(pipeline, nullptr, nullptr, 100 * GST_MSECOND);
                break;
            }
        }
    }
    FuzzWaitEnd(pipeline, 50);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return 0;
}
