// demux_cli over the plug-in library, compared byte for byte with FFmpeg's
// own stream copy, with and without the HEVC parser on the search path.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "demux_fixtures.h"

namespace MIVO {
namespace {

using DemuxTesting::Fixture;
using DemuxTesting::ReadFileBytes;
using DemuxTesting::RunShell;
using DemuxTesting::ScratchPath;

const std::string kCli = DEMUX_CLI_PATH;
const std::string kPlugin = DEMUX_PLUGIN_PATH;
const std::string kParserDir = HEVC_PARSER_DIR;

// Runs demux_cli with args; its sample lines go to lines, its log lines
// (no daemon here) are dropped. withParser puts the parser on the path.
int RunCli(const std::string& args, const std::string& lines, bool withParser = true)
{
    // The assignment stands in front of the command, so it holds for this one run only. The empty
    // value also drops a path inherited from the caller, through which the parser might still be
    // found.
    std::string env = withParser ? "LD_LIBRARY_PATH='" + kParserDir + "' " : "LD_LIBRARY_PATH= ";
    return RunShell(env + "'" + kCli + "' --plugin '" + kPlugin + "' " + args + " > '" + lines + "' 2>/dev/null");
}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Counts lines that begin with prefix. Callers end it with a blank, so "track=1 " does not match a
// line for track 10.
int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    int count = 0;
    for (const auto& line : lines) {
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

// Decodes input and returns one MD5 per frame. Only the last field is kept, so files with
// different timestamps but equal pictures compare equal. The output name is hashed from both
// arguments, which keeps calls for different inputs from writing to one file.
std::string FrameSums(const std::string& input, const std::string& format)
{
    std::string out = ScratchPath("sums_" + std::to_string(std::hash<std::string>()(input + format)));
    EXPECT_EQ(0, RunShell("ffmpeg -nostdin -loglevel error " + format + " -i '" + input +
                          "' -f framemd5 - | grep -v '^#' | awk -F, '{print $NF}' > '" + out + "'"));
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DemuxCliTest, TracksAreByteIdenticalToFFmpegStreamCopyWholeAndInPieces)
{
    std::string in = Fixture("h264_aac.mp4");
    ASSERT_FALSE(in.empty());
    std::string refVideo = ScratchPath("cli_ref.h264");
    std::string refAudio = ScratchPath("cli_ref.raw");
    // MP4 stores H.264 units with a length in front, while demux_cli is expected to write start
    // codes; the bitstream filter brings the reference into that form.
    ASSERT_EQ(0, RunShell("ffmpeg -nostdin -loglevel error -y -i '" + in +
                          "' -map 0:v -c copy -bsf:v h264_mp4toannexb -f h264 '" + refVideo + "'"));
    ASSERT_EQ(0, RunShell("ffmpeg -nostdin -loglevel error -y -i '" + in + "' -map 0:a -c copy -f data '" +
                          refAudio + "'"));
    auto counts = DemuxTesting::ProbePacketCounts(in);
    ASSERT_EQ(2u, counts.size());
    // The first pass uses the default capacity, the second 1000. The joined output must be the
    // same in both, however the samples are cut.
    for (const std::string capacity : {"", "--capacity 1000"}) {
        SCOPED_TRACE(capacity);
        std::string video = ScratchPath("cli_v.h264");
        std::string audio = ScratchPath("cli_a.raw");
        std::string lines = ScratchPath("cli_lines.txt");
        ASSERT_EQ(0, RunCli("'" + in + "' --track 0 --out '" + video + "' --track 1 --out '" + audio + "' " +
                            capacity, lines));
        EXPECT_EQ(0, RunShell("cmp -s '" + video + "' '" + refVideo + "'"));
        EXPECT_EQ(0, RunShell("cmp -s '" + audio + "' '" + refAudio + "'"));
        auto printed = Lines(lines);
        EXPECT_EQ(counts[0], CountPrefix(printed, "track=0 "));
        EXPECT_EQ(counts[1], CountPrefix(printed, "track=1 "));
        int split = 0;
        for (const auto& line : printed) {
            split += line.find("pieces=1") == std::string::npos ? 1 : 0;
            if (line.find("pieces=1") == std::string::npos) {
                EXPECT_NE(std::string::npos, line.find("flags=14")) << line;  // key frames are the large ones
            }
        }
        // Samples may come in several pieces only when the small capacity is given, and then at
        // least one must, or the second pass would test nothing new.
        EXPECT_EQ(!capacity.empty(), split > 0);
    }
}

TEST(DemuxCliTest, HevcWithTheParserDecodesToTheSourceFramesAndWithoutStaysAsStored)
{
    std::string in = Fixture("hevc.mp4");
    ASSERT_FALSE(in.empty());
    std::string annexb = ScratchPath("cli.h265");
    std::string lines = ScratchPath("cli_hevc.txt");
    ASSERT_EQ(0, RunCli("'" + in + "' --track 0 --out '" + annexb + "'", lines));
    std::string source = FrameSums(in, "");
    // Keeps two empty results from passing as equal. 4 s at 25 frames per second are 100 frames,
    // and each line holds 32 hex digits, a newline and the blank that awk leaves in front: 3400
    // bytes against a limit of 3300.
    EXPECT_GT(source.size(), 100u * 33);
    EXPECT_EQ(source, FrameSums(annexb, "-f hevc"));

    std::string stored = ScratchPath("cli_stored.hevc");
    std::string ref = ScratchPath("cli_stored_ref.hevc");
    // Same input without the parser on the path: the samples must come out as the container stores
    // them, which "-c copy -f data" gives as reference.
    ASSERT_EQ(0, RunCli("'" + in + "' --track 0 --out '" + stored + "'", lines, false));
    ASSERT_EQ(0, RunShell("ffmpeg -nostdin -loglevel error -y -i '" + in + "' -map 0:v -c copy -f data '" + ref + "'"));
    EXPECT_EQ(ReadFileBytes(ref), ReadFileBytes(stored));
}

TEST(DemuxCliTest, SeekAndRefusedTracksAndBadUsage)
{
    std::string in = Fixture("h264_aac.mp4");
    std::string lines = ScratchPath("cli_seek.txt");
    ASSERT_EQ(0, RunCli("'" + in + "' --track 0 --seek 1000 --mode 2", lines));
    auto printed = Lines(lines);
    ASSERT_GE(printed.size(), 2u);
    EXPECT_EQ("seek=1000 mode=2 result=0", printed[0]);
    // Key frames are 50 frames apart at 25 per second, so every 2 s. A mode 2 seek to 1000 lands
    // on the first of them, at pts 0.
    EXPECT_EQ(0u, printed[1].rfind("track=0 pts=0 flags=10 ", 0)) << printed[1];
    EXPECT_EQ(1, RunCli("'" + in + "' --track 0 --seek 1000 --mode 3", lines));
    EXPECT_EQ("seek=1000 mode=3 result=63569958", Lines(lines).at(0));
    // Track 1 of this file is the subtitle stream. A refused track or seek ends with exit code 1,
    // while an input that does not exist or a malformed option ends with 2.
    EXPECT_EQ(1, RunCli("'" + Fixture("subs.mkv") + "' --track 1", lines));
    EXPECT_EQ(2, RunCli("'" + ScratchPath("no_such.mp4") + "'", lines));
    EXPECT_EQ(2, RunCli("'" + in + "' --capacity lots", lines));
}

}  // namespace
}  // namespace MIVO
