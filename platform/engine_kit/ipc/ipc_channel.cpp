/*
 * Carries whole messages over a stream socket, which has no message borders of its own.
 * ReadMessage restores them from the payload size in the header, and both ways of reading rest on
 * it: the thread of StartReading, or SendSync and TakeIncoming on the caller's thread. These two
 * share incoming_ without a lock, so they belong on one thread, and an end that uses StartReading
 * must not use them. Send has its own lock and may run beside either.
 */
#include "ipc/ipc_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/logging.h"

namespace IPC {

namespace {

using Clock = std::chrono::steady_clock;

// Reads exactly n bytes; timeout_ms < 0 waits for ever.
bool ReadExact(int fd, char* buffer, size_t n, int timeout_ms)
{
    // One deadline covers all the rounds, so a peer that trickles bytes cannot stretch the wait.
    // Less than a whole millisecond left counts as expired.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    size_t done = 0;
    while (done < n) {
        int wait = -1;
        if (timeout_ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            wait = static_cast<int>(left);
        }
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t got = recv(fd, buffer + done, n - done, 0);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the peer has closed; bytes already read are then dropped with the failure.
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

bool Channel::CreatePair(std::unique_ptr<Channel>* browser_end, std::unique_ptr<Channel>* renderer_end)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        LOG(ERROR) << "IPC channel: socketpair failed: " << std::strerror(errno);
        return false;
    }
    browser_end->reset(new Channel(base::ScopedFD(fds[0])));
    renderer_end->reset(new Channel(base::ScopedFD(fds[1])));
    return true;
}

Channel::Channel(base::ScopedFD fd) : fd_(std::move(fd)) {}

// The shutdown wakes a reader blocked in poll or recv, and without it the join could wait for
// ever. The descriptor itself is closed only after the join, when fd_ is destroyed. This must not
// run on the reader thread, which cannot join itself.
Channel::~Channel()
{
    if (fd_.is_valid()) shutdown(fd_.get(), SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
}

bool Channel::Send(const Message& message)
{
    // Held until the last byte is out: send may take only part of the data, and another thread's
    // bytes in between would break the framing.
    std::lock_guard<std::mutex> lock(send_mutex_);
    const char* data = static_cast<const char*>(message.data());
    size_t left = message.size();
    while (left > 0) {
        // MSG_NOSIGNAL: a dead peer is an error, not a signal.
        ssize_t sent = send(fd_.get(), data, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        left -= static_cast<size_t>(sent);
    }
    return true;
}

bool Channel::ReadMessage(Message* out, int timeout_ms)
{
    // The first byte within timeout_ms (0: only what is there); once a
    // message has begun, the rest must follow within kRestTimeoutMs.
    constexpr int kRestTimeoutMs = 10000;
    pollfd p{fd_.get(), POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    char header[Message::kHeaderSize];
    if (!ReadExact(fd_.get(), header, sizeof(header), kRestTimeoutMs)) return false;
    uint32_t payload_size = 0;
    std::memcpy(&payload_size, header, sizeof(payload_size));
    // Checked before the buffer grows, so a bad size costs no memory. The limit covers the payload
    // alone, without the 16-byte header: a payload size of 20 makes a message of 36 bytes.
    if (payload_size > kMaximumMessageSize || payload_size % 4 != 0) {
        LOG(ERROR) << "IPC channel: a message of " << payload_size << " payload bytes ends the channel";
        return false;
    }
    std::vector<char> bytes(header, header + sizeof(header));
    bytes.resize(sizeof(header) + payload_size);
    if (payload_size && !ReadExact(fd_.get(), bytes.data() + sizeof(header), payload_size, kRestTimeoutMs)) {
        return false;
    }
    *out = Message(bytes.data(), bytes.size());
    return out->is_valid();
}

// Call this at most once per channel, since assigning over a running std::thread ends the process.
// Both callbacks run on the new thread, and on_closed follows any failed read, including the
// shutdown in the destructor.
void Channel::StartReading(std::function<void(const Message&)> on_message, std::function<void()> on_closed)
{
    reader_ = std::thread([this, on_message, on_closed] {
        Message message;
        while (ReadMessage(&message, -1)) on_message(message);
        if (on_closed) on_closed();
    });
}

bool Channel::SendSync(const Message& request, Message* reply, int timeout_ms)
{
    if (!Send(request)) return false;
    int32_t id = SyncMessage::GetMessageId(request);
    // The deadline spans the whole call, so unrelated messages arriving meanwhile do not extend
    // it.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        Message message;
        if (left <= 0 || !ReadMessage(&message, static_cast<int>(left))) return false;
        if (message.is_reply() && SyncMessage::GetMessageId(message) == id) {
            *reply = message;
            // An error reply is still copied to reply, though the result is false.
            return !reply->is_reply_error();
        }
        // Replies with another id land here too, such as a late one to a request that had timed
        // out.
        incoming_.push_back(message);
    }
}

// Stops as soon as nothing is waiting, but a message that has begun may hold the caller until its
// rest arrives or times out.
void Channel::ReadAvailable()
{
    Message message;
    while (ReadMessage(&message, 0)) incoming_.push_back(message);
}

// Messages set aside by SendSync come before those read now, which keeps the order of arrival.
std::vector<Message> Channel::TakeIncoming()
{
    ReadAvailable();
    std::vector<Message> out(incoming_.begin(), incoming_.end());
    incoming_.clear();
    return out;
}

}  // namespace IPC
