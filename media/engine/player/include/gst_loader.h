// The one-time start-up of GStreamer in the media service's process: GLib's
// and GStreamer's logs bridged to the platform log, debug levels from
// "sys.media.log.level", gst_init with the service's argument vector.
// Internal to the engine library.
#ifndef MIVO_MEDIA_GST_LOADER_H
#define MIVO_MEDIA_GST_LOADER_H

#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace MIVO {
namespace Media {

class GstLoader {
 public:
  // The process's loader, created on first use, never de-initialised.
  static GstLoader& Instance();

  // MSERR_OK once the framework is (or already was) started; MSERR_NO_MEMORY
  // when the argument vector could not be built, and the next call tries
  // again. Runs under the loader lock.
  int32_t SetUp();
  // Re-applies "sys.media.log.level" under the loader lock.
  void UpdateLogLevel() const;

  GstLoader(const GstLoader&) = delete;
  GstLoader& operator=(const GstLoader&) = delete;

 private:
  GstLoader() = default;
  bool isInit_ = false;
  mutable std::mutex mutex_;
};

// The level a letter of the parameter stands for; false for any other
// character (letters are case-sensitive and FIXME has none).
bool GstLevelFromLetter(char letter, GstDebugLevel& level);

// The category map of the level parameter never grows beyond this, and
// names longer than kMaxLogCategoryNameLength are skipped.
constexpr size_t kMaxLogCategories = 512;
constexpr size_t kMaxLogCategoryNameLength = 127;

// Merges the "category:letter,..." items of value into map (malformed items
// are skipped); returns the number of items taken.
size_t MergeLogLevelItems(const std::string& value, std::map<std::string, char>& map);

// Reads the parameter, merges it into the process's persistent map and sets
// the framework's thresholds from the whole map. The caller holds the
// loader lock (SetUp does already).
void SetGstLogLevelFromSysPara();

// GLib's default handler and the handler of domain "GStreamer".
void GLogCallbackFunc(const gchar* logDomain, GLogLevelFlags logLevel, const gchar* message, gpointer userData);
// GStreamer's debug log function.
void GstLogCallbackFunc(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar* function,
                        gint line, GObject* object, GstDebugMessage* message, gpointer userData);

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_GST_LOADER_H
