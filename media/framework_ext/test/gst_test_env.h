// Shared set-up of the media tests: GStreamer on the patched prefix with a
// private copy of the warmed registry, plus small helpers to watch logs.
#ifndef MIVO_MEDIA_GST_TEST_ENV_H
#define MIVO_MEDIA_GST_TEST_ENV_H

#include <gst/gst.h>

#include <mutex>
#include <string>
#include <vector>

namespace MIVO {
namespace Media {
namespace testing {

// Initialises GStreamer once per process. Safe to call from every test.
void InitGstOnce();

// Path of a fixture built next to the tests (t.mp4, rot90.mp4).
std::string FixturePath(const std::string& name);

// Collects GStreamer debug lines of one category while alive, at the given
// threshold for that category.
class DebugLogCapture {
 public:
  DebugLogCapture(const char* category, GstDebugLevel level);
  ~DebugLogCapture();
  DebugLogCapture(const DebugLogCapture&) = delete;
  DebugLogCapture& operator=(const DebugLogCapture&) = delete;

  // Lines whose text contains `needle`.
  std::vector<std::string> Matching(const std::string& needle);

 private:
  static void Log(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar* function,
                  gint line, GObject* object, GstDebugMessage* message, gpointer user_data);
  std::string category_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Collects g_log criticals and warnings of one log domain while alive.
class GLogCapture {
 public:
  explicit GLogCapture(const char* domain);
  ~GLogCapture();
  GLogCapture(const GLogCapture&) = delete;
  GLogCapture& operator=(const GLogCapture&) = delete;

  std::vector<std::string> Take();

 private:
  static void Log(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer user_data);
  std::string domain_;
  guint handler_;
  std::mutex mutex_;  // GLib calls handlers from the logging thread, unlocked
  std::vector<std::string> lines_;
};

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif
