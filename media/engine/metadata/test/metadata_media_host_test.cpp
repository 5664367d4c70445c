// media_host meta as the service would run it: keys, cover and frames,
// checked against the fixture's own bytes, ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame_reference.h"
#include "vulog/testing/log_capture.h"

namespace {
struct CommandRun {
  std::string out;
  int status = -1;
  // media_host's stderr and the engine's warnings and errors, for failure
  // messages: the exit status alone does not say which step failed.
  std::string why;
};

CommandRun Command(const std::string& command, const std::string& errPath = "/dev/null")
{
  CommandRun run;
  FILE* pipe = popen((command + " 2>'" + errPath + "'").c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char chunk[4096];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
    run.out.append(chunk, n);
  }
  run.status = pclose(pipe);
  return run;
}

std::string Meta(const std::string& args)
{
  return std::string(MEDIA_HOST_PATH) + " meta " + args;
}

constexpr int kLogWarn = 5;

// Runs media_host meta with its log records caught (the child inherits the
// capture's socket). The child does not wait for a full queue as the
// capture asks: on a loaded machine that slowed it down enough to miss its
// own time limits; a dropped debug record costs nothing here.
CommandRun Host(const std::string& args, const std::string& prefix = "")
{
  MIVO::testing::LogCapture capture;
  std::string errPath = capture.path() + ".stderr";
  CommandRun run = Command("VULOG_FULL_QUEUE_WAIT_MS= " + prefix + Meta(args), errPath);
  std::ifstream err(errPath);
  run.why.assign(std::istreambuf_iterator<char>(err), {});
  (void)remove(errPath.c_str());
  for (const auto& record : capture.Take()) {
    if (record.level >= kLogWarn) {
      run.why += record.tag + ": " + record.message + "\n";
    }
  }
  return run;
}

std::string Fixture(const std::string& name)
{
  return std::string(METADATA_FIXTURE_DIR) + "/" + name;
}

std::vector<uint8_t> Load(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// "ID NAME=VALUE" lines by id.
std::map<int, std::string> Keys(const std::string& out)
{
  std::map<int, std::string> keys;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    int id = 0;
    char name[64] = {};
    if (sscanf(line.c_str(), "%d %63[^=]=", &id, name) == 2) {
      keys[id] = line.substr(line.find('=') + 1);
    }
  }
  return keys;
}

class TempDir {
 public:
  TempDir()
  {
    char templ[] = "/tmp/metadata_host_XXXXXX";
    path_ = mkdtemp(templ);
  }
  ~TempDir() { (void)Command("rm -rf '" + path_ + "'"); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(MetadataMediaHostTest, SongKeysAndCover)
{
  TempDir dir;
  auto run = Host("--cover=" + dir.File("out.jpg") + " " + Fixture("song.m4a"));
  ASSERT_EQ(run.status, 0) << run.out << run.why;
  auto keys = Keys(run.out);
  EXPECT_EQ(keys.size(), 18u);
  EXPECT_NE(run.out.find("29 mimeType=audio/mp4\n"), std::string::npos);
  EXPECT_EQ(keys[33], "T");
  EXPECT_EQ(keys[2], "A");
  EXPECT_EQ(keys[4], "2019-07-21");
  EXPECT_EQ(keys[5], "2019-07-21 00:00:00");
  EXPECT_EQ(keys[19], "yes");
  auto probe = Command("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + Fixture("song.m4a") + "'");
  double expected = std::stod(probe.out) * 1000;
  EXPECT_NEAR(std::stod(keys[15]), expected, 50);
  EXPECT_EQ(Load(dir.File("out.jpg")), Load(Fixture("cover.jpg")));
}

TEST(MetadataMediaHostTest, FrameHeaderAndPicture)
{
  TempDir dir;
  std::string clip = std::string(PLAYER_FIXTURE_DIR) + "/c.mp4";
  // The call's own 3 s bound is checked in process (metadata_engine_test);
  // a whole process under a sanitizer starts slower than that.
  auto run = Host("--frame=5000000 --option=2 --width=-1 --height=-1 --format=3 --out=" + dir.File("f.raw") + " " +
                  clip);
  ASSERT_EQ(run.status, 0) << run.out << run.why;
  int width = 0, height = 0, stride = 0, bpp = 0, size = 0;
  auto at = run.out.find("frame width=");
  ASSERT_NE(at, std::string::npos) << run.out;
  ASSERT_EQ(sscanf(run.out.c_str() + at, "frame width=%d height=%d stride=%d bytesPerPixel=%d size=%d", &width,
                   &height, &stride, &bpp, &size),
            5);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  EXPECT_GE(stride, 1280);
  EXPECT_EQ(bpp, 4);
  EXPECT_EQ(size, stride * 240);

  // The pictures against ffmpeg's decode, with the software decoder (the
  // test platform's hardware decoder stand-in is lossy by design). 5 s is a
  // key frame: the closest sync frame and the exact frame are both ffmpeg's
  // frame at 5 s, not the one before it.
  std::string software = "GST_PLUGIN_FEATURE_RANK=${GST_PLUGIN_FEATURE_RANK},omx_vna_video_decoder_avc:NONE ";
  auto reference = MIVO::Media::testing::FfmpegRgbaFrame(clip, "5", dir.File("ref.raw"));
  ASSERT_FALSE(reference.empty());
  for (int option : {2, 3}) {
    std::string out = dir.File("o" + std::to_string(option) + ".raw");
    auto optionRun =
        Host("--frame=5000000 --option=" + std::to_string(option) + " --format=3 --out=" + out + " " + clip, software);
    ASSERT_EQ(optionRun.status, 0) << "option " << option << "\n" << optionRun.why;
    auto frame = Load(out);
    EXPECT_GE(MIVO::Media::testing::RgbaFramePsnr(frame.data(), frame.size(), reference, 320, 240), 30.0)
        << "option " << option;
  }

  run = Host("--frame=5000000 --option=2 --width=160 --height=120 --format=3 --out=" + dir.File("g.raw") + " " + clip);
  ASSERT_EQ(run.status, 0) << run.why;
  EXPECT_NE(run.out.find("frame width=160 height=120 "), std::string::npos) << run.out;
}

TEST(MetadataMediaHostTest, BadArgumentsAndUnreadableSources)
{
  EXPECT_EQ(WEXITSTATUS(Command(Meta("")).status), 2);
  EXPECT_EQ(WEXITSTATUS(Command(Meta("--frame=x " + Fixture("song.m4a"))).status), 2);
  EXPECT_EQ(WEXITSTATUS(Command(Meta("--frame=0 " + Fixture("song.m4a"))).status), 2);
  EXPECT_EQ(WEXITSTATUS(Command(Meta(Fixture("random.bin"))).status), 1);
}

}  // namespace
