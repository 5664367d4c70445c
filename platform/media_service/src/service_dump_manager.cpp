#include "service_dump_manager.h"

#include <utility>

namespace MIVO {
namespace Media {

ServiceDumpManager& ServiceDumpManager::GetInstance()
{
  static ServiceDumpManager instance;
  return instance;
}

void ServiceDumpManager::RegisterDfxDumper(const std::u16string& name, DfxDumper dumper)
{
  std::lock_guard<std::mutex> lock(mutex_);
  dumpers_[name] = std::move(dumper);
}

void ServiceDumpManager::UnregisterDfxDumper()
{
  std::lock_guard<std::mutex> lock(mutex_);
  dumpers_.clear();
}

bool ServiceDumpManager::Dump(const std::u16string& name, int32_t fd, int32_t* result)
{
  DfxDumper dumper;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = dumpers_.find(name);
    if (it == dumpers_.end() || !it->second) {
      return false;
    }
    dumper = it->second;
  }
  int32_t ret = dumper(fd);
  if (result != nullptr) {
    *result = ret;
  }
  return true;
}

std::vector<std::u16string> ServiceDumpManager::Names()
{
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::u16string> names;
  for (const auto& entry : dumpers_) {
    names.push_back(entry.first);
  }
  return names;
}

}  // namespace Media
}  // namespace MIVO
