// A software codec core over libavcodec, shaped like a hardware codec
// component: two ports with definitions, registered buffers, empty and fill
// calls that queue work, and completions and events delivered on the core's
// own threads (never inside a call): a decoder's pictures are copied into
// their buffers and completed in order by a second thread, while decoding
// goes on.
#ifndef MIVO_PLATFORM_HW_CODEC_SOFT_CODEC_CORE_H
#define MIVO_PLATFORM_HW_CODEC_SOFT_CODEC_CORE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MIVO {
namespace HwCodec {

enum class CodecRole { kAvcDecoder, kHevcDecoder, kAvcEncoder, kHevcEncoder, kMpeg4Encoder };

enum CorePort : uint32_t { kPortInput = 0, kPortOutput = 1 };

enum CorePixelFormat : int32_t { kPixelNv12 = 0, kPixelNv21 = 1 };

enum CoreBufferFlag : uint32_t {
  kFlagEos = 1,
  kFlagSyncFrame = 2,
  kFlagCodecConfig = 8,
};

enum class CoreEvent {
  kPortSettingsChanged,  // data1: port
  kError,                // data1: error code
  kEos,                  // data1: output port
  kFlushDone,            // data1: port
};

enum CoreResult : int32_t {
  kCoreOk = 0,
  kCoreBadParameter = -1,
  kCoreBadState = -2,
  kCoreCodecError = -3,
};

struct CoreRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// How a picture lies in a buffer that brings its own layout (a surface
// buffer): rows of `stride` bytes, the chroma plane after `slice_height`
// rows. Stride 0: the port's layout; format -1: the port's format.
struct CorePictureLayout {
  int32_t stride = 0;
  int32_t slice_height = 0;
  int32_t format = -1;  // CorePixelFormat
};

struct CorePortDefinition {
  uint32_t frame_rate_q16 = 30u << 16;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t min_count = 0;
  uint32_t count = 0;
  uint32_t buffer_size = 0;
  int32_t stride = 0;        // padded row length of raw pictures
  int32_t slice_height = 0;  // padded rows of the luma plane
  CoreRect crop;
  std::vector<CorePixelFormat> formats;
  CorePixelFormat format = kPixelNv12;
  bool enabled = true;
};

// Rate-control modes of EncoderConfig::rc_mode.
enum CoreRateControl : int32_t { kRateCbr = 0, kRateVbr = 1, kRateCq = 2 };

struct EncoderConfig {
  uint32_t bitrate = 0;        // bits per second; 0 leaves the codec's default
  int32_t rc_mode = -1;        // CoreRateControl, -1 the codec's default
  int32_t quality = 0;         // CQ quantiser, 0 the codec's default
  int32_t i_frame_interval_ms = 1000;
  int32_t gop_frames = 0;      // > 0: a key frame every gop_frames, over the interval
  int32_t profile = 0;         // 0 the codec's default
  int32_t level = 0;
};

struct CoreBufferHeader {
  uint32_t id = 0;
  CorePort port = kPortInput;
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  int64_t pts = -1;
  uint32_t flags = 0;
  uint64_t cookie = 0;  // the registrant's own reference
  bool surface = false;
  bool dynamic = false;      // memory named by each queued picture
  CorePictureLayout layout;  // the buffer's own, if any
};

struct CoreCallbacks {
  std::function<void(CoreEvent event, uint32_t data1, uint32_t data2)> on_event;
  std::function<void(const CoreBufferHeader& buffer)> on_empty_done;
  std::function<void(const CoreBufferHeader& buffer)> on_fill_done;
};

class SoftCodecCore {
 public:
  // Null when the role's codec is not in this libavcodec.
  static std::unique_ptr<SoftCodecCore> Create(CodecRole role, CoreCallbacks callbacks);
  static bool IsRoleAvailable(CodecRole role);
  virtual ~SoftCodecCore() = default;

  virtual CodecRole Role() const = 0;
  virtual int32_t GetPortDefinition(CorePort port, CorePortDefinition* definition) = 0;
  // Applies size, frame rate, count and format; the core derives the rest.
  virtual int32_t SetPortDefinition(CorePort port, const CorePortDefinition& definition) = 0;
  virtual int32_t SetEncoderConfig(const EncoderConfig& config) = 0;
  virtual int32_t SetBitrate(uint32_t bitrate, int32_t rc_mode) = 0;
  virtual int32_t RequestKeyFrame() = 0;
  virtual int32_t SetFrameRate(uint32_t frame_rate_q16) = 0;
  // Worker threads of libavcodec (0: its choice); before Start.
  virtual int32_t SetThreadCount(int count) = 0;

  // Registers a shared-memory block or a surface buffer mapped at `data`.
  virtual int32_t UseBuffer(CorePort port, uint8_t* data, uint32_t capacity, uint64_t cookie, bool surface,
                            uint32_t* id) = 0;
  // Pictures in this buffer follow its own layout, not the port's.
  virtual int32_t SetBufferLayout(CorePort port, uint32_t id, const CorePictureLayout& layout) = 0;
  // Registers an input without memory: each queued picture names its own
  // (a frame handed over with a dynamic handle).
  virtual int32_t UseDynamicBuffer(CorePort port, uint64_t cookie, uint32_t* id) = 0;
  virtual int32_t FreeBuffer(CorePort port, uint32_t id) = 0;
  virtual int32_t EmptyThisBuffer(uint32_t id, uint32_t offset, uint32_t length, int64_t pts, uint32_t flags) = 0;
  // Queues a dynamic input with the picture at `data` (null with length 0:
  // none, e.g. a bare end of stream); the memory stays valid until the
  // buffer comes back.
  virtual int32_t EmptyThisDynamicBuffer(uint32_t id, uint8_t* data, uint32_t length,
                                         const CorePictureLayout& layout, int64_t pts, uint32_t flags) = 0;
  virtual int32_t FillThisBuffer(uint32_t id) = 0;

  virtual int32_t Start() = 0;
  // Returns every held buffer (completions with length 0) before it answers.
  virtual int32_t Stop() = 0;
  // Returns the port's held buffers and drops its pending work before it
  // answers; the flush-done event follows.
  virtual int32_t Flush(CorePort port) = 0;
  // Disabling the output returns its held buffers; a held size change is
  // applied once the output is enabled again.
  virtual int32_t SetPortEnabled(CorePort port, bool enabled) = 0;

  // ---- test controls ----
  // The next calls of `call` ("Start", "EmptyThisBuffer", ...) return `result`; count -1: every call.
  virtual void ForceResult(const std::string& call, int32_t result, int count) = 0;
  // The core's thread sleeps `ms` before each piece of work.
  virtual void SetStallMs(int ms) = 0;
  // Raises an error event from the core's thread.
  virtual void RaiseError(int32_t code) = 0;
};

}  // namespace HwCodec
}  // namespace MIVO

#endif  // MIVO_PLATFORM_HW_CODEC_SOFT_CODEC_CORE_H
