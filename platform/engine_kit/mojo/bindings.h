// Message pipes between processes: a Remote sends calls, a Receiver
// answers them. Both run on the thread that bound them, whose executor must
// use the epoll pump (base::MessagePumpEpoll) so the pipe can be watched.
#ifndef ENGINE_KIT_MOJO_BINDINGS_H
#define ENGINE_KIT_MOJO_BINDINGS_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/scoped_fd.h"
#include "mojo/message.h"

namespace base {
class MessagePumpEpoll;
}

namespace mojo {

// Both ends of a new pipe. Returns false (logged) when the socket pair
// cannot be made.
bool CreateMessagePipe(base::ScopedFD* a, base::ScopedFD* b);

// Writes one message to a pipe end. Returns false when the peer is gone or
// the message is too large or carries too many handles.
bool WriteMessage(int fd, const Message& message);

// What both ends share: the pipe, its watcher, the disconnect and the
// bad-message paths.
class Endpoint {
public:
    virtual ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    bool is_bound() const { return fd_.is_valid(); }
    // Called once when the peer closes or dies, or the pipe is closed after
    // a bad message. Not called by Reset or destruction.
    void set_disconnect_handler(std::function<void()> handler) { disconnect_handler_ = std::move(handler); }
    // Receives the reason of a malformed or unexpected message; the default
    // logs "bad message: <reason>". The pipe is closed after it.
    void set_bad_message_handler(std::function<void(const std::string&)> handler)
    {
        bad_message_handler_ = std::move(handler);
    }
    // Reports the message being handled as bad: the handler above, then the
    // pipe closes and the disconnect handler runs.
    void ReportBadMessage(const std::string& reason);
    // Closes the pipe without calling the disconnect handler.
    void Reset();

protected:
    Endpoint() = default;
    bool BindPipe(base::ScopedFD fd);
    bool Send(const Message& message);
    // Handles one well-formed incoming message.
    virtual void Accept(Message message) = 0;
    // Reads and dispatches whatever is waiting.
    void ReadAvailable();
    // Waits for the next message and dispatches it alone; for blocking
    // waits, which so need no poll and no read that finds nothing.
    void ReadNext();
    int fd() const { return fd_.get(); }
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

private:
    void OnDisconnect();
    void ReadMessages(bool wait_for_one);
    base::ScopedFD fd_;
    std::vector<uint8_t> read_buffer_;
    base::MessagePumpEpoll* pump_ = nullptr;
    std::function<void()> disconnect_handler_;
    std::function<void(const std::string&)> bad_message_handler_;
};

// The calling end.
class Remote : public Endpoint {
public:
    using ReplyCallback = std::function<void(Message reply)>;
    Remote() = default;
    ~Remote() override = default;

    bool Bind(base::ScopedFD fd) { return BindPipe(std::move(fd)); }
    // A call without a reply.
    bool Send(uint32_t name, std::vector<uint8_t> payload, std::vector<base::ScopedFD> handles = {});
    // A call whose reply reaches callback on this thread. A call pending when
    // the pipe goes away never gets its callback.
    bool Call(uint32_t name, std::vector<uint8_t> payload, std::vector<base::ScopedFD> handles,
              ReplyCallback callback);
    // Blocks until the reply arrives (other messages are handled while
    // waiting). Returns false when the pipe goes away first.
    bool SyncCall(uint32_t name, std::vector<uint8_t> payload, std::vector<base::ScopedFD> handles, Message* reply);

private:
    void Accept(Message message) override;
    uint64_t next_request_id_ = 1;
    std::map<uint64_t, ReplyCallback> pending_;
};

// Answers a call that expects a response; may be kept and run later.
using Responder = std::function<void(std::vector<uint8_t> payload, std::vector<base::ScopedFD> handles)>;

// The answering end.
class Receiver : public Endpoint {
public:
    // responder is empty for a call that expects no response.
    using Handler = std::function<void(Message message, Responder responder)>;
    Receiver() = default;
    ~Receiver() override = default;

    bool Bind(base::ScopedFD fd, Handler handler);

private:
    void Accept(Message message) override;
    Handler handler_;
};

// Many receivers sharing one handler; the handler learns which one called
// through current_receiver().
class ReceiverSet {
public:
    using Id = int;
    explicit ReceiverSet(Receiver::Handler handler) : handler_(std::move(handler)) {}
    ReceiverSet(const ReceiverSet&) = delete;
    ReceiverSet& operator=(const ReceiverSet&) = delete;

    // Returns the new receiver's id, or 0 when the pipe cannot be watched.
    Id Add(base::ScopedFD fd);
    void Remove(Id id) { receivers_.erase(id); }
    size_t size() const { return receivers_.size(); }
    Id current_receiver() const { return current_; }
    // Called with the id of a receiver whose peer went away (it is removed).
    void set_disconnect_handler(std::function<void(Id)> handler) { disconnect_handler_ = std::move(handler); }

private:
    Receiver::Handler handler_;
    std::function<void(Id)> disconnect_handler_;
    std::map<Id, std::unique_ptr<Receiver>> receivers_;
    Id next_id_ = 1;
    Id current_ = 0;
};

}  // namespace mojo

#endif
