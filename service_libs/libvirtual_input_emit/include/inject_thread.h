// The event queue of one device and the thread that writes it.
#ifndef MIVO_SERVICE_LIBS_INJECT_THREAD_H
#define MIVO_SERVICE_LIBS_INJECT_THREAD_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hid_ddk_types.h"
#include "virtual_device.h"

namespace MIVO {
namespace ExternalDeviceManager {

class InjectThread {
 public:
  explicit InjectThread(const std::shared_ptr<VirtualDevice>& virtualDevice);
  // Stops and joins the thread, then releases the device.
  virtual ~InjectThread();
  InjectThread(const InjectThread&) = delete;
  InjectThread& operator=(const InjectThread&) = delete;

  // Starts the thread; false (logged) when it cannot be created.
  bool Start();
  // Asks the thread to end once it has written what is queued.
  void Stop();
  // Queues the items behind those already queued and wakes the thread.
  void WaitFunc(const std::vector<Hid_EmitItem>& items);
  static void RunThread(void* param);

 private:
  void InjectFunc();

  std::mutex mutex_;
  std::condition_variable conditionVariable_;
  bool threadRun_ = true;
  std::vector<Hid_EmitItem> injectQueue_;
  std::thread thread_;
  std::shared_ptr<VirtualDevice> virtualDevice_;
};

}  // namespace ExternalDeviceManager
}  // namespace MIVO

#endif  // MIVO_SERVICE_LIBS_INJECT_THREAD_H
