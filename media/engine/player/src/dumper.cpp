#include "dumper.h"

#include <sys/time.h>

#include <cstdio>
#include <string>

#include "directory_ex.h"
#include "media_log.h"
#include "parameters.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("GstDumper");
constexpr size_t kPathBufferSize = 4096;
constexpr unsigned long kPipelineAddrMask = 0xFFFFF8;
}  // namespace

void Dumper::DumpDotGraph(GstPipeline& pipeline, int32_t oldState, int32_t newState) {
  if (static_cast<uint32_t>(oldState) > GST_STATE_PLAYING || static_cast<uint32_t>(newState) > GST_STATE_PLAYING) {
    MEDIA_LOGE("invalid state, oldState: %{public}d, newState: %{public}d", oldState, newState);
    return;
  }
  std::string dir;
  if (system::GetStringParameter("sys.media.dump.dot.path", dir, "") != 0 || dir.empty()) {
    return;
  }
  std::string realDir;
  if (!PathToRealPath(dir, realDir)) {
    MEDIA_LOGE("invalid dump path: %{public}s", dir.c_str());
    return;
  }
  struct timeval tv = {};
  if (gettimeofday(&tv, nullptr) != 0) {
    MEDIA_LOGE("get time of day failed");
    return;
  }
  unsigned long addr = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&pipeline)) & kPipelineAddrMask;
  const char* oldName = gst_element_state_get_name(static_cast<GstState>(oldState));
  const char* newName = gst_element_state_get_name(static_cast<GstState>(newState));
  char path[kPathBufferSize] = {0};
  unsigned long hours = static_cast<unsigned long>(tv.tv_sec) / 3600;
  auto minutes = static_cast<unsigned>((tv.tv_sec / 60) % 60);
  auto seconds = static_cast<unsigned>(tv.tv_sec % 60);
  auto millis = static_cast<unsigned>(tv.tv_usec / 1000);
  int len = snprintf(path, sizeof(path), "%s/%lu.%u.%u.%u-media-pipeline.0x%06lX.%s_%s.dot", realDir.c_str(), hours, minutes,
                     seconds, millis, addr, oldName, newName);
  if (len < 0 || static_cast<size_t>(len) >= sizeof(path)) {
    MEDIA_LOGE("dump dot failed for 0x%{public}06lX %{public}s to %{public}s", addr, oldName, newName);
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
