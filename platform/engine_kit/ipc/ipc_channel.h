// A legacy IPC channel over one AF_UNIX stream socket pair. Messages are
// framed by their own header (payload size); a message over 64 MiB or a
// short read ends the channel. The browser end reads on an IO thread of
// its own; the renderer end reads on the caller's thread: a synchronous
// call waits for the reply of its request id and keeps what else arrives
// for TakeIncoming.
#ifndef ENGINE_KIT_IPC_IPC_CHANNEL_H
#define ENGINE_KIT_IPC_IPC_CHANNEL_H

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/scoped_fd.h"
#include "ipc/ipc_message.h"

namespace IPC {

constexpr size_t kMaximumMessageSize = 64u << 20;

class Channel {
public:
    // Both ends of a new channel; false (logged) when the sockets cannot be made.
    static bool CreatePair(std::unique_ptr<Channel>* browser_end, std::unique_ptr<Channel>* renderer_end);
    ~Channel();  // closes; a reader thread is joined
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Any thread; false when the peer is gone.
    bool Send(const Message& message);
    // Browser end: each message goes to on_message on the IO thread, in
    // order; on_closed runs there once when the peer goes or sends garbage.
    void StartReading(std::function<void(const Message&)> on_message, std::function<void()> on_closed);
    // Renderer end: false when the peer went, the reply carries the error
    // flag, or none came within timeout_ms.
    bool SendSync(const Message& request, Message* reply, int timeout_ms);
    // Renderer end: what arrived so far and was not a reply being waited for.
    std::vector<Message> TakeIncoming();
    // Renderer end: the socket, for a pump to watch for what TakeIncoming
    // would read.
    int descriptor() const { return fd_.get(); }

private:
    explicit Channel(base::ScopedFD fd);
    // One whole message, or false at the end of the channel or on garbage.
    bool ReadMessage(Message* out, int timeout_ms);
    void ReadAvailable();

    base::ScopedFD fd_;
    std::mutex send_mutex_;
    std::thread reader_;
    std::deque<Message> incoming_;
};

}  // namespace IPC

#endif
