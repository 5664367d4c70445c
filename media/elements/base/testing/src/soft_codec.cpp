/*
 * Drives a software codec core through the IGstCodec calls. Inputs are copied into staging blocks
 * registered with the core; output buffers are registered in place, lent to the core and come back
 * filled through OnFillDone. The core's callbacks queue outcomes (pictures, format changes,
 * errors, end of stream) that PullOutputBuffer takes in order. mutex_ guards this state and the
 * callbacks take it too, so Start, Stop and Flush call the core with it released. Output buffers
 * that arrive before Start wait in spare_.
 */
#include "soft_codec.h"

#include <algorithm>
#include <cstring>

#include "gst_buffer_type_meta.h"
#include "gst_producer_surface_pool.h"
#include "gst_vdec_base.h"
#include "gst_venc_base.h"

namespace MIVO {
namespace Media {
namespace testing {

using HwCodec::CodecRole;
using HwCodec::CoreBufferHeader;
using HwCodec::CoreEvent;
using HwCodec::CorePortDefinition;

namespace {
constexpr uint32_t kMetaSyncFrame = 2;
constexpr uint64_t kSurfaceUsage = 0x3;  // CPU read and write
constexpr int64_t kNoPts = INT64_MIN;

// An invalid GStreamer time, all bits set, maps to kNoPts and back. On the way back any other
// negative value also becomes GST_CLOCK_TIME_NONE, since it has no unsigned meaning.
int64_t ToCore(GstClockTime pts) { return GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<int64_t>(pts) : kNoPts; }
GstClockTime FromCore(int64_t pts) { return pts == kNoPts || pts < 0 ? GST_CLOCK_TIME_NONE : static_cast<GstClockTime>(pts); }

// Folds every core failure into GST_CODEC_ERROR. Where a bad state must read as a flush instead,
// PushInputBuffer and GiveOutput test the core's code themselves.
int32_t Result(int32_t core) { return core == HwCodec::kCoreOk ? GST_CODEC_OK : GST_CODEC_ERROR; }

bool IsDecoderRole(CodecRole role) { return role == CodecRole::kAvcDecoder || role == CodecRole::kHevcDecoder; }

HwCodec::CorePixelFormat ToCoreFormat(int format) {
  return format == GST_VIDEO_FORMAT_NV21 ? HwCodec::kPixelNv21 : HwCodec::kPixelNv12;
}
}  // namespace

std::shared_ptr<SoftCodec> SoftCodec::Create(CodecRole role, int threads) {
  if (!HwCodec::SoftCodecCore::IsRoleAvailable(role)) return nullptr;
  auto codec = std::make_shared<SoftCodec>(role);
  if (codec->core_ == nullptr) return nullptr;
  codec->core_->SetThreadCount(threads);
  return codec;
}

SoftCodec::SoftCodec(CodecRole role) : role_(role), decoder_(IsDecoderRole(role)) {
  // The callbacks capture `this`, so the core must be gone before the members they use; the
  // destructor resets core_ explicitly before it empties the queues.
  HwCodec::CoreCallbacks callbacks;
  callbacks.on_event = [this](CoreEvent event, uint32_t data1, uint32_t) { OnEvent(event, data1); };
  callbacks.on_empty_done = [this](const CoreBufferHeader& header) { OnEmptyDone(header); };
  callbacks.on_fill_done = [this](const CoreBufferHeader& header) { OnFillDone(header); };
  // Created in the body, when mutex_, cond_ and the queues already exist, so a callback finds them
  // ready.
  core_ = HwCodec::SoftCodecCore::Create(role, std::move(callbacks));
}

SoftCodec::~SoftCodec() {
  // The pool's callback is removed first, as OnSurfaceBuffer would otherwise be called with a dead
  // `this`.
  if (surface_pool_ != nullptr) {
    gst_producer_surface_pool_set_callback(surface_pool_, nullptr, nullptr, nullptr);
    gst_object_unref(surface_pool_);
  }
  if (core_ != nullptr) core_->Stop();
  core_.reset();  // no callback after this
  DropOutcomes();
  DropOutputs();
  for (GstBuffer* buffer : spare_) gst_buffer_unref(buffer);
}

int32_t SoftCodec::Init() { return core_ != nullptr ? GST_CODEC_OK : GST_CODEC_ERROR; }

// ---- parameters ----

void SoftCodec::GetDecoder(GstCodecParamKey key, GstElement* element) {
  GstVdecBase* self = GST_VDEC_BASE(element);
  CorePortDefinition def;
  switch (key) {
    case GST_VIDEO_INPUT_COMMON:
      core_->GetPortDefinition(HwCodec::kPortInput, &def);
      self->input.frame_rate = def.frame_rate_q16;
      self->input.width = def.width;
      self->input.height = def.height;
      self->input.min_buffer_cnt = def.min_count;
      self->input.buffer_cnt = def.count;
      self->input.buffer_size = def.buffer_size;
      break;
    case GST_VIDEO_OUTPUT_COMMON:
      core_->GetPortDefinition(HwCodec::kPortOutput, &def);
      self->output.frame_rate = def.frame_rate_q16;
      self->output.width = def.width;
      self->output.height = def.height;
      self->output.min_buffer_cnt = def.min_count;
      self->output.buffer_cnt = def.count;
      self->output.buffer_size = def.buffer_size;
      self->stride = def.stride;
      self->stride_height = def.slice_height;
      self->rect = {def.crop.left, def.crop.top, def.crop.width, def.crop.height};
      break;
    case GST_VIDEO_FORMAT:
      core_->GetPortDefinition(HwCodec::kPortOutput, &def);
      for (HwCodec::CorePixelFormat format : def.formats) {
        // Appended in the core's order; whatever the list already holds stays. A format other than
        // NV21 is offered as NV12.
        self->formats.push_back(format == HwCodec::kPixelNv21 ? GST_VIDEO_FORMAT_NV21 : GST_VIDEO_FORMAT_NV12);
      }
      break;
    case GST_BUFFER_USAGE:
      self->usage = surface_ ? kSurfaceUsage : 0;
      break;
    default:
      break;
  }
}

int32_t SoftCodec::SetDecoder(GstCodecParamKey key, GstElement* element) {
  GstVdecBase* self = GST_VDEC_BASE(element);
  CorePortDefinition def;
  switch (key) {
    case GST_VIDEO_INPUT_COMMON: {
      // An element and a core of different codecs are refused: with the AVC decoder role only
      // GST_AVC passes, with the HEVC role any other format does.
      if ((self->compress_format == GST_AVC) != (role_ == CodecRole::kAvcDecoder)) return GST_CODEC_ERROR;
      core_->GetPortDefinition(HwCodec::kPortInput, &def);
      def.width = self->width;
      def.height = self->height;
      // Frames per second become 16.16 fixed point: 29.97 gives 1964113 after the fraction is cut,
      // and a negative rate counts as 0.
      def.frame_rate_q16 = static_cast<uint32_t>(std::max(self->frame_rate, 0.0f) * 65536.0f);
      def.count = self->input.buffer_cnt;
      int32_t ret = Result(core_->SetPortDefinition(HwCodec::kPortInput, def));
      std::lock_guard<std::mutex> lock(mutex_);
      // Read back, so the staging blocks follow the count and size the core reports, not those
      // asked for.
      CorePortDefinition set;
      core_->GetPortDefinition(HwCodec::kPortInput, &set);
      staging_count_ = set.count;
      staging_size_ = set.buffer_size;
      return ret;
    }
    case GST_VIDEO_OUTPUT_COMMON:
      // The picture size comes from the stream; the count from the element.
      core_->GetPortDefinition(HwCodec::kPortOutput, &def);
      def.count = self->output.buffer_cnt;
      return Result(core_->SetPortDefinition(HwCodec::kPortOutput, def));
    case GST_VIDEO_FORMAT:
      core_->GetPortDefinition(HwCodec::kPortOutput, &def);
      def.format = ToCoreFormat(self->format);
      return Result(core_->SetPortDefinition(HwCodec::kPortOutput, def));
    case GST_VIDEO_SURFACE_INIT: {
      std::lock_guard<std::mutex> lock(mutex_);
      // From here on GiveOutput registers output buffers as surface buffers, and GST_BUFFER_USAGE
      // reports the surface usage, so this has to come before buffers are given.
      surface_ = true;
      self->usage = kSurfaceUsage;
      return GST_CODEC_OK;
    }
    case GST_DYNAMIC_FRAME_RATE:
      return Result(core_->SetFrameRate(static_cast<uint32_t>(std::max(self->seek_frame_rate, 0.0f) * 65536.0f)));
    case GST_METADATA_MODE:
      return GST_CODEC_OK;
    default:
      return GST_CODEC_ERROR;
  }
}

void SoftCodec::GetEncoder(GstCodecParamKey key, GstElement* element) {
  GstVencBase* self = GST_VENC_BASE(element);
  CorePortDefinition def;
  // An encoder's raw pictures are on the input port, so the formats come from there.
  if (key == GST_VIDEO_FORMAT) {
    core_->GetPortDefinition(HwCodec::kPortInput, &def);
    for (HwCodec::CorePixelFormat format : def.formats) {
      self->formats.push_back(format == HwCodec::kPixelNv21 ? GST_VIDEO_FORMAT_NV21 : GST_VIDEO_FORMAT_NV12);
    }
    return;
  }
  // Other keys leave the element untouched, and GetParameter still answers GST_CODEC_OK.
  if (key != GST_VIDEO_INPUT_COMMON && key != GST_VIDEO_OUTPUT_COMMON) return;
  bool input = key == GST_VIDEO_INPUT_COMMON;
  core_->GetPortDefinition(input ? HwCodec::kPortInput : HwCodec::kPortOutput, &def);
  GstVencBasePort* port = input ? &self->input : &self->output;
  port->frame_rate = def.frame_rate_q16 >> 16;
  port->width = static_cast<guint32>(def.width);
  port->height = static_cast<guint32>(def.height);
  port->min_buffer_cnt = def.min_count;
  port->buffer_cnt = def.count;
  port->buffer_size = def.buffer_size;
}

int32_t SoftCodec::SetEncoder(GstCodecParamKey key, GstElement* element) {
  GstVencBase* self = GST_VENC_BASE(element);
  CorePortDefinition def;
  switch (key) {
    case GST_VIDEO_INPUT_COMMON:
    case GST_VIDEO_OUTPUT_COMMON: {
      bool input = key == GST_VIDEO_INPUT_COMMON;
      HwCodec::CorePort port = input ? HwCodec::kPortInput : HwCodec::kPortOutput;
      core_->GetPortDefinition(port, &def);
      def.width = self->width;
      def.height = self->height;
      def.frame_rate_q16 = static_cast<uint32_t>(std::max(self->frame_rate, 0)) << 16;
      def.count = input ? self->input.buffer_cnt : self->output.buffer_cnt;
      // Only raw input has a line layout; coded output leaves both values as the core had them.
      if (input) {
        def.stride = self->stride;
        def.slice_height = self->nslice_height;
      }
      int32_t ret = Result(core_->SetPortDefinition(port, def));
      if (input) {
        std::lock_guard<std::mutex> lock(mutex_);
        // At least two blocks of at least one byte, whatever the element asks; FreeStaging
        // registers blocks up to this count.
        staging_count_ = std::max<uint32_t>(self->input.buffer_cnt, 2);
        staging_size_ = std::max<uint32_t>(self->input.buffer_size, 1);
      }
      return ret;
    }
    case GST_VIDEO_FORMAT:
      core_->GetPortDefinition(HwCodec::kPortInput, &def);
      def.format = ToCoreFormat(self->format);
      return Result(core_->SetPortDefinition(HwCodec::kPortInput, def));
    case GST_VIDEO_SURFACE_INIT:
      surface_ = true;
      return GST_CODEC_OK;
    case GST_DYNAMIC_BITRATE:
      return Result(core_->SetBitrate(self->bitrate, self->bitrate_mode));
    case GST_REQUEST_I_FRAME:
      return Result(core_->RequestKeyFrame());
    // Accepted without any effect, as is GST_DYNAMIC_FRAME_RATE below: the frame rate stays as set
    // with the ports.
    case GST_VENDOR:
      return GST_CODEC_OK;
    case GST_VIDEO_ENCODER_CONFIG: {
      HwCodec::EncoderConfig config;
      config.bitrate = self->bitrate;
      config.rc_mode = self->bitrate_mode;
      config.quality = self->codec_quality;
      config.i_frame_interval_ms = self->i_frame_interval_new;
      config.profile = self->codec_profile;
      config.level = self->codec_level;
      return Result(core_->SetEncoderConfig(config));
    }
    case GST_DYNAMIC_FRAME_RATE:
      return GST_CODEC_OK;
    default:
      return GST_CODEC_ERROR;
  }
}

int32_t SoftCodec::SetParameter(GstCodecParamKey key, GstElement* element) {
  if (core_ == nullptr || element == nullptr) return GST_CODEC_ERROR;
  return decoder_ ? SetDecoder(key, element) : SetEncoder(key, element);
}

int32_t SoftCodec::GetParameter(GstCodecParamKey key, GstElement* element) {
  if (core_ == nullptr || element == nullptr) return GST_CODEC_ERROR;
  if (decoder_) {
    GetDecoder(key, element);
  } else {
    GetEncoder(key, element);
  }
  return GST_CODEC_OK;
}

// ---- state ----

int32_t SoftCodec::Start() {
  if (core_ == nullptr) return GST_CODEC_ERROR;
  // The core starts before mutex_ is taken, since its callbacks lock the same mutex.
  int32_t ret = Result(core_->Start());
  if (ret != GST_CODEC_OK) return ret;
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = true;
  flush_pending_ = false;
  std::vector<GstBuffer*> spare;
  spare.swap(spare_);
  for (GstBuffer* buffer : spare) {
    (void)GiveOutput(buffer);
    // GiveOutput has taken its own reference when the core accepted the buffer, so the one held by
    // spare_ ends here either way.
    gst_buffer_unref(buffer);
  }
  return GST_CODEC_OK;
}

int32_t SoftCodec::Stop() {
  if (core_ == nullptr) return GST_CODEC_ERROR;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the core stops, so waiting pushes and pulls leave with GST_CODEC_FLUSH and
    // PushOutputBuffer gives the core nothing new.
    running_ = false;
    cond_.notify_all();
  }
  // mutex_ is free here because OnFillDone and OnEmptyDone need it to take the buffers back.
  int32_t ret = Result(core_->Stop());  // returns every held buffer first
  std::lock_guard<std::mutex> lock(mutex_);
  DropOutcomes();
  // Forgets the old parameter sets, so key frames after a restart do not carry stale ones.
  codec_config_.clear();
  return ret;
}

int32_t SoftCodec::Flush(GstCodecDirect direct) {
  if (core_ == nullptr) return GST_CODEC_ERROR;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    flush_pending_ = true;  // a waiting pull answers GST_CODEC_FLUSH once
    // The counter ends pushes that are waiting now; flush_pending_ is for the pull side, which
    // consumes it. One flag could not serve both, as whichever side ran first would clear it.
    ++flush_generation_;
    DropOutcomes();
    cond_.notify_all();
  }
  int32_t ret = GST_CODEC_OK;
  // Output is flushed for every direction, input only for GST_CODEC_ALL; a failed input flush
  // skips the output.
  if (direct == GST_CODEC_ALL) ret = Result(core_->Flush(HwCodec::kPortInput));
  if (ret == GST_CODEC_OK) ret = Result(core_->Flush(HwCodec::kPortOutput));
  return ret;
}

int32_t SoftCodec::ActiveBufferMgr(GstCodecDirect direct, bool active) {
  // Only the output port can be switched; even GST_CODEC_ALL is refused.
  if (core_ == nullptr || direct != GST_CODEC_OUTPUT) return GST_CODEC_ERROR;
  return Result(core_->SetPortEnabled(HwCodec::kPortOutput, active));
}

void SoftCodec::Deinit() {
  if (core_ != nullptr) core_->Stop();
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  DropOutcomes();
  cond_.notify_all();
}

void SoftCodec::OnCodecDied() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Queued like any other outcome, so a pull on a running codec reports it after the pictures
  // already waiting.
  outcomes_.push_back({GST_CODEC_ERROR, nullptr});
  cond_.notify_all();
}

bool SoftCodec::IsFormatChanged() {
  std::lock_guard<std::mutex> lock(mutex_);
  bool changed = format_changed_;
  // Reading clears the flag, so a change is reported to one caller only.
  format_changed_ = false;
  return changed;
}

// ---- input ----

int32_t SoftCodec::UseInputBuffers(std::vector<GstBuffer*> buffers) {
  // The core reads from blocks of our own; the element's buffers are copied
  // in, so one count is all that matters here.
  std::lock_guard<std::mutex> lock(mutex_);
  // Only ever raises the count: 4 blocks stay 4 for 2 buffers and become 6 for 6.
  if (!buffers.empty()) staging_count_ = std::max<uint32_t>(staging_count_, static_cast<uint32_t>(buffers.size()));
  return GST_CODEC_OK;
}

// Called with mutex_ held. Returns a registered block of at least `size` bytes but does not mark
// it taken, which the caller does under the same lock. Blocks are registered one at a time as
// needed, up to staging_count_; null means no block can be had now.
SoftCodec::Staging* SoftCodec::FreeStaging(size_t size) {
  for (Staging& block : staging_) {
    if (!block.free) continue;
    if (block.bytes.size() < size) {
      // Growing can move the bytes to another address, so the old registration is given back first
      // and a new id taken: a 1000-byte block asked for 1500 is registered again at 1500.
      core_->FreeBuffer(HwCodec::kPortInput, block.id);
      block.bytes.resize(size);
      if (core_->UseBuffer(HwCodec::kPortInput, block.bytes.data(), static_cast<uint32_t>(block.bytes.size()), 0,
                           false, &block.id) != HwCodec::kCoreOk) {
        return nullptr;
      }
    }
    return &block;
  }
  if (staging_.size() < staging_count_) {
    staging_.emplace_back();
    Staging& block = staging_.back();
    block.bytes.resize(std::max<size_t>(size, std::max<uint32_t>(staging_size_, 1)));
    if (core_->UseBuffer(HwCodec::kPortInput, block.bytes.data(), static_cast<uint32_t>(block.bytes.size()), 0, false,
                         &block.id) != HwCodec::kCoreOk) {
      staging_.pop_back();
      return nullptr;
    }
    return &block;
  }
  return nullptr;
}

int32_t SoftCodec::PushInputBuffer(GstBuffer* buffer) {
  if (core_ == nullptr) return GST_CODEC_ERROR;
  GstMapInfo info = GST_MAP_INFO_INIT;
  if (buffer != nullptr && !gst_buffer_map(buffer, &info, GST_MAP_READ)) return GST_CODEC_ERROR;
  size_t size = buffer != nullptr ? info.size : 0;
  std::unique_lock<std::mutex> lock(mutex_);
  // A block's bytes keep their address when staging_ grows (vectors move
  // their storage); they are only resized while free.
  // A flush while this push waits ends it; one before it does not (the
  // pull side consumes that one).
  uint64_t generation = flush_generation_;
  Staging* block = nullptr;
  // Size 1 at least, so an end-of-stream push, which has no bytes, still gets a block to carry its
  // flag to the core.
  while (running_ && generation == flush_generation_ &&
         (block = FreeStaging(std::max<size_t>(size, 1))) == nullptr) {
    // Woken by OnEmptyDone when a block is free, or by a stop or flush that ends the wait.
    cond_.wait(lock);
  }
  if (block == nullptr) {
    if (buffer != nullptr) gst_buffer_unmap(buffer, &info);
    GST_INFO("input refused: %s", running_ ? "flushed while waiting" : "codec not started");
    return GST_CODEC_FLUSH;
  }
  if (size > 0) memcpy(block->bytes.data(), info.data, size);
  if (buffer != nullptr) gst_buffer_unmap(buffer, &info);
  // Marked busy while mutex_ is still held, so no other push picks the block; a refusal below
  // frees it again.
  block->free = false;
  int64_t pts = buffer != nullptr ? ToCore(GST_BUFFER_PTS(buffer)) : kNoPts;
  uint32_t flags = buffer == nullptr ? static_cast<uint32_t>(HwCodec::kFlagEos) : 0u;
  int32_t ret = core_->EmptyThisBuffer(block->id, 0, static_cast<uint32_t>(size), pts, flags);
  if (ret != HwCodec::kCoreOk) {
    GST_INFO("input refused by the core: %d", ret);
    block->free = true;
    // A core that is not in a state to take input is reported as a flush, not as an error.
    return ret == HwCodec::kCoreBadState ? GST_CODEC_FLUSH : GST_CODEC_ERROR;
  }
  return GST_CODEC_OK;
}

int32_t SoftCodec::FreeInputBuffers() {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t ret = GST_CODEC_OK;
  for (Staging& block : staging_) {
    if (core_->FreeBuffer(HwCodec::kPortInput, block.id) != HwCodec::kCoreOk) ret = GST_CODEC_ERROR;
  }
  staging_.clear();
  return ret;
}

void SoftCodec::OnEmptyDone(const CoreBufferHeader& header) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Staging& block : staging_) {
    if (block.id == header.id) block.free = true;
  }
  cond_.notify_all();
}

// ---- output ----

intptr_t SoftCodec::KeyOf(GstBuffer* buffer) {
  GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(buffer);
  // The key has to stay the same for the same memory across pushes, as it finds the registration
  // again and travels as the cookie to OnFillDone. Without metadata, or with a zero `buf`, the
  // first memory object's address serves.
  if (meta != nullptr && meta->buf != 0) return meta->buf;
  return reinterpret_cast<intptr_t>(gst_buffer_peek_memory(buffer, 0));
}

int32_t SoftCodec::GiveOutput(GstBuffer* buffer) {
  GstMapInfo info = GST_MAP_INFO_INIT;
  if (gst_buffer_n_memory(buffer) == 0 || !gst_buffer_map(buffer, &info, GST_MAP_WRITE)) return GST_CODEC_ERROR;
  uint8_t* data = info.data;
  uint32_t capacity = static_cast<uint32_t>(std::max(info.maxsize, info.size));
  gst_buffer_unmap(buffer, &info);
  intptr_t key = KeyOf(buffer);
  auto it = outputs_.find(key);
  // Same key but other memory: the old registration no longer fits, so it is released together
  // with any reference and made anew below.
  if (it != outputs_.end() && (it->second.data != data || it->second.capacity != capacity)) {
    core_->FreeBuffer(HwCodec::kPortOutput, it->second.id);
    if (it->second.buffer != nullptr) gst_buffer_unref(it->second.buffer);
    outputs_.erase(it);
    it = outputs_.end();
  }
  if (it == outputs_.end()) {
    Output output;
    output.data = data;
    output.capacity = capacity;
    if (core_->UseBuffer(HwCodec::kPortOutput, data, capacity, static_cast<uint64_t>(key), surface_, &output.id) !=
        HwCodec::kCoreOk) {
      return GST_CODEC_ERROR;
    }
    it = outputs_.emplace(key, output).first;
  }
  if (it->second.buffer != nullptr) return GST_CODEC_OK;  // the core has it already
  // This reference keeps the buffer alive while the core writes into it; OnFillDone takes it over,
  // and a refusal drops it.
  it->second.buffer = gst_buffer_ref(buffer);
  int32_t ret = core_->FillThisBuffer(it->second.id);
  if (ret != HwCodec::kCoreOk) {
    gst_buffer_unref(it->second.buffer);
    it->second.buffer = nullptr;
    return ret == HwCodec::kCoreBadState ? GST_CODEC_FLUSH : GST_CODEC_ERROR;
  }
  return GST_CODEC_OK;
}

int32_t SoftCodec::UseOutputBuffers(std::vector<GstBuffer*> buffers) {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t ret = GST_CODEC_OK;
  for (GstBuffer* buffer : buffers) {
    if (buffer == nullptr) continue;
    // Once one buffer fails, the rest go to spare_, which keeps them until the next Start or
    // FreeOutputBuffers. A GST_CODEC_FLUSH answer does not count as a failure.
    if (running_ && ret == GST_CODEC_OK) {
      int32_t given = GiveOutput(buffer);
      if (given == GST_CODEC_ERROR) ret = given;
    } else {
      spare_.push_back(gst_buffer_ref(buffer));
    }
    // The decoder hands its references over; the encoder keeps its own.
    if (decoder_) gst_buffer_unref(buffer);
  }
  return ret;
}

int32_t SoftCodec::PushOutputBuffer(GstBuffer* buffer) {
  if (buffer == nullptr) return GST_CODEC_ERROR;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) return GST_CODEC_FLUSH;
  return GiveOutput(buffer);
}

GstFlowReturn SoftCodec::OnSurfaceBuffer(GstBuffer* buffer, gpointer userdata) {
  auto* self = static_cast<SoftCodec*>(userdata);
  std::lock_guard<std::mutex> lock(self->mutex_);
  if (!self->running_) {
    // The reference that came with the call is kept as it is; when running, GiveOutput takes its
    // own and this one is dropped.
    self->spare_.push_back(buffer);  // given once the core starts
    return GST_FLOW_OK;
  }
  int32_t ret = self->GiveOutput(buffer);
  gst_buffer_unref(buffer);
  return ret == GST_CODEC_ERROR ? GST_FLOW_ERROR : GST_FLOW_OK;
}

void SoftCodec::SetOutputPool(GstBufferPool* pool) {
  // Only a producer-surface pool hands buffers over by callback; the
  // element's own shared-memory pool goes through PushOutputBuffer.
  if (pool == nullptr || pool == surface_pool_ ||
      !g_type_is_a(G_OBJECT_TYPE(pool), gst_producer_surface_pool_get_type())) {
    return;
  }
  if (surface_pool_ != nullptr) {
    gst_producer_surface_pool_set_callback(surface_pool_, nullptr, nullptr, nullptr);
    gst_object_unref(surface_pool_);
  }
  // Held by reference so that the callback can still be removed when the pool is replaced or this
  // object goes.
  surface_pool_ = GST_BUFFER_POOL(gst_object_ref(pool));
  gst_producer_surface_pool_set_callback(pool, OnSurfaceBuffer, this, nullptr);
}

void SoftCodec::OnFillDone(const CoreBufferHeader& header) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The cookie is the KeyOf value given at registration. A buffer already taken back has no
  // reference here and is ignored.
  auto it = outputs_.find(static_cast<intptr_t>(header.cookie));
  if (it == outputs_.end() || it->second.buffer == nullptr) return;
  // The reference moves out of outputs_, which marks the buffer as no longer with the core and
  // lets GiveOutput lend it again.
  GstBuffer* buffer = it->second.buffer;
  it->second.buffer = nullptr;
  if ((header.flags & HwCodec::kFlagEos) != 0) {  // the kEos event reports it
    gst_buffer_unref(buffer);
    return;
  }
  if (header.length == 0) {  // returned by a stop, flush or disable
    gst_buffer_unref(buffer);
    return;
  }
  if (!decoder_ && (header.flags & HwCodec::kFlagCodecConfig) != 0) {
    codec_config_.assign(header.data + header.offset, header.data + header.offset + header.length);
    // The buffer goes straight back, so the element's count of buffers
    // with the codec stays right.
    if (!running_ || GiveOutput(buffer) != GST_CODEC_OK) {
      auto again = outputs_.find(static_cast<intptr_t>(header.cookie));
      if (again != outputs_.end() && again->second.buffer != nullptr) {
        gst_buffer_unref(again->second.buffer);
        again->second.buffer = nullptr;
      }
    }
    gst_buffer_unref(buffer);
    return;
  }
  buffer = gst_buffer_make_writable(buffer);
  uint32_t length = header.length;
  bool sync = (header.flags & HwCodec::kFlagSyncFrame) != 0;
  // With 30 bytes of parameter sets, a 1000-byte key frame goes out as 1030 bytes if the capacity
  // allows; otherwise it goes out without them.
  if (!decoder_ && sync && !codec_config_.empty() && codec_config_.size() + length <= header.capacity) {
    // Byte-stream output: the parameter sets go in front of every key frame.
    memmove(header.data + codec_config_.size(), header.data + header.offset, length);
    memcpy(header.data, codec_config_.data(), codec_config_.size());
    length += static_cast<uint32_t>(codec_config_.size());
  }
  gst_buffer_set_size(buffer, static_cast<gssize>(length));
  GST_BUFFER_PTS(buffer) = FromCore(header.pts);
  GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(buffer);
  if (meta != nullptr) {
    meta->length = length;
    meta->bufferFlag = sync ? kMetaSyncFrame : 0;
  }
  if (sync) {
    GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  } else {
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  }
  outcomes_.push_back({GST_CODEC_OK, buffer});
  cond_.notify_all();
}

void SoftCodec::OnEvent(CoreEvent event, uint32_t data1) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (event) {
    case CoreEvent::kPortSettingsChanged:
      if (data1 == HwCodec::kPortOutput) {
        format_changed_ = true;
        // Queued behind finished pictures, so the element pulls those of the old format before it
        // hears of the change.
        outcomes_.push_back({GST_CODEC_FORMAT_CHANGE, nullptr});
      }
      break;
    case CoreEvent::kError:
      outcomes_.push_back({GST_CODEC_ERROR, nullptr});
      break;
    case CoreEvent::kEos:
      outcomes_.push_back({GST_CODEC_EOS, nullptr});
      break;
    default:
      break;
  }
  cond_.notify_all();
}

int32_t SoftCodec::PullOutputBuffer(GstBuffer** buffer) {
  if (buffer == nullptr) return GST_CODEC_ERROR;
  *buffer = nullptr;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    // Checked before the outcomes, so a flush is reported ahead of anything queued after it. Being
    // consumed here, it is told to one pull only.
    if (flush_pending_) {
      flush_pending_ = false;
      return GST_CODEC_FLUSH;
    }
    if (!running_) return GST_CODEC_FLUSH;
    if (!outcomes_.empty()) {
      Outcome outcome = outcomes_.front();
      outcomes_.pop_front();
      *buffer = outcome.buffer;
      return outcome.result;
    }
    cond_.wait(lock);
  }
}

// The callers hold mutex_, except the destructor, where no callback can run any more.
void SoftCodec::DropOutcomes() {
  for (Outcome& outcome : outcomes_) {
    if (outcome.buffer != nullptr) gst_buffer_unref(outcome.buffer);
  }
  outcomes_.clear();
}

void SoftCodec::DropOutputs() {
  for (auto& entry : outputs_) {
    // The registration goes before the reference, so the core has given up the address by the time
    // the memory may be freed.
    if (core_ != nullptr) core_->FreeBuffer(HwCodec::kPortOutput, entry.second.id);
    if (entry.second.buffer != nullptr) gst_buffer_unref(entry.second.buffer);
  }
  outputs_.clear();
}

int32_t SoftCodec::FreeOutputBuffers() {
  std::lock_guard<std::mutex> lock(mutex_);
  DropOutputs();
  for (GstBuffer* buffer : spare_) gst_buffer_unref(buffer);
  spare_.clear();
  return GST_CODEC_OK;
}

}  // namespace testing
}  // namespace Media
}  // namespace MIVO
