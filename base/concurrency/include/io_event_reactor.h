// A reactor for descriptor events.
//
// An IOEventHandler binds a descriptor, the events it wants and a callback.
// The reactor keeps the handlers of each descriptor in a list (newest
// first), registers with epoll the union of what they want, and calls the
// callbacks of the handlers that want what happened. Handlers may be
// added, updated and removed from any thread while Run polls; callbacks run
// without the reactor's lock.
#ifndef MIVO_BASE_IO_EVENT_REACTOR_H
#define MIVO_BASE_IO_EVENT_REACTOR_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "utils_errors.h"

namespace MIVO {
namespace Utils {

using EventId = int;
using EventCallback = std::function<void()>;

// Reactor event flags.
constexpr uint32_t EVENT_NONE = 0;
constexpr uint32_t EVENT_READ = 1;
constexpr uint32_t EVENT_WRITE = 2;
constexpr uint32_t EVENT_CLOSE = 4;
constexpr uint32_t EVENT_ERROR = 8;

using FdEvents = std::pair<int, uint32_t>;

class IOEventReactor;

class IOEventHandler {
public:
    IOEventHandler();
    IOEventHandler(int fd, uint32_t events = EVENT_NONE, const EventCallback& f = nullptr);
    // A registered handler removes itself from its reactor first.
    virtual ~IOEventHandler();

    IOEventHandler(const IOEventHandler&) = delete;
    IOEventHandler& operator=(const IOEventHandler&) = delete;

    // Change the wanted events only; Update makes a change effective.
    void EnableRead() { events_ |= EVENT_READ; }
    void EnableWrite() { events_ |= EVENT_WRITE; }
    void DisableWrite() { events_ &= ~EVENT_WRITE; }
    void DisableAll() { events_ = EVENT_NONE; }

    // Set these while the handler is not registered.
    void SetFd(int fd) { fd_ = fd; }
    void SetEvents(uint32_t events) { events_ = events; }
    void SetCallback(const EventCallback& f) { cb_ = f; }

    int GetFd() const { return fd_; }
    uint32_t GetEvents() const { return events_; }
    EventCallback GetCallback() const { return cb_; }
    IOEventHandler* Prev() const { return prev_; }
    IOEventHandler* Next() const { return next_; }
    bool IsActive() const { return enabled_; }

    bool Start(IOEventReactor* reactor);
    bool Stop(IOEventReactor* reactor);
    bool Update(IOEventReactor* reactor);

private:
    friend class IOEventReactor;

    IOEventHandler* prev_ = nullptr;
    IOEventHandler* next_ = nullptr;
    int fd_ = -1;
    std::atomic<uint32_t> events_{EVENT_NONE};
    EventCallback cb_;
    std::atomic<bool> enabled_{false};
    // The reactor it was last added to, for the destructor.
    IOEventReactor* reactor_ = nullptr;
};

class IOEventEpoll {
public:
    IOEventEpoll();
    virtual ~IOEventEpoll();

    IOEventEpoll(const IOEventEpoll&) = delete;
    IOEventEpoll& operator=(const IOEventEpoll&) = delete;

    virtual ErrCode SetUp();
    virtual void CleanUp();
    // One wait; 0x30006 when it ended without events.
    virtual ErrCode Polling(int timeout, std::vector<FdEvents>& res);
    // Adds, modifies or (events 0) removes the descriptor's registration.
    virtual ErrCode ModifyEvents(int fd, uint32_t events);

    // Ends a wait in progress (or the next one) early.
    void Wake();

    int GetEpollFd() const { return epollFd_; }
    int MaxEvents() const { return maxEvents_; }
    bool Interested(int fd) const { return interestFds_.count(fd) != 0; }

    static uint32_t Reactor2Epoll(uint32_t reactorEvent);
    static uint32_t Epoll2Reactor(uint32_t epollEvents);

private:
    bool OperateEpoll(int op, int fd, uint32_t epollEvents);
    void AddWakeFd();

    int epollFd_;
    int maxEvents_;
    std::set<int> interestFds_;
    int wakeFd_;
};

class IOEventReactor {
public:
    IOEventReactor();
    virtual ~IOEventReactor();

    IOEventReactor(const IOEventReactor&) = delete;
    IOEventReactor& operator=(const IOEventReactor&) = delete;

    ErrCode SetUp();
    ErrCode CleanUp();
    ErrCode Clean(int fd);

    ErrCode AddHandler(IOEventHandler* target);
    ErrCode RemoveHandler(IOEventHandler* target);
    ErrCode UpdateHandler(IOEventHandler* target);
    ErrCode FindHandler(IOEventHandler* target);

    // Polls and dispatches until Terminate. A pass with nothing to do (not
    // enabled, or timeout -1 and no handler) sleeps until that changes.
    void Run(int timeout);
    // The owner's switches: handle events or not, and end Run.
    void EnableHandling();
    void DisableHandling();
    void Terminate();

    ErrCode HandleEvents(int fd, uint32_t events);
    void HandleAll(const std::vector<FdEvents>& events);
    void Execute(const std::vector<EventCallback>& tasks);

    // For inspection: epoll registration and sizes.
    int GetEpollFd() const { return backend_->GetEpollFd(); }
    size_t TableSize();
    uint32_t RegisteredEvents(int fd);
    int HandlerCount() const { return handlerCount_.load(); }

private:
    struct FdEntry {
        std::shared_ptr<IOEventHandler> head;
        uint32_t events = EVENT_NONE;
    };

    ErrCode AddHandlerLocked(IOEventHandler* target);
    bool HasHandler(IOEventHandler* target);
    void InsertNodeFront(int fd, IOEventHandler* target);
    void RemoveNode(IOEventHandler* target);
    bool UpdateToDemultiplexer(int fd);
    bool DoClean(int fd);
    void WakeRun();

    std::mutex mutex_;
    std::atomic<bool> loopReady_{false};
    std::atomic<bool> enabled_{false};
    std::atomic<int> handlerCount_{0};
    std::vector<FdEntry> ioHandlers_;
    std::unique_ptr<IOEventEpoll> backend_;

    // What an idle Run waits on; never held while polling.
    std::mutex idleMutex_;
    std::condition_variable idleCv_;
};

}  // namespace Utils
}  // namespace MIVO

#endif
