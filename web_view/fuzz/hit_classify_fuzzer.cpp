// Any link URL, image URL and editable flag: the classification never
// crashes and keeps its rules (an image in a link wins, script links count
// for nothing, the extra data comes from the URLs).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "port/cef/libcef/renderer/cef_frame_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    bool editable = data[0] & 1;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t split = text.find('\n');
    std::string link = text.substr(0, split);
    std::string image = split == std::string::npos ? "" : text.substr(split + 1);
    MIVO::Pexa::HitData hit = MIVO::Pexa::ClassifyHit(link, image, editable);
    switch (hit.type) {
        case 0: if (!hit.extra.empty() || editable) std::abort(); break;
        case 2: case 3: case 4: if (link.empty() || !image.empty() || hit.extra.size() > link.size()) std::abort(); break;
        case 5: if (!link.empty() || hit.extra != image) std::abort(); break;
        case 7: if (hit.extra != link || !image.empty()) std::abort(); break;
        case 8: if (link.empty() || hit.extra != image) std::abort(); break;
        case 9: if (!editable || !hit.extra.empty()) std::abort(); break;
        default: std::abort();
    }
    return 0;
}
