// Buffer-type metadata of every kind through whole copies, region copies and
// other transforms: a whole copy carries identical fields, a region copy and
// any other transform carry none.
#include <cstdlib>

#include "fuzz_gst.h"
#include "gst_buffer_type_meta.h"

namespace {

// Builds one buffer carrying at most one buffer-type metadata with fields taken from the input,
// then copies or transforms it until the input runs out. The metadata of each result is looked up
// again and set against the original, field by field through SameFields where it must be
// identical. A broken expectation ends in abort, which the fuzzer records as a crash. The source
// buffer and its metadata stay unchanged during the loop, so each round is judged against the same
// meta pointer.
void Check(bool condition)
{
    if (!condition) {
        abort();
    }
}

// Both pointers must be non-null. The embedded GstMeta header is left out, since it describes the
// attachment and not the storage. A field added to GstBufferTypeMeta must be added here too, or
// its loss in a copy goes unnoticed.
bool SameFields(const GstBufferTypeMeta* a, const GstBufferTypeMeta* b)
{
    return a->type == b->type && a->buf == b->buf && a->bufLen == b->bufLen && a->offset == b->offset &&
           a->length == b->length && a->totalSize == b->totalSize && a->fenceFd == b->fenceFd &&
           a->memFlag == b->memFlag && a->bufferFlag == b->bufferFlag && a->pixelFormat == b->pixelFormat &&
           a->width == b->width && a->height == b->height && a->isPauseData == b->isPauseData;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitGst();
    FuzzInput in(data, size);
    gsize bufferSize = in.U8();
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bufferSize, nullptr);
    GstBufferTypeMeta* meta = nullptr;
    switch (in.U8() % 4) {
        case 0:
            meta = gst_buffer_add_buffer_vir_meta(buffer, in.I32(), static_cast<uint32_t>(in.I32()));
            break;
        case 1: {
            GstBufferFdConfig config;
            config.bufLen = in.I32();
            config.offset = in.I32();
            config.length = in.I32();
            config.totalSize = in.I32();
            config.memFlag = in.I32();
            config.bufferFlag = in.I32();
            meta = gst_buffer_add_buffer_fd_meta(buffer, in.I32(), &config);
            break;
        }
        case 2: {
            GstBufferHandleConfig config;
            config.bufLen = in.I32();
            config.fenceFd = in.I32();
            config.bufferFlag = in.I32();
            config.length = in.I32();
            config.pixelFormat = in.I32();
            config.width = in.I32();
            config.height = in.I32();
            meta = gst_buffer_add_buffer_handle_meta(buffer, in.I32(), &config);
            break;
        }
        default:
            break;  // no metadata
    }
    if (meta != nullptr) {
        // None of the add functions takes this field, so it is set afterwards on the attached
        // metadata. Copies must carry it like the rest.
        meta->isPauseData = in.U8() & 1;
        Check(gst_buffer_get_buffer_type_meta(buffer) == meta);
    } else {
        Check(gst_buffer_get_buffer_type_meta(buffer) == nullptr);
    }

    while (!in.Empty()) {
        switch (in.U8() % 3) {
            case 0: {
                GstBuffer* copy = gst_buffer_copy(buffer);
                GstBufferTypeMeta* copied = gst_buffer_get_buffer_type_meta(copy);
                Check((copied != nullptr) == (meta != nullptr));
                Check(copied == nullptr || SameFields(copied, meta));
                gst_buffer_unref(copy);
                break;
            }
            case 1: {
                gsize offset = in.U8();
                // Shifting by one makes byte 0 the length -1, which GStreamer reads as "up to the
                // end"; the other bytes give 0 to 254.
                gssize length = static_cast<gssize>(in.U8()) - 1;
                GstBuffer* region = gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, offset, length);
                // A region that does not fit the buffer gives null, and there is nothing to
                // compare.
                if (region != nullptr) {
                    // A region covering everything counts as a whole copy. With bufferSize 10 and
                    // offset 0, the length bytes 0 (-1) and 11 (10) are whole, while byte 10 (9)
                    // is a partial region and must lose the metadata.
                    bool whole = offset == 0 && (length == -1 || static_cast<gsize>(length) == bufferSize);
                    GstBufferTypeMeta* copied = gst_buffer_get_buffer_type_meta(region);
                    if (whole) {
                        Check((copied != nullptr) == (meta != nullptr));
                    } else {
                        Check(copied == nullptr);
                    }
                    gst_buffer_unref(region);
                }
                break;
            }
            default: {
                if (meta == nullptr) {
                    break;
                }
                // The destination starts empty, so metadata found on it later can only come from
                // the transform.
                GstBuffer* dest = gst_buffer_new();
                // Offset 0 and size -1 would cover the whole buffer, yet a set region flag alone
                // must be enough to drop the metadata.
                GstMetaTransformCopy copyData = {in.U8() & 1 ? TRUE : FALSE, 0, static_cast<gsize>(-1)};
                static const char* kTypes[] = {"gst-copy", "gst-video-scale", "other"};
                GQuark type = g_quark_from_static_string(kTypes[in.U8() % 3]);
                // Called directly because gst_buffer_copy would only ever pass the copy type. A
                // region copy reports success while adding nothing; an unsupported type reports
                // failure.
                gboolean ok = meta->meta.info->transform_func(dest, &meta->meta, buffer, type, &copyData);
                GstBufferTypeMeta* carried = gst_buffer_get_buffer_type_meta(dest);
                if (!GST_META_TRANSFORM_IS_COPY(type)) {
                    Check(!ok && carried == nullptr);
                } else if (copyData.region) {
                    Check(ok && carried == nullptr);
                } else {
                    Check(ok && carried != nullptr && SameFields(carried, meta));
                }
                gst_buffer_unref(dest);
                break;
            }
        }
    }
    gst_buffer_unref(buffer);
    return 0;
}
