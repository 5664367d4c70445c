// The "HeapProfiler", "Profiler" and "Test" domains of a session, and the
// per-session record of saved CPU profiles.
#ifndef MIVO_LUMO_INSPECTOR_PROFILER_DOMAIN_H
#define MIVO_LUMO_INSPECTOR_PROFILER_DOMAIN_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tooling/pt_json.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

using qolma::ecmascript::tooling::PtJson;

constexpr char DEFAULT_PROFILE_FOLDER[] = "/data/";

class HeapProfilerClient {
 public:
  explicit HeapProfilerClient(uint32_t sessionId) : sessionId_(sessionId) {}

  // Stores the folder, then runs a known command (true).
  bool DispatcherCmd(const std::string& cmd, const std::string& folder);
  int AllocationTrackCommand();
  int AllocationTrackStopCommand();
  int HeapDumpCommand();
  int Enable();
  int Disable();
  int Samping();
  int SampingStop();
  int CollectGarbage();

  void RecvReply(std::unique_ptr<PtJson> json);
  // A sampling profile reply: a new ".heapprofile" file in the folder.
  void SaveHeapsamplingData(const std::unique_ptr<PtJson>& result);
  // A snapshot chunk: the first of a dump starts a new file, the others
  // are appended in arrival order.
  void SaveHeapSnapshotAndAllocationTrackData(const std::string& chunk);
  bool WriteHeapProfilerForFile(const std::string& fileName, const std::string& data);
  const std::string& GetFileName() const { return fileName_; }

 private:
  int Send(const char* method, const std::unique_ptr<PtJson>& params);

  std::string fileName_;
  std::string path_ = DEFAULT_PROFILE_FOLDER;
  bool isAllocationMsg_ = false;
  uint32_t sessionId_;
};

class ProfilerClient {
 public:
  explicit ProfilerClient(uint32_t sessionId) : sessionId_(sessionId) {}

  bool DispatcherCmd(const std::string& cmd);
  int CpuprofileCommand();
  int CpuprofileStopCommand();
  int SetSamplingIntervalCommand();
  int CpuprofileEnableCommand();
  int CpuprofileDisableCommand();
  void SetSamplingInterval(int interval) { interval_ = interval; }

  void RecvProfilerResult(std::unique_ptr<PtJson> json);
  bool WriteCpuProfileForFile(const std::string& fileName, const std::string& data);

 private:
  int Send(const char* method, const std::unique_ptr<PtJson>& params);

  int interval_ = 0;
  uint32_t sessionId_;
};

class ProfilerSingleton {
 public:
  void AddCpuName(const std::string& name) { cpuProfileNames_.push_back(name); }
  void ShowCpuFile() const;
  const std::vector<std::string>& GetCpuNames() const { return cpuProfileNames_; }
  void SetAddress(const std::string& folder) { address_ = folder; }
  const std::string& GetAddress() const { return address_; }

 private:
  std::vector<std::string> cpuProfileNames_;
  std::string address_ = DEFAULT_PROFILE_FOLDER;
};

class TestClient {
 public:
  explicit TestClient(uint32_t sessionId) : sessionId_(sessionId) {}
  bool DispatcherCmd(const std::string& cmd);
  int SuccessCommand();
  int FailCommand();

 private:
  uint32_t sessionId_;
};

// A file name in folder that does not exist yet: base + extension, or
// base + "-1" + extension, "-2", ... when taken.
std::string UniqueFileName(const std::string& folder, const std::string& base, const std::string& extension);

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO

#endif  // MIVO_LUMO_INSPECTOR_PROFILER_DOMAIN_H
