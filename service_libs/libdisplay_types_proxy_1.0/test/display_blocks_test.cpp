/*
 * Checks the block functions against a real parcel: first a round trip of three records of
 * different sizes, then a read that finds too few bytes. Records are compared with memcmp, which
 * suits them because their fields fill them without padding.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "display_common_types_block.h"

namespace {

using namespace MIVO::ZOQA::Display::Graphic::Common::V1_0;
using MIVO::MessageParcel;

TEST(DisplayBlocksTest, RecordsTravelAsTheirBytes)
{
    HdrStaticMetadata hdr{};
    hdr.smpte2086 = {{0.68f, 0.32f}, {0.265f, 0.69f}, {0.15f, 0.06f}, {0.3127f, 0.329f}, 1000.0f, 0.005f};
    hdr.cta861 = {1000.0f, 400.0f};
    BufferHandleMetaRegion region{1, 2, 1920, 1080};
    ColorXY point{0.5f, -0.25f};
    MessageParcel parcel;
    ASSERT_TRUE(HdrStaticMetadataBlockMarshalling(parcel, hdr));
    EXPECT_EQ(parcel.GetDataSize(), 48u);
    ASSERT_TRUE(BufferHandleMetaRegionBlockMarshalling(parcel, region));
    ASSERT_TRUE(ColorXYBlockMarshalling(parcel, point));
    // Sizes add up to 72 with nothing between the blocks.
    EXPECT_EQ(parcel.GetDataSize(), 48u + 16u + 8u);

    HdrStaticMetadata hdrBack{};
    BufferHandleMetaRegion regionBack{};
    ColorXY pointBack{};
    // Reads follow the order of the writes, since nothing in the parcel says which record comes
    // next.
    ASSERT_TRUE(HdrStaticMetadataBlockUnmarshalling(parcel, hdrBack));
    ASSERT_TRUE(BufferHandleMetaRegionBlockUnmarshalling(parcel, regionBack));
    ASSERT_TRUE(ColorXYBlockUnmarshalling(parcel, pointBack));
    EXPECT_EQ(memcmp(&hdrBack, &hdr, sizeof(hdr)), 0);
    EXPECT_EQ(memcmp(&regionBack, &region, sizeof(region)), 0);
    EXPECT_EQ(memcmp(&pointBack, &point, sizeof(point)), 0);
    // The three reads used up all 72 bytes, so even an 8-byte record is refused.
    EXPECT_FALSE(ColorXYBlockUnmarshalling(parcel, pointBack));
}

TEST(DisplayBlocksTest, AShortParcelLeavesRecordAndPositionAlone)
{
    MessageParcel parcel;
    uint8_t bytes[40];
    memset(bytes, 0xAB, sizeof(bytes));
    ASSERT_TRUE(parcel.WriteUnpadBuffer(bytes, sizeof(bytes)));
    int8_t first = 0;
    // Taking one byte leaves 39 of 40, one short of the record, and puts the read position at 1,
    // so a reset to 0 would be noticed as well.
    ASSERT_TRUE(parcel.ReadInt8Unaligned(first));
    ASSERT_EQ(parcel.GetReadableBytes(), 39u);
    Smpte2086_Metadata record{};
    // A nonzero field shows up a failed read that clears the record.
    record.maxLuminance = 7.0f;
    Smpte2086_Metadata before = record;
    size_t position = parcel.GetReadPosition();
    EXPECT_FALSE(Smpte2086_MetadataBlockUnmarshalling(parcel, record));
    EXPECT_EQ(memcmp(&record, &before, sizeof(record)), 0);
    EXPECT_EQ(parcel.GetReadPosition(), position);
    // The 8-byte records still fit.
    Cta861_3_Metadata small{};
    EXPECT_TRUE(Cta861_3_MetadataBlockUnmarshalling(parcel, small));
}

}  // namespace
