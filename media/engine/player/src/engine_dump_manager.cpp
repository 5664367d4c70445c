// The GLib memory dumps of the service's dump command.
#include <unistd.h>

#include <string>

#include "dumper.h"
#include "glib_mem_dfx.h"
#include "service_dump_manager.h"

namespace MIVO {
namespace Media {

namespace {
void WriteWhole(int32_t fd, const std::string& text)
{
  if (fd != -1) {
    (void)write(fd, text.data(), text.size());
  }
}
}  // namespace

EngineDumpManager& EngineDumpManager::GetInstance()
{
  static EngineDumpManager instance;
  return instance;
}

EngineDumpManager::EngineDumpManager()
{
  (void)ServiceDumpManager::GetInstance();
}

void EngineDumpManager::Init()
{
  auto& service = ServiceDumpManager::GetInstance();
  service.RegisterDfxDumper(u"glibmem", [this](int32_t fd) { return DumpGlibMemInfo(fd); });
  service.RegisterDfxDumper(u"glibpool", [this](int32_t fd) { return DumpGlibMemPoolInfo(fd); });
  // Makes the accounting library read its switches now.
  std::string scratch;
  GetGMemDump(scratch);
}

int32_t EngineDumpManager::DumpGlibMemInfo(int32_t fd)
{
  std::string dump;
  GetGMemDump(dump);
  WriteWhole(fd, dump);
  return 0;
}

int32_t EngineDumpManager::DumpGlibMemPoolInfo(int32_t fd)
{
  std::string dump;
  GetGMemPoolDump(dump);
  WriteWhole(fd, dump);
  return 0;
}

EngineDumpManager::~EngineDumpManager()
{
  ServiceDumpManager::GetInstance().UnregisterDfxDumper();
}

}  // namespace Media
}  // namespace MIVO
