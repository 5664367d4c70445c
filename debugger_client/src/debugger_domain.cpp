#include "lumo_inspector/debugger_domain.h"

#include <climits>
#include <cstdlib>
#include <iostream>

#include "domain_support.h"
#include "log.h"
#include "lumo_inspector/session.h"
#include "lumo_inspector/utils.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

using qolma::ecmascript::tooling::Result;

namespace {
constexpr char DEBUGGER_DOMAIN[] = "Debugger";
// "id:LINE:COLUMN:URL"; the url may hold ':' itself.
constexpr size_t BREAKPOINT_ID_PIECES = 4;
constexpr int LIST_CONTEXT_BEFORE = 5;
constexpr int LIST_FIRST_WINDOW = 10;
constexpr int LIST_CONTEXT_AFTER = 4;
constexpr int LIST_ARG_BEFORE = 6;
}  // namespace

// ---- DebuggerClient ----

bool DebuggerClient::DispatcherCmd(const std::string& cmd) {
  static const NamedCommand<DebuggerClient> table[] = {
      {"break", &DebuggerClient::BreakCommand},
      {"backtrack", &DebuggerClient::BacktrackCommand},
      {"continue", &DebuggerClient::ResumeCommand},
      {"delete", &DebuggerClient::DeleteCommand},
      {"jump", &DebuggerClient::JumpCommand},
      {"disable", &DebuggerClient::DisableCommand},
      {"display", &DebuggerClient::DisplayCommand},
      {"enable", &DebuggerClient::EnableCommand},
      {"finish", &DebuggerClient::FinishCommand},
      {"frame", &DebuggerClient::FrameCommand},
      {"ignore", &DebuggerClient::IgnoreCommand},
      {"infobreakpoints", &DebuggerClient::InfobreakpointsCommand},
      {"infosource", &DebuggerClient::InfosourceCommand},
      {"list", &DebuggerClient::ListCommand},
      {"next", &DebuggerClient::NextCommand},
      {"ptype", &DebuggerClient::PtypeCommand},
      {"run", &DebuggerClient::RunCommand},
      {"setvar", &DebuggerClient::SetvarCommand},
      {"step", &DebuggerClient::StepCommand},
      {"undisplay", &DebuggerClient::UndisplayCommand},
      {"watch", &DebuggerClient::WatchCommand},
      {"resume", &DebuggerClient::ResumeCommand},
      {"step-into", &DebuggerClient::StepIntoCommand},
      {"step-out", &DebuggerClient::StepOutCommand},
      {"step-over", &DebuggerClient::StepOverCommand},
  };
  return RunNamedCommand(*this, table, cmd, "DebuggerClient DispatcherCmd cmd: %{public}s",
                         "unknown command: %{public}s");
}

void DebuggerClient::AddBreakPointInfo(const std::string& url, int lineNumber, int columnNumber) {
  breakPointInfoList_.push_back({lineNumber - 1, columnNumber, url});
}

int DebuggerClient::SendSimple(const char* method) {
  SendToSession(sessionId_, method, PtJson::CreateObject(), DEBUGGER_DOMAIN);
  return 0;
}

int DebuggerClient::BreakCommand() {
  if (breakPointInfoList_.empty()) {
    return 0;
  }
  const BreakPointInfo& info = breakPointInfoList_.back();
  auto params = PtJson::CreateObject();
  params->Add("columnNumber", info.columnNumber);
  params->Add("lineNumber", info.lineNumber);
  params->Add("url", info.url.c_str());
  SendToSession(sessionId_, "Debugger.setBreakpointByUrl", params, DEBUGGER_DOMAIN);
  return 0;
}

int DebuggerClient::DeleteCommand() {
  if (breakPointInfoList_.empty()) {
    return 0;
  }
  auto params = PtJson::CreateObject();
  params->Add("breakpointId", breakPointInfoList_.back().url.c_str());
  SendToSession(sessionId_, "Debugger.removeBreakpoint", params, DEBUGGER_DOMAIN);
  return 0;
}

int DebuggerClient::ResumeCommand() { return SendSimple("Debugger.resume"); }
int DebuggerClient::DisableCommand() { return SendSimple("Debugger.disable"); }
int DebuggerClient::EnableCommand() { return SendSimple("Debugger.enable"); }
int DebuggerClient::StepIntoCommand() { return SendSimple("Debugger.stepInto"); }
int DebuggerClient::StepOutCommand() { return SendSimple("Debugger.stepOut"); }
int DebuggerClient::StepOverCommand() { return SendSimple("Debugger.stepOver"); }

void DebuggerClient::RecvReply(std::unique_ptr<PtJson> json) {
  if (!IsJsonObject(json)) {
    return;
  }
  Session* session = SessionManager::getInstance().GetSessionById(sessionId_);
  if (session == nullptr) {
    return;
  }
  std::string method;
  if (json->GetString("method", &method) != Result::SUCCESS) {
    LOGE("lumodb: find method error");
  }
  auto pos = method.find('.');
  std::string event = pos == std::string::npos ? method : method.substr(pos + 1);
  if (event == "scriptParsed") {
    session->GetSourceManager().EnableReply(std::move(json));
  } else if (event == "resumed") {
    session->GetWatchManager().DebugFalseState();
  } else if (event == "paused") {
    PausedReply(std::move(json));
  } else {
    LOGI("lumodb: Debugger reply is: %{public}s", json->Stringify().c_str());
    handleResponse(std::move(json));
  }
}

void DebuggerClient::PausedReply(const std::unique_ptr<PtJson> json) {
  if (!IsJsonObject(json)) {
    return;
  }
  Session* session = SessionManager::getInstance().GetSessionById(sessionId_);
  if (session == nullptr) {
    return;
  }
  std::unique_ptr<PtJson> params = FindObject(*json, "params", "lumodb: find params error");
  if (params == nullptr) {
    return;
  }
  std::unique_ptr<PtJson> callFrames = FindArray(*params, "callFrames", "lumodb: find callFrames error");
  if (callFrames == nullptr) {
    return;
  }
  std::map<int32_t, std::unique_ptr<CallFrame>> frames;
  for (int i = 0; i < callFrames->GetSize(); i++) {
    std::unique_ptr<PtJson> element = callFrames->Get(i);
    std::unique_ptr<CallFrame> frame = element == nullptr ? nullptr : CallFrame::Create(*element);
    if (frame == nullptr) {
      LOGE("lumodb: call frame %{public}d is malformed", i);
      continue;
    }
    frames.emplace(i + 1, std::move(frame));
  }
  StackManager& stackManager = session->GetStackManager();
  stackManager.ClearCallFrame();
  stackManager.SetCallFrames(std::move(frames));
  std::unique_ptr<PtJson> topFrame = callFrames->Get(0);
  if (topFrame == nullptr) {
    // A pause without frames has no position and nothing to evaluate in.
    LOGE("lumodb: paused without call frames");
    session->GetWatchManager().DebugTrueState();
    return;
  }
  session->GetSourceManager().GetDebugSources(topFrame);
  session->GetWatchManager().RequestWatchInfo(topFrame);
  session->GetWatchManager().DebugTrueState();
}

void DebuggerClient::handleResponse(std::unique_ptr<PtJson> json) {
  Session* session = SessionManager::getInstance().GetSessionById(sessionId_);
  if (session == nullptr) {
    return;
  }
  std::unique_ptr<PtJson> result = FindObject(*json, "result", "lumodb: find result error");
  if (result == nullptr) {
    return;
  }
  int id = 0;
  std::string source;
  if (json->GetInt("id", &id) == Result::SUCCESS && result->GetString("scriptSource", &source) == Result::SUCCESS) {
    session->GetSourceManager().SetFileSource(id, source);
    return;
  }
  std::string breakpointId;
  if (result->GetString("breakpointId", &breakpointId) != Result::SUCCESS) {
    session->GetWatchManager().HandleWatchResult(json, id);
    return;
  }
  session->GetBreakPointManager().Createbreaklocation(std::move(json));
}

// ---- BreakPointManager ----

void BreakPointManager::Createbreaklocation(const std::unique_ptr<PtJson> json) {
  if (!IsJsonObject(json)) {
    return;
  }
  std::unique_ptr<PtJson> result = FindObject(*json, "result", "lumodb: find result error");
  if (result == nullptr) {
    return;
  }
  std::string breakpointId;
  if (result->GetString("breakpointId", &breakpointId) != Result::SUCCESS) {
    LOGE("lumodb: find breakpointId error");
    return;
  }
  // Split at the first three ':' only, so a url such as "file:///a.js"
  // stays whole.
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  while (pieces.size() + 1 < BREAKPOINT_ID_PIECES) {
    auto colon = breakpointId.find(':', start);
    if (colon == std::string::npos) {
      break;
    }
    pieces.push_back(breakpointId.substr(start, colon - start));
    start = colon + 1;
  }
  pieces.push_back(breakpointId.substr(start));
  if (pieces.size() < BREAKPOINT_ID_PIECES || pieces[1].empty() || pieces[3].empty()) {
    LOGE("lumodb: breakpointId %{public}s is malformed", breakpointId.c_str());
    return;
  }
  breaklist_.push_back({breakpointId, pieces[3], pieces[1], pieces[2]});
}

void BreakPointManager::Show() const {
  int index = 1;
  for (const auto& location : breaklist_) {
    std::cout << index << ":" << " url:" << location.url << " lineNumber:" << (atoi(location.lineNumber.c_str()) + 1)
              << " columnNumber:" << location.columnNumber << std::endl;
    index++;
  }
}

void BreakPointManager::Deletebreaklist(unsigned int num) {
  if (num == 0 || num > breaklist_.size()) {
    return;
  }
  breaklist_.erase(breaklist_.begin() + (num - 1));
}

// ---- StackManager ----

void StackManager::SetCallFrames(std::map<int32_t, std::unique_ptr<CallFrame>> callFrames) {
  for (auto& entry : callFrames) {
    callFrames_[entry.first] = std::move(entry.second);
  }
}

void StackManager::ShowCallFrames() {
  std::cout << std::endl;
  for (auto& [index, frame] : callFrames_) {
    if (frame->GetFunctionName().empty()) {
      frame->SetFunctionName("<anonymous function>");
    }
    std::cout << index << ". " << frame->GetFunctionName() << "(), " << frame->GetUrl() << ": "
              << frame->GetLocation()->GetLine() << std::endl;
  }
}

std::map<int32_t, std::map<int32_t, std::string>> StackManager::GetScopeChainInfo() const {
  std::map<int32_t, std::map<int32_t, std::string>> result;
  for (const auto& [index, frame] : callFrames_) {
    (void)index;
    for (const auto& scope : *frame->GetScopeChain()) {
      const auto* object = scope->GetObject();
      int32_t objectId = object != nullptr && object->HasObjectId() ? object->GetObjectId() : 0;
      result[frame->GetCallFrameId()][objectId] = scope->GetType();
    }
  }
  return result;
}

void StackManager::PrintScopeChainInfo(const std::map<int32_t, std::map<int32_t, std::string>>& scopeInfos) const {
  for (const auto& [callFrameId, scopes] : scopeInfos) {
    std::cout << "CallFrame ID: " << callFrameId << std::endl;
    for (const auto& [objectId, type] : scopes) {
      std::cout << "  Object ID: " << objectId << ", Type: " << type << std::endl;
    }
    std::cout << "-----------------------" << std::endl;
  }
}

// ---- SourceManager ----

void SourceManager::SendRequeSource(int scriptId) {
  Session* session = SessionManager::getInstance().GetSessionById(sessionId_);
  if (session == nullptr) {
    return;
  }
  uint32_t id = session->GetMessageId();
  scriptIdMap_[static_cast<int>(id)] = scriptId;
  auto params = PtJson::CreateObject();
  params->Add("scriptId", std::to_string(scriptId));
  SendRequest(*session, id, "Debugger.getScriptSource", params, DEBUGGER_DOMAIN);
}

void SourceManager::EnableReply(const std::unique_ptr<PtJson> json) {
  if (!IsJsonObject(json)) {
    return;
  }
  std::unique_ptr<PtJson> params = FindObject(*json, "params", "lumodb: find params error");
  if (params == nullptr) {
    return;
  }
  std::string scriptIdText;
  if (params->GetString("scriptId", &scriptIdText) != Result::SUCCESS) {
    LOGE("lumodb: find scriptId error");
    return;
  }
  std::string fileName;
  if (params->GetString("url", &fileName) != Result::SUCCESS) {
    LOGE("lumodb: find fileName error");
    return;
  }
  int scriptId = atoi(scriptIdText.c_str());
  SetFileName(scriptId, fileName);
  SendRequeSource(scriptId);
}

void SourceManager::SetFileName(int scriptId, const std::string& fileName) {
  fileSource_.emplace(scriptId, std::make_pair(fileName, std::vector<std::string>()));
}

void SourceManager::GetFileName() const {
  for (const auto& [scriptId, entry] : fileSource_) {
    std::cout << "scriptID : " << scriptId << " fileName : " << entry.first << std::endl;
  }
}

void SourceManager::SetFileSource(int scriptSourceId, const std::string& fileSource) {
  auto request = scriptIdMap_.find(scriptSourceId);
  if (request == scriptIdMap_.end()) {
    return;
  }
  auto script = fileSource_.find(request->second);
  if (script == fileSource_.end() || !script->second.second.empty()) {
    return;
  }
  std::vector<std::string>& lines = script->second.second;
  std::string::size_type start = 0;
  while (true) {
    auto end = fileSource.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(fileSource.substr(start));
      break;
    }
    lines.push_back(fileSource.substr(start, end - start));
    start = end + 2;
  }
}

std::vector<std::string> SourceManager::GetFileSource(int scriptId) const {
  auto script = fileSource_.find(scriptId);
  if (script == fileSource_.end()) {
    return {};
  }
  std::cout << "fileSource : " << std::endl;
  int lineNumber = 1;
  for (const auto& line : script->second.second) {
    std::cout << lineNumber << "    " << line << std::endl;
    lineNumber++;
  }
  return script->second.second;
}

void SourceManager::GetDebugSources(const std::unique_ptr<PtJson>& json) {
  if (json == nullptr) {
    return;
  }
  std::string functionName;
  if (json->GetString("functionName", &functionName) != Result::SUCCESS) {
    LOGE("lumodb: get functionName error");
    return;
  }
  std::unique_ptr<PtJson> location;
  if (json->GetObject("location", &location) != Result::SUCCESS) {
    LOGE("lumodb: get location error");
    return;
  }
  std::string scriptIdText;
  if (location->GetString("scriptId", &scriptIdText) != Result::SUCCESS) {
    LOGE("lumodb: get scriptId error");
    return;
  }
  scriptId_ = atoi(scriptIdText.c_str());
  int lineNumber = 0;
  if (location->GetInt("lineNumber", &lineNumber) != Result::SUCCESS) {
    LOGE("lumodb: get lineNumber error");
    return;
  }
  debugLineNum_ = lineNumber;
  LOGE("lumodb: callFrames : funcName %{public}s, scriptid %{public}s, lineNum %{public}d", functionName.c_str(),
       scriptIdText.c_str(), debugLineNum_);
  auto script = fileSource_.find(scriptId_);
  if (script == fileSource_.end()) {
    return;
  }
  const std::vector<std::string>& lines = script->second.second;
  if (debugLineNum_ < 0 || static_cast<size_t>(debugLineNum_) >= lines.size()) {
    // The source we hold does not reach that far: only the prompt.
    LOGE("lumodb: pause line %{public}d is beyond the %{public}d stored lines", debugLineNum_, static_cast<int>(lines.size()));
  } else {
    std::cout << (debugLineNum_ + 1) << "    " << lines[debugLineNum_] << std::endl;
  }
  std::cout << ">>> ";
  std::cout.flush();
}

const std::vector<std::string>* SourceManager::CurrentLines() const {
  auto script = fileSource_.find(scriptId_);
  if (script == fileSource_.end()) {
    LOGE("lumodb: get file source error");
    return nullptr;
  }
  return &script->second.second;
}

void SourceManager::ListSourceCodeWithParameters(int startLine, int endLine) const {
  const std::vector<std::string>* lines = CurrentLines();
  if (lines == nullptr) {
    return;
  }
  long count = static_cast<long>(lines->size());
  auto print = [lines](long index) { std::cout << (index + 1) << "    " << (*lines)[index] << std::endl; };
  if (endLine == INT_MAX) {
    long a = startLine;
    if (a < 0 || a >= count + LIST_ARG_BEFORE) {
      std::cout << "Line number out of range, this file has " << count << " lines" << std::endl;
      return;
    }
    long first = a < LIST_ARG_BEFORE ? 0 : a - LIST_ARG_BEFORE;
    long last = std::min<long>(a < LIST_ARG_BEFORE ? LIST_FIRST_WINDOW : a + LIST_CONTEXT_AFTER, count);
    for (long i = first; i < last; i++) {
      print(i);
    }
    return;
  }
  long a = startLine;
  long b = endLine;
  if (a >= 1 && a <= count && b <= count) {
    for (long i = a; i <= b; i++) {
      print(i - 1);
    }
    return;
  }
  std::cout << "Line number out of range, this file has " << count << " lines" << std::endl;
}

void SourceManager::ListSource(int startLine, int endLine) const {
  if (startLine != INT_MAX) {
    ListSourceCodeWithParameters(startLine, endLine);
    return;
  }
  if (endLine != INT_MAX) {
    return;
  }
  const std::vector<std::string>* lines = CurrentLines();
  if (lines == nullptr) {
    return;
  }
  long count = static_cast<long>(lines->size());
  long f = debugLineNum_;
  long first = std::max<long>(f - LIST_CONTEXT_BEFORE, 0);
  long last = std::min<long>(f < LIST_CONTEXT_BEFORE ? LIST_FIRST_WINDOW : f + LIST_CONTEXT_AFTER, count - 1);
  for (long i = first; i <= last; i++) {
    std::cout << (i + 1) << "    " << (*lines)[i] << std::endl;
  }
}

void SourceManager::GetListSource(const std::string& startLine, const std::string& endLine) const {
  auto toInt = [](const std::string& text) {
    if (text.empty()) {
      return INT_MAX;
    }
    // The command checked the digits; stoi still throws past INT_MAX.
    try {
      return std::stoi(text);
    } catch (...) {
      return INT_MAX - 1;
    }
  };
  ListSource(toInt(startLine), toInt(endLine));
}

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
