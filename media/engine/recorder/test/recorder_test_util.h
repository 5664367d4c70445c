// Shared helpers of the recorder tests: GStreamer start-up, log search, a
// temporary file that is removed, and test elements registered by key.
#ifndef MIVO_MEDIA_RECORDER_TEST_UTIL_H
#define MIVO_MEDIA_RECORDER_TEST_UTIL_H

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gst_test_env.h"
#include "recorder_element.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Media {
namespace recorder_testing {

inline bool Logged(const std::vector<MIVO::testing::LogRecord>& records, const std::string& needle)
{
  return std::any_of(records.begin(), records.end(),
                     [&needle](const auto& r) { return r.message.find(needle) != std::string::npos; });
}

// A file under /tmp, removed with the object.
class TempFile {
 public:
  TempFile()
  {
    char path[] = "/tmp/mivo-recorder-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) {
      close(fd);
    }
    path_ = path;
  }
  ~TempFile() { unlink(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  int Open(int flags) const { return open(path_.c_str(), flags | O_CLOEXEC); }

 private:
  std::string path_;
};

inline std::shared_ptr<RecorderElement> Create(const std::string& key, int32_t sourceId, int32_t kind)
{
  return RecorderElementFactory::GetInstance().CreateElement(key, {{sourceId, kind}, key});
}

}  // namespace recorder_testing
}  // namespace Media
}  // namespace MIVO

#endif
