#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <atomic>
#include <thread>

#include "lumo_inspector/utils.h"
#include "support/session_fixture.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {
namespace {

using testing::Logged;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    lines.push_back(line);
  }
  return lines;
}

TEST(CommandTableTest, HelpTextAndCompletionList) {
  const std::string& help = GetHelpMsg();
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help.back(), '\n');
  auto lines = Lines(help);
  ASSERT_EQ(lines.size(), 55u);
  EXPECT_EQ(lines[0], "usage: <command> <options>");
  EXPECT_EQ(lines[1], " These are common commands list:");
  for (size_t i = 2; i < lines.size(); i++) {
    ASSERT_GT(lines[i].size(), 48u) << lines[i];
    EXPECT_EQ(lines[i].compare(0, 2, "  "), 0) << lines[i];
    EXPECT_EQ(lines[i][47], ' ') << lines[i];
    EXPECT_NE(lines[i][48], ' ') << lines[i];
  }
  EXPECT_EQ(lines[2], "  allocationtrack(at)                           allocation-track-start with options");
  EXPECT_EQ(lines[15], "  cpuprofile-setSamplingInterval(cp-ssi)        cpuprofile setSamplingInterval");
  auto at = [&](const std::string& entry) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.compare(2, entry.size() + 1, entry + " ") == 0; }) - lines.begin();
  };
  EXPECT_EQ(at("quit(q)"), at("ptype") + 1);
  EXPECT_EQ(at("run(r)"), at("quit(q)") + 1);
  EXPECT_EQ(at("forall"), at("session") + 1);
  EXPECT_EQ(at("success"), at("forall") + 1);
  EXPECT_EQ(lines.back(), "  fail                                          test fail");

  const auto& names = GetCmdList();
  EXPECT_EQ(names.size(), 50u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "showstack"), 0);
  EXPECT_EQ(names.front(), "allocationtrack");
  EXPECT_EQ(names.back(), "fail");
}

class CliTest : public testing::SessionTest {};

TEST_F(CliTest, DispatchByNameAliasAndPrefix) {
  ErrCode result;
  EXPECT_EQ(Run("cpu", &result),
            "cpuprofile cpuprofile-stop cpuprofile-enable cpuprofile-disable cpuprofile-show "
            "cpuprofile-setSamplingInterval \n");
  EXPECT_EQ(result, ErrCode::ERR_FAIL);
  EXPECT_EQ(Run("xyz", &result), GetHelpMsg());
  EXPECT_EQ(result, ErrCode::ERR_FAIL);
  EXPECT_EQ(Run("quit", &result), GetHelpMsg());
  EXPECT_EQ(Run("help", &result), GetHelpMsg());
  EXPECT_EQ(result, ErrCode::ERR_OK);
  ::testing::internal::CaptureStdout();
  CliCommand empty(std::vector<std::string>{}, 0);
  EXPECT_EQ(empty.ExecCommand(), ErrCode::ERR_FAIL);
  EXPECT_EQ(Lines(::testing::internal::GetCapturedStdout())[0].size(), 0u + [] {
    size_t n = 0;
    for (const auto& name : GetCmdList()) n += name.size() + 1;
    return n;
  }());

  EXPECT_EQ(Run("step", &result), "exe success, cmd is step\n");
  EXPECT_EQ(result, ErrCode::ERR_OK);
  EXPECT_EQ(Run("s x"), "step parameters is incorrect\n");
  EXPECT_EQ(Run("ss"), "\nexe success, cmd is showstack\n");
  EXPECT_EQ(Run("watch a"), "Start debugging your code before using the watch command\n");
  EXPECT_EQ(Run("break a.js"), "break parameters is incorrect\n");
  EXPECT_EQ(Run("break a.js x"), "break parameters is incorrect\n");
  EXPECT_EQ(Run("delete x"), "delete parameters is incorrect\n");
  EXPECT_EQ(Run("rt-enable"), "exe success, cmd is runtime-enable\n");
  EXPECT_EQ(Run("infosource 1 2"), "infosource parameters is incorrect\n");
  EXPECT_EQ(Run("success", &result), "");
  EXPECT_EQ(result, ErrCode::ERR_OK);
}

TEST_F(CliTest, ArgumentRefusalsAndMissingSessions) {
  struct Case {
    const char* line;
    const char* printed;
    ErrCode result;
  } cases[] = {
      {"display x", "display parameters is incorrect\n", ErrCode::ERR_FAIL},
      {"ss x", "showstack parameters is incorrect\n", ErrCode::ERR_FAIL},
      {"so x", "step-out parameters is incorrect\n", ErrCode::ERR_FAIL},
      {"c x", "continue parameters is incorrect\n", ErrCode::ERR_FAIL},
      {"rt-disable x", "runtime-disable parameters is incorrect\n", ErrCode::ERR_FAIL},
      {"session-list x", "session-list parameters is incorrect\n", ErrCode::ERR_FAIL},
      {"session-remove", "session-remove parameters is incorrect\n", ErrCode::ERR_FAIL},
      {"session 1 2", "session parameters is incorrect\n", ErrCode::ERR_FAIL},
      {"bt", "exe success, cmd is backtrack\n", ErrCode::ERR_OK},
  };
  RuntimeClient& runtime = session().GetDomainManager().GetRuntimeClient();
  runtime.SetIsInitializeTree(false);
  for (const auto& c : cases) {
    ErrCode result;
    EXPECT_EQ(Run(c.line, &result), c.printed) << c.line;
    EXPECT_EQ(result, c.result) << c.line;
  }
  // Only a step that goes out rebuilds the variable tree at the next pause.
  EXPECT_FALSE(runtime.GetIsInitializeTree());
  EXPECT_EQ(Run("sov"), "exe success, cmd is step-over\n");
  EXPECT_TRUE(runtime.GetIsInitializeTree());
  EXPECT_FALSE(WaitRequest("Debugger.stepOver").empty());

  // A command for a session that does not exist fails without a word.
  for (const char* name : {"step", "display", "continue", "heapusage", "print", "break", "list"}) {
    ::testing::internal::CaptureStdout();
    CliCommand command(name, {}, 5);
    EXPECT_EQ(command.ExecCommand(), ErrCode::ERR_FAIL) << name;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << name;
  }
}

TEST_F(CliTest, FolderChecks) {
  std::string folder = testing::TempFolder();
  ErrCode result;
  struct Case {
    std::string args;
    std::string printed;
    ErrCode result;
  } cases[] = {
      {folder, "exe success, cmd is heapdump\n", ErrCode::ERR_OK},
      {"data/", "The folder path format is incorrect :data/\nAttention: Check for symbols /\n", ErrCode::ERR_FAIL},
      {"/a/ /b/", "The folder path may contains spaces\n", ErrCode::ERR_FAIL},
      {"/no/such/folder/", "The folder path does not exist :/no/such/folder/\n", ErrCode::ERR_FAIL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run("heapdump " + c.args, &result), c.printed) << c.args;
    EXPECT_EQ(result, c.result) << c.args;
  }
  EXPECT_EQ(Run("allocationtrack /x/"), "This command does not need to follow a suffix\n");
  // cpuprofile-stop keeps a refused folder set.
  EXPECT_EQ(Run("cp-stop data/"), "The folder path format is incorrect :data/\nAttention: Check for symbols /\n");
  EXPECT_EQ(session().GetProfilerSingleton().GetAddress(), "data/");
}

TEST_F(CliTest, SessionCommands) {
  ErrCode result;
  EXPECT_EQ(Run("session-remove 0", &result), "cannot remove default session 0\n");
  EXPECT_EQ(result, ErrCode::ERR_OK);
  EXPECT_EQ(Run("session-remove 5"), "sessionId is not exist\n");
  EXPECT_EQ(Run("session 5"), "sessionId is not exist\n");
  EXPECT_EQ(Run("session x"), "session parameters is incorrect\n");
  EXPECT_EQ(Run("session-new"), "session-new parameters is incorrect\n");
  EXPECT_EQ(Run("session-new " + name_), "session add failed\n");  // same info as session 0
  EXPECT_EQ(Run("session-new mivo-nobody-listens-here"), "session add failed\n");

  std::string second = testing::UniqueSocketName("second");
  ASSERT_TRUE(server_.ListenName(second));
  server_.Stop();  // restart to accept on the new name as well
  ASSERT_TRUE(server_.ListenName(name_));
  ASSERT_TRUE(server_.ListenName(second));
  server_.Start();
  EXPECT_EQ(Run("session-new " + second), "exe success, cmd is session-new\n");
  EXPECT_EQ(Run("session 1"), "exe success, cmd is session\n");
  std::string list = Run("session-list");
  auto lines = Lines(list);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].compare(0, 5, "  0: "), 0) << lines[0];
  EXPECT_EQ(lines[1], "* 1: " + second + std::string(32 - second.size(), ' ') + "connected");
  EXPECT_EQ(Run("session-remove 1"), "session switch to 0\nsession remove success\n");
  EXPECT_EQ(SessionManager::getInstance().GetCurrentSessionId(), 0u);
}

class SessionManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SessionManager::getInstance().DelAllSessions();
    SessionManager::getInstance().SessionSwitch(0);
    g_socketSignal = nullptr;
  }
  MIVO::testing::LogCapture logs_;
};

TEST_F(SessionManagerTest, SocketInfoIsAPortOrAName) {
  struct Case {
    const char* info;
    const char* logged;
  } cases[] = {
      {"0", "lumodb:InitToolchainWebSocketForPort the port = 0 is wrong."},
      {"65535", "lumodb:InitToolchainWebSocketForPort the port = 65535 is wrong."},
      {"70000", "lumodb:InitToolchainWebSocketForPort the port = 70000 is wrong."},
      {"1a", "lumodb:InitToolchainWebSocketForSockName failed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SessionManager::getInstance().CreateTestSession(c.info), -1) << c.info;
    EXPECT_TRUE(Logged(logs_.Take(), c.logged)) << c.info;
    EXPECT_EQ(SessionManager::getInstance().GetSessionById(0), nullptr);
  }
  // 65534 is a port: it goes the TCP way (whatever answers there).
  SessionManager::getInstance().CreateTestSession("65534");
  auto records = logs_.Take();
  EXPECT_FALSE(Logged(records, "is wrong."));
  EXPECT_FALSE(Logged(records, "InitToolchainWebSocketForSockName"));
  EXPECT_EQ(SessionManager::getInstance().GetSessionById(8), nullptr);
}

TEST_F(SessionManagerTest, SlotsListingAndServerClose) {
  DebuggerServer::FakeDebuggerServer server;
  int port = server.ListenPort(0);
  ASSERT_GT(port, 0);
  std::vector<std::string> names;
  for (int i = 0; i < 8; i++) {
    names.push_back(testing::UniqueSocketName("slot"));
    ASSERT_TRUE(server.ListenName(names.back()));
  }
  server.Start();
  SessionManager& sessions = SessionManager::getInstance();
  ASSERT_EQ(sessions.CreateDefaultSession(std::to_string(port)), 0);
  EXPECT_EQ(sessions.CreateNewSession(std::to_string(port)), -1);
  for (int i = 1; i < 8; i++) {
    ASSERT_EQ(sessions.CreateNewSession(names[i - 1]), 0) << i;
  }
  EXPECT_EQ(sessions.CreateNewSession(names[7]), -1);  // no ninth slot
  ASSERT_TRUE(server.WaitForConnections(8));

  for (int i = 7; i >= 3; i--) {
    ASSERT_EQ(sessions.DelSessionById(i), 0);
  }
  EXPECT_EQ(sessions.DelSessionById(1), 0);
  EXPECT_EQ(sessions.DelSessionById(1), -1);
  EXPECT_EQ(sessions.DelSessionById(8), -1);
  ASSERT_EQ(sessions.SessionSwitch(2), 0);
  EXPECT_EQ(sessions.SessionSwitch(1), -1);
  ::testing::internal::CaptureStdout();
  sessions.SessionList();
  auto lines = Lines(::testing::internal::GetCapturedStdout());
  ASSERT_EQ(lines.size(), 2u);
  std::string portText = std::to_string(port);
  EXPECT_EQ(lines[0], "  0: " + portText + std::string(32 - portText.size(), ' ') + "connected");
  EXPECT_EQ(lines[1].compare(0, 5, "* 2: "), 0);

  // A message from the server reaches the queue through the message thread
  // (behind the "disconnect" of the sessions just removed).
  ASSERT_TRUE(server.WaitForOpenConnections(2));
  ASSERT_TRUE(server.SendText(R"({"method":"Debugger.resumed","params":{}})"));
  std::pair<uint32_t, std::string> message;
  bool popped = false;
  for (int i = 0; i < 1000 && !popped; i++) {
    popped = MessageManager::getInstance().MessagePop(message) && message.first == 2;
    if (!popped) {
      usleep(5000);
    }
  }
  ASSERT_TRUE(popped);
  EXPECT_EQ(message.first, 2u);
  EXPECT_EQ(message.second, R"({"method":"Debugger.resumed","params":{}})");

  // The newest connection (session 2) is closed by the server: it stays
  // listed, as "inited".
  ASSERT_TRUE(server.SendClose(1000));
  Session* closed = sessions.GetSessionById(2);
  for (int i = 0; i < 1000 && closed->GetWebSocketClient().IsConnected(); i++) {
    usleep(5000);
  }
  ::testing::internal::CaptureStdout();
  sessions.SessionList();
  lines = Lines(::testing::internal::GetCapturedStdout());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "* 2: " + names[1] + std::string(32 - names[1].size(), ' ') + "inited");

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(sessions.DelSessionById(2), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "session switch to 0\n");
  ::testing::internal::CaptureStdout();
  std::vector<uint32_t> visited;
  sessions.CmdForAllSessions([&](uint32_t id) { visited.push_back(id); });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Executing command in session 0:\n");
  EXPECT_EQ(visited, std::vector<uint32_t>{0});
  // Removing a session joins its thread; the server sees the close.
  sessions.DelAllSessions();
  server.Stop();
  while (MessageManager::getInstance().MessagePop(message)) {
  }
}

TEST_F(SessionManagerTest, RemovingASessionWaitsForItsBusyThread) {
  DebuggerServer::FakeDebuggerServer server;
  std::string name = testing::UniqueSocketName("busy");
  ASSERT_TRUE(server.ListenName(name));
  server.Start();
  SessionManager& sessions = SessionManager::getInstance();
  for (int round = 0; round < 5; round++) {
    ASSERT_EQ(sessions.CreateDefaultSession(name), 0);
    ASSERT_TRUE(server.WaitForOpenConnections(1));
    // The message thread is kept busy decoding and queueing while the
    // session goes away under it.
    std::atomic<bool> stop{false};
    std::thread flood([&] {
      while (!stop && server.SendText(R"({"method":"Debugger.resumed","params":{}})")) {
      }
    });
    usleep(2000);
    ASSERT_EQ(sessions.DelSessionById(0), 0);
    EXPECT_EQ(sessions.GetSessionById(0), nullptr);
    stop = true;
    flood.join();
    ASSERT_TRUE(server.WaitForOpenConnections(0));
  }
  server.Stop();
  std::pair<uint32_t, std::string> message;
  size_t queued = 0;
  while (MessageManager::getInstance().MessagePop(message)) {
    queued++;
  }
  EXPECT_GT(queued, 0u);
}

TEST(UtilsTest, NumbersAndSplitting) {
  struct Case {
    const char* text;
    bool number;
  } numbers[] = {{"", true}, {"000", true}, {"000123456789", true}, {"123456789", true},
                 {"1234567890", false}, {"-1", false}, {"1a", false}, {" 1", false}};
  for (const auto& c : numbers) {
    EXPECT_EQ(Utils::IsNumber(c.text), c.number) << c.text;
  }
  uint32_t value = 0;
  EXPECT_TRUE(Utils::StrToUInt("65534", &value));
  EXPECT_EQ(value, 65534u);
  EXPECT_TRUE(Utils::StrToUInt("4294967297", &value));
  EXPECT_EQ(value, 1u);
  EXPECT_FALSE(Utils::StrToUInt("", &value));
  EXPECT_FALSE(Utils::StrToUInt("12x", &value));

  EXPECT_EQ(Utils::SplitString("a  b c", " "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Utils::SplitString("a:b;c", ":;"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Utils::SplitString(" a b", " "), std::vector<std::string>{});
  EXPECT_EQ(Utils::SplitString("ab ", " "), std::vector<std::string>{"ab"});
}

TEST(UtilsTest, PathsAndTime) {
  std::string resolved;
  EXPECT_TRUE(Utils::RealPath("/tmp/../tmp", resolved, true));
  EXPECT_EQ(resolved, "/tmp");
  EXPECT_TRUE(Utils::RealPath("/tmp/mivo-not-there.json", resolved, false));
  EXPECT_EQ(resolved, "/tmp/mivo-not-there.json");
  EXPECT_FALSE(Utils::RealPath("/tmp/mivo-not-there.json", resolved, true));
  EXPECT_TRUE(resolved.empty());
  EXPECT_FALSE(Utils::RealPath("", resolved, false));
  EXPECT_FALSE(Utils::RealPath(std::string(4097, 'a'), resolved, false));
  char date[16] = {0};
  char time[16] = {0};
  ASSERT_TRUE(Utils::GetCurrentTime(date, time, sizeof(date)));
  EXPECT_EQ(std::string(date).size(), 8u);
  EXPECT_EQ(std::string(time).size(), 6u);
  EXPECT_FALSE(Utils::GetCurrentTime(date, time, 4));
}

}  // namespace
}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
