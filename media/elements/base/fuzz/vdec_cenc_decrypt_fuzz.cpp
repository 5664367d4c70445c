// Protected input with protection structures whose fields are missing,
// mistyped or out of range, tables of any length and buffers of any size:
// the handler only ever sees counts and lengths that fit its tables and
// the staging regions.
#include <cstdlib>
#include <vector>

#include "ashmem.h"
#include "fuzz_gst.h"
#include "gst_vdec_h264.h"

namespace {

// Runs the decoder base's decrypt step on random payloads described by a random protection
// structure. SetUint and SetBytes each leave a field out, give it the wrong type or fill it from
// the input. The structure must be stored in drm_info before gst_vdec_base_drm_cenc_decrypt is
// called. OnDecrypt, connected to "media-decrypt", receives the resulting arguments and aborts
// when a length or count is over its limit. The element and its two shared regions are kept from
// one input to the next.
constexpr size_t kRegionSize = 1024;

// Nothing is decrypted and the pointers are not read; only the sizes matter. The data may fill one
// region of 1024 bytes, key id and IV take at most 16 bytes each, and at most 64 subsamples are
// allowed.
gint OnDecrypt(GstElement*, gint64, gint64, guint len, gpointer, guint kid_len, gpointer, guint iv_len, guint count,
    gpointer, guint, guint, guint, guint, gpointer)
{
    if (len > kRegionSize || kid_len > 16 || iv_len > 16 || count > 64) {
        abort();
    }
    return 0;
}

void SetBytes(GstStructure* info, const char* field, FuzzInput& in)
{
    switch (in.U8() % 3) {
        case 0:
            return;  // missing
        case 1:
            gst_structure_set(info, field, G_TYPE_INT, in.I32(), nullptr);  // mistyped
            return;
        default: {
            // Lengths from 0 to 39 fall on both sides of the 16 bytes that OnDecrypt allows for an
            // IV or key id.
            size_t len = in.U8() % 40;
            GstBuffer* buffer = gst_buffer_new_allocate(nullptr, len, nullptr);
            for (size_t i = 0; i < len; ++i) {
                uint8_t byte = in.U8();
                gst_buffer_fill(buffer, i, &byte, 1);
            }
            // The structure takes its own reference, so the local one is dropped right after.
            gst_structure_set(info, field, GST_TYPE_BUFFER, buffer, nullptr);
            gst_buffer_unref(buffer);
        }
    }
}

void SetUint(GstStructure* info, const char* field, FuzzInput& in)
{
    switch (in.U8() % 3) {
        case 0:
            return;
        case 1:
            // The text reads as a number but has the wrong type, so a lookup for an unsigned
            // integer must not find it.
            gst_structure_set(info, field, G_TYPE_STRING, "7", nullptr);
            return;
        default:
            gst_structure_set(info, field, G_TYPE_UINT, static_cast<guint>(in.Edge(64)), nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitGst();
    // Built once per process, so the regions and the signal handler are not set up again for each
    // input.
    static GstElement* element = [] {
        GstElement* made = GST_ELEMENT(g_object_ref_sink(g_object_new(gst_vdec_h264_get_type(), nullptr)));
        GST_VDEC_BASE(made)->drm_ashmem_infd = MIVO::AshmemCreate("drm_ashmem_in", kRegionSize);
        GST_VDEC_BASE(made)->drm_ashmem_outfd = MIVO::AshmemCreate("drm_ashmem_out", kRegionSize);
        g_signal_connect(made, "media-decrypt", G_CALLBACK(OnDecrypt), nullptr);
        return made;
    }();
    FuzzInput in(data, size);
    GstStructure* info = gst_structure_new_empty("application/x-cenc");
    static const char* kModes[] = {"cenc", "cens", "cbc1", "cbcs", "sm4c", "sm4s", "sm4t", "sm4r", "none"};
    if (in.U8() & 1) {
        gst_structure_set(info, "cipher-mode", G_TYPE_STRING, kModes[in.U8() % 9], nullptr);
    }
    if (in.U8() & 1) {
        gst_structure_set(info, "encrypted", G_TYPE_BOOLEAN, in.U8() & 1, nullptr);
    }
    SetUint(info, "crypt_byte_block", in);
    SetUint(info, "skip_byte_block", in);
    SetUint(info, "iv_size", in);
    SetUint(info, "subsample_count", in);
    SetBytes(info, "iv", in);
    SetBytes(info, "kid", in);
    SetBytes(info, "subsamples", in);
    GstVdecBase* base = GST_VDEC_BASE(element);
    // The element still holds the structure of the previous input; it is freed here or it would
    // leak when replaced.
    if (base->drm_info != nullptr) {
        gst_structure_free(base->drm_info);
    }
    base->drm_info = info;
    size_t rest = in.Empty() ? 0 : static_cast<size_t>(in.U8()) * 8;
    std::vector<uint8_t> payload;
    while (!in.Empty()) {
        payload.push_back(in.U8());
    }
    // Zeros pad the payload to the requested size, up to 255 * 8 = 2040 bytes, so a short input
    // can still exceed a 1024-byte region. A size byte of 200 with 30 bytes left gives 30 real
    // bytes and 1570 zeros.
    payload.resize(std::max(payload.size(), rest));
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, payload.size(), nullptr);
    if (!payload.empty()) {
        gst_buffer_fill(buffer, 0, payload.data(), payload.size());
    }
    (void)gst_vdec_base_drm_cenc_decrypt(element, buffer);
    gst_buffer_unref(buffer);
    return 0;
}
