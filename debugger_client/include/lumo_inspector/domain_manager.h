// Routes every message of a session's server to the client of its domain.
#ifndef MIVO_LUMO_INSPECTOR_DOMAIN_MANAGER_H
#define MIVO_LUMO_INSPECTOR_DOMAIN_MANAGER_H

#include <cstdint>
#include <map>
#include <string>

#include "lumo_inspector/debugger_domain.h"
#include "lumo_inspector/profiler_domain.h"
#include "lumo_inspector/runtime_domain.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

class DomainManager {
 public:
  explicit DomainManager(uint32_t sessionId);
  DomainManager(const DomainManager&) = delete;
  DomainManager& operator=(const DomainManager&) = delete;

  // Parses one complete message and hands it to its domain's client.
  void DispatcherReply(const char* msg);
  // Remembers which domain sent request id; the first record of an id wins.
  void SetDomainById(uint32_t id, const std::string& domain) { idDomainMap_.emplace(id, domain); }
  std::string GetDomainById(uint32_t id) const;
  void RemoveDomainById(uint32_t id) { idDomainMap_.erase(id); }

  HeapProfilerClient& GetHeapProfilerClient() { return heapProfilerClient_; }
  ProfilerClient& GetProfilerClient() { return profilerClient_; }
  DebuggerClient& GetDebuggerClient() { return debuggerClient_; }
  RuntimeClient& GetRuntimeClient() { return runtimeClient_; }
  TestClient& GetTestClient() { return testClient_; }

 private:
  uint32_t sessionId_;
  HeapProfilerClient heapProfilerClient_;
  ProfilerClient profilerClient_;
  DebuggerClient debuggerClient_;
  RuntimeClient runtimeClient_;
  TestClient testClient_;
  std::map<uint32_t, std::string> idDomainMap_;
};

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO

#endif  // MIVO_LUMO_INSPECTOR_DOMAIN_MANAGER_H
