// The main loop running "clear" against a raw loop of clear and frame end
// on the same EGL surface, for swap, finish and off-screen rendering.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a fenbench_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "benchmark.h"
#include "canvas-generic.h"
#include "gl-headers.h"
#include "gl-state-egl.h"
#include "log.h"
#include "main-loop.h"
#include "native-state-mivo.h"
#include "options.h"
#include "scene-clear.h"
#include "util.h"

namespace {

struct Setup {
    NativeStateMivo native;
    GLStateEGL gl;
    std::unique_ptr<CanvasGeneric> canvas;
    std::unique_ptr<SceneClear> clear;
    bool ok = false;
};

Setup& Shared()
{
    static Setup* setup = [] {
        Setup* s = new Setup();
        Log::init("fenbench_bench", false);
        s->canvas.reset(new CanvasGeneric(s->native, s->gl, 800, 600));
        s->ok = s->canvas->init();
        s->clear.reset(new SceneClear(*s->canvas));
        Benchmark::register_scene(*s->clear);
        return s;
    }();
    return *setup;
}

enum Mode { kSwap, kFinish, kOffscreen };

void Configure(Setup& s, Mode mode)
{
    Options::offscreen = mode == kOffscreen;
    Options::frame_end = mode == kSwap ? Options::FrameEndSwap : Options::FrameEndFinish;
    Options::reuse_context = true;
    s.canvas->offscreen(mode == kOffscreen);
    s.canvas->reset();
}

void RawFrame(Setup& s, Mode mode)
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (mode == kSwap) {
        s.gl.swap();
    } else {
        glFinish();
    }
}

// Alternates slices of the raw loop and of the main loop on one surface,
// so both see the same machine load; reports both rates and the ratio.
void ClearAgainstRaw(benchmark::State& state, Mode mode, const char* label)
{
    Setup& s = Shared();
    if (!s.ok) {
        state.SkipWithError("no EGL canvas");
        return;
    }
    Configure(s, mode);
    std::vector<Benchmark*> list{new Benchmark("clear:duration=100000")};
    // The result line goes to stdout; keep it out of the report.
    fflush(stdout);
    int saved = dup(1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    close(null_fd);
    const uint64_t slice_us = 200000;
    uint64_t raw_frames = 0;
    uint64_t raw_us = 0;
    uint64_t loop_frames = 0;
    uint64_t loop_us = 0;
    {
        MainLoop loop(*s.canvas, list);
        loop.step();  // sets the scene up and draws the first frame
        for (auto _ : state) {
            for (int round = 0; round < 10; round++) {
                uint64_t start = Util::get_timestamp_us();
                uint64_t now = start;
                while (now - start < slice_us) {
                    RawFrame(s, mode);
                    raw_frames++;
                    now = Util::get_timestamp_us();
                }
                raw_us += now - start;
                start = now;
                while (now - start < slice_us) {
                    loop.step();
                    loop_frames++;
                    now = Util::get_timestamp_us();
                }
                loop_us += now - start;
            }
        }
    }
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    for (Benchmark* b : list) delete b;
    double raw_fps = raw_frames * 1e6 / static_cast<double>(raw_us);
    double loop_fps = loop_frames * 1e6 / static_cast<double>(loop_us);
    state.counters["raw_fps"] = raw_fps;
    state.counters["mainloop_fps"] = loop_fps;
    state.counters["ratio"] = raw_fps > 0 ? loop_fps / raw_fps : 0.0;
    printf("%-10s raw %9.1f fps  main loop %9.1f fps  ratio %.3f (target >= 0.95)\n", label,
           raw_fps, loop_fps, raw_fps > 0 ? loop_fps / raw_fps : 0.0);
}

}  // namespace

BENCHMARK_CAPTURE(ClearAgainstRaw, swap, kSwap, "swap")->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(ClearAgainstRaw, finish, kFinish, "finish")->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(ClearAgainstRaw, offscreen, kOffscreen, "offscreen")->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
