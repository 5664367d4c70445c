#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/session_fixture.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {
namespace {

using testing::Logged;

class DebuggerDomainTest : public testing::SessionTest {
 protected:
  // enable: reply, scriptParsed, then the source reply.
  void Enable() {
    Run("enable");
    Pump(3);
  }
  std::string BreakAndRun(const std::string& line) {
    Run("break test.js " + line);
    Pump(1);
    Run("run");
    return Pump(2);
  }
  // A script of its own, loaded through the same events as the real ones.
  void LoadScript(int scriptId, const std::string& url, const std::string& source) {
    size_t before = CountRequests("Debugger.getScriptSource");
    Dispatch(R"({"method":"Debugger.scriptParsed","params":{"scriptId":")" + std::to_string(scriptId) +
             R"(","url":")" + url + R"("}})");
    ASSERT_TRUE(WaitCount("Debugger.getScriptSource", before + 1));
    int id = IdOf(WaitRequest("Debugger.getScriptSource"));
    auto reply = PtJson::CreateObject();
    auto result = PtJson::CreateObject();
    result->Add("scriptSource", source.c_str());
    reply->Add("id", id);
    reply->Add("result", result);
    Dispatch(reply->Stringify());
  }
  std::string PauseAt(int scriptId, int line) {
    return Dispatch(R"({"method":"Debugger.paused","params":{"callFrames":[{"callFrameId":"0","functionName":"f",)"
                    R"("url":"x.js","location":{"scriptId":")" +
                    std::to_string(scriptId) + R"(","lineNumber":)" + std::to_string(line) + "}}]}}");
  }
};

TEST_F(DebuggerDomainTest, BreakRunPauseAndDelete) {
  Enable();
  EXPECT_EQ(WaitRequest("Debugger.enable"), R"({"id":1,"method":"Debugger.enable","params":{}})");
  ErrCode result;
  EXPECT_EQ(Run("break test.js 5", &result), "exe success, cmd is break\n");
  EXPECT_EQ(result, ErrCode::ERR_OK);
  std::string request = WaitRequest("Debugger.setBreakpointByUrl");
  EXPECT_EQ(request, "{\"id\":" + std::to_string(IdOf(request)) +
                         R"(,"method":"Debugger.setBreakpointByUrl","params":{"columnNumber":0,"lineNumber":4,"url":"test.js"}})");
  Pump(1);
  EXPECT_EQ(Run("display"), "1: url:test.js lineNumber:5 columnNumber:0\nexe success, cmd is display\n");
  EXPECT_EQ(Run("b test.js 5", &result), "the breakpoint is exist\n");
  EXPECT_EQ(result, ErrCode::ERR_FAIL);

  Run("run");
  std::string run = WaitRequest("Runtime.runIfWaitingForDebugger");
  EXPECT_EQ(run, "{\"id\":" + std::to_string(IdOf(request) + 1) +
                     R"(,"method":"Runtime.runIfWaitingForDebugger","params":{}})");
  EXPECT_EQ(Pump(2), "5    var b = add(a, 1);\n>>> ");
  EXPECT_TRUE(session().GetWatchManager().GetDebugState());
  EXPECT_EQ(Run("showstack"),
            "\n1. <anonymous function>(), test.js: 4\n2. main(), test.js: 0\nexe success, cmd is showstack\n");
  EXPECT_EQ(Run("list 1 2"), "1    function add(x, y) {\n2      return x + y;\nexe success, cmd is list\n");

  Run("step-over");
  EXPECT_FALSE(WaitRequest("Debugger.stepOver").empty());
  EXPECT_EQ(Pump(3), "6    var obj = { name: \"mivo\", size: 3 };\n>>> ");
  Run("continue");
  WaitRequest("Debugger.resume");
  Pump(2);
  EXPECT_FALSE(session().GetWatchManager().GetDebugState());

  EXPECT_EQ(Run("delete 0"), "the breakpoint is not exist\n");
  EXPECT_EQ(Run("delete 2"), "the breakpoint is not exist\n");
  EXPECT_EQ(Run("delete 1"), "exe success, cmd is delete\n");
  EXPECT_FALSE(WaitRequest("Debugger.removeBreakpoint", R"("params":{"breakpointId":"id:4:0:test.js"})").empty());
  EXPECT_EQ(Run("display"), "exe success, cmd is display\n");
}

TEST_F(DebuggerDomainTest, RepliesGoToTheirDomainOnce) {
  Run("break a.js 10");
  int id = IdOf(WaitRequest("Debugger.setBreakpointByUrl"));
  EXPECT_FALSE(WaitRequest("Debugger.setBreakpointByUrl", R"("lineNumber":9)").empty());
  std::string reply = "{\"id\":" + std::to_string(id) + R"(,"result":{"breakpointId":"id:9:0:a.js"}})";
  Dispatch(reply);
  Dispatch(reply);  // the record is gone: dropped
  ASSERT_EQ(session().GetBreakPointManager().Getbreaklist().size(), 1u);
  EXPECT_EQ(Run("display"), "1: url:a.js lineNumber:10 columnNumber:0\nexe success, cmd is display\n");
  EXPECT_EQ(Run("break a.js 10"), "the breakpoint is exist\n");

  // Events are routed by the method; bad shapes are dropped.
  for (const char* method : {"Debugger.", ".paused", "Debuggerpaused"}) {
    Dispatch(std::string(R"({"method":")") + method + R"(","params":{"callFrames":[]}})");
  }
  EXPECT_FALSE(session().GetWatchManager().GetDebugState());
  Dispatch(R"({"method":"Debugger.paused","params":{"callFrames":[]}})");
  EXPECT_TRUE(session().GetWatchManager().GetDebugState());

  Run("success");
  int testId = IdOf(WaitRequest("Test.success"));
  Dispatch("{\"id\":" + std::to_string(testId) + R"(,"result":{"breakpointId":"id:1:0:t.js"}})");
  EXPECT_EQ(session().GetBreakPointManager().Getbreaklist().size(), 1u);
  EXPECT_EQ(session().GetDomainManager().GetDomainById(testId), "");

  logs_.Take();
  Dispatch("disconnect");
  EXPECT_TRUE(Logged(logs_.Take(), "json parse error"));
  Dispatch("[1,2]");
  EXPECT_TRUE(Logged(logs_.Take(), "json parse format error"));
}

// Each client keeps its own wording for refused messages and command names.
TEST_F(DebuggerDomainTest, RefusalsAndDispatchLogTheirClientsExactText) {
  DomainManager& domains = session().GetDomainManager();
  auto parse = [](const char* text) { return PtJson::Parse(text); };
  struct Case {
    std::function<void()> action;
    const char* logged;
  } cases[] = {
      {[&] { domains.DispatcherReply("disconnect"); }, "json parse error"},
      {[&] { domains.DispatcherReply("[1]"); }, "json parse format error"},
      {[&] { domains.GetDebuggerClient().RecvReply(nullptr); }, "lumodb: json parse error"},
      {[&] { domains.GetDebuggerClient().PausedReply(parse("[1]")); }, "lumodb: json parse format error"},
      {[&] { session().GetBreakPointManager().Createbreaklocation(parse("{}")); }, "lumodb: find result error"},
      {[&] { domains.GetRuntimeClient().RecvReply(parse("7")); }, "lumodb: json parse format error"},
      {[&] { domains.GetRuntimeClient().HandleHeapUsage(parse("{}")); }, "lumodb: find result error"},
      {[&] { domains.GetRuntimeClient().HandleGetProperties(parse(R"({"result":{}})"), 1); },
       "lumodb: find innerResult error"},
      {[&] { domains.GetHeapProfilerClient().RecvReply(nullptr); }, "json parse error"},
      {[&] { domains.GetHeapProfilerClient().RecvReply(parse(R"({"method":"HeapProfiler.x"})")); },
       "find params error"},
      {[&] { domains.GetProfilerClient().RecvProfilerResult(parse(R"({"result":{}})")); },
       "lumodb: the cmd is not cp-stop!"},
      {[&] { domains.GetDebuggerClient().DispatcherCmd("nope"); }, "unknown command: nope"},
      {[&] { domains.GetDebuggerClient().DispatcherCmd("backtrack"); }, "DebuggerClient DispatcherCmd cmd: backtrack"},
      {[&] { domains.GetRuntimeClient().DispatcherCmd("nope"); }, "Unknown commond: nope"},
      {[&] { domains.GetRuntimeClient().DispatcherCmd("heapusage"); },
       "RuntimeClient DispatcherCmd reqStr1: heapusage"},
      {[&] { domains.GetHeapProfilerClient().DispatcherCmd("nope", "/data/"); }, "unknown command: nope"},
      {[&] { domains.GetHeapProfilerClient().DispatcherCmd("heapprofiler-enable", "/data/"); },
       "DispatcherCmd reqStr1: heapprofiler-enable"},
      {[&] { domains.GetProfilerClient().DispatcherCmd("nope"); }, "Unknown commond: nope"},
      {[&] { domains.GetProfilerClient().DispatcherCmd("cpuprofile-enable"); }, "DispatcherCmd cmd: cpuprofile-enable"},
      {[&] { domains.GetTestClient().DispatcherCmd("nope"); }, "Unknown commond: nope"},
      {[&] { domains.GetTestClient().DispatcherCmd("fail"); }, "TestClient DispatcherCmd cmd: fail"},
  };
  for (const auto& c : cases) {
    logs_.Take();
    c.action();
    auto records = logs_.Take();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const auto& r) { return r.message == c.logged; }))
        << c.logged;
  }
  // The known names went out as requests.
  EXPECT_FALSE(WaitRequest("Runtime.getHeapUsage").empty());
  EXPECT_FALSE(WaitRequest("HeapProfiler.enable").empty());
  EXPECT_FALSE(WaitRequest("Profiler.enable").empty());
  EXPECT_FALSE(WaitRequest("Test.fail").empty());
}

TEST_F(DebuggerDomainTest, BreakpointIdsSplitAtTheFirstThreeColons) {
  struct Case {
    const char* id;
    bool kept;
    const char* url;
    const char* line;
  } cases[] = {
      {"id:9:0:file:///data/a.js", true, "file:///data/a.js", "9"},
      {"id:3:7:b.js", true, "b.js", "3"},
      {"id:9:0", false, "", ""},
      {"id:9:0:", false, "", ""},
      {"id::0:x.js", false, "", ""},
      {":1:2:c.js", true, "c.js", "1"},
  };
  BreakPointManager& manager = session().GetBreakPointManager();
  for (const auto& c : cases) {
    size_t before = manager.Getbreaklist().size();
    manager.Createbreaklocation(PtJson::Parse(std::string(R"({"result":{"breakpointId":")") + c.id + "\"}}"));
    auto list = manager.Getbreaklist();
    ASSERT_EQ(list.size(), before + (c.kept ? 1 : 0)) << c.id;
    if (c.kept) {
      EXPECT_EQ(list.back().url, c.url);
      EXPECT_EQ(list.back().lineNumber, c.line);
      EXPECT_EQ(list.back().breakpointId, c.id);
    }
  }
  logs_.Take();
  manager.Createbreaklocation(PtJson::Parse(R"({"result":{}})"));
  manager.Createbreaklocation(PtJson::Parse(R"({"result":{"breakpointId":5}})"));
  EXPECT_TRUE(Logged(logs_.Take(), "lumodb: find breakpointId error"));
}

TEST_F(DebuggerDomainTest, SourcesAndListRanges) {
  std::string source;
  for (int i = 1; i <= 30; i++) {
    source += "l" + std::to_string(i) + (i < 30 ? "\r\n" : "");
  }
  LoadScript(7, "long.js", source);
  LoadScript(8, "short.js", "s1\r\ns2\r\ns3");
  LoadScript(9, "lf.js", "a\nb\nc");
  // A second announcement keeps the first name and lines.
  LoadScript(7, "other.js", "x\r\ny");
  EXPECT_EQ(session().GetSourceManager().GetFileSource(9), std::vector<std::string>{"a\nb\nc"});
  EXPECT_EQ(session().GetSourceManager().GetFileSource(7).size(), 30u);

  ErrCode result;
  EXPECT_EQ(Run("list", &result), "Start debugging your code before using the list command\n");
  EXPECT_EQ(result, ErrCode::ERR_FAIL);
  EXPECT_EQ(PauseAt(7, 0), "1    l1\n>>> ");

  auto lines = [](int first, int last) {
    std::string text;
    for (int i = first; i <= last; i++) {
      text += std::to_string(i) + "    l" + std::to_string(i) + "\n";
    }
    return text;
  };
  const std::string ok = "exe success, cmd is list\n";
  const std::string outOfRange = "Line number out of range, this file has 30 lines\n";
  struct Case {
    std::string args;
    std::string printed;
  } cases[] = {
      {"", lines(1, 11)},       {"3", lines(1, 10)},        {"20", lines(15, 24)},      {"36", outOfRange},
      {"35", lines(30, 30)},    {"5 2", ""},                {"0 2", outOfRange},        {"2 4", lines(2, 4)},
      {"2 31", outOfRange},     {"0000000000012", lines(7, 16)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run("list " + c.args), c.printed + ok) << c.args;
  }
  EXPECT_EQ(Run("list x"), "list parameters is incorrect\n");
  EXPECT_EQ(Run("list 1 2 3"), "list parameters is incorrect\n");

  PauseAt(7, 12);
  EXPECT_EQ(Run("list"), lines(8, 17) + ok);
  EXPECT_EQ(PauseAt(8, 0), "1    s1\n>>> ");
  EXPECT_EQ(Run("list"), "1    s1\n2    s2\n3    s3\n" + ok);
  // A pause beyond what is stored prints only the prompt.
  EXPECT_EQ(PauseAt(9, 2), ">>> ");
  EXPECT_EQ(PauseAt(42, 2), "");
  EXPECT_EQ(Run("infosource 8"), "fileSource : \n1    s1\n2    s2\n3    s3\nexe success, cmd is infosource\n");
  EXPECT_NE(Run("infosource").find("scriptID : 7 fileName : long.js\n"), std::string::npos);
}

TEST_F(DebuggerDomainTest, MalformedPausesAreLoggedAndSurvived) {
  // One message at a time: the log's datagram queue is short.
  struct Case {
    const char* message;
    const char* logged;
  } cases[] = {
      {R"({"method":"Debugger.paused"})", "lumodb: find params error"},
      {R"({"method":"Debugger.paused","params":{}})", "lumodb: find callFrames error"},
      {R"({"method":"Debugger.paused","params":{"callFrames":{}}})", "lumodb: find callFrames error"},
      {R"({"method":"Debugger.paused","params":{"callFrames":[1,"x",{"callFrameId":"0"}]}})", "is malformed"},
      {R"({"method":"Debugger.paused","params":{"callFrames":[{"callFrameId":"0","location":{"scriptId":"0"}}]}})",
       "lumodb: get functionName error"},
      {R"({"method":"Debugger.scriptParsed","params":{"scriptId":1}})", "lumodb: find scriptId error"},
      {R"({"method":"Debugger.scriptParsed","params":{"scriptId":"1"}})", "lumodb: find fileName error"},
      {R"({"id":99999,"result":{"scriptSource":"x"}})", ""},
  };
  for (const auto& c : cases) {
    logs_.Take();
    Dispatch(c.message);
    auto records = logs_.Take();
    if (c.logged[0] != '\0') {
      EXPECT_TRUE(Logged(records, c.logged)) << c.message;
    }
  }
  EXPECT_EQ(Run("showstack"), "\nexe success, cmd is showstack\n");
}

}  // namespace
}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
