// The level parser on arbitrary parameter texts, merged into one map that
// lives across inputs as the process's map does: it never holds more than
// 512 entries, never a name over 127 characters nor a letter without a level.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz_input.h"
#include "gst_loader.h"
#include "mivo_testing/temp_dir.h"
#include "parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUpOnce();
  // A line per taken item would cost more than the parsing: errors only.
  static bool quiet = [] {
    static const MIVO::testing::TempDir scratch("log_level_fuzz");  // removed at exit
    setenv("MIVO_PARAM_DIR", scratch.path().c_str(), 1);
    MIVO::system::SetParameter("persist.vulog.level", "6");
    return true;
  }();
  (void)quiet;
  static std::map<std::string, char> levels = {{"*", 'W'}, {"vdecbase", 'D'}};
  std::string value(reinterpret_cast<const char*>(data), size);
  size_t before = levels.size();
  size_t taken = MIVO::Media::MergeLogLevelItems(value, levels);
  if (levels.size() > MIVO::Media::kMaxLogCategories || levels.size() - before > taken) {
    abort();
  }
  for (const auto& [name, letter] : levels) {
    GstDebugLevel level;
    if (name.empty() || name.size() > MIVO::Media::kMaxLogCategoryNameLength ||
        !MIVO::Media::GstLevelFromLetter(letter, level)) {
      abort();
    }
  }
  return 0;
}
