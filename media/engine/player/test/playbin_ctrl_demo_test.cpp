// The command-script tool against a golden list, and its exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "gst_test_env.h"

namespace {

// An exitCode of -1 means that the shell could not be started or that it did not exit normally, so
// it can't be taken for one of the codes 0, 1 and 2 the tests expect.
struct Outcome {
  int exitCode = -1;
  std::vector<std::string> lines;
};

// Runs the tool through a shell and collects what it prints. Both arguments sit between single
// quotes, so neither may hold a single quote itself. Error output is dropped and can't mix with
// the listed lines.
Outcome RunDemo(const std::string& source, const std::string& script) {
  Outcome outcome;
  std::string command = std::string(PLAYBIN_CTRL_DEMO_PATH) + " '" + source + "' '" + script + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return outcome;
  }
  // fgets takes at most 511 characters at a time, so a line longer than 510 would be spread over
  // several entries.
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
    }
    outcome.lines.push_back(line);
  }
  // The pipe has been read to its end before this, so the child can't hang on a full pipe while
  // pclose waits for it.
  int status = pclose(pipe);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// Reads a golden list without blank lines and # lines. A file that can't be opened gives an empty
// list, which then fails the comparison.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') {
      lines.push_back(line);
    }
  }
  return lines;
}

// A script file that lives as long as the object. If mkstemp fails, path_ stays empty and the
// destructor has nothing to unlink.
class ScratchScript {
 public:
  explicit ScratchScript(const std::string& text) {
    char name[] = "/tmp/playbin_demo_script_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) {
      path_ = name;
      (void)!write(fd, text.data(), text.size());
      close(fd);
    }
  }
  ~ScratchScript() {
    if (!path_.empty()) {
      unlink(path_.c_str());
    }
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(PlaybinCtrlDemoTest, TwoAudioScriptMatchesTheGoldenList) {
  MIVO::Media::testing::InitGstOnce();  // the registry copy the child inherits
  Outcome out = RunDemo(MIVO::Media::testing::FixturePath("two_audio.mkv"), GOLDEN_DIR "/two_audio.script");
  EXPECT_EQ(out.exitCode, 0);
  std::vector<std::string> cmds;
  std::vector<std::string> msgs;
  size_t positions = 0;
  size_t firstFrames = 0;
  // Commands and messages are gathered apart and joined afterwards. The order within each group is
  // compared, but not how the two groups interleave.
  for (const auto& line : out.lines) {
    if (line.rfind("cmd ", 0) == 0) {
      cmds.push_back(line);
    } else if (line.rfind("msg PositionUpdate", 0) == 0) {
      positions++;
    } else if (line.rfind("msg AudioFirstFrame", 0) == 0 || line.rfind("msg VideoRenderingStart", 0) == 0) {
      firstFrames++;  // the sinks' own threads: their place in the list varies
    } else if (line.rfind("msg ", 0) == 0 && line != "msg AsyncDone 0") {
      msgs.push_back(line);
    }
  }
  std::vector<std::string> got = cmds;
  got.insert(got.end(), msgs.begin(), msgs.end());
  EXPECT_EQ(got, ReadLines(GOLDEN_DIR "/two_audio.golden"));
  // One per prepare, pause and state step at least; the 100 ms tick adds
  // a few while playing.
  EXPECT_GE(positions, 4u);
  EXPECT_EQ(firstFrames, 2u);
  EXPECT_LE(positions, 60u);
}

TEST(PlaybinCtrlDemoTest, ExitCodes) {
  MIVO::Media::testing::InitGstOnce();
  struct Case {
    const char* name;
    std::string source;
    std::string script;
    int exitCode;
  };
  const std::string mp4 = MIVO::Media::testing::FixturePath("t.mp4");
  const Case cases[] = {
      {"unknown command", mp4, "prepare\njump 3\n", 2},
      {"seek without a number", mp4, "seek soon 3\n", 2},
      {"missing file", "/nonexistent/none.mp4", "prepare\nsleep 300\nstop\n", 1},
      {"refused command reports an error", mp4, "play\n", 1},
      {"clean run", mp4, "prepare\nwait StateChange 4\nplay\nwait Eos\nstop\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to outlive RunDemo, because the child opens the file by its path.
    ScratchScript script(c.script);
    Outcome out = RunDemo(c.source, script.path());
    EXPECT_EQ(out.exitCode, c.exitCode);
  }
}

}  // namespace
