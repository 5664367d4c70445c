// The peer link against raw TCP: a SendMsg block echoed by a mestrel_peer
// back into OnBytes and the raw-data callback, against a length-prefixed
// ping-pong with an echo process on a plain TCP socket, same sizes. Round
// trips (latency) and bursts of 200 blocks (messages per second), on
// loopback and, as root, across a veth pair between two network
// namespaces.
//
// The link's required lines go to a vulogd of their own, as on a device.
//
// coop_link_bench --raw-echo <address> is the raw echo process: it prints
// its port and echoes frames.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "coordination_mestrel_adapter.h"
#include "mestrel_testing/peer_process.h"
#include "mivo_bench/log_daemon.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"

using MIVO::Kovra::DeviceStatus::CoordinationMestrelAdapter;
using MIVO::testing::PeerProcess;

namespace {

constexpr int BURST = 200;
// Path of this program, which RawPeer executes again in its --raw-echo mode; main sets it before
// any peer is started.
const char* g_self = nullptr;

// A stream socket may deliver fewer bytes than asked for, hence the loop. End of stream and an
// error both return false, and the buffer may then be partly filled.
bool ReadAll(int fd, void* buf, size_t len)
{
    auto* p = static_cast<char*>(buf);
    while (len > 0) {
        ssize_t n = read(fd, p, len);
        if (n <= 0) {
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void* buf, size_t len)
{
    const auto* p = static_cast<const char*>(buf);
    while (len > 0) {
        // MSG_NOSIGNAL turns a closed connection into an error return; a plain write would raise
        // SIGPIPE and end the process.
        ssize_t n = send(fd, p, len, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// Header and payload in one system call, as the link sends a block.
bool WriteFrame(int fd, const std::string& payload)
{
    // The length travels as four bytes in network order and excludes itself, so a 64-byte payload
    // makes a 68-byte frame.
    uint32_t be = htonl(static_cast<uint32_t>(payload.size()));
    iovec pieces[2] = {{&be, 4}, {const_cast<char*>(payload.data()), payload.size()}};
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = 2;
    ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0) {
        return false;
    }
    auto sent = static_cast<size_t>(n);
    // sendmsg may stop anywhere, even inside the header. After 2 bytes, the other 2 header bytes
    // and the whole payload remain; after 1000 bytes of a 4096-byte block, 996 payload bytes are
    // out and 3100 remain. After a full send the last call has length 0 and returns true at once.
    if (sent < 4) {
        return WriteAll(fd, reinterpret_cast<const char*>(&be) + sent, 4 - sent) &&
               WriteAll(fd, payload.data(), payload.size());
    }
    return WriteAll(fd, payload.data() + (sent - 4), payload.size() - (sent - 4));
}

bool ReadFrame(int fd, std::string& payload)
{
    uint32_t be = 0;
    if (!ReadAll(fd, &be, 4)) {
        return false;
    }
    // The caller passes the same string for each frame, so once it has grown to the block size no
    // further allocation is needed.
    payload.resize(ntohl(be));
    return ReadAll(fd, &payload[0], payload.size());
}

int RawEcho(const char* address)
{
    int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, address, &addr.sin_addr);
    socklen_t length = sizeof(addr);
    // The port is left at 0, so the kernel picks a free one and getsockname reads it back for the
    // line below.
    if (bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(server, 4) != 0 ||
        getsockname(server, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        return 1;
    }
    printf("port %d\n", ntohs(addr.sin_port));
    // Stdout is a pipe here and therefore buffered. Without the flush the parent would wait for
    // the port while this process waits in accept.
    fflush(stdout);
    for (;;) {
        int fd = accept(server, nullptr, nullptr);
        if (fd < 0) {
            return 1;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        std::string payload;
        // Echoes until the other side closes or a transfer fails, then goes back to accept;
        // connections are served one after another.
        while (ReadFrame(fd, payload) && WriteFrame(fd, payload)) {
        }
        close(fd);
    }
}

// The raw echo process and a connection to it.
class RawPeer {
public:
    // Starts the echo process, learns its port from the pipe and connects. A failure on the way
    // leaves fd_ at -1, which Connect checks.
    RawPeer(const std::string& address, const std::string& netns)
    {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            // The echo loop has no exit of its own, so the kernel is asked to kill it if the
            // parent goes away without running the destructor. The setting survives the exec
            // below.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(out[1], STDOUT_FILENO);
            if (netns.empty()) {
                execl(g_self, g_self, "--raw-echo", address.c_str(), static_cast<char*>(nullptr));
            } else {
                execlp("ip", "ip", "netns", "exec", netns.c_str(), g_self, "--raw-echo", address.c_str(),
                       static_cast<char*>(nullptr));
            }
            // Reached if exec failed. _exit skips the exit handlers and stdio buffers copied from
            // the parent, which must not run twice.
            _exit(127);
        }
        // With the parent's copy of the write end open, the read below would never see end of file
        // if the child died before printing its port.
        close(out[1]);
        char line[64] = {};
        ssize_t n = read(out[0], line, sizeof(line) - 1);
        close(out[0]);
        int port = 0;
        if (n <= 0 || sscanf(line, "port %d", &port) != 1) {
            return;
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
        // A socket belongs to the network namespace of the thread that creates it, so the caller
        // must already have entered the right one.
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            close(fd_);
            fd_ = -1;
        }
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
    ~RawPeer()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie until this
            // process ends.
            waitpid(pid_, nullptr, 0);
        }
    }
    int fd() const { return fd_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

// Echoed blocks that come back through the adapter's raw-data callback.
// While a ping-pong runs, the callback sends the next block itself, as a
// peer protocol answering on the receiving thread would.
struct Returns {
    // Guards the fields below, which the benchmark thread sets and the receive callback reads and
    // changes.
    std::mutex mutex;
    std::condition_variable cond;
    // Blocks received since the program started. It is not reset, so each iteration waits for a
    // target relative to the current value.
    long count = 0;
    // Sends the callback still has to make in the running iteration; at 0 it just counts and wakes
    // the waiter.
    int pingsLeft = 0;
    int32_t socket = -1;
    // Points at a string local to the running benchmark. It stays valid while pings are left,
    // because that function waits for the last return before it moves on.
    const std::string* block = nullptr;

    void Wait(long target)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is tested before sleeping, so a return that arrived ahead of this call is
        // not missed.
        cond.wait(lock, [&] { return count >= target; });
    }
};

Returns g_returns;

// One network: where peers listen and the namespaces they and this side
// run in (empty for loopback).
struct Network {
    std::string peerAddress;
    std::string peerNetns;
    std::string ownNetns;
};

struct Link {
    std::unique_ptr<PeerProcess> mestrel;
    std::unique_ptr<RawPeer> raw;
    int32_t socket = -1;
};

std::map<std::string, Link> g_links;
std::map<std::string, Network> g_networks;

// Connects both peers on first use and hands out the same pair afterwards. A failed attempt is
// remembered too: later benchmarks on that network get nullptr and are skipped without another
// try. Call it from inside the network's own namespace.
Link* Connect(const std::string& network)
{
    auto found = g_links.find(network);
    if (found != g_links.end()) {
        return found->second.socket >= 0 && found->second.raw->fd() >= 0 ? &found->second : nullptr;
    }
    // References to std::map elements survive later insertions, so the returned pointer holds
    // until g_links is cleared at the end of main.
    Link& link = g_links[network];
    const Network& net = g_networks[network];
    static int count = 0;
    // Process id and counter keep peers of parallel runs and of the two networks apart. For pid
    // 12345 the first id is BENCHPEER12345n1, whose 16 characters pass uncut through the
    // 20-character limit below.
    std::string peerId = "BENCHPEER" + std::to_string(getpid()) + "n" + std::to_string(++count);
    link.mestrel = std::make_unique<PeerProcess>(MESTREL_PEER_PATH, peerId, net.peerAddress, net.peerNetns);
    link.mestrel->WaitFor("ready");
    link.mestrel->Ask("listen mivo.kovra.device_status." + peerId.substr(0, 20), "listen ");
    // The peer must be ready, listening and echoing before the adapter opens the link, or the
    // first blocks could go unanswered.
    link.mestrel->Command("echo on");
    link.raw = std::make_unique<RawPeer>(net.peerAddress, net.peerNetns);
    auto adapter = CoordinationMestrelAdapter::GetInstance();
    if (adapter->OpenInputMestrel(peerId) != 0 || link.raw->fd() < 0) {
        return nullptr;
    }
    // Opening reports just success or failure, so the id that SendMsg needs is searched by asking
    // which one maps to this peer. It stays -1 if none does.
    for (int32_t id = 1; id < 256 && link.socket < 0; ++id) {
        if (adapter->FindDevice(id) == peerId) {
            link.socket = id;
        }
    }
    // Like the raw socket, the link sends small blocks at once.
    int handle = -1;
    int one = 1;
    if (GetSessionHandle(link.socket, &handle) == 0) {
        setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
    return link.socket >= 0 ? &link : nullptr;
}

// Runs the benchmark body in the network's own namespace, if any.
class InNamespace {
public:
    // setns moves just the calling thread, and sockets keep the namespace they were created in.
    // The object must therefore be alive when Connect first runs, while links already open go on
    // working after it is gone.
    explicit InNamespace(const std::string& name)
    {
        if (name.empty()) {
            return;
        }
        // Opened before the switch, since this handle is the way back. The path goes through
        // thread-self because the namespace belongs to the thread and not to the whole process.
        home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        int target = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (target >= 0) {
            setns(target, CLONE_NEWNET);
            close(target);
        }
    }
    ~InNamespace()
    {
        if (home_ >= 0) {
            setns(home_, CLONE_NEWNET);
            close(home_);
        }
    }

private:
    int home_ = -1;
};

// One iteration is PINGS consecutive round trips: SendMsg, the echo, and
// the next SendMsg from the receive callback.
constexpr int PINGS = 50;

void BM_LinkRoundTrip(benchmark::State& state, const std::string& network)
{
    // Declared before Connect is called, so that a link opened on first use gets its sockets in
    // this namespace.
    InNamespace inside(g_networks[network].ownNetns);
    Link* link = Connect(network);
    if (link == nullptr) {
        state.SkipWithError("no link");
        return;
    }
    std::string block(static_cast<size_t>(state.range(0)), 'x');
    auto adapter = CoordinationMestrelAdapter::GetInstance();
    for (auto _ : state) {
        long target;
        {
            std::lock_guard<std::mutex> lock(g_returns.mutex);
            target = g_returns.count + PINGS;
            // The first of the 50 blocks is sent below and the callback sends the other 49, one
            // for each return. The 50th return finds 0 left and wakes this thread.
            g_returns.pingsLeft = PINGS - 1;
            g_returns.socket = link->socket;
            g_returns.block = &block;
        }
        // Sent after the lock is released and the shared state is complete: the echo can arrive on
        // another thread at once, and its callback takes the same mutex.
        adapter->SendMsg(link->socket, block);
        g_returns.Wait(target);
    }
    state.SetItemsProcessed(state.iterations() * PINGS);
}

void BM_RawRoundTrip(benchmark::State& state, const std::string& network)
{
    InNamespace inside(g_networks[network].ownNetns);
    Link* link = Connect(network);
    if (link == nullptr) {
        state.SkipWithError("no link");
        return;
    }
    std::string block(static_cast<size_t>(state.range(0)), 'x');
    std::string back;
    for (auto _ : state) {
        for (int i = 0; i < PINGS; ++i) {
            WriteFrame(link->raw->fd(), block);
            ReadFrame(link->raw->fd(), back);
        }
    }
    state.SetItemsProcessed(state.iterations() * PINGS);
}

void BM_LinkBurst(benchmark::State& state, const std::string& network)
{
    InNamespace inside(g_networks[network].ownNetns);
    Link* link = Connect(network);
    if (link == nullptr) {
        state.SkipWithError("no link");
        return;
    }
    std::string block(static_cast<size_t>(state.range(0)), 'x');
    auto adapter = CoordinationMestrelAdapter::GetInstance();
    for (auto _ : state) {
        long target;
        {
            std::lock_guard<std::mutex> lock(g_returns.mutex);
            // Taken before the first send. Echoes may return while the burst is still going out,
            // and a target computed afterwards would count them twice and never be reached.
            target = g_returns.count + BURST;
        }
        for (int i = 0; i < BURST; ++i) {
            adapter->SendMsg(link->socket, block);
        }
        // Here pingsLeft is 0, so each return notifies, and the condition in Wait keeps this
        // thread asleep until all 200 are in.
        g_returns.Wait(target);
    }
    state.SetItemsProcessed(state.iterations() * BURST);
}

void BM_RawBurst(benchmark::State& state, const std::string& network)
{
    InNamespace inside(g_networks[network].ownNetns);
    Link* link = Connect(network);
    if (link == nullptr) {
        state.SkipWithError("no link");
        return;
    }
    std::string block(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        // The echoes are read while the burst is written, as the link's
        // callback thread does.
        std::thread reader([&] {
            std::string back;
            // Without a reader running alongside, a burst of 200 blocks of 45000 bytes, 9 MB,
            // could fill the buffers both ways: the echo process would stop reading and both sides
            // would block in their writes.
            for (int i = 0; i < BURST; ++i) {
                ReadFrame(link->raw->fd(), back);
            }
        });
        for (int i = 0; i < BURST; ++i) {
            WriteFrame(link->raw->fd(), block);
        }
        // Joined inside the timed loop, so that an iteration ends when the last echo is in, as the
        // wait in BM_LinkBurst does.
        reader.join();
    }
    state.SetItemsProcessed(state.iterations() * BURST);
}

bool SetUpVeth()
{
    if (geteuid() != 0) {
        return false;
    }
    // At most five digits, which keeps names such as ba12345 well below Linux's limit of 15
    // characters for an interface name, even with a long process id.
    std::string tag = std::to_string(getpid() % 100000);
    const std::string a = "mivoBA" + tag;
    const std::string b = "mivoBB" + tag;
    // %A stands for this side's namespace, %B for the peer's and %T for the tag. With tag 4321 the
    // third step creates ba4321 in mivoBA4321 and its other end bb4321 in mivoBB4321.
    const char* steps[] = {"ip netns add %A", "ip netns add %B",
                           "ip link add ba%T netns %A type veth peer name bb%T netns %B",
                           "ip -n %A addr add 10.231.9.1/24 dev ba%T", "ip -n %B addr add 10.231.9.2/24 dev bb%T",
                           "ip -n %A link set ba%T up", "ip -n %B link set bb%T up", "ip -n %A link set lo up",
                           "ip -n %B link set lo up"};
    for (const char* step : steps) {
        std::string command = step;
        for (auto [mark, value] : {std::pair<std::string, std::string>{"%A", a}, {"%B", b}, {"%T", tag}}) {
            // A mark can occur more than once in a step, so it is replaced until none is left; no
            // value contains a mark, so the loop ends.
            for (size_t at; (at = command.find(mark)) != std::string::npos;) {
                command.replace(at, mark.size(), value);
            }
        }
        if (std::system((command + " 2>/dev/null").c_str()) != 0) {
            return false;
        }
    }
    // Entered once every step has succeeded. TearDownVeth goes by this entry to decide whether
    // there are namespaces to delete.
    g_networks["veth"] = Network{"10.231.9.2", b, a};
    return true;
}

void TearDownVeth()
{
    auto it = g_networks.find("veth");
    if (it != g_networks.end()) {
        // Deleting the namespaces also removes the veth pair, so the interfaces need no step of
        // their own.
        std::system(("ip netns del " + it->second.peerNetns + " 2>/dev/null").c_str());
        std::system(("ip netns del " + it->second.ownNetns + " 2>/dev/null").c_str());
    }
}


constexpr int REPETITIONS = 5;
constexpr double MIN_TIME_SECONDS = 0.1;

void PrintRatio(const MIVO::bench::RunCollector& collector, const std::string& subject, const std::string& peer,
                bool throughput, double limit)
{
    using Run = benchmark::BenchmarkReporter::Run;
    char suffix[64];
    // Has to match the name the library builds from the settings chosen in main, as in
    // BM_LinkBurst/veth/64/min_time:0.100/repeats:5/real_time. A setting added there without a
    // change here makes the lookups find nothing.
    snprintf(suffix, sizeof(suffix), "/min_time:%0.3f/repeats:%d/real_time", MIN_TIME_SECONDS, REPETITIONS);
    const Run* s = collector.Fastest(subject + suffix, &Run::GetAdjustedRealTime);
    const Run* p = collector.Fastest(peer + suffix, &Run::GetAdjustedRealTime);
    // A run is absent if it was filtered out on the command line or skipped; the checks for 0
    // guard the division below.
    if (s == nullptr || p == nullptr || s->GetAdjustedRealTime() <= 0 || p->GetAdjustedRealTime() <= 0) {
        printf("ratio %s / %s: not measured\n", subject.c_str(), peer.c_str());
        return;
    }
    // Messages per second go as the inverse of the time per burst.
    double ratio = throughput ? p->GetAdjustedRealTime() / s->GetAdjustedRealTime()
                              : s->GetAdjustedRealTime() / p->GetAdjustedRealTime();
    // Throughput must reach its limit and latency must stay within it. A link burst of 2.5 ms
    // against 2 ms raw gives 0.8, which passes 0.7; a round trip of 130 us against 100 us gives
    // 1.3, which passes 1.5.
    bool ok = throughput ? ratio >= limit : ratio <= limit;
    printf("ratio %s / %s = %.3f (%s %.2f) %s\n", subject.c_str(), peer.c_str(), ratio,
           throughput ? "messages per second, at least" : "latency, limit", limit, ok ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv)
{
    // Taken in the child that RawPeer starts, before any directory, log daemon or adapter is set
    // up.
    if (argc == 3 && strcmp(argv[1], "--raw-echo") == 0) {
        return RawEcho(argv[2]);
    }
    g_self = argv[0];
    char pattern[] = "/tmp/coop_link_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    // The lines go to a log daemon of their own process, as on a device: a
    // capture thread in this process, keeping every record and making a
    // sender wait for it while its queue is full, competed with the link's
    // threads and held them up.
    pid_t logDaemon = MIVO::bench::StartLogDaemon(MIVO_VULOGD, pattern);
    // The device's log level: the per-block debug traces stay off.
    setenv("MIVO_PARAM_DIR", pattern, 1);
    MIVO::system::SetParameter("persist.vulog.level", getenv("BENCH_LOG_LEVEL") ? getenv("BENCH_LOG_LEVEL") : "4");
    setenv("MIVO_MESTREL_DIR", pattern, 1);
    setenv("MIVO_MESTREL_NETWORK_ID", "BENCHLOCALNODE", 1);
    auto adapter = CoordinationMestrelAdapter::GetInstance();
    // Runs for each returned block and either sends the next ping or wakes the benchmark. It
    // ignores the contents, so returns are counted by block and not by byte.
    adapter->RegisterRecvFunc([](const void*, uint32_t) {
        int32_t socket = -1;
        const std::string* block = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_returns.mutex);
            ++g_returns.count;
            if (g_returns.pingsLeft > 0) {
                --g_returns.pingsLeft;
                // Copied out under the lock and used after it is released, so that the mutex is
                // not held during SendMsg.
                socket = g_returns.socket;
                block = g_returns.block;
            } else {
                // Waking just when no pings are left keeps the benchmark thread asleep through a
                // round-trip series, so its wakeups don't disturb the timing.
                g_returns.cond.notify_all();
            }
        }
        if (block != nullptr) {
            CoordinationMestrelAdapter::GetInstance()->SendMsg(socket, *block);
        }
    });
    // The callback is registered first, so that no block can arrive without a receiver.
    adapter->Init();

    g_networks["loopback"] = Network{"127.0.0.1", "", ""};
    bool veth = SetUpVeth();
    if (!veth) {
        printf("veth runs skipped: they need root and network namespaces\n");
    }
    std::vector<std::string> networks = {"loopback"};
    if (veth) {
        networks.push_back("veth");
    }
    const std::vector<int64_t> sizes = {64, 4096, 45000};
    for (const auto& network : networks) {
        for (auto* bench : {&BM_LinkRoundTrip, &BM_RawRoundTrip}) {
            auto* b = benchmark::RegisterBenchmark(
                (std::string(bench == &BM_LinkRoundTrip ? "BM_LinkRoundTrip/" : "BM_RawRoundTrip/") + network).c_str(),
                [bench, network](benchmark::State& state) { bench(state, network); });
            for (int64_t size : sizes) {
                b->Arg(size);
            }
            // Wall-clock time is needed because much of the work happens in other threads and in
            // the echo processes, which this thread's CPU time would miss.
            b->UseRealTime()->Repetitions(REPETITIONS)->MinTime(MIN_TIME_SECONDS);
        }
        for (auto* bench : {&BM_LinkBurst, &BM_RawBurst}) {
            auto* b = benchmark::RegisterBenchmark(
                (std::string(bench == &BM_LinkBurst ? "BM_LinkBurst/" : "BM_RawBurst/") + network).c_str(),
                [bench, network](benchmark::State& state) { bench(state, network); });
            for (int64_t size : sizes) {
                b->Arg(size);
            }
            b->UseRealTime()->Repetitions(REPETITIONS)->MinTime(MIN_TIME_SECONDS);
        }
    }
    // Repetitions of subject and peer interleaved, so that a change of the
    // machine's load hits both alike; the fastest of each is compared.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name and ahead of the user's own arguments. The vector holds
    // a bare pointer into the string, which must therefore outlive Initialize.
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printf("\nratios of the fastest of %d repetitions\n", REPETITIONS);
    for (const auto& network : networks) {
        for (int64_t size : sizes) {
            std::string suffix = network + "/" + std::to_string(size);
            PrintRatio(collector, "BM_LinkRoundTrip/" + suffix, "BM_RawRoundTrip/" + suffix, false, 1.5);
            PrintRatio(collector, "BM_LinkBurst/" + suffix, "BM_RawBurst/" + suffix, true, 0.7);
        }
    }
    benchmark::Shutdown();
    // The links go down here first: a peer killed while they are up is a
    // shutdown the callback thread would report while statics are destroyed.
    adapter->Release();
    // Destroying the links ends the raw echo processes. This comes before the namespaces are
    // deleted, because a process still running in one would keep it alive.
    g_links.clear();
    TearDownVeth();
    if (logDaemon > 0) {
        kill(logDaemon, SIGTERM);
        // Waits for the daemon to end before its directory is removed below, so that it is no
        // longer writing there.
        waitpid(logDaemon, nullptr, 0);
    }
    std::system(("rm -rf " + std::string(pattern)).c_str());
    return 0;
}
