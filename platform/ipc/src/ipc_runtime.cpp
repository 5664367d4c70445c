/*
 * Carries calls between processes over Unix SOCK_SEQPACKET sockets named after the pid that
 * listens. Accepted and control connections sit in one epoll set drained by workers, and a
 * caller's link gets its own thread after its first request. Outgoing calls use blocking links
 * kept per thread, and a thread that waits for a reply also serves requests arriving on that link.
 * One mutex guards the tables of connections, stubs, proxies and lent references; it is not
 * recursive and object destructors lock it, so final references and callbacks belong outside it.
 */
#include "ipc_runtime.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ipc_log.h"
#include "ipc_types.h"

namespace MIVO {
namespace ipc {

namespace {

constexpr int DEFAULT_WORKERS = 4;
constexpr int MAX_WORKERS = 64;
// Read and written under mutex_ by Start() and SetMaxThreads(). It is the target for workers_;
// threads that serve a single connection are not counted.
int g_maxWorkers = DEFAULT_WORKERS;
// Stands for a uid not looked up yet; Serve() then asks the socket for it.
constexpr uint32_t UNKNOWN_UID = UINT32_MAX;

// Lets a parcel own a frame's block: DecodeFrame() gets it from malloc, so it has to be resized
// and released with realloc and free.
class FreeAllocator : public Allocator {
public:
    void* Realloc(void* data, size_t newSize) override { return realloc(data, newSize); }
    void* Alloc(size_t size) override { return malloc(size); }
    void Dealloc(void* data) override { free(data); }
};

// Set once this thread's ThreadState is destroyed (thread exit, and on the
// main thread before static destructors run). Trivially destructible, so it
// stays readable after the state is gone.
thread_local bool t_threadStateGone = false;

// Outgoing links of one thread, by peer pid, and the request it serves.
struct ThreadState {
    // These descriptors are owned here and closed by the destructor. Other threads do not see
    // them, so a request and its reply need no lock on the link.
    std::unordered_map<int32_t, int> links;
    bool identitySet = false;
    Identity identity;
    IPC_SINGLE::IRemoteInvoker* invoker = nullptr;
    int depth = 0;  // requests being served on this thread (nested calls)
    // Borrowed from the connection or link whose request is being served, so it is not closed
    // here. LinkTo() uses it while depth is above 0.
    int incomingFd = -1;
    int32_t incomingPeer = 0;
    ~ThreadState()
    {
        t_threadStateGone = true;
        for (auto& link : links) {
            close(link.second);
        }
        delete invoker;
    }
};

// A strong reference to an object found in a table, unless it is dying.
// REQUIRES: the table's lock, which the object's destructor also takes.
template <typename T>
sptr<T> Promote(T* object)
{
    if (object == nullptr || !object->AttemptIncStrongRef(object)) {
        return nullptr;
    }
    // sptr takes a reference of its own, so the one from the attempt is given back: a count of 1
    // goes to 2, then 3, and ends at 2.
    sptr<T> strong(object);
    object->DecStrongRef(object);
    return strong;
}

ThreadState& Tls()
{
    thread_local ThreadState state;
    return state;
}

}  // namespace

Runtime& Runtime::Get()
{
    // Never destroyed: workers and proxies may still run during exit.
    static Runtime* runtime = new Runtime();
    return *runtime;
}

Runtime::Runtime() : selfPid_(getpid()) {}

std::string Runtime::Dir() const
{
    const char* dir = getenv(RUNTIME_DIR_ENV);
    return (dir != nullptr && dir[0] != '\0') ? dir : DEFAULT_RUNTIME_DIR;
}

std::string Runtime::SocketPath(const std::string& name) const
{
    return Dir() + "/" + name;
}

// The access-token service's table (MIVO_ACCESS_TOKEN_TABLE) maps a uid to
// its token, one line per uid: "<uid> <token> <full token> <type> [perm ...]".
// Without a table, or without a line for the uid, the token and the full
// token are the uid.
uint64_t Runtime::TokenOfUid(uint32_t uid, uint64_t* fullToken) const
{
    uint64_t token = uid;
    uint64_t full = uid;
    const char* path = getenv("MIVO_ACCESS_TOKEN_TABLE");
    // The table is opened again on each call, so an edit counts from the next lookup. The e in the
    // mode sets close-on-exec.
    FILE* table = (path == nullptr || *path == '\0') ? nullptr : fopen(path, "re");
    if (table != nullptr) {
        char line[512];
        while (fgets(line, sizeof(line), table) != nullptr) {
            unsigned long long lineUid = 0;
            unsigned long long lineToken = 0;
            unsigned long long lineFull = 0;
            int fields = (line[0] >= '0' && line[0] <= '9')
                             ? sscanf(line, "%llu %llu %llu", &lineUid, &lineToken, &lineFull)
                             : 0;
            // Two numbers are enough. For uid 1000, "1000 77 88" gives token 77 and full token 88,
            // while "1000 77 shell" stops after two fields and gives 77 for both. The first
            // matching line wins, and a token above 32 bits skips the line.
            if (fields >= 2 && lineUid == uid && lineToken <= UINT32_MAX) {
                token = lineToken;
                full = fields == 3 ? lineFull : lineToken;
                break;
            }
        }
        fclose(table);
    }
    if (fullToken != nullptr) {
        *fullToken = full;
    }
    return token;
}

Identity Runtime::SelfIdentity() const
{
    Identity self;
    self.pid = selfPid_;
    self.uid = static_cast<int32_t>(getuid());
    self.tokenId = TokenOfUid(getuid(), &self.fullTokenId);
    self.firstTokenId = self.tokenId;
    return self;
}

// Can be called repeatedly; once started_ is set it returns at once. A failed epoll_create1 leaves
// started_ false, so a later call tries again.
bool Runtime::Start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) {
        return true;
    }
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0) {
        IPC_LOGE("epoll_create1 failed: %{public}d", errno);
        return false;
    }
    started_ = true;
    // ListenAt() calls Start() and Register(), which both lock mutex_, so it has to be free here.
    // started_ is already true, so the nested Start() returns at once. The mutex is locked again
    // because the lock_guard unlocks it on return.
    mutex_.unlock();
    bool listening = ListenAt("p" + std::to_string(selfPid_));
    mutex_.lock();
    // Without the socket this process can still call others, so Start() goes on.
    if (!listening) {
        IPC_LOGW("no listening socket in %{public}s: peers cannot call back", Dir().c_str());
    }
    for (int i = workers_.load(); i < g_maxWorkers; ++i) {
        ++workers_;
        std::thread([this] { WorkerLoop(false); }).detach();
    }
    return true;
}

bool Runtime::ListenAt(const std::string& name)
{
    if (!Start()) {
        return false;
    }
    std::string path = SocketPath(name);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        IPC_LOGE("socket path too long: %{public}s", path.c_str());
        return false;
    }
    // The socket is made under a name of its own and renamed into place once
    // it listens: whoever sees the path can connect (between bind and listen
    // a connect is refused).
    std::string staging = path + "." + std::to_string(selfPid_);
    // The longer staging name may not fit in sun_path although path does; then the socket is bound
    // at path directly and the rename is skipped.
    if (staging.size() >= sizeof(addr.sun_path)) {
        staging = path;
    }
    memcpy(addr.sun_path, staging.c_str(), staging.size() + 1);
    // Non-blocking, so that the loop in Accept() ends once the queue is empty.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // A socket file left behind under this name would make bind fail with EADDRINUSE.
    unlink(staging.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 128) != 0 ||
        chmod(staging.c_str(), 0666) != 0 || (staging != path && rename(staging.c_str(), path.c_str()) != 0)) {
        IPC_LOGE("cannot listen at %{public}s: %{public}d", path.c_str(), errno);
        if (staging != path) {
            unlink(staging.c_str());
        }
        close(fd);
        return false;
    }
    // Clients of every uid connect (mode 0666 above); who they are comes
    // from SO_PEERCRED.
    auto conn = std::make_unique<Connection>();
    conn->fd = fd;
    conn->listener = true;
    conn->pid = selfPid_;
    Register(std::move(conn));
    return true;
}

// Takes ownership in connections_ and hands epoll the raw pointer, which stays valid until Drop()
// erases the entry. The entry and the control count are in place before epoll can report the
// descriptor.
void Runtime::Register(std::unique_ptr<Connection> conn)
{
    Connection* raw = conn.get();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connections_[raw->fd] = std::move(conn);
        if (raw->control) {
            controlLinks_[raw->pid]++;
        }
    }
    struct epoll_event ev {};
    // One-shot: after an event the descriptor stays silent until it is armed again, so two workers
    // do not handle one connection at the same time.
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.ptr = raw;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, raw->fd, &ev);
}

// Frees conn, so callers must not touch it afterwards. The loss of a control link is taken as the
// death of the peer.
void Runtime::Drop(Connection* conn)
{
    std::unique_ptr<Connection> owned;
    int32_t pid = 0;
    bool control = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pid = conn->pid;
        control = conn->control;
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, conn->fd, nullptr);
        auto it = connections_.find(conn->fd);
        if (it != connections_.end()) {
            owned = std::move(it->second);
            connections_.erase(it);
        }
        if (control && controlLinks_[pid] > 0) {
            controlLinks_[pid]--;
        }
    }
    // Closed after the map entry is gone: the kernel may give the same number to a new connection
    // at once, and Register() would then find the old entry under that key.
    if (owned) {
        close(owned->fd);
    }
    if (control) {
        PeerDied(pid);
    }
}

// Gives up what pid had borrowed and tells the recipients of its proxies. The tables change under
// the lock, but NotifyDeath() runs after it, because a recipient may call back into the runtime.
void Runtime::PeerDied(int32_t pid)
{
    std::map<uint64_t, Lent> lent;
    std::vector<sptr<IPCObjectProxy>> dead;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = lent_.find(pid);
        if (it != lent_.end()) {
            lent = std::move(it->second);
            lent_.erase(it);
        }
        for (auto p = proxies_.begin(); p != proxies_.end();) {
            if (p->first.first == pid) {
                // The table holds raw pointers. A proxy whose last reference is already gone
                // cannot be promoted and is skipped; its destructor calls ForgetProxy(), which
                // copes with a missing entry.
                sptr<IPCObjectProxy> proxy = Promote(p->second);
                if (proxy != nullptr) {
                    dead.push_back(proxy);
                }
                p = proxies_.erase(p);
            } else {
                ++p;
            }
        }
    }
    for (auto& proxy : dead) {
        proxy->NotifyDeath();
    }
    // lent and dead drop their references here, outside the lock.
}

// joined marks a thread lent through JoinWorkThread(). When idle it wakes every 200 ms to look at
// stopJoined_, while the runtime's own workers wait without limit and do not return.
void Runtime::WorkerLoop(bool joined)
{
    struct epoll_event ev {};
    for (;;) {
        if (joined && stopJoined_.load()) {
            return;
        }
        int n = epoll_wait(epollFd_, &ev, 1, joined ? 200 : -1);
        // Zero is a timeout and a negative result may be an interrupted wait; both go round again.
        if (n <= 0) {
            continue;
        }
        HandleEvent(static_cast<Connection*>(ev.data.ptr), ev.events);
    }
}

// Handles one event of a connection that EPOLLONESHOT has disarmed. Afterwards it must be armed
// again, dropped or handed to its own thread; otherwise the peer would no longer be heard.
void Runtime::HandleEvent(Connection* conn, uint32_t events)
{
    if (conn->listener) {
        Accept(conn);
        return;
    }
    bool alive = true;
    // Input goes before hang-up: a peer may send a last frame and close, and both flags then
    // arrive together. One frame is read per event; if more are waiting, arming the descriptor
    // again reports them at once.
    if ((events & EPOLLIN) != 0) {
        Frame frame;
        std::string error;
        // Accepted sockets are blocking, so the call asks not to wait; -EAGAIN leaves the
        // connection alive.
        int rc = ReceiveFrame(conn->fd, frame, true, error);
        if (rc == 0) {
            if (frame.header.kind == KIND_HELLO) {
                // A second hello on the same link must not raise the count, since Drop() lowers it
                // by one.
                if (!conn->control) {
                    conn->control = true;
                    std::lock_guard<std::mutex> lock(mutex_);
                    controlLinks_[conn->pid]++;
                }
            } else if (frame.header.kind == KIND_REPLY) {
                IPC_LOGW("unexpected reply from pid %{public}d dropped", conn->pid);
            } else {
                Serve(conn->fd, conn->pid, conn->uid, frame);
                // Acquire and release frames do not lead here, so a link that has carried just
                // those stays with the workers.
                if (!conn->control && frame.header.kind == KIND_REQUEST) {
                    // A caller's own link: from now on one thread waits on it
                    // and serves each request where it arrives.
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        // Removed before the thread starts, so that the workers and
                        // ConnectionLoop() do not both read the socket.
                        epoll_ctl(epollFd_, EPOLL_CTL_DEL, conn->fd, nullptr);
                    }
                    std::thread([this, conn] { ConnectionLoop(conn); }).detach();
                    return;
                }
            }
        } else if (rc == -EBADMSG) {
            IPC_LOGE("bad frame from pid %{public}d: %{public}s; connection closed", conn->pid, error.c_str());
            alive = false;
        } else if (rc != -EAGAIN) {
            alive = false;
        }
    } else if ((events & (EPOLLHUP | EPOLLRDHUP | EPOLLERR)) != 0) {
        alive = false;
    }
    if (!alive) {
        Drop(conn);
        return;
    }
    struct epoll_event ev {};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.ptr = conn;
    // Once re-armed another worker may drop the connection: Drop takes the
    // same lock, so it cannot free conn while it is still read here.
    std::lock_guard<std::mutex> lock(mutex_);
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, conn->fd, &ev);
}

// Serves one caller's link with blocking reads until it fails or hangs up, then drops it. Requests
// on one link run one after another, so one-way calls sent over it keep their order.
void Runtime::ConnectionLoop(Connection* conn)
{
    for (;;) {
        Frame frame;
        std::string error;
        int rc = ReceiveFrame(conn->fd, frame, false, error);
        if (rc == -EBADMSG) {
            IPC_LOGE("bad frame from pid %{public}d: %{public}s; connection closed", conn->pid, error.c_str());
            break;
        }
        if (rc != 0) {
            break;
        }
        // A reply to a nested call does not show up here: SendAndWait() reads it from this
        // descriptor while Serve() is still running.
        if (frame.header.kind == KIND_REPLY || frame.header.kind == KIND_HELLO) {
            IPC_LOGW("unexpected frame kind %{public}u from pid %{public}d dropped", frame.header.kind, conn->pid);
            continue;
        }
        Serve(conn->fd, conn->pid, conn->uid, frame);
    }
    Drop(conn);
}

// Empties the queue of waiting connections, tags each with the pid and uid the kernel recorded for
// it, and arms the listener again at the end.
void Runtime::Accept(Connection* listener)
{
    for (;;) {
        int fd = accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            break;
        }
        struct ucred cred {};
        socklen_t len = sizeof(cred);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
            close(fd);
            continue;
        }
        auto conn = std::make_unique<Connection>();
        conn->fd = fd;
        conn->pid = cred.pid;
        conn->uid = cred.uid;
        Register(std::move(conn));
    }
    struct epoll_event ev {};
    ev.events = EPOLLIN | EPOLLONESHOT;
    ev.data.ptr = listener;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, listener->fd, &ev);
}

// Returns a blocking, close-on-exec socket that the caller owns, or -1. pid and uid may be null;
// otherwise they get the kernel's record of the process behind the listening socket.
int Runtime::Connect(const std::string& path, int32_t* pid, uint32_t* uid)
{
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        return -1;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        close(fd);
        return -1;
    }
    if (pid != nullptr) {
        *pid = cred.pid;
    }
    if (uid != nullptr) {
        *uid = cred.uid;
    }
    return fd;
}

// Makes sure there is a link whose loss will show the death of pid. A link opened by either side
// counts, since a hello from the peer raises the same counter. Call it without mutex_, which it
// locks.
bool Runtime::EnsureControl(int32_t pid)
{
    if (pid == selfPid_) {
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = controlLinks_.find(pid);
        if (it != controlLinks_.end() && it->second > 0) {
            return true;
        }
    }
    if (!Start()) {
        return false;
    }
    int32_t peer = 0;
    uint32_t uid = 0;
    int fd = Connect(SocketPath("p" + std::to_string(pid)), &peer, &uid);
    if (fd < 0) {
        return false;
    }
    // A socket file can outlive its process and a pid can be reused, so the kernel's pid has to
    // match the one in the name.
    if (peer != pid) {
        IPC_LOGE("socket of pid %{public}d is served by pid %{public}d", pid, peer);
        close(fd);
        return false;
    }
    FrameHeader hello {};
    hello.kind = KIND_HELLO;
    // Sent before Register(), while no other thread knows the descriptor. The hello makes the peer
    // count this as a control link too.
    if (SendFrame(fd, hello, nullptr, 0, nullptr, nullptr, 0) != 0) {
        close(fd);
        return false;
    }
    auto conn = std::make_unique<Connection>();
    conn->fd = fd;
    conn->pid = pid;
    conn->uid = uid;
    conn->control = true;
    Register(std::move(conn));
    return true;
}

// Picks the socket for a call to pid; one flagged as incoming must not be closed by the caller. If
// process 10 calls 20 and 20 calls back while serving, the nested request goes out on incomingFd,
// where the thread of 10 waits in SendAndWait() and serves it. A fresh link would reach another
// thread instead.
int Runtime::LinkTo(int32_t pid, bool* incoming)
{
    ThreadState& tls = Tls();
    *incoming = false;
    if (tls.depth > 0 && tls.incomingPeer == pid && tls.incomingFd >= 0) {
        // A call back into the process we serve goes where it waits.
        *incoming = true;
        return tls.incomingFd;
    }
    auto it = tls.links.find(pid);
    if (it != tls.links.end()) {
        return it->second;
    }
    int32_t peer = 0;
    int fd = Connect(SocketPath("p" + std::to_string(pid)), &peer, nullptr);
    if (fd < 0) {
        return -1;
    }
    if (peer != pid) {
        close(fd);
        return -1;
    }
    tls.links[pid] = fd;
    return fd;
}

// Compares fd as well as pid, so a different link stored under the same pid stays open.
void Runtime::DropLink(int32_t pid, int fd)
{
    ThreadState& tls = Tls();
    auto it = tls.links.find(pid);
    if (it != tls.links.end() && it->second == fd) {
        close(fd);
        tls.links.erase(it);
    }
}

// Keeps object alive for pid until the peer gives its references back or dies. One call is one
// reference: an object sent three times has a count of 3. The control link comes first and outside
// the lock, because EnsureControl() locks mutex_ itself.
void Runtime::Lend(int32_t pid, const sptr<IRemoteObject>& object, uint64_t id)
{
    EnsureControl(pid);
    std::lock_guard<std::mutex> lock(mutex_);
    Lent& entry = lent_[pid][id];
    entry.object = object;
    entry.count++;
}

// Sends parcel with its object records. When there are entries the bytes are copied, because
// descriptor records are rewritten and the caller's parcel has to keep naming its own descriptors.
int Runtime::SendParcel(int fd, int32_t peerPid, FrameHeader header, MessageParcel* parcel)
{
    if (parcel == nullptr) {
        header.offsetCount = 0;
        return SendFrame(fd, header, nullptr, 0, nullptr, nullptr, 0);
    }
    const uint8_t* data = reinterpret_cast<const uint8_t*>(parcel->GetData());
    size_t size = parcel->GetDataSize();
    std::vector<MessageParcel::Entry> entries = parcel->GetEntries();
    if (entries.empty()) {
        header.offsetCount = 0;
        return SendFrame(fd, header, data, size, nullptr, nullptr, 0);
    }
    std::vector<uint8_t> copy(data, data + size);
    std::vector<uint64_t> offsets;
    std::vector<int> fds;
    for (auto& entry : entries) {
        if (entry.offset + sizeof(FlatObject) > size) {
            continue;
        }
        FlatObject record = entry.record;
        if (record.kind == FlatObject::OBJECT) {
            // Lent before the frame leaves, since the peer may call the object as soon as it has
            // it. For an object of another process nothing is lent here; the receiver asks its
            // owner in Resolve().
            if (record.handle == selfPid_ && entry.object != nullptr) {
                Lend(peerPid, entry.object, record.cookie);
            }
        } else {
            // On the wire a record names a slot: descriptors 17 and 9 go out as handles 0 and 1,
            // and DecodeFrame() turns the slots into the receiver's numbers.
            fds.push_back(record.handle);
            record.handle = static_cast<int32_t>(fds.size() - 1);
            memcpy(copy.data() + entry.offset, &record, sizeof(record));
        }
        offsets.push_back(entry.offset);
    }
    header.offsetCount = static_cast<uint32_t>(offsets.size());
    return SendFrame(fd, header, copy.data(), size, offsets.data(), fds.data(), fds.size());
}

// Sends a frame and, unless it is one-way, waits for the reply with the same txId. Call it without
// mutex_: it can block for as long as the peer takes, and it serves requests meanwhile that lock
// the mutex.
int32_t Runtime::SendAndWait(int32_t pid, FrameHeader header, MessageParcel* data, MessageParcel* reply)
{
    bool incoming = false;
    int fd = LinkTo(pid, &incoming);
    if (fd < 0) {
        return ERR_DEAD_OBJECT;
    }
    header.txId = nextTxId_.fetch_add(1, std::memory_order_relaxed);
    int rc = SendParcel(fd, pid, header, data);
    if (rc != 0) {
        // An incoming socket is still in use by the code that read the request from it. A link of
        // our own is dropped, so that the next call connects afresh.
        if (!incoming) {
            DropLink(pid, fd);
        }
        // Hang-up errors tell the caller that the peer is gone; others, such as -E2BIG for too
        // large a body, report that this call failed.
        return (rc == -EPIPE || rc == -ECONNRESET || rc == -ECONNREFUSED) ? ERR_DEAD_OBJECT : ERR_TRANSACTION_FAILED;
    }
    // A one-way call is done once the kernel has the frame; whether it was served is not reported.
    if ((header.flags & FLAG_ONEWAY) != 0) {
        return ERR_NONE;
    }
    for (;;) {
        Frame frame;
        std::string error;
        rc = ReceiveFrame(fd, frame, false, error);
        if (rc == -EBADMSG) {
            // The link's state is unknown now: give it up with the call.
            IPC_LOGE("bad frame from pid %{public}d: %{public}s; link closed", pid, error.c_str());
            if (!incoming) {
                DropLink(pid, fd);
            }
            return ERR_INVALID_DATA;
        }
        if (rc != 0) {
            if (!incoming) {
                DropLink(pid, fd);
            }
            return ERR_DEAD_OBJECT;
        }
        if (frame.header.kind == KIND_REPLY) {
            if (frame.header.txId != header.txId) {
                IPC_LOGW("reply for another transaction dropped");
                continue;
            }
            int32_t status = static_cast<int32_t>(frame.header.code);
            // Serve() sends no parcel with an error status, so reply is left untouched in that
            // case.
            if (status == ERR_NONE && reply != nullptr && !FillParcel(*reply, frame, pid, error)) {
                IPC_LOGE("bad reply from pid %{public}d: %{public}s", pid, error.c_str());
                return ERR_INVALID_DATA;
            }
            return status;
        }
        if (frame.header.kind == KIND_HELLO) {
            continue;
        }
        // The peer calls us back while we wait: serve it here.
        Serve(fd, pid, UNKNOWN_UID, frame);
    }
}

int32_t Runtime::Transact(IPCObjectProxy& proxy, uint32_t code, MessageParcel& data, MessageParcel& reply,
                          const MessageOption& option)
{
    if (proxy.IsObjectDead()) {
        return ERR_DEAD_OBJECT;
    }
    FrameHeader header {};
    header.kind = KIND_REQUEST;
    header.code = code;
    header.target = proxy.GetObjectId();
    header.flags = option.IsAsync() ? FLAG_ONEWAY : 0;
    int32_t status = SendAndWait(proxy.GetOwnerPid(), header, &data, &reply);
    // Counted after the send has worked, so the total in the release frame covers calls that
    // really left.
    if (status == ERR_NONE && option.IsAsync()) {
        proxy.AddOnewaySent();
    }
    return status;
}

// Runs one request on this thread with caller as the calling identity. The state is saved and put
// back because requests nest: a stub that calls out may serve a call back before its own call
// returns, taking depth from 1 to 2 and back.
int32_t Runtime::Dispatch(IPCObjectStub& stub, uint32_t code, MessageParcel& data, MessageParcel& reply,
                          MessageOption& option, const Identity& caller, int incomingFd, int32_t incomingPeer)
{
    ThreadState& tls = Tls();
    // CallingIdentity() fills in the process's own identity if the thread has none yet, so there
    // is a proper value to restore.
    Identity saved = CallingIdentity();
    int savedFd = tls.incomingFd;
    int32_t savedPeer = tls.incomingPeer;
    tls.identity = caller;
    tls.identitySet = true;
    tls.incomingFd = incomingFd;
    tls.incomingPeer = incomingPeer;
    tls.depth++;
    int32_t status;
    // Answered here, so a stub need not handle this code. Dumps go to OnRemoteDump(), and other
    // codes, ping among them, to OnRemoteRequest().
    if (code == INTERFACE_TRANSACTION) {
        status = reply.WriteString16(stub.GetInterfaceDescriptor()) ? ERR_NONE : ERR_INVALID_DATA;
    } else if (code == DUMP_TRANSACTION) {
        status = stub.OnRemoteDump(code, data, reply, option);
    } else {
        status = stub.OnRemoteRequest(code, data, reply, option);
    }
    tls.depth--;
    tls.identity = saved;
    tls.incomingFd = savedFd;
    tls.incomingPeer = savedPeer;
    return status;
}

// Handles a request, acquire or release frame from peerPid; the callers have filtered out replies
// and hellos. One-way requests and releases get no answer.
void Runtime::Serve(int fd, int32_t peerPid, uint32_t peerUid, Frame& frame)
{
    const FrameHeader header = frame.header;
    const bool oneway = (header.flags & FLAG_ONEWAY) != 0;
    FrameHeader answer {};
    answer.kind = KIND_REPLY;
    answer.txId = header.txId;
    if (header.kind == KIND_RELEASE) {
        sptr<IRemoteObject> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Links belong to threads, so a release can overtake one-way calls that another thread
            // sent earlier. That is why it brings the number sent and why served calls are counted
            // below. The subtraction is clamped: giving back 5 of 3 leaves 0 instead of wrapping.
            if (Lent* entry = FindLent(peerPid, header.target)) {
                entry->count -= std::min<uint64_t>(entry->count, header.code);
                entry->onewayReleased += header.onewaySent;
            }
            dropped = DropIfDone(peerPid, header.target);
        }
        return;  // dropped goes here, outside the lock
    }
    if (header.kind == KIND_ACQUIRE) {
        sptr<IRemoteObject> object = FindExported(header.target);
        if (object != nullptr) {
            // Lent before the answer, so the entry exists when the peer makes its first call.
            Lend(peerPid, object, header.target);
        }
        answer.code = static_cast<uint32_t>(object != nullptr ? ERR_NONE : ERR_UNKNOWN_OBJECT);
        SendParcel(fd, peerPid, answer, nullptr);
        return;
    }
    sptr<IRemoteObject> target;
    if (header.target == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        target = contextObject_;
    } else {
        bool lentToPeer = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto peer = lent_.find(peerPid);
            // A request needs an entry in lent_ for this peer. FindExported() locks mutex_ itself,
            // so it has to wait until this block ends.
            lentToPeer = peer != lent_.end() && peer->second.count(header.target) != 0;
        }
        if (lentToPeer) {
            target = FindExported(header.target);
        }
    }
    MessageParcel data;
    std::string error;
    int32_t status = ERR_NONE;
    MessageParcel reply;
    // The cast to IPCObjectStub below does not hold for a proxy, which could be here if one was
    // set as context object.
    if (target == nullptr || target->IsProxyObject()) {
        IPC_LOGW("request from pid %{public}d for an object it does not hold", peerPid);
        status = ERR_UNKNOWN_OBJECT;
    } else if (!FillParcel(data, frame, peerPid, error)) {
        IPC_LOGE("bad request from pid %{public}d: %{public}s", peerPid, error.c_str());
        status = ERR_INVALID_DATA;
    } else {
        if (peerUid == UNKNOWN_UID) {
            // Replies-in-wait paths do not know the uid: ask the socket.
            struct ucred cred {};
            socklen_t len = sizeof(cred);
            if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) {
                peerUid = cred.uid;
            }
        }
        Identity caller;
        caller.pid = peerPid;
        caller.uid = static_cast<int32_t>(peerUid);
        caller.tokenId = TokenOfUid(peerUid, &caller.fullTokenId);
        caller.firstTokenId = caller.tokenId;
        MessageOption option(oneway ? MessageOption::TF_ASYNC : MessageOption::TF_SYNC);
        status = Dispatch(*static_cast<IPCObjectStub*>(target.GetRefPtr()), header.code, data, reply, option, caller,
                          fd, peerPid);
    }
    if (oneway) {
        if (header.target != 0) {
            // Declared before the lock so that it is destroyed after it: the last reference runs
            // ~IPCObjectStub(), which locks mutex_ in Unexport().
            sptr<IRemoteObject> dropped;
            std::lock_guard<std::mutex> lock(mutex_);
            if (Lent* entry = FindLent(peerPid, header.target)) {
                entry->onewayServed++;
            }
            dropped = DropIfDone(peerPid, header.target);
        }
        return;
    }
    answer.code = static_cast<uint32_t>(status);
    // The status travels in the header; what a stub wrote before it failed is not sent.
    SendParcel(fd, peerPid, answer, status == ERR_NONE ? &reply : nullptr);
}

// Calls a stub of this process much as a remote call would: it reads a copy and writes to a
// separate answer, which reaches reply if a synchronous call succeeds. The caller is the process
// itself. The incoming link is passed on, so a call back to the served peer still goes to its
// waiting thread.
int32_t Runtime::LocalTransact(IPCObjectStub& stub, uint32_t code, MessageParcel& data, MessageParcel& reply,
                               MessageOption& option)
{
    MessageParcel copy;
    if (!copy.Append(data)) {
        return ERR_INVALID_DATA;
    }
    MessageParcel answer;
    ThreadState& tls = Tls();
    int32_t status = Dispatch(stub, code, copy, answer, option, SelfIdentity(), tls.incomingFd, tls.incomingPeer);
    if (status == ERR_NONE && !option.IsAsync() && !reply.Append(answer)) {
        return ERR_INVALID_DATA;
    }
    return status;
}

// Moves a frame into parcel and turns its records into objects and owned descriptors. On failure
// the frame's descriptors are closed and error gets the reason.
bool Runtime::FillParcel(MessageParcel& parcel, Frame& frame, int32_t peerPid, std::string& error)
{
    // Objects first: a record we cannot resolve refuses the whole frame.
    std::vector<sptr<IRemoteObject>> objects(frame.offsets.size());
    for (size_t i = 0; i < frame.offsets.size(); ++i) {
        FlatObject record;
        memcpy(&record, frame.data + frame.offsets[i], sizeof(record));
        if (record.kind != FlatObject::OBJECT) {
            continue;
        }
        objects[i] = Resolve(record, peerPid);
        // An unknown object of this process refuses the frame, while a foreign one that cannot be
        // acquired goes on as a null object.
        if (objects[i] == nullptr && record.handle == selfPid_) {
            error = "record names an unknown object of this process";
            frame.CloseFds();
            return false;
        }
    }
    // Frame offsets count from the start of the frame's own bytes. With 40 bytes already written
    // to parcel, a record at 12 is adopted at 52.
    size_t base = parcel.GetWritePosition();
    if (parcel.GetDataSize() == 0 && parcel.GetData() == 0) {
        // Adopt the received block; the allocator frees it with the parcel.
        size_t size = frame.dataSize;
        parcel.SetAllocator(new FreeAllocator());
        if (size != 0 && !parcel.ParseFrom(reinterpret_cast<uintptr_t>(frame.data), size)) {
            error = "cannot adopt the frame data";
            frame.CloseFds();
            return false;
        }
        // The parcel frees the block from now on, so the frame has to let go of it, or ~Frame()
        // would free it again.
        if (size != 0) {
            frame.TakeData();
        }
        base = 0;
    } else if (frame.dataSize != 0 && !parcel.WriteBuffer(frame.data, frame.dataSize)) {
        error = "cannot copy the frame data";
        frame.CloseFds();
        return false;
    }
    // Descriptors now belong to the parcel, record by record.
    frame.fds.clear();
    for (size_t i = 0; i < frame.offsets.size(); ++i) {
        if (!parcel.EnsureObjectsCapacity() || !parcel.WriteObjectOffset(base + frame.offsets[i])) {
            // Cannot happen for a checked frame; keep descriptors owned.
        }
        parcel.AdoptEntry(base + frame.offsets[i], objects[i]);
    }
    return true;
}

// Gives null for an unknown id and for a stub that is already being destroyed. Call it without
// mutex_, which it locks.
sptr<IRemoteObject> Runtime::FindExported(uint64_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (id == 0) {
        return contextObject_;
    }
    auto it = exported_.find(id);
    return it == exported_.end() ? nullptr : sptr<IRemoteObject>(Promote(it->second));
}

// Keeps one table entry per owner pid and object id, so records of one object share a proxy and
// its death recipients. A proxy that is dying or was refused is replaced, which gives a refused
// object another try.
sptr<IPCObjectProxy> Runtime::FindOrCreateProxy(int32_t pid, uint64_t id, bool* created, bool pending)
{
    *created = false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto key = std::make_pair(pid, id);
    auto it = proxies_.find(key);
    if (it != proxies_.end()) {
        sptr<IPCObjectProxy> proxy = Promote(it->second);
        if (proxy != nullptr && proxy->acquire_ != IPCObjectProxy::Acquire::kRefused) {
            return proxy;
        }
    }
    sptr<IPCObjectProxy> proxy(new (std::nothrow) IPCObjectProxy(pid, id));
    if (proxy == nullptr) {
        return nullptr;
    }
    // Set before the lock is released, so a thread that finds the proxy meanwhile waits in
    // WaitAcquired().
    if (pending) {
        proxy->acquire_ = IPCObjectProxy::Acquire::kPending;
    }
    proxies_[key] = proxy.GetRefPtr();
    *created = true;
    return proxy;
}

// Turns a record into an object according to its owner. In process 10, a record from peer 20 gives
// the local stub for handle 10, a proxy with one more owner reference for handle 20, and for
// handle 30 a proxy once process 30 has granted an acquire.
sptr<IRemoteObject> Runtime::Resolve(const FlatObject& record, int32_t peerPid)
{
    if (record.handle == selfPid_) {
        return FindExported(record.cookie);
    }
    bool created = false;
    const bool fromOwner = record.handle == peerPid;
    sptr<IPCObjectProxy> proxy = FindOrCreateProxy(record.handle, record.cookie, &created, !fromOwner);
    if (proxy == nullptr) {
        return nullptr;
    }
    if (fromOwner) {
        // The sender lent us one reference with the record.
        proxy->AddOwnerRef();
        if (created) {
            EnsureControl(record.handle);
        }
        return proxy;
    }
    if (!created) {
        // A proxy another thread has just made is handed out only once the
        // owner holds its reference for us; a request before that would be
        // refused as one for an object this process does not hold.
        return WaitAcquired(proxy.GetRefPtr()) ? proxy : nullptr;
    }
    // An object of a third process: ask its owner for a reference.
    FrameHeader header {};
    header.kind = KIND_ACQUIRE;
    header.target = record.cookie;
    // mutex_ is not held here, since the owner's answer may take a while and requests can arrive
    // during the wait.
    bool held = EnsureControl(record.handle) && SendAndWait(record.handle, header, nullptr, nullptr) == ERR_NONE;
    if (held) {
        proxy->AddOwnerRef();
    }
    // Has to run after a failure too, or threads in WaitAcquired() would not wake up.
    SetAcquired(proxy.GetRefPtr(), held);
    return held ? proxy : nullptr;
}

bool Runtime::WaitAcquired(IPCObjectProxy* proxy)
{
    std::unique_lock<std::mutex> lock(mutex_);
    acquired_.wait(lock, [proxy] { return proxy->acquire_ != IPCObjectProxy::Acquire::kPending; });
    return proxy->acquire_ == IPCObjectProxy::Acquire::kHeld;
}

void Runtime::SetAcquired(IPCObjectProxy* proxy, bool held)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        proxy->acquire_ = held ? IPCObjectProxy::Acquire::kHeld : IPCObjectProxy::Acquire::kRefused;
    }
    acquired_.notify_all();
}

// Stores a raw pointer and takes no reference, so an export does not keep the stub alive;
// ~IPCObjectStub() removes the entry through Unexport().
void Runtime::Export(IPCObjectStub* stub)
{
    std::lock_guard<std::mutex> lock(mutex_);
    exported_[stub->GetObjectId()] = stub;
}

void Runtime::Unexport(IPCObjectStub* stub)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = exported_.find(stub->GetObjectId());
    if (it != exported_.end() && it->second == stub) {
        exported_.erase(it);
    }
}

void Runtime::ForgetProxy(IPCObjectProxy* proxy)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = proxies_.find(std::make_pair(proxy->GetOwnerPid(), proxy->GetObjectId()));
        // A new proxy may have taken the key since this one began to die, and its entry has to
        // stay.
        if (it != proxies_.end() && it->second == proxy) {
            proxies_.erase(it);
        }
    }
}

void Runtime::SetContextObject(const sptr<IRemoteObject>& object)
{
    std::lock_guard<std::mutex> lock(mutex_);
    contextObject_ = object;
}

// Connects to the registry socket just to learn from the kernel which process serves it, and
// closes that link again. Target 0 is served without an entry in lent_, so the proxy needs no
// reference from the owner.
sptr<IRemoteObject> Runtime::GetContextObject()
{
    int32_t pid = 0;
    int fd = Connect(SocketPath(REGISTRY_SOCKET), &pid, nullptr);
    if (fd < 0) {
        return nullptr;
    }
    close(fd);
    if (pid == selfPid_) {
        std::lock_guard<std::mutex> lock(mutex_);
        return contextObject_;
    }
    if (!Start() || !EnsureControl(pid)) {
        return nullptr;
    }
    bool created = false;
    return FindOrCreateProxy(pid, 0, &created);
}

// With the runtime started, going from 4 to 8 starts 4 more workers at once; before that, Start()
// picks up the number. A lower count does not end threads that already run.
bool Runtime::SetMaxThreads(int count)
{
    if (count < 1 || count > MAX_WORKERS) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    g_maxWorkers = count;
    if (started_) {
        for (int i = workers_.load(); i < g_maxWorkers; ++i) {
            ++workers_;
            std::thread([this] { WorkerLoop(false); }).detach();
        }
    }
    return true;
}

// Turns the calling thread into a worker until StopWorkThread(); an idle one notices within about
// 200 ms. The flag is shared, so a stop reaches the joined threads together.
void Runtime::JoinWorkThread()
{
    if (!Start()) {
        return;
    }
    stopJoined_.store(false);
    WorkerLoop(true);
}

void Runtime::StopWorkThread()
{
    stopJoined_.store(true);
}

// On a thread that has served no request this is the process's own identity, worked out once and
// kept.
Identity Runtime::CallingIdentity()
{
    ThreadState& tls = Tls();
    if (!tls.identitySet) {
        tls.identity = SelfIdentity();
        tls.identitySet = true;
    }
    return tls.identity;
}

// Within a request the change lasts until Dispatch() puts the earlier identity back.
void Runtime::SetCallingIdentity(const Identity& identity)
{
    ThreadState& tls = Tls();
    tls.identity = identity;
    tls.identitySet = true;
}

IPC_SINGLE::IRemoteInvoker* Runtime::ActiveInvoker()
{
    ThreadState& tls = Tls();
    if (tls.depth == 0) {
        return nullptr;
    }
    if (tls.invoker == nullptr) {
        tls.invoker = IPC_SINGLE::InvokerFactory::Get().newInstance(0);
        if (tls.invoker == nullptr) {
            return nullptr;
        }
    }
    // The invoker is kept for later requests of this thread, so its caller has to be set again on
    // each call.
    Identity id = CallingIdentity();
    tls.invoker->SetCaller(id.pid, id.uid, id.tokenId, id.firstTokenId);
    return tls.invoker;
}

// REQUIRES: mutex_, as does DropIfDone(). The pointer is good while the lock is held, since
// another thread may then erase the entry.
Runtime::Lent* Runtime::FindLent(int32_t peerPid, uint64_t id)
{
    auto peer = lent_.find(peerPid);
    if (peer == lent_.end()) {
        return nullptr;
    }
    auto it = peer->second.find(id);
    return it == peer->second.end() ? nullptr : &it->second;
}

// Removes a finished entry but returns its reference, so that the caller can let go of it after
// unlocking.
sptr<IRemoteObject> Runtime::DropIfDone(int32_t peerPid, uint64_t id)
{
    Lent* entry = FindLent(peerPid, id);
    if (entry == nullptr || !entry->Done()) {
        return nullptr;
    }
    sptr<IRemoteObject> dropped = std::move(entry->object);
    lent_[peerPid].erase(id);
    return dropped;
}

// Gives back count references in a single one-way frame: a proxy that received its object three
// times sends one release with code 3.
void Runtime::Release(int32_t pid, uint64_t id, uint32_t count, uint64_t onewaySent)
{
    // A proxy dropped by a static destructor at exit finds its thread's
    // links gone: the peer releases the references when the process dies.
    if (t_threadStateGone) {
        return;
    }
    FrameHeader header {};
    header.kind = KIND_RELEASE;
    header.flags = FLAG_ONEWAY;
    header.target = id;
    header.code = count;
    header.onewaySent = onewaySent;
    SendAndWait(pid, header, nullptr, nullptr);
}

}  // namespace ipc
}  // namespace MIVO
