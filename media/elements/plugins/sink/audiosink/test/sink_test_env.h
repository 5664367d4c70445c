// Per-test environment of the audio sink tests: private renderer, parameter
// and dump directories, the audio stand-in's defaults, and helpers to read
// the WAV files the renderers wrote.
#ifndef MIVO_MEDIA_AUDIO_SINK_TEST_ENV_H
#define MIVO_MEDIA_AUDIO_SINK_TEST_ENV_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio_stand_in.h"
#include "gst_test_env.h"
#include "media_dfx.h"

namespace MIVO {
namespace Media {
namespace testing {

class AudioSinkTestEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitGstOnce();
        AudioStandard::AudioStandIn::Reset();
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/audio_sink_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        for (const char* sub : {"render", "params", "dump"}) {
            std::filesystem::create_directory(root_ + "/" + sub);
        }
        setenv("MIVO_AUDIO_RENDER_DIR", (root_ + "/render").c_str(), 1);
        setenv("MIVO_PARAM_DIR", (root_ + "/params").c_str(), 1);
        setenv("MIVO_MEDIA_DUMP_DIR", (root_ + "/dump").c_str(), 1);
        setenv("MIVO_AUDIO_FAST", "1", 1);
        // Logged and LoggedCount see the lines since this point, so earlier tests cannot satisfy
        // or disturb a check.
        DfxLogDump::GetInstance().Clear();
    }

    void TearDown() override
    {
        for (const char* name : {"MIVO_AUDIO_RENDER_DIR", "MIVO_PARAM_DIR", "MIVO_MEDIA_DUMP_DIR", "MIVO_AUDIO_FAST"}) {
            unsetenv(name);
        }
        AudioStandard::AudioStandIn::Reset();
        std::filesystem::remove_all(root_);
    }

    static bool Logged(const std::string& needle)
    {
        auto lines = DfxLogDump::GetInstance().GetLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(needle) != std::string::npos; });
    }

    // Counts matching lines, not occurrences, and accumulates over the whole test.
    static size_t LoggedCount(const std::string& needle)
    {
        auto lines = DfxLogDump::GetInstance().GetLines();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(needle) != std::string::npos;
        }));
    }

    // A file that cannot be opened gives an empty vector, just like an empty file.
    static std::vector<uint8_t> ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    struct Wav {
        uint32_t rate = 0;
        uint32_t channels = 0;
        std::vector<uint8_t> data;
    };

    // The format and data chunk of a PCM WAV file (other chunks skipped).
    static Wav ReadWav(const std::string& path)
    {
        Wav wav;
        auto bytes = ReadAll(path);
        auto le32 = [&](size_t at) {
            // Little endian: the bytes 44 AC 00 00 give 0xAC44 = 44100. The top byte is made
            // unsigned first so that the shift by 24 cannot run into a sign bit.
            return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t(bytes[at + 3]) << 24);
        };
        if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) {
            return wav;
        }
        size_t pos = 12;
        while (pos + 8 <= bytes.size()) {
            uint32_t size = le32(pos + 4);
            if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0) {
                // The chunk body starts at pos + 8 with a two-byte format tag, which puts the
                // channel count at pos + 10 and the rate at pos + 12.
                wav.channels = bytes[pos + 10] | (bytes[pos + 11] << 8);
                wav.rate = le32(pos + 12);
            } else if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
                // A declared size beyond the end of the file is cut to the bytes present.
                size_t end = std::min(bytes.size(), pos + 8 + size);
                wav.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                                bytes.begin() + static_cast<std::ptrdiff_t>(end));
                break;
            }
            // Chunks are padded to an even length that the size field leaves out: a size of 5
            // advances by 8 + 5 + 1 = 14.
            pos += 8 + size + (size & 1);
        }
        return wav;
    }

    // Parent of the render, params and dump directories; tests also use it to reach those
    // directly.
    std::string root_;
};

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_AUDIO_SINK_TEST_ENV_H
