// Round trips to the sensor service against an echo stub in the same
// serving process that answers with a reply of the same size:
//   code 2 (the sensor list) with 1 record and with 200 records from a
//   scripted hardware connection, limit 1.2x;
//   code 0 refused by the permission check, limit 1.5x.
// The serving child hosts a registry of its own, the access-token service
// and the sensor service, so that the service reaches its neighbours
// locally.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <mivo_bench/run_collector.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ipc_runtime.h"
#include "parameters.h"
#include "iservice_registry.h"
#include "message_option.h"
#include <map>
#include <mutex>
#include "scripted_connection.h"
#include "sensor_service.h"
#include "sensors_errors.h"
#include "system_ability.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace MIVO;
using namespace MIVO::Sensors;

constexpr int32_t ECHO_ID = 4243;
enum : uint32_t { ECHO = 1, SET_SENSOR_COUNT = 2 };

// count records in the list: one is the mock's own (no hardware answers);
// more come from hardware that also lists the generated ids 14, 15, 268.
void ScriptSensors(int32_t count)
{
    sensor_test::ScriptedConnection::Script script;
    if (count <= 1) {
        script.connect = SR_CONNECT_FAILED;
    }
    for (int32_t id = 1; id <= count; ++id) {
        script.sensorIds.push_back(id == 2 ? 14 : id == 3 ? 15 : id == 4 ? 268 : 1000 + id);
    }
    auto hardware = std::make_shared<sensor_test::ScriptedConnection>(script);
    SensorZoqaConnection::GetInstance().SetHardwareFactory([hardware] { return hardware; });
}

// Replies with as many bytes as asked; code 2 changes the scripted list.
class EchoStub : public IPCObjectStub {
public:
    EchoStub() : IPCObjectStub(u"mivo.bench.IEcho") {}
    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        int32_t size = 0;
        if (data.ReadInterfaceToken() != u"mivo.bench.IEcho" || !data.ReadInt32(size) || size < 0) {
            return ERR_INVALID_DATA;
        }
        if (code == SET_SENSOR_COUNT) {
            ScriptSensors(size);
            return SensorZoqaConnection::GetInstance().ConnectZoqa();
        }
        if (code != ECHO) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        if (size == 0) {
            return ERR_NONE;
        }
        payload_.resize(static_cast<size_t>(size));
        return reply.WriteUnpadBuffer(payload_.data(), payload_.size()) ? ERR_NONE : ERR_INVALID_DATA;
    }

private:
    std::vector<uint8_t> payload_;
};

// The registry of the serving process, answering its own lookups there:
// the service host reaches its neighbours without a round trip.
class LocalRegistry : public IPCObjectStub {
public:
    LocalRegistry() : IPCObjectStub(SAMGR_INTERFACE_TOKEN) {}
    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        int32_t id = 0;
        if (data.ReadInterfaceToken() != SAMGR_INTERFACE_TOKEN || !data.ReadInt32(id)) {
            return ERR_INVALID_DATA;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (code == SAMGR_ADD_SYSTEM_ABILITY) {
            sptr<IRemoteObject> object = data.ReadRemoteObject();
            if (object == nullptr) {
                return ERR_INVALID_DATA;
            }
            services_[id] = object;
            return reply.WriteInt32(0) ? ERR_NONE : ERR_INVALID_DATA;
        }
        if (code == SAMGR_GET_SYSTEM_ABILITY) {
            auto it = services_.find(id);
            if (it != services_.end()) {
                reply.WriteRemoteObject(it->second);
            }
            return ERR_NONE;
        }
        return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
    }

private:
    std::mutex mutex_;
    std::map<int32_t, sptr<IRemoteObject>> services_;
};

pid_t g_child = -1;
sptr<IRemoteObject> g_sensor;
sptr<IRemoteObject> g_echo;

void StartServer()
{
    char pattern[] = "/tmp/sensor_bench_XXXXXX";
    std::string dir = mkdtemp(pattern);
    setenv("MIVO_IPC_DIR", dir.c_str(), 1);
    std::string params = dir + "/params";
    mkdir(params.c_str(), 0755);
    setenv("MIVO_PARAM_DIR", params.c_str(), 1);
    // This process's uid is an application without sensor permissions.
    std::string table = dir + "/tokens";
    std::ofstream(table) << getuid() << " " << getuid() << " " << getuid() << " 0 name=sensor_core_bench\n";
    setenv("MIVO_ACCESS_TOKEN_TABLE", table.c_str(), 1);
    setenv("MIVO_SYSEVENT_FILE", (dir + "/events.jsonl").c_str(), 1);
    int ready[2];
    if (pipe(ready) != 0) {
        exit(1);
    }
    g_child = fork();
    if (g_child == 0) {
        close(ready[0]);
        auto& runtime = ipc::Runtime::Get();
        sptr<LocalRegistry> registry(new LocalRegistry());
        runtime.SetContextObject(registry);
        if (!runtime.Start() || !runtime.ListenAt(ipc::REGISTRY_SOCKET) ||
            dlopen(ACCESS_TOKEN_SA_PATH, RTLD_NOW | RTLD_LOCAL) == nullptr) {
            fprintf(stderr, "sensor_core_bench: cannot host the registry or the access-token service\n");
            _exit(1);
        }
        ScriptSensors(1);
        // The service object registers itself as the service library does.
        static_cast<void>(SensorDelayedSpSingleton<SensorService>::GetInstance());
        for (SystemAbility* service : SystemAbility::TakeRegistered()) {
            service->Start();
        }
        sptr<ISystemAbilityManager> manager = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        if (manager == nullptr || manager->AddSystemAbility(ECHO_ID, sptr<IRemoteObject>(new EchoStub())) != 0 ||
            manager->GetSystemAbility(SENSOR_SERVICE_ABILITY_ID) == nullptr) {
            fprintf(stderr, "sensor_core_bench: the services did not publish\n");
            _exit(1);
        }
        char c = 1;
        if (write(ready[1], &c, 1) != 1) {
            _exit(1);
        }
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    if (read(ready[0], &c, 1) != 1) {
        fprintf(stderr, "sensor_core_bench: the serving process did not start\n");
        exit(1);
    }
    close(ready[0]);
    sptr<ISystemAbilityManager> manager = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    g_sensor = manager->GetSystemAbility(SENSOR_SERVICE_ABILITY_ID);
    g_echo = manager->GetSystemAbility(ECHO_ID);
    if (g_sensor == nullptr || g_echo == nullptr) {
        fprintf(stderr, "sensor_core_bench: services not reachable\n");
        exit(1);
    }
}

bool SetSensorCount(int32_t count)
{
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    data.WriteInterfaceToken(u"mivo.bench.IEcho");
    data.WriteInt32(count);
    return g_echo->SendRequest(SET_SENSOR_COUNT, data, reply, option) == 0;
}

// The byte size of the list reply with count sensors.
size_t ListReplySize()
{
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    data.WriteInterfaceToken(u"ISensorService");
    if (g_sensor->SendRequest(GET_SENSOR_LIST, data, reply, option) != 0) {
        return 0;
    }
    return reply.GetDataSize();
}

void BM_SensorList(benchmark::State& state)
{
    int32_t count = static_cast<int32_t>(state.range(0));
    if (!SetSensorCount(count)) {
        state.SkipWithError("cannot script the sensors");
        return;
    }
    uint32_t expected = static_cast<uint32_t>(count);
    for (auto _ : state) {
        MessageParcel data;
        MessageParcel reply;
        MessageOption option;
        data.WriteInterfaceToken(u"ISensorService");
        if (g_sensor->SendRequest(GET_SENSOR_LIST, data, reply, option) != 0 || reply.ReadUint32() != expected) {
            state.SkipWithError("list request failed");
            break;
        }
    }
}

void BM_EchoListSize(benchmark::State& state)
{
    if (!SetSensorCount(static_cast<int32_t>(state.range(0)))) {
        state.SkipWithError("cannot script the sensors");
        return;
    }
    size_t size = ListReplySize();
    for (auto _ : state) {
        MessageParcel data;
        MessageParcel reply;
        MessageOption option;
        data.WriteInterfaceToken(u"mivo.bench.IEcho");
        data.WriteInt32(static_cast<int32_t>(size));
        if (g_echo->SendRequest(ECHO, data, reply, option) != 0 || reply.GetDataSize() != size) {
            state.SkipWithError("echo failed");
            break;
        }
    }
}

void BM_EnableRefused(benchmark::State& state)
{
    for (auto _ : state) {
        MessageParcel data;
        MessageParcel reply;
        MessageOption option;
        data.WriteInterfaceToken(u"ISensorService");
        data.WriteInt32(1);
        data.WriteInt64(200000000);
        data.WriteInt64(0);
        if (g_sensor->SendRequest(ENABLE_SENSOR, data, reply, option) != SR_ACCESS_DENIED) {
            state.SkipWithError("enable was not refused");
            break;
        }
    }
}

void BM_EchoEmpty(benchmark::State& state)
{
    for (auto _ : state) {
        MessageParcel data;
        MessageParcel reply;
        MessageOption option;
        data.WriteInterfaceToken(u"mivo.bench.IEcho");
        data.WriteInt32(0);
        data.WriteInt64(200000000);
        data.WriteInt64(0);
        if (g_echo->SendRequest(ECHO, data, reply, option) != 0) {
            state.SkipWithError("echo failed");
            break;
        }
    }
}

BENCHMARK(BM_SensorList)->Arg(1)->Arg(200)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_EchoListSize)->Arg(1)->Arg(200)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_EnableRefused)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_EchoEmpty)->Repetitions(5)->ReportAggregatesOnly(false);

double Fastest(const MIVO::bench::RunCollector& collector, const std::string& name)
{
    const auto* run = collector.Fastest(name, &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
    return run != nullptr ? run->GetAdjustedRealTime() : 0;
}

void PrintRatio(const MIVO::bench::RunCollector& collector, const std::string& subject, const std::string& peer,
                double limit)
{
    double s = Fastest(collector, subject);
    double p = Fastest(collector, peer);
    if (s <= 0 || p <= 0) {
        printf("ratio %s / %s: not measured\n", subject.c_str(), peer.c_str());
        return;
    }
    printf("ratio %s / %s = %.3f (limit %.2f) %s\n", subject.c_str(), peer.c_str(), s / p, limit,
           s / p <= limit ? "ok" : "OVER");
}

void PrintRatios(const MIVO::bench::RunCollector& collector)
{
    PrintRatio(collector, "BM_SensorList/1/repeats:5", "BM_EchoListSize/1/repeats:5", 1.2);
    PrintRatio(collector, "BM_SensorList/200/repeats:5", "BM_EchoListSize/200/repeats:5", 1.2);
    PrintRatio(collector, "BM_EnableRefused/repeats:5", "BM_EchoEmpty/repeats:5", 1.5);
}

}  // namespace

int main(int argc, char** argv)
{
    // The services' log lines go to a drained socket, as to a log daemon.
    MIVO::testing::LogCapture logs;
    StartServer();
    // Repetitions of the service and of the echo run interleaved, so that a
    // change of machine load hits both alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // First with the log's default switches (debug lines are sent), then
    // with debug lines off, as a release device runs: the service logs a
    // debug line per request and the echo none.
    MIVO::bench::RunCollector withDebug;
    benchmark::RunSpecifiedBenchmarks(&withDebug);
    MIVO::system::SetParameter("persist.vulog.level", "4");
    MIVO::bench::RunCollector withoutDebug;
    benchmark::RunSpecifiedBenchmarks(&withoutDebug);
    printf("\nwith debug lines sent:\n");
    PrintRatios(withDebug);
    printf("with debug lines off (persist.vulog.level=4):\n");
    PrintRatios(withoutDebug);
    kill(g_child, SIGKILL);
    benchmark::Shutdown();
    return 0;
}
