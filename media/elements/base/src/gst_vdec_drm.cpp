// Protected input: gathers the protection information, stages the bytes in
// the two decryption regions and lets the "media-decrypt" handler decrypt
// them; the clear bytes then replace the buffer's.
#include <gst/gst.h>
#include <sys/mman.h>

#include <cstring>

#include "ashmem.h"
#include "gst_vdec_base.h"

namespace {
// Returned for an unusable element or buffer; a buffer without drm_info or without any bytes
// returns 0 untouched instead.
constexpr gint kDecryptFailed = -6;
constexpr guint kKeyIdSize = 16;
constexpr guint kIvSize = 16;
constexpr guint kMaxSubsamples = 64;
constexpr gsize kMinPatternSlice = 52;
constexpr gsize kClearSliceHead = 35;  // start code and the first 32 bytes of the NAL unit
// DeriveLayout needs a slice longer than this. The shortest one accepted, 52 bytes with no
// trailing zeros, leaves 17 bytes after the 35-byte clear head: one whole AES block and one clear
// tail byte.
constexpr gsize kMinSliceSpan = 51;
constexpr guint kAesBlock = 16;
constexpr gsize kSubsampleEntrySize = 6;  // big-endian 16-bit clear, 32-bit encrypted

// Byte counts of a clear run and of the encrypted run that directly follows it.
struct SubSample {
    uint32_t clear;
    uint32_t encrypted;
};

// The defaults stand in for whatever the readers below cannot obtain, as a failed read is logged
// and does not stop the decryption. The signal passes pointers into this object, so it has to
// outlive the emission.
struct DecryptParams {
    uint8_t key_id[kKeyIdSize] = {};
    guint key_id_len = kKeyIdSize;
    uint8_t iv[kIvSize] = {};
    guint iv_len = kIvSize;
    SubSample subsamples[kMaxSubsamples] = {};
    guint subsample_count = 0;
    guint cipher_mode = 0;
    guint crypt_byte_block = 0;
    guint skip_byte_block = 0;
};

// A null name, which gst_structure_get_string gives for an absent or non-string field, and an
// unlisted name both map to 0. The comparison is case-sensitive.
guint CipherModeValue(const gchar *name)
{
    if (name == nullptr) {
        return 0;
    }
    static const struct {
        const char *name;
        guint value;
    } kModes[] = {{"cenc", 1}, {"cens", 1}, {"cbc1", 3}, {"cbcs", 3}, {"sm4c", 4}, {"sm4s", 4}, {"sm4t", 5},
        {"sm4r", 5}};
    for (const auto &mode : kModes) {
        if (strcmp(name, mode.name) == 0) {
            return mode.value;
        }
    }
    return 0;
}

// Copies a GstBuffer field of at most `capacity` bytes; FALSE leaves `out`
// untouched.
gboolean CopyBufferField(const GstStructure *info, const char *field, uint8_t *out, guint capacity, guint &len,
    const char *get_error, const char *map_error, const char *size_error)
{
    const GValue *value = gst_structure_get_value(info, field);
    if (value == nullptr || !GST_VALUE_HOLDS_BUFFER(value) || gst_value_get_buffer(value) == nullptr) {
        GST_ERROR("%s", get_error);
        return FALSE;
    }
    GstBuffer *buffer = gst_value_get_buffer(value);
    GstMapInfo map = GST_MAP_INFO_INIT;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        GST_ERROR("%s", map_error);
        return FALSE;
    }
    // An empty field passes and sets len to 0. A short field sets len to its own size: 8 bytes
    // give len 8, and the rest of out keeps its earlier contents.
    gboolean ok = map.size <= capacity;
    if (ok) {
        memcpy(out, map.data, map.size);
        len = static_cast<guint>(map.size);
    } else {
        GST_ERROR("%s", size_error);
    }
    gst_buffer_unmap(buffer, &map);
    return ok;
}

// Without crypt_byte_block the skip count is not read either, so both stay 0 and the caller's
// pattern test cannot match.
void ReadPattern(const GstStructure *info, DecryptParams &params)
{
    if (!gst_structure_get_uint(info, "crypt_byte_block", &params.crypt_byte_block)) {
        GST_ERROR("failed to get crypt_byte_block");
        params.crypt_byte_block = 0;
        return;
    }
    if (!gst_structure_get_uint(info, "skip_byte_block", &params.skip_byte_block)) {
        GST_ERROR("failed to get skip_byte_block");
        params.skip_byte_block = 0;
    }
}

void ReadIv(const GstStructure *info, DecryptParams &params)
{
    // iv_size is just a gate: a missing value or one above 16 keeps the defaults. The length
    // handed on is the size of the mapped "iv" buffer, not this number.
    guint iv_size = 0;
    if (!gst_structure_get_uint(info, "iv_size", &iv_size)) {
        GST_ERROR("failed to get iv_size");
        return;
    }
    if (iv_size > kIvSize) {
        GST_ERROR("iv size err\n");
        return;
    }
    guint len = kIvSize;
    if (!CopyBufferField(info, "iv", params.iv, kIvSize, len, "Failed to get iv for sample", "Failed to map iv",
        "iv size err\n")) {
        memset(params.iv, 0, sizeof(params.iv));
        return;
    }
    params.iv_len = len;
}

// There is no separate size field for the key id; its length is that of the "kid" buffer, at most
// 16 bytes.
void ReadKeyId(const GstStructure *info, DecryptParams &params)
{
    guint len = kKeyIdSize;
    if (!CopyBufferField(info, "kid", params.key_id, kKeyIdSize, len, "Failed to get kid for sample",
        "Failed to map key id", "keyid size err\n")) {
        memset(params.key_id, 0, sizeof(params.key_id));
        return;
    }
    params.key_id_len = len;
}

// Every early return leaves subsample_count at 0, which is also the caller's condition for trying
// DeriveLayout. That is why the count is published last, after the entries are in place.
void ReadSubsamples(const GstStructure *info, DecryptParams &params)
{
    guint count = 0;
    if (!gst_structure_get_uint(info, "subsample_count", &count)) {
        GST_ERROR("failed to get subsample_count");
        return;
    }
    if (count == 0) {
        return;
    }
    if (count > kMaxSubsamples) {
        // Only the first entries fit the table handed to the handler.
        GST_ERROR("subsample_count err");
        count = kMaxSubsamples;
    }
    const GValue *value = gst_structure_get_value(info, "subsamples");
    if (value == nullptr || !GST_VALUE_HOLDS_BUFFER(value) || gst_value_get_buffer(value) == nullptr) {
        GST_ERROR("Failed to get subsamples");
        return;
    }
    GstBuffer *table = gst_value_get_buffer(value);
    GstMapInfo map = GST_MAP_INFO_INIT;
    if (!gst_buffer_map(table, &map, GST_MAP_READ)) {
        GST_ERROR("Failed to map subsample buffer");
        return;
    }
    // Byte by byte: the table need not be aligned.
    guint read = 0;
    // The unsigned subtraction cannot wrap, because an entry is consumed only when 6 bytes remain.
    // A 20-byte table with count 5 leaves 20, 14, 8, then 2 bytes, so three entries are read.
    while (read < count && map.size - read * kSubsampleEntrySize >= kSubsampleEntrySize) {
        const guint8 *entry = map.data + read * kSubsampleEntrySize;
        // The bytes 00 23 00 00 01 00 decode to clear 35 and encrypted 256. The casts come before
        // the shifts so that a high byte of 0x80 or more is not shifted into the sign bit of an
        // int.
        params.subsamples[read].clear = (static_cast<uint32_t>(entry[0]) << 8) | entry[1];
        params.subsamples[read].encrypted = (static_cast<uint32_t>(entry[2]) << 24) |
            (static_cast<uint32_t>(entry[3]) << 16) | (static_cast<uint32_t>(entry[4]) << 8) | entry[5];
        ++read;
    }
    gst_buffer_unmap(table, &map);
    // The handler walks only the entries that were present.
    params.subsample_count = read;
}

// Position of the next 00 00 01 at or after `from` whose first byte lies
// before `limit` - 2, or `limit` when there is none.
gsize FindStartCode(const uint8_t *data, gsize from, gsize limit)
{
    // Adding to pos instead of subtracting from limit keeps a limit below 2 from wrapping; the
    // loop then does not run.
    for (gsize pos = from; pos + 2 < limit; ++pos) {
        if (data[pos] == 0 && data[pos + 1] == 0 && data[pos + 2] == 1) {
            return pos;
        }
    }
    return limit;
}

// The two-entry table of a marked pattern: the head of the first long
// enough slice and its tail stay clear, the rest is whole AES blocks.
void DeriveLayout(const uint8_t *data, gsize len, DecryptParams &params)
{
    // Start from a layout that leaves the whole buffer clear. It stands whenever no suitable slice
    // is found, so the returns below need no cleanup.
    params.subsamples[0] = {static_cast<uint32_t>(len), 0};
    params.subsamples[1] = {0, 0};
    params.subsample_count = 2;
    if (len < kMinPatternSlice) {
        return;
    }
    gsize from = 0;
    while (from < len) {
        gsize start = FindStartCode(data, from, len);
        // A start code in the last three bytes has no NAL header after it, and reading data[start
        // + 3] would run past the end.
        if (start == len || start + 3 >= len) {
            return;
        }
        guint nal_type = data[start + 3] & 0x1F;
        // Types 1 and 5 are the non-IDR and IDR slices of H.264; parameter sets, SEI and other
        // units are stepped over and stay clear.
        if (nal_type != 1 && nal_type != 5) {
            from = start + 3;
            continue;
        }
        gsize end = FindStartCode(data, start + 3, len);
        // This slice is too short to hold an encrypted block, so the search resumes at the next
        // start code. If there is none, end equals len and the loop finishes.
        if (end - start <= kMinSliceSpan) {
            from = end;
            continue;
        }
        gsize zeros = 0;
        // Zeros before the next start code belong to the clear tail, not to the slice. With a
        // following 00 00 00 01, end points at the second zero and the first one is counted here.
        // The bound keeps the scan behind the NAL header.
        while (end - zeros > start + 3 && data[end - zeros - 1] == 0) {
            ++zeros;
        }
        gsize clear_head = start + kClearSliceHead;
        if (end - zeros > clear_head) {
            gsize span = end - zeros - clear_head;
            // The tail keeps 1 to 16 bytes, a full block when the span divides evenly, so span -
            // rest is a multiple of 16 and cannot go below 0. For a slice filling a 200-byte
            // buffer: span 165, rest 5, giving 35 clear, 160 encrypted, 5 clear. A span of 160
            // gives 144 encrypted and 16 clear.
            gsize rest = span % kAesBlock == 0 ? kAesBlock : span % kAesBlock;
            params.subsamples[0] = {static_cast<uint32_t>(clear_head), static_cast<uint32_t>(span - rest)};
            // The tail also takes in everything after this slice, so the two entries add up to
            // len.
            params.subsamples[1] = {static_cast<uint32_t>(len - end + zeros + rest), 0};
        }
        // One slice per buffer is laid out; later ones fall into the clear tail.
        return;
    }
}

// MAP_SHARED makes the copy visible to whoever else maps fd. The length must be nonzero, or mmap
// fails, and must fit the region, or the copy faults; the caller checks both first.
gboolean StageIn(gint fd, const uint8_t *data, gsize len)
{
    void *region = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (region == MAP_FAILED) {
        GST_ERROR("ashmem_inbuf mmap failed\n");
        return FALSE;
    }
    memcpy(region, data, len);
    (void)munmap(region, len);
    return TRUE;
}

// Overwrites data in place with the output region's first len bytes; when the mapping fails, data
// is left as it was.
gboolean StageOut(gint fd, uint8_t *data, gsize len)
{
    void *region = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (region == MAP_FAILED) {
        GST_ERROR("ashmem_outbuf mmap failed\n");
        return FALSE;
    }
    memcpy(data, region, len);
    (void)munmap(region, len);
    return TRUE;
}

gboolean RegionsHold(const GstVdecBase *self, gsize len)
{
    if (self->drm_ashmem_infd < 0 || self->drm_ashmem_outfd < 0) {
        return FALSE;
    }
    int in_size = MIVO::AshmemGetSize(self->drm_ashmem_infd);
    int out_size = MIVO::AshmemGetSize(self->drm_ashmem_outfd);
    // The signs are tested before the casts, since a negative size turned into gsize would be huge
    // and accept any length.
    return in_size >= 0 && out_size >= 0 && len <= static_cast<gsize>(in_size) && len <= static_cast<gsize>(out_size);
}
}  // namespace

// Reads the metadata, checks the regions, stages the input, settles the subsample table, emits the
// signal and copies the output region back. The order matters: the handler finds its input through
// the descriptor, not through the mapped buffer.
extern "C" gint gst_vdec_base_drm_cenc_decrypt(GstElement *elem, GstBuffer *buffer)
{
    if (elem == nullptr || !GST_IS_VDEC_BASE(elem)) {
        GST_ERROR("decoder is null\n");
        return kDecryptFailed;
    }
    // The bytes are replaced in place, so a buffer shared with another holder is refused.
    if (buffer == nullptr || !gst_buffer_is_writable(buffer)) {
        GST_ERROR("Failed to get writable buffer\n");
        return kDecryptFailed;
    }
    GstVdecBase *self = GST_VDEC_BASE(elem);
    GST_DEBUG("drm cenc decrypt\n");
    GstMapInfo map = GST_MAP_INFO_INIT;
    if (!gst_buffer_map(buffer, &map, static_cast<GstMapFlags>(GST_MAP_READ | GST_MAP_WRITE))) {
        GST_ERROR("Failed to map buffer");
        return kDecryptFailed;
    }
    if (self->drm_info == nullptr || map.size == 0) {
        gst_buffer_unmap(buffer, &map);
        return 0;
    }
    const GstStructure *info = self->drm_info;
    DecryptParams params;
    ReadPattern(info, params);
    // The presence of the field is what counts here, not its value; without it cipher_mode stays
    // 0.
    if (gst_structure_has_field(info, "encrypted")) {
        params.cipher_mode = CipherModeValue(gst_structure_get_string(info, "cipher-mode"));
    }
    ReadIv(info, params);
    ReadKeyId(info, params);
    ReadSubsamples(info, params);

    if (!RegionsHold(self, map.size)) {
        // Staging part of it would hand the codec a half-clear buffer.
        GST_ERROR("buffer of %zu bytes exceeds the decryption regions, not decrypted", map.size);
        gst_buffer_unmap(buffer, &map);
        return 0;
    }
    if (!StageIn(self->drm_ashmem_infd, map.data, map.size)) {
        gst_buffer_unmap(buffer, &map);
        return 0;
    }
    guint pattern_sum = params.crypt_byte_block + params.skip_byte_block;
    // A table supplied with the sample takes precedence. The layout is derived just for an empty
    // table combined with one of these two sums.
    if (params.subsample_count == 0 && (pattern_sum == 12 || pattern_sum == 2)) {
        DeriveLayout(map.data, map.size, params);
        // The guard keeps the unsigned count from wrapping. Crypt 3 with skip 9 sums to 12 and
        // reaches the handler as 1 and 9; crypt 1 with skip 1 sums to 2 and stays as it is.
        if (params.crypt_byte_block >= 2) {
            params.crypt_byte_block -= 2;
        }
    }
    gint result = 0;
    // Emission is synchronous, so the pointers into params are valid while handlers run but not
    // afterwards. The arguments are variadic and get no conversion to the signal's parameter
    // types, hence the explicit casts.
    g_signal_emit_by_name(elem, "media-decrypt", static_cast<gint64>(self->drm_ashmem_infd),
        static_cast<gint64>(self->drm_ashmem_outfd), static_cast<guint>(map.size),
        static_cast<gpointer>(params.key_id), params.key_id_len, static_cast<gpointer>(params.iv), params.iv_len,
        params.subsample_count, static_cast<gpointer>(params.subsamples), params.cipher_mode, 0u,
        params.crypt_byte_block, params.skip_byte_block, &result);
    (void)StageOut(self->drm_ashmem_outfd, map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    return 0;
}
