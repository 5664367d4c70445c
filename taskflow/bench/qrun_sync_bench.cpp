// Task-aware synchronisation against the thread equivalents, W workers
// against W threads (--workers=N, default 8): mutex hand-off, condition
// variable ping-pong and serial-queue throughput. Prints qrun/peer
// throughput ratios at the end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "qrun/qrun.h"

namespace {

// Runs matching workloads on qrun primitives and on standard threads, with both sides reporting
// the same item count so that their throughputs can be divided. Each timed iteration starts the
// work, then blocks until it has finished, because the closures use locals of that iteration.
// ThreadQueue is the thread-side counterpart of the qrun serial queue. main fills g_workers from
// the command line, configures the runtime with it, runs the benchmarks through a ThreadRatios
// reporter and prints the ratios last; the benchmarks read g_workers while they run, so it has to
// be settled first.
int g_workers = 8;
constexpr int INCREMENTS = 20000;
constexpr int PING_PONGS = 20000;
constexpr int QUEUE_TASKS = 100000;

void SubmitTask(std::function<void()> body)
{
    qrun_bench::QrunSubmit(std::move(body));
}

void BM_Mutex_qrun(benchmark::State& state)
{
    qrun_mutex_t mtx;
    qrun_mutex_init(&mtx, nullptr);
    for (auto _ : state) {
        long counter = 0;
        for (int w = 0; w < g_workers; ++w) {
            // The closure holds references to mtx and counter on this stack frame, so the
            // qrun_wait below must come before the iteration ends.
            SubmitTask([&] {
                for (int i = 0; i < INCREMENTS; ++i) {
                    qrun_mutex_lock(&mtx);
                    // A plain long is enough because each increment happens under mtx.
                    ++counter;
                    qrun_mutex_unlock(&mtx);
                }
            });
        }
        qrun_wait();
        benchmark::DoNotOptimize(counter);
    }
    // With the default 8 workers one iteration counts 8 * 20000 = 160000 lock and unlock pairs.
    state.SetItemsProcessed(state.iterations() * g_workers * INCREMENTS);
}

void BM_Mutex_thread(benchmark::State& state)
{
    std::mutex mtx;
    for (auto _ : state) {
        long counter = 0;
        std::vector<std::thread> threads;
        for (int w = 0; w < g_workers; ++w) {
            // Threads are created and joined inside the timed loop, so that cost is part of the
            // measured time, as task submission is on the qrun side.
            threads.emplace_back([&] {
                for (int i = 0; i < INCREMENTS; ++i) {
                    std::lock_guard<std::mutex> guard(mtx);
                    ++counter;
                }
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        benchmark::DoNotOptimize(counter);
    }
    state.SetItemsProcessed(state.iterations() * g_workers * INCREMENTS);
}

void BM_PingPong_qrun(benchmark::State& state)
{
    qrun_mutex_t mtx;
    qrun_cond_t cond;
    qrun_mutex_init(&mtx, nullptr);
    qrun_cond_init(&cond, nullptr);
    for (auto _ : state) {
        int turn = 0;
        for (int side = 0; side < 2; ++side) {
            // side is captured by value because the loop variable changes and goes out of scope
            // while the tasks may still be running; turn, mtx and cond are shared by reference.
            SubmitTask([&, side] {
                for (int i = 0; i < PING_PONGS; ++i) {
                    qrun_mutex_lock(&mtx);
                    // The condition is tested again after each wake-up, so a wake-up that finds
                    // the turn unchanged just waits again.
                    while (turn != side) {
                        qrun_cond_wait(&cond, &mtx);
                    }
                    // Side 0 finds turn 0 and sets 1, side 1 then sets it back to 0. The two
                    // strictly alternate, giving 2 * 20000 = 40000 hand-offs per iteration.
                    turn = 1 - side;
                    // One condition variable with a single signal is enough, since the other side
                    // is the only possible waiter.
                    qrun_cond_signal(&cond);
                    qrun_mutex_unlock(&mtx);
                }
            });
        }
        qrun_wait();
    }
    qrun_cond_destroy(&cond);
    state.SetItemsProcessed(state.iterations() * 2 * PING_PONGS);
}

void BM_PingPong_thread(benchmark::State& state)
{
    std::mutex mtx;
    std::condition_variable cond;
    for (auto _ : state) {
        int turn = 0;
        std::vector<std::thread> threads;
        for (int side = 0; side < 2; ++side) {
            threads.emplace_back([&, side] {
                for (int i = 0; i < PING_PONGS; ++i) {
                    std::unique_lock<std::mutex> guard(mtx);
                    // The predicate is checked before blocking, so a notification sent before this
                    // side starts to wait is not lost.
                    cond.wait(guard, [&] { return turn == side; });
                    turn = 1 - side;
                    cond.notify_one();
                }
            });
        }
        for (auto& t : threads) {
            t.join();
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * PING_PONGS);
}

// Closure placed in runtime-allocated storage. The callbacks receive a void* and cast it straight
// to CountJob, which relies on header being the first member.
struct CountJob {
    qrun_function_header_t header;
    long* counter;
};

void BM_SerialQueue_qrun(benchmark::State& state)
{
    qrun_queue_attr_t attr;
    qrun_queue_attr_init(&attr);
    // The queue is created once outside the timed loop, like the ThreadQueue in the thread
    // version, so neither creation is measured.
    qrun_queue_t q = qrun_queue_create(qrun_queue_serial, "bench", &attr);
    for (auto _ : state) {
        long counter = 0;
        qrun_task_handle_t last = nullptr;
        for (int i = 0; i < QUEUE_TASKS; ++i) {
            auto* job = static_cast<CountJob*>(qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_queue));
            // The increment is not atomic: it relies on the serial queue running one job at a
            // time.
            job->header.exec = [](void* p) { ++*static_cast<CountJob*>(p)->counter; };
            // Nothing to release, as the job holds just a borrowed pointer to counter.
            job->header.destroy = [](void*) {};
            job->counter = &counter;
            // Only the final job gets a handle. Waiting for it covers the whole batch because a
            // serial queue runs its jobs in order, and the other submissions avoid the cost of a
            // handle.
            if (i + 1 == QUEUE_TASKS) {
                last = qrun_queue_submit_h(q, &job->header, nullptr);
            } else {
                qrun_queue_submit(q, &job->header, nullptr);
            }
        }
        // Must finish before counter goes out of scope, since the jobs point at it.
        qrun_queue_wait(last);
        qrun_task_handle_destroy(last);
        benchmark::DoNotOptimize(counter);
    }
    qrun_queue_destroy(q);
    qrun_queue_attr_destroy(&attr);
    state.SetItemsProcessed(state.iterations() * QUEUE_TASKS);
}

// One thread draining a mutex-and-condition-variable deque of closures.
class ThreadQueue {
public:
    ThreadQueue() : worker_([this] { Loop(); }) {}
    ~ThreadQueue()
    {
        // An empty function is the stop mark. It goes in behind the closures already queued, so
        // those still run before the worker leaves and join returns.
        Push(nullptr);
        worker_.join();
    }
    void Push(std::function<void()> f)
    {
        {
            std::lock_guard<std::mutex> guard(mtx_);
            items_.push_back(std::move(f));
        }
        // Notifying after the lock is released lets the woken worker take mtx_ without first
        // blocking on this thread.
        cv_.notify_one();
    }

private:
    void Loop()
    {
        for (;;) {
            std::function<void()> f;
            {
                std::unique_lock<std::mutex> guard(mtx_);
                cv_.wait(guard, [this] { return !items_.empty(); });
                // The closure is moved out under the lock but called after it is released, so Push
                // is not held up while a closure runs.
                f = std::move(items_.front());
                items_.pop_front();
            }
            if (!f) {
                return;
            }
            f();
        }
    }
    std::mutex mtx_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> items_;
    // Declared last so that the mutex, condition variable and deque are constructed before the
    // thread starts Loop, which uses them at once.
    std::thread worker_;
};

void BM_SerialQueue_thread(benchmark::State& state)
{
    ThreadQueue q;
    for (auto _ : state) {
        long counter = 0;
        std::mutex doneMtx;
        std::condition_variable doneCv;
        bool done = false;
        for (int i = 0; i < QUEUE_TASKS; ++i) {
            if (i + 1 == QUEUE_TASKS) {
                q.Push([&] {
                    ++counter;
                    // done is set and notified under doneMtx, so the waiter cannot see it, return
                    // and destroy doneCv before notify_one has been called.
                    std::lock_guard<std::mutex> guard(doneMtx);
                    done = true;
                    doneCv.notify_one();
                });
            } else {
                q.Push([&counter] { ++counter; });
            }
        }
        std::unique_lock<std::mutex> guard(doneMtx);
        doneCv.wait(guard, [&] { return done; });
        benchmark::DoNotOptimize(counter);
    }
    state.SetItemsProcessed(state.iterations() * QUEUE_TASKS);
}

// Wall-clock time is used because the work runs on other threads, which the CPU time of the
// benchmark's own thread would not show.
BENCHMARK(BM_Mutex_qrun)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mutex_thread)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PingPong_qrun)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PingPong_thread)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialQueue_qrun)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialQueue_thread)->UseRealTime()->Unit(benchmark::kMillisecond);

class ThreadRatios : public qrun_bench::RatioReporter {
public:
    void PrintRatios()
    {
        printf("\nthroughput ratio qrun/thread (>1 means qrun is faster), %d workers vs %d threads:\n", g_workers,
               g_workers);
        for (const char* g : {"Mutex", "PingPong", "SerialQueue"}) {
            double ratio = Ratio(g, "thread");
            // A group without a positive ratio gets no row.
            if (ratio > 0) {
                printf("  %-12s %.2f\n", g, ratio);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    // Arguments collected in rest go on to RunSelected; a failed parse exits with 2 before
    // anything runs.
    if (!qrun_bench::ParseCountOption(argc, argv, "--workers=", g_workers, rest)) {
        return 2;
    }
    qrun_bench::ConfigureRuntime(g_workers);
    ThreadRatios reporter;
    qrun_bench::RunSelected(rest, reporter);
    reporter.PrintRatios();
    return 0;
}
