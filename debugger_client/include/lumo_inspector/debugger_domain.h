// The "Debugger" domain of a session: the client that sends breakpoint,
// stepping and enable requests, and the managers of confirmed breakpoints,
// the call frames of the last pause and the loaded scripts.
#ifndef MIVO_LUMO_INSPECTOR_DEBUGGER_DOMAIN_H
#define MIVO_LUMO_INSPECTOR_DEBUGGER_DOMAIN_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tooling/pt_json.h"
#include "tooling/pt_types.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

using qolma::ecmascript::tooling::CallFrame;
using qolma::ecmascript::tooling::PtJson;

struct BreakPointInfo {
  int lineNumber;  // 0-based
  int columnNumber;
  std::string url;
};

// Commands whose inline body is just return 0 send nothing to the server, so a 0 from them says
// only that the name was accepted.
class DebuggerClient {
 public:
  explicit DebuggerClient(uint32_t sessionId) : sessionId_(sessionId) {}

  // Runs a known command (true) or logs the unknown name (false).
  bool DispatcherCmd(const std::string& cmd);
  // Queues the breakpoint for "break"/"delete"; line is 1-based.
  void AddBreakPointInfo(const std::string& url, int lineNumber, int columnNumber = 0);

  int BreakCommand();
  int BacktrackCommand() { return 0; }
  int ResumeCommand();
  int DeleteCommand();
  int DisableCommand();
  int DisplayCommand() { return 0; }
  int EnableCommand();
  int FinishCommand() { return 0; }
  int FrameCommand() { return 0; }
  int IgnoreCommand() { return 0; }
  int InfobreakpointsCommand() { return 0; }
  int InfosourceCommand() { return 0; }
  int JumpCommand() { return 0; }
  int ListCommand() { return 0; }
  int NextCommand() { return 0; }
  int PtypeCommand() { return 0; }
  int RunCommand() { return 0; }
  int SetvarCommand() { return 0; }
  int StepCommand() { return 0; }
  int StepIntoCommand();
  int StepOutCommand();
  int StepOverCommand();
  int UndisplayCommand() { return 0; }
  int WatchCommand() { return 0; }

  // The reply handlers take the JSON by value, so the caller has to move it in and holds an empty
  // pointer afterwards.
  void RecvReply(std::unique_ptr<PtJson> json);
  void PausedReply(const std::unique_ptr<PtJson> json);
  void handleResponse(std::unique_ptr<PtJson> json);

 private:
  int SendSimple(const char* method);

  // Filled by AddBreakPointInfo ahead of the command that uses it, so a breakpoint must be queued
  // before BreakCommand or DeleteCommand runs.
  std::vector<BreakPointInfo> breakPointInfoList_;
  uint32_t sessionId_;
};

// A breakpoint the server has confirmed. The numbers stay text, as they arrive within the
// confirmation string, and need converting before any arithmetic.
struct Breaklocation {
  std::string breakpointId;
  std::string url;
  std::string lineNumber;
  std::string columnNumber;
};

class BreakPointManager {
 public:
  explicit BreakPointManager(uint32_t sessionId) : sessionId_(sessionId) {}
  // Stores the breakpoint of a confirmation "id:LINE:COL:URL".
  void Createbreaklocation(const std::unique_ptr<PtJson> json);
  void Show() const;
  // 1-based; out-of-range numbers are ignored.
  void Deletebreaklist(unsigned int num);
  // Returns a copy, which later additions and deletions do not touch. Element 0 here is number 1
  // for Deletebreaklist.
  std::vector<Breaklocation> Getbreaklist() const { return breaklist_; }

 private:
  uint32_t sessionId_;
  std::vector<Breaklocation> breaklist_;
};

class StackManager {
 public:
  explicit StackManager(uint32_t sessionId) : sessionId_(sessionId) {}
  // The map owns its frames and cannot be copied, so the caller must move it in and gives up the
  // frames.
  void SetCallFrames(std::map<int32_t, std::unique_ptr<CallFrame>> callFrames);
  void ShowCallFrames();
  // call frame id -> (scope object id, 0 when absent) -> scope type.
  std::map<int32_t, std::map<int32_t, std::string>> GetScopeChainInfo() const;
  // Destroys the frames themselves, so no pointer to a CallFrame taken from this map may be used
  // afterwards.
  void ClearCallFrame() { callFrames_.clear(); }
  void PrintScopeChainInfo(const std::map<int32_t, std::map<int32_t, std::string>>& scopeInfos) const;

 private:
  uint32_t sessionId_;
  // Ordered by call frame id, so walking it visits the frames in ascending id order.
  std::map<int32_t, std::unique_ptr<CallFrame>> callFrames_;
};

class SourceManager {
 public:
  explicit SourceManager(uint32_t sessionId) : sessionId_(sessionId) {}
  void SendRequeSource(int scriptId);
  void EnableReply(const std::unique_ptr<PtJson> json);
  void SetFileName(int scriptId, const std::string& fileName);
  void GetFileName() const;
  void SetFileSource(int scriptSourceId, const std::string& fileSource);
  // Returns a copy of the script's lines, which stays valid when the stored source changes.
  std::vector<std::string> GetFileSource(int scriptId) const;
  void GetDebugSources(const std::unique_ptr<PtJson>& json);
  void ListSourceCodeWithParameters(int startLine, int endLine) const;
  void ListSource(int startLine, int endLine) const;
  void GetListSource(const std::string& startLine, const std::string& endLine) const;

  // Starts at 0, which is also a usable script id, so 0 alone does not show that a script has been
  // selected.
  int GetCurrentScriptId() const { return scriptId_; }
  int GetCurrentLine() const { return debugLineNum_; }

 private:
  // Hands out a pointer instead of copying the lines, so the result must not be kept across a
  // change to the stored sources.
  const std::vector<std::string>* CurrentLines() const;

  uint32_t sessionId_;
  int scriptId_ = 0;
  int debugLineNum_ = 0;
  std::unordered_map<int, int> scriptIdMap_;
  // Script id to file name and source lines. The two halves are set by separate calls, SetFileName
  // and SetFileSource, so an entry can have its name while its lines are still empty.
  std::unordered_map<int, std::pair<std::string, std::vector<std::string>>> fileSource_;
};

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO

#endif  // MIVO_LUMO_INSPECTOR_DEBUGGER_DOMAIN_H
