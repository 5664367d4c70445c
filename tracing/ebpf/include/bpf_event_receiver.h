// Takes the BPF records from the controller's poll loop into a private ring
// and encodes them, with the maps and symbol tables of the traced processes,
// into the data file on its own worker thread.
#ifndef VUEBPF_BPF_EVENT_RECEIVER_H
#define VUEBPF_BPF_EVENT_RECEIVER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ring_buffer.h"
#include "symbol_info.h"
#include "vuebpf_data_file.h"
#include "vuebpf_types.h"

class BPFEventReceiver {
public:
    static constexpr std::size_t BUF_SIZE = 1048576;
    // Ceiling of the receiver's ring; records beyond it are counted as lost.
    static constexpr std::size_t MAX_BUF_SIZE = std::size_t(256) << 20;
    static constexpr int SPIN_COUNT = 1000;
    // Bytes the worker takes from the ring with one lock.
    static constexpr std::size_t BATCH_SIZE = std::size_t(256) << 10;

    static std::shared_ptr<BPFEventReceiver> MakeShared(std::weak_ptr<VuebpfDataFile> file);
    ~BPFEventReceiver();
    BPFEventReceiver(const BPFEventReceiver&) = delete;
    BPFEventReceiver& operator=(const BPFEventReceiver&) = delete;

    int Start();
    // Returns once the worker has written everything buffered and ended.
    void Stop();
    bool Running() const { return !stop_.load(); }
    // Buffers one whole record; returns size, or a negative value (lost).
    int Put(void* data, std::size_t size);
    void NotifyOne();
    uint64_t LostRecords() const { return lost_.load(); }

    // Encoders, public for the writer's tests and fuzzers.
    static uint32_t GetFSTraceTLVItemSize(const fstrace_cmplt_event_t& e);
    static uint32_t GetPFTraceTLVItemSize(const pftrace_cmplt_event_t& e);
    static uint32_t GetBIOTraceTLVItemSize(const biotrace_cmplt_event_t& e);
    static uint32_t GetSTRTraceTLVItemSize(const strtrace_cmplt_event_t& e);
    int EncodeFSTraceEvent(const fstrace_cmplt_event_t* cmplt_event, void* slot, uint32_t size);
    int EncodePFTraceEvent(const pftrace_cmplt_event_t* cmplt_event, void* slot, uint32_t size);
    int EncodeBIOTraceEvent(const biotrace_cmplt_event_t* cmplt_event, void* slot, uint32_t size);
    int EncodeSTRTraceEvent(const strtrace_cmplt_event_t* cmplt_event, void* slot, uint32_t size);
    static int ConvertFSTraceArgsToArray(uint64_t* args, const fstrace_start_event_t* start);
    static void ReverseStr(char* left, char* right);
    void WriteEventMaps(uint32_t pid);
    void WriteSymbolInfo(const std::string& path);

    const std::vector<std::string> gTracerTable {"maptrace", "symtrace", "fstrace", "pftrace", "biotrace", "strtrace"};
    const std::vector<std::string> gFSTraceTypeTable {"",      "openat2", "read",   "write",   "pread64", "pwrite64",
                                                      "readv", "writev",  "preadv", "pwritev", "close"};
    const std::vector<std::string> gPFTraceTypeTable {"",
                                                      "FILE_BACKED_IN",
                                                      "PAGE_CACHE_HIT",
                                                      "SWAP_FROM_ZRAM",
                                                      "SWAP_FROM_DISK",
                                                      "ZERO_FILL_PAGE",
                                                      "FAKE_ZERO_PAGE",
                                                      "COPY_ON_WRITE",
                                                      "MAX_EVENT_TYPE"};
    const std::vector<std::string> gBIOTraceTypeTable {"",           "DATA_READ", "DATA_WRITE", "METADATA_READ",
                                                       "METADATA_WRITE", "PAGE_IN",   "PAGE_OUT"};

private:
    explicit BPFEventReceiver(std::weak_ptr<VuebpfDataFile> file) : dataFile_(std::move(file)) {}
    int InitBuffer();
    void WorkLoop();
    void DoWork();
    // Takes up to a batch of framed records from the ring behind a partial
    // frame kept from the last take; false when nothing could be taken.
    bool TakeBatch();
    // Hands each whole frame of the batch on and keeps a trailing part.
    void ReceiveBatch();
    void ReceiveRecord(const char* record, std::size_t size);
    void ReceiveFSTraceEvent(const char* record, std::size_t size);
    void ReceivePFTraceEvent(const char* record, std::size_t size);
    void ReceiveBIOTraceEvent(const char* record, std::size_t size);
    void ReceiveSTRTraceEvent(const char* record, std::size_t size);
    void ReceiveDlopenTraceEvent(const char* record, std::size_t size);
    void DiscardEvent(const char* record, std::size_t size);
    // Reserves a slot of size bytes, encodes e into it and submits it; kind
    // names the record in the log lines.
    template <typename Event>
    void WriteEvent(const char* kind, const Event& e, uint32_t size,
                    int (BPFEventReceiver::*encode)(const Event*, void*, uint32_t));

    std::atomic<bool> stop_ {false};
    // Set by the worker, under mutex_, while it waits on cond_: Put signals
    // only then, instead of taking mutex_ for every record.
    std::atomic<bool> sleeping_ {false};
    // Bytes put and not yet taken by the worker; lets the worker look for
    // records without the ring's lock.
    std::atomic<std::size_t> buffered_ {0};
    std::mutex mutex_;
    std::condition_variable cond_;
    std::thread workThread_;
    std::unique_ptr<RingBuffer> buf_;
    // The worker's batch: frames start at multiples of 8, so records are
    // read in place. batchHeld_ bytes at its front are a partial frame.
    std::unique_ptr<unsigned char[]> batch_;
    std::size_t batchCapacity_ {0};
    std::size_t batchHeld_ {0};
    std::weak_ptr<VuebpfDataFile> dataFile_;
    MIVO::Developtools::Vuebpf::MapsInfo mapsInfo_;
    MIVO::Developtools::Vuebpf::ElfSymbolInfo elfSymbolInfo_;
    std::atomic<uint64_t> lost_ {0};
};

#endif  // VUEBPF_BPF_EVENT_RECEIVER_H
