// The platform video decoder: input buffers are offered, filled and queued
// by index; decoded outputs are announced by index and returned, rendered
// into the output window or dropped.
#ifndef MIVO_PEXA_MEDIA_CODEC_DECODER_ADAPTER_H
#define MIVO_PEXA_MEDIA_CODEC_DECODER_ADAPTER_H

#include <cstdint>
#include <memory>
#include <string>

namespace MIVO {
namespace Pexa {

enum DecoderAdapterCode : int32_t {
    DECODER_OK = 0,
    DECODER_ERROR = 1,
    DECODER_RETRY = 2,
};

struct CodecFormat {
    int32_t width = 0;
    int32_t height = 0;
};

// Memory of one input slot, owned by the decoder.
struct CodecBufferAdapter {
    uint8_t* addr = nullptr;
    uint32_t bufferSize = 0;
};

struct BufferInfo {
    int64_t presentationTimeUs = 0;
    int32_t size = 0;
    int32_t offset = 0;
};

// Input flags and output flags.
enum CodecBufferFlag : uint32_t {
    CODEC_BUFFER_FLAG_NONE = 0,
    CODEC_BUFFER_FLAG_EOS = 1,
    CODEC_BUFFER_FLAG_CODEC_DATA = 8,  // first buffer after creation
};

enum class ErrorType : int32_t {
    CODEC_ERROR_INTERNAL = 0,
    CODEC_ERROR_DECODE = 1,  // the stream cannot be decoded; the code is libavcodec's
};

// Called on the decoder's worker thread, one call at a time, with no lock of
// the decoder held: a callback may call any operation of the decoder,
// flush, stop and release included, but must not destroy it.
class CodecAdapterCallback {
public:
    virtual ~CodecAdapterCallback() = default;
    virtual void OnError(ErrorType errorType, int32_t errorCode) = 0;
    virtual void OnStreamChanged(const CodecFormat& format) = 0;
    virtual void OnNeedInputData(uint32_t index, CodecBufferAdapter buffer) = 0;
    virtual void OnNeedOutputData(uint32_t index, BufferInfo info, int32_t flags) = 0;
};

// Owned by the caller. Results are DecoderAdapterCode values.
class MediaCodecDecoderAdapter {
public:
    virtual ~MediaCodecDecoderAdapter() = default;
    // "video/avc" or "video/hevc".
    virtual int32_t CodecCreateForMime(const std::string& mime) = 0;
    virtual int32_t CodecRegisterCallback(std::shared_ptr<CodecAdapterCallback> callback) = 0;
    virtual int32_t CodecApplyFormat(const CodecFormat& format) = 0;
    // A NativeImageProducer* (the native image adapter's producer); rendered
    // outputs are drawn into it as RGBA.
    virtual int32_t CodecSetOutputWindow(void* window) = 0;
    virtual int32_t CodecPrepare() = 0;
    // Offers every free input slot.
    virtual int32_t CodecStart() = 0;
    // Drops queued input and pending outputs; CodecStart resumes. From
    // another thread it waits for a callback in progress; once it returns,
    // nothing offered or announced before it is called back.
    virtual int32_t CodecFlush() = 0;
    virtual int32_t CodecStop() = 0;
    // Joins the decoder's thread; nothing is called back afterwards. From
    // inside a callback the thread ends once the callback returns, and a
    // later release or the destructor joins it.
    virtual int32_t CodecRelease() = 0;
    virtual int32_t CodecQueueInput(uint32_t index, int64_t presentationTimeUs, uint32_t size, uint32_t flags) = 0;
    virtual int32_t CodecReadOutputFormat(CodecFormat& format) = 0;
    virtual int32_t CodecReturnOutput(uint32_t index, bool render) = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_MEDIA_CODEC_DECODER_ADAPTER_H
