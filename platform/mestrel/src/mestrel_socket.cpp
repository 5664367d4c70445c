// The mestrel socket API over TCP: length-prefixed frames, a handshake that
// names the session and the node, discovery files, and one epoll thread
// that accepts, reads and calls the listeners.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call_journal.h"
#include "node_info.h"
#include "socket.h"
#include "vulog/log.h"

namespace {

constexpr unsigned int LOG_DOMAIN = 0xD0015C0;
constexpr const char* TAG = "Mestrel";
// Largest payload, 64 MiB. Send refuses a longer block and Deliver treats a longer announced
// length as malformed, so both ends must agree on it.
constexpr uint32_t MAX_FRAME = 64u * 1024u * 1024u;
// Each read asks for at least this much; a buffer grown past the idle
// limit by one large frame is given back once it empties.
constexpr size_t READ_CHUNK = 64u * 1024u;
// 4 * 65536 = 262144 bytes. A buffer of exactly this size is kept; the next doubling, 524288, is
// given back.
constexpr size_t MAX_IDLE_INBOX = 4u * READ_CHUNK;
constexpr int HANDSHAKE_TIMEOUT_MS = 5000;
// Bounds each wait for room in the send queue, not the whole send, so a slow peer that keeps
// reading does not run into it.
constexpr int SEND_STALL_TIMEOUT_MS = 30000;
const char HELLO[] = "MESTREL1";
const char WELCOME[] = "MESTREL1-OK";
const char REFUSED[] = "MESTREL1-NO";

#define MESTREL_LOG(level, ...) VuLogPrint(3, level, LOG_DOMAIN, TAG, __VA_ARGS__)

// Null becomes an empty string: a listening socket may have no peer name, and Socket journals its
// names before it checks them for null.
std::string Text(const char* value)
{
    return value == nullptr ? std::string() : std::string(value);
}

std::string DiscoveryDir()
{
    // An empty variable counts as unset. Listener and client must arrive at the same directory, or
    // Bind finds no announcement.
    const char* dir = getenv("MIVO_MESTREL_DIR");
    return (dir != nullptr && dir[0] != '\0') ? dir : "/tmp/mivo_mestrel";
}

// A session name becomes a file name: nothing that could leave the
// directory or hide in it.
bool IsSafeSessionName(const std::string& name)
{
    // The leading-dot test also rules out "." and "..", which name directories.
    if (name.empty() || name.size() > 255 || name[0] == '.') {
        return false;
    }
    for (char c : name) {
        // Without the cast, bytes from 0x80 up, as in UTF-8 names, would be negative where char is
        // signed and be refused as control characters. The name is also one line of the handshake,
        // which a newline would split.
        if (c == '/' || c == '\n' || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Empty pieces are kept, the last one included: "a\n" gives "a" and then, with start at 2 and
    // equal to the size, an empty string. The handshake counts lines, so an empty network id must
    // still be one.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Writes all of the pieces on a non-blocking descriptor with as few system
// calls as the socket allows, waiting while the send queue is full. False
// on an error or a stall past the time-out. The pieces are consumed.
bool WriteAll(int fd, iovec* pieces, size_t count, int timeoutMs)
{
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = count;
    while (message.msg_iovlen > 0) {
        ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n > 0) {
            auto left = static_cast<size_t>(n);
            // Skips the pieces that went out whole and trims the one cut in the middle. With a
            // 4-byte header and 10 bytes of payload, a send of 9 drops the header, leaves 5, and
            // moves the payload on by 5 with 5 to go.
            while (message.msg_iovlen > 0 && left >= message.msg_iov->iov_len) {
                left -= message.msg_iov->iov_len;
                ++message.msg_iov;
                --message.msg_iovlen;
            }
            if (message.msg_iovlen > 0) {
                message.msg_iov->iov_base = static_cast<char*>(message.msg_iov->iov_base) + left;
                message.msg_iov->iov_len -= left;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A Close on another thread shuts the descriptor down, which shows here as POLLHUP and
            // ends the wait early.
            pollfd pfd = {fd, POLLOUT, 0};
            int ready = poll(&pfd, 1, timeoutMs);
            if (ready <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

// One frame, header and payload in one send: a block is neither copied
// nor split into two segments.
bool WriteFrame(int fd, const void* data, uint32_t len, int timeoutMs)
{
    uint32_t be = htonl(len);
    // sendmsg only reads the pieces, so casting const away changes nothing. The length goes first
    // in network byte order: 5 bytes of payload follow the header 00 00 00 05. An empty payload is
    // the header alone.
    iovec pieces[2] = {{&be, 4}, {const_cast<void*>(data), len}};
    return WriteAll(fd, pieces, len > 0 ? 2 : 1, timeoutMs);
}

bool WriteFrame(int fd, const std::string& payload, int timeoutMs)
{
    return WriteFrame(fd, payload.data(), static_cast<uint32_t>(payload.size()), timeoutMs);
}

// Reads one frame from a non-blocking descriptor before the deadline.
bool ReadFrame(int fd, std::string& payload, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string buf;
    // Asks first for the 4-byte length, then for exactly that frame: a length of 20 makes want 24.
    // Reading further would swallow data frames that belong in the callback thread's inbox.
    size_t want = 4;
    bool haveHeader = false;
    while (buf.size() < want) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) {
            return false;
        }
        pollfd pfd = {fd, POLLIN, 0};
        if (poll(&pfd, 1, left) <= 0) {
            return false;
        }
        char chunk[4096];
        ssize_t n = recv(fd, chunk, std::min(sizeof(chunk), want - buf.size()), 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            return false;
        }
        if (n > 0) {
            buf.append(chunk, static_cast<size_t>(n));
        }
        if (!haveHeader && buf.size() == 4) {
            uint32_t be = 0;
            memcpy(&be, buf.data(), 4);
            uint32_t len = ntohl(be);
            // Only the handshake answer is read here, so the limit is far below MAX_FRAME. A
            // length of 0 leaves want at 4 and ends the loop with an empty payload.
            if (len > 4096) {
                return false;
            }
            haveHeader = true;
            want = 4 + len;
        }
    }
    payload = buf.substr(4);
    return true;
}

// One socket of this process: a listening socket, a client socket that
// bound, or a socket accepted from a listening socket.
struct Link {
    int32_t id = -1;
    std::string name;
    std::string peerName;
    std::string peerNetworkId;
    std::string pkgName;
    TransDataType dataType = DATA_TYPE_BYTES;
    int fd = -1;
    bool listening = false;
    bool linked = false;        // frames are data (handshake done)
    bool accepted = false;      // came from a listening socket
    // Held by value, so the struct given to Listen or Bind need not outlive the call.
    ISocketListener listener{};
    std::string announcement;   // discovery file of a listening socket
    // Received bytes not yet handed on, at the front of the buffer
    // (callback thread only). Frames are delivered from it in place.
    std::vector<char> inbox;
    size_t inboxUsed = 0;
    // Atomic because Close clears it on any thread while the callback thread checks it between two
    // frames.
    std::atomic<bool> open{true};  // false once shut down or lost
    // Held for a whole frame, so blocks sent from several threads do not mix on the wire. It is
    // also held where linked is set, because Send reads linked under it.
    std::mutex sendMutex;

    ~Link()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Keeps the sockets by id and runs the thread that serves them. Callers set links up in Listen and
// Bind and write in Send on their own threads; the callback thread accepts, reads and calls the
// listeners. mutex_ guards the map and is not held during a callback, so a listener may call back
// into the API. Where both locks are needed, mutex_ is taken before a sendMutex.
class Bus {
public:
    static Bus& Get()
    {
        // Never destroyed: callbacks may run while the process exits.
        static Bus* bus = new Bus();
        return *bus;
    }

    int32_t NewSocket(const SocketInfo& info)
    {
        // Has no descriptor yet: Listen or Bind supplies it, and both refuse a socket that already
        // has one.
        auto link = std::make_shared<Link>();
        link->name = Text(info.name);
        link->peerName = Text(info.peerName);
        link->peerNetworkId = Text(info.peerNetworkId);
        link->pkgName = Text(info.pkgName);
        link->dataType = info.dataType;
        std::lock_guard<std::mutex> lock(mutex_);
        link->id = nextId_++;
        links_[link->id] = link;
        return link->id;
    }

    std::shared_ptr<Link> Find(int32_t id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = links_.find(id);
        // The returned reference keeps the Link and its descriptor alive after the lock is
        // dropped, even if Close removes the socket meanwhile.
        return it == links_.end() ? nullptr : it->second;
    }

    int32_t Listen(int32_t id, const ISocketListener* listener)
    {
        auto link = Find(id);
        if (link == nullptr || listener == nullptr || link->fd >= 0 || !IsSafeSessionName(link->name)) {
            MESTREL_LOG(6, "Listen: socket %{public}d cannot listen", id);
            return -1;
        }
        const char* address = getenv("MIVO_MESTREL_ADDRESS");
        std::string host = (address != nullptr && address[0] != '\0') ? address : "127.0.0.1";
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
            MESTREL_LOG(6, "Listen: bad address %{public}s", host.c_str());
            return -1;
        }
        // The port in addr is still 0, so the system picks a free one; getsockname reads it back
        // for the announcement.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        socklen_t addrLen = sizeof(addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 64) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &addrLen) != 0) {
            MESTREL_LOG(6, "Listen: %{public}s", strerror(errno));
            if (fd >= 0) {
                close(fd);
            }
            return -1;
        }
        std::string dir = DiscoveryDir();
        // Fails when the directory exists, which is fine. If it could not be made, opening the
        // file below fails and Listen returns -1.
        mkdir(dir.c_str(), 0777);
        std::string path = dir + "/" + link->name;
        // Written under a temporary name and renamed into place, so Bind does not read a
        // half-written address. The process and socket ids keep the temporary names of different
        // listeners apart.
        std::string temp = path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(id);
        {
            std::ofstream out(temp, std::ios::trunc);
            out << host << ":" << ntohs(addr.sin_port) << "\n";
            if (!out.good()) {
                close(fd);
                MESTREL_LOG(6, "Listen: cannot write %{public}s", temp.c_str());
                return -1;
            }
        }
        if (rename(temp.c_str(), path.c_str()) != 0) {
            unlink(temp.c_str());
            close(fd);
            return -1;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (links_.count(id) == 0) {
            close(fd);
            return -1;
        }
        link->fd = fd;
        link->listening = true;
        link->listener = *listener;
        link->announcement = path;
        // Last, because events can arrive from here on. The callback thread's Find waits for
        // mutex_, so it sees the fields set above.
        WatchLocked(*link);
        return 0;
    }

    int32_t Bind(int32_t id, const ISocketListener* listener)
    {
        auto link = Find(id);
        if (link == nullptr || listener == nullptr || link->fd >= 0 || !IsSafeSessionName(link->peerName)) {
            MESTREL_LOG(6, "Bind: socket %{public}d cannot bind", id);
            return -1;
        }
        std::ifstream in(DiscoveryDir() + "/" + link->peerName);
        std::string where;
        std::getline(in, where);
        size_t colon = where.rfind(':');
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        int port = colon == std::string::npos ? 0 : atoi(where.c_str() + colon + 1);
        if (colon == std::string::npos || port <= 0 || port > 65535 ||
            inet_pton(AF_INET, where.substr(0, colon).c_str(), &addr.sin_addr) != 1) {
            MESTREL_LOG(6, "Bind: no listener named %{public}s", link->peerName.c_str());
            return -1;
        }
        addr.sin_port = htons(static_cast<uint16_t>(port));
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return -1;
        }
        // Runs without the lock on the caller's thread, each step under its own time-out. The
        // answer is written by the listener's callback thread, so a Bind made inside a callback
        // gets none from a listener in the same process.
        if (!Connect(fd, addr) || !Greet(fd, *link)) {
            close(fd);
            return -1;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        std::lock_guard<std::mutex> sendLock(link->sendMutex);
        // Close may have removed the socket during the handshake; the new descriptor is then
        // dropped instead of being watched for an id that is gone.
        if (links_.count(id) == 0) {
            close(fd);
            return -1;
        }
        link->fd = fd;
        link->linked = true;
        link->listener = *listener;
        WatchLocked(*link);
        return 0;
    }

    int32_t Send(int32_t id, const void* data, uint32_t len)
    {
        auto link = Find(id);
        if (link == nullptr || data == nullptr || len == 0 || len > MAX_FRAME) {
            return -1;
        }
        std::lock_guard<std::mutex> sendLock(link->sendMutex);
        // False until the handshake has ended, so no data frame can get ahead of the handshake
        // texts on the wire.
        if (!link->linked || link->fd < 0) {
            return -1;
        }
        return WriteFrame(link->fd, data, len, SEND_STALL_TIMEOUT_MS) ? 0 : -1;
    }

    void Close(int32_t id)
    {
        std::shared_ptr<Link> link;
        {
            // Takes mutex_ but not sendMutex, so closing does not wait for a sender stuck on a
            // full queue; shutting the descriptor down then ends that send. With the id erased
            // here, Lost returns early and the listener hears nothing of a local shutdown.
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = links_.find(id);
            if (it == links_.end()) {
                return;
            }
            link = it->second;
            links_.erase(it);
            link->open = false;
            UnwatchLocked(*link);
        }
        if (!link->announcement.empty()) {
            unlink(link->announcement.c_str());
        }
        // The descriptor is closed with the last reference; until then the
        // callback thread may still hold it, so it cannot be reused under it.
        if (link->fd >= 0) {
            ::shutdown(link->fd, SHUT_RDWR);
        }
    }

    int32_t Handle(int32_t id, int* handle)
    {
        // The number is only lent: the Link still owns the descriptor and closes it with its last
        // reference. A socket that has neither listened nor bound has none and gives -1.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = links_.find(id);
        if (it == links_.end() || handle == nullptr || it->second->fd < 0) {
            return -1;
        }
        *handle = it->second->fd;
        return 0;
    }

private:
    Bus()
    {
        // Created before the thread starts, because Loop waits on it at once. The thread is
        // detached since Loop has no end.
        epollFd_ = epoll_create1(EPOLL_CLOEXEC);
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "mestrel_cb");
            Loop();
        });
        thread_.detach();
    }

    static bool Connect(int fd, const sockaddr_in& addr)
    {
        // The descriptor is non-blocking, so the usual outcome is EINPROGRESS. Becoming writable
        // only means that the attempt is over; SO_ERROR then tells whether it worked. After a
        // time-out err is still 0, hence the ETIMEDOUT text in the log.
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
            return true;
        }
        if (errno != EINPROGRESS) {
            MESTREL_LOG(6, "Bind: connect: %{public}s", strerror(errno));
            return false;
        }
        pollfd pfd = {fd, POLLOUT, 0};
        int err = 0;
        socklen_t errLen = sizeof(err);
        if (poll(&pfd, 1, HANDSHAKE_TIMEOUT_MS) <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0 ||
            err != 0) {
            MESTREL_LOG(6, "Bind: connect failed: %{public}s", strerror(err != 0 ? err : ETIMEDOUT));
            return false;
        }
        return true;
    }

    // Names this side and the session it wants; the listener answers with
    // its node's network id, which must be the one asked for.
    static bool Greet(int fd, const Link& link)
    {
        NodeBasicInfo self{};
        // Without a configured network id an empty line goes out and the handshake carries on.
        std::string networkId = GetLocalNodeDeviceInfo(link.pkgName.c_str(), &self) == 0 ? self.networkId : "";
        // Six lines in the order Welcome reads them. A client "cam" binding to "service" sends
        // MESTREL1, service, cam, its network id, its package name and its data type as a number.
        std::string hello = std::string(HELLO) + "\n" + link.peerName + "\n" + link.name + "\n" + networkId + "\n" +
                            link.pkgName + "\n" + std::to_string(static_cast<int>(link.dataType));
        std::string answer;
        if (!WriteFrame(fd, hello, HANDSHAKE_TIMEOUT_MS) ||
            !ReadFrame(fd, answer, HANDSHAKE_TIMEOUT_MS)) {
            MESTREL_LOG(6, "Bind: no answer from %{public}s", link.peerName.c_str());
            return false;
        }
        auto lines = SplitLines(answer);
        // An acceptance has two lines, the second perhaps empty. A refusal has one, so it already
        // fails on the count.
        if (lines.size() != 2 || lines[0] != WELCOME) {
            MESTREL_LOG(6, "Bind: refused by %{public}s", link.peerName.c_str());
            return false;
        }
        // A socket created without a peer network id takes a listener on whichever node answers.
        if (!link.peerNetworkId.empty() && lines[1] != link.peerNetworkId) {
            MESTREL_LOG(6, "Bind: %{public}s belongs to another node", link.peerName.c_str());
            return false;
        }
        return true;
    }

    void WatchLocked(Link& link)
    {
        // Blocks are messages: each goes out when sent.
        if (!link.listening) {
            int one = 1;
            setsockopt(link.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        }
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        // The id rather than a pointer: the Link may be gone by the time the event is handled, and
        // a lookup by id notices that.
        event.data.u64 = static_cast<uint64_t>(link.id);
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, link.fd, &event);
    }

    void UnwatchLocked(Link& link)
    {
        if (link.fd >= 0) {
            // Needed although the descriptor is shut down as well: while a reference keeps it
            // open, the level-triggered watch would go on waking the loop for an id that Find no
            // longer knows.
            epoll_ctl(epollFd_, EPOLL_CTL_DEL, link.fd, nullptr);
        }
    }

    void Loop()
    {
        epoll_event events[32];
        for (;;) {
            // An interrupted wait returns -1, the inner loop does not run, and the wait starts
            // again.
            int n = epoll_wait(epollFd_, events, 32, -1);
            for (int i = 0; i < n; ++i) {
                // A callback earlier in this batch may have closed the socket of a later event.
                // Ids only count up, so such an id gives null and not some newer socket.
                auto link = Find(static_cast<int32_t>(events[i].data.u64));
                if (link == nullptr) {
                    continue;
                }
                if (link->listening) {
                    Accept(*link);
                } else {
                    Read(link);
                }
            }
        }
    }

    void Accept(const Link& server)
    {
        for (;;) {
            // Takes connections until none is waiting; the descriptor is non-blocking, so the last
            // call fails instead of holding up the callback thread.
            int fd = accept4(server.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            auto link = std::make_shared<Link>();
            link->fd = fd;
            link->accepted = true;
            // Inherits what Welcome and the callbacks need. linked stays false, so the first frame
            // is taken as the handshake and nothing is reported to the listener before that.
            link->name = server.name;
            link->pkgName = server.pkgName;
            link->listener = server.listener;
            std::lock_guard<std::mutex> lock(mutex_);
            link->id = nextId_++;
            links_[link->id] = link;
            WatchLocked(*link);
        }
    }

    // Drops a link the far side ended; reports it unless it was shut down
    // here meanwhile.
    void Lost(const std::shared_ptr<Link>& link, ShutdownReason reason)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = links_.find(link->id);
            // Gone already when a callback or another thread has closed it; there is then nothing
            // left to drop or report.
            if (it == links_.end() || it->second != link) {
                return;
            }
            links_.erase(it);
            link->open = false;
            UnwatchLocked(*link);
        }
        ::shutdown(link->fd, SHUT_RDWR);
        // Called with mutex_ released, so the listener may call Shutdown or SendBytes. A peer that
        // failed the handshake was not announced through OnBind, so its end is not reported
        // either.
        if (link->linked && link->listener.OnShutdown != nullptr) {
            link->listener.OnShutdown(link->id, reason);
        }
    }

    void Read(const std::shared_ptr<Link>& link)
    {
        for (;;) {
            char* free = ReadSpace(*link);
            size_t room = link->inbox.size() - link->inboxUsed;
            ssize_t n = recv(link->fd, free, room, 0);
            if (n > 0) {
                link->inboxUsed += static_cast<size_t>(n);
                // When a callback in here closes the link, further frames are held back by its
                // open flag, and a later end of stream finds the id gone in Lost.
                if (!Deliver(link)) {
                    Lost(link, SHUTDOWN_REASON_BAD_FRAME);
                    return;
                }
                // A short read drained the socket for now; the level-triggered
                // watch reports whatever comes next.
                if (static_cast<size_t>(n) < room) {
                    return;
                }
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            if (n < 0) {
                MESTREL_LOG(5, "link %{public}d lost: %{public}s", link->id, strerror(errno));
            }
            // A read of 0 bytes is the peer's orderly close. Whole frames received before it have
            // been delivered by then; an unfinished one is dropped.
            Lost(link, n == 0 ? SHUTDOWN_REASON_PEER : SHUTDOWN_REASON_LINK_LOST);
            return;
        }
    }

    // Where the next read goes: at least READ_CHUNK bytes after what the
    // buffer holds. It grows only while one frame is bigger than it and
    // goes back to its usual size once it is empty again.
    static char* ReadSpace(Link& link)
    {
        // Swapped with a fresh vector because clearing or shrinking the size would keep the memory
        // allocated.
        if (link.inboxUsed == 0 && link.inbox.size() > MAX_IDLE_INBOX) {
            std::vector<char>().swap(link.inbox);
        }
        // An empty buffer starts at 65536 bytes. With 10 bytes left over only 65526 are free, so
        // it doubles to 131072. Doubling keeps the number of copies low while a large frame
        // arrives.
        if (link.inbox.size() - link.inboxUsed < READ_CHUNK) {
            link.inbox.resize(std::max(link.inbox.size() * 2, link.inboxUsed + READ_CHUNK));
        }
        return link.inbox.data() + link.inboxUsed;
    }

    // Hands every whole frame of the inbox on and keeps the rest at its
    // front; false on a malformed one.
    bool Deliver(const std::shared_ptr<Link>& link)
    {
        size_t offset = 0;
        bool ok = true;
        // Say 20 bytes are held, a frame of 4 + 6 and the start of one of 4 + 30. The first is
        // handed on and offset becomes 10; of the second only 6 payload bytes are there, so the
        // loop ends and its 10 bytes move to the front.
        while (link->inboxUsed - offset >= 4) {
            uint32_t be = 0;
            // Copied out because a header can start at an odd address behind a frame of odd
            // length.
            memcpy(&be, link->inbox.data() + offset, 4);
            uint32_t len = ntohl(be);
            // Checked before waiting for the payload; otherwise a bad header could make the inbox
            // grow towards 4 GiB.
            if (len > MAX_FRAME) {
                MESTREL_LOG(6, "link %{public}d: frame of %{public}u bytes refused", link->id, len);
                ok = false;
                break;
            }
            if (link->inboxUsed - offset - 4 < len) {
                break;
            }
            const char* payload = link->inbox.data() + offset + 4;
            offset += 4 + static_cast<size_t>(len);
            // Welcome sets linked, so data frames that arrived together with the handshake are
            // already delivered as data in the next turn.
            if (!link->linked) {
                if (!Welcome(*link, std::string(payload, len))) {
                    ok = false;
                    break;
                }
                continue;
            }
            if (link->listener.OnBytes != nullptr && link->open) {
                // payload points into the inbox and is good only during the call, since the bytes
                // are moved or overwritten afterwards. The lock is not held.
                link->listener.OnBytes(link->id, payload, len);
            }
        }
        if (offset > 0) {
            memmove(link->inbox.data(), link->inbox.data() + offset, link->inboxUsed - offset);
            link->inboxUsed -= offset;
        }
        return ok;
    }

    // The handshake of an accepted socket: it must ask for this listener's
    // session by name.
    bool Welcome(Link& link, const std::string& hello)
    {
        auto lines = SplitLines(hello);
        // Six lines as Greet writes them, with the wanted session second. The refusal goes out
        // before the caller drops the link, so the client need not wait for its time-out.
        if (!link.accepted || lines.size() != 6 || lines[0] != HELLO || lines[1] != link.name) {
            MESTREL_LOG(6, "link %{public}d: bad handshake", link.id);
            WriteFrame(link.fd, std::string(REFUSED), HANDSHAKE_TIMEOUT_MS);
            return false;
        }
        NodeBasicInfo self{};
        std::string networkId = GetLocalNodeDeviceInfo(link.pkgName.c_str(), &self) == 0 ? self.networkId : "";
        std::string ok = std::string(WELCOME) + "\n" + networkId;
        // Written without sendMutex: linked is still false, so Send turns every other writer away.
        // For the same reason the answer must go out before linked is set.
        if (!WriteFrame(link.fd, ok, HANDSHAKE_TIMEOUT_MS)) {
            return false;
        }
        link.peerName = lines[2];
        link.peerNetworkId = lines[3];
        {
            std::lock_guard<std::mutex> sendLock(link.sendMutex);
            link.linked = true;
        }
        // After linked is set, so the listener can send its first block from within the callback.
        if (link.listener.OnBind != nullptr) {
            std::string pkg = lines[4];
            // The callback's texts point into the Link and a local string, so a listener that
            // keeps them has to copy them.
            PeerSocketInfo info = {&link.peerName[0], &link.peerNetworkId[0], &pkg[0],
                                   static_cast<TransDataType>(atoi(lines[5].c_str()))};
            link.listener.OnBind(link.id, info);
        }
        return true;
    }

    std::mutex mutex_;
    std::map<int32_t, std::shared_ptr<Link>> links_;
    // Shared by sockets made through the API and accepted ones, and only counted up, so -1 stays
    // free for errors.
    int32_t nextId_ = 1;
    int epollFd_ = -1;
    std::thread thread_;
};

}  // namespace

extern "C" {

int32_t Socket(SocketInfo info)
{
    MIVO::CallJournal::Record("mestrel", "Socket " + Text(info.name) + " " + Text(info.peerName));
    if (info.name == nullptr || info.pkgName == nullptr) {
        return -1;
    }
    return Bus::Get().NewSocket(info);
}

int32_t Listen(int32_t socket, const QosTV qos[], uint32_t qosCount, const ISocketListener* listener)
{
    MIVO::CallJournal::Record("mestrel", "Listen " + std::to_string(socket));
    // A null array is fine with a count of 0; with a larger count the call ends here and the bus
    // is not reached.
    if (qosCount > 0 && qos == nullptr) {
        return -1;
    }
    return Bus::Get().Listen(socket, listener);
}

int32_t Bind(int32_t socket, const QosTV qos[], uint32_t qosCount, const ISocketListener* listener)
{
    MIVO::CallJournal::Record("mestrel", "Bind " + std::to_string(socket));
    if (qosCount > 0 && qos == nullptr) {
        return -1;
    }
    return Bus::Get().Bind(socket, listener);
}

int32_t SendBytes(int32_t socket, const void* data, uint32_t len)
{
    // Returns once the system has taken the whole block, which may mean waiting for a slow peer. A
    // result of 0 does not say that the peer has read it.
    return Bus::Get().Send(socket, data, len);
}

void Shutdown(int32_t socket)
{
    MIVO::CallJournal::Record("mestrel", "Shutdown " + std::to_string(socket));
    Bus::Get().Close(socket);
}

int32_t GetSessionHandle(int32_t socket, int* handle)
{
    return Bus::Get().Handle(socket, handle);
}

int32_t GetLocalNodeDeviceInfo(const char* pkgName, NodeBasicInfo* info)
{
    const char* id = getenv("MIVO_MESTREL_NETWORK_ID");
    // The buffer has 65 bytes: an id of 64 characters leaves one for the closing zero, and 65
    // characters are refused rather than cut.
    if (pkgName == nullptr || info == nullptr || id == nullptr || id[0] == '\0' ||
        strlen(id) >= NETWORK_ID_BUF_LEN) {
        return -1;
    }
    // Zeroing first supplies the closing zero of both texts, since memcpy and strncpy below may
    // write none, and leaves deviceTypeId at 0.
    memset(info, 0, sizeof(*info));
    memcpy(info->networkId, id, strlen(id));
    const char* name = getenv("MIVO_MESTREL_DEVICE_NAME");
    // A longer device name is cut to 127 characters, unlike the network id, which the handshake
    // compares as a whole.
    strncpy(info->deviceName, name != nullptr ? name : "mivo", DEVICE_NAME_BUF_LEN - 1);
    return 0;
}

}  // extern "C"
