// The buffer scene's upload path: Mesh::update_vbo over the vertex ranges
// of one frame of the default list's buffer benchmark, by mapping and by
// sub-data, interleaved and separate, against memcpy of the same bytes.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a fenbench_buffer_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "canvas-generic.h"
#include "gl-headers.h"
#include "gl-state-egl.h"
#include "log.h"
#include "native-state-mivo.h"
#include "options.h"
#include "scene-buffer.h"

namespace {

// One window and GL context for all the benchmarks of this program. The canvas is built on native
// and gl and is declared after them, so members are set up in the order in which they depend on
// each other.
struct Setup {
    NativeStateMivo native;
    GLStateEGL gl;
    std::unique_ptr<CanvasGeneric> canvas;
    bool ok = false;
};

Setup& Shared()
{
    // Built on the first call and never deleted, so no GL teardown runs at exit. A failed init
    // leaves ok false, and each benchmark then skips itself.
    static Setup* setup = [] {
        Setup* s = new Setup();
        Log::init("fenbench_buffer_bench", false);
        s->canvas.reset(new CanvasGeneric(s->native, s->gl, 800, 600));
        s->ok = s->canvas->init();
        return s;
    }();
    return *setup;
}

typedef std::vector<std::pair<size_t, size_t>> Ranges;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// columns=200:update-fraction=0.5:update-dispersion=0.9 of the default list.
void UploadAgainstMemcpy(benchmark::State& state, Mesh::VBOUpdateMethod method, bool interleave, const char* label)
{
    Setup& s = Shared();
    if (!s.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const double fraction = 0.5;
    const double dispersion = 0.9;
    // The fifth argument comes to 0.5 * 0.1001 = 0.05005; the added 0.0001 keeps it above zero
    // even at a dispersion of 1.
    WaveMesh wave(5.0, 2.0, 200, 20, fraction * (1.0 - dispersion + 0.0001), fraction);
    Mesh& mesh = wave.mesh();
    mesh.interleave(interleave);
    mesh.vbo_update_method(method);
    mesh.vbo_usage(Mesh::VBOUsageStatic);
    mesh.build_vbo();
    wave.update(0.0);
    // The ranges of update(0.0) are dropped. Those timed below are what changes between time 0.0
    // and 0.25, and the same ranges are uploaded each time.
    Ranges ranges = wave.update(0.25);

    // The same bytes, range by range, from contiguous copies of the data.
    const size_t vertex_bytes = 12 * sizeof(float);
    size_t total_vertices = mesh.vertices().size();
    std::vector<float> source(total_vertices * 12, 1.0f);
    std::vector<float> dest(total_vertices * 12, 0.0f);
    size_t bytes = 0;
    // Both ends of a range are inclusive, hence the + 1: the range (3, 5) is three vertices, or
    // 144 bytes at 48 bytes a vertex.
    for (const auto& r : ranges) bytes += (r.second - r.first + 1) * vertex_bytes;

    const int slices = 20;
    const int per_slice = 50;
    double upload_time = 0.0;
    double memcpy_time = 0.0;
    for (auto _ : state) {
        // Short slices of both kinds alternate, so that a change in machine load affects the two
        // rates alike.
        for (int i = 0; i < slices; i++) {
            auto t0 = std::chrono::steady_clock::now();
            for (int k = 0; k < per_slice; k++) mesh.update_vbo(ranges);
            // GL calls may return before their work is done, so the wait belongs inside the timed
            // span. One wait covers 50 uploads.
            glFinish();
            upload_time += Seconds(t0);

            t0 = std::chrono::steady_clock::now();
            for (int k = 0; k < per_slice; k++) {
                for (const auto& r : ranges) {
                    memcpy(&dest[r.first * 12], &source[r.first * 12], (r.second - r.first + 1) * vertex_bytes);
                }
                // Nothing reads dest, so without these two calls the compiler could drop the
                // copies.
                benchmark::DoNotOptimize(dest.data());
                benchmark::ClobberMemory();
            }
            memcpy_time += Seconds(t0);
        }
    }
    // 20 * 50 = 1000 uploads, the work of a single pass of the state loop. The times add up over
    // all passes, so the rates hold only while the benchmarks are registered with Iterations(1).
    double n = static_cast<double>(slices) * per_slice;
    double upload_rate = bytes * n / upload_time / 1e6;
    double memcpy_rate = bytes * n / memcpy_time / 1e6;
    state.counters["ranges"] = static_cast<double>(ranges.size());
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["ratio"] = upload_rate / memcpy_rate;
    printf("%-22s %zu ranges, %zu bytes: update_vbo %9.1f MB/s  memcpy %9.1f MB/s  ratio %.3f (target >= 0.5)\n",
           label, ranges.size(), bytes, upload_rate, memcpy_rate, upload_rate / memcpy_rate);
    mesh.reset();
}

BENCHMARK_CAPTURE(UploadAgainstMemcpy, map_separate, Mesh::VBOUpdateMethodMap, false, "map, separate")
    ->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(UploadAgainstMemcpy, map_interleaved, Mesh::VBOUpdateMethodMap, true, "map, interleaved")
    ->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(UploadAgainstMemcpy, subdata_separate, Mesh::VBOUpdateMethodSubData, false, "subdata, separate")
    ->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(UploadAgainstMemcpy, subdata_interleaved, Mesh::VBOUpdateMethodSubData, true,
                  "subdata, interleaved")
    ->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
