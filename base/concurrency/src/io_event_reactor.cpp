/*
 * Dispatches epoll readiness to callbacks. Each fd indexes a table entry holding a list of
 * handlers and the event mask that epoll last accepted; starting, stopping or updating a handler
 * recomputes that mask when needed. Run() needs a successful SetUp() first, then loops: wait until
 * there is a reason to poll, poll, copy the matching callbacks under mutex_, and call them with
 * the lock released. An eventfd gets the loop out of epoll_wait and a condition variable gets it
 * out of its idle wait, so control calls from other threads take effect promptly.
 */
#include "io_event_reactor.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <alloca.h>
#include <cerrno>
#include <cstring>

#include "utils_log.h"

namespace MIVO {
namespace Utils {
namespace {

constexpr int EPOLL_INIT_EVENTS = 8;
// The event array lives on the stack; keep its growth bounded.
constexpr int EPOLL_MAX_EVENTS = 1024;
constexpr size_t INIT_FD_TABLE = 8;

}  // namespace

IOEventHandler::IOEventHandler() = default;

IOEventHandler::IOEventHandler(int fd, uint32_t events, const EventCallback& f) : fd_(fd), events_(events), cb_(f) {}

// The lists hold raw pointers, so a handler that is still linked must take itself out before its
// memory goes away.
IOEventHandler::~IOEventHandler()
{
    if (reactor_ != nullptr) {
        // Under the reactor's lock, keeping epoll and the count right.
        reactor_->RemoveHandler(this);
    } else if (prev_ != nullptr) {
        prev_->next_ = next_;
        if (next_ != nullptr) {
            next_->prev_ = prev_;
        }
    }
}

bool IOEventHandler::Start(IOEventReactor* reactor)
{
    if (reactor == nullptr || reactor->AddHandler(this) != EVENT_SYS_ERR_OK) {
        UTILS_LOGE("%{public}s: Try add handler failed.", "Start");
        return false;
    }
    return true;
}

bool IOEventHandler::Stop(IOEventReactor* reactor)
{
    if (reactor == nullptr || reactor->RemoveHandler(this) != EVENT_SYS_ERR_OK) {
        UTILS_LOGE("%{public}s: Try remove handler failed.", "Stop");
        return false;
    }
    return true;
}

// Also works as a first start: UpdateHandler() adds a handler that is in no list yet.
bool IOEventHandler::Update(IOEventReactor* reactor)
{
    if (reactor == nullptr || reactor->UpdateHandler(this) != EVENT_SYS_ERR_OK) {
        UTILS_LOGE("%{public}s: Try update handler failed.", "Update");
        return false;
    }
    return true;
}

IOEventEpoll::IOEventEpoll()
    : epollFd_(epoll_create1(EPOLL_CLOEXEC)), maxEvents_(EPOLL_INIT_EVENTS), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    AddWakeFd();
}

IOEventEpoll::~IOEventEpoll()
{
    CleanUp();
    // Closed here and not in CleanUp(), because SetUp() may open a new epoll instance and register
    // the same eventfd with it.
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

void IOEventEpoll::AddWakeFd()
{
    if (epollFd_ < 0 || wakeFd_ < 0) {
        return;
    }
    struct epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.fd = wakeFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
}

ErrCode IOEventEpoll::SetUp()
{
    if (epollFd_ >= 0) {
        return static_cast<ErrCode>(EVENT_SYS_ERR_OK);
    }
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0) {
        return static_cast<ErrCode>(EVENT_SYS_ERR_BADF);
    }
    // A new epoll instance starts empty. Fds remembered from the closed one would get
    // EPOLL_CTL_MOD, which fails for an fd that is not registered.
    interestFds_.clear();
    AddWakeFd();
    return static_cast<ErrCode>(EVENT_SYS_ERR_OK);
}

void IOEventEpoll::CleanUp()
{
    if (epollFd_ < 0) {
        return;
    }
    if (close(epollFd_) != 0) {
        UTILS_LOGW("%{public}s: Failed, cannot close fd: %{public}s.", "CleanUp", strerror(errno));
    }
    epollFd_ = -1;
}

// Makes the eventfd readable, which ends the current epoll_wait, or the next one if none is
// running. Several wakes before a read merge into one.
void IOEventEpoll::Wake()
{
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof(one));
    }
}

bool IOEventEpoll::OperateEpoll(int op, int fd, uint32_t epollEvents)
{
    struct epoll_event ev = {};
    ev.events = epollEvents;
    ev.data.fd = fd;
    if (epoll_ctl(epollFd_, op, fd, &ev) != 0) {
        UTILS_LOGE("%{public}s: Operate on epoll failed, %{public}s. epoll_fd: %{public}d , operation: %{public}d, "
                   "                   target fd: %{public}d",
                   "OperateEpoll", strerror(errno), epollFd_, op, fd);
        return false;
    }
    // interestFds_ mirrors the kernel's set, so it changes only after epoll_ctl has succeeded.
    if (op == EPOLL_CTL_DEL) {
        interestFds_.erase(fd);
    } else if (op == EPOLL_CTL_ADD) {
        interestFds_.insert(fd);
    }
    return true;
}

// Picks the operation from what is already registered. For fd 7, a first call with EVENT_READ is
// an ADD, a later one with EVENT_READ | EVENT_WRITE a MOD, and one with EVENT_NONE a DEL. The
// reactor calls this with mutex_ held; interestFds_ has no lock of its own.
ErrCode IOEventEpoll::ModifyEvents(int fd, uint32_t events)
{
    if (fd < 0) {
        UTILS_LOGE("%{public}s: Failed, bad fd.", "ModifyEvents");
        return static_cast<ErrCode>(EVENT_SYS_ERR_BADF);
    }
    int op = EPOLL_CTL_ADD;
    if (interestFds_.count(fd) != 0) {
        op = events == EVENT_NONE ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    }
    if (!OperateEpoll(op, fd, Reactor2Epoll(events))) {
        UTILS_LOGE("%{public}s: Modify events failed.", "ModifyEvents");
        return static_cast<ErrCode>(EVENT_SYS_ERR_FAILED);
    }
    return static_cast<ErrCode>(EVENT_SYS_ERR_OK);
}

// Appends to res, which must come in empty, as the last test of res.empty() chooses between OK and
// TIMEOUT. A poll ended by Wake() alone adds nothing and so counts as a timeout.
ErrCode IOEventEpoll::Polling(int timeout, std::vector<FdEvents>& res)
{
    int maxEvents = maxEvents_;
    auto* events = static_cast<struct epoll_event*>(alloca(sizeof(struct epoll_event) * maxEvents));
    int nfds;
    // After a signal the wait restarts with the full timeout, so it can last longer than asked.
    do {
        nfds = epoll_wait(epollFd_, events, maxEvents, timeout);
    } while (nfds == -1 && errno == EINTR);
    if (nfds == -1) {
        UTILS_LOGE("%{public}s: epoll_wait() failed, %{public}s", "Polling", strerror(errno));
        return static_cast<ErrCode>(EVENT_SYS_ERR_FAILED);
    }
    if (nfds == 0) {
        return static_cast<ErrCode>(EVENT_SYS_ERR_TIMEOUT);
    }
    for (int idx = 0; idx < nfds; ++idx) {
        // Reading resets the counter. Left unread, the level-triggered eventfd would make each
        // following epoll_wait return at once.
        if (events[idx].data.fd == wakeFd_) {
            uint64_t count = 0;
            (void)!read(wakeFd_, &count, sizeof(count));
            continue;
        }
        int fd = events[idx].data.fd;
        res.emplace_back(fd, Epoll2Reactor(events[idx].events));
    }
    // A full array suggests that more fds were ready than fitted; those stay ready and show up in
    // later polls. The new size applies from the next call: 8, 16, 32 and so on, ending exactly at
    // 1024 after seven doublings.
    if (nfds == maxEvents && maxEvents < EPOLL_MAX_EVENTS) {
        maxEvents_ = maxEvents * 2;
    }
    return static_cast<ErrCode>(res.empty() ? EVENT_SYS_ERR_TIMEOUT : EVENT_SYS_ERR_OK);
}

// EVENT_CLOSE has no bit here because epoll reports EPOLLHUP whether it was asked for or not.
uint32_t IOEventEpoll::Reactor2Epoll(uint32_t reactorEvent)
{
    uint32_t epollEvents = 0;
    if ((reactorEvent & EVENT_READ) != 0) {
        epollEvents |= EPOLLIN | EPOLLPRI;
    }
    if ((reactorEvent & EVENT_WRITE) != 0) {
        epollEvents |= EPOLLOUT;
    }
    if ((reactorEvent & EVENT_ERROR) != 0) {
        epollEvents |= EPOLLERR;
    }
    return epollEvents;
}

uint32_t IOEventEpoll::Epoll2Reactor(uint32_t epollEvents)
{
    uint32_t reactorEvent = EVENT_NONE;
    if ((epollEvents & (EPOLLIN | EPOLLPRI | EPOLLRDHUP)) != 0) {
        reactorEvent |= EVENT_READ;
    }
    if ((epollEvents & EPOLLOUT) != 0) {
        reactorEvent |= EVENT_WRITE;
    }
    // A hang-up with unread data is passed on without EVENT_CLOSE, so the reader can drain it
    // first: EPOLLIN | EPOLLHUP gives EVENT_READ, EPOLLHUP alone gives EVENT_CLOSE.
    if ((epollEvents & EPOLLHUP) != 0 && (epollEvents & EPOLLIN) == 0) {
        reactorEvent |= EVENT_CLOSE;
    }
    if ((epollEvents & EPOLLERR) != 0) {
        reactorEvent |= EVENT_ERROR;
    }
    return reactorEvent;
}

IOEventReactor::IOEventReactor() : ioHandlers_(INIT_FD_TABLE), backend_(new IOEventEpoll())
{
    // The list code uses head without a null test, so each entry needs one. Thanks to the head
    // node, a linked handler has a non-null prev_, which is how started handlers are told from
    // others.
    for (auto& entry : ioHandlers_) {
        entry.head = std::make_shared<IOEventHandler>();
    }
}

// Handlers are detached first, so that those outliving the reactor have a null reactor_ and do not
// call into it from their destructors.
IOEventReactor::~IOEventReactor()
{
    CleanUp();
    Terminate();
    backend_.reset();
}

ErrCode IOEventReactor::SetUp()
{
    if (backend_ == nullptr) {
        backend_.reset(new IOEventEpoll());
    }
    ErrCode res = backend_->SetUp();
    if (res != static_cast<ErrCode>(EVENT_SYS_ERR_OK)) {
        UTILS_LOGE("%{public}s: Backend start failed.", "SetUp");
        return res;
    }
    loopReady_.store(true);
    return res;
}

// Call this after storing the new flag or count: a sleeper woken earlier would test the old value
// and sleep on. Callers do not hold mutex_ here, so the two locks are never nested.
void IOEventReactor::WakeRun()
{
    {
        // Taking the idle lock orders this change before a sleeper's check.
        std::lock_guard<std::mutex> lock(idleMutex_);
    }
    idleCv_.notify_all();
}

void IOEventReactor::EnableHandling()
{
    enabled_.store(true);
    WakeRun();
}

// Run() may be blocked in epoll_wait or in the idle wait, so both get woken. It then stays in the
// idle wait until handling is enabled again or the loop is terminated.
void IOEventReactor::DisableHandling()
{
    enabled_.store(false);
    if (backend_ != nullptr) {
        backend_->Wake();
    }
    WakeRun();
}

void IOEventReactor::Terminate()
{
    loopReady_.store(false);
    if (backend_ != nullptr) {
        backend_->Wake();
    }
    WakeRun();
}

void IOEventReactor::InsertNodeFront(int fd, IOEventHandler* target)
{
    IOEventHandler* head = ioHandlers_[static_cast<size_t>(fd)].head.get();
    target->next_ = head->next_;
    target->prev_ = head;
    if (head->next_ != nullptr) {
        head->next_->prev_ = target;
    }
    head->next_ = target;
}

void IOEventReactor::RemoveNode(IOEventHandler* target)
{
    if (target->prev_ != nullptr) {
        target->prev_->next_ = target->next_;
    }
    if (target->next_ != nullptr) {
        target->next_->prev_ = target->prev_;
    }
    target->prev_ = nullptr;
    target->next_ = nullptr;
}

// Searches by pointer, because a non-null prev_ only shows that the target is in some list,
// perhaps another reactor's.
bool IOEventReactor::HasHandler(IOEventHandler* target)
{
    int fd = target->fd_;
    if (fd < 0 || static_cast<size_t>(fd) >= ioHandlers_.size()) {
        return false;
    }
    for (IOEventHandler* cur = ioHandlers_[static_cast<size_t>(fd)].head->next_; cur != nullptr; cur = cur->next_) {
        if (cur == target) {
            return true;
        }
    }
    return false;
}

// Merges the wishes of the fd's handlers into one mask, since epoll takes a single registration
// per fd. With one handler on EVENT_READ and one on EVENT_WRITE the mask has both; when the second
// leaves, it drops to EVENT_READ. The caller holds mutex_ and has checked fd against the table.
bool IOEventReactor::UpdateToDemultiplexer(int fd)
{
    FdEntry& entry = ioHandlers_[static_cast<size_t>(fd)];
    uint32_t events = EVENT_NONE;
    for (IOEventHandler* cur = entry.head->next_; cur != nullptr; cur = cur->next_) {
        events |= cur->events_.load();
    }
    if (events == entry.events) {
        UTILS_LOGW("%{public}s: Warning, Interested events not changed.", "UpdateToDemultiplexer");
        return true;
    }
    ErrCode res = backend_->ModifyEvents(fd, events);
    if (res != static_cast<ErrCode>(EVENT_SYS_ERR_OK)) {
        UTILS_LOGE("%{public}s: Modify events on backend failed. fd: %{public}d,                    new event: "
                   "%{public}d, error code: %{public}d",
                   "UpdateToDemultiplexer", fd, events, res);
        return false;
    }
    // Stored only once the backend has agreed, so a failed change still shows as a difference at
    // the next call.
    entry.events = events;
    return true;
}

ErrCode IOEventReactor::AddHandler(IOEventHandler* target)
{
    ErrCode res;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        res = AddHandlerLocked(target);
    }
    if (res == static_cast<ErrCode>(EVENT_SYS_ERR_OK)) {
        WakeRun();
    }
    return res;
}

ErrCode IOEventReactor::AddHandlerLocked(IOEventHandler* target)
{
    if (target == nullptr) {
        return static_cast<ErrCode>(EVENT_SYS_ERR_NOT_FOUND);
    }
    int fd = target->fd_;
    if (fd < 0) {
        UTILS_LOGE("%{public}s: Failed, Bad fd.", "AddHandler");
        return static_cast<ErrCode>(EVENT_SYS_ERR_BADF);
    }
    if (target->prev_ != nullptr) {
        UTILS_LOGW("%{public}s: Warning, already started.", "AddHandler");
        return static_cast<ErrCode>(EVENT_SYS_ERR_ALREADY_STARTED);
    }
    if (static_cast<size_t>(fd) >= ioHandlers_.size()) {
        size_t oldSize = ioHandlers_.size();
        // For fd 20 and a table of 8, the table grows to 40. The prev_ pointers of linked handlers
        // survive this, as the heads are separate heap objects that stay put when the vector moves
        // its entries.
        ioHandlers_.resize(static_cast<size_t>(fd) * 2);
        for (size_t i = oldSize; i < ioHandlers_.size(); ++i) {
            ioHandlers_[i].head = std::make_shared<IOEventHandler>();
        }
    }
    // Linked before the mask is computed, because UpdateToDemultiplexer() reads the list.
    InsertNodeFront(fd, target);
    target->reactor_ = this;
    uint32_t registered = ioHandlers_[static_cast<size_t>(fd)].events;
    // Skips the system call if the fd already reports what the target wants: EVENT_READ |
    // EVENT_WRITE registered and EVENT_READ wanted leaves no new bits.
    if ((target->events_.load() & ~registered) == 0 || UpdateToDemultiplexer(fd)) {
        target->enabled_.store(true);
        handlerCount_.fetch_add(1);
        return static_cast<ErrCode>(EVENT_SYS_ERR_OK);
    }
    UTILS_LOGE("%{public}s: Update fd: %{public}d to backend failed.", "AddHandler", fd);
    return static_cast<ErrCode>(EVENT_SYS_ERR_FAILED);
}

ErrCode IOEventReactor::RemoveHandler(IOEventHandler* target)
{
    if (target == nullptr) {
        return static_cast<ErrCode>(EVENT_SYS_ERR_NOT_FOUND);
    }
    if (target->fd_ < 0) {
        UTILS_LOGE("%{public}s: Failed, Bad fd.", "RemoveHandler");
        return static_cast<ErrCode>(EVENT_SYS_ERR_BADF);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Put back below if the target is not in this table. The old value also decides about the
    // count, which was raised only for handlers whose add succeeded.
    bool wasEnabled = target->enabled_.exchange(false);
    if (!HasHandler(target)) {
        UTILS_LOGE("%{public}s Failed. Handler not found.", "RemoveHandler");
        target->enabled_.store(wasEnabled);
        return static_cast<ErrCode>(EVENT_SYS_ERR_NOT_FOUND);
    }
    RemoveNode(target);
    target->reactor_ = nullptr;
    if (wasEnabled) {
        handlerCount_.fetch_sub(1);
    }
    if (!UpdateToDemultiplexer(target->fd_)) {
        UTILS_LOGE("%{public}s: Update fd: %{public}d to backend failed.", "RemoveHandler", target->fd_);
        return static_cast<ErrCode>(EVENT_SYS_ERR_FAILED);
    }
    return static_cast<ErrCode>(EVENT_SYS_ERR_OK);
}

ErrCode IOEventReactor::UpdateHandler(IOEventHandler* target)
{
    if (target == nullptr) {
        return static_cast<ErrCode>(EVENT_SYS_ERR_NOT_FOUND);
    }
    if (target->fd_ < 0) {
        UTILS_LOGE("%{public}s: Failed, Bad fd.", "UpdateHandler");
        return static_cast<ErrCode>(EVENT_SYS_ERR_BADF);
    }
    ErrCode res;
    bool added = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // AddHandler() would lock mutex_ a second time on this thread and deadlock, hence the
        // variant that expects the lock to be held.
        if (target->prev_ == nullptr) {
            res = AddHandlerLocked(target);
            added = true;
        } else if (!HasHandler(target)) {
            UTILS_LOGE("%{public}s: Failed, handler not found.", "UpdateHandler");
            return static_cast<ErrCode>(EVENT_SYS_ERR_NOT_FOUND);
        } else if (!UpdateToDemultiplexer(target->fd_)) {
            UTILS_LOGE("%{public}s: Update fd: %{public}d to backend failed.", "UpdateHandler", target->fd_);
            return static_cast<ErrCode>(EVENT_SYS_ERR_FAILED);
        } else {
            res = static_cast<ErrCode>(EVENT_SYS_ERR_OK);
        }
    }
    if (added && res == static_cast<ErrCode>(EVENT_SYS_ERR_OK)) {
        WakeRun();
    }
    return res;
}

ErrCode IOEventReactor::FindHandler(IOEventHandler* target)
{
    if (target == nullptr) {
        return static_cast<ErrCode>(EVENT_SYS_ERR_NOT_FOUND);
    }
    if (target->fd_ < 0) {
        return static_cast<ErrCode>(EVENT_SYS_ERR_BADF);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<ErrCode>(HasHandler(target) ? EVENT_SYS_ERR_OK : EVENT_SYS_ERR_NOT_FOUND);
}

ErrCode IOEventReactor::HandleEvents(int fd, uint32_t events)
{
    // Callbacks are copied under the lock and run without it, so they can start, stop or update
    // handlers themselves. The copies also stay valid if one callback destroys a handler whose own
    // callback is still to run.
    std::vector<EventCallback> tasks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd < 0 || static_cast<size_t>(fd) >= ioHandlers_.size() ||
            (events & ioHandlers_[static_cast<size_t>(fd)].events) == 0) {
            return static_cast<ErrCode>(EVENT_SYS_ERR_NOEVENT);
        }
        for (IOEventHandler* cur = ioHandlers_[static_cast<size_t>(fd)].head->next_; cur != nullptr;
             cur = cur->next_) {
            uint32_t wanted = cur->events_.load();
            if (wanted != EVENT_NONE && cur->enabled_.load() && (wanted & events) != 0 && cur->cb_) {
                tasks.push_back(cur->cb_);
            }
        }
    }
    Execute(tasks);
    return static_cast<ErrCode>(EVENT_SYS_ERR_OK);
}

void IOEventReactor::HandleAll(const std::vector<FdEvents>& events)
{
    for (const auto& [fd, ev] : events) {
        HandleEvents(fd, ev);
    }
}

void IOEventReactor::Execute(const std::vector<EventCallback>& tasks)
{
    for (const auto& task : tasks) {
        task();
    }
}

void IOEventReactor::Run(int timeout)
{
    std::vector<FdEvents> gathered;
    while (loopReady_.load()) {
        {
            std::unique_lock<std::mutex> lock(idleMutex_);
            // With timeout -1 and no handlers a poll could end only through the wake fd, so the
            // loop sleeps here instead. With another timeout it polls even when the count is zero.
            idleCv_.wait(lock, [this, timeout] {
                return !loopReady_.load() || (enabled_.load() && (timeout != -1 || handlerCount_.load() != 0));
            });
        }
        if (!loopReady_.load()) {
            break;
        }
        ErrCode res = backend_->Polling(timeout, gathered);
        if (res == static_cast<ErrCode>(EVENT_SYS_ERR_FAILED)) {
            UTILS_LOGE("%{public}s: Backends failed.", "Run");
        }
        if (res != static_cast<ErrCode>(EVENT_SYS_ERR_OK)) {
            gathered.clear();
            continue;
        }
        // Handling may have been disabled during the poll. Events dropped here are reported again
        // by level-triggered epoll for as long as their condition lasts.
        if (enabled_.load()) {
            HandleAll(gathered);
        }
        gathered.clear();
    }
}

// Unlinks the fd's handlers without freeing them, as the list does not own them. The empty list
// then gives EVENT_NONE, which takes the fd out of epoll. The caller holds mutex_.
bool IOEventReactor::DoClean(int fd)
{
    FdEntry& entry = ioHandlers_[static_cast<size_t>(fd)];
    IOEventHandler* cur = entry.head->next_;
    while (cur != nullptr) {
        IOEventHandler* next = cur->next_;
        cur->prev_ = nullptr;
        cur->next_ = nullptr;
        cur->reactor_ = nullptr;
        if (cur->enabled_.exchange(false)) {
            handlerCount_.fetch_sub(1);
        }
        cur = next;
    }
    entry.head->next_ = nullptr;
    return UpdateToDemultiplexer(fd);
}

ErrCode IOEventReactor::CleanUp()
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool ok = true;
    for (size_t fd = 0; fd < ioHandlers_.size(); ++fd) {
        if (ioHandlers_[fd].head->next_ != nullptr || ioHandlers_[fd].events != EVENT_NONE) {
            // DoClean() stands first in the expression, so an earlier failure does not keep later
            // fds from being cleaned.
            ok = DoClean(static_cast<int>(fd)) && ok;
        }
    }
    return static_cast<ErrCode>(ok ? EVENT_SYS_ERR_OK : EVENT_SYS_ERR_FAILED);
}

ErrCode IOEventReactor::Clean(int fd)
{
    if (fd < 0) {
        return static_cast<ErrCode>(EVENT_SYS_ERR_BADF);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (static_cast<size_t>(fd) >= ioHandlers_.size() || ioHandlers_[static_cast<size_t>(fd)].head->next_ == nullptr) {
        return static_cast<ErrCode>(EVENT_SYS_ERR_OK);
    }
    return static_cast<ErrCode>(DoClean(fd) ? EVENT_SYS_ERR_OK : EVENT_SYS_ERR_FAILED);
}

size_t IOEventReactor::TableSize()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ioHandlers_.size();
}

// Gives the mask last accepted by the backend, which can differ from what the handlers want until
// Update() is called.
uint32_t IOEventReactor::RegisteredEvents(int fd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd < 0 || static_cast<size_t>(fd) >= ioHandlers_.size()) {
        return EVENT_NONE;
    }
    return ioHandlers_[static_cast<size_t>(fd)].events;
}

}  // namespace Utils
}  // namespace MIVO
