// The decoder base in real pipelines over a scripted codec: the call order,
// the result table, timestamps, drain bounds, allocation decisions, format
// changes, the H.264 gate and gathering and the H.265 conversion.
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <unistd.h>

#include "codec_test_util.h"
#include "gst_shmem_allocator.h"
#include "gst_vdec_h264.h"
#include "gst_vdec_h265.h"
#include "parameters.h"

namespace {

using codec_test::Bytes;
using codec_test::CodecPipeline;
using codec_test::Concat;
using codec_test::Nal;
using MIVO::Media::testing::DebugLogCapture;
using MIVO::Media::testing::ScriptedCodec;

// Runs the H.264 and H.265 decoder elements in GStreamer pipelines whose codec is a ScriptedCodec,
// and checks the codec's call log, the pictures that come out, the bus messages and the element's
// own fields. A typical test scripts the codec, starts the pipeline, pushes units with timestamps,
// ends the stream and pulls until nothing is left. Scripting comes before the step that triggers
// it, because the element pulls from the codec on a thread of its own. Tables of cases drive the
// parameterized tests, and what a test pulls or takes from the bus it must unref itself.
constexpr char kH264Caps[] =
    "video/x-h264,stream-format=byte-stream,alignment=nal,width=320,height=240,framerate=30/1";
constexpr char kNv12[] = "video/x-raw,format=NV12";
// A whole number of milliseconds close to one frame at 30 fps. Tests stamp input with multiples of
// it, so output times can be compared exactly.
constexpr GstClockTime kFrame = 33 * GST_MSECOND;

// GStreamer must be initialized before a type can be registered, so both steps live here and a
// test gets a usable factory name from one call.
const char *H264Element()
{
    MIVO::Media::testing::InitGstOnce();
    MIVO::Media::testing::RegisterDecoderElement("testvdech264", gst_vdec_h264_get_type());
    return "testvdech264";
}

const char *H265Element()
{
    MIVO::Media::testing::InitGstOnce();
    MIVO::Media::testing::RegisterDecoderElement("testvdech265", gst_vdec_h265_get_type());
    return "testvdech265";
}

// Gives tests the instance structure, so they can check decisions that show neither in the output
// nor in the codec's call log.
GstVdecBase *Base(CodecPipeline &run)
{
    return GST_VDEC_BASE(run.element());
}

// True when `expected` appears in `calls` in this order (gaps allowed).
bool InOrder(const std::vector<std::string> &calls, const std::vector<std::string> &expected)
{
    auto it = calls.begin();
    for (const auto &want : expected) {
        it = std::find(it, calls.end(), want);
        if (it == calls.end()) {
            return false;
        }
        // Steps past the match so that a name listed twice needs two separate calls:
        // GetParameter(0), SetParameter(0), GetParameter(0) passes only with a read on both sides
        // of the write.
        ++it;
    }
    return true;
}

// Puts the whole call log into a failure message, since InOrder only answers yes or no.
std::string Joined(const std::vector<std::string> &calls)
{
    std::string all;
    for (const auto &call : calls) {
        all += call + " ";
    }
    return all;
}

// Covers one full run, from the first parameter read to the release of the codec. The call log is
// read twice, before and after the pipeline goes to NULL, because the stop and free calls belong
// to the shutdown.
TEST(VdecBaseTest, DecodesThroughSharedMemoryInTheCodecCallOrder)
{
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    ASSERT_TRUE(run.Play());
    for (int i = 0; i < 5; ++i) {
        run.Push(Nal(5), i * kFrame);
    }
    run.EndOfStream();
    std::vector<GstClockTime> times;
    bool shared_memory = true;
    while (GstBuffer *buffer = run.Pull()) {
        times.push_back(GST_BUFFER_PTS(buffer));
        // Accumulates over all pictures, so a single one outside shared memory fails the check
        // after the loop.
        shared_memory = shared_memory && gst_is_shmem_memory(gst_buffer_peek_memory(buffer, 0));
        EXPECT_NE(gst_buffer_get_video_meta(buffer), nullptr);
        gst_buffer_unref(buffer);
    }
    EXPECT_EQ(times, (std::vector<GstClockTime>{0, kFrame, 2 * kFrame, 3 * kFrame, 4 * kFrame}));
    EXPECT_TRUE(shared_memory);
    EXPECT_TRUE(run.SinkEos());
    auto calls = run.codec->Calls();
    EXPECT_TRUE(InOrder(calls, {"GetParameter(0)", "SetParameter(0)", "GetParameter(0)", "GetParameter(2)",
        "SetParameter(2)", "GetParameter(1)", "SetParameter(1)", "GetParameter(1)", "UseInputBuffers(4)",
        "UseOutputBuffers(4)", "Start", "PushInputBuffer", "PushInputBuffer(eos)", "Pull=eos"}))
        << Joined(calls);
    // The first negotiation counts as a resolution change and is announced once, with the size
    // from the caps.
    auto resized = run.ElementMessages("resolution-changed");
    ASSERT_EQ(resized.size(), 1u);
    gint width = 0;
    gint height = 0;
    gst_structure_get_int(gst_message_get_structure(resized[0]), "width", &width);
    gst_structure_get_int(gst_message_get_structure(resized[0]), "height", &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    for (GstMessage *message : resized) {
        gst_message_unref(message);
    }
    (void)gst_element_set_state(run.pipeline, GST_STATE_NULL);
    calls = run.codec->Calls();
    EXPECT_TRUE(InOrder(calls, {"Stop", "FreeInputBuffers", "FreeOutputBuffers", "Deinit"})) << Joined(calls);
}

// Checks that player mode ignores which input a picture came from and hands out the collected
// input times in rising order, each once, then repeats the last one when they run out.
TEST(VdecBaseTest, PlayerModeStampsPicturesWithSortedUniqueInputTimes)
{
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    g_object_set(run.element(), "player-mode", TRUE, nullptr);
    // Two pictures per input: more pictures than timestamps.
    run.codec->SetOutputsPerInput(2);
    // Holding the pictures back lets all input times arrive before the first one is used.
    // Otherwise a picture could take 3 * kFrame before 1 * kFrame had been pushed.
    run.codec->SetOutputsHeldUntilEos(true);
    ASSERT_TRUE(run.Play());
    // Out of order and with 1 * kFrame twice: five times go in, and four remain after sorting and
    // removing the duplicate.
    for (GstClockTime pts : {0 * kFrame, 3 * kFrame, 1 * kFrame, 2 * kFrame, 1 * kFrame}) {
        run.Push(Nal(5), pts);
    }
    run.Push(Nal(1));  // no timestamp: adds nothing
    run.EndOfStream();
    auto times = run.PullAll();
    std::vector<GstClockTime> expected = {0, kFrame, 2 * kFrame, 3 * kFrame};
    // Six inputs with two pictures each give 12 pictures. The first four take 0, 1, 2 and 3
    // frames; the other eight repeat 3 * kFrame.
    expected.resize(12, 3 * kFrame);
    EXPECT_EQ(times, expected);
}

TEST(VdecBaseTest, CapsAfterTheFirstFrameChangeNothing)
{
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    ASSERT_TRUE(run.Play());
    run.Push(Nal(5), 0);
    // Waiting for this picture makes sure that negotiation is over, so the read count taken next
    // is final for the first caps.
    GstBuffer *first = run.Pull();
    ASSERT_NE(first, nullptr);
    gst_buffer_unref(first);
    size_t reads = run.codec->CountCalls("GetParameter(0)");
    GstCaps *caps = gst_caps_from_string(
        "video/x-h264,stream-format=byte-stream,alignment=nal,width=640,height=480,framerate=30/1");
    g_object_set(run.src, "caps", caps, nullptr);
    gst_caps_unref(caps);
    run.Push(Nal(5), kFrame);
    GstBuffer *second = run.Pull();
    ASSERT_NE(second, nullptr);
    gst_buffer_unref(second);
    // No new read of the port parameters means that the 640x480 caps did not configure the codec
    // again; the width field below must still be the old one.
    EXPECT_EQ(run.codec->CountCalls("GetParameter(0)"), reads);
    EXPECT_EQ(Base(run)->width, 320);
}

// One row of the result table. The script runs before the pipeline starts, so a forced result is
// in place for the first call it applies to.
struct ResultCase {
    const char *name;
    std::function<void(ScriptedCodec &)> script;
    GstMessageType message;  // GST_MESSAGE_UNKNOWN: none expected
    // Compared as a whole with the message text, while the debug string only has to occur
    // somewhere in the debug details.
    const char *text;
    const char *debug;
    // When false, the end of stream is not looked at; it does not mean that none may arrive.
    bool sink_eos;
    // Needed where the forced result sits on the path that returns output buffers, which runs only
    // after the test has let pictures go.
    bool pull_first = false;
};

class VdecResultTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(VdecResultTest, CodecResultsBecomeFlowsMessagesAndEndOfStream)
{
    const ResultCase &c = GetParam();
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    c.script(*run.codec);
    ASSERT_TRUE(run.Play());
    run.Push(Nal(5), 0);
    run.Push(Nal(5), kFrame);
    if (c.pull_first) {
        // Pictures given back let the loop hand their buffers to the codec again.
        for (int i = 0; i < 2; ++i) {
            // The wait is short and a null result is accepted, because the scripted failure may
            // stop the loop before a second picture comes out.
            GstBuffer *buffer = run.Pull(1000);
            if (buffer != nullptr) {
                gst_buffer_unref(buffer);
            }
        }
    }
    if (c.message != GST_MESSAGE_UNKNOWN) {
        GstMessage *message = run.WaitMessage(c.message);
        ASSERT_NE(message, nullptr);
        GError *error = nullptr;
        gchar *debug = nullptr;
        if (c.message == GST_MESSAGE_ERROR) {
            gst_message_parse_error(message, &error, &debug);
        } else {
            gst_message_parse_warning(message, &error, &debug);
        }
        EXPECT_STREQ(error->message, c.text);
        EXPECT_NE(std::string(debug).find(c.debug), std::string::npos) << debug;
        // The message must come from the decoder itself and not from a neighbour reacting to the
        // flow it returned.
        EXPECT_EQ(GST_MESSAGE_SRC(message), GST_OBJECT(run.element()));
        g_error_free(error);
        g_free(debug);
        gst_message_unref(message);
    } else {
        // Absence can only be shown by waiting, so a quiet case costs the full 300 ms.
        GstMessage *message = run.WaitMessage(static_cast<GstMessageType>(GST_MESSAGE_WARNING), 300);
        EXPECT_EQ(message, nullptr);
        if (message != nullptr) {
            gst_message_unref(message);
        }
    }
    // The test never sends an end of stream, so one seen at the sink was produced by the element
    // in answer to the pull result.
    if (c.sink_eos) {
        run.PullAll(2000);
        EXPECT_TRUE(run.SinkEos());
    }
}

// A flushing push stays silent and a failed push or pull is only a warning, while failures to
// start, to hand over buffers or to return an output buffer are errors. The unknown pull result 42
// posts no warning but still ends the stream.
INSTANTIATE_TEST_SUITE_P(ResultTable, VdecResultTest, ::testing::Values(
    ResultCase{"PushFlushing", [](ScriptedCodec &c) { c.ForceResult("PushInputBuffer", GST_CODEC_FLUSH); },
        GST_MESSAGE_UNKNOWN, "", "", false},
    ResultCase{"PushError", [](ScriptedCodec &c) { c.ForceResult("PushInputBuffer", GST_CODEC_ERROR); },
        GST_MESSAGE_WARNING, "Hardware decoder error!", "pull", false},
    ResultCase{"StartError", [](ScriptedCodec &c) { c.ForceResult("Start", GST_CODEC_ERROR); },
        GST_MESSAGE_ERROR, "hardware decoder error!", "start", false},
    ResultCase{"UseBuffersError", [](ScriptedCodec &c) { c.ForceResult("UseOutputBuffers", GST_CODEC_ERROR); },
        GST_MESSAGE_ERROR, "hardware decoder error!", "usebuffer", false},
    ResultCase{"PushOutputError", [](ScriptedCodec &c) {
            // With only two output buffers, the loop soon depends on the ones the test gives back,
            // and so reaches the PushOutputBuffer call that is forced to fail.
            c.SetPorts([] { ScriptedCodec::Ports p; p.out_cnt = 2; return p; }());
            c.ForceResult("PushOutputBuffer", GST_CODEC_ERROR); },
        GST_MESSAGE_ERROR, "hardware decoder error!", "push buffer", false, true},
    ResultCase{"PullError", [](ScriptedCodec &c) { c.QueuePullResult(GST_CODEC_ERROR); },
        GST_MESSAGE_WARNING, "Hardware decoder error!", "pull", true},
    ResultCase{"PullUnknown", [](ScriptedCodec &c) { c.QueuePullResult(42); },
        GST_MESSAGE_UNKNOWN, "", "", true}),
    [](const ::testing::TestParamInfo<ResultCase> &info) { return std::string(info.param.name); });

struct DrainCase {
    const char *framerate;
    // Microseconds as decimal text, because it is pasted into the log line that the test searches
    // for.
    const char *wait;
};

class VdecDrainTest : public ::testing::TestWithParam<DrainCase> {};

// The wait is bounded by the frame rate, and stop wakes a waiting finish at
// once instead of letting it run to its bound.
TEST_P(VdecDrainTest, FinishWaitIsBoundedAndStopWakesIt)
{
    // Created before the pipeline so that no line is missed, and at debug level because the
    // progress of finish is followed through the log.
    DebugLogCapture log("vdecbase", GST_LEVEL_DEBUG);
    std::string caps = std::string("video/x-h264,stream-format=byte-stream,alignment=nal,width=320,height=240,"
        "framerate=") + GetParam().framerate;
    CodecPipeline run(H264Element(), caps, kNv12);
    // The codec never reports the end of its output, so only the time bound or a stop can end the
    // wait in finish.
    run.codec->SetNeverDrain(true);
    ASSERT_TRUE(run.Play());
    run.Push(Nal(5), 0);
    GstBuffer *first = run.Pull();
    ASSERT_NE(first, nullptr);
    gst_buffer_unref(first);
    run.EndOfStream();
    std::string expected = std::string("Waiting until codec is drained, wait ") + GetParam().wait + " us";
    // Allows up to 2 s for finish to enter its wait. Calling stop earlier would not show that stop
    // can wake it.
    for (int i = 0; i < 200 && log.Matching(expected).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(log.Matching(expected).size(), 1u);
    auto begin = std::chrono::steady_clock::now();
    GstVideoDecoderClass *kclass = GST_VIDEO_DECODER_GET_CLASS(run.element());
    // Calls the class method directly instead of changing the state, so that stop alone is what
    // wakes the waiting finish.
    EXPECT_TRUE(kclass->stop(GST_VIDEO_DECODER(run.element())));
    for (int i = 0; i < 100 && log.Matching("finish zoqa end").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(log.Matching("finish zoqa end").size(), 1u);
    // 1.5 s is below the shortest bound in the table, 2 s, so a wait that ran to its bound cannot
    // pass.
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    EXPECT_TRUE(log.Matching("Drain timed out").empty());
}

// At 60 fps the bound is 2 s. A slow 3 fps stream and 0/1, which GStreamer uses for a variable
// rate, both get 5 s.
INSTANTIATE_TEST_SUITE_P(Rates, VdecDrainTest, ::testing::Values(DrainCase{"60/1", "2000000"},
    DrainCase{"3/1", "5000000"}, DrainCase{"0/1", "5000000"}));

TEST(VdecBaseTest, DrainThatNeverEndsTimesOutAndStillEnds)
{
    DebugLogCapture log("vdecbase", GST_LEVEL_ERROR);
    std::string caps = "video/x-h264,stream-format=byte-stream,alignment=nal,width=320,height=240,framerate=60/1";
    CodecPipeline run(H264Element(), caps, kNv12);
    run.codec->SetNeverDrain(true);
    ASSERT_TRUE(run.Play());
    run.Push(Nal(5), 0);
    run.EndOfStream();
    auto begin = std::chrono::steady_clock::now();
    // The 4 s limit leaves room for the 2 s bound that belongs to 60 fps, so pulling does not give
    // up before the element does.
    run.PullAll(4000);
    auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_TRUE(run.SinkEos());
    EXPECT_EQ(log.Matching("Drain timed out").size(), 1u);
    // The clock starts after the end of stream was sent, when the wait may already be running; 100
    // ms of slack under the 2 s bound covers that.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
}

// With no frame the codec was never started, so finish must neither push an end-of-stream buffer
// into it nor wait for a drain, and the end of stream still has to reach the bus.
TEST(VdecBaseTest, FinishBeforeAnyFrameReturnsAtOnce)
{
    DebugLogCapture log("vdecbase", GST_LEVEL_DEBUG);
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    ASSERT_TRUE(run.Play());
    run.EndOfStream();
    GstMessage *eos = run.WaitMessage(GST_MESSAGE_EOS, 2000);
    ASSERT_NE(eos, nullptr);
    gst_message_unref(eos);
    EXPECT_FALSE(log.Matching("vdec not start yet").empty());
    EXPECT_EQ(run.codec->CountCalls("PushInputBuffer(eos)"), 0u);
}

// ---- allocation decisions ----

struct OfferedPool {
    guint min = 0;
    // Zero means no upper limit, as usual for GStreamer pools.
    guint max = 0;
    bool meta = true;
    // Owned by the test; the query takes a reference of its own when the pool is added.
    GstBufferPool *pool = nullptr;
};

// Rewrites each allocation query that passes the pad so that the decoder sees the offered pool and
// nothing else. Other queries go through untouched.
GstPadProbeReturn OfferPool(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    (void)pad;
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION) {
        return GST_PAD_PROBE_OK;
    }
    auto *offer = static_cast<OfferedPool *>(data);
    // Removing entry 0 until none is left empties the list, as later entries move down. Starting
    // from nothing gives the same answer even if the probe sees one query twice.
    while (gst_query_get_n_allocation_pools(query) > 0) {
        gst_query_remove_nth_allocation_pool(query, 0);
    }
    // The size of 1 << 20 is 1048576 bytes, well above the 320 * 240 * 3 / 2 = 115200 of an NV12
    // picture, so size is no reason to refuse the pool.
    gst_query_add_allocation_pool(query, offer->pool, 1 << 20, offer->min, offer->max);
    guint index = 0;
    while (gst_query_find_allocation_meta(query, GST_BUFFER_TYPE_META_API_TYPE, &index)) {
        gst_query_remove_nth_allocation_meta(query, index);
    }
    if (offer->meta) {
        // The memory type travels as a parameter of the meta, so leaving out the meta also hides
        // what kind of memory the pool holds.
        GstStructure *params = gst_structure_new("mem", "memtype", G_TYPE_STRING, "avshmem", nullptr);
        gst_query_add_allocation_meta(query, GST_BUFFER_TYPE_META_API_TYPE, params);
        // The query keeps a copy of the structure, so this one still has to be freed here.
        gst_structure_free(params);
    }
    return GST_PAD_PROBE_OK;
}

struct AllocationCase {
    const char *name;
    guint max;
    bool meta;
    // When false, the test expects an error and no codec start, and the two fields that follow are
    // not checked.
    bool negotiates;
    bool uses_offered;
    // The refused pool without the meta still passes its maximum of 8 on, while an offered 0, no
    // limit, becomes 30.
    guint max_cnt;
};

class VdecAllocationTest : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(VdecAllocationTest, DownstreamPoolIsUsedOnlyWithTheMetaAndEnoughBuffers)
{
    const AllocationCase &c = GetParam();
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    OfferedPool offer;
    offer.max = c.max;
    offer.meta = c.meta;
    offer.pool = gst_video_buffer_pool_new();
    // This is the sink element's own input pad, the place where the decoder's allocation query
    // arrives.
    GstPad *srcpad = gst_element_get_static_pad(run.sink, "sink");
    // Installed before the pipeline plays, because the query is sent during negotiation for the
    // first frame. The probe keeps a pointer to the local offer, so it must be removed before the
    // test returns.
    gulong probe = gst_pad_add_probe(srcpad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, OfferPool, &offer, nullptr);
    ASSERT_TRUE(run.Play());
    run.Push(Nal(5), 0);
    if (c.negotiates) {
        GstBuffer *buffer = run.Pull();
        ASSERT_NE(buffer, nullptr);
        gst_buffer_unref(buffer);
        // Compares pointers: the element must use this very pool, not one configured like it.
        EXPECT_EQ(Base(run)->outpool == offer.pool, c.uses_offered);
        EXPECT_EQ(Base(run)->out_buffer_max_cnt, c.max_cnt);
        EXPECT_EQ(Base(run)->memtype, c.uses_offered ? 1 : -1);
    } else {
        GstMessage *error = run.WaitMessage(GST_MESSAGE_ERROR);
        EXPECT_NE(error, nullptr);
        if (error != nullptr) {
            gst_message_unref(error);
        }
        // A maximum of 1 cannot satisfy the codec, so negotiation has to fail before the codec is
        // started.
        EXPECT_EQ(run.codec->CountCalls("Start"), 0u);
    }
    gst_pad_remove_probe(srcpad, probe);
    gst_object_unref(srcpad);
    (void)gst_element_set_state(run.pipeline, GST_STATE_NULL);
    // The test's own reference goes last, once the pipeline is in NULL and has stopped using the
    // pool.
    gst_object_unref(offer.pool);
}

// The codec needs at least 2 output buffers.
INSTANTIATE_TEST_SUITE_P(Decisions, VdecAllocationTest, ::testing::Values(
    AllocationCase{"NoMetaApi", 8, false, true, false, 8},
    AllocationCase{"UnlimitedMaximum", 0, true, true, true, 30},
    AllocationCase{"MaximumBelowCodecMinimum", 1, true, false, false, 0}),
    [](const ::testing::TestParamInfo<AllocationCase> &info) { return std::string(info.param.name); });

// ---- format changes ----

struct FormatChangeCase {
    const char *name;
    ScriptedCodec::Ports ports;
    bool stop_format_change;
    // What the scripted codec answers when asked whether the format really changed; with false the
    // change result must be ignored even though the ports differ.
    bool is_changed;
    // An empty list also means that reconfiguring must not even begin.
    std::vector<std::string> calls;  // after the change, in order
    bool renegotiates;
    size_t resolution_messages;
};

// Changes only the picture size and keeps the stride equal to the width, so the buffer count plays
// no part in the outcome.
ScriptedCodec::Ports Resized()
{
    ScriptedCodec::Ports ports;
    ports.width = ports.stride = 640;
    ports.height = ports.stride_height = 480;
    return ports;
}

// Changes only the number of output buffers, to 6 from the 4 seen in the other cases, so the
// picture size stays as it was.
ScriptedCodec::Ports Recounted()
{
    ScriptedCodec::Ports ports;
    ports.out_cnt = 6;
    return ports;
}

class VdecFormatChangeTest : public ::testing::TestWithParam<FormatChangeCase> {};

// Decodes one picture, makes the next pull report a format change, and then looks only at the
// calls and messages that follow.
TEST_P(VdecFormatChangeTest, EachBranchReconfiguresOnlyWhatChanged)
{
    const FormatChangeCase &c = GetParam();
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    if (c.stop_format_change) {
        g_object_set(run.element(), "stop-format-change", TRUE, nullptr);
    }
    run.codec->SetFormatChanged(c.is_changed);
    ASSERT_TRUE(run.Play());
    run.Push(Nal(5), 0);
    GstBuffer *first = run.Pull();
    ASSERT_NE(first, nullptr);
    gst_buffer_unref(first);
    // Discards the message from the first negotiation, so the count at the end covers the format
    // change alone.
    for (GstMessage *message : run.ElementMessages("resolution-changed")) {
        gst_message_unref(message);
    }
    size_t calls_before = run.codec->Calls().size();
    // The new ports must be in place before the result is queued, since the loop may take the
    // result at once and read the ports in answer.
    run.codec->SetPorts(c.ports);
    run.codec->QueuePullResult(GST_CODEC_FORMAT_CHANGE);
    run.Push(Nal(5), kFrame);
    GstBuffer *second = run.Pull();
    ASSERT_NE(second, nullptr) << "the loop goes on after the format change";
    GstVideoMeta *meta = gst_buffer_get_video_meta(second);
    ASSERT_NE(meta, nullptr);
    // Only a resize that is both real and allowed shows as 640. In StopFormatChange and
    // NotReallyChanged the ports say 640, yet the picture must keep 320.
    EXPECT_EQ(meta->width, static_cast<guint>(c.ports.width == 640 && !c.stop_format_change && c.is_changed
        ? 640 : 320));
    gst_buffer_unref(second);
    auto calls = run.codec->Calls();
    std::vector<std::string> after(calls.begin() + static_cast<long>(calls_before), calls.end());
    EXPECT_TRUE(InOrder(after, c.calls)) << Joined(after);
    // Writing the output port back is the sign of a renegotiation. This also covers what InOrder
    // cannot: it allows gaps and so would not notice an extra SetParameter(1).
    EXPECT_EQ(std::count(after.begin(), after.end(), "SetParameter(1)") > 0, c.renegotiates) << Joined(after);
    if (c.calls.empty()) {
        EXPECT_EQ(std::count(after.begin(), after.end(), "ActiveBufferMgr(2,0)"), 0) << Joined(after);
    }
    auto resized = run.ElementMessages("resolution-changed");
    EXPECT_EQ(resized.size(), c.resolution_messages);
    for (GstMessage *message : resized) {
        gst_message_unref(message);
    }
}

// The sequence when the new ports equal the old ones: the output buffers are still freed and the
// codec is started again, but the port is not written back.
const std::vector<std::string> kReconfigure = {"ActiveBufferMgr(2,0)", "GetParameter(1)", "GetParameter(11)",
    "FreeOutputBuffers", "ActiveBufferMgr(2,1)", "Start"};

// A new size runs the full sequence and is announced once. A new count runs it too, now with 6
// buffers, but posts no message because the resolution is the same.
INSTANTIATE_TEST_SUITE_P(Branches, VdecFormatChangeTest, ::testing::Values(
    FormatChangeCase{"SizeChanged", Resized(), false, true,
        {"ActiveBufferMgr(2,0)", "GetParameter(1)", "GetParameter(11)", "FreeOutputBuffers", "SetParameter(1)",
            "ActiveBufferMgr(2,1)", "UseOutputBuffers(4)", "Start"}, true, 1},
    FormatChangeCase{"CountChangedSharedMemory", Recounted(), false, true,
        {"ActiveBufferMgr(2,0)", "GetParameter(1)", "FreeOutputBuffers", "SetParameter(1)", "ActiveBufferMgr(2,1)",
            "UseOutputBuffers(6)", "Start"}, true, 0},
    FormatChangeCase{"NothingChanged", ScriptedCodec::Ports(), false, true, kReconfigure, false, 0},
    FormatChangeCase{"StopFormatChange", Resized(), true, true, {}, false, 0},
    FormatChangeCase{"NotReallyChanged", Resized(), false, false, {}, false, 0}),
    [](const ::testing::TestParamInfo<FormatChangeCase> &info) { return std::string(info.param.name); });

// ---- H.264 gate and slice gathering (player scene) ----

struct GatherCase {
    const char *name;
    bool player_scene;
    std::vector<Bytes> in;
    // One entry per buffer the codec received, so slices gathered into one picture form one entry.
    std::vector<Bytes> to_codec;
};

// Each unit ends in a different last argument, so a failed comparison shows which one was lost,
// joined or moved.
const Bytes kSei = Nal(6, true, 12, 0x61);
const Bytes kSps = Nal(7, true, 12, 0x62);
const Bytes kSps2 = Nal(7, true, 12, 0x63);
const Bytes kPps = Nal(8, true, 12, 0x64);
const Bytes kIdr = Nal(5, true, 30, 0x65);
// The false marks a slice that continues a picture: kIdr2 and kIdr3 are expected to join the kIdr
// before them, while kP, made with true, starts a new picture.
const Bytes kIdr2 = Nal(5, false, 30, 0x66);
const Bytes kIdr3 = Nal(5, false, 30, 0x67);
const Bytes kP = Nal(1, true, 30, 0x68);
const Bytes kP2 = Nal(1, true, 30, 0x69);

class VdecGatherTest : public ::testing::TestWithParam<GatherCase> {};

TEST_P(VdecGatherTest, CodecReceivesWholePicturesAfterTheFirstKeyFrame)
{
    const GatherCase &c = GetParam();
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    g_object_set(run.element(), "player-scene", c.player_scene, nullptr);
    ASSERT_TRUE(run.Play());
    GstClockTime pts = 0;
    // Each unit gets a time of its own, even slices of one picture, so gathering has to go by the
    // content of the units.
    for (const Bytes &unit : c.in) {
        run.Push(unit, pts);
        pts += kFrame;
    }
    // The last picture has no unit after it to show that it is complete, so the end of stream has
    // to bring it out.
    run.EndOfStream();
    run.PullAll(3000);
    EXPECT_TRUE(run.SinkEos());
    EXPECT_EQ(run.codec->Inputs(), c.to_codec);
}

// With the gate on, kP is dropped until a key frame or parameter set has opened the stream, and
// three slices of 30, 30 and 30 become one input. With the player scene off, the same kinds of
// unit pass one by one, even a P slice that comes first.
INSTANTIATE_TEST_SUITE_P(Cases, VdecGatherTest, ::testing::Values(
    GatherCase{"PSlicesBeforeIdrAreDropped", true, {kP, kP2, kIdr}, {kIdr}},
    GatherCase{"SpsAfterSeiOpensTheStream", true, {kP, kSei, kSps, kPps, kIdr, kP2},
        {kSei, kSps, kPps, kIdr, kP2}},
    GatherCase{"ThreeSlicesBecomeOnePicture", true, {kIdr, kIdr2, kIdr3, kP}, {Concat({kIdr, kIdr2, kIdr3}), kP}},
    GatherCase{"SecondSpsStartsAPicture", true, {kSps, kSps2, kIdr}, {kSps, kSps2, kIdr}},
    GatherCase{"NothingGatheredPushesNothingAtFinish", true, {kSei}, {kSei}},
    GatherCase{"OutsideThePlayerSceneInputPassesUnchanged", false, {kP, kIdr2, kP2}, {kP, kIdr2, kP2}}),
    [](const ::testing::TestParamInfo<GatherCase> &info) { return std::string(info.param.name); });

// ---- H.265 conversion ----

Bytes Hvcc(const std::vector<Bytes> &units, uint8_t length_size)
{
    // The first 21 bytes of the record stay zero apart from the version, which leaves the length
    // size at offset 21 and the number of arrays at offset 22.
    Bytes record(21, 0);
    record[0] = 1;
    // The low two bits hold the length size minus one, so a length size of 4 is stored as 3 and
    // the byte becomes 0xFF.
    record.push_back(static_cast<uint8_t>(0xFC | (length_size - 1)));
    record.push_back(static_cast<uint8_t>(units.size()));
    for (const Bytes &unit : units) {
        // Each unit gets an array of its own with a count of 1 and a 16-bit big-endian length. The
        // 5-byte sps is therefore preceded by 20 00 01 00 05. A unit must stay below 65536 bytes.
        record.push_back(0x20);
        record.push_back(0);
        record.push_back(1);
        record.push_back(static_cast<uint8_t>(unit.size() >> 8));
        record.push_back(static_cast<uint8_t>(unit.size()));
        record.insert(record.end(), unit.begin(), unit.end());
    }
    return record;
}

Bytes StartCoded(const std::vector<Bytes> &units)
{
    Bytes out;
    for (const Bytes &unit : units) {
        // The start code has four bytes, just as long as a 4-byte length field, so converting
        // between the two forms leaves each unit at the same offset.
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// Writes each length as four big-endian bytes, so a 5-byte unit starts with 00 00 00 05. This has
// to agree with the length size given to Hvcc.
Bytes LengthPrefixed(const std::vector<Bytes> &units)
{
    Bytes out;
    for (const Bytes &unit : units) {
        uint32_t n = static_cast<uint32_t>(unit.size());
        out.insert(out.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
            static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// Feeds the parameter sets only through the caps and the slices only as length-prefixed data, then
// checks that the codec sees start codes for both.
TEST(VdecH265Test, HvccAndLengthPrefixedInputBecomeStartCodeForm)
{
    const Bytes vps = {0x40, 0x01, 0x0C, 0x01};
    const Bytes sps = {0x42, 0x01, 0x01, 0x01, 0x60};
    const Bytes slice_a = {0x26, 0x01, 0xAF, 0x01, 0x02};
    const Bytes slice_b = {0x02, 0x01, 0xD0, 0x09};
    Bytes record = Hvcc({vps, sps}, 4);
    GstBuffer *codec_data = codec_test::MakeBuffer(record);
    GstCaps *caps = gst_caps_new_simple("video/x-h265", "stream-format", G_TYPE_STRING, "hvc1", "alignment",
        G_TYPE_STRING, "au", "width", G_TYPE_INT, 320, "height", G_TYPE_INT, 240, "framerate", GST_TYPE_FRACTION, 30,
        1, "codec_data", GST_TYPE_BUFFER, codec_data, nullptr);
    // Turning caps into text writes the codec_data buffer out as hex, so the record survives the
    // trip through a string.
    gchar *caps_text = gst_caps_to_string(caps);
    std::string quoted = std::string("\"") + caps_text + "\"";
    g_free(caps_text);
    CodecPipeline run(H265Element(), quoted, kNv12);
    ASSERT_TRUE(run.Play());
    Bytes frame = LengthPrefixed({slice_a, slice_b});
    run.Push(frame, 0);
    run.EndOfStream();
    run.PullAll(3000);
    auto inputs = run.codec->Inputs();
    // The parameter sets from the record come first as an input of their own, followed by the
    // frame.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0], StartCoded({vps, sps}));
    EXPECT_EQ(inputs[1], StartCoded({slice_a, slice_b}));
    // Both forms take (4 + 5) + (4 + 4) = 17 bytes, which is what allows the length fields to be
    // replaced in place.
    EXPECT_EQ(inputs[1].size(), frame.size());
    gst_caps_unref(caps);
    gst_buffer_unref(codec_data);
}

// These caps carry no codec_data, so the element has no length size to go by and must pass
// start-coded input on byte for byte.
TEST(VdecH265Test, InputBeforeCodecDataIsCopiedUnchanged)
{
    CodecPipeline run(H265Element(), "video/x-h265,width=320,height=240,framerate=30/1", kNv12);
    ASSERT_TRUE(run.Play());
    Bytes annexb = StartCoded({{0x26, 0x01, 0x10}});
    run.Push(annexb, 0);
    run.EndOfStream();
    run.PullAll(3000);
    EXPECT_EQ(run.codec->Inputs(), std::vector<Bytes>{annexb});
}

// ---- properties and codec-buffer release ----

TEST(VdecBaseTest, FreeAndRecoverCodecBuffersRunOnceEachAndDecodingGoesOn)
{
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    ASSERT_TRUE(run.Play());
    g_object_set(run.element(), "recover-codec-buffers", TRUE, nullptr);
    EXPECT_EQ(run.codec->CountCalls("UseInputBuffers(4)"), 0u) << "recover without a release does nothing";
    run.Push(Nal(5), 0);
    GstBuffer *first = run.Pull();
    ASSERT_NE(first, nullptr);
    gst_buffer_unref(first);
    ASSERT_NE(gst_element_set_state(run.pipeline, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    // Taken after the first picture and the pause, so that only the calls made through the
    // property are counted below.
    size_t frees = run.codec->CountCalls("FreeInputBuffers");
    // Setting FALSE must free nothing: the two settings together may add only one call.
    g_object_set(run.element(), "free-codec-buffers", FALSE, nullptr);
    g_object_set(run.element(), "free-codec-buffers", TRUE, nullptr);
    EXPECT_EQ(run.codec->CountCalls("FreeInputBuffers"), frees + 1);
    EXPECT_TRUE(Base(run)->is_free_codec_buffers);
    // FALSE is enough here, because recovering depends on the earlier release and not on the value
    // written.
    g_object_set(run.element(), "recover-codec-buffers", FALSE, nullptr);
    EXPECT_FALSE(Base(run)->is_free_codec_buffers);
    // One call from the first start and one from the recovery; the recovery attempt before the
    // first frame added none.
    EXPECT_EQ(run.codec->CountCalls("UseInputBuffers(4)"), 2u);
    // A flushing seek switches flushing off; the next frame restarts the codec.
    EXPECT_TRUE(gst_element_send_event(run.src, gst_event_new_flush_start()));
    EXPECT_TRUE(gst_element_send_event(run.src, gst_event_new_flush_stop(TRUE)));
    ASSERT_NE(gst_element_set_state(run.pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    run.Push(Nal(5), kFrame);
    GstBuffer *second = run.Pull();
    EXPECT_NE(second, nullptr);
    if (second != nullptr) {
        gst_buffer_unref(second);
    }
}

// A picture the loop pulled before a flushing seek and pushed after it
// would come out ahead of the pictures after the seek: it is dropped.
TEST(VdecBaseTest, PicturePulledBeforeAFlushIsDroppedAfterIt)
{
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    // Lets the held picture go on every way out, including a failed ASSERT that returns early. It
    // is declared after run and so destroyed before it, which keeps the pipeline's shutdown from
    // waiting on a loop that is still held.
    struct Release {
        ScriptedCodec &codec;
        ~Release() { codec.ReleasePulledPicture(); }
    } release{*run.codec};
    ASSERT_TRUE(run.Play());
    run.Push(Nal(5), 0);
    GstBuffer *first = run.Pull();
    ASSERT_NE(first, nullptr);
    gst_buffer_unref(first);
    ASSERT_TRUE(run.WaitPlaying());
    // Armed before the push, or the loop could deliver the picture before the hold takes effect.
    run.codec->HoldNextPulledPicture();
    run.Push(Nal(1), kFrame);
    ASSERT_TRUE(run.codec->WaitPictureHeld(3000));
    EXPECT_TRUE(gst_element_send_event(run.src, gst_event_new_flush_start()));
    EXPECT_TRUE(gst_element_send_event(run.src, gst_event_new_flush_stop(TRUE)));
    // The new segment and the first frame after the flush come in while the
    // loop still has the old picture.
    size_t pushed = run.codec->CountCalls("PushInputBuffer");
    // Times after the flush start at 10 frames, so the old picture, stamped with 1 frame, would
    // stand out in the result.
    run.Push(Nal(5), 10 * kFrame);
    // The new frame must have reached the codec before the old picture is released; that is the
    // overlap under test.
    ASSERT_TRUE(run.codec->WaitForCalls("PushInputBuffer", pushed + 1, 3000));
    run.codec->ReleasePulledPicture();
    for (int i = 1; i < 6; ++i) {
        run.Push(Nal(5), (10 + i) * kFrame);
    }
    run.EndOfStream();
    std::vector<GstClockTime> expected;
    for (int i = 0; i < 6; ++i) {
        expected.push_back((10 + i) * kFrame);
    }
    // Six pictures at 10 to 15 frames: the one from after the flush and the five that follow, with
    // the old one missing.
    EXPECT_EQ(run.PullAll(), expected);
    EXPECT_TRUE(run.SinkEos());
}

// Works on a bare element without a pipeline, so each property write can be checked directly
// against the fields and the codec's call log.
TEST(VdecBaseTest, SeekingSendsTheOperatingRateOnlyWithACodec)
{
    MIVO::Media::testing::InitGstOnce();
    H264Element();
    GstElement *element = gst_element_factory_make("testvdech264", nullptr);
    ASSERT_NE(element, nullptr);
    g_object_set(element, "seeking", TRUE, nullptr);
    // In the NULL state there is no codec yet, so turning seeking on must leave the rate
    // untouched.
    EXPECT_EQ(GST_VDEC_BASE(element)->seek_frame_rate, 0.0f);
    auto codec = std::make_shared<ScriptedCodec>(ScriptedCodec::Kind::kDecoder);
    // Must be set before the element goes to READY, which is when it gets its codec. The test
    // keeps a pointer to the same object to count calls.
    MIVO::Media::testing::SetCodecFactory([codec] { return codec; });
    ASSERT_EQ(gst_element_set_state(element, GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    // Written straight into the field because no caps arrive here. It is the rate that must come
    // back when seeking ends.
    GST_VDEC_BASE(element)->frame_rate = 24.0f;
    g_object_set(element, "seeking", TRUE, nullptr);
    EXPECT_EQ(GST_VDEC_BASE(element)->seek_frame_rate, 1000.0f);
    g_object_set(element, "seeking", FALSE, nullptr);
    EXPECT_EQ(GST_VDEC_BASE(element)->seek_frame_rate, 24.0f);
    // One call for raising the rate to 1000 and one for returning to 24; the write made without a
    // codec sent nothing.
    EXPECT_EQ(codec->CountCalls("SetParameter(9)"), 2u);
    g_object_set(element, "svp-mode", 0, nullptr);
    EXPECT_EQ(GST_VDEC_BASE(element)->svp_mode, 0);
    g_object_set(element, "svp-mode", -1, nullptr);
    EXPECT_EQ(GST_VDEC_BASE(element)->svp_mode, -1);
    (void)gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
    // The factory is global and holds the codec through its lambda, so it is cleared to keep later
    // tests from receiving this one.
    MIVO::Media::testing::SetCodecFactory(nullptr);
}

TEST(VdecBaseTest, ReadyAndPlayingAgainNeedsStopFormatChangeReset)
{
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    ASSERT_TRUE(run.Play());
    run.Push(Nal(5), 0);
    GstBuffer *first = run.Pull();
    ASSERT_NE(first, nullptr);
    gst_buffer_unref(first);
    ASSERT_EQ(gst_element_set_state(run.pipeline, GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    // Going to READY leaves this flag set but clears flushing. A flushing flag left on would stop
    // the second run from producing a picture.
    EXPECT_TRUE(Base(run)->stop_format_change);
    EXPECT_FALSE(Base(run)->flushing);
    ASSERT_TRUE(run.Play());
    run.Push(Nal(5), 0);
    GstBuffer *again = run.Pull();
    EXPECT_NE(again, nullptr) << "the decoder's stop clears flushing";
    if (again != nullptr) {
        gst_buffer_unref(again);
    }
}

// ---- performance mode ----

void CountCall(GstElement *, gpointer data)
{
    ++*static_cast<int *>(data);
}

TEST(VdecBaseTest, PerformanceModePreparesTheSurfacePoolInSetFormat)
{
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    GstBufferPool *pool = gst_video_buffer_pool_new();
    // Names only the format; the size has to be filled in from the stream's caps, as the check of
    // the pool's width shows.
    GstCaps *sink_caps = gst_caps_from_string("video/x-raw,format=NV12");
    g_object_set(run.element(), "performance-mode", TRUE, "surface-pool", pool, "sink-caps", sink_caps, nullptr);
    int fix_errors = 0;
    g_signal_connect(run.element(), "caps-fix-error", G_CALLBACK(CountCall), &fix_errors);
    ASSERT_TRUE(run.Play());
    run.Push(Nal(5), 0);
    // Waits for the start instead of a picture, because everything checked below is settled by
    // then.
    ASSERT_TRUE(run.codec->WaitForCalls("Start", 1, 3000));
    auto calls = run.codec->Calls();
    // The output buffers come from the pool given to the codec, so SetOutputPool precedes
    // UseOutputBuffers, which is called with a count of 0.
    EXPECT_TRUE(InOrder(calls, {"SetParameter(0)", "GetParameter(0)", "SetParameter(3)", "SetParameter(2)",
        "GetParameter(1)", "SetOutputPool", "UseInputBuffers(4)", "UseOutputBuffers(0)", "Start"})) << Joined(calls);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetParameter(2)"), 0) << "the format was fixed in set_format";
    EXPECT_EQ(Base(run)->memtype, 0);
    EXPECT_EQ(Base(run)->outpool, pool);
    EXPECT_EQ(fix_errors, 0);
    // Returns a copy of the configuration that the caller must free. The caps taken from it are
    // borrowed, so the width is read before that.
    GstStructure *config = gst_buffer_pool_get_config(pool);
    GstCaps *pool_caps = nullptr;
    ASSERT_TRUE(gst_buffer_pool_config_get_params(config, &pool_caps, nullptr, nullptr, nullptr));
    gint width = 0;
    gst_structure_get_int(gst_caps_get_structure(pool_caps, 0), "width", &width);
    EXPECT_EQ(width, 320);
    gst_structure_free(config);
    (void)gst_element_set_state(run.pipeline, GST_STATE_NULL);
    gst_caps_unref(sink_caps);
    gst_object_unref(pool);
}

TEST(VdecBaseTest, PerformanceModeSinkCapsThatCannotBeFixedAreRefused)
{
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    GstBufferPool *pool = gst_video_buffer_pool_new();
    // The pipeline asks for NV12, so caps fixed to I420 leave no common format.
    GstCaps *sink_caps = gst_caps_from_string("video/x-raw,format=I420");
    g_object_set(run.element(), "performance-mode", TRUE, "surface-pool", pool, "sink-caps", sink_caps, nullptr);
    int fix_errors = 0;
    g_signal_connect(run.element(), "caps-fix-error", G_CALLBACK(CountCall), &fix_errors);
    ASSERT_TRUE(run.Play());
    run.Push(Nal(5), 0);
    GstMessage *error = run.WaitMessage(GST_MESSAGE_ERROR);
    EXPECT_NE(error, nullptr);
    if (error != nullptr) {
        gst_message_unref(error);
    }
    // At least one, since the attempt may be repeated before the error ends the stream.
    EXPECT_GE(fix_errors, 1);
    EXPECT_EQ(run.codec->CountCalls("Start"), 0u);
    (void)gst_element_set_state(run.pipeline, GST_STATE_NULL);
    gst_caps_unref(sink_caps);
    gst_object_unref(pool);
}

// ---- dumps ----

class VdecDumpTest : public ::testing::Test {
 protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so these have to be writable arrays
        // and not pointers to literals.
        char params[] = "/tmp/vdec-params-XXXXXX";
        char dumps[] = "/tmp/vdec-dumps-XXXXXX";
        ASSERT_NE(mkdtemp(params), nullptr);
        ASSERT_NE(mkdtemp(dumps), nullptr);
        params_ = params;
        dumps_ = dumps;
        // The variables are set before the dump switch is written and before any pipeline exists,
        // so both dump tests work only in fresh directories of their own.
        setenv("MIVO_PARAM_DIR", params_.c_str(), 1);
        setenv("MIVO_MEDIA_DUMP_DIR", dumps_.c_str(), 1);
        ASSERT_TRUE(MIVO::system::SetParameter("sys.media.dump.codec.vdec", "ALL"));
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so the variables are removed to leave
        // other tests without dumps.
        unsetenv("MIVO_MEDIA_DUMP_DIR");
        unsetenv("MIVO_PARAM_DIR");
        std::string command = "rm -rf " + params_ + " " + dumps_;
        (void)std::system(command.c_str());
    }
    std::string Read(const std::string &prefix, GstElement *element, const char *suffix)
    {
        // The file name carries the low 24 bits of the element's address in decimal: 0x7f12345678
        // gives 0x345678, which is 3430008.
        std::string path = dumps_ + "/" + prefix + std::to_string(reinterpret_cast<uintptr_t>(element) & 0xFFFFFF) +
            suffix;
        std::ifstream in(path, std::ios::binary);
        // A missing file gives a marker and not an empty string, so it can be told apart from a
        // dump that was created but never written.
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<missing>");
    }
    std::string params_;
    std::string dumps_;
};

// Handler for the decrypt signal that copies the input descriptor to the output descriptor
// unchanged. The parameters it does not use still have to be there to match the signal. Reading
// and writing at offset 0 leaves both file positions alone.
GstFlowReturn CopyThrough(GstElement *, gint64 in_fd, gint64 out_fd, guint len, gpointer, guint, gpointer, guint,
    guint, gpointer, guint, guint, guint, guint, gpointer)
{
    std::vector<char> bytes(len);
    (void)pread(static_cast<int>(in_fd), bytes.data(), len, 0);
    (void)pwrite(static_cast<int>(out_fd), bytes.data(), len, 0);
    return GST_FLOW_OK;
}

TEST_F(VdecDumpTest, InputAndOutputGoToTheDumpDirectory)
{
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    ScriptedCodec::Ports ports;
    // Without the cut, the dump would be 200000 bytes instead of 320 * 240 * 3 / 2 = 115200.
    ports.out_size = 200000;  // larger than a picture: the dump keeps W x H x 3 / 2
    run.codec->SetPorts(ports);
    ASSERT_TRUE(run.Play());
    Bytes unit = Nal(5, true, 40, 0x77);
    run.Push(unit, 0);
    run.EndOfStream();
    run.PullAll(3000);
    EXPECT_EQ(Read("vdecbase-in-", run.element(), ".es"), std::string(unit.begin(), unit.end()));
    EXPECT_EQ(Read("vdecbase-out-", run.element(), ".yuv").size(), 320u * 240u * 3u / 2u);
}

TEST_F(VdecDumpTest, ProtectedInputIsNeverDumpedInTheClear)
{
    CodecPipeline run(H264Element(), kH264Caps, kNv12);
    // Set before playing, so that the very first input already goes through the decrypt signal.
    g_object_set(run.element(), "svp-mode", 0, nullptr);
    g_signal_connect(run.element(), "media-decrypt", G_CALLBACK(CopyThrough), nullptr);
    ASSERT_TRUE(run.Play());
    run.Push(Nal(5, true, 40, 0x77), 0);
    run.EndOfStream();
    run.PullAll(3000);
    // Shows that the input did reach the codec, so the missing dump below is not just a sign that
    // nothing was decoded.
    EXPECT_EQ(run.codec->Inputs().size(), 1u);
    EXPECT_EQ(Read("vdecbase-in-", run.element(), ".es"), "<missing>");
    // Only the input dump is held back in this mode; the output dump is still written, at one full
    // picture.
    EXPECT_EQ(Read("vdecbase-out-", run.element(), ".yuv").size(), 320u * 240u * 3u / 2u);
}

}  // namespace
