// The kit's video decoder on the platform codec: H.264 and HEVC buffers go
// to the codec through the codec wrapper, decoded buffers leave as frames
// over the texture owner's external texture. The texture owner and the
// codec are made at the first decode; the codec is created and released on
// the codec allocator's thread. Everything else runs on one sequence, the
// one the decoder is made on.
#ifndef PEXA_PORT_MEDIA_GPU_MIVO_MIVO_VIDEO_DECODER_H
#define PEXA_PORT_MEDIA_GPU_MIVO_MIVO_VIDEO_DECODER_H

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "base/synchronization.h"
#include "base/task.h"
#include "media/base/video_decoder.h"
#include "port/media/gpu/mivo/codec_allocator.h"
#include "port/media/gpu/mivo/codec_surface_bundle.h"
#include "port/media/gpu/mivo/codec_wrapper.h"
#include "port/media/gpu/mivo/video_frame_factory.h"

namespace media {

class MivoVideoDecoder : public VideoDecoder {
public:
    enum State : int32_t { kInitializing = 0, kRunning = 1, kError = 2 };
    enum DrainType : int32_t { kForReset = 0, kForDestroy = 1 };

    // The decoder behind a wrapper whose destruction ends the decoder
    // asynchronously (its codec released through the allocator, which
    // must outlive it). Made and used on the calling sequence.
    static std::unique_ptr<VideoDecoder> Create(CodecAllocator* codec_allocator,
                                                std::unique_ptr<VideoFrameFactory> video_frame_factory,
                                                std::shared_ptr<base::RefCountedLock> drdc_lock);
    // The ranges the GPU media client advertises; made once per process.
    static const SupportedVideoDecoderConfigs& GetSupportedConfigs();

    MivoVideoDecoder(const MivoVideoDecoder&) = delete;
    MivoVideoDecoder& operator=(const MivoVideoDecoder&) = delete;

    // VideoDecoder:
    bool IsPlatformDecoder() const override { return false; }
    bool SupportsDecryption() const override { return false; }
    void Initialize(const VideoDecoderConfig& config, bool low_delay, InitCB init_cb, OutputCB output_cb,
                    WaitingCB waiting_cb) override;
    void Decode(std::shared_ptr<DecoderBuffer> buffer, DecodeCB decode_cb) override;
    void Reset(base::OnceClosure closure) override;
    bool NeedsBitstreamConversion() const override { return true; }
    bool CanReadWithoutStalling() const override { return false; }
    int GetMaxDecodeRequests() const override { return 2; }
    bool FramesHoldExternalResources() const override { return false; }
    VideoDecoderType GetDecoderType() const override { return VideoDecoderType::kMediaCodec; }

private:
    friend class MivoVideoDecoderDestructionWrapper;
    friend struct std::default_delete<MivoVideoDecoder>;
    struct PendingDecode {
        std::shared_ptr<DecoderBuffer> buffer;
        DecodeCB decode_cb;
    };
    // Stands for a weak pointer: bound closures hold a weak reference and
    // do nothing once the token was replaced.
    using WeakToken = std::shared_ptr<char>;

    MivoVideoDecoder(CodecAllocator* codec_allocator, std::unique_ptr<VideoFrameFactory> video_frame_factory,
                     std::shared_ptr<base::RefCountedLock> drdc_lock);
    ~MivoVideoDecoder() override;
    static void DestroyAsync(std::unique_ptr<MivoVideoDecoder> decoder);

    void StartLazyInit();
    void OnVideoFrameFactoryInitialized(std::shared_ptr<gpu::TextureOwner> texture_owner);
    void CreateCodec();
    static void OnCodecConfiguredInternal(std::weak_ptr<char> token, MivoVideoDecoder* decoder,
                                          CodecAllocator* codec_allocator,
                                          std::shared_ptr<CodecSurfaceBundle> surface_bundle,
                                          std::unique_ptr<MediaCodecDecoderBridgeImpl> codec);
    void OnCodecConfigured(std::shared_ptr<CodecSurfaceBundle> surface_bundle,
                           std::unique_ptr<MediaCodecDecoderBridgeImpl> codec);
    void PumpCodec();
    bool QueueInput();
    bool DequeueOutput();
    void ForwardVideoFrame(int32_t reset_generation, std::shared_ptr<VideoFrame> frame);
    void RunEosDecodeCb(int32_t reset_generation);
    void CancelPendingDecodes(int32_t status);
    void StartDrainingCodec(DrainType drain_type);
    void OnCodecDrained();
    void FlushCodec();
    void ReleaseCodec();
    void EnterTerminalState();

    std::shared_ptr<base::RefCountedLock> drdc_lock_;
    State state_ = kInitializing;
    bool lazy_init_pending_ = true;
    std::deque<PendingDecode> pending_decodes_;
    std::optional<DrainType> drain_type_;
    base::OnceClosure reset_cb_;
    int32_t reset_generation_ = 0;
    DecodeCB eos_decode_cb_;
    OutputCB output_cb_;
    VideoDecoderConfig decoder_config_;
    bool has_config_ = false;
    std::unique_ptr<CodecWrapper> codec_;
    CodecAllocator* codec_allocator_;
    std::shared_ptr<CodecSurfaceBundle> target_surface_bundle_;
    std::shared_ptr<CodecSurfaceBundle> texture_owner_bundle_;
    std::unique_ptr<VideoFrameFactory> video_frame_factory_;
    bool deferred_flush_pending_ = false;
    WeakToken weak_token_ = std::make_shared<char>();
    WeakToken codec_allocator_token_ = std::make_shared<char>();
};

}  // namespace media

#endif
