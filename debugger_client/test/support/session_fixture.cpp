/*
 * Connects a client session to an in-process server and lets a test step through the exchange. A
 * usual step is Run to send, WaitRequest to see the request arrive, then Pump to handle the reply.
 * Run, Pump and Dispatch each capture stdout, and gtest allows one capture at a time, so they must
 * not be called inside another capture.
 */
#include "session_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "lumo_inspector/utils.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {
namespace testing {

std::string UniqueSocketName(const std::string& tag) {
  // The pid separates processes and the counter separates calls: the first call in process 4711
  // with tag "session" gives "lumo-test-session-4711-0".
  static std::atomic<int> counter{0};
  return "lumo-test-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

namespace {
// Filled by TempFolder, which has no fixture to store in, and emptied by TearDown.
std::vector<std::string> g_tempFolders;
}  // namespace

std::string TempFolder() {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/lumo_inspector_XXXXXX";
  char* dir = mkdtemp(pattern);
  if (dir == nullptr) {
    return "";
  }
  g_tempFolders.push_back(dir);
  return std::string(dir) + "/";
}

bool Logged(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text) {
  return std::any_of(records.begin(), records.end(),
                     [&](const auto& record) { return record.message.find(text) != std::string::npos; });
}

void SessionTest::SetUp() {
  name_ = UniqueSocketName("session");
  // The server must be listening before the session is created, since the session connects to this
  // name.
  ASSERT_TRUE(server_.ListenName(name_));
  server_.Start();
  ASSERT_EQ(SessionManager::getInstance().CreateTestSession(name_), 0);
}

void SessionTest::TearDown() {
  SessionManager::getInstance().DelAllSessions();
  SessionManager::getInstance().SessionSwitch(0);
  server_.Stop();
  for (const auto& folder : g_tempFolders) {
    // With an error_code, a failed removal does not throw out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  g_tempFolders.clear();
  // std::cout is shared by the whole process and heapusage changes its number format, so the
  // defaults are put back for the next test.
  std::cout.unsetf(std::ios::floatfield);
  std::cout.precision(6);
}

std::string SessionTest::Run(const std::string& line, ErrCode* result) {
  ::testing::internal::CaptureStdout();
  CliCommand command(Utils::SplitString(line, " "), 0);
  ErrCode code = command.ExecCommand();
  if (result != nullptr) {
    *result = code;
  }
  return ::testing::internal::GetCapturedStdout();
}

std::string SessionTest::Pump(int count) {
  ::testing::internal::CaptureStdout();
  WebSocketClient& client = session().GetWebSocketClient();
  for (int i = 0; i < count && client.IsConnected(); i++) {
    std::string message = client.Decode();
    if (message.empty()) {
      // Cancels the loop's increment, so empty results do not count: with count 2, the results "",
      // A, "", B dispatch A and B.
      i--;
      continue;
    }
    session().GetDomainManager().DispatcherReply(message.c_str());
  }
  return ::testing::internal::GetCapturedStdout();
}

std::string SessionTest::Dispatch(const std::string& message) {
  ::testing::internal::CaptureStdout();
  session().GetDomainManager().DispatcherReply(message.c_str());
  return ::testing::internal::GetCapturedStdout();
}

std::string SessionTest::WaitRequest(const std::string& method, const std::string& contains) {
  std::string key = "\"method\":\"" + method + "\"";
  // Serves both the wait and the search, so the request that ended the wait matches again below.
  auto has = [&key, &contains](const std::string& text) {
    return text.find(key) != std::string::npos && text.find(contains) != std::string::npos;
  };
  if (!server_.WaitForText(has)) {
    return "";
  }
  auto received = server_.Received();
  auto it = std::find_if(received.rbegin(), received.rend(), has);
  return *it;
}

size_t SessionTest::CountRequests(const std::string& method) {
  std::string key = "\"method\":\"" + method + "\"";
  auto received = server_.Received();
  return std::count_if(received.begin(), received.end(),
                       [&key](const std::string& text) { return text.find(key) != std::string::npos; });
}

bool SessionTest::WaitCount(const std::string& method, size_t count) {
  // 2000 rounds of 5 ms make about 10 s.
  for (int i = 0; i < 2000; i++) {
    if (CountRequests(method) >= count) {
      return true;
    }
    usleep(5000);
  }
  return false;
}

int SessionTest::IdOf(const std::string& request) {
  auto pos = request.find("\"id\":");
  // Skips the five characters of the key; atoi then stops at the comma, so "id":12, gives 12.
  return pos == std::string::npos ? -1 : std::atoi(request.c_str() + pos + 5);
}

}  // namespace testing
}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
