// One command line of the debugger front end: the command word, its
// arguments and the session it acts on.
#ifndef MIVO_LUMO_INSPECTOR_CLI_COMMAND_H
#define MIVO_LUMO_INSPECTOR_CLI_COMMAND_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

enum class ErrCode : uint8_t { ERR_OK = 0, ERR_FAIL = 1 };

// The 50 names offered for completion (every command but "showstack").
const std::vector<std::string>& GetCmdList();
// The text printed by "help".
const std::string& GetHelpMsg();

class CliCommand {
 public:
  CliCommand(std::vector<std::string> cliCmdStr, uint32_t sessionId)
      : cmd_(cliCmdStr.empty() ? std::string() : cliCmdStr[0]), sessionId_(sessionId) {
    if (!cliCmdStr.empty()) {
      argList_.assign(cliCmdStr.begin() + 1, cliCmdStr.end());
    }
  }
  CliCommand(std::string cmd, std::vector<std::string> args, uint32_t sessionId)
      : cmd_(std::move(cmd)), argList_(std::move(args)), sessionId_(sessionId) {}

  ErrCode ExecCommand();
  void CreateCommandMap();
  ErrCode OnCommand();

  ErrCode HeapProfilerCommand(const std::string& cmd);
  ErrCode CpuProfileCommand(const std::string& cmd);
  ErrCode RuntimeCommand(const std::string& cmd);
  ErrCode BreakCommand(const std::string& cmd);
  ErrCode DebuggerCommand(const std::string& cmd);
  ErrCode DeleteCommand(const std::string& cmd);
  ErrCode DisplayCommand(const std::string& cmd);
  ErrCode ExecHelpCommand();
  ErrCode InfosourceCommand(const std::string& cmd);
  ErrCode ListCommand(const std::string& cmd);
  ErrCode PrintCommand(const std::string& cmd);
  ErrCode WatchCommand(const std::string& cmd);
  ErrCode ShowstackCommand(const std::string& cmd);
  ErrCode StepCommand(const std::string& cmd);
  ErrCode SessionAddCommand(const std::string& cmd);
  ErrCode SessionDelCommand(const std::string& cmd);
  ErrCode SessionListCommand(const std::string& cmd);
  ErrCode SessionSwitchCommand(const std::string& cmd);
  ErrCode TestCommand(const std::string& cmd);
  void OutputCommand(const std::string& cmd, bool flag);

 private:
  // The folder checks shared by the heap and CPU profile commands.
  bool CheckFolder(const std::string& cmd);

  std::string cmd_;
  std::vector<std::string> argList_;
  std::map<std::pair<std::string, std::string>, std::function<ErrCode()>> commandMap_;
  uint32_t sessionId_;
};

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO

#endif  // MIVO_LUMO_INSPECTOR_CLI_COMMAND_H
