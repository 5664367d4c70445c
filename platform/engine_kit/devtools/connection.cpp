/*
 * Runs a browser child process and turns its two pipes into commands with callbacks and a stream
 * of events. A send records its callback in pending_ under a fresh id and then writes the text;
 * the IO thread reads the answer, looks the id up and runs the callback. Events first update the
 * record of dead renderers, then go to on_event_io or through post to the event thread.
 * pending_mutex_ guards the call and renderer tables, write_mutex_ the command descriptor, and
 * callbacks run with neither held. Whatever ends the connection goes through Fail, which acts on
 * its first call only.
 */
#include "devtools/connection.h"

#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/logging.h"

namespace devtools {

// What posted closures share with the connection: they may run after it
// has gone, and then do nothing.
// The callbacks never change after start, and posted closures run on the
// thread that destroys the connection, so a flag is all they need.
struct Connection::Shared {
    // Set once by the destructor, before the members go; a closure still queued reads it through
    // its own reference to Shared.
    std::atomic<bool> gone{false};
    std::function<void(const Message&)> on_event;
    std::function<void(const std::string&)> on_lost;
};

namespace {

// Loops because send may take only part of the data: of 300000 bytes it may accept 200000, and the
// next round sends the other 100000. MSG_NOSIGNAL turns a closed peer into an EPIPE error instead
// of a SIGPIPE that would end the whole process. On failure errno is left for the caller's
// message.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A string member of an event's object ("" when missing or not a string):
// the browser's events are not trusted to have the documented shape.
std::string StringField(const Json& object, const char* key)
{
    if (!object.is_object()) return "";
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

Connection::Connection(Callbacks callbacks) : shared_(std::make_shared<Shared>()), callbacks_(std::move(callbacks))
{
    // Copied from the member, since the parameter has already been moved from.
    shared_->on_event = callbacks_.on_event;
    shared_->on_lost = callbacks_.on_lost;
}

std::unique_ptr<Connection> Connection::Start(const LaunchOptions& options, Callbacks callbacks, std::string* error)
{
    // The constructor is private, so make_unique cannot reach it. From here an early return runs
    // the destructor, which skips the polite close while no IO thread exists but still kills what
    // was launched.
    std::unique_ptr<Connection> connection(new Connection(std::move(callbacks)));
    if (!connection->process_.Launch(options, error)) {
        LOG(ERROR) << "browser launch failed: " << *error;
        return nullptr;
    }
    // Made before the thread starts, because IoLoop registers it with epoll as one of its first
    // steps.
    connection->wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (connection->wake_fd_ < 0) {
        *error = std::string("eventfd: ") + std::strerror(errno);
        return nullptr;
    }
    // The raw pointer holds because the destructor joins this thread before any member is
    // destroyed.
    connection->io_thread_ = std::thread([c = connection.get()] { c->IoLoop(); });
    return connection;
}

// Must not run on the IO thread, which it joins. The order matters: the flags go first, the IO
// thread stays up to deliver the reply to Browser.close, and only then is it woken and joined.
Connection::~Connection()
{
    // From here the end of the browser is expected: Fail neither logs it nor posts on_lost.
    closing_.store(true);
    shared_->gone.store(true);
    if (io_thread_.joinable()) {
        if (!failed_.load()) {
            // A polite close lets the browser flush its profile; the kill
            // below covers a browser that does not answer.
            Reply r = Call("Browser.close", Json::object(), "", std::chrono::milliseconds(2000));
            (void)r;
            {
                // Another thread may be in the middle of a write; the lock keeps the descriptor
                // from being closed under it.
                std::lock_guard<std::mutex> lock(write_mutex_);
                process_.CloseCommands();
            }
            process_.WaitForExit(2000);
        }
        // IoLoop waits in epoll without a time limit, so this write is what ends it when the pipes
        // are still open.
        uint64_t one = 1;
        ssize_t ignored = ::write(wake_fd_, &one, sizeof(one));
        (void)ignored;
        io_thread_.join();
    }
    // Answers the callbacks still in pending_. It comes before Kill because Fail signals the
    // process by its pid; after an earlier failure it returns at once.
    Fail("connection closed");
    process_.Kill();
    if (wake_fd_ >= 0) {
        ::close(wake_fd_);
    }
}

int64_t Connection::Send(const std::string& method, Json params, const std::string& session, ReplyCallback callback)
{
    return SendCommand(method, std::move(params), session, std::move(callback), false);
}

int64_t Connection::SendAwaited(const std::string& method, Json params, const std::string& session,
                                ReplyCallback callback)
{
    return SendCommand(method, std::move(params), session, std::move(callback), true);
}

// Shared path of Send, SendAwaited and Call. With blocking set, the command is also listed in
// blocking_, so that a renderer crash can end it early; plain sends stay pending until a reply or
// a failure.
int64_t Connection::SendCommand(const std::string& method, Json params, const std::string& session,
                                ReplyCallback callback, bool blocking)
{
    if (failed_.load()) {
        if (callback) {
            Reply r;
            r.error = "browser connection lost";
            callback(std::move(r));
        }
        return -1;
    }
    int64_t id = next_id_.fetch_add(1);
    // Null params become an empty object, giving for example
    // {"id":7,"method":"Page.enable","params":{}}.
    Json command = {{"id", id}, {"method", method}, {"params", params.is_null() ? Json::object() : std::move(params)}};
    if (!session.empty()) {
        command["sessionId"] = session;
    }
    // Invalid UTF-8 from a caller is replaced rather than thrown.
    std::string text = command.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The NUL ends the message on the pipe. None can occur earlier, since the JSON writer escapes
    // control characters inside strings.
    text.push_back('\0');
    ReplyCallback answer_now;
    {
        // The id is registered before the write because the reply can arrive on the IO thread
        // before send returns, and a reply to an unknown id fails the connection. Testing for a
        // dead renderer and adding to blocking_ under one lock leaves no gap: a crash is either
        // seen here or finds the entry in NoteRendererEvent.
        std::lock_guard<std::mutex> lock(pending_mutex_);
        if (blocking && RendererGoneLocked(session)) {
            answer_now = std::move(callback);
            pending_.emplace(id, nullptr);  // known: its late reply is no violation
        } else {
            pending_.emplace(id, std::move(callback));
            if (blocking) blocking_.emplace(id, session);
        }
    }
    bool written;
    {
        // Keeps two threads from mixing their bytes within one message. It is a separate lock from
        // pending_mutex_, so the IO thread can go on completing replies during a long write.
        std::lock_guard<std::mutex> lock(write_mutex_);
        written = process_.command_fd() >= 0 && WriteAll(process_.command_fd(), text.data(), text.size());
    }
    if (!written) {
        Fail(std::string("cannot write command: ") + std::strerror(errno));
        return -1;
    }
    if (answer_now) {
        LOG(WARNING) << "browser command " << method << " not waited for: the page's renderer is gone";
        Reply r;
        r.error = "renderer gone";
        answer_now(std::move(r));
    }
    return id;
}

// Sleeps until the callback fills the waiter. Called on the IO thread it would wait out its
// timeout, since that thread is the one that reads the reply.
Reply Connection::Call(const std::string& method, Json params, const std::string& session,
                       std::chrono::milliseconds timeout)
{
    struct Waiter {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        Reply reply;
    };
    // Shared with the callback, which may already be running on the IO thread when this call times
    // out and returns; a waiter on the stack would be gone by then.
    auto waiter = std::make_shared<Waiter>();
    int64_t id = SendCommand(
        method, std::move(params), session,
        [waiter](Reply r) {
            std::lock_guard<std::mutex> lock(waiter->mutex);
            waiter->reply = std::move(r);
            waiter->done = true;
            waiter->cv.notify_all();
        },
        true);
    std::unique_lock<std::mutex> lock(waiter->mutex);
    // The predicate also covers a reply that came before the wait began, as when SendCommand
    // answers on this thread because the connection has failed.
    if (!waiter->cv.wait_for(lock, timeout, [&] { return waiter->done; })) {
        lock.unlock();
        // Finds nothing to do if the reply was taken from pending_ just after the time ran out.
        Abandon(id);
        Reply r;
        r.error = method + " timed out";
        LOG(WARNING) << "browser command " << method << " timed out";
        return r;
    }
    return std::move(waiter->reply);
}

void Connection::Abandon(int64_t id)
{
    std::lock_guard<std::mutex> lock(pending_mutex_);
    auto it = pending_.find(id);
    if (it != pending_.end()) {
        it->second = nullptr;  // the id stays known: its late reply is no violation
    }
    // Nobody waits any longer, so a later crash must not count this command among those it ends.
    blocking_.erase(id);
}

// The caller holds pending_mutex_. A session counts as gone if it heard the crash itself or if its
// target is marked crashed: with S1 attached to T1, a Target.targetCrashed for T1 is enough.
bool Connection::RendererGoneLocked(const std::string& session) const
{
    if (renderer_gone_.count(session) != 0) return true;
    auto target = target_of_session_.find(session);
    return target != target_of_session_.end() && crashed_targets_.count(target->second) != 0;
}

bool Connection::WaitForRendererGone(const std::string& session, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(pending_mutex_);
    // A failed connection also gives true, so a caller that must tell the two apart has to check
    // alive().
    return renderer_gone_cv_.wait_for(lock, timeout, [&] { return failed_.load() || RendererGoneLocked(session); });
}

// Runs on the IO thread for each event, before anyone else sees it. It updates the tables under
// the lock and, on a crash, collects the callbacks of the waiting calls to run them after the lock
// is released.
void Connection::NoteRendererEvent(const Message& message)
{
    // A page attached after its renderer crashed hears no crash on its own
    // session: the browser's target events tell of it.
    const std::string& method = message.method;
    bool crash = false;
    std::vector<ReplyCallback> ended;
    {
        std::lock_guard<std::mutex> lock(pending_mutex_);
        // An event without a session id is left out, so that the empty name, the browser's own
        // session, is not marked as gone here.
        if (method == "Inspector.targetCrashed" && !message.session_id.empty()) {
            renderer_gone_.insert(message.session_id);
            crash = true;
        } else if (method == "Target.targetCrashed") {
            crashed_targets_.insert(StringField(message.body, "targetId"));
            crash = true;
        } else if (method == "Target.attachedToTarget" && message.body.is_object()) {
            auto info = message.body.find("targetInfo");
            if (info != message.body.end()) {
                // Remembered so that a crash reported by target can be traced to the sessions
                // attached to it.
                target_of_session_[StringField(message.body, "sessionId")] = StringField(*info, "targetId");
            }
        } else if (method == "Inspector.targetReloadedAfterCrash") {
            // The reload is heard on one session but holds for the target, so every session known
            // for that target is cleared with it. Otherwise calls on its other sessions would go
            // on failing at once.
            auto target = target_of_session_.find(message.session_id);
            if (target != target_of_session_.end()) {
                crashed_targets_.erase(target->second);
                for (const auto& entry : target_of_session_) {
                    if (entry.second == target->second) renderer_gone_.erase(entry.first);
                }
            }
            renderer_gone_.erase(message.session_id);
        } else if (method == "Target.detachedFromTarget") {
            std::string session = StringField(message.body, "sessionId");
            renderer_gone_.erase(session);
            target_of_session_.erase(session);
        } else if (method == "Target.targetDestroyed") {
            crashed_targets_.erase(StringField(message.body, "targetId"));
        }
        // Suppose call 7 waits on S1 and S1's target crashes: its callback moves to ended,
        // pending_[7] becomes null and 7 leaves blocking_. The null entry lets a late reply to 7
        // be dropped quietly in HandleMessage.
        for (auto it = blocking_.begin(); crash && it != blocking_.end();) {
            auto call = RendererGoneLocked(it->second) ? pending_.find(it->first) : pending_.end();
            if (call == pending_.end()) {
                ++it;
                continue;
            }
            ended.push_back(std::move(call->second));
            call->second = nullptr;
            it = blocking_.erase(it);
        }
    }
    if (crash) renderer_gone_cv_.notify_all();
    if (!ended.empty()) {
        LOG(WARNING) << "a page's renderer is gone (" << method << "): " << ended.size()
                     << " waiting command(s) ended";
    }
    // Run without the lock, because a callback may send another command, which takes
    // pending_mutex_ again.
    for (ReplyCallback& callback : ended) {
        if (!callback) continue;
        Reply r;
        r.error = "renderer gone";
        callback(std::move(r));
    }
}

void Connection::IoLoop()
{
    pthread_setname_np(pthread_self(), "devtools_io");
    int epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    struct epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.fd = process_.reply_fd();
    ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, process_.reply_fd(), &ev);
    ev.data.fd = process_.stderr_fd();
    ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, process_.stderr_fd(), &ev);
    ev.data.fd = wake_fd_;
    ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, wake_fd_, &ev);
    // The browser's helpers keep its reply pipe open for a while after it
    // dies; its pidfd says at once that it is gone.
    int pid_fd = static_cast<int>(::syscall(SYS_pidfd_open, process_.pid(), 0));
    if (pid_fd >= 0) {
        ev.data.fd = pid_fd;
        ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, pid_fd, &ev);
    }

    // One buffer serves both streams, as each read is fully handled before the next.
    std::vector<char> buffer(256 * 1024);
    bool replies_open = true;
    bool stderr_open = true;
    bool stop = false;
    // The end of one stream does not end the loop, so the browser's last stderr lines are still
    // delivered after its reply pipe closes.
    while (!stop && (replies_open || stderr_open)) {
        struct epoll_event events[4];
        int n = ::epoll_wait(epoll_fd, events, 4, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(std::string("epoll: ") + std::strerror(errno));
            break;
        }
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            if (fd == wake_fd_) {
                // The other descriptors reported in the same round are still served before the
                // loop ends.
                stop = true;
                continue;
            }
            if (fd == pid_fd) {
                ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, pid_fd, nullptr);
                // The pidfd was removed from epoll first, since it stays readable after the exit
                // and would wake the loop again and again.
                if (!closing_.load()) Fail("browser process exited");
                continue;
            }
            ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (fd == process_.stderr_fd()) {
                if (got <= 0) {
                    // Hands over a last line that had no newline.
                    HandleStderr(nullptr, 0, true);
                    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
                    stderr_open = false;
                } else {
                    HandleStderr(buffer.data(), static_cast<size_t>(got), false);
                }
                continue;
            }
            if (got <= 0) {
                ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
                replies_open = false;
                if (!closing_.load()) {
                    Fail(got == 0 ? "browser closed its pipe (exited or crashed)"
                                  : std::string("read error: ") + std::strerror(errno));
                }
                continue;
            }
            HandleBytes(buffer.data(), static_cast<size_t>(got));
        }
    }
    if (pid_fd >= 0) ::close(pid_fd);
    ::close(epoll_fd);
}

void Connection::HandleBytes(const char* data, size_t size)
{
    if (failed_.load()) {
        return;
    }
    // Returning false stops the splitter and drops the rest of the chunk. FeedEach still returns
    // true then, so a false result means only that a message was too long.
    bool ok = splitter_.FeedEach(data, size, [this](const char* text, size_t length) {
        Message message;
        std::string error;
        if (!ParseMessage(text, length, &message, &error)) {
            Fail("protocol violation: " + error);
            return false;
        }
        HandleMessage(std::move(message));
        // Handling a message can itself fail the connection; nothing after it is then delivered.
        return !failed_.load();
    });
    if (failed_.load()) {
        return;
    }
    if (!ok) {
        Fail("protocol violation: message longer than " + std::to_string(kMaxMessageBytes) + " bytes");
    }
}

// A reply goes straight to its callback on the IO thread; anything else is treated as an event.
void Connection::HandleMessage(Message&& message)
{
    if (message.kind == Message::Kind::kReply) {
        ReplyCallback callback;
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(pending_mutex_);
            auto it = pending_.find(message.id);
            if (it != pending_.end()) {
                known = true;
                // Taken out under the lock and run after it, so the callback is free to send.
                callback = std::move(it->second);
                pending_.erase(it);
                blocking_.erase(message.id);
            }
        }
        if (!known) {
            Fail("protocol violation: reply to unknown id " + std::to_string(message.id));
            return;
        }
        if (!callback) {
            return;  // its waiter gave up
        }
        Reply reply;
        reply.ok = !message.is_error;
        if (reply.ok) {
            reply.result = std::move(message.body);
        } else {
            auto text = message.body.find("message");
            reply.error = text != message.body.end() && text->is_string() ? text->get<std::string>() : "error";
            auto code = message.body.find("code");
            // A missing or non-integer code becomes -1, which keeps it apart from the 0 of a lost
            // connection.
            reply.code = code != message.body.end() && code->is_number_integer() ? code->get<int>() : -1;
        }
        callback(std::move(reply));
        return;
    }
    // Comes before on_event_io, so that a crash is recorded even when that hook takes the event.
    NoteRendererEvent(message);
    if (callbacks_.on_event_io && callbacks_.on_event_io(message)) {
        return;
    }
    if (!callbacks_.post) {
        return;
    }
    std::shared_ptr<Shared> shared = shared_;
    // std::function must be copyable; holding the message by pointer means copies of the closure
    // share it.
    auto event = std::make_shared<Message>(std::move(message));
    callbacks_.post([shared, event] {
        if (!shared->gone.load() && shared->on_event) shared->on_event(*event);
    });
}

// Joins chunks into lines: "ab\ncd" reports "ab" and keeps "cd", and a following "ef\n" reports
// "cdef". Empty lines are skipped.
void Connection::HandleStderr(const char* data, size_t size, bool flush)
{
    stderr_partial_.append(data ? data : "", size);
    size_t start = 0;
    for (;;) {
        size_t nl = stderr_partial_.find('\n', start);
        if (nl == std::string::npos) break;
        std::string line = stderr_partial_.substr(start, nl - start);
        start = nl + 1;
        if (line.empty()) continue;
        if (callbacks_.on_stderr) {
            callbacks_.on_stderr(line);
        } else {
            LOG(INFO) << "browser: " << line;
        }
    }
    stderr_partial_.erase(0, start);
    // A browser that never ends a line must not grow this without bound.
    if ((flush || stderr_partial_.size() > 64 * 1024) && !stderr_partial_.empty()) {
        std::string line;
        line.swap(stderr_partial_);
        if (callbacks_.on_stderr) {
            callbacks_.on_stderr(line);
        } else {
            LOG(INFO) << "browser: " << line;
        }
    }
}

// May be called from the IO thread, a sending thread or the destructor. The exchange lets just the
// first caller through, so on_lost is posted at most once.
void Connection::Fail(const std::string& reason)
{
    if (failed_.exchange(true)) {
        return;
    }
    bool own_close = closing_.load();
    if (!own_close) {
        LOG(ERROR) << "browser connection lost: " << reason;
    }
    // The pid stays ours until the destructor reaps it, so this cannot hit
    // a reused pid; the group takes the browser's helpers along.
    if (process_.pid() > 0) {
        ::kill(-process_.pid(), SIGKILL);
        ::kill(process_.pid(), SIGKILL);
    }
    std::unordered_map<int64_t, ReplyCallback> pending;
    {
        std::lock_guard<std::mutex> lock(pending_mutex_);
        // The table is emptied under the lock and its callbacks run outside it, on the thread that
        // found the failure.
        pending.swap(pending_);
        blocking_.clear();
    }
    // WaitForRendererGone tests failed_, which was set before the lock was taken above, so a
    // waiter cannot miss this.
    renderer_gone_cv_.notify_all();
    for (auto& entry : pending) {
        if (entry.second) {
            Reply r;
            r.error = "browser connection lost";
            entry.second(std::move(r));
        }
    }
    if (own_close || !callbacks_.post) {
        return;
    }
    std::shared_ptr<Shared> shared = shared_;
    callbacks_.post([shared, reason] {
        if (!shared->gone.load() && shared->on_lost) shared->on_lost(reason);
    });
}

}  // namespace devtools
