// The capture client with the capturer's answers chosen by the input:
// supported lists, block size, read results, times, and an order of
// pauses, resumes, takes and wake-ups.
#include <gst/gst.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio_capture_as_impl.h"
#include "audio_stand_in.h"
#include "mivo_testing/temp_dir.h"

namespace {

// Reads past the end give 0 instead of failing, so every input decodes to a full set of answers:
// an empty one yields empty lists and zero parameters.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The static initialiser runs once per process. The environment has to be set before gst_init,
// which reads it.
void Init()
{
    static bool done = [] {
        static const MIVO::testing::TempDir scratch("audio_capture_fuzz");  // removed at exit
        const std::string& dir = scratch.path();
        setenv("VULOG_SOCKET", (dir + "/no-log-daemon").c_str(), 1);
        setenv("GST_REGISTRY_1_0", (dir + "/registry.bin").c_str(), 1);
        setenv("GST_PLUGIN_SYSTEM_PATH_1_0", "", 1);
        setenv("GST_PLUGIN_PATH_1_0", "", 1);
        g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)done;
}

}  // namespace

// The reads from the input below form its layout: moving, adding or removing one changes what
// every saved input means.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Init();
    using MIVO::AudioStandard::AudioStandIn;
    using namespace MIVO::Media;
    AudioStandIn::Reset();
    Input in(data, size);
    std::vector<int32_t> rates;
    for (uint8_t n = in.U8() % 6; n > 0; n--) {
        // Gives even values from -8 to 131062, so negative and zero rates occur too: a raw 4
        // becomes 0, a raw 24004 becomes 48000.
        rates.push_back(static_cast<int32_t>(in.U16()) * 2 - 8);
    }
    std::vector<int32_t> channels;
    for (uint8_t n = in.U8() % 4; n > 0; n--) {
        channels.push_back(in.U8() % 4);
    }
    AudioStandIn::SetCapturerRates(rates);
    AudioStandIn::SetCapturerChannels(channels);
    // Even values up to 131070. A wanted rate equals a listed one when the list's raw number is 4
    // higher: 24000 here and 24004 there both mean 48000.
    uint32_t wantRate = in.U16() * 2u;
    uint32_t wantChannels = in.U8() % 4;
    // Blocks of at most 5 ms of audio keep each run short; 100000 and more
    // are refused.
    uint32_t block = in.U32() % 120000;
    bool sizeFails = (in.U8() & 1) != 0;
    std::vector<int32_t> reads;
    for (uint8_t n = in.U8() % 6; n > 0; n--) {
        // Read as signed, so a result can be an error as well as a byte count: 0xFFFF becomes -1.
        reads.push_back(static_cast<int16_t>(in.U16()));
    }
    std::vector<int64_t> times;
    for (uint8_t n = in.U8() % 6; n > 0; n--) {
        // Sign-extended and widened before the multiplication, so it cannot overflow; 0xFFFFFFFF
        // becomes -1000.
        times.push_back(static_cast<int64_t>(static_cast<int32_t>(in.U32())) * 1000);
    }
    AudioStandIn::ScriptReads(reads);
    AudioStandIn::ScriptTimes(times);

    auto capture = AudioCaptureFactory::CreateAudioCapture(MIVO::AudioStandard::STREAM_VOICE_CALL);
    // Covers 0 to 4, including 3, which names no enumerator but is a valid value since the enum's
    // underlying type is int32_t.
    auto type = static_cast<AudioSourceType>(in.U8() % 5);
    (void)capture->IsSupportedCaptureParameter(0, wantChannels, wantRate);
    if (capture->SetCaptureParameter(0, wantChannels, wantRate, type, {}) != 0) {
        return 0;
    }
    uint32_t bitrate = 0, gotChannels = 0, gotRate = 0;
    {
        // The block size is set before the parameters are read back; redo
        // the parameter call with it once the real rate is known.
        if (capture->GetCaptureParameter(bitrate, gotChannels, gotRate) != 0) {
            return 0;
        }
        // Two bytes per sample, and 200 blocks of 5 ms to a second: 48000 Hz stereo gives 192000 /
        // 200 = 960 bytes.
        uint64_t fiveMs = static_cast<uint64_t>(gotRate) * gotChannels * 2 / 200;
        // Sizes in the refused range and sizes within 5 ms go through as they are; those between
        // are cut. With a limit of 960, 5000 becomes 960 while 100000 stays.
        if (block >= 100000 || block <= fiveMs) {
            AudioStandIn::SetCaptureBufferSize(block, sizeFails);
        } else {
            // The division gives 0 for very low rates, such as 50 Hz mono (100 / 200); one 2-byte
            // sample is used then.
            AudioStandIn::SetCaptureBufferSize(fiveMs > 0 ? fiveMs : 2, sizeFails);
        }
        if (capture->SetCaptureParameter(0, wantChannels, wantRate, type, {}) != 0 ||
            capture->GetCaptureParameter(bitrate, gotChannels, gotRate) != 0) {
            return 0;
        }
    }
    if (capture->StartAudioCapture() != 0) {
        (void)capture->StopAudioCapture();
        return 0;
    }
    // At most 12 steps, and none once the input is used up, where further reads would all mean a
    // take.
    for (int steps = 0; steps < 12 && !in.Empty(); steps++) {
        switch (in.U8() % 4) {
            case 0:
            case 1: {
                // A take may wait only for blocks that are still coming.
                auto buffer = capture->GetBuffer();
                if (buffer == nullptr) {
                    // A break here would leave only the switch, so the counter is pushed to its
                    // limit to end the loop.
                    steps = 12;
                } else {
                    // Destroying the AudioBuffer does not release its GstBuffer, so the taker has
                    // to.
                    gst_buffer_unref(buffer->gstBuffer);
                }
                break;
            }
            case 2:
                (void)capture->PauseAudioCapture();
                (void)capture->ResumeAudioCapture();
                break;
            default:
                (void)capture->WakeUpAudioThreads();
                // No take follows a wake-up; the run goes straight to the stop.
                steps = 12;
                break;
        }
    }
    (void)capture->StopAudioCapture();
    return 0;
}
