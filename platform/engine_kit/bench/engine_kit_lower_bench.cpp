// The kit's lower layers against their bare peers, in one run: the default
// pump against a bare epoll, eventfd and timerfd loop, the message pipe
// round trip against a raw socket-pair ping-pong, and certificate
// verification against X509_verify_cert on the same chain.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "base/synchronization.h"
#include "base/task.h"
#include "mivo_bench/run_collector.h"
#include "mojo/bindings.h"
#include "net/cert/cert_verify_proc.h"

namespace {

constexpr int kTasks = 100000;
constexpr int kDelayedTasks = 200;

// The bare loop: a locked queue, an eventfd to wake and a timerfd for the
// next delayed task, on epoll.
class BareLoop {
public:
    BareLoop()
    {
        ep_ = ::epoll_create1(EPOLL_CLOEXEC);
        // Non-blocking, so a read in Run can never stall the loop.
        ev_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        tf_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        for (int fd : {ev_, tf_}) {
            struct epoll_event e {};
            // Level-triggered: a descriptor is reported again and again until Run has read its
            // counter.
            e.events = EPOLLIN;
            e.data.fd = fd;
            ::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &e);
        }
    }
    ~BareLoop()
    {
        ::close(tf_);
        ::close(ev_);
        ::close(ep_);
    }
    void Post(std::function<void()> task)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a push onto an empty queue writes the eventfd. Run empties the queue before it
        // waits, so later pushes need no wake-up: 100000 tasks posted ahead of Run cost a single
        // write. The test and the push share one lock, otherwise a wake-up could be lost.
        bool was_empty = queue_.empty();
        queue_.push_back(std::move(task));
        if (was_empty) {
            uint64_t one = 1;
            ssize_t ignored = ::write(ev_, &one, 8);
            (void)ignored;
        }
    }
    // One timer at a time is all the jitter measure needs.
    void PostAt(int64_t run_time_us, std::function<void()> task)
    {
        // No lock is taken, so this belongs on the loop's thread or before Run. A second call
        // replaces both the pending callback and its time.
        delayed_ = std::move(task);
        struct itimerspec spec {};
        // The time is absolute and must come from the monotonic clock: 5000250 us becomes 5 s and
        // 250000 ns. A time already past fires at once.
        spec.it_value.tv_sec = run_time_us / 1000000;
        spec.it_value.tv_nsec = (run_time_us % 1000000) * 1000;
        ::timerfd_settime(tf_, TFD_TIMER_ABSTIME, &spec, nullptr);
    }
    // Runs queued tasks one at a time and blocks in epoll only when the queue is empty. The lock
    // is dropped before a task runs, so the task can itself call Post.
    void Run()
    {
        // Cleared on entry so that one loop can be run once per iteration. A Quit made before Run
        // therefore has no effect.
        quit_ = false;
        while (!quit_) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!queue_.empty()) {
                    task = std::move(queue_.front());
                    queue_.pop_front();
                }
            }
            if (task) {
                task();
                continue;
            }
            struct epoll_event e[2];
            int n = ::epoll_wait(ep_, e, 2, -1);
            for (int i = 0; i < n; ++i) {
                uint64_t v;
                // Reading resets the counter. Left unread, the descriptor would stay ready and
                // epoll_wait would return at once each time.
                ssize_t ignored = ::read(e[i].data.fd, &v, 8);
                (void)ignored;
                if (e[i].data.fd == tf_ && delayed_) {
                    // Moved out and cleared before the call, because the callback may arm the next
                    // timer through PostAt. Clearing it afterwards would erase that new callback.
                    std::function<void()> d = std::move(delayed_);
                    delayed_ = nullptr;
                    d();
                }
            }
        }
    }
    // Takes effect once the running task returns. Tasks still queued stay there for the next Run.
    void Quit() { quit_ = true; }

private:
    int ep_, ev_, tf_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::function<void()> delayed_;
    bool quit_ = false;
};

void BM_PumpThroughput(benchmark::State& state)
{
    base::SingleThreadTaskExecutor executor;
    auto runner = executor.task_runner();
    int64_t sum = 0;
    for (auto _ : state) {
        base::RunLoop loop;
        // Posting is timed together with running. The quit goes in last, behind the whole batch.
        for (int i = 0; i < kTasks; ++i) runner->PostTask([&sum, i] { sum += i; });
        runner->PostTask(loop.QuitClosure());
        loop.Run();
    }
    // Keeps the additions observable, so that the optimizer cannot drop them.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kTasks);
}

void BM_BareLoopThroughput(benchmark::State& state)
{
    BareLoop loop;
    int64_t sum = 0;
    for (auto _ : state) {
        // Same steps as BM_PumpThroughput, so that the two times compare the loops and not the
        // work.
        for (int i = 0; i < kTasks; ++i) loop.Post([&sum, i] { sum += i; });
        loop.Post([&loop] { loop.Quit(); });
        loop.Run();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kTasks);
}

// Takes a copy because it sorts. For 200 samples the index is 200 * 99 / 100 = 198, the second
// largest value, so a single outlier does not decide the result.
double P99(std::vector<int64_t> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : static_cast<double>(v[v.size() * 99 / 100]);
}

// Chains 200 delays of one millisecond, each posted by the task before it, and records how late
// each one ran. Only one timer is pending at a time, which is also all that BareLoop supports.
void BM_PumpDelayedJitter(benchmark::State& state)
{
    base::SingleThreadTaskExecutor executor;
    auto runner = executor.task_runner();
    std::vector<int64_t> late;
    for (auto _ : state) {
        late.clear();
        base::RunLoop loop;
        std::function<void()> next;
        // Captures loop, late and itself by reference. All of them live until Run returns, and the
        // quit comes from in here after the last sample.
        next = [&] {
            if (static_cast<int>(late.size()) == kDelayedTasks) {
                loop.Quit();
                return;
            }
            // Taken before posting, so the cost of posting counts as lateness too. A task due at
            // 10000 that runs at 10080 records 80.
            int64_t due = base::MonotonicMicros() + 1000;
            runner->PostDelayedTask([&, due] {
                late.push_back(base::MonotonicMicros() - due);
                next();
            }, base::TimeDelta::FromMilliseconds(1));
        };
        runner->PostTask(next);
        loop.Run();
    }
    state.counters["late_p99_us"] = P99(late);
}

void BM_BareLoopDelayedJitter(benchmark::State& state)
{
    BareLoop loop;
    std::vector<int64_t> late;
    for (auto _ : state) {
        late.clear();
        std::function<void()> next;
        next = [&] {
            if (static_cast<int>(late.size()) == kDelayedTasks) {
                loop.Quit();
                return;
            }
            int64_t due = base::MonotonicMicros() + 1000;
            // The bare loop arms its timer with due itself, while the pump is given a delay
            // relative to its own call.
            loop.PostAt(due, [&, due] {
                late.push_back(base::MonotonicMicros() - due);
                next();
            });
        };
        loop.Post(next);
        loop.Run();
    }
    state.counters["late_p99_us"] = P99(late);
}

// Both ends of a round trip on one CPU for the length of a benchmark: the
// time is then the two ends' own work and two switches, not where the
// scheduler happened to wake the other thread (cross-CPU wake-ups spread a
// round trip from 5 to over 100 us on a loaded machine, for either side).
class ScopedOneCpu {
public:
    // Saves the calling thread's CPU set before narrowing it; the destructor puts it back on the
    // thread that destroys the object, so both must happen on one thread.
    explicit ScopedOneCpu(int cpu) : cpu_(cpu)
    {
        ::sched_getaffinity(0, sizeof(saved_), &saved_);
        Pin(cpu);
    }
    ~ScopedOneCpu() { ::sched_setaffinity(0, sizeof(saved_), &saved_); }
    // Changes the calling thread only, so the peer threads call it for themselves. Nothing is
    // restored afterwards.
    static void Pin(int cpu)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        ::sched_setaffinity(0, sizeof(one), &one);
    }
    int cpu() const { return cpu_; }

private:
    int cpu_;
    cpu_set_t saved_;
};

void BM_MojoRoundTrip(benchmark::State& state)
{
    // The CPU the thread is running on is one that it is allowed to use.
    ScopedOneCpu pinned(::sched_getcpu());
    base::ScopedFD a, b;
    if (!mojo::CreateMessagePipe(&a, &b)) {
        state.SkipWithError("no pipe");
        return;
    }
    base::Thread peer("peer");
    peer.Start();
    auto receiver = std::make_shared<mojo::Receiver>();
    base::WaitableEvent bound;
    // Ownership of the descriptor leaves b here and is taken up again by the ScopedFD made on the
    // peer thread.
    int fd = b.release();
    int cpu = pinned.cpu();
    // Binding happens on the peer thread, so that the messages are answered there. The locals
    // captured by reference stay valid because the wait below holds this frame until the signal.
    peer.task_runner()->PostTask([&, fd, cpu] {
        ScopedOneCpu::Pin(cpu);
        // Sends the payload straight back, as the echo thread of the raw peer does.
        receiver->Bind(base::ScopedFD(fd), [](mojo::Message m, mojo::Responder r) { r(std::move(m.payload), {}); });
        bound.Signal();
    });
    bound.Wait();
    base::SingleThreadTaskExecutor executor(std::make_unique<base::MessagePumpEpoll>());
    mojo::Remote remote;
    remote.Bind(std::move(a));
    std::vector<uint8_t> payload(64, 7);
    mojo::Message reply;
    for (auto _ : state) {
        if (!remote.SyncCall(1, payload, {}, &reply)) {
            state.SkipWithError("call failed");
            break;
        }
    }
    remote.Reset();
    // The receiver is reset on the thread that bound it, so this is posted before that thread is
    // stopped. The task holds its own reference to the receiver.
    peer.task_runner()->PostTask([receiver] { receiver->Reset(); });
    peer.Stop();
}

void BM_RawSocketPairPingPong(benchmark::State& state)
{
    ScopedOneCpu pinned(::sched_getcpu());
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds);
    // SOCK_SEQPACKET keeps message boundaries, so one recv yields one whole message and the echo
    // needs no framing.
    std::thread echo([fd = fds[1], cpu = pinned.cpu()] {
        ScopedOneCpu::Pin(cpu);
        char buf[256];
        for (;;) {
            ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            // MSG_NOSIGNAL turns a send to a closed end into an error instead of a SIGPIPE that
            // would end the process.
            if (n <= 0 || ::send(fd, buf, n, MSG_NOSIGNAL) != n) return;
        }
    });
    char msg[92] = {1}, buf[256];
    for (auto _ : state) {
        ::send(fds[0], msg, sizeof(msg), MSG_NOSIGNAL);
        ::recv(fds[0], buf, sizeof(buf), 0);
    }
    ::shutdown(fds[0], SHUT_RDWR);
    // The shutdown makes the echo thread's recv return 0 and its loop end; without it the join
    // would wait forever. The descriptors are closed only after the thread has finished with them.
    echo.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

// Set by MakeChain, read by both certificate benchmarks, removed from disk at the end of main.
std::string g_cert_dir;

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Has the openssl tool make a self-signed root, an intermediate signed by it and a leaf signed by
// the intermediate, with P-256 keys and 9 days of validity. The steps are joined with &&, so the
// first failure stops the rest and gives false.
bool MakeChain()
{
    char tmpl[] = "/tmp/engine_kit_lower_bench.XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    g_cert_dir = tmpl;
    // The intermediate has to be marked as a CA that may sign certificates, or verification would
    // reject the leaf below it. Each temporary stream closes at the end of its statement, so the
    // files are complete when openssl reads them.
    std::ofstream(g_cert_dir + "/ca.ext") << "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign\n";
    // The name must match the host that BM_KitCertVerify asks for.
    std::ofstream(g_cert_dir + "/leaf.ext") << "subjectAltName=DNS:www.test.invalid\n";
    std::string k = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes ";
    std::string cmd = "cd " + g_cert_dir + " && openssl req -x509" + k +
                      "-keyout r.key -out root.pem -subj /CN=R -days 9 -addext basicConstraints=critical,CA:TRUE"
                      " && openssl req" + k + "-keyout i.key -out i.csr -subj /CN=I"
                      " && openssl x509 -req -in i.csr -CA root.pem -CAkey r.key -days 9 -extfile ca.ext -out inter.pem"
                      " && openssl req" + k + "-keyout l.key -out l.csr -subj /CN=L"
                      " && openssl x509 -req -in l.csr -CA inter.pem -CAkey i.key -days 9 -extfile leaf.ext -out leaf.pem"
                      " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

void BM_KitCertVerify(benchmark::State& state)
{
    // The leaf goes first, then its issuer. The root is left out, since it comes from the bundle
    // of trusted roots.
    std::vector<std::string> der = net::X509Certificate::DERChainFromPEM(ReadFile(g_cert_dir + "/leaf.pem") +
                                                                         ReadFile(g_cert_dir + "/inter.pem"));
    auto cert = net::X509Certificate::CreateFromDERCertChain(der);
    if (!cert) {
        state.SkipWithError("no chain");
        return;
    }
    net::CertVerifyProcOpenSSL proc(g_cert_dir + "/root.pem");
    for (auto _ : state) {
        net::CertVerifyResult result;
        if (proc.Verify(*cert, "www.test.invalid", 0, &result) != 0) {
            state.SkipWithError("chain did not verify");
            break;
        }
    }
}

void BM_OpenSSLVerifyCert(benchmark::State& state)
{
    std::vector<std::string> der = net::X509Certificate::DERChainFromPEM(ReadFile(g_cert_dir + "/leaf.pem") +
                                                                         ReadFile(g_cert_dir + "/inter.pem"));
    // The code below indexes the leaf as 0 and the intermediate as 1.
    if (der.size() != 2) {
        state.SkipWithError("no chain");
        return;
    }
    const std::string roots = g_cert_dir + "/root.pem";
    // Parsed once, as the kit's certificate object holds its chain parsed.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der[0].data());
    X509* leaf = d2i_X509(nullptr, &p, static_cast<long>(der[0].size()));
    // d2i_X509 moves p past the bytes it has read, so p is set anew for the second certificate.
    p = reinterpret_cast<const unsigned char*>(der[1].data());
    X509* intermediate = d2i_X509(nullptr, &p, static_cast<long>(der[1].size()));
    for (auto _ : state) {
        // The same work per call as the kit: a fresh store from the bundle.
        X509_STORE* store = X509_STORE_new();
        X509_STORE_load_file(store, roots.c_str());
        STACK_OF(X509)* untrusted = sk_X509_new_null();
        sk_X509_push(untrusted, intermediate);
        X509_STORE_CTX* ctx = X509_STORE_CTX_new();
        X509_STORE_CTX_init(ctx, store, leaf, untrusted);
        if (X509_verify_cert(ctx) != 1) state.SkipWithError("chain did not verify");
        // The context refers to the store and the stack, so it is freed before them.
        X509_STORE_CTX_free(ctx);
        // Frees the stack but not the certificates in it, so the intermediate is still there for
        // the next iteration.
        sk_X509_free(untrusted);
        X509_STORE_free(store);
    }
    X509_free(intermediate);
    X509_free(leaf);
}

using Run = benchmark::BenchmarkReporter::Run;

// The lowest counter of the repetitions of name: the load only adds
// lateness. 0 when none ran.
double LowestCounter(const MIVO::bench::RunCollector& c, const std::string& name, const std::string& counter)
{
    double best = 0;
    for (const Run& run : c.runs()) {
        // Repetitions also produce aggregate runs such as mean and median, which are passed over
        // here. The name must match in full, with its settings suffix.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.run_name.str() != name) continue;
        auto it = run.counters.find(counter);
        if (it != run.counters.end() && (best == 0 || it->second.value < best)) best = it->second.value;
    }
    return best;
}

void PrintCounterRatio(const MIVO::bench::RunCollector& c, const std::string& subject, const std::string& peer,
                       const std::string& counter, double limit)
{
    double s = LowestCounter(c, subject, counter), p = LowestCounter(c, peer, counter);
    if (p <= 0) {
        std::printf("ratio %s / %s (%s): not measured\n", subject.c_str(), peer.c_str(), counter.c_str());
        return;
    }
    // A peer below 100 us of lateness is rounded up to it: jitter that
    // small is scheduling noise, and a ratio of two tiny numbers says nothing.
    double ratio = s / std::max(p, 100.0);
    // A subject at 150 us and a peer at 12 us give 1.5 here, not 12.5.
    std::printf("ratio %s / %s (%s) = %.3f (limit %.2f) %s\n", subject.c_str(), peer.c_str(), counter.c_str(), ratio,
                limit, ratio <= limit ? "ok" : "OVER");
}

// The fastest repetition of each, by CPU time, or by real time for the
// benchmarks that wait on another thread.
void PrintTimeRatio(const MIVO::bench::RunCollector& c, const std::string& subject, const std::string& peer, double limit)
{
    // The library adds /real_time to the name of a benchmark registered with UseRealTime, so the
    // name alone tells which clock to compare.
    double (Run::*time)() const =
        subject.find("/real_time") != std::string::npos ? &Run::GetAdjustedRealTime : &Run::GetAdjustedCPUTime;
    const Run* s = c.Fastest(subject, time);
    const Run* p = c.Fastest(peer, time);
    if (s == nullptr || p == nullptr || (p->*time)() <= 0) {
        std::printf("ratio %s / %s: not measured\n", subject.c_str(), peer.c_str());
        return;
    }
    // The adjusted times are per iteration and in each benchmark's own unit, so subject and peer
    // must be registered with the same Unit.
    double ratio = (s->*time)() / (p->*time)();
    std::printf("ratio %s / %s = %.3f (limit %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, limit,
                ratio <= limit ? "ok" : "OVER");
}

}  // namespace

// Repetitions interleaved at random (see main), so that a change of the
// machine's load hits subject and peer alike; the ratios take the fastest.
BENCHMARK(BM_PumpThroughput)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BareLoopThroughput)->Unit(benchmark::kMillisecond)->Repetitions(5);
// One iteration already takes 200 samples; each repetition yields a percentile of its own, and the
// lowest is used.
BENCHMARK(BM_PumpDelayedJitter)->Iterations(1)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_BareLoopDelayedJitter)->Iterations(1)->UseRealTime()->Repetitions(5);
// A round trip is two wake-ups across threads, whose latency the load
// spreads widely: more repetitions for a fair fastest.
BENCHMARK(BM_MojoRoundTrip)->UseRealTime()->Repetitions(10);
BENCHMARK(BM_RawSocketPairPingPong)->UseRealTime()->Repetitions(10);
BENCHMARK(BM_KitCertVerify)->Repetitions(5);
BENCHMARK(BM_OpenSSLVerifyCert)->Repetitions(5);

int main(int argc, char** argv)
{
    // Not fatal, because the pump and pipe benchmarks need no certificates.
    if (!MakeChain()) std::fprintf(stderr, "cannot make the test chain with the openssl tool\n");
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Goes in behind the program name and ahead of the caller's own flags. The vector points into
    // the string, which therefore has to outlive the call to Initialize.
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // The names below repeat the settings of the registrations. A changed repetition or iteration
    // count has to be changed here as well, or the ratio is printed as not measured.
    std::printf("\nratios of the fastest repetitions\n");
    // Throughput: kit time per batch at most 1/0.8 of the bare loop's.
    PrintTimeRatio(collector, "BM_PumpThroughput/repeats:5", "BM_BareLoopThroughput/repeats:5", 1.25);
    PrintCounterRatio(collector, "BM_PumpDelayedJitter/iterations:1/repeats:5/real_time",
                      "BM_BareLoopDelayedJitter/iterations:1/repeats:5/real_time", "late_p99_us", 2.0);
    PrintTimeRatio(collector, "BM_MojoRoundTrip/repeats:10/real_time", "BM_RawSocketPairPingPong/repeats:10/real_time",
                   1.5);
    PrintTimeRatio(collector, "BM_KitCertVerify/repeats:5", "BM_OpenSSLVerifyCert/repeats:5", 1.3);
    // The keys and certificates serve this run only, so the directory goes once the last benchmark
    // is done.
    std::system(("rm -rf " + g_cert_dir).c_str());
    return 0;
}
