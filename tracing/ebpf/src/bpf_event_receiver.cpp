#include "bpf_event_receiver.h"

#include <cstring>
#include <new>

#include "bounds_checked.h"
#include "vvlog.h"

using namespace MIVO::Developtools::Vuebpf;

namespace {
constexpr uint32_t FRAME_HEADER = sizeof(uint32_t);
constexpr uint32_t MAX_STR_LEN_SIZED = MAX_FILENAME_LEN + 1;

using ArgsConverter = int (*)(uint64_t*, const fstrace_start_event_t*);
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
    return SetArgs(args, static_cast<uint64_t>(a.dfd), a.filename, a.how, NO_ARG);
}

int ReadArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
    const auto& a = start->args.read_args;
    return SetArgs(args, a.fd, a.buf, a.count, NO_ARG);
}

int WriteArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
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
    return SetArgs(args, a.fd, a.vec, a.vlen, static_cast<uint64_t>(a.pos));
}

int PwritevArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
    return PreadvArgsConverter(args, start);
}

int CloseArgsConverter(uint64_t* args, const fstrace_start_event_t* start)
{
    const auto& a = start->args.close_args;
    return SetArgs(args, a.files, a.fd, NO_ARG, NO_ARG);
}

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
    item->len_ = size - sizeof(TLVItemHeader);
    return item;
}

// Copies the first nips stack addresses behind the fixed part of the item.
int CopyIps(void* slot, uint32_t size, std::size_t fixedSize, const __u64* ips, uint32_t nips)
{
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
    return 0;
}

BPFEventReceiver::~BPFEventReceiver()
{
    Stop();
}

int BPFEventReceiver::Start()
{
    if (!workThread_.joinable()) {
        workThread_ = std::thread([this] { WorkLoop(); });
    }
    return 0;
}

void BPFEventReceiver::NotifyOne()
{
    std::lock_guard<std::mutex> lk(mutex_);
    cond_.notify_one();
}

void BPFEventReceiver::Stop()
{
    if (Running()) {
        std::lock_guard<std::mutex> lk(mutex_);
        stop_ = true;
        cond_.notify_one();
    }
    if (workThread_.joinable()) {
        workThread_.join();
    }
    if (lost_.load() != 0) {
        VVLOGW("%llu records lost at the receiver's buffer limit", static_cast<unsigned long long>(lost_.load()));
    }
}

int BPFEventReceiver::Put(void* data, std::size_t size)
{
    if (data == nullptr || size == 0 || size > UINT32_MAX - FRAME_HEADER) {
        VVLOGF("invalid arguments: this should never happen");
        return -1;
    }
    if (buf_ == nullptr) {
        VVLOGF("receiver has no buffer: this should never happen");
        return -1;
    }
    // Each record is framed with its length, so mixed sizes and unknown
    // types are skipped exactly.
    char local[1024];
    std::vector<char> big;
    char* frame = local;
    if (size + FRAME_HEADER > sizeof(local)) {
        big.resize(size + FRAME_HEADER);
        frame = big.data();
    }
    uint32_t len = static_cast<uint32_t>(size);
    memcpy(frame, &len, FRAME_HEADER);
    memcpy(frame + FRAME_HEADER, data, size);
    int ret = buf_->Put(frame, size + FRAME_HEADER);
    if (ret < 0) {
        lost_++;
        return -1;
    }
    NotifyOne();
    return static_cast<int>(size);
}

void BPFEventReceiver::WorkLoop()
{
    while (!stop_) {
        DoWork();
    }
    // Whatever arrived before the stop is still written.
    DoWork();
}

bool BPFEventReceiver::TakeRecord(std::vector<char>& record)
{
    uint32_t len = 0;
    if (buf_->Peek(&len) != 0) {
        return false;
    }
    record.assign(static_cast<std::size_t>(len) + FRAME_HEADER, 0);
    if (buf_->Get(record.data(), record.size()) != record.size()) {
        return false;
    }
    record.erase(record.begin(), record.begin() + FRAME_HEADER);
    return true;
}

void BPFEventReceiver::DoWork()
{
    bool hasData = false;
    for (int i = 0; i < SPIN_COUNT; ++i) {
        if (buf_->GetDataSize() != 0) {
            hasData = true;
            break;
        }
    }
    if (!hasData) {
        std::unique_lock<std::mutex> lk(mutex_);
        cond_.wait(lk, [this] { return stop_.load() || buf_->GetDataSize() != 0; });
    }
    std::vector<char> record;
    while (buf_->GetDataSize() != 0) {
        if (!TakeRecord(record)) {
            VVLOGE("failed to peek the tracer type");
            break;
        }
        uint32_t tracer = BADTRACE;
        if (record.size() >= sizeof(tracer)) {
            memcpy(&tracer, record.data(), sizeof(tracer));
        }
        switch (tracer) {
            case FSTRACE:
                ReceiveFSTraceEvent(record);
                break;
            case PFTRACE:
                ReceivePFTraceEvent(record);
                break;
            case BIOTRACE:
                ReceiveBIOTraceEvent(record);
                break;
            case STRTRACE:
                ReceiveSTRTraceEvent(record);
                break;
            case DLOPEN_TRACE:
                ReceiveDlopenTraceEvent(record);
                break;
            default:
                DiscardEvent(record);
                break;
        }
    }
    if (auto file = dataFile_.lock()) {
        file->Sync();
    }
}

template <typename T>
static void CopyRecord(const std::vector<char>& record, T& out)
{
    memset(&out, 0, sizeof(out));
    std::size_t n = record.size() < sizeof(out) ? record.size() : sizeof(out);
    memcpy(&out, record.data(), n);
}

template <typename Event>
void BPFEventReceiver::WriteEvent(const char* kind, const Event& e, uint32_t size,
                                  int (BPFEventReceiver::*encode)(const Event*, void*, uint32_t))
{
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
        file->Discard(slot);
        return;
    }
    file->Submit(slot);
}

void BPFEventReceiver::ReceiveFSTraceEvent(const std::vector<char>& record)
{
    if (record.size() < sizeof(fstrace_cmplt_event_t)) {
        VVLOGE("imcomplete fstrace event data receiveed");
        return;
    }
    fstrace_cmplt_event_t e;
    CopyRecord(record, e);
    WriteEventMaps(e.tgid);
    WriteEvent("fstrace", e, GetFSTraceTLVItemSize(e), &BPFEventReceiver::EncodeFSTraceEvent);
}

void BPFEventReceiver::ReceivePFTraceEvent(const std::vector<char>& record)
{
    pftrace_cmplt_event_t e;
    CopyRecord(record, e);
    WriteEventMaps(e.tgid);
    WriteEvent("pftrace", e, GetPFTraceTLVItemSize(e), &BPFEventReceiver::EncodePFTraceEvent);
}

void BPFEventReceiver::ReceiveBIOTraceEvent(const std::vector<char>& record)
{
    biotrace_cmplt_event_t e;
    CopyRecord(record, e);
    WriteEvent("biotrace", e, GetBIOTraceTLVItemSize(e), &BPFEventReceiver::EncodeBIOTraceEvent);
}

void BPFEventReceiver::ReceiveSTRTraceEvent(const std::vector<char>& record)
{
    strtrace_cmplt_event_t e;
    CopyRecord(record, e);
    if (e.len == 0) {
        return;
    }
    WriteEvent("strtrace", e, GetSTRTraceTLVItemSize(e), &BPFEventReceiver::EncodeSTRTraceEvent);
}

void BPFEventReceiver::ReceiveDlopenTraceEvent(const std::vector<char>& record)
{
    dlopen_trace_start_event_t e;
    CopyRecord(record, e);
    mapsInfo_.RemovePid(static_cast<int>(e.tgid));
}

void BPFEventReceiver::DiscardEvent(const std::vector<char>& record)
{
    uint32_t tracer = 0;
    if (record.size() >= sizeof(tracer)) {
        memcpy(&tracer, record.data(), sizeof(tracer));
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
    item->pid_ = cmplt_event->tgid;
    item->tid_ = cmplt_event->pid;
    CHECK_TRUE(strncpy_s(item->tracerName_, MAX_TRACER_NAME_LEN, gTracerTable[FSTRACE].c_str(),
                         gTracerTable[FSTRACE].size()) == EOK,
               -1, "failed to copy fstrace tracer name");
    item->stime_ = cmplt_event->start_event.stime;
    item->ctime_ = cmplt_event->ctime;
    item->retval_ = cmplt_event->retval;
    CHECK_TRUE(cmplt_event->nips <= MAX_STACK_DEPTH, -1, "fstrace nips %u exceeds %d", cmplt_event->nips,
               MAX_STACK_DEPTH);
    item->nips_ = static_cast<uint16_t>(cmplt_event->nips);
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
    if (item->strLen_ == 0 || item->strLen_ > MAX_FILENAME_LEN) {
        return 0;
    }
    char* filename = static_cast<char*>(slot) + sizeof(*item);
    std::size_t room = size - sizeof(*item);
    CHECK_TRUE(strncpy_s(filename, room, cmplt_event->filename, item->strLen_) == EOK, -1,
               "failed to copy cmplt_event file name");
    bool rebuild = item->stracer_ == BIOTRACE || (item->stracer_ == FSTRACE && item->type_ == SYS_CLOSE);
    if (rebuild && item->strLen_ > 1) {
        // Components arrive from the file upwards ("x.txt/tmp/data/").
        ReverseStr(filename, filename + item->strLen_ - 2);
        char* start = filename;
        char* end = filename + strnlen(filename, room);
        for (char* p = filename; p <= end; ++p) {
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
        file->Submit(slot);
        WriteSymbolInfo(item.fileName_);
    }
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
        elfSymbolInfo_.CacheFileName(path);
        return;
    }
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
    elfSymbolInfo_.CacheFileName(path);
}
