// The media adapters against the components they stand on, in the same
// run: the player's frames per second into the consumer queue against
// gst-launch-1.0 playbin into a clock-synchronised fakesink on the same
// clip, and the decoder's throughput against bare libavcodec on the same
// access units. The printed ratio is the adapter's throughput over the
// peer's.
extern "C" {
#include <libavcodec/avcodec.h>
}
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "mivo_bench/run_collector.h"
#include "mivo_adapter_helper.h"

namespace {

using namespace MIVO::Pexa;

const std::string kClip = std::string(WEB_MEDIA_DIR) + "/clip.mp4";
// The gst-launch benchmark cannot see single frames and credits this number per run, so it has to
// match the clip.
constexpr int kClipFrames = 50;

// The access units of the clip, filled once by LoadUnits before the benchmarks start; both
// decoders read the same ones.
std::vector<std::vector<uint8_t>> g_units;

// Lets libavcodec's parser cut the raw H.264 stream into access units, so that neither decoder
// spends measured time on it.
void LoadUnits()
{
    std::ifstream in(std::string(WEB_MEDIA_DIR) + "/clip.h264", std::ios::binary);
    std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    size_t at = 0;
    while (true) {
        uint8_t* out = nullptr;
        int size = 0;
        // Once the stream is used up, the parser is called with no data, which makes it hand out
        // the unit it still holds. The loop ends when such a call yields nothing.
        bool end = at >= stream.size();
        // The return value is the number of bytes consumed, which may be fewer than offered; the
        // next call continues from there.
        at += static_cast<size_t>(av_parser_parse2(parser, context, &out, &size, end ? nullptr : stream.data() + at,
                                                   end ? 0 : static_cast<int>(stream.size() - at), AV_NOPTS_VALUE,
                                                   AV_NOPTS_VALUE, 0));
        if (size > 0) {
            // The parser's output is valid only until its next call, so the bytes are copied.
            g_units.emplace_back(out, out + size);
        }
        if (end && size == 0) {
            break;
        }
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
}

// Feeds inputs as they are offered and drops outputs as they come, on a
// thread of its own as the engine's decoder does; like a task runner, it is
// woken when work arrives while it waits, not once per callback.
class Driver : public CodecAdapterCallback {
public:
    void OnError(ErrorType, int32_t) override { Note([&] { failed = true; }); }
    void OnStreamChanged(const CodecFormat&) override {}
    void OnNeedInputData(uint32_t index, CodecBufferAdapter buffer) override
    {
        // Only noted here; Run fills the buffer later on its own thread and hands it back under
        // the same index.
        Note([&] { inputs.push_back({index, buffer}); });
    }
    void OnNeedOutputData(uint32_t index, BufferInfo, int32_t flags) override
    {
        Note([&] { outputs.push_back({index, flags}); });
    }

    // Frames decoded, -1 on failure.
    int Run(MediaCodecDecoderAdapter& codec)
    {
        // Loops between waiting, returning outputs and filling inputs. The lock is held throughout
        // except around calls into the codec, so the callbacks can add work meanwhile.
        size_t next = 0;
        int frames = 0;
        bool eosSent = false;
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            // Inputs count as work only until the end marker is sent. Without that condition, an
            // input slot left over afterwards would keep this thread spinning instead of waiting
            // for the last outputs.
            while (!(failed || !outputs.empty() || (!inputs.empty() && !eosSent))) {
                // Set under the lock that wait releases, so a callback either has its change seen
                // by the condition above or finds the flag set and wakes this thread.
                waiting = true;
                changed.wait(lock);
                waiting = false;
            }
            if (failed) {
                return -1;
            }
            while (!outputs.empty()) {
                auto output = outputs.front();
                outputs.pop_front();
                // The callbacks take this mutex too, so a codec that called back from within this
                // call would deadlock if it were still held.
                lock.unlock();
                codec.CodecReturnOutput(output.first, false);
                lock.lock();
                // The output that carries the end marker is not counted as a frame.
                if (output.second == CODEC_BUFFER_FLAG_EOS) {
                    return frames;
                }
                ++frames;
            }
            while (!inputs.empty() && !eosSent) {
                auto input = inputs.front();
                inputs.pop_front();
                lock.unlock();
                if (next < g_units.size()) {
                    const auto& unit = g_units[next];
                    std::memcpy(input.second.addr, unit.data(), unit.size());
                    // Time stamps advance by 40000 per unit: 0, 40000, 80000 and so on.
                    codec.CodecQueueInput(input.first, static_cast<int64_t>(next) * 40000,
                                          static_cast<uint32_t>(unit.size()), next == 0 ? 8 : 0);
                    ++next;
                } else {
                    // After the last unit one empty input carries the end marker; Run then waits
                    // for the output that carries it.
                    codec.CodecQueueInput(input.first, 0, 0, CODEC_BUFFER_FLAG_EOS);
                    eosSent = true;
                }
                lock.lock();
            }
        }
    }

private:
    // Applies a callback's change under the lock and wakes Run only if it was waiting. Clearing
    // the flag means that of three callbacks arriving before Run gets going again, just the first
    // one notifies; Run rechecks both queues, so nothing is missed.
    template <typename F>
    void Note(F change)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            change();
            wake = waiting;
            waiting = false;
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // held mutex.
        if (wake) {
            changed.notify_one();
        }
    }
    // Guards the queues and flags below.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<uint32_t, CodecBufferAdapter>> inputs;
    std::deque<std::pair<uint32_t, int32_t>> outputs;
    bool failed = false;
    bool waiting = false;
};

// An iteration covers a codec's whole life, from creation to release, as the peer's covers opening
// and freeing its context.
void BM_CodecAdapterDecode(benchmark::State& state)
{
    int64_t frames = 0;
    for (auto _ : state) {
        auto codec = MivoAdapterHelper::GetInstance()->CreateMediaCodecDecoderAdapter();
        auto driver = std::make_shared<Driver>();
        codec->CodecCreateForMime("video/avc");
        // Registered before the start, so that the callback is in place when the codec first asks
        // for input.
        codec->CodecRegisterCallback(driver);
        codec->CodecApplyFormat({320, 240});
        codec->CodecPrepare();
        codec->CodecStart();
        int decoded = driver->Run(*codec);
        if (decoded < 0) {
            state.SkipWithError("decode failed");
            return;
        }
        frames += decoded;
        codec->CodecRelease();
    }
    state.SetItemsProcessed(frames);
}

void BM_BareLibavcodecDecode(benchmark::State& state)
{
    int64_t frames = 0;
    for (auto _ : state) {
        AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
        // Holds the peer to a single decoding thread.
        context->thread_count = 1;
        avcodec_open2(context, context->codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // Runs one round more than there are units: the extra round sends a null packet, which
        // tells the decoder to give out the frames it still holds.
        for (size_t at = 0; at <= g_units.size(); ++at) {
            if (at < g_units.size()) {
                // av_new_packet adds the zeroed padding that libavcodec requires behind the data,
                // which a plain pointer into g_units would lack.
                av_new_packet(packet, static_cast<int>(g_units[at].size()));
                std::memcpy(packet->data, g_units[at].data(), g_units[at].size());
                avcodec_send_packet(context, packet);
                av_packet_unref(packet);
            } else {
                avcodec_send_packet(context, nullptr);
            }
            // Receives until the decoder wants more input or, in the last round, reports the end.
            // Emptying it after each packet leaves it ready to accept the next one.
            while (avcodec_receive_frame(context, frame) == 0) {
                ++frames;
                av_frame_unref(frame);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    state.SetItemsProcessed(frames);
}

// Gathers what the benchmark waits for: the player's state changes, set under the mutex, and the
// frames, counted without it.
class PlayerEvents : public MivoMediaPlayerCallback, public IBufferConsumerListenerAdapter {
public:
    void OnInfo(int32_t type, int32_t extra, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The flags latch: once set, later events of other types do not clear them.
        prepared = prepared || (type == INFO_TYPE_STATE_CHANGE && extra == PLAYER_PREPARED);
        ended = ended || type == INFO_TYPE_EOS;
        changed.notify_all();
    }
    void OnError(int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // An error also counts as the end, so the wait for the end of playback returns; failed
        // then tells the two apart.
        ended = failed = true;
        changed.notify_all();
    }
    void OnBufferAvailable(std::unique_ptr<SurfaceBufferAdapter> buffer) override
    {
        // Each buffer is counted and given straight back, so the queue does not run short of
        // buffers.
        ++frames;
        surface->ReleaseBuffer(std::move(buffer), -1);
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool prepared = false;
    bool ended = false;
    bool failed = false;
    std::atomic<int> frames {0};
    // Borrowed, and must be set before the listener is registered, as OnBufferAvailable uses it
    // without a check.
    ConsumerSurfaceAdapter* surface = nullptr;
};

void BM_PlayerFramesIntoQueue(benchmark::State& state)
{
    int64_t frames = 0;
    for (auto _ : state) {
        auto surface = MivoAdapterHelper::GetInstance()->CreateConsumerSurfaceAdapter();
        auto player = MivoAdapterHelper::GetInstance()->CreatePlayerAdapter();
        // Ownership passes to the player through the unique_ptr below. This raw pointer is kept
        // for waiting and counting, and is not used after the player is reset.
        auto* events = new PlayerEvents();
        events->surface = surface.get();
        player->SetPlayerCallback(std::unique_ptr<MivoMediaPlayerCallback>(events));
        // The surface owns a listener that forwards to the callback object.
        struct Forward : IBufferConsumerListenerAdapter {
            explicit Forward(PlayerEvents* to) : to(to) {}
            void OnBufferAvailable(std::unique_ptr<SurfaceBufferAdapter> buffer) override
            {
                to->OnBufferAvailable(std::move(buffer));
            }
            PlayerEvents* to;
        };
        surface->RegisterConsumerListener(std::make_unique<Forward>(events));
        player->SetSource(kClip);
        player->SetVideoSurface(surface.get());
        player->Prepare();
        {
            std::unique_lock<std::mutex> lock(events->mutex);
            // Waits for failed as well, since a clip that cannot be prepared would otherwise block
            // here for good.
            events->changed.wait(lock, [&] { return events->prepared || events->failed; });
        }
        player->Play();
        std::unique_lock<std::mutex> lock(events->mutex);
        events->changed.wait(lock, [&] { return events->ended; });
        if (events->failed) {
            state.SkipWithError("playback failed");
            return;
        }
        // Read before the reset, because the counter lives in the object the player owns.
        frames += events->frames.load();
        // The mutex lives in that object too, and the reset may destroy it, so the lock is given
        // up first.
        lock.unlock();
        player.reset();
    }
    state.SetItemsProcessed(frames);
}

// Starts a new process in every iteration, so the launch and setup of the pipeline are part of the
// time.
void BM_GstLaunchPlaybin(benchmark::State& state)
{
    // The escaped quotes survive the outer shell and reach the inner sh as plain quotes, so that
    // "fakesink sync=true" stays one argument. With sync=true the sinks follow the clock, and a
    // run lasts about as long as the clip.
    std::string command = "gst-launch-1.0 -q playbin uri=file://" + kClip +
                          " video-sink=\\\"fakesink sync=true\\\" audio-sink=\\\"fakesink sync=true\\\" >/dev/null 2>&1";
    command = "sh -c \"" + command + "\"";
    int64_t frames = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gst-launch-1.0 failed");
            return;
        }
        frames += kClipFrames;
    }
    state.SetItemsProcessed(frames);
}

// Throughput of the subject over the peer's.
void PrintRatio(const MIVO::bench::RunCollector& c, const std::string& subject, const std::string& peer, double floor)
{
    auto* s = c.Fastest(subject, &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
    auto* p = c.Fastest(peer, &benchmark::BenchmarkReporter::Run::GetAdjustedRealTime);
    // A benchmark filter can leave one side without a result, and a time of zero cannot be a
    // divisor.
    if (s == nullptr || p == nullptr || s->GetAdjustedRealTime() <= 0) {
        std::printf("ratio %s vs %s: not measured\n", subject.c_str(), peer.c_str());
        return;
    }
    // Both times are per iteration, so the comparison assumes equal work: a subject at 2.0 s
    // against a peer at 1.9 s gives 0.950.
    double ratio = p->GetAdjustedRealTime() / s->GetAdjustedRealTime();
    std::printf("ratio %s vs %s = %.3f (floor %.2f) %s\n", subject.c_str(), peer.c_str(), ratio, floor,
                ratio >= floor ? "ok" : "UNDER");
}

}  // namespace

BENCHMARK(BM_CodecAdapterDecode)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_BareLibavcodecDecode)->UseRealTime()->Repetitions(3);
// One iteration is a full playback at the clip's own pace, so the count is fixed instead of left
// to the library. It also becomes part of the name, as in iterations:1/repeats:2, which main has
// to repeat exactly.
BENCHMARK(BM_PlayerFramesIntoQueue)->UseRealTime()->Iterations(1)->Repetitions(2);
BENCHMARK(BM_GstLaunchPlaybin)->UseRealTime()->Iterations(1)->Repetitions(2);

int main(int argc, char** argv)
{
    // Comes first, because both decode benchmarks read g_units.
    LoadUnits();
    benchmark::Initialize(&argc, argv);
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintRatio(collector, "BM_CodecAdapterDecode/repeats:3/real_time", "BM_BareLibavcodecDecode/repeats:3/real_time", 0.9);
    PrintRatio(collector, "BM_PlayerFramesIntoQueue/iterations:1/repeats:2/real_time",
               "BM_GstLaunchPlaybin/iterations:1/repeats:2/real_time", 0.9);
    return 0;
}
