/*
 * Drives the reactor, its handlers and the epoll backend with real sockets, pipes and eventfds,
 * and reads the kernel's own view of the registrations from fdinfo. Handlers on one descriptor
 * share a list, and epoll is given the union of the events they want. Some tests call HandleEvents
 * or Polling directly to get a fixed order; others let a thread sit in Run while handlers come and
 * go. Such a thread has to be ended with Terminate before it is joined.
 */
#include "io_event_reactor.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_helpers.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Utils {
namespace {

using MIVO::testing::LogCapture;
using MIVO::testing::WaitUntil;

// Cast once here so that comparisons with returned codes have the same type on both sides.
constexpr ErrCode OK = static_cast<ErrCode>(EVENT_SYS_ERR_OK);

// Epoll masks registered in `epollFd`, from its fdinfo (without the
// error and hang-up bits the kernel always adds).
std::map<int, uint32_t> EpollRegistrations(int epollFd)
{
    std::map<int, uint32_t> regs;
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(epollFd));
    std::string line;
    while (std::getline(info, line)) {
        // Only lines starting with "tfd:" describe a watched descriptor; the position, flags and
        // similar lines are skipped.
        if (line.rfind("tfd:", 0) != 0) {
            continue;
        }
        std::istringstream in(line);
        std::string tag;
        int fd = -1;
        std::string eventsTag;
        std::string hex;
        in >> tag >> fd >> eventsTag >> hex;
        // The mask is printed in hexadecimal without a prefix. A read registration shows as 1b,
        // which is EPOLLIN 1, EPOLLPRI 2, EPOLLERR 8 and EPOLLHUP 10; clearing the last two leaves
        // 3.
        regs[fd] = static_cast<uint32_t>(std::stoul(hex, nullptr, 16)) & ~static_cast<uint32_t>(EPOLLERR | EPOLLHUP);
    }
    return regs;
}

bool Logged(LogCapture& capture, const std::string& text)
{
    for (const auto& r : capture.Take()) {
        if (r.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Owns two connected non-blocking sockets and closes both on destruction. The tests declare it
// after the reactor and before the handlers, so the handlers are destroyed first, while the
// descriptors are still open and the reactor still exists.
class SocketPair {
public:
    SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_); }
    ~SocketPair()
    {
        close(fds_[0]);
        close(fds_[1]);
    }
    int a() const { return fds_[0]; }
    int b() const { return fds_[1]; }

private:
    int fds_[2] = {-1, -1};
};

TEST(IOEventReactorTest, UnionOfWantedEventsIsRegisteredAndOnlyTheReaderIsCalled)
{
    IOEventReactor reactor;
    ASSERT_EQ(reactor.SetUp(), OK);
    SocketPair sp;
    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
    IOEventHandler reader(sp.a(), EVENT_READ, [&] { ++reads; });
    IOEventHandler writer(sp.a(), EVENT_WRITE, [&] { ++writes; });
    ASSERT_TRUE(reader.Start(&reactor));
    ASSERT_TRUE(writer.Start(&reactor));
    EXPECT_EQ(writer.Next(), &reader);  // newest first

    auto regs = EpollRegistrations(reactor.GetEpollFd());
    ASSERT_EQ(regs.count(sp.a()), 1u);
    // A read interest becomes EPOLLIN and EPOLLPRI, a write interest EPOLLOUT, so the two handlers
    // together register 1 + 2 + 4 = 7.
    EXPECT_EQ(regs[sp.a()], static_cast<uint32_t>(EPOLLIN | EPOLLPRI | EPOLLOUT));

    // Dispatching by hand needs no polling thread, so the counters can be checked at once. Both
    // handlers sit on this descriptor, but the writer did not ask for reads.
    EXPECT_EQ(reactor.HandleEvents(sp.a(), EVENT_READ), OK);
    EXPECT_EQ(reads.load(), 1);
    EXPECT_EQ(writes.load(), 0);

    // Write no longer wanted: epoll is brought back to read only.
    writer.DisableWrite();
    ASSERT_TRUE(writer.Update(&reactor));
    EXPECT_EQ(EpollRegistrations(reactor.GetEpollFd())[sp.a()], static_cast<uint32_t>(EPOLLIN | EPOLLPRI));

    // Removing the last handler takes the descriptor out of epoll.
    ASSERT_TRUE(writer.Stop(&reactor));
    ASSERT_TRUE(reader.Stop(&reactor));
    EXPECT_EQ(EpollRegistrations(reactor.GetEpollFd()).count(sp.a()), 0u);
    EXPECT_EQ(reactor.HandlerCount(), 0);
}

TEST(IOEventReactorTest, AddingAnEventAlreadyRegisteredMakesNoBackendCall)
{
    LogCapture capture;
    IOEventReactor reactor;
    ASSERT_EQ(reactor.SetUp(), OK);
    SocketPair sp;
    IOEventHandler first(sp.a(), EVENT_READ, [] {});
    IOEventHandler second(sp.a(), EVENT_READ, [] {});
    ASSERT_TRUE(first.Start(&reactor));
    // The result is dropped on purpose: records logged by SetUp and the first Start must not count
    // in the check below.
    capture.Take();
    ASSERT_TRUE(second.Start(&reactor));
    // Asking the backend would have logged that nothing changed.
    EXPECT_FALSE(Logged(capture, "Interested events not changed"));
    // Both handlers are listed even though the kernel holds a single registration for the
    // descriptor.
    EXPECT_EQ(reactor.HandlerCount(), 2);
}

TEST(IOEventReactorTest, TableGrowsToTwiceTheDescriptor)
{
    IOEventReactor reactor;
    EXPECT_EQ(reactor.TableSize(), 8u);
    IOEventHandler handler(20, EVENT_NONE, [] {});  // no events: no backend call
    // Descriptor 20 lies outside the first 8 slots, so the table grows to 2 * 20 = 40. SetUp is
    // not called: listing a handler without events works without it.
    ASSERT_EQ(reactor.AddHandler(&handler), OK);
    EXPECT_EQ(reactor.TableSize(), 40u);
    ASSERT_EQ(reactor.RemoveHandler(&handler), OK);
}

TEST(IOEventReactorTest, RefusalsAndTheirCodes)
{
    LogCapture capture;
    IOEventReactor reactor;
    ASSERT_EQ(reactor.SetUp(), OK);
    SocketPair sp;
    IOEventHandler handler(sp.a(), EVENT_READ, [] {});
    ASSERT_TRUE(handler.Start(&reactor));
    EXPECT_FALSE(handler.Start(&reactor));
    EXPECT_TRUE(Logged(capture, "AddHandler: Warning, already started."));
    // Start only returns false for a second attempt; the direct call shows the exact code behind
    // it.
    EXPECT_EQ(reactor.AddHandler(&handler), static_cast<ErrCode>(EVENT_SYS_ERR_ALREADY_STARTED));

    // Each operation on a handler, and Clean, reports a negative descriptor as bad. HandleEvents
    // instead answers that there is no event, the same code it gives for a descriptor without
    // registrations.
    for (int fd : {-1, -2, -100}) {
        IOEventHandler bad(fd, EVENT_READ, [] {});
        EXPECT_EQ(reactor.AddHandler(&bad), static_cast<ErrCode>(EVENT_SYS_ERR_BADF)) << fd;
        EXPECT_EQ(reactor.UpdateHandler(&bad), static_cast<ErrCode>(EVENT_SYS_ERR_BADF)) << fd;
        EXPECT_EQ(reactor.RemoveHandler(&bad), static_cast<ErrCode>(EVENT_SYS_ERR_BADF)) << fd;
        EXPECT_EQ(reactor.FindHandler(&bad), static_cast<ErrCode>(EVENT_SYS_ERR_BADF)) << fd;
        EXPECT_EQ(reactor.Clean(fd), static_cast<ErrCode>(EVENT_SYS_ERR_BADF)) << fd;
        EXPECT_EQ(reactor.HandleEvents(fd, EVENT_READ), static_cast<ErrCode>(EVENT_SYS_ERR_NOEVENT)) << fd;
    }
    EXPECT_TRUE(Logged(capture, "AddHandler: Failed, Bad fd."));

    using Op = ErrCode (IOEventReactor::*)(IOEventHandler*);
    // Member pointers run the same null check through all four operations that take a handler.
    for (Op op : {&IOEventReactor::AddHandler, &IOEventReactor::RemoveHandler, &IOEventReactor::UpdateHandler,
                  &IOEventReactor::FindHandler}) {
        EXPECT_EQ((reactor.*op)(nullptr), static_cast<ErrCode>(EVENT_SYS_ERR_NOT_FOUND));
    }

    // This handler was never added, so removing or finding it must fail although its descriptor is
    // valid and open.
    IOEventHandler stranger(sp.b(), EVENT_READ, [] {});
    EXPECT_EQ(reactor.RemoveHandler(&stranger), static_cast<ErrCode>(EVENT_SYS_ERR_NOT_FOUND));
    EXPECT_FALSE(stranger.IsActive());
    EXPECT_EQ(reactor.FindHandler(&stranger), static_cast<ErrCode>(EVENT_SYS_ERR_NOT_FOUND));

    // epoll refuses regular files: the handler stays listed, not enabled.
    MIVO::testing::TempDir dir("mivo_conc");
    int fileFd = open(dir.File("plain").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    IOEventHandler onFile(fileFd, EVENT_READ, [] {});
    // epoll_ctl rejects a regular file with EPERM. The add reports failure, yet the handler can
    // still be found, so it has to be removed again before its descriptor is closed.
    EXPECT_EQ(reactor.AddHandler(&onFile), static_cast<ErrCode>(EVENT_SYS_ERR_FAILED));
    EXPECT_FALSE(onFile.IsActive());
    EXPECT_EQ(reactor.FindHandler(&onFile), OK);
    EXPECT_TRUE(Logged(capture, "OperateEpoll: Operate on epoll failed"));
    EXPECT_EQ(reactor.RemoveHandler(&onFile), OK);  // nothing registered to undo
    close(fileFd);

    // Nothing registered for the descriptor, or outside the table.
    std::atomic<int> calls{0};
    // With EVENT_NONE the handler is listed but nothing is registered, so an event for the
    // descriptor is turned down and the callback does not run. Descriptor 100000 is turned down as
    // well, being far beyond the table.
    IOEventHandler quiet(sp.b(), EVENT_NONE, [&] { ++calls; });
    ASSERT_EQ(reactor.AddHandler(&quiet), OK);
    EXPECT_EQ(reactor.HandleEvents(sp.b(), EVENT_READ), static_cast<ErrCode>(EVENT_SYS_ERR_NOEVENT));
    EXPECT_EQ(reactor.HandleEvents(100000, EVENT_READ), static_cast<ErrCode>(EVENT_SYS_ERR_NOEVENT));
    EXPECT_EQ(calls.load(), 0);
}

TEST(IOEventReactorTest, EventMapping)
{
    struct Case {
        uint32_t epoll;
        uint32_t reactor;
    } fromEpoll[] = {
        {EPOLLIN, EVENT_READ},
        {EPOLLPRI, EVENT_READ},
        {EPOLLRDHUP, EVENT_READ},
        {EPOLLOUT, EVENT_WRITE},
        {EPOLLHUP, EVENT_CLOSE},
        {EPOLLHUP | EPOLLIN, EVENT_READ},
        {EPOLLERR, EVENT_ERROR},
    };
    // A hang-up becomes a close only when it comes alone. Together with EPOLLIN it is reported as
    // a read, so data still waiting can be consumed first.
    for (const Case& c : fromEpoll) {
        EXPECT_EQ(IOEventEpoll::Epoll2Reactor(c.epoll), c.reactor) << std::hex << c.epoll;
    }
    // EVENT_CLOSE adds no bit here, since the kernel reports EPOLLHUP without being asked.
    EXPECT_EQ(IOEventEpoll::Reactor2Epoll(EVENT_READ | EVENT_WRITE | EVENT_CLOSE | EVENT_ERROR),
              static_cast<uint32_t>(EPOLLIN | EPOLLPRI | EPOLLOUT | EPOLLERR));
}

// Uses the backend alone, without a reactor. Closing the only write end of an empty pipe raises
// EPOLLHUP without EPOLLIN, the one combination that maps to a close.
TEST(IOEventReactorTest, HangUpWithoutDataArrivesAsClose)
{
    IOEventEpoll epoll;
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    ASSERT_EQ(epoll.ModifyEvents(p[0], EVENT_READ), OK);
    close(p[1]);
    std::vector<FdEvents> events;
    // The hang-up is already pending, so the 1000 ms only bound the wait if it is not delivered.
    ASSERT_EQ(epoll.Polling(1000, events), OK);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, p[0]);
    EXPECT_EQ(events[0].second, EVENT_CLOSE);
    // Asking for no events is how a descriptor is taken out of the backend.
    ASSERT_EQ(epoll.ModifyEvents(p[0], EVENT_NONE), OK);
    EXPECT_FALSE(epoll.Interested(p[0]));
    close(p[0]);
}

TEST(IOEventReactorTest, DestroyingARegisteredHandlerUnregistersIt)
{
    IOEventReactor reactor;
    ASSERT_EQ(reactor.SetUp(), OK);
    SocketPair sp;
    IOEventHandler keeper(sp.a(), EVENT_READ, [] {});
    ASSERT_TRUE(keeper.Start(&reactor));
    {
        // The inner scope ends this handler's life while it is still started, so its destructor
        // has to do the unregistering.
        IOEventHandler doomed(sp.a(), EVENT_WRITE, [] {});
        ASSERT_TRUE(doomed.Start(&reactor));
        EXPECT_EQ(reactor.HandlerCount(), 2);
    }
    EXPECT_EQ(reactor.HandlerCount(), 1);
    // HandlerCount is 1 and yet Prev is not null, so the list begins with a node that is not
    // counted as a handler. Next must be null, or the list would still point at the destroyed
    // handler.
    EXPECT_EQ(keeper.Prev() != nullptr && keeper.Next() == nullptr, true);
    EXPECT_EQ(EpollRegistrations(reactor.GetEpollFd())[sp.a()], static_cast<uint32_t>(EPOLLIN | EPOLLPRI));
}

// CPU time a thread has used.
double ThreadCpuSeconds(std::thread& t)
{
    // Gives the CPU clock of another thread, which must not have been joined yet. Sleeping does
    // not advance this clock, so it tells a waiting loop from a spinning one.
    clockid_t cid;
    if (pthread_getcpuclockid(t.native_handle(), &cid) != 0) {
        return -1;
    }
    struct timespec ts = {};
    clock_gettime(cid, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

TEST(IOEventReactorTest, IdleRunSleepsAndWakesForANewHandler)
{
    IOEventReactor reactor;
    ASSERT_EQ(reactor.SetUp(), OK);
    std::thread loop([&] { reactor.Run(-1); });

    // Disabled, then enabled with nothing registered: nothing to do.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    reactor.EnableHandling();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // About 300 ms have passed by now. A loop that spun through either phase would have used some
    // 0.15 s of CPU time, while a sleeping one stays close to zero.
    EXPECT_LT(ThreadCpuSeconds(loop), 0.1);

    // Starting at 1 makes the eventfd readable at once, so registering the handler is enough to
    // trigger it.
    int efd = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<int> hits{0};
    // Reading resets the eventfd to zero, so it is no longer readable and the count stays at 1.
    IOEventHandler handler(efd, EVENT_READ, [&] {
        uint64_t v;
        (void)!read(efd, &v, sizeof(v));
        ++hits;
    });
    // The loop is already inside a wait without timeout, so a handler added from this thread must
    // still take effect there.
    ASSERT_TRUE(handler.Start(&reactor));
    EXPECT_TRUE(WaitUntil([&] { return hits.load() == 1; }));

    // Has to come before join, which would otherwise wait for a loop that has no timeout of its
    // own.
    reactor.Terminate();  // ends even an unbounded wait
    loop.join();
    ASSERT_TRUE(handler.Stop(&reactor));
    close(efd);
}

TEST(IOEventReactorTest, RandomHandlerChurnWhileRunPolls)
{
    // The seed is printed and attached to failures. It fixes the choices each worker makes, but
    // not how the threads interleave.
    unsigned seed = std::random_device{}();
    printf("io reactor churn seed %u\n", seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    IOEventReactor reactor;
    ASSERT_EQ(reactor.SetUp(), OK);
    reactor.EnableHandling();
    std::thread loop([&] { reactor.Run(5); });

    constexpr int FDS = 6;
    int fds[FDS];
    for (int& fd : fds) {
        // Several handlers may share one descriptor, so a callback can find the counter already
        // read. EFD_NONBLOCK makes that read fail instead of blocking the loop thread.
        fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    std::atomic<long> calls{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            // Each worker has its own generator and its own handlers. What the threads share is
            // the reactor, the eventfds and the atomic counter.
            std::mt19937 rng(seed + static_cast<unsigned>(w));
            std::vector<std::unique_ptr<IOEventHandler>> mine;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
            while (std::chrono::steady_clock::now() < deadline) {
                // Values 0 to 3 each pick one action on handlers; 4 and 5 both fall to the
                // default, so about a third of the steps write to an eventfd and create work for
                // the loop.
                switch (rng() % 6) {
                    case 0: {
                        int fd = fds[rng() % FDS];
                        auto h = std::make_unique<IOEventHandler>(fd, EVENT_READ, [&calls, fd] {
                            uint64_t v;
                            (void)!read(fd, &v, sizeof(v));
                            ++calls;
                        });
                        h->Start(&reactor);
                        // Moving the unique_ptr moves only the pointer. The handler keeps its
                        // address, which matters because the reactor already has it.
                        mine.push_back(std::move(h));
                        break;
                    }
                    case 1:
                        if (!mine.empty()) {
                            auto& h = mine[rng() % mine.size()];
                            rng() % 2 ? h->EnableWrite() : h->DisableWrite();
                            h->Update(&reactor);
                        }
                        break;
                    case 2:
                        if (!mine.empty()) {
                            // The pick may have been stopped earlier, in which case the call is
                            // refused; the result is ignored because either outcome is fine here.
                            mine[rng() % mine.size()]->Stop(&reactor);
                        }
                        break;
                    case 3:
                        if (!mine.empty()) {
                            // Destroys a handler, often a started one, while the loop thread may
                            // be dispatching on the same descriptor.
                            mine.erase(mine.begin() + static_cast<long>(rng() % mine.size()));  // destroy
                        }
                        break;
                    default: {
                        uint64_t one = 1;
                        (void)!write(fds[rng() % FDS], &one, sizeof(one));
                        break;
                    }
                }
            }
        });
    }
    // Each worker's handlers are destroyed when its function returns, so after these joins none
    // are left. The loop is still polling during that time, which puts destruction under load too.
    for (auto& t : workers) {
        t.join();
    }
    reactor.Terminate();
    loop.join();
    EXPECT_EQ(reactor.HandlerCount(), 0);  // every handler was destroyed
    for (int fd : fds) {
        // Checked before close, because the kernel drops a closed descriptor from epoll by itself
        // and would hide a leftover registration.
        EXPECT_EQ(EpollRegistrations(reactor.GetEpollFd()).count(fd), 0u);
        close(fd);
    }
    // Without this, a loop that never dispatched anything would pass as well.
    EXPECT_GT(calls.load(), 0);
}

}  // namespace
}  // namespace Utils
}  // namespace MIVO
