// Fuzzer-built SEGMENT and SEEK events (negative, tiny and huge rates, open
// stops, odd flags and formats), "segment-updated" reports and text buffers
// into a playing subtitle sink that follows an audio fakesink's segment.
// Invalid timings must be refused or clamped, never crash or hang.
#include <atomic>

#include "fuzz_gst.h"
#include "gst_subtitle_sink.h"

namespace {
// Brings a subtitle sink and the audio sink it follows to PLAYING, feeds each through a source pad
// without an element, and performs up to 64 operations chosen by the input. Rate, Time and
// SegmentEvent turn input bytes into timings that mix ordinary values with extreme ones. Segments
// go to either sink, while seeks, text buffers, property changes and flushes go to the subtitle
// sink. Nothing is asserted: a fault shows as a crash, a hang or a sanitizer report.
std::atomic<int> g_deliveries{0};

// The buffer is neither kept nor released here. OK is returned each time, so the callback never
// stops the flow.
GstFlowReturn OnSample(GstBuffer*, gpointer)
{
    ++g_deliveries;
    return GST_FLOW_OK;
}

// The caller owns the returned pad. It has no parent element to activate it, and an inactive pad
// refuses events and buffers, so it is activated by hand.
GstPad* LinkedSource(GstElement* element)
{
    GstPad* src = gst_pad_new("src", GST_PAD_SRC);
    gst_pad_set_active(src, TRUE);
    GstPad* sinkpad = gst_element_get_static_pad(element, "sink");
    (void)gst_pad_link(src, sinkpad);
    gst_object_unref(sinkpad);
    return src;
}

gdouble Rate(FuzzInput& in)
{
    switch (in.U8() % 8) {
        case 0: return 1.0;
        case 1: return 2.0;
        case 2: return -1.0;
        case 3: return 0.5;
        case 4: return 1e-300;
        case 5: return -1e300;
        case 6: return 0.0;  // refused by the event constructors
        // Thousandths give fractional rates of either sign, 1500 becoming 1.5. An input of 0 gives
        // rate 0.0 here as well.
        default: return static_cast<gdouble>(in.I32()) / 1000.0;
    }
}

GstClockTime Time(FuzzInput& in)
{
    switch (in.U8() % 4) {
        case 0: return static_cast<GstClockTime>(in.U8()) * 100 * GST_MSECOND;
        case 1: return GST_CLOCK_TIME_NONE;
        // At most 255 ns below the largest signed 64-bit time, so adding even a short duration or
        // base leaves the signed range.
        case 2: return G_MAXINT64 - in.U8();
        // Going through uint32_t keeps a negative input from being sign-extended: -1 becomes
        // 4294967295 ms, about 49.7 days.
        default: return static_cast<GstClockTime>(static_cast<uint32_t>(in.I32())) * GST_MSECOND;
    }
}

GstEvent* SegmentEvent(FuzzInput& in)
{
    GstSegment segment;
    gst_segment_init(&segment, in.U8() % 5 == 0 ? GST_FORMAT_BYTES : GST_FORMAT_TIME);
    segment.rate = Rate(in);
    segment.applied_rate = Rate(in);
    segment.start = Time(in);
    segment.stop = Time(in);
    segment.time = Time(in);
    segment.base = in.U8() % 2 ? 0 : Time(in);
    // The raw bits are kept, so flags outside the defined set reach the sink too.
    segment.flags = static_cast<GstSegmentFlags>(in.I32());
    return gst_event_new_segment(&segment);  // null when refused
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitGst();
    FuzzInput in(data, size);
    GstElement* sink = GST_ELEMENT(g_object_new(GST_TYPE_SUBTITLE_SINK, nullptr));
    // A new element has a floating reference; sinking it makes it an owned one, matched by the
    // unref at the end.
    gst_object_ref_sink(sink);
    GstElement* audio = gst_element_factory_make("fakesink", nullptr);
    if (audio == nullptr) {
        // No core plug-ins in this run: a bare base sink has the segment too.
        audio = GST_ELEMENT(g_object_new(GST_TYPE_SUBTITLE_SINK, nullptr));
    }
    gst_object_ref_sink(audio);
    // Without async the change to PLAYING does not wait for a first buffer, and without sync no
    // buffer waits for its clock time, which Time can place centuries ahead.
    g_object_set(audio, "async", FALSE, "sync", FALSE, nullptr);
    g_object_set(sink, "async", FALSE, "sync", FALSE, "audio-sink", audio, nullptr);
    GstSubtitleSinkCallbacks callbacks = {OnSample};
    gst_subtitle_sink_set_callback(GST_SUBTITLE_SINK(sink), &callbacks, nullptr, nullptr);
    GstPad* audio_src = LinkedSource(audio);
    GstPad* src = LinkedSource(sink);
    gst_element_set_state(audio, GST_STATE_PLAYING);
    gst_element_set_state(sink, GST_STATE_PLAYING);
    // GStreamer expects stream-start on a pad before any segment or buffer.
    gst_pad_push_event(audio_src, gst_event_new_stream_start("audio"));
    gst_pad_push_event(src, gst_event_new_stream_start("text"));

    for (int op = 0; op < 64 && !in.Empty(); ++op) {
        switch (in.U8() % 7) {
            case 0:
                if (GstEvent* event = SegmentEvent(in)) {
                    gst_pad_push_event(src, event);
                }
                break;
            case 1:
                if (GstEvent* event = SegmentEvent(in)) {
                    gst_pad_push_event(audio_src, event);
                }
                break;
            case 2: {
                gdouble rate = Rate(in);
                auto flags = static_cast<GstSeekFlags>(in.I32());
                GstClockTime start = Time(in);
                GstClockTime stop = Time(in);
                // A zero rate is filtered out before the constructor. With an open stop the value
                // is still passed, but type NONE says to ignore it.
                GstEvent* seek = rate != 0.0 ? gst_event_new_seek(rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                    static_cast<gint64>(start), in.U8() % 2 ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET,
                    static_cast<gint64>(stop)) : nullptr;
                if (seek != nullptr) {
                    // Sending hands over the event, so it is not released here.
                    gst_element_send_event(sink, seek);
                }
                break;
            }
            case 3:
                g_object_set(sink, "segment-updated", TRUE, nullptr);
                break;
            case 4: {
                // Exactly three bytes with no terminating zero, so the sink has to go by the
                // buffer's size.
                GstBuffer* buffer = gst_buffer_new_memdup("cue", 3);
                GST_BUFFER_PTS(buffer) = Time(in);
                GST_BUFFER_DURATION(buffer) = Time(in);
                (void)gst_pad_push(src, buffer);
                break;
            }
            case 5:
                g_object_set(sink, in.U8() % 2 ? "change-track" : "enable-display", static_cast<gboolean>(in.U8() % 2),
                    nullptr);
                break;
            default:
                gst_pad_push_event(src, gst_event_new_flush_start());
                // Each flush-start is paired with a flush-stop; a pad left flushing would refuse
                // the operations that follow.
                gst_pad_push_event(src, gst_event_new_flush_stop(in.U8() % 2));
                break;
        }
    }
    // Elements must be in the NULL state before their last reference is dropped.
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_element_set_state(audio, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(audio_src);
    gst_object_unref(sink);
    gst_object_unref(audio);
    return 0;
}
