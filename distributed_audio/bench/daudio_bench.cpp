// RenderFrame of 1920 bytes: through the table to daudio_hal_sim against
// the raw interface call carrying the same vector; the table layer in
// process against calling a proxy double directly; and the real-time
// factor of a 10 s render. ipc_registryd and the simulator run in a
// private IPC directory for the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "audio_render_internal.h"
#include "distributed_audio_client.h"
#include "mivo_bench/run_collector.h"
#include "mivo_testing/child_process.h"
#include "parameters.h"
#include "vulog/testing/log_capture.h"

namespace {
namespace HAL = MIVO::ZOQA::DistributedAudio::Audio::V1_0;
using MIVO::sptr;
// main starts a private registry and simulator, opens one render through the library's function
// table and another through the raw interface, and times both. Two further benchmarks replace the
// remote end with NullRender, which leaves only the table layer's own cost. The results are
// compared as ratios of the fastest runs, next to a real-time factor measured beforehand.
// StartRemote must succeed first, because the remote benchmarks use g_remote unchecked. A frame of
// 1920 bytes is 480 stereo 16-bit samples, or 10 ms at 48 kHz.
constexpr size_t FRAME_BYTES = 1920;

// Both routes to the simulator. The three plain pointers are the C tables obtained from the
// library, and `raw` is a separate render reached through the interface proxy. StartRemote fills
// them all.
struct Remote {
    AudioManager* manager = nullptr;
    AudioAdapter* adapter = nullptr;
    AudioRender* render = nullptr;
    sptr<HAL::IAudioRender> raw;
};
Remote g_remote;

// A render that returns at once.
class NullRender : public HAL::IAudioRender {
public:
    int32_t GetLatency(uint32_t&) override { return 0; }
    int32_t RenderFrame(const std::vector<int8_t>& frame, uint64_t& replyBytes) override
    {
        // Marks the data as used, so the compiler cannot drop the copying that the benchmarks mean
        // to time.
        benchmark::DoNotOptimize(frame.data());
        replyBytes = frame.size();
        return 0;
    }
    int32_t GetRenderPosition(uint64_t&, HAL::AudioTimeStamp&) override { return 0; }
    int32_t SetRenderSpeed(float) override { return 0; }
    int32_t GetRenderSpeed(float&) override { return 0; }
    int32_t SetChannelMode(HAL::AudioChannelMode) override { return 0; }
    int32_t GetChannelMode(HAL::AudioChannelMode&) override { return 0; }
    int32_t RegCallback(const sptr<HAL::IAudioCallback>&, int8_t) override { return 0; }
    int32_t DrainBuffer(HAL::AudioDrainNotifyType&) override { return 0; }
    int32_t CheckSceneCapability(const HAL::AudioSceneDescriptor&, bool&) override { return 0; }
    int32_t SelectScene(const HAL::AudioSceneDescriptor&) override { return 0; }
    int32_t SetMute(bool) override { return 0; }
    int32_t GetMute(bool&) override { return 0; }
    int32_t SetVolume(float) override { return 0; }
    int32_t GetVolume(float&) override { return 0; }
    int32_t GetGainThreshold(float&, float&) override { return 0; }
    int32_t GetGain(float&) override { return 0; }
    int32_t SetGain(float) override { return 0; }
    int32_t GetFrameSize(uint64_t&) override { return 0; }
    int32_t GetFrameCount(uint64_t&) override { return 0; }
    int32_t SetSampleAttributes(const HAL::AudioSampleAttributes&) override { return 0; }
    int32_t GetSampleAttributes(HAL::AudioSampleAttributes&) override { return 0; }
    int32_t GetCurrentChannelId(uint32_t&) override { return 0; }
    int32_t SetExtraParams(const std::string&) override { return 0; }
    int32_t GetExtraParams(std::string&) override { return 0; }
    int32_t ReqMmapBuffer(int32_t, HAL::AudioMmapBufferDescriptor&) override { return 0; }
    int32_t GetMmapPosition(uint64_t&, HAL::AudioTimeStamp&) override { return 0; }
    int32_t Start() override { return 0; }
    int32_t Stop() override { return 0; }
    int32_t Pause() override { return 0; }
    int32_t Resume() override { return 0; }
    int32_t Flush() override { return 0; }
    int32_t TurnStandbyMode() override { return 0; }
    int32_t AudioDevDump(int32_t, int32_t) override { return 0; }
};

std::vector<uint8_t> Frame()
{
    std::vector<uint8_t> frame(FRAME_BYTES);
    for (size_t i = 0; i < frame.size(); ++i) {
        // The cast keeps the low eight bits, so the bytes vary across the frame: i = 20 gives 260,
        // stored as 4.
        frame[i] = static_cast<uint8_t>(i * 13);
    }
    return frame;
}

void BM_TableRenderFrameToSim(benchmark::State& state)
{
    std::vector<uint8_t> frame = Frame();
    uint64_t reply = 0;
    for (auto _ : state) {
        // The table holds C function pointers, so the instance is passed explicitly as the first
        // argument.
        if (g_remote.render->RenderFrame(g_remote.render, frame.data(), frame.size(), &reply) != 0) {
            state.SkipWithError("RenderFrame failed");
            break;
        }
    }
}
// The work happens partly in another process, whose time this process's CPU clock would miss,
// hence real time. Both settings also become part of the benchmark's name, which main looks up.
BENCHMARK(BM_TableRenderFrameToSim)->UseRealTime()->Repetitions(9);

void BM_RawIpcRenderFrameToSim(benchmark::State& state)
{
    std::vector<uint8_t> bytes = Frame();
    // Converted once, before the loop, so the timed part is the interface call alone.
    std::vector<int8_t> frame(bytes.begin(), bytes.end());
    uint64_t reply = 0;
    for (auto _ : state) {
        if (g_remote.raw->RenderFrame(frame, reply) != 0) {
            state.SkipWithError("RenderFrame failed");
            break;
        }
    }
}
BENCHMARK(BM_RawIpcRenderFrameToSim)->UseRealTime()->Repetitions(9);

void BM_TableRenderFrameInProcess(benchmark::State& state)
{
    MIVO::DistributedHardware::AudioRenderContext context;
    // The context's table entry is called with this double as its proxy, so no IPC takes place.
    context.proxy_ = new NullRender();
    std::vector<uint8_t> frame = Frame();
    uint64_t reply = 0;
    for (auto _ : state) {
        context.instance_.RenderFrame(&context.instance_, frame.data(), frame.size(), &reply);
    }
}
BENCHMARK(BM_TableRenderFrameInProcess)->Repetitions(9);

void BM_DoubleRenderFrameDirect(benchmark::State& state)
{
    sptr<HAL::IAudioRender> render = new NullRender();
    std::vector<uint8_t> frame = Frame();
    uint64_t reply = 0;
    for (auto _ : state) {
        // The same work the table cannot avoid: the bytes go into a vector.
        std::vector<int8_t> bytes(frame.size());
        // Allocation and copy are inside the loop on purpose: moving them out would charge the
        // table for work its peer no longer does.
        memcpy(bytes.data(), frame.data(), frame.size());
        render->RenderFrame(bytes, reply);
    }
}
BENCHMARK(BM_DoubleRenderFrameDirect)->Repetitions(9);

// Brings the remote side up in the order it depends on: registry, simulator, library render, raw
// render. It returns false at the first failure. The out parameters are filled along the way, so
// the caller can stop what was already started.
bool StartRemote(std::string& dir, pid_t& registry, pid_t& sim)
{
    char pattern[] = "/tmp/daudio_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return false;
    }
    dir = pattern;
    // Set before the first spawn, so that both children and this process use the same private
    // directory.
    setenv("MIVO_IPC_DIR", dir.c_str(), 1);
    registry = MIVO::testing::SpawnChild({IPC_REGISTRYD_PATH});
    // The registry counts as ready once its entry appears in the directory; the simulator is
    // started only after that.
    if (!MIVO::testing::WaitUntil([&] { return access((dir + "/registry").c_str(), F_OK) == 0; })) {
        return false;
    }
    // Rendered bytes are counted, not kept: the file's writes (three calls a
    // frame) would measure the machine's writeback, whatever dirty pages
    // other processes left, on both sides of every case.
    std::ofstream(dir + "/sim.conf") << "adapter daudio_0 1\n";
    sim = MIVO::testing::SpawnChild({DAUDIO_HAL_SIM_PATH, "--config", dir + "/sim.conf"}, open("/dev/null", O_WRONLY));
    // Polls until the library returns a manager, and the assignment inside the condition keeps the
    // one that ended the wait.
    if (!MIVO::testing::WaitUntil([&] { return (g_remote.manager = GetAudioManagerFuncs()) != nullptr; })) {
        return false;
    }
    AudioAdapterDescriptor desc = {"daudio_0", 0, nullptr};
    // The name must match the adapter written to sim.conf above.
    if (g_remote.manager->LoadAdapter(g_remote.manager, &desc, &g_remote.adapter) != 0) {
        return false;
    }
    AudioDeviceDescriptor device = {0, 1, "bench"};
    AudioSampleAttributes attrs = {};
    attrs.format = AUDIO_FORMAT_PCM_16_BIT;
    attrs.sampleRate = 48000;
    attrs.channelCount = 2;
    if (g_remote.adapter->CreateRender(g_remote.adapter, &device, &attrs, &g_remote.render) != 0) {
        return false;
    }
    // The raw peer: the interface's own proxy, reached without the library.
    sptr<HAL::IAudioManager> manager = HAL::IAudioManager::Get("daudio_primary_service", false);
    sptr<HAL::IAudioAdapter> adapter;
    HAL::AudioAdapterDescriptor halDesc;
    halDesc.adapterName = "daudio_0";
    uint32_t id = 0;
    HAL::AudioDeviceDescriptor halDevice;
    HAL::AudioSampleAttributes halAttrs;
    halAttrs.format = 2;
    halAttrs.sampleRate = 48000;
    halAttrs.channelCount = 2;
    // The order matters: && stops at the first failure, so a null manager is never used, and
    // `adapter` is used only after LoadAdapter has reported success.
    return manager != nullptr && manager->LoadAdapter(halDesc, adapter) == 0 &&
           adapter->CreateRender(halDevice, halAttrs, g_remote.raw, id) == 0;
}

// Renders 10 s of audio through the table; the audio's length over the
// time it took.
double RealTimeFactor()
{
    std::vector<uint8_t> frame = Frame();
    // 10 s * 48000 samples * 4 bytes / 1920 = 1000 frames of 10 ms each.
    constexpr size_t FRAMES = 10 * 48000 * 4 / FRAME_BYTES;
    uint64_t reply = 0;
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < FRAMES; ++i) {
        if (g_remote.render->RenderFrame(g_remote.render, frame.data(), frame.size(), &reply) != 0) {
            // A failed render yields 0, which can never win the maximum taken in main.
            return 0;
        }
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // Above 1 is faster than real time: 10 s of audio rendered in 0.05 s gives 200.
    return 10.0 / took.count();
}

// Compares the fastest run of each side, which is the least disturbed by other load. Exceeding the
// limit prints "OVER" but does not change the exit status.
void PrintRealTimeRatio(const MIVO::bench::RunCollector& collector, const std::string& subject,
                        const std::string& peer, double limit)
{
    using Run = benchmark::BenchmarkReporter::Run;
    const Run* s = collector.Fastest(subject, &Run::GetAdjustedRealTime);
    const Run* p = collector.Fastest(peer, &Run::GetAdjustedRealTime);
    // A benchmark that did not run, for example because a filter left it out, has no result; the
    // line is then skipped. The last test prevents a division by zero.
    if (s == nullptr || p == nullptr || p->GetAdjustedRealTime() <= 0) {
        return;
    }
    double ratio = s->GetAdjustedRealTime() / p->GetAdjustedRealTime();
    std::printf("ratio %s / %s = %.3f (limit %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, limit,
                ratio <= limit ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv)
{
    // Lines go to a drained socket, at the device's level (warnings and up)
    // kept in a private parameter directory.
    MIVO::testing::LogCapture logs;
    char params[] = "/tmp/daudio_bench_params_XXXXXX";
    if (mkdtemp(params) == nullptr) {
        return 1;
    }
    // Set before SetParameter, so the log level is written to the private directory.
    setenv("MIVO_PARAM_DIR", params, 1);
    MIVO::system::SetParameter("persist.vulog.level", "5");
    std::string dir;
    pid_t registry = -1;
    pid_t sim = -1;
    if (!StartRemote(dir, registry, sim)) {
        fprintf(stderr, "daudio_bench: cannot reach daudio_hal_sim\n");
        MIVO::testing::StopChild(sim, SIGTERM);
        MIVO::testing::StopChild(registry, SIGTERM);
        return 1;
    }
    double factors[3];
    for (double& factor : factors) {
        // Measured before the benchmarks begin, so the three renders do not overlap with them.
        factor = RealTimeFactor();
    }
    // Subjects and peers in turns, so that the machine's drift falls on both.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name, ahead of the user's own flags, so a later flag on the
    // command line can still override it. `interleave` must outlive Initialize, since only its
    // pointer is stored.
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // The names must equal the registered ones with their suffixes. Changing Repetitions or
    // UseRealTime above without changing these strings makes the ratio line vanish silently.
    PrintRealTimeRatio(collector, "BM_TableRenderFrameToSim/repeats:9/real_time",
                       "BM_RawIpcRenderFrameToSim/repeats:9/real_time", 1.1);
    PrintRealTimeRatio(collector, "BM_TableRenderFrameInProcess/repeats:9",
                       "BM_DoubleRenderFrameDirect/repeats:9", 1.2);
    std::printf("real-time factor of a 10 s render: %.1fx, fastest of %.1fx %.1fx %.1fx (at least 100x)\n",
                std::max({factors[0], factors[1], factors[2]}), factors[0], factors[1], factors[2]);
    benchmark::Shutdown();
    // Releases the global proxy while the simulator is still running, not during static
    // destruction after it has gone.
    g_remote.raw = nullptr;
    MIVO::testing::StopChild(sim, SIGTERM);
    MIVO::testing::StopChild(registry, SIGTERM);
    // Removes both temporary directories, once the children that used the IPC one have been told
    // to stop.
    std::string command = "rm -rf '" + dir + "' '" + params + "'";
    (void)system(command.c_str());
    return 0;
}
