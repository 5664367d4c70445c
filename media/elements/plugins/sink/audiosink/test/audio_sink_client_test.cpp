#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio_renderer_media_callback.h"
#include "audio_sink_sv_impl.h"
#include "media_errors.h"
#include "parameters.h"
#include "sink_test_env.h"

namespace MIVO {
namespace Media {
namespace {

using AudioStandard::AudioStandIn;
using testing::AudioSinkTestEnv;
using namespace std::chrono_literals;

class AudioSinkClientTest : public AudioSinkTestEnv {
protected:
    // Uses EXPECT because googletest's fatal assertions only compile in functions returning void,
    // so a failed Prepare is reported but the test still gets the sink. The caller owns it, and as
    // a local it is destroyed before TearDown removes the directories.
    std::unique_ptr<AudioSink> Prepared()
    {
        auto sink = AudioSinkFactory::CreateAudioSink(nullptr);
        EXPECT_EQ(sink->Prepare(1000, 42, 7), MSERR_OK);
        return sink;
    }
};

TEST_F(AudioSinkClientTest, RateAndChannelChoice)
{
    struct Case {
        std::vector<int32_t> rates;
        std::vector<int32_t> channels;
        uint32_t bits, askChannels, askRate;
        int32_t result;
        // Compared only when result is MSERR_OK; the failing rows carry 0 as filler.
        uint32_t gotRate;
    };
    const std::vector<int32_t> standard = {8000, 16000, 22050, 44100, 48000, 96000};
    // An unlisted rate moves up to the next listed one, so 44101 gives 48000, while 96001 lies
    // above the largest entry and is refused. A renderer list that is empty or contains 0 fails
    // the whole call, even where the requested 44100 or 2 is also in it.
    const std::vector<Case> cases = {
        {standard, {1, 2}, 16, 2, 44100, MSERR_OK, 44100},
        {standard, {1, 2}, 16, 2, 44101, MSERR_OK, 48000},  // the next larger rate
        {standard, {1, 2}, 24, 1, 8000, MSERR_OK, 8000},    // bits per sample ignored
        {standard, {1, 2}, 16, 2, 96001, MSERR_UNSUPPORT_AUD_SAMPLE_RATE, 0},
        {standard, {1, 2}, 16, 3, 44100, MSERR_UNSUPPORT_AUD_CHANNEL_NUM, 0},
        {{}, {1, 2}, 16, 2, 44100, MSERR_AUD_RENDER_FAILED, 0},
        {{0, 44100}, {1, 2}, 16, 2, 44100, MSERR_AUD_RENDER_FAILED, 0},
        {standard, {}, 16, 2, 44100, MSERR_AUD_RENDER_FAILED, 0},
        {standard, {0, 2}, 16, 2, 44100, MSERR_AUD_RENDER_FAILED, 0},
    };
    for (const auto& c : cases) {
        AudioStandIn::Reset();
        auto sink = Prepared();
        AudioStandIn::SetRendererRates(c.rates);
        AudioStandIn::SetRendererChannels(c.channels);
        SCOPED_TRACE(::testing::Message() << c.askChannels << " ch at " << c.askRate);
        EXPECT_EQ(sink->SetParameters(c.bits, c.askChannels, c.askRate), c.result);
        if (c.result == MSERR_OK) {
            uint32_t bits = 99, channels = 0, rate = 0;
            ASSERT_EQ(sink->GetParameters(bits, channels, rate), MSERR_OK);
            EXPECT_EQ(rate, c.gotRate);
            EXPECT_EQ(channels, c.askChannels);
            EXPECT_EQ(bits, 99u) << "bits per sample is not written back";
        }
    }
}

TEST_F(AudioSinkClientTest, WritesLoopOnPartialWritesAndDropTheRestOnAFailedOne)
{
    auto sink = Prepared();
    ASSERT_EQ(sink->SetParameters(16, 2, 44100), MSERR_OK);
    ASSERT_EQ(sink->Start(), MSERR_OK);
    std::vector<uint8_t> data(4000);
    for (size_t i = 0; i < data.size(); i++) {
        // The bytes run from 1 to 251 and never hit 0. As 251 does not divide 1000, a repeated or
        // skipped chunk shows up: byte 1000 is 1000 % 251 + 1 = 248, not 1 again.
        data[i] = static_cast<uint8_t>(i % 251 + 1);
    }
    AudioStandIn::ScriptWrites({1000, 1000});  // partial: the loop takes the rest
    EXPECT_EQ(sink->Write(data.data(), data.size()), MSERR_OK);
    AudioStandIn::ScriptWrites({1000, 0});  // a write that takes nothing ends it
    EXPECT_EQ(sink->Write(data.data(), data.size()), MSERR_OK);
    // A negative result is treated like 0: the rest of the packet is dropped and Write still
    // returns MSERR_OK, so only the log tells of the loss. The count of 2 below is one line for
    // the 0 and one for the -3.
    AudioStandIn::ScriptWrites({-3});
    EXPECT_EQ(sink->Write(data.data(), data.size()), MSERR_OK);
    EXPECT_EQ(LoggedCount("audioRenderer write failed, drop an audio packet!"), 2u);
    // Bad arguments, unlike dropped packets, do reach the caller as an error.
    EXPECT_EQ(sink->Write(nullptr, 10), MSERR_AUD_RENDER_FAILED);
    EXPECT_EQ(sink->Write(data.data(), 0), MSERR_AUD_RENDER_FAILED);
    ASSERT_EQ(sink->Release(), MSERR_OK);
    auto files = AudioStandIn::RendererFiles();
    ASSERT_EQ(files.size(), 1u);
    auto wav = ReadWav(files[0]);
    // The first packet arrives whole, the second only with its first 1000 bytes, and the third
    // adds nothing.
    ASSERT_EQ(wav.data.size(), 4000u + 1000u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), wav.data.begin()));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1000, wav.data.begin() + 4000));
}

TEST_F(AudioSinkClientTest, MuteParameterForcesVolumeZeroAndUnmuteSetsOne)
{
    // Set before the sink exists, so that the value is in place whether creation or Prepare looks
    // at it.
    ASSERT_TRUE(system::SetParameter("sys.media.set.mute", "TRUE"));
    auto muted = Prepared();
    // Success here does not mean that 0.7 took effect: under mute the level read back is 0.
    EXPECT_EQ(muted->SetVolume(0.7f), MSERR_OK);
    float volume = -1;
    ASSERT_EQ(muted->GetVolume(volume), MSERR_OK);
    EXPECT_FLOAT_EQ(volume, 0.0f);

    ASSERT_TRUE(system::SetParameter("sys.media.set.mute", "FALSE"));
    auto unmuted = AudioSinkFactory::CreateAudioSink(nullptr);
    float before = -1;
    EXPECT_EQ(unmuted->GetVolume(before), MSERR_AUD_RENDER_FAILED);  // no renderer yet
    ASSERT_EQ(unmuted->Prepare(0, 0, 0), MSERR_OK);
    ASSERT_EQ(unmuted->GetVolume(volume), MSERR_OK);
    EXPECT_FLOAT_EQ(volume, 1.0f);
    EXPECT_EQ(unmuted->SetVolume(0.25f), MSERR_OK);
    ASSERT_EQ(unmuted->GetVolume(volume), MSERR_OK);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    // 1.5 lies above the maximum of 1.0 and comes back as an error instead of being clamped
    // silently.
    EXPECT_EQ(unmuted->SetVolume(1.5f), MSERR_AUD_RENDER_FAILED);  // the renderer refuses
    float max = 0, min = 1;
    EXPECT_EQ(unmuted->GetMaxVolume(max), MSERR_OK);
    EXPECT_EQ(unmuted->GetMinVolume(min), MSERR_OK);
    EXPECT_FLOAT_EQ(max, 1.0f);
    EXPECT_FLOAT_EQ(min, 0.0f);
}

TEST_F(AudioSinkClientTest, EffectParameterAndEffectMode)
{
    ASSERT_TRUE(system::SetParameter("sys.media.audio.effect.disable", "TRUE"));
    auto sink = Prepared();
    int32_t mode = -1;
    ASSERT_EQ(sink->GetAudioEffectMode(mode), MSERR_OK);
    EXPECT_EQ(mode, 0);
    // The disable parameter goes with a starting mode of 0 but is no lock: a later explicit
    // request for mode 1 is accepted.
    EXPECT_EQ(sink->SetAudioEffectMode(1), MSERR_OK);
    ASSERT_EQ(sink->GetAudioEffectMode(mode), MSERR_OK);
    EXPECT_EQ(mode, 1);
    EXPECT_NE(sink->SetAudioEffectMode(7), MSERR_OK);
    EXPECT_TRUE(Logged("failed to SetAudioEffectMode!"));
}

TEST_F(AudioSinkClientTest, BypassAcceptsEverythingAndPlaysNothing)
{
    ASSERT_TRUE(system::SetParameter("sys.media.audiosink.disenable", "true"));
    auto sink = Prepared();
    // Six channels at 123 Hz would be refused by a real renderer setup, but a bypass takes them
    // and goes on reporting its fixed 16 bits, 2 channels and 44100 Hz.
    EXPECT_EQ(sink->SetParameters(16, 6, 123), MSERR_OK);
    uint32_t bits = 0, channels = 0, rate = 0;
    ASSERT_EQ(sink->GetParameters(bits, channels, rate), MSERR_OK);
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(rate, 44100u);
    uint32_t size = 0, frames = 0;
    EXPECT_EQ(sink->GetMinimumBufferSize(size), MSERR_OK);
    EXPECT_EQ(sink->GetMinimumFrameCount(frames), MSERR_OK);
    // 882 frames are 20 ms at 44100 Hz, and 882 frames * 2 channels * 2 bytes = 3528.
    EXPECT_EQ(size, 3528u);
    EXPECT_EQ(frames, 882u);
    EXPECT_EQ(sink->Start(), MSERR_OK);
    EXPECT_TRUE(sink->Writeable());
    EXPECT_FALSE(sink->IsMediaAudioActive());
    uint8_t data[64] = {1};
    EXPECT_EQ(sink->Write(data, sizeof(data)), MSERR_OK);
    // An arbitrary start value that must survive: the bypass reports success without writing the
    // time, so callers have to initialise the variable themselves.
    uint64_t time = 12345;
    EXPECT_EQ(sink->GetAudioTime(time), MSERR_OK);
    EXPECT_EQ(time, 12345u);
    // Inherited operations that need a renderer, which a bypass never has.
    EXPECT_EQ(sink->PauseTransitent(), MSERR_AUD_RENDER_FAILED);
    EXPECT_EQ(sink->SetAudioEffectMode(0), MSERR_AUD_RENDER_FAILED);
    int32_t mode = 0;
    EXPECT_EQ(sink->GetAudioEffectMode(mode), MSERR_AUD_RENDER_FAILED);
    EXPECT_EQ(AudioStandIn::LiveRenderers(), 0);
    EXPECT_TRUE(AudioStandIn::RendererFiles().empty());
}

// Three outcomes are kept apart: without a renderer most calls fail with MSERR_AUD_RENDER_FAILED,
// calls that do not fit the current state succeed without doing anything, and Start after Release
// is MSERR_INVALID_OPERATION.
TEST_F(AudioSinkClientTest, StateOperationsOnlyCallTheRendererWhereTheStateAllows)
{
    auto unprepared = AudioSinkFactory::CreateAudioSink(nullptr);
    EXPECT_EQ(unprepared->Start(), MSERR_AUD_RENDER_FAILED);
    EXPECT_EQ(unprepared->Flush(), MSERR_AUD_RENDER_FAILED);
    EXPECT_FALSE(unprepared->Writeable());
    unprepared->SetAudioInterruptMode(1);
    EXPECT_TRUE(Logged("audioRenderer_ != nullptr, check failed!"));

    auto sink = Prepared();
    ASSERT_EQ(sink->SetParameters(16, 2, 48000), MSERR_OK);
    EXPECT_FALSE(sink->Writeable());
    EXPECT_EQ(sink->Pause(), MSERR_OK);           // prepared, not running: no call
    EXPECT_EQ(sink->PauseTransitent(), MSERR_OK);
    EXPECT_EQ(sink->Flush(), MSERR_OK);
    EXPECT_EQ(sink->Drain(), MSERR_OK);
    EXPECT_FALSE(sink->IsMediaAudioActive());
    ASSERT_EQ(sink->Start(), MSERR_OK);
    EXPECT_TRUE(sink->Writeable());
    EXPECT_TRUE(sink->IsMediaAudioActive());
    EXPECT_EQ(sink->Pause(), MSERR_OK);
    EXPECT_FALSE(sink->Writeable());
    EXPECT_EQ(sink->Flush(), MSERR_OK);  // paused: flushed
    uint64_t latency = 0;
    EXPECT_EQ(sink->GetLatency(latency), MSERR_OK);
    EXPECT_GT(latency, 0u);
    uint32_t size = 0, frames = 0;
    EXPECT_EQ(sink->GetMinimumBufferSize(size), MSERR_OK);
    EXPECT_EQ(sink->GetMinimumFrameCount(frames), MSERR_OK);
    // A frame is 2 channels * 2 bytes = 4 bytes, so the 960 frames of 20 ms at 48000 Hz take 3840
    // bytes.
    EXPECT_EQ(size, 3840u);
    EXPECT_EQ(frames, 960u);
    EXPECT_EQ(sink->Stop(), MSERR_OK);
    EXPECT_EQ(sink->Release(), MSERR_OK);
    EXPECT_EQ(sink->Flush(), MSERR_OK);  // released: no call
    EXPECT_EQ(sink->Start(), MSERR_INVALID_OPERATION);
}

TEST_F(AudioSinkClientTest, AudioTimeIsTheWholeMonotonicTime)
{
    auto sink = Prepared();
    ASSERT_EQ(sink->SetParameters(16, 2, 48000), MSERR_OK);
    struct timespec before;
    // Two readings of the same clock enclose the sink's own reading, so no tolerance is needed.
    // The seconds are widened to 64 bits before the multiplication; 5 s and 20 ns become
    // 5000000020.
    clock_gettime(CLOCK_MONOTONIC, &before);
    uint64_t time = 0;
    ASSERT_EQ(sink->GetAudioTime(time), MSERR_OK);
    struct timespec after;
    clock_gettime(CLOCK_MONOTONIC, &after);
    uint64_t lo = uint64_t(before.tv_sec) * 1000000000ULL + uint64_t(before.tv_nsec);
    uint64_t hi = uint64_t(after.tv_sec) * 1000000000ULL + uint64_t(after.tv_nsec);
    EXPECT_GE(time, lo);
    EXPECT_LE(time, hi);
}

TEST_F(AudioSinkClientTest, DumpHoldsEveryChunkAndAnUnopenableFileIsRetried)
{
    ASSERT_TRUE(system::SetParameter("sys.media.dump.audiowrite.enable", "true"));
    auto sink = Prepared();
    ASSERT_EQ(sink->SetParameters(16, 1, 8000), MSERR_OK);
    ASSERT_EQ(sink->Start(), MSERR_OK);
    std::string dump = root_ + "/dump";
    // With the directory gone the dump file cannot be opened. Playback must not suffer: both
    // writes return MSERR_OK, and each logs one failed check.
    std::filesystem::remove_all(dump);  // the first chunks cannot be dumped
    std::vector<uint8_t> first(100, 0x11);
    EXPECT_EQ(sink->Write(first.data(), first.size()), MSERR_OK);
    EXPECT_EQ(sink->Write(first.data(), first.size()), MSERR_OK);
    EXPECT_EQ(LoggedCount("dumpFile_ != nullptr, check failed!"), 2u);
    std::filesystem::create_directory(dump);
    std::vector<uint8_t> second(200, 0x22);
    // Splits the 200 bytes into chunks of 60 and 140, which must land in one dump file in order.
    AudioStandIn::ScriptWrites({60});
    EXPECT_EQ(sink->Write(second.data(), second.size()), MSERR_OK);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dump)) {
        names.push_back(entry.path().string());
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find("/audio-write-"), std::string::npos);
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".pcm");
    // The sink is still alive here, so the dump must be readable as soon as Write returns. The
    // earlier 0x11 bytes are not made up for once the file opens.
    EXPECT_EQ(ReadAll(names[0]), second);
}

TEST_F(AudioSinkClientTest, CapsListTheRenderersChannelsAndRates)
{
    AudioStandIn::SetRendererRates({16000, 48000});
    AudioStandIn::SetRendererChannels({2});
    // The caps are available without Prepare. The test owns both the returned reference and the
    // string made from it, hence the unref and g_free below.
    auto sink = AudioSinkFactory::CreateAudioSink(nullptr);
    GstCaps* caps = sink->GetCaps();
    ASSERT_NE(caps, nullptr);
    gchar* text = gst_caps_to_string(caps);
    EXPECT_STREQ(text, "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, channels=(int){ 2 }, "
                       "rate=(int){ 16000, 48000 }");
    g_free(text);
    gst_caps_unref(caps);
}

// Events of the renderer as the callback object hands them on.
class MediaCallbackTest : public AudioSinkTestEnv {
protected:
    // Filled on the callback thread and read on the test thread, so both vectors are touched only
    // under the mutex. Entry i of threads names the thread that delivered entry i of events.
    struct Seen {
        std::mutex mutex;
        std::condition_variable cond;
        std::vector<std::string> events;
        std::vector<std::string> threads;
        void Add(const std::string& event)
        {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(event);
            threads.push_back(name);
            cond.notify_all();
        }
        bool WaitFor(size_t count)
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate also covers events that arrived before the wait began; after 5 seconds
            // without enough of them the result is false.
            return cond.wait_for(lock, 5s, [&] { return events.size() >= count; });
        }
    };
};

TEST_F(MediaCallbackTest, EventsRunInOrderOnTheCallbackThreadAndSystemStateChangesOnly)
{
    // Static because the lambdas below capture nothing and can reach it only that way. It also
    // outlives a test that stops early, and is cleared because a repeated run in the same process
    // would find the old events.
    static Seen seen;
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        seen.events.clear();
        seen.threads.clear();
    }
    auto callback = std::make_shared<AudioRendererMediaCallback>(nullptr);
    callback->SaveInterruptCallback([](GstBaseSink*, uint32_t t, uint32_t f, uint32_t h) {
        seen.Add("interrupt " + std::to_string(t) + std::to_string(f) + std::to_string(h));
    });
    callback->SaveStateCallback([](GstBaseSink*, uint32_t s) { seen.Add("state " + std::to_string(s)); });
    callback->SaveFirstFrameCallback([](GstBaseSink*, uint64_t l) { seen.Add("first " + std::to_string(l)); });
    callback->SaveDeviceChangeCallback([](GstBaseSink*, void* info, int32_t reason) {
        auto* record = static_cast<AudioStandard::DeviceInfo*>(info);
        seen.Add("device " + record->deviceName + " " + std::to_string(reason));
        delete record;  // the receiver owns the copy
    });
    callback->OnInterrupt({1, 2, 3});
    callback->OnStateChange(AudioStandard::RENDERER_PAUSED, AudioStandard::CMD_FROM_CLIENT);
    // Only this one of the two changes may show up, so "state 5" is expected once.
    callback->OnStateChange(AudioStandard::RENDERER_PAUSED, AudioStandard::CMD_FROM_SYSTEM);
    // Wider than 32 bits on purpose: a truncated value would arrive as 0x90ABCDEF.
    callback->OnFirstFrameWriting(0x1234567890ABCDEFULL);
    AudioStandard::DeviceInfo info;
    info.deviceName = "headset";
    callback->OnOutputDeviceChange(info, 3);
    ASSERT_TRUE(seen.WaitFor(4));
    // Done before the lock is taken, because an event still being delivered would need the same
    // mutex in Add.
    callback = nullptr;  // stops the queue
    std::lock_guard<std::mutex> lock(seen.mutex);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"interrupt 123", "state 5",
                                                     "first " + std::to_string(0x1234567890ABCDEFULL),
                                                     "device headset 3"}));
    for (const auto& name : seen.threads) {
        EXPECT_EQ(name, "AudioCallback");
    }
}

TEST_F(MediaCallbackTest, ServiceDeathCallsOnTheCallersThreadOrLogs)
{
    AudioServiceDiedCallback died(nullptr);
    died.OnAudioPolicyServiceDied();
    EXPECT_TRUE(Logged("audio policy died cb is null"));
    static std::atomic<int> calls{0};
    calls = 0;
    died.SaveAudioPolicyServiceDiedCb([](GstBaseSink*) { calls++; });
    died.OnAudioPolicyServiceDied();
    // Checked without waiting, which works only because the callback runs inside
    // OnAudioPolicyServiceDied. Before a callback is saved, the same call just logs.
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
