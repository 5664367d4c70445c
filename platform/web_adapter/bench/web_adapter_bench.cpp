// web_adapter_bench: each adapter path against the bare library call it
// stands on, run in the same binary; the printed ratio is the adapter's
// throughput over the peer's (1.0 = as fast).
#include <minizip/zip.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mivo_adapter_helper.h"
#include "mivo_bench/run_collector.h"

namespace {

using namespace MIVO::Pexa;

// These paths are filled in by Prepare before anything else runs; the two files lie under g_root,
// which main removes at the end.
std::string g_root;
std::string g_package;
std::string g_extracted;
// 1048576 bytes: the payload of both files, and what one iteration of either read benchmark counts
// as processed.
constexpr size_t ENTRY_SIZE = 1 << 20;

// Writes the same random bytes twice, as an entry of a zip package and as a plain file, so that
// both read benchmarks deliver equal contents. The keystore directory is set here too, before
// main's later steps ask for an adapter.
void Prepare()
{
    char pattern[] = "/tmp/web_adapter_bench.XXXXXX";
    g_root = mkdtemp(pattern);
    setenv("MIVO_WEB_KEYSTORE_DIR", (g_root + "/keystore").c_str(), 1);
    std::string data(ENTRY_SIZE, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(&data[0]), static_cast<int>(data.size()));
    g_package = g_root + "/entry.hap";
    zipFile zip = zipOpen64(g_package.c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info {};
    // The zeros after the null comment are method and level: method 0 stores the entry
    // uncompressed, so reading it involves no inflating.
    zipOpenNewFileInZip64(zip, "resources/rawfile/data.bin", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
    zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(zip);
    // Closing writes the zip's central directory, without which readers cannot find the entry.
    zipClose(zip, nullptr);
    g_extracted = g_root + "/data.bin";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before any benchmark opens it.
    std::ofstream(g_extracted, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// One iteration seals a text and opens it again under the same alias. BM_RawEvpGcm is its peer and
// runs at the same sizes.
void BM_KeystoreSealOpen(benchmark::State& state)
{
    KeystoreAdapter* keystore = MivoAdapterHelper::GetInstance()->GetKeystoreAdapterInstance();
    std::string plain(static_cast<size_t>(state.range(0)), 'k');
    for (auto _ : state) {
        std::string sealed = keystore->EncryptWithAlias("bench_alias", plain);
        std::string opened = keystore->DecryptWithAlias("bench_alias", sealed);
        benchmark::DoNotOptimize(opened.data());
    }
    // The factor 2 counts the text once for sealing and once for opening: at size 256, an
    // iteration counts as 512 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}

// The same round trip directly on OpenSSL. The sealed string holds a 12-byte nonce, the ciphertext
// and a 16-byte tag: 256 bytes of text make 284, with the tag starting at offset 268.
void BM_RawEvpGcm(benchmark::State& state)
{
    unsigned char key[32];
    RAND_bytes(key, sizeof(key));
    std::string plain(static_cast<size_t>(state.range(0)), 'k');
    for (auto _ : state) {
        std::string sealed(12 + plain.size() + 16, '\0');
        auto* out = reinterpret_cast<unsigned char*>(&sealed[0]);
        // GCM must not use a nonce twice under one key, so each iteration draws a new one, and its
        // cost is part of the measurement.
        RAND_bytes(out, 12);
        int len = 0;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        // The nonce length needs no setting, as 12 bytes is the default for GCM.
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, out);
        EVP_EncryptUpdate(ctx, out + 12, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size()));
        EVP_EncryptFinal_ex(ctx, out + 12 + len, &len);
        // The tag exists only after EncryptFinal, so this call cannot move up.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out + 12 + plain.size());
        EVP_CIPHER_CTX_free(ctx);
        std::string opened(plain.size(), '\0');
        ctx = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, out);
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(&opened[0]), &len, out + 12,
                          static_cast<int>(plain.size()));
        unsigned char tag[16];
        std::memcpy(tag, out + 12 + plain.size(), 16);
        // DecryptFinal compares against this tag, so it has to be set before that call.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag);
        int ok = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(&opened[0]) + len, &len);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}

// The resource adapter is obtained once, outside the loop, so an iteration times the read of the
// entry and not the call that obtains the adapter.
void BM_PackageRawFileRead(benchmark::State& state)
{
    auto resource = MivoAdapterHelper::GetInstance()->GetResourceAdapter(g_package);
    for (auto _ : state) {
        size_t len = 0;
        std::unique_ptr<uint8_t[]> data;
        bool ok = resource->GetRawFileData("resources/rawfile/data.bin", len, data, false);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(data.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ENTRY_SIZE);
}

// The peer of the package read. It allocates its buffer and opens the file in every iteration, so
// the timing covers more than the copy.
void BM_ExtractedFileRead(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> data(new uint8_t[ENTRY_SIZE]);
        FILE* file = std::fopen(g_extracted.c_str(), "rb");
        size_t got = std::fread(data.get(), 1, ENTRY_SIZE, file);
        std::fclose(file);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(data.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ENTRY_SIZE);
}

// Wakeups per benchmark iteration, in the adapter and the epoll version alike; the cost of
// starting and stopping is spread over all of them.
constexpr int DISPATCHES = 10000;

// Keeps the event loop busy by itself: each callback drains the eventfd and writes to it again,
// which causes the next callback. The last one quits without writing, so the descriptor is left
// drained for the next iteration.
class EventfdListener : public EventHandlerFDListenerAdapter {
public:
    EventfdListener(EventHandlerAdapter* handler, int fd) : handler_(handler), fd_(fd) {}
    void OnReadable(int32_t) override
    {
        // Reading resets the eventfd's counter to zero; until then the descriptor stays readable.
        uint64_t value = 0;
        (void)read(fd_, &value, sizeof(value));
        // The benchmark's first write and the 9999 writes below add up to 10000 callbacks.
        if (++count_ == DISPATCHES) {
            handler_->Quit();
            return;
        }
        uint64_t one = 1;
        (void)write(fd_, &one, sizeof(one));
    }
    int count_ = 0;

private:
    // Borrowed: the benchmark holds the handler for as long as this listener is registered.
    EventHandlerAdapter* handler_;
    int fd_;
};

void BM_EventHandlerDispatch(benchmark::State& state)
{
    auto handler = MivoAdapterHelper::GetInstance()->GetEventHandlerAdapter();
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    auto listener = std::make_shared<EventfdListener>(handler.get(), fd);
    handler->AddFileDescriptorListener(fd, EventHandlerAdapter::INPUT_EVENT, listener);
    for (auto _ : state) {
        // Must come before the write that starts the chain. Left at 10000, the count would go on
        // to 10001, miss the equality test in OnReadable, and Quit would not be called.
        listener->count_ = 0;
        uint64_t one = 1;
        (void)write(fd, &one, sizeof(one));
        // Quit, called by the last callback, is what ends this run.
        handler->Run();
    }
    // Unregistered while the descriptor is still open, since a closed number can be given out
    // again.
    handler->RemoveFileDescriptorListener(fd);
    close(fd);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * DISPATCHES);
}

// The same self-feeding eventfd on plain epoll, as the peer of BM_EventHandlerDispatch.
void BM_BareEpollLoop(benchmark::State& state)
{
    int epollFd = epoll_create1(EPOLL_CLOEXEC);
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = fd;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event);
    for (auto _ : state) {
        uint64_t one = 1;
        (void)write(fd, &one, sizeof(one));
        // The count advances per event read, and the 10000th event is not followed by a write. An
        // interrupted epoll_wait returns -1, so the inner loop is skipped and the wait starts
        // again.
        for (int count = 0; count < DISPATCHES;) {
            epoll_event ready[8];
            int n = epoll_wait(epollFd, ready, 8, -1);
            for (int i = 0; i < n; ++i) {
                uint64_t value = 0;
                (void)read(ready[i].data.fd, &value, sizeof(value));
                if (++count < DISPATCHES) {
                    (void)write(fd, &one, sizeof(one));
                }
            }
        }
    }
    close(fd);
    close(epollFd);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * DISPATCHES);
}

// Throughput of the subject over the peer's: peer time / subject time.
void PrintRatio(const MIVO::bench::RunCollector& c, const std::string& subject, const std::string& peer, double floor)
{
    // A name covers several repetitions, and the fastest of each side is compared. With 100 ns for
    // the subject and 95 ns for the peer the ratio is 0.950, which passes a floor of 0.90.
    auto* s = c.Fastest(subject, &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
    auto* p = c.Fastest(peer, &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
    // A benchmark filter on the command line can leave either side without a run; a time of zero
    // could not be divided by.
    if (s == nullptr || p == nullptr || s->GetAdjustedRealTime() <= 0) {
        std::printf("ratio %s vs %s: not measured\n", subject.c_str(), peer.c_str());
        return;
    }
    double ratio = p->GetAdjustedRealTime() / s->GetAdjustedRealTime();
    std::printf("ratio %s vs %s = %.3f (floor %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, floor,
                ratio >= floor ? "ok" : "UNDER");
}

}  // namespace

// The arguments, UseRealTime and Repetitions become part of the reported name, for example
// BM_KeystoreSealOpen/65536/repeats:3/real_time. main looks results up by these names, so a change
// here needs the same change there.
BENCHMARK(BM_KeystoreSealOpen)->Arg(256)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_RawEvpGcm)->Arg(256)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_PackageRawFileRead)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_ExtractedFileRead)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_EventHandlerDispatch)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_BareEpollLoop)->UseRealTime()->Repetitions(3);

// The monotonic clock is not moved by changes to the wall time, and it is the clock the peer's
// timerfd runs on. Seconds are widened to 64 bits before they are multiplied.
int64_t MonotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The 99th percentile of how far the gaps between arrivals stray from the
// period.
int64_t JitterP99(const std::vector<int64_t>& arrivals, int64_t period)
{
    std::vector<int64_t> errors;
    for (size_t i = 1; i < arrivals.size(); ++i) {
        // Early and late arrivals count alike: arrivals at 0, 16 and 34 with a period of 16 give
        // the errors 0 and 2.
        errors.push_back(std::llabs(arrivals[i] - arrivals[i - 1] - period));
    }
    std::sort(errors.begin(), errors.end());
    // 120 arrivals give 119 gaps, and 119 * 99 / 100 is index 117, so just the largest error lies
    // above it. The index stays below the size for any non-empty list.
    return errors.empty() ? 0 : errors[errors.size() * 99 / 100];
}

// 120 vsync callbacks, each requesting the next, against a bare timerfd
// thread at the same rate and priority over the same stretch of time: the
// adapter's arrivals keep the period within 2 ms at the 99th percentile, a
// figure that holds only where the bare timer keeps it within 0.5 ms.
void CompareVsyncJitter()
{
    constexpr int FRAMES = 120;
    VSyncAdapter* vsync = MivoAdapterHelper::GetInstance()->GetVSyncAdapter();
    if (vsync == nullptr) {
        std::printf("vsync jitter: no vsync adapter\n");
        return;
    }
    const int64_t period = vsync->QueryVSyncPeriod();
    std::vector<int64_t> arrivals;
    // Room for all frames up front, so that no callback spends time on growing the vector.
    arrivals.reserve(FRAMES);
    // Also publishes the arrivals: a callback stores its time before it adds to the count, so once
    // the acquiring load below sees 120, all 120 entries are visible.
    std::atomic<int> count {0};
    int data = 0;
    // Held in a std::function so that the body can name itself when it requests the next callback.
    std::function<void(int64_t, void*)> onVsync = [&](int64_t, void*) {
        arrivals.push_back(MonotonicNs());
        // fetch_add returns the old value, so the 120th callback computes 119 + 1 and requests
        // nothing more.
        if (count.fetch_add(1, std::memory_order_acq_rel) + 1 < FRAMES) {
            vsync->RequestNextVSync(&data, onVsync);
        }
    };
    std::vector<int64_t> bare;
    std::thread peer([&] {
        sched_param param {};
        // Real-time scheduling usually needs a privilege. The result is ignored, so without it the
        // thread measures at its normal priority.
        param.sched_priority = 2;
        (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
        itimerspec spec {};
        // A zero first expiry would leave the timer disarmed, and tv_nsec has to stay below
        // 1000000000, so the period must be between zero and one second.
        spec.it_value.tv_nsec = period;
        spec.it_interval.tv_nsec = period;
        timerfd_settime(fd, 0, &spec, nullptr);
        for (int i = 0; i < FRAMES; ++i) {
            // The read blocks until the next expiry. If several have passed it still returns once,
            // and the delay shows up as a longer gap.
            uint64_t expirations = 0;
            if (read(fd, &expirations, sizeof(expirations)) != sizeof(expirations)) {
                break;
            }
            bare.push_back(MonotonicNs());
        }
        close(fd);
    });
    bool requested = vsync->RequestNextVSync(&data, onVsync) == VSyncErrorCode::SUCCESS;
    // Gives up after 400 sleeps of 10 ms, at least 4 seconds; at a 16 ms period, 120 frames take
    // about 1.9. A refused request skips the wait.
    for (int waited = 0; requested && count.load(std::memory_order_acquire) < FRAMES && waited < 400; ++waited) {
        usleep(10000);
    }
    // Joined before either way out, as destroying a joinable thread ends the program. Only after
    // this is it right to read bare.
    peer.join();
    if (count.load(std::memory_order_acquire) < FRAMES) {
        std::printf("vsync jitter: %d of %d callbacks arrived\n", count.load(), FRAMES);
        return;
    }
    int64_t adapter = JitterP99(arrivals, period);
    int64_t timer = JitterP99(bare, period);
    std::printf("vsync arrival jitter p99: adapter %.3f ms (limit 2 ms) %s, bare timer %.3f ms%s\n", adapter / 1e6,
                adapter <= 2000000 ? "ok" : "OVER", timer / 1e6,
                timer > 500000 ? " [the bare timer misses 0.5 ms here: not judged]" : "");
}

int main(int argc, char** argv)
{
    Prepare();
    // First, on a quiet process: the file benchmarks' page-cache and
    // writeback work stalls timer threads for milliseconds afterwards.
    CompareVsyncJitter();
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // These sizes repeat the Arg values as the library prints them: 64 << 10 is 65536 and 1 << 20
    // is 1048576.
    for (const char* size : {"256", "65536", "1048576"}) {
        PrintRatio(collector, std::string("BM_KeystoreSealOpen/") + size + "/repeats:3/real_time",
                   std::string("BM_RawEvpGcm/") + size + "/repeats:3/real_time", 0.9);
    }
    PrintRatio(collector, "BM_PackageRawFileRead/repeats:3/real_time", "BM_ExtractedFileRead/repeats:3/real_time", 0.9);
    PrintRatio(collector, "BM_EventHandlerDispatch/repeats:3/real_time", "BM_BareEpollLoop/repeats:3/real_time", 0.8);
    // With an error code passed in, a failed removal is not thrown and does not affect the exit
    // status.
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
    return 0;
}
