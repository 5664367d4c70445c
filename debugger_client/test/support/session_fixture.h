// Test session 0 connected to the debugger server stand-in on a fresh
// abstract name, without a message thread: Pump decodes and dispatches the
// server's messages on the test thread, so every step is deterministic.
#ifndef MIVO_LUMO_INSPECTOR_TEST_SESSION_FIXTURE_H
#define MIVO_LUMO_INSPECTOR_TEST_SESSION_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger_server/fake_debugger_server.h"
#include "lumo_inspector/cli_command.h"
#include "lumo_inspector/session.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {
namespace testing {

// A name no other test process uses.
std::string UniqueSocketName(const std::string& tag);
// A fresh temporary folder ending with "/".
std::string TempFolder();
bool Logged(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text);

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Session& session() { return *SessionManager::getInstance().GetSessionById(0); }
  // Runs one command line on session 0 and returns what it printed.
  std::string Run(const std::string& line, ErrCode* result = nullptr);
  // Decodes and dispatches count messages; returns what they printed.
  std::string Pump(int count);
  // Dispatches a message as if the server had sent it.
  std::string Dispatch(const std::string& message);
  // Waits for the server to have received a request of the method that
  // holds contains, and returns the latest such ("" after 10 s).
  std::string WaitRequest(const std::string& method, const std::string& contains = "");
  // The number of requests of the method received so far.
  size_t CountRequests(const std::string& method);
  // Waits until count requests of the method have arrived.
  bool WaitCount(const std::string& method, size_t count);
  static int IdOf(const std::string& request);

  MIVO::testing::LogCapture logs_;
  DebuggerServer::FakeDebuggerServer server_;
  std::string name_;
};

}  // namespace testing
}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO

#endif  // MIVO_LUMO_INSPECTOR_TEST_SESSION_FIXTURE_H
