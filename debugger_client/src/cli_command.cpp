/*
 * Maps a command word and its arguments onto calls to the clients and managers of one session, and
 * prints the outcome to standard output. The COMMANDS table feeds the lookup map, the completion
 * list and the help text alike. ExecCommand rebuilds the map, then OnCommand runs the handler
 * whose full name or alias equals cmd_. A handler receives the full name even when the alias was
 * typed, so comparisons inside handlers use full names. Handlers that need a session look it up by
 * sessionId_, check argList_, store details through setters and then dispatch by name.
 */
#include "lumo_inspector/cli_command.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "log.h"
#include "lumo_inspector/session.h"
#include "lumo_inspector/utils.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {
namespace {

using Handler = ErrCode (CliCommand::*)(const std::string&);

// One row of the command table. A command without a short form repeats its name as the alias. Name
// and alias together are the key in the lookup map, so two rows with the same pair would overwrite
// each other there, and a word shared by two rows would reach just the first one found.
struct CommandEntry {
  const char* name;
  const char* alias;
  const char* entry;
  const char* help;
  Handler handler;  // null for help, which takes no argument
};

// Table order is the order of the completion list and the help text.
const CommandEntry COMMANDS[] = {
    {"allocationtrack", "at", "allocationtrack(at)", "allocation-track-start with options", &CliCommand::HeapProfilerCommand},
    {"allocationtrack-stop", "at-stop", "allocationtrack-stop(at-stop)", "allocation-track-stop", &CliCommand::HeapProfilerCommand},
    {"heapdump", "hd", "heapdump(hd)", "heapdump with options", &CliCommand::HeapProfilerCommand},
    {"heapprofiler-enable", "hp-enable", "heapprofiler-enable(hp-enable)", "heapdump enable", &CliCommand::HeapProfilerCommand},
    {"heapprofiler-disable", "hp-disable", "heapprofiler-disable(hp-disable)", "heapdump disable", &CliCommand::HeapProfilerCommand},
    {"sampling", "sampling", "sampling(sampling)", "heapprofiler sampling", &CliCommand::HeapProfilerCommand},
    {"sampling-stop", "sampling-stop", "sampling-stop(sampling-stop)", "heapprofiler sampling stop", &CliCommand::HeapProfilerCommand},
    {"collectgarbage", "gc", "collectgarbage(gc)", "heapprofiler collectgarbage", &CliCommand::HeapProfilerCommand},
    {"cpuprofile", "cp", "cpuprofile(cp)", "cpuprofile start", &CliCommand::CpuProfileCommand},
    {"cpuprofile-stop", "cp-stop", "cpuprofile-stop(cp-stop)", "cpuprofile stop", &CliCommand::CpuProfileCommand},
    {"cpuprofile-enable", "cp-enable", "cpuprofile-enable(cp-enable)", "cpuprofile enable", &CliCommand::CpuProfileCommand},
    {"cpuprofile-disable", "cp-disable", "cpuprofile-disable(cp-disable)", "cpuprofile disable", &CliCommand::CpuProfileCommand},
    {"cpuprofile-show", "cp-show", "cpuprofile-show(cp-show)", "cpuprofile show", &CliCommand::CpuProfileCommand},
    {"cpuprofile-setSamplingInterval", "cp-ssi", "cpuprofile-setSamplingInterval(cp-ssi)", "cpuprofile setSamplingInterval", &CliCommand::CpuProfileCommand},
    {"runtime-enable", "rt-enable", "runtime-enable(rt-enable)", "runtime enable", &CliCommand::RuntimeCommand},
    {"heapusage", "hu", "heapusage(hu)", "runtime getHeapUsage", &CliCommand::RuntimeCommand},
    {"break", "b", "break(b)", "break with options", &CliCommand::BreakCommand},
    {"backtrack", "bt", "backtrack(bt)", "backtrace", &CliCommand::DebuggerCommand},
    {"continue", "c", "continue(c)", "continue", &CliCommand::DebuggerCommand},
    {"delete", "d", "delete(d)", "delete with options", &CliCommand::DeleteCommand},
    {"disable", "disable", "disable", "disable", &CliCommand::DebuggerCommand},
    {"display", "display", "display", "display", &CliCommand::DisplayCommand},
    {"enable", "enable", "enable", "debugger enable", &CliCommand::DebuggerCommand},
    {"finish", "fin", "finish(fin)", "finish", &CliCommand::DebuggerCommand},
    {"frame", "f", "frame(f)", "frame", &CliCommand::DebuggerCommand},
    {"help", "h", "help(h)", "list available commands", nullptr},
    {"ignore", "ig", "ignore(ig)", "ignore", &CliCommand::DebuggerCommand},
    {"infobreakpoints", "infob", "infobreakpoints(infob)", "info-breakpoints", &CliCommand::DebuggerCommand},
    {"infosource", "infos", "infosource(infos)", "info-source", &CliCommand::InfosourceCommand},
    {"jump", "j", "jump(j)", "jump", &CliCommand::DebuggerCommand},
    {"list", "l", "list(l)", "list", &CliCommand::ListCommand},
    {"next", "n", "next(n)", "next", &CliCommand::DebuggerCommand},
    {"print", "p", "print(p)", "print with options", &CliCommand::PrintCommand},
    {"ptype", "ptype", "ptype", "ptype", &CliCommand::DebuggerCommand},
    {"run", "r", "run(r)", "run", &CliCommand::RuntimeCommand},
    {"setvar", "sv", "setvar(sv)", "set value with options", &CliCommand::DebuggerCommand},
    {"step", "s", "step(s)", "step", &CliCommand::DebuggerCommand},
    {"undisplay", "undisplay", "undisplay", "undisplay", &CliCommand::DebuggerCommand},
    {"watch", "wa", "watch(wa)", "watch", &CliCommand::WatchCommand},
    {"resume", "resume", "resume", "resume", &CliCommand::DebuggerCommand},
    {"showstack", "ss", "showstack(ss)", "showstack", &CliCommand::ShowstackCommand},
    {"step-into", "si", "step-into(si)", "step-into", &CliCommand::StepCommand},
    {"step-out", "so", "step-out(so)", "step-out", &CliCommand::StepCommand},
    {"step-over", "sov", "step-over(sov)", "step-over", &CliCommand::StepCommand},
    {"runtime-disable", "rt-disable", "runtime-disable", "rt-disable", &CliCommand::RuntimeCommand},
    {"session-new", "session-new", "session-new", "add new session", &CliCommand::SessionAddCommand},
    {"session-remove", "session-remove", "session-remove", "del a session", &CliCommand::SessionDelCommand},
    {"session-list", "session-list", "session-list", "list all sessions", &CliCommand::SessionListCommand},
    {"session", "session", "session", "switch session", &CliCommand::SessionSwitchCommand},
    {"success", "success", "success", "test success", &CliCommand::TestCommand},
    {"fail", "fail", "fail", "test fail", &CliCommand::TestCommand},
};

// Counted from the start of the line, so it includes the two leading spaces. The longest entry,
// cpuprofile-setSamplingInterval(cp-ssi), fills 40 columns and still gets 8 spaces of padding.
constexpr size_t HELP_DESCRIPTION_COLUMN = 48;

void AppendHelpLine(std::string& text, const std::string& entry, const std::string& help) {
  std::string line = "  " + entry;
  // The subtraction is unsigned and would wrap to a huge count for a line longer than the column,
  // so such a line gets no padding. For "break(b)" the line is 10 characters long and 38 spaces
  // follow.
  if (line.size() < HELP_DESCRIPTION_COLUMN) {
    line.append(HELP_DESCRIPTION_COLUMN - line.size(), ' ');
  }
  text += line + help + "\n";
}

std::string BuildHelpMsg() {
  std::string text = "usage: <command> <options>\n These are common commands list:\n";
  for (const auto& command : COMMANDS) {
    std::string name = command.name;
    // quit and forall have no row in the table, so OnCommand does not find them; they exist here
    // as help lines only. Their places hang on the names run and success: renaming either row
    // would drop its extra line from the help.
    if (name == "run") {
      AppendHelpLine(text, "quit(q)", "quit");
    } else if (name == "success") {
      AppendHelpLine(text, "forall", "command for all sessions");
    }
    AppendHelpLine(text, command.entry, command.help);
  }
  return text;
}

std::vector<std::string> BuildCmdList() {
  std::vector<std::string> list;
  for (const auto& command : COMMANDS) {
    // showstack still runs by name or alias but is never offered as a completion. Typing "show"
    // therefore matches nothing in this list and brings up the full help text.
    if (std::string(command.name) != "showstack") {
      list.push_back(command.name);
    }
  }
  return list;
}

// Built when the library loads.
const std::vector<std::string> g_cmdList = BuildCmdList();
// Reads COMMANDS during start-up. That works because globals of one source file are initialised in
// the order they are defined, so the table has to stay above this line.
const std::string g_helpMsg = BuildHelpMsg();

// Null for an empty slot or an id out of range, so callers test the result before using it. The
// session stays owned by the SessionManager.
Session* SessionOf(uint32_t sessionId) { return SessionManager::getInstance().GetSessionById(sessionId); }

// "<cmd> parameters is incorrect": the arguments do not fit the command.
ErrCode Incorrect(CliCommand& command, const std::string& cmd) {
  // Returns the failure code as well as printing, so that a handler can end with a single return
  // statement.
  command.OutputCommand(cmd, false);
  return ErrCode::ERR_FAIL;
}

// "exe success, cmd is <cmd>"; the result still tells whether the client
// knew the command.
ErrCode Succeeded(CliCommand& command, const std::string& cmd, bool known = true) {
  command.OutputCommand(cmd, true);
  return known ? ErrCode::ERR_OK : ErrCode::ERR_FAIL;
}

// The session of a command that takes no arguments; null once the command
// has failed.
Session* BareCommandSession(CliCommand& command, const std::string& cmd, uint32_t sessionId,
                            const std::vector<std::string>& args) {
  Session* session = SessionOf(sessionId);
  // A null session is passed on without a message; the "parameters is incorrect" line is kept for
  // arguments that should not be there.
  if (session != nullptr && !args.empty()) {
    Incorrect(command, cmd);
    return nullptr;
  }
  return session;
}

// Runtime commands report success only once the client took them, and
// point the next print at the root object again.
ErrCode DispatchRuntime(CliCommand& command, RuntimeClient& client, const std::string& cmd) {
  if (!client.DispatcherCmd(cmd)) {
    return ErrCode::ERR_FAIL;
  }
  // Has to follow the dispatch. PrintCommand stores the chosen object id before it calls here, and
  // resetting it first would make a print with an index show the root instead.
  client.SetObjectId("0");
  return Succeeded(command, cmd);
}

// The one session id argument of session-remove and session; false once
// the command has failed.
bool SessionIdArgument(CliCommand& command, const std::string& cmd, const std::vector<std::string>& args,
                       uint32_t* id) {
  // IsNumber limits the text to nine significant digits, so the largest value, 999999999, fits the
  // 32-bit result. It also accepts an empty string, which leaves the decision on that to
  // StrToUInt.
  if (args.size() != 1 || !Utils::IsNumber(args[0])) {
    Incorrect(command, cmd);
    return false;
  }
  return Utils::StrToUInt(args[0].c_str(), id);
}

}  // namespace

const std::vector<std::string>& GetCmdList() { return g_cmdList; }

const std::string& GetHelpMsg() { return g_helpMsg; }

// The map has to be filled before the lookup: with an empty map, even a correct command name would
// end up in the completion branch.
ErrCode CliCommand::ExecCommand() {
  CreateCommandMap();
  return OnCommand();
}

// The stored functions capture this, so they are valid only as long as this object lives at the
// same address. name and handler are captured by value because both are locals of one loop pass.
void CliCommand::CreateCommandMap() {
  commandMap_.clear();
  for (const auto& command : COMMANDS) {
    std::string name = command.name;
    Handler handler = command.handler;
    // The help function takes no argument and so does not fit the Handler type. A null handler
    // marks its row, and the call is bound directly.
    if (handler == nullptr) {
      commandMap_[{name, command.alias}] = [this]() { return ExecHelpCommand(); };
    } else {
      commandMap_[{name, command.alias}] = [this, handler, name]() { return (this->*handler)(name); };
    }
  }
}

ErrCode CliCommand::OnCommand() {
  for (const auto& [key, function] : commandMap_) {
    // Only exact matches run a command. "at" finds the allocationtrack row through its alias, and
    // the handler is then called with "allocationtrack".
    if (key.first == cmd_ || key.second == cmd_) {
      return function();
    }
  }
  bool printed = false;
  for (const auto& name : g_cmdList) {
    // Compares the first cmd_.size() characters of the name with what was typed, so "heap" lists
    // heapdump, heapprofiler-enable, heapprofiler-disable and heapusage. An empty cmd_ matches
    // every name in the list. Aliases are not searched: "hp" completes to nothing and leads to the
    // help text.
    if (name.compare(0, cmd_.size(), cmd_) == 0) {
      std::cout << name << " ";
      printed = true;
    }
  }
  if (printed) {
    std::cout << std::endl;
    // Showing completions still counts as a failure, because no command has run.
    return ErrCode::ERR_FAIL;
  }
  std::cout << g_helpMsg;
  return ErrCode::ERR_FAIL;
}

void CliCommand::OutputCommand(const std::string& cmd, bool flag) {
  if (flag) {
    std::cout << "exe success, cmd is " << cmd << std::endl;
  } else {
    std::cout << cmd << " parameters is incorrect" << std::endl;
  }
}

// Needs at least one argument, since it reads argList_[0] at once; both callers make sure of that.
// On success it prints the success line itself, so the callers do not print it again.
bool CliCommand::CheckFolder(const std::string& cmd) {
  const std::string& folder = argList_[0];
  // Opening the path for reading serves as the existence test. Nothing is read, and the stream
  // closes when the function returns.
  std::ifstream probe(folder);
  bool opens = probe.good();
  // Catches a missing slash at one end: "/data/" begins and ends alike, while "/data" and "data/"
  // do not. The empty test comes first because front() and back() are undefined on an empty
  // string.
  bool sameEnds = !folder.empty() && folder.front() == folder.back();
  if (opens && sameEnds && argList_.size() == 1) {
    OutputCommand(cmd, true);
    return true;
  }
  // Tested before the other causes: more than one argument is taken as a path broken at a space,
  // and then argList_[0] is just its first piece, so messages about that piece would mislead.
  if (argList_.size() > 1) {
    std::cout << "The folder path may contains spaces" << "\n";
  } else if (sameEnds) {
    // Reached with a single argument whose ends match, so the failed open is the one cause left.
    std::cout << "The folder path does not exist :" << folder << "\n";
  } else {
    std::cout << "The folder path format is incorrect :" << folder << std::endl;
    std::cout << "Attention: Check for symbols /" << "\n";
  }
  std::cout.flush();
  return false;
}

ErrCode CliCommand::HeapProfilerCommand(const std::string& cmd) {
  Session* session = SessionOf(sessionId_);
  if (session == nullptr) {
    return ErrCode::ERR_FAIL;
  }
  HeapProfilerClient& client = session->GetDomainManager().GetHeapProfilerClient();
  // These two refuse any argument. The other heap commands that come here treat an argument as the
  // output folder and have it checked, whether or not they write a file.
  if ((cmd == "sampling" || cmd == "allocationtrack") && !argList_.empty()) {
    std::cout << "This command does not need to follow a suffix" << std::endl;
    return ErrCode::ERR_FAIL;
  }
  // The client stores the folder it is given on each dispatch, so a folder does not carry over:
  // after "heapdump /tmp/", a plain "heapdump" goes back to "/data/".
  std::string folder = DEFAULT_PROFILE_FOLDER;
  if (argList_.empty()) {
    // Printed before the dispatch, so this line says that the arguments were accepted; the return
    // value says whether the client knew the command.
    OutputCommand(cmd, true);
  } else {
    if (!CheckFolder(cmd)) {
      return ErrCode::ERR_FAIL;
    }
    folder = argList_[0];
  }
  return client.DispatcherCmd(cmd, folder) ? ErrCode::ERR_OK : ErrCode::ERR_FAIL;
}

ErrCode CliCommand::CpuProfileCommand(const std::string& cmd) {
  Session* session = SessionOf(sessionId_);
  if (session == nullptr) {
    return ErrCode::ERR_FAIL;
  }
  ProfilerClient& client = session->GetDomainManager().GetProfilerClient();
  // The subcommands differ in what they accept: cpuprofile takes no argument, the sampling
  // interval needs one, and cpuprofile-stop may have a folder. The remaining ones go straight to
  // the dispatch below.
  if (cmd == "cpuprofile") {
    if (!argList_.empty()) {
      std::cout << "This command does not need to follow a suffix" << std::endl;
      return ErrCode::ERR_FAIL;
    }
    OutputCommand(cmd, true);
  } else if (cmd == "cpuprofile-setSamplingInterval") {
    if (argList_.empty()) {
      return Incorrect(*this, cmd);
    }
    OutputCommand(cmd, true);
    // Stored before the dispatch, which carries only the command name. atoi reads the leading
    // digits, so "500us" gives 500, and text that does not start with a number gives 0.
    client.SetSamplingInterval(atoi(argList_[0].c_str()));
  } else if (cmd == "cpuprofile-show") {
    OutputCommand(cmd, true);
    // Answered from the names recorded in this session. It returns here, so the profiler client
    // never sees cpuprofile-show.
    session->GetProfilerSingleton().ShowCpuFile();
    return ErrCode::ERR_OK;
  } else if (cmd == "cpuprofile-stop" && argList_.size() == 1) {
    // The address lives in the session, not in the command. A stop without an argument skips this
    // branch and keeps the address that is already set, unlike the heap commands, which return to
    // the default folder.
    session->GetProfilerSingleton().SetAddress(argList_[0]);
    if (!CheckFolder(cmd)) {
      return ErrCode::ERR_FAIL;
    }
  }
  return client.DispatcherCmd(cmd) ? ErrCode::ERR_OK : ErrCode::ERR_FAIL;
}

// Serves runtime-enable, runtime-disable, heapusage and run. print is a runtime command too, but
// has its own handler because it accepts an index.
ErrCode CliCommand::RuntimeCommand(const std::string& cmd) {
  Session* session = BareCommandSession(*this, cmd, sessionId_, argList_);
  if (session == nullptr) {
    return ErrCode::ERR_FAIL;
  }
  return DispatchRuntime(*this, session->GetDomainManager().GetRuntimeClient(), cmd);
}

// Takes no arguments for any command bound to it. StepCommand also ends here after its own
// preparation, so a change here affects the three step commands it handles as well.
ErrCode CliCommand::DebuggerCommand(const std::string& cmd) {
  Session* session = BareCommandSession(*this, cmd, sessionId_, argList_);
  if (session == nullptr) {
    return ErrCode::ERR_FAIL;
  }
  // Printed as done even for a name the client does not know.
  bool known = session->GetDomainManager().GetDebuggerClient().DispatcherCmd(cmd);
  return Succeeded(*this, cmd, known);
}

ErrCode CliCommand::BreakCommand(const std::string& cmd) {
  Session* session = SessionOf(sessionId_);
  if (session == nullptr) {
    return ErrCode::ERR_FAIL;
  }
  // Exactly a url and a line number. IsNumber allows at most nine significant digits, so the atoi
  // below cannot overflow an int.
  if (argList_.size() != 2 || !Utils::IsNumber(argList_[1])) {
    return Incorrect(*this, cmd);
  }
  const std::string& url = argList_[0];
  int line = atoi(argList_[1].c_str());
  for (const auto& location : session->GetBreakPointManager().Getbreaklist()) {
    // The typed line counts from 1 and the stored one from 0, hence the + 1: a stored lineNumber
    // of "9" is the same place as a typed 10. Without it, a duplicate would go unnoticed and the
    // line after an existing breakpoint would be refused.
    if (location.url == url && atoi(location.lineNumber.c_str()) + 1 == line) {
      std::cout << "the breakpoint is exist" << std::endl;
      return ErrCode::ERR_FAIL;
    }
  }
  DebuggerClient& client = session->GetDomainManager().GetDebuggerClient();
  // Has to come before the dispatch, because DispatcherCmd receives only the word "break" and the
  // client needs the location by then.
  client.AddBreakPointInfo(url, line, 0);
  bool dispatched = client.DispatcherCmd(cmd);
  return Succeeded(*this, cmd, dispatched);
}

ErrCode CliCommand::DeleteCommand(const std::string& cmd) {
  Session* session = SessionOf(sessionId_);
  if (session == nullptr) {
    return ErrCode::ERR_FAIL;
  }
  if (argList_.size() != 1 || !Utils::IsNumber(argList_[0])) {
    return Incorrect(*this, cmd);
  }
  BreakPointManager& breakpoints = session->GetBreakPointManager();
  // A copy, so the entry looked up below does not depend on the manager's own list, which is
  // shortened before this function ends.
  std::vector<Breaklocation> list = breakpoints.Getbreaklist();
  unsigned int num = static_cast<unsigned int>(strtoul(argList_[0].c_str(), nullptr, 10));
  // Breakpoints are numbered from 1. With three of them, 3 picks list[2], while 0 and 4 are
  // refused. The zero test also keeps num - 1 from wrapping around, and it catches an empty
  // argument, which strtoul turns into 0.
  if (num == 0 || num > list.size()) {
    std::cout << "the breakpoint is not exist" << std::endl;
    return ErrCode::ERR_FAIL;
  }
  DebuggerClient& client = session->GetDomainManager().GetDebuggerClient();
  // The same call that break uses, but with the breakpoint id in the place of the url; the line
  // value of 1 is fixed here and not taken from the user. The id is read before the deletion,
  // after which num no longer stands for the same entry.
  client.AddBreakPointInfo(list[num - 1].breakpointId, 1, 0);
  breakpoints.Deletebreaklist(num);
  bool dispatched = client.DispatcherCmd(cmd);
  return Succeeded(*this, cmd, dispatched);
}

ErrCode CliCommand::DisplayCommand(const std::string& cmd) {
  Session* session = BareCommandSession(*this, cmd, sessionId_, argList_);
  if (session == nullptr) {
    return ErrCode::ERR_FAIL;
  }
  // Answered from the breakpoints held in the session; no debugger client is involved.
  session->GetBreakPointManager().Show();
  return Succeeded(*this, cmd);
}

ErrCode CliCommand::ShowstackCommand(const std::string& cmd) {
  Session* session = BareCommandSession(*this, cmd, sessionId_, argList_);
  if (session == nullptr) {
    return ErrCode::ERR_FAIL;
  }
  // Like display, this shows what the session already holds and dispatches nothing.
  session->GetStackManager().ShowCallFrames();
  return Succeeded(*this, cmd);
}

ErrCode CliCommand::ExecHelpCommand() {
  std::cout << g_helpMsg;
  return ErrCode::ERR_OK;
}

ErrCode CliCommand::StepCommand(const std::string& cmd) {
  Session* session = SessionOf(sessionId_);
  // The same conditions that DebuggerCommand checks again below, so a step command that is about
  // to be refused leaves the flag alone. A null session is simply passed on, and DebuggerCommand
  // returns the failure.
  if (session != nullptr && argList_.empty()) {
    // The pause that follows rebuilds the variable tree.
    session->GetDomainManager().GetRuntimeClient().SetIsInitializeTree(true);
  }
  return DebuggerCommand(cmd);
}

ErrCode CliCommand::InfosourceCommand(const std::string& cmd) {
  Session* session = SessionOf(sessionId_);
  if (session == nullptr) {
    return ErrCode::ERR_FAIL;
  }
  SourceManager& sources = session->GetSourceManager();
  // Without an argument the call concerns the files as a whole; with a number, that one file.
  if (argList_.empty()) {
    sources.GetFileName();
  } else if (argList_.size() == 1 && Utils::IsNumber(argList_[0])) {
    sources.GetFileSource(atoi(argList_[0].c_str()));
  } else {
    return Incorrect(*this, cmd);
  }
  return Succeeded(*this, cmd);
}

ErrCode CliCommand::ListCommand(const std::string& cmd) {
  Session* session = SessionOf(sessionId_);
  if (session == nullptr) {
    return ErrCode::ERR_FAIL;
  }
  // Checked before the arguments, so outside a debugging session even a malformed list command
  // gets this message and not the one about parameters.
  if (!session->GetWatchManager().GetDebugState()) {
    std::cout << "Start debugging your code before using the list command" << std::endl;
    return ErrCode::ERR_FAIL;
  }
  SourceManager& sources = session->GetSourceManager();
  if (argList_.empty()) {
    // The line arguments stay text all the way through. An omitted one is passed as an empty
    // string, so the three forms share one method.
    sources.GetListSource("", "");
  } else if (argList_.size() == 1 && Utils::IsNumber(argList_[0])) {
    sources.GetListSource(argList_[0], "");
  } else if (argList_.size() == 2 && Utils::IsNumber(argList_[0]) && Utils::IsNumber(argList_[1])) {
    sources.GetListSource(argList_[0], argList_[1]);
  } else {
    return Incorrect(*this, cmd);
  }
  return Succeeded(*this, cmd);
}

ErrCode CliCommand::PrintCommand(const std::string& cmd) {
  Session* session = SessionOf(sessionId_);
  if (session == nullptr) {
    return ErrCode::ERR_FAIL;
  }
  // Either no argument or one index. A plain print skips the block below and leaves both the tree
  // flag and the object id as they are.
  if (argList_.size() > 1 || (argList_.size() == 1 && !Utils::IsNumber(argList_[0]))) {
    return Incorrect(*this, cmd);
  }
  RuntimeClient& client = session->GetDomainManager().GetRuntimeClient();
  if (argList_.size() == 1) {
    // The index refers to the tree that is already there, so that tree must not be rebuilt for
    // this request.
    client.SetIsInitializeTree(false);
    // Translates the index into an object id before the dispatch. If index 3 belongs to object 12,
    // "12" is stored, the print goes out for it, and DispatchRuntime then sets the id back to "0".
    int32_t objectId = session->GetVariableManager().FindObjectIdWithIndex(atoi(argList_[0].c_str()));
    client.SetObjectId(std::to_string(objectId));
  }
  return DispatchRuntime(*this, client, cmd);
}

ErrCode CliCommand::WatchCommand(const std::string& cmd) {
  Session* session = SessionOf(sessionId_);
  if (session == nullptr) {
    return ErrCode::ERR_FAIL;
  }
  // The expression has to arrive as a single argument; one that is split into several is refused.
  if (argList_.size() != 1) {
    return Incorrect(*this, cmd);
  }
  WatchManager& watches = session->GetWatchManager();
  // Stored before the state is checked, so an expression entered too early stays in the list even
  // though the command then reports a failure.
  watches.AddWatchInfo(argList_[0]);
  if (watches.GetDebugState()) {
    // The expression just added is the last one, so its index is the size minus one: with two
    // already stored, the size is now 3 and the index 2.
    watches.SendRequestWatch(watches.GetWatchInfoSize() - 1, watches.GetCallFrameId());
    return Succeeded(*this, cmd);
  }
  std::cout << "Start debugging your code before using the watch command" << std::endl;
  return ErrCode::ERR_FAIL;
}

ErrCode CliCommand::SessionAddCommand(const std::string& cmd) {
  if (argList_.size() != 1) {
    return Incorrect(*this, cmd);
  }
  // Returns 0 on success, as the other SessionManager calls tested here do. The argument is handed
  // on as typed, without any check of its form.
  if (SessionManager::getInstance().CreateNewSession(argList_[0]) == 0) {
    return Succeeded(*this, cmd);
  }
  std::cout << "session add failed" << std::endl;
  return ErrCode::ERR_FAIL;
}

ErrCode CliCommand::SessionDelCommand(const std::string& cmd) {
  uint32_t id = 0;
  if (!SessionIdArgument(*this, cmd, argList_, &id)) {
    return ErrCode::ERR_FAIL;
  }
  // Slot 0 belongs to the default session, which CreateDefaultSession fills, so it is refused
  // before the manager is asked. This refusal returns ERR_OK, whereas an id without a session
  // returns ERR_FAIL.
  if (id == 0) {
    std::cout << "cannot remove default session 0" << std::endl;
    return ErrCode::ERR_OK;
  }
  if (SessionManager::getInstance().DelSessionById(id) == 0) {
    // Removal reports with its own text instead of the usual "exe success" line, which matters to
    // anything that reads the output.
    std::cout << "session remove success" << std::endl;
    return ErrCode::ERR_OK;
  }
  std::cout << "sessionId is not exist" << std::endl;
  return ErrCode::ERR_FAIL;
}

ErrCode CliCommand::SessionListCommand(const std::string& cmd) {
  if (!argList_.empty()) {
    return Incorrect(*this, cmd);
  }
  SessionManager::getInstance().SessionList();
  return Succeeded(*this, cmd);
}

ErrCode CliCommand::SessionSwitchCommand(const std::string& cmd) {
  uint32_t id = 0;
  if (!SessionIdArgument(*this, cmd, argList_, &id)) {
    return ErrCode::ERR_FAIL;
  }
  // Changes the manager's current session. The sessionId_ of this command object stays as it was,
  // so the switch shows where the current id is read from the manager again.
  if (SessionManager::getInstance().SessionSwitch(id) != 0) {
    std::cout << "sessionId is not exist" << std::endl;
    return ErrCode::ERR_FAIL;
  }
  return Succeeded(*this, cmd);
}

ErrCode CliCommand::TestCommand(const std::string& cmd) {
  Session* session = SessionOf(sessionId_);
  // The handler accepts exactly the two names that the table binds to it. A further test command
  // needs a row in the table and its name in this condition.
  if (session == nullptr || (cmd != "success" && cmd != "fail")) {
    return ErrCode::ERR_FAIL;
  }
  // The result is not passed on: once a session exists and the name fits, the command returns
  // ERR_OK, for "fail" as well as for "success".
  session->GetDomainManager().GetTestClient().DispatcherCmd(cmd);
  return ErrCode::ERR_OK;
}

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
