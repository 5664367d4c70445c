// The media service's dump registry: an engine registers a function per
// dump name, and the service's dump command runs it on the descriptor the
// dump goes to.
#ifndef MIVO_MEDIA_SERVICE_DUMP_MANAGER_H
#define MIVO_MEDIA_SERVICE_DUMP_MANAGER_H

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace MIVO {
namespace Media {

class ServiceDumpManager {
 public:
  using DfxDumper = std::function<int32_t(int32_t)>;

  static ServiceDumpManager& GetInstance();

  // A second registration under the same name replaces the first.
  void RegisterDfxDumper(const std::u16string& name, DfxDumper dumper);
  // Forgets every registration.
  void UnregisterDfxDumper();

  // The host's side: runs the function registered under name with fd and
  // returns its result in *result. False, without a call, when nothing is
  // registered under the name. The function runs without the registry's
  // lock, so it may register or unregister.
  bool Dump(const std::u16string& name, int32_t fd, int32_t* result = nullptr);
  // Registered names in order.
  std::vector<std::u16string> Names();

  ServiceDumpManager(const ServiceDumpManager&) = delete;
  ServiceDumpManager& operator=(const ServiceDumpManager&) = delete;

 private:
  ServiceDumpManager() = default;
  std::mutex mutex_;
  std::map<std::u16string, DfxDumper> dumpers_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_SERVICE_DUMP_MANAGER_H
