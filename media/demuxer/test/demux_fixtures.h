// Media fixtures for the demuxer's tests and benchmark, made with the ffmpeg
// program on first use in a temporary directory of this process, and the
// FFmpeg reference outputs the plug-in is compared with.
#ifndef MIVO_MEDIA_DEMUXER_TEST_DEMUX_FIXTURES_H
#define MIVO_MEDIA_DEMUXER_TEST_DEMUX_FIXTURES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace MIVO {
namespace DemuxTesting {

// Names: "h264_aac.mp4" (320x240, 25 fps, 5 s, key frames every 2 s, AAC),
// "hevc.mp4" (libx265, hvc1, key frames every 2 s, BT.709 full range),
// "hevc_pair.mp4" (two HEVC streams), "subs.mkv" (H.264, an SRT track and an
// attachment), "h264_aac.ts", "cover.mp4" (AAC with a PNG cover),
// "raw.avi" (raw video), "cenc.mp4" (AES-CTR common encryption),
// "mixed.mp4" (H.264 320x240, MPEG-4 Part 2, H.264 160x120 and AAC),
// "big_1080p.mp4" (1080p H.264 at about 16 Mb/s and AAC, 10 s).
// Returns the path; fails the calling test (empty path) when ffmpeg fails.
std::string Fixture(const std::string& name);
// A path for a new file in the fixture directory.
std::string ScratchPath(const std::string& name);

// Runs the command with sh -c; returns its exit status (-1 when it did not
// exit normally).
int RunShell(const std::string& command);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// ffprobe's packet count of every stream, in stream order.
std::vector<int64_t> ProbePacketCounts(const std::string& path);

// Sends debug lines of the platform log (quiet false) or only info and
// above: the log socket drops records in a burst, so tests that look for an
// info, warning or error line keep the debug traces out. The switch lives in
// a parameter directory of this process.
void QuietDebugLogs(bool quiet);

struct InputCloser {
    void operator()(AVFormatContext* context) const;
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
// The file opened and its streams found, as the framework hands it over.
InputPtr OpenInput(const std::string& path);

}  // namespace DemuxTesting
}  // namespace MIVO

#endif  // MIVO_MEDIA_DEMUXER_TEST_DEMUX_FIXTURES_H
