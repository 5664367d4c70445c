// UriHelper on arbitrary URLs: the type agrees with the URL's scheme, an fd
// URL's number reads back as the text after "fd://", a file URL's path is
// the rest of the URL.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "uri_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string uri(reinterpret_cast<const char*>(data), size);
  MIVO::Media::UriHelper helper(uri);
  switch (helper.UriType()) {
    case MIVO::Media::UriHelper::URI_TYPE_FILE:
      if (uri.rfind("file://", 0) != 0 || "file://" + helper.FilePath() != uri || helper.FilePath().empty()) {
        abort();
      }
      break;
    case MIVO::Media::UriHelper::URI_TYPE_FD:
      if (uri.rfind("fd://", 0) != 0 || helper.FileDescriptor() < 0 ||
          "fd://" + std::to_string(helper.FileDescriptor()) != uri) {
        abort();
      }
      break;
    case MIVO::Media::UriHelper::URI_TYPE_UNKNOWN:
      if (helper.FileDescriptor() != -1 || !helper.FilePath().empty()) {
        abort();
      }
      break;
    default:
      abort();
  }
  return 0;
}
