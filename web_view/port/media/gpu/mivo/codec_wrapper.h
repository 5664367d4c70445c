// A state machine and a lock around one codec decoder bridge. Decoded
// output leaves as CodecOutputBuffer handles that give their codec buffer
// back exactly once, rendered to the output window or dropped, from any
// thread. Answers are bridge codes: 0 success, 1 error, 2 try again later.
#ifndef PEXA_PORT_MEDIA_GPU_MIVO_CODEC_WRAPPER_H
#define PEXA_PORT_MEDIA_GPU_MIVO_CODEC_WRAPPER_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "base/task.h"
#include "media/base/video_frame.h"
#include "port/media/base/mivo/mivo_media_decoder_bridge_impl.h"
#include "port/media/gpu/mivo/codec_surface_bundle.h"
#include "ui/gfx/color_space.h"

namespace media {

struct CodecSurfacePair {
    std::unique_ptr<MediaCodecDecoderBridgeImpl> codec;
    std::shared_ptr<CodecSurfaceBundle> surface_bundle;
};

class CodecWrapperImpl;

// Move-only; its codec buffer goes back unrendered at destruction unless
// it was rendered.
class CodecOutputBuffer {
public:
    CodecOutputBuffer(std::shared_ptr<CodecWrapperImpl> codec, int64_t id, int32_t width, int32_t height,
                      const gfx::ColorSpace& color_space);
    ~CodecOutputBuffer();
    CodecOutputBuffer(const CodecOutputBuffer&) = delete;
    CodecOutputBuffer& operator=(const CodecOutputBuffer&) = delete;

    // Renders the buffer into the output window. False when the buffer is
    // no longer the codec's to render (flushed, discarded, codec taken,
    // error); the buffer counts as rendered either way.
    bool ReleaseToSurface();

    int64_t id() const { return id_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const gfx::ColorSpace& color_space() const { return color_space_; }

private:
    std::shared_ptr<CodecWrapperImpl> codec_;
    int64_t id_;
    bool was_rendered_ = false;
    int32_t width_;
    int32_t height_;
    gfx::ColorSpace color_space_;
};

class CodecWrapperImpl : public std::enable_shared_from_this<CodecWrapperImpl> {
public:
    enum class State : int32_t { kError = 0, kFlushed = 1, kRunning = 2, kDraining = 3, kDrained = 4 };

    // release_task_runner: the decoder's sequence, where unrendered
    // buffers are given back.
    CodecWrapperImpl(CodecSurfacePair pair, std::shared_ptr<base::TaskRunner> release_task_runner);
    ~CodecWrapperImpl();
    CodecWrapperImpl(const CodecWrapperImpl&) = delete;
    CodecWrapperImpl& operator=(const CodecWrapperImpl&) = delete;

    CodecSurfacePair TakeCodecAndBundle();
    bool HasUnreleasedBuffers();
    void DiscardAllOutputBuffers();
    bool IsFlushed();
    bool IsDraining();
    bool IsDrained();
    bool Flush();
    int32_t QueueInputBuffer(const DecoderBuffer& buffer);
    int32_t DequeueOutputBuffer(int64_t* presentation_time_us, bool* end_of_stream,
                                std::unique_ptr<CodecOutputBuffer>* codec_buffer);
    // Off the release sequence an unrendered return is posted there and
    // answers true. Otherwise true when the buffer went back to the codec.
    bool ReleaseCodecOutputBuffer(int64_t id, bool render);

    State state();

private:
    void DiscardAllOutputBuffersLocked();

    std::mutex lock_;
    State state_ = State::kFlushed;
    std::shared_ptr<CodecSurfaceBundle> surface_bundle_;
    std::unique_ptr<MediaCodecDecoderBridgeImpl> codec_;
    int64_t next_buffer_id_ = 0;
    std::map<int64_t, int32_t> buffer_ids_;
    bool elided_eos_ = false;
    const gfx::ColorSpace color_space_ = gfx::ColorSpace::CreateSRGB();
    std::shared_ptr<base::TaskRunner> release_task_runner_;
};

// The video decoder's handle on the shared impl; all calls run on the
// decoder's sequence.
class CodecWrapper {
public:
    CodecWrapper(CodecSurfacePair pair, std::shared_ptr<base::TaskRunner> release_task_runner);
    // Drops this handle's reference only; live output buffers keep the impl.
    ~CodecWrapper();
    CodecWrapper(const CodecWrapper&) = delete;
    CodecWrapper& operator=(const CodecWrapper&) = delete;

    // Both empty when the codec was already taken.
    CodecSurfacePair TakeCodecAndBundle() { return impl_->TakeCodecAndBundle(); }
    bool HasUnreleasedBuffers() { return impl_->HasUnreleasedBuffers(); }
    void DiscardAllOutputBuffers() { impl_->DiscardAllOutputBuffers(); }
    bool IsFlushed() { return impl_->IsFlushed(); }
    bool IsDraining() { return impl_->IsDraining(); }
    bool IsDrained() { return impl_->IsDrained(); }
    bool Flush() { return impl_->Flush(); }
    int32_t QueueInputBuffer(const DecoderBuffer& buffer) { return impl_->QueueInputBuffer(buffer); }
    int32_t DequeueOutputBuffer(int64_t* presentation_time_us, bool* end_of_stream,
                                std::unique_ptr<CodecOutputBuffer>* codec_buffer)
    {
        return impl_->DequeueOutputBuffer(presentation_time_us, end_of_stream, codec_buffer);
    }

private:
    std::shared_ptr<CodecWrapperImpl> impl_;
};

}  // namespace media

#endif
