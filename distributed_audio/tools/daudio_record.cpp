// daudio_record DURATION OUT: records DURATION ("2s", "500ms") of 48 kHz
// stereo 16-bit audio from the first remote adapter in 1920-byte frames
// into the WAV file OUT.
#include <cstring>
#include <string>
#include <vector>

#include "hal_host.h"
#include "wav_file.h"

namespace {
// Converts a duration into a byte count, captures that many bytes and stores them as a WAV file.
// One default WavFormat supplies the stream attributes, the size calculation and the file header,
// so the three agree. The recording ends by bytes received, not by a clock. A failed frame leaves
// the loop but still passes through Stop, DestroyCapture and UnloadAdapter, and then no file is
// written.
constexpr size_t FRAME_BYTES = 1920;

// strtoull stops at the first character that is not part of the number, and the rest must be
// exactly the unit: "2s" gives 2000 and "500ms" gives 500, while "2" and "2 s" are refused. On
// refusal milliseconds is left unchanged.
bool ParseDuration(const std::string& text, uint64_t& milliseconds)
{
    char* end = nullptr;
    unsigned long long value = strtoull(text.c_str(), &end, 10);
    std::string unit = end;
    // An end that has not moved means there were no digits. The limit applies to the number before
    // its unit, keeps value * 1000 from overflowing, and also catches the maximum that strtoull
    // returns for a number too large.
    if (end == text.c_str() || value > 3600000) {
        return false;
    }
    if (unit == "s") {
        milliseconds = value * 1000;
    } else if (unit == "ms") {
        milliseconds = value;
    } else {
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    uint64_t milliseconds = 0;
    if (argc != 3 || !ParseDuration(argv[1], milliseconds)) {
        fprintf(stderr, "usage: daudio_record DURATION OUT (DURATION as 2s or 500ms)\n");
        return 2;
    }
    daudio_sim::WavFormat format;
    AudioManager* manager = hal_host::OpenManager();
    AudioAdapter* adapter = manager != nullptr ? hal_host::LoadAdapter(manager, "") : nullptr;
    if (adapter == nullptr) {
        return 1;
    }
    AudioDeviceDescriptor device = {0, 2, "daudio_record"};
    AudioSampleAttributes attrs = hal_host::Attributes(format.sampleRate, format.channels, format.bitsPerSample);
    AudioCapture* capture = nullptr;
    int32_t ret = adapter->CreateCapture(adapter, &device, &attrs, &capture);
    if (ret != 0) {
        fprintf(stderr, "CreateCapture: %d\n", ret);
        return 1;
    }
    capture->control.Start(capture);
    // Counts whole sample frames first, so the total never splits one: 500 ms at 48000 Hz is 24000
    // frames, and at 4 bytes each 96000 bytes, or 50 requests of 1920.
    uint64_t total = milliseconds * format.sampleRate / 1000 * format.FrameBytes();
    std::vector<uint8_t> pcm;
    int status = 0;
    while (pcm.size() < total) {
        size_t request = std::min<uint64_t>(FRAME_BYTES, total - pcm.size());
        std::vector<uint8_t> frame(request);
        uint64_t reply = 0;
        ret = capture->CaptureFrame(capture, frame.data(), request, &reply);
        // A short reply is treated like an error, and the partial frame is not appended to pcm.
        if (ret != 0 || reply != request) {
            fprintf(stderr, "CaptureFrame at %zu: %d, reply %llu\n", pcm.size(), ret,
                    static_cast<unsigned long long>(reply));
            status = 1;
            break;
        }
        pcm.insert(pcm.end(), frame.begin(), frame.end());
    }
    capture->control.Stop(capture);
    adapter->DestroyCapture(adapter, capture);
    manager->UnloadAdapter(manager, adapter);
    if (status == 0 && !daudio_sim::WriteWav(argv[2], format, pcm)) {
        fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    // Also printed after a failed frame, with the bytes gathered until then; the exit code tells
    // the two cases apart.
    printf("recorded %zu bytes\n", pcm.size());
    return status;
}
