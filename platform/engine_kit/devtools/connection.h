// The kit's one connection to the headless browser: commands out on fd 3,
// replies and events in on fd 4 (PROTOCOL.md).
//
// Threads: any thread may send. One IO thread reads, splits and parses; it
// completes each reply directly to its waiter, so a synchronous call made on
// the UI thread never waits for the UI thread. Events are posted, in the
// order they arrived, through the poster (normally onto the UI thread).
//
// A page whose renderer is gone answers its commands only once a new
// renderer comes, which a navigation brings, and the UI thread cannot start
// one while it waits: the page's crash (Inspector.targetCrashed on its
// session, or Target.targetCrashed of its target, which a page attached
// after the crash only hears) ends the calls waiting on its session, and
// until Inspector.targetReloadedAfterCrash its calls fail at once (the
// command still goes, for the next renderer).
//
// Failure: browser death, a read error and every protocol violation (a
// message that does not parse, is over 64 MiB or deeper than 64, a reply to
// an id never sent) take one path: log, kill the browser, fail every waiter,
// post on_lost once.
#ifndef ENGINE_KIT_DEVTOOLS_CONNECTION_H
#define ENGINE_KIT_DEVTOOLS_CONNECTION_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "devtools/browser_process.h"
#include "devtools/framing.h"
#include "devtools/message.h"

namespace devtools {

struct Reply {
    bool ok = false;
    Json result;        // the command's result object when ok
    std::string error;  // the browser's error message, or why there is no reply
    int code = 0;       // the browser's error code; 0 when the connection failed
};

using ReplyCallback = std::function<void(Reply)>;

class Connection {
public:
    struct Callbacks {
        // Runs a closure on the thread that handles events (the UI thread).
        std::function<void(std::function<void()>)> post;
        // Called through post for every event.
        std::function<void(const Message&)> on_event;
        // Called through post once when the browser is lost (not on Close).
        std::function<void(const std::string& reason)> on_lost;
        // Each line the browser writes to stderr (IO thread).
        std::function<void(const std::string& line)> on_stderr;
        // Sees every event first on the IO thread; true takes it (it is then
        // not posted). For answers that must not wait for the UI thread.
        std::function<bool(const Message&)> on_event_io;
    };

    // Starts the browser and the IO thread. Null with a reason on failure.
    static std::unique_ptr<Connection> Start(const LaunchOptions& options, Callbacks callbacks, std::string* error);

    // Asks the browser to close, then kills what remains and joins the IO
    // thread. Pending waiters get a failed reply.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends a command (session "" is the browser's own). The callback runs on
    // the IO thread with the reply, or at once on this thread when the
    // connection has failed. Returns the command id, or -1 when not sent.
    int64_t Send(const std::string& method, Json params, const std::string& session, ReplyCallback callback);

    // Send for a command that someone waits for without blocking in Call:
    // as with Call, a page session whose renderer is gone fails it ("renderer
    // gone") at once or when the crash is heard (the command still goes).
    int64_t SendAwaited(const std::string& method, Json params, const std::string& session, ReplyCallback callback);

    // Sends and waits for the reply. On timeout the reply is failed with
    // "timed out" and a late answer is dropped; on a page session whose
    // renderer is gone it fails with "renderer gone" (late answer dropped).
    Reply Call(const std::string& method, Json params = Json::object(), const std::string& session = "",
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Waits until the browser tells that the page session's renderer is gone
    // (or the connection fails); false when the time ran out first.
    bool WaitForRendererGone(const std::string& session, std::chrono::milliseconds timeout);

    bool alive() const { return !failed_.load(); }
    pid_t browser_pid() const { return process_.pid(); }
    const std::string& profile_dir() const { return process_.profile_dir(); }
    // True when fd is one the kit holds for this browser.
    bool UsesDescriptor(int fd) const
    {
        return fd >= 0 && (fd == process_.command_fd() || fd == process_.reply_fd() || fd == process_.stderr_fd() ||
                           fd == wake_fd_);
    }

    // A connection with no browser behind it, for feeding the reader
    // (benchmarks and fuzzing); commands fail.
    static std::unique_ptr<Connection> CreateDetachedForTesting(Callbacks callbacks)
    {
        return std::unique_ptr<Connection>(new Connection(std::move(callbacks)));
    }

    // Feeds bytes as if read from the browser (tests and fuzzing of the
    // reader without a browser).
    void FeedForTesting(const char* data, size_t size) { HandleBytes(data, size); }

private:
    struct Shared;
    explicit Connection(Callbacks callbacks);

    void IoLoop();
    void HandleBytes(const char* data, size_t size);
    void HandleMessage(Message&& message);
    void HandleStderr(const char* data, size_t size, bool flush);
    void Fail(const std::string& reason);
    void Abandon(int64_t id);
    int64_t SendCommand(const std::string& method, Json params, const std::string& session, ReplyCallback callback,
                        bool blocking);
    void NoteRendererEvent(const Message& message);
    bool RendererGoneLocked(const std::string& session) const;

    BrowserProcess process_;
    std::shared_ptr<Shared> shared_;
    Callbacks callbacks_;
    std::thread io_thread_;
    int wake_fd_ = -1;

    std::mutex write_mutex_;
    std::atomic<int64_t> next_id_{1};
    std::mutex pending_mutex_;
    std::unordered_map<int64_t, ReplyCallback> pending_;
    // Under pending_mutex_: the session of each waiting Call; the page
    // sessions and targets whose renderer is gone; each session's target.
    std::unordered_map<int64_t, std::string> blocking_;
    std::unordered_set<std::string> renderer_gone_;
    std::unordered_set<std::string> crashed_targets_;
    std::unordered_map<std::string, std::string> target_of_session_;
    std::condition_variable renderer_gone_cv_;

    MessageSplitter splitter_;
    std::string stderr_partial_;
    std::atomic<bool> failed_{false};
    std::atomic<bool> closing_{false};
};

}  // namespace devtools

#endif
