// The C interface between real processes: ipc_registryd, sa_host with the
// echo service, and this test as the client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "echo_protocol.h"
#include "ipc_test_env.h"
#include "vulog/testing/log_capture.h"

using ipc_test::AllocString;
using ipc_test::Env;
using ipc_test::SpawnChild;
using ipc_test::StopChild;
using ipc_test::WaitUntil;

namespace {

// GoogleTest tears its environments down after the last test, so processes shared by the tests
// stay up between them and are shut down once. The echo host is not among these: the fixture stops
// it after each test.
class EnvShutdown : public ::testing::Environment {
public:
    void TearDown() override { Env::Get().Shutdown(); }
};
// The variable exists so that registration runs during static initialization, before the tests
// start. GoogleTest owns the object and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new EnvShutdown());

// Owns one parcel handle.
struct Parcel {
    CParcel* p = CParcelObtain();
    ~Parcel() { CParcelDecStrongRef(p); }
    // Lets a Parcel be passed straight to the C functions. The pointer is only lent: the
    // destructor still drops the handle, so a Parcel is used in place and not copied.
    operator CParcel*() const { return p; }
};

// Gives each test a running echo host and a proxy to its service. A test that ends either one
// early must reset host_ to -1 or service_ to null, because TearDown acts on whatever is still
// set.
class CrossProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = Env::Get().StartEchoHost();
        // A failed assertion here skips the test body but not TearDown, which is why TearDown
        // checks both members before using them.
        ASSERT_GT(host_, 0) << "echo host did not come up";
        service_ = Env::GetService(ECHO_SERVICE_ID);
        ASSERT_NE(service_, nullptr);
    }
    void TearDown() override
    {
        if (service_ != nullptr) {
            RemoteObjectDecStrongRef(service_);
        }
        if (host_ > 0) {
            StopChild(host_, SIGKILL);
        }
    }
    // Runs a shell command and returns its standard output; error output is not collected. If the
    // pipe cannot be opened, the result is empty and lastStatus_ keeps its former value.
    std::string Run(const std::string& command)
    {
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return out;
        }
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            out.append(buffer, n);
        }
        // This is a wait status, not a bare exit code; 0 means that the command exited normally
        // with code 0.
        lastStatus_ = pclose(pipe);
        return out;
    }

    // The host's process id, or -1 when there is none to stop. Resetting it after the process has
    // been reaped matters, since the system may give the number to another process.
    pid_t host_ = -1;
    CRemoteObject* service_ = nullptr;
    int lastStatus_ = -1;
};

TEST_F(CrossProcessTest, EchoClientSeesTextAndCallerFromSocketCredentials)
{
    std::string out = Run(std::string(ECHO_CLIENT_PATH) + " 4242 'héllo 😀'");
    EXPECT_EQ(lastStatus_, 0);
    // The client prints the echoed text on its first line and the caller's identity after it.
    EXPECT_EQ(out.substr(0, out.find('\n')), "héllo 😀");
    EXPECT_NE(out.find("caller uid=" + std::to_string(getuid()) + " pid="), std::string::npos) << out;

    // By this point the check under the test's own uid is done; only the part with a foreign uid
    // is skipped.
    if (getuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to run the client under another uid";
    }
    // The client now runs under a uid that differs from the test's, so the service must report
    // 10001 and not the uid of the process that started the client.
    out = Run("setpriv --reuid=10001 --regid=10001 --clear-groups " + std::string(ECHO_CLIENT_PATH) + " 4242 x");
    EXPECT_EQ(lastStatus_, 0);
    EXPECT_NE(out.find("caller uid=10001 pid="), std::string::npos) << out;
}

TEST_F(CrossProcessTest, EchoInProcessReportsOwnPid)
{
    Parcel data;
    Parcel reply;
    const char text[] = "\xF0\x9F\x98\x80 text";
    // The length excludes the terminating zero: sizeof(text) is 10 and 9 bytes are sent.
    ASSERT_TRUE(CParcelWriteString16(data, text, sizeof(text) - 1));
    ASSERT_EQ(RemoteObjectSendRequest(service_, ECHO_TEXT, data, reply, false), 0);
    std::string answer;
    int32_t uid = -1;
    int32_t pid = -1;
    // The reads must follow the order in which the service writes its reply: text, uid, pid.
    ASSERT_TRUE(CParcelReadString16(reply, &answer, AllocString));
    ASSERT_TRUE(CParcelReadInt32(reply, &uid));
    ASSERT_TRUE(CParcelReadInt32(reply, &pid));
    EXPECT_EQ(answer, text);
    EXPECT_EQ(uid, static_cast<int32_t>(getuid()));
    EXPECT_EQ(pid, getpid());
    EXPECT_TRUE(IsProxyObject(service_));
    EXPECT_FALSE(IsObjectDead(service_));

    std::u16string descriptor;
    ASSERT_TRUE(GetInterfaceDescriptor(service_, &descriptor, ipc_test::AllocU16));
    // The empty u"" literal turns the narrow descriptor macro next to it into a UTF-16 literal,
    // matching the type of the string read.
    EXPECT_EQ(descriptor, u"" ECHO_DESCRIPTOR);
}

TEST_F(CrossProcessTest, TwoLookupsGiveOneProxy)
{
    CRemoteObject* again = Env::GetService(ECHO_SERVICE_ID);
    ASSERT_NE(again, nullptr);
    // The handles are separate and each needs its own drop, but both wrap one native proxy, as the
    // comparisons below show.
    EXPECT_NE(again, service_);
    EXPECT_FALSE(RemoteObjectLessThan(service_, again));
    EXPECT_FALSE(RemoteObjectLessThan(again, service_));
    EXPECT_EQ(GetCIRemoteObject(again), GetCIRemoteObject(service_));
    RemoteObjectDecStrongRef(again);
}

struct DeathState {
    std::atomic<int> died{0};
    std::atomic<int> destroyed{0};
    // Not atomic: the death callback writes it before raising died, and the test reads it only
    // after seeing died at 1. That order makes the plain read valid.
    std::chrono::steady_clock::time_point when;
};

// Kills the host while a call is waiting in it, then follows the effects in turn: the waiting call
// fails, the recipient runs, later calls fail, and the registry stops returning the service.
TEST_F(CrossProcessTest, KillNineRunsRecipientFailsCallInFlightAndEmptiesRegistry)
{
    DeathState state;
    CDeathRecipient* recipient = CreateDeathRecipient(
        [](const void* ctx) {
            auto* s = static_cast<DeathState*>(const_cast<void*>(ctx));
            // Must come before the increment below, which tells the test that the time can be
            // read.
            s->when = std::chrono::steady_clock::now();
            s->died++;
        },
        [](const void* ctx) { static_cast<DeathState*>(const_cast<void*>(ctx))->destroyed++; }, &state);
    ASSERT_NE(recipient, nullptr);
    ASSERT_TRUE(AddDeathRecipient(service_, recipient));

    // Starts at 1, neither success nor the expected error, so a result that was never stored
    // cannot pass.
    std::atomic<int> inFlight{1};
    std::thread caller([&] {
        Parcel data;
        Parcel reply;
        CParcelWriteInt32(data, 30000);
        inFlight = RemoteObjectSendRequest(service_, ECHO_SLEEP, data, reply, false);
    });
    // Give the request time to reach the service before the kill.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto killed = std::chrono::steady_clock::now();
    kill(host_, SIGKILL);
    caller.join();
    // The broken connection comes back as -32, which is -EPIPE on Linux. Joining first makes sure
    // that the result has been stored.
    EXPECT_EQ(inFlight.load(), -32);
    ASSERT_TRUE(WaitUntil([&] { return state.died.load() == 1; }, std::chrono::seconds(5)));
    // Uses the time noted inside the callback, so the polling interval of WaitUntil does not add
    // to the latency.
    auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(state.when - killed).count();
    // 100 ms on a quiet machine; allow for a loaded one.
    EXPECT_LT(latency, 1000);
    RecordProperty("death_latency_ms", static_cast<int>(latency));
    EXPECT_TRUE(IsObjectDead(service_));
    {
        Parcel data;
        Parcel reply;
        EXPECT_EQ(RemoteObjectSendRequest(service_, ECHO_TEXT, data, reply, false), -32);
    }
    // The registry notices the death in its own time, so the lookup is repeated. A handle still
    // returned in the meantime must be dropped on each try.
    EXPECT_TRUE(WaitUntil([] {
        CRemoteObject* gone = Env::GetService(ECHO_SERVICE_ID);
        if (gone != nullptr) {
            RemoteObjectDecStrongRef(gone);
            return false;
        }
        return true;
    }));
    int status = 0;
    // The host was killed directly and not through StopChild, so it has to be reaped here before
    // host_ is reset.
    waitpid(host_, &status, 0);
    host_ = -1;
    // Looked at again after the other steps, to catch a recipient that ran twice.
    EXPECT_EQ(state.died.load(), 1);
    EXPECT_FALSE(RemoveDeathRecipient(service_, recipient));  // spent by the death
    DeathRecipientDecStrongRef(recipient);
    // The death used up the registration, so the test's handle was the last reference and its drop
    // destroys the recipient.
    EXPECT_EQ(state.destroyed.load(), 1);
}

// Stops the host with a signal it can handle and checks both the exit code and the log line of its
// stop routine.
TEST_F(CrossProcessTest, SigtermRunsOnStopAndExitsZero)
{
    MIVO::testing::LogCapture capture;
    // Hosts started before the capture log elsewhere: start a fresh one.
    StopChild(host_, SIGKILL);
    RemoteObjectDecStrongRef(service_);
    service_ = nullptr;
    host_ = Env::Get().StartEchoHost();
    ASSERT_GT(host_, 0);
    int status = StopChild(host_, SIGTERM);
    host_ = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    bool stopped = false;
    // The line may be in the first batch or arrive after it, so both batches are searched and the
    // result is carried from one loop to the next.
    for (const auto& record : capture.WaitFor(1, std::chrono::seconds(2))) {
        stopped = stopped || record.message.find("OnStop, EchoService stopped") != std::string::npos;
    }
    for (const auto& record : capture.Take()) {
        stopped = stopped || record.message.find("OnStop, EchoService stopped") != std::string::npos;
    }
    EXPECT_TRUE(stopped);
}

// Fills a region, lowers it to read-only, and sends it. The service answers with the size, the
// bytes it sees, and whether its own attempt to write was refused.
TEST_F(CrossProcessTest, RegionMapsReadOnlyInPeerWithSameBytes)
{
    CAshmem* region = CreateCAshmem("cross", 4096);
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(MapReadAndWriteCAshmem(region));
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The cast keeps the low eight bits: index 37 gives 259, stored as 3. As 7 is odd, 256
        // neighbouring bytes are all different.
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_TRUE(WriteToCAshmem(region, bytes.data(), 4096, 0));
    // Lowered only after the bytes are in place and before sending, so the peer receives a region
    // that is already read-only.
    ASSERT_TRUE(SetCAshmemProtection(region, PROT_READ));
    Parcel data;
    Parcel reply;
    ASSERT_TRUE(CParcelWriteAshmem(data, region));
    ASSERT_EQ(RemoteObjectSendRequest(service_, ECHO_ASHMEM, data, reply, false), 0);
    int32_t size = 0;
    ASSERT_TRUE(CParcelReadInt32(reply, &size));
    EXPECT_EQ(size, 4096);
    std::vector<uint8_t> seen(4096);
    ASSERT_TRUE(CParcelReadBuffer(reply, seen.data(), 4096));
    EXPECT_EQ(seen, bytes);
    bool writeRefused = false;
    ASSERT_TRUE(CParcelReadBool(reply, &writeRefused));
    EXPECT_TRUE(writeRefused);
    UnmapCAshmem(region);
    CAshmemDecStrongRef(region);
}

TEST_F(CrossProcessTest, DescriptorEachWayIsTheSameFileAndNothingLeaks)
{
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat mine {};
    ASSERT_EQ(fstat(fd, &mine), 0);
    // The assertions return from this lambda only, not from the test; the loop below therefore has
    // to look for a fatal failure itself.
    auto roundTrip = [&](bool check) {
        Parcel data;
        Parcel reply;
        ASSERT_TRUE(CParcelWriteFileDescriptor(data, fd));
        ASSERT_EQ(RemoteObjectSendRequest(service_, ECHO_FD, data, reply, false), 0);
        int64_t inode = 0;
        ASSERT_TRUE(CParcelReadInt64(reply, &inode));
        int32_t back = -1;
        ASSERT_TRUE(CParcelReadFileDescriptor(reply, &back));
        struct stat theirs {};
        ASSERT_EQ(fstat(back, &theirs), 0);
        if (check) {
            EXPECT_EQ(static_cast<ino_t>(inode), mine.st_ino);
            EXPECT_EQ(theirs.st_ino, mine.st_ino);
            EXPECT_EQ(theirs.st_dev, mine.st_dev);
            // Both are open at this moment, so the one that came back must have a number of its
            // own even though it names the same file.
            EXPECT_NE(back, fd);
        }
        // The descriptor read from the reply belongs to the test. Left open, it would add one per
        // round and look like a leak in the interface.
        close(back);
    };
    // Runs once with the checks and before counting, so that anything opened by a first call is
    // already part of the baseline.
    roundTrip(true);
    // Links of earlier tests may still be closing: let them settle first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Both processes are counted, because a descriptor could be left behind on either side of the
    // call.
    int before = ipc_test::CountFds(getpid());
    int hostBefore = ipc_test::CountFds(host_);
    for (int i = 0; i < 1000; ++i) {
        roundTrip(false);
        // Without this, one broken call would repeat its failure up to 1000 times.
        if (HasFatalFailure()) {
            break;
        }
    }
    // A leak grows with the calls; nothing may be left beyond the start.
    EXPECT_TRUE(WaitUntil([&] { return ipc_test::CountFds(getpid()) <= before; }, std::chrono::seconds(3)))
        << ipc_test::CountFds(getpid()) << " > " << before;
    // Compared with <= because the count may also fall below the baseline; polling allows the host
    // time to close its copies.
    EXPECT_TRUE(WaitUntil([&] { return ipc_test::CountFds(host_) <= hostBefore; }, std::chrono::seconds(3)))
        << ipc_test::CountFds(host_) << " > " << hostBefore;
    close(fd);
}

TEST_F(CrossProcessTest, DumpPrintsServiceTextAndStubWithoutDumpAnswersMinusOne)
{
    std::string out = Run(std::string(VUDUMPER_PATH) + " -s 4242 -a \"-h\"");
    EXPECT_EQ(lastStatus_, 0);
    EXPECT_NE(out.find("Usage: echo service dump"), std::string::npos) << out;

    {
        // Through the C call, with an empty argument parcel: the state text.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        Parcel none;
        EXPECT_EQ(Dump(service_, fds[1], none), 0);
        close(fds[1]);
        char text[256] = {};
        // Reads at most 255 bytes, so the last zero of the buffer always ends the text.
        ssize_t n = read(fds[0], text, sizeof(text) - 1);
        close(fds[0]);
        ASSERT_GT(n, 0);
        // With position 0, rfind can match only at the very start, which makes this a prefix
        // check.
        EXPECT_EQ(std::string(text).rfind("echo service 4242: kept objects", 0), 0u) << text;
    }

    // A child stub of the service has no dump callback.
    Parcel data;
    Parcel reply;
    ASSERT_EQ(RemoteObjectSendRequest(service_, ECHO_NEW_CHILD, data, reply, false), 0);
    CRemoteObject* child = CParcelReadRemoteObject(reply);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(IsProxyObject(child));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    Parcel args;
    // The stub lives in the host, so its -1 for the missing callback has to travel back through
    // the proxy.
    EXPECT_EQ(Dump(child, pipeFds[1], args), -1);
    {
        Parcel none;
        Parcel answer;
        // An ordinary request after the refused dump shows that the child is still usable.
        ASSERT_EQ(RemoteObjectSendRequest(child, 1, none, answer, false), 0);
        int32_t value = 0;
        EXPECT_TRUE(CParcelReadInt32(answer, &value));
        EXPECT_EQ(value, 77);
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    RemoteObjectDecStrongRef(child);
}

// Filled by the two callbacks below through the user pointer. All members are atomic, since the
// callbacks may run on a thread other than the test's. It has to stay alive until the destroy
// callback has run, which is why the tests wait for that before returning.
struct StubState {
    std::atomic<int> requests{0};
    std::atomic<int> destroyed{0};
    std::atomic<bool> handling{false};
};

// Replies with twice the code, so the value the service passes on proves which code it called
// with.
int32_t CountingRequest(const void* ctx, int code, const CParcel*, CParcel* reply)
{
    auto* state = static_cast<StubState*>(const_cast<void*>(ctx));
    state->requests++;
    state->handling = IsHandlingTransaction();
    CParcelWriteInt32(reply, code * 2);
    return 0;
}

void CountingDestroy(const void* ctx)
{
    static_cast<StubState*>(const_cast<void*>(ctx))->destroyed++;
}

// The service calls the test's stub while the test is still waiting for its own request, so the
// process must serve an incoming call during an outgoing one.
TEST_F(CrossProcessTest, CallBackIntoWaitingCallerCompletes)
{
    StubState state;
    CRemoteObject* stub = CreateRemoteStub("mivo.test.ICallback", CountingRequest, CountingDestroy, &state, nullptr);
    ASSERT_NE(stub, nullptr);
    {
        Parcel data;
        Parcel reply;
        ASSERT_TRUE(CParcelWriteRemoteObject(data, stub));
        // Sent after the stub and used as the code of the call back: CountingRequest doubles 21,
        // and the service returns the 42.
        ASSERT_TRUE(CParcelWriteInt32(data, 21));
        ASSERT_EQ(RemoteObjectSendRequest(service_, ECHO_CALL_BACK, data, reply, false), 0);
        int32_t value = 0;
        ASSERT_TRUE(CParcelReadInt32(reply, &value));
        EXPECT_EQ(value, 42);
    }
    EXPECT_EQ(state.requests.load(), 1);
    EXPECT_TRUE(state.handling.load());
    // The flag was true inside the callback but must not remain set on the waiting thread.
    EXPECT_FALSE(IsHandlingTransaction());
    RemoteObjectDecStrongRef(stub);
    // The service dropped its proxy: the stub goes with our handle.
    EXPECT_TRUE(WaitUntil([&] { return state.destroyed.load() == 1; }));
}

// The stub's last reference is held by another process, and the death of that process has to
// release it.
TEST_F(CrossProcessTest, StubHeldByDeadProcessIsDestroyedOnce)
{
    StubState state;
    CRemoteObject* stub = CreateRemoteStub("mivo.test.IKept", CountingRequest, CountingDestroy, &state, nullptr);
    ASSERT_NE(stub, nullptr);
    {
        Parcel data;
        Parcel reply;
        ASSERT_TRUE(CParcelWriteRemoteObject(data, stub));
        ASSERT_EQ(RemoteObjectSendRequest(service_, ECHO_KEEP, data, reply, false), 0);
    }
    RemoteObjectDecStrongRef(stub);
    // Only the service holds it now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The test's handle is gone and so are the parcels, which leaves the service's reference to
    // keep the stub alive. The pause gives a premature destroy time to show.
    EXPECT_EQ(state.destroyed.load(), 0);
    StopChild(host_, SIGKILL);
    host_ = -1;
    EXPECT_TRUE(WaitUntil([&] { return state.destroyed.load() == 1; }));
    // The wait above ends at the first destroy; this pause leaves room for a wrong second one to
    // be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(state.destroyed.load(), 1);
}

TEST_F(CrossProcessTest, FourRequestsRunAtOnce)
{
    ASSERT_TRUE(SetMaxWorkThreadNum(4));
    std::vector<std::thread> callers;
    std::atomic<int> highest{0};
    std::atomic<int> failures{0};
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            Parcel data;
            Parcel reply;
            // Tells the service how many callers take part. Each reply holds the number of
            // requests it saw together.
            CParcelWriteInt32(data, 4);
            int32_t seen = 0;
            if (RemoteObjectSendRequest(service_, ECHO_CONCURRENT, data, reply, false) != 0 ||
                !CParcelReadInt32(reply, &seen)) {
                failures++;
            }
            int old = highest.load();
            // Keeps the maximum across the threads. A failed exchange reloads old: if old is 2,
            // seen is 4 and another thread stores 3 first, the loop retries with 3 and then stores
            // 4. It stops as soon as the stored value is at least seen.
            while (seen > old && !highest.compare_exchange_weak(old, seen)) {
            }
        });
    }
    for (auto& t : callers) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // One reply of 4 is enough, as it means that all four requests were inside the service at the
    // same time.
    EXPECT_EQ(highest.load(), 4);
}

// Threads that each look the service up, call it and drop it race the
// last drop of one proxy against the making of the next: a thread must never
// be handed a proxy whose reference from the owner is still being asked for.
TEST_F(CrossProcessTest, LookupsCallsAndDropsFromManyThreads)
{
    // The fixture's handle would keep the proxy alive through the whole test, and the last drop
    // would never happen between rounds.
    RemoteObjectDecStrongRef(service_);
    service_ = nullptr;
    std::atomic<int> failures{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&] {
            // Eight threads with 150 rounds make 1200 lookups. Failures are counted and checked
            // once after the joins.
            for (int round = 0; round < 150; ++round) {
                CRemoteObject* service = Env::GetService(ECHO_SERVICE_ID);
                if (service == nullptr) {
                    failures++;
                    continue;
                }
                Parcel data;
                Parcel reply;
                CParcelWriteString16(data, "x", 1);
                if (RemoteObjectSendRequest(service, ECHO_TEXT, data, reply, false) != 0) {
                    failures++;
                }
                RemoteObjectDecStrongRef(service);
            }
        });
    }
    for (auto& t : callers) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

// The service reports its calling identity three times within one request: on entry, after
// resetting it, and after setting it back.
TEST_F(CrossProcessTest, IdentityInsideRequestResetAndSet)
{
    Parcel data;
    Parcel reply;
    ASSERT_EQ(RemoteObjectSendRequest(service_, ECHO_IDENTITY, data, reply, false), 0);
    // One row per report, with the columns pid, uid and token. The reply holds these three numbers
    // and then the handling flag, row by row, so the reads must be interleaved in the same way.
    int64_t values[3][3] = {};
    bool handling[3] = {};
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(CParcelReadInt64(reply, &values[round][k]));
        }
        ASSERT_TRUE(CParcelReadBool(reply, &handling[round]));
    }
    // Caller, then the service itself after the reset, then the caller again.
    EXPECT_EQ(values[0][0], getpid());
    EXPECT_EQ(values[0][1], static_cast<int64_t>(getuid()));
    EXPECT_EQ(values[0][2], static_cast<int64_t>(getuid()));  // token: the uid without a token table
    // After the reset the service counts as its own caller, so the host's process id appears here.
    EXPECT_EQ(values[1][0], host_);
    EXPECT_EQ(values[2][0], getpid());
    EXPECT_EQ(values[2][2], values[0][2]);
    EXPECT_TRUE(handling[0]);
    EXPECT_TRUE(handling[2]);
}

TEST_F(CrossProcessTest, BigRawDataTravelsInSealedMemory)
{
    // 1 << 20 is 1048576 bytes, one mebibyte.
    std::vector<uint8_t> raw(1 << 20);
    int64_t sum = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        // The pattern repeats every 251 bytes and does not line up with pages: byte 4096 holds 80,
        // not 0. The service returns the sum of what it read, to be compared with the one built
        // here.
        raw[i] = static_cast<uint8_t>(i % 251);
        sum += raw[i];
    }
    Parcel data;
    Parcel reply;
    // The size goes in ahead of the raw block, and the service returns it before the sum.
    ASSERT_TRUE(CParcelWriteInt32(data, static_cast<int32_t>(raw.size())));
    ASSERT_TRUE(CParcelWriteRawData(data, raw.data(), static_cast<uint32_t>(raw.size())));
    ASSERT_EQ(RemoteObjectSendRequest(service_, ECHO_RAW, data, reply, false), 0);
    int32_t size = 0;
    int64_t seen = 0;
    ASSERT_TRUE(CParcelReadInt32(reply, &size));
    ASSERT_TRUE(CParcelReadInt64(reply, &seen));
    EXPECT_EQ(size, static_cast<int32_t>(raw.size()));
    EXPECT_EQ(seen, sum);
}

TEST_F(CrossProcessTest, RegistryRefusesIdHeldByAnotherLiveProcess)
{
    // The capture must exist before the second host starts; hosts started earlier log elsewhere.
    MIVO::testing::LogCapture capture;
    pid_t second = SpawnChild({SA_HOST_PATH, ECHO_SA_PATH});
    bool refused = WaitUntil(
        [&] {
            // Each poll takes the records gathered since the previous one, so a line is examined
            // once and the search has to finish within the same pass.
            for (const auto& record : capture.Take()) {
                if (record.message.find("Publish EchoService failed") != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(refused);
    // The first host still serves the id.
    CRemoteObject* found = Env::GetService(ECHO_SERVICE_ID);
    ASSERT_NE(found, nullptr);
    // The same native proxy as before shows that the failed attempt did not replace the entry of
    // the first host.
    EXPECT_EQ(GetCIRemoteObject(found), GetCIRemoteObject(service_));
    RemoteObjectDecStrongRef(found);
    // The fixture knows only the first host, so the second one has to be stopped here.
    StopChild(second, SIGKILL);
}

}  // namespace
