// The plug-in's plumbing against its peers: a hot-area event (ProcessData
// and its packet to one listener) against a raw SOCK_SEQPACKET send of the
// same bytes; one cooperation message to 100 listeners against 100 raw
// sends; a dhid against a one-shot EVP_Digest of the same text plus hex.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

#include "coordination_device_manager.h"
#include "coordination_event_manager.h"
#include "coordination_hot_area.h"
#include "host_context.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"
#include "vulog/testing/log_capture.h"

using namespace MIVO::Kovra;
using namespace MIVO::Kovra::DeviceStatus;

namespace {

// Each benchmark runs with the log's minimum level as its argument: 3 logs
// the debug traces, 4 (info) drops them as a device's default does.
void SetLogLevel(benchmark::State& state)
{
    MIVO::system::SetParameter("persist.vulog.level", std::to_string(state.range(0)));
}

struct Pair {
    Pair()
    {
        int fds[2] = {-1, -1};
        socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds);
        session = std::make_shared<StreamSession>(fds[0]);
        hostFd = fds[0];
        clientFd = fds[1];
    }
    ~Pair() { close(clientFd); }
    void Drain()
    {
        char buffer[256];
        while (recv(clientFd, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
        }
    }
    std::shared_ptr<StreamSession> session;
    int hostFd;
    int clientFd;
};

std::shared_ptr<MIVO::ZOD::PointerEvent> Event()
{
    auto event = MIVO::ZOD::PointerEvent::Create();
    MIVO::ZOD::PointerEvent::PointerItem item;
    item.SetDisplayX(0);
    item.SetDisplayY(1000);
    item.SetRawDx(-3);
    event->AddPointerItem(item);
    return event;
}

void BM_HotAreaEvent(benchmark::State& state)
{
    SetLogLevel(state);
    Pair pair;
    CoordinationHotArea hotArea;
    hotArea.SetWidth(1080);
    hotArea.SetHeight(2340);
    MIVO::sptr<CoordinationHotArea::HotAreaInfo> info = new CoordinationHotArea::HotAreaInfo();
    info->session = pair.session;
    info->messageId = MSG_HOT_AREA;
    hotArea.AddHotAreaListener(info);
    auto event = Event();
    for (auto _ : state) {
        benchmark::DoNotOptimize(hotArea.ProcessData(event));
        pair.Drain();
    }
}

void BM_RawHotAreaSend(benchmark::State& state)
{
    SetLogLevel(state);
    Pair pair;
    NetPacket packet(MSG_HOT_AREA);
    packet << int32_t(0) << int32_t(1000) << int32_t(AREA_LEFT) << true;
    std::vector<char> bytes = packet.MakeData();
    for (auto _ : state) {
        benchmark::DoNotOptimize(send(pair.hostFd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL));
        pair.Drain();
    }
}

constexpr int LISTENERS = 100;

void BM_MessageToListeners(benchmark::State& state)
{
    SetLogLevel(state);
    std::vector<std::unique_ptr<Pair>> pairs;
    CoordinationEventManager manager;
    for (int i = 0; i < LISTENERS; ++i) {
        pairs.push_back(std::make_unique<Pair>());
        MIVO::sptr<CoordinationEventManager::EventInfo> event = new CoordinationEventManager::EventInfo();
        event->session = pairs.back()->session;
        event->messageId = MSG_COORDINATION_LISTENER;
        manager.AddCoordinationEvent(event);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.OnCoordinationMessage(CoordinationMessage::INFO_START, "peer-network"));
        for (auto& pair : pairs) {
            pair->Drain();
        }
    }
}

void BM_RawSendsToListeners(benchmark::State& state)
{
    SetLogLevel(state);
    std::vector<std::unique_ptr<Pair>> pairs;
    for (int i = 0; i < LISTENERS; ++i) {
        pairs.push_back(std::make_unique<Pair>());
    }
    NetPacket packet(MSG_COORDINATION_LISTENER);
    packet << int32_t(-1) << std::string("peer-network") << int32_t(2);
    std::vector<char> bytes = packet.MakeData();
    for (auto _ : state) {
        for (auto& pair : pairs) {
            benchmark::DoNotOptimize(send(pair->hostFd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL));
        }
        for (auto& pair : pairs) {
            pair->Drain();
        }
    }
}

std::shared_ptr<IDevice> Mouse()
{
    HostDeviceInfo info;
    info.id = 1;
    info.name = "Ab Cd";
    info.vendor = 0x1a2b;
    info.product = 0x3c;
    info.phys = "usb-0000:00:14.0-1/input0";
    info.uniq = "0123456789";
    info.isPointer = true;
    return std::make_shared<HostDevice>(info);
}

void BM_GenerateDescriptor(benchmark::State& state)
{
    SetLogLevel(state);
    CoordinationDeviceManager::Device device(Mouse());
    for (auto _ : state) {
        benchmark::DoNotOptimize(device.GenerateDescriptor());
    }
}

void BM_RawDigest(benchmark::State& state)
{
    SetLogLevel(state);
    std::string raw;
    CoordinationDeviceManager::Device(Mouse()).GenerateDescriptor(&raw);
    static const char hex[] = "0123456789abcdef";
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(raw.data(), raw.size(), digest, &length, EVP_sha256(), nullptr);
        std::string out = "Input_";
        for (unsigned int i = 0; i < length; ++i) {
            out.push_back(hex[digest[i] >> 4]);
            out.push_back(hex[digest[i] & 0x0F]);
        }
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(BM_HotAreaEvent)->Arg(3)->Arg(4);
BENCHMARK(BM_RawHotAreaSend)->Arg(3)->Arg(4);
BENCHMARK(BM_MessageToListeners)->Arg(3)->Arg(4);
BENCHMARK(BM_RawSendsToListeners)->Arg(3)->Arg(4);
BENCHMARK(BM_GenerateDescriptor)->Arg(3)->Arg(4);
BENCHMARK(BM_RawDigest)->Arg(3)->Arg(4);

}  // namespace

int main(int argc, char** argv)
{
    // Log lines go to a drained socket, as to a log daemon; the level is a
    // parameter of a private directory.
    MIVO::testing::LogCapture logs;
    char pattern[] = "/tmp/coop_plumbing_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    setenv("MIVO_PARAM_DIR", pattern, 1);
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printf("\n");
    // The limits hold at the device's log level; with the debug traces on
    // the ratios are printed for reference.
    MIVO::bench::PrintCpuTimeRatio(collector, "BM_HotAreaEvent/4", "BM_RawHotAreaSend/4", 2.0);
    MIVO::bench::PrintCpuTimeRatio(collector, "BM_MessageToListeners/4", "BM_RawSendsToListeners/4", 1.5);
    MIVO::bench::PrintCpuTimeRatio(collector, "BM_GenerateDescriptor/4", "BM_RawDigest/4", 1.5);
    for (const char* pair : {"BM_HotAreaEvent/3 BM_RawHotAreaSend/3", "BM_MessageToListeners/3 BM_RawSendsToListeners/3",
                             "BM_GenerateDescriptor/3 BM_RawDigest/3"}) {
        std::string names = pair;
        std::string subject = names.substr(0, names.find(' '));
        std::string peer = names.substr(names.find(' ') + 1);
        const auto* s = collector.Find(subject);
        const auto* p = collector.Find(peer);
        if (s != nullptr && p != nullptr && p->GetAdjustedCPUTime() > 0) {
            printf("ratio %s / %s = %.3f (debug traces on, no limit)\n", subject.c_str(), peer.c_str(),
                   s->GetAdjustedCPUTime() / p->GetAdjustedCPUTime());
        }
    }
    benchmark::Shutdown();
    return 0;
}
