// Pipeline dumps for diagnosis, switched on by system parameters.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_DUMPER_H
#define MIVO_MEDIA_ENGINE_PLAYER_DUMPER_H

#include <gst/gst.h>

#include <cstdint>

namespace MIVO {
namespace Media {

class __attribute__((visibility("default"))) Dumper {
 public:
  // Writes the pipeline's graph in dot form into the directory that
  // "sys.media.dump.dot.path" names, one file per call; nothing when the
  // parameter is unset.
  static void DumpDotGraph(GstPipeline& pipeline, int32_t oldState, int32_t newState);
};

}  // namespace Media
}  // namespace MIVO

#endif
