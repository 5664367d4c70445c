/*
 * Writes values with the radio parcel helpers and reads them back from the same Parcel, once as
 * single values and once as a whole record. Reads take items in the order they were written, so
 * the lines of a sequence can't be swapped. The second test follows the text buffer shared by
 * String and ToString, and shows that a write on another thread leaves it alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "zoril_base_parcel.h"

namespace {

using MIVO::Parcel;
using MIVO::Telephony::BaseParcel;
using MIVO::Telephony::ZorilBaseParcel;

// A radio record as the layer writes them, through the base helpers.
class SignalRecord : public ZorilBaseParcel {
public:
    bool Marshalling(Parcel& parcel) const override
    {
        return WriteBaseInt32(parcel, level) && WriteBaseString(parcel, name) && WriteBaseBool(parcel, roaming);
    }
    bool ReadFromParcel(Parcel& parcel)
    {
        // Same order as Marshalling; && stops at the first failed read, and the later members keep
        // their values.
        return ReadBaseInt32(parcel, level) && ReadBaseString(parcel, name) && ReadBaseBool(parcel, roaming);
    }
    int32_t level = 0;
    std::string name;
    bool roaming = false;
};

TEST(RadioParcelKitTest, TypedReadsAndWritesAreTheParcels)
{
    Parcel parcel;
    const int8_t minusOne = -1;
    ASSERT_TRUE(BaseParcel::Write(parcel, minusOne));
    ASSERT_TRUE(BaseParcel::Write(parcel, UINT64_MAX));
    ASSERT_TRUE(BaseParcel::Write(parcel, std::string("cell")));
    uint32_t word = 0;
    // The int8_t -1 fills a whole 4-byte word with its sign, which the uint8_t read below turns
    // into 255.
    memcpy(&word, reinterpret_cast<const void*>(parcel.GetData()), sizeof(word));
    EXPECT_EQ(word, 0xFFFFFFFFu);
    uint8_t small = 0;
    uint64_t wide = 0;
    std::string text;
    EXPECT_TRUE(BaseParcel::Read(parcel, small));
    EXPECT_EQ(small, 255);
    EXPECT_TRUE(BaseParcel::Read(parcel, wide));
    EXPECT_EQ(wide, UINT64_MAX);
    EXPECT_TRUE(BaseParcel::Read(parcel, text));
    EXPECT_EQ(text, "cell");
    EXPECT_FALSE(BaseParcel::Read(parcel, small));  // nothing left

    Parcel negative;
    // A lone -1 where a text should begin must fail the read and leave the output empty.
    ASSERT_TRUE(negative.WriteInt32(-1));
    std::string unread;
    EXPECT_FALSE(BaseParcel::Read(negative, unread));
    EXPECT_TRUE(unread.empty());

    SignalRecord record;
    record.level = -3;
    record.name = "LTE";
    record.roaming = true;
    Parcel wire;
    ASSERT_TRUE(record.Marshalling(wire));
    SignalRecord back;
    ASSERT_TRUE(back.ReadFromParcel(wire));
    EXPECT_EQ(back.level, -3);
    EXPECT_EQ(back.name, "LTE");
    EXPECT_TRUE(back.roaming);
}

TEST(RadioParcelKitTest, TextBuffersArePerThread)
{
    SignalRecord record;
    std::string& text = record.String();
    text = "mine";
    // ToString writes into the buffer that String returned, so the reference text sees "mine"
    // replaced.
    EXPECT_STREQ(record.ToString(), "[omitted by default...]");
    EXPECT_EQ(text, "[omitted by default...]");
    record.StringStream() << "level " << 3;
    // The second call returns a stream without the "level 3" just written.
    EXPECT_EQ(record.StringStream().str(), "");
    std::thread([] {
        SignalRecord other;
        other.String() = "other thread";
    }).join();
    EXPECT_EQ(text, "[omitted by default...]");
    EXPECT_EQ(MIVO::Telephony::ZORIL_INTERFACE_TOKEN, u"mivo.telephony.zoril");
}

}  // namespace
