// The click-event parcel: layouts, extra bytes and refused reads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "sec_comp_click_event_parcel.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace MIVO::Security::SecurityComponent;
using MIVO::Parcel;

// Builds a point click that borrows the extra bytes: clickInfo keeps a pointer into the vector, so
// the vector must outlive the click. Both coordinates are exact in binary, which lets the tests
// compare doubles with EXPECT_EQ.
SecCompClickEventParcel PointClick(std::vector<uint8_t>* extra = nullptr)
{
    SecCompClickEventParcel click;
    click.clickInfo.type = POINT_EVENT_TYPE;
    click.clickInfo.point = {10.5, -3.25, 123456789ULL};
    if (extra != nullptr) {
        click.clickInfo.extraInfo = {static_cast<uint32_t>(extra->size()), extra->data()};
    }
    return click;
}

// Returns the newest captured message and takes the records out of the capture, so a second call
// sees only what was logged in between.
std::string LastMessage(MIVO::testing::LogCapture& capture)
{
    auto records = capture.Take();
    return records.empty() ? std::string() : records.back().message;
}

TEST(SecCompClickEventTest, PointAndKeyClicksRoundTrip)
{
    Parcel parcel;
    ASSERT_TRUE(PointClick().Marshalling(parcel));
    // Type 4, two coordinates 16, timestamp 8 and size word 4 make 32 bytes.
    EXPECT_EQ(parcel.GetDataSize(), 32u);
    SecCompClickEventParcel key;
    key.clickInfo.type = KEY_EVENT_TYPE;
    key.clickInfo.key = {987654321ULL, 66};
    ASSERT_TRUE(key.Marshalling(parcel));
    // The key click adds type 4, timestamp 8, key code 4 and size word 4, which is 20.
    EXPECT_EQ(parcel.GetDataSize(), 32u + 20u);

    std::unique_ptr<SecCompClickEventParcel> point(SecCompClickEventParcel::Unmarshalling(parcel));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->clickInfo.point.touchX, 10.5);
    EXPECT_EQ(point->clickInfo.point.touchY, -3.25);
    EXPECT_EQ(point->clickInfo.point.timestamp, 123456789ULL);
    EXPECT_EQ(point->clickInfo.extraInfo.data, nullptr);
    // Both clicks share one parcel, so this read succeeds only if the first one stopped exactly at
    // the end of its own 32 bytes.
    std::unique_ptr<SecCompClickEventParcel> keyBack(SecCompClickEventParcel::Unmarshalling(parcel));
    ASSERT_NE(keyBack, nullptr);
    EXPECT_EQ(keyBack->clickInfo.key.keyCode, 66);
    EXPECT_EQ(keyBack->clickInfo.key.timestamp, 987654321ULL);
}

TEST(SecCompClickEventTest, ExtraBytesArePaddedAndSkipped)
{
    std::vector<uint8_t> three = {1, 2, 3};
    Parcel parcel;
    ASSERT_TRUE(PointClick(&three).Marshalling(parcel));
    ASSERT_TRUE(parcel.WriteInt32(0x5A5A5A5A));  // what follows the click
    // Three extra bytes take up 4 with padding, and the marker takes another 4.
    EXPECT_EQ(parcel.GetDataSize(), 32u + 4u + 4u);
    std::unique_ptr<SecCompClickEventParcel> click(SecCompClickEventParcel::Unmarshalling(parcel));
    ASSERT_NE(click, nullptr);
    ASSERT_EQ(click->clickInfo.extraInfo.dataSize, 3u);
    EXPECT_EQ(memcmp(click->clickInfo.extraInfo.data, three.data(), 3), 0);
    // If the reader consumed 3 bytes instead of 4, the marker would be read from the wrong offset.
    EXPECT_EQ(parcel.ReadInt32(), 0x5A5A5A5A);

    // 4096 bytes is the largest size that passes in both directions; 4097 below is one too many.
    std::vector<uint8_t> limit(4096, 0x11);
    Parcel big;
    ASSERT_TRUE(PointClick(&limit).Marshalling(big));
    std::unique_ptr<SecCompClickEventParcel> bigBack(SecCompClickEventParcel::Unmarshalling(big));
    ASSERT_NE(bigBack, nullptr);
    EXPECT_EQ(bigBack->clickInfo.extraInfo.dataSize, 4096u);

    // No reader would take more: the writer refuses too.
    MIVO::testing::LogCapture capture;
    std::vector<uint8_t> over(4097, 0x22);
    Parcel refused;
    EXPECT_FALSE(PointClick(&over).Marshalling(refused));
    // Nothing was written, not even the type, because the size check comes first.
    EXPECT_EQ(refused.GetDataSize(), 0u);
    EXPECT_EQ(LastMessage(capture), "[Marshalling]:extraInfo data size invalid");
}

// Each case writes a parcel that breaks at a different point of the read, and the expected message
// proves that the read stopped there and not at an earlier check.
TEST(SecCompClickEventTest, MalformedParcelsGiveNoRecord)
{
    struct Case {
        const char* what;
        std::function<void(Parcel&)> write;
        const char* message;
    };
    const Case cases[] = {
        {"empty", [](Parcel&) {}, "[Unmarshalling]:Read click type fail"},
        {"type 0", [](Parcel& p) { p.WriteInt32(0); }, "[Unmarshalling]:click type 0 is error"},
        {"type 3", [](Parcel& p) { p.WriteInt32(3); }, "[Unmarshalling]:click type 3 is error"},
        {"key click ending after its timestamp",
         [](Parcel& p) {
             // The key code that should follow the timestamp is left out.
             p.WriteInt32(KEY_EVENT_TYPE);
             p.WriteUint64(1);
         },
         "[UnmarshallingKeyEvent]:Read keyCode fail"},
        {"point click without y",
         [](Parcel& p) {
             // Only one coordinate is present, so the first ReadDouble succeeds and the second one
             // fails.
             p.WriteInt32(POINT_EVENT_TYPE);
             p.WriteDouble(1.0);
         },
         "[UnmarshallingPointEvent]:Read touch xy porinter fail"},
        {"no size word",
         [](Parcel& p) {
             // A complete key click, cut off just before its size word.
             p.WriteInt32(KEY_EVENT_TYPE);
             p.WriteUint64(1);
             p.WriteInt32(2);
         },
         "[Unmarshalling]:Read extraInfo data size fail"},
        {"size 4097",
         [](Parcel& p) {
             p.WriteInt32(KEY_EVENT_TYPE);
             p.WriteUint64(1);
             p.WriteInt32(2);
             p.WriteUint32(4097);
             // Enough bytes follow to satisfy the size, so only the limit can be the reason for
             // the refusal.
             std::vector<uint8_t> bytes(4100, 0);
             p.WriteBuffer(bytes.data(), bytes.size());
         },
         "[Unmarshalling]:Read extraInfo data size invalid"},
        {"size 16 with 8 bytes left",
         [](Parcel& p) {
             p.WriteInt32(KEY_EVENT_TYPE);
             p.WriteUint64(1);
             p.WriteInt32(2);
             // 16 is within the limit, so the read gets as far as the data and fails because only
             // 8 bytes follow.
             p.WriteUint32(16);
             p.WriteUint64(0);
         },
         "[Unmarshalling]:Read extraInfo data failed"},
    };
    MIVO::testing::LogCapture capture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Parcel parcel;
        c.write(parcel);
        // Drops whatever was logged while the parcel was being written, leaving only the messages
        // of the read.
        capture.Take();
        EXPECT_EQ(SecCompClickEventParcel::Unmarshalling(parcel), nullptr);
        EXPECT_EQ(LastMessage(capture), c.message);
    }

    // The writer refuses an unknown type too. The extra bytes are left at their default, so the
    // size check passes and the type check is what fails.
    SecCompClickEventParcel bad;
    bad.clickInfo.type = 3;
    Parcel parcel;
    EXPECT_FALSE(bad.Marshalling(parcel));
    EXPECT_EQ(LastMessage(capture), "[Marshalling]:click type 3 is error");
}

}  // namespace
