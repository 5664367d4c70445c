// QueueInputBuffer sequences on the byte-buffer input port of a running
// "shmemsrc", checked against a model of the slots: indexes the fuzzer took
// are the client's until a queue succeeds; a region is refused when offset
// or size is negative or their sum (in 64 bits) passes the block; nothing
// else is ever answered but the port's codes.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "codec_test_obs.h"
#include "fuzz_input.h"
#include "media_errors.h"
#include "src_base.h"

namespace {
using namespace MIVO::Media;
using MIVO::Media::testing::CodecReport;
using MIVO::Media::testing::QueueingObs;

constexpr uint32_t BLOCK_SIZE = 256;

struct Harness {
  std::shared_ptr<QueueingObs> obs = std::make_shared<QueueingObs>();
  SrcBytebufferImpl port;
  GstElement* pipeline = nullptr;

  Harness()
  {
    auto config = std::make_shared<ProcessorConfig>(gst_caps_from_string("application/x-fuzz"));
    config->bufferSize_ = BLOCK_SIZE;
    if (port.Init() != MSERR_OK || port.SetCallback(obs) != MSERR_OK || port.Configure(config) != MSERR_OK) {
      abort();
    }
    pipeline = gst_pipeline_new("queue-fuzz");
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), port.GetElement(), sink, nullptr);
    if (!gst_element_link(port.GetElement(), sink) ||
        gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      abort();
    }
    (void)port.Start();
  }
};

// The sources and sinks are project plug-ins built with the fuzzer's
// instrumentation: the registry is scanned in this process, which has its
// symbols, into a registry of its own.
void ScanPluginsInProcess()
{
  static bool done = [] {
    static MIVO::testing::TempDir scratch("codec_queue_fuzz");  // removed at exit
    setenv("GST_REGISTRY_1_0", scratch.File("registry.bin").c_str(), 1);
    setenv("GST_REGISTRY_FORK", "no", 1);
    return true;
  }();
  (void)done;
}

bool InRegion(int32_t offset, int32_t size, int64_t blockSize)
{
  return offset >= 0 && size >= 0 && static_cast<int64_t>(offset) + size <= blockSize;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  ScanPluginsInProcess();
  FuzzSetUpOnce();
  static Harness* harness = new Harness();  // lives for the process: the pipeline keeps running
  FuzzInput input{data, size};
  std::map<uint32_t, std::shared_ptr<AVSharedMemory>> taken;
  for (int step = 0; step < 32 && input.size > 0; ++step) {
    uint8_t op = input.Byte() % 3;
    if (op == 0) {
      CodecReport report{CodecReport::kError};
      if (harness->obs->Next(CodecReport::kInput, report, std::chrono::milliseconds(200))) {
        auto block = harness->port.GetInputBuffer(report.index);
        if (block != nullptr) {
          taken[report.index] = block;
        }
      }
      continue;
    }
    bool useTaken = op == 1 && !taken.empty();
    uint32_t index = useTaken ? std::next(taken.begin(), input.Byte() % taken.size())->first
                              : static_cast<uint32_t>(input.Int64());
    AVCodecBufferInfo info;
    static const int32_t EDGES[] = {0, 1, -1, 8, 128, 255, 256, 257, INT32_MAX, INT32_MIN, INT32_MAX - 8};
    info.offset = (input.Byte() & 1) ? EDGES[input.Byte() % 11] : static_cast<int32_t>(input.Int64());
    info.size = (input.Byte() & 1) ? EDGES[input.Byte() % 11] : static_cast<int32_t>(input.Int64());
    info.presentationTimeUs = input.Int64();
    // No end-of-stream: the port leaves it to the controller.
    auto flag = static_cast<AVCodecBufferFlag>(input.Byte() & 0xE);
    int32_t ret = harness->port.QueueInputBuffer(index, info, flag);
    if (useTaken) {
      int32_t expected = InRegion(info.offset, info.size, taken[index]->GetSize()) ? MSERR_OK : MSERR_INVALID_VAL;
      if (ret != expected) {
        fprintf(stderr, "index %u offset %d size %d: %d, model %d\n", index, info.offset, info.size, ret, expected);
        abort();
      }
      if (ret == MSERR_OK) {
        taken.erase(index);
      }
    } else if (taken.count(index) == 0 && ret != MSERR_INVALID_VAL && ret != MSERR_INVALID_OPERATION) {
      abort();
    }
  }
  // Slots left with the client go back by a flush, as a stopping client's would.
  (void)harness->port.Flush();
  return 0;
}
