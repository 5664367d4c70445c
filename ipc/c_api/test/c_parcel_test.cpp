// Parcel values and arrays of the C interface, in one process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "c_api_log_fixture.h"
#include "c_holders.h"
#include "c_process.h"
#include "c_remote_object.h"
#include "ipc_test_env.h"

using ipc_test::AllocString;
using ipc_test::AllocU16;

namespace {

// Gives each test a new, empty parcel and an empty log. SetUp drains the captured lines last, so
// the log checks in a test count only what that test caused. TearDown runs even if SetUp fails,
// and then releases a null handle, which is just logged.
class CParcelTest : public CApiLogTest {
protected:
    void SetUp() override
    {
        parcel_ = CParcelObtain();
        ASSERT_NE(parcel_, nullptr);
        Lines();
    }
    void TearDown() override { CParcelDecStrongRef(parcel_); }
    CParcel* parcel_ = nullptr;
};

TEST_F(CParcelTest, ReferenceCountingFreesHolderAndKeepsBorrowedParcel)
{
    CParcel* extra = CParcelObtain();
    // The weak pointer watches the holder without keeping it alive. After one increment and one
    // decrement the first reference remains, so promote still works; the next decrement frees the
    // holder. The strong pointer that promote returns dies with its statement and does not delay
    // that.
    MIVO::wptr<MessageParcelHolder> watch(extra);
    CParcelIncStrongRef(extra);
    CParcelDecStrongRef(extra);
    EXPECT_NE(watch.promote(), nullptr);
    CParcelDecStrongRef(extra);
    EXPECT_EQ(watch.promote(), nullptr);

    MIVO::MessageParcel own;
    own.WriteInt32(7);
    {
        // This holder wraps a parcel on the stack and is freed at the end of the block. Reading 7
        // afterwards shows that it left the parcel alone.
        MIVO::sptr<MessageParcelHolder> borrowed(new MessageParcelHolder(&own));
        EXPECT_TRUE(borrowed->borrowed_);
    }
    EXPECT_EQ(own.ReadInt32(), 7);
}

TEST_F(CParcelTest, NullHandlesLogAndGiveFailureValues)
{
    struct Case {
        const char* name;
        const char* tag;
        const char* text;
        // Returns true when the call gave its failure value. Functions that return nothing just
        // report true, so for them the log line is the real check.
        std::function<bool()> failed;
    };
    // A real output address, so that the null parcel is the only reason for the read to fail.
    int32_t i32 = 0;
    // Failure values differ by function: plain sizes give 0, raw data sizes give -1 cast to
    // size_t, and descriptors and protection give -1. The text is matched as a substring, so a row
    // may hold just the end of a message.
    const Case cases[] = {
        {"CParcelDecStrongRef", "CParcel", "CParcelDecStrongRef: parcel is nullptr",
         [] { CParcelDecStrongRef(nullptr); return true; }},
        {"CParcelIncStrongRef", "CParcel", "CParcelIncStrongRef: parcel is nullptr",
         [] { CParcelIncStrongRef(nullptr); return true; }},
        {"RemoteObjectDecStrongRef", "CRemoteObject", "RemoteObjectDecStrongRef: unexpected CRemoteObject",
         [] { RemoteObjectDecStrongRef(nullptr); return true; }},
        {"DeathRecipientDecStrongRef", "CRemoteObject", "DeathRecipientDecStrongRef: unexpected CDeathRecipient",
         [] { DeathRecipientDecStrongRef(nullptr); return true; }},
        {"CAshmemDecStrongRef", "CAshmem", "CAshmemDecStrongRef: ashmem is nullptr",
         [] { CAshmemDecStrongRef(nullptr); return true; }},
        {"CParcelWriteInt32", "CParcel", "IsValidParcel", [] { return !CParcelWriteInt32(nullptr, 1); }},
        {"CParcelReadInt32", "CParcel", "CParcelReadInt32: parcel is null",
         [&] { return !CParcelReadInt32(nullptr, &i32); }},
        {"CParcelReadRemoteObject", "CParcel", "parcel is null",
         [] { return CParcelReadRemoteObject(nullptr) == nullptr; }},
        {"CParcelGetDataSize", "CParcel", "CParcelGetDataSize: parcel is null",
         [] { return CParcelGetDataSize(nullptr) == 0; }},
        {"CParcelGetReadPosition", "CParcel", "parcel is null", [] { return CParcelGetReadPosition(nullptr) == 0; }},
        {"CParcelGetRawDataSize", "CParcel", "parcel is null",
         [] { return CParcelGetRawDataSize(nullptr) == static_cast<size_t>(-1); }},
        {"CParcelGetRawDataCapacity", "CParcel", "parcel is null",
         [] { return CParcelGetRawDataCapacity(nullptr) == static_cast<size_t>(-1); }},
        {"CParcelRewindWrite", "CParcel", "parcel is null", [] { return !CParcelRewindWrite(nullptr, 0); }},
        {"GetCAshmemSize", "CAshmem", "GetCAshmemSize: cashmem is null", [] { return GetCAshmemSize(nullptr) == 0; }},
        {"GetCAshmemProtection", "CAshmem", "cashmem is null", [] { return GetCAshmemProtection(nullptr) == -1; }},
        {"GetCAshmemFd", "CAshmem", "cashmem is null", [] { return GetCAshmemFd(nullptr) == -1; }},
        {"IsProxyObject", "CRemoteObject", "[IsProxyObject] RemoteObject is null",
         [] { return !IsProxyObject(nullptr); }},
        {"Dump", "CRemoteObject", "[Dump] RemoteObject is null", [] { return Dump(nullptr, 1, nullptr) == -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.failed());
        // LoggedOnce also empties the capture, so a line from one row cannot count towards the
        // next. It has to follow the call.
        EXPECT_TRUE(LoggedOnce(c.tag, c.text));
    }
    // The validation step names itself, its line and the caller.
    CParcelWriteBool(nullptr, true);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The prefix stops at the space before the line number, so edits that move the checking code
    // do not break the test.
    EXPECT_EQ(lines[0].rfind("CParcel|IsValidParcel ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(": CParcelWriteBool: parcel is null\n"), std::string::npos) << lines[0];
}

TEST_F(CParcelTest, ScalarsRoundTripAndNullOutputFailsQuietly)
{
    EXPECT_TRUE(CParcelWriteBool(parcel_, true));
    EXPECT_TRUE(CParcelWriteInt8(parcel_, -8));
    EXPECT_TRUE(CParcelWriteInt16(parcel_, -16000));
    EXPECT_TRUE(CParcelWriteInt32(parcel_, INT32_MIN));
    EXPECT_TRUE(CParcelWriteInt64(parcel_, INT64_MAX));
    EXPECT_TRUE(CParcelWriteFloat(parcel_, 1.5f));
    EXPECT_TRUE(CParcelWriteDouble(parcel_, -2.25));
    bool b = false;
    int8_t i8 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    float f = 0;
    double d = 0;
    // The parcel is full here, so only the null output can cause this failure. The bool read that
    // follows still succeeds, which shows that the refused call did not move the read position.
    EXPECT_FALSE(CParcelReadInt32(parcel_, nullptr));
    EXPECT_TRUE(CParcelReadBool(parcel_, &b) && b);
    EXPECT_TRUE(CParcelReadInt8(parcel_, &i8));
    EXPECT_TRUE(CParcelReadInt16(parcel_, &i16));
    EXPECT_TRUE(CParcelReadInt32(parcel_, &i32));
    EXPECT_TRUE(CParcelReadInt64(parcel_, &i64));
    EXPECT_TRUE(CParcelReadFloat(parcel_, &f));
    EXPECT_TRUE(CParcelReadDouble(parcel_, &d));
    EXPECT_EQ(i8, -8);
    EXPECT_EQ(i16, -16000);
    EXPECT_EQ(i32, INT32_MIN);
    EXPECT_EQ(i64, INT64_MAX);
    // Exact comparison is fine because 1.5 and -2.25 have exact binary forms.
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
    // All seven values are consumed by now, so this fails for lack of data, again without a log
    // line.
    EXPECT_FALSE(CParcelReadInt32(parcel_, &i32));
    EXPECT_TRUE(NothingLogged());
}

TEST_F(CParcelTest, StringWritersCheckTheirArguments)
{
    struct Case {
        const char* name;
        std::function<bool(CParcel*)> write;
        bool ok;
        const char* text;  // expected log line, or null
    };
    const char bad[] = "\xE2\x82";  // a cut-off UTF-8 sequence
    // A null pointer with length -1 is an accepted absent string, while null with 0 or 3 is an
    // error. Other negative lengths are refused even when the pointer is good. An interface token
    // has no absent form, so -1 fails there.
    const Case cases[] = {
        {"string null -1", [](CParcel* p) { return CParcelWriteString(p, nullptr, -1); }, true, nullptr},
        {"string null 0", [](CParcel* p) { return CParcelWriteString(p, nullptr, 0); }, false,
         "CParcelWriteString: stringData is null, len: 0\n"},
        {"string negative", [](CParcel* p) { return CParcelWriteString(p, "abc", -2); }, false,
         "stringData len is invalid: -2\n"},
        {"string16 empty", [](CParcel* p) { return CParcelWriteString16(p, "x", 0); }, true, nullptr},
        {"string16 null -1", [](CParcel* p) { return CParcelWriteString16(p, nullptr, -1); }, true, nullptr},
        {"string16 null 3", [](CParcel* p) { return CParcelWriteString16(p, nullptr, 3); }, false,
         "str is null, len: 3\n"},
        {"string16 negative", [](CParcel* p) { return CParcelWriteString16(p, "x", -5); }, false,
         "str len is invalid: -5\n"},
        {"string16 bad utf8", [&](CParcel* p) { return CParcelWriteString16(p, bad, 2); }, false,
         "convert u16string failed: 2\n"},
        {"token null", [](CParcel* p) { return CParcelWriteInterfaceToken(p, nullptr, -1); }, false,
         "token len is invalid: -1\n"},
        {"token bad utf8", [&](CParcel* p) { return CParcelWriteInterfaceToken(p, bad, 2); }, false,
         "convert token to u16string failed: 2\n"},
        {"buffer null", [](CParcel* p) { return CParcelWriteBuffer(p, nullptr, 4); }, false, "buffer is null: 4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs its own parcel, because the size checks below assume that it started at 0
        // bytes.
        CParcel* parcel = CParcelObtain();
        EXPECT_EQ(c.write(parcel), c.ok);
        if (c.text != nullptr) {
            EXPECT_TRUE(LoggedOnce("CParcel", c.text));
            // A refused write must leave nothing behind. An accepted one adds bytes even for a
            // null or empty string, as the branch below checks.
            EXPECT_EQ(CParcelGetDataSize(parcel), 0u);
        } else {
            EXPECT_TRUE(NothingLogged());
            EXPECT_GT(CParcelGetDataSize(parcel), 0u);
        }
        CParcelDecStrongRef(parcel);
    }
}

// Records how an allocator callback was used. lastLen starts at -1 so that a reported length of 0
// can be told from no call at all.
struct CountingSlot {
    std::string text;
    int calls = 0;
    int32_t lastLen = -1;
    bool fail = false;
};

// Counts the call before it may refuse, so refusals show up in calls as well. A length of 0
// succeeds with a null buffer, so the code under test must cope with null when there is nothing to
// copy.
bool CountingAlloc(void* value, char** buffer, int32_t len)
{
    auto* slot = static_cast<CountingSlot*>(value);
    slot->calls++;
    slot->lastLen = len;
    if (slot->fail) {
        return false;
    }
    // Resize first: it can move the storage, which would leave an address taken earlier dangling.
    slot->text.resize(static_cast<size_t>(len));
    *buffer = len == 0 ? nullptr : &slot->text[0];
    return true;
}

TEST_F(CParcelTest, VariableReadsHandOutThroughAllocator)
{
    // 11 bytes of UTF-8 with characters of one, two and four bytes. As UTF-16 they make 8 units,
    // the last character taking two, so the string must survive conversion in both directions.
    const char utf8[] = "h\xC3\xA9llo \xF0\x9F\x98\x80";
    // The reads below follow the order of these four writes.
    ASSERT_TRUE(CParcelWriteString(parcel_, "", 0));
    ASSERT_TRUE(CParcelWriteString16(parcel_, utf8, sizeof(utf8) - 1));
    ASSERT_TRUE(CParcelWriteInterfaceToken(parcel_, "tok", 3));
    ASSERT_TRUE(CParcelWriteString(parcel_, "abc", 3));

    CountingSlot empty;
    ASSERT_TRUE(CParcelReadString(parcel_, &empty, CountingAlloc));
    // An empty string still reaches the allocator, exactly once and with length 0, so the caller
    // can tell an empty result from a failed read.
    EXPECT_EQ(empty.calls, 1);
    EXPECT_EQ(empty.lastLen, 0);
    std::string text;
    ASSERT_TRUE(CParcelReadString16(parcel_, &text, AllocString));
    EXPECT_EQ(text, utf8);
    ASSERT_TRUE(CParcelReadInterfaceToken(parcel_, &text, AllocString));
    EXPECT_EQ(text, "tok");
    // A null allocator fails before anything is read: "abc" is still there for the refused read
    // further down.
    EXPECT_FALSE(CParcelReadString(parcel_, &text, nullptr));
    EXPECT_TRUE(NothingLogged());

    CountingSlot refusing;
    refusing.fail = true;
    // The allocator is asked only after the string has been read, so its refusal uses up "abc".
    // The next read then finds no string and logs a different line.
    EXPECT_FALSE(CParcelReadString(parcel_, &refusing, CountingAlloc));
    EXPECT_TRUE(LoggedOnce("CParcel", "CParcelReadString: allocate string buffer is null\n"));
    EXPECT_FALSE(CParcelReadString(parcel_, &text, AllocString));
    EXPECT_TRUE(LoggedOnce("CParcel", "read string from parcel failed\n"));
    // An absent token reads as empty.
    ASSERT_TRUE(CParcelReadInterfaceToken(parcel_, &empty, CountingAlloc));
    EXPECT_EQ(empty.lastLen, 0);
}

TEST_F(CParcelTest, OddBufferKeepsLaterReadsAligned)
{
    const uint8_t bytes[3] = {1, 2, 3};
    // Three bytes do not fill a 4-byte unit. Writer and reader must treat the gap alike, or the
    // integer behind it would come back garbled.
    ASSERT_TRUE(CParcelWriteBuffer(parcel_, bytes, 3));
    ASSERT_TRUE(CParcelWriteInt32(parcel_, 0x11223344));
    uint8_t back[3] = {};
    ASSERT_TRUE(CParcelReadBuffer(parcel_, back, 3));
    EXPECT_EQ(memcmp(back, bytes, 3), 0);
    int32_t after = 0;
    ASSERT_TRUE(CParcelReadInt32(parcel_, &after));
    EXPECT_EQ(after, 0x11223344);
    // Both values have been read, so three more bytes are not available.
    EXPECT_FALSE(CParcelReadBuffer(parcel_, back, 3));
    EXPECT_TRUE(LoggedOnce("CParcel", "read buffer failed\n"));
}

TEST_F(CParcelTest, DescriptorsAreDuplicatedBothWays)
{
    // Starts at 0, a valid descriptor number, so the check for a negative value proves that the
    // failed read stored one.
    int32_t fd = 0;
    EXPECT_FALSE(CParcelReadFileDescriptor(parcel_, &fd));
    EXPECT_LT(fd, 0);
    EXPECT_FALSE(CParcelReadFileDescriptor(parcel_, nullptr));
    // This covers both reads above: failing on an empty parcel logs nothing, and only the null
    // output leaves a line.
    EXPECT_TRUE(LoggedOnce("CParcel", "fd is null\n"));

    int original = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(original, 0);
    ASSERT_TRUE(CParcelWriteFileDescriptor(parcel_, original));
    EXPECT_TRUE(CParcelContainFileDescriptors(parcel_));
    close(original);  // the parcel holds its own copy
    ASSERT_TRUE(CParcelReadFileDescriptor(parcel_, &fd));
    struct stat st {};
    // The descriptor that was read works although the original is closed. It belongs to the
    // caller, who must close it.
    EXPECT_EQ(fstat(fd, &st), 0);
    close(fd);
    CParcelClearFileDescriptor(parcel_);
    EXPECT_FALSE(CParcelContainFileDescriptors(parcel_));
    EXPECT_FALSE(CParcelWriteFileDescriptor(parcel_, -1));
}

TEST_F(CParcelTest, AshmemAndAppendRefuseAMissingSecondHandle)
{
    EXPECT_FALSE(CParcelWriteAshmem(parcel_, nullptr));
    // The null region is logged under the CAshmem tag, although the function belongs to the parcel
    // calls.
    EXPECT_TRUE(LoggedOnce("CAshmem", "CParcelWriteAshmem: cashmem is null\n"));
    EXPECT_FALSE(CParcelAppend(parcel_, nullptr));
    EXPECT_TRUE(LoggedOnce("CParcel", "CParcelAppend: parcel is null\n"));

    // The source parcel and the test's own descriptor are both released before anything is read
    // back, so the append has to leave the target with data and a descriptor that stand alone. The
    // appended 5 must come after the target's own 4.
    CParcel* other = CParcelObtain();
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(CParcelWriteInt32(other, 5));
    ASSERT_TRUE(CParcelWriteFileDescriptor(other, fd));
    close(fd);
    ASSERT_TRUE(CParcelWriteInt32(parcel_, 4));
    ASSERT_TRUE(CParcelAppend(parcel_, other));
    CParcelDecStrongRef(other);
    int32_t a = 0;
    int32_t b = 0;
    int32_t copy = -1;
    EXPECT_TRUE(CParcelReadInt32(parcel_, &a) && CParcelReadInt32(parcel_, &b));
    EXPECT_TRUE(CParcelReadFileDescriptor(parcel_, &copy));
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 5);
    close(copy);
}

TEST_F(CParcelTest, RegionReadFromParcelIsANewHandleThatClosesItsCopy)
{
    CAshmem* region = CreateCAshmem("parcel", 64);
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(CParcelWriteAshmem(parcel_, region));
    CAshmem* read = CParcelReadAshmem(parcel_);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(GetCAshmemFd(read), GetCAshmemFd(region));
    EXPECT_EQ(GetCAshmemSize(read), 64);
    // Keep the number now, since the handle is gone when the check below needs it.
    int fd = GetCAshmemFd(read);
    ASSERT_TRUE(MapReadAndWriteCAshmem(read));  // left mapped: the handle releases it
    CAshmemDecStrongRef(read);
    // fcntl fails on a closed descriptor. Nothing may open a file between the release and this
    // check, because the system could hand out the same number again.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    CAshmemDecStrongRef(region);
    // The parcel held one region and it has been read, so a second read has nothing to return.
    EXPECT_EQ(CParcelReadAshmem(parcel_), nullptr);
    EXPECT_TRUE(LoggedOnce("CParcel", "read ashmem failed\n"));
}

TEST_F(CParcelTest, RawDataSmallAndBig)
{
    std::vector<uint8_t> small(100, 7);
    std::vector<uint8_t> big(200000);
    for (size_t i = 0; i < big.size(); ++i) {
        // The pattern repeats every 256 bytes: index 255 holds 255, index 256 holds 0 again.
        // Shifted or damaged content would fail the comparison.
        big[i] = static_cast<uint8_t>(i);
    }
    ASSERT_TRUE(CParcelWriteRawData(parcel_, small.data(), static_cast<uint32_t>(small.size())));
    ASSERT_TRUE(CParcelWriteRawData(parcel_, big.data(), static_cast<uint32_t>(big.size())));
    const uint8_t* s = CParcelReadRawData(parcel_, 100);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(memcmp(s, small.data(), 100), 0);
    EXPECT_EQ(CParcelReadRawData(parcel_, 5), nullptr);  // wrong size: refused, cursor kept
    EXPECT_TRUE(LoggedOnce("CParcel", "read raw data from native failed\n"));
    // The right size still works after the refused read of 5 bytes.
    const uint8_t* b = CParcelReadRawData(parcel_, static_cast<uint32_t>(big.size()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(memcmp(b, big.data(), big.size()), 0);
    // Reports the size of the big block alone, 200000, not the 200100 bytes of both.
    EXPECT_EQ(CParcelGetRawDataSize(parcel_), big.size());
}

// ---- Arrays ---------------------------------------------------------------

template <typename T>
struct ArraySlot {
    std::vector<T> items;
    int calls = 0;
};

// Hands out vector storage as the buffer for a typed array read. The address is taken after the
// resize and holds until the slot is resized again, so a slot keeps only its latest array.
template <typename T>
bool AllocArray(void* value, T** buffer, int32_t len)
{
    auto* slot = static_cast<ArraySlot<T>*>(value);
    slot->calls++;
    slot->items.resize(static_cast<size_t>(len));
    *buffer = slot->items.data();
    return true;
}

// std::vector<bool> packs its bits and has no array of bool to lend, so a vector of char supplies
// the bytes.
bool AllocBools(void* value, bool** buffer, int32_t len)
{
    auto* slot = static_cast<std::vector<char>*>(value);
    slot->resize(static_cast<size_t>(len));
    *buffer = reinterpret_cast<bool*>(slot->data());
    return true;
}

// Runs one element type through the same steps on its own parcel: a filled array, an empty one, a
// refused one, then reads in the same order. T is given by the caller; W and R are deduced from
// the functions passed in. A failed ASSERT leaves only this helper, and the calling test goes on
// to its next type.
template <typename T, typename W, typename R>
void CheckScalarArray(CParcelTest* test, W write, R read, const std::vector<T>& values)
{
    CParcel* parcel = CParcelObtain();
    ASSERT_TRUE(write(parcel, values.data(), static_cast<int32_t>(values.size())));
    ASSERT_TRUE(write(parcel, nullptr, 0));
    // Null is fine for a count of 0 but not for 3. The refused write must add nothing, since the
    // third read below expects an exhausted parcel.
    EXPECT_FALSE(write(parcel, nullptr, 3));
    ArraySlot<T> slot;
    ASSERT_TRUE(read(parcel, &slot, AllocArray<T>));
    EXPECT_EQ(slot.items, values);
    ArraySlot<T> empty;
    ASSERT_TRUE(read(parcel, &empty, AllocArray<T>));
    // An empty array still asks for a buffer once, with length 0.
    EXPECT_EQ(empty.calls, 1);
    EXPECT_TRUE(empty.items.empty());
    // Fewer than 4 bytes left: an empty array.
    ASSERT_TRUE(read(parcel, &empty, AllocArray<T>));
    // The exhausted parcel also went through the allocator, which raises the count from 1 to 2.
    EXPECT_EQ(empty.calls, 2);
    EXPECT_FALSE(read(parcel, &empty, nullptr));
    CParcelDecStrongRef(parcel);
    (void)test;
}

TEST_F(CParcelTest, ScalarArraysRoundTrip)
{
    CheckScalarArray<int8_t>(this, CParcelWriteInt8Array, CParcelReadInt8Array, {1, -2, 3});
    CheckScalarArray<int16_t>(this, CParcelWriteInt16Array, CParcelReadInt16Array, {-300, 300, 5, 7, 9});
    // The smallest and largest int32 values, and INT64_MIN in the next row, would change if any
    // step narrowed them.
    CheckScalarArray<int32_t>(this, CParcelWriteInt32Array, CParcelReadInt32Array, {INT32_MIN, 0, INT32_MAX});
    CheckScalarArray<int64_t>(this, CParcelWriteInt64Array, CParcelReadInt64Array, {INT64_MIN, 1});
    CheckScalarArray<float>(this, CParcelWriteFloatArray, CParcelReadFloatArray, {0.5f, -1.0f});
    CheckScalarArray<double>(this, CParcelWriteDoubleArray, CParcelReadDoubleArray, {1e300, -0.0});
    EXPECT_TRUE(NothingLogged());

    // Bools are checked apart from the helper, whose vector<T> cannot lend a bool buffer.
    const bool bits[] = {true, false, true, true, false};
    ASSERT_TRUE(CParcelWriteBoolArray(parcel_, bits, 5));
    std::vector<char> read;
    ASSERT_TRUE(CParcelReadBoolArray(parcel_, &read, AllocBools));
    ASSERT_EQ(read.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(read[i] != 0, bits[i]) << i;
    }
}

TEST_F(CParcelTest, ScalarArrayWriterRefusesNegativeCount)
{
    const int32_t values[] = {1, 2};
    EXPECT_FALSE(CParcelWriteInt32Array(parcel_, values, -1));
    EXPECT_TRUE(LoggedOnce("CParcel", "CParcelWriteInt32Array: array len is invalid: -1\n"));
    // With a null array and a negative count, the message is about the count, not the pointer.
    EXPECT_FALSE(CParcelWriteBoolArray(parcel_, nullptr, -4));
    EXPECT_TRUE(LoggedOnce("CParcel", "array len is invalid: -4\n"));
    EXPECT_EQ(CParcelGetDataSize(parcel_), 0u);
}

TEST_F(CParcelTest, ScalarArrayReadOfImpossibleCountFailsWithReadVectorLine)
{
    // This lone integer is read back as an element count: 1000 elements are announced and no bytes
    // follow.
    ASSERT_TRUE(CParcelWriteInt32(parcel_, 1000));
    ArraySlot<int32_t> slot;
    EXPECT_FALSE(CParcelReadInt32Array(parcel_, &slot, AllocArray<int32_t>));
    // The allocator must not be called for a count that the parcel cannot back, so the caller
    // never reserves memory for it.
    EXPECT_EQ(slot.calls, 0);
    std::vector<std::string> lines = Lines();
    bool found = false;
    // Searches for the line instead of using LoggedOnce, so other error lines may accompany it.
    for (const auto& line : lines) {
        found = found || (line.find("CParcel|ReadVector ") == 0 &&
                          line.find("CParcelReadInt32Array: read type vector from native failed\n") != std::string::npos);
    }
    EXPECT_TRUE(found);
}

// Serves as both source and target of the list callbacks. drained starts at UINT32_MAX so that a
// delivered length of 0 differs from a callback that never ran.
struct Strings {
    std::vector<std::string> items;
    uint32_t drained = UINT32_MAX;
    int fills = 0;
};

// Ignores the requested length and adds two elements, so the test can see whether the request or
// the real list decides what is stored. The second element, null with length 0, is accepted here
// and reads back as an empty string.
bool FillTwo(void* array, const void* value, uint32_t)
{
    auto* strings = static_cast<const Strings*>(value);
    // The callback gets a const pointer, but the tests pass a non-const Strings object, so casting
    // the const away to count the call is well defined.
    const_cast<Strings*>(strings)->fills++;
    return CParcelWriteStringElement(array, "one", 3) && CParcelWriteStringElement(array, nullptr, 0);
}

// Reads items[i] for each index below len, so the source must hold at least that many strings. The
// first refused element ends the fill with false.
bool FillU16(void* array, const void* value, uint32_t len)
{
    auto* strings = static_cast<const Strings*>(value);
    for (uint32_t i = 0; i < len; ++i) {
        const std::string& s = strings->items[i];
        if (!CParcelWritU16stringElement(array, s.data(), static_cast<int32_t>(s.size()))) {
            return false;
        }
    }
    return true;
}

bool DrainAll(const void* array, void* value, uint32_t len)
{
    auto* strings = static_cast<Strings*>(value);
    // Stored before any element is read, so the announced length is known even if an element then
    // fails.
    strings->drained = len;
    for (uint32_t i = 0; i < len; ++i) {
        std::string item;
        if (!CParcelReadStringElement(i, array, &item, AllocString)) {
            return false;
        }
        strings->items.push_back(item);
    }
    return true;
}

TEST_F(CParcelTest, StringListsLendTheirListToCallbacks)
{
    Strings source;
    ASSERT_TRUE(CParcelWriteStringArray(parcel_, &source, 0, FillTwo));
    // A length of 0 writes an empty list without calling the callback.
    EXPECT_EQ(source.fills, 0);
    // Asks for 3 while the callback adds 2. The second read below returns exactly those two
    // strings, so the list's real size is what gets stored.
    ASSERT_TRUE(CParcelWriteStringArray(parcel_, &source, 3, FillTwo));
    EXPECT_EQ(source.fills, 1);
    // The refused write must leave no bytes, because the third read relies on an exhausted parcel.
    EXPECT_FALSE(CParcelWriteStringArray(parcel_, &source, 1, nullptr));

    Strings first;
    ASSERT_TRUE(CParcelReadStringArray(parcel_, &first, DrainAll));
    // The reading callback does run for an empty list, with length 0, unlike the filling one.
    EXPECT_EQ(first.drained, 0u);
    Strings second;
    ASSERT_TRUE(CParcelReadStringArray(parcel_, &second, DrainAll));
    EXPECT_EQ(second.items, (std::vector<std::string>{"one", ""}));
    Strings third;
    ASSERT_TRUE(CParcelReadStringArray(parcel_, &third, DrainAll));  // under 4 bytes left
    EXPECT_EQ(third.drained, 0u);
    EXPECT_TRUE(NothingLogged());

    EXPECT_FALSE(CParcelWriteStringElement(nullptr, "x", 1));
    EXPECT_TRUE(LoggedOnce("CParcel", "stringVector is null\n"));
    // The element functions take the list as a void pointer to a plain vector of strings, so the
    // test can pass in its own.
    std::vector<std::string> list;
    EXPECT_FALSE(CParcelWriteStringElement(&list, "x", -1));
    EXPECT_TRUE(LoggedOnce("CParcel", "string len is invalid: -1\n"));
    list = {"a", "b"};
    std::string out;
    // Index 2 is the first one past a list of two.
    EXPECT_FALSE(CParcelReadStringElement(2, &list, &out, AllocString));
    EXPECT_TRUE(LoggedOnce("CParcel", "invalid index: 2, size: 2\n"));
    EXPECT_FALSE(CParcelReadStringElement(0, nullptr, &out, AllocString));
    EXPECT_TRUE(LoggedOnce("CParcel", "invalid data and allocator\n"));
}

TEST_F(CParcelTest, CutOffListElementFailsTheListRead)
{
    // The last string has 17 characters, so removing 12 bytes from the end cuts into it but spares
    // its stored length and the first two strings.
    std::vector<std::string> full = {"alpha", "beta", "gamma-long-string"};
    MIVO::MessageParcel* inner = parcel_->msgParcel_;
    ASSERT_TRUE(inner->WriteStringVector(full));
    // Cut the third string's bytes off.
    ASSERT_TRUE(CParcelSetDataSize(parcel_, CParcelGetDataSize(parcel_) - 12));
    Strings read;
    EXPECT_FALSE(CParcelReadStringArray(parcel_, &read, DrainAll));
    // The callback never ran: a list with one broken element is not delivered in part, even though
    // two strings were whole.
    EXPECT_EQ(read.drained, UINT32_MAX);
    bool found = false;
    for (const auto& line : Lines()) {
        found = found || line.find("CParcelReadStringArray: read string array from parcel failed\n") !=
                             std::string::npos;
    }
    EXPECT_TRUE(found);
}

TEST_F(CParcelTest, U16ListKeepsSurrogatePairs)
{
    Strings source;
    // The first item is one character of four UTF-8 bytes that becomes two UTF-16 units, a
    // surrogate pair; hence the expected size of 2 below.
    source.items = {"\xF0\x9F\x98\x80", "plain"};
    ASSERT_TRUE(CParcelWriteString16Array(parcel_, &source, 2, FillU16));
    struct U16 {
        std::vector<std::u16string> items;
    } read;
    // The lambda captures nothing, so it can be passed as a plain function pointer. Its results
    // travel through value.
    auto drain = [](const void* array, void* value, uint32_t len) -> bool {
        auto* out = static_cast<U16*>(value);
        for (uint32_t i = 0; i < len; ++i) {
            std::u16string item;
            if (!CParcelReadString16Element(i, array, &item, AllocU16)) {
                return false;
            }
            out->items.push_back(item);
        }
        return true;
    };
    ASSERT_TRUE(CParcelReadString16Array(parcel_, &read, drain));
    ASSERT_EQ(read.items.size(), 2u);
    EXPECT_EQ(read.items[0], std::u16string(u"\U0001F600"));
    EXPECT_EQ(read.items[0].size(), 2u);
    EXPECT_EQ(read.items[1], u"plain");

    std::vector<std::u16string> list;
    EXPECT_FALSE(CParcelWritU16stringElement(&list, "\xE2\x82", 2));
    // A failed conversion must not leave an empty placeholder in the list.
    EXPECT_TRUE(list.empty());
}

// Allocators that refuse, or accept and hand back no buffer for the copy.
template <typename T>
bool RefusingAlloc(void*, T**, int32_t)
{
    return false;
}

// Passes the allocator check, so the failure has to come from the copy. That needs data to copy:
// with length 0 a null buffer is accepted.
template <typename T>
bool NoBufferAlloc(void*, T** buffer, int32_t)
{
    *buffer = nullptr;
    return true;
}

TEST_F(CParcelTest, HandOutFailuresLogTheirStepAndText)
{
    struct Case {
        const char* where;       // the function each line names first
        const char* allocFailed; // "exported function: text" when the allocator refuses
        const char* copyFailed;  // the same when there is no buffer to copy into
        std::function<void(CParcel*)> write;
        std::function<bool(const CParcel*, bool refuse)> read;
    };
    const std::vector<std::string> list8 = {"ab"};
    const std::vector<std::u16string> list16 = {u"ab"};
    const int32_t ints[] = {1, 2};
    const double doubles[] = {0.5};
    // Every row supplies at least one element or character, otherwise the copy step would have
    // nothing to fail on. The two element rows write nothing, since they read straight from the
    // local lists.
    const Case cases[] = {
        {"ReadVector", "CParcelReadInt32Array: allocate type array buffer failed\n",
         "CParcelReadInt32Array: memcpy type buffer failed\n",
         [&](CParcel* p) { CParcelWriteInt32Array(p, ints, 2); },
         [](const CParcel* p, bool refuse) {
             return CParcelReadInt32Array(p, nullptr, refuse ? RefusingAlloc<int32_t> : NoBufferAlloc<int32_t>);
         }},
        {"ReadVector", "CParcelReadDoubleArray: allocate type array buffer failed\n",
         "CParcelReadDoubleArray: memcpy type buffer failed\n",
         [&](CParcel* p) { CParcelWriteDoubleArray(p, doubles, 1); },
         [](const CParcel* p, bool refuse) {
             return CParcelReadDoubleArray(p, nullptr, refuse ? RefusingAlloc<double> : NoBufferAlloc<double>);
         }},
        {"CParcelReadString16", "CParcelReadString16: allocate string buffer is null\n",
         "CParcelReadString16: memcpy string16 failed\n", [](CParcel* p) { CParcelWriteString16(p, "ab", 2); },
         [](const CParcel* p, bool refuse) {
             return CParcelReadString16(p, nullptr, refuse ? RefusingAlloc<char> : NoBufferAlloc<char>);
         }},
        {"CParcelReadInterfaceToken", "CParcelReadInterfaceToken: allocate interface token buffer failed\n",
         "CParcelReadInterfaceToken: memcpy interface token failed\n",
         [](CParcel* p) { CParcelWriteInterfaceToken(p, "tok", 3); },
         [](const CParcel* p, bool refuse) {
             return CParcelReadInterfaceToken(p, nullptr, refuse ? RefusingAlloc<char> : NoBufferAlloc<char>);
         }},
        {"CParcelReadStringElement", "CParcelReadStringElement: allocate string buffer failed\n",
         "CParcelReadStringElement: memcpy string failed\n", [](CParcel*) {},
         [&](const CParcel*, bool refuse) {
             return CParcelReadStringElement(0, &list8, nullptr, refuse ? RefusingAlloc<char> : NoBufferAlloc<char>);
         }},
        {"CParcelReadString16Element", "CParcelReadString16Element: allocate string16Value buffer failed\n",
         "CParcelReadString16Element: memcpy string16Value failed\n", [](CParcel*) {},
         [&](const CParcel*, bool refuse) {
             return CParcelReadString16Element(0, &list16, nullptr,
                                               refuse ? RefusingAlloc<uint16_t> : NoBufferAlloc<uint16_t>);
         }},
    };
    for (const Case& c : cases) {
        // Each row runs twice, with the refusing allocator and then with the one that gives no
        // buffer, because the two failures have different texts.
        for (bool refuse : {true, false}) {
            SCOPED_TRACE(std::string(c.where) + (refuse ? " refused" : " no buffer"));
            CParcel* parcel = CParcelObtain();
            c.write(parcel);
            // Drops anything logged by the write, so the count of one below belongs to the read.
            Lines();
            EXPECT_FALSE(c.read(parcel, refuse));
            std::vector<std::string> lines = Lines();
            ASSERT_EQ(lines.size(), 1u);
            // The place and the exported function are checked separately because they can differ:
            // array reads log from the shared ReadVector but name the function that was called.
            EXPECT_EQ(lines[0].rfind(std::string("CParcel|") + c.where + " ", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find(refuse ? c.allocFailed : c.copyFailed), std::string::npos) << lines[0];
            CParcelDecStrongRef(parcel);
        }
    }
}

// Shared state for the array callbacks. length starts at 99, which no case here delivers, so it
// shows whether the length callback ran. failAt is the index at which to fail; -1 matches no
// index, so by default nothing fails.
struct Elements {
    int32_t length = 99;
    int reads = 0;
    int failAt = -1;
};

TEST_F(CParcelTest, ParcelableArraysRewindOnFailure)
{
    auto writer = [](CParcel* p, const void* value, uint64_t index) -> bool {
        auto* e = static_cast<const Elements*>(value);
        // Each element is its index times ten, so 0, 10, 20. The reader checks the same rule and
        // would notice a skipped or repeated element.
        return static_cast<int>(index) != e->failAt && CParcelWriteInt32(p, static_cast<int32_t>(index) * 10);
    };
    auto lengthFn = [](void* value, int32_t len) -> bool {
        static_cast<Elements*>(value)->length = len;
        return true;
    };
    auto reader = [](const CParcel* p, void* value, uint64_t index) -> bool {
        auto* e = static_cast<Elements*>(value);
        e->reads++;
        int32_t v = 0;
        return static_cast<int>(index) != e->failAt && CParcelReadInt32(p, &v) && v == static_cast<int32_t>(index) * 10;
    };

    Elements none;
    // A count of -1 stands for an absent array. Just the 4-byte count is stored, and on reading,
    // the length callback gets -1 while the element reader is not called.
    ASSERT_TRUE(CParcelWriteParcelableArray(parcel_, &none, -1, writer));
    EXPECT_EQ(CParcelGetDataSize(parcel_), 4u);
    ASSERT_TRUE(CParcelReadParcelableArray(parcel_, &none, lengthFn, reader));
    EXPECT_EQ(none.length, -1);
    EXPECT_EQ(none.reads, 0);

    Elements failing;
    // Elements 0 and 1 are written before index 2 fails. The write position must return to where
    // it was, so that neither the count nor those two elements stay in the parcel.
    failing.failAt = 2;
    uint32_t before = CParcelGetWritePosition(parcel_);
    EXPECT_FALSE(CParcelWriteParcelableArray(parcel_, &failing, 4, writer));
    EXPECT_TRUE(LoggedOnce("CParcel", "write parcelable for index: 2 failed\n"));
    EXPECT_EQ(CParcelGetWritePosition(parcel_), before);
    // -2 is below the absent marker and is refused. No line may come from this, as the next
    // LoggedOnce would count it.
    EXPECT_FALSE(CParcelWriteParcelableArray(parcel_, &failing, -2, writer));
    EXPECT_EQ(CParcelGetWritePosition(parcel_), before);

    Elements three;
    ASSERT_TRUE(CParcelWriteParcelableArray(parcel_, &three, 3, writer));
    uint32_t start = CParcelGetReadPosition(parcel_);
    Elements readFailing;
    // Element 0 is read, then index 1 fails and the read position goes back to the start of the
    // array. That is why the same array can be read in full at the end.
    readFailing.failAt = 1;
    EXPECT_FALSE(CParcelReadParcelableArray(parcel_, &readFailing, lengthFn, reader));
    EXPECT_TRUE(LoggedOnce("CParcel", "read parcelable for index: 1 failed\n"));
    EXPECT_EQ(CParcelGetReadPosition(parcel_), start);
    // Refused without moving the read position either; the complete read below depends on that.
    EXPECT_FALSE(CParcelReadParcelableArray(parcel_, &three, nullptr, reader));
    EXPECT_TRUE(LoggedOnce("CParcel", "allocator is null\n"));
    ASSERT_TRUE(CParcelReadParcelableArray(parcel_, &three, lengthFn, reader));
    EXPECT_EQ(three.length, 3);
    // reads was still 0 before this call, so all three calls come from the one successful read.
    EXPECT_EQ(three.reads, 3);
}

TEST_F(CParcelTest, ParcelableArrayCountsAreChecked)
{
    auto lengthFn = [](void* value, int32_t len) -> bool {
        static_cast<Elements*>(value)->length = len;
        return true;
    };
    // This reader cannot fail, so a failed array read must come from the check of the count.
    auto reader = [](const CParcel*, void*, uint64_t) { return true; };
    struct Case {
        const char* name;
        std::vector<int32_t> words;
        const char* text;
    };
    const Case cases[] = {
        {"no count", {}, "read array length from native parcel failed\n"},
        {"below -1", {-2}, "length is invalid: -2\n"},
        {"5 with 3 bytes", {5}, "readable bytes are too short in parcel: 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CParcel* parcel = CParcelObtain();
        for (int32_t w : c.words) {
            CParcelWriteInt32(parcel, w);
        }
        // Builds a count with too little behind it: 4 bytes for the 5, then 3 bytes written
        // without padding, 7 in total. Even at one byte each, five elements cannot fit in the 3
        // that remain.
        if (std::string(c.name) == "5 with 3 bytes") {
            const uint8_t three[3] = {1, 2, 3};
            parcel->msgParcel_->WriteUnpadBuffer(three, 3);
            CParcelSetDataSize(parcel, 7);
        }
        Elements e;
        EXPECT_FALSE(CParcelReadParcelableArray(parcel, &e, lengthFn, reader));
        // Still the starting value: a bad count is caught before the length callback runs, so the
        // caller never sizes anything from it.
        EXPECT_EQ(e.length, 99);
        std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), 1u);
        // The function name occurs twice in the line, first as the place with a line number, then
        // as the start of the message. The two checks cover one each and leave the number open.
        EXPECT_NE(lines[0].find("ReadAndCheckArrayLength " ), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(std::string(": ReadAndCheckArrayLength: ") + c.text), std::string::npos) << lines[0];
        CParcelDecStrongRef(parcel);
    }
}

}  // namespace
