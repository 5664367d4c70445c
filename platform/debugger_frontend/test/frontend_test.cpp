// The front end and the server stand-in as processes, talking over a
// loopback port or an abstract socket name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tooling/pt_json.h"
#include "vulog/testing/log_capture.h"

namespace {

// A child process with its stdin and stdout on pipes.
class Child {
 public:
  // Starts argv[0] with its stdin and stdout on two pipes. If a pipe cannot be made, the members
  // keep their -1 values and the destructor has nothing to do.
  explicit Child(const std::vector<std::string>& argv) {
    int in[2];
    int out[2];
    // Close-on-exec keeps these descriptors out of children started later. Otherwise the front end
    // would hold the server's pipe ends open, and their end of file would never show. dup2 clears
    // the flag on the copies at 0 and 1.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::vector<char*> args;
      for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
      }
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only when execv fails. _exit leaves without running the exit handlers and stream
      // flushes copied from the test process.
      _exit(127);
    }
    // The parent gives up the child's ends; if it kept the write end of stdout, read would never
    // report the end of the output.
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~Child() {
    if (stdin_ >= 0) {
      close(stdin_);
    }
    // A child already collected by Wait is left alone, because its process id may since belong to
    // another process.
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) {
      close(stdout_);
    }
  }

  void Send(const std::string& line) {
    std::string text = line + "\n";
    ASSERT_EQ(write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Waits for text to appear in the output after what earlier waits
  // consumed; returns the output up to and including it ("" on time-out).
  std::string WaitFor(const std::string& text, int seconds = 15) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (true) {
      // The search starts at consumed_, so old output cannot satisfy a new wait. With "port
      // 5\nready\n>>> " and consumed_ at 0, waiting for "ready\n" returns the first 13 characters
      // and leaves the prompt for the next call.
      auto pos = output_.find(text, consumed_);
      if (pos != std::string::npos) {
        std::string seen = output_.substr(consumed_, pos + text.size() - consumed_);
        consumed_ = pos + text.size();
        return seen;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ADD_FAILURE() << "no \"" << text << "\" in:\n" << output_.substr(consumed_);
        return "";
      }
      pollfd pfd = {stdout_, POLLIN, 0};
      // A time-out and an interrupted poll both go back to the top, where the remaining time
      // decides whether to go on or to fail.
      if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
        continue;
      }
      char buffer[4096];
      ssize_t n = read(stdout_, buffer, sizeof(buffer));
      if (n <= 0) {
        ADD_FAILURE() << "output ended without \"" << text << "\":\n" << output_.substr(consumed_);
        return "";
      }
      output_.append(buffer, static_cast<size_t>(n));
    }
  }

  // Collects the child and records that, so the destructor does not signal it again. A child ended
  // by a signal gives -1.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  bool waited_ = false;
  std::string output_;
  size_t consumed_ = 0;
};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Waits until the server log holds a line matching pattern.
bool ServerSaw(const std::string& log, const std::string& pattern) {
  // The whole line has to match, not just a part of it. The file is read afresh up to 1500 times,
  // 10 ms apart, which gives the server about 15 seconds.
  std::regex re(pattern);
  for (int i = 0; i < 1500; i++) {
    std::stringstream lines(ReadFile(log));
    std::string line;
    while (std::getline(lines, line)) {
      if (std::regex_match(line, re)) {
        return true;
      }
    }
    usleep(10000);
  }
  return false;
}

// Returns the rest of the line after the last occurrence of prefix, or "" if it is not there. From
// "heapsnapshot file name is /tmp/x.heapsnapshot\n" it takes "/tmp/x.heapsnapshot".
std::string FileNamed(const std::string& printed, const std::string& prefix) {
  auto pos = printed.rfind(prefix);
  if (pos == std::string::npos) {
    return "";
  }
  auto end = printed.find('\n', pos);
  return printed.substr(pos + prefix.size(), end - pos - prefix.size());
}

class FrontendTest : public ::testing::TestWithParam<bool> {};

TEST_P(FrontendTest, DebugsProfilesAndManagesSessions) {
  MIVO::testing::LogCapture logs;  // children log here too
  char pattern[] = "/tmp/lumodb_frontend_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::string log = dir + "/server.log";
  // Abstract names are shared between processes, so the process id and the suffix keep runs side
  // by side from claiming the same one.
  std::string name = "lumodb-e2e-" + std::to_string(getpid()) + (GetParam() ? "-tcp" : "-name");
  std::string second = name + "-2";
  // Port 0 lets the system pick a free port; the number the server prints is picked out of its
  // output below.
  Child server({LUMO_DEBUGGER_SERVER, "--port", "0", "--name", name, "--name", second, "--log", log});
  std::string started = server.WaitFor("ready\n");
  std::smatch port;
  ASSERT_TRUE(std::regex_search(started, port, std::regex("port (\\d+)")));
  std::string target = GetParam() ? port[1].str() : name;

  Child frontend({LUMODB_FRONTEND, target});
  frontend.WaitFor(">>> ");
  frontend.Send("enable");
  frontend.WaitFor("exe success, cmd is enable\n");
  EXPECT_TRUE(ServerSaw(log, R"(\{"id":1,"method":"Debugger.enable","params":\{\}\})"));
  // The pause shows its line only once the script's source has arrived.
  std::string source;
  // Each round consumes output up to its own success line, so source holds the answer of that
  // attempt alone.
  for (int i = 0; i < 200 && source.find("1    function add") == std::string::npos; i++) {
    usleep(10000);
    frontend.Send("infosource 0");
    source = frontend.WaitFor("exe success, cmd is infosource\n");
  }
  frontend.Send("break test.js 5");
  frontend.WaitFor("exe success, cmd is break\n");
  EXPECT_TRUE(ServerSaw(
      log, R"(\{"id":\d+,"method":"Debugger.setBreakpointByUrl","params":\{"columnNumber":0,"lineNumber":4,"url":"test.js"\}\})"));
  frontend.Send("run");
  frontend.WaitFor("exe success, cmd is run\n");
  EXPECT_TRUE(ServerSaw(log, R"(\{"id":\d+,"method":"Runtime.runIfWaitingForDebugger","params":\{\}\})"));
  frontend.WaitFor("5    var b = add(a, 1);\n>>> ");
  frontend.Send("display");
  frontend.WaitFor("1: url:test.js lineNumber:5 columnNumber:0\n");
  frontend.Send("step-over");
  EXPECT_TRUE(ServerSaw(log, R"(\{"id":\d+,"method":"Debugger.stepOver","params":\{\}\})"));
  // A step moves the server one line on, to 5 in the protocol and 6 on the screen.
  frontend.WaitFor("6    var obj");
  frontend.Send("print");
  // Waiting for the heading of the second scope collects the whole listing of the first one, so a
  // can be looked for in it.
  std::string printed = frontend.WaitFor("2. global\n");
  EXPECT_NE(printed.find("CallFrameId: 0\n1. local\n       a = 42\n"), std::string::npos) << printed;
  frontend.Send("watch a");
  frontend.WaitFor("watch info :\n    a = 42\n");

  frontend.Send("heapdump " + dir + "/");
  std::string snapshot = FileNamed(frontend.WaitFor(".heapsnapshot\n"), "heapsnapshot file name is ");
  // The 8 added to the directory's length is the length of "/Heap-0-", where 0 is the session's
  // number.
  EXPECT_EQ(snapshot.compare(0, dir.size() + 8, dir + "/Heap-0-"), 0) << snapshot;
  EXPECT_TRUE(std::regex_match(snapshot, std::regex(".*/Heap-0-\\d{8}T\\d{6}\\.heapsnapshot")));
  frontend.Send("cp");
  frontend.WaitFor("exe success, cmd is cpuprofile\n");
  frontend.Send("cp-stop " + dir + "/");
  std::string cpu = FileNamed(frontend.WaitFor(".cpuprofile\n"), "session 0 cpuprofile file name is ");
  EXPECT_TRUE(std::regex_match(cpu, std::regex(".*/CPU-0-\\d{8}T\\d{6}\\.cpuprofile")));
  frontend.Send("cp-show");
  // cp-show prints names without their directory, so the directory and the slash after it are cut
  // off.
  frontend.WaitFor(cpu.substr(dir.size() + 1) + "\n");
  frontend.Send("sampling");
  frontend.WaitFor("exe success, cmd is sampling\n");
  frontend.Send("sampling-stop " + dir + "/");
  std::string heapProfile = FileNamed(frontend.WaitFor(".heapprofile\n"), "heapprofile file name is ");
  frontend.Send("heapusage");
  frontend.WaitFor("UsedSize is: ");
  frontend.WaitFor("TotalSize is: ");
  // The server sends the snapshot in three chunks, none of which is JSON by itself, so parsing the
  // file also shows that they were joined completely and in order.
  for (const auto& file : {snapshot, cpu, heapProfile}) {
    auto json = qolma::ecmascript::tooling::PtJson::Parse(ReadFile(file));
    ASSERT_NE(json, nullptr) << file;
    EXPECT_TRUE(json->IsObject()) << file;
  }

  frontend.Send("session-new " + second);
  frontend.WaitFor("exe success, cmd is session-new\n");
  frontend.Send("session-list");
  std::string list = frontend.WaitFor("exe success, cmd is session-list\n");
  EXPECT_NE(list.find("* 0: " + target), std::string::npos) << list;
  // The list pads the address to 32 columns before the state; the star in front marks the current
  // session.
  EXPECT_NE(list.find("  1: " + second + std::string(32 - second.size(), ' ') + "connected\n"), std::string::npos)
      << list;
  frontend.Send("forall display");
  // Session 0's output lies between the two headings, so the text up to the second heading holds
  // all of it.
  std::string all = frontend.WaitFor("Executing command in session 1:\n");
  EXPECT_NE(all.find("Executing command in session 0:\n1: url:test.js lineNumber:5 columnNumber:0\n"),
            std::string::npos) << all;
  frontend.WaitFor("exe success, cmd is display\n");
  frontend.Send("session 1");
  frontend.WaitFor("exe success, cmd is session\n");
  frontend.Send("session-list");
  list = frontend.WaitFor("exe success, cmd is session-list\n");
  EXPECT_NE(list.find("* 1: " + second), std::string::npos) << list;
  frontend.Send("session-remove 1");
  frontend.WaitFor("session remove success\n");

  // The server ends session 0's connection: it stays listed, "inited".
  server.Send("wait-open 1");
  // The server's close acts on its newest open connection. Session 1's connection has to be gone
  // first, or the close would hit that one and not session 0's.
  server.WaitFor("wait-open sent\n");
  server.Send("close 1000");
  server.WaitFor("close sent\n");
  std::string state;
  // The front end learns of the close in its own time, so the list is asked for again up to 100
  // times, 20 ms apart.
  for (int i = 0; i < 100 && state.find("inited") == std::string::npos; i++) {
    usleep(20000);
    frontend.Send("session-list");
    state = frontend.WaitFor("exe success, cmd is session-list\n");
  }
  EXPECT_NE(state.find("* 0: " + target), std::string::npos) << state;
  EXPECT_NE(state.find("inited\n"), std::string::npos) << state;
  frontend.Send("quit");
  // Waits for the process to end, so it no longer writes into the directory that is removed next.
  EXPECT_EQ(frontend.Wait(), 0);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(PortAndName, FrontendTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "LoopbackPort" : "AbstractName"; });

}  // namespace
