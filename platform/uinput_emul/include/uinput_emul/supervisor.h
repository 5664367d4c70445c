// Emulates "/dev/uinput" for a process at the system-call level, so that a
// library that drives uinput runs unchanged on a kernel without it.
//
// A seccomp filter with user notification sends the target's open/openat
// for writing, its ioctls of type 'U' and its writes of exactly one setup
// record (1116 bytes) to the supervisor. An open of "/dev/uinput" is answered with one
// end of a SOCK_SEQPACKET pair installed in the target; ioctls and setup
// writes on such a descriptor are checked by a DeviceModel; event records
// written to it arrive on the supervisor's end. Everything else continues to
// the kernel. A descriptor is recognised by the inode of its socket, so a
// number that the target closes and reuses is not mistaken for a device.
//
// Filters are per thread: a supervisor serves the thread that called
// InstallOnThisThread and every thread that thread creates afterwards. The
// supervisor's own thread is created first and never filtered.
#ifndef MIVO_PLATFORM_UINPUT_EMUL_SUPERVISOR_H
#define MIVO_PLATFORM_UINPUT_EMUL_SUPERVISOR_H

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "uinput_emul/device_model.h"

namespace MIVO {
namespace UinputEmul {

// Installs the filter on the calling thread (setting no-new-privs) and
// returns its listener descriptor, or -1 with the reason in *error.
int InstallUinputFilter(std::string* error);

struct SupervisorOptions {
  std::string logPath;     // one line per device call; empty: no file
  FILE* logStream = nullptr;  // also written to when set (not closed)
  bool keepEvents = true;  // false: count events only (benchmarks)
};

class Supervisor {
 public:
  // Starts the supervisor's thread.
  explicit Supervisor(SupervisorOptions options = {});
  // Stops the thread and closes every descriptor. A filtered thread that
  // makes a trapped call afterwards gets ENOSYS.
  ~Supervisor();
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  // Filters the calling thread and serves it. Returns false with the reason
  // in *error; call once per thread.
  bool InstallOnThisThread(std::string* error);

  // Serves a listener descriptor made elsewhere (a child that installed the
  // filter and sent it over); takes ownership.
  void Adopt(int listenerFd);

  // While false, opens of "/dev/uinput" go to the kernel (ENOENT here).
  void SetAnswerOpens(bool answer);

  // Every device opened so far, in order of opening.
  std::vector<DeviceRecord> Devices() const;
  // Every log line so far.
  std::vector<std::string> Lines() const;
  // Events received on all devices so far.
  uint64_t EventCount() const;
  // Waits until EventCount() reaches count; false on time-out.
  bool WaitForEvents(uint64_t count, std::chrono::milliseconds timeout);
  // Waits until every device opened so far has been closed.
  bool WaitForAllClosed(std::chrono::milliseconds timeout);

 private:
  struct Device;

  void Loop();
  void HandleNotification(int listenerFd);
  void DrainDevice(Device* device);
  long WriteToModel(Device* device, const void* data, size_t size);
  Device* FindDevice(pid_t pid, int fd);
  void Log(const std::string& line);
  void Wake();

  SupervisorOptions options_;
  FILE* logFile_ = nullptr;
  int wakeFd_ = -1;
  bool answerOpens_ = true;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::vector<int> pendingListeners_;
  std::vector<int> listeners_;  // loop thread only
  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<std::string> lines_;
  uint64_t eventCount_ = 0;
  std::thread thread_;
};

// The process's in-process supervisor, made on first use with the options
// of that call; the first call also filters the calling thread, and aborts
// with the reason when the kernel refuses the filter. For tests, benchmarks
// and fuzz targets that drive uinput from one thread and the threads it
// makes.
Supervisor& InProcessSupervisor(const SupervisorOptions& options = {});

}  // namespace UinputEmul
}  // namespace MIVO

#endif  // MIVO_PLATFORM_UINPUT_EMUL_SUPERVISOR_H
