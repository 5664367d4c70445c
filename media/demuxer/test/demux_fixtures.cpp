/*
 * Builds the media files for the tests by running ffmpeg on first request, and keeps them in one
 * temporary directory together with scratch output and the parameter directory. Fixture takes the
 * arguments from Recipe, runs them through RunShell and remembers each finished path, so a file is
 * encoded once per process. OpenInput stands apart and wraps an FFmpeg input context in an owning
 * pointer. The ffmpeg and ffprobe programs must be on the PATH.
 */
#include "demux_fixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

#include "parameters.h"

namespace MIVO {
namespace DemuxTesting {
namespace {

constexpr const char kVideo[] = "-f lavfi -i testsrc=size=320x240:rate=25:duration=5";
constexpr const char kAudio[] = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=5";
// Fixes the key frame distance at 50 frames and turns scene cuts off. At 25 frames per second key
// frames then stand at 0, 2 and 4 s, which seek tests can rely on.
constexpr const char kGop[] = "-g 50 -keyint_min 50 -sc_threshold 0";

// Returns the ffmpeg arguments for name, ending in the quoted output path, or an empty string for
// a name it does not know.
std::string Recipe(const std::string& name, const std::string& dir)
{
    const std::string x264 = std::string("-c:v libx264 -preset ultrafast -pix_fmt yuv420p ") + kGop;
    const std::string out = " '" + dir + "/" + name + "'";
    if (name == "h264_aac.mp4") {
        // The order of the -map options sets the stream numbers: video is 0 and audio is 1, and
        // tests use these as track numbers.
        return std::string(kVideo) + " " + kAudio + " -map 0 -map 1 " + x264 + " -c:a aac -b:a 64k" + out;
    }
    if (name == "h264_aac.ts") {
        return std::string(kVideo) + " " + kAudio + " -map 0 -map 1 " + x264 + " -c:a aac -b:a 64k -f mpegts" + out;
    }
    if (name == "hevc.mp4") {
        // The hvc1 tag means that the parameter sets are kept in the sample description and not in
        // the samples. The colour options give the stream known colour values.
        return std::string("-f lavfi -i testsrc=size=320x240:rate=25:duration=4 -c:v libx265 -preset ultrafast "
                           "-x265-params keyint=50:min-keyint=50:scenecut=0:log-level=error -pix_fmt yuv420p "
                           "-color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range pc -tag:v hvc1") + out;
    }
    if (name == "hevc_pair.mp4") {
        return std::string("-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i "
                           "testsrc2=size=160x120:rate=25:duration=2 -map 0 -map 1 -c:v libx265 -preset ultrafast "
                           "-x265-params keyint=25:log-level=error -pix_fmt yuv420p -tag:v hvc1") + out;
    }
    if (name == "subs.mkv") {
        // The subtitle file has to be written and closed before ffmpeg starts. It is used twice:
        // as stream 1, and as the attachment in stream 2, for which the Matroska muxer needs a
        // MIME type.
        std::ofstream srt(dir + "/subs.srt");
        srt << "1\n00:00:00,500 --> 00:00:01,500\nfirst line\n\n2\n00:00:02,000 --> 00:00:03,000\nsecond line\n";
        srt.close();
        return std::string(kVideo) + " -i '" + dir + "/subs.srt' -map 0 -map 1 " + x264 + " -c:s srt -attach '" +
               dir + "/subs.srt' -metadata:s:2 mimetype=text/plain" + out;
    }
    if (name == "cover.mp4") {
        // Audio comes first here, and the video stream is a single picture marked as cover art.
        return std::string(kAudio) + " -f lavfi -i color=c=red:size=64x64:duration=1 -map 0 -map 1 -c:a aac "
               "-c:v png -frames:v 1 -disposition:v:0 attached_pic" + out;
    }
    if (name == "raw.avi") {
        // Uncompressed, so each frame is 64 x 48 x 3 / 2 = 4608 bytes.
        return "-f lavfi -i testsrc=size=64x48:rate=5:duration=1 -c:v rawvideo -pix_fmt yuv420p" + out;
    }
    if (name == "cenc.mp4") {
        // Same streams as h264_aac.mp4, but with the samples encrypted by the MP4 muxer.
        return std::string(kVideo) + " " + kAudio + " -map 0 -map 1 " + x264 + " -c:a aac -b:a 64k "
               "-encryption_scheme cenc-aes-ctr -encryption_key 00112233445566778899aabbccddeeff "
               "-encryption_kid 000102030405060708090a0b0c0d0e0f" + out;
    }
    if (name == "mixed.mp4") {
        // Input 0 is mapped twice, which gives four streams: H.264, MPEG-4 of the same pictures, a
        // smaller H.264 with key frames every 25 frames, and AAC.
        return std::string(kVideo) + " " + kAudio +
               " -f lavfi -i testsrc2=size=160x120:rate=25:duration=5 -map 0 -map 0 -map 2 -map 1 "
               "-c:v:0 libx264 -preset ultrafast -g 50 -c:v:1 mpeg4 -g 50 -c:v:2 libx264 -profile:v:2 high "
               "-g 25 -pix_fmt yuv420p -c:a aac -b:a 64k" + out;
    }
    if (name == "big_1080p.mp4") {
        // Noise keeps the bit rate near 16 Mb/s, as a camera's would be.
        return "-f lavfi -i testsrc=size=1920x1080:rate=25:duration=10 -f lavfi -i "
               "sine=frequency=440:sample_rate=44100:duration=10 -map 0 -map 1 -vf noise=alls=10:allf=t "
               "-c:v libx264 -preset ultrafast -b:v 16M -maxrate 16M -bufsize 32M -g 50 -pix_fmt yuv420p "
               "-threads 4 -c:a aac" + out;
    }
    return {};
}

// A static inside a function is set up on first use, so the directory exists for whichever helper
// asks first.
std::string& Directory()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/mivo_demux_XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string path = made != nullptr ? made : "/tmp";
        static std::string removed = path;
        std::atexit([] { RunShell("rm -rf '" + removed + "'"); });
        return path;
    }();
    return dir;
}

}  // namespace

// std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512.
// The macros turn it back into 2; a shell that did not start or did not exit normally gives -1.
int RunShell(const std::string& command)
{
    int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string ScratchPath(const std::string& name)
{
    return Directory() + "/" + name;
}

std::string Fixture(const std::string& name)
{
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    // Held while ffmpeg runs, so a second thread asking for the same file waits for the finished
    // one.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made.find(name);
    if (it != made.end()) {
        return it->second;
    }
    std::string recipe = Recipe(name, Directory());
    if (recipe.empty()) {
        std::fprintf(stderr, "no fixture named %s\n", name.c_str());
        return {};
    }
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + recipe;
    if (RunShell(command) != 0) {
        std::fprintf(stderr, "fixture %s failed: %s\n", name.c_str(), command.c_str());
        return {};
    }
    std::string path = Directory() + "/" + name;
    // Stored only after ffmpeg succeeded; a failed fixture returns an empty path and is tried
    // again on the next call.
    made[name] = path;
    return path;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy the bytes without skipping white space. A file that cannot be
    // opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<int64_t> ProbePacketCounts(const std::string& path)
{
    std::string out = ScratchPath("probe_counts.txt");
    std::vector<int64_t> counts;
    // Counting makes ffprobe read the whole file. It prints one bare number per stream in stream
    // order, so the index in the result is the stream number.
    if (RunShell("ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + path +
                 "' > '" + out + "'") != 0) {
        return counts;
    }
    std::ifstream in(out);
    int64_t value = 0;
    while (in >> value) {
        counts.push_back(value);
    }
    return counts;
}

void QuietDebugLogs(bool quiet)
{
    static std::once_flag once;
    // The directory must exist and the variable be set before the first SetParameter call below.
    std::call_once(once, [] {
        std::string dir = Directory() + "/params";
        RunShell("mkdir -p '" + dir + "'");
        setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    });
    MIVO::system::SetParameter("persist.vulog.level", quiet ? "4" : "3");
}

void InputCloser::operator()(AVFormatContext* context) const
{
    // avformat_close_input also nulls the pointer it is given, here just the local parameter.
    avformat_close_input(&context);
}

InputPtr OpenInput(const std::string& path)
{
    AVFormatContext* context = nullptr;
    // When opening fails FFmpeg leaves no context behind, so there is nothing to close.
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        return nullptr;
    }
    // Owned from here on, so the early return below closes the input too.
    InputPtr input(context);
    if (avformat_find_stream_info(context, nullptr) < 0) {
        return nullptr;
    }
    return input;
}

}  // namespace DemuxTesting
}  // namespace MIVO
