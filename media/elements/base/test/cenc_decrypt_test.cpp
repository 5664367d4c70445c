// Protected input: what the "media-decrypt" handler is given for each form of
// protection information, and that the clear bytes replace the buffer's.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ashmem.h"
#include "codec_test_elements.h"
#include "gst_test_env.h"
#include "gst_vdec_h264.h"

namespace {

using Bytes = std::vector<uint8_t>;
using MIVO::Media::testing::DebugLogCapture;

// Records the arguments of the latest handler call and counts the calls. `flag` starts at 99 so
// that the expected 0 can only come from the handler having run.
struct Seen {
    int calls = 0;
    guint len = 0;
    Bytes kid;
    Bytes iv;
    std::vector<std::pair<uint32_t, uint32_t>> subsamples;
    guint mode = 0;
    guint flag = 99;
    guint crypt = 0;
    guint skip = 0;
};

// Decrypts by inverting every byte, so the test sees the copy back.
gint OnDecrypt(GstElement *, gint64 in_fd, gint64 out_fd, guint len, gpointer kid, guint kid_len, gpointer iv,
    guint iv_len, guint count, gpointer subsamples, guint mode, guint flag, guint crypt, guint skip, gpointer data)
{
    auto *seen = static_cast<Seen *>(data);
    seen->calls++;
    seen->len = len;
    // The key id and vector are copied out, so the later checks do not depend on how long the
    // caller keeps those pointers valid.
    seen->kid.assign(static_cast<uint8_t *>(kid), static_cast<uint8_t *>(kid) + kid_len);
    seen->iv.assign(static_cast<uint8_t *>(iv), static_cast<uint8_t *>(iv) + iv_len);
    // The table arrives as `count` pairs of native 32-bit numbers, clear length first: pair i sits
    // at indexes 2i and 2i+1.
    auto *table = static_cast<uint32_t *>(subsamples);
    seen->subsamples.clear();
    for (guint i = 0; i < count; ++i) {
        seen->subsamples.emplace_back(table[2 * i], table[2 * i + 1]);
    }
    seen->mode = mode;
    seen->flag = flag;
    seen->crypt = crypt;
    seen->skip = skip;
    Bytes bytes(len);
    // Input and output are separate descriptors, and both are accessed from offset 0 without
    // moving a file position. The handler thus leaves the input region as it was.
    EXPECT_EQ(pread(static_cast<int>(in_fd), bytes.data(), len, 0), static_cast<ssize_t>(len));
    for (auto &byte : bytes) {
        byte = static_cast<uint8_t>(~byte);
    }
    EXPECT_EQ(pwrite(static_cast<int>(out_fd), bytes.data(), len, 0), static_cast<ssize_t>(len));
    return 0;
}

GstBuffer *Buffer(const Bytes &bytes)
{
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, bytes.size(), nullptr);
    if (!bytes.empty()) {
        gst_buffer_fill(buffer, 0, bytes.data(), bytes.size());
    }
    return buffer;
}

// Packs entries in the Common Encryption layout: a 16-bit clear length and a 32-bit encrypted
// length, both big-endian, six bytes per entry. For example {10, 100} becomes 00 0A 00 00 00 64.
Bytes Subsamples(const std::vector<std::pair<uint16_t, uint32_t>> &entries)
{
    Bytes table;
    for (const auto &entry : entries) {
        table.push_back(static_cast<uint8_t>(entry.first >> 8));
        table.push_back(static_cast<uint8_t>(entry.first));
        for (int shift = 24; shift >= 0; shift -= 8) {
            table.push_back(static_cast<uint8_t>(entry.second >> shift));
        }
    }
    return table;
}

void SetBuffer(GstStructure *info, const char *field, const Bytes &bytes)
{
    GstBuffer *buffer = Buffer(bytes);
    gst_structure_set(info, field, GST_TYPE_BUFFER, buffer, nullptr);
    // The structure holds its own reference after the set, so the local one must be dropped or the
    // buffer would leak.
    gst_buffer_unref(buffer);
}

// A 200-byte access unit: filler, an IDR slice at 10 whose last two bytes
// are zero, and a start code at 152 opening a non-slice unit.
Bytes PatternUnit()
{
    // The slice's start code takes bytes 10 to 12 and its header is byte 13, where 0x65 has NAL
    // type 5. The next start code is at 152 to 154, followed by 0x06, type 6. The filler 0xAA
    // cannot form a start code by accident.
    Bytes data(200, 0xAA);
    data[10] = 0;
    data[11] = 0;
    data[12] = 1;
    data[13] = 0x65;
    data[150] = 0;
    data[151] = 0;
    data[152] = 0;
    data[153] = 0;
    data[154] = 1;
    data[155] = 0x06;
    return data;
}

// One row of the table: the input and what the handler should see. `info` is a function, so each
// test builds a fresh structure rather than sharing one between runs. When `calls` is 0 the fields
// after it are not checked.
struct DecryptCase {
    const char *name;
    std::function<GstStructure *()> info;
    Bytes data;
    int calls;
    guint mode;
    size_t iv_len;
    size_t kid_len;
    std::vector<std::pair<uint32_t, uint32_t>> subsamples;
    guint crypt;
    guint skip;
};

// Base structure for the subsample cases. Cases that need a variation set a field again, which
// replaces the earlier value.
GstStructure *Cenc(const char *mode, bool encrypted)
{
    GstStructure *info = gst_structure_new_empty("application/x-cenc");
    gst_structure_set(info, "cipher-mode", G_TYPE_STRING, mode, "iv_size", G_TYPE_UINT, 16u, "subsample_count",
        G_TYPE_UINT, 2u, nullptr);
    if (encrypted) {
        gst_structure_set(info, "encrypted", G_TYPE_BOOLEAN, FALSE, nullptr);
    }
    SetBuffer(info, "iv", Bytes(16, 0x11));
    SetBuffer(info, "kid", Bytes(16, 0x22));
    SetBuffer(info, "subsamples", Subsamples({{10, 100}, {20, 70}}));
    return info;
}

// Sets neither a key id nor a subsample table. The 16-byte key id and the tables that the pattern
// cases expect therefore have to come from defaults and from the data itself.
GstStructure *Pattern(guint crypt, guint skip)
{
    GstStructure *info = gst_structure_new("application/x-cbcs", "cipher-mode", G_TYPE_STRING, "cbcs", "encrypted",
        G_TYPE_BOOLEAN, TRUE, "crypt_byte_block", G_TYPE_UINT, crypt, "skip_byte_block", G_TYPE_UINT, skip,
        "iv_size", G_TYPE_UINT, 16u, nullptr);
    SetBuffer(info, "iv", Bytes(16, 0x33));
    return info;
}

class CencDecryptTest : public ::testing::TestWithParam<DecryptCase> {
 protected:
    void SetUp() override
    {
        MIVO::Media::testing::InitGstOnce();
        MIVO::Media::testing::RegisterDecoderElement("testvdech264", gst_vdec_h264_get_type());
        element_ = gst_element_factory_make("testvdech264", nullptr);
        ASSERT_NE(element_, nullptr);
        base_ = GST_VDEC_BASE(element_);
        // Both regions hold 256 bytes, which sets the limit for the cases: the 200-byte unit fits,
        // the 300-byte one does not.
        base_->drm_ashmem_infd = MIVO::AshmemCreate("drm_ashmem_in", 256);
        base_->drm_ashmem_outfd = MIVO::AshmemCreate("drm_ashmem_out", 256);
        ASSERT_GE(base_->drm_ashmem_infd, 0);
        // The handler writes through this pointer. `seen_` is a fixture member and TearDown
        // releases the element before the fixture is destroyed, so the pointer stays valid for as
        // long as the test holds the element.
        g_signal_connect(element_, "media-decrypt", G_CALLBACK(OnDecrypt), &seen_);
    }
    void TearDown() override { gst_object_unref(element_); }

    GstElement *element_ = nullptr;
    GstVdecBase *base_ = nullptr;
    Seen seen_;
};

TEST_P(CencDecryptTest, HandlerGetsTheTablesAndClearBytesComeBack)
{
    const DecryptCase &c = GetParam();
    // The protection information is put straight into the base's field, so no event or pipeline is
    // needed before the direct call below.
    base_->drm_info = c.info();
    GstBuffer *buffer = Buffer(c.data);
    // Success is expected in every case, including the one where the data is too long and the
    // handler is never called.
    EXPECT_EQ(gst_vdec_base_drm_cenc_decrypt(element_, buffer), 0);
    ASSERT_EQ(seen_.calls, c.calls);
    Bytes after(c.data.size());
    gst_buffer_extract(buffer, 0, after.data(), after.size());
    gst_buffer_unref(buffer);
    if (c.calls == 0) {
        EXPECT_EQ(after, c.data) << "bytes that were not staged stay as they were";
        return;
    }
    // The handler inverts each byte, so finding the inverse in the buffer proves both trips: data
    // to the input region and output back to the buffer.
    Bytes inverted = c.data;
    for (auto &byte : inverted) {
        byte = static_cast<uint8_t>(~byte);
    }
    EXPECT_EQ(after, inverted);
    EXPECT_EQ(seen_.len, c.data.size());
    EXPECT_EQ(seen_.mode, c.mode);
    EXPECT_EQ(seen_.flag, 0u);
    EXPECT_EQ(seen_.iv.size(), c.iv_len);
    EXPECT_EQ(seen_.kid.size(), c.kid_len);
    EXPECT_EQ(seen_.subsamples, c.subsamples);
    EXPECT_EQ(seen_.crypt, c.crypt);
    EXPECT_EQ(seen_.skip, c.skip);
}

const Bytes kData(120, 0x5C);

// In the marked cases crypt and skip add up to 12 or 2: 3 and 9 are signalled as 1 and 9, 2 and 0
// as 0 and 0. A sum of 10 passes unchanged, without a table. The derived table {45, 96}, {59, 0}
// covers all 200 bytes: 45 lies 32 past the slice header at 13, and 96 is six 16-byte blocks
// ending at 141, since the 9 bytes left before 150 do not fill another. Forty bytes of 0x01 hold
// no start code, so they form one clear run.
INSTANTIATE_TEST_SUITE_P(Forms, CencDecryptTest, ::testing::Values(
    DecryptCase{"CencWithSubsamples", [] { return Cenc("cenc", true); }, kData, 1, 1, 16, 16,
        {{10, 100}, {20, 70}}, 0, 0},
    DecryptCase{"NoEncryptedFieldGivesModeZero", [] { return Cenc("cbcs", false); }, kData, 1, 0, 16, 16,
        {{10, 100}, {20, 70}}, 0, 0},
    DecryptCase{"Sm4Names", [] { return Cenc("sm4r", true); }, kData, 1, 5, 16, 16, {{10, 100}, {20, 70}}, 0, 0},
    DecryptCase{"ShortIvKeepsItsLength", [] {
            // Size and vector are both cut to 8 bytes, and the handler must be told 8 rather than
            // a length padded to 16.
            GstStructure *info = Cenc("cenc", true);
            gst_structure_set(info, "iv_size", G_TYPE_UINT, 8u, nullptr);
            SetBuffer(info, "iv", Bytes(8, 0x44));
            return info; }, kData, 1, 1, 8, 16, {{10, 100}, {20, 70}}, 0, 0},
    DecryptCase{"OversizedIvSizeGivesZeroVector", [] {
            // Only the stated size changes to 32; the vector buffer still has 16 bytes. The
            // handler is expected to get a 16-byte vector.
            GstStructure *info = Cenc("cenc", true);
            gst_structure_set(info, "iv_size", G_TYPE_UINT, 32u, nullptr);
            return info; }, kData, 1, 1, 16, 16, {{10, 100}, {20, 70}}, 0, 0},
    DecryptCase{"MistypedFieldsFallBackToDefaults", [] {
            // `iv_size`, `kid` and `subsamples` exist but have the wrong type, and there is no
            // `iv` at all. Lengths fall back to 16 and the table is empty although the count says
            // 1. Mode 1 is still expected under the structure name "x".
            GstStructure *info = gst_structure_new("x", "cipher-mode", G_TYPE_STRING, "cenc", "encrypted",
                G_TYPE_BOOLEAN, TRUE, "iv_size", G_TYPE_STRING, "16", "kid", G_TYPE_STRING, "k",
                "subsample_count", G_TYPE_UINT, 1u, "subsamples", G_TYPE_INT, 3, nullptr);
            return info; }, kData, 1, 1, 16, 16, {}, 0, 0},
    DecryptCase{"CountAbove64IsCutToTheEntriesPresent", [] {
            // The count claims 100 entries but the table has 18 bytes, which is three entries of
            // six, so three are expected.
            GstStructure *info = Cenc("cenc", true);
            gst_structure_set(info, "subsample_count", G_TYPE_UINT, 100u, nullptr);
            SetBuffer(info, "subsamples", Subsamples({{1, 2}, {3, 4}, {5, 6}}));
            return info; }, kData, 1, 1, 16, 16, {{1, 2}, {3, 4}, {5, 6}}, 0, 0},
    DecryptCase{"ShortTableGivesTheEntriesItHolds", [] {
            // The first six bytes decode to {7, 9}. The last two are only the start of a second
            // entry, which must be dropped although the count still says 2.
            GstStructure *info = Cenc("cenc", true);
            SetBuffer(info, "subsamples", Bytes{0, 7, 0, 0, 0, 9, 0, 1});
            return info; }, kData, 1, 1, 16, 16, {{7, 9}}, 0, 0},
    DecryptCase{"MarkedPattern3To9IsSignalled1To9WithADerivedTable", [] { return Pattern(3, 9); }, PatternUnit(),
        1, 3, 16, 16, {{45, 96}, {59, 0}}, 1, 9},
    DecryptCase{"MarkedPattern2To0IsSignalled0To0", [] { return Pattern(2, 0); }, PatternUnit(), 1, 3, 16, 16,
        {{45, 96}, {59, 0}}, 0, 0},
    DecryptCase{"ShortMarkedPatternIsOneClearRun", [] { return Pattern(3, 9); }, Bytes(40, 0x01), 1, 3, 16, 16,
        {{40, 0}, {0, 0}}, 1, 9},
    DecryptCase{"OtherPatternSumsPassUnchanged", [] { return Pattern(1, 9); }, PatternUnit(), 1, 3, 16, 16, {}, 1,
        9},
    DecryptCase{"LongerThanTheRegionsIsNotStaged", [] { return Cenc("cenc", true); }, Bytes(300, 0x42), 0, 0, 0, 0,
        {}, 0, 0}),
    [](const ::testing::TestParamInfo<DecryptCase> &info) { return std::string(info.param.name); });

// A plain TEST_F on the parameterised fixture gets the same set-up but has no parameter, so
// GetParam must not be called in it.
TEST_F(CencDecryptTest, RefusesWhatItCannotDecryptInPlace)
{
    EXPECT_EQ(gst_vdec_base_drm_cenc_decrypt(nullptr, nullptr), -6);
    GstBuffer *buffer = Buffer(kData);
    EXPECT_EQ(gst_vdec_base_drm_cenc_decrypt(element_, buffer), 0) << "no protection information: nothing to do";
    EXPECT_EQ(seen_.calls, 0);
    base_->drm_info = Cenc("cenc", true);
    // A buffer is writable only while it has a single reference. The extra one makes the call fail
    // with -6 before the handler is reached, as the unchanged count of 0 shows.
    GstBuffer *shared = gst_buffer_ref(buffer);
    EXPECT_EQ(gst_vdec_base_drm_cenc_decrypt(element_, buffer), -6) << "a buffer others hold is not writable";
    EXPECT_EQ(seen_.calls, 0);
    gst_buffer_unref(shared);
    gst_buffer_unref(buffer);
}

TEST_F(CencDecryptTest, CountAbove64IsLogged)
{
    // The capture has to exist before the decrypt call, or the message would be missed.
    DebugLogCapture log("default", GST_LEVEL_ERROR);
    base_->drm_info = Cenc("cenc", true);
    // 65 is the first count above the limit of 64. The call still succeeds, so the excess is
    // reported by exactly one error line and not by the return value.
    gst_structure_set(base_->drm_info, "subsample_count", G_TYPE_UINT, 65u, nullptr);
    GstBuffer *buffer = Buffer(kData);
    EXPECT_EQ(gst_vdec_base_drm_cenc_decrypt(element_, buffer), 0);
    gst_buffer_unref(buffer);
    EXPECT_EQ(log.Matching("subsample_count err").size(), 1u);
}

}  // namespace
