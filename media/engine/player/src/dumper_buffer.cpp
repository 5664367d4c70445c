// Buffer dumps: one file per buffer through a probed pad.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "dumper.h"
#include "media_log.h"
#include "parameters.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("GstDumper");
constexpr char kBufferDumpParam[] = "sys.media.dump.gstbuffer";
constexpr char kBufferDumpPattern[] = "%sdump/pad_%s_%s_buf_%lu";
constexpr size_t kPathBufferSize = 4096;  // including the NUL

std::mutex g_counterMutex;
// Never shrinks: a pad address reused by a new pad continues the old count.
std::unordered_map<GstPad*, uint64_t> g_padBufferCounts;

// GStreamer's pad debug names: "''" for no parent (or no pad), "(NULL)" for
// an unnamed parent.
void PadDebugNames(GstPad* pad, const char*& element, const char*& padName)
{
  element = "''";
  padName = "''";
  if (pad == nullptr) {
    return;
  }
  GstObject* parent = GST_OBJECT_PARENT(pad);
  if (parent != nullptr) {
    element = GST_STR_NULL(GST_OBJECT_NAME(parent));
  }
  if (GST_OBJECT_NAME(pad) != nullptr) {
    padName = GST_OBJECT_NAME(pad);
  }
}

// A '/' in a name would put the file outside the dump directory.
std::string WithoutSlashes(const char* name)
{
  std::string safe(name);
  for (char& c : safe) {
    if (c == '/') {
      c = '_';
    }
  }
  return safe;
}
}  // namespace

namespace MIVO {
namespace Media {

std::string MediaDumpDir()
{
  const char* dir = std::getenv("MIVO_MEDIA_DUMP_DIR");
  if (dir == nullptr || dir[0] == '\0') {
    return "/data/media/";
  }
  std::string path(dir);
  if (path.back() != '/') {
    path += '/';
  }
  return path;
}

bool FormatBufferDumpName(const std::string& dir, GstPad* pad, uint64_t n, std::string& path)
{
  const char* element;
  const char* padName;
  PadDebugNames(pad, element, padName);
  char buffer[kPathBufferSize] = {0};
  int written = snprintf(buffer, sizeof(buffer), kBufferDumpPattern, dir.c_str(), WithoutSlashes(element).c_str(),
                         WithoutSlashes(padName).c_str(), static_cast<unsigned long>(n));
  if (written < 0 || static_cast<size_t>(written) >= sizeof(buffer)) {
    return false;
  }
  path.assign(buffer, static_cast<size_t>(written));
  return true;
}

void Dumper::AddDumpGstBufferProbe(GstElement* element, const gchar* padName)
{
  MEDIA_CHECK_AND_RETURN(element != nullptr && padName != nullptr);
  GstPad* pad = gst_element_get_static_pad(element, padName);
  MEDIA_CHECK_AND_RETURN(pad != nullptr);
  (void)gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, DumpGstBuffer, nullptr, nullptr);
  gst_object_unref(pad);
}

GstPadProbeReturn Dumper::DumpGstBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer userData)
{
  (void)userData;
  MEDIA_CHECK_AND_RETURN_RET(pad != nullptr && info != nullptr, GST_PAD_PROBE_OK);
  if ((static_cast<unsigned int>(info->type) & GST_PAD_PROBE_TYPE_BUFFER) == 0) {
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buf = gst_pad_probe_info_get_buffer(info);
  MEDIA_CHECK_AND_RETURN_RET(buf != nullptr, GST_PAD_PROBE_OK);
  GstMapInfo mapInfo = GST_MAP_INFO_INIT;
  MEDIA_CHECK_AND_RETURN_RET(gst_buffer_map(buf, &mapInfo, GST_MAP_READ), GST_PAD_PROBE_OK);

  uint64_t n;
  {
    std::lock_guard<std::mutex> lock(g_counterMutex);
    uint64_t& count = g_padBufferCounts[pad];
    n = count++;
  }

  std::string path;
  if (!FormatBufferDumpName(MediaDumpDir(), pad, n, path)) {
    const char* element;
    const char* padName;
    PadDebugNames(pad, element, padName);
    MEDIA_LOGE("dump buffer failed for 0x%{public}06lX, pad is %{public}s:%{public}s", MediaFakePointer(buf),
               element, padName);
    gst_buffer_unmap(buf, &mapInfo);
    return GST_PAD_PROBE_OK;
  }
  FILE* file = fopen(path.c_str(), "wb");
  if (file != nullptr) {
    (void)fwrite(mapInfo.data, 1, mapInfo.size, file);
    (void)fflush(file);
    (void)fclose(file);
  }
  gst_buffer_unmap(buf, &mapInfo);
  MEDIA_LOGD("wrote buffer to %{public}s", path.c_str());
  return GST_PAD_PROBE_OK;
}

bool Dumper::IsEnableDumpGstBuffer()
{
  return system::GetIntParameter(kBufferDumpParam, 0) != 0;
}

}  // namespace Media
}  // namespace MIVO
