// The GPU service's hold on one platform video decoder: the codec's
// notifications become two first-in-first-out queues (free input slots,
// decoded outputs) that the codec wrapper polls on the decoder's sequence.
// Answers: 0 success, 1 error, 2 try again later.
#ifndef PEXA_PORT_MEDIA_BASE_MIVO_MIVO_MEDIA_DECODER_BRIDGE_IMPL_H
#define PEXA_PORT_MEDIA_BASE_MIVO_MIVO_MEDIA_DECODER_BRIDGE_IMPL_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <memory>

#include "base/task.h"
#include "media_codec_decoder_adapter.h"

namespace media {

enum BridgeResult : int32_t { kBridgeOk = 0, kBridgeError = 1, kBridgeTryAgainLater = 2 };

// The kit's video-codec identifiers the bridge knows.
enum VideoCodecId : int32_t { kCodecH264 = 1, kCodecHEVC = 8 };

struct CodecCreationConfig {
    int32_t codec = 0;
    // Run on the configured task runner's sequence whenever a slot was queued.
    base::RepeatingClosure on_buffers_available;
};

struct InputSlot {
    uint32_t index = 0;
    uint8_t* address = nullptr;
    uint32_t capacity = 0;
};

struct OutputSlot {
    uint32_t index = 0;
    int32_t flags = 0;
    int64_t presentation_time_us = 0;
    int32_t size = 0;
    int32_t offset = 0;
    // The format announced last before this output, and how many
    // announcements there were by then.
    MIVO::Pexa::CodecFormat format;
    uint32_t announcements = 0;
};

// Queue contents are touched on the configured sequence only; the flags
// are read and written from any thread.
struct DecoderQueueState {
    std::deque<InputSlot> input_queue;
    std::deque<OutputSlot> output_queue;
    std::atomic<bool> flushing{false};
    std::atomic<bool> error{false};
    // The format in effect for the codec's next outputs: the configured one,
    // then each announced one (codec thread).
    std::mutex format_mutex;
    MIVO::Pexa::CodecFormat announced;
    std::atomic<uint32_t> announcements{0};
};

class CodecBridgeCallback : public MIVO::Pexa::CodecAdapterCallback,
                            public std::enable_shared_from_this<CodecBridgeCallback> {
public:
    explicit CodecBridgeCallback(std::shared_ptr<DecoderQueueState> state);
    void set_buffers_available(base::RepeatingClosure closure) { buffers_available_ = std::move(closure); }
    // Set before the codec starts; read from the codec's thread afterwards.
    void set_task_runner(std::shared_ptr<base::TaskRunner> runner) { std::atomic_store(&task_runner_, runner); }

    void OnError(MIVO::Pexa::ErrorType type, int32_t code) override;
    void OnStreamChanged(const MIVO::Pexa::CodecFormat& format) override;
    void OnNeedInputData(uint32_t index, MIVO::Pexa::CodecBufferAdapter buffer) override;
    void OnNeedOutputData(uint32_t index, MIVO::Pexa::BufferInfo info, int32_t flags) override;

private:
    // On the configured sequence.
    void QueueOutput(const OutputSlot& slot);
    base::RepeatingClosure buffers_available_;
    std::shared_ptr<base::TaskRunner> task_runner_;
    std::shared_ptr<DecoderQueueState> state_;
};

class MediaCodecDecoderBridgeImpl {
public:
    // The codec allocator's factory. Null on the emulator or for a codec
    // other than H.264 and HEVC; a bridge whose created() is false has no
    // usable codec.
    static std::unique_ptr<MediaCodecDecoderBridgeImpl> CreateVideoDecoder(const CodecCreationConfig& config);
    // CreateVideoDecoder after the device check, over the given adapter
    // (null: the adapter could not be had).
    static std::unique_ptr<MediaCodecDecoderBridgeImpl> CreateWithAdapter(
        const CodecCreationConfig& config, std::unique_ptr<MIVO::Pexa::MediaCodecDecoderAdapter> adapter);

    MediaCodecDecoderBridgeImpl();
    // Releases the codec unless ReleaseBridgeDecoder already did.
    ~MediaCodecDecoderBridgeImpl();
    MediaCodecDecoderBridgeImpl(const MediaCodecDecoderBridgeImpl&) = delete;
    MediaCodecDecoderBridgeImpl& operator=(const MediaCodecDecoderBridgeImpl&) = delete;

    int32_t ConfigureBridgeDecoder(const MIVO::Pexa::CodecFormat& format, std::shared_ptr<base::TaskRunner> runner);
    int32_t SetBridgeOutputSurface(void* window);
    int32_t PrepareBridgeDecoder();
    int32_t StartBridgeDecoder();
    int32_t FlushBridgeDecoder();
    // Releases the codec once; later calls answer 0 and leave it alone.
    int32_t ReleaseBridgeDecoder();
    // An input larger than the front slot is refused (1), never cut.
    int32_t QueueInputBuffer(const uint8_t* data, uint64_t size, int64_t presentation_time_us);
    int32_t QueueInputBufferEOS();
    int32_t DequeueOutputBuffer(int64_t& presentation_time_us, int32_t& index, bool& end_of_stream);
    int32_t ReleaseOutputBuffer(uint32_t index, bool render);
    int32_t GetOutputFormatBridgeDecoder(MIVO::Pexa::CodecFormat& format);

    bool created() const { return created_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    std::atomic<bool> started_{false};
    bool first_input_ = true;
    std::shared_ptr<DecoderQueueState> queue_state_;
    std::shared_ptr<CodecBridgeCallback> callback_;
    std::unique_ptr<MIVO::Pexa::MediaCodecDecoderAdapter> codec_;
    bool created_ = false;
    bool released_ = false;
    std::shared_ptr<base::TaskRunner> task_runner_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    // The output dequeued last, for its format.
    bool dequeued_ = false;
    OutputSlot last_output_;
};

}  // namespace media

#endif
