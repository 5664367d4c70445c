// Dump mode: records printed as text instead of written to the data file.
#include <cstddef>
#include <cstring>
#include <iomanip>
#include <iostream>

#include "bounds_checked.h"
#include "bpf_controller.h"

namespace {
// Counts the records DumpEvent takes on, including those that a later check refuses. It is a plain
// integer without a lock, so DumpEvent relies on being called by one thread at a time.
uint32_t g_dumpCounter = 0;

// The step through uintptr_t makes the integer as wide as a pointer before the cast. The result is
// only streamed, which prints the address; it is never dereferenced here.
void* Ptr(uint64_t value)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

// The size printed is the one the caller passes, sizeof the whole structure, not the number of
// bytes received. Lines start with a newline instead of ending with one, so the caller has to
// finish the record with std::endl.
void DumpTitle(const char* title, std::size_t size)
{
    std::cout << title;
    std::cout << "\ndata size:      " << size;
}

void DumpTimes(uint64_t stime, uint64_t ctime)
{
    std::cout << "\nstart time:     " << stime;
    std::cout << "\nexit time:      " << ctime;
}

void DumpTask(uint32_t pid, uint32_t tgid, const char* comm)
{
    std::cout << "\npid:            " << pid;
    std::cout << "\ntgid:           " << tgid;
    // A name that fills the array need not end in a zero byte; strnlen stops at MAX_COMM_LEN, so
    // the string never reads past it.
    std::cout << "\ncomm:           " << std::string(comm, strnlen(comm, MAX_COMM_LEN));
}

// The address count, listTitle, then the addresses (at most the 64 a record
// holds); the stream is left in decimal.
void DumpIps(const __u64* ips, uint32_t nips, const char* listTitle)
{
    // The count is printed as the record claims it, before the clamp: a count of 70 prints 70,
    // followed by 64 addresses.
    std::cout << "\nips:            " << nips << listTitle;
    // The pftrace and biotrace callers pass nips unchecked, so this clamp is what keeps the loop
    // inside the ips array.
    uint32_t n = nips > MAX_STACK_DEPTH ? MAX_STACK_DEPTH : nips;
    for (uint32_t i = 0; i < n; ++i) {
        // setw holds for the next output only and must be repeated for each address, while hex
        // stays set until dec undoes it.
        std::cout << "\n    " << std::hex << std::setw(16) << ips[i] << std::dec;
    }
    std::cout << std::dec;
}

// Prints names[type], or the number when the type has no name.
template <std::size_t N>
void DumpEventType(const char* const (&names)[N], uint32_t type)
{
    std::cout << "\nevent type:     ";
    // Entry 0 of both name tables is a null pointer and must not be streamed, so type 0 prints as
    // a number. N comes from the table itself: PF_TYPE_NAMES has 8 entries, so types 1 to 7 print
    // a name and 8 prints "8".
    if (type >= 1 && type < N) {
        std::cout << names[type];
    } else {
        std::cout << type;
    }
}

void DumpOpenat2Args(const fstrace_cmplt_event_t& e)
{
    const auto& a = e.start_event.args.openat2_args;
    std::cout << "\nArgs:";
    std::cout << "\n    dfd = " << a.dfd;
    // The record holds just the address of the name, so a pointer is printed and not the text.
    std::cout << "\n    filename = " << Ptr(a.filename);
    std::cout << "\n    how = " << Ptr(a.how);
}

void DumpReadArgs(const fstrace_cmplt_event_t& e)
{
    const auto& a = e.start_event.args.read_args;
    std::cout << "\nArgs:";
    std::cout << "\n    fd = " << a.fd;
    std::cout << "\n    buf = " << Ptr(a.buf);
    std::cout << "\n    count = " << a.count;
}

void DumpWriteArgs(const fstrace_cmplt_event_t& e)
{
    // Reads a write record through read_args, which works only while both argument records keep
    // fd, buf and count in the same place. If one layout changes, write needs a dumper of its own.
    DumpReadArgs(e);
}

void DumpPread64Args(const fstrace_cmplt_event_t& e)
{
    // The first three fields are read through read_args and only pos through pread64_args, so the
    // two records must begin alike.
    DumpReadArgs(e);
    std::cout << "\n    pos = " << e.start_event.args.pread64_args.pos;
}

void DumpPwrite64Args(const fstrace_cmplt_event_t& e)
{
    DumpPread64Args(e);
}

// The arguments readv and preadv share, for either's argument record.
template <typename VecArgs>
void DumpVecArgs(const VecArgs& a)
{
    std::cout << "\nArgs:";
    std::cout << "\n    fd = " << a.fd;
    std::cout << "\n    vec = " << Ptr(a.vec);
    std::cout << "\n    vlen = " << a.vlen;
}

void DumpReadvArgs(const fstrace_cmplt_event_t& e)
{
    DumpVecArgs(e.start_event.args.readv_args);
    std::cout << "\n    flags = " << e.start_event.args.readv_args.flags;
}

void DumpWritevArgs(const fstrace_cmplt_event_t& e)
{
    DumpReadvArgs(e);
}

void DumpPreadvArgs(const fstrace_cmplt_event_t& e)
{
    const auto& a = e.start_event.args.preadv_args;
    DumpVecArgs(a);
    std::cout << "\n    pos = " << a.pos;
    std::cout << "\n    flags = " << a.flags;
}

void DumpPwritevArgs(const fstrace_cmplt_event_t& e)
{
    DumpPreadvArgs(e);
}

void DumpCloseArgs(const fstrace_cmplt_event_t& e)
{
    const auto& a = e.start_event.args.close_args;
    std::cout << "\nArgs:";
    std::cout << "\n    files = " << Ptr(a.files);
    std::cout << "\n    fd = " << a.fd;
}

void DumpTypeAndArgs(const fstrace_cmplt_event_t& e)
{
    using Dumper = void (*)(const fstrace_cmplt_event_t&);
    // The event type is the index, so the order of the entries matters: type 7 is writev, type 10
    // is close. The receiver's g_argsConverterTable follows the same order, and a new type has to
    // be added to both.
    static const std::pair<const char*, Dumper> table[] = {
        {nullptr, nullptr},
        {"openat2", DumpOpenat2Args},
        {"read", DumpReadArgs},
        {"write", DumpWriteArgs},
        {"pread64", DumpPread64Args},
        {"pwrite64", DumpPwrite64Args},
        {"readv", DumpReadvArgs},
        {"writev", DumpWritevArgs},
        {"preadv", DumpPreadvArgs},
        {"pwritev", DumpPwritevArgs},
        {"close", DumpCloseArgs},
    };
    std::cout << "\nevent type:     ";
    uint32_t type = e.start_event.type;
    // Entry 0 has neither name nor function, so type 0 is refused along with types past the end.
    // The caller still prints the rest of the record after this return.
    if (type == 0 || type >= sizeof(table) / sizeof(table[0])) {
        VVLOGE("unreognized fstrace event type = %d", static_cast<int>(type));
        return;
    }
    std::cout << table[type].first;
    table[type].second(e);
}

// minSize: the shortest record the kernel sends (a record without a stack
// may end where its stack would begin); shorter ones are zero-filled.
template <typename T>
bool CheckAndCopy(const char* mismatch, const char* kind, const char* copyFailure, void* data, size_t size, T& out,
                  size_t minSize = sizeof(T))
{
    // With the default minSize this demands an exact match. The fstrace caller passes the offset
    // of ips, so its records may have any size from there up to the full structure; a larger one
    // would not fit into out.
    if (size < minSize || size > sizeof(T)) {
        std::cout << mismatch << " data size = " << size << kind << sizeof(T) << std::endl;
        return false;
    }
    // Clearing first means that the part a short record does not cover reads as zero instead of
    // leftover stack contents.
    memset(&out, 0, sizeof(out));
    if (memcpy_s(&out, sizeof(out), data, size) != EOK) {
        std::cout << copyFailure << std::endl;
        return false;
    }
    return true;
}

const char* const PF_TYPE_NAMES[] = {nullptr,          "File Backed In", "Page Cache Hit", "Swap From Zram",
                                     "Swap From Disk", "Zero Fill Page", "Zero FAKE Page", "Copy On  Write"};
const char* const BIO_TYPE_NAMES[] = {nullptr,          "DATA_READ", "DATA_WRITE", "METADATA_READ",
                                      "METADATA_WRITE", "PAGE_IN",   "PAGE_OUT"};
}  // namespace

int BPFController::DumpEvent(void* ctx, void* data, size_t size)
{
    auto* bpfctlr = static_cast<BPFController*>(ctx);
    // dumpEvents_ is a budget that counts down: set to 2, it lets two records through, and the
    // third returns here without being printed or counted.
    if (bpfctlr->config_.dumpEvents_ == 0) {
        return 0;
    }
    // The budget is spent before the record is checked, so a malformed record uses up one as well.
    bpfctlr->config_.dumpEvents_--;
    g_dumpCounter++;
    std::cout << "\ncounter = " << g_dumpCounter;
    uint32_t tracer = 0;
    // The tracer kind is the first four bytes of a record. It is copied out with memcpy, so data
    // needs no particular alignment, and a null or shorter record leaves the kind at 0.
    if (data != nullptr && size >= sizeof(tracer)) {
        memcpy(&tracer, data, sizeof(tracer));
    }
    switch (tracer) {
        case FSTRACE:
            return DumpFSTraceEvent(bpfctlr, data, size);
        case PFTRACE:
            return DumpPFTraceEvent(bpfctlr, data, size);
        case BIOTRACE:
            return DumpBIOTraceEvent(bpfctlr, data, size);
        case STRTRACE:
            return DumpSTRTraceEvent(data, size);
        default:
            std::cout << "DumpEvent ERROR: bad tracer type = " << tracer << std::endl;
            return 0;
    }
}

int BPFController::DumpFSTraceEvent(BPFController*, void* data, size_t size)
{
    fstrace_cmplt_event_t e;
    if (!CheckAndCopy("DumpFSTraceEvent ERROR: size dismatch:", " fstrace event size = ",
                      "failed to copy data to fstrace_cmplt_event_t", data, size, e,
                      offsetof(fstrace_cmplt_event_t, ips))) {
        return -1;
    }
    // Checks the claimed count against the bytes that really arrived: with 16 bytes behind the
    // offset of ips, 2 addresses pass and 3 are refused. The subtraction cannot wrap, because
    // CheckAndCopy has already refused anything shorter than that offset.
    if (e.nips > (size - offsetof(fstrace_cmplt_event_t, ips)) / sizeof(e.ips[0])) {
        std::cout << "DumpFSTraceEvent ERROR: " << e.nips << " stack addresses in " << size << " bytes" << std::endl;
        return -1;
    }
    DumpTitle("\nFSTrace Event:", sizeof(e));
    DumpTypeAndArgs(e);
    std::cout << "\nretval:         " << e.retval;
    DumpTimes(e.start_event.stime, e.ctime);
    DumpTask(e.pid, e.tgid, e.comm);
    DumpIps(e.ips, e.nips, "\nips:");
    std::cout << std::endl;
    return 0;
}

int BPFController::DumpPFTraceEvent(BPFController*, void* data, size_t size)
{
    pftrace_cmplt_event_t e;
    if (!CheckAndCopy("DumpPFTraceEvent ERROR: size dismatch:", " pftrace event size = ",
                      "failed to copy data to pftrace_cmplt_event_t", data, size, e)) {
        return -1;
    }
    DumpTitle("PFTrace Event:", sizeof(e));
    DumpEventType(PF_TYPE_NAMES, e.start_event.type);
    std::cout << "\naddress:        " << e.start_event.addr;
    std::cout << "\nsize:           " << e.size;
    DumpTimes(e.start_event.stime, e.ctime);
    DumpTask(e.pid, e.tgid, e.comm);
    DumpIps(e.ips, e.nips, "");
    std::cout << std::endl;
    return 0;
}

int BPFController::DumpBIOTraceEvent(BPFController*, void* data, size_t size)
{
    biotrace_cmplt_event_t e;
    if (!CheckAndCopy("DumpBIOTraceEvent ERROR: size dismatch:", " biotrace event size = ",
                      "failed to copy data to biotrace_cmplt_event_t", data, size, e)) {
        return -1;
    }
    DumpTitle("BIOTrace Event:", sizeof(e));
    DumpEventType(BIO_TYPE_NAMES, e.start_event.type);
    DumpTimes(e.start_event.stime, e.ctime);
    // Unlike the fstrace and pftrace records, this one carries its task fields in the start part.
    DumpTask(e.start_event.pid, e.start_event.tgid, e.start_event.comm);
    std::cout << "\nprio:           " << e.prio;
    std::cout << "\nsize:           " << e.start_event.size;
    std::cout << "\nblkcnt:         " << e.blkcnt;
    DumpIps(e.ips, e.nips, "");
    std::cout << std::endl;
    return 0;
}

int BPFController::DumpSTRTraceEvent(void* data, size_t size)
{
    strtrace_cmplt_event_t e;
    if (!CheckAndCopy("DumpSTRTraceEvent ERROR: size dismatch:", " strtrace event size = ",
                      "failed to copy data to strtrace_cmplt_event_t", data, size, e)) {
        return -1;
    }
    DumpTitle("STRTrace Event:", sizeof(e));
    std::cout << "\ntracer:         " << e.start_event.stracer;
    std::cout << "\ntype:           " << e.start_event.type;
    std::cout << "\naddress:        " << Ptr(e.start_event.addr);
    std::cout << "\nstart time:     " << e.start_event.stime;
    std::cout << "\npid:            " << e.pid;
    std::cout << "\ntgid:           " << e.tgid;
    std::cout << "\nfilename len:   " << e.len;
    // The text ends at the first zero byte or at MAX_FILENAME_LEN, whatever e.len claims. It is
    // printed in the order it arrived; only the receiver's encoder turns reversed paths round.
    std::cout << "\nfilename:       " << std::string(e.filename, strnlen(e.filename, MAX_FILENAME_LEN));
    std::cout << std::endl;
    return 0;
}
