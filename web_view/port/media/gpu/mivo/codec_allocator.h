// Creates and releases platform codecs off the GPU main thread: every
// creation and release runs on one codec sequence that may block, and its
// result comes back on the requester's sequence.
#ifndef PEXA_PORT_MEDIA_GPU_MIVO_CODEC_ALLOCATOR_H
#define PEXA_PORT_MEDIA_GPU_MIVO_CODEC_ALLOCATOR_H

#include <functional>
#include <memory>

#include "base/task.h"
#include "port/media/base/mivo/mivo_media_decoder_bridge_impl.h"

namespace media {

class CodecAllocator {
public:
    using CodecFactoryCB = std::function<std::unique_ptr<MediaCodecDecoderBridgeImpl>(const CodecCreationConfig&)>;
    using CodecCreatedCB = std::function<void(std::unique_ptr<MediaCodecDecoderBridgeImpl>)>;

    // The process's allocator; the first call makes it on that task runner
    // (the GPU main thread's) with the bridge's factory, later calls ignore
    // their argument. Lives until the process ends.
    static CodecAllocator* GetInstance(std::shared_ptr<base::TaskRunner> task_runner);

    CodecAllocator(CodecFactoryCB factory, std::shared_ptr<base::TaskRunner> task_runner);
    // Runs the creations and releases already posted, then joins.
    virtual ~CodecAllocator();
    CodecAllocator(const CodecAllocator&) = delete;
    CodecAllocator& operator=(const CodecAllocator&) = delete;

    // codec_created runs later on the calling sequence, with null when no
    // usable codec could be made.
    virtual void CreateMediaCodecAsync(CodecCreatedCB codec_created, std::unique_ptr<CodecCreationConfig> config);
    // Releases the codec and destroys the bridge; done runs afterwards on
    // the calling sequence.
    virtual void ReleaseMediaCodec(std::unique_ptr<MediaCodecDecoderBridgeImpl> codec, base::OnceClosure done);

private:
    std::shared_ptr<base::TaskRunner> GetCodecTaskRunner();

    std::shared_ptr<base::TaskRunner> task_runner_;
    CodecFactoryCB factory_;
    std::unique_ptr<base::Thread> codec_thread_;  // allocator sequence only
};

}  // namespace media

#endif
