/*
 * Reports the decoder configs and assembles one hardware video decoder per call from the traits'
 * task runner and stub callback. The image provider and frame info helper go into the frame
 * factory, and the factory goes into the decoder, so each decoder owns its own set, while the
 * codec allocator is a raw pointer shared between them.
 */
#include "port/media/mojo/services/gpu_mojo_media_client_mivo.h"

#include "base/logging.h"
#include "base/synchronization.h"
#include "port/media/gpu/mivo/codec_allocator.h"
#include "port/media/gpu/mivo/direct_shared_image_video_provider.h"
#include "port/media/gpu/mivo/frame_info_helper.h"
#include "port/media/gpu/mivo/mivo_video_decoder.h"
#include "port/media/gpu/mivo/video_frame_factory_impl.h"

namespace media {

std::optional<SupportedVideoDecoderConfigs> GetPlatformSupportedVideoDecoderConfigs()
{
    LOG(INFO) << "GetPlatformSupportedVideoDecoderConfigs";
    return MivoVideoDecoder::GetSupportedConfigs();
}

std::unique_ptr<VideoDecoder> CreatePlatformVideoDecoder(const VideoDecoderTraits& traits)
{
    LOG(INFO) << "CreatePlatformVideoDecoder";
    // One lock object reaches all four parts below; separate locks would not exclude each other.
    auto drdc_lock = std::make_shared<base::RefCountedLock>();
    auto image_provider = std::make_unique<DirectSharedImageVideoProvider>(
        traits.gpu_task_runner, traits.get_command_buffer_stub_cb, drdc_lock);
    auto frame_info_helper =
        std::make_unique<FrameInfoHelper>(traits.gpu_task_runner, traits.get_command_buffer_stub_cb, drdc_lock);
    CodecAllocator* codec_allocator = CodecAllocator::GetInstance(traits.gpu_task_runner);
    auto video_frame_factory = std::make_unique<VideoFrameFactoryImpl>(
        traits.gpu_task_runner, std::move(image_provider), std::move(frame_info_helper), drdc_lock);
    return MivoVideoDecoder::Create(codec_allocator, std::move(video_frame_factory), drdc_lock);
}

}  // namespace media
