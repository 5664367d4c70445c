#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio_capture_as_impl.h"
#include "audio_stand_in.h"
#include "gst_test_env.h"
#include "media_dfx.h"
#include "media_errors.h"

namespace MIVO {
namespace Media {
namespace {

using AudioStandard::AudioStandIn;
using namespace std::chrono_literals;

constexpr int32_t kUnsupportedParams = 0x13c0020c;
// Nanoseconds in a millisecond. Block timestamps and durations are in nanoseconds, so 20 * kMs is
// one block of 3840 bytes at 48000 Hz stereo.
constexpr int64_t kMs = 1000000;

class AudioCaptureClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::InitGstOnce();
        AudioStandIn::Reset();
        // The log is a singleton that outlives a test. Without this, a line written by an earlier
        // test could satisfy Logged.
        DfxLogDump::GetInstance().Clear();
    }
    void TearDown() override { AudioStandIn::Reset(); }

    // Searches the lines for a substring, so the expected text can leave out whatever the logger
    // puts around it. It tells neither which call wrote the line nor how often it was written.
    static bool Logged(const std::string& needle)
    {
        for (const auto& line : DfxLogDump::GetInstance().GetLines()) {
            if (line.find(needle) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Uses EXPECT because ASSERT returns without a value, which a function with a result can't do.
    // If the parameters are refused, the test is marked as failed but goes on with the client it
    // gets back.
    static std::unique_ptr<AudioCapture> Configured(uint32_t channels, uint32_t rate)
    {
        auto capture = AudioCaptureFactory::CreateAudioCapture(AudioStandard::STREAM_VOICE_CALL);
        EXPECT_EQ(capture->SetCaptureParameter(0, channels, rate, AUDIO_MIC, {}), MSERR_OK);
        return capture;
    }

    // The taker of a block owns the reference to its GstBuffer and has to give it back, or the
    // memory leaks. Read what is needed from gstBuffer before this call. Null is accepted, so the
    // result of GetBuffer can be passed straight in.
    static void Drop(const std::shared_ptr<AudioBuffer>& block)
    {
        if (block != nullptr) {
            gst_buffer_unref(block->gstBuffer);
        }
    }

    // The timestamp of the next block, which it then drops; -1 for none.
    static int64_t TakeTimestamp(AudioCapture& capture)
    {
        auto block = capture.GetBuffer();
        if (block == nullptr) {
            return -1;
        }
        int64_t ts = static_cast<int64_t>(block->timestamp);
        Drop(block);
        return ts;
    }
};

TEST_F(AudioCaptureClientTest, RateAndChannelChoice)
{
    AudioStandIn::SetCapturerRates({8000, 16000, 44100, 48000});
    struct Case {
        uint32_t channels, rate;
        int32_t result;
        uint32_t gotRate;
    };
    // A rate that is not in the list is raised to the next one that is: 22050 becomes 44100, not
    // 16000. 96000 is above the highest entry, so nothing can serve it. The channel count is never
    // adjusted, and three channels are refused even at a listed rate.
    const Case cases[] = {
        {2, 22050, MSERR_OK, 44100},
        {1, 8000, MSERR_OK, 8000},
        {2, 48000, MSERR_OK, 48000},
        {2, 96000, kUnsupportedParams, 0},
        {3, 48000, kUnsupportedParams, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.channels << " ch at " << c.rate);
        auto capture = AudioCaptureFactory::CreateAudioCapture(AudioStandard::STREAM_VOICE_CALL);
        // The query comes first, on a client without parameters, and has to agree with what
        // SetCaptureParameter then does.
        EXPECT_EQ(capture->IsSupportedCaptureParameter(0, c.channels, c.rate), c.result == MSERR_OK);
        EXPECT_EQ(capture->SetCaptureParameter(0, c.channels, c.rate, AUDIO_MIC, {}), c.result);
        if (c.result == MSERR_OK) {
            // The bitrate starts at an arbitrary 77 to show that the call leaves it untouched,
            // while rate and channels are overwritten.
            uint32_t bitrate = 77, channels = 0, rate = 0;
            ASSERT_EQ(capture->GetCaptureParameter(bitrate, channels, rate), MSERR_OK);
            EXPECT_EQ(rate, c.gotRate);
            EXPECT_EQ(channels, c.channels);
            EXPECT_EQ(bitrate, 77u);
        } else {
            EXPECT_TRUE(Logged("unsupport audio params"));
        }
    }
    // A bad rate list refuses every request. An empty list fails the size check, and the zero in
    // the second list fails the check for positive rates although 48000, the rate asked for, is
    // listed too.
    for (auto lists : {std::vector<int32_t>{}, std::vector<int32_t>{0, 48000}}) {
        AudioStandIn::SetCapturerRates(lists);
        auto capture = AudioCaptureFactory::CreateAudioCapture(AudioStandard::STREAM_VOICE_CALL);
        EXPECT_EQ(capture->SetCaptureParameter(0, 2, 48000, AUDIO_MIC, {}), kUnsupportedParams);
    }
    EXPECT_TRUE(Logged("supportedSampleList.size() > 0, check failed! ret = false"));
    EXPECT_TRUE(Logged("static_cast<int32_t>(*iter) > 0, check failed! ret = false"));
}

TEST_F(AudioCaptureClientTest, SourceTypes)
{
    struct Case {
        int32_t type;
        int32_t result;
    };
    // The types are plain integers so that the loop can cast them. 3 is the one value in the range
    // 0 to 4 that is refused, and with a different code than unsupported parameters get.
    const Case cases[] = {{0, MSERR_OK}, {1, MSERR_OK}, {2, MSERR_OK}, {3, MSERR_INVALID_OPERATION}, {4, MSERR_OK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto capture = AudioCaptureFactory::CreateAudioCapture(AudioStandard::STREAM_VOICE_CALL);
        EXPECT_EQ(capture->SetCaptureParameter(0, 2, 48000, static_cast<AudioSourceType>(c.type), {}), c.result);
    }
    EXPECT_TRUE(Logged("Set sourceType invaild"));
    // Inner and voice-call capture check the parameters too.
    auto capture = AudioCaptureFactory::CreateAudioCapture(AudioStandard::STREAM_VOICE_CALL);
    EXPECT_EQ(capture->SetCaptureParameter(0, 3, 48000, AUDIO_INNER, {}), kUnsupportedParams);
    EXPECT_TRUE(Logged("unsupport inner audio params"));
    // From here on the parameters are good and creating the capturer fails. The same client is
    // used again after each refusal: a failed call must leave no capturer behind, or the last call
    // would return MSERR_OK as in SecondParameterCallKeepsTheFirstCapturer.
    AudioStandIn::SetCapturerCreateFails(true);
    EXPECT_EQ(capture->SetCaptureParameter(0, 2, 48000, AUDIO_SOURCE_TYPE_VOICE_CALL, {}), MSERR_NO_MEMORY);
    EXPECT_TRUE(Logged("create audio capturer voice_call failed"));
    EXPECT_EQ(capture->SetCaptureParameter(0, 2, 48000, AUDIO_MIC, {}), MSERR_NO_MEMORY);
}

TEST_F(AudioCaptureClientTest, BlockSizeLimitAndFrameDuration)
{
    struct Case {
        size_t bytes;
        int32_t result;
        uint64_t duration;
    };
    // The duration follows from the bytes: 48000 frames of 4 bytes make 192000 bytes a second, so
    // 3840 bytes last 20 ms. 99999 bytes last 520828125 ns, which counts the part of a frame at
    // the end too. 99999 is the largest size accepted; one byte more is refused when the
    // parameters are set.
    const Case cases[] = {{3840, MSERR_OK, 20000000}, {99999, MSERR_OK, 520828125}, {100000, MSERR_UNKNOWN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        AudioStandIn::SetCaptureBufferSize(c.bytes);
        auto capture = AudioCaptureFactory::CreateAudioCapture(AudioStandard::STREAM_VOICE_CALL);
        ASSERT_EQ(capture->SetCaptureParameter(0, 2, 48000, AUDIO_MIC, {}), c.result);
        if (c.result != MSERR_OK) {
            EXPECT_TRUE(Logged("audio buffer size too long"));
            continue;
        }
        uint32_t bitrate = 0, channels = 0, rate = 0;
        ASSERT_EQ(capture->GetCaptureParameter(bitrate, channels, rate), MSERR_OK);
        ASSERT_EQ(capture->StartAudioCapture(), MSERR_OK);
        auto block = capture->GetBuffer();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->duration, c.duration);
        EXPECT_EQ(block->dataSize, c.bytes);
        EXPECT_EQ(gst_buffer_get_size(block->gstBuffer), c.bytes);
        Drop(block);
        EXPECT_EQ(capture->StopAudioCapture(), MSERR_OK);
    }
    AudioStandIn::SetCaptureBufferSize(0, true);
    auto capture = AudioCaptureFactory::CreateAudioCapture(AudioStandard::STREAM_VOICE_CALL);
    EXPECT_EQ(capture->SetCaptureParameter(0, 2, 48000, AUDIO_MIC, {}), MSERR_UNKNOWN);
}

// Pause time is taken out of later timestamps. From 40 to 5040 ms is 5000 ms; less one block of 20
// ms, the pause is 4980 ms, and 5040 - 4980 gives 60. The second pause adds the full 10 ms, so
// 5050 - 4990 gives 60 again, and the block is moved on to 80.
TEST_F(AudioCaptureClientTest, PausesLeaveNoGapInTheTimestamps)
{
    // Raw capture times of the blocks, in read order.
    AudioStandIn::ScriptTimes({0, 20 * kMs, 40 * kMs, 5040 * kMs, 5050 * kMs});
    // The limit is a running total of reads, not a number of further ones, hence 3, 4 and 5 in
    // this test. It keeps the block of 5040 ms from being read before the pause.
    AudioStandIn::SetReadLimit(3);
    auto capture = Configured(2, 48000);
    uint32_t bitrate = 0, channels = 0, rate = 0;
    ASSERT_EQ(capture->GetCaptureParameter(bitrate, channels, rate), MSERR_OK);
    ASSERT_EQ(capture->StartAudioCapture(), MSERR_OK);
    EXPECT_EQ(TakeTimestamp(*capture), 0);
    EXPECT_EQ(TakeTimestamp(*capture), 20 * kMs);
    EXPECT_EQ(TakeTimestamp(*capture), 40 * kMs);
    ASSERT_EQ(capture->PauseAudioCapture(), MSERR_OK);  // ends the stalled fourth read
    AudioStandIn::SetReadLimit(4);
    ASSERT_EQ(capture->ResumeAudioCapture(), MSERR_OK);
    // The pause lasted 5000 ms less one block: the next block follows the
    // last one by one block duration.
    EXPECT_EQ(TakeTimestamp(*capture), 60 * kMs);

    // A pause shorter than one block is counted in full: 10 ms here, which
    // would give the block the time of the one before it; it follows it.
    ASSERT_EQ(capture->PauseAudioCapture(), MSERR_OK);
    AudioStandIn::SetReadLimit(5);
    ASSERT_EQ(capture->ResumeAudioCapture(), MSERR_OK);
    EXPECT_EQ(TakeTimestamp(*capture), 80 * kMs);
    // -1 lifts the limit, so that the capture thread isn't held in a read while the stop waits to
    // join it.
    AudioStandIn::SetReadLimit(-1);
    EXPECT_EQ(capture->StopAudioCapture(), MSERR_OK);
}

TEST_F(AudioCaptureClientTest, ClockGoingBackAcrossAPauseNeitherWrapsNorCountsAPauseNorGoesBack)
{
    // The clock reads 5000 ms before the pause and 100 ms after it. The difference is -4900 ms,
    // which would become a huge pause in unsigned arithmetic. It has to count as no pause at all,
    // and the blocks go on from the last one handed out: 5020, then 5040.
    AudioStandIn::ScriptTimes({0, 5000 * kMs, 100 * kMs, 120 * kMs});
    AudioStandIn::SetReadLimit(2);
    auto capture = Configured(2, 48000);
    uint32_t b = 0, c = 0, r = 0;
    ASSERT_EQ(capture->GetCaptureParameter(b, c, r), MSERR_OK);
    ASSERT_EQ(capture->StartAudioCapture(), MSERR_OK);
    EXPECT_EQ(TakeTimestamp(*capture), 0);
    EXPECT_EQ(TakeTimestamp(*capture), 5000 * kMs);
    ASSERT_EQ(capture->PauseAudioCapture(), MSERR_OK);
    AudioStandIn::SetReadLimit(4);
    ASSERT_EQ(capture->ResumeAudioCapture(), MSERR_OK);
    EXPECT_EQ(TakeTimestamp(*capture), 5020 * kMs);
    EXPECT_TRUE(Logged("audio resume timestamp is before the pause"));
    EXPECT_EQ(TakeTimestamp(*capture), 5040 * kMs);
    AudioStandIn::SetReadLimit(-1);
    EXPECT_EQ(capture->StopAudioCapture(), MSERR_OK);
}

TEST_F(AudioCaptureClientTest, BlocksFollowEachOtherUnlessSamplesWereLost)
{
    struct Case {
        const char* what;
        std::vector<int64_t> raw;       // capture times, ms
        std::vector<int64_t> expected;  // handed out, ms; negative: a discontinuity there
    };
    // Each block is due one block duration, 20 ms, after the last one handed out. A raw time that
    // is early, or up to 40 ms late, is replaced by the due time: 80 where 40 is due gives 40. At
    // 81 the lateness is 41 ms, so the raw time is kept and flagged, and later blocks count from
    // it: 101, then 121 for a raw 150.
    const Case cases[] = {
        {"a late read", {0, 20, 59, 60, 80}, {0, 20, 40, 60, 80}},
        {"a late reader catching up", {0, 20, 75, 76, 77, 100}, {0, 20, 40, 60, 80, 100}},
        {"a clock going back", {0, 20, 10, 60}, {0, 20, 40, 60}},
        {"lateness up to the threshold", {0, 20, 80, 100}, {0, 20, 40, 60}},
        {"samples lost", {0, 20, 81, 101, 150}, {0, 20, -81, 101, 121}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioStandIn::Reset();
        std::vector<int64_t> times;
        for (int64_t ms : c.raw) {
            times.push_back(ms * kMs);
        }
        AudioStandIn::ScriptTimes(times);
        AudioStandIn::SetReadLimit(static_cast<int64_t>(times.size()));
        auto capture = Configured(2, 48000);
        uint32_t b = 0, ch = 0, r = 0;
        ASSERT_EQ(capture->GetCaptureParameter(b, ch, r), MSERR_OK);
        ASSERT_EQ(capture->StartAudioCapture(), MSERR_OK);
        for (size_t i = 0; i < c.expected.size(); i++) {
            auto block = capture->GetBuffer();
            ASSERT_NE(block, nullptr);
            bool discont = GST_BUFFER_FLAG_IS_SET(block->gstBuffer, GST_BUFFER_FLAG_DISCONT);
            EXPECT_EQ(static_cast<int64_t>(block->timestamp), std::abs(c.expected[i]) * kMs) << "block " << i;
            // The sign carries the flag, so a discontinuity at time 0 can't be written in the
            // table. The first block is thus expected to come without the flag.
            EXPECT_EQ(discont, c.expected[i] < 0) << "block " << i;
            Drop(block);
        }
        AudioStandIn::SetReadLimit(-1);
        EXPECT_EQ(capture->StopAudioCapture(), MSERR_OK);
    }
    EXPECT_TRUE(Logged("audio capture gap of 41000000 ns, discontinuity"));
}

TEST_F(AudioCaptureClientTest, WaitingTakerReturnsNullOnWakeUpAndOnStop)
{
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "wake-up");
        if (stop) {
            // One block takes a second to arrive; the stop joins the capture
            // thread, which finishes that read first.
            AudioStandIn::SetCaptureBufferSize(32000);
        } else {
            AudioStandIn::SetReadLimit(0);  // the device delivers nothing
        }
        auto capture = Configured(1, 16000);
        uint32_t b = 0, c = 0, r = 0;
        ASSERT_EQ(capture->GetCaptureParameter(b, c, r), MSERR_OK);
        ASSERT_EQ(capture->StartAudioCapture(), MSERR_OK);
        std::thread waker([&] {
            std::this_thread::sleep_for(100ms);
            if (stop) {
                capture->StopAudioCapture();
            } else {
                capture->WakeUpAudioThreads();
            }
        });
        auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(capture->GetBuffer(), nullptr);
        // Proves that GetBuffer really waited. The bound is below the 100 ms sleep because the
        // clock is read after the waker thread has been started.
        EXPECT_GE(std::chrono::steady_clock::now() - begin, 90ms);
        waker.join();
        // Comes after the join, when the waker no longer uses the client. It also removes the read
        // limit of 0 before the stop below. The stop case skips that call, since a second stop
        // returns MSERR_UNKNOWN.
        AudioStandIn::Reset();
        if (!stop) {
            EXPECT_EQ(capture->StopAudioCapture(), MSERR_OK);
        }
    }
}

TEST_F(AudioCaptureClientTest, FailedReadsAndTimesEndTheLoopAfterTheQueuedBlocks)
{
    auto capture = Configured(1, 16000);
    uint32_t b = 0, c = 0, r = 0;
    ASSERT_EQ(capture->GetCaptureParameter(b, c, r), MSERR_OK);
    // 640 bytes are one block of 20 ms at 16000 Hz mono. The failed read must not discard the two
    // blocks queued before it: the taker gets both, and null only after them.
    AudioStandIn::ScriptReads({640, 100, -1});  // a full, a short, then a failed read
    ASSERT_EQ(capture->StartAudioCapture(), MSERR_OK);
    auto full = capture->GetBuffer();
    auto shorter = capture->GetBuffer();
    ASSERT_NE(full, nullptr);
    ASSERT_NE(shorter, nullptr);
    EXPECT_EQ(shorter->dataSize, 640u) << "a short read keeps the block size";
    Drop(full);
    Drop(shorter);
    EXPECT_EQ(capture->GetBuffer(), nullptr);
    EXPECT_TRUE(Logged("audioCapturer read size -1!"));
    // The capture thread logs its end after it woke the taker.
    for (int i = 0; i < 200 && !Logged("failed to AudioCaptureLoop"); i++) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(Logged("failed to AudioCaptureLoop"));
    EXPECT_EQ(capture->StopAudioCapture(), MSERR_OK);

    auto timed = Configured(1, 16000);
    ASSERT_EQ(timed->GetCaptureParameter(b, c, r), MSERR_OK);
    // A negative time stands for a failed time query. It ends the loop before the first block is
    // queued, so the taker gets null at once.
    AudioStandIn::ScriptTimes({-1});
    ASSERT_EQ(timed->StartAudioCapture(), MSERR_OK);
    EXPECT_EQ(timed->GetBuffer(), nullptr);
    EXPECT_TRUE(Logged("failed to GetAudioTime"));
    EXPECT_TRUE(Logged("failed to  GetSegmentInfo!"));
    EXPECT_EQ(timed->StopAudioCapture(), MSERR_OK);
    EXPECT_EQ(timed->StopAudioCapture(), MSERR_UNKNOWN);  // no cache block left
    EXPECT_TRUE(Logged("audioCacheCtrl_ is nullptr!"));
}

TEST_F(AudioCaptureClientTest, SecondParameterCallKeepsTheFirstCapturer)
{
    auto capture = Configured(1, 16000);
    // Succeeds without applying anything: the capturer from the first call stays, and so do its
    // one channel and 16000 Hz. A success code here is no proof that the new values are in use.
    EXPECT_EQ(capture->SetCaptureParameter(0, 2, 48000, AUDIO_INNER, {}), MSERR_OK);
    uint32_t b = 0, c = 0, r = 0;
    ASSERT_EQ(capture->GetCaptureParameter(b, c, r), MSERR_OK);
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(r, 16000u);
}

// Adds user and system time of the whole process, so the figure covers all threads, the sleeping
// test thread included.
double ThreadCpuSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(AudioCaptureClientTest, FullQueueStopsReadingUntilTheTakerTakesABlock)
{
    AudioStandIn::SetCaptureBufferSize(64);  // a third of a millisecond per block
    auto capture = Configured(2, 48000);
    uint32_t b = 0, c = 0, r = 0;
    ASSERT_EQ(capture->GetCaptureParameter(b, c, r), MSERR_OK);
    // Reads are counted as a difference from here, taken before the start so that the first read
    // is included.
    int64_t before = AudioStandIn::ReadCount();
    ASSERT_EQ(capture->StartAudioCapture(), MSERR_OK);
    std::this_thread::sleep_for(200ms);  // 600 blocks' worth of time
    // Measured after the first 200 ms, when the queue has long been full: 100 blocks take about 33
    // ms. The limit of 0.03 s over the next 300 ms is a tenth of one core, which a busy loop would
    // exceed.
    double cpu = ThreadCpuSeconds();
    std::this_thread::sleep_for(300ms);
    double spent = ThreadCpuSeconds() - cpu;
    int64_t reads = AudioStandIn::ReadCount() - before;
    // The queue holds 100 blocks, and the thread waits for room before it reads, not after, so
    // there is no 101st read yet.
    EXPECT_EQ(reads, 100);
    EXPECT_LT(spent, 0.03) << "the capture thread waits, it does not spin";
    Drop(capture->GetBuffer());
    for (int i = 0; i < 100 && AudioStandIn::ReadCount() - before < 101; i++) {
        std::this_thread::sleep_for(5ms);
    }
    // One block taken makes room for exactly one more read. The queue is then full again, so the
    // stop below also has to end a capture thread that is waiting for room.
    EXPECT_EQ(AudioStandIn::ReadCount() - before, 101);
    EXPECT_EQ(capture->StopAudioCapture(), MSERR_OK);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
