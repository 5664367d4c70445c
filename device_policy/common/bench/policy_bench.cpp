// policy_bench: the template's merge against nlohmann-json doing the same
// work by hand; a do-nothing set through policy_host against a bare round
// trip of the same size to an echo service, at 1 and 8 clients; the list
// text codec over nlohmann-json against cJSON.
//
// policy_bench --echo is the echo service, started by the benchmark itself.
#include <cjson/cJSON.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "array_string_serializer.h"
#include "func_code_utils.h"
#include "ipc_object_stub.h"
#include "ipc_skeleton.h"
#include "iservice_registry.h"
#include "mivo_bench/interleaved.h"
#include "mivo_bench/run_collector.h"
#include "mivo_testing/child_process.h"
#include "parameters.h"
#include "policy_host_protocol.h"
#include "test_plugins.h"

namespace {

using namespace MIVO::ZAZ;
using MIVO::MessageParcel;
using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;

constexpr int32_t ECHO_SERVICE_ID = 1631;
constexpr int ADMINS = 50;
constexpr int ENTRIES = 200;

// ---- Merge -------------------------------------------------------------

std::vector<std::string> AdminTexts()
{
    std::vector<std::string> texts;
    for (int admin = 0; admin < ADMINS; ++admin) {
        nlohmann::json list = nlohmann::json::array();
        for (int entry = 0; entry < ENTRIES; ++entry) {
            // Half of each list is shared with the next administrator.
            list.push_back("com.example.bundle" + std::to_string(admin * ENTRIES / 2 + entry));
        }
        texts.push_back(list.dump());
    }
    return texts;
}

void BM_MergePolicyData(benchmark::State& state)
{
    std::vector<std::string> texts = AdminTexts();
    IPolicyManager* manager = IPolicyManager::GetInstance();
    manager->Clear();
    for (int admin = 0; admin < ADMINS; ++admin) {
        manager->SetAdminPolicy(IPolicyManager::DEFAULT_USER_ID, "test_list", "admin" + std::to_string(admin),
                                texts[admin]);
    }
    auto record = test::ListPlugin::GetPlugin();
    for (auto _ : state) {
        std::string text = texts[0];
        if (record->MergePolicyData("admin0", text) != 0) {
            state.SkipWithError("merge failed");
            break;
        }
        benchmark::DoNotOptimize(text);
    }
}

void BM_NlohmannMergeByHand(benchmark::State& state)
{
    std::vector<std::string> texts = AdminTexts();
    for (auto _ : state) {
        std::unordered_set<std::string> seen;
        nlohmann::json merged = nlohmann::json::array();
        for (const std::string& text : texts) {
            for (const auto& item : nlohmann::json::parse(text)) {
                if (seen.insert(item.get<std::string>()).second) {
                    merged.push_back(item);
                }
            }
        }
        std::string out = merged.dump();
        benchmark::DoNotOptimize(out);
    }
}

// ---- List codec --------------------------------------------------------

void BM_ListCodecNlohmann(benchmark::State& state)
{
    std::string text = AdminTexts()[0];
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
        std::vector<std::string> list;
        for (const auto& item : value) {
            list.push_back(item.get<std::string>());
        }
        std::string out = nlohmann::json(list).dump();
        benchmark::DoNotOptimize(out);
    }
}

void BM_ListCodecCJson(benchmark::State& state)
{
    std::string text = AdminTexts()[0];
    for (auto _ : state) {
        cJSON* value = cJSON_Parse(text.c_str());
        std::vector<std::string> list;
        const cJSON* item = nullptr;
        cJSON_ArrayForEach(item, value)
        {
            list.push_back(item->valuestring);
        }
        cJSON_Delete(value);
        cJSON* array = cJSON_CreateArray();
        for (const auto& entry : list) {
            cJSON_AddItemToArray(array, cJSON_CreateString(entry.c_str()));
        }
        char* printed = cJSON_PrintUnformatted(array);
        std::string out = printed;
        cJSON_free(printed);
        cJSON_Delete(array);
        benchmark::DoNotOptimize(out);
    }
}

void BM_ListSerializer(benchmark::State& state)
{
    std::string text = AdminTexts()[0];
    auto serializer = ArrayStringSerializer::GetInstance();
    for (auto _ : state) {
        std::vector<std::string> list;
        std::string out;
        serializer->Deserialize(text, list);
        serializer->Serialize(list, out);
        benchmark::DoNotOptimize(out);
    }
}

// ---- Through the host --------------------------------------------------

std::mutex g_remoteMutex;

MIVO::sptr<MIVO::IRemoteObject> Remote(int32_t id)
{
    static std::map<int32_t, MIVO::sptr<MIVO::IRemoteObject>> remotes;
    std::lock_guard<std::mutex> lock(g_remoteMutex);
    auto& remote = remotes[id];
    if (remote == nullptr) {
        auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        remote = registry == nullptr ? nullptr : registry->GetSystemAbility(id);
    }
    return remote;
}

void FillSet(MessageParcel& data, int thread)
{
    WritePolicyRequestHeader(data, {"bench" + std::to_string(thread), 100});
    data.WriteInt32(1);
}

void RoundTrips(benchmark::State& state, int32_t id, uint32_t code)
{
    auto remote = Remote(id);
    if (remote == nullptr) {
        state.SkipWithError("service missing");
        return;
    }
    for (auto _ : state) {
        MessageParcel data;
        MessageParcel reply;
        MIVO::MessageOption option;
        FillSet(data, state.thread_index());
        if (remote->SendRequest(code, data, reply, option) != 0 || reply.ReadInt32() != 0) {
            state.SkipWithError("request failed");
            break;
        }
    }
}

void BM_HostNothingSet(benchmark::State& state)
{
    RoundTrips(state, POLICY_HOST_SERVICE_ID, FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, test::NOTHING_CODE));
}

void BM_BareRoundTrip(benchmark::State& state)
{
    RoundTrips(state, ECHO_SERVICE_ID, 1);
}

#ifdef APP_INSTALL_PATH
// ---- Staging -----------------------------------------------------------

constexpr size_t STAGED_BYTES = 64u << 20;
std::string g_stagingDir;

bool WriteAll(int fd)
{
    static const std::vector<char> chunk(1u << 20, 'p');
    for (size_t done = 0; done < STAGED_BYTES; done += chunk.size()) {
        if (pwrite(fd, chunk.data(), chunk.size(), static_cast<off_t>(done)) !=
            static_cast<ssize_t>(chunk.size())) {
            return false;
        }
    }
    return true;
}

// A staging request for one file; its descriptor, or -1.
int StageFile(const MIVO::sptr<MIVO::IRemoteObject>& host)
{
    MessageParcel data;
    MessageParcel reply;
    MIVO::MessageOption option;
    WritePolicyRequestHeader(data, {"", 100});
    data.WriteString("bench.vexa");
    if (host == nullptr ||
        host->SendRequest(FuncCodeUtils::CreateFuncCode(FuncOperateType::GET, 1028), data, reply, option) != 0 ||
        reply.ReadInt32() != 0 || reply.ReadInt32() != 0) {
        return -1;
    }
    return reply.ReadFileDescriptor();
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 64 MiB through the staging descriptor against 64 MiB written to a file of
// the same directory, in turns: disk and page-cache load drift from one
// moment to the next, so each pair shares it. Writing keeps at least 0.95
// of the direct speed: its time is at most 1/0.95 of the direct time.
// perRequest: one staging request per write; else the request once. With a
// request per write its time is kept apart as well, so the row shows what
// the request costs and whether the write through the descriptor is slower.
void CompareStagedWrite(bool perRequest)
{
    // Even: each side runs first equally often. A write takes 4-6 ms, so a
    // few hundred microseconds of scheduling delay on a loaded machine move
    // one round by several percent; forty pairs keep the medians steady.
    constexpr int PAIRS = 40;
    auto host = Remote(POLICY_HOST_SERVICE_ID);
    int once = perRequest ? -1 : StageFile(host);
    const std::string direct = g_stagingDir + "/direct.vexa";
    MIVO::bench::Interleaved runs;
    std::vector<double> requests;
    std::vector<double> writes;
    auto staged = [&]() {
        auto start = std::chrono::steady_clock::now();
        int fd = perRequest ? StageFile(host) : once;
        double requested = SecondsSince(start);
        bool written = fd >= 0 && WriteAll(fd);
        if (perRequest && fd >= 0) {
            close(fd);
        }
        double total = SecondsSince(start);
        requests.push_back(requested);
        writes.push_back(total - requested);
        return written ? total : -1.0;
    };
    // Before each direct write, untimed there, a do-nothing set to the same
    // host: what any request costs after a write has kept both sides idle.
    std::vector<double> nothings;
    auto plain = [&]() {
        if (perRequest) {
            auto asked = std::chrono::steady_clock::now();
            MessageParcel data;
            MessageParcel reply;
            MIVO::MessageOption option;
            FillSet(data, 0);
            if (host->SendRequest(FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, test::NOTHING_CODE), data,
                                  reply, option) != 0) {
                return -1.0;
            }
            nothings.push_back(SecondsSince(asked));
        }
        auto start = std::chrono::steady_clock::now();
        int fd = open(direct.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        bool written = fd >= 0 && WriteAll(fd);
        if (fd >= 0) {
            close(fd);
        }
        return written ? SecondsSince(start) : -1.0;
    };
    // One unmeasured pair gives both files their blocks.
    staged();
    plain();
    requests.clear();
    writes.clear();
    nothings.clear();
    for (int i = 0; i < PAIRS && !runs.failed; ++i) {
        runs.Pair(staged, plain);
    }
    if (once >= 0) {
        close(once);
    }
    const char* what = perRequest ? "staged write, a request per write / direct write"
                                  : "staged write, the request once / direct write";
    if (runs.failed) {
        printf("ratio %s: staging or writing failed\n", what);
        return;
    }
    double limit = 1 / 0.95;
    double ratio = runs.SpreadA().median / runs.SpreadB().median;
    printf("ratio %s = %.3f (limit %.3f, wall time, medians) %s; %s, %s %s\n", what, ratio, limit,
           ratio <= limit ? "ok" : "OVER", MIVO::bench::DescribeSide("staged", runs.SpreadA()).c_str(),
           MIVO::bench::DescribeSide("direct", runs.SpreadB()).c_str(), MIVO::bench::DescribeRuns(runs).c_str());
    if (perRequest) {
        MIVO::bench::Spread request = MIVO::bench::SpreadOf(requests);
        MIVO::bench::Spread write = MIVO::bench::SpreadOf(writes);
        printf("  of it: %s (a do-nothing set after a write: %s); the write alone / direct write = %.3f, %s\n",
               MIVO::bench::DescribeSide("request", request, 1e6, "us").c_str(),
               MIVO::bench::DescribeSide("set", MIVO::bench::SpreadOf(nothings), 1e6, "us").c_str(),
               write.median / runs.SpreadB().median, MIVO::bench::DescribeSide("write", write).c_str());
    }
}
#endif

constexpr int REPETITIONS = 5;
BENCHMARK(BM_MergePolicyData)->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS);
BENCHMARK(BM_NlohmannMergeByHand)->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS);
BENCHMARK(BM_HostNothingSet)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(REPETITIONS);
BENCHMARK(BM_BareRoundTrip)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(REPETITIONS);

// The echo service: answers 0 to every request without reading it.
class EchoStub : public MIVO::IPCObjectStub {
public:
    EchoStub() : IPCObjectStub(u"mivo.bench.Echo") {}
    int OnRemoteRequest(uint32_t, MessageParcel&, MessageParcel& reply, MIVO::MessageOption&) override
    {
        reply.WriteInt32(0);
        return 0;
    }
};

int ServeEcho()
{
    MIVO::IPCSkeleton::SetMaxWorkThreadNum(16);
    MIVO::sptr<EchoStub> stub(new EchoStub());
    auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    if (registry == nullptr || registry->AddSystemAbility(ECHO_SERVICE_ID, stub) != 0) {
        return 1;
    }
    pause();
    return 0;
}

// Of the repetitions of each, the fastest: the machine's load only ever
// adds time. Round trips compare wall time, as they wait more than compute.
// A limit of 0 prints the ratio for reference only.
void PrintRatio(const MIVO::bench::RunCollector& collector, const std::string& subject, const std::string& peer,
                double limit, bool wallTime)
{
    using Run = benchmark::BenchmarkReporter::Run;
    double (Run::*measure)() const = wallTime ? &Run::GetAdjustedRealTime : &Run::GetAdjustedCPUTime;
    const Run* s = collector.Fastest(subject, measure);
    const Run* p = collector.Fastest(peer, measure);
    if (s == nullptr || p == nullptr || (p->*measure)() <= 0) {
        return;
    }
    double ratio = (s->*measure)() / (p->*measure)();
    const char* time = wallTime ? "wall time" : "CPU time";
    if (limit <= 0) {
        std::printf("ratio %s / %s = %.3f (%s, for reference)\n", subject.c_str(), peer.c_str(), ratio, time);
        return;
    }
    std::printf("ratio %s / %s = %.3f (limit %.2f, %s) %s\n", subject.c_str(), peer.c_str(), ratio, limit, time,
                ratio <= limit ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--echo") {
        return ServeEcho();
    }
    char pattern[] = "/tmp/policy_bench_XXXXXX";
    std::string dir = mkdtemp(pattern);
    setenv("MIVO_IPC_DIR", dir.c_str(), 1);
    setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    setenv("MIVO_ACCESS_TOKEN_TABLE", (dir + "/tokens").c_str(), 1);
    setenv("MIVO_POLICY_STORE_DIR", (dir + "/store").c_str(), 1);
    std::ofstream(dir + "/tokens") << getuid() << " " << getuid() << " " << getuid() << " 1 "
                                   << test::TEST_PERMISSION << " mivo.permission.ENTERPRISE_INSTALL_BUNDLE\n";
    // Info lines are not sent while measuring.
    MIVO::system::SetParameter("persist.vulog.level", "5");
    pid_t registry = SpawnChild({IPC_REGISTRYD_PATH});
    WaitUntil([&] { return access((dir + "/registry").c_str(), F_OK) == 0; });
    pid_t tokens = SpawnChild({SA_HOST_PATH, ACCESS_TOKEN_SA_PATH});
    WaitUntil([] { return Remote(3503) != nullptr; });
#ifdef APP_INSTALL_PATH
    g_stagingDir = dir + "/staging";
    setenv("MIVO_ZAZ_STAGING_DIR", g_stagingDir.c_str(), 1);
    mkdir(g_stagingDir.c_str(), 0755);
    setenv("MIVO_ZAZ_STAGING_OWNER", std::to_string(getuid()).c_str(), 1);
    pid_t host = SpawnChild({POLICY_HOST_PATH, "--serve", TEST_PLUGINS_PATH, APP_INSTALL_PATH});
#else
    pid_t host = SpawnChild({POLICY_HOST_PATH, "--serve", TEST_PLUGINS_PATH});
#endif
    pid_t echo = SpawnChild({"/proc/self/exe", "--echo"});
    bool ready =
        WaitUntil([] { return Remote(POLICY_HOST_SERVICE_ID) != nullptr && Remote(ECHO_SERVICE_ID) != nullptr; });
    if (ready) {
        // The list codecs take turns, each first in its turn of the rounds:
        // run one after the other, a drift of the machine between them
        // decided a ratio of a few percent.
        const std::pair<const char*, void (*)(benchmark::State&)> codecs[] = {
            {"BM_ListSerializer", BM_ListSerializer},
            {"BM_ListCodecNlohmann", BM_ListCodecNlohmann},
            {"BM_ListCodecCJson", BM_ListCodecCJson},
        };
        for (int round = 0; round < REPETITIONS * 2; ++round) {
            for (size_t i = 0; i < std::size(codecs); ++i) {
                const auto& codec = codecs[(i + round) % std::size(codecs)];
                benchmark::RegisterBenchmark(codec.first, codec.second)->Unit(benchmark::kMicrosecond);
            }
        }
        benchmark::Initialize(&argc, argv);
        MIVO::bench::RunCollector reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        PrintRatio(reporter, "BM_MergePolicyData/repeats:5", "BM_NlohmannMergeByHand/repeats:5", 1.2, false);
        PrintRatio(reporter, "BM_HostNothingSet/repeats:5/real_time/threads:1",
                   "BM_BareRoundTrip/repeats:5/real_time/threads:1", 1.5, true);
        PrintRatio(reporter, "BM_HostNothingSet/repeats:5/real_time/threads:8",
                   "BM_BareRoundTrip/repeats:5/real_time/threads:8", 1.5, true);
        // The shipped list codec (cJSON reads, a direct writer) against bare
        // cJSON, and nlohmann-json against cJSON: the shipped one must be the
        // faster or within 10% of it; nlohmann-json's row shows why it is not.
        PrintRatio(reporter, "BM_ListSerializer", "BM_ListCodecCJson", 1.1, false);
        PrintRatio(reporter, "BM_ListCodecNlohmann", "BM_ListCodecCJson", 0, false);
#ifdef APP_INSTALL_PATH
        CompareStagedWrite(true);
        CompareStagedWrite(false);
#endif
        benchmark::Shutdown();
    } else {
        fprintf(stderr, "policy_bench: the services did not start\n");
    }
    StopChild(echo, SIGKILL);
    StopChild(host, SIGTERM);
    StopChild(tokens, SIGKILL);
    StopChild(registry, SIGTERM);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ready ? 0 : 1;
}
