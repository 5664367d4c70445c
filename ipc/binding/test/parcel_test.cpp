#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "binding_log_fixture.h"
#include "c_holders.h"
#include "ipc_binding/parcel.h"

namespace {

using namespace MIVO::ipc_binding;
using parcel::FileDesc;
using parcel::InterfaceToken;
using parcel::MsgParcel;
using parcel::Parcelable;
using parcel::String16;
using parcel::parcelable::allocate_vec_with_buffer;
using parcel::types::strings::vec_u16_to_string;

MsgParcel NewParcel()
{
    std::optional<MsgParcel> parcel = MsgParcel::create();
    EXPECT_TRUE(parcel.has_value());
    return std::move(*parcel);
}

// Writes every value singly and as one array, reads them back in order,
// then a read past the end fails with InvalidValue.
template <typename T>
void RoundTrip(const std::vector<T>& values)
{
    SCOPED_TRACE(typeid(T).name());
    MsgParcel parcel = NewParcel();
    for (T v : values) {
        ASSERT_TRUE(parcel.write(v).is_ok());
    }
    // A plain buffer: std::vector<bool> has none.
    std::unique_ptr<T[]> run(new T[values.size()]);
    std::copy(values.begin(), values.end(), run.get());
    ASSERT_TRUE(Parcelable<T>::ser_array(run.get(), values.size(), parcel.borrowed()).is_ok());
    for (T v : values) {
        IpcOutcome<T> read = parcel.read<T>();
        ASSERT_TRUE(read.is_ok());
        EXPECT_EQ(read.value(), v);
    }
    auto array = Parcelable<T>::de_array(parcel.borrowed());
    ASSERT_TRUE(array.is_ok());
    ASSERT_TRUE(array.value().has_value());
    EXPECT_EQ(*array.value(), values);
    IpcOutcome<T> past = parcel.read<T>();
    ASSERT_FALSE(past.is_ok());
    EXPECT_EQ(past.error(), IpcStatusCode::InvalidValue);
}

template <typename T>
std::vector<T> Limits()
{
    return {std::numeric_limits<T>::min(), T(0), T(1), std::numeric_limits<T>::max()};
}

class ParcelTest : public BindingLogTest {};

TEST_F(ParcelTest, ScalarsRoundTripSinglyAndAsArrays)
{
    RoundTrip<int8_t>(Limits<int8_t>());
    RoundTrip<uint8_t>(Limits<uint8_t>());
    RoundTrip<int16_t>(Limits<int16_t>());
    RoundTrip<uint16_t>(Limits<uint16_t>());
    RoundTrip<int32_t>(Limits<int32_t>());
    RoundTrip<uint32_t>(Limits<uint32_t>());
    RoundTrip<int64_t>(Limits<int64_t>());
    RoundTrip<uint64_t>(Limits<uint64_t>());
    RoundTrip<float>({-1.5f, 0.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()});
    RoundTrip<double>({-1e300, 0.0, 3.25, std::numeric_limits<double>::lowest()});
    RoundTrip<bool>({true, false, true});
}

TEST_F(ParcelTest, UnsignedGoesThroughTheSignedCallsWithTheSameBits)
{
    MsgParcel parcel = NewParcel();
    ASSERT_TRUE(parcel.write(uint32_t{4294967295u}).is_ok());
    ASSERT_TRUE(parcel.write(uint64_t{0x8000000000000000ull}).is_ok());
    int32_t asSigned = 0;
    ASSERT_TRUE(CParcelReadInt32(parcel.as_raw(), &asSigned));
    EXPECT_EQ(asSigned, -1);
    CParcelRewindRead(parcel.as_mut_raw(), 0);
    EXPECT_EQ(parcel.read<uint32_t>().value(), 4294967295u);
    EXPECT_EQ(parcel.read<uint64_t>().value(), 0x8000000000000000ull);
}

TEST_F(ParcelTest, FailedScalarReadIsInvalidValueWithStatusLine)
{
    MsgParcel parcel = NewParcel();
    Lines();
    IpcOutcome<int32_t> read = parcel.read<int32_t>();
    ASSERT_FALSE(read.is_ok());
    EXPECT_EQ(read.error(), IpcStatusCode::InvalidValue);
    EXPECT_EQ(Lines(), std::vector<std::string>{"3|ZelkStatus|zelk status code: 0"});
}

TEST_F(ParcelTest, ArrayReadEdges)
{
    // Empty array, and a parcel with fewer than 4 bytes left: present, empty.
    MsgParcel empty = NewParcel();
    ASSERT_TRUE(Parcelable<int16_t>::ser_array(nullptr, 0, empty.borrowed()).is_ok());
    auto read = Parcelable<int16_t>::de_array(empty.borrowed());
    ASSERT_TRUE(read.is_ok());
    ASSERT_TRUE(read.value().has_value());
    EXPECT_TRUE(read.value()->empty());
    auto again = Parcelable<int16_t>::de_array(empty.borrowed());
    ASSERT_TRUE(again.is_ok());
    ASSERT_TRUE(again.value().has_value());
    EXPECT_TRUE(again.value()->empty());
    // The unsigned form reads into its own vector: present and empty too.
    MsgParcel emptyUnsigned = NewParcel();
    ASSERT_TRUE(Parcelable<uint16_t>::ser_array(nullptr, 0, emptyUnsigned.borrowed()).is_ok());
    auto unsignedRead = Parcelable<uint16_t>::de_array(emptyUnsigned.borrowed());
    ASSERT_TRUE(unsignedRead.is_ok());
    ASSERT_TRUE(unsignedRead.value().has_value());
    EXPECT_TRUE(unsignedRead.value()->empty());

    // A count the data cannot hold: Failed, and the unsigned form too.
    MsgParcel cut = NewParcel();
    ASSERT_TRUE(cut.write(int32_t{1000}).is_ok());
    ASSERT_TRUE(cut.write(int32_t{7}).is_ok());
    EXPECT_EQ(Parcelable<int32_t>::de_array(cut.borrowed()).error(), IpcStatusCode::Failed);
    CParcelRewindRead(cut.as_mut_raw(), 0);
    EXPECT_EQ(Parcelable<uint32_t>::de_array(cut.borrowed()).error(), IpcStatusCode::Failed);

    // A count above int32 is refused before any C call.
    int32_t one = 1;
    MsgParcel big = NewParcel();
    EXPECT_EQ(Parcelable<int32_t>::ser_array(&one, size_t{1} << 31, big.borrowed()).error(),
              IpcStatusCode::Failed);
    EXPECT_EQ(CParcelGetDataSize(big.as_raw()), 0u);
}

TEST(AllocatorTest, CountsBelowZeroZeroAndAbove)
{
    std::optional<std::vector<int32_t>> slot;
    int32_t* buffer = nullptr;
    EXPECT_FALSE(allocate_vec_with_buffer<int32_t>(&slot, &buffer, -1));
    EXPECT_FALSE(slot.has_value());
    EXPECT_EQ(buffer, nullptr);

    ASSERT_TRUE(allocate_vec_with_buffer<int32_t>(&slot, &buffer, 0));
    ASSERT_TRUE(slot.has_value());
    EXPECT_TRUE(slot->empty());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % alignof(int32_t), 0u);

    ASSERT_TRUE(allocate_vec_with_buffer<int32_t>(&slot, &buffer, 3));
    EXPECT_EQ(slot->size(), 3u);
    EXPECT_EQ(buffer, slot->data());
    // A negative count points at the vector already there and still fails.
    int32_t* kept = nullptr;
    EXPECT_FALSE(allocate_vec_with_buffer<int32_t>(&slot, &kept, -1));
    EXPECT_EQ(kept, slot->data());
}

TEST_F(ParcelTest, FileDescriptors)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    FileDesc owned(fds[0]);
    EXPECT_EQ(owned.debug_string(), "FileDesc(fd=" + std::to_string(fds[0]) + ")");

    MsgParcel parcel = NewParcel();
    ASSERT_TRUE(parcel.write(owned).is_ok());
    IpcOutcome<FileDesc> read = parcel.read<FileDesc>();
    ASSERT_TRUE(read.is_ok());
    EXPECT_GE(read.value().as_raw_fd(), 0);
    // The writer keeps its descriptor.
    EXPECT_NE(fcntl(owned.as_raw_fd(), F_GETFD), -1);

    // None writes -1, which the parcel refuses; a read then fails.
    MsgParcel none = NewParcel();
    EXPECT_EQ(Parcelable<FileDesc>::ser_option(std::nullopt, none.borrowed()).error(),
              IpcStatusCode::InvalidValue);
    Messages();
    EXPECT_EQ(Parcelable<FileDesc>::deserialize(none.borrowed()).error(), IpcStatusCode::Failed);
    EXPECT_EQ(Parcelable<FileDesc>::de_option(none.borrowed()).error(), IpcStatusCode::Failed);
    std::string line = "6|ZelkFileDesc|read file descriptor failed from native";
    EXPECT_EQ(Messages(), (std::vector<std::string>{line, line}));

    // into_raw_fd leaves the descriptor open; destruction closes it.
    int raw = -1;
    {
        IpcOutcome<FileDesc> moved = std::move(read);
        raw = moved.value().into_raw_fd();
    }
    EXPECT_NE(fcntl(raw, F_GETFD), -1);
    {
        FileDesc again(raw);
    }
    EXPECT_EQ(fcntl(raw, F_GETFD), -1);
}

TEST_F(ParcelTest, TextsRoundTrip)
{
    const std::string texts[] = {"", "plain", "Grüße, 世界 😀"};
    MsgParcel parcel = NewParcel();
    for (const std::string& t : texts) {
        ASSERT_TRUE(parcel.write(t).is_ok());
        ASSERT_TRUE(parcel.write(std::string_view(t)).is_ok());
        ASSERT_TRUE(parcel.write(String16(t)).is_ok());
        ASSERT_TRUE(parcel.write(InterfaceToken(t)).is_ok());
    }
    for (const std::string& t : texts) {
        EXPECT_EQ(parcel.read<std::string>().value(), t);
        EXPECT_EQ(parcel.read<std::string>().value(), t);
        EXPECT_EQ(parcel.read<String16>().value(), String16(t));
        EXPECT_EQ(parcel.read<InterfaceToken>().value().get_token(), t);
    }
    EXPECT_EQ(String16("a").get_string(), "a");
    EXPECT_NE(String16("a"), String16("b"));
}

TEST_F(ParcelTest, TextArrays)
{
    const std::vector<std::string> texts = {"", "one", "Grüße, 世界 😀"};
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    const std::vector<String16> wide = {String16(""), String16("one"), String16("Grüße, 世界 😀")};
    MsgParcel parcel = NewParcel();
    ASSERT_TRUE(Parcelable<std::string>::ser_array(texts.data(), texts.size(), parcel.borrowed()).is_ok());
    ASSERT_TRUE(Parcelable<std::string_view>::ser_array(views.data(), views.size(), parcel.borrowed()).is_ok());
    ASSERT_TRUE(Parcelable<String16>::ser_array(wide.data(), wide.size(), parcel.borrowed()).is_ok());
    ASSERT_TRUE(Parcelable<std::string>::ser_array(nullptr, 0, parcel.borrowed()).is_ok());
    ASSERT_TRUE(Parcelable<String16>::ser_array(nullptr, 0, parcel.borrowed()).is_ok());

    EXPECT_EQ(Parcelable<std::string>::de_array(parcel.borrowed()).value(), texts);
    EXPECT_EQ(Parcelable<std::string>::de_array(parcel.borrowed()).value(), texts);
    EXPECT_EQ(Parcelable<String16>::de_array(parcel.borrowed()).value(), wide);
    auto emptyTexts = Parcelable<std::string>::de_array(parcel.borrowed());
    ASSERT_TRUE(emptyTexts.is_ok() && emptyTexts.value().has_value());
    EXPECT_TRUE(emptyTexts.value()->empty());
    auto emptyWide = Parcelable<String16>::de_array(parcel.borrowed());
    ASSERT_TRUE(emptyWide.is_ok() && emptyWide.value().has_value());
    EXPECT_TRUE(emptyWide.value()->empty());
}

TEST_F(ParcelTest, BadTextReads)
{
    // Bytes that are not UTF-8: a plain text fails silently.
    MsgParcel parcel = NewParcel();
    const char bad[] = {'a', static_cast<char>(0xC3), '(', 0};
    ASSERT_TRUE(parcel.write(std::string(bad)).is_ok());
    Messages();
    EXPECT_EQ(parcel.read<std::string>().error(), IpcStatusCode::Failed);
    EXPECT_TRUE(Messages().empty());

    // An empty parcel: a String16 read fails with its line; the C layer
    // hands a missing token over as an empty one.
    MsgParcel empty = NewParcel();
    EXPECT_EQ(empty.read<String16>().error(), IpcStatusCode::Failed);
    EXPECT_EQ(Messages(), std::vector<std::string>{"6|ZelkString16|read string16 from native fail"});
    IpcOutcome<InterfaceToken> token = empty.read<InterfaceToken>();
    ASSERT_TRUE(token.is_ok());
    EXPECT_EQ(token.value().get_token(), "");

    // An unpaired surrogate in one element fails the whole String16 array.
    MsgParcel surrogate = NewParcel();
    std::vector<std::u16string> units = {u"fine", std::u16string(1, char16_t(0xD800))};
    ASSERT_TRUE(surrogate.as_mut_raw()->msgParcel_->WriteString16Vector(units));
    EXPECT_EQ(Parcelable<String16>::de_array(surrogate.borrowed()).error(), IpcStatusCode::Failed);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"6|ZelkString16|on_string_reader vec_to_string failed",
                                                    "6|ZelkString16|read string16 from native fail"}));
}

TEST_F(ParcelTest, Utf16Conversion)
{
    struct Case {
        std::vector<uint16_t> units;
        bool ok;
        const char* text;
    };
    const Case cases[] = {
        {{}, true, ""},
        {{'h', 0xE9}, true, "h\xC3\xA9"},
        {{0x4E16}, true, "\xE4\xB8\x96"},
        {{0xD83D, 0xDE00}, true, "\xF0\x9F\x98\x80"},
        {{0xD83D}, false, ""},
        {{0xDE00, 0xD83D}, false, ""},
        {{0xD83D, 'a'}, false, ""},
    };
    for (const Case& c : cases) {
        IpcOutcome<std::string> text = vec_u16_to_string(c.units);
        ASSERT_EQ(text.is_ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(text.value(), c.text);
        } else {
            EXPECT_EQ(text.error(), IpcStatusCode::Failed);
        }
    }
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(vec_u16_to_string(std::nullopt).error(), IpcStatusCode::Failed);
    EXPECT_EQ(Messages(), std::vector<std::string>{"6|ZelkString|convert vector u16 to String fail"});
}

// Each case also behind 0 to 16 ASCII bytes, so that the faulty byte falls
// at every place of an eight-byte word and on its boundaries.
TEST(Utf8CheckTest, WellFormedUtf8Only)
{
    struct Case {
        std::string bytes;
        bool ok;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii text", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"\x80", false},
        {"\xC3", false},
        {"\xC3(", false},
        {"\xE2\x82", false},
        {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xF8\x88\x80\x80\x80", false},
        {"\xFF", false},
    };
    for (const Case& c : cases) {
        for (size_t prefix = 0; prefix <= 16; ++prefix) {
            std::string text = std::string(prefix, 'a') + c.bytes + "tail";
            SCOPED_TRACE(testing::PrintToString(text));
            EXPECT_EQ(parcel::types::strings::is_utf8(text.data(), text.size()), c.ok);
            // Cut right after the case: a truncated sequence at the very end.
            std::string cut = std::string(prefix, 'a') + c.bytes;
            EXPECT_EQ(parcel::types::strings::is_utf8(cut.data(), cut.size()), c.ok);
        }
    }
}

TEST(MsgParcelTest, OwnershipOfTheHandle)
{
    EXPECT_FALSE(MsgParcel::from_raw(nullptr).has_value());
    EXPECT_FALSE(parcel::BorrowedMsgParcel::from_raw(nullptr).has_value());
    MsgParcel parcel = NewParcel();
    CParcel* raw = parcel.into_raw();
    ASSERT_NE(raw, nullptr);
    // The handle survives into_raw; adopting it again releases it once.
    std::optional<MsgParcel> adopted = MsgParcel::from_raw(raw);
    ASSERT_TRUE(adopted.has_value());
    EXPECT_EQ(adopted->as_raw(), raw);
    EXPECT_TRUE(adopted->borrowed().reborrow().write(int32_t{3}).is_ok());
    EXPECT_EQ(adopted->read<int32_t>().value(), 3);
}

}  // namespace
