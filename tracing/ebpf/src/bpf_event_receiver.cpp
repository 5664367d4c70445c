/*
 * Takes trace records on the caller's thread and writes them to the data file as TLV items on a
 * worker thread. Put frames a record into the ring and raises buffered_; the worker moves the
 * bytes into batch_, cuts them into frames and hands each record to the handler for its tracer,
 * which reserves a slot, encodes into it and submits it. For fstrace and pftrace events, the
 * process's maps and the symbols of the mapped files go in ahead of the event unless already
 * cached. The data file is held weakly, so records that come after it has closed are dropped. Stop
 * lets the worker drain the ring before joining it.
 */
#include "bpf_event_receiver.h"

#include <sys/uio.h>

#include <cstddef>
#include <cstring>
#include <new>

#include "bounds_checked.h"
#include "vvlog.h"

using namespace MIVO::Developtools::Vuebpf;

namespace {
// A frame in the receiver's ring: {u32 record length, u32 zero}, the record,
// zeros up to a multiple of 8. Frames of any record size are skipped
// exactly, and records stay 8-aligned in the worker's batch.
constexpr uint32_t FRAME_HEADER = 2 * sizeof(uint32_t);
constexpr std::size_t FRAME_ALIGN = 8;

// Rounds the record up to a multiple of 8 and adds the header: 13 bytes give 8 + 16 = 24, and so
// do 16. Put and ReceiveBatch both rely on this result; if they disagreed, the worker would lose
// its place in the stream.
std::size_t FrameSize(std::size_t recordSize)
{
    return FRAME_HEADER + (recordSize + FRAME_ALIGN - 1) / FRAME_ALIGN * FRAME_ALIGN;
}

// One check of the spin before sleeping: a pause lets a burst's next record
// arrive within the 1000 checks instead of the worker sleeping between them.
inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The record itself when it is whole, else a zeroed copy of what there is.
template <typename T>
const T& RecordAt(const char* record, std::size_t size, T& shortCopy)
{
    // A whole record is used in place without a copy, which depends on the frames keeping it
    // 8-aligned. The reference then points into the batch and holds only until ReceiveBatch moves
    // the remaining bytes; otherwise it points to the caller's shortCopy.
    if (size >= sizeof(T)) {
        return *reinterpret_cast<const T*>(record);
    }
    memset(&shortCopy, 0, sizeof(shortCopy));
    memcpy(&shortCopy, record, size);
    return shortCopy;
}
// One more than the longest name accepted, so a length capped to it is still recognisably too
// long.
constexpr uint32_t MAX_STR_LEN_SIZED = MAX_FILENAME_LEN + 1;

using ArgsConverter = int (*)(uint64_t*, const fstrace_start_event_t*);
// Fills the slots a call does not use. A signed argument of -1 yields the same bits, so a reader
// has to go by the event type to tell them apart.
constexpr uint64_t NO_ARG = static_cast<uint64_t>(-1);

// Signed arguments are sign-extended by the conversion to their 64-bit slot.
int SetArgs(uint64_t* args, uint64_t arg0, uint64_t arg1, uint64_t arg2, uint64_t arg3)
{
    args[0] = arg0;
    args[1] = arg1;
    args[2] = arg2;
    args[3] = arg3;
    return 0;
}

int Openat2ArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
    const auto& a = start->args.openat2_args;
    // A signed dfd of -100 is stored as 0xFFFFFFFFFFFFFF9C, and a reader gets it back by treating
    // the slot as signed.
    return SetArgs(args, static_cast<uint64_t>(a.dfd), a.filename, a.how, NO_ARG);
}

int ReadArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
    const auto& a = start->args.read_args;
    return SetArgs(args, a.fd, a.buf, a.count, NO_ARG);
}

int WriteArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
    // Relies on the write arguments being laid out like the read arguments, as the other
    // converters that forward to their read counterpart do for theirs.
    return ReadArgsConverter(args, start);
}

int Pread64ArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
    const auto& a = start->args.pread64_args;
    return SetArgs(args, a.fd, a.buf, a.count, static_cast<uint64_t>(a.pos));
}

int Pwrite64ArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
    return Pread64ArgsConverter(args, start);
}

int ReadvArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
    const auto& a = start->args.readv_args;
    return SetArgs(args, a.fd, a.vec, a.vlen, static_cast<uint64_t>(a.flags));
}

int WritevArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
    return ReadvArgsConverter(args, start);
}

int PreadvArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
    const auto& a = start->args.preadv_args;
    // There are only four slots: pos takes the last one, so the flags of preadv, which dump mode
    // prints, are not stored. For readv that same slot holds flags.
    return SetArgs(args, a.fd, a.vec, a.vlen, static_cast<uint64_t>(a.pos));
}

int PwritevArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
    return PreadvArgsConverter(args, start);
}

int CloseArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
    const auto& a = start->args.close_args;
    // The files pointer comes first here, so fd is in slot 1, not in slot 0 as for read and write.
    return SetArgs(args, a.files, a.fd, NO_ARG, NO_ARG);
}

// Indexed by event type, so the order is fixed. Entry 0 is null, and ConvertFSTraceArgsToArray has
// to test for that before calling.
const ArgsConverter g_argsConverterTable[] = {
    nullptr,
    Openat2ArgsConverter,
    ReadArgsConverter,
    WriteArgsConverter,
    Pread64ArgsConverter,
    Pwrite64ArgsConverter,
    ReadvArgsConverter,
    WritevArgsConverter,
    PreadvArgsConverter,
    PwritevArgsConverter,
    CloseArgsConverter,
};
constexpr uint32_t CONVERTER_COUNT = sizeof(g_argsConverterTable) / sizeof(g_argsConverterTable[0]);

// Size of an item with a stack: the fixed part and at most 64 addresses.
uint32_t ItemSizeWithIps(std::size_t fixedSize, uint32_t nips)
{
    // The clamp limits only the space reserved: 3 addresses add 24 bytes, and 1000 add no more
    // than 64 do. The encoders refuse a count above the limit afterwards.
    uint32_t n = nips > MAX_STACK_DEPTH ? MAX_STACK_DEPTH : nips;
    return static_cast<uint32_t>(fixedSize + n * sizeof(uint64_t));
}

// Writes the item header into a slot of size bytes; null when the fixed part
// does not fit.
template <typename Item>
Item* StartItem(void* slot, uint32_t size, uint32_t tracer)
{
    if (size < sizeof(Item)) {
        return nullptr;
    }
    auto* item = static_cast<Item*>(slot);
    item->tracer_ = tracer;
    // len_ counts the bytes that follow the TLV header, so a reader adds the header size to reach
    // the next item.
    item->len_ = size - sizeof(TLVItemHeader);
    return item;
}

// Copies the first nips stack addresses behind the fixed part of the item.
int CopyIps(void* slot, uint32_t size, std::size_t fixedSize, const __u64* ips, uint32_t nips)
{
    // Without a stack the item ends with its fixed part, leaving zero bytes of room, so memcpy_s
    // is not called at all.
    if (nips == 0) {
        return 0;
    }
    std::size_t bytes = nips * sizeof(uint64_t);
    return memcpy_s(static_cast<char*>(slot) + fixedSize, size - fixedSize, ips, bytes) == EOK ? 0 : -1;
}
}  // namespace

std::shared_ptr<BPFEventReceiver> BPFEventReceiver::MakeShared(std::weak_ptr<VuebpfDataFile> file)
{
    std::shared_ptr<BPFEventReceiver> obj(new (std::nothrow) BPFEventReceiver(std::move(file)));
    // If the ring or the batch cannot be set up, the object is destroyed and the caller gets null,
    // so a receiver obtained here has both.
    if (obj == nullptr || obj->InitBuffer() != 0) {
        return nullptr;
    }
    return obj;
}

int BPFEventReceiver::InitBuffer()
{
    buf_.reset(new (std::nothrow) RingBuffer(BUF_SIZE, RingBuffer::W_ALIGN_SHIFT, MAX_BUF_SIZE));
    if (buf_ == nullptr || !*buf_) {
        return -1;
    }
    batch_.reset(new (std::nothrow) unsigned char[BATCH_SIZE]);
    if (batch_ == nullptr) {
        return -1;
    }
    batchCapacity_ = BATCH_SIZE;
    return 0;
}

BPFEventReceiver::~BPFEventReceiver()
{
    // The worker uses this object, and destroying a std::thread that is still joinable ends the
    // program, so the thread has to be joined first.
    Stop();
}

int BPFEventReceiver::Start()
{
    // While a worker exists, a second call changes nothing and still returns 0.
    if (!workThread_.joinable()) {
        workThread_ = std::thread([this] { WorkLoop(); });
    }
    return 0;
}

void BPFEventReceiver::NotifyOne()
{
    // Taking the mutex closes the gap between the worker's check of its condition and its going to
    // sleep; a notification sent within that gap would wake nobody.
    std::lock_guard<std::mutex> lk(mutex_);
    cond_.notify_one();
}

void BPFEventReceiver::Stop()
{
    if (Running()) {
        std::lock_guard<std::mutex> lk(mutex_);
        // Set under the mutex for the same reason as in NotifyOne: the worker either sees the flag
        // when it checks or is already waiting for the notification.
        stop_ = true;
        cond_.notify_one();
    }
    if (workThread_.joinable()) {
        // The lock has been released by now. Joining while holding it would deadlock, since the
        // worker needs the mutex to return from its wait.
        workThread_.join();
    }
    if (lost_.load() != 0) {
        VVLOGW("%llu records lost at the receiver's buffer limit", static_cast<unsigned long long>(lost_.load()));
    }
}

int BPFEventReceiver::Put(void* data, std::size_t size)
{
    // The upper bound keeps both the length and the whole frame within 32 bits: the largest size
    // allowed, 4294967279, makes a frame of 4294967288 bytes.
    if (data == nullptr || size == 0 || size > UINT32_MAX - 2 * FRAME_HEADER) {
        VVLOGF("invalid arguments: this should never happen");
        return -1;
    }
    if (buf_ == nullptr) {
        VVLOGF("receiver has no buffer: this should never happen");
        return -1;
    }
    // Header, record and padding go into the ring as one run: no frame is
    // assembled on the side.
    static const char zeros[FRAME_ALIGN] = {};
    uint32_t header[2] = {static_cast<uint32_t>(size), 0};
    // A record of 20 bytes gives a frame of 32 with 4 bytes of padding. One of 24 bytes gives the
    // same frame without padding, and the empty third part is then left out of the call.
    std::size_t frame = FrameSize(size);
    struct iovec parts[3] = {
        {header, FRAME_HEADER}, {data, size}, {const_cast<char*>(zeros), frame - FRAME_HEADER - size}};
    if (buf_->Put(parts, parts[2].iov_len != 0 ? 3 : 2) < 0) {
        // A record the ring does not accept is dropped and counted, and Stop reports the total.
        // buffered_ stays as it was, so the worker never looks for those bytes.
        lost_++;
        return -1;
    }
    // Raised only once the bytes are in the ring, because the worker asks for as many as this
    // counter promises.
    buffered_.fetch_add(frame);
    // Pairs with the worker's store of sleeping_ before it checks buffered_
    // (both sequentially consistent): either it sees the record or this
    // sees it asleep.
    if (sleeping_.load()) {
        NotifyOne();
    }
    return static_cast<int>(size);
}

void BPFEventReceiver::WorkLoop()
{
    // DoWork may sleep, but a stop ends its wait; for the same reason the last call after the loop
    // returns even if the ring is empty.
    while (!stop_) {
        DoWork();
    }
    // Whatever arrived before the stop is still written.
    DoWork();
}

// Appends bytes from the ring behind those left over in the batch. It counts bytes and not frames,
// so the last frame may be cut off; ReceiveBatch keeps such a piece for the next round.
bool BPFEventReceiver::TakeBatch()
{
    std::size_t want = buffered_.load();
    // With a capacity of 100, 40 bytes held and 90 buffered, 60 are taken and 30 stay in the ring
    // for the next call.
    if (want > batchCapacity_ - batchHeld_) {
        want = batchCapacity_ - batchHeld_;
    }
    if (want == 0) {
        return false;
    }
    if (buf_->Get(reinterpret_cast<char*>(batch_.get()) + batchHeld_, want) != want) {
        VVLOGE("failed to peek the tracer type");
        return false;
    }
    // Only the worker lowers this counter, and by no more than it read above, so it cannot drop
    // below zero while Put adds to it.
    buffered_.fetch_sub(want);
    batchHeld_ += want;
    return true;
}

void BPFEventReceiver::ReceiveBatch()
{
    const char* base = reinterpret_cast<const char*>(batch_.get());
    std::size_t pos = 0;
    // With 60 bytes held and frames of 24 bytes, two records are handled, pos ends at 48, and the
    // 12 bytes of the third frame move to the front.
    while (batchHeld_ - pos >= FRAME_HEADER) {
        uint32_t len = 0;
        memcpy(&len, base + pos, sizeof(len));
        std::size_t frame = FrameSize(len);
        // The rest of this frame is still in the ring or not yet written, so the loop stops
        // without touching the record.
        if (frame > batchHeld_ - pos) {
            break;
        }
        ReceiveRecord(base + pos + FRAME_HEADER, len);
        pos += frame;
    }
    batchHeld_ -= pos;
    if (batchHeld_ != 0 && pos != 0) {
        // Source and target may overlap, hence memmove. This also invalidates record pointers into
        // the batch, so handlers must have finished with them.
        memmove(batch_.get(), batch_.get() + pos, batchHeld_);
    }
    // A frame longer than the batch (never from the kernel's records) gets
    // room of its own.
    if (batchHeld_ >= FRAME_HEADER) {
        uint32_t len = 0;
        memcpy(&len, base, sizeof(len));
        std::size_t frame = FrameSize(len);
        // A frame that fits is completed by a later TakeBatch. One larger than the batch would
        // fill it and leave no room to take more, so the batch grows to exactly that frame and
        // keeps the new size.
        if (frame > batchCapacity_) {
            std::unique_ptr<unsigned char[]> bigger(new (std::nothrow) unsigned char[frame]);
            if (bigger == nullptr) {
                VVLOGE("failed to make room for a record of %u bytes", len);
                return;
            }
            memcpy(bigger.get(), batch_.get(), batchHeld_);
            batch_ = std::move(bigger);
            batchCapacity_ = frame;
        }
    }
}

void BPFEventReceiver::ReceiveRecord(const char* record, std::size_t size)
{
    // A record too short to hold a kind keeps BADTRACE and ends up in DiscardEvent.
    uint32_t tracer = BADTRACE;
    if (size >= sizeof(tracer)) {
        memcpy(&tracer, record, sizeof(tracer));
    }
    switch (tracer) {
        case FSTRACE:
            ReceiveFSTraceEvent(record, size);
            break;
        case PFTRACE:
            ReceivePFTraceEvent(record, size);
            break;
        case BIOTRACE:
            ReceiveBIOTraceEvent(record, size);
            break;
        case STRTRACE:
            ReceiveSTRTraceEvent(record, size);
            break;
        case DLOPEN_TRACE:
            ReceiveDlopenTraceEvent(record, size);
            break;
        default:
            DiscardEvent(record, size);
            break;
    }
}

void BPFEventReceiver::DoWork()
{
    bool hasData = false;
    for (int i = 0; i < SPIN_COUNT; ++i) {
        // A relaxed load is enough, as this only decides whether to sleep; TakeBatch reads the
        // counter again before it relies on it.
        if (buffered_.load(std::memory_order_relaxed) != 0) {
            hasData = true;
            break;
        }
        SpinPause();
    }
    if (!hasData) {
        std::unique_lock<std::mutex> lk(mutex_);
        sleeping_.store(true);
        // The condition is tested before the first sleep too, so a record or a stop that arrived
        // after the spin is noticed at once. The wait releases mutex_, which lets NotifyOne and
        // Stop get in.
        cond_.wait(lk, [this] { return stop_.load() || buffered_.load() != 0; });
        sleeping_.store(false);
    }
    // Each batch has to be processed before the next is taken, since that is what frees room in
    // it.
    while (TakeBatch()) {
        ReceiveBatch();
    }
    // Synced once after the ring has been drained, not once per record.
    if (auto file = dataFile_.lock()) {
        file->Sync();
    }
}

template <typename Event>
void BPFEventReceiver::WriteEvent(const char* kind, const Event& e, uint32_t size,
                                  int (BPFEventReceiver::*encode)(const Event*, void*, uint32_t))
{
    // The locked pointer keeps the file alive from Reserve to Submit, even if its owner lets go of
    // it in between.
    auto file = dataFile_.lock();
    if (file == nullptr) {
        VVLOGE("failed to receive %s event: vuebpf data file closed", kind);
        return;
    }
    void* slot = file->Reserve(size);
    if (slot == nullptr) {
        VVLOGE("failed to reserve space for %s event tlv item", kind);
        return;
    }
    if ((this->*encode)(&e, slot, size) != 0) {
        VVLOGE("failed to encode %s event", kind);
        // A reserved slot must be either submitted or discarded, so a failed encoding gives it
        // back here and no half-filled item is submitted.
        file->Discard(slot);
        return;
    }
    file->Submit(slot);
}

void BPFEventReceiver::ReceiveFSTraceEvent(const char* record, std::size_t size)
{
    // Records without a stack end where the stack would begin; the encoder
    // reads nips addresses, which must all be there.
    constexpr std::size_t fixed = offsetof(fstrace_cmplt_event_t, ips);
    uint32_t nips = 0;
    if (size >= fixed) {
        // nips is copied out by its offset, because the record may be too short to be viewed as
        // the whole structure.
        memcpy(&nips, record + offsetof(fstrace_cmplt_event_t, nips), sizeof(nips));
    }
    // The first test has to come first, or size - fixed would wrap around. With 16 bytes of stack,
    // a claim of 3 addresses is refused.
    if (size < fixed || nips > (size - fixed) / sizeof(__u64)) {
        VVLOGE("imcomplete fstrace event data receiveed");
        return;
    }
    // The record may be shorter than this type, so only the fields before ips and the first nips
    // addresses may be read through e.
    const auto& e = *reinterpret_cast<const fstrace_cmplt_event_t*>(record);
    WriteEventMaps(e.tgid);
    WriteEvent("fstrace", e, GetFSTraceTLVItemSize(e), &BPFEventReceiver::EncodeFSTraceEvent);
}

void BPFEventReceiver::ReceivePFTraceEvent(const char* record, std::size_t size)
{
    pftrace_cmplt_event_t shortCopy;
    // Unlike fstrace, a short record is not refused; its missing fields read as zero. The copy is
    // a full structure, so the encoder stays within it for any count it accepts.
    const auto& e = RecordAt(record, size, shortCopy);
    WriteEventMaps(e.tgid);
    WriteEvent("pftrace", e, GetPFTraceTLVItemSize(e), &BPFEventReceiver::EncodePFTraceEvent);
}

void BPFEventReceiver::ReceiveBIOTraceEvent(const char* record, std::size_t size)
{
    biotrace_cmplt_event_t shortCopy;
    const auto& e = RecordAt(record, size, shortCopy);
    WriteEvent("biotrace", e, GetBIOTraceTLVItemSize(e), &BPFEventReceiver::EncodeBIOTraceEvent);
}

void BPFEventReceiver::ReceiveSTRTraceEvent(const char* record, std::size_t size)
{
    strtrace_cmplt_event_t shortCopy;
    const auto& e = RecordAt(record, size, shortCopy);
    if (e.len == 0) {
        return;
    }
    WriteEvent("strtrace", e, GetSTRTraceTLVItemSize(e), &BPFEventReceiver::EncodeSTRTraceEvent);
}

void BPFEventReceiver::ReceiveDlopenTraceEvent(const char* record, std::size_t size)
{
    dlopen_trace_start_event_t shortCopy;
    const auto& e = RecordAt(record, size, shortCopy);
    // Writes no item. It makes the receiver forget that the maps of this process were written, so
    // its next fstrace or pftrace event writes them afresh, with whatever has been loaded since.
    mapsInfo_.RemovePid(static_cast<int>(e.tgid));
}

void BPFEventReceiver::DiscardEvent(const char* record, std::size_t size)
{
    uint32_t tracer = 0;
    if (size >= sizeof(tracer)) {
        memcpy(&tracer, record, sizeof(tracer));
    }
    VVLOGE("unkown tracer type = %u, event data will be discarded", tracer);
}

uint32_t BPFEventReceiver::GetFSTraceTLVItemSize(const fstrace_cmplt_event_t& e)
{
    return ItemSizeWithIps(sizeof(FixedFSTraceTLVItem), e.nips);
}

uint32_t BPFEventReceiver::GetPFTraceTLVItemSize(const pftrace_cmplt_event_t& e)
{
    return ItemSizeWithIps(sizeof(FixedPFTraceTLVItem), e.nips);
}

uint32_t BPFEventReceiver::GetBIOTraceTLVItemSize(const biotrace_cmplt_event_t& e)
{
    return ItemSizeWithIps(sizeof(FixedBIOTraceTLVItem), e.nips);
}

uint32_t BPFEventReceiver::GetSTRTraceTLVItemSize(const strtrace_cmplt_event_t& e)
{
    // Longer lengths never come from the kernel side; they are sized as one
    // byte too long, not as what they claim.
    uint32_t len = e.len > MAX_STR_LEN_SIZED ? MAX_STR_LEN_SIZED : e.len;
    uint32_t size = sizeof(FixedSTRTraceTLVItem) + len;
    // Rounds up to a multiple of 8 that is always larger than size: 50 becomes 56, and 48 becomes
    // 56 too. The spare byte leaves room for the terminating zero of the name.
    return (size / 8 + 1) * 8;
}

int BPFEventReceiver::ConvertFSTraceArgsToArray(uint64_t* args, const fstrace_start_event_t* start)
{
    if (start->type >= CONVERTER_COUNT || g_argsConverterTable[start->type] == nullptr) {
        VVLOGE("invalid converter for type = %u", start->type);
        return -1;
    }
    return g_argsConverterTable[start->type](args, start);
}

int BPFEventReceiver::EncodeFSTraceEvent(const fstrace_cmplt_event_t* cmplt_event, void* slot, uint32_t size)
{
    auto* item = StartItem<FixedFSTraceTLVItem>(slot, size, FSTRACE);
    if (item == nullptr) {
        return -1;
    }
    // The kernel's tgid identifies the process and its pid the thread, hence the crossed names
    // here and in the other encoders.
    item->pid_ = cmplt_event->tgid;
    item->tid_ = cmplt_event->pid;
    CHECK_TRUE(strncpy_s(item->tracerName_, MAX_TRACER_NAME_LEN, gTracerTable[FSTRACE].c_str(),
                         gTracerTable[FSTRACE].size()) == EOK,
               -1, "failed to copy fstrace tracer name");
    item->stime_ = cmplt_event->start_event.stime;
    item->ctime_ = cmplt_event->ctime;
    item->retval_ = cmplt_event->retval;
    // Tested before the count is narrowed to 16 bits, where 65537 would turn into 1. A failed
    // check yields -1, and WriteEvent then discards the slot.
    CHECK_TRUE(cmplt_event->nips <= MAX_STACK_DEPTH, -1, "fstrace nips %u exceeds %d", cmplt_event->nips,
               MAX_STACK_DEPTH);
    item->nips_ = static_cast<uint16_t>(cmplt_event->nips);
    // Must precede both the narrowing and the table lookup, since the type comes straight from the
    // record.
    CHECK_TRUE(cmplt_event->start_event.type < gFSTraceTypeTable.size(), -1, "fstrace type %u out of range",
               cmplt_event->start_event.type);
    item->type_ = static_cast<uint16_t>(cmplt_event->start_event.type);
    CHECK_TRUE(strncpy_s(item->typeName_, MAX_TYPE_NAME_LEN, gFSTraceTypeTable[item->type_].c_str(),
                         gFSTraceTypeTable[item->type_].size()) == EOK,
               -1, "failed to copy fstrace type name");
    uint64_t args[4] = {0};
    CHECK_TRUE(ConvertFSTraceArgsToArray(args, &cmplt_event->start_event) == 0, -1,
               "failed to convert fstrace event args");
    memcpy(item->args_, args, sizeof(args));
    memcpy(item->comm_, cmplt_event->comm, MAX_COMM_LEN);
    return CopyIps(slot, size, sizeof(*item), cmplt_event->ips, item->nips_);
}

int BPFEventReceiver::EncodePFTraceEvent(const pftrace_cmplt_event_t* cmplt_event, void* slot, uint32_t size)
{
    auto* item = StartItem<FixedPFTraceTLVItem>(slot, size, PFTRACE);
    if (item == nullptr) {
        return -1;
    }
    item->pid_ = cmplt_event->tgid;
    item->tid_ = cmplt_event->pid;
    CHECK_TRUE(strncpy_s(item->tracerName_, MAX_TRACER_NAME_LEN, gTracerTable[PFTRACE].c_str(),
                         gTracerTable[PFTRACE].size()) == EOK,
               -1, "failed to copy pftrace tracer name");
    item->stime_ = cmplt_event->start_event.stime;
    item->ctime_ = cmplt_event->ctime;
    CHECK_TRUE(cmplt_event->start_event.type < gPFTraceTypeTable.size(), -1, "pftrace type %u out of range",
               cmplt_event->start_event.type);
    item->type_ = static_cast<uint16_t>(cmplt_event->start_event.type);
    CHECK_TRUE(strncpy_s(item->typeName_, MAX_TYPE_NAME_LEN, gPFTraceTypeTable[item->type_].c_str(),
                         gPFTraceTypeTable[item->type_].size()) == EOK,
               -1, "failed to copy pftrace type name");
    item->addr_ = cmplt_event->start_event.addr;
    item->size_ = cmplt_event->size;
    CHECK_TRUE(cmplt_event->nips <= MAX_STACK_DEPTH, -1, "pftrace nips %u exceeds %d", cmplt_event->nips,
               MAX_STACK_DEPTH);
    item->nips_ = static_cast<uint16_t>(cmplt_event->nips);
    memcpy(item->comm_, cmplt_event->comm, MAX_COMM_LEN);
    return CopyIps(slot, size, sizeof(*item), cmplt_event->ips, item->nips_);
}

int BPFEventReceiver::EncodeBIOTraceEvent(const biotrace_cmplt_event_t* cmplt_event, void* slot, uint32_t size)
{
    auto* item = StartItem<FixedBIOTraceTLVItem>(slot, size, BIOTRACE);
    if (item == nullptr) {
        return -1;
    }
    memcpy(item->comm_, cmplt_event->start_event.comm, MAX_COMM_LEN);
    item->pid_ = cmplt_event->start_event.tgid;
    item->tid_ = cmplt_event->start_event.pid;
    item->stime_ = cmplt_event->start_event.stime;
    item->ctime_ = cmplt_event->ctime;
    item->prio_ = cmplt_event->prio;
    item->size_ = cmplt_event->start_event.size;
    item->blkcnt_ = cmplt_event->blkcnt;
    CHECK_TRUE(cmplt_event->nips <= MAX_STACK_DEPTH, -1, "biotrace nips %u exceeds %d", cmplt_event->nips,
               MAX_STACK_DEPTH);
    item->nips_ = cmplt_event->nips;
    CHECK_TRUE(cmplt_event->start_event.type < gBIOTraceTypeTable.size(), -1, "biotrace type %u out of range",
               cmplt_event->start_event.type);
    item->type_ = cmplt_event->start_event.type;
    CHECK_TRUE(strncpy_s(item->typeName_, MAX_TYPE_NAME_LEN, gBIOTraceTypeTable[item->type_].c_str(),
                         gBIOTraceTypeTable[item->type_].size()) == EOK,
               -1, "failed to copy BIOstrace type name");
    return CopyIps(slot, size, sizeof(*item), cmplt_event->ips, item->nips_);
}

void BPFEventReceiver::ReverseStr(char* left, char* right)
{
    // Both ends are inclusive. A range of one character, or one whose right end lies before its
    // left, is left alone.
    while (left < right) {
        char tmp = *left;
        *left++ = *right;
        *right-- = tmp;
    }
}

int BPFEventReceiver::EncodeSTRTraceEvent(const strtrace_cmplt_event_t* cmplt_event, void* slot, uint32_t size)
{
    auto* item = StartItem<FixedSTRTraceTLVItem>(slot, size, STRTRACE);
    if (item == nullptr) {
        return -1;
    }
    item->pid_ = cmplt_event->tgid;
    item->tid_ = cmplt_event->pid;
    item->stime_ = cmplt_event->start_event.stime;
    item->stracer_ = cmplt_event->start_event.stracer;
    item->type_ = cmplt_event->start_event.type;
    item->strLen_ = cmplt_event->len;
    // A length out of range does not fail the event: the item is submitted with its fixed fields,
    // and no text is copied.
    if (item->strLen_ == 0 || item->strLen_ > MAX_FILENAME_LEN) {
        return 0;
    }
    char* filename = static_cast<char*>(slot) + sizeof(*item);
    std::size_t room = size - sizeof(*item);
    CHECK_TRUE(strncpy_s(filename, room, cmplt_event->filename, item->strLen_) == EOK, -1,
               "failed to copy cmplt_event file name");
    bool rebuild = item->stracer_ == BIOTRACE || (item->stracer_ == FSTRACE && item->type_ == SYS_CLOSE);
    // strLen_ includes the terminating zero, so the last character is at strLen_ - 2; a length of
    // 1 would point before the start of the name.
    if (rebuild && item->strLen_ > 1) {
        // Components arrive from the file upwards ("x.txt/tmp/data/").
        ReverseStr(filename, filename + item->strLen_ - 2);
        // The reversal above turned the example into "/atad/pmt/txt.x". Reversing each component
        // in place now gives "/data/tmp/x.txt".
        char* start = filename;
        char* end = filename + strnlen(filename, room);
        for (char* p = filename; p <= end; ++p) {
            // The end of the text counts as a separator, otherwise the last component, the file
            // name itself, would stay reversed.
            if (p == end || *p == '/') {
                if (p > start) {
                    ReverseStr(start, p - 1);
                }
                start = p + 1;
            }
        }
    }
    return 0;
}

void BPFEventReceiver::WriteEventMaps(uint32_t pid)
{
    if (mapsInfo_.IsCached(static_cast<int>(pid))) {
        return;
    }
    // Checked before the maps are fetched, to spare that work when nothing can be written; the
    // process stays uncached.
    if (dataFile_.expired()) {
        return;
    }
    std::vector<MapsInfo::MapsItem> maps;
    mapsInfo_.GetMaps(static_cast<int>(pid), maps);
    for (const auto& item : maps) {
        auto file = dataFile_.lock();
        if (file == nullptr) {
            return;
        }
        // The extra byte is for the terminating zero, which fileNameLen_ counts as well.
        uint64_t size = sizeof(FixedMapTLVItem) + item.fileName_.size() + 1;
        char* slot = static_cast<char*>(file->Reserve(size));
        if (slot == nullptr) {
            VVLOGE("failed to reserve space for maps tlv item of %s", item.fileName_.c_str());
            continue;
        }
        auto* rec = reinterpret_cast<FixedMapTLVItem*>(slot);
        rec->tracer_ = MAPSTRACE;
        rec->len_ = static_cast<uint32_t>(size - sizeof(TLVItemHeader));
        rec->start_ = item.start_;
        rec->end_ = item.end_;
        rec->offset_ = item.offset_;
        rec->pid_ = item.pid_;
        rec->fileNameLen_ = static_cast<uint32_t>(item.fileName_.size() + 1);
        (void)strncpy_s(slot + sizeof(FixedMapTLVItem), item.fileName_.size() + 1, item.fileName_.c_str(),
                        item.fileName_.size());
        // Submitted before WriteSymbolInfo reserves its own slot, so the two reservations do not
        // overlap.
        file->Submit(slot);
        WriteSymbolInfo(item.fileName_);
    }
    // Reached even if the list was empty or a reservation failed, so the maps are not fetched
    // again for every event. Only a closed file returns earlier and leaves the process uncached.
    mapsInfo_.CachePid(static_cast<int>(pid));
}

void BPFEventReceiver::WriteSymbolInfo(const std::string& path)
{
    if (elfSymbolInfo_.IsCached(path)) {
        return;
    }
    auto file = dataFile_.lock();
    if (file == nullptr) {
        return;
    }
    ElfSymbolInfo::ElfSymbolTable table;
    if (!elfSymbolInfo_.GetSymbolTable(path, table)) {
        // A file without a usable symbol table is remembered too, or it would be opened again for
        // every process that maps it.
        elfSymbolInfo_.CacheFileName(path);
        return;
    }
    // The fixed part is followed by the string table, the symbol table and the path, in that
    // order; a reader finds each by adding up the lengths before it.
    uint64_t size = sizeof(FixedSymbolTLVItem) + table.strTable_.size() + table.symTable_.size() + path.size() + 1;
    char* slot = static_cast<char*>(file->Reserve(size));
    if (slot == nullptr) {
        VVLOGE("file reserve failed");
        return;
    }
    auto* rec = reinterpret_cast<FixedSymbolTLVItem*>(slot);
    rec->tracer_ = SYMBOLTRACE;
    rec->len_ = static_cast<uint32_t>(size - sizeof(TLVItemHeader));
    rec->textVaddr_ = table.textVaddr_;
    rec->textOffset_ = table.textOffset_;
    rec->strTabLen_ = static_cast<uint32_t>(table.strTable_.size());
    rec->symTabLen_ = static_cast<uint32_t>(table.symTable_.size());
    rec->fileNameLen_ = static_cast<uint32_t>(path.size() + 1);
    rec->symEntLen_ = table.symEntLen_;
    char* p = slot + sizeof(FixedSymbolTLVItem);
    std::size_t room = size - sizeof(FixedSymbolTLVItem);
    if (memcpy_s(p, room, table.strTable_.data(), table.strTable_.size()) != EOK ||
        memcpy_s(p + table.strTable_.size(), room - table.strTable_.size(), table.symTable_.data(),
                 table.symTable_.size()) != EOK ||
        memcpy_s(p + table.strTable_.size() + table.symTable_.size(),
                 room - table.strTable_.size() - table.symTable_.size(), path.data(), path.size()) != EOK) {
        VVLOGE("memcpy_s failed");
        return;
    }
    file->Submit(slot);
    // Cached only after the submit, so a path whose reservation failed is tried again the next
    // time it turns up in a process's maps.
    elfSymbolInfo_.CacheFileName(path);
}
