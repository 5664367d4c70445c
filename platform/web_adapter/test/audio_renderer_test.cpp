// The simulated audio renderer: pacing at the sample rate, the WAV file
// holding exactly the bytes given, injected interrupts, refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "mivo_adapter_helper.h"
#include "web_adapter_testing.h"

namespace MIVO {
namespace Pexa {
namespace {

using Clock = std::chrono::steady_clock;

class Callback : public AudioRendererCallbackAdapter {
public:
    void OnSuspend() override { Add("suspend"); }
    void OnResume() override { Add("resume"); }
    // Counts all events since construction and gives up after two seconds with false, so a lost
    // callback fails the test and does not hang it.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(2), [&] { return events.size() >= count; });
    }
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
};

class AudioRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Testing::AdapterTestFace::Reset();
        char pattern[] = "/tmp/web_audio_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Has to be set before Create, which is where the directory matters: the last test changes
        // the variable after the renderer was made and sees Create fail.
        setenv("MIVO_WEB_AUDIO_DIR", dir.c_str(), 1);
        renderer = MivoAdapterHelper::GetInstance()->CreateAudioRendererAdapter();
        ASSERT_NE(renderer, nullptr);
    }

    void TearDown() override
    {
        // Destroys the renderer before the directory holding its output is deleted.
        renderer.reset();
        std::string command = "rm -rf " + dir;
        EXPECT_EQ(std::system(command.c_str()), 0);
        unsetenv("MIVO_WEB_AUDIO_DIR");
    }

    // Finds the WAV path in the recorded adapter calls. The prefix is 22 characters long, so the
    // path runs from there to the next space: "audio_renderer.create /tmp/a.wav 48000" would give
    // "/tmp/a.wav". If the path ends the line, find returns npos and substr takes the rest.
    // Without such a call the result is empty and the size check in the WAV test fails.
    std::string OutputPath()
    {
        for (const std::string& call : Testing::AdapterTestFace::Calls()) {
            if (call.rfind("audio_renderer.create ", 0) == 0) {
                return call.substr(22, call.find(' ', 22) - 22);
            }
        }
        return "";
    }

    // Writes everything, looping over partial takes; false on a failure.
    bool WriteAll(std::vector<uint8_t>& data, size_t chunk)
    {
        for (size_t at = 0; at < data.size();) {
            // Offers at most what is left, so the last chunk may be shorter: 192000 bytes in
            // chunks of 4096 end with one of 3584 if every write is taken whole.
            int32_t taken = renderer->Write(data.data() + at, std::min(chunk, data.size() - at));
            // Zero counts as a failure too; going on after it could loop forever without moving
            // at.
            if (taken <= 0) {
                return false;
            }
            at += static_cast<size_t>(taken);
        }
        return true;
    }

    std::string dir;
    std::unique_ptr<AudioRendererAdapter> renderer;
};

TEST_F(AudioRendererTest, OneSecondOfPcmTakesOneSecondAndLandsInTheWavFileExactly)
{
    AudioAdapterRendererOptions options;  // 48 kHz, stereo, 16 bit
    ASSERT_EQ(renderer->Create(options), AUDIO_OK);
    ASSERT_TRUE(renderer->Start());
    EXPECT_TRUE(renderer->IsRendererStateRunning());
    // One second: 48000 frames of two channels with two bytes each, 192000 bytes.
    std::vector<uint8_t> pcm(48000 * 4);
    for (size_t at = 0; at < pcm.size(); ++at) {
        // The first term alone repeats every 256 bytes, so swapped or doubled 4096-byte chunks
        // would look alike. The second adds one per chunk: byte 0 is 0, byte 4096 is 1.
        pcm[at] = static_cast<uint8_t>(at * 7 + at / 4096);
    }
    auto start = Clock::now();
    ASSERT_TRUE(WriteAll(pcm, 4096));
    uint64_t latency = 1;
    // WriteAll returns once the last bytes are accepted, not once they are played. Waiting for the
    // latency to reach zero brings the buffered remainder into the measured time.
    while (renderer->GetLatency(latency) == AUDIO_OK && latency > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    auto played = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Paced by the clock: never early; late only by what a loaded machine
    // takes from the writer.
    EXPECT_GE(played, 980);
    EXPECT_LT(played, 1500);
    // The file is read only after the release, when its header sizes and data are expected to be
    // complete.
    ASSERT_TRUE(renderer->Release());

    std::ifstream in(OutputPath(), std::ios::binary);
    std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(wav.size(), 44 + pcm.size());
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    // Puts a little-endian 32-bit field together by hand, so the check does not depend on the byte
    // order of the machine.
    auto le32 = [&](size_t at) { return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | wav[at + 3] << 24; };
    // The RIFF size leaves out the first 8 bytes of the file: 44 + 192000 - 8 is 192036. Offset 24
    // holds the sample rate and offset 40 the length of the data.
    EXPECT_EQ(le32(4), static_cast<int>(36 + pcm.size()));
    EXPECT_EQ(le32(24), 48000);
    EXPECT_EQ(le32(40), static_cast<int>(pcm.size()));
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44));
}

TEST_F(AudioRendererTest, AnInterruptSuspendsAndAResumeResumes)
{
    auto callback = std::make_shared<Callback>();
    ASSERT_EQ(renderer->Create({}), AUDIO_OK);
    ASSERT_EQ(renderer->SetAudioRendererCallback(callback), AUDIO_OK);
    ASSERT_TRUE(renderer->Start());
    EXPECT_FALSE(Testing::AdapterTestFace::AudioInterrupt("resume")) << "nothing to resume";
    ASSERT_TRUE(Testing::AdapterTestFace::AudioInterrupt("interrupt"));
    ASSERT_TRUE(callback->WaitFor(1));
    EXPECT_FALSE(renderer->IsRendererStateRunning());
    // 960 frames of four bytes, 20 ms at the default rate.
    std::vector<uint8_t> pcm(960 * 4);
    // Zero and a negative result both mean that nothing was taken; the test does not care which
    // one it gets.
    EXPECT_LE(renderer->Write(pcm.data(), pcm.size()), 0);
    EXPECT_FALSE(renderer->Start()) << "the platform holds it";
    ASSERT_TRUE(Testing::AdapterTestFace::AudioInterrupt("resume"));
    ASSERT_TRUE(callback->WaitFor(2));
    EXPECT_EQ(callback->events, (std::vector<std::string> {"suspend", "resume"}));
    // Running again without a Start from the test; the write below shows that data is accepted
    // once more.
    EXPECT_TRUE(renderer->IsRendererStateRunning());
    EXPECT_TRUE(WriteAll(pcm, pcm.size()));
}

TEST_F(AudioRendererTest, AStopDropsWhatWasNotPlayedAndUnblocksTheWriter)
{
    ASSERT_EQ(renderer->Create({}), AUDIO_OK);
    ASSERT_TRUE(renderer->Start());
    std::vector<uint8_t> pcm(48000 * 4);
    // A full second of data in one go cannot be played before the stop 100 ms later, so WriteAll
    // has to end on a write that takes nothing.
    std::thread writer([&] { EXPECT_FALSE(WriteAll(pcm, pcm.size())); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(renderer->Stop());
    // Returns only if the stop released the writer; it must also come before pcm, which the thread
    // uses by reference, goes out of scope.
    writer.join();
    // Starts at a non-zero value, so the zero expected below has to come from the call.
    uint64_t latency = 1;
    ASSERT_EQ(renderer->GetLatency(latency), AUDIO_OK);
    EXPECT_EQ(latency, 0u);
    EXPECT_FALSE(renderer->Stop());
}

TEST_F(AudioRendererTest, Refusals)
{
    std::vector<uint8_t> pcm(64);
    EXPECT_FALSE(renderer->Start()) << "before create";
    EXPECT_LE(renderer->Write(pcm.data(), pcm.size()), 0);
    struct Case {
        const char* what;
        AudioAdapterRendererOptions options;
    };
    // Every row spoils one field: the first is the rate, the second the encoding, the third the
    // sample format and the fourth the channel count.
    const Case cases[] = {
        {"rate 0", {0, 0, 1, 2, 2, 1, 0}},
        {"rate above 192 kHz", {384000, 0, 1, 2, 2, 1, 0}},
        {"no channel", {48000, 0, 1, 0, 2, 1, 0}},
        {"nine channels", {48000, 0, 1, 9, 2, 1, 0}},
        {"unknown sample format", {48000, 0, 7, 2, 2, 1, 0}},
        {"not PCM", {48000, 1, 1, 2, 2, 1, 0}},
    };
    // All rows use the same renderer, and the valid Create after them succeeds: a refused Create
    // does not use it up.
    for (const Case& bad : cases) {
        EXPECT_EQ(renderer->Create(bad.options), AUDIO_ERROR) << bad.what;
    }
    ASSERT_EQ(renderer->Create({}), AUDIO_OK);
    EXPECT_EQ(renderer->Create({}), AUDIO_ERROR) << "once";
    EXPECT_LE(renderer->Write(pcm.data(), pcm.size()), 0) << "not started";
    ASSERT_TRUE(renderer->Start());
    EXPECT_LE(renderer->Write(pcm.data(), 3), 0) << "less than a frame";
    // A frame is four bytes, so 7 bytes hold one whole frame and the other 3 are not taken; a
    // caller has to offer them again.
    EXPECT_EQ(renderer->Write(pcm.data(), 7), 4) << "whole frames only";
    EXPECT_EQ(renderer->SetVolume(1.5f), AUDIO_ERROR);
    EXPECT_EQ(renderer->SetVolume(0.25f), AUDIO_OK);
    EXPECT_FLOAT_EQ(renderer->GetVolume(), 0.25f);
    EXPECT_EQ(renderer->SetAudioRendererCallback(nullptr), AUDIO_ERROR);
    EXPECT_TRUE(renderer->Release());
    EXPECT_FALSE(renderer->Start()) << "after release";
}

TEST_F(AudioRendererTest, AMissingOutputDirectoryFailsCreate)
{
    // Replaces the directory chosen in SetUp, which TearDown still removes.
    setenv("MIVO_WEB_AUDIO_DIR", "/nonexistent/audio", 1);
    EXPECT_EQ(renderer->Create({}), AUDIO_ERROR);
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO
