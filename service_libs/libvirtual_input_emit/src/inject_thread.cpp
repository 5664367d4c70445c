#include "inject_thread.h"

#include <pthread.h>
#include <sys/prctl.h>

#include <system_error>

#include "ddk_log.h"

namespace MIVO {
namespace ExternalDeviceManager {

InjectThread::InjectThread(const std::shared_ptr<VirtualDevice>& virtualDevice) : virtualDevice_(virtualDevice) {}

InjectThread::~InjectThread()
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threadRun_ = false;
  }
  conditionVariable_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
  virtualDevice_.reset();
}

bool InjectThread::Start()
{
  // The thread takes the mutex before it renames itself, so its own name
  // is the one that stays.
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    thread_ = std::thread(&InjectThread::RunThread, this);
  } catch (const std::system_error& error) {
    EDM_LOGE(kHidLabel, "[%{public}s]thread constructor failed: %{public}s", "Start", error.what());
    return false;
  }
  pthread_setname_np(thread_.native_handle(), "emitEvent");
  return true;
}

void InjectThread::Stop()
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threadRun_ = false;
  }
  conditionVariable_.notify_all();
}

void InjectThread::WaitFunc(const std::vector<Hid_EmitItem>& items)
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Behind what is queued: events reach the device in the order received.
    injectQueue_.insert(injectQueue_.end(), items.begin(), items.end());
  }
  conditionVariable_.notify_one();
}

void InjectThread::RunThread(void* param)
{
  static_cast<InjectThread*>(param)->InjectFunc();
}

void InjectThread::InjectFunc()
{
  std::unique_lock<std::mutex> lock(mutex_);
  prctl(PR_SET_NAME, "ExternalDeviceManager-inject");
  // What is queued when the run flag is found cleared is still written,
  // also when the stop came before this thread first ran.
  for (;;) {
    conditionVariable_.wait(lock, [this] { return !injectQueue_.empty() || !threadRun_; });
    for (const auto& item : injectQueue_) {
      virtualDevice_->EmitEvent(item.type, item.code, item.value);
    }
    injectQueue_.clear();
    if (!threadRun_) {
      break;
    }
  }
}

}  // namespace ExternalDeviceManager
}  // namespace MIVO
