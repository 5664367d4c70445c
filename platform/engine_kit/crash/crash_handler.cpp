/*
 * Carries a crash from a dying process to its parent and turns it into a minidump file. In the
 * child, OnCrashSignal sends a fixed-size report as one packet and blocks for a one-byte answer.
 * In the parent, the Listen thread checks the packet against the sender's kernel credentials, runs
 * the installed writer, answers, and then records the crash. That order keeps the child waiting,
 * with its /proc entry readable, while the writer runs. The writer and the histograms are
 * process-wide, each under its own mutex; the crash list belongs to one host.
 */
#include "crash/crash_handler.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "base/debug/proc_maps.h"
#include "base/logging.h"

namespace crash {
namespace {

// ---- child side ----

int g_client_fd = -1;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Runs on the crashing thread. SA_RESETHAND has already restored the default action, so a second
// fault of the same kind in here ends the process instead of recursing.
void OnCrashSignal(int signo, siginfo_t* info, void* context)
{
    // Only async-signal-safe calls from here on.
    CrashReport report;
    report.pid = getpid();
    report.tid = static_cast<pid_t>(syscall(SYS_gettid));
    report.signo = signo;
    report.code = info ? info->si_code : 0;
    report.fault_address = info ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
#if defined(__x86_64__)
    // These are the registers at the point the signal struck, not those of this handler.
    if (context) {
        const ucontext_t* uc = static_cast<const ucontext_t*>(context);
        for (int i = 0; i < 23; ++i) report.gregs[i] = static_cast<uint64_t>(uc->uc_mcontext.gregs[i]);
    }
#else
    (void)context;
#endif
    // MSG_NOSIGNAL turns a vanished host into a failed send rather than SIGPIPE. Without a
    // complete send there is no answer to wait for.
    if (g_client_fd >= 0 && send(g_client_fd, &report, sizeof(report), MSG_NOSIGNAL) == sizeof(report)) {
        struct pollfd p {g_client_fd, POLLIN, 0};
        // poll also returns 1 when the host closes its end; the read then yields 0 at once, so a
        // dead host does not cost the full 5 seconds.
        if (poll(&p, 1, 5000) == 1) {
            char ack;
            (void)!read(g_client_fd, &ack, 1);
        }
    }
    // signo is blocked while its handler runs, so raise leaves it pending and the default action
    // strikes on return. The parent thus sees a death by the original signal.
    signal(signo, SIG_DFL);
    raise(signo);
}

// ---- histograms ----

std::mutex g_histogram_mutex;
// Callers hold g_histogram_mutex while they use the reference. The map is never destroyed, so it
// stays usable while static objects are torn down at exit.
std::map<std::string, std::map<int, int>>& Histograms()
{
    static auto* histograms = new std::map<std::string, std::map<int, int>>();
    return *histograms;
}

std::mutex g_writer_mutex;
CrashHandlerHost::DumpWriter g_writer;

// ---- minidump ----

class Writer {
public:
    // Put and Zeros append and return the offset where their bytes begin. Offsets stay valid when
    // the vector grows, which pointers into it would not.
    size_t Put(const void* data, size_t size)
    {
        size_t at = bytes_.size();
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
        return at;
    }
    template <typename T>
    size_t Put(const T& value)
    {
        return Put(&value, sizeof(value));
    }
    size_t Zeros(size_t n)
    {
        size_t at = bytes_.size();
        bytes_.insert(bytes_.end(), n, 0);
        return at;
    }
    void Align(size_t n)
    {
        while (bytes_.size() % n) bytes_.push_back(0);
    }
    // Overwrites bytes that already exist, for values known only later; offset + sizeof(value)
    // must not pass size().
    template <typename T>
    void At(size_t offset, const T& value)
    {
        std::memcpy(&bytes_[offset], &value, sizeof(value));
    }
    // A MINIDUMP_STRING: byte length, UTF-16 code units, a terminator.
    uint32_t String(const std::string& text)
    {
        // The length leaves out the terminator: "/a" gives a length of 4, two code units and two
        // zero bytes, 10 bytes in all. The returned offset is that of the length field, after the
        // padding.
        Align(4);
        std::u16string utf16;
        for (unsigned char c : text) utf16.push_back(c);  // paths and names are ASCII here
        uint32_t at = static_cast<uint32_t>(Put(static_cast<uint32_t>(utf16.size() * 2)));
        Put(utf16.data(), utf16.size() * 2);
        Put(static_cast<uint16_t>(0));
        return at;
    }
    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

#pragma pack(push, 4)
// Goes into the file byte for byte, so the layout is fixed: 8 bytes here, 12 for DirectoryEntry.
// rva counts from the start of the file.
struct Location {
    uint32_t size;
    uint32_t rva;
};
struct DirectoryEntry {
    uint32_t type;
    Location location;
};
#pragma pack(pop)

constexpr uint32_t kThreadListStream = 3;
constexpr uint32_t kModuleListStream = 4;
constexpr uint32_t kExceptionStream = 6;
constexpr uint32_t kSystemInfoStream = 7;
constexpr uint32_t kMiscInfoStream = 15;
constexpr uint32_t kContextSize = 1232;  // the AMD64 context record

// x86-64 gregs order (REG_R8 .. REG_RIP) into the context record's offsets.
void PutContext(Writer* w, const CrashReport& r)
{
    size_t at = w->Zeros(kContextSize);
    w->At(at + 0x30, static_cast<uint32_t>(0x0010000b));  // CONTEXT_AMD64 | control | integer | segments
    // Follows the kernel's gregs order, so R8 is 0, RSP is 15 and EFL is 17; reordering the names
    // would mix up registers without any error.
    enum { R8, R9, R10, R11, R12, R13, R14, R15, RDI, RSI, RBP, RBX, RDX, RAX, RCX, RSP, RIP, EFL };
    w->At(at + 0x44, static_cast<uint32_t>(r.gregs[EFL]));
    const int order[16] = {RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15};
    // The record orders registers differently from gregs. RSP is at index 4 of order, so gregs[15]
    // lands at 0x78 + 8 * 4 = 0x98.
    for (int i = 0; i < 16; ++i) w->At(at + 0x78 + 8 * i, r.gregs[order[i]]);
    w->At(at + 0xf8, r.gregs[RIP]);
}

}  // namespace

bool InstallCrashClient(int fd)
{
    // Set before the handlers go in, so a crash during installation already finds the socket.
    g_client_fd = fd;
    struct sigaction action {};
    action.sa_sigaction = &OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signo : kSignals) {
        // Handlers installed before the failure stay in place.
        if (sigaction(signo, &action, nullptr) != 0) return false;
    }
    return true;
}

void RecordSparse(const std::string& name, int sample)
{
    std::lock_guard<std::mutex> lock(g_histogram_mutex);
    ++Histograms()[name][sample];
}

std::map<int, int> SparseSamples(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_histogram_mutex);
    // find, unlike [], does not create an empty histogram for an unknown name. The returned copy
    // can be read without the lock.
    auto it = Histograms().find(name);
    return it == Histograms().end() ? std::map<int, int>() : it->second;
}

// Builds the whole file in memory, then writes it out. Data a stream points to is stored outside
// that stream, because entry counts everything from begin to the current end as the stream.
bool WriteMinidump(const std::string& path, const CrashReport& report, const std::string& debug_build_string)
{
    Writer w;
    const uint32_t kStreams = 5;
    // Header: "MDMP", version, streams, directory, checksum, time, flags.
    w.Put(static_cast<uint32_t>(0x504d444d));
    w.Put(static_cast<uint32_t>(0xa793));
    w.Put(kStreams);
    // Offset of the directory, right behind the header: six 4-byte fields and one 8-byte field
    // make 32.
    w.Put(static_cast<uint32_t>(32));
    w.Put(static_cast<uint32_t>(0));
    w.Put(static_cast<uint32_t>(time(nullptr)));
    w.Put(static_cast<uint64_t>(0));
    // Reserved now and filled in by entry as each stream ends; five entries of 12 bytes take
    // offsets 32 to 91.
    size_t directory = w.Zeros(sizeof(DirectoryEntry) * kStreams);
    auto entry = [&](int index, uint32_t type, size_t begin) {
        DirectoryEntry e{type, {static_cast<uint32_t>(w.size() - begin), static_cast<uint32_t>(begin)}};
        w.At(directory + sizeof(DirectoryEntry) * index, e);
    };

    // System information: AMD64, Linux.
    w.Align(8);
    size_t begin = w.size();
    w.Put(static_cast<uint16_t>(9));  // PROCESSOR_ARCHITECTURE_AMD64
    w.Put(static_cast<uint16_t>(6));
    w.Put(static_cast<uint16_t>(0));
    w.Put(static_cast<uint8_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    w.Put(static_cast<uint8_t>(1));
    struct utsname uts {};
    uname(&uts);
    // A release of "6.1.0-13-amd64" gives 6, 1 and 0; a part that does not parse stays 0.
    unsigned major = 0, minor = 0, build = 0;
    std::sscanf(uts.release, "%u.%u.%u", &major, &minor, &build);
    w.Put(static_cast<uint32_t>(major));
    w.Put(static_cast<uint32_t>(minor));
    w.Put(static_cast<uint32_t>(build));
    w.Put(static_cast<uint32_t>(0x8201));  // Linux
    // Holds the place of a string offset that is patched in after the last stream.
    size_t csd = w.Put(static_cast<uint32_t>(0));
    w.Put(static_cast<uint16_t>(0));
    w.Put(static_cast<uint16_t>(0));
    w.Zeros(24);  // CPU information
    entry(0, kSystemInfoStream, begin);

    // Miscellaneous information, version 4 (832 bytes).
    w.Align(8);
    begin = w.size();
    w.Put(static_cast<uint32_t>(832));
    w.Put(static_cast<uint32_t>(0x1 | 0x100));  // process id, build strings
    w.Put(static_cast<uint32_t>(report.pid));
    // 12 bytes are out already and 600 belong to the two strings, so 220 zeros put the strings at
    // offset 232 of the stream.
    w.Zeros(832 - 12 - 600);
    std::string os_build = std::string(uts.sysname) + " " + uts.release + " " + uts.version + " " + uts.machine;
    size_t strings = w.Zeros(600);
    // The first string has room for 260 units (520 bytes), the second for 40 (80 bytes). Stopping
    // at 259 and 39 leaves a zero terminator in each, however long the text.
    for (size_t i = 0; i < os_build.size() && i < 259; ++i) w.At(strings + 2 * i, static_cast<uint16_t>(os_build[i]));
    for (size_t i = 0; i < debug_build_string.size() && i < 39; ++i)
        w.At(strings + 520 + 2 * i, static_cast<uint16_t>(debug_build_string[i]));
    entry(1, kMiscInfoStream, begin);

    // The crashing thread and its context.
    w.Align(16);
    // Stored once and referred to twice, by the thread and by the exception.
    size_t context = w.size();
    PutContext(&w, report);
    w.Align(8);
    begin = w.size();
    w.Put(static_cast<uint32_t>(1));
    w.Put(static_cast<uint32_t>(report.tid));
    w.Zeros(12);                       // suspend count, priority class, priority
    w.Put(static_cast<uint64_t>(0));   // TEB
    w.Put(report.gregs[15]);           // stack start: RSP
    w.Put(Location{0, 0});             // no stack memory captured
    w.Put(Location{kContextSize, static_cast<uint32_t>(context)});
    entry(2, kThreadListStream, begin);

    // The exception.
    w.Align(8);
    begin = w.size();
    w.Put(static_cast<uint32_t>(report.tid));
    w.Put(static_cast<uint32_t>(0));
    w.Put(static_cast<uint32_t>(report.signo));
    w.Put(static_cast<uint32_t>(report.code));
    w.Put(static_cast<uint64_t>(0));
    w.Put(report.fault_address);
    w.Put(static_cast<uint32_t>(0));
    w.Put(static_cast<uint32_t>(0));
    w.Zeros(15 * 8);
    w.Put(Location{kContextSize, static_cast<uint32_t>(context)});
    entry(3, kExceptionStream, begin);

    // Modules: the file-backed regions at offset 0 of the child's maps.
    std::ifstream maps_file("/proc/" + std::to_string(report.pid) + "/maps");
    std::stringstream maps_text;
    maps_text << maps_file.rdbuf();
    std::vector<base::debug::MappedMemoryRegion> regions;
    base::debug::ParseProcMaps(maps_text.str(), &regions);
    struct Module {
        uint64_t base;
        uint64_t end;
        std::string path;
    };
    std::vector<Module> modules;
    for (const auto& region : regions) {
        // Drops anonymous memory and names such as [stack]. Being skipped, they do not separate
        // two regions of one file.
        if (region.path.empty() || region.path[0] != '/') continue;
        // A file is often mapped in pieces. 0x1000-0x2000 at offset 0 and 0x2000-0x5000 at offset
        // 0x1000, with one path, become a module of size 0x4000 at 0x1000. A piece at another
        // offset that does not continue the last module is left out.
        if (!modules.empty() && modules.back().path == region.path) {
            modules.back().end = region.end;
        } else if (region.offset == 0) {
            modules.push_back({region.start, region.end, region.path});
        }
    }
    // Names go in before the list begins, so the list is just a count and 108 bytes for each
    // module.
    std::vector<uint32_t> names;
    for (const Module& m : modules) names.push_back(w.String(m.path));
    w.Align(8);
    begin = w.size();
    w.Put(static_cast<uint32_t>(modules.size()));
    for (size_t i = 0; i < modules.size(); ++i) {
        w.Put(modules[i].base);
        w.Put(static_cast<uint32_t>(modules[i].end - modules[i].base));
        w.Put(static_cast<uint32_t>(0));
        w.Put(static_cast<uint32_t>(0));
        w.Put(names[i]);
        w.Zeros(52);  // version information
        w.Zeros(8 + 8 + 8 + 8);
    }
    entry(4, kModuleListStream, begin);
    // Comes after the last entry call, so the empty string is counted in no stream.
    w.At(csd, static_cast<uint32_t>(w.String("")));

    FILE* out = std::fopen(path.c_str(), "wbe");
    if (!out) return false;
    bool ok = std::fwrite(w.bytes().data(), 1, w.size(), out) == w.size();
    // fclose is evaluated first, so the file is closed even after a short write; it also reports
    // errors of the final flush.
    return std::fclose(out) == 0 && ok;
}

CrashHandlerHost::CrashHandlerHost(std::string process_type) : process_type_(std::move(process_type))
{
    int pair[2];
    // SOCK_SEQPACKET keeps packet bounds, so one recvmsg never joins two reports.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        LOG(ERROR) << "cannot make the crash socket";
        return;
    }
    host_end_.reset(pair[0]);
    child_end_.reset(pair[1]);
    int on = 1;
    // Has the kernel attach the sender's credentials, without which Listen refuses a report.
    setsockopt(host_end_.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
    // The child end must survive exec in the child.
    fcntl(child_end_.get(), F_SETFD, 0);
    stop_.reset(eventfd(0, EFD_CLOEXEC));
    // Started last, when the descriptors that Listen polls are in place.
    thread_ = std::thread([this] { Listen(); });
}

CrashHandlerHost::~CrashHandlerHost()
{
    // Wakes Listen from its poll. The join then waits out a report in progress, so the thread
    // cannot outlive the members it uses.
    if (stop_.is_valid()) {
        uint64_t one = 1;
        (void)!write(stop_.get(), &one, sizeof(one));
    }
    if (thread_.joinable()) thread_.join();
}

void CrashHandlerHost::SetDumpWriter(DumpWriter writer)
{
    std::lock_guard<std::mutex> lock(g_writer_mutex);
    g_writer = std::move(writer);
}

void CrashHandlerHost::Listen()
{
    for (;;) {
        struct pollfd p[2] = {{host_end_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) {
            // The child end counts as open while this process holds it too, so a hang-up can show
            // only after CloseChildEndInParent.
            if (p[0].revents & (POLLHUP | POLLERR)) return;
            continue;
        }
        CrashReport report;
        char control[CMSG_SPACE(sizeof(struct ucred))];
        struct iovec iov {&report, sizeof(report)};
        struct msghdr msg {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        ssize_t n = recvmsg(host_end_.get(), &msg, 0);
        if (n == 0) return;
        // A refused packet gets no answer, so its sender waits until its own time-out.
        if (n != static_cast<ssize_t>(sizeof(report)) || (msg.msg_flags & MSG_TRUNC) || report.magic != CrashReport().magic) {
            LOG(ERROR) << "malformed crash report of " << n << " bytes";
            continue;
        }
        // The kernel names the sender: a report is taken only for the
        // process that sent it.
        const struct ucred* sender = nullptr;
        for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                sender = reinterpret_cast<const struct ucred*>(CMSG_DATA(c));
            }
        }
        if (!sender || sender->pid != report.pid) {
            LOG(ERROR) << "crash report for pid " << report.pid << " from pid " << (sender ? sender->pid : -1)
                       << " refused";
            continue;
        }
        CrashInfo info;
        info.process_type = process_type_;
        info.pid = report.pid;
        DumpWriter writer;
        {
            std::lock_guard<std::mutex> lock(g_writer_mutex);
            // Copied so that the writer runs without the lock; a writer set meanwhile takes effect
            // from the next report.
            writer = g_writer;
        }
        // The result is not used: the crash is answered and recorded whether or not a dump was
        // written.
        if (writer) writer(report, &info);
        char ack = 1;
        (void)!send(host_end_.get(), &ack, 1, MSG_NOSIGNAL);
        std::lock_guard<std::mutex> lock(mutex_);
        crashes_.push_back(info);
        cv_.notify_all();
    }
}

std::vector<CrashInfo> CrashHandlerHost::Crashes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return crashes_;
}

bool CrashHandlerHost::WaitForCrashes(size_t n, int timeout_ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before any waiting, so a count already reached returns true at once.
    // False means the time ran out first.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return crashes_.size() >= n; });
}

}  // namespace crash
