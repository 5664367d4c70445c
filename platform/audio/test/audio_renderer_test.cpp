/*
 * Drives the renderer through file output, paced and unpaced playback, pausing, scripted write
 * results and event callbacks. The fixture points MIVO_AUDIO_RENDER_DIR at a fresh directory, and
 * tests that check the output find it through AudioStandIn::RendererFiles and read it back after
 * Release. Setting MIVO_AUDIO_FAST to 1 before the renderer is made turns pacing off; the one test
 * that leaves it unset measures real time.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_renderer.h"
#include "audio_stand_in.h"
#include "audio_stream_manager.h"

namespace MIVO {
namespace AudioStandard {
namespace {

using namespace std::chrono_literals;

// A renderer directory of its own and the stand-in's defaults, per test.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudioStandIn::Reset();
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/audio_renderer_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("MIVO_AUDIO_RENDER_DIR", dir_.c_str(), 1);
        unsetenv("MIVO_AUDIO_FAST");
    }
    void TearDown() override
    {
        unsetenv("MIVO_AUDIO_RENDER_DIR");
        unsetenv("MIVO_AUDIO_FAST");
        AudioStandIn::Reset();
        std::filesystem::remove_all(dir_);
    }

    std::unique_ptr<AudioRenderer> MakeRenderer(int32_t rate, uint8_t channels)
    {
        auto renderer = AudioRenderer::Create(AudioRendererOptions{}, AppInfo{});
        if (renderer != nullptr) {
            AudioRendererParams params;
            params.sampleRate = static_cast<AudioSamplingRate>(rate);
            params.channelCount = static_cast<AudioChannel>(channels);
            // ASSERT macros need a function returning void, so a failure here is only recorded. A
            // null renderer goes back to the caller, whose own ASSERT ends the test.
            EXPECT_EQ(renderer->SetParams(params), SUCCESS);
        }
        return renderer;
    }

    // A file that cannot be opened yields an empty vector, so callers check the size before they
    // index into the bytes.
    static std::vector<uint8_t> ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Needs four bytes from the given offset. The top byte is widened to unsigned first, because a
    // value of 0x80 or more shifted by 24 does not fit in an int. Example: 44 AC 00 00 gives
    // 0xAC44, which is 44100.
    static uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
    {
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
    }

    std::string dir_;
};

// Builds the bytes 1, 8, 15 and so on, modulo 256. As 7 is odd, all 256 values occur before the
// pattern repeats, so lost or shifted data shows up in a comparison unless the shift is a multiple
// of 256.
std::vector<uint8_t> Ramp(size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; i++) {
        data[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return data;
}

TEST_F(RendererTest, FastModeWritesEveryPlayedByteToAWavFile)
{
    setenv("MIVO_AUDIO_FAST", "1", 1);
    auto renderer = MakeRenderer(44100, 2);
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->Start());
    auto data = Ramp(44100 * 4);  // 1 s: far more than the buffer holds
    EXPECT_EQ(renderer->Write(data.data(), data.size()), static_cast<int32_t>(data.size()));
    // The position is read after Drain so that queued audio counts as played: 176400 bytes at 4
    // bytes a frame are 44100 frames.
    EXPECT_TRUE(renderer->Drain());
    Timestamp ts;
    ASSERT_TRUE(renderer->GetAudioTime(ts, Timestamp::MONOTONIC));
    EXPECT_EQ(ts.framePosition, 44100u);
    EXPECT_TRUE(renderer->Stop());
    EXPECT_TRUE(renderer->Release());
    auto files = AudioStandIn::RendererFiles();
    ASSERT_EQ(files.size(), 1u);
    auto bytes = ReadFile(files[0]);
    // A 44-byte WAV header precedes the samples.
    ASSERT_EQ(bytes.size(), 44 + data.size());
    EXPECT_EQ(Le32(bytes, 24), 44100u);                    // rate
    EXPECT_EQ(bytes[22], 2);                               // channels
    EXPECT_EQ(Le32(bytes, 40), data.size());               // data size
    // The RIFF size leaves out its own first 8 bytes, so the header contributes 44 - 8 = 36.
    EXPECT_EQ(Le32(bytes, 4), data.size() + 36);           // RIFF size
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + 44));
}

TEST_F(RendererTest, PacedWritesFollowTheClockAndFlushDropsWhatIsNotPlayed)
{
    auto renderer = MakeRenderer(48000, 2);
    ASSERT_NE(renderer, nullptr);
    size_t block = 0;
    ASSERT_EQ(renderer->GetBufferSize(block), SUCCESS);
    EXPECT_EQ(block, 3840u);  // 20 ms
    uint32_t frames = 0;
    ASSERT_EQ(renderer->GetFrameCount(frames), SUCCESS);
    // 3840 bytes at 4 bytes a frame.
    EXPECT_EQ(frames, 960u);
    ASSERT_TRUE(renderer->Start());
    auto second = Ramp(48000 * 4);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(renderer->Write(second.data(), second.size()), static_cast<int32_t>(second.size()));
    auto took = std::chrono::steady_clock::now() - begin;
    // One second of audio, of which the buffer (80 ms) need not have played.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 3s);
    // A buffer's worth written and flushed at once never reaches the file.
    auto burst = Ramp(block * 4);
    EXPECT_EQ(renderer->Write(burst.data(), burst.size()), static_cast<int32_t>(burst.size()));
    EXPECT_TRUE(renderer->Flush());
    EXPECT_TRUE(renderer->Release());
    auto files = AudioStandIn::RendererFiles();
    ASSERT_EQ(files.size(), 1u);
    auto bytes = ReadFile(files[0]);
    // The bounds are 176684 and 195884 bytes. The lower one forgives a full buffer of the first
    // second; the upper one lets in less than one of the burst's four blocks if that second was
    // played whole.
    EXPECT_GE(bytes.size(), 44 + second.size() - 4 * block);
    EXPECT_LT(bytes.size(), 44 + second.size() + block);
}

TEST_F(RendererTest, PausedRendererTakesOnlyWhatFitsAndKeepsItForTheResume)
{
    setenv("MIVO_AUDIO_FAST", "1", 1);
    auto renderer = MakeRenderer(8000, 1);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetStatus(), RENDERER_PREPARED);
    EXPECT_FALSE(renderer->Pause());  // not running
    auto data = Ramp(8000);           // 500 ms; the buffer holds 80 ms
    // 80 ms at 8000 Hz is 640 mono frames, or 1280 bytes. Nothing drains the buffer before Start,
    // so Write returns a short count instead of waiting for room.
    EXPECT_EQ(renderer->Write(data.data(), data.size()), 1280);
    // A full buffer answers 0, which callers must tell apart from the negative code given after
    // Release.
    EXPECT_EQ(renderer->Write(data.data(), data.size()), 0);
    ASSERT_TRUE(renderer->Start());
    EXPECT_EQ(renderer->GetStatus(), RENDERER_RUNNING);
    EXPECT_TRUE(renderer->Pause());
    EXPECT_EQ(renderer->GetStatus(), RENDERER_PAUSED);
    EXPECT_TRUE(renderer->Stop());
    EXPECT_EQ(renderer->GetStatus(), RENDERER_STOPPED);
    EXPECT_TRUE(renderer->Release());
    EXPECT_EQ(renderer->GetStatus(), RENDERER_RELEASED);
    EXPECT_LT(renderer->Write(data.data(), data.size()), 0);
    auto bytes = ReadFile(AudioStandIn::RendererFiles().at(0));
    // The accepted bytes are expected in the file exactly once, whether they left the buffer
    // before the Pause or after it.
    EXPECT_EQ(bytes.size(), 44u + 1280u);
}

TEST_F(RendererTest, ScriptedWritesAndRefusals)
{
    setenv("MIVO_AUDIO_FAST", "1", 1);
    AudioStandIn::SetRendererCreateFails(true);
    EXPECT_EQ(AudioRenderer::Create(AudioRendererOptions{}, AppInfo{}), nullptr);
    // The switch stays on until cleared, so MakeRenderer would get nullptr without this.
    AudioStandIn::SetRendererCreateFails(false);
    auto renderer = MakeRenderer(44100, 2);
    ASSERT_NE(renderer, nullptr);
    AudioRendererParams bad;
    bad.sampleRate = static_cast<AudioSamplingRate>(44101);
    EXPECT_EQ(renderer->SetParams(bad), ERR_INVALID_PARAM);
    // The rate is made valid again so that the channel count alone causes the second refusal.
    bad.sampleRate = SAMPLE_RATE_44100;
    bad.channelCount = static_cast<AudioChannel>(3);
    EXPECT_EQ(renderer->SetParams(bad), ERR_INVALID_PARAM);
    EXPECT_EQ(renderer->SetVolume(1.5f), ERR_INVALID_PARAM);
    EXPECT_EQ(renderer->SetVolume(0.5f), SUCCESS);
    EXPECT_FLOAT_EQ(renderer->GetVolume(), 0.5f);
    ASSERT_TRUE(renderer->Start());
    // Each Write takes one entry as its result. The first, 100 bytes, is 25 whole stereo frames.
    AudioStandIn::ScriptWrites({100, 0, -7});
    auto data = Ramp(400);
    EXPECT_EQ(renderer->Write(data.data(), data.size()), 100);  // frame aligned
    EXPECT_EQ(renderer->Write(data.data(), data.size()), 0);
    EXPECT_EQ(renderer->Write(data.data(), data.size()), -7);
    // With no entry left, Write works normally again and takes all 400 bytes.
    EXPECT_EQ(renderer->Write(data.data(), data.size()), 400);  // script used up
    // The supported lists are reported just as they were set, even when empty or holding a channel
    // count of 0.
    AudioStandIn::SetRendererRates({});
    AudioStandIn::SetRendererChannels({0, 2});
    EXPECT_TRUE(AudioRenderer::GetSupportedSamplingRates().empty());
    EXPECT_EQ(AudioRenderer::GetSupportedChannels().size(), 2u);
}

// One object implements all four callback interfaces, so a single list shows the order of events
// across them. The mutex guards the list and the thread id, since callbacks arrive on another
// thread while the test reads.
struct Recorder : AudioRendererCallback,
                  AudioRendererFirstFrameWritingCallback,
                  AudioRendererOutputDeviceChangeCallback,
                  AudioRendererPolicyServiceDiedCallback {
    std::mutex mutex;
    std::vector<std::string> events;
    std::thread::id thread;
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        thread = std::this_thread::get_id();
    }
    void OnInterrupt(const InterruptEvent& e) override
    {
        // The three values are joined without separators, so {1, 2, 3} is recorded as "interrupt
        // 123".
        Add("interrupt " + std::to_string(e.eventType) + std::to_string(e.forceType) + std::to_string(e.hintType));
    }
    void OnStateChange(const RendererState state, const StateChangeCmdType cmd) override
    {
        Add("state " + std::to_string(state) + " " + std::to_string(cmd));
    }
    void OnFirstFrameWriting(uint64_t latency) override { Add("first " + std::to_string(latency)); }
    void OnOutputDeviceChange(const DeviceInfo& info, const int32_t reason) override
    {
        Add("device " + info.deviceName + " " + std::to_string(reason));
    }
    void OnAudioPolicyServiceDied() override { Add("died"); }
    // Polls for up to 500 x 5 ms, about 2.5 s, then returns a copy of whatever has arrived. A
    // missing event thus fails the caller's comparison instead of hanging the test.
    std::vector<std::string> Wait(size_t count)
    {
        for (int i = 0; i < 500; i++) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (events.size() >= count) {
                    return events;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

TEST_F(RendererTest, EventsReachTheCallbacksInOrderOnTheRenderersThread)
{
    setenv("MIVO_AUDIO_FAST", "1", 1);
    auto renderer = MakeRenderer(44100, 2);
    ASSERT_NE(renderer, nullptr);
    auto recorder = std::make_shared<Recorder>();
    EXPECT_EQ(renderer->SetRendererCallback(recorder), SUCCESS);
    EXPECT_EQ(renderer->SetRendererFirstFrameWritingCallback(recorder), SUCCESS);
    EXPECT_EQ(renderer->RegisterOutputDeviceChangeCallback(recorder), SUCCESS);
    EXPECT_EQ(renderer->RegisterAudioPolicyServerDiedCb(getpid(), recorder), SUCCESS);
    // A refused null must also leave the recorder registered, as the interrupt and state events
    // below still have to reach it.
    EXPECT_EQ(renderer->SetRendererCallback(nullptr), ERR_INVALID_PARAM);

    EXPECT_FALSE(AudioStreamManager::GetInstance()->IsStreamActive(STREAM_MUSIC));
    ASSERT_TRUE(renderer->Start());
    EXPECT_TRUE(AudioStreamManager::GetInstance()->IsStreamActive(STREAM_MUSIC));
    auto data = Ramp(400);
    ASSERT_EQ(renderer->Write(data.data(), data.size()), 400);
    ASSERT_EQ(renderer->Write(data.data(), data.size()), 400);  // the event comes once
    AudioStandIn::InjectInterrupt({1, 2, 3});
    AudioStandIn::InjectStateChange(RENDERER_PAUSED, CMD_FROM_SYSTEM);
    DeviceInfo info;
    info.deviceName = "speaker";
    AudioStandIn::InjectDeviceChange(info, 4);
    AudioStandIn::InjectPolicyServiceDied();
    // One event comes from the first write and four from the injections.
    auto events = recorder->Wait(5);
    EXPECT_EQ(events, (std::vector<std::string>{"first 20000", "interrupt 123", "state 5 1", "device speaker 4",
                                                "died"}));
    // Add stores the thread id under the same lock as the event, so once Wait has seen all five,
    // this is the thread that delivered the last.
    EXPECT_NE(recorder->thread, std::this_thread::get_id());
    EXPECT_EQ(AudioStandIn::LiveRenderers(), 1);
    // Destroyed while still running, without Stop or Release: destruction alone must take it off
    // the live count and end the stream's activity.
    renderer.reset();
    EXPECT_EQ(AudioStandIn::LiveRenderers(), 0);
    EXPECT_FALSE(AudioStreamManager::GetInstance()->IsStreamActive(STREAM_MUSIC));
}

}  // namespace
}  // namespace AudioStandard
}  // namespace MIVO
