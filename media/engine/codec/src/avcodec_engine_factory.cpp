#include "avcodec_engine_factory.h"

#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVCodecEngineFactory");
}

namespace MIVO {
namespace Media {

std::unique_ptr<ProcessorBase> AVCodecEngineFactory::CreateProcessor(AVCodecType type)
{
  switch (type) {
    case AVCODEC_TYPE_VIDEO_ENCODER:
      return std::make_unique<ProcessorVencImpl>();
    case AVCODEC_TYPE_VIDEO_DECODER:
      return std::make_unique<ProcessorVdecImpl>();
    case AVCODEC_TYPE_AUDIO_ENCODER:
      return std::make_unique<ProcessorAencImpl>();
    case AVCODEC_TYPE_AUDIO_DECODER:
      return std::make_unique<ProcessorAdecImpl>();
    default:
      MEDIA_LOGE("Unknown type");
      return nullptr;
  }
}

std::unique_ptr<SinkBase> AVCodecEngineFactory::CreateSink(SinkType type)
{
  switch (type) {
    case SINK_TYPE_BYTEBUFFER:
      return std::make_unique<SinkBytebufferImpl>();
    case SINK_TYPE_SURFACE:
      return std::make_unique<SinkSurfaceImpl>();
    default:
      MEDIA_LOGE("Unknown type");
      return nullptr;
  }
}

std::unique_ptr<SrcBase> AVCodecEngineFactory::CreateSrc(SrcType type)
{
  switch (type) {
    case SRC_TYPE_BYTEBUFFER:
      return std::make_unique<SrcBytebufferImpl>();
    case SRC_TYPE_SURFACE:
      return std::make_unique<SrcSurfaceImpl>();
    default:
      MEDIA_LOGE("Unknown type");
      return nullptr;
  }
}

}  // namespace Media
}  // namespace MIVO
