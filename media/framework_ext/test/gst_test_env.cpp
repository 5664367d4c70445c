#include "gst_test_env.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "mivo_testing/temp_dir.h"

namespace MIVO {
namespace Media {
namespace testing {

void InitGstOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Each test process scans nothing: it starts from a copy of the warmed
    // registry, so parallel tests never write one file.
    // The copy's directory is removed at exit, after gst_deinit below.
    const char* warm = std::getenv("MIVO_GST_WARM_REGISTRY");
    static const MIVO::testing::TempDir dir("mivo-gst-registry");
    std::string path = dir.File("registry.bin");
    if (warm != nullptr) {
      std::ifstream in(warm, std::ios::binary);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << in.rdbuf();
    }
    setenv("GST_REGISTRY_1_0", path.c_str(), 1);
    gst_init(nullptr, nullptr);
    // Frees what GStreamer keeps for the process, so leak checkers see ours.
    std::atexit([] { gst_deinit(); });
  });
}

std::string FixturePath(const std::string& name) {
  return std::string(MIVO_MEDIA_FIXTURE_DIR) + "/" + name;
}

DebugLogCapture::DebugLogCapture(const char* category, GstDebugLevel level) : category_(category) {
  gst_debug_set_threshold_for_name(category, level);
  gst_debug_add_log_function(&DebugLogCapture::Log, this, nullptr);
}

DebugLogCapture::~DebugLogCapture() {
  gst_debug_remove_log_function_by_data(this);
  gst_debug_unset_threshold_for_name(category_.c_str());
}

std::vector<std::string> DebugLogCapture::Matching(const std::string& needle) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> result;
  for (const auto& line : lines_) {
    if (line.find(needle) != std::string::npos) {
      result.push_back(line);
    }
  }
  return result;
}

void DebugLogCapture::Log(GstDebugCategory* category, GstDebugLevel level, const gchar*, const gchar*, gint,
                          GObject*, GstDebugMessage* message, gpointer user_data) {
  auto* self = static_cast<DebugLogCapture*>(user_data);
  if (self->category_ != gst_debug_category_get_name(category)) {
    return;
  }
  const gchar* text = gst_debug_message_get(message);
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->lines_.push_back(std::string(gst_debug_level_get_name(level)) + " " + (text != nullptr ? text : ""));
}

GLogCapture::GLogCapture(const char* domain) : domain_(domain) {
  handler_ = g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                               &GLogCapture::Log, this);
}

GLogCapture::~GLogCapture() { g_log_remove_handler(domain_.c_str(), handler_); }

std::vector<std::string> GLogCapture::Take() {
  std::vector<std::string> result;
  std::lock_guard<std::mutex> lock(mutex_);
  result.swap(lines_);
  return result;
}

void GLogCapture::Log(const gchar*, GLogLevelFlags, const gchar* message, gpointer user_data) {
  auto* self = static_cast<GLogCapture*>(user_data);
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->lines_.push_back(message != nullptr ? message : "");
}

}  // namespace testing
}  // namespace Media
}  // namespace MIVO
