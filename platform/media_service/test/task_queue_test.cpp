/*
 * Tests the task queue and its task handlers: run order, delays in microseconds, cancellation,
 * stopping, and the handler's states. GetResult is the meeting point, as it waits until a task has
 * finished or been cancelled and then tells whether there is a result. Where a test needs the
 * worker busy, a task waits on a gate that the test opens through a promise. The handler's states
 * are tested without a queue.
 */
#include "task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

namespace MIVO {
namespace Media {
namespace {

using namespace std::chrono_literals;

TEST(TaskQueueTest, RunsTasksInOrderAndDelayedOnesLater) {
  TaskQueue queue("order");
  ASSERT_EQ(queue.Start(), 0);
  std::mutex mutex;
  std::vector<int> order;
  auto record = [&](int n) {
    // Takes n by value because the parameter is gone when the task runs; the mutex and the vector
    // outlive the tasks.
    return std::make_shared<TaskHandler<void>>([&, n] {
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back(n);
    });
  };
  auto delayed = record(0);
  ASSERT_EQ(queue.EnqueueTask(delayed, false, 100000), 0);  // 100 ms
  std::vector<std::shared_ptr<TaskHandler<void>>> tasks;
  for (int i = 1; i <= 5; ++i) {
    tasks.push_back(record(i));
    ASSERT_EQ(queue.EnqueueTask(tasks.back()), 0);
  }
  // Waiting for the delayed task is enough: it is due last, so the other five have run by then.
  EXPECT_TRUE(delayed->GetResult().HasResult());
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 0}));
}

TEST(TaskQueueTest, CancelNotExecutedCancelsEarlierUnstartedTasks) {
  TaskQueue queue("cancel");
  ASSERT_EQ(queue.Start(), 0);
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  auto blocker = std::make_shared<TaskHandler<int32_t>>([gate] {
    gate.wait();
    return 1;
  });
  auto earlier = std::make_shared<TaskHandler<int32_t>>([] { return 2; });
  auto stop = std::make_shared<TaskHandler<int32_t>>([] { return 3; });
  // The loop below waits until this task is running; while still unstarted, it would be cancelled
  // with the other one.
  ASSERT_EQ(queue.EnqueueTask(blocker), 0);
  while (!queue.IsTaskExecuting()) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(queue.EnqueueTask(earlier), 0);
  // The true argument cancels what is queued and unstarted before this task is added.
  ASSERT_EQ(queue.EnqueueTask(stop, true), 0);
  release.set_value();
  EXPECT_EQ(blocker->GetResult().Value(), 1);  // already running: not cancelled
  // Returns without a result instead of waiting for a run that will not come.
  EXPECT_FALSE(earlier->GetResult().HasResult());
  EXPECT_TRUE(earlier->IsCanceled());
  EXPECT_EQ(stop->GetResult().Value(), 3);
}

// Waiters of tasks that never started must not block for ever.
// The worker waits for a delayed task's due time while a cancelling enqueue
// drops that task (asan: the wait must not read the freed item).
TEST(TaskQueueTest, CancellingADelayedTaskWhileTheWorkerWaitsForIt) {
  TaskQueue queue("cancel-delayed");
  ASSERT_EQ(queue.Start(), 0);
  for (int round = 0; round < 200; ++round) {
    auto delayed = std::make_shared<TaskHandler<void>>([] {});
    ASSERT_EQ(queue.EnqueueTask(delayed, false, 2000), 0);  // 2 ms
    // Waits 0, 500 or 1000 microseconds in turn, all short of the 2000 microsecond delay, so the
    // cancel meets the worker at different points of its wait.
    std::this_thread::sleep_for(std::chrono::microseconds(round % 3 * 500));
    auto now = std::make_shared<TaskHandler<void>>([] {});
    ASSERT_EQ(queue.EnqueueTask(now, true, 0), 0);
    // Waits for the second task, so each round ends before the next one starts.
    EXPECT_TRUE(now->GetResult().HasResult());
  }
}

TEST(TaskQueueTest, StopCancelsUnstartedTasksAndReleasesTheirWaiters) {
  auto queue = std::make_unique<TaskQueue>("stop");
  ASSERT_EQ(queue->Start(), 0);
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // Shared by both tasks that must not run, so either of them would be noticed.
  std::atomic<bool> ran_late{false};
  auto running = std::make_shared<TaskHandler<int32_t>>([gate] {
    gate.wait();
    return 7;
  });
  auto pending = std::make_shared<TaskHandler<int32_t>>([&] {
    ran_late = true;
    return 8;
  });
  auto delayed = std::make_shared<TaskHandler<void>>([&] { ran_late = true; });
  ASSERT_EQ(queue->EnqueueTask(running), 0);
  while (!queue->IsTaskExecuting()) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(queue->EnqueueTask(pending), 0);
  ASSERT_EQ(queue->EnqueueTask(delayed, false, 60000000), 0);  // a minute
  auto waiter = std::async(std::launch::async, [&] { return pending->GetResult().HasResult(); });
  // Runs on another thread because Stop waits for the running task, which waits for the gate
  // opened below; called here, it would never return.
  auto stopper = std::async(std::launch::async, [&] { return queue->Stop(); });
  // Lets Stop take hold before the gate opens; otherwise the worker could go on to the pending
  // task.
  std::this_thread::sleep_for(20ms);
  release.set_value();
  EXPECT_EQ(stopper.get(), 0);
  EXPECT_EQ(running->GetResult().Value(), 7);  // Stop waited for it
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(waiter.get());
  EXPECT_FALSE(delayed->GetResult().HasResult());
  EXPECT_FALSE(ran_late);
  // A stopped queue refuses new work with a nonzero code.
  EXPECT_NE(queue->EnqueueTask(std::make_shared<TaskHandler<void>>([] {})), 0);
  EXPECT_NE(queue->EnqueueTask(nullptr), 0);
  queue.reset();  // the destructor of a stopped queue returns
}

TEST(TaskQueueTest, TaskMayEnqueueOnItsOwnQueue) {
  TaskQueue queue("self");
  ASSERT_EQ(queue.Start(), 0);
  auto inner = std::make_shared<TaskHandler<int32_t>>([] { return 5; });
  // Enqueues from the worker thread itself, which would hang if the queue held its lock while
  // running a task. The outer result is the return code of that enqueue.
  auto outer = std::make_shared<TaskHandler<int32_t>>([&] { return queue.EnqueueTask(inner); });
  ASSERT_EQ(queue.EnqueueTask(outer), 0);
  EXPECT_EQ(outer->GetResult().Value(), 0);
  EXPECT_EQ(inner->GetResult().Value(), 5);
}

TEST(TaskHandlerTest, StateTransitions) {
  struct Case {
    const char* name;
    std::vector<char> steps;  // e execute, c cancel, l clear
    int state;
    bool has_result;  // of GetResult when the state is CANCELED or FINISHED
  } cases[] = {
      {"finished", {'e'}, TaskHandler<int32_t>::FINISHED, true},
      {"cancelled before running", {'c'}, TaskHandler<int32_t>::CANCELED, false},
      {"execute after cancel does nothing", {'c', 'e'}, TaskHandler<int32_t>::CANCELED, false},
      {"cancel after finishing keeps the result", {'e', 'c'}, TaskHandler<int32_t>::CANCELED, true},
      {"clear returns to idle", {'e', 'l'}, TaskHandler<int32_t>::IDLE, false},
      {"cleared task runs again", {'e', 'l', 'e'}, TaskHandler<int32_t>::FINISHED, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int runs = 0;
    // The result shows which run it came from: execute, clear, execute gives runs = 2 and a value
    // of 20.
    TaskHandler<int32_t> task([&] { return ++runs * 10; });
    for (char step : c.steps) {
      if (step == 'e') task.Execute();
      if (step == 'c') task.Cancel();
      if (step == 'l') task.Clear();
    }
    EXPECT_EQ(task.State(), c.state);
    // An idle task has no outcome to collect, so GetResult is left out for it.
    if (c.state != TaskHandler<int32_t>::IDLE) {
      Result<int32_t> result = task.GetResult();
      EXPECT_EQ(result.HasResult(), c.has_result);
      if (result.HasResult()) {
        EXPECT_EQ(result.Value(), runs * 10);
      }
    }
  }
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
