// Pipelines around the decoder and encoder test elements: appsrc feeding,
// appsink collecting, the bus watched for element messages.
#ifndef MIVO_GST_CODEC_TEST_UTIL_H
#define MIVO_GST_CODEC_TEST_UTIL_H

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec_test_elements.h"
#include "gst_test_env.h"
#include "scripted_codec.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;
using MIVO::Media::testing::ScriptedCodec;

// An Annex B NAL unit: 4-byte start code, header of `type`, then a byte
// whose top bit says whether the slice starts a picture, then filler.
inline Bytes Nal(uint8_t type, bool first_in_picture = true, size_t size = 24, uint8_t fill = 0x5A)
{
    Bytes nal = {0, 0, 0, 1, static_cast<uint8_t>(0x60 | type), static_cast<uint8_t>(first_in_picture ? 0x88 : 0x08)};
    while (nal.size() < size) {
        nal.push_back(fill);
    }
    return nal;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline GstBuffer *MakeBuffer(const Bytes &bytes, GstClockTime pts = GST_CLOCK_TIME_NONE)
{
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, bytes.size(), nullptr);
    gst_buffer_fill(buffer, 0, bytes.data(), bytes.size());
    GST_BUFFER_PTS(buffer) = pts;
    return buffer;
}

// appsrc ! <element> ! appsink, with a scripted codec behind the element.
class CodecPipeline {
 public:
    CodecPipeline(const std::string &element, const std::string &src_caps, const std::string &sink_caps,
        ScriptedCodec::Kind kind = ScriptedCodec::Kind::kDecoder)
        : codec(std::make_shared<ScriptedCodec>(kind))
    {
        MIVO::Media::testing::InitGstOnce();
        auto shared = codec;
        MIVO::Media::testing::SetCodecFactory([shared] { return shared; });
        std::string description = "appsrc name=src format=time caps=" + src_caps + " ! " + element +
            " name=codec ! appsink name=sink sync=false caps=" + sink_caps;
        GError *error = nullptr;
        pipeline = gst_parse_launch(description.c_str(), &error);
        if (error != nullptr) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
        }
        src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
        element_ = gst_bin_get_by_name(GST_BIN(pipeline), "codec");
        sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        bus = gst_element_get_bus(pipeline);
    }

    ~CodecPipeline()
    {
        (void)gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(bus);
        gst_object_unref(sink);
        gst_object_unref(element_);
        gst_object_unref(src);
        gst_object_unref(pipeline);
        MIVO::Media::testing::SetCodecFactory(nullptr);
    }
    CodecPipeline(const CodecPipeline &) = delete;
    CodecPipeline &operator=(const CodecPipeline &) = delete;

    GstElement *element() const { return element_; }

    bool Play()
    {
        return gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }

    // Waits until the pipeline's way to PLAYING is over. A flush before that
    // finds the bin busy: it ignores the sink's lost state, and the sink,
    // prerolled again, never plays.
    bool WaitPlaying(int timeout_ms = 3000)
    {
        GstState state = GST_STATE_VOID_PENDING;
        return gst_element_get_state(pipeline, &state, nullptr, timeout_ms * GST_MSECOND) ==
            GST_STATE_CHANGE_SUCCESS && state == GST_STATE_PLAYING;
    }

    void Push(const Bytes &bytes, GstClockTime pts = GST_CLOCK_TIME_NONE)
    {
        (void)gst_app_src_push_buffer(GST_APP_SRC(src), MakeBuffer(bytes, pts));
    }

    void PushBuffer(GstBuffer *buffer) { (void)gst_app_src_push_buffer(GST_APP_SRC(src), buffer); }

    void EndOfStream() { (void)gst_app_src_end_of_stream(GST_APP_SRC(src)); }

    // The next output buffer (a new reference) or null after `timeout_ms`.
    GstBuffer *Pull(int timeout_ms = 3000)
    {
        GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), timeout_ms * GST_MSECOND);
        if (sample == nullptr) {
            return nullptr;
        }
        GstBuffer *buffer = gst_buffer_ref(gst_sample_get_buffer(sample));
        gst_sample_unref(sample);
        return buffer;
    }

    // Pulls until end of stream; the output timestamps in order.
    std::vector<GstClockTime> PullAll(int timeout_ms = 5000)
    {
        std::vector<GstClockTime> times;
        while (GstBuffer *buffer = Pull(timeout_ms)) {
            times.push_back(GST_BUFFER_PTS(buffer));
            gst_buffer_unref(buffer);
        }
        return times;
    }

    bool SinkEos() { return gst_app_sink_is_eos(GST_APP_SINK(sink)); }

    // The first bus message of `types` within `timeout_ms`, or null.
    GstMessage *WaitMessage(GstMessageType types, int timeout_ms = 3000)
    {
        return gst_bus_timed_pop_filtered(bus, timeout_ms * GST_MSECOND, types);
    }

    // Element messages named `name` posted so far.
    std::vector<GstMessage *> ElementMessages(const char *name)
    {
        std::vector<GstMessage *> found;
        while (GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ELEMENT)) {
            if (gst_message_has_name(message, name)) {
                found.push_back(message);
            } else {
                gst_message_unref(message);
            }
        }
        return found;
    }

    std::shared_ptr<ScriptedCodec> codec;
    GstElement *pipeline = nullptr;
    GstElement *src = nullptr;
    GstElement *sink = nullptr;
    GstBus *bus = nullptr;

 private:
    GstElement *element_ = nullptr;
};

}  // namespace codec_test

#endif
