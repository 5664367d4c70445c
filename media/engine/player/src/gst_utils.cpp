// Element classification by the factory's metadata.
#include <string>

#include "dumper.h"
#include "media_log.h"
#include "string_ex.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("GstUtils");
}

namespace MIVO {
namespace Media {

// Splits the metadata on "/" and counts the expected words found in it, so neither order nor extra
// words matter. With "Codec/Decoder/Video", expecting "Video" and "Codec" gives 2 of 2 and true;
// adding "Sink" gives 2 of 3 and false.
bool MatchElementByMeta(const GstElement& elem, const std::string_view& metaKey,
                        const std::vector<std::string_view>& expectedMetaFields)
{
  // Only the data pointer is passed on, so metaKey must view null-terminated text.
  const gchar* metadata = gst_element_get_metadata(const_cast<GstElement*>(&elem), metaKey.data());
  if (metadata == nullptr) {
    MEDIA_LOGE("failed to gst_element_get_metadata");
    return false;
  }
  std::vector<std::string> words;
  SplitStr(metadata, "/", words, false, true);
  size_t matched = 0;
  for (const auto& expected : expectedMetaFields) {
    for (const auto& word : words) {
      if (word == expected) {
        matched++;
        break;
      }
    }
  }
  return matched == expectedMetaFields.size();
}

}  // namespace Media
}  // namespace MIVO
