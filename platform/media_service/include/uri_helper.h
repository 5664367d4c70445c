// Tells what kind of source a URL names.
#ifndef MIVO_MEDIA_URI_HELPER_H
#define MIVO_MEDIA_URI_HELPER_H

#include <cstdint>
#include <string>

namespace MIVO {
namespace Media {

class UriHelper {
 public:
  enum UriType : uint8_t {
    URI_TYPE_FILE = 0,     // "file://" and a path
    URI_TYPE_FD = 1,       // "fd://N", N a decimal descriptor number
    URI_TYPE_UNKNOWN = 2,  // anything else
  };

  explicit UriHelper(const std::string& uri);

  uint8_t UriType() const { return type_; }
  // The path of a file URL, or "".
  const std::string& FilePath() const { return path_; }
  // The descriptor of an fd URL, or -1.
  int32_t FileDescriptor() const { return fd_; }

 private:
  uint8_t type_ = URI_TYPE_UNKNOWN;
  std::string path_;
  int32_t fd_ = -1;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_URI_HELPER_H
