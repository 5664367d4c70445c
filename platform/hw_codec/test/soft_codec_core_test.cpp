// The software codec core as a hardware component behaves: completions and
// events on its own thread, held buffers returned by flush, stop and output
// disable, codec configuration first, key frames where asked, test controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "soft_codec_core.h"

namespace {

using namespace MIVO::HwCodec;

struct Record {
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<CoreBufferHeader> empties, fills;
  std::vector<CoreEvent> events;
  std::vector<int32_t> error_codes;
  bool foreign_thread = true;  // every callback off the caller's thread
  std::thread::id caller = std::this_thread::get_id();

  CoreCallbacks Callbacks() {
    CoreCallbacks callbacks;
    callbacks.on_event = [this](CoreEvent event, uint32_t data1, uint32_t) {
      std::lock_guard<std::mutex> lock(mutex);
      foreign_thread = foreign_thread && std::this_thread::get_id() != caller;
      events.push_back(event);
      if (event == CoreEvent::kError) error_codes.push_back(static_cast<int32_t>(data1));
      cond.notify_all();
    };
    callbacks.on_empty_done = [this](const CoreBufferHeader& header) {
      std::lock_guard<std::mutex> lock(mutex);
      foreign_thread = foreign_thread && std::this_thread::get_id() != caller;
      empties.push_back(header);
      cond.notify_all();
    };
    callbacks.on_fill_done = [this](const CoreBufferHeader& header) {
      std::lock_guard<std::mutex> lock(mutex);
      foreign_thread = foreign_thread && std::this_thread::get_id() != caller;
      fills.push_back(header);
      cond.notify_all();
    };
    return callbacks;
  }

  template <typename Pred>
  bool Wait(Pred pred, int ms = 5000) {
    std::unique_lock<std::mutex> lock(mutex);
    return cond.wait_for(lock, std::chrono::milliseconds(ms), pred);
  }
};

constexpr int kW = 64;
constexpr int kH = 48;

std::unique_ptr<SoftCodecCore> MakeEncoder(Record& record, CodecRole role) {
  auto core = SoftCodecCore::Create(role, record.Callbacks());
  if (core == nullptr) return nullptr;
  CorePortDefinition def;
  core->GetPortDefinition(kPortInput, &def);
  def.width = kW;
  def.height = kH;
  def.stride = kW;
  def.slice_height = kH;
  def.format = kPixelNv21;
  core->SetPortDefinition(kPortInput, def);
  EncoderConfig config;
  config.bitrate = 200000;
  config.rc_mode = kRateCbr;
  config.i_frame_interval_ms = 100000;
  core->SetEncoderConfig(config);
  return core;
}

// An encoder gives its configuration first (flagged), then one coded unit
// per picture, key frames on the first picture and where requested.
TEST(SoftCodecCoreTest, EncoderConfigFirstAndKeyFramesWhereAsked) {
  for (CodecRole role : {CodecRole::kAvcEncoder, CodecRole::kHevcEncoder, CodecRole::kMpeg4Encoder}) {
    if (!SoftCodecCore::IsRoleAvailable(role)) continue;
    Record record;
    auto core = MakeEncoder(record, role);
    ASSERT_NE(core, nullptr);
    ASSERT_EQ(core->Start(), kCoreOk);
    std::vector<uint8_t> picture(kW * kH * 3 / 2, 0x80);
    std::vector<std::vector<uint8_t>> outs(16, std::vector<uint8_t>(64 << 10));
    for (auto& out : outs) {
      uint32_t id = 0;
      ASSERT_EQ(core->UseBuffer(kPortOutput, out.data(), static_cast<uint32_t>(out.size()), 0, false, &id), kCoreOk);
      ASSERT_EQ(core->FillThisBuffer(id), kCoreOk);
    }
    uint32_t in = 0;
    ASSERT_EQ(core->UseBuffer(kPortInput, picture.data(), static_cast<uint32_t>(picture.size()), 0, false, &in), kCoreOk);
    const int frames = 6;
    for (int i = 0; i < frames; ++i) {
      if (i == 4) ASSERT_EQ(core->RequestKeyFrame(), kCoreOk);
      picture[i] = static_cast<uint8_t>(i * 40);  // a little motion
      ASSERT_EQ(core->EmptyThisBuffer(in, 0, static_cast<uint32_t>(picture.size()), i * 1000, 0), kCoreOk);
      ASSERT_TRUE(record.Wait([&] { return record.empties.size() == static_cast<size_t>(i + 1); }));
    }
    ASSERT_EQ(core->EmptyThisBuffer(in, 0, 0, -1, kFlagEos), kCoreOk);
    ASSERT_TRUE(record.Wait([&] {
      for (CoreEvent e : record.events) if (e == CoreEvent::kEos) return true;
      return false;
    }));
    std::lock_guard<std::mutex> lock(record.mutex);
    ASSERT_GE(record.fills.size(), static_cast<size_t>(frames + 1));
    size_t first = 0;
    if (role != CodecRole::kMpeg4Encoder || (record.fills[0].flags & kFlagCodecConfig) != 0) {
      EXPECT_NE(record.fills[0].flags & kFlagCodecConfig, 0u) << static_cast<int>(role);
      first = 1;
    }
    std::vector<int> keys;
    std::vector<int64_t> times;
    for (size_t i = first; i < first + frames; ++i) {
      if (record.fills[i].flags & kFlagSyncFrame) keys.push_back(static_cast<int>(i - first));
      times.push_back(record.fills[i].pts);
    }
    EXPECT_EQ(keys, (std::vector<int>{0, 4})) << static_cast<int>(role);
    EXPECT_EQ(times, (std::vector<int64_t>{0, 1000, 2000, 3000, 4000, 5000}));
    EXPECT_NE(record.fills.back().flags & kFlagEos, 0u);
    EXPECT_TRUE(record.foreign_thread);
  }
}

// Flush and stop hand every held buffer back; a freed output is never
// written; forced results and raised errors reach the caller.
TEST(SoftCodecCoreTest, HeldBuffersComeBackAndControlsWork) {
  Record record;
  auto core = SoftCodecCore::Create(CodecRole::kAvcDecoder, record.Callbacks());
  ASSERT_NE(core, nullptr);
  ASSERT_EQ(core->Start(), kCoreOk);
  std::vector<std::vector<uint8_t>> outs(3, std::vector<uint8_t>(1 << 16));
  std::vector<uint32_t> ids;
  for (auto& out : outs) {
    uint32_t id = 0;
    ASSERT_EQ(core->UseBuffer(kPortOutput, out.data(), static_cast<uint32_t>(out.size()), 7, false, &id), kCoreOk);
    ASSERT_EQ(core->FillThisBuffer(id), kCoreOk);
    ids.push_back(id);
  }
  EXPECT_EQ(core->FillThisBuffer(ids[0]), kCoreBadParameter);  // already held
  ASSERT_EQ(core->Flush(kPortOutput), kCoreOk);
  ASSERT_TRUE(record.Wait([&] { return record.fills.size() == 3; }));
  {
    std::lock_guard<std::mutex> lock(record.mutex);
    for (const auto& fill : record.fills) {
      EXPECT_EQ(fill.length, 0u);
      EXPECT_EQ(fill.cookie, 7u);
    }
    EXPECT_EQ(record.events.back(), CoreEvent::kFlushDone);
  }
  ASSERT_EQ(core->FillThisBuffer(ids[1]), kCoreOk);
  ASSERT_EQ(core->FillThisBuffer(ids[2]), kCoreOk);
  EXPECT_EQ(core->FreeBuffer(kPortOutput, ids[2]), kCoreOk);  // taken back unfilled
  ASSERT_EQ(core->Stop(), kCoreOk);                              // returns before it answers
  {
    std::lock_guard<std::mutex> lock(record.mutex);
    EXPECT_EQ(record.fills.size(), 4u);
    EXPECT_EQ(record.fills.back().id, ids[1]);
  }
  EXPECT_EQ(core->FillThisBuffer(ids[1]), kCoreBadState);  // stopped

  core->ForceResult("Start", kCoreCodecError, 1);
  EXPECT_EQ(core->Start(), kCoreCodecError);
  EXPECT_EQ(core->Start(), kCoreOk);
  core->RaiseError(-42);
  ASSERT_TRUE(record.Wait([&] { return !record.error_codes.empty(); }));
  EXPECT_EQ(record.error_codes[0], -42);
  EXPECT_TRUE(record.foreign_thread);
}

// Surface buffers bring their own layout: an encoder reads a dynamic
// input's picture at the frame's stride and rows, a decoder writes into an
// output at the buffer's; padding is neither read nor written.
TEST(SoftCodecCoreTest, BuffersWithTheirOwnLayout) {
  if (!SoftCodecCore::IsRoleAvailable(CodecRole::kAvcEncoder)) GTEST_SKIP() << "no libx264";
  constexpr int kStride = 96;
  constexpr int kRows = 64;
  const CorePictureLayout layout{kStride, kRows, kPixelNv12};
  // A flat picture (luma 200, chroma 128) with zero padding around it.
  std::vector<uint8_t> frame(kStride * kRows * 3 / 2, 0);
  for (int row = 0; row < kH; ++row) std::fill_n(frame.begin() + row * kStride, kW, 200);
  for (int row = 0; row < kH / 2; ++row) std::fill_n(frame.begin() + (kRows + row) * kStride, kW, 128);

  Record enc;
  auto encoder = MakeEncoder(enc, CodecRole::kAvcEncoder);
  ASSERT_NE(encoder, nullptr);
  uint32_t in = 0;
  ASSERT_EQ(encoder->UseDynamicBuffer(kPortInput, 0, &in), kCoreOk);
  EXPECT_EQ(encoder->UseDynamicBuffer(kPortOutput, 0, &in), kCoreBadParameter);
  std::vector<std::vector<uint8_t>> coded(4, std::vector<uint8_t>(64 << 10));
  ASSERT_EQ(encoder->Start(), kCoreOk);
  for (auto& out : coded) {
    uint32_t id = 0;
    ASSERT_EQ(encoder->UseBuffer(kPortOutput, out.data(), static_cast<uint32_t>(out.size()), 0, false, &id), kCoreOk);
    ASSERT_EQ(encoder->FillThisBuffer(id), kCoreOk);
  }
  EXPECT_EQ(encoder->EmptyThisBuffer(in, 0, 16, 0, 0), kCoreBadParameter);  // no memory of its own
  ASSERT_EQ(encoder->EmptyThisDynamicBuffer(in, frame.data(), static_cast<uint32_t>(frame.size()), layout, 0, 0),
            kCoreOk);
  ASSERT_TRUE(enc.Wait([&] { return enc.empties.size() == 1; }));
  ASSERT_EQ(encoder->EmptyThisDynamicBuffer(in, nullptr, 0, CorePictureLayout{}, -1, kFlagEos), kCoreOk);
  ASSERT_TRUE(enc.Wait([&] {
    for (CoreEvent e : enc.events) if (e == CoreEvent::kEos) return true;
    return false;
  }));
  std::vector<uint8_t> stream;
  {
    std::lock_guard<std::mutex> lock(enc.mutex);
    for (const auto& fill : enc.fills) {
      for (size_t n = 0; n < coded.size(); ++n) {
        if (fill.data == coded[n].data()) stream.insert(stream.end(), fill.data, fill.data + fill.length);
      }
    }
  }
  ASSERT_FALSE(stream.empty());

  Record dec;
  auto decoder = SoftCodecCore::Create(CodecRole::kAvcDecoder, dec.Callbacks());
  ASSERT_NE(decoder, nullptr);
  std::vector<uint8_t> picture(frame.size(), 0);
  uint32_t out = 0;
  ASSERT_EQ(decoder->UseBuffer(kPortOutput, picture.data(), static_cast<uint32_t>(picture.size()), 0, true, &out),
            kCoreOk);
  ASSERT_EQ(decoder->SetBufferLayout(kPortOutput, out, layout), kCoreOk);
  uint32_t bits = 0;
  ASSERT_EQ(decoder->UseBuffer(kPortInput, stream.data(), static_cast<uint32_t>(stream.size()), 0, false, &bits),
            kCoreOk);
  ASSERT_EQ(decoder->Start(), kCoreOk);
  ASSERT_EQ(decoder->EmptyThisBuffer(bits, 0, static_cast<uint32_t>(stream.size()), 0, kFlagEos), kCoreOk);
  // The first picture announces its size; the output is enabled again.
  ASSERT_TRUE(dec.Wait([&] {
    for (CoreEvent e : dec.events) if (e == CoreEvent::kPortSettingsChanged) return true;
    return false;
  }));
  ASSERT_EQ(decoder->SetPortEnabled(kPortOutput, true), kCoreOk);
  ASSERT_EQ(decoder->FillThisBuffer(out), kCoreOk);
  ASSERT_TRUE(dec.Wait([&] { return !dec.fills.empty() && dec.fills.back().length > 0; }));
  for (int row = 0; row < kH; ++row) {
    for (int col = 0; col < kStride; ++col) {
      int expected = col < kW ? 200 : 0;
      ASSERT_NEAR(picture[row * kStride + col], expected, 3) << row << "," << col;
    }
  }
  for (int row = 0; row < kH / 2; ++row) {
    ASSERT_NEAR(picture[(kRows + row) * kStride], 128, 3) << row;
  }
}

// Bad registrations and ranges are refused.
TEST(SoftCodecCoreTest, RefusesBadArguments) {
  Record record;
  auto core = SoftCodecCore::Create(CodecRole::kHevcDecoder, record.Callbacks());
  ASSERT_NE(core, nullptr);
  uint8_t block[16];
  uint32_t id = 0;
  EXPECT_EQ(core->UseBuffer(kPortInput, nullptr, 16, 0, false, &id), kCoreBadParameter);
  EXPECT_EQ(core->UseBuffer(kPortInput, block, 0, 0, false, &id), kCoreBadParameter);
  ASSERT_EQ(core->UseBuffer(kPortInput, block, sizeof(block), 0, false, &id), kCoreOk);
  EXPECT_EQ(core->EmptyThisBuffer(id, 0, 4, 0, 0), kCoreBadState);  // not started
  ASSERT_EQ(core->Start(), kCoreOk);
  EXPECT_EQ(core->EmptyThisBuffer(id, 8, 9, 0, 0), kCoreBadParameter);  // past the block
  EXPECT_EQ(core->EmptyThisBuffer(id + 100, 0, 1, 0, 0), kCoreBadParameter);
  CorePortDefinition def;
  def.width = 100000;
  EXPECT_EQ(core->SetPortDefinition(kPortInput, def), kCoreBadParameter);
  EXPECT_EQ(core->SetEncoderConfig(EncoderConfig()), kCoreBadState);
}

}  // namespace
