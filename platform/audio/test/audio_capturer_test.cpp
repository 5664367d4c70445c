/*
 * Checks captured audio and its timestamps against the real clock, and the capturer's answers
 * against values scripted through AudioStandIn. The fixture resets those process-wide settings
 * around each test, so a script or failure set in one does not reach the next. Lower time bounds
 * sit just under the expected duration, while the one upper bound is loose enough for a busy
 * machine.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio_capturer.h"
#include "audio_stand_in.h"

namespace MIVO {
namespace AudioStandard {
namespace {

using namespace std::chrono_literals;

constexpr int64_t kMs = 1000000;

class CapturerTest : public ::testing::Test {
protected:
    void SetUp() override { AudioStandIn::Reset(); }
    void TearDown() override { AudioStandIn::Reset(); }

    // The numbers are cast to the enum types unchecked, so a test can ask for 44101 Hz or 3
    // channels and expect nullptr from Create.
    static std::unique_ptr<AudioCapturer> Make(int32_t rate, uint8_t channels)
    {
        AudioCapturerOptions options;
        options.streamInfo.samplingRate = static_cast<AudioSamplingRate>(rate);
        options.streamInfo.channels = static_cast<AudioChannel>(channels);
        options.capturerInfo.sourceType = SOURCE_TYPE_MIC;
        return AudioCapturer::Create(options, AppInfo{});
    }
};

TEST_F(CapturerTest, ReadsTwentyMillisecondBlocksOfASineInRealTime)
{
    auto capturer = Make(48000, 2);
    ASSERT_NE(capturer, nullptr);
    size_t block = 0;
    ASSERT_EQ(capturer->GetBufferSize(block), SUCCESS);
    // 20 ms at 48000 Hz is 960 frames, and 960 frames x 2 channels x 2 bytes is 3840.
    ASSERT_EQ(block, 3840u);
    ASSERT_TRUE(capturer->Start());
    EXPECT_EQ(capturer->GetStatus(), CAPTURER_RUNNING);
    std::vector<int16_t> samples;
    std::vector<uint8_t> buffer(block);
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; i++) {
        ASSERT_EQ(capturer->Read(*buffer.data(), buffer.size(), true), static_cast<int32_t>(block));
        for (size_t at = 0; at < block; at += 4) {
            // Keeps the first channel only, one sample per 4-byte frame, low byte first. The cast
            // restores the sign: bytes FF FF join to 65535 and become -1.
            samples.push_back(static_cast<int16_t>(buffer[at] | (buffer[at + 1] << 8)));
            // Both channels hold the same sample.
            ASSERT_EQ(buffer[at], buffer[at + 2]);
        }
    }
    auto took = std::chrono::steady_clock::now() - begin;
    // Ten blocks of 20 ms last 200 ms, less 5 ms of tolerance.
    EXPECT_GE(took, 195ms);
    EXPECT_LT(took, 1s);
    Timestamp ts;
    ASSERT_TRUE(capturer->GetAudioTime(ts, Timestamp::MONOTONIC));
    int64_t ns = ts.time.tv_sec * 1000000000LL + ts.time.tv_nsec;
    EXPECT_GE(ns, 195000000);
    // 200 ms of 1 kHz: 400 rising or falling zero crossings.
    int crossings = 0;
    // Zero counts as non-negative, so passing through it is one crossing, not two: -3, 0, 4
    // changes sign once.
    for (size_t i = 1; i < samples.size(); i++) {
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    }
    EXPECT_NEAR(crossings, 400, 4);
    EXPECT_TRUE(capturer->Stop());
    EXPECT_FALSE(capturer->Stop());
    EXPECT_TRUE(capturer->Release());
    EXPECT_EQ(capturer->GetStatus(), CAPTURER_RELEASED);
}

TEST_F(CapturerTest, CaptureTimeIsTheDevicesNotTheLateReaders)
{
    auto capturer = Make(48000, 2);
    ASSERT_NE(capturer, nullptr);
    ASSERT_TRUE(capturer->Start());
    std::vector<uint8_t> buffer(3840);
    Timestamp ts;
    auto captured = [&] {
        EXPECT_TRUE(capturer->GetAudioTime(ts, Timestamp::MONOTONIC));
        return static_cast<int64_t>(ts.time.tv_sec) * 1000000000LL + ts.time.tv_nsec;
    };
    ASSERT_EQ(capturer->Read(*buffer.data(), buffer.size(), true), 3840);
    // Exact equality needs a time counted from the start of capture in whole blocks, not from the
    // clock's own origin or from the moment Read returns.
    EXPECT_EQ(captured(), 20 * kMs);
    // The reader comes late: the next blocks were captured meanwhile, at
    // their own times.
    std::this_thread::sleep_for(70ms);
    // At roughly 90 ms, blocks 2 to 4 (ending at 40, 60 and 80 ms) should be waiting already,
    // while 5 and 6 are still to be captured. Both kinds must carry their nominal times.
    for (int block = 2; block <= 6; block++) {
        ASSERT_EQ(capturer->Read(*buffer.data(), buffer.size(), true), 3840);
        EXPECT_EQ(captured(), block * 20 * kMs);
        EXPECT_EQ(ts.framePosition, block * 960u);
    }
    // A stopped device captures nothing: the time goes on from the restart.
    ASSERT_TRUE(capturer->Stop());
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(capturer->Start());
    ASSERT_EQ(capturer->Read(*buffer.data(), buffer.size(), true), 3840);
    // Six blocks make 120 ms, the stop lasts at least 50 ms and the new block adds 20 ms. Only a
    // lower bound is possible, since a sleep may overrun.
    EXPECT_GE(captured(), (120 + 50 + 20) * kMs);
    // Unlike the time, the frame position does not advance over the stop: 7 x 960 = 6720.
    EXPECT_EQ(ts.framePosition, 7 * 960u);
}

TEST_F(CapturerTest, StallEndsAtStopAndScriptsAnswerReadsAndTimes)
{
    auto capturer = Make(16000, 1);
    ASSERT_NE(capturer, nullptr);
    ASSERT_TRUE(capturer->Start());
    // Each call takes one entry in order, and Read returns it unchanged, be it a short count, zero
    // or an error.
    AudioStandIn::ScriptReads({100, 0, -5});
    AudioStandIn::ScriptTimes({7000000000LL, -1});
    std::vector<uint8_t> buffer(640);
    EXPECT_EQ(capturer->Read(*buffer.data(), buffer.size(), true), 100);
    EXPECT_EQ(capturer->Read(*buffer.data(), buffer.size(), true), 0);
    EXPECT_EQ(capturer->Read(*buffer.data(), buffer.size(), true), -5);
    Timestamp ts;
    ASSERT_TRUE(capturer->GetAudioTime(ts, Timestamp::MONOTONIC));
    EXPECT_EQ(ts.time.tv_sec, 7);
    // The negative entry makes the call fail instead of yielding a time.
    EXPECT_FALSE(capturer->GetAudioTime(ts, Timestamp::MONOTONIC));

    // With the scripts used up and the limit set to the reads already counted, the next Read has
    // to block.
    AudioStandIn::SetReadLimit(AudioStandIn::ReadCount());
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        capturer->Stop();
    });
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(capturer->Read(*buffer.data(), buffer.size(), true), ERR_ILLEGAL_STATE);
    // Shows that Read waited for the other thread's Stop and did not fail at once. The clock
    // starts after the thread does, hence 90 ms for a sleep of 100 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 90ms);
    stopper.join();
}

TEST_F(CapturerTest, RefusalsAndSupportedLists)
{
    AudioStandIn::SetCapturerCreateFails(true);
    EXPECT_EQ(AudioCapturer::Create(STREAM_MUSIC, AppInfo{}), nullptr);
    AudioStandIn::SetCapturerCreateFails(false);
    EXPECT_EQ(Make(44101, 2), nullptr);
    EXPECT_EQ(Make(48000, 3), nullptr);
    auto capturer = AudioCapturer::Create(STREAM_MUSIC, AppInfo{});
    ASSERT_NE(capturer, nullptr);
    AudioCapturerParams params;
    params.samplingRate = SAMPLE_RATE_44100;
    params.audioChannel = STEREO;
    EXPECT_EQ(capturer->SetParams(params), SUCCESS);
    AudioCapturerParams read;
    ASSERT_EQ(capturer->GetParams(read), SUCCESS);
    EXPECT_EQ(read.samplingRate, SAMPLE_RATE_44100);
    AudioStandIn::SetCaptureBufferSize(100000);
    size_t size = 0;
    EXPECT_EQ(capturer->GetBufferSize(size), SUCCESS);
    EXPECT_EQ(size, 100000u);
    // The second argument makes the query itself fail.
    AudioStandIn::SetCaptureBufferSize(0, true);
    EXPECT_NE(capturer->GetBufferSize(size), SUCCESS);
    AudioStandIn::SetCapturerRates({8000, 16000, 44100, 48000});
    EXPECT_EQ(AudioCapturer::GetSupportedSamplingRates().size(), 4u);
    std::vector<uint8_t> buffer(64);
    EXPECT_EQ(capturer->Read(*buffer.data(), buffer.size(), true), ERR_ILLEGAL_STATE);  // not started
}

}  // namespace
}  // namespace AudioStandard
}  // namespace MIVO
