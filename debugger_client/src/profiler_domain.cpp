/*
 * Turns named commands into HeapProfiler, Profiler and Test requests, and saves the profiles that
 * come back as files. Each client looks the command up in its own table, and the handler sends its
 * request through the session of sessionId_. Heap data comes as one result object or as a run of
 * chunks, so fileName_ and isAllocationMsg_ carry state from one chunk to the next. A CPU profile
 * comes in a single reply and goes to the folder that the session's ProfilerSingleton holds.
 */
#include "lumo_inspector/profiler_domain.h"

#include <sys/stat.h>

#include <fstream>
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
constexpr size_t TIME_BUFFER_SIZE = 16;
constexpr char SNAPSHOT_START[] = "{\"snapshot\":\n";
constexpr char SNAPSHOT_END[] = "]\n}\n";
constexpr int SAMPLING_INTERVAL = 16384;

// Joins date and time with a "T" for use in file names. On failure stamp is left as it was, and
// the callers give up the save.
bool TimeStamp(std::string& stamp) {
  char date[TIME_BUFFER_SIZE] = {0};
  char time[TIME_BUFFER_SIZE] = {0};
  if (!Utils::GetCurrentTime(date, time, TIME_BUFFER_SIZE)) {
    LOGE("lumodb: get time failed");
    return false;
  }
  stamp = std::string(date) + "T" + time;
  return true;
}

bool Exists(const std::string& path) {
  struct stat info;
  // lstat looks at a link itself, so a symbolic link whose target is gone still counts as a taken
  // name.
  return lstat(path.c_str(), &info) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size test comes first because the unsigned subtraction would wrap around for a text
  // shorter than the suffix.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Writes data to the file, appended or over what was there (mode).
bool WriteProfileFile(const std::string& fileName, const std::string& data, std::ios::openmode mode) {
  std::string realPath;
  if (!Utils::RealPath(fileName, realPath, false)) {
    LOGE("lumodb: path is not realpath!");
    return false;
  }
  // Binary mode writes the bytes as they came, without newline translation on any platform.
  std::ofstream file(fileName, std::ios::out | mode | std::ios::binary);
  if (!file.is_open()) {
    LOGE("lumodb: file open error!");
    return false;
  }
  file << data;
  file.close();
  return true;
}
}  // namespace

// Returns the name without the folder. If "Heap-1-S.heapsnapshot" and "Heap-1-S-1.heapsnapshot"
// exist, the result is "Heap-1-S-2.heapsnapshot". Folder and name are joined directly, so folder
// must end with its separator.
std::string UniqueFileName(const std::string& folder, const std::string& base, const std::string& extension) {
  std::string name = base + extension;
  // Two dumps within one second would otherwise land in the same file.
  for (int suffix = 1; Exists(folder + name); suffix++) {
    name = base + "-" + std::to_string(suffix) + extension;
  }
  return name;
}

// ---- HeapProfilerClient ----

bool HeapProfilerClient::DispatcherCmd(const std::string& cmd, const std::string& folder) {
  // Kept for the replies, which arrive later and are saved under the folder of the latest command,
  // even if the table does not know that command.
  path_ = folder;
  static const NamedCommand<HeapProfilerClient> table[] = {
      {"allocationtrack", &HeapProfilerClient::AllocationTrackCommand},
      {"allocationtrack-stop", &HeapProfilerClient::AllocationTrackStopCommand},
      {"heapdump", &HeapProfilerClient::HeapDumpCommand},
      {"heapprofiler-enable", &HeapProfilerClient::Enable},
      {"heapprofiler-disable", &HeapProfilerClient::Disable},
      {"sampling", &HeapProfilerClient::Samping},
      {"sampling-stop", &HeapProfilerClient::SampingStop},
      {"collectgarbage", &HeapProfilerClient::CollectGarbage},
  };
  return RunNamedCommand(*this, table, cmd, "DispatcherCmd reqStr1: %{public}s", "unknown command: %{public}s");
}

// Returns 0 in every case, also when the session is missing and nothing was sent, so the result
// does not tell whether a request went out.
int HeapProfilerClient::Send(const char* method, const std::unique_ptr<PtJson>& params) {
  SendToSession(sessionId_, method, params, "HeapProfiler");
  return 0;
}

int HeapProfilerClient::AllocationTrackCommand() {
  auto params = PtJson::CreateObject();
  params->Add("trackAllocations", true);
  return Send("HeapProfiler.startTrackingHeapObjects", params);
}

int HeapProfilerClient::AllocationTrackStopCommand() {
  auto params = PtJson::CreateObject();
  params->Add("reportProgress", true);
  return Send("HeapProfiler.stopTrackingHeapObjects", params);
}

int HeapProfilerClient::HeapDumpCommand() {
  auto params = PtJson::CreateObject();
  params->Add("reportProgress", true);
  params->Add("captureNumericValue", true);
  params->Add("exposeInternals", false);
  return Send("HeapProfiler.takeHeapSnapshot", params);
}

int HeapProfilerClient::Enable() { return Send("HeapProfiler.enable", PtJson::CreateObject()); }

int HeapProfilerClient::Disable() { return Send("HeapProfiler.disable", PtJson::CreateObject()); }

int HeapProfilerClient::Samping() {
  auto params = PtJson::CreateObject();
  params->Add("samplingInterval", SAMPLING_INTERVAL);
  return Send("HeapProfiler.startSampling", params);
}

int HeapProfilerClient::SampingStop() { return Send("HeapProfiler.stopSampling", PtJson::CreateObject()); }

int HeapProfilerClient::CollectGarbage() { return Send("HeapProfiler.collectGarbage", PtJson::CreateObject()); }

// A message with a result object is taken as a sampling reply; anything else must be an event with
// a method and params. An event's text reaches the file through its "chunk" member, and events
// without one write nothing.
void HeapProfilerClient::RecvReply(std::unique_ptr<PtJson> json) {
  if (!IsJsonObject(json, "")) {
    return;
  }
  std::unique_ptr<PtJson> result;
  if (json->GetObject("result", &result) == Result::SUCCESS) {
    SaveHeapsamplingData(result);
    return;
  }
  std::string method;
  if (json->GetString("method", &method) != Result::SUCCESS) {
    LOGE("find method error");
    return;
  }
  auto pos = method.find('.');
  if (pos == std::string::npos || pos == 0 || pos == method.size() - 1) {
    return;
  }
  // This event marks the chunks that follow as an allocation timeline. The flag outlives this
  // call, because the file's extension is chosen when the first chunk arrives.
  if (method.substr(pos + 1) == "lastSeenObjectId") {
    isAllocationMsg_ = true;
  }
  std::unique_ptr<PtJson> params = FindObject(*json, "params", "find params error");
  if (params == nullptr) {
    return;
  }
  std::string chunk;
  if (params->GetString("chunk", &chunk) == Result::SUCCESS) {
    SaveHeapSnapshotAndAllocationTrackData(chunk);
  }
}

void HeapProfilerClient::SaveHeapsamplingData(const std::unique_ptr<PtJson>& result) {
  // Replies to commands such as enable may also carry a result; without a profile in it they stop
  // here and no file is made.
  std::unique_ptr<PtJson> profile = FindObject(*result, "profile", "lumodb: get profile failed");
  if (profile == nullptr) {
    return;
  }
  std::string stamp;
  if (!TimeStamp(stamp)) {
    return;
  }
  fileName_ = path_ + UniqueFileName(path_, "Heap-" + std::to_string(sessionId_) + "-" + stamp, ".heapprofile");
  std::cout << "heapprofile file name is " << fileName_ << std::endl;
  std::cout << ">>> ";
  std::cout.flush();
  WriteHeapProfilerForFile(fileName_, profile->Stringify());
}

void HeapProfilerClient::SaveHeapSnapshotAndAllocationTrackData(const std::string& chunk) {
  // The opening text marks the first chunk of a dump, and only then is a new file name made; later
  // chunks go on using fileName_. The "- 1" leaves out the terminating null, which the chunk does
  // not contain.
  if (chunk.compare(0, sizeof(SNAPSHOT_START) - 1, SNAPSHOT_START) == 0) {
    std::string stamp;
    if (!TimeStamp(stamp)) {
      return;
    }
    const char* extension = isAllocationMsg_ ? ".heaptimeline" : ".heapsnapshot";
    fileName_ = path_ + UniqueFileName(path_, "Heap-" + std::to_string(sessionId_) + "-" + stamp, extension);
    std::cout << (isAllocationMsg_ ? "heaptimeline file name is " : "heapsnapshot file name is ") << fileName_
              << std::endl;
    std::cout << ">>> ";
    std::cout.flush();
  }
  // The closing text ends the timeline. The flag is cleared after the extension was chosen, so a
  // dump that fits in one chunk still gets the right one.
  if (EndsWith(chunk, SNAPSHOT_END)) {
    isAllocationMsg_ = false;
  }
  // Empty means that no opening chunk has yet been given a name, so there is no file to append to.
  if (fileName_.empty()) {
    LOGE("lumodb: snapshot chunk without a started file");
    return;
  }
  WriteHeapProfilerForFile(fileName_, chunk);
}

bool HeapProfilerClient::WriteHeapProfilerForFile(const std::string& fileName, const std::string& data) {
  // Appending is what joins the chunks of one dump into a single file; truncating would leave just
  // the last chunk.
  return WriteProfileFile(fileName, data, std::ios::app);
}

// ---- ProfilerClient ----

bool ProfilerClient::DispatcherCmd(const std::string& cmd) {
  static const NamedCommand<ProfilerClient> table[] = {
      {"cpuprofile", &ProfilerClient::CpuprofileCommand},
      {"cpuprofile-stop", &ProfilerClient::CpuprofileStopCommand},
      {"cpuprofile-setSamplingInterval", &ProfilerClient::SetSamplingIntervalCommand},
      {"cpuprofile-enable", &ProfilerClient::CpuprofileEnableCommand},
      {"cpuprofile-disable", &ProfilerClient::CpuprofileDisableCommand},
  };
  return RunNamedCommand(*this, table, cmd, "DispatcherCmd cmd: %{public}s", "Unknown commond: %{public}s");
}

int ProfilerClient::Send(const char* method, const std::unique_ptr<PtJson>& params) {
  SendToSession(sessionId_, method, params, "Profiler");
  return 0;
}

int ProfilerClient::CpuprofileCommand() { return Send("Profiler.start", PtJson::CreateObject()); }

int ProfilerClient::CpuprofileStopCommand() { return Send("Profiler.stop", PtJson::CreateObject()); }

int ProfilerClient::SetSamplingIntervalCommand() {
  auto params = PtJson::CreateObject();
  params->Add("interval", interval_);
  return Send("Profiler.setSamplingInterval", params);
}

int ProfilerClient::CpuprofileEnableCommand() { return Send("Profiler.enable", PtJson::CreateObject()); }

int ProfilerClient::CpuprofileDisableCommand() { return Send("Profiler.disable", PtJson::CreateObject()); }

void ProfilerClient::RecvProfilerResult(std::unique_ptr<PtJson> json) {
  if (!IsJsonObject(json)) {
    return;
  }
  std::unique_ptr<PtJson> result = FindObject(*json, "result", "lumodb: find result error");
  if (result == nullptr) {
    return;
  }
  // Other Profiler replies have no profile in their result and end here, so only the one that
  // answers a stop with data makes a file.
  std::unique_ptr<PtJson> profile = FindObject(*result, "profile", "lumodb: the cmd is not cp-stop!");
  if (profile == nullptr) {
    return;
  }
  std::string stamp;
  if (!TimeStamp(stamp)) {
    return;
  }
  Session* session = SessionManager::getInstance().GetSessionById(sessionId_);
  if (session == nullptr) {
    return;
  }
  ProfilerSingleton& profiler = session->GetProfilerSingleton();
  // Read before the write, because WriteCpuProfileForFile sets the address back to the default
  // folder on success.
  std::string folder = profiler.GetAddress();
  std::string name = UniqueFileName(folder, "CPU-" + std::to_string(sessionId_) + "-" + stamp, ".cpuprofile");
  std::string path = folder + name;
  std::cout << "session " << sessionId_ << " cpuprofile file name is " << path << std::endl;
  std::cout << ">>> ";
  std::cout.flush();
  WriteCpuProfileForFile(path, profile->Stringify());
  // The list takes the bare name; ShowCpuFile prints these entries without a folder.
  profiler.AddCpuName(name);
}

// Truncates rather than appends, since the whole profile comes in one piece.
bool ProfilerClient::WriteCpuProfileForFile(const std::string& fileName, const std::string& data) {
  if (!WriteProfileFile(fileName, data, std::ios::trunc)) {
    return false;
  }
  Session* session = SessionManager::getInstance().GetSessionById(sessionId_);
  if (session != nullptr) {
    // A folder set for a profile holds for one successful save. After a failed write the function
    // has already returned, and the address stays as it was.
    session->GetProfilerSingleton().SetAddress(DEFAULT_PROFILE_FOLDER);
  }
  return true;
}

void ProfilerSingleton::ShowCpuFile() const {
  for (const auto& name : cpuProfileNames_) {
    std::cout << name << std::endl;
  }
}

// ---- TestClient ----

bool TestClient::DispatcherCmd(const std::string& cmd) {
  // Both commands send an empty parameter object; the method name alone carries the outcome.
  static const NamedCommand<TestClient> table[] = {
      {"success", &TestClient::SuccessCommand},
      {"fail", &TestClient::FailCommand},
  };
  return RunNamedCommand(*this, table, cmd, "TestClient DispatcherCmd cmd: %{public}s", "Unknown commond: %{public}s");
}

int TestClient::SuccessCommand() {
  SendToSession(sessionId_, "Test.success", PtJson::CreateObject(), "Test");
  return 0;
}

int TestClient::FailCommand() {
  SendToSession(sessionId_, "Test.fail", PtJson::CreateObject(), "Test");
  return 0;
}

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
