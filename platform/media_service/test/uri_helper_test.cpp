/*
 * Runs a table of URIs through the parser and checks the type, path and descriptor that each one
 * yields.
 */
#include <gtest/gtest.h>

#include <string>

#include "uri_helper.h"

namespace MIVO {
namespace Media {
namespace {

// One input with its expected outcome; a field that does not apply to the type holds its default,
// an empty path or descriptor -1.
struct UriCase {
  std::string uri;
  uint8_t type;
  std::string path;
  int32_t fd;
};

// The cases sit on the edges of the rules: 2147483647 is the largest descriptor and one more is
// refused, a scheme with nothing behind it is unknown, and schemes match by case.
TEST(UriHelperTest, ClassifiesFileDescriptorAndOtherUrls) {
  const UriCase cases[] = {
      {"file:///data/a.mp4", UriHelper::URI_TYPE_FILE, "/data/a.mp4", -1},
      {"file://relative/a.mp4", UriHelper::URI_TYPE_FILE, "relative/a.mp4", -1},
      {"file://", UriHelper::URI_TYPE_UNKNOWN, "", -1},
      {"fd://0", UriHelper::URI_TYPE_FD, "", 0},
      {"fd://17", UriHelper::URI_TYPE_FD, "", 17},
      {"fd://2147483647", UriHelper::URI_TYPE_FD, "", 2147483647},
      {"fd://2147483648", UriHelper::URI_TYPE_UNKNOWN, "", -1},
      {"fd://", UriHelper::URI_TYPE_UNKNOWN, "", -1},
      {"fd://-1", UriHelper::URI_TYPE_UNKNOWN, "", -1},
      {"fd://+3", UriHelper::URI_TYPE_UNKNOWN, "", -1},
      {"fd://07", UriHelper::URI_TYPE_UNKNOWN, "", -1},
      {"fd://3?offset=0", UriHelper::URI_TYPE_UNKNOWN, "", -1},
      {"fd:// 3", UriHelper::URI_TYPE_UNKNOWN, "", -1},
      {"FILE:///a", UriHelper::URI_TYPE_UNKNOWN, "", -1},
      {"http://host/a.mp4", UriHelper::URI_TYPE_UNKNOWN, "", -1},
      {"/data/a.mp4", UriHelper::URI_TYPE_UNKNOWN, "", -1},
      {"", UriHelper::URI_TYPE_UNKNOWN, "", -1},
  };
  for (const auto& c : cases) {
    UriHelper helper(c.uri);
    EXPECT_EQ(helper.UriType(), c.type) << c.uri;
    EXPECT_EQ(helper.FilePath(), c.path) << c.uri;
    EXPECT_EQ(helper.FileDescriptor(), c.fd) << c.uri;
  }
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
