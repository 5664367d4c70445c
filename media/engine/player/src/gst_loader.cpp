#include "gst_loader.h"

#include <new>
#include <vector>

#include "dumper.h"
#include "media_errors.h"
#include "media_log.h"
#include "parameters.h"
#include "string_ex.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("GstLoader");
constexpr char kLogLevelParam[] = "sys.media.log.level";
constexpr char kDefaultCategory[] = "*";
// Platform log levels.
constexpr int kLogDebug = 3;
constexpr int kLogInfo = 4;
constexpr int kLogWarn = 5;
constexpr int kLogError = 6;

// gst_init may rearrange the vector it is given, so it gets a copy.
const std::vector<const char*> kGstInitArgv = {
    "mivo_media_service",
    "--gst-disable-registry-fork",
    "--gst-plugin-path=/system/lib64/media/plugins",
};

struct GstInitArgv {
  char** argv = nullptr;
};
}  // namespace

namespace MIVO {
namespace Media {

bool GstLevelFromLetter(char letter, GstDebugLevel& level)
{
  switch (letter) {
    case 'E': level = GST_LEVEL_ERROR; return true;
    case 'W': level = GST_LEVEL_WARNING; return true;
    case 'I': level = GST_LEVEL_INFO; return true;
    case 'D': level = GST_LEVEL_DEBUG; return true;
    case 'L': level = GST_LEVEL_LOG; return true;
    case 'T': level = GST_LEVEL_TRACE; return true;
    default: return false;
  }
}

size_t MergeLogLevelItems(const std::string& value, std::map<std::string, char>& map)
{
  std::vector<std::string> items;
  SplitStr(value, ",", items, false, true);
  size_t taken = 0;
  for (const auto& item : items) {
    std::vector<std::string> parts;
    SplitStr(item, ":", parts, false, true);
    if (parts.size() < 2) {
      continue;
    }
    const std::string& name = parts[0];
    const std::string& letter = parts[1];
    if (name.size() > kMaxLogCategoryNameLength) {
      continue;
    }
    if (map.size() >= kMaxLogCategories && map.find(name) == map.end()) {
      continue;
    }
    GstDebugLevel level;
    if (letter.empty() || !GstLevelFromLetter(letter[0], level)) {
      continue;
    }
    map[name] = letter[0];
    taken++;
    MEDIA_LOGI("logPrara:%{public}s:%{public}c", name.c_str(), letter[0]);
  }
  return taken;
}

void SetGstLogLevelFromSysPara()
{
  // Persists for the process: a category once named keeps its last letter.
  static std::map<std::string, char> levels = {
      {kDefaultCategory, 'W'}, {"vdecbase", 'D'}, {"vencbase", 'D'}, {"prosurallocator", 'D'}, {"curlhttpsrc", 'D'},
  };

  std::string value;
  int32_t ret = system::GetStringParameter(kLogLevelParam, value, "");
  if (ret == 0 && !value.empty()) {
    MEDIA_LOGD("sys.media.log.level=%{public}s", value.c_str());
  } else {
    gst_debug_set_default_threshold(GST_LEVEL_WARNING);
    MEDIA_LOGD("sys.media.log.level not find");
  }
  MergeLogLevelItems(value, levels);

  GstDebugLevel level;
  auto defaultEntry = levels.find(kDefaultCategory);
  if (defaultEntry != levels.end() && GstLevelFromLetter(defaultEntry->second, level)) {
    gst_debug_set_default_threshold(level);
  }
  for (const auto& [name, letter] : levels) {
    if (name == kDefaultCategory || !GstLevelFromLetter(letter, level)) {
      continue;
    }
    // Not registered yet: its element is not loaded; a later call sets it.
    GstDebugCategory* category = _gst_debug_get_category(name.c_str());
    if (category != nullptr) {
      gst_debug_category_set_threshold(category, level);
    }
  }
}

void GLogCallbackFunc(const gchar* logDomain, GLogLevelFlags logLevel, const gchar* message, gpointer userData)
{
  (void)userData;
  int32_t flags = static_cast<int32_t>(logLevel);
  if (flags > G_LOG_LEVEL_WARNING || message == nullptr) {
    return;
  }
  int level;
  switch (flags) {
    case G_LOG_FLAG_RECURSION:
    case G_LOG_LEVEL_ERROR:
    case G_LOG_LEVEL_CRITICAL:
      level = kLogError;
      break;
    case G_LOG_LEVEL_WARNING:
      level = kLogWarn;
      break;
    default:
      return;  // message, info, debug, and anything fatal
  }
  const char* tag = (logDomain != nullptr) ? logDomain : "GstLoader";
  VuLogPrint(MEDIA_LOG_TYPE_CORE, level, MEDIA_LOG_DOMAIN, tag, "[glog] %{public}s", message);
}

void GstLogCallbackFunc(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar* function,
                        gint line, GObject* object, GstDebugMessage* message, gpointer userData)
{
  (void)file;
  (void)userData;
  if (message == nullptr) {
    return;
  }
  GstDebugLevel threshold =
      (category != nullptr) ? gst_debug_category_get_threshold(category) : gst_debug_get_default_threshold();
  if (threshold < level) {
    return;
  }
  const char* tag = nullptr;
  if (category != nullptr) {
    tag = gst_debug_category_get_name(category);
  }
  if (tag == nullptr) {
    tag = "GstLoader";
  }
  const gchar* text = gst_debug_message_get(message);
  if (text == nullptr) {
    return;
  }
  const char* func = (function != nullptr) ? function : " ";
  const char* objectName = " ";
  if (object != nullptr && GST_IS_OBJECT(object)) {
    const gchar* name = GST_OBJECT_NAME(object);
    objectName = (name != nullptr) ? name : " ";
  }
  unsigned long objectId = MediaFakePointer(object);

  const char* dumpLevel;
  int logLevel;
  switch (level) {
    case GST_LEVEL_ERROR:
      dumpLevel = "LOGE";
      logLevel = kLogError;
      break;
    case GST_LEVEL_WARNING:
      dumpLevel = "LOGW";
      logLevel = kLogWarn;
      break;
    case GST_LEVEL_INFO:
      dumpLevel = "LOGI";
      logLevel = kLogInfo;
      break;
    case GST_LEVEL_DEBUG:
    case GST_LEVEL_LOG:
    case GST_LEVEL_TRACE:
      dumpLevel = "LOGD";
      logLevel = kLogDebug;
      break;
    default:
      return;  // FIXME, MEMDUMP and anything else
  }
  if (!VuLogIsLoggable(MEDIA_LOG_DOMAIN, tag, logLevel)) {
    return;
  }
  const VuviewDFX::VuLogLabel label = MediaLogLabel(tag);
  MediaLogSave(dumpLevel, label, "{%s():%d} [gst::%s:%lX] %s", func, line, objectName, objectId, text);
  VuLogPrint(MEDIA_LOG_TYPE_CORE, logLevel, MEDIA_LOG_DOMAIN, tag,
             "{%{public}s():%{public}d} [gst::%{public}s:%{public}lX] %{public}s", func, line, objectName, objectId,
             text);
}

namespace {
GstInitArgv* CreateGstInitArgv()
{
  auto* holder = new (std::nothrow) GstInitArgv;
  if (holder == nullptr) {
    MEDIA_LOGI("new argv failed");
    return nullptr;
  }
  holder->argv = new (std::nothrow) char*[kGstInitArgv.size()];
  if (holder->argv == nullptr) {
    delete holder;
    return nullptr;
  }
  for (size_t i = 0; i < kGstInitArgv.size(); i++) {
    holder->argv[i] = const_cast<char*>(kGstInitArgv[i]);
  }
  return holder;
}

void DestroyGstInitArgv(GstInitArgv* holder)
{
  delete[] holder->argv;
  delete holder;
}
}  // namespace

GstLoader& GstLoader::Instance()
{
  static GstLoader loader;
  return loader;
}

int32_t GstLoader::SetUp()
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (isInit_) {
    return MSERR_OK;
  }
  EngineDumpManager::GetInstance().Init();

  g_log_set_default_handler(GLogCallbackFunc, nullptr);
  g_log_set_handler("GStreamer", static_cast<GLogLevelFlags>(~0u), GLogCallbackFunc, nullptr);
  // Removing the default before gst_init keeps gst_init from adding it.
  gst_debug_remove_log_function(nullptr);
  gst_debug_add_log_function(GstLogCallbackFunc, nullptr, nullptr);

  SetGstLogLevelFromSysPara();

  int argc = static_cast<int>(kGstInitArgv.size());
  MEDIA_LOGI("SetUp GstLoader argc=%{public}d", argc);
  GstInitArgv* holder = CreateGstInitArgv();
  if (holder == nullptr) {
    return MSERR_NO_MEMORY;
  }
  char** argv = holder->argv;
  gst_init(&argc, &argv);
  DestroyGstInitArgv(holder);

  isInit_ = true;
  MEDIA_LOGI("SetUp GstLoader finished!");
  return MSERR_OK;
}

void GstLoader::UpdateLogLevel() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  SetGstLogLevelFromSysPara();
}

}  // namespace Media
}  // namespace MIVO
