// Debugging aids of the engine library: pipeline pictures at state changes,
// one file per buffer through a chosen pad, element classification by
// factory metadata, and the GLib memory dumps of the service's dump command.
// Every path of a dump directory follows MIVO_MEDIA_DUMP_DIR (unset or
// empty: "/data/media/").
#ifndef MIVO_MEDIA_DUMPER_H
#define MIVO_MEDIA_DUMPER_H

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#define MEDIA_EXPORT __attribute__((visibility("default")))

namespace MIVO {
namespace Media {

class MEDIA_EXPORT Dumper {
 public:
  // With "sys.media.dump.dot.path" naming a directory, writes the pipeline's
  // dot graph there as "<hours>.<min>.<s>.<ms>-media-pipeline.0x<id>.<OLD>_<NEW>.dot".
  // States above PLAYING (taken as unsigned) are refused with a log line.
  static void DumpDotGraph(GstPipeline& pipeline, int32_t oldState, int32_t newState);
  // A buffer probe of DumpGstBuffer on the element's static pad; the probe
  // stays for the pad's life. Callers check IsEnableDumpGstBuffer first.
  static void AddDumpGstBufferProbe(GstElement* element, const gchar* padName);
  // Writes the buffer's bytes to "<dump dir>dump/pad_<element>_<pad>_buf_<n>",
  // n counting the pad's buffers from 0. Always lets the buffer pass.
  static GstPadProbeReturn DumpGstBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer userData);
  // "sys.media.dump.gstbuffer" is set and not 0; read at every call.
  static bool IsEnableDumpGstBuffer();
};

// True when the element factory's metadata under key, split at "/", holds
// every expected word (in any order). key must end in a NUL. False, with a
// log line, when the factory has no such key.
MEDIA_EXPORT bool MatchElementByMeta(const GstElement& elem, const std::string_view& metaKey,
                                     const std::vector<std::string_view>& expectedMetaFields);

// Registers "glibmem" and "glibpool" with the service's dump manager; the
// destructor, at process exit, unregisters them.
class MEDIA_EXPORT EngineDumpManager {
 public:
  static EngineDumpManager& GetInstance();
  // Not guarded: the framework start-up calls it once.
  void Init();
  // Write GetGMemDump's (GetGMemPoolDump's) text to fd in one write; fd -1
  // writes nothing. Always 0.
  int32_t DumpGlibMemInfo(int32_t fd);
  int32_t DumpGlibMemPoolInfo(int32_t fd);
  ~EngineDumpManager();

  EngineDumpManager(const EngineDumpManager&) = delete;
  EngineDumpManager& operator=(const EngineDumpManager&) = delete;

 private:
  // Makes the service's dump manager first, so that it outlives this one.
  EngineDumpManager();
};

// Directory of media dumps, ending in '/'.
std::string MediaDumpDir();
// The buffer-dump file of the pad's n-th buffer under dir. Element and pad
// names are GStreamer's debug names ("''" for none, "(NULL)" for an unnamed
// object); a '/' in either becomes '_' so the file stays in dir. False when
// the name does not fit the path buffer.
bool FormatBufferDumpName(const std::string& dir, GstPad* pad, uint64_t n, std::string& path);

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_DUMPER_H
