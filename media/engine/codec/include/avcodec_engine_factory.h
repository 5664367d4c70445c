// Makes the codec engine's processors and ports by type.
#ifndef MIVO_MEDIA_AVCODEC_ENGINE_FACTORY_H
#define MIVO_MEDIA_AVCODEC_ENGINE_FACTORY_H

#include <memory>

#include "avcodec_info.h"
#include "processor_base.h"
#include "sink_base.h"
#include "src_base.h"

namespace MIVO {
namespace Media {

enum SinkType : int32_t { SINK_TYPE_BYTEBUFFER = 0, SINK_TYPE_SURFACE = 1 };
enum SrcType : int32_t { SRC_TYPE_BYTEBUFFER = 0, SRC_TYPE_SURFACE = 1 };

class AVCodecEngineFactory {
 public:
  // Null (and "Unknown type") for a value outside the enum.
  static std::unique_ptr<ProcessorBase> CreateProcessor(AVCodecType type);
  static std::unique_ptr<SinkBase> CreateSink(SinkType type);
  static std::unique_ptr<SrcBase> CreateSrc(SrcType type);
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_AVCODEC_ENGINE_FACTORY_H
