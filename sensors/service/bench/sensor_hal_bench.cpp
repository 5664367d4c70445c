// The hardware path of the sensor service, each against its floor:
//  - OnDataEvent per event in process, against the same steps by hand
//    (lock, 96-byte copy into a ring, notify): limit 2x.
//  - simulator event to client record at 1 kHz (ipc_registryd,
//    sensor_hal_sim and sa_host as processes, the client's data channel in
//    this one), p50 and p99,
//    against a one-way request of a same-size parcel to the simulator's
//    object plus a raw 96-byte send between two threads: p50 limit 1.5x.
//  - interface death to the first record after an immediate simulator
//    restart, against a fresh host's start to its first record: limit 1.5x.
// Path and floor rounds alternate; the fastest p50 of each counts.
// Program paths come from the build (SENSOR_BENCH_*).
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "i_sensor_zoqa_connection.h"
#include "ipc_object_stub.h"
#include "iservice_registry.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/wait_until.h"
#include "quiet_interface.h"
#include "report_data_callback.h"
#include "sensor_basic_data_channel.h"
#include "sensor_data.h"
#include "sensor_service/i_sensor_service.h"
#include "v2_0/isensor_interface.h"
#include "vulog/testing/log_capture.h"
#include "zoqa/zoqa_object.h"
#include "zoqa/zoqa_service_manager.h"
#include "zoqa_connection.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;
using namespace MIVO::ZOQA::Sensor::V2_0;

// Times the way of a sensor event from the hardware callback to a client, first inside this
// process and then across real processes. The in-process benchmarks run before anything is
// spawned; then Stack brings up the registry, the simulator and the service host in a private
// directory. Over that stack main alternates rounds of the full path and of its floor, and finally
// measures two recoveries, which kill and replace processes whose ids are kept in Stack. Records
// reach this process either over its own data channel or as text lines from a watcher child, and
// their event times are compared with the boot-time clock.
YorxSensorEvents AccelerometerEvent()
{
    YorxSensorEvents event;
    event.sensorId = 1;
    event.timestamp = 1;
    event.data.assign(12, 1);
    event.dataLen = 12;
    return event;
}

void BM_OnDataEvent(benchmark::State& state)
{
    // The library calls this function several times, for calibration and for each repetition. The
    // statics keep one connection for all of those calls, so its setup is neither repeated nor
    // timed.
    static sptr<QuietInterface> hardware = new QuietInterface();
    static sptr<ReportDataCallback> ring = new ReportDataCallback();
    static ZoqaConnection* connection = [] {
        // The getter has to be in place before ConnectZoqa, so that the connection gets the quiet
        // interface instead of looking for a real one.
        ZoqaConnection::SetInterfaceGetter([] { return sptr<ISensorInterface>(hardware.GetRefPtr()); });
        auto* made = new ZoqaConnection();
        made->ConnectZoqa();
        made->RegisterDataReport(&ReportDataCallback::ReportEventCallback, ring);
        return made;
    }();
    static_cast<void>(connection);
    YorxSensorEvents event = AccelerometerEvent();
    // Read only after the connection has been set up above. The loop then calls the callback
    // directly, in this process and on this thread, so no IPC is part of the figure.
    ISensorCallback* callback = hardware->callback.GetRefPtr();
    uint32_t sent = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(callback->OnDataEvent(event));
        // Emptying once per 512 events spreads the cost of the extra lock thinly over the measured
        // calls.
        if (++sent % 512 == 0) {
            // Taken off as the data thread would: the ring never overflows.
            std::lock_guard<std::mutex> lock(ISensorZoqaConnection::dataMutex_);
            CircularEventBuf& buffer = ring->GetEventData();
            buffer.readPos = buffer.writePosition;
            buffer.eventNum = 0;
        }
    }
}
BENCHMARK(BM_OnDataEvent)->Repetitions(3);

void BM_HandFloor(benchmark::State& state)
{
    // Static like the objects of the measured path, so that both sides work on memory that lasts
    // across repetitions.
    static std::mutex mutex;
    static std::condition_variable condition;
    static std::vector<SensorData> slots(1024);
    YorxSensorEvents event = AccelerometerEvent();
    size_t position = 0;
    for (auto _ : state) {
        SensorData data {};
        data.sensorTypeId = event.sensorId;
        data.timestamp = event.timestamp;
        // Copies the 12 bytes of the event's vector into the fixed array inside the record; the
        // second copy below moves the whole record into its slot.
        memcpy(data.data, event.data.data(), event.data.size());
        data.dataLen = event.dataLen;
        // Held to the end of the iteration, so the notification happens under the lock. No thread
        // waits on the condition, so this is the price of a notify without a wake-up.
        std::lock_guard<std::mutex> lock(mutex);
        memcpy(&slots[position], &data, sizeof(SensorData));
        // After slot 1023 comes slot 0. Old records are simply overwritten, as nothing reads them.
        position = (position + 1) % slots.size();
        condition.notify_one();
    }
}
BENCHMARK(BM_HandFloor)->Repetitions(3);

int64_t BootNs()
{
    struct timespec now {};
    // This clock is the same for every process on the machine, which allows an event time stamped
    // by the simulator to be subtracted from an arrival time taken here. For 2 s and 5 ns the
    // result is 2000000005.
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Takes the vector by value because it sorts it; the caller's order stays as it was. An empty
// vector gives 0, which main treats as no result.
double Percentile(std::vector<int64_t> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Rounds the rank down. For 1000 values, p = 0.5 gives 499.5 and thus index 499, and p = 0.99
    // gives 989. With p from 0 to 1 the index stays in range.
    return static_cast<double>(values[static_cast<size_t>(p * (values.size() - 1))]);
}

// A child whose standard output is read line by line.
struct Reading {
    pid_t pid = -1;
    int fd = -1;
    // Text read from the pipe but not yet returned; it may end in the middle of a line.
    std::string pending;
    explicit Reading(const std::vector<std::string>& argv)
    {
        int fds[2];
        if (pipe(fds) == 0) {
            pid = MIVO::testing::SpawnChild(argv, fds[1]);
            // The parent must give up its copy of the write end, or read would never report end of
            // file after the child has exited.
            close(fds[1]);
            fd = fds[0];
        }
    }
    ~Reading()
    {
        // Killing the child here lets a caller drop a watcher at any point, even one asked for a
        // million records.
        MIVO::testing::StopChild(pid, SIGKILL);
        close(fd);
    }
    // The next line, or false after timeoutMs without one.
    bool Line(std::string& line, int timeoutMs)
    {
        for (;;) {
            // Serves stored text before polling, since one read can bring several lines. After
            // "a\nb\nc" the calls return a and then b without a poll, and c waits for its newline.
            size_t end = pending.find('\n');
            if (end != std::string::npos) {
                line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return true;
            }
            struct pollfd pfd = {fd, POLLIN, 0};
            // The timeout applies to each wait for data and not to the whole call, so a line that
            // arrives in pieces can take longer than timeoutMs.
            if (poll(&pfd, 1, timeoutMs) <= 0) {
                return false;
            }
            char buffer[4096];
            ssize_t n = read(fd, buffer, sizeof(buffer));
            // End of file or an error also yields false, and a last line without a newline is not
            // returned.
            if (n <= 0) {
                return false;
            }
            pending.append(buffer, static_cast<size_t>(n));
        }
    }
};

// Owns the three server processes. They start in the order registry, simulator, host, since each
// one needs those before it, and they are stopped in reverse.
struct Stack {
    std::string dir;
    pid_t registry = -1;
    pid_t sim = -1;
    pid_t host = -1;
    Stack()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/sensor_hal_bench_XXXXXX";
        dir = mkdtemp(pattern);
        mkdir((dir + "/ipc").c_str(), 0777);
        mkdir((dir + "/params").c_str(), 0755);
        // Children inherit the environment at the moment they are spawned, so both variables must
        // be set before the registry starts.
        setenv("MIVO_IPC_DIR", (dir + "/ipc").c_str(), 1);
        setenv("MIVO_PARAM_DIR", (dir + "/params").c_str(), 1);
        registry = MIVO::testing::SpawnChild({SENSOR_BENCH_REGISTRYD});
        // The registry's entry in the directory shows that it is up; processes started earlier
        // might find nothing to connect to.
        MIVO::testing::WaitUntil([this] { return access((dir + "/ipc/registry").c_str(), F_OK) == 0; });
    }
    ~Stack()
    {
        MIVO::testing::StopChild(host, SIGKILL);
        MIVO::testing::StopChild(sim, SIGKILL);
        MIVO::testing::StopChild(registry, SIGKILL);
    }
    // Overwrites the stored process id, so a running simulator must be stopped before a second
    // call. Returns only when the service name resolves, or false when the wait gives up.
    bool StartSim()
    {
        int null = open("/dev/null", O_WRONLY);
        // The simulator's standard output goes to /dev/null, which keeps it out of the printed
        // results.
        sim = MIVO::testing::SpawnChild({SENSOR_BENCH_SIM, "--sensors", "12"}, null);
        close(null);
        return MIVO::testing::WaitUntil(
            [] { return ZOQA::ZoqaServiceManager::GetService("mivo.zoqa.sensor.v2_0.ISensorInterface") != nullptr; });
    }
    // Does not wait for the service to appear; main and FreshStartToRecord each do that in their
    // own way.
    void StartHost() { host = MIVO::testing::SpawnChild({SENSOR_BENCH_SA_HOST, SENSOR_BENCH_ACCESS_TOKEN_SA, SENSOR_BENCH_SENSOR_SA}); }
    // A watcher of sensor 12 at period ms, retried until the service answers.
    std::unique_ptr<Reading> Watch(int periodMs, int count)
    {
        return std::make_unique<Reading>(std::vector<std::string>{
            SENSOR_BENCH_CLI, "watch", "12", std::to_string(periodMs), std::to_string(count)});
    }
};

// Latencies in ns of sensor 12 records at 1 ms: arrival on this process's
// own data channel minus the simulator's event time.
std::vector<int64_t> SimToClient(int events)
{
    std::vector<int64_t> latencies;
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    sptr<IRemoteObject> service = registry == nullptr ? nullptr : registry->GetSystemAbility(3601);
    // Every failure during setup returns an empty vector, which Percentile turns into 0 and main
    // leaves out of the ratio.
    if (service == nullptr) {
        return latencies;
    }
    sptr<IRemoteObject> client(new IPCObjectStub(u"ISensorClient"));
    sptr<SensorBasicDataChannel> channel(new SensorBasicDataChannel());
    MessageParcel open;
    MessageParcel reply;
    MessageOption option;
    open.WriteInterfaceToken(ISensorService::GetDescriptor());
    // The order matters twice: the channel must exist before its descriptor can be written, and
    // the parcel must hold the token, the channel and the client object in this sequence. The
    // first step that fails skips the rest.
    if (channel->CreateSensorBasicChannel() != 0 || !channel->SendToBinder(open) || !open.WriteRemoteObject(client) ||
        service->SendRequest(TRANSFER_DATA_CHANNEL, open, reply, option) != 0) {
        return latencies;
    }
    MessageParcel enable;
    enable.WriteInterfaceToken(ISensorService::GetDescriptor());
    enable.WriteInt32(12);
    // The sampling period, 1000000 ns or 1 ms, followed by a report delay of 0.
    enable.WriteInt64(1000000);
    enable.WriteInt64(0);
    if (service->SendRequest(ENABLE_SENSOR, enable, reply, option) != 0) {
        return latencies;
    }
    std::vector<SensorData> records(64);
    // The first 200 records of sensor 12 are dropped, about 0.2 s at 1 ms, so that start-up
    // effects stay out of the percentiles. Record 201 is the first to take the counter below 0 and
    // be kept.
    int warmUp = 200;
    while (static_cast<int>(latencies.size()) < events) {
        struct pollfd pfd = {channel->GetReceiveDataFd(), POLLIN, 0};
        if (poll(&pfd, 1, 5000) <= 0) {
            break;
        }
        ssize_t got = channel->ReceiveData(records.data(), records.size() * sizeof(SensorData));
        // One arrival time serves all records of a read. Records that came in together therefore
        // show the wait of the earlier ones as latency.
        int64_t now = BootNs();
        for (ssize_t i = 0; got > 0 && i < got / static_cast<ssize_t>(sizeof(SensorData)); ++i) {
            // The sensor check comes first, so records of other sensors do not use up the warm-up.
            if (records[i].sensorTypeId == 12 && --warmUp < 0) {
                latencies.push_back(now - records[i].timestamp);
            }
        }
    }
    // Switches the sensor off again, so that the floor round that follows does not run beside a 1
    // kHz stream to this client.
    MessageParcel disable;
    disable.WriteInterfaceToken(ISensorService::GetDescriptor());
    disable.WriteInt32(12);
    service->SendRequest(DISABLE_SENSOR, disable, reply, option);
    return latencies;
}

// One-way requests of an event-sized parcel to the simulator's object,
// timed to the next synchronous answer on the same link, halved; plus a
// raw 96-byte send to a reading thread.
std::vector<int64_t> PeerFloor(int events)
{
    sptr<IRemoteObject> remote = ZOQA::ZoqaServiceManager::GetService("mivo.zoqa.sensor.v2_0.ISensorInterface");
    int pair[2];
    std::vector<int64_t> floor;
    if (remote == nullptr || socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) {
        return floor;
    }
    // Zero stands for "nothing received yet". The reader stores the latency of one send, and the
    // main loop takes it and puts the zero back before the next send.
    std::atomic<int64_t> received {0};
    std::thread reader([&] {
        SensorData data {};
        // Blocks until a record arrives; a negative sensor id is the signal to stop.
        while (recv(pair[1], &data, sizeof(data), 0) == sizeof(data) && data.sensorTypeId >= 0) {
            received.store(BootNs() - data.timestamp);
        }
    });
    YorxSensorEvents event = AccelerometerEvent();
    for (int i = 0; i < events; ++i) {
        MessageParcel data;
        MessageParcel reply;
        data.WriteInterfaceToken(ISensorCallback::GetDescriptor());
        // The event is marshalled only to give the request the size of a real one; the command
        // itself asks for the version.
        YorxSensorEventsBlockMarshalling(data, event);
        MessageOption option;  // synchronous: its round trip, halved, is one way
        int64_t start = BootNs();
        remote->SendRequest(CMD_SENSOR_GET_VERSION, data, reply, option);
        // A round trip of 80 us counts as 40 us one way. If the socket send then takes 15 us, the
        // sample is 55 us.
        int64_t oneWay = (BootNs() - start) / 2;
        SensorData record {};
        record.timestamp = BootNs();
        send(pair[0], &record, sizeof(record), 0);
        // Spins instead of sleeping, so that at most one record is on its way and the slot holds
        // the answer to this very send.
        while (received.load() == 0) {
        }
        floor.push_back(oneWay + received.exchange(0));
        // Pauses about 1 ms between samples, close to the pace of the measured path, so the
        // threads involved go idle in between here too.
        std::this_thread::sleep_for(std::chrono::microseconds(1000));
    }
    // Without this record the reader would stay blocked in recv and the join would never return.
    SensorData stop {};
    stop.sensorTypeId = -1;
    send(pair[0], &stop, sizeof(stop), 0);
    reader.join();
    close(pair[0]);
    close(pair[1]);
    return floor;
}

// ns from the kill of the simulator (restarted at once) to the next record.
int64_t RestartToRecord(Stack& stack)
{
    // Asks for a million records at 20 ms, far more than the test reads, so the watcher does not
    // finish by itself before the restart.
    auto watcher = stack.Watch(20, 1000000);
    std::string line;
    // Reads a few lines first, so that the stream is normally running when the simulator is
    // killed.
    for (int i = 0; i < 5; ++i) {
        watcher->Line(line, 5000);
    }
    // Taken before the kill, so the result covers the stop, the new start, the wait in StartSim
    // and the reconnection of the service.
    int64_t start = BootNs();
    MIVO::testing::StopChild(stack.sim, SIGKILL);
    stack.StartSim();
    while (watcher->Line(line, 5000)) {
        long long timestamp = 0;
        // Lines from before the kill may still sit in the pipe. Their event times are not later
        // than start, so they are passed over and only a newer record ends the measurement.
        if (sscanf(line.c_str(), "sensor=12 timestamp=%lld", &timestamp) == 1 && timestamp > start) {
            return BootNs() - start;
        }
    }
    return -1;
}

// ns from a fresh host's start to the first record of a watcher.
int64_t FreshStartToRecord(Stack& stack)
{
    MIVO::testing::StopChild(stack.host, SIGKILL);
    // Waits until the registry has dropped the old host's entry; otherwise the first watcher could
    // be pointed at the dead service.
    MIVO::testing::WaitUntil([] {
        sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        return registry != nullptr && registry->GetSystemAbility(3601) == nullptr;
    });
    int64_t start = BootNs();
    stack.StartHost();
    // A watcher started before the service is ready may end without a record, which closes its
    // pipe and makes Line return false. A new one is then tried 2 ms later, and the time of failed
    // tries is part of the result.
    for (int attempt = 0; attempt < 500; ++attempt) {
        auto watcher = stack.Watch(20, 1);
        std::string line;
        while (watcher->Line(line, 3000)) {
            if (line.rfind("sensor=12 ", 0) == 0) {
                return BootNs() - start;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    MIVO::testing::LogCapture logs;
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printf("\n");
    const auto* mine = collector.Fastest("BM_OnDataEvent/repeats:3", &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
    const auto* hand = collector.Fastest("BM_HandFloor/repeats:3", &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
    // A command-line filter can leave either benchmark out; the comparison is then skipped and the
    // rest of the program still runs.
    if (mine != nullptr && hand != nullptr) {
        double ratio = mine->GetAdjustedRealTime() / hand->GetAdjustedRealTime();
        printf("OnDataEvent / hand floor per event: %.1f ns / %.1f ns = %.2f (limit 2.00) %s\n",
               mine->GetAdjustedRealTime(), hand->GetAdjustedRealTime(), ratio, ratio <= 2 ? "ok" : "OVER");
    }

    // Created after the in-process benchmarks, so that no other process of the stack competes with
    // them for the machine.
    Stack stack;
    // The simulator comes before the host, so the interface is already registered when the service
    // looks for it.
    if (!stack.StartSim()) {
        fprintf(stderr, "sensor_hal_bench: the simulator did not register\n");
        return 1;
    }
    stack.StartHost();
    MIVO::testing::WaitUntil([] {
        sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        return registry != nullptr && registry->GetSystemAbility(3601) != nullptr;
    });
    // Rounds of the path and of its floor alternate, so that a change of
    // machine load hits both alike; the fastest round of each counts.
    constexpr int EVENTS = 1000;
    constexpr int ROUNDS = 3;
    // Zero means no round has counted yet. With round medians of 70, 62 and 65 us the value goes
    // to 70, then 62, and stays there; a round without records gives 0 and is ignored.
    double pathP50 = 0;
    double floorP50 = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<int64_t> path = SimToClient(EVENTS);
        std::vector<int64_t> floor = PeerFloor(EVENTS);
        double roundPath = Percentile(path, 0.5);
        double roundFloor = Percentile(floor, 0.5);
        printf("round %d: simulator event to client record at 1 kHz: p50 %.1f us, p99 %.1f us (%zu records); "
               "one-way request + raw 96-byte send: p50 %.1f us, p99 %.1f us\n",
               round + 1, roundPath / 1000, Percentile(path, 0.99) / 1000, path.size(), roundFloor / 1000,
               Percentile(floor, 0.99) / 1000);
        if (roundPath > 0 && (pathP50 == 0 || roundPath < pathP50)) {
            pathP50 = roundPath;
        }
        if (roundFloor > 0 && (floorP50 == 0 || roundFloor < floorP50)) {
            floorP50 = roundFloor;
        }
    }
    printf("fastest p50: path %.1f us, floor %.1f us\n", pathP50 / 1000, floorP50 / 1000);
    if (floorP50 > 0 && pathP50 > 0) {
        double ratio = pathP50 / floorP50;
        printf("latency p50 ratio %.2f (limit 1.50) %s\n", ratio, ratio <= 1.5 ? "ok" : "OVER");
    }
    // The restart test needs the host that is already running, while the fresh-start test kills
    // and replaces it, so the restart comes first.
    int64_t restart = RestartToRecord(stack);
    int64_t fresh = FreshStartToRecord(stack);
    printf("interface death to first record after a restart: %.1f ms; fresh start to first record: %.1f ms\n",
           restart / 1e6, fresh / 1e6);
    // Both functions return -1 when no record came, and no ratio is printed then. For example, 300
    // ms against 250 ms gives 1.20, within the limit.
    if (restart > 0 && fresh > 0) {
        double ratio = static_cast<double>(restart) / fresh;
        printf("recovery ratio %.2f (limit 1.50) %s\n", ratio, ratio <= 1.5 ? "ok" : "OVER");
    }
    benchmark::Shutdown();
    return 0;
}
