#include "uri_helper.h"

#include <climits>

namespace MIVO {
namespace Media {

namespace {
constexpr char kFileScheme[] = "file://";
constexpr char kFdScheme[] = "fd://";

// A non-negative decimal that fits int32: no sign, no blanks, no leading
// zeros beyond a lone "0".
bool ParseDescriptor(const std::string& text, int32_t& fd)
{
  if (text.empty() || (text.size() > 1 && text[0] == '0')) {
    return false;
  }
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) {
      return false;
    }
  }
  fd = static_cast<int32_t>(value);
  return true;
}
}  // namespace

UriHelper::UriHelper(const std::string& uri)
{
  if (uri.compare(0, sizeof(kFileScheme) - 1, kFileScheme) == 0 && uri.size() > sizeof(kFileScheme) - 1) {
    type_ = URI_TYPE_FILE;
    path_ = uri.substr(sizeof(kFileScheme) - 1);
    return;
  }
  if (uri.compare(0, sizeof(kFdScheme) - 1, kFdScheme) == 0) {
    int32_t fd = -1;
    if (ParseDescriptor(uri.substr(sizeof(kFdScheme) - 1), fd)) {
      type_ = URI_TYPE_FD;
      fd_ = fd;
    }
  }
}

}  // namespace Media
}  // namespace MIVO
