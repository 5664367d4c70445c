// The page-media port against bare peers, in one run; subject and peer run
// in turns (interleaved rounds), the best round of each gives the ratio.
// - NV12 to I420 of a 1080p frame through the kit's ConvertAndScaleFrame
//   against a direct sws_scale with its context made once: the peer's time
//   over the subject's (>= 0.9).
// - Process CPU time per second of audio: the output stream playing 2 s of
//   a 1 kHz sine (48 kHz stereo, 2048-frame buffers) into the renderer
//   adapter, against a bare loop writing the same PCM to the same adapter
//   (<= 1.5). Both are paced by the adapter's device clock.
// - Frames per second painted across two processes: the 2 s clip through
//   the platform player, bridge and renderer, over the message layer to a
//   forked renderer process's client and compositor, against the player
//   adapter's frames into a bare consumer that gives each back at once
//   (RGBA as the bridge asks): the subject's rate over the peer's (>= 0.9).
//   Both are paced by the clip's 25 frames a second; each round plays the
//   clip once, first paint to last.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "media/base/video_frame.h"
#include "media/base/video_frame_convert.h"
#include "base/task.h"
#include "content/browser/media_session.h"
#include "mivo_adapter_helper.h"
#include "mivo_bench/run_collector.h"
#include "port/media/audio/mivo/mivo_audio_output_stream.h"
#include "tools/kit_driver/media_play.h"

namespace {

// Both sides are even, so the halved chroma planes come out whole: 960 x 540 samples each for U
// and V.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRounds = 5;
constexpr int kPlayRounds = 3;

// Fills both planes with a gradient, so source and peer convert identical, non-constant input.
// Rows are addressed through the frame's stride because a row may be longer than the 1920 bytes of
// picture in it.
std::shared_ptr<media::VideoFrame> MakeNv12()
{
    auto frame = media::VideoFrame::CreateFrame(media::PIXEL_FORMAT_NV12, kWidth, kHeight, base::TimeDelta());
    for (int y = 0; y < kHeight; ++y) {
        // The cast keeps the sum modulo 256, so the ramp wraps: x = 1919, y = 1079 gives 2998,
        // stored as 182.
        for (int x = 0; x < kWidth; ++x) frame->data(0)[y * frame->stride(0) + x] = static_cast<uint8_t>(x + y);
    }
    for (int y = 0; y < kHeight / 2; ++y) {
        // An NV12 chroma row holds U and V in turns, 960 pairs, so it has kWidth bytes too; only
        // the number of rows is halved, to 540.
        for (int x = 0; x < kWidth; ++x) frame->data(1)[y * frame->stride(1) + x] = static_cast<uint8_t>(x * 3 + y);
    }
    return frame;
}

// The source is built before the loop, so filling it costs no measured time. Input and output size
// are equal, which leaves the change of layout as the work, the same job the direct peer does.
void BM_KitConvertNv12ToI420(benchmark::State& state)
{
    auto source = MakeNv12();
    for (auto _ : state) {
        auto out = media::ConvertAndScaleFrame(*source, kWidth, kHeight);
        if (!out) {
            state.SkipWithError("conversion failed");
            return;
        }
        benchmark::DoNotOptimize(out->data(0));
    }
}

void BM_DirectSwsScaleNv12ToI420(benchmark::State& state)
{
    auto source = MakeNv12();
    // I420 needs one full luma plane and two quarter planes: 2073600 + 2 * 518400 = 3110400 bytes.
    // The vector is reused by each iteration, so the peer pays for no allocation inside the loop.
    std::vector<uint8_t> out(kWidth * kHeight * 3 / 2);
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_NV12, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    const uint8_t* src[4] = {source->data(0), source->data(1), nullptr, nullptr};
    int src_strides[4] = {source->stride(0), source->stride(1), 0, 0};
    // U starts after the luma at 2073600 and V one quarter plane later, at 2073600 * 5 / 4 =
    // 2592000. The planes are packed without padding, which the strides below rely on.
    uint8_t* dst[4] = {out.data(), out.data() + kWidth * kHeight, out.data() + kWidth * kHeight * 5 / 4, nullptr};
    int dst_strides[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
    for (auto _ : state) {
        // One slice from row 0 covers the whole picture. The clobber after it makes the compiler
        // treat the written pixels as observed, so the writes can't be dropped.
        benchmark::DoNotOptimize(sws_scale(context, src, src_strides, 0, kHeight, dst, dst_strides));
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
}

constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 2;
constexpr int kAudioFrames = 2048;
constexpr int kAudioBuffers = 47;  // 2.005 s
constexpr int kAudioRounds = 3;

// CPU time of all threads of this process, so work done on the audio thread or on an adapter's own
// threads counts, while time spent asleep waiting for the device doesn't.
double ProcessCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// One period of the sine per channel, float and as the PCM the stream
// writes (both sides hand out the same samples).
struct Sine {
    // 48000 / 1000 = 48 values, exactly one period, so that repeating them gives a continuous 1
    // kHz tone.
    std::vector<float> samples;
    std::vector<int16_t> pcm;
    // pcm is sized from samples, so samples has to stay declared first: members are built in the
    // order of declaration. pcm gets 48 * 2 = 96 interleaved values.
    Sine() : samples(kAudioRate / 1000), pcm(samples.size() * kAudioChannels)
    {
        for (size_t i = 0; i < samples.size(); ++i) {
            // The peak is half of full scale: at i = 12 the sine is 1, the sample 0.5 and the PCM
            // value 16383 after truncation. Each channel gets the same value.
            samples[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * i / samples.size()));
            for (int c = 0; c < kAudioChannels; ++c) pcm[i * kAudioChannels + c] = static_cast<int16_t>(samples[i] * 32767);
        }
    }
};
// Built on the first call and shared from then on. Initialization of a local static is
// thread-safe, so it doesn't matter which thread asks first.
const Sine& TheSine()
{
    static const Sine sine;
    return sine;
}

// Feeds the stream and lets the UI thread wait on its progress. The stream is started with a bare
// pointer to it, so it has to live until the stream is stopped and closed.
class SineSource : public media::AudioOutputStream::AudioSourceCallback {
public:
    int OnMoreData(int64_t, media::AudioBus* dest) override
    {
        const std::vector<float>& s = TheSine().samples;
        for (int c = 0; c < dest->channels(); ++c) {
            float* out = dest->channel(c);
            // The phase carries over from call to call. After one call of 2048 frames the next
            // starts at 2048 % 48 = 32, so there is no click at buffer borders.
            for (int f = 0; f < dest->frames(); ++f) out[f] = s[(frame_ + f) % s.size()];
        }
        // The position is touched only in this callback and needs no lock; the call count is read
        // by the waiting thread as well, so it changes under the lock.
        frame_ += dest->frames();
        std::lock_guard<std::mutex> hold(lock_);
        ++calls_;
        cv_.notify_all();
        return dest->frames();
    }
    // An error isn't recorded here. If it ends the pulls, the wait for calls runs out and the
    // benchmark reports that the stream did not play.
    void OnError() override {}
    // The count runs from construction and is never reset, so n is a total. Returns at once if it
    // was already reached, and false when the time runs out first.
    bool WaitCalls(int n, int timeout_ms)
    {
        std::unique_lock<std::mutex> hold(lock_);
        return cv_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return calls_ >= n; });
    }

private:
    int64_t frame_ = 0;
    std::mutex lock_;
    std::condition_variable cv_;
    int calls_ = 0;
};

// Runs task on the audio thread while this (the UI) thread's loop turns.
void OnAudio(base::Thread& audio, std::function<void()> task)
{
    base::RunLoop loop;
    auto quit = loop.QuitClosure();
    // The quit comes after the task in the same posted closure, so the loop can't end before the
    // task has run. Callers depend on this: their lambdas capture locals by reference and they
    // read the results right after.
    audio.task_runner()->PostTask([task, quit] {
        task();
        quit();
    });
    loop.Run();
}

// Points at the executor on main's stack and is set only while the benchmarks run. The output
// stream gets its task runner as the UI side.
base::SingleThreadTaskExecutor* g_ui = nullptr;

const std::string kClip = std::string(MEDIA_CLIPS) + "/h264_aac_2s.mp4";

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Stores the mean gap between frames, since n frames enclose n - 1 gaps: 50 frames with 1.96 s
// from first to last give 1.96 / 49 = 0.04 s, or 25 frames a second. With fewer than two frames
// there is no gap, so the run is marked as failed and gets no counter.
void SetSecondsPerFrame(benchmark::State& state, int frames, int64_t first_ns, int64_t last_ns)
{
    if (frames < 2 || last_ns <= first_ns) {
        state.SkipWithError("fewer than two frames");
        return;
    }
    state.counters["seconds_per_frame"] = static_cast<double>(last_ns - first_ns) / 1e9 / (frames - 1);
    state.counters["frames"] = frames;
}

void BM_CrossProcessFramesPerSecond(benchmark::State& state)
{
    // The reference bytes are read whole before the loop, so the file access stays out of the
    // measured time.
    std::ifstream in(std::string(MEDIA_CLIPS) + "/h264_aac_2s.y", std::ios::binary);
    std::vector<uint8_t> reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kit_driver::CrossProcessPlay play;
    for (auto _ : state) {
        // The play forks, and a child inherits a copy of whatever stdout still holds in its
        // buffer. Flushing first keeps that text from being printed twice.
        std::fflush(stdout);
        play = kit_driver::PlayAcrossProcesses(kClip, reference);
    }
    if (!play.ok) state.SkipWithError("the two-process play failed");
    SetSecondsPerFrame(state, play.painted, play.first_paint_ns, play.last_paint_ns);
}

// Counts frames and notes when the first and last arrived. The fields are atomic because the
// callback may run on another thread than the benchmark that reads them.
struct BareConsumer : MIVO::Pexa::IBufferConsumerListenerAdapter {
    // Not owned. The surface takes this listener over, so the pointer back has to be plain, and it
    // must be set before registration because the callback uses it unchecked.
    MIVO::Pexa::ConsumerSurfaceAdapter* surface = nullptr;
    std::atomic<int> frames{0};
    std::atomic<int64_t> first_ns{0}, last_ns{0};
    void OnBufferAvailable(std::unique_ptr<MIVO::Pexa::SurfaceBufferAdapter> buffer) override
    {
        int64_t now = NowNs();
        // The old count is tested, so only the first frame sets first_ns. After a single frame
        // both times are equal, which SetSecondsPerFrame refuses.
        if (frames++ == 0) first_ns = now;
        last_ns = now;
        surface->ReleaseBuffer(std::move(buffer), -1);
    }
};

// Turns the player's callbacks into a state the benchmark can wait on. Both flags change under the
// lock, with a notification, so the waiter can't miss an end that comes early.
struct EndWatch : MIVO::Pexa::MivoMediaPlayerCallback {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false, failed = false;
    void OnInfo(int32_t type, int32_t, int32_t) override
    {
        if (type != MIVO::Pexa::INFO_TYPE_EOS) return;
        std::lock_guard<std::mutex> hold(lock);
        ended = true;
        changed.notify_all();
    }
    void OnError(int32_t) override
    {
        std::lock_guard<std::mutex> hold(lock);
        failed = true;
        changed.notify_all();
    }
};

void BM_PlayerAdapterBareConsumerFramesPerSecond(benchmark::State& state)
{
    auto* helper = MIVO::Pexa::MivoAdapterHelper::GetInstance();
    int frames = 0;
    int64_t first = 0, last = 0;
    for (auto _ : state) {
        auto surface = helper->CreateConsumerSurfaceAdapter();
        auto player = helper->CreatePlayerAdapter();
        if (!surface || !player) {
            state.SkipWithError("no player adapter");
            return;
        }
        auto consumer = std::make_unique<BareConsumer>();
        // Ownership moves into the surface below, so this plain pointer is how the results are
        // read later. That read has to happen while the surface is still alive.
        BareConsumer* bare = consumer.get();
        bare->surface = surface.get();
        surface->RegisterConsumerListener(std::move(consumer));
        surface->SetUserData("SURFACE_FORMAT",
                             std::to_string(static_cast<int32_t>(MIVO::Pexa::PixelFormatAdapter::PIXEL_FMT_RGBA_8888)));
        surface->SetQueueSize(3);
        auto watch = std::make_unique<EndWatch>();
        EndWatch* end = watch.get();
        // The chain stops at the first step that fails, and started then keeps the play loop and
        // the wait from running. The callback goes in first, so that events from the later steps
        // have a receiver.
        bool started = player->SetPlayerCallback(std::move(watch)) == 0 && player->SetSource("file://" + kClip) == 0 &&
                       player->SetVideoSurface(surface.get()) == 0 && player->Prepare() == 0;
        // Play is refused until the player is prepared.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Retries every 2 ms for up to 10 s. If Play still fails by then, the wait below simply
        // runs out and the round is reported as failed.
        while (started && player->Play() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::unique_lock<std::mutex> hold(end->lock);
        // The limit is 20 s after the play attempts began. An error wakes the wait too, but the
        // last test lets only a real end of stream count as done.
        bool done = started && end->changed.wait_until(hold, deadline + std::chrono::seconds(10),
                                                       [&] { return end->ended || end->failed; }) && end->ended;
        // The mutex lives inside the callback object given to the player. It has to be free before
        // the player goes away, as teardown may still call back or destroy it.
        hold.unlock();
        // The player goes first, while the surface it draws into still exists; the counters are
        // read after that.
        player.reset();
        frames = bare->frames;
        first = bare->first_ns;
        last = bare->last_ns;
        if (!done) state.SkipWithError("the player did not play to its end");
    }
    SetSecondsPerFrame(state, frames, first, last);
}

void BM_OutputStreamCpuPerAudioSecond(benchmark::State& state)
{
    base::Thread audio("audio");
    if (!audio.Start()) {
        state.SkipWithError("no audio thread");
        return;
    }
    auto contents = content::WebContents::Create();
    // The same pair of ids goes into the parameters below, which ties the stream to this frame of
    // the page.
    contents->AddRenderFrame(7, 9);
    media::AudioParameters params(media::AudioParameters::AUDIO_PCM_LOW_LATENCY, kAudioChannels, kAudioRate,
                                  kAudioFrames);
    params.set_render_ids(7, 9);
    double cpu = 0;
    for (auto _ : state) {
        media::MIVOAudioOutputStream* stream = nullptr;
        SineSource source;
        bool opened = false;
        // Creation, Open, Start, Stop and Close all run on the audio thread, in that order, while
        // the UI loop keeps turning for whatever the stream posts to it.
        OnAudio(audio, [&] {
            stream = new media::MIVOAudioOutputStream(params, false, g_ui->task_runner());
            opened = stream->Open();
        });
        if (!opened) {
            state.SkipWithError("open failed");
            break;
        }
        // Opening and closing lie outside the measured span; Start, the playing and Stop lie
        // inside.
        double start = ProcessCpuSeconds();
        OnAudio(audio, [&] { stream->Start(&source); });
        bool played = false;
        // The UI loop turns for the stream's session hops while it plays.
        for (int i = 0; i < 400 && !played; ++i) {
            base::RunLoop().RunUntilIdle();
            // Waits at most 50 ms a turn, so the UI loop gets to run again soon; 400 turns allow
            // about 20 s for 2 s of sound. The source counts pulls, so this ends at the 47th
            // request for data.
            played = source.WaitCalls(kAudioBuffers, 50);
        }
        OnAudio(audio, [&] { stream->Stop(); });
        cpu = ProcessCpuSeconds() - start;
        OnAudio(audio, [&] { stream->Close(); });
        if (!played) state.SkipWithError("the stream did not play");
    }
    audio.Stop();
    // Divides by the length of the sound, not by elapsed time: 47 * 2048 / 48000 = 2.005 s, so 20
    // ms of CPU gives just under 10 ms per second. The peer uses the same divisor.
    state.counters["cpu_per_audio_s"] = cpu / (kAudioBuffers * kAudioFrames / static_cast<double>(kAudioRate));
}

void BM_BareRendererLoopCpuPerAudioSecond(benchmark::State& state)
{
    double cpu = 0;
    for (auto _ : state) {
        auto renderer = MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateAudioRendererAdapter();
        MIVO::Pexa::AudioAdapterRendererOptions options;
        options.samplingRate = kAudioRate;
        options.channels = kAudioChannels;
        // The null test has to come first, as the later terms use the renderer. Create reports
        // success as 0, Start as true.
        if (!renderer || renderer->Create(options) != 0 || !renderer->Start()) {
            state.SkipWithError("no renderer");
            break;
        }
        const std::vector<int16_t>& period = TheSine().pcm;
        std::vector<int16_t> buffer(kAudioFrames * kAudioChannels);
        // Runs over the 96 interleaved values and carries on between buffers: 4096 % 96 = 64,
        // which is frame 32, the same phase the stream's source has after one buffer.
        size_t at = 0;
        double start = ProcessCpuSeconds();
        for (int b = 0; b < kAudioBuffers; ++b) {
            for (auto& sample : buffer) {
                sample = period[at];
                at = (at + 1) % period.size();
            }
            // The adapter takes what fits its ring; the rest waits for room.
            auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
            size_t size = buffer.size() * sizeof(int16_t);
            // A write may be partial. With 8192 bytes to give and 6000 taken, the next call offers
            // the remaining 2192 from that point.
            for (size_t done = 0; done < size;) {
                int32_t taken = renderer->Write(bytes + done, size - done);
                // Zero or a negative result gives up the rest of this buffer, as done would not
                // advance and the loop would not end. The outer loop goes on with the next one.
                if (taken <= 0) break;
                done += static_cast<size_t>(taken);
            }
        }
        renderer->Stop();
        cpu = ProcessCpuSeconds() - start;
        renderer->Release();
    }
    state.counters["cpu_per_audio_s"] = cpu / (kAudioBuffers * kAudioFrames / static_cast<double>(kAudioRate));
}

// Smallest value of a counter over all rounds of one benchmark: 0.041, 0.040 and 0.043 give 0.040.
// Zero stands for "nothing found yet" and is also the result when no run matches; main turns it
// into a ratio of 0.
double Lowest(const MIVO::bench::RunCollector& collector, const std::string& prefix, const std::string& counter)
{
    double best = 0;
    for (const auto& run : collector.runs()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It lets one name cover all its "/round:N" runs.
        if (run.benchmark_name().rfind(prefix, 0) != 0) continue;
        auto it = run.counters.find(counter);
        // A round that was skipped before setting the counter has no entry and must not count as a
        // best of 0.
        if (it == run.counters.end()) continue;
        double v = it->second.value;
        if (best == 0 || v < best) best = v;
    }
    return best;
}

// Like Lowest, but on the time per iteration. Both conversion benchmarks keep the same time unit,
// so the quotient of two results has none.
double Fastest(const MIVO::bench::RunCollector& collector, const std::string& prefix)
{
    double best = 0;
    for (const auto& run : collector.runs()) {
        if (run.benchmark_name().rfind(prefix, 0) != 0) continue;
        double t = run.GetAdjustedRealTime();
        if (best == 0 || t < best) best = t;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    logging::SetMinLogLevel(logging::LOGGING_ERROR);
    benchmark::Initialize(&argc, argv);
    // Benchmarks run in the order of registration, so kit and peer alternate and a slow spell of
    // the machine hits both. The suffix tells the rounds apart.
    for (int round = 0; round < kRounds; ++round) {
        std::string suffix = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("BM_KitConvertNv12ToI420" + suffix).c_str(), BM_KitConvertNv12ToI420)
            ->UseRealTime()->MinTime(0.3);
        benchmark::RegisterBenchmark(("BM_DirectSwsScaleNv12ToI420" + suffix).c_str(), BM_DirectSwsScaleNv12ToI420)
            ->UseRealTime()->MinTime(0.3);
    }
    // One iteration a round, because a single one already plays the whole clip and the functions
    // keep only the last iteration's numbers.
    for (int round = 0; round < kPlayRounds; ++round) {
        std::string suffix = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("BM_CrossProcessFramesPerSecond" + suffix).c_str(),
                                     BM_CrossProcessFramesPerSecond)
            ->Iterations(1)->UseRealTime();
        benchmark::RegisterBenchmark(("BM_PlayerAdapterBareConsumerFramesPerSecond" + suffix).c_str(),
                                     BM_PlayerAdapterBareConsumerFramesPerSecond)
            ->Iterations(1)->UseRealTime();
    }
    for (int round = 0; round < kAudioRounds; ++round) {
        std::string suffix = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("BM_OutputStreamCpuPerAudioSecond" + suffix).c_str(),
                                     BM_OutputStreamCpuPerAudioSecond)
            ->Iterations(1)->UseRealTime();
        benchmark::RegisterBenchmark(("BM_BareRendererLoopCpuPerAudioSecond" + suffix).c_str(),
                                     BM_BareRendererLoopCpuPerAudioSecond)
            ->Iterations(1)->UseRealTime();
    }
    // The renderer adapter writes what it plays to WAV files here.
    char dir[] = "/tmp/media_port_bench.XXXXXX";
    // mkdtemp writes the final name into the array itself, so it can't be a string literal.
    if (!mkdtemp(dir)) return 1;
    // Set before the benchmarks run, so it is in place before the first adapter is created.
    setenv("MIVO_WEB_AUDIO_DIR", dir, 1);
    base::SingleThreadTaskExecutor ui;
    g_ui = &ui;
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    g_ui = nullptr;
    std::system((std::string("rm -rf '") + dir + "'").c_str());
    double subject = Fastest(collector, "BM_KitConvertNv12ToI420");
    double peer = Fastest(collector, "BM_DirectSwsScaleNv12ToI420");
    // Peer time over subject time, so higher is better: 9 ms against 10 ms gives 0.9. A missing
    // result leaves 0, which prints as OUT.
    double ratio = subject > 0 ? peer / subject : 0;
    std::printf("ratio NV12 to I420 1080p, kit ConvertAndScaleFrame vs direct sws_scale = %.3f (>= 0.90) %s\n", ratio,
                ratio >= 0.9 ? "ok" : "OUT");
    double stream_cpu = Lowest(collector, "BM_OutputStreamCpuPerAudioSecond", "cpu_per_audio_s");
    double bare_cpu = Lowest(collector, "BM_BareRendererLoopCpuPerAudioSecond", "cpu_per_audio_s");
    // The other way round from the conversion: a cost, so lower is better, and 12 ms against 10 ms
    // gives 1.2. Since 0 would pass the upper limit, the verdict also asks for a ratio above 0.
    double cpu_ratio = bare_cpu > 0 ? stream_cpu / bare_cpu : 0;
    std::printf("ratio output-stream CPU per audio second vs bare renderer loop = %.3f (%.2f ms vs %.2f ms; <= 1.50) %s\n",
                cpu_ratio, stream_cpu * 1e3, bare_cpu * 1e3, cpu_ratio > 0 && cpu_ratio <= 1.5 ? "ok" : "OUT");
    double subject_spf = Lowest(collector, "BM_CrossProcessFramesPerSecond", "seconds_per_frame");
    double peer_spf = Lowest(collector, "BM_PlayerAdapterBareConsumerFramesPerSecond", "seconds_per_frame");
    // Seconds per frame are the inverse of a rate, so peer over subject equals the subject's rate
    // over the peer's: 0.040 / 0.042 = 0.952.
    double fps_ratio = subject_spf > 0 ? peer_spf / subject_spf : 0;
    std::printf("ratio frames per second across two processes vs player adapter into a bare consumer = %.3f "
                "(%.2f vs %.2f; >= 0.90) %s\n",
                fps_ratio, subject_spf > 0 ? 1 / subject_spf : 0, peer_spf > 0 ? 1 / peer_spf : 0,
                fps_ratio >= 0.9 ? "ok" : "OUT");
    benchmark::Shutdown();
    // The exit code doesn't depend on the ratios; the verdict is only in the printed lines.
    return 0;
}
