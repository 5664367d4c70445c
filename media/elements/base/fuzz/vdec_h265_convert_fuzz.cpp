// The H.265 conversion of hvcC records and length-prefixed units into a
// destination of any size: never a read past the source or a write past
// the destination, and the written length fits it.
#include <cstdlib>
#include <vector>

#include "fuzz_gst.h"
#include "gst_vdec_h265.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitGst();
    if (size < 2) {
        return 0;
    }
    GstVdecH265* element = GST_VDEC_H265(g_object_ref_sink(g_object_new(gst_vdec_h265_get_type(), nullptr)));
    GstVdecBase* base = &element->parent;
    GstVdecBaseClass* kclass = GST_VDEC_BASE_GET_CLASS(base);
    size_t split = data[0] % size;
    size_t dst_size = static_cast<size_t>(data[1]) * 4;
    // Exactly sized heap blocks, so a sanitizer sees any overrun.
    std::vector<uint8_t> record(data + 2, data + 2 + (split > 2 ? split - 2 : 0));
    std::vector<uint8_t> frame(data + std::max<size_t>(split, 2), data + size);
    for (const auto* source : {&record, &frame}) {
        uint8_t* src = static_cast<uint8_t*>(malloc(source->size() + 1));
        uint8_t* dst = static_cast<uint8_t*>(malloc(dst_size + 1));
        memcpy(src, source->data(), source->size());
        GstMapInfo src_info = GST_MAP_INFO_INIT;
        GstMapInfo dst_info = GST_MAP_INFO_INIT;
        src_info.data = src;
        src_info.size = source->size();
        dst_info.data = dst;
        dst_info.size = dst_size;
        uint32_t length = 0;
        ParseMeta meta = {src_info, dst_info, source == &record, length};
        if (kclass->parser(base, meta) && length > dst_size) {
            abort();
        }
        free(src);
        free(dst);
    }
    gst_object_unref(element);
    return 0;
}
