// Plain PCM WAV files: a 44-byte header (RIFF, "fmt " of 16 bytes, "data")
// and the samples. Used by the simulator and the test hosts.
#ifndef MIVO_PLATFORM_ZOQA_DAUDIO_SIM_WAV_FILE_H
#define MIVO_PLATFORM_ZOQA_DAUDIO_SIM_WAV_FILE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace daudio_sim {

// The RIFF header takes 12 bytes, the "fmt " chunk 8 + 16 and the "data" chunk header 8: 12 + 24 +
// 8 = 44.
constexpr size_t WAV_HEADER_BYTES = 44;

struct WavFormat {
    uint32_t sampleRate = 48000;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;
    // Bytes of one sample across all channels. The defaults give 2 * (16 / 8) = 4; the division
    // comes first, so spare bits below a whole byte are dropped.
    uint32_t FrameBytes() const { return channels * (bitsPerSample / 8u); }
};

// Appends the low bytes of value, least significant first: 48000 (0xBB80) in 4 bytes becomes 80 BB
// 00 00.
inline void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

inline std::vector<uint8_t> WavHeader(const WavFormat& format, uint32_t dataBytes)
{
    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes, so it is 44 - 8 = 36 plus the samples.
    PutLe(header, 36 + dataBytes, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(header, 16, 4);
    PutLe(header, 1, 2);  // PCM
    PutLe(header, format.channels, 2);
    PutLe(header, format.sampleRate, 4);
    // Bytes per second, 48000 * 4 = 192000 for the defaults.
    PutLe(header, format.sampleRate * format.FrameBytes(), 4);
    PutLe(header, format.FrameBytes(), 2);
    PutLe(header, format.bitsPerSample, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    PutLe(header, dataBytes, 4);
    return header;
}

// The inverse of PutLe: starts at the last byte and shifts it up, so 80 BB 00 00 gives 48000. At
// most 4 bytes fit the result.
inline uint32_t GetLe(const uint8_t* in, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | in[i];
    }
    return value;
}

// Reads a PCM WAV file: its format and samples; false with the reason in
// error for anything else.
inline bool ReadWav(const std::string& path, WavFormat& format, std::vector<uint8_t>& pcm, std::string& error)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    fclose(file);
    // The length test comes first, so neither memcmp reads past a short buffer.
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = path + " is not a WAV file";
        return false;
    }
    bool haveFormat = false;
    // Each pass needs the 8 bytes of chunk id and size to be present.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = GetLe(&bytes[at + 4], 4);
        // A chunk that claims more than the file holds is cut to what is left, so a truncated
        // recording still yields its samples. With 100 bytes and a chunk at 36, at most 56 remain.
        // The loop condition keeps the subtraction from wrapping.
        if (size > bytes.size() - at - 8) {
            size = static_cast<uint32_t>(bytes.size() - at - 8);
        }
        const uint8_t* body = &bytes[at + 8];
        // The fields read below end at byte 16 of the body, hence the minimum size.
        if (memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
            if (GetLe(body, 2) != 1) {
                error = path + " is not PCM";
                return false;
            }
            format.channels = static_cast<uint16_t>(GetLe(body + 2, 2));
            format.sampleRate = GetLe(body + 4, 4);
            format.bitsPerSample = static_cast<uint16_t>(GetLe(body + 14, 2));
            haveFormat = format.channels > 0 && format.bitsPerSample % 8 == 0 && format.bitsPerSample > 0;
        } else if (memcmp(&bytes[at], "data", 4) == 0 && haveFormat) {
            // Samples count only after a usable format; a data chunk that comes earlier is skipped
            // like an unknown one.
            pcm.assign(body, body + size);
            return true;
        }
        // Chunks are padded to an even length: a size of 5 advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    error = path + " has no format or data chunk";
    return false;
}

// Writes a whole WAV file.
inline bool WriteWav(const std::string& path, const WavFormat& format, const std::vector<uint8_t>& pcm)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::vector<uint8_t> header = WavHeader(format, static_cast<uint32_t>(pcm.size()));
    bool ok = fwrite(header.data(), 1, header.size(), file) == header.size() &&
              (pcm.empty() || fwrite(pcm.data(), 1, pcm.size(), file) == pcm.size());
    // fclose runs first, so the file is closed even after a failed write, and an error while
    // flushing also makes the result false.
    return fclose(file) == 0 && ok;
}

}  // namespace daudio_sim

#endif
