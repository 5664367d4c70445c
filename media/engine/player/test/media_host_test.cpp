// media_host on the engine library: start-up once for two factories, the
// codec list's records, the registered dumpers and the exit codes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "avcodec_ability_singleton.h"
#include "vulog/testing/log_capture.h"

namespace {

// Runs the host program as a child process and checks its standard output, its exit code and the
// log lines of its start-up. The fixture points the environment at a fresh directory first, and
// since the child inherits that environment, RunHost has to come after SetUp. RunHost turns a
// command line into a HostRun, and Lines cuts the output up so that a test can check it by
// position.
struct HostRun {
  // Stays -1 when the pipe cannot be opened, so a failed launch matches none of the expected exit
  // codes.
  int status = -1;
  std::string out;
};

HostRun RunHost(const std::string& args)
{
  HostRun run;
  std::string command = std::string(MEDIA_HOST_PATH) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char chunk[4096];
  size_t n;
  // Reading until fread returns 0 drains the pipe before pclose, so the child is not cut off while
  // it still writes. The chunk has no terminator, hence the explicit length.
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
    run.out.append(chunk, n);
  }
  int status = pclose(pipe);
  // pclose returns a wait status, not an exit code: on Linux an exit with 2 arrives as 0x0200 and
  // WEXITSTATUS gives back 2.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

class MediaHostTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char dir[] = "/tmp/mivo-media-host-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
    // Each run starts from a copy of the warmed registry.
    const std::string registry = dir_ + "/registry.bin";
    if (const char* warm = std::getenv("MIVO_GST_WARM_REGISTRY")) {
      std::ifstream in(warm, std::ios::binary);
      std::ofstream out(registry, std::ios::binary | std::ios::trunc);
      out << in.rdbuf();
    }
    setenv("GST_REGISTRY_1_0", registry.c_str(), 1);
  }
  void TearDown() override
  {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string dir_;
};

TEST_F(MediaHostTest, InfoStartsTheFrameworkOnceAndListsEveryCodecRecord) {
  MIVO::testing::LogCapture capture;
  HostRun run = RunHost("info");
  ASSERT_EQ(run.status, 0) << run.out;
  auto lines = Lines(run.out);
  // The expected count comes from the list in this process, so the test needs no change when
  // codecs are added.
  const size_t records = MIVO::Media::AVCodecAbilitySingleton::GetInstance().GetCapabilityDataArray().size();
  ASSERT_GT(records, 0u);
  ASSERT_EQ(lines.size(), 3 + records) << run.out;
  EXPECT_EQ(lines[0], "factory 1 score=1");
  EXPECT_EQ(lines[1], "factory 2 score=1");
  EXPECT_EQ(lines[2], "codec records=" + std::to_string(records));
  EXPECT_EQ(lines[3].rfind("codec name=", 0), 0u) << lines[3];

  auto logged = capture.WaitFor(1);
  auto count = [&logged](const std::string& needle) {
    return std::count_if(logged.begin(), logged.end(),
                         [&needle](const auto& r) { return r.message.find(needle) != std::string::npos; });
  };
  // Two factories were reported above, yet the set-up may be logged just once.
  EXPECT_EQ(count("SetUp GstLoader argc=3"), 1);
  EXPECT_EQ(count("SetUp GstLoader finished!"), 1);
}

TEST_F(MediaHostTest, DumpRunsTheRegisteredDumperAndBadCommandsFail) {
  EXPECT_EQ(RunHost("dump glibmem").status, 0);
  EXPECT_EQ(RunHost("dump glibpool").status, 0);
  EXPECT_EQ(RunHost("dump nosuch").status, 2);
  EXPECT_EQ(RunHost("dump").status, 2);
  EXPECT_EQ(RunHost("").status, 2);
  EXPECT_EQ(RunHost("info extra").status, 2);
  EXPECT_EQ(RunHost("--engine").status, 2);
  // A library path that cannot be loaded ends with 1, apart from the 2 of a malformed command.
  EXPECT_EQ(RunHost("--engine /nonexistent/libengine.so info").status, 1);
}

}  // namespace
