// The simulated microphone: buffers every 10 ms with exact capture times,
// the sine and the WAV source, overruns when buffers are not given back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "mivo_adapter_helper.h"
#include "web_adapter_testing.h"

namespace MIVO {
namespace Pexa {
namespace {

// A copy of one buffer's bytes with its capture time in nanoseconds.
struct Captured {
    std::vector<uint8_t> data;
    int64_t time;
};

// Reads each announced buffer at once; gives it back unless told to hold.
class Reader : public AudioCapturerReadCallbackAdapter {
public:
    void OnReadData(size_t) override
    {
        BufferDescAdapter desc;
        ASSERT_EQ(capturer->GetBufferDesc(desc), AUDIO_OK);
        // Both the bytes and the time are taken before Enqueue, after which the capturer may fill
        // the buffer again.
        Captured captured {std::vector<uint8_t>(desc.buffer, desc.buffer + desc.dataLength), capturer->GetAudioTime()};
        if (!hold) {
            EXPECT_EQ(capturer->Enqueue(desc), AUDIO_OK);
        } else {
            // This lock ends with the else block. Were it still held at the next lock_guard, the
            // thread would deadlock on itself.
            std::lock_guard<std::mutex> lock(mutex);
            held.push_back(desc);
        }
        std::lock_guard<std::mutex> lock(mutex);
        buffers.push_back(std::move(captured));
        changed.notify_all();
    }
    // count is the total since the reader was made, not the number of new buffers. Returns false
    // when ms run out first.
    bool WaitFor(size_t count, int ms = 2000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return buffers.size() >= count; });
    }
    // Not owned; the fixture sets it before any capture starts.
    AudioCapturerAdapter* capturer = nullptr;
    bool hold = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Captured> buffers;
    // Descriptors not given back, filled only while hold is set.
    std::vector<BufferDescAdapter> held;
};

class AudioCapturerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Testing::AdapterTestFace::Reset();
        // Without a capture file the capturer falls back to the sine, which the tests that set
        // none rely on.
        unsetenv("MIVO_WEB_AUDIO_CAPTURE_FILE");
        capturer = MivoAdapterHelper::GetInstance()->CreateAudioCapturerAdapter();
        ASSERT_NE(capturer, nullptr);
        reader->capturer = capturer.get();
    }
    void TearDown() override
    {
        // Destroyed before the variable is cleared and before the fixture lets go of the reader it
        // calls.
        capturer.reset();
        unsetenv("MIVO_WEB_AUDIO_CAPTURE_FILE");
    }
    std::shared_ptr<Reader> reader = std::make_shared<Reader>();
    std::unique_ptr<AudioCapturerAdapter> capturer;
};

// Joins two little-endian bytes into a signed sample: 0x9C 0xFF is 0xFF9C, that is -100. The index
// counts samples, not frames, so in stereo frame f has its left sample at 2f and its right one at
// 2f + 1.
int16_t SampleAt(const std::vector<uint8_t>& data, size_t index)
{
    return static_cast<int16_t>(data[index * 2] | data[index * 2 + 1] << 8);
}

TEST_F(AudioCapturerTest, SineBuffersEveryTenMillisecondsInRealTime)
{
    ASSERT_EQ(capturer->Create({}), AUDIO_OK);  // 48 kHz stereo
    uint32_t frames = 0;
    ASSERT_EQ(capturer->GetFrameCount(frames), AUDIO_OK);
    // 48000 frames a second for 10 ms make 480.
    EXPECT_EQ(frames, 480u);
    ASSERT_EQ(capturer->SetCapturerReadCallback(reader), AUDIO_OK);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(capturer->Start());
    ASSERT_TRUE(reader->WaitFor(30));
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // 30 buffers of 10 ms. Wall-clock time gets a 30 ms margin, while the capture times below must
    // match to the nanosecond.
    EXPECT_NEAR(elapsed, 300, 30);
    ASSERT_TRUE(capturer->Stop());
    std::lock_guard<std::mutex> lock(reader->mutex);
    for (size_t at = 0; at < 30; ++at) {
        // Two channels of two bytes each make 4 bytes a frame.
        ASSERT_EQ(reader->buffers[at].data.size(), 480u * 4);
        if (at > 0) {
            EXPECT_EQ(reader->buffers[at].time - reader->buffers[at - 1].time, 10000000);
        }
    }
    // The sine goes on across buffers: frame 480 k + i is sample 480 k + i.
    for (size_t buffer : {0u, 7u}) {
        // Buffer 7 starts at sample 3360, which is 30.8 periods of 440 Hz, so about -15582 is
        // expected. A sine restarted for each buffer would give 0 there. The step of 37 checks 13
        // frames spread over the buffer.
        for (size_t frame = 0; frame < 480; frame += 37) {
            double value = std::sin(2 * 3.14159265358979323846 * 440.0 * (buffer * 480 + frame) / 48000);
            EXPECT_EQ(SampleAt(reader->buffers[buffer].data, frame * 2), std::lround(value * 16384));
            EXPECT_EQ(SampleAt(reader->buffers[buffer].data, frame * 2 + 1), std::lround(value * 16384));
        }
    }
}

TEST_F(AudioCapturerTest, WavFileSamplesInOrderAndLooped)
{
    // 16 kHz mono, 250 samples: a ramp.
    std::string path = "/tmp/web_capture_" + std::to_string(getpid()) + ".wav";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Writes the low bytes of value, least significant first, as WAV requires: put(16000, 4) gives
    // 80 3E 00 00.
    auto put = [&](uint32_t value, int bytes) {
        for (int at = 0; at < bytes; ++at) {
            std::fputc(static_cast<int>((value >> (8 * at)) & 0xff), file);
        }
    };
    std::fwrite("RIFF", 1, 4, file);
    // The RIFF size counts what follows it: 36 bytes of remaining header and 500 of data, from 250
    // samples of 2 bytes.
    put(36 + 500, 4);
    std::fwrite("WAVEfmt ", 1, 8, file);
    // The format chunk in order: size 16, PCM, one channel, 16000 samples and 32000 bytes a
    // second, 2 bytes a frame, 16 bits.
    put(16, 4); put(1, 2); put(1, 2); put(16000, 4); put(32000, 4); put(2, 2); put(16, 2);
    std::fwrite("data", 1, 4, file);
    put(500, 4);
    for (int sample = 0; sample < 250; ++sample) {
        // The highest value is 249 * 100 = 24900, which fits a signed 16-bit sample.
        put(static_cast<uint32_t>(sample * 100), 2);
    }
    std::fclose(file);
    setenv("MIVO_WEB_AUDIO_CAPTURE_FILE", path.c_str(), 1);

    AudioAdapterCapturerOptions options;
    options.samplingRate = 16000;
    options.channels = 1;
    AudioAdapterCapturerOptions stereo = options;
    stereo.channels = 2;
    EXPECT_EQ(capturer->Create(stereo), AUDIO_ERROR) << "the file is mono";
    // The refused Create above must leave the capturer able to be created with matching options.
    ASSERT_EQ(capturer->Create(options), AUDIO_OK);
    capturer->SetCapturerReadCallback(reader);
    ASSERT_TRUE(capturer->Start());
    ASSERT_TRUE(reader->WaitFor(3));
    capturer->Stop();
    std::remove(path.c_str());
    std::lock_guard<std::mutex> lock(reader->mutex);
    for (size_t buffer = 0; buffer < 3; ++buffer) {
        for (size_t frame = 0; frame < 160; ++frame) {
            // At 16 kHz a buffer holds 160 samples. The ramp ends inside the second one: frame 90
            // of buffer 1 is sample 250, which wraps to 0.
            EXPECT_EQ(SampleAt(reader->buffers[buffer].data, frame), ((buffer * 160 + frame) % 250) * 100);
        }
    }
}

TEST_F(AudioCapturerTest, BuffersNotGivenBackOverrunAndTimeGoesOn)
{
    // The reader keeps each descriptor, so the capturer runs out of buffers to fill.
    reader->hold = true;
    ASSERT_EQ(capturer->Create({}), AUDIO_OK);
    capturer->SetCapturerReadCallback(reader);
    ASSERT_TRUE(capturer->Start());
    ASSERT_TRUE(reader->WaitFor(4));
    EXPECT_FALSE(reader->WaitFor(5, 100)) << "four buffers, all lent";
    {
        std::lock_guard<std::mutex> lock(reader->mutex);
        // Frees one buffer for the fifth read. The lock is dropped at the end of this block, since
        // the callback and WaitFor both need it.
        EXPECT_EQ(capturer->Enqueue(reader->held[0]), AUDIO_OK);
        EXPECT_EQ(capturer->Enqueue(reader->held[0]), AUDIO_ERROR) << "given back already";
    }
    ASSERT_TRUE(reader->WaitFor(5));
    std::lock_guard<std::mutex> lock(reader->mutex);
    // About the 100 ms all buffers were lent, give or take a 10 ms period
    // (the next buffer without the drop would follow by one period).
    EXPECT_GE(reader->buffers[4].time - reader->buffers[3].time, 80000000) << "the dropped time is not made up";
}

TEST_F(AudioCapturerTest, Refusals)
{
    BufferDescAdapter desc;
    uint32_t frames = 0;
    // Before Create nothing can be started or queried.
    EXPECT_FALSE(capturer->Start());
    EXPECT_EQ(capturer->GetFrameCount(frames), AUDIO_ERROR);
    EXPECT_EQ(capturer->GetBufferDesc(desc), AUDIO_ERROR);
    struct Case {
        const char* what;
        AudioAdapterCapturerOptions options;
    };
    // Each case differs in a single value from a set that is otherwise the same, so a refusal can
    // be put down to that value.
    const Case cases[] = {
        {"rate 0", {0, 0, 1, 2, 7, 0}},
        {"no channel", {48000, 0, 1, 0, 7, 0}},
        {"8-bit", {48000, 0, 0, 2, 7, 0}},
        {"not PCM", {48000, 3, 1, 2, 7, 0}},
    };
    for (const Case& bad : cases) {
        EXPECT_EQ(capturer->Create(bad.options), AUDIO_ERROR) << bad.what;
    }
    setenv("MIVO_WEB_AUDIO_CAPTURE_FILE", "/nonexistent.wav", 1);
    // A missing file makes Create fail instead of falling back to the sine, and the Create after
    // unsetting it still succeeds.
    EXPECT_EQ(capturer->Create({}), AUDIO_ERROR);
    unsetenv("MIVO_WEB_AUDIO_CAPTURE_FILE");
    ASSERT_EQ(capturer->Create({}), AUDIO_OK);
    EXPECT_EQ(capturer->Create({}), AUDIO_ERROR) << "once";
    EXPECT_EQ(capturer->SetCapturerReadCallback(nullptr), AUDIO_ERROR);
    EXPECT_FALSE(capturer->Stop()) << "not started";
    // Memory the capturer never lent out cannot be given back to it.
    uint8_t foreign[8];
    EXPECT_EQ(capturer->Enqueue({foreign, 8, 8}), AUDIO_ERROR);
    EXPECT_TRUE(capturer->Release());
    // Release is final as far as starting goes.
    EXPECT_FALSE(capturer->Start());
}

// An owner reached only through the read callback may go while a buffer is
// announced: the capturer is then destroyed on its own pusher thread.
TEST_F(AudioCapturerTest, DestroyedFromItsOwnReadCallback)
{
    class Dropper : public AudioCapturerReadCallbackAdapter {
    public:
        void OnReadData(size_t) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Destroys the capturer in the middle of its own call, on the thread that made it.
            owned.reset();
            done = true;
            changed.notify_all();
        }
        std::unique_ptr<AudioCapturerAdapter> owned;
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto dropper = std::make_shared<Dropper>();
    ASSERT_EQ(capturer->Create({}), AUDIO_OK);
    ASSERT_EQ(capturer->SetCapturerReadCallback(dropper), AUDIO_OK);
    ASSERT_TRUE(capturer->Start());
    {
        // Held across the move and given up only inside wait_for, so the callback cannot look at
        // owned while it is being assigned.
        std::unique_lock<std::mutex> lock(dropper->mutex);
        // Leaves the fixture's capturer null, which makes the reset in TearDown a no-op.
        dropper->owned = std::move(capturer);
        // A destructor that waited for its own thread would never let done be set, and the 2 s
        // limit turns that into a failure.
        ASSERT_TRUE(dropper->changed.wait_for(lock, std::chrono::seconds(2), [&] { return dropper->done; }));
        EXPECT_EQ(dropper->owned, nullptr);
    }
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO
