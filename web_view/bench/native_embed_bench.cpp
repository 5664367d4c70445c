// Native embeds against their bare peers, in one run; the ratios are
// printed at the end. Needs an X server (tools/with-xvfb.sh); without one
// every pair is skipped.
//
// - Host draw to composited frame, p50: the host draws into the embed's
//   native window; the GPU service's stream texture latches it and
//   announces it over its pipe; the renderer's bridge puts it in the
//   element's layer; the output stage presents the page with the embed's
//   image over it and the GPU finishes. The peer is a bare EGL loop: the
//   host draws into a native image of the output's own context, which the
//   loop latches and presents the same way (no GPU service, no pipes).
// - Composited frames per second with two embeds over the page against the
//   same page without embeds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/task.h"
#include "mivo_bench/run_collector.h"
#include "mojo/bindings.h"
#include "native_embed_bench_output.h"
#include "port/content/renderer/media/media_factory.h"
#include "port/gpu/ipc/service/gpu_channel_mivo.h"
#include "port/gpu/ipc/service/stream_texture_mivo.h"
#include "support/run_on.h"

namespace {

using MIVO::bench::PrintRatioAgainstLimit;
using web_view_test::RunOn;

using native_embed_bench::Output;
using native_embed_bench::Quad;

constexpr int kPageWidth = 800;  // a 400 x 300 view at ratio 2
constexpr int kPageHeight = 600;
constexpr int kEmbedWidth = 302;
constexpr int kEmbedHeight = 202;

// The element's side of the bridge: counts the repaints the frames cause.
class RepaintCounter : public blink::WebNativeBridgeClient {
public:
    // Copies the mailbox out under the lock, so other threads can read it without touching the
    // layer. Without a frame the last mailbox stays, but the repaint still counts.
    void Repaint() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (layer && layer->has_frame()) mailbox = layer->frame().mailbox;
        ++repaints;
        changed.notify_all();
    }
    void SizeChanged(const gfx::Size&) override {}
    // Takes no lock, as the layer is used on the renderer thread alone; other threads get the
    // mailbox copy.
    void SetCcLayer(std::shared_ptr<blink::WebNativeLayer> given) override { layer = std::move(given); }
    void OnCreateNativeSurface(int32_t native_embed_id) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        surface_id = native_embed_id;
        changed.notify_all();
    }
    void OnNativeEmbedDestroyed() override {}
    blink::WebNativeEmbedRecord GetNativeEmbedRecord() override { return {}; }
    // Waits (up to 2 s) until repaints passes count.
    bool WaitForRepaint(int count)
    {
        // The caller reads the count before it draws. As the count only grows, a repaint that
        // arrives before the wait begins still satisfies it.
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(2), [&] { return repaints > count; });
    }
    // Guards mailbox, repaints and surface_id, which the renderer thread writes and other threads
    // read.
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<blink::WebNativeLayer> layer;  // renderer thread
    gpu::Mailbox mailbox;
    int repaints = 0;
    int32_t surface_id = -1;
};

// One embed through the real roles: GPU main thread, renderer thread, pipes.
struct Pipeline {
    base::Thread gpu_main {"gpu_main"};
    base::Thread renderer {"renderer"};
    std::unique_ptr<gpu::GpuChannelManager> manager;
    std::unique_ptr<gpu::GpuChannel> channel;
    std::unique_ptr<mojo::Remote> channel_remote;
    std::unique_ptr<content::NativeRenderThreadHost> threads;
    std::unique_ptr<content::MediaFactory> media_factory;
    RepaintCounter client;
    std::unique_ptr<blink::WebNativeBridge> bridge;
    void* producer = nullptr;
    // Noted for main, which hands it to the output so that the output can use the GPU side's
    // texture. It stays EGL_NO_CONTEXT if that side never came up.
    EGLContext gpu_context = EGL_NO_CONTEXT;
    Quad quad;
    bool ok = false;

    // Builds the chain in the order its parts depend on each other: pipe, GPU end, renderer end,
    // then the surface id, the producer window and a first frame. Each failure returns false and
    // leaves ok unset; whatever was built by then is left for Stop.
    bool Start(EGLDisplay display, EGLConfig config)
    {
        gpu_main.Start();
        renderer.Start();
        base::ScopedFD renderer_end, gpu_end;
        if (!mojo::CreateMessagePipe(&renderer_end, &gpu_end)) return false;
        bool gpu_ok = false;
        // Results come back through captured locals, so RunOn has to have finished the task before
        // they are read.
        RunOn(gpu_main, [&] {
            std::shared_ptr<gpu::SharedContextState> context = gpu::SharedContextState::Create(display, config);
            if (!context || !context->MakeCurrent()) return;
            // Has to be read before the next line, which moves the context into the manager.
            gpu_context = context->context();
            manager = std::make_unique<gpu::GpuChannelManager>(std::move(context));
            channel = std::make_unique<gpu::GpuChannel>(manager.get());
            gpu_ok = channel->Bind(std::move(gpu_end));
        });
        if (!gpu_ok) return false;
        RunOn(renderer, [&] {
            channel_remote = std::make_unique<mojo::Remote>();
            channel_remote->Bind(std::move(renderer_end));
            threads = std::make_unique<content::NativeRenderThreadHost>(channel_remote.get());
            media_factory = std::make_unique<content::MediaFactory>(threads->render_thread());
            bridge = media_factory->CreateWebNativeBridge(&client);
            if (bridge) bridge->StartPipeline();
        });
        {
            std::unique_lock<std::mutex> lock(client.mutex);
            // The id arrives through the client some time after StartPipeline. If no bridge was
            // created, nothing sets it, and this wait ends the start after 5 s.
            if (!client.changed.wait_for(lock, std::chrono::seconds(5), [&] { return client.surface_id > 0; })) {
                return false;
            }
        }
        RunOn(renderer, [&] { bridge->SetNativeSize(gfx::Size(kEmbedWidth, kEmbedHeight)); });
        RunOn(gpu_main, [&] {
            // The channel belongs to the GPU main thread, so the lookup runs there. An unknown id
            // leaves producer null, which is tested next.
            gpu::StreamTexture* texture = channel->FindNativeTextureByEmbedId(client.surface_id);
            if (texture) producer = texture->texture_owner()->CreateOutputWindow();
        });
        if (!producer) return false;
        // The first frame gives the shared image whose texture the output samples.
        int before = Repaints();
        if (!native_embed_bench::DrawWithProducer(producer, kEmbedWidth, kEmbedHeight, 1) || !client.WaitForRepaint(before)) {
            return false;
        }
        gpu::Mailbox mailbox;
        {
            std::lock_guard<std::mutex> lock(client.mutex);
            mailbox = client.mailbox;
        }
        RunOn(gpu_main, [&] {
            gpu::SharedImageBacking backing;
            // Turns the mailbox of the first frame into a GL texture name. This happens once: the
            // benchmarks go on using the same quad, so later frames have to land in the same
            // texture. Without a match the name stays 0 and ok becomes false.
            if (manager->shared_image_manager()->Find(mailbox, &backing)) quad.texture_id = backing.texture_id;
        });
        quad.x = 60;
        quad.y = 80;
        // Doubled for the page's ratio of 2: 604 x 404 at (60, 80) ends at (664, 484), inside the
        // 800 x 600 page.
        quad.width = kEmbedWidth * 2;
        quad.height = kEmbedHeight * 2;
        ok = quad.texture_id != 0;
        return ok;
    }
    int Repaints()
    {
        std::lock_guard<std::mutex> lock(client.mutex);
        return client.repaints;
    }
    // Takes each part down on the thread that built it, renderer side before GPU side. It also
    // works after a start that failed halfway, since resetting an empty pointer does nothing and
    // threads that don't run are passed over.
    void Stop()
    {
        if (renderer.IsRunning()) {
            RunOn(renderer, [&] {
                // The bridge goes first, as it was made by the factory, and the remote last,
                // because the thread host was given a plain pointer to it.
                bridge.reset();
                threads.reset();
                media_factory.reset();
                channel_remote.reset();
            });
        }
        if (gpu_main.IsRunning()) {
            RunOn(gpu_main, [&] {
                // The channel holds a plain pointer to the manager and so must go before it.
                channel.reset();
                manager.reset();
            });
        }
        renderer.Stop();
        gpu_main.Stop();
    }
};

// Views of objects main owns. They stay null when the setup fails, and the benchmarks take that as
// the sign to skip.
Pipeline* g_pipeline = nullptr;
Output* g_output = nullptr;
native_embed_bench::PeerImage* g_peer = nullptr;

// One page of 800 * 600 * 4 = 1920000 bytes, shared by all benchmarks. It is handed out writable,
// because the compose benchmarks change it between frames.
std::vector<uint8_t>& Page()
{
    static std::vector<uint8_t> page(static_cast<size_t>(kPageWidth) * kPageHeight * 4, 0xc0);
    return page;
}

// Takes the values by copy, so the sort leaves the caller's list alone. The index is cut down, not
// rounded: for 100 values and p = 0.5 it is 49, the 50th smallest.
double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * (values.size() - 1))];
}

void BM_HostDrawToCompositedFrame(benchmark::State& state)
{
    // main sets g_pipeline only once the output exists, so this test covers g_output too.
    if (!g_pipeline || !g_pipeline->ok) {
        state.SkipWithError("no X display or GPU side");
        return;
    }
    std::vector<double> latencies;
    float red = 0;
    for (auto _ : state) {
        // Alternates 1.0 and 0.2, so each frame differs from the one before it.
        red = red > 0.5f ? 0.2f : 1.0f;
        // Read before the draw; read after it, the count could already include this frame and the
        // wait would run out.
        int before = g_pipeline->Repaints();
        auto start = std::chrono::steady_clock::now();
        native_embed_bench::DrawWithProducer(g_pipeline->producer, kEmbedWidth, kEmbedHeight, red);
        if (!g_pipeline->client.WaitForRepaint(before)) {
            state.SkipWithError("no frame reached the element");
            return;
        }
        g_output->Present(Page(), {g_pipeline->quad});
        // Inside the timed span, so the GPU's work on the frame counts and not just the issuing of
        // commands.
        g_output->Finish();
        // Kept one by one, because the benchmark's own figure is a mean and the comparison is made
        // on the median.
        latencies.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p50_us"] = Percentile(latencies, 0.5);
}

void BM_BareEglLatchAndDraw(benchmark::State& state)
{
    if (!g_peer) {
        state.SkipWithError("no X display");
        return;
    }
    std::vector<double> latencies;
    float red = 0;
    for (auto _ : state) {
        red = red > 0.5f ? 0.2f : 1.0f;
        auto start = std::chrono::steady_clock::now();
        g_peer->Draw(kEmbedWidth, kEmbedHeight, red);
        // The draw may leave another context current, and the latch works on an image of the
        // output's own context.
        g_output->MakeCurrent();
        g_peer->Latch();
        // Fetched after the latch, then placed just like the pipeline's quad, so both sides
        // composite the same number of pixels.
        Quad quad = g_peer->quad();
        quad.x = 60;
        quad.y = 80;
        quad.width = kEmbedWidth * 2;
        quad.height = kEmbedHeight * 2;
        g_output->Present(Page(), {quad});
        g_output->Finish();
        latencies.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p50_us"] = Percentile(latencies, 0.5);
}

// Both quads show the same texture, so the added cost is that of compositing two images, with no
// new embed frames drawn meanwhile. They cover (40, 40) to (340, 240) and (420, 320) to (720, 520)
// and don't overlap.
void BM_ComposeWithTwoEmbeds(benchmark::State& state)
{
    if (!g_pipeline || !g_pipeline->ok) {
        state.SkipWithError("no X display or GPU side");
        return;
    }
    Quad first = g_pipeline->quad;
    first.x = 40;
    first.y = 40;
    first.width = 300;
    first.height = 200;
    Quad second = first;
    second.x = 420;
    second.y = 320;
    for (auto _ : state) {
        // Changes one byte, so no two frames in a row have the same page. It wraps from 255 to 0.
        // The run without embeds does the same, which keeps the two comparable.
        Page()[0]++;
        g_output->Present(Page(), {first, second});
        g_output->Finish();
    }
}

// Needs only the output, so it still runs when the embed pipeline failed to start.
void BM_ComposeWithoutEmbeds(benchmark::State& state)
{
    if (!g_output) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        Page()[0]++;
        g_output->Present(Page(), {});
        g_output->Finish();
    }
}

}  // namespace

// Subject and peer alternate by repetition order.
BENCHMARK(BM_BareEglLatchAndDraw)->UseRealTime()->Iterations(100)->Repetitions(3);
// The iteration and repetition counts become part of the run's name, which main looks up as text.
// Whoever changes a count has to change the names there too.
BENCHMARK(BM_HostDrawToCompositedFrame)->UseRealTime()->Iterations(100)->Repetitions(3);
BENCHMARK(BM_ComposeWithoutEmbeds)->UseRealTime()->Iterations(200)->Repetitions(3);
BENCHMARK(BM_ComposeWithTwoEmbeds)->UseRealTime()->Iterations(200)->Repetitions(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    Pipeline pipeline;
    std::unique_ptr<Output> output;
    std::unique_ptr<native_embed_bench::PeerImage> peer;
    // If this fails, the three globals stay null, the benchmarks skip themselves and the program
    // still ends normally.
    if (native_embed_bench::InitializeGl(&display, &config)) {
        bool started = pipeline.Start(display, config);
        // Comes after the pipeline's start, which supplies the context. It is created even if that
        // start failed, so the bare benchmarks can still run.
        output = Output::Create(kPageWidth, kPageHeight, pipeline.gpu_context);
        if (output) {
            g_output = output.get();
            if (started) g_pipeline = &pipeline;
            peer = native_embed_bench::PeerImage::Create(output.get());
            g_peer = peer.get();
        }
    }
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // Compares the p50_us counter rather than the run time, taking the median over the three
    // repetitions.
    PrintRatioAgainstLimit(collector, "host draw to composited frame p50 vs bare EGL latch and draw",
               "BM_HostDrawToCompositedFrame/iterations:100/repeats:3/real_time_median",
               "BM_BareEglLatchAndDraw/iterations:100/repeats:3/real_time_median", 1.5, false, "p50_us");
    // Frame rates: the time without embeds over the time with two.
    PrintRatioAgainstLimit(collector, "composited frame rate with two embeds vs none",
               "BM_ComposeWithoutEmbeds/iterations:200/repeats:3/real_time_median",
               "BM_ComposeWithTwoEmbeds/iterations:200/repeats:3/real_time_median", 0.9, true);
    // The peer was created from the output and the output from the pipeline's context, so they go
    // in the reverse order of creation, before the GPU thread is stopped.
    peer.reset();
    output.reset();
    pipeline.Stop();
    return 0;
}
