// daudio_tone OUT SECONDS [HZ]: writes a 48 kHz stereo 16-bit sine WAV.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "wav_file.h"

// Computes a sine wave, at 440 Hz unless a frequency is given, puts the same sample into each
// channel and writes the result as a WAV file.
int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: daudio_tone OUT SECONDS [HZ]\n");
        return 2;
    }
    double seconds = atof(argv[2]);
    double hz = argc == 4 ? atof(argv[3]) : 440.0;
    // atof returns 0 for text that is not a number, so such arguments are refused here too.
    if (seconds <= 0 || seconds > 3600 || hz <= 0) {
        fprintf(stderr, "daudio_tone: bad duration or frequency\n");
        return 2;
    }
    daudio_sim::WavFormat format;
    auto frames = static_cast<size_t>(seconds * format.sampleRate);
    std::vector<uint8_t> pcm;
    pcm.reserve(frames * format.FrameBytes());
    for (size_t i = 0; i < frames; ++i) {
        // The peak of 12000 stays well inside the int16_t limit of 32767.
        auto sample = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * i / format.sampleRate));
        for (int channel = 0; channel < format.channels; ++channel) {
            // Low byte first, as WAV stores PCM samples.
            pcm.push_back(static_cast<uint8_t>(sample & 0xFF));
            pcm.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
        }
    }
    return daudio_sim::WriteWav(argv[1], format, pcm) ? 0 : 1;
}
