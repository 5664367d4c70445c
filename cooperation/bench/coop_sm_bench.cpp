// The state machine against thread hand-offs:
// - an activation, from ActivateCoordination to the move to STATE_OUT in
//   OnStartFinish, with a distributed-input kit that answers at once,
//   against as many condition-variable hand-offs as the activation makes
//   between threads (the runner, the kit's thread and back);
// - a key the interceptor takes in STATE_OUT, from its dispatch to its
//   re-injection through SimulateInputEvent, against a two-hop hand-off
//   (the runner and back), by p99.
// The peer device is a mestrel_peer process on loopback.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call_journal.h"
#include "coordination.h"
#include "coordination_device_manager.h"
#include "coordination_event_manager.h"
#include "coordination_mestrel_adapter.h"
#include "coordination_sm.h"
#include "host_context.h"
#include "input_manager.h"
#include "mestrel_testing/peer_process.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "vulog/testing/log_capture.h"

using namespace MIVO;
using namespace MIVO::Kovra::DeviceStatus;
using Clock = std::chrono::steady_clock;

namespace {

const std::string LOCAL_ID = "LOCALNET";
const std::string PEER_ID = "PEERBENCH";

// One waiter, one notifier: the last signal is kept until taken.
class Signal {
public:
    void Notify()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_ = true;
        }
        cv_.notify_one();
    }
    bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        bool got = cv_.wait_for(lock, timeout, [this] { return ready_; });
        ready_ = false;
        return got;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool ready_ = false;
};

Signal g_reinjected;
ICoordination* g_coordination = nullptr;
// Kit requests one activation made, for the hand-off count.
int g_kitCalls = 1;
std::vector<double> g_keyNs;
std::vector<double> g_hopNs;

class KeyWatch : public ZOD::IInputEventConsumer {
public:
    void OnInputEvent(std::shared_ptr<ZOD::KeyEvent> keyEvent) const override
    {
        if (keyEvent->HasFlag(ZOD::InputEvent::EVENT_FLAG_NO_INTERCEPT)) {
            g_reinjected.Notify();
        }
    }
    void OnInputEvent(std::shared_ptr<ZOD::PointerEvent>) const override {}
};

void ToFree()
{
    CooSM->OnCloseCoordination(LOCAL_ID, true);
    CooSM->Reset(std::string(""));
}

size_t KitLines(size_t from)
{
    auto lines = CallJournal::Lines();
    size_t count = 0;
    for (size_t i = from; i < lines.size(); ++i) {
        count += lines[i].rfind("dinput PrepareRemoteInput", 0) == 0 || lines[i].rfind("dinput StartRemoteInput", 0) == 0;
    }
    return count;
}

// The requester's answer is read from its session, as the client would.
void BM_Activation(benchmark::State& state)
{
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    auto session = std::make_shared<StreamSession>(fds[0]);
    size_t mark = CallJournal::Lines().size();
    int64_t runs = 0;
    char buffer[512];
    for (auto _ : state) {
        state.PauseTiming();
        ToFree();
        state.ResumeTiming();
        int32_t ret = g_coordination->ActivateCoordination(session, 1, PEER_ID, 1);
        pollfd watch = {fds[1], POLLIN, 0};
        if (ret != 0 || poll(&watch, 1, 5000) != 1 || recv(fds[1], buffer, sizeof(buffer), 0) <= 0 ||
            CooSM->GetCurrentCoordinationState() != CoordinationState::STATE_OUT) {
            state.SkipWithError("the activation did not reach STATE_OUT");
            break;
        }
        ++runs;
    }
    if (runs > 0) {
        g_kitCalls = static_cast<int>((KitLines(mark) + static_cast<size_t>(runs) / 2) / static_cast<size_t>(runs));
    }
    state.counters["kit_calls"] = g_kitCalls;
    close(fds[1]);
}

// A chain of hand-offs between the caller and two threads, as the
// activation goes: caller -> runner, then runner -> kit -> runner for each
// kit request, then runner -> caller.
void BM_ActivationHandOffs(benchmark::State& state)
{
    const int hops = 2 + 2 * g_kitCalls;
    std::mutex mutex;
    std::condition_variable cv;
    int turn = 0;  // whose move: 0 the caller, 1 the runner, 2 the kit
    int step = 0;
    bool stop = false;
    auto worker = [&](int me) {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            cv.wait(lock, [&] { return stop || turn == me; });
            if (stop) {
                return;
            }
            ++step;
            // The runner hands to the kit while kit requests remain, else
            // back to the caller; the kit always hands to the runner.
            turn = me == 2 ? 1 : (step < hops - 1 ? 2 : 0);
            cv.notify_all();
        }
    };
    std::thread runner(worker, 1);
    std::thread kit(worker, 2);
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(mutex);
        step = 0;
        turn = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return turn == 0; });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    cv.notify_all();
    runner.join();
    kit.join();
    state.counters["hand_offs"] = hops;
}

void BM_InterceptedKey(benchmark::State& state)
{
    ToFree();
    CooSM->StartRemoteCoordination(PEER_ID, false);
    CooSM->OnStartFinish(true, PEER_ID, 1);
    if (CooSM->GetCurrentCoordinationState() != CoordinationState::STATE_OUT) {
        state.SkipWithError("not in STATE_OUT");
        return;
    }
    auto watch = std::make_shared<KeyWatch>();
    int32_t monitor = ZOD::InputManager::GetInstance()->AddMonitor(watch);
    for (auto _ : state) {
        auto key = ZOD::KeyEvent::Create();
        key->SetDeviceId(2);
        key->SetKeyCode(ZOD::KeyEvent::KEYCODE_POWER);
        key->SetKeyAction(ZOD::KeyEvent::KEY_ACTION_DOWN);
        auto start = Clock::now();
        ZOD::InputManager::GetInstance()->SimulateInputEvent(key);
        if (!g_reinjected.Wait()) {
            state.SkipWithError("the key was not re-injected");
            break;
        }
        g_keyNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    ZOD::InputManager::GetInstance()->RemoveMonitor(monitor);
    ToFree();
}

void BM_TwoHops(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool there = false;
    bool back = false;
    bool stop = false;
    std::thread runner([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            cv.wait(lock, [&] { return stop || there; });
            if (stop) {
                return;
            }
            there = false;
            back = true;
            cv.notify_all();
        }
    });
    for (auto _ : state) {
        auto start = Clock::now();
        std::unique_lock<std::mutex> lock(mutex);
        there = true;
        cv.notify_all();
        cv.wait(lock, [&] { return back; });
        back = false;
        lock.unlock();
        g_hopNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    cv.notify_all();
    runner.join();
}

BENCHMARK(BM_Activation)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_ActivationHandOffs)->UseRealTime();
BENCHMARK(BM_InterceptedKey)->UseRealTime()->Iterations(20000);
BENCHMARK(BM_TwoHops)->UseRealTime()->Iterations(20000);

double P99(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

void PrintRealTimeRatio(const MIVO::bench::RunCollector& collector, const char* subject, const char* peer,
                        double limit)
{
    const auto* s = collector.Find(subject);
    const auto* p = collector.Find(peer);
    if (s == nullptr || p == nullptr || p->GetAdjustedRealTime() <= 0) {
        printf("ratio %s / %s: not measured\n", subject, peer);
        return;
    }
    double ratio = s->GetAdjustedRealTime() / p->GetAdjustedRealTime();
    printf("ratio %s / %s = %.3f (limit %.1f) %s\n", subject, peer, ratio, limit, ratio <= limit ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv)
{
    MIVO::testing::LogCapture logs;
    char pattern[] = "/tmp/coop_sm_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    std::string dir = pattern;
    setenv("MIVO_MESTREL_DIR", dir.c_str(), 1);
    setenv("MIVO_MESTREL_NETWORK_ID", LOCAL_ID.c_str(), 1);
    setenv("MIVO_DEVICE_PROFILE_DIR", dir.c_str(), 1);
    // The device's default log level: info, the debug traces dropped.
    setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    MIVO::system::SetParameter("persist.vulog.level", "4");
    CallJournal::Script("display_width", "1920");
    CallJournal::Script("display_height", "1080");

    static auto* peer = new MIVO::testing::PeerProcess(MESTREL_PEER_PATH, PEER_ID);
    if (peer->WaitFor("ready").empty() ||
        peer->Ask("listen mivo.kovra.device_status." + PEER_ID, "listen ").rfind("listen 0 ", 0) != 0) {
        fprintf(stderr, "coop_sm_bench: the peer device did not start\n");
        return 1;
    }
    static auto* context = new HostContext;
    g_coordination = CreateICoordination(context);
    CooSM->Init();
    CoordinationMestrelAdapter::GetInstance()->Init();
    HostDeviceInfo mouse;
    mouse.id = 1;
    mouse.name = "mouse";
    mouse.phys = "m1";
    mouse.isPointer = true;
    HostDeviceInfo keyboard;
    keyboard.id = 2;
    keyboard.name = "kbd";
    keyboard.phys = "k1";
    keyboard.keyboardType = 2;
    keyboard.isKeyboard = true;
    CooDevMgr->OnDeviceAdded(std::make_shared<HostDevice>(mouse));
    CooDevMgr->OnDeviceAdded(std::make_shared<HostDevice>(keyboard));
    // What the peer hears is read away so its output never fills.
    std::thread drain([] {
        while (!peer->WaitFor("", std::chrono::hours(24)).empty()) {
        }
    });
    drain.detach();

    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printf("\n");
    PrintRealTimeRatio(collector, "BM_Activation/iterations:2000/real_time", "BM_ActivationHandOffs/real_time", 3.0);
    double keyP99 = P99(g_keyNs);
    double hopP99 = P99(g_hopNs);
    if (keyP99 > 0 && hopP99 > 0) {
        double ratio = keyP99 / hopP99;
        printf("ratio p99 BM_InterceptedKey / BM_TwoHops = %.3f (limit 3.0) %s; key p99 %.1f us (limit 1000 us) %s\n",
               ratio, ratio <= 3.0 ? "ok" : "OVER", keyP99 / 1000, keyP99 / 1000 < 1000 ? "ok" : "OVER");
    } else {
        printf("ratio p99 BM_InterceptedKey / BM_TwoHops: not measured\n");
    }
    benchmark::Shutdown();
    fflush(nullptr);
    std::system(("rm -rf " + dir).c_str());
    // The state machine's threads still run: leave without static destructors.
    _exit(0);
}
