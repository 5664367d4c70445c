// Events per second from the event ring through one data-thread cycle to
// 1, 8 and 64 channels, against a raw loop that sends the same 96-byte
// records with MSG_DONTWAIT on as many SOCK_SEQPACKET pairs; every
// receiving end has a reader thread that drains it. Two modes for the
// ring: mode -1 (sent at once) and continuous with period count 1.
// The rate is of records the readers received: a send refused with EAGAIN
// costs the raw loop almost nothing and delivers nothing, so counting
// sends would reward the side whose reader falls further behind.
// Printed: ring rate / raw rate, limit 0.5 at 1 and 8 channels.
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "client_info.h"
#include "i_sensor_zoqa_connection.h"
#include "report_data_callback.h"
#include "sensor_data_processer.h"
#include "sensor_zoqa_connection.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;

// Measures how fast, and with what delay, events pass from the event ring through one data thread
// to client channels, next to plain sockets doing the same hand-off. The two benchmark functions
// attach a draining reader thread to every receiving descriptor and publish a "delivered" rate,
// which main later finds by benchmark name and divides, ring by raw. The latency part runs
// afterwards: one shared routine stamps events at 1 kHz and takes the p99, while the ring and the
// raw variant each supply their own way to hand a stamp over. The ring side registers its channels
// in the process-wide ClientInfo, so each run takes its entries out again before the next one
// starts.
constexpr int32_t SENSOR_ID = 1;
// Both sides handle this many events per iteration, so one iteration means the same work for each:
// with 8 channels, 64 * 8 = 512 records offered.
constexpr int EVENTS_PER_CYCLE = 64;
// Channel i registers under FIRST_PID + i, so a run with 64 channels uses 80000 to 80063.
constexpr int32_t FIRST_PID = 80000;

// Drains a descriptor until told to stop, counting the records read.
class Reader {
public:
    // The thread starts inside the initializer list and reads fd_, records_ and stop_ at once.
    // Members are initialized in declaration order, so thread_ has to stay the last one declared.
    explicit Reader(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~Reader()
    {
        // The flag must be set before the join. Run looks at it between polls, so an idle reader
        // ends within about 20 ms; one that is busy first empties its socket.
        stop_ = true;
        thread_.join();
    }
    uint64_t Records() const { return records_.load(std::memory_order_relaxed); }

private:
    void Run()
    {
        // One message may carry several records, so the buffer has room for 64. SOCK_SEQPACKET
        // drops whatever part of a message does not fit the buffer, and those records would go
        // uncounted.
        std::vector<char> buffer(64 * sizeof(SensorData));
        while (!stop_) {
            struct pollfd pfd = {fd_, POLLIN, 0};
            if (poll(&pfd, 1, 20) > 0) {
                ssize_t size = 0;
                // Reads until the socket is empty, so that one poll serves a whole burst. An empty
                // socket gives -1 and a closed peer 0, and both end the inner loop.
                while ((size = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0) {
                    // Counts records rather than messages: a message of 288 bytes with 96-byte
                    // records adds 3.
                    records_.fetch_add(static_cast<uint64_t>(size) / sizeof(SensorData), std::memory_order_relaxed);
                }
            }
        }
    }
    int fd_;
    std::atomic<uint64_t> records_ {0};
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

// The counters are read one after another while the readers go on, so the sum is a close snapshot
// and not an exact one. Callers take the difference of two such sums.
uint64_t Received(const std::vector<std::unique_ptr<Reader>>& readers)
{
    uint64_t records = 0;
    for (const auto& reader : readers) {
        records += reader->Records();
    }
    return records;
}

// Records received per channel and second of the timed loop.
void SetDelivered(benchmark::State& state, uint64_t records, int channelCount)
{
    // kIsRate makes the library divide by the elapsed time. With 64000 records over 8 channels in
    // 2 s, the value is 8000 / 2 = 4000 per second.
    state.counters["delivered"] =
        benchmark::Counter(static_cast<double>(records) / channelCount, benchmark::Counter::kIsRate);
}

SensorData Record(int32_t mode)
{
    // The braces zero the fields not set here, so no indeterminate bytes go into the sockets.
    // Callers fill in the timestamp themselves.
    SensorData data {};
    data.sensorTypeId = SENSOR_ID;
    data.mode = mode;
    data.dataLen = 12;
    return data;
}

void BM_Ring(benchmark::State& state)
{
    const int channelCount = static_cast<int>(state.range(0));
    const int32_t mode = static_cast<int32_t>(state.range(1));
    // This registry outlives the run. Entries left in it would make later runs deliver to channels
    // that no longer have a reader, hence the removal loop at the end.
    ClientInfo& clients = ClientInfo::GetInstance();
    std::unordered_map<int32_t, Sensor> sensors;
    Sensor sensor;
    sensor.SetSensorId(SENSOR_ID);
    sensors.emplace(SENSOR_ID, sensor);
    sptr<SensorDataProcesser> processer = new SensorDataProcesser(sensors);
    sptr<ReportDataCallback> callback = new ReportDataCallback();
    std::vector<sptr<SensorBasicDataChannel>> channels;
    std::vector<std::unique_ptr<Reader>> readers;
    SensorBasicInfo info;
    // A period of 1000000 ns is 1 ms, and a report delay of 0 asks for no batching.
    info.SetSamplingPeriodNs(1000000);
    info.SetMaxReportDelayNs(0);
    info.SetSensorState(true);
    for (int i = 0; i < channelCount; ++i) {
        sptr<SensorBasicDataChannel> channel = new SensorBasicDataChannel();
        channel->CreateSensorBasicChannel();
        channel->SetSensorStatus(true);
        clients.UpdateAppThreadInfo(FIRST_PID + i, FIRST_PID + i, FIRST_PID + i);
        clients.UpdateSensorChannel(FIRST_PID + i, channel);
        clients.UpdateSensorInfo(SENSOR_ID, FIRST_PID + i, info);
        // The reader borrows the descriptor from the channel, which stays its owner. The channels
        // vector keeps a reference to the channel for the length of the run.
        readers.push_back(std::make_unique<Reader>(channel->GetReceiveDataFd()));
        channels.push_back(channel);
    }
    SensorData event = Record(mode);
    const uint64_t before = Received(readers);
    for (auto _ : state) {
        {
            // The lock covers the storing of the whole batch, and its block ends before
            // ProcessEvents. The same thread fills and then empties the ring, so each iteration is
            // one batch of 64 and one cycle.
            std::lock_guard<std::mutex> lock(ISensorZoqaConnection::dataMutex_);
            for (int i = 0; i < EVENTS_PER_CYCLE; ++i) {
                event.timestamp = i;
                callback->ReportEventCallback(&event, callback);
            }
        }
        processer->ProcessEvents(callback);
    }
    // Must come before readers.clear(), since the counts live in the readers. Records still
    // waiting in a socket at this moment are left out.
    SetDelivered(state, Received(readers) - before, channelCount);
    // The reader threads have to be joined before the channels are destroyed, or they would poll a
    // descriptor that may be closed or already reused.
    readers.clear();
    for (int i = 0; i < channelCount; ++i) {
        clients.RemoveSubscriber(SENSOR_ID, static_cast<uint32_t>(FIRST_PID + i));
        clients.DestroySensorChannel(FIRST_PID + i);
    }
}

void BM_Raw(benchmark::State& state)
{
    const int channelCount = static_cast<int>(state.range(0));
    std::vector<int> sendFds;
    std::vector<int> receiveFds;
    std::vector<std::unique_ptr<Reader>> readers;
    for (int i = 0; i < channelCount; ++i) {
        int fds[2];
        // SOCK_SEQPACKET keeps message boundaries, so every send arrives as one whole record or is
        // refused as a whole.
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
            state.SkipWithError("socketpair failed");
            return;
        }
        // The buffer size comes from the channel class instead of the system default, because the
        // depth of the socket queue decides how many sends are refused while a reader lags.
        int size = SensorBasicDataChannel::DEFAULT_BUFFER_SIZE;
        setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
        setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
        sendFds.push_back(fds[0]);
        receiveFds.push_back(fds[1]);
        readers.push_back(std::make_unique<Reader>(fds[1]));
    }
    // Records are read from a ring as long as the real one, so the raw loop also walks through
    // memory instead of resending a single cached record.
    std::vector<SensorData> ring(CIRCULAR_BUF_LEN, Record(0));
    int readPos = 0;
    uint64_t refused = 0;
    const uint64_t before = Received(readers);
    for (auto _ : state) {
        for (int i = 0; i < EVENTS_PER_CYCLE; ++i) {
            const SensorData& record = ring[readPos];
            for (int fd : sendFds) {
                // MSG_DONTWAIT makes a full socket fail at once rather than block the loop, and
                // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
                if (send(fd, &record, sizeof(record), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
                    ++refused;
                }
            }
            // Steps to the next slot and wraps from CIRCULAR_BUF_LEN - 1 back to 0. The position
            // carries over between iterations.
            readPos = (readPos + 1) % CIRCULAR_BUF_LEN;
        }
    }
    SetDelivered(state, Received(readers) - before, channelCount);
    // Share of sends the full socket refused, for the reader's pace.
    state.counters["refused"] =
        static_cast<double>(refused) / static_cast<double>(state.iterations() * EVENTS_PER_CYCLE * channelCount);
    // Joins the readers first, because they still poll the receiving descriptors closed below.
    readers.clear();
    for (int fd : sendFds) {
        close(fd);
    }
    for (int fd : receiveFds) {
        close(fd);
    }
}

// The first argument is the channel count and the second the mode, which gives 3 * 2 = 6 variants.
// Main looks results up by full name, including "/repeats:5/real_time", so a change to the
// repetitions or to UseRealTime here needs the same change there.
BENCHMARK(BM_Ring)->ArgsProduct({{1, 8, 64}, {-1, 0}})->Repetitions(5)->UseRealTime();
BENCHMARK(BM_Raw)->Arg(1)->Arg(8)->Arg(64)->Repetitions(5)->UseRealTime();

int64_t NowNs()
{
    // The steady clock never jumps back, so the difference between two stamps taken in this
    // process cannot turn negative through a clock adjustment.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Latencies (ns) of events stamped by a producer at 1 kHz and read on the
// receiving end of fd; p99 of count events.
double ReceiveP99(int fd, int count, const std::function<void(int64_t)>& produce)
{
    std::vector<int64_t> latencies;
    // Only this thread touches latencies until the join below; the caller sorts the vector
    // afterwards and so needs no lock.
    std::thread reader([fd, count, &latencies] {
        SensorData record {};
        while (static_cast<int>(latencies.size()) < count) {
            struct pollfd pfd = {fd, POLLIN, 0};
            // Sends do not block and may be dropped, so count might never be reached. One second
            // without a record ends the wait, and the p99 is then taken of what did arrive.
            if (poll(&pfd, 1, 1000) <= 0) {
                break;
            }
            while (recv(fd, &record, sizeof(record), MSG_DONTWAIT) == static_cast<ssize_t>(sizeof(record))) {
                latencies.push_back(NowNs() - record.timestamp);
            }
        }
    });
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        // Advancing an absolute deadline keeps the average at 1 kHz: a late wake-up shortens the
        // next sleep instead of shifting all later events. The stamp is taken after the sleep, so
        // oversleeping does not count as latency.
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
        produce(NowNs());
    }
    reader.join();
    if (latencies.empty()) {
        return 0;
    }
    std::sort(latencies.begin(), latencies.end());
    // With 2000 sorted values the index is 2000 * 99 / 100 = 1980. It stays below the size for any
    // non-empty vector.
    return static_cast<double>(latencies[latencies.size() * 99 / 100]);
}

// Producer to client through the ring and a cycling data thread.
double RingLatencyP99(int count)
{
    ClientInfo& clients = ClientInfo::GetInstance();
    std::unordered_map<int32_t, Sensor> sensors;
    Sensor sensor;
    sensor.SetSensorId(SENSOR_ID);
    sensors.emplace(SENSOR_ID, sensor);
    sptr<SensorDataProcesser> processer = new SensorDataProcesser(sensors);
    sptr<ReportDataCallback> callback = new ReportDataCallback();
    sptr<SensorBasicDataChannel> channel = new SensorBasicDataChannel();
    channel->CreateSensorBasicChannel();
    channel->SetSensorStatus(true);
    SensorBasicInfo info;
    info.SetSamplingPeriodNs(1000000);
    info.SetSensorState(true);
    clients.UpdateAppThreadInfo(FIRST_PID, FIRST_PID, FIRST_PID);
    clients.UpdateSensorChannel(FIRST_PID, channel);
    clients.UpdateSensorInfo(SENSOR_ID, FIRST_PID, info);
    std::atomic<bool> stop {false};
    // The thread uses processer, callback and stop by reference, so it must be joined before this
    // function returns.
    std::thread cycler([&] {
        while (!stop) {
            processer->ProcessEvents(callback);
        }
    });
    auto store = [&callback](int64_t stamp) {
        SensorData event = Record(0);
        event.timestamp = stamp;
        {
            // The event goes into the ring under the lock, and the notification follows after the
            // block, so a woken thread does not run straight into a mutex still held here.
            std::lock_guard<std::mutex> lock(ISensorZoqaConnection::dataMutex_);
            callback->ReportEventCallback(&event, callback);
        }
        ISensorZoqaConnection::dataCondition_.notify_one();
    };
    double p99 = ReceiveP99(channel->GetReceiveDataFd(), count, store);
    stop = true;
    // Setting the flag wakes nobody. One more event gives a cycle that is waiting for data
    // something to process, after which the loop sees stop and the join can finish.
    store(NowNs());
    cycler.join();
    clients.RemoveSubscriber(SENSOR_ID, FIRST_PID);
    clients.DestroySensorChannel(FIRST_PID);
    return p99;
}

// The same hand-off to a sending thread, which sends with MSG_DONTWAIT.
double RawLatencyP99(int count)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        return 0;
    }
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<SensorData> queue;
    bool stop = false;
    std::thread sender([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            // The wait releases the mutex, and the predicate covers both spurious wake-ups and a
            // record queued before the wait began. Records still queued when stop is set are sent
            // before the loop ends.
            wake.wait(lock, [&] { return stop || !queue.empty(); });
            for (const SensorData& record : queue) {
                send(fds[0], &record, sizeof(record), MSG_DONTWAIT | MSG_NOSIGNAL);
            }
            queue.clear();
        }
    });
    double p99 = ReceiveP99(fds[1], count, [&](int64_t stamp) {
        SensorData record = Record(0);
        record.timestamp = stamp;
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(record);
        }
        wake.notify_one();
    });
    {
        // The flag changes under the mutex, so it cannot slip in between the sender's check of the
        // predicate and its sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_one();
    sender.join();
    close(fds[0]);
    close(fds[1]);
    return p99;
}

// The highest delivered rate among the repetitions of name.
double BestRate(const MIVO::bench::RunCollector& collector, const std::string& name)
{
    double best = 0;
    for (const auto& run : collector.runs()) {
        // Keeps single repetitions only: the library also reports aggregates such as mean and
        // standard deviation, which are not rates to compare. A result of 0 means no usable run
        // had that name.
        if (run.run_type != benchmark::BenchmarkReporter::Run::RT_Iteration || run.error_occurred ||
            run.run_name.str() != name) {
            continue;
        }
        auto it = run.counters.find("delivered");
        if (it != run.counters.end()) {
            best = std::max(best, it->second.value);
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    // Log lines go to a drained socket, as to a log daemon.
    MIVO::testing::LogCapture logs;
    // The registry's last-event store asks the connection for its sensors:
    // the mock's list, as in a service without hardware.
    if (SensorZoqaConnection::GetInstance().ConnectZoqa() != 0) {
        fprintf(stderr, "sensor_data_bench: no sensor connection\n");
        return 1;
    }
    // Repetitions of the ring and of the raw loop run interleaved, so that a
    // change of machine load hits both alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // The flag goes right after the program name and ahead of the user's own arguments, so the
    // same flag given on the command line is parsed later and wins.
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printf("\n");
    for (int channels : {1, 8, 64}) {
        double raw = BestRate(collector, "BM_Raw/" + std::to_string(channels) + "/repeats:5/real_time");
        for (int mode : {-1, 0}) {
            std::string name = "BM_Ring/" + std::to_string(channels) + "/" + std::to_string(mode) +
                               "/repeats:5/real_time";
            double ring = BestRate(collector, name);
            // Happens for instance when a filter on the command line left one of the two
            // benchmarks out. It also keeps the division below from a zero divisor.
            if (raw <= 0 || ring <= 0) {
                printf("ratio %s: not measured\n", name.c_str());
                continue;
            }
            double ratio = ring / raw;
            if (channels == 64) {
                printf("rate ratio ring/raw, %d channels, mode %d = %.3f\n", channels, mode, ratio);
            } else {
                printf("rate ratio ring/raw, %d channels, mode %d = %.3f (limit 0.50) %s\n", channels, mode, ratio,
                       ratio >= 0.5 ? "ok" : "UNDER");
            }
        }
    }
    // At one event per millisecond, 2000 events take about 2 s for each of the two sides.
    constexpr int LATENCY_EVENTS = 2000;
    double ring = RingLatencyP99(LATENCY_EVENTS);
    double raw = RawLatencyP99(LATENCY_EVENTS);
    printf("latency p99 at 1 kHz: ring %.1f us, raw %.1f us, ratio %.2f (limit 2.00, and under 1000 us) %s\n",
           ring / 1000, raw / 1000, raw > 0 ? ring / raw : 0,
           raw > 0 && ring / raw <= 2 && ring < 1000000 ? "ok" : "OVER");
    benchmark::Shutdown();
    return 0;
}
