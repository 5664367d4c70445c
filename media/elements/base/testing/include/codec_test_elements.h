// Element types for tests: subclasses of the decoder and encoder classes
// whose codec object comes from a factory the test sets.
#ifndef MIVO_GST_CODEC_TEST_ELEMENTS_H
#define MIVO_GST_CODEC_TEST_ELEMENTS_H

#include <gst/gst.h>

#include <functional>
#include <memory>

#include "gst_codec_interface.h"

namespace MIVO {
namespace Media {
namespace testing {

using CodecFactory = std::function<std::shared_ptr<IGstCodec>()>;

// The factory every test element's open calls; null makes open fail.
void SetCodecFactory(CodecFactory factory);
// Registers (once) the element factory `name` over `parent` (a decoder or
// encoder class type). Decoders copy non-shared-memory input; `swap` is what
// the element answers about swapping width and height.
GType RegisterDecoderElement(const char* name, GType parent, bool swap = false);
GType RegisterEncoderElement(const char* name, GType parent);

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif
