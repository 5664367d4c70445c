/*
 * Runs a libavcodec decoder or encoder behind two ports of client-owned buffers. Clients register
 * buffers, start the core and queue input and output buffers by id; a core thread turns inputs
 * into pictures or coded units and hands the buffers back through callbacks. For decoders a second
 * thread copies finished pictures, so decoding can go on meanwhile. One mutex guards the shared
 * queues and is dropped around slow codec work and around callbacks, so state can change across
 * those calls. Start must come before queueing, and after a size change output stays held until
 * the output port is enabled again.
 */
#include "soft_codec_core.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace MIVO {
namespace HwCodec {

namespace {

constexpr uint32_t kDecoderInCount = 8;
// 2 MiB. Derive leaves a decoder's input port alone, so this size holds whatever picture size the
// client sets.
constexpr uint32_t kDecoderInSize = 2u << 20;
constexpr uint32_t kDecoderOutMin = 4;
constexpr uint32_t kDecoderOutCount = 8;
constexpr uint32_t kEncoderInCount = 4;
constexpr uint32_t kEncoderOutCount = 8;
// Internal mark of an input that was queued after a key-frame request.
constexpr uint32_t kFlagForceKey = 1u << 16;

// Rounds up through integer division, for values of zero or more: Align(1080, 16) is 1095 / 16 *
// 16 = 1088, while Align(1920, 32) stays 1920.
int32_t Align(int32_t value, int32_t to) { return (value + to - 1) / to * to; }

// The chroma rows between the planar layout libavcodec uses and the
// interleaved one of NV12/NV21 buffers: 16 pairs at a time where SSE2 is
// there (a byte loop took a tenth of the core thread's time at 1080p).
void InterleaveRow(const uint8_t* first, const uint8_t* second, uint8_t* dst, int count) {
  // Shared by both loops: the vector loop stops at the last full group of 16 and the byte loop
  // goes on from there. With a count of 20 the pairs 0 to 15 go by vector and 16 to 19 one by one;
  // without SSE2 the byte loop does them all.
  int col = 0;
#if defined(__SSE2__)
  for (; col + 16 <= count; col += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + col));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + col));
    // The low halves of both inputs give the first 8 pairs and the high halves the next 8, so 16
    // pairs fill 32 output bytes. Loads and stores are the unaligned kind because a row may start
    // at any address.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * col), _mm_unpacklo_epi8(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * col + 16), _mm_unpackhi_epi8(a, b));
  }
#endif
  for (; col < count; ++col) {
    dst[2 * col] = first[col];
    dst[2 * col + 1] = second[col];
  }
}

void DeinterleaveRow(const uint8_t* src, uint8_t* first, uint8_t* second, int count) {
  int col = 0;
#if defined(__SSE2__)
  // In each little-endian 16-bit lane the first byte of a pair is the low half: the mask keeps it,
  // and a shift by 8 brings down the second.
  const __m128i low = _mm_set1_epi16(0x00ff);
  for (; col + 16 <= count; col += 16) {
    __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * col));
    __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * col + 16));
    // The pack saturates to 0..255, but masked or shifted lanes are already in that range, so
    // every byte passes unchanged.
    __m128i a = _mm_packus_epi16(_mm_and_si128(p0, low), _mm_and_si128(p1, low));
    __m128i b = _mm_packus_epi16(_mm_srli_epi16(p0, 8), _mm_srli_epi16(p1, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first + col), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(second + col), b);
  }
#endif
  for (; col < count; ++col) {
    first[col] = src[2 * col];
    second[col] = src[2 * col + 1];
  }
}

bool IsDecoder(CodecRole role) { return role == CodecRole::kAvcDecoder || role == CodecRole::kHevcDecoder; }

// Null when the libavcodec build lacks the codec. The AVC and HEVC encoders are looked up by name
// because OpenEncoder sets options that belong to libx264 and libx265.
const AVCodec* FindCodec(CodecRole role) {
  switch (role) {
    case CodecRole::kAvcDecoder: return avcodec_find_decoder(AV_CODEC_ID_H264);
    case CodecRole::kHevcDecoder: return avcodec_find_decoder(AV_CODEC_ID_HEVC);
    case CodecRole::kAvcEncoder: return avcodec_find_encoder_by_name("libx264");
    case CodecRole::kHevcEncoder: return avcodec_find_encoder_by_name("libx265");
    case CodecRole::kMpeg4Encoder: return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  }
  return nullptr;
}

void LogError(const char* what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  fprintf(stderr, "soft_codec_core: %s: %s\n", what, text);
}

// The core's record of one client buffer. While held is true the buffer sits in a queue or is
// being worked on, and it cannot be queued a second time.
struct Registered {
  CoreBufferHeader header;
  bool held = false;  // queued with the core
};

class SoftCodecCoreImpl : public SoftCodecCore {
 public:
  // Port defaults are filled in before the threads start, since both threads read the members as
  // soon as they run. An encoder gets no writer thread: its coded units are copied on the core
  // thread.
  SoftCodecCoreImpl(CodecRole role, const AVCodec* codec, CoreCallbacks callbacks)
      : role_(role), codec_(codec), callbacks_(std::move(callbacks)) {
    CorePortDefinition& in = ports_[kPortInput];
    CorePortDefinition& out = ports_[kPortOutput];
    if (IsDecoder(role)) {
      in.min_count = 2;
      in.count = kDecoderInCount;
      in.buffer_size = kDecoderInSize;
      out.min_count = kDecoderOutMin;
      out.count = kDecoderOutCount;
      out.formats = {kPixelNv12, kPixelNv21};
    } else {
      in.min_count = 2;
      in.count = kEncoderInCount;
      in.formats = {kPixelNv21, kPixelNv12};
      in.format = kPixelNv21;
      out.min_count = 2;
      out.count = kEncoderOutCount;
    }
    // With no size set yet a raw port comes out as 32x16, 768 bytes, so its buffer size is never
    // zero.
    Derive(kPortInput);
    Derive(kPortOutput);
    thread_ = std::thread([this] { Run(); });
    if (IsDecoder(role)) writer_ = std::thread([this] { WriteLoop(); });
  }

  // The core thread is joined first because it may be waiting in DrainWrites for the writer, which
  // must still be running then. The writer leaves its queue as it is when told to quit, so the
  // remaining pictures are freed here, and the codec is closed once no thread can touch it.
  ~SoftCodecCoreImpl() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      cond_.notify_all();
    }
    thread_.join();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      writer_quit_ = true;
      write_cond_.notify_all();
    }
    if (writer_.joinable()) writer_.join();
    for (Write& write : writes_) av_frame_free(&write.frame);
    writes_.clear();
    CloseCodec();
  }

  CodecRole Role() const override { return role_; }

  int32_t GetPortDefinition(CorePort port, CorePortDefinition* definition) override {
    if (port > kPortOutput || definition == nullptr) return kCoreBadParameter;
    std::lock_guard<std::mutex> lock(mutex_);
    // A result planted with ForceResult under this name is returned in place of doing the call;
    // the other calls that ask Forced work the same way.
    if (int32_t forced = 0; Forced("GetPortDefinition", forced)) return forced;
    *definition = ports_[port];
    return kCoreOk;
  }

  int32_t SetPortDefinition(CorePort port, const CorePortDefinition& definition) override {
    // The limit of 8192 keeps derived sizes within 32 bits: 8192 * 8192 * 3 / 2 is 100,663,296
    // bytes.
    if (port > kPortOutput || definition.width < 0 || definition.height < 0 || definition.width > 8192 ||
        definition.height > 8192) {
      return kCoreBadParameter;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("SetPortDefinition", forced)) return forced;
    CorePortDefinition& own = ports_[port];
    own.frame_rate_q16 = definition.frame_rate_q16;
    own.width = definition.width;
    own.height = definition.height;
    // The count is raised to the port's minimum if it is lower. The caller's buffer size is not
    // taken over: it is worked out from the picture size.
    own.count = std::max(definition.count, own.min_count);
    // A format the port does not list leaves the current one in place, and the call still
    // succeeds.
    if (std::find(own.formats.begin(), own.formats.end(), definition.format) != own.formats.end()) {
      own.format = definition.format;
    }
    // Raw sizes follow on the other port of a decoder or encoder.
    if (IsDecoder(role_) && port == kPortInput && !started_) {
      // Once started, the decoder's output size comes from the stream through CheckSize, so a
      // later input definition no longer changes it.
      ports_[kPortOutput].width = definition.width;
      ports_[kPortOutput].height = definition.height;
      ports_[kPortOutput].frame_rate_q16 = definition.frame_rate_q16;
      Derive(kPortOutput);
    }
    // The coded side of an encoder takes its buffer size from the raw picture, so it is derived
    // again with each new input size.
    if (!IsDecoder(role_) && port == kPortInput) {
      ports_[kPortOutput].width = definition.width;
      ports_[kPortOutput].height = definition.height;
      ports_[kPortOutput].frame_rate_q16 = definition.frame_rate_q16;
      Derive(kPortOutput);
    }
    // This has to come before the client's own stride is applied, because it overwrites stride,
    // slice height and buffer size with the default alignment.
    Derive(port);
    // An encoder reads pictures laid out as its source wrote them.
    if (!IsDecoder(role_) && port == kPortInput && definition.stride >= definition.width &&
        definition.slice_height >= definition.height && definition.stride > 0) {
      // For a 1920x1080 picture with stride 2048 and slice height 1088 the buffer becomes 2048 *
      // 1088 * 3 / 2 = 3,342,336 bytes.
      own.stride = definition.stride;
      own.slice_height = definition.slice_height;
      own.buffer_size = static_cast<uint32_t>(own.stride) * static_cast<uint32_t>(own.slice_height) * 3 / 2;
    }
    return kCoreOk;
  }

  int32_t SetEncoderConfig(const EncoderConfig& config) override {
    if (IsDecoder(role_)) return kCoreBadState;
    std::lock_guard<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("SetEncoderConfig", forced)) return forced;
    // Stored for OpenEncoder. An encoder that is already open keeps its profile and key-frame
    // interval until it is opened again.
    config_ = config;
    return kCoreOk;
  }

  // Only records the change. Encode applies it on the core thread before the next picture, because
  // that thread uses the codec context without the lock. A negative rc_mode keeps the current
  // mode.
  int32_t SetBitrate(uint32_t bitrate, int32_t rc_mode) override {
    if (IsDecoder(role_)) return kCoreBadState;
    std::lock_guard<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("SetBitrate", forced)) return forced;
    config_.bitrate = bitrate;
    if (rc_mode >= 0) config_.rc_mode = rc_mode;
    bitrate_changed_ = true;
    return kCoreOk;
  }

  int32_t RequestKeyFrame() override {
    if (IsDecoder(role_)) return kCoreBadState;
    std::lock_guard<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("RequestKeyFrame", forced)) return forced;
    // Applies to the next picture queued, not to those already waiting.
    key_requested_ = true;
    return kCoreOk;
  }

  int32_t SetFrameRate(uint32_t frame_rate_q16) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("SetFrameRate", forced)) return forced;
    operating_rate_q16_ = frame_rate_q16;
    return kCoreOk;
  }

  int32_t SetThreadCount(int count) override {
    if (count < 0) return kCoreBadParameter;
    std::lock_guard<std::mutex> lock(mutex_);
    // Read when a codec is opened, so one that is already open keeps its thread count.
    threads_ = count;
    return kCoreOk;
  }

  // Registers memory the client goes on owning. The core keeps the bare pointer and does not free
  // it, so the memory has to outlive the registration. The id returned is what all later calls
  // use.
  int32_t UseBuffer(CorePort port, uint8_t* data, uint32_t capacity, uint64_t cookie, bool surface,
                    uint32_t* id) override {
    if (port > kPortOutput || data == nullptr || id == nullptr || capacity == 0) return kCoreBadParameter;
    std::lock_guard<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("UseBuffer", forced)) return forced;
    Registered entry;
    entry.header.id = next_id_++;
    entry.header.port = port;
    entry.header.data = data;
    entry.header.capacity = capacity;
    entry.header.cookie = cookie;
    entry.header.surface = surface;
    buffers_[entry.header.id] = entry;
    *id = entry.header.id;
    return kCoreOk;
  }

  int32_t SetBufferLayout(CorePort port, uint32_t id, const CorePictureLayout& layout) override {
    // Zero stride and a negative format are accepted: ApplyLayout takes them as "use the port's
    // value".
    if (layout.stride < 0 || layout.slice_height < 0 || layout.format > kPixelNv21) return kCoreBadParameter;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = buffers_.find(id);
    // A held buffer is refused, so the layout cannot change between queueing a buffer and copying
    // its picture.
    if (it == buffers_.end() || it->second.header.port != port || it->second.held) return kCoreBadParameter;
    it->second.header.layout = layout;
    return kCoreOk;
  }

  // Registers a slot without memory, for the input port alone. Data, capacity and layout come with
  // each EmptyThisDynamicBuffer call.
  int32_t UseDynamicBuffer(CorePort port, uint64_t cookie, uint32_t* id) override {
    if (port != kPortInput || id == nullptr) return kCoreBadParameter;
    std::lock_guard<std::mutex> lock(mutex_);
    // Shares the name "UseBuffer" with the plain variant, so one planted result covers both kinds
    // of registration.
    if (int32_t forced = 0; Forced("UseBuffer", forced)) return forced;
    Registered entry;
    entry.header.id = next_id_++;
    entry.header.port = port;
    entry.header.cookie = cookie;
    entry.header.surface = true;
    entry.header.dynamic = true;
    buffers_[entry.header.id] = entry;
    *id = entry.header.id;
    return kCoreOk;
  }

  int32_t FreeBuffer(CorePort port, uint32_t id) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("FreeBuffer", forced)) return forced;
    // A picture on its way into the buffer lands first.
    if (std::this_thread::get_id() != thread_.get_id() && std::this_thread::get_id() != writer_.get_id()) {
      // The core and writer threads skip this wait. A fill callback runs on the writer while its
      // entry is still at the front of writes_, so waiting there for that entry to go would never
      // end.
      write_cond_.wait(lock, [this, id] {
        return std::none_of(writes_.begin(), writes_.end(), [id](const Write& write) { return write.id == id; });
      });
    }
    auto it = buffers_.find(id);
    if (it == buffers_.end() || it->second.header.port != port) return kCoreBadParameter;
    if (it->second.held) {
      // An output waiting for a picture is taken back unfilled (pictures are
      // written under the lock); an input may be in use by the codec.
      if (port == kPortInput) return kCoreBadState;
      // An id left in the queue would later be given a picture although its buffer is gone.
      outputs_.erase(std::remove(outputs_.begin(), outputs_.end(), id), outputs_.end());
    }
    buffers_.erase(it);
    return kCoreOk;
  }

  int32_t EmptyThisBuffer(uint32_t id, uint32_t offset, uint32_t length, int64_t pts, uint32_t flags) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("EmptyThisBuffer", forced)) return forced;
    auto it = buffers_.find(id);
    if (it == buffers_.end() || it->second.header.port != kPortInput || it->second.held ||
        it->second.header.dynamic) {
      return kCoreBadParameter;
    }
    return QueueInputLocked(it->second, offset, length, pts, flags);
  }

  int32_t EmptyThisDynamicBuffer(uint32_t id, uint8_t* data, uint32_t length, const CorePictureLayout& layout,
                                 int64_t pts, uint32_t flags) override {
    // Data and length must be both present or both absent. A null pointer with length zero is
    // valid and carries flags alone, such as an end of stream.
    if ((data == nullptr) != (length == 0) || layout.stride < 0 || layout.slice_height < 0 ||
        layout.format > kPixelNv21) {
      return kCoreBadParameter;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("EmptyThisBuffer", forced)) return forced;
    auto it = buffers_.find(id);
    if (it == buffers_.end() || !it->second.header.dynamic || it->second.held) return kCoreBadParameter;
    // Checked before the header is touched, so a refused call leaves the slot as it was.
    if (!started_) return kCoreBadState;
    it->second.header.data = data;
    it->second.header.capacity = length;
    it->second.header.layout = layout;
    return QueueInputLocked(it->second, 0, length, pts, flags);
  }

  // With mutex_ held: the input goes to the codec's queue.
  int32_t QueueInputLocked(Registered& entry, uint32_t offset, uint32_t length, int64_t pts, uint32_t flags) {
    // Added in 64 bits: offset 0xFFFFFFFF plus length 2 would wrap to 1 in 32 bits and pass the
    // check.
    if (static_cast<uint64_t>(offset) + length > entry.header.capacity) return kCoreBadParameter;
    if (!started_) return kCoreBadState;
    entry.held = true;
    entry.header.offset = offset;
    entry.header.length = length;
    entry.header.pts = pts;
    // The internal bit is stripped from the caller's flags, so it can come only from a pending
    // key-frame request.
    entry.header.flags = flags & ~kFlagForceKey;
    // An empty input, such as a bare end of stream, leaves the request pending for the next one
    // with data.
    if (key_requested_ && length > 0) {
      entry.header.flags |= kFlagForceKey;
      key_requested_ = false;
    }
    inputs_.push_back(entry.header.id);
    cond_.notify_all();
    return kCoreOk;
  }

  int32_t FillThisBuffer(uint32_t id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("FillThisBuffer", forced)) return forced;
    auto it = buffers_.find(id);
    if (it == buffers_.end() || it->second.header.port != kPortOutput || it->second.held) return kCoreBadParameter;
    // Refused while the port is disabled, so nothing is queued between giving buffers back and
    // enabling the port again.
    if (!started_ || !ports_[kPortOutput].enabled) return kCoreBadState;
    it->second.held = true;
    it->second.header.length = 0;
    it->second.header.flags = 0;
    outputs_.push_back(id);
    cond_.notify_all();
    return kCoreOk;
  }

  // Resets the per-stream state and opens no codec: the first input does that. A key-frame request
  // made earlier is dropped, which costs nothing since the first picture is coded as a key frame
  // anyway. The core thread needs no wake-up here, because buffers are refused until started_ is
  // set.
  int32_t Start() override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("Start", forced)) return forced;
    if (started_) return kCoreOk;
    started_ = true;
    eos_in_ = false;
    eos_sent_ = false;
    config_sent_ = false;
    key_requested_ = false;
    frames_in_ = 0;
    return kCoreOk;
  }

  int32_t Stop() override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("Stop", forced)) return forced;
    if (!started_) return kCoreOk;
    // Cleared before the work is posted: new buffers are refused from here on and Run takes no
    // further steps. The codec is closed on the core thread, which may be inside a codec call with
    // the lock released.
    started_ = false;
    Post([this] {
      ResetCodec(true);
      ReturnHeld(kPortInput);
      ReturnHeld(kPortOutput);
    });
    WaitIdle(lock);
    return kCoreOk;
  }

  // Flushing the input resets the codec and drops finished pictures. Flushing the output returns
  // its buffers and drops finished pictures but leaves the codec's state alone. The event is sent
  // after the buffers are back.
  int32_t Flush(CorePort port) override {
    if (port > kPortOutput) return kCoreBadParameter;
    std::unique_lock<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("Flush", forced)) return forced;
    Post([this, port] {
      if (port == kPortInput) ResetCodec(false);
      ReturnHeld(port);
      if (port == kPortOutput) ClearPending();
      Emit(CoreEvent::kFlushDone, port, 0);
    });
    // Buffers queued after this call belong to the stream after the flush:
    // the flush completes before it answers.
    WaitIdle(lock);
    return kCoreOk;
  }

  // Second half of a size change: after kPortSettingsChanged the client disables the port, which
  // returns the queued output buffers, registers suitable ones and enables it, which lets delivery
  // and decoding go on.
  int32_t SetPortEnabled(CorePort port, bool enabled) override {
    if (port != kPortOutput) return kCoreBadParameter;
    std::unique_lock<std::mutex> lock(mutex_);
    if (int32_t forced = 0; Forced("SetPortEnabled", forced)) return forced;
    ports_[port].enabled = enabled;
    if (!enabled) {
      Post([this] { ReturnHeld(kPortOutput); });
      WaitIdle(lock);
    } else {
      settings_held_ = false;
      cond_.notify_all();
    }
    return kCoreOk;
  }

  // A positive count forces that many calls, a negative one every call until replaced, and zero
  // none.
  void ForceResult(const std::string& call, int32_t result, int count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    forced_[call] = {result, count};
  }

  void SetStallMs(int ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    stall_ms_ = std::max(0, ms);
  }

  // Goes through the command queue, so the event is sent from the core thread and in order with
  // other commands. The call does not wait for it.
  void RaiseError(int32_t code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Post([this, code] { Emit(CoreEvent::kError, static_cast<uint32_t>(code), 0); });
  }

 private:
  // Owns whichever pointer is set. The free functions accept a pointer to null, so both can be
  // freed without asking which kind it is.
  struct Pending {
    AVFrame* frame = nullptr;    // decoder: a picture
    AVPacket* packet = nullptr;  // encoder: a coded unit
    uint32_t flags = 0;
  };
  // Owns its picture and carries the port definition from the moment it was handed out, so a later
  // change of the port does not alter a copy still waiting.
  struct Write {
    uint32_t id;
    AVFrame* frame;
    CorePortDefinition def;
  };
  struct Force {
    int32_t result;
    int count;
  };

  // ---- called with mutex_ held ----
  bool Forced(const char* call, int32_t& result) {
    auto it = forced_.find(call);
    // A count of zero means used up. A negative count is not decremented, so it goes on matching.
    if (it == forced_.end() || it->second.count == 0) return false;
    result = it->second.result;
    if (it->second.count > 0) --it->second.count;
    return true;
  }

  // Fills in what follows from width and height. 1920x1080 on a raw port gives stride 1920, slice
  // height 1088 and 1920 * 1088 * 3 / 2 = 3,133,440 bytes, with the crop keeping the true
  // 1920x1080. An encoder's coded port gets at least 64 KiB: 160x120 would need 160 * 128 * 3 / 2
  // = 30,720 and is raised to 65,536.
  void Derive(CorePort port) {
    CorePortDefinition& def = ports_[port];
    bool raw = IsDecoder(role_) ? port == kPortOutput : port == kPortInput;
    if (raw) {
      def.stride = Align(std::max(def.width, 1), 32);
      def.slice_height = Align(std::max(def.height, 1), 16);
      def.buffer_size = static_cast<uint32_t>(def.stride) * static_cast<uint32_t>(def.slice_height) * 3 / 2;
      def.crop = {0, 0, def.width, def.height};
    } else if (!IsDecoder(role_)) {
      // One coded picture never needs more than the raw one.
      def.buffer_size = std::max<uint32_t>(static_cast<uint32_t>(Align(std::max(def.width, 16), 32)) *
                                               static_cast<uint32_t>(Align(std::max(def.height, 16), 16)) * 3 / 2,
                                           64u << 10);
    }
  }

  // Needs mutex_ held. Run takes commands in posting order and ahead of any buffer work.
  void Post(std::function<void()> work) {
    commands_.push_back(std::move(work));
    cond_.notify_all();
  }

  // Waits until the queue is empty and busy_ is clear, which also covers a codec call running
  // without the lock. On the core thread itself it returns at once, since waiting there would
  // block the thread that does the work; a command posted from such a callback runs after the
  // callback returns.
  void WaitIdle(std::unique_lock<std::mutex>& lock) {
    if (std::this_thread::get_id() == thread_.get_id()) return;
    idle_cond_.wait(lock, [this] { return commands_.empty() && !busy_; });
  }

  // Completions and events leave the lock: the receiver may call back in.
  void Emit(CoreEvent event, uint32_t data1, uint32_t data2) {
    if (!callbacks_.on_event) return;
    // The mutex is unlocked directly, behind the back of the lock object in Run or WriteLoop, and
    // has to be held again on return. Whatever the caller read before may be out of date
    // afterwards.
    mutex_.unlock();
    callbacks_.on_event(event, data1, data2);
    mutex_.lock();
  }

  void Complete(uint32_t id) {
    auto it = buffers_.find(id);
    if (it == buffers_.end()) return;
    // Cleared before the callback, so the receiver can queue or free the same buffer from inside
    // it. The header is copied for the same reason: the map entry may be gone by the time the
    // callback returns.
    it->second.held = false;
    CoreBufferHeader header = it->second.header;
    auto& callback = header.port == kPortInput ? callbacks_.on_empty_done : callbacks_.on_fill_done;
    if (!callback) return;
    mutex_.unlock();
    callback(header);
    mutex_.lock();
  }

  void ReturnHeld(CorePort port) {
    std::deque<uint32_t>& queue = port == kPortInput ? inputs_ : outputs_;
    std::deque<uint32_t> held;
    // The queue is emptied first because Complete drops the lock: a buffer queued again from the
    // callback lands in the fresh queue instead of prolonging this loop.
    held.swap(queue);
    for (uint32_t id : held) {
      auto it = buffers_.find(id);
      // Length zero tells the client the buffer comes back without content.
      if (it != buffers_.end()) it->second.header.length = 0;
      Complete(id);
    }
  }

  void ClearPending() {
    pts_map_.clear();
    for (Pending& pending : frames_) {
      av_frame_free(&pending.frame);
      av_packet_free(&pending.packet);
    }
    frames_.clear();
  }

  void CloseCodec() {
    ClearPending();
    av_parser_close(parser_);
    parser_ = nullptr;
    avcodec_free_context(&context_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
  }

  // A flush of the input or a stop: the next input starts a new stream.
  void ResetCodec(bool close) {
    ClearPending();
    eos_in_ = false;
    eos_sent_ = false;
    // An encoder is dropped even for a plain flush. The next input opens a new one, and clearing
    // config_sent_ makes it send its codec configuration again.
    if (close || !IsDecoder(role_)) {
      av_parser_close(parser_);
      parser_ = nullptr;
      avcodec_free_context(&context_);
      config_sent_ = false;
      return;
    }
    if (context_ != nullptr && parser_ != nullptr) {
      // The parser may still hold parameter sets waiting for a picture:
      // they reach the codec, which keeps them across the flush; pictures
      // are dropped.
      uint8_t* out = nullptr;
      int out_size = 0;
      // Null data with size zero makes the parser give out what it was still collecting.
      av_parser_parse2(parser_, context_, &out, &out_size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (out_size > 0) SendPacket(out, out_size, AV_NOPTS_VALUE);
      for (AVFrame* frame : decoded_) av_frame_free(&frame);
      decoded_.clear();
      // A new parser, so that bytes of the old stream are not joined to the first ones of the new.
      av_parser_close(parser_);
      parser_ = av_parser_init(codec_->id);
    }
    // Drops reference and delayed pictures, and also takes the decoder out of the drained state it
    // is in after an end of stream, so it accepts packets again.
    if (context_ != nullptr) avcodec_flush_buffers(context_);
  }

  bool OpenDecoder() {
    context_ = avcodec_alloc_context3(codec_);
    parser_ = av_parser_init(codec_->id);
    if (context_ == nullptr || parser_ == nullptr) return false;
    context_->thread_count = threads_;
    int ret = avcodec_open2(context_, codec_, nullptr);
    if (ret < 0) {
      LogError("open decoder", ret);
      return false;
    }
    return true;
  }

  bool OpenEncoder() {
    const CorePortDefinition& in = ports_[kPortInput];
    // The size has to be set on the input port before the first picture; without it the encoder
    // fails to open and the client gets an error event.
    if (in.width <= 0 || in.height <= 0) return false;
    context_ = avcodec_alloc_context3(codec_);
    if (context_ == nullptr) return false;
    // Rounds the 16.16 rate to whole frames: 29.97 is 1,964,114, and adding 0x8000 before the
    // shift gives 30. A rate of zero becomes 1, which keeps the time base valid.
    int fps = std::max<int>(1, static_cast<int>((in.frame_rate_q16 + 0x8000) >> 16));
    context_->width = in.width;
    context_->height = in.height;
    context_->pix_fmt = AV_PIX_FMT_YUV420P;
    context_->time_base = AVRational{1, fps};
    context_->framerate = AVRational{fps, 1};
    context_->thread_count = threads_;
    context_->max_b_frames = 0;  // outputs in input order, one per frame
    // Parameter sets go to extradata instead of into the stream; Encode sends them from there as a
    // separate configuration unit.
    context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A frame count wins over the interval in time: 2000 ms at 30 fps gives 60 frames. Zero or
    // less becomes 1, which makes every picture a key frame, and the upper bound keeps the value
    // within an int.
    int64_t gop = config_.gop_frames > 0 ? config_.gop_frames
                                         : static_cast<int64_t>(config_.i_frame_interval_ms) * fps / 1000;
    context_->gop_size = static_cast<int>(std::clamp<int64_t>(gop <= 0 ? 1 : gop, 1, 1 << 20));
    // Has to come before avcodec_open2, where the encoder reads its rate settings.
    ApplyRate();
    AVDictionary* options = nullptr;
    if (role_ == CodecRole::kAvcEncoder || role_ == CodecRole::kHevcEncoder) {
      // libx265 is several times slower than libx264 at the same preset:
      // its fastest keeps a software encoder near hardware speed.
      av_dict_set(&options, "preset", role_ == CodecRole::kHevcEncoder ? "ultrafast" : "veryfast", 0);
      // No lookahead, so the coded unit of a picture is ready soon after the picture goes in.
      av_dict_set(&options, "tune", "zerolatency", 0);
      av_dict_set(&options, "forced-idr", "1", 0);
      if (role_ == CodecRole::kAvcEncoder) {
        // Any other profile value sets no option and leaves the choice to libx264.
        const char* profile = config_.profile == 1 ? "baseline" : config_.profile == 2 ? "main"
                            : config_.profile == 8 ? "high" : nullptr;
        if (profile != nullptr) av_dict_set(&options, "profile", profile, 0);
        if (config_.rc_mode == kRateCq) av_dict_set_int(&options, "crf", config_.quality > 0 ? config_.quality : 23, 0);
        if (config_.rc_mode == kRateCbr) av_dict_set(&options, "nal-hrd", "cbr", 0);
        // Key frames only when asked or by interval; no scene cuts.
        av_dict_set(&options, "x264-params", "scenecut=0", 0);
      } else {
        // One frame in flight, as in a hardware encoder: the end of stream
        // drains at once, well within the element's wait for it.
        av_dict_set(&options, "x265-params", "log-level=error:scenecut=0:frame-threads=1", 0);
        if (config_.rc_mode == kRateCq) av_dict_set_int(&options, "crf", config_.quality > 0 ? config_.quality : 28, 0);
      }
    } else if (config_.rc_mode == kRateCq) {
      context_->flags |= AV_CODEC_FLAG_QSCALE;
      // The MPEG-4 quantizer runs from 1 to 31 and libavcodec expects it scaled by FF_QP2LAMBDA;
      // with no quality set it is 5.
      context_->global_quality = FF_QP2LAMBDA * std::clamp(config_.quality > 0 ? config_.quality : 5, 1, 31);
    }
    int ret = avcodec_open2(context_, codec_, &options);
    // avcodec_open2 leaves the options it did not recognise in the dictionary, so it is freed on
    // success and on failure.
    av_dict_free(&options);
    if (ret < 0) {
      LogError("open encoder", ret);
      // Sets context_ back to null, so the next input tries to open the encoder again.
      avcodec_free_context(&context_);
      return false;
    }
    // The new encoder already has the current bitrate, so a change that was still pending is
    // settled.
    bitrate_changed_ = false;
    return true;
  }

  // Constant quality and a bitrate of zero leave the codec's own rate settings alone. CBR pins the
  // maximum to the target with a buffer of one second. VBR allows half as much again and two
  // seconds: 4,000,000 gives a maximum of 6,000,000 and a buffer of 8,000,000 bits.
  void ApplyRate() {
    if (config_.rc_mode == kRateCq || config_.bitrate == 0) return;
    context_->bit_rate = config_.bitrate;
    if (config_.rc_mode == kRateCbr) {
      context_->rc_max_rate = config_.bitrate;
      context_->rc_min_rate = role_ == CodecRole::kMpeg4Encoder ? 0 : config_.bitrate;
      context_->rc_buffer_size = static_cast<int>(config_.bitrate);
    } else if (config_.rc_mode == kRateVbr) {
      context_->rc_max_rate = static_cast<int64_t>(config_.bitrate) * 3 / 2;
      // Doubled in 64 bits and capped because the field is an int: 1,500,000,000 would give
      // 3,000,000,000 and is cut to 2,147,483,647.
      context_->rc_buffer_size = static_cast<int>(std::min<uint64_t>(config_.bitrate * 2ull, INT32_MAX));
    }
  }

  // The core thread's loop. Each turn runs one command or one step, so a command waits for at most
  // the step in progress.
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      if (!commands_.empty()) {
        auto work = std::move(commands_.front());
        commands_.pop_front();
        // The command has already left the queue, so busy_ is what keeps WaitIdle waiting while
        // the work runs, even when that work drops the lock for a callback.
        busy_ = true;
        DrainWrites();  // commands see every picture handed out
        work();
        busy_ = false;
        idle_cond_.notify_all();
        continue;
      }
      if (started_ && Step()) continue;
      idle_cond_.notify_all();
      // Needs no predicate: after any wake-up, spurious or not, the loop looks at all conditions
      // again.
      cond_.wait(lock);
    }
  }

  // One piece of work; false when there is nothing to do.
  bool Step() {
    if (stall_ms_ > 0 && (!inputs_.empty() || (!frames_.empty() && !outputs_.empty()))) {
      int ms = stall_ms_;
      mutex_.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      mutex_.lock();
      // The core may have been stopped or given a command during the sleep; returning true sends
      // Run round to look before any buffer is touched.
      if (!started_ || !commands_.empty()) return true;
    }
    // Output goes first, which makes room in frames_; at four waiting entries no more input is
    // taken.
    if (DeliverOutput()) return true;
    // Pictures are produced only while somewhere to put them is near.
    if (!inputs_.empty() && frames_.size() < 4 && !settings_held_) {
      uint32_t id = inputs_.front();
      inputs_.pop_front();
      busy_ = true;
      bool ok = IsDecoder(role_) ? Decode(id) : Encode(id);
      busy_ = false;
      // The input goes back to the client even when coding failed; the error event follows it.
      Complete(id);
      if (!ok) Emit(CoreEvent::kError, static_cast<uint32_t>(kCoreCodecError), 0);
      return true;
    }
    return false;
  }

  // ---- decoder ----
  bool Decode(uint32_t id) {
    if (context_ == nullptr && !OpenDecoder()) return false;
    // This reference stays good while the lock is released: FreeBuffer refuses a held input, and a
    // std::map does not move entries when others come and go.
    CoreBufferHeader& in = buffers_[id].header;
    // libavcodec reads past the end of a packet (it expects zeroed padding)
    // and the parser may hand out the caller's bytes as they are: decode
    // from a padded copy, never from the registered block.
    padded_.resize(static_cast<size_t>(in.length) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (in.length > 0) memcpy(padded_.data(), in.data + in.offset, in.length);
    memset(padded_.data() + in.length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    const uint8_t* data = padded_.data();
    int size = static_cast<int>(in.length);
    int64_t pts = in.pts;
    bool eos = (in.flags & kFlagEos) != 0;
    bool ok = true;
    // Work outside the lock; the buffer stays held, so its bytes stay.
    mutex_.unlock();
    // The parser cuts the bytes into coded units whatever the buffer boundaries are. An out_size
    // of zero means the unit is not complete yet and continues in the next input, so one buffer
    // may yield no unit, one or several.
    while (size > 0 && ok) {
      uint8_t* out = nullptr;
      int out_size = 0;
      int used = av_parser_parse2(parser_, context_, &out, &out_size, data, size, pts, pts, 0);
      if (used < 0) break;
      data += used;
      size -= used;
      if (out_size > 0) ok = SendPacket(out, out_size, parser_->pts);
    }
    // At the end of stream the parser gives up its last unit first; the empty packet then makes
    // the decoder release the pictures it was holding back.
    if (eos) {
      uint8_t* out = nullptr;
      int out_size = 0;
      av_parser_parse2(parser_, context_, &out, &out_size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (out_size > 0) SendPacket(out, out_size, parser_->pts);
      SendPacket(nullptr, 0, AV_NOPTS_VALUE);
    }
    mutex_.lock();
    if (eos) eos_in_ = true;
    // Pictures cross from the thread-private list to the shared queue under the lock, and with
    // them their ownership.
    for (AVFrame* frame : decoded_) {
      Pending pending;
      pending.frame = frame;
      frames_.push_back(pending);
    }
    decoded_.clear();
    return true;  // broken input is skipped, as a hardware decoder would
  }

  // Called without the lock; appends to decoded_, which only this thread uses.
  bool SendPacket(const uint8_t* data, int size, int64_t pts) {
    if (packet_ == nullptr) packet_ = av_packet_alloc();
    if (frame_ == nullptr) frame_ = av_frame_alloc();
    int ret;
    if (data == nullptr) {
      ret = avcodec_send_packet(context_, nullptr);
    } else {
      av_packet_unref(packet_);
      packet_->data = const_cast<uint8_t*>(data);
      packet_->size = size;
      packet_->pts = pts;
      ret = avcodec_send_packet(context_, packet_);
      // The packet only borrowed the bytes for the call. It is reused, so it must not keep a
      // pointer into memory that changes with the next input.
      packet_->data = nullptr;
      packet_->size = 0;
    }
    if (ret < 0 && ret != AVERROR_EOF) LogError("decode", ret);
    // Takes every picture that is ready, because the decoder can refuse a new packet while output
    // is waiting.
    while (avcodec_receive_frame(context_, frame_) == 0) {
      // Both formats have the same 8-bit 4:2:0 planes and differ in value range. Pictures of any
      // other format are logged and dropped.
      if (frame_->format == AV_PIX_FMT_YUV420P || frame_->format == AV_PIX_FMT_YUVJ420P) {
        // A new reference to the same picture data, not a copy of the pixels; frame_ can then take
        // the next picture.
        decoded_.push_back(av_frame_clone(frame_));
      } else {
        fprintf(stderr, "soft_codec_core: picture format %d not supported\n", frame_->format);
      }
      av_frame_unref(frame_);
    }
    return true;
  }

  bool DeliverOutput() {
    if (!ports_[kPortOutput].enabled || settings_held_) return false;
    if (!frames_.empty()) {
      // Checked before an output buffer is taken. After a size change the picture stays at the
      // front and goes out once the port is enabled again.
      if (IsDecoder(role_) && CheckSize(frames_.front().frame)) return true;
      if (outputs_.empty()) return false;
      uint32_t id = outputs_.front();
      outputs_.pop_front();
      Pending pending = frames_.front();
      frames_.pop_front();
      if (IsDecoder(role_)) {
        // The copy goes to the writer thread: decoding goes on meanwhile.
        writes_.push_back({id, pending.frame, ports_[kPortOutput]});
        write_cond_.notify_all();
        return true;
      }
      WritePacket(pending, buffers_[id].header);
      av_frame_free(&pending.frame);
      av_packet_free(&pending.packet);
      Complete(id);
      return true;
    }
    // Reached with frames_ empty, so the end of stream cannot overtake a picture that still waits
    // for a buffer.
    if (eos_in_ && !eos_sent_ && inputs_.empty()) {
      // Pictures given to the writer have to be complete before the end of stream is reported.
      DrainWrites();
      // The end of stream goes out on a buffer when one is there; the event
      // follows either way, so a client holding every buffer still drains.
      eos_sent_ = true;
      if (!outputs_.empty()) {
        uint32_t id = outputs_.front();
        outputs_.pop_front();
        buffers_[id].header.length = 0;
        buffers_[id].header.flags = kFlagEos;
        Complete(id);
      }
      Emit(CoreEvent::kEos, kPortOutput, 0);
      return true;
    }
    return false;
  }

  // A picture of another size: new output definition, held until enabled.
  bool CheckSize(const AVFrame* frame) {
    // Returns true when it has announced a new definition, after which the output is held. For a
    // change from 1280x720 to 1920x1080, buffers for the old size finish first and the port then
    // shows stride 1920 and slice height 1088.
    CorePortDefinition& out = ports_[kPortOutput];
    // The first picture announces the real layout (padded stride), as a
    // hardware component does once it has parsed the stream.
    if (announced_ && frame->width == out.width && frame->height == out.height) return false;
    announced_ = true;
    DrainWrites();  // pictures of the old size go out before the change
    out.width = frame->width;
    out.height = frame->height;
    Derive(kPortOutput);
    // Set before the event: Emit drops the lock, and a client may enable the port from inside the
    // callback. Set afterwards, it would undo that and hold the output for good.
    settings_held_ = true;
    Emit(CoreEvent::kPortSettingsChanged, kPortOutput, 0);
    return true;
  }

  // The writer thread: copies pictures into their buffers in order and
  // completes them. A picture stays at the front of writes_ until its buffer
  // is complete, so a drain covers the one being copied.
  void WriteLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      write_cond_.wait(lock, [this] { return !writes_.empty() || writer_quit_; });
      if (writer_quit_) return;
      Write write = writes_.front();
      auto it = buffers_.find(write.id);
      if (it != buffers_.end()) {
        // The copy runs without the lock on its own header, so the core thread can go on using
        // buffers_ meanwhile.
        CoreBufferHeader header = it->second.header;
        lock.unlock();
        WritePicture(write.frame, write.def, header);
        lock.lock();
        it = buffers_.find(write.id);  // FreeBuffer waits for it
        if (it != buffers_.end()) {
          // Just the fields WritePicture fills are taken over; the rest of the entry stays as it
          // is.
          it->second.header.offset = header.offset;
          it->second.header.pts = header.pts;
          it->second.header.flags = header.flags;
          it->second.header.length = header.length;
          Complete(write.id);
        }
      }
      av_frame_free(&write.frame);
      // Still the same entry, since this thread alone pops while the core thread adds at the back.
      writes_.pop_front();
      write_cond_.notify_all();
    }
  }

  // REQUIRES: mutex_ held, on the core thread. Until every picture handed to
  // the writer is complete.
  void DrainWrites() {
    if (writes_.empty()) return;
    // Adopts the mutex the caller already holds, so the wait can let the writer in. The release
    // afterwards hands it back locked; without it the destructor would unlock a mutex the caller
    // still counts on.
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    write_cond_.wait(lock, [this] { return writes_.empty() || writer_quit_; });
    lock.release();
  }

  // Called without the lock: `def` is the output port's definition when the
  // picture was handed out, `out` a copy of the buffer's header.
  void WritePicture(const AVFrame* frame, CorePortDefinition def, CoreBufferHeader& out) {
    // The buffer's own layout is merged first, since the size check and all offsets below depend
    // on it.
    ApplyLayout(out.layout, def);
    uint64_t need = static_cast<uint64_t>(def.stride) * static_cast<uint64_t>(def.slice_height) * 3 / 2;
    out.offset = 0;
    out.pts = frame->pts;
    out.flags = frame->key_frame ? static_cast<uint32_t>(kFlagSyncFrame) : 0u;
    int w = frame->width;
    int h = frame->height;
    // A picture that does not fit is not written at all: the buffer goes back with length zero,
    // its time and flags set.
    if (need > out.capacity || def.stride < w || def.slice_height < h) {
      fprintf(stderr, "soft_codec_core: output buffer %u (%dx%d) too small for a %dx%d picture\n", out.capacity,
              def.stride, def.slice_height, w, h);
      out.length = 0;
      return;
    }
    uint8_t* y = out.data;
    for (int row = 0; row < h; ++row) memcpy(y + row * def.stride, frame->data[0] + row * frame->linesize[0], w);
    // Chroma starts after slice_height full rows, not after the last visible one: with 1920x1088
    // that is byte 2,088,960, even for a 1080-row picture.
    uint8_t* uv = out.data + static_cast<size_t>(def.stride) * def.slice_height;
    bool nv21 = def.format == kPixelNv21;
    // Rounded up, so a picture with an odd height or width keeps its last chroma row or column.
    for (int row = 0; row < (h + 1) / 2; ++row) {
      const uint8_t* u = frame->data[1] + row * frame->linesize[1];
      const uint8_t* v = frame->data[2] + row * frame->linesize[2];
      uint8_t* dst = uv + row * def.stride;
      InterleaveRow(nv21 ? v : u, nv21 ? u : v, dst, (w + 1) / 2);
    }
    out.length = static_cast<uint32_t>(need);
  }

  // A buffer's own layout over the port's.
  static void ApplyLayout(const CorePictureLayout& layout, CorePortDefinition& def) {
    // Stride and slice height are taken together: with no stride the buffer's slice height is
    // ignored as well.
    if (layout.stride > 0) {
      def.stride = layout.stride;
      def.slice_height = layout.slice_height;
    }
    if (layout.format >= 0) def.format = static_cast<CorePixelFormat>(layout.format);
  }

  // ---- encoder ----
  bool Encode(uint32_t id) {
    CoreBufferHeader& in = buffers_[id].header;
    bool eos = (in.flags & kFlagEos) != 0;
    // An end of stream before any picture: no encoder is opened just to be drained, and
    // DeliverOutput reports the end.
    if (context_ == nullptr && (in.length == 0 && eos)) {
      eos_in_ = true;
      return true;
    }
    if (context_ == nullptr && !OpenEncoder()) return false;
    if (frame_ == nullptr) frame_ = av_frame_alloc();
    if (packet_ == nullptr) packet_ = av_packet_alloc();
    bool key = (in.flags & kFlagForceKey) != 0 || frames_in_ == 0;
    if (bitrate_changed_) {
      bitrate_changed_ = false;
      if (role_ == CodecRole::kAvcEncoder && config_.rc_mode != kRateCq) {
        // libx264 keeps its buffer model fixed while it signals constant
        // bit rate, and its average carries the old rate for a long time
        // after a change: a new encoder at the new rate goes on from a key
        // frame.
        if (!ReopenEncoder()) return false;
        key = true;
      } else {
        ApplyRate();
      }
    }
    // Copied under the lock, because the port definition may change while the picture is being
    // read without it.
    CorePortDefinition def = ports_[kPortInput];
    ApplyLayout(in.layout, def);
    uint64_t need = static_cast<uint64_t>(def.stride) * def.slice_height * 3 / 2;
    bool have_picture = in.length > 0;
    // A picture with an unusable layout or too few bytes is logged and skipped without an error
    // event. The input's end-of-stream flag still takes effect.
    if (have_picture && (def.stride < def.width || def.slice_height < def.height)) {
      fprintf(stderr, "soft_codec_core: input layout %dx%d smaller than the picture %dx%d\n", def.stride,
              def.slice_height, def.width, def.height);
      have_picture = false;
    } else if (have_picture && in.length < need) {
      fprintf(stderr, "soft_codec_core: input of %u bytes, a picture needs %llu\n", in.length,
              static_cast<unsigned long long>(need));
      have_picture = false;
    }
    const uint8_t* src = in.data + in.offset;
    int64_t pts = in.pts;
    // The index grows with each input that gets here, even one without a picture. Gaps do no harm,
    // since the indexes only have to increase and lead back to the caller's time.
    int64_t frame_index = frames_in_++;
    if (have_picture) pts_map_[frame_index] = pts;
    mutex_.unlock();
    int ret = 0;
    if (have_picture) {
      ret = ReadPicture(src, def, key);
      if (ret >= 0) {
        // The codec counts in frames of its time base; the caller's time
        // comes back on the coded unit.
        frame_->pts = frame_index;
        ret = avcodec_send_frame(context_, frame_);
      }
      av_frame_unref(frame_);
    }
    // An empty frame starts the drain; CollectPackets below picks up what the encoder still held.
    if (eos) avcodec_send_frame(context_, nullptr);
    if (ret < 0) LogError("encode", ret);
    mutex_.lock();
    // Queued ahead of CollectPackets, so the configuration reaches the client before the first
    // coded picture.
    if (!config_sent_ && context_->extradata_size > 0) {
      Pending config;
      config.packet = av_packet_alloc();
      av_new_packet(config.packet, context_->extradata_size);
      memcpy(config.packet->data, context_->extradata, context_->extradata_size);
      config.packet->pts = pts;
      config.flags = kFlagCodecConfig;
      frames_.push_back(config);
      config_sent_ = true;
    }
    CollectPackets();
    if (eos) eos_in_ = true;
    return ret >= 0;
  }

  // Called with mutex_ held.
  void CollectPackets() {
    while (avcodec_receive_packet(context_, packet_) == 0) {
      Pending pending;
      pending.packet = av_packet_clone(packet_);
      auto found = pts_map_.find(packet_->pts);
      pending.packet->pts = found != pts_map_.end() ? found->second : INT64_MIN;
      // Without B-frames units come out in input order, so older entries belong to pictures that
      // gave no unit and go too: with 3, 4 and 5 in the map, a unit for 4 removes 3 and 4.
      if (found != pts_map_.end()) pts_map_.erase(pts_map_.begin(), std::next(found));
      pending.flags = (packet_->flags & AV_PKT_FLAG_KEY) != 0 ? static_cast<uint32_t>(kFlagSyncFrame) : 0u;
      frames_.push_back(pending);
      av_packet_unref(packet_);
    }
  }

  // Called with mutex_ held: what the old encoder still holds comes out
  // first.
  bool ReopenEncoder() {
    // The order matters: the drained units have to be collected before the context is freed, or
    // those pictures would be lost. Frame indexes and pts_map_ carry on into the new encoder.
    avcodec_send_frame(context_, nullptr);
    CollectPackets();
    avcodec_free_context(&context_);
    return OpenEncoder();
  }

  int ReadPicture(const uint8_t* src, const CorePortDefinition& def, bool key) {
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = def.width;
    frame_->height = def.height;
    // Format and size must be set first, as they decide the planes allocated. Each picture gets a
    // new buffer, because the encoder may still hold a reference to the previous one.
    int ret = av_frame_get_buffer(frame_, 0);
    if (ret < 0) return ret;
    for (int row = 0; row < def.height; ++row) {
      memcpy(frame_->data[0] + row * frame_->linesize[0], src + row * def.stride, def.width);
    }
    const uint8_t* uv = src + static_cast<size_t>(def.stride) * def.slice_height;
    bool nv21 = def.format == kPixelNv21;
    for (int row = 0; row < def.height / 2; ++row) {
      const uint8_t* line = uv + row * def.stride;
      uint8_t* u = frame_->data[1] + row * frame_->linesize[1];
      uint8_t* v = frame_->data[2] + row * frame_->linesize[2];
      DeinterleaveRow(line, nv21 ? v : u, nv21 ? u : v, def.width / 2);
    }
    frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    return 0;
  }

  void WritePacket(const Pending& pending, CoreBufferHeader& out) {
    out.offset = 0;
    out.pts = pending.packet->pts;
    out.flags = pending.flags;
    uint32_t size = static_cast<uint32_t>(pending.packet->size);
    // A unit that does not fit is not cut short: the buffer goes back with length zero.
    if (size > out.capacity) {
      fprintf(stderr, "soft_codec_core: coded unit of %u bytes in a buffer of %u\n", size, out.capacity);
      out.length = 0;
      return;
    }
    memcpy(out.data, pending.packet->data, size);
    out.length = size;
  }

  const CodecRole role_;
  const AVCodec* const codec_;
  const CoreCallbacks callbacks_;
  // Guards everything below that more than one thread uses. The codec objects, decoded_ and
  // padded_ belong to the core thread, which uses them without it.
  std::mutex mutex_;
  std::condition_variable cond_;
  std::condition_variable idle_cond_;
  std::thread thread_;
  bool quit_ = false;
  bool busy_ = false;
  // Decoder pictures handed to the writer thread, in output order.
  std::deque<Write> writes_;
  // Serves both ways: it tells the writer of new entries, and DrainWrites and FreeBuffer of
  // finished ones.
  std::condition_variable write_cond_;
  std::thread writer_;
  bool writer_quit_ = false;
  bool started_ = false;
  CorePortDefinition ports_[2];
  EncoderConfig config_;
  bool bitrate_changed_ = false;
  bool key_requested_ = false;
  uint32_t operating_rate_q16_ = 0;
  int threads_ = 0;
  int stall_ms_ = 0;
  std::map<std::string, Force> forced_;
  uint32_t next_id_ = 1;
  std::map<uint32_t, Registered> buffers_;
  std::deque<uint32_t> inputs_;
  std::deque<uint32_t> outputs_;
  std::deque<std::function<void()>> commands_;
  std::deque<Pending> frames_;
  std::vector<AVFrame*> decoded_;
  std::vector<uint8_t> padded_;  // decoder input with libavcodec's padding
  // Set when a new picture size is announced and cleared by enabling the output port; until then
  // no picture is delivered and no input is taken.
  bool settings_held_ = false;
  bool announced_ = false;
  bool eos_in_ = false;
  bool eos_sent_ = false;
  bool config_sent_ = false;
  // Encoder: index of the next input, used as its timestamp in the codec's time base. Zero marks
  // the first picture after Start.
  int64_t frames_in_ = 0;
  std::map<int64_t, int64_t> pts_map_;  // encoder: frame index to the caller's time
  // Null means no codec is open, and the next input opens one.
  AVCodecContext* context_ = nullptr;
  AVCodecParserContext* parser_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
};

}  // namespace

bool SoftCodecCore::IsRoleAvailable(CodecRole role) { return FindCodec(role) != nullptr; }

// The codec is looked up before the object exists, so an unavailable role returns null without
// starting any thread.
std::unique_ptr<SoftCodecCore> SoftCodecCore::Create(CodecRole role, CoreCallbacks callbacks) {
  const AVCodec* codec = FindCodec(role);
  if (codec == nullptr) {
    fprintf(stderr, "soft_codec_core: no libavcodec codec for role %d\n", static_cast<int>(role));
    return nullptr;
  }
  return std::make_unique<SoftCodecCoreImpl>(role, codec, std::move(callbacks));
}

}  // namespace HwCodec
}  // namespace MIVO
