// The codec object interface the video decoder and encoder bases drive, and
// the buffer- and parameter-manager interfaces a codec object is built from.
// Shared with the hardware codec elements: slot order and values are fixed.
#ifndef MIVO_GST_CODEC_INTERFACE_H
#define MIVO_GST_CODEC_INTERFACE_H

#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <vector>

// Result codes of every codec operation.
enum GstCodecRet : int32_t {
  GST_CODEC_OK = 0,
  GST_CODEC_FORMAT_CHANGE = 1,  // output format changed (pull)
  GST_CODEC_EOS = 2,            // output reached end of stream (pull)
  GST_CODEC_FLUSH = 3,          // flushing or stopped; nothing exchanged
  GST_CODEC_ERROR = -1,
};

// Port selection of Flush and ActiveBufferMgr.
enum GstCodecDirect : int32_t {
  GST_CODEC_OUTPUT = 2,
  GST_CODEC_ALL = 3,
};

// Coding of a decoder's input or an encoder's output.
enum GstCompressionFormat : int32_t {
  GST_AVC = 0,
  GST_HEVC = 1,
};

// Parameter keys. The codec reads or writes the element fields each key
// names; the two spellings of keys 0, 1, 8 and 9 are the bases' and the
// parameter managers' names for the same value.
enum GstCodecParamKey : int32_t {
  GST_VIDEO_INPUT_COMMON = 0,
  GST_INPUT_VIDEO_COMMON = 0,
  GST_VIDEO_OUTPUT_COMMON = 1,
  GST_OUTPUT_VIDEO_COMMON = 1,
  GST_VIDEO_FORMAT = 2,
  GST_VIDEO_SURFACE_INIT = 3,
  GST_DYNAMIC_BITRATE = 5,
  GST_REQUEST_I_FRAME = 6,
  GST_VENDOR = 7,
  GST_VIDEO_ENCODER_CONFIG = 8,
  GST_CONFIG_ENCODER_PARAMS = 8,
  GST_DYNAMIC_FRAME_RATE = 9,
  GST_FRAME_RATE = 9,
  GST_METADATA_MODE = 10,
  GST_BUFFER_USAGE = 11,
};

namespace MIVO {
namespace Media {

class ICodecBufferMgr {
 public:
  virtual ~ICodecBufferMgr() = default;
  virtual int32_t AllocateBuffers() = 0;
  virtual int32_t UseBuffers(std::vector<GstBuffer *> buffers) = 0;
  virtual int32_t PushBuffer(GstBuffer *buffer) = 0;
  virtual int32_t PullBuffer(GstBuffer **buffer) = 0;
  virtual int32_t FreeBuffers() = 0;
  virtual int32_t Flush(bool enable) = 0;
};

class ICodecParamsMgr {
 public:
  virtual ~ICodecParamsMgr() = default;
  virtual int32_t SetParameter(GstCodecParamKey key, GstElement *element) = 0;
  virtual int32_t GetParameter(GstCodecParamKey key, GstElement *element) = 0;
};

// A codec object: the bases hold it by shared pointer from open to close.
// Operations returning int32_t return a GstCodecRet value.
class IGstCodec {
 public:
  virtual ~IGstCodec() = default;
  virtual int32_t Init() = 0;
  virtual void SetInBufferMgr(std::shared_ptr<ICodecBufferMgr> bufferMgr) { (void)bufferMgr; }
  virtual void SetOutBufferMgr(std::shared_ptr<ICodecBufferMgr> bufferMgr) { (void)bufferMgr; }
  virtual void SetParamsMgr(std::shared_ptr<ICodecParamsMgr> paramsMgr) { (void)paramsMgr; }
  // The codec reads (set) or writes (get) the element fields the key names.
  virtual int32_t SetParameter(GstCodecParamKey key, GstElement *element) = 0;
  virtual int32_t GetParameter(GstCodecParamKey key, GstElement *element) = 0;
  virtual int32_t Start() = 0;
  virtual int32_t Stop() = 0;
  // Registers the buffers; the caller keeps its own references.
  virtual int32_t UseInputBuffers(std::vector<GstBuffer *> buffers) = 0;
  // Borrowed buffer; null asks for a drain and end of stream on the output.
  virtual int32_t PushInputBuffer(GstBuffer *buffer) = 0;
  virtual int32_t FreeInputBuffers() = 0;
  // Shared-memory output: the references pass to the codec. Surface output:
  // an empty vector.
  virtual int32_t UseOutputBuffers(std::vector<GstBuffer *> buffers) = 0;
  // Gives one empty output buffer back (borrowed).
  virtual int32_t PushOutputBuffer(GstBuffer *buffer) = 0;
  // Blocks until a picture (a new reference in *buffer) or an event.
  virtual int32_t PullOutputBuffer(GstBuffer **buffer) = 0;
  virtual int32_t FreeOutputBuffers() = 0;
  virtual int32_t Flush(GstCodecDirect direct) = 0;
  virtual int32_t ActiveBufferMgr(GstCodecDirect direct, bool active) = 0;
  virtual void Deinit() = 0;
  virtual void OnCodecDied() = 0;
  virtual void SetOutputPool(GstBufferPool *pool) = 0;
  // TRUE when a reported format change is real and must be handled.
  virtual bool IsFormatChanged() = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif
