// What the domain clients share: the first checks of a message, the send of
// a request and the lookup of a command by name. Internal to the library.
#ifndef MIVO_LUMO_INSPECTOR_DOMAIN_SUPPORT_H
#define MIVO_LUMO_INSPECTOR_DOMAIN_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "log.h"
#include "tooling/pt_json.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

// None of this is part of the library's exported interface.
#pragma GCC visibility push(hidden)

using qolma::ecmascript::tooling::PtJson;

// True for a parsed JSON object. Otherwise logs "<logPrefix>json parse
// error" (nothing parsed) or "<logPrefix>json parse format error" and frees
// what did parse.
bool IsJsonObject(const std::unique_ptr<PtJson>& json, const char* logPrefix = "lumodb: ");

// The object (array) member key of json; null, after logging errorLog, when
// there is none.
std::unique_ptr<PtJson> FindObject(const PtJson& json, const char* key, const char* errorLog);
std::unique_ptr<PtJson> FindArray(const PtJson& json, const char* key, const char* errorLog);

// Sends the request on the session with the session's next message id; a
// missing session sends nothing.
void SendToSession(uint32_t sessionId, const char* method, const std::unique_ptr<PtJson>& params,
                   const char* domain);

template <typename Client>
struct NamedCommand {
  const char* name;
  int (Client::*command)();
};

// Runs the command of the table named cmd and logs dispatchedLog, or logs
// unknownLog; each log line takes the name. True when the name is known.
template <typename Client, size_t N>
bool RunNamedCommand(Client& client, const NamedCommand<Client> (&table)[N], const std::string& cmd,
                     const char* dispatchedLog, const char* unknownLog) {
  for (const auto& entry : table) {
    if (cmd == entry.name) {
      (client.*entry.command)();
      LOGI(dispatchedLog, cmd.c_str());
      return true;
    }
  }
  LOGI(unknownLog, cmd.c_str());
  return false;
}

#pragma GCC visibility pop

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO

#endif  // MIVO_LUMO_INSPECTOR_DOMAIN_SUPPORT_H
