// media_host record end to end: a recording with video and audio, one with a
// pause, one whose producer stalls past the pool's input time-out, and one
// fed with the access units of an H.264 file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "recorder_test_util.h"

namespace {

using MIVO::Media::recorder_testing::TempFile;

std::string RunCommand(const std::string& command)
{
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof(buf), pipe) != nullptr) {
      out += buf;
    }
    pclose(pipe);
  }
  return out;
}

std::string Record(const std::string& options, const std::string& out)
{
  return RunCommand(std::string(MEDIA_HOST_PATH) + " record " + options + " --out=" + out + " 2>/dev/null");
}

std::string Streams(const std::string& path)
{
  return RunCommand("ffprobe -v error -show_entries stream=codec_name,width,height,sample_rate,channels -of compact '" +
                    path + "'");
}

double Duration(const std::string& path)
{
  return std::atof(RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'").c_str());
}

std::string Decode(const std::string& path)
{
  return RunCommand("ffmpeg -v error -i '" + path + "' -f null - 2>&1");
}

// The differences between consecutive audio packet times, in samples, with
// how often each occurs. AAC frames of a continuous stream are 1024 apart.
std::map<long, int> AudioSteps(const std::string& path)
{
  std::string text = RunCommand("ffprobe -v error -select_streams a -show_entries packet=pts -of csv=p=0 '" + path +
                                "'");
  std::map<long, int> steps;
  bool first = true;
  long previous = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) {
      end = text.size();
    }
    long pts = std::atol(text.substr(pos, end - pos).c_str());
    if (!first) {
      steps[pts - previous]++;
    }
    first = false;
    previous = pts;
    pos = end + 1;
  }
  return steps;
}

bool OnlyFrameSteps(const std::map<long, int>& steps)
{
  return steps.size() == 1 && steps.begin()->first == 1024;
}

std::string Describe(const std::map<long, int>& steps)
{
  std::string text;
  for (const auto& [step, count] : steps) {
    text += std::to_string(step) + " x" + std::to_string(count) + " ";
  }
  return text;
}

TEST(RecorderMediaHostTest, VideoAndAudio)
{
  TempFile file;
  EXPECT_EQ(Record("--audio=1 --video=0 --video-format=6 --size=640x480 --fps=30 --rate=48000 --channels=2 "
                   "--seconds=2",
                   file.path()),
            "");
  std::string streams = Streams(file.path());
  EXPECT_NE(streams.find("codec_name=mpeg4|width=640|height=480"), std::string::npos) << streams;
  EXPECT_NE(streams.find("codec_name=aac|sample_rate=48000|channels=2"), std::string::npos) << streams;
  // Live sources go on until the stop reaches them, later on a loaded machine.
  double duration = Duration(file.path());
  EXPECT_GE(duration, 1.7);
  EXPECT_LT(duration, 2.8);
  EXPECT_EQ(Decode(file.path()), "");
  // The audio stream has neither gaps nor overlaps, however late the capture
  // thread read.
  std::map<long, int> steps = AudioSteps(file.path());
  EXPECT_TRUE(OnlyFrameSteps(steps)) << Describe(steps);
}

TEST(RecorderMediaHostTest, PauseIsNotRecorded)
{
  TempFile file;
  EXPECT_EQ(Record("--audio=1 --video=0 --size=320x240 --seconds=3 --pause=1:2", file.path()), "");
  // Three seconds recorded, the two of the pause left out; the stop reaches
  // the live sources later on a loaded machine, as above.
  double duration = Duration(file.path());
  EXPECT_GE(duration, 2.7);
  EXPECT_LT(duration, 3.8);
  EXPECT_EQ(Decode(file.path()), "");
  std::map<long, int> steps = AudioSteps(file.path());
  EXPECT_TRUE(OnlyFrameSteps(steps)) << Describe(steps);
}

TEST(RecorderMediaHostTest, StalledProducerStopsTheRecording)
{
  TempFile file;
  std::string reports = Record("--audio=1 --video=0 --size=320x240 --seconds=6 --stall=1:4000", file.path());
  EXPECT_NE(reports.find("error 2 0x13C00226"), std::string::npos) << reports;
  EXPECT_GT(Duration(file.path()), 0.5);
  EXPECT_LT(Duration(file.path()), 2.0);
  EXPECT_EQ(Decode(file.path()), "");
}

// The MD5 of each of the first `frames` decoded pictures.
std::vector<std::string> FrameDigests(const std::string& path, int frames)
{
  std::string text = RunCommand("ffmpeg -v error -i '" + path + "' -map 0:v -frames:v " + std::to_string(frames) +
                                " -f framemd5 - 2>/dev/null");
  std::vector<std::string> digests;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line[0] != '#') {
      digests.push_back(line.substr(line.rfind(',') + 1));
    }
  }
  return digests;
}

TEST(RecorderMediaHostTest, StreamSourceRecordsTheAccessUnitsOfAFile)
{
  TempFile es;
  // One second, no B-frames: the source stamps access units in their order.
  ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=30 -t 1 -c:v libx264 "
                       "-bf 0 -g 30 -pix_fmt yuv420p -f h264 '" + es.path() + "' 2>&1"),
            "");
  TempFile file;
  EXPECT_EQ(Record("--video=1 --es=" + es.path() + " --size=320x240 --fps=30 --seconds=2", file.path()), "");
  std::string streams = Streams(file.path());
  EXPECT_NE(streams.find("codec_name=h264|width=320|height=240"), std::string::npos) << streams;
  EXPECT_EQ(Decode(file.path()), "");
  double duration = Duration(file.path());
  EXPECT_GE(duration, 1.7);
  EXPECT_LT(duration, 2.8);
  // The file's pictures, in order, then again from its start.
  std::vector<std::string> source = FrameDigests(es.path(), 30);
  ASSERT_EQ(source.size(), 30u);
  std::vector<std::string> recorded = FrameDigests(file.path(), 45);
  ASSERT_EQ(recorded.size(), 45u);
  EXPECT_EQ(std::vector<std::string>(recorded.begin(), recorded.begin() + 30), source);
  EXPECT_EQ(std::vector<std::string>(recorded.begin() + 30, recorded.end()),
            std::vector<std::string>(source.begin(), source.begin() + 15));
}

TEST(RecorderMediaHostTest, StreamSourceNeedsAStreamFile)
{
  TempFile file;
  int status = system((std::string(MEDIA_HOST_PATH) + " record --video=1 --out=" + file.path() + " 2>/dev/null").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
