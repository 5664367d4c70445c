// A frame's data as the browser might send it: base64, then JPEG or PNG.
// Decoding either fails with a reason or yields exactly width*height*4
// bytes within the size limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/frame_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::vector<uint8_t> bytes;
    if (data[0] & 1) {
        std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        if (!content::DecodeBase64(text, &bytes)) return 0;
    } else {
        bytes.assign(data + 1, data + size);
    }
    content::BgraFrame frame;
    std::string error;
    if (!content::DecodeImage(bytes.data(), bytes.size(), &frame, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (frame.width < 1 || frame.height < 1 || frame.width > content::kMaxFrameSide ||
        frame.height > content::kMaxFrameSide ||
        frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height * 4) {
        std::abort();
    }
    content::BgraFrame scaled;
    content::ScaleFrame(frame, 7, 5, &scaled);
    if (scaled.pixels.size() != 7 * 5 * 4) std::abort();
    return 0;
}
