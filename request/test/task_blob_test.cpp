/*
 * Checks the byte layout of the stored BLOBs and what the decoders do with whole, empty, cut and
 * overlong input. A form item, file spec or file status is written as a fixed-size image of
 * lengths and zeros followed by its texts, while a string list has just a length byte before each
 * text. The Decode helpers run the direct decoder and the C record path on the same bytes and
 * require equal results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "c_task_views.h"
#include "request_log_fixture.h"
#include "task_blob.h"

using MIVO::RequestTest::View;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes instead of casting the pointer, so the offset need not be aligned for uint32_t.
// The caller makes sure that offset + 4 lies within the BLOB, which is why the tests assert the
// size first.
uint32_t U32At(const Bytes& blob, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, blob.data() + offset, 4);
    return value;
}

bool ZerosAt(const Bytes& blob, size_t offset, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (blob[offset + i] != 0) {
            return false;
        }
    }
    return true;
}

// Decoded into C records and converted (the records released), checked
// against the direct decoder, which must agree element for element. Both
// log for a truncated BLOB; the checks look at the C path's line.
class TaskBlobTest : public MIVO::RequestTest::RequestLogTest {
protected:
    std::vector<FormItem> DecodeFormItems(const Bytes& blob)
    {
        std::vector<FormItem> direct = BlobToFormItems(blob);
        // Drops the line the direct decoder logs for a cut BLOB; otherwise LoggedOnce would find
        // two.
        capture_.Take();
        auto records = BlobToCFormItem(blob);
        auto items = VecToFormItem(records);
        // The items are compared after the C records are released, so the conversion must have
        // given them their own text.
        ReleaseCRecords(records);
        EXPECT_EQ(direct, items);
        return items;
    }
    std::vector<FileSpec> DecodeFileSpecs(const Bytes& blob)
    {
        std::vector<FileSpec> direct = BlobToFileSpecs(blob);
        capture_.Take();
        auto records = BlobToCFileSpec(blob);
        auto specs = VecToFileSpec(records);
        ReleaseCRecords(records);
        EXPECT_EQ(direct, specs);
        return specs;
    }
    std::vector<EachFileStatus> DecodeEachFileStatus(const Bytes& blob)
    {
        std::vector<EachFileStatus> direct = BlobToEachFileStatuses(blob);
        capture_.Take();
        auto records = BlobToCEachFileStatus(blob);
        auto statuses = VecToEachFileStatus(records);
        ReleaseCRecords(records);
        EXPECT_EQ(direct, statuses);
        return statuses;
    }
};

TEST_F(TaskBlobTest, EachFileStatusImageHasLengthsCodeAndZeros)
{
    std::string text1 = "ab";
    std::string text2 = "c";
    CEachFileStatus status{};
    status.text1 = View(text1);
    status.code = 7;
    status.text2 = View(text2);
    Bytes blob = CEachFileStatusToBlob(&status, 1);
    // The image takes 40 bytes, then come 2 for "ab", 1 for the code and 1 for "c". The code is
    // therefore stored twice, at offset 16 and again at 42 between the texts.
    ASSERT_EQ(blob.size(), 44u);
    EXPECT_EQ(U32At(blob, 8), 2u);
    EXPECT_EQ(blob[16], 7);
    EXPECT_EQ(U32At(blob, 32), 1u);
    EXPECT_EQ(blob[42], 7);
    EXPECT_EQ(std::string(blob.begin() + 40, blob.begin() + 42), "ab");
    EXPECT_EQ(blob[43], 'c');
    // Pointers and padding: nothing of the writer's memory reaches the file.
    EXPECT_TRUE(ZerosAt(blob, 0, 8));
    // Together with the lengths at 8 and 32 and the code at 16, these ranges account for all 40
    // image bytes: 12 to 15 and 36 to 39 follow the lengths, 17 to 23 follow the code, and 24 to
    // 31 are the second pointer.
    EXPECT_TRUE(ZerosAt(blob, 12, 4));
    EXPECT_TRUE(ZerosAt(blob, 17, 7));
    EXPECT_TRUE(ZerosAt(blob, 24, 8));
    EXPECT_TRUE(ZerosAt(blob, 36, 4));
    auto decoded = DecodeEachFileStatus(blob);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0], (EachFileStatus{"ab", 7, "c"}));
}

TEST_F(TaskBlobTest, FormItemAndFileSpecImagesHaveOnlyLengths)
{
    std::string name = "n";
    std::string value = "vvv";
    CFormItem item{View(name), View(value)};
    Bytes items = CFormItemToBlob(&item, 1);
    // Each string takes 16 image bytes: 8 for the pointer, 4 for the length and 4 of padding. Two
    // strings give 32, and their texts add 1 + 3.
    ASSERT_EQ(items.size(), 32u + 4u);
    EXPECT_EQ(U32At(items, 8), 1u);
    EXPECT_EQ(U32At(items, 24), 3u);
    EXPECT_TRUE(ZerosAt(items, 0, 8) && ZerosAt(items, 12, 4) && ZerosAt(items, 16, 8) && ZerosAt(items, 28, 4));
    EXPECT_EQ(std::string(items.begin() + 32, items.end()), "nvvv");

    std::string texts[4] = {"1", "22", "", "4444"};
    CFileSpec spec{View(texts[0]), View(texts[1]), View(texts[2]), View(texts[3])};
    Bytes specs = CFileSpecToBlob(&spec, 1);
    ASSERT_EQ(specs.size(), 64u + 7u);
    // String i starts at 16 * i, so the last length is at 56. The empty third string has length 0
    // and adds nothing to the texts: 1 + 2 + 0 + 4 = 7.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(ZerosAt(specs, 16 * i, 8)) << i;
        EXPECT_EQ(U32At(specs, 16 * i + 8), texts[i].size()) << i;
        EXPECT_TRUE(ZerosAt(specs, 16 * i + 12, 4)) << i;
    }
    EXPECT_EQ(std::string(specs.begin() + 64, specs.end()), "1224444");
}

TEST_F(TaskBlobTest, StringListIsLengthBytePlusBytes)
{
    std::string a = "a";
    std::string bc = "bc";
    CStringWrapper list[] = {View(a), View(bc)};
    Bytes blob = CStringToBlob(list, 2);
    EXPECT_EQ(blob, (Bytes{0x01, 0x61, 0x02, 0x62, 0x63}));
    EXPECT_EQ(BlobToStringVec(blob), (std::vector<std::string>{"a", "bc"}));
}

TEST_F(TaskBlobTest, RoundTripsKeepEmptyStringsAndNulBytes)
{
    // The explicit length is needed, as construction from the literal alone would stop at the NUL
    // and give "x".
    std::string nul("x\0y", 3);
    std::string empty;
    std::string lead("\0", 1);
    CFormItem items[] = {{View(empty), View(empty)}, {View(nul), View(lead)}};
    CFileSpec specs[] = {{View(nul), View(empty), View(lead), View(nul)}};
    // Codes 0 and 255 are the two ends of what a byte can hold.
    CEachFileStatus statuses[] = {{View(nul), 0, View(empty)}, {View(empty), 255, View(lead)}};
    CStringWrapper strings[] = {View(empty), View(nul), View(lead)};

    // An element whose strings are both empty is its image alone, yet it still counts as an
    // element when decoded.
    EXPECT_EQ(CFormItemToBlob(items, 1).size(), 32u);
    EXPECT_EQ(DecodeFormItems(CFormItemToBlob(items, 2)),
              (std::vector<FormItem>{{"", ""}, {nul, lead}}));
    EXPECT_EQ(DecodeFileSpecs(CFileSpecToBlob(specs, 1)), (std::vector<FileSpec>{{nul, "", lead, nul}}));
    EXPECT_EQ(DecodeEachFileStatus(CEachFileStatusToBlob(statuses, 2)),
              (std::vector<EachFileStatus>{{nul, 0, ""}, {"", 255, lead}}));
    EXPECT_EQ(BlobToStringVec(CStringToBlob(strings, 3)), (std::vector<std::string>{"", nul, lead}));

    // Empty arrays give empty BLOBs and back.
    EXPECT_TRUE(CFormItemToBlob(nullptr, 0).empty());
    EXPECT_TRUE(CFileSpecToBlob(nullptr, 0).empty());
    EXPECT_TRUE(CEachFileStatusToBlob(nullptr, 0).empty());
    EXPECT_TRUE(CStringToBlob(nullptr, 0).empty());
    EXPECT_TRUE(DecodeFormItems({}).empty());
    EXPECT_TRUE(DecodeFileSpecs({}).empty());
    EXPECT_TRUE(DecodeEachFileStatus({}).empty());
    EXPECT_TRUE(BlobToStringVec({}).empty());
    // The capture was last emptied inside DecodeEachFileStatus, so this covers its C path and the
    // string list decode after it.
    EXPECT_TRUE(NothingLogged());
}

// A BLOB cut inside its second element, or whose second element claims
// more bytes than are left: the first element is kept, one error is logged.
TEST_F(TaskBlobTest, TruncatedBlobsKeepWholeElementsAndLogOnce)
{
    std::string one = "one";
    std::string two = "two";
    CFormItem items[] = {{View(one), View(two)}, {View(two), View(one)}};
    CFileSpec specs[] = {{View(one), View(two), View(one), View(two)}, {View(two), View(two), View(two), View(two)}};
    CEachFileStatus statuses[] = {{View(one), 1, View(two)}, {View(two), 2, View(one)}};
    CStringWrapper strings[] = {View(one), View(two)};
    const Bytes formBlob = CFormItemToBlob(items, 2);
    const Bytes specBlob = CFileSpecToBlob(specs, 2);
    const Bytes statusBlob = CEachFileStatusToBlob(statuses, 2);
    const Bytes listBlob = CStringToBlob(strings, 2);
    // Size of the first element in each BLOB: the image plus its texts of 3 bytes each. The status
    // adds its code byte, 40 + 3 + 1 + 3 = 47, and the list has no image, only 1 + 3.
    const size_t formFirst = 32 + 6;
    const size_t specFirst = 64 + 12;
    const size_t statusFirst = 40 + 7;
    const size_t listFirst = 4;

    struct Cut {
        const char* name;
        size_t keep;  // bytes of the BLOB kept
    };
    // Inside the image, inside the first text, at the code byte, inside the
    // last text, one byte short.
    for (size_t extra : {size_t{1}, size_t{20}, size_t{40}, size_t{41}, size_t{44}}) {
        // The BLOB has 2 * 47 = 94 bytes, and the minimum makes sure at least one is cut off. With
        // 40 extra bytes the second image is whole but has no text, with 41 it has one text byte,
        // and with 44 it has its first text and the code but nothing of the last text.
        Bytes cut(statusBlob.begin(), statusBlob.begin() + std::min(statusBlob.size() - 1, statusFirst + extra));
        EXPECT_EQ(DecodeEachFileStatus(cut), (std::vector<EachFileStatus>{{"one", 1, "two"}})) << extra;
        EXPECT_TRUE(LoggedOnce("BlobToCEachFileStatus", "each_file_status ends inside element 1")) << extra;
    }
    for (size_t extra : {size_t{1}, size_t{31}, size_t{33}, size_t{37}}) {
        // The second element is 38 bytes long: 31 stops one byte short of its image, 33 leaves one
        // text byte and 37 lacks only the last byte.
        Bytes cut(formBlob.begin(), formBlob.begin() + formFirst + extra);
        EXPECT_EQ(DecodeFormItems(cut), (std::vector<FormItem>{{"one", "two"}})) << extra;
        EXPECT_TRUE(LoggedOnce("BlobToCFormItem", "form_items ends inside element 1")) << extra;
    }
    for (size_t extra : {size_t{1}, size_t{63}, size_t{64}, size_t{75}}) {
        Bytes cut(specBlob.begin(), specBlob.begin() + specFirst + extra);
        EXPECT_EQ(DecodeFileSpecs(cut).size(), 1u) << extra;
        EXPECT_TRUE(LoggedOnce("BlobToCFileSpec", "file_specs ends inside element 1")) << extra;
    }
    for (size_t extra : {size_t{1}, size_t{3}}) {
        // One extra byte leaves a length of 3 with no text behind it; three leave the length and
        // "tw".
        Bytes cut(listBlob.begin(), listBlob.begin() + listFirst + extra);
        EXPECT_EQ(BlobToStringVec(cut), (std::vector<std::string>{"one"})) << extra;
        EXPECT_TRUE(LoggedOnce("BlobToStringVec", "string list ends inside element 1")) << extra;
    }
}

// Lengths near 2^32 in a short BLOB: refused before any allocation (the
// sanitizer build would report an allocation of that size).
TEST_F(TaskBlobTest, HugeLengthsAreRefusedBeforeAllocating)
{
    Bytes status(40, 0);
    // The first length becomes 4294967295 while the BLOB ends right after the image.
    status[8] = status[9] = status[10] = status[11] = 0xff;
    EXPECT_TRUE(DecodeEachFileStatus(status).empty());
    EXPECT_TRUE(LoggedOnce("BlobToCEachFileStatus", "ends inside element 0"));
    Bytes form(32, 0);
    // The lengths are now 255 and 4294967295. Their sum does not fit in 32 bits, where it would
    // wrap to 254, so the refusal must not depend on a 32-bit total.
    form[24] = form[25] = form[26] = form[27] = 0xff;
    form[8] = 0xff;
    EXPECT_TRUE(DecodeFormItems(form).empty());
    EXPECT_TRUE(LoggedOnce("BlobToCFormItem", "ends inside element 0"));
    Bytes spec(64 + 2, 0);
    for (size_t i = 0; i < 4; ++i) {
        // Four such lengths add up to 17179869180, against the 2 text bytes that follow the image.
        spec[16 * i + 8] = spec[16 * i + 9] = spec[16 * i + 10] = spec[16 * i + 11] = 0xff;
    }
    EXPECT_TRUE(DecodeFileSpecs(spec).empty());
    EXPECT_TRUE(LoggedOnce("BlobToCFileSpec", "ends inside element 0"));
}

TEST_F(TaskBlobTest, StringListKeepsOnlyTheLowLengthByte)
{
    // The encoder itself cannot hold 256 bytes: recording refuses such lists.
    std::string longText(256 + 2, 'L');
    CStringWrapper list[] = {View(longText)};
    Bytes blob = CStringToBlob(list, 1);
    // All 258 bytes are written although the length byte cannot express them: 258 is 0x102, and
    // its low byte is 2.
    ASSERT_EQ(blob.size(), 1u + longText.size());
    EXPECT_EQ(blob[0], 2);
}

}  // namespace
