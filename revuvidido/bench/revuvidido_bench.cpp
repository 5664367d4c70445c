// The vibrator and light service's paths, each against its floor on the
// IPC stand-in:
//  - a StartOnce then Stop pair through the selector to vibrator_hal_sim,
//    against two same-size echo round trips: limit 1.2x.
//  - code 5 through the stub in sa_host, against one echo: limit 1.1x.
//  - a refused code 0 (this process holds no vibrate permission): printed.
//  - code 5 against a relayed echo, a request whose server asks a third
//    process before it answers, as code 5 asks the vibrator: printed, it
//    is the floor of a request that makes a second round trip.
// ipc_registryd, vibrator_hal_sim and sa_host run as processes; the echo
// object lives in a forked child. Program paths come from the build.
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ipc_object_stub.h"
#include "iservice_registry.h"
#include "message_option.h"
#include "message_parcel.h"
#include "parameters.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/wait_until.h"
#include "revuvidido/i_revuvidido_service.h"
#include "v1_2/ivibrator_interface.h"
#include "vibrator_zoqa_connection.h"
#include "vulog/testing/log_capture.h"
#include "zoqa/zoqa_service_manager.h"

namespace {
using namespace MIVO;
using namespace MIVO::Sensors;

const std::string ECHO_NAME = "mivo.bench.echo";
const std::string RELAY_NAME = "mivo.bench.relay";

// Answers every request with a reply as long as the request.
class EchoStub : public IPCObjectStub {
public:
    EchoStub() : IPCObjectStub(u"mivo.bench.IEcho") {}
    int OnRemoteRequest(uint32_t, MessageParcel& data, MessageParcel& reply, MessageOption&) override
    {
        reply.WriteInt32(0);
        size_t rest = data.GetDataSize() > 4 ? data.GetDataSize() - 4 : 0;
        std::string pad(rest, 'x');
        reply.WriteUnpadBuffer(pad.data(), pad.size());
        return 0;
    }
};

sptr<IRemoteObject> g_echo;
sptr<IRemoteObject> g_service;
sptr<IRemoteObject> g_relay;

// Sends the effect query on to the echo process and answers a bool, as the
// service's code 5 does with the vibrator.
class RelayStub : public IPCObjectStub {
public:
    explicit RelayStub(sptr<IRemoteObject> echo) : IPCObjectStub(u"mivo.bench.IRelay"), echo_(std::move(echo)) {}
    int OnRemoteRequest(uint32_t, MessageParcel& data, MessageParcel& reply, MessageOption&) override
    {
        data.ReadInterfaceToken();
        MessageParcel query;
        MessageParcel answer;
        MessageOption option;
        query.WriteInterfaceToken(ZOQA::Vibrator::V1_2::IVibratorInterface::GetDescriptor());
        query.WriteString(data.ReadString());
        if (echo_->SendRequest(1, query, answer, option) != 0) {
            return -1;
        }
        reply.WriteBool(true);
        return 0;
    }

private:
    sptr<IRemoteObject> echo_;
};

// One echo of a request as large as a vibrator call's.
bool Echo(size_t words)
{
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    data.WriteInterfaceToken(ZOQA::Vibrator::V1_2::IVibratorInterface::GetDescriptor());
    for (size_t i = 0; i < words; ++i) {
        data.WriteInt32(0);
    }
    return g_echo->SendRequest(1, data, reply, option) == 0;
}

void BM_StartOnceStop(benchmark::State& state)
{
    auto& selector = VibratorZoqaConnection::GetInstance();
    for (auto _ : state) {
        if (selector.StartOnce(20) != 0 || selector.Stop(ZOQA::Vibrator::V1_1::YORX_VIBRATOR_MODE_ONCE) != 0) {
            state.SkipWithError("vibrator call failed");
            break;
        }
    }
}

void BM_TwoEchoes(benchmark::State& state)
{
    for (auto _ : state) {
        if (!Echo(1) || !Echo(1)) {
            state.SkipWithError("echo failed");
            break;
        }
    }
}

int SendService(uint32_t code, bool withEffect)
{
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    data.WriteInterfaceToken(IRevuvididoService::GetDescriptor());
    if (withEffect) {
        data.WriteString("haptic.fail");
    } else {
        data.WriteInt32(0);
        data.WriteInt32(100);
        data.WriteInt32(0);
    }
    return g_service->SendRequest(code, data, reply, option);
}

void BM_SupportEffect(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(SendService(IS_SUPPORT_EFFECT, true));
    }
}

void BM_RelayedEcho(benchmark::State& state)
{
    for (auto _ : state) {
        MessageParcel data;
        MessageParcel reply;
        MessageOption option;
        data.WriteInterfaceToken(IRevuvididoService::GetDescriptor());
        data.WriteString("haptic.fail");
        if (g_relay->SendRequest(1, data, reply, option) != 0) {
            state.SkipWithError("relayed echo failed");
            break;
        }
    }
}

void BM_OneEcho(benchmark::State& state)
{
    for (auto _ : state) {
        if (!Echo(4)) {
            state.SkipWithError("echo failed");
            break;
        }
    }
}

void BM_VibrateRefused(benchmark::State& state)
{
    for (auto _ : state) {
        if (SendService(VIBRATE, false) != RESULT_PERMISSION_DENIED) {
            state.SkipWithError("vibrate was not refused");
            break;
        }
    }
}

BENCHMARK(BM_StartOnceStop)->Repetitions(5);
BENCHMARK(BM_TwoEchoes)->Repetitions(5);
BENCHMARK(BM_SupportEffect)->Repetitions(5);
BENCHMARK(BM_OneEcho)->Repetitions(5);
BENCHMARK(BM_RelayedEcho)->Repetitions(5);
BENCHMARK(BM_VibrateRefused)->Repetitions(5);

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

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/revuvidido_bench_XXXXXX";
    std::string dir = mkdtemp(pattern);
    setenv("MIVO_IPC_DIR", dir.c_str(), 1);
    std::string params = dir + "/params";
    mkdir(params.c_str(), 0755);
    setenv("MIVO_PARAM_DIR", params.c_str(), 1);
    // Debug lines off, as on a shipped device.
    MIVO::system::SetParameter("persist.vulog.level", "4");
    std::string table = dir + "/tokens";
    std::ofstream(table) << getuid() << " " << getuid() << " " << getuid() << " 0 name=revuvidido_bench\n";
    setenv("MIVO_ACCESS_TOKEN_TABLE", table.c_str(), 1);
    setenv("MIVO_SYSEVENT_FILE", (dir + "/events.jsonl").c_str(), 1);
    pid_t registry = MIVO::testing::SpawnChild({REVUVIDIDO_BENCH_REGISTRYD});
    if (!MIVO::testing::WaitUntil([&dir] { return access((dir + "/registry").c_str(), F_OK) == 0; })) {
        fprintf(stderr, "revuvidido_bench: no registry\n");
        return 1;
    }
    pid_t echo = fork();
    if (echo == 0) {
        sptr<IRemoteObject> stub(new EchoStub());
        if (ZOQA::ZoqaServiceManager::AddService(ECHO_NAME, stub) != 0) {
            _exit(1);
        }
        for (;;) {
            pause();
        }
    }
    pid_t relay = fork();
    if (relay == 0) {
        sptr<IRemoteObject> echoObject;
        bool found = MIVO::testing::WaitUntil([&] {
            echoObject = ZOQA::ZoqaServiceManager::GetService(ECHO_NAME);
            return echoObject != nullptr;
        });
        if (!found) {
            _exit(1);
        }
        sptr<IRemoteObject> stub(new RelayStub(echoObject));
        if (ZOQA::ZoqaServiceManager::AddService(RELAY_NAME, stub) != 0) {
            _exit(1);
        }
        for (;;) {
            pause();
        }
    }
    // The services' log lines go to a drained socket, as to a log daemon.
    MIVO::testing::LogCapture logs;
    pid_t sim = MIVO::testing::SpawnChild({REVUVIDIDO_BENCH_SIM, "--capacity", "preset"});
    pid_t host = MIVO::testing::SpawnChild({REVUVIDIDO_BENCH_SA_HOST, REVUVIDIDO_BENCH_ACCESS_TOKEN_SA,
                                            REVUVIDIDO_BENCH_SERVICE_SA});
    auto manager = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    bool up = MIVO::testing::WaitUntil([&] {
        g_echo = ZOQA::ZoqaServiceManager::GetService(ECHO_NAME);
        g_relay = ZOQA::ZoqaServiceManager::GetService(RELAY_NAME);
        g_service = manager == nullptr ? nullptr : manager->GetSystemAbility(REVUVIDIDO_SERVICE_ABILITY_ID);
        return g_echo != nullptr && g_relay != nullptr && g_service != nullptr &&
               ZOQA::Vibrator::V1_2::IVibratorInterface::Get(false) != nullptr;
    });
    int status = 1;
    if (!up || VibratorZoqaConnection::GetInstance().ConnectZoqa() != 0) {
        fprintf(stderr, "revuvidido_bench: the processes did not come up\n");
    } else {
        // Subjects and peers in turns, so that the machine's drift falls on both.
        std::vector<char*> args(argv, argv + argc);
        std::string interleave = "--benchmark_enable_random_interleaving=true";
        args.insert(args.begin() + 1, interleave.data());
        int count = static_cast<int>(args.size());
        benchmark::Initialize(&count, args.data());
        MIVO::bench::RunCollector collector;
        benchmark::RunSpecifiedBenchmarks(&collector);
        printf("\n");
        PrintRatio(collector, "BM_StartOnceStop/repeats:5", "BM_TwoEchoes/repeats:5", 1.2);
        PrintRatio(collector, "BM_SupportEffect/repeats:5", "BM_OneEcho/repeats:5", 1.1);
        // Code 5 asks the hardware interface for the effect on every call:
        // a second round trip, nested in the first.
        PrintRatio(collector, "BM_SupportEffect/repeats:5", "BM_TwoEchoes/repeats:5", 1.1);
        PrintRatio(collector, "BM_SupportEffect/repeats:5", "BM_RelayedEcho/repeats:5", 1.1);
        double refused = Fastest(collector, "BM_VibrateRefused/repeats:5");
        printf("refused code 0: %.0f ns per request\n", refused);
        status = 0;
    }
    for (pid_t pid : {host, sim, relay, echo, registry}) {
        MIVO::testing::StopChild(pid, SIGKILL);
    }
    return status;
}
