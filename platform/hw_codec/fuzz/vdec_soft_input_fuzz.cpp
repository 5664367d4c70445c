// Arbitrary H.264 or H.265 bytes into the software decoder core, cut into
// inputs as the data says, then end of stream: every input comes back, the
// end of stream arrives, nothing is written outside the output buffers.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "soft_codec_core.h"

using namespace MIVO::HwCodec;

namespace {
// Drives the software decoder core as a client would, with one input buffer sent again after each
// return and four output buffers handed back as they are filled. The first two data bytes select
// the codec and the chunk size, and the rest is the stream. The core's callbacks only record
// events under a mutex; the driving thread acts on them in refill(). A trap reports an input that
// is not returned in time or a changed guard byte.
constexpr size_t kOutSize = 4 << 20;
constexpr size_t kGuard = 64;
constexpr uint8_t kFill = 0xA5;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::mutex mutex;
  std::condition_variable cond;
  bool eos = false;
  bool settings_changed = false;
  int inputs_back = 0;
  CoreCallbacks callbacks;
  callbacks.on_event = [&](CoreEvent event, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> lock(mutex);
    if (event == CoreEvent::kEos) eos = true;
    if (event == CoreEvent::kPortSettingsChanged) settings_changed = true;
    cond.notify_all();
  };
  callbacks.on_empty_done = [&](const CoreBufferHeader&) {
    std::lock_guard<std::mutex> lock(mutex);
    ++inputs_back;
    cond.notify_all();
  };
  std::vector<uint32_t> filled;
  callbacks.on_fill_done = [&](const CoreBufferHeader& header) {
    std::lock_guard<std::mutex> lock(mutex);
    if (header.length > 0) filled.push_back(header.id);
    cond.notify_all();
  };
  CodecRole role = (data[0] & 1) != 0 ? CodecRole::kHevcDecoder : CodecRole::kAvcDecoder;
  // Ranges from 64 to 64 + 15 * 256 = 3904 bytes; a data[1] of 18 gives 64 + 2 * 256 = 576.
  size_t chunk = 64 + (data[1] % 16) * 256;
  data += 2;
  size -= 2;
  auto core = SoftCodecCore::Create(role, callbacks);
  if (core == nullptr) return 0;
  core->SetThreadCount(1);
  CorePortDefinition def;
  core->GetPortDefinition(kPortInput, &def);
  def.width = 320;
  def.height = 240;
  core->SetPortDefinition(kPortInput, def);
  core->Start();

  std::vector<uint8_t> input(std::max<size_t>(chunk, 1));
  uint32_t in_id = 0;
  // The core is given the vector's own memory, so the vector must not be resized until FreeBuffer.
  core->UseBuffer(kPortInput, input.data(), static_cast<uint32_t>(input.size()), 0, false, &in_id);
  // Output blocks with guard bytes on both sides.
  std::vector<std::vector<uint8_t>> outputs(4, std::vector<uint8_t>(kOutSize + 2 * kGuard, kFill));
  std::vector<uint32_t> out_ids;
  for (auto& block : outputs) {
    uint32_t id = 0;
    core->UseBuffer(kPortOutput, block.data() + kGuard, kOutSize, 0, false, &id);
    out_ids.push_back(id);
    core->FillThisBuffer(id);
  }
  auto refill = [&] {
    std::vector<uint32_t> again;
    bool changed;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // List and flag are taken under one lock, so whatever the callbacks add afterwards is kept
      // for the next round.
      again.swap(filled);
      changed = settings_changed;
      settings_changed = false;
    }
    if (changed) {
      // As a client does: take the output back, then enable it again.
      core->SetPortEnabled(kPortOutput, false);
      core->SetPortEnabled(kPortOutput, true);
      // Queues all the output buffers, which is why the ids collected in again are not needed
      // here.
      for (uint32_t id : out_ids) core->FillThisBuffer(id);
      return;
    }
    for (uint32_t id : again) core->FillThisBuffer(id);
  };
  // One limit for the whole run, not one per input.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  size_t offset = 0;
  int sent = 0;
  // With <=, an empty stream still sends one empty input carrying the end flag. With chunk 576,
  // 600 bytes go out as 576 and then 24 with the flag.
  while (offset <= size) {
    size_t n = std::min(chunk, size - offset);
    bool last = offset + n >= size;
    memcpy(input.data(), data + offset, n);
    core->EmptyThisBuffer(in_id, 0, static_cast<uint32_t>(n), sent, last ? kFlagEos : 0);
    ++sent;
    std::unique_lock<std::mutex> lock(mutex);
    while (inputs_back < sent && std::chrono::steady_clock::now() < deadline) {
      // refill() locks the same mutex, so it must be free here. The 5 ms wait below bounds the
      // delay if a notification arrives while nobody is waiting.
      lock.unlock();
      refill();
      lock.lock();
      cond.wait_for(lock, std::chrono::milliseconds(5));
    }
    if (inputs_back < sent) __builtin_trap();  // an input never came back
    offset += n;
    if (last) break;
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!eos && std::chrono::steady_clock::now() < deadline) {
      lock.unlock();
      refill();
      lock.lock();
      cond.wait_for(lock, std::chrono::milliseconds(5));
    }
  }
  core->Stop();
  for (uint32_t id : out_ids) core->FreeBuffer(kPortOutput, id);
  core->FreeBuffer(kPortInput, in_id);
  // The core is gone before the guards are read, so it can no longer write to the blocks.
  core.reset();
  for (auto& block : outputs) {
    for (size_t i = 0; i < kGuard; ++i) {
      // The payload starts at index 64, so the rear guard starts at 64 + 4194304.
      if (block[i] != kFill || block[kGuard + kOutSize + i] != kFill) __builtin_trap();
    }
  }
  return 0;
}
