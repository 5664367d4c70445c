// Element memory paths against their peers:
//   GstShMemPool acquire + release vs GStreamer's default buffer pool;
//   buffer-type metadata add + lookup vs the video metadata's;
//   gst_shmemory_wrap + free vs gst_memory_new_wrapped + free;
//   request, flush, release through the producer-surface pool vs the
//   graphics queue alone.
#include <stdlib.h>

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gst_buffer_type_meta.h"
#include "gst_producer_surface_pool.h"
#include "gst_shmem_pool.h"
#include "gst_shmem_wrap_allocator.h"
#include "mivo_bench/run_collector.h"
#include "parameters.h"

namespace {

// Times small memory operations in pairs, a subject and a plain peer, and judges each pair by the
// ratio of their fastest CPU times. Each benchmark function builds its pool, allocator or queue
// before the timed loop and takes it down afterwards, so the loop holds just the repeated step.
// main registers the whole list in rounds, a collector gathers the runs, and PrintRatio compares
// each pair with a ceiling. The verdicts are printed text: the exit code is 0 either way.
constexpr guint kBufferSize = 64 * 1024;
// The two plain pools take this as both minimum and maximum, so they cannot grow while the loop
// runs: 8 * 65536 bytes is 512 KiB per pool. The surface pool and the bare queue take it as their
// upper limit.
constexpr guint kBuffers = 8;

// Dropping the last reference sends a pooled buffer back to its pool instead of freeing it, so one
// call is a full round trip. On failure there is no buffer to drop and the flow code goes to the
// caller.
GstFlowReturn AcquireRelease(GstBufferPool* pool) {
  GstBuffer* buffer = nullptr;
  GstFlowReturn ret = gst_buffer_pool_acquire_buffer(pool, &buffer, nullptr);
  if (ret == GST_FLOW_OK) gst_buffer_unref(buffer);
  return ret;
}

// Both plain pools go through this one loop, so its overhead is the same on each side.
// SkipWithError marks the run as failed but does not leave the loop, hence the break.
void RunPool(benchmark::State& state, GstBufferPool* pool) {
  for (auto _ : state) {
    if (AcquireRelease(pool) != GST_FLOW_OK) {
      state.SkipWithError("acquire failed");
      break;
    }
  }
}

void BM_ShMemPoolAcquireRelease(benchmark::State& state) {
  auto avPool = std::make_shared<MIVO::Media::AVSharedMemoryPool>("bench");
  GstShMemAllocator* allocator = gst_shmem_allocator_new();
  GstShMemPool* pool = gst_shmem_pool_new();
  // Attached before configuration and activation, so the backing memory is known by the time
  // buffers may be allocated.
  gst_shmem_pool_set_avshmempool(pool, avPool);
  GstStructure* config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
  gst_buffer_pool_config_set_params(config, nullptr, kBufferSize, kBuffers, kBuffers);
  gst_buffer_pool_config_set_allocator(config, GST_ALLOCATOR(allocator), nullptr);
  // Takes ownership of config, so it is not freed here. It has to come before activation, because
  // an active pool refuses a new configuration.
  gst_buffer_pool_set_config(GST_BUFFER_POOL(pool), config);
  gst_buffer_pool_set_active(GST_BUFFER_POOL(pool), TRUE);
  RunPool(state, GST_BUFFER_POOL(pool));
  // The loop has returned its buffer by now, so deactivating lets the pool free its idle buffers
  // before the last reference goes.
  gst_buffer_pool_set_active(GST_BUFFER_POOL(pool), FALSE);
  gst_object_unref(pool);
  gst_object_unref(allocator);
}

void BM_DefaultPoolAcquireRelease(benchmark::State& state) {
  GstBufferPool* pool = gst_buffer_pool_new();
  GstStructure* config = gst_buffer_pool_get_config(pool);
  gst_buffer_pool_config_set_params(config, nullptr, kBufferSize, kBuffers, kBuffers);
  gst_buffer_pool_set_config(pool, config);
  gst_buffer_pool_set_active(pool, TRUE);
  RunPool(state, pool);
  gst_buffer_pool_set_active(pool, FALSE);
  gst_object_unref(pool);
}

// Creating and freeing the buffer is part of each pass, here and in the video peer, so that cost
// weighs equally on both sides. The metadata goes away with its buffer.
void BM_BufferTypeMetaAddLookup(benchmark::State& state) {
  GstBufferFdConfig config = {4, 0, 4096, 4096, 1, 0};
  for (auto _ : state) {
    GstBuffer* buffer = gst_buffer_new();
    gst_buffer_add_buffer_fd_meta(buffer, 3, &config);
    // Keeps the compiler from discarding a lookup whose result is otherwise unused.
    benchmark::DoNotOptimize(gst_buffer_get_buffer_type_meta(buffer));
    gst_buffer_unref(buffer);
  }
}

void BM_VideoMetaAddLookup(benchmark::State& state) {
  for (auto _ : state) {
    GstBuffer* buffer = gst_buffer_new();
    gst_buffer_add_video_meta(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_NV12, 64, 64);
    benchmark::DoNotOptimize(gst_buffer_get_video_meta(buffer));
    gst_buffer_unref(buffer);
  }
}

void BM_ShMemoryWrapFree(benchmark::State& state) {
  GstAllocator* allocator = gst_shmemory_wrap_allocator_new();
  // One block serves all passes, so its allocation stays outside the timing.
  auto block = MIVO::Media::AVDataSrcMemory::CreateFromLocal(kBufferSize, 1, "bench");
  uint32_t freed = 0;
  for (auto _ : state) {
    // The callback holds a reference to freed, which is declared before the loop and therefore
    // outlives every wrapped memory.
    GstMemory* memory = gst_shmemory_wrap(allocator, block, 0, 4096, 0,
                                          [&freed](uint32_t, uint32_t length, uint32_t) { freed += length; });
    gst_memory_unref(memory);
  }
  benchmark::DoNotOptimize(freed);
  gst_object_unref(allocator);
}

void BM_MemoryNewWrappedFree(benchmark::State& state) {
  auto block = MIVO::Media::AVDataSrcMemory::CreateFromLocal(kBufferSize, 1, "bench");
  uint32_t freed = 0;
  for (auto _ : state) {
    // Wraps the block's first 4096 bytes without copying. The notify runs when the memory is freed
    // and receives &freed, so three passes leave 12288 in it.
    GstMemory* memory = gst_memory_new_wrapped(GST_MEMORY_FLAG_NO_SHARE, block->GetInnerBase(), 4096, 0, 4096, &freed,
                                               [](gpointer data) { *static_cast<uint32_t*>(data) += 4096; });
    gst_memory_unref(memory);
  }
  benchmark::DoNotOptimize(freed);
}

// Plays the consumer on the same thread: it takes one flushed buffer and hands it straight back,
// so the producer side can request it again. If nothing can be acquired, nothing is released.
void ConsumeOne(MIVO::sptr<MIVO::IConsumerSurface>& consumer) {
  MIVO::sptr<MIVO::SurfaceBuffer> buffer;
  MIVO::sptr<MIVO::SyncFence> fence;
  int64_t timestamp = 0;
  MIVO::Rect damage;
  if (consumer->AcquireBuffer(buffer, fence, timestamp, damage) == MIVO::GSERROR_OK) {
    consumer->ReleaseBuffer(buffer, -1);
  }
}

void BM_SurfacePoolRequestFlushRelease(benchmark::State& state) {
  MIVO::sptr<MIVO::IConsumerSurface> consumer = MIVO::IConsumerSurface::Create("bench");
  GstProducerSurfacePool* pool = gst_producer_surface_pool_new();
  GstSurfaceAllocator* allocator = gst_surface_allocator_new();
  gst_producer_surface_pool_set_surface(pool, consumer->GetProducer());
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=NV12,width=64,height=64");
  GstStructure* config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
  gst_buffer_pool_config_set_params(config, caps, 0, 0, kBuffers);
  gst_buffer_pool_config_set_allocator(config, GST_ALLOCATOR(allocator), nullptr);
  // The configuration keeps its own reference to the caps, so the local one can go.
  gst_caps_unref(caps);
  gst_buffer_pool_set_config(GST_BUFFER_POOL(pool), config);
  gst_buffer_pool_set_active(GST_BUFFER_POOL(pool), TRUE);
  MIVO::BufferFlushConfig flush;
  for (auto _ : state) {
    GstBuffer* buffer = nullptr;
    if (gst_buffer_pool_acquire_buffer(GST_BUFFER_POOL(pool), &buffer, nullptr) != GST_FLOW_OK) {
      state.SkipWithError("acquire failed");
      break;
    }
    // Peeking adds no reference, so this pointer is good only while the buffer is held. The cast
    // relies on the surface allocator configured above.
    auto* memory = reinterpret_cast<GstSurfaceMemory*>(gst_buffer_peek_memory(buffer, 0));
    memory->need_render = 1;
    // Flushed while the buffer is still held, because memory belongs to it. The consumer gets its
    // turn after the unref, which ends the pass.
    gst_producer_surface_pool_flush_buffer(GST_BUFFER_POOL(pool), memory->buf, -1, flush);
    gst_buffer_unref(buffer);
    ConsumeOne(consumer);
  }
  gst_buffer_pool_set_active(GST_BUFFER_POOL(pool), FALSE);
  gst_object_unref(pool);
}

void BM_SurfaceQueueRequestFlushRelease(benchmark::State& state) {
  MIVO::sptr<MIVO::IConsumerSurface> consumer = MIVO::IConsumerSurface::Create("bench");
  MIVO::sptr<MIVO::Surface> producer = consumer->GetProducer();
  // The same limit of 8 as the surface pool, and the request below uses the same 64x64 size.
  producer->SetQueueSize(kBuffers);
  MIVO::BufferRequestConfig request;
  request.width = 64;
  request.height = 64;
  request.format = 24;
  request.usage = 0xB;
  request.timeout = 2147483647;
  request.colorGamut = 4;
  MIVO::BufferFlushConfig flush;
  for (auto _ : state) {
    MIVO::sptr<MIVO::SurfaceBuffer> buffer;
    int32_t fence = -1;
    if (producer->RequestBuffer(buffer, fence, request) != MIVO::GSERROR_OK) {
      state.SkipWithError("request failed");
      break;
    }
    buffer->Map();
    producer->FlushBuffer(buffer, -1, flush);
    ConsumeOne(consumer);
  }
}

// Times are compared, so lower is better. With a limit of 1 / 0.9 = 1.111, a subject at 110
// against a peer at 100 gives 1.1 and passes, while 112 gives 1.12 and is over. A missing run
// arrives as 0 and prints no line.
void PrintRatio(const char* what, double subject, double peer, double limit) {
  if (subject <= 0 || peer <= 0) return;
  double ratio = subject / peer;
  std::printf("ratio %s = %.3f (limit %.2f) %s\n", what, ratio, limit, ratio <= limit ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/element_memory_bench_XXXXXX";
  std::string dir = mkdtemp(pattern);
  setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
  // Debug lines are not sent, as on a device at its default level.
  MIVO::system::SetParameter("persist.vulog.level", "4");
  // Needed before any benchmark creates a GStreamer object. It also removes GStreamer's own
  // options from argv, leaving the rest to the benchmark library.
  gst_init(&argc, &argv);
  const std::pair<const char*, void (*)(benchmark::State&)> benches[] = {
      {"BM_ShMemPoolAcquireRelease", BM_ShMemPoolAcquireRelease},
      {"BM_DefaultPoolAcquireRelease", BM_DefaultPoolAcquireRelease},
      {"BM_BufferTypeMetaAddLookup", BM_BufferTypeMetaAddLookup},
      {"BM_VideoMetaAddLookup", BM_VideoMetaAddLookup},
      {"BM_ShMemoryWrapFree", BM_ShMemoryWrapFree},
      {"BM_MemoryNewWrappedFree", BM_MemoryNewWrappedFree},
      {"BM_SurfacePoolRequestFlushRelease", BM_SurfacePoolRequestFlushRelease},
      {"BM_SurfaceQueueRequestFlushRelease", BM_SurfaceQueueRequestFlushRelease},
  };
  // Interleaved repetitions share the machine's load alike; the fastest of
  // each counts.
  for (int i = 0; i < 5; ++i) {
    // Registers all eight once per round, giving 5 * 8 = 40 runs in the order A B C ... A B C, not
    // five of A in a row.
    for (const auto& bench : benches) benchmark::RegisterBenchmark(bench.first, bench.second);
  }
  benchmark::Initialize(&argc, argv);
  MIVO::bench::RunCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  // Returns 0 when no run of that name was collected, for example after a filter on the command
  // line, and PrintRatio then stays silent.
  auto cpu = [&](const char* name) {
    const auto* run = collector.Fastest(name, &benchmark::BenchmarkReporter::Run::GetAdjustedCPUTime);
    return run == nullptr ? 0.0 : run->GetAdjustedCPUTime();
  };
  // Speed floors become time ceilings: 0.9x speed is 1/0.9 the time.
  PrintRatio("BM_ShMemPoolAcquireRelease / BM_DefaultPoolAcquireRelease (cpu, fastest of 5)",
             cpu("BM_ShMemPoolAcquireRelease"), cpu("BM_DefaultPoolAcquireRelease"), 1.0 / 0.9);
  PrintRatio("BM_BufferTypeMetaAddLookup / BM_VideoMetaAddLookup (cpu, fastest of 5)",
             cpu("BM_BufferTypeMetaAddLookup"), cpu("BM_VideoMetaAddLookup"), 1.1);
  PrintRatio("BM_ShMemoryWrapFree / BM_MemoryNewWrappedFree (cpu, fastest of 5)", cpu("BM_ShMemoryWrapFree"),
             cpu("BM_MemoryNewWrappedFree"), 1.2);
  PrintRatio("BM_SurfacePoolRequestFlushRelease / BM_SurfaceQueueRequestFlushRelease (cpu, fastest of 5)",
             cpu("BM_SurfacePoolRequestFlushRelease"), cpu("BM_SurfaceQueueRequestFlushRelease"), 1.0 / 0.8);
  std::error_code ignored;
  // The error_code overload keeps a failed cleanup from throwing.
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
