/*
 * Carries messages with file descriptors over Unix socket pairs. An Endpoint watches its
 * descriptor on the thread's epoll pump, reads message by message and hands each one to Accept,
 * where a Remote matches replies to pending calls by request id and a Receiver passes calls to its
 * handler, with a responder if a reply is expected. A lost pipe and a bad message end the same
 * way, in OnDisconnect. Handlers may destroy the endpoint they run on, so the read loop checks
 * alive_ before going on.
 */
#include "mojo/bindings.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/logging.h"
#include "base/message_pump.h"
#include "base/task.h"

namespace mojo {

bool CreateMessagePipe(base::ScopedFD* a, base::ScopedFD* b)
{
    int fds[2];
    // SOCK_SEQPACKET keeps message boundaries, so one sendmsg is one recvmsg and no length has to
    // be framed. Close-on-exec keeps the ends out of programs started later.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        LOG(ERROR) << "cannot make a message pipe: errno " << errno;
        return false;
    }
    a->reset(fds[0]);
    b->reset(fds[1]);
    return true;
}

bool WriteMessage(int fd, const Message& message)
{
    if (message.handles.size() > kMaxHandles || kMessagePrefixSize + message.payload.size() > kMaxMessageSize) {
        LOG(ERROR) << "message " << message.name << " too large to send";
        return false;
    }
    std::vector<uint8_t> bytes = message.Serialize();
    struct iovec iov {
        bytes.data(), bytes.size()
    };
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    std::vector<char> control;
    if (!message.handles.empty()) {
        // CMSG_SPACE counts the trailing padding and CMSG_LEN does not: on 64-bit Linux three
        // handles take 32 bytes of space but have a length of 28.
        control.assign(CMSG_SPACE(sizeof(int) * message.handles.size()), 0);
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        struct cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * message.handles.size());
        int* out = reinterpret_cast<int*>(CMSG_DATA(cmsg));
        // The kernel duplicates these for the receiver; message still owns the ones here.
        for (size_t i = 0; i < message.handles.size(); ++i) out[i] = message.handles[i].get();
    }
    for (;;) {
        // Without MSG_NOSIGNAL a write to a closed peer would raise SIGPIPE, which by default ends
        // the process.
        ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(bytes.size())) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

Endpoint::~Endpoint()
{
    *alive_ = false;
    Reset();
}

bool Endpoint::BindPipe(base::ScopedFD fd)
{
    Reset();
    base::SingleThreadTaskExecutor* executor = base::SingleThreadTaskExecutor::Current();
    pump_ = executor ? dynamic_cast<base::MessagePumpEpoll*>(executor->pump()) : nullptr;
    if (!pump_ || !fd.is_valid()) {
        LOG(ERROR) << "a message pipe needs a valid descriptor and a thread with the epoll pump";
        pump_ = nullptr;
        return false;
    }
    if (!pump_->WatchFileDescriptor(fd.get(), [this] { ReadAvailable(); })) {
        pump_ = nullptr;
        return false;
    }
    fd_ = std::move(fd);
    return true;
}

void Endpoint::Reset()
{
    // Unwatched before it is closed, since the kernel may give the same number to the next
    // descriptor opened.
    if (pump_ && fd_.is_valid()) pump_->StopWatching(fd_.get());
    pump_ = nullptr;
    fd_.reset();
}

bool Endpoint::Send(const Message& message)
{
    if (!fd_.is_valid()) return false;
    return WriteMessage(fd_.get(), message);
}

void Endpoint::OnDisconnect()
{
    Reset();
    // Moved out first, so the handler runs once and stays alive while it runs even if it destroys
    // this. A moved-from std::function has no set value, hence the explicit null.
    std::function<void()> handler = std::move(disconnect_handler_);
    disconnect_handler_ = nullptr;
    if (handler) handler();  // may destroy this
}

void Endpoint::ReportBadMessage(const std::string& reason)
{
    if (bad_message_handler_) {
        bad_message_handler_(reason);
    } else {
        LOG(ERROR) << "bad message: " << reason;
    }
    OnDisconnect();
}

void Endpoint::ReadAvailable()
{
    ReadMessages(false);
}

void Endpoint::ReadNext()
{
    ReadMessages(true);
}

// With wait_for_one false it takes messages until none is left; true blocks until one is accepted
// or the pipe is lost.
void Endpoint::ReadMessages(bool wait_for_one)
{
    std::weak_ptr<bool> alive = alive_;
    std::vector<uint8_t>& buffer = read_buffer_;
    if (buffer.empty()) buffer.resize(kMaxMessageSize + 1);
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxHandles)];
    while (fd_.is_valid()) {
        struct iovec iov {
            buffer.data(), buffer.size()
        };
        struct msghdr msg {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        ssize_t n = ::recvmsg(fd_.get(), &msg, (wait_for_one ? 0 : MSG_DONTWAIT) | MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for_one) return;
            // A descriptor made non-blocking elsewhere: wait for it.
            struct pollfd p {
                fd_.get(), POLLIN, 0
            };
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
            continue;
        }
        // Zero means the peer closed its end; other errors are treated as the same loss.
        if (n <= 0) {
            OnDisconnect();
            return;
        }
        // Take every descriptor first, so that none leaks on a bad message.
        std::vector<base::ScopedFD> fds;
        for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const unsigned char* data = CMSG_DATA(c);
            for (size_t i = 0; i < count; ++i) {
                int received;
                std::memcpy(&received, data + i * sizeof(int), sizeof(int));
                fds.emplace_back(received);
            }
        }
        Message message;
        std::string error;
        // Tested before Parse, which would otherwise be given a cut-off message. The descriptors
        // that did arrive close with fds.
        if (msg.msg_flags & MSG_CTRUNC) {
            error = "too many handles";
        } else if (msg.msg_flags & MSG_TRUNC) {
            error = "message too large";
        } else {
            Message::Parse(buffer.data(), static_cast<size_t>(n), std::move(fds), &message, &error);
        }
        if (!error.empty()) {
            ReportBadMessage(error);
            return;
        }
        Accept(std::move(message));
        // Accept may have destroyed this, so the test comes before the loop condition reads fd_.
        if (alive.expired() || wait_for_one) return;
    }
}

bool Remote::Send(uint32_t name, std::vector<uint8_t> payload, std::vector<base::ScopedFD> handles)
{
    Message m;
    m.name = name;
    m.payload = std::move(payload);
    m.handles = std::move(handles);
    return Endpoint::Send(m);
}

bool Remote::Call(uint32_t name, std::vector<uint8_t> payload, std::vector<base::ScopedFD> handles,
                  ReplyCallback callback)
{
    Message m;
    m.name = name;
    m.flags = kMessageExpectsResponse;
    m.request_id = next_request_id_++;
    m.payload = std::move(payload);
    m.handles = std::move(handles);
    if (!Endpoint::Send(m)) return false;
    // Added after the send, so a failed call leaves no entry and its callback never runs. For a
    // call made on the pump's thread the reply cannot come too early, as it is read on that same
    // thread.
    pending_[m.request_id] = std::move(callback);
    return true;
}

// Waits by reading the pipe itself, so replies to other calls that arrive meanwhile run their
// callbacks inside this one. False means the send failed or the pipe was lost before the answer.
bool Remote::SyncCall(uint32_t name, std::vector<uint8_t> payload, std::vector<base::ScopedFD> handles,
                      Message* reply)
{
    bool done = false;
    std::shared_ptr<bool> alive = alive_;
    Message m;
    m.name = name;
    m.flags = kMessageExpectsResponse | kMessageIsSync;
    m.request_id = next_request_id_++;
    m.payload = std::move(payload);
    m.handles = std::move(handles);
    if (!Endpoint::Send(m)) return false;
    pending_[m.request_id] = [&done, reply](Message r) {
        *reply = std::move(r);
        done = true;
    };
    while (!done && is_bound()) ReadNext();
    if (!done) pending_.erase(m.request_id);
    return done;
}

void Remote::Accept(Message message)
{
    if (!(message.flags & kMessageIsResponse)) {
        ReportBadMessage("a remote received a call");
        return;
    }
    auto it = pending_.find(message.request_id);
    if (it == pending_.end()) {
        ReportBadMessage("response to an unknown request");
        return;
    }
    // Taken out before it runs, since the callback may make further calls that change pending_. A
    // second reply with the same id then counts as unknown.
    ReplyCallback callback = std::move(it->second);
    pending_.erase(it);
    if (callback) callback(std::move(message));
}

bool Receiver::Bind(base::ScopedFD fd, Handler handler)
{
    handler_ = std::move(handler);
    return BindPipe(std::move(fd));
}

void Receiver::Accept(Message message)
{
    if (message.flags & kMessageIsResponse) {
        ReportBadMessage("a receiver received a response");
        return;
    }
    Responder responder;
    if (message.flags & kMessageExpectsResponse) {
        std::weak_ptr<bool> alive = alive_;
        uint32_t name = message.name;
        uint32_t sync = message.flags & kMessageIsSync;
        uint64_t id = message.request_id;
        // May be kept and called later; once the receiver is gone it does nothing. It should run
        // once, because the remote treats a second response to the same id as a bad message.
        responder = [this, alive, name, sync, id](std::vector<uint8_t> payload, std::vector<base::ScopedFD> handles) {
            if (alive.expired()) return;
            Message r;
            r.name = name;
            r.flags = kMessageIsResponse | sync;
            r.request_id = id;
            r.payload = std::move(payload);
            r.handles = std::move(handles);
            Endpoint::Send(r);
        };
    }
    if (handler_) handler_(std::move(message), std::move(responder));
}

ReceiverSet::Id ReceiverSet::Add(base::ScopedFD fd)
{
    Id id = next_id_++;
    auto receiver = std::make_unique<Receiver>();
    bool ok = receiver->Bind(std::move(fd), [this, id](Message m, Responder r) {
        // handler_ is shared by all pipes of the set, and current_ tells which one is calling. The
        // old value is put back so that an outer call finds its own id again after a nested one.
        Id previous = current_;
        current_ = id;
        handler_(std::move(m), std::move(r));
        current_ = previous;
    });
    if (!ok) return 0;
    receiver->set_disconnect_handler([this, id] {
        // Dropped from a task: the receiver is still on the stack here.
        std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
        auto it = receivers_.find(id);
        if (it != receivers_.end() && runner) {
            // The empty task exists to own the receiver: freeing the task frees the receiver,
            // after the present call has returned.
            std::shared_ptr<Receiver> doomed(it->second.release());
            receivers_.erase(it);
            runner->PostTask([doomed] {});
        }
        if (disconnect_handler_) disconnect_handler_(id);
    });
    receivers_[id] = std::move(receiver);
    return id;
}

}  // namespace mojo
