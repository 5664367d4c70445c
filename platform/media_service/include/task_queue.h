// Named task queue with one worker thread, and the task wrapper whose result
// a caller can wait for.
#ifndef MIVO_MEDIA_TASK_QUEUE_H
#define MIVO_MEDIA_TASK_QUEUE_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

namespace MIVO {
namespace Media {

// A task the queue runs at most once. Slot order is part of the platform's
// interface: destructor, Execute, Cancel, IsCanceled, GetAttribute, Clear.
class ITaskHandler {
 public:
  struct Attribute {
    // -1: no period; the queue runs a task once.
    int64_t periodUs = -1;
  };
  virtual ~ITaskHandler() = default;
  virtual void Execute() = 0;
  virtual void Cancel() = 0;
  virtual bool IsCanceled() = 0;
  virtual Attribute GetAttribute() const = 0;
  virtual void Clear() = 0;
};

namespace detail {
template <typename T>
struct ResultHolder {
  std::optional<T> value;
  void Reset() { value.reset(); }
  bool HasValue() const { return value.has_value(); }
};
template <>
struct ResultHolder<void> {
  bool done = false;
  void Reset() { done = false; }
  bool HasValue() const { return done; }
};
}  // namespace detail

// Result of TaskHandler<T>::GetResult: present once the task finished.
template <typename T>
class Result {
 public:
  Result() = default;
  explicit Result(T value) : value_(std::move(value)) {}
  bool HasResult() const { return value_.has_value(); }
  // REQUIRES: HasResult().
  const T& Value() const { return *value_; }

 private:
  std::optional<T> value_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  explicit Result(bool has) : has_(has) {}
  bool HasResult() const { return has_; }

 private:
  bool has_ = false;
};

// Wraps a function object. States: IDLE 0, RUNNING 1, CANCELED 2, FINISHED 3.
template <typename T>
class TaskHandler : public ITaskHandler {
 public:
  enum State : int { IDLE = 0, RUNNING = 1, CANCELED = 2, FINISHED = 3 };

  explicit TaskHandler(std::function<T()> task) : task_(std::move(task)) {}
  TaskHandler(const TaskHandler&) = delete;
  TaskHandler& operator=(const TaskHandler&) = delete;

  // Runs the function only from IDLE; the function runs outside the lock.
  void Execute() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state_ != IDLE) {
        return;
      }
      state_ = RUNNING;
    }
    if constexpr (std::is_void_v<T>) {
      task_();
      std::lock_guard<std::mutex> lock(mutex_);
      result_.done = true;
      state_ = FINISHED;
    } else {
      T value = task_();
      std::lock_guard<std::mutex> lock(mutex_);
      result_.value = std::move(value);
      state_ = FINISHED;
    }
    cond_.notify_all();
  }

  // Sets CANCELED and wakes waiters unless the task is running.
  void Cancel() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == RUNNING) {
      return;
    }
    state_ = CANCELED;
    cond_.notify_all();
  }

  bool IsCanceled() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == CANCELED;
  }

  Attribute GetAttribute() const override { return Attribute{}; }

  // Turns FINISHED back into IDLE and drops the result.
  void Clear() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == FINISHED) {
      state_ = IDLE;
      result_.Reset();
    }
  }

  // Waits for CANCELED or FINISHED. FINISHED yields the result and returns
  // the task to IDLE; CANCELED yields whatever result is stored.
  Result<T> GetResult() {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this] { return state_ == CANCELED || state_ == FINISHED; });
    if (state_ == FINISHED) {
      state_ = IDLE;
    }
    if constexpr (std::is_void_v<T>) {
      return Result<void>(result_.done);
    } else {
      return result_.value.has_value() ? Result<T>(*result_.value) : Result<T>();
    }
  }

  int State() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
  }

 private:
  std::function<T()> task_;
  std::mutex mutex_;
  std::condition_variable cond_;
  int state_ = IDLE;
  detail::ResultHolder<T> result_;
};

// One worker thread running tasks one at a time in queue order; a delayed
// task runs once its delay has passed.
class TaskQueue {
 public:
  explicit TaskQueue(const std::string& name);
  // Stops the queue.
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // 0 on success (also when already started).
  int32_t Start();
  // Waits for the running task, cancels every task not yet started (their
  // waiters return without a result) and joins the worker. 0 on success.
  int32_t Stop() noexcept;
  // 0 when queued, non-zero when the queue is not running or `task` is null.
  // `cancelNotExecuted` cancels every earlier task that has not started.
  int32_t EnqueueTask(const std::shared_ptr<ITaskHandler>& task, bool cancelNotExecuted = false,
                      uint64_t delayUs = 0);
  bool IsTaskExecuting();

 private:
  struct Item {
    std::shared_ptr<ITaskHandler> task;
    std::chrono::steady_clock::time_point due;
  };
  void Loop();
  void CancelPendingLocked();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::list<Item> queue_;
  std::thread worker_;
  std::thread::id worker_id_;
  bool running_ = false;
  bool executing_ = false;
};

}  // namespace Media
}  // namespace MIVO

#endif
