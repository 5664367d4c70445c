// End to end through media_host codec, as the media service would drive the
// engine: results checked against ffmpeg on the same fixtures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A status of -1 means that the command could not be started or did not exit normally, so it
// cannot be mistaken for an exit code.
struct CommandRun {
  int status = -1;
  std::vector<std::string> lines;
};

// Runs a command through the shell, collects its standard output line by line and waits for it to
// end.
CommandRun Command(const std::string& command)
{
  CommandRun run;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  // A line longer than the buffer arrives in pieces, and each piece becomes an entry of its own.
  char line[4096];
  while (fgets(line, sizeof(line), pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') {
      text.pop_back();
    }
    run.lines.push_back(text);
  }
  int status = pclose(pipe);
  // pclose returns a wait status, not an exit code. An exit with 2 has to be unpacked to give 2,
  // and a shell killed by a signal gives -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Fixture(const char* name)
{
  return std::string(CODEC_FIXTURE_DIR) + "/" + name;
}

std::string Host(const std::string& args)
{
  return std::string(MEDIA_HOST_PATH) + " codec " + args;
}

std::vector<std::string> Prefixed(const CommandRun& run, const std::string& prefix)
{
  std::vector<std::string> found;
  for (const std::string& line : run.lines) {
    // Searching backwards from position 0 can match only at the start of the line. Callers include
    // the trailing space, so "done " does not match a longer word.
    if (line.rfind(prefix, 0) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

std::string ReadFile(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

class CodecMediaHostTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a string literal.
    char pattern[] = "/tmp/codec_host_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { (void)Command("rm -rf " + dir_); }
  std::string dir_;
};

TEST_F(CodecMediaHostTest, H264DecodingMatchesFfmpegFrameByFrame)
{
  CommandRun run = Command(Host("decode --name avdec_h264 --in " + Fixture("clip.h264") +
                         " --width 1280 --height 720 --pixel-format 1 --md5"));
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(Prefixed(run, "format "), std::vector<std::string>{"format width=1280 height=720"});
  std::vector<std::string> ours;
  for (const std::string& line : Prefixed(run, "frame ")) {
    // Adding 4 steps over "md5=", which leaves the hash up to the end of the line.
    ours.push_back(line.substr(line.find("md5=") + 4));
  }
  CommandRun reference = Command("ffmpeg -v error -i " + Fixture("clip.h264") + " -f framemd5 -pix_fmt yuv420p -");
  ASSERT_EQ(reference.status, 0);
  std::vector<std::string> expected;
  for (const std::string& line : reference.lines) {
    if (!line.empty() && line[0] != '#') {
      // In framemd5 output the hash is the last column, after the last space, and lines starting
      // with # are headers.
      expected.push_back(line.substr(line.rfind(' ') + 1));
    }
  }
  // Checked before the comparison, so that two empty lists cannot pass as a match.
  ASSERT_EQ(expected.size(), 60u);
  EXPECT_EQ(ours, expected);
  std::vector<std::string> done = Prefixed(run, "done ");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_NE(done[0].find("eos_index=1000"), std::string::npos);
}

TEST_F(CodecMediaHostTest, AacEncodingGivesAnAdtsStreamFfmpegReadsCleanly)
{
  std::string out = dir_ + "/tone.aac";
  CommandRun run = Command(Host("encode --mime audio/mp4a-latm --in " + Fixture("tone.s16") +
                         " --rate 44100 --channels 2 --sample-format 1 --out " + out));
  ASSERT_EQ(run.status, 0);
  std::string aac = ReadFile(out);
  // Ensures that the four bytes compared next are really there.
  ASSERT_GE(aac.size(), 4u);
  EXPECT_EQ(aac.substr(0, 4), std::string("\xFF\xF1\x50\x80", 4));
  CommandRun probe = Command("ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels -of csv=p=0 " +
                      out);
  ASSERT_EQ(probe.lines.size(), 1u);
  EXPECT_EQ(probe.lines[0], "aac,LC,44100,2");
  CommandRun check = Command("ffmpeg -v error -i " + out + " -f null - 2>&1");
  EXPECT_EQ(check.status, 0);
  EXPECT_TRUE(check.lines.empty());
}

TEST_F(CodecMediaHostTest, FlacDecodingThroughTheParserIsByteExact)
{
  std::string out = dir_ + "/t.s16";
  CommandRun run = Command(Host("decode --mime audio/flac --in " + Fixture("t.flac") +
                         " --rate 44100 --channels 2 --sample-format 1 --out " + out));
  ASSERT_EQ(run.status, 0);
  std::string reference = dir_ + "/ref.s16";
  ASSERT_EQ(Command("ffmpeg -v error -y -i " + Fixture("t.flac") + " -f s16le " + reference).status, 0);
  std::string ours = ReadFile(out);
  // 44100 samples * 2 channels * 2 bytes = 176400, exactly one second of 16-bit stereo.
  EXPECT_EQ(ours.size(), 176400u);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full.
  EXPECT_TRUE(ours == ReadFile(reference));
}

TEST_F(CodecMediaHostTest, OutputSurfaceShowsExactlyTheFramesReleasedWithRender)
{
  CommandRun run = Command(Host("decode --name avdec_h264 --in " + Fixture("clip.h264") +
                         " --width 1280 --height 720 --pixel-format 2 --surface-out --render-every 3"));
  ASSERT_EQ(run.status, 0);
  std::vector<std::string> done = Prefixed(run, "done ");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_NE(done[0].find("frames=60 "), std::string::npos) << done[0];
  // Every third of the 60 frames is released with render, so 60 / 3 = 20 must be rendered, and the
  // surface must show the same 20.
  EXPECT_NE(done[0].find("rendered=20 shown=20"), std::string::npos) << done[0];
}

TEST_F(CodecMediaHostTest, SurfaceInputEncodingEndsAfterNotifyEosWithEveryFrame)
{
  std::string out = dir_ + "/enc.h264";
  CommandRun run = Command(Host("encode --name x264enc --surface-in --frames 120 --width 320 --height 240 "
                         "--pixel-format 2 --frame-rate 30 --out " + out));
  ASSERT_EQ(run.status, 0);
  // With -count_frames, ffprobe decodes the stream and counts what it read, so frames lost at the
  // end of stream would lower the number.
  CommandRun probe = Command("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + out);
  ASSERT_EQ(probe.lines.size(), 1u);
  EXPECT_EQ(probe.lines[0], "120");
}

TEST_F(CodecMediaHostTest, BadCommandLinesAreRefused)
{
  // One mistake per entry: no command, an unknown command, no codec choice, both a type and a
  // name, no input, and a rate that is not a number.
  for (const char* args : {"", "transcode --mime audio/flac --in x", "decode --in x", "decode --mime a --name b --in x",
                           "decode --mime audio/flac", "decode --mime audio/flac --in x --rate nine"}) {
    EXPECT_EQ(Command(Host(args)).status, 2) << args;
  }
  // The arguments are valid here and only the input cannot be opened, so the status is 1 and
  // differs from the 2 of a usage error.
  EXPECT_EQ(Command(Host("decode --mime audio/flac --in /nonexistent --rate 44100 --channels 2")).status, 1);
}

}  // namespace
