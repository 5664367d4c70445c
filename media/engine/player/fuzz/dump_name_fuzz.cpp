// The buffer-dump file name on arbitrary element and pad names: it is
// refused when it does not fit, and otherwise always names a file directly
// inside the dump directory's "dump" folder.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dumper.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUpOnce();
  FuzzInput input{data, size};
  const uint8_t shape = input.Byte();
  const uint64_t n = static_cast<uint64_t>(input.Int64());
  std::string elementName = input.Text(255);
  if ((shape & 4) != 0) {
    elementName += std::string(4100, '/');  // past the path buffer
  }
  std::string padName = input.Text(255);

  GstElement* element = gst_bin_new(nullptr);
  gst_object_ref_sink(element);
  if ((shape & 1) != 0) {
    gst_object_set_name(GST_OBJECT(element), elementName.c_str());
  }
  GstPad* pad = gst_pad_new(padName.c_str(), GST_PAD_SRC);
  if ((shape & 2) != 0) {
    gst_object_ref(pad);
    gst_element_add_pad(element, pad);
  }
  const std::string dir = "/tmp/mivo-dump-fuzz/";
  std::string path;
  if (MIVO::Media::FormatBufferDumpName(dir, pad, n, path)) {
    const std::string folder = dir + "dump/pad_";
    if (path.size() >= 4096 || path.compare(0, folder.size(), folder) != 0 ||
        path.find('/', folder.size()) != std::string::npos) {
      abort();
    }
  }
  gst_object_unref(pad);
  gst_object_unref(element);
  return 0;
}
