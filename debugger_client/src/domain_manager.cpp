/*
 * Parses one incoming message and hands it to the client of its domain. A message with an id gets
 * the domain stored for that id in idDomainMap_, and one with a method name takes the domain from
 * the part before the dot. The chosen client then owns the parsed JSON.
 */
#include "lumo_inspector/domain_manager.h"

#include "domain_support.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

DomainManager::DomainManager(uint32_t sessionId)
    : sessionId_(sessionId),
      heapProfilerClient_(sessionId),
      profilerClient_(sessionId),
      debuggerClient_(sessionId),
      runtimeClient_(sessionId),
      testClient_(sessionId) {}

std::string DomainManager::GetDomainById(uint32_t id) const {
  auto it = idDomainMap_.find(id);
  return it == idDomainMap_.end() ? "" : it->second;
}

void DomainManager::DispatcherReply(const char* msg) {
  if (msg == nullptr) {
    return;
  }
  std::string decMessage(msg);
  std::unique_ptr<PtJson> json = PtJson::Parse(decMessage);
  if (!IsJsonObject(json, "")) {
    return;
  }
  std::string domain;
  int id = 0;
  if (json->GetInt("id", &id) == qolma::ecmascript::tooling::Result::SUCCESS) {
    domain = GetDomainById(static_cast<uint32_t>(id));
    RemoveDomainById(static_cast<uint32_t>(id));
  }
  std::string method;
  if (json->GetString("method", &method) == qolma::ecmascript::tooling::Result::SUCCESS) {
    // The dot needs text on both sides: "Debugger.paused" gives "Debugger", while "paused",
    // ".paused" and "Debugger." drop the message. A valid prefix replaces the domain found by id.
    auto pos = method.find('.');
    if (pos == std::string::npos || pos == 0 || pos == method.size() - 1) {
      return;
    }
    domain = method.substr(0, pos);
  }
  // Any other domain, the empty one of an unknown id included, ends here without a log line.
  if (domain == "Runtime") {
    runtimeClient_.RecvReply(std::move(json));
  } else if (domain == "Profiler") {
    profilerClient_.RecvProfilerResult(std::move(json));
  } else if (domain == "Debugger") {
    debuggerClient_.RecvReply(std::move(json));
  } else if (domain == "HeapProfiler") {
    heapProfilerClient_.RecvReply(std::move(json));
  }
}

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
