// Pipeline pictures at state changes.
#include <sys/time.h>

#include <cstdio>
#include <string>

#include "directory_ex.h"
#include "dumper.h"
#include "media_log.h"
#include "parameters.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("GstDumper");
constexpr char kDotPathParam[] = "sys.media.dump.dot.path";
constexpr size_t kPathBufferSize = 4096;  // including the NUL
constexpr unsigned long kPipelineIdMask = 0xFFFFF8;
constexpr uint32_t kSecondsPerHour = 3600;
constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kMicrosPerMilli = 1000;
}  // namespace

namespace MIVO {
namespace Media {

void Dumper::DumpDotGraph(GstPipeline& pipeline, int32_t oldState, int32_t newState)
{
  if (static_cast<uint32_t>(oldState) > GST_STATE_PLAYING || static_cast<uint32_t>(newState) > GST_STATE_PLAYING) {
    MEDIA_LOGE("invalid state, oldState: %{public}d, newState: %{public}d", oldState, newState);
    return;
  }
  std::string dumpDir;
  if (system::GetStringParameter(kDotPathParam, dumpDir, "") != 0 || dumpDir.empty()) {
    return;
  }
  std::string realPath;
  if (!PathToRealPath(dumpDir, realPath)) {
    MEDIA_LOGE("invalid dump path: %{public}s", dumpDir.c_str());
    return;
  }
  struct timeval now = {};
  if (gettimeofday(&now, nullptr) != 0) {
    MEDIA_LOGE("get time of day failed");
    return;
  }
  const unsigned long pipelineId = reinterpret_cast<uintptr_t>(&pipeline) & kPipelineIdMask;
  const char* oldName = gst_element_state_get_name(static_cast<GstState>(oldState));
  const char* newName = gst_element_state_get_name(static_cast<GstState>(newState));
  const uint64_t seconds = static_cast<uint64_t>(now.tv_sec);
  char path[kPathBufferSize] = {0};
  int written = snprintf(path, sizeof(path), "%s/%lu.%u.%u.%u-media-pipeline.0x%06lX.%s_%s.dot", realPath.c_str(),
                         static_cast<unsigned long>(seconds / kSecondsPerHour),
                         static_cast<uint32_t>((seconds % kSecondsPerHour) / kSecondsPerMinute),
                         static_cast<uint32_t>(seconds % kSecondsPerMinute),
                         static_cast<uint32_t>(now.tv_usec / kMicrosPerMilli), pipelineId, oldName, newName);
  if (written < 0 || static_cast<size_t>(written) >= sizeof(path)) {
    MEDIA_LOGE("dump dot failed for 0x%{public}06lX %{public}s to %{public}s", pipelineId, oldName, newName);
    return;
  }
  FILE* file = fopen(path, "wb");
  if (file == nullptr) {
    MEDIA_LOGE("open path failed, %{public}s", path);
    return;
  }
  gchar* dot = gst_debug_bin_to_dot_data(GST_BIN(&pipeline), GST_DEBUG_GRAPH_SHOW_ALL);
  if (dot != nullptr) {
    (void)fputs(dot, file);
    g_free(dot);
  }
  (void)fclose(file);
  MEDIA_LOGD("wrote pipeline graph to : '%{public}s'", path);
}

}  // namespace Media
}  // namespace MIVO
