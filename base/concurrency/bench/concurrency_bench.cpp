// Throughput and latency of the base library's execution machinery against
// the usual alternatives, in one run; the ratios are printed at the end.
//   ThreadPool       vs oneTBB task_group and a std::thread + condition queue
//   Timer jitter     vs a raw timerfd read loop, side by side
//   IOEventReactor   vs libevent's event_base, 64 eventfds
//   RWLock reads     vs std::shared_mutex at 1, 4 and 8 threads
#include <event2/event.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>

#include "io_event_reactor.h"
#include "rwlock.h"
#include "thread_pool.h"
#include "timer.h"

namespace {

constexpr int TASKS = 1000000;

// hardware_concurrency may return 0 when the count is unknown, so the result is clamped to at
// least one worker. The 1u literal matches its unsigned return type, which std::max needs.
int Workers()
{
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Work small enough that queueing dominates.
inline void SmallTask(std::atomic<int>& done)
{
    // Relaxed order is enough because the waiting loops use nothing but the count itself; no other
    // data is published through it.
    done.fetch_add(1, std::memory_order_relaxed);
}

void BM_ThreadPool(benchmark::State& state)
{
    // Building the pool, starting its threads and stopping them all fall inside the timed loop, so
    // the reported time covers them as well as the million tasks.
    for (auto _ : state) {
        MIVO::ThreadPool pool("bench");
        pool.Start(Workers());
        std::atomic<int> done{0};
        for (int i = 0; i < TASKS; ++i) {
            pool.AddTask([&done] { SmallTask(done); });
        }
        // The tasks hold a reference to done, which lives on this stack frame, so the loop must
        // see all TASKS increments before the iteration may end.
        while (done.load() < TASKS) {
            std::this_thread::yield();
        }
        pool.Stop();
    }
    state.SetItemsProcessed(state.iterations() * TASKS);
}

void BM_TbbTaskGroup(benchmark::State& state)
{
    // The arena limits concurrency to Workers() and is built once for all iterations. The
    // benchmark thread takes a slot in it through execute, so it counts towards that limit.
    oneapi::tbb::task_arena arena(Workers());
    for (auto _ : state) {
        std::atomic<int> done{0};
        arena.execute([&] {
            oneapi::tbb::task_group group;
            for (int i = 0; i < TASKS; ++i) {
                group.run([&done] { SmallTask(done); });
            }
            // The calling thread helps to run tasks while it waits. A task_group must be waited on
            // before it is destroyed, and the tasks still refer to done until then.
            group.wait();
        });
    }
    state.SetItemsProcessed(state.iterations() * TASKS);
}

// The plain alternative: one deque, one mutex, one condition variable.
void BM_PlainQueue(benchmark::State& state)
{
    for (auto _ : state) {
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::function<void()>> q;
        bool stop = false;
        std::vector<std::thread> threads;
        for (int t = 0; t < Workers(); ++t) {
            threads.emplace_back([&] {
                for (;;) {
                    // Declared inside the loop so that each pass starts with an empty function,
                    // and the previous task's captures are released before the worker sleeps
                    // again.
                    std::function<void()> task;
                    {
                        std::unique_lock<std::mutex> lock(m);
                        // The predicate guards against spurious wakeups and against a notify sent
                        // before this thread began to wait: if work is already queued, the wait
                        // returns at once.
                        cv.wait(lock, [&] { return stop || !q.empty(); });
                        // Getting past the wait with an empty queue means stop is set. Testing the
                        // queue rather than stop lets workers drain what is left before they exit.
                        if (q.empty()) {
                            return;
                        }
                        task = std::move(q.front());
                        q.pop_front();
                    }
                    // Runs after the lock's scope has closed, so other workers can take tasks and
                    // the producer can add them meanwhile.
                    task();
                }
            });
        }
        std::atomic<int> done{0};
        for (int i = 0; i < TASKS; ++i) {
            {
                std::lock_guard<std::mutex> lock(m);
                q.emplace_back([&done] { SmallTask(done); });
            }
            cv.notify_one();
        }
        while (done.load() < TASKS) {
            std::this_thread::yield();
        }
        {
            std::lock_guard<std::mutex> lock(m);
            // Set under the mutex so that the change cannot fall between a worker's predicate
            // check and its going to sleep; that worker would miss the notify and the join below
            // would hang.
            stop = true;
        }
        cv.notify_all();
        for (auto& t : threads) {
            t.join();
        }
    }
    state.SetItemsProcessed(state.iterations() * TASKS);
}

// --- timer jitter: |actual - ideal| of every firing over 2 s ---

using Clock = std::chrono::steady_clock;

// Distance of each firing from the nearest tick of the ideal schedule, so
// that a skipped period (neither loop catches up) does not shift all the
// later ones.
void AddJitter(const std::vector<Clock::time_point>& stamps, Clock::time_point start,
               std::chrono::milliseconds period, std::vector<double>& jitterUs)
{
    const double periodUs = std::chrono::duration<double, std::micro>(period).count();
    for (const auto& stamp : stamps) {
        double sinceUs = std::chrono::duration<double, std::micro>(stamp - start).count();
        // With a 1000 us period, a stamp at 3020 us rounds to tick 3 and gives 20 us of jitter.
        // The clamp to 1 is there because nothing is due at tick 0: a stamp at 400 us is measured
        // against the first tick and gives 600 us. Past the first tick the result cannot exceed
        // half a period, however late a firing was.
        double ticks = std::max(1.0, std::round(sinceUs / periodUs));
        jitterUs.push_back(std::abs(sinceUs - ticks * periodUs));
    }
}

// Sorts the caller's vector in place and picks by index, without interpolation: 200 samples give
// elements 100 and 198. With no samples it returns -1 for both, which Print shows as n/a when it
// is the peer's value.
std::pair<double, double> Percentiles(std::vector<double>& jitterUs)
{
    if (jitterUs.empty()) {
        return {-1, -1};
    }
    std::sort(jitterUs.begin(), jitterUs.end());
    return {jitterUs[jitterUs.size() / 2], jitterUs[std::min(jitterUs.size() - 1, jitterUs.size() * 99 / 100)]};
}

// Our timer and a raw timerfd read loop on a thread of its own, side by
// side over the same 2 s, so that both see the same machine load.
void BM_TimerJitter(benchmark::State& state)
{
    const long periodMs = state.range(0);
    const auto period = std::chrono::milliseconds(periodMs);
    std::vector<double> oursUs;
    std::vector<double> rawUs;
    for (auto _ : state) {
        MIVO::Utils::Timer timer("jitter");
        timer.Setup();
        std::mutex m;
        std::vector<Clock::time_point> ours;
        std::vector<Clock::time_point> raw;
        // Two seconds at the shortest registered period, 1 ms, make about 2000 stamps, so neither
        // vector has to reallocate while firings are being timed.
        ours.reserve(4096);
        raw.reserve(4096);

        int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
        struct itimerspec spec = {};
        spec.it_value.tv_sec = spec.it_interval.tv_sec = periodMs / 1000;
        // Seconds and nanoseconds are split because tv_nsec must stay below one second: 10 ms
        // becomes 0 s and 10000000 ns. A zero it_value would disarm the timer, so the period must
        // be at least 1 ms.
        spec.it_value.tv_nsec = spec.it_interval.tv_nsec = (periodMs % 1000) * 1000000;
        Clock::time_point rawStart = Clock::now();
        timerfd_settime(fd, 0, &spec, nullptr);
        std::thread reader([&] {
            auto end = rawStart + std::chrono::seconds(2);
            while (Clock::now() < end) {
                uint64_t n;
                // The descriptor is blocking, so read sleeps until the next expiry and then
                // returns the number of expirations since the last read. One stamp is taken per
                // read, even if that number is above 1. The end time is checked between reads, so
                // the loop may run slightly past it.
                if (read(fd, &n, sizeof(n)) == sizeof(n)) {
                    raw.push_back(Clock::now());
                }
            }
        });

        Clock::time_point oursStart = Clock::now();  // Register arms the timerfd right after
        timer.Register(
            [&] {
                std::lock_guard<std::mutex> lock(m);
                ours.push_back(Clock::now());
            },
            static_cast<uint32_t>(periodMs));
        // This join is what makes the measurement last two seconds, as the callbacks of timer
        // arrive meanwhile. It also makes raw readable here without a lock, and it must come
        // before close so that the reader never uses a closed descriptor.
        reader.join();
        timer.Shutdown();
        close(fd);
        std::lock_guard<std::mutex> lock(m);
        AddJitter(ours, oursStart, period, oursUs);
        AddJitter(raw, rawStart, period, rawUs);
    }
    auto [oursP50, oursP99] = Percentiles(oursUs);
    auto [rawP50, rawP99] = Percentiles(rawUs);
    state.counters["ours_p50_us"] = oursP50;
    state.counters["ours_p99_us"] = oursP99;
    state.counters["raw_p50_us"] = rawP50;
    state.counters["raw_p99_us"] = rawP99;
    // The sample counts show how many firings stand behind the percentiles: about 2000 at 1 ms and
    // 200 at 10 ms when no period is skipped.
    state.counters["ours_n"] = static_cast<double>(oursUs.size());
    state.counters["raw_n"] = static_cast<double>(rawUs.size());
}

// --- dispatch over 64 ready eventfds, one round per iteration ---

constexpr int EVENT_FDS = 64;

// Owns the descriptors for one benchmark. Both dispatch benchmarks declare it first, so it is
// destroyed last and the descriptors stay open until everything that watches them is gone.
struct EventFds {
    EventFds()
    {
        for (int& fd : fds) {
            fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        }
    }
    ~EventFds()
    {
        for (int fd : fds) {
            close(fd);
        }
    }
    // Adds 1 to each eventfd counter, which makes it readable. A handler's read takes the counter
    // back to zero, so each descriptor is ready once per round.
    void SignalAll()
    {
        uint64_t one = 1;
        for (int fd : fds) {
            (void)!write(fd, &one, sizeof(one));
        }
    }
    int fds[EVENT_FDS];
};

void BM_IOEventReactorDispatch(benchmark::State& state)
{
    EventFds efds;
    MIVO::Utils::IOEventReactor reactor;
    reactor.SetUp();
    reactor.EnableHandling();
    // The handlers capture this by reference. Plain int will do, since HandleAll is called on this
    // same thread.
    int handled = 0;
    std::vector<std::unique_ptr<MIVO::Utils::IOEventHandler>> handlers;
    for (int fd : efds.fds) {
        handlers.push_back(std::make_unique<MIVO::Utils::IOEventHandler>(fd, MIVO::Utils::EVENT_READ, [fd, &handled] {
            uint64_t v;
            (void)!read(fd, &v, sizeof(v));
            ++handled;
        }));
        handlers.back()->Start(&reactor);
    }
    // Run's pass, one wait at a time on this thread: wait on the reactor's
    // epoll instance, then dispatch through HandleAll.
    std::vector<MIVO::Utils::FdEvents> events;
    for (auto _ : state) {
        efds.SignalAll();
        handled = 0;
        // One wait may return fewer than 64 events, so the round goes on until every handler has
        // run. A timeout or an error gives n <= 0, passes an empty list to HandleAll and waits
        // again.
        while (handled < EVENT_FDS) {
            // Clearing keeps the vector's capacity, so later rounds do not allocate for it.
            events.clear();
            struct epoll_event ev[EVENT_FDS + 1];
            int n = epoll_wait(reactor.GetEpollFd(), ev, EVENT_FDS + 1, 100);
            for (int i = 0; i < n; ++i) {
                int fd = ev[i].data.fd;
                events.emplace_back(fd, MIVO::Utils::IOEventEpoll::Epoll2Reactor(ev[i].events));
            }
            reactor.HandleAll(events);
        }
    }
    state.SetItemsProcessed(state.iterations() * EVENT_FDS);
    for (auto& h : handlers) {
        h->Stop(&reactor);
    }
}

void BM_LibeventDispatch(benchmark::State& state)
{
    EventFds efds;
    struct event_base* base = event_base_new();
    int handled = 0;
    std::vector<struct event*> events;
    // libevent takes a plain function pointer, so the callback below cannot capture anything; the
    // counter reaches it through this struct and the void* argument.
    struct Ctx {
        int* handled;
    } ctx{&handled};
    for (int fd : efds.fds) {
        struct event* ev = event_new(
            base, fd, EV_READ | EV_PERSIST,
            [](evutil_socket_t fd, short, void* arg) {
                uint64_t v;
                (void)!read(fd, &v, sizeof(v));
                ++*static_cast<Ctx*>(arg)->handled;
            },
            &ctx);
        // The null timeout means the event waits for readability alone. EV_PERSIST above keeps it
        // registered after it fires; without that, the second round would have no events left to
        // run.
        event_add(ev, nullptr);
        events.push_back(ev);
    }
    for (auto _ : state) {
        efds.SignalAll();
        handled = 0;
        while (handled < EVENT_FDS) {
            // EVLOOP_ONCE blocks until something is ready, runs the active callbacks and returns.
            // That may cover part of the 64, hence the loop around it.
            event_base_loop(base, EVLOOP_ONCE);
        }
    }
    state.SetItemsProcessed(state.iterations() * EVENT_FDS);
    for (auto* ev : events) {
        // Events are freed before the base they belong to, and event_free also removes them from
        // it.
        event_free(ev);
    }
    event_base_free(base);
}

// --- read locks ---

// Each on a cache line of its own, so that where the linker puts them (one
// straddling a line, or sharing one with the other) does not decide the ratio.
alignas(64) MIVO::Utils::RWLock g_rwlock(true);
// Both locks are globals because the threads of a multi-threaded run execute the same function and
// have to contend on one lock.
alignas(64) std::shared_mutex g_sharedMutex;

// Measures an uncontended-by-writers lock and unlock pair, as nothing here takes the write side.
// ClobberMemory stands for the critical section and stops the compiler from keeping memory values
// in registers across it.
void BM_RWLockRead(benchmark::State& state)
{
    for (auto _ : state) {
        g_rwlock.LockRead();
        benchmark::ClobberMemory();
        g_rwlock.UnLockRead();
    }
}

void BM_SharedMutexRead(benchmark::State& state)
{
    for (auto _ : state) {
        g_sharedMutex.lock_shared();
        benchmark::ClobberMemory();
        g_sharedMutex.unlock_shared();
    }
}

// The options become part of the run's name, here BM_ThreadPool/iterations:3/real_time, and
// PrintRatios looks runs up by that text. Changing Iterations, UseRealTime, Arg or Threads needs
// the same change there, or the row prints as missing. Real time is used since the work happens
// largely on other threads.
BENCHMARK(BM_ThreadPool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TbbTaskGroup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainQueue)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TimerJitter)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Without UseRealTime or a fixed iteration count the name has no suffix, which is how PrintRatios
// looks these two up.
BENCHMARK(BM_IOEventReactorDispatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibeventDispatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RWLockRead)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_SharedMutexRead)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// Turns pairs of finished runs into ratio lines. Find and Counter come from the base class and
// look up a run by its full name, so PrintRatios is of use only once the benchmarks have run.
class RatioReporter : public MIVO::bench::RunCollector {
public:
    void PrintRatios()
    {
        printf("\nratios (ours / peer; below 1 is faster, for jitter lower is better)\n");
        Ratio("ThreadPool vs tbb::task_group (time)", "BM_ThreadPool/iterations:3/real_time",
              "BM_TbbTaskGroup/iterations:3/real_time", 1.2);
        Ratio("ThreadPool vs std::thread queue (time)", "BM_ThreadPool/iterations:3/real_time",
              "BM_PlainQueue/iterations:3/real_time", 0);
        // These strings must match the Arg values registered for BM_TimerJitter, just as the
        // thread counts below must match the Threads values.
        for (const char* arg : {"1", "10"}) {
            std::string name = std::string("BM_TimerJitter/") + arg + "/iterations:1/real_time";
            CounterRatio(std::string("Timer p50 jitter ") + arg + " ms vs raw timerfd", name, "ours_p50_us",
                         "raw_p50_us", 0);
            CounterRatio(std::string("Timer p99 jitter ") + arg + " ms vs raw timerfd", name, "ours_p99_us",
                         "raw_p99_us", 2.0);
        }
        Ratio("IOEventReactor vs libevent (time per round)", "BM_IOEventReactorDispatch", "BM_LibeventDispatch", 0);
        for (const char* t : {"1", "4", "8"}) {
            std::string suffix = std::string("/real_time/threads:") + t;
            Ratio(std::string("RWLock read vs std::shared_mutex, threads ") + t, "BM_RWLockRead" + suffix,
                  "BM_SharedMutexRead" + suffix, 1.0);
        }
    }

private:
    // A target of 0 means there is none, and the ratio is printed without a verdict. With a target
    // of 1.2, 90 against 100 prints 0.90 and met, while 130 against 100 prints 1.30 and missed. A
    // peer of zero or less prints n/a, which avoids the division.
    void Print(const std::string& what, double ours, double peer, double target)
    {
        if (peer <= 0) {
            printf("  %-50s n/a\n", what.c_str());
            return;
        }
        double ratio = ours / peer;
        if (target > 0) {
            printf("  %-50s %6.2f  (target <= %.1f: %s)\n", what.c_str(), ratio, target,
                   ratio <= target ? "met" : "missed");
        } else {
            printf("  %-50s %6.2f\n", what.c_str(), ratio);
        }
    }
    void Ratio(const std::string& what, const std::string& ours, const std::string& peer, double target)
    {
        const Run* a = Find(ours);
        const Run* b = Find(peer);
        if (a == nullptr || b == nullptr) {
            printf("  %-50s missing\n", what.c_str());
            return;
        }
        // The adjusted time is per iteration and in the run's own time unit, so both benchmarks of
        // a pair must be registered with the same Unit for the ratio to mean anything.
        Print(what, a->GetAdjustedRealTime(), b->GetAdjustedRealTime(), target);
    }
    // Compares two counters of one run rather than the times of two runs, because BM_TimerJitter
    // measures both timers together. The absolute values are printed first, then the ratio on a
    // line of its own.
    void CounterRatio(const std::string& what, const std::string& run, const std::string& ours, const std::string& peer,
                      double target)
    {
        if (Find(run) == nullptr) {
            printf("  %-50s missing\n", what.c_str());
            return;
        }
        double a = Counter(run, ours);
        double b = Counter(run, peer);
        printf("  %-50s ours %.1f us, peer %.1f us\n", what.c_str(), a, b);
        Print("    ratio", a, b, target);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // Takes the benchmark flags out of argc and argv. If a filter leaves some benchmarks out,
    // their rows in the ratio table read missing.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
