/*
 * Drives the audioserversink element through GStreamer pipelines and checks what reaches the
 * renderer, which properties and caps it takes, and which signals it raises. Audio goes in from
 * audiotestsrc, from appsrc or straight into the sink pad; what the renderer received is read back
 * from the files AudioStandIn lists. AudioStandIn also injects interrupts, state changes and
 * device changes, whose signals land in a mutex-guarded recorder. A sink cannot finish going to
 * PAUSED or PLAYING without preroll, so tests that feed data by hand start the pipeline with the
 * raw state call, expect ASYNC, and only then push.
 */
#include <gst/app/gstappsrc.h>
#include <gst/base/gstbasesink.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "audio_info.h"
#include "audio_stream_manager.h"
#include "sink_test_env.h"

namespace MIVO {
namespace Media {
namespace {

using AudioStandard::AudioStandIn;
using testing::AudioSinkTestEnv;
using namespace std::chrono_literals;

// A pipeline from a launch description, stopped and freed at the end.
class Pipeline {
public:
    explicit Pipeline(const char* description)
    {
        // gst_parse_launch can return a usable pipeline and an error together, so the two are
        // handled apart. The failure is recorded but does not stop the test, and the destructor
        // copes with a null pipeline.
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description, &error);
        if (error != nullptr) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
        }
    }
    ~Pipeline()
    {
        if (pipeline_ != nullptr) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Returns a borrowed pointer: the lookup's own reference is dropped at once, so the element is
    // valid only while this Pipeline lives and the caller must not unref it.
    GstElement* Get(const char* name) const
    {
        GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline_), name);
        if (element != nullptr) {
            gst_object_unref(element);  // the bin keeps it
        }
        return element;
    }
    // Waits up to 10 s for the change to complete. A change still pending then counts as false, so
    // this does not suit a sink that has yet to get its preroll data.
    bool SetState(GstState state)
    {
        if (gst_element_set_state(pipeline_, state) == GST_STATE_CHANGE_FAILURE) {
            return false;
        }
        return gst_element_get_state(pipeline_, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
    }
    // The first EOS or error message; null after the time-out.
    GstMessage* WaitEnd(GstClockTime timeout = 30 * GST_SECOND)
    {
        // The caller owns the returned message and must unref it. Messages of other types that are
        // popped while waiting are discarded, so they cannot be read from the bus afterwards.
        GstBus* bus = gst_element_get_bus(pipeline_);
        GstMessage* msg = gst_bus_timed_pop_filtered(bus, timeout,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        gst_object_unref(bus);
        return msg;
    }
    GstElement* pipeline() const { return pipeline_; }

private:
    GstElement* pipeline_ = nullptr;
};

class AudioServerSinkTest : public AudioSinkTestEnv {
protected:
    // Fills the buffer with one byte value so that it can be recognised in the renderer's file.
    // The fixed 10 ms duration fits 160 bytes of 8000 Hz mono S16LE: 160 / 2 = 80 samples, and 80
    // / 8000 s = 10 ms. The push and chain calls take over the returned reference.
    static GstBuffer* Filled(size_t bytes, uint8_t value, GstClockTime pts)
    {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        gst_buffer_memset(buffer, 0, value, bytes);
        GST_BUFFER_PTS(buffer) = pts;
        GST_BUFFER_DURATION(buffer) = 10 * GST_MSECOND;
        return buffer;
    }
};

TEST_F(AudioServerSinkTest, PlaysWhatWavencWritesAfterAtMostThePrimingSilence)
{
    {
        // The reference run has its own scope, so its pipeline is stopped and the file closed
        // before the file is read below.
        Pipeline ref("audiotestsrc num-buffers=430 ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! "
                     "wavenc ! filesink name=out");
        // The path differs per test environment, so it is set here, while filesink is still in
        // NULL and has not opened its file.
        g_object_set(ref.Get("out"), "location", (root_ + "/ref.wav").c_str(), nullptr);
        ASSERT_TRUE(ref.SetState(GST_STATE_PLAYING));
        GstMessage* end = ref.WaitEnd();
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
        gst_message_unref(end);
    }
    Pipeline play("audiotestsrc num-buffers=430 ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! "
                  "audioserversink name=sink sync=false");
    ASSERT_TRUE(play.SetState(GST_STATE_PLAYING));
    GstMessage* end = play.WaitEnd();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
    gst_message_unref(end);
    // Drained, then paused transiently: no stream of the process runs.
    EXPECT_FALSE(AudioStandard::AudioStreamManager::GetInstance()->IsStreamActive(AudioStandard::STREAM_MUSIC));
    guint64 pts = 0;
    guint rate = 0, channels = 0;
    g_object_get(play.Get("sink"), "last-render-pts", &pts, "sample-rate", &rate, "channels", &channels, nullptr);
    // Buffers are numbered 0 to 429, so the last one starts at sample 429 * 1024 = 439296, which
    // is about 9.961 s at 44100 Hz. The property gives the start of that buffer, not its end.
    EXPECT_EQ(pts, gst_util_uint64_scale(429 * 1024, GST_SECOND, 44100));
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(channels, 2u);

    auto files = AudioStandIn::RendererFiles();
    ASSERT_EQ(files.size(), 1u);
    auto got = ReadWav(files[0]);
    auto want = ReadWav(root_ + "/ref.wav");
    EXPECT_EQ(got.rate, 44100u);
    EXPECT_EQ(got.channels, 2u);
    // audiotestsrc makes 1024 samples per buffer by default and a stereo S16LE frame takes 4
    // bytes: 430 * 1024 * 4 = 1761280 bytes.
    ASSERT_EQ(want.data.size(), 430u * 1024 * 4);
    // Must be an ASSERT: the sizes are unsigned, so a shorter recording would make the subtraction
    // below wrap round to a huge lead.
    ASSERT_GE(got.data.size(), want.data.size());
    size_t lead = got.data.size() - want.data.size();
    // The limit is in bytes: 1024 bytes are 256 stereo frames, about 5.8 ms at 44100 Hz. Up to
    // that much silence may come before the first real sample; after it the data must match byte
    // for byte.
    EXPECT_LE(lead, 1024u);
    EXPECT_TRUE(std::all_of(got.data.begin(), got.data.begin() + static_cast<std::ptrdiff_t>(lead),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(want.data.begin(), want.data.end(), got.data.begin() + static_cast<std::ptrdiff_t>(lead)));

    // Going down to READY resets the last rendered timestamp to 0.
    ASSERT_TRUE(play.SetState(GST_STATE_READY));
    g_object_get(play.Get("sink"), "last-render-pts", &pts, nullptr);
    EXPECT_EQ(pts, 0u);
}

TEST_F(AudioServerSinkTest, PropertiesBeforeAndAfterStart)
{
    ::MIVO::Media::testing::GLogCapture criticals("audioserversink");
    GstElement* sink = gst_element_factory_make("audioserversink", nullptr);
    ASSERT_NE(sink, nullptr);
    // The factory returns a floating reference. Sinking it makes the test the owner, so the unref
    // at the end releases the element.
    gst_object_ref_sink(sink);
    g_object_set(sink, "app-uid", 1234, "app-pid", 55, "enable-opt-render-delay", TRUE, nullptr);
    // The start values differ from the expected ones on purpose. g_object_get copies out a
    // zero-initialised value even when the element's getter sets nothing, so uid turns from -1 to
    // 0 although 1234 was set, and delay from 77 to 0.
    gint uid = -1;
    guint delay = 77;
    g_object_get(sink, "app-uid", &uid, "audio-delay-time", &delay, nullptr);
    EXPECT_EQ(uid, 0) << "the getter writes nothing";
    EXPECT_EQ(delay, 0u) << "nothing is written before start";
    // Refused with a logged critical; the volume still reads 1.0 afterwards. This is the first of
    // the two refusals counted at the end.
    g_object_set(sink, "volume", 0.5f, nullptr);  // no renderer client yet
    gfloat volume = 0;
    g_object_get(sink, "volume", &volume, nullptr);
    EXPECT_FLOAT_EQ(volume, 1.0f);

    Pipeline pipeline("appsrc name=src caps=audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2 ! "
                      "audioserversink name=sink");
    GstElement* live = pipeline.Get("sink");
    g_object_set(live, "enable-opt-render-delay", TRUE, nullptr);
    // No buffer is ever pushed here, so the change stays ASYNC. That is enough for the renderer's
    // properties to work.
    ASSERT_EQ(gst_element_set_state(pipeline.pipeline(), GST_STATE_PAUSED), GST_STATE_CHANGE_ASYNC);
    gfloat max = 0;
    g_object_get(live, "max-volume", &max, "audio-delay-time", &delay, nullptr);
    EXPECT_FLOAT_EQ(max, 1.0f);
    // The same property read 0 on the element that was never started, with the same option
    // enabled.
    EXPECT_EQ(delay, 270000000u);
    // 2.0 exceeds the maximum of 1.0 and is the second refusal. The 0.25 that follows would hide a
    // wrongly accepted 2.0 from the read-back, so the count of criticals is what proves it.
    g_object_set(live, "volume", 2.0f, nullptr);  // above max-volume
    g_object_set(live, "volume", 0.25f, nullptr);
    g_object_get(live, "volume", &volume, nullptr);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    gint mode = -2;
    g_object_set(live, "audio-effect-mode", 0, nullptr);
    g_object_get(live, "audio-effect-mode", &mode, nullptr);
    EXPECT_EQ(mode, 0);
    gst_object_unref(sink);

    auto warnings = criticals.Take();
    // Matches on the function name and the text of the failed condition, so renaming the setter or
    // rewording either check in the element changes this count. One match comes from the null
    // audio_sink, one from the volume above the maximum.
    size_t refused = std::count_if(warnings.begin(), warnings.end(), [](const std::string& w) {
        return w.find("gst_audio_server_sink_set_volume") != std::string::npos &&
               (w.find("'sink->audio_sink != nullptr'") != std::string::npos ||
                w.find("'volume <= sink->max_volume'") != std::string::npos);
    });
    EXPECT_EQ(refused, 2u) << ::testing::PrintToString(warnings);
}

TEST_F(AudioServerSinkTest, CapsWithoutRateOrChannelsAreRefused)
{
    struct Case {
        const char* caps;
        bool accepted;
    };
    // The first entry is complete and accepted; each of the others spoils one field of it:
    // missing, zero, of the wrong type, or too high.
    const Case cases[] = {
        {"audio/x-raw, format=S16LE, layout=interleaved, rate=44100, channels=2", true},
        {"audio/x-raw, format=S16LE, layout=interleaved, channels=2", false},
        {"audio/x-raw, format=S16LE, layout=interleaved, rate=44100", false},
        {"audio/x-raw, format=S16LE, layout=interleaved, rate=0, channels=2", false},
        {"audio/x-raw, format=S16LE, layout=interleaved, rate=44100, channels=0", false},
        {"audio/x-raw, format=S16LE, layout=interleaved, rate=(string)fast, channels=2", false},
        {"audio/x-raw, format=S16LE, layout=interleaved, rate=192000, channels=2", false},  // above 96000
    };
    GstElement* sink = gst_element_factory_make("audioserversink", nullptr);
    ASSERT_NE(sink, nullptr);
    gst_object_ref_sink(sink);
    ASSERT_EQ(gst_element_set_state(sink, GST_STATE_PAUSED), GST_STATE_CHANGE_ASYNC);
    // Calling the class method directly skips the pad's own caps check, so a FALSE comes from the
    // element itself.
    auto set_caps = GST_BASE_SINK_GET_CLASS(sink)->set_caps;
    for (const auto& c : cases) {
        GstCaps* caps = gst_caps_from_string(c.caps);
        ASSERT_NE(caps, nullptr) << c.caps;
        EXPECT_EQ(set_caps(GST_BASE_SINK(sink), caps), c.accepted ? TRUE : FALSE) << c.caps;
        gst_caps_unref(caps);
    }
    // An element must be back in NULL before its last reference goes.
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
}

// Audio that arrives while the renderer is paused keeps its order, and
// every renderer start primes the next write with silence and a flush.
TEST_F(AudioServerSinkTest, HeldBuffersKeepTheirOrderAndEveryStartPrimes)
{
    Pipeline pipeline("appsrc name=src format=time caps=audio/x-raw,format=S16LE,layout=interleaved,rate=8000,"
                      "channels=1 ! audioserversink name=sink sync=false");
    GstElement* src = pipeline.Get("src");
    // ASYNC because the sink still waits for its first buffer, which is pushed next.
    ASSERT_EQ(gst_element_set_state(pipeline.pipeline(), GST_STATE_PLAYING), GST_STATE_CHANGE_ASYNC);
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src), Filled(160, 0x11, 0)), GST_FLOW_OK);
    ASSERT_EQ(gst_element_get_state(pipeline.pipeline(), nullptr, nullptr, 10 * GST_SECOND),
              GST_STATE_CHANGE_SUCCESS);
    // Reaching PLAYING shows only that preroll is done. The pause below must come after the first
    // buffer was sent, or 0x11 could be held as well. Polls for up to 500 * 10 ms = 5 s.
    for (int i = 0; i < 500 && !Logged("the first audio frame after segment has been sent"); i++) {
        std::this_thread::sleep_for(10ms);
    }
    // Later pauses need no new preroll buffer.
    g_object_set(pipeline.Get("sink"), "async", FALSE, nullptr);
    // The audio system pauses the renderer (an interrupt): what comes next
    // is held.
    GstPad* sinkpad = gst_element_get_static_pad(pipeline.Get("sink"), "sink");
    AudioStandIn::InjectStateChange(AudioStandard::RENDERER_PAUSED, AudioStandard::CMD_FROM_SYSTEM);
    // Chaining on the pad runs the sink in this thread, so the buffer has been handled when the
    // call returns and the log can be checked without waiting.
    ASSERT_EQ(gst_pad_chain(sinkpad, Filled(160, 0x22, 20 * GST_MSECOND)), GST_FLOW_OK);
    EXPECT_TRUE(Logged("cache buffer for pause state"));
    ASSERT_EQ(gst_pad_chain(sinkpad, Filled(160, 0x33, 40 * GST_MSECOND)), GST_FLOW_OK);
    EXPECT_TRUE(Logged("cache buffer is not null"));
    guint64 pts = 0;
    g_object_get(pipeline.Get("sink"), "last-render-pts", &pts, nullptr);
    // The timestamp already follows the second held buffer, before the test asks for any restart.
    EXPECT_EQ(pts, 40 * GST_MSECOND);
    // A pause and a play restart the renderer: the next write is primed.
    ASSERT_TRUE(pipeline.SetState(GST_STATE_PAUSED));
    ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
    ASSERT_EQ(gst_pad_chain(sinkpad, Filled(160, 0x44, 60 * GST_MSECOND)), GST_FLOW_OK);
    gst_object_unref(sinkpad);
    // Stops the pipeline before the renderer's file is read, so nothing more is written meanwhile.
    ASSERT_TRUE(pipeline.SetState(GST_STATE_NULL));

    auto files = AudioStandIn::RendererFiles();
    ASSERT_EQ(files.size(), 1u);
    auto wav = ReadWav(files[0]);
    // Runs of equal bytes, in file order.
    std::vector<std::pair<uint8_t, size_t>> runs;
    // Run-length encodes the data: a new value opens a run of length 0, which the increment then
    // counts. Bytes 11 11 22 give {11, 2}, {22, 1}. The fill values are distinct and non-zero, so
    // runs cannot merge with each other or with the silence.
    for (uint8_t b : wav.data) {
        if (runs.empty() || runs.back().first != b) {
            runs.push_back({b, 0});
        }
        runs.back().second++;
    }
    // Both held buffers come before the second block of silence, so they belong to the first start
    // and only 0x44 follows the restart. In total 1024 + 3 * 160 + 1024 + 160 = 2688 bytes.
    std::vector<std::pair<uint8_t, size_t>> want = {{0x00, 1024}, {0x11, 160}, {0x22, 160}, {0x33, 160},
                                                    {0x00, 1024}, {0x44, 160}};
    EXPECT_EQ(runs, want);
}

// Records events from any thread. Both vectors grow together under the mutex, so index i in one
// belongs to index i in the other.
struct Signals {
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::string> threads;
    void Add(const std::string& event)
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        threads.push_back(name);
    }
    // Polls for up to 5 s and returns a copy. After the time-out it returns what there is, so
    // callers must check the size or content. The lock is released before each sleep so that Add
    // can get in.
    std::vector<std::string> Wait(size_t count)
    {
        for (int i = 0; i < 500; i++) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (events.size() >= count) {
                    return events;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

void OnInterrupt(GstElement*, guint type, guint force, guint hint, Signals* s)
{
    s->Add("interrupt " + std::to_string(type) + " " + std::to_string(force) + " " + std::to_string(hint));
}
void OnState(GstElement*, guint state, Signals* s) { s->Add("state " + std::to_string(state)); }
void OnFirstFrame(GstElement*, guint64 latency, Signals* s) { s->Add("first " + std::to_string(latency)); }
// The receiver owns the record and must delete it, after copying out the name.
void OnDevice(GstElement*, gpointer info, gint reason, Signals* s)
{
    auto* record = static_cast<AudioStandard::DeviceInfo*>(info);
    s->Add("device " + record->deviceName + " " + std::to_string(reason));
    delete record;
}
void OnDied(GstElement*, Signals* s) { s->Add("died"); }

TEST_F(AudioServerSinkTest, RendererEventsBecomeSignalsOnTheCallbackThread)
{
    Pipeline pipeline("appsrc name=src format=time caps=audio/x-raw,format=S16LE,layout=interleaved,rate=8000,"
                      "channels=1 ! audioserversink name=sink sync=false");
    GstElement* sink = pipeline.Get("sink");
    Signals signals;
    g_signal_connect(sink, "interrupt-event", G_CALLBACK(OnInterrupt), &signals);
    g_signal_connect(sink, "audio-state-event", G_CALLBACK(OnState), &signals);
    g_signal_connect(sink, "audio-first-frame-event", G_CALLBACK(OnFirstFrame), &signals);
    g_signal_connect(sink, "audio-service-died", G_CALLBACK(OnDied), &signals);
    gulong device_handler = g_signal_connect(sink, "device-change-event", G_CALLBACK(OnDevice), &signals);
    ASSERT_EQ(gst_element_set_state(pipeline.pipeline(), GST_STATE_PLAYING), GST_STATE_CHANGE_ASYNC);
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(pipeline.Get("src")), Filled(160, 0x11, 0)), GST_FLOW_OK);
    ASSERT_EQ(gst_element_get_state(pipeline.pipeline(), nullptr, nullptr, 10 * GST_SECOND),
              GST_STATE_CHANGE_SUCCESS);
    // Waiting here fixes the first frame as the first event, ahead of everything injected below.
    ASSERT_EQ(signals.Wait(1).size(), 1u);  // the first frame

    for (guint type : {1u, 2u, 3u}) {
        AudioStandIn::InjectInterrupt({type, 1, 0});
    }
    // Two pauses go in, one per command origin, but the expected list has a single "state 5": one
    // of the origins raises no signal.
    AudioStandIn::InjectStateChange(AudioStandard::RENDERER_PAUSED, AudioStandard::CMD_FROM_CLIENT);
    AudioStandIn::InjectStateChange(AudioStandard::RENDERER_PAUSED, AudioStandard::CMD_FROM_SYSTEM);
    AudioStandard::DeviceInfo info;
    info.deviceName = "usb";
    AudioStandIn::InjectDeviceChange(info, 2);
    AudioStandIn::InjectPolicyServiceDied();
    // Seven events: one first frame, three interrupts, one state, one device change and one
    // service death.
    auto events = signals.Wait(7);
    {
        // The service death comes straight from the audio client's thread;
        // the rest in order through the callback thread.
        std::lock_guard<std::mutex> lock(signals.mutex);
        // The death can fall anywhere among the others, so it is left out of the ordered
        // comparison and counted separately.
        std::vector<std::string> queued;
        for (size_t i = 0; i < signals.events.size(); i++) {
            if (signals.events[i] != "died") {
                queued.push_back(signals.events[i]);
                EXPECT_EQ(signals.threads[i], "AudioCallback") << signals.events[i];
            }
        }
        EXPECT_EQ(queued, (std::vector<std::string>{"first 20000", "interrupt 1 1 0", "interrupt 2 1 0",
                                                    "interrupt 3 1 0", "state 5", "device usb 2"}));
        EXPECT_EQ(std::count(signals.events.begin(), signals.events.end(), "died"), 1);
    }
    // Without a receiver the record is freed by the element (ASan's leak
    // check sees the difference).
    g_signal_handler_disconnect(sink, device_handler);
    AudioStandIn::InjectDeviceChange(info, 4);
    // Acts as a marker. Queued events arrive in order, so once this interrupt is the eighth event,
    // the device change before it has been dealt with and left no entry.
    AudioStandIn::InjectInterrupt({7, 0, 0});
    EXPECT_EQ(signals.Wait(8).back(), "interrupt 7 0 0");
}

TEST_F(AudioServerSinkTest, StreamGroupDoneCompletesThePreroll)
{
    Pipeline pipeline("appsrc name=src format=time caps=audio/x-raw,format=S16LE,layout=interleaved,rate=8000,"
                      "channels=1 ! audioserversink name=sink");
    ASSERT_EQ(gst_element_set_state(pipeline.pipeline(), GST_STATE_PAUSED), GST_STATE_CHANGE_ASYNC);
    GstPad* sinkpad = gst_element_get_static_pad(pipeline.Get("sink"), "sink");
    // A sink pad expects stream-start, caps and segment in this order. Each send takes over its
    // event, while the caps keep the test's own reference, which is dropped separately.
    ASSERT_TRUE(gst_pad_send_event(sinkpad, gst_event_new_stream_start("s")));
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1");
    ASSERT_TRUE(gst_pad_send_event(sinkpad, gst_event_new_caps(caps)));
    gst_caps_unref(caps);
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    ASSERT_TRUE(gst_pad_send_event(sinkpad, gst_event_new_segment(&segment)));
    GstState state = GST_STATE_VOID_PENDING;
    // Shows that these events alone do not complete the preroll, so the later success is due to
    // the stream-group-done event.
    EXPECT_EQ(gst_element_get_state(pipeline.pipeline(), &state, nullptr, 200 * GST_MSECOND),
              GST_STATE_CHANGE_ASYNC);
    // Sent from its own thread because a prerolled sink may hold the sender until it plays or
    // stops.
    std::thread sender([&] { gst_pad_send_event(sinkpad, gst_event_new_stream_group_done(1)); });
    EXPECT_EQ(gst_element_get_state(pipeline.pipeline(), &state, nullptr, 5 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    EXPECT_EQ(state, GST_STATE_PAUSED);
    // Stopping must come before the join, since it releases a sender held in the sink; joining
    // first could wait forever. The pad is unreferenced last because the thread uses it.
    ASSERT_TRUE(pipeline.SetState(GST_STATE_NULL));
    sender.join();
    gst_object_unref(sinkpad);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
