// The feeder on a scripted source (short, empty and negative reads, short
// delays) with range requests, seeks and out-of-order releases decoded from
// the input, on a bare appsrc whose pad is active in pull mode. Every range
// handed out must hold the source's bytes at its stamped offset; ASan checks
// that nothing is written outside a ring and that every block is released.
#include <gst/app/gstappsrc.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "fuzz_input.h"
#include "gst_appsrc_engine.h"
#include "test_data_source.h"

using MIVO::Media::GstAppsrcEngine;
using MIVO::Media::testing::ScriptedSource;

namespace {
constexpr size_t kFileSize = 3 * 1024 * 1024;

const std::vector<uint8_t>& FileBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kFileSize);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13 + i / 4099);
    return b;
  }();
  return bytes;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUpOnce();
  FuzzInput in{data, size};
  // The source's script: a few reads that are short, empty or end the
  // stream, with delays of at most 2 ms; after them the source reads normally.
  struct Step {
    int64_t result;
    int delayUs;
  };
  auto script = std::make_shared<std::vector<Step>>();
  for (uint8_t n = in.Byte() % 12; n > 0; --n) {
    uint8_t kind = in.Byte();
    int64_t result = ScriptedSource::kReadNormally;
    if (kind % 4 == 1) result = 0;
    if (kind % 4 == 2) result = 1 + in.Byte() * 97;
    if (kind % 4 == 3 && kind > 200) result = -1;
    script->push_back({result, (kind % 3) * 1000});
  }
  auto source = std::make_shared<ScriptedSource>(FileBytes());
  auto next = std::make_shared<size_t>(0);
  source->SetScript([script, next](uint32_t, int64_t) {
    if (*next >= script->size()) return ScriptedSource::kReadNormally;
    Step step = (*script)[(*next)++];
    if (step.delayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(step.delayUs));
    return step.result;
  });
  auto engine = GstAppsrcEngine::Create(source);
  if (engine == nullptr || engine->Prepare() != 0) std::abort();
  GstElement* appsrc = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("appsrc", nullptr)));
  g_object_set(appsrc, "datasrc-mode", TRUE, nullptr);
  engine->SetAppsrc(appsrc);
  GstPad* pad = gst_element_get_static_pad(appsrc, "src");
  gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, TRUE);
  std::vector<GstBuffer*> held;
  for (int ops = 0; in.size > 0 && ops < 24; ++ops) {
    uint8_t op = in.Byte();
    if (op % 3 != 0 || held.empty()) {
      uint64_t offset = (static_cast<uint64_t>(in.Byte()) << 16 | in.Byte() << 8 | in.Byte()) % (kFileSize + 4096);
      guint length = 1 + ((in.Byte() << 8 | in.Byte()) * (op % 2 == 0 ? 61 : 1)) % 3000000;
      GstBuffer* buffer = nullptr;
      if (gst_pad_get_range(pad, offset, length, &buffer) != GST_FLOW_OK) {
        continue;  // the end of the stream, or a source that ended it early
      }
      GstMapInfo map;
      if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        uint64_t at = GST_BUFFER_OFFSET(buffer);
        if (at + map.size > kFileSize || std::memcmp(map.data, FileBytes().data() + at, map.size) != 0) std::abort();
        gst_buffer_unmap(buffer, &map);
      }
      held.push_back(buffer);
    } else {
      size_t pick = in.Byte() % held.size();
      gst_buffer_unref(held[pick]);
      held.erase(held.begin() + static_cast<long>(pick));
    }
  }
  engine->Stop();
  gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, FALSE);
  gst_object_unref(pad);
  for (GstBuffer* buffer : held) gst_buffer_unref(buffer);
  engine.reset();
  gst_object_unref(appsrc);
  return 0;
}
