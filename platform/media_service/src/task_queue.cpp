#include "task_queue.h"

#include <pthread.h>

#include "vulog/log.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel kLabel = {3, 0xD002B00, "TaskQueue"};
}

TaskQueue::TaskQueue(const std::string& name) : name_(name) {}

TaskQueue::~TaskQueue() { Stop(); }

int32_t TaskQueue::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) {
    return 0;
  }
  running_ = true;
  try {
    worker_ = std::thread(&TaskQueue::Loop, this);
  } catch (const std::system_error&) {
    running_ = false;
    VuviewDFX::VuLog::Error(kLabel, "%{public}s: cannot start the worker", name_.c_str());
    return -1;
  }
  // Thread names are limited to 15 characters.
  pthread_setname_np(worker_.native_handle(), name_.substr(0, 15).c_str());
  return 0;
}

int32_t TaskQueue::Stop() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_) {
    return 0;
  }
  if (std::this_thread::get_id() == worker_id_) {
    // A task cannot join its own thread; refuse rather than deadlock.
    VuviewDFX::VuLog::Error(kLabel, "%{public}s: Stop called from its own task", name_.c_str());
    return -1;
  }
  running_ = false;
  CancelPendingLocked();
  cond_.notify_all();
  lock.unlock();
  if (worker_.joinable()) {
    worker_.join();
  }
  return 0;
}

int32_t TaskQueue::EnqueueTask(const std::shared_ptr<ITaskHandler>& task, bool cancelNotExecuted, uint64_t delayUs) {
  if (task == nullptr) {
    return -1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) {
    VuviewDFX::VuLog::Warn(kLabel, "%{public}s: not running, task refused", name_.c_str());
    return -1;
  }
  if (cancelNotExecuted) {
    CancelPendingLocked();
  }
  auto due = std::chrono::steady_clock::now() + std::chrono::microseconds(delayUs);
  // Ordered by due time; equal due times keep their queue order.
  auto it = queue_.end();
  while (it != queue_.begin() && std::prev(it)->due > due) {
    --it;
  }
  queue_.insert(it, Item{task, due});
  cond_.notify_all();
  return 0;
}

bool TaskQueue::IsTaskExecuting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return executing_;
}

void TaskQueue::CancelPendingLocked() {
  for (auto& item : queue_) {
    item.task->Cancel();
  }
  queue_.clear();
}

void TaskQueue::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  worker_id_ = std::this_thread::get_id();
  while (running_) {
    if (queue_.empty()) {
      cond_.wait(lock);
      continue;
    }
    auto now = std::chrono::steady_clock::now();
    if (queue_.front().due > now) {
      // A copy: a cancelling enqueue may free the item while we wait.
      auto due = queue_.front().due;
      cond_.wait_until(lock, due);
      continue;
    }
    std::shared_ptr<ITaskHandler> task = std::move(queue_.front().task);
    queue_.pop_front();
    if (task->IsCanceled()) {
      continue;
    }
    executing_ = true;
    lock.unlock();
    task->Execute();
    lock.lock();
    executing_ = false;
  }
  worker_id_ = std::thread::id();
}

}  // namespace Media
}  // namespace MIVO
