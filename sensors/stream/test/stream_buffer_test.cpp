/*
 * Checks the C functions of a stream buffer by their results, positions, counts, status remark,
 * stored bytes and exact log lines. The fixture gives each test a fresh buffer and a log capture,
 * and its helpers fill and skip bytes through the public calls. Those calls log too, so a test
 * empties the capture just before the call it examines. An error status stays until it is cleared,
 * so tests reset the buffer or set the status back to OK before they go on.
 */
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_switches.h"
#include "sensor_stream/stream_buffer.h"

namespace {

using MIVO::SensorStreamTest::LogRecord;
using MIVO::SensorStreamTest::LogSwitches;
using MIVO::SensorStreamTest::Masking;
using MIVO::SensorStreamTest::MaskingName;

constexpr size_t kCapacity = 256;

// Letters repeat every 26 bytes, so a copy shifted by fewer than 26 shows up in a comparison;
// Bytes(28) ends in "yzab". Another first letter tells appended bytes from earlier ones.
std::string Bytes(size_t size, char first = 'a') {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(first + i % 26);
  }
  return bytes;
}

class StreamBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buf_ = StreamBufferCreate();
    ASSERT_NE(nullptr, buf_);
    // Drops whatever the creation logged, so each test starts with an empty capture.
    log_.Take();
  }
  void TearDown() override { StreamBufferDelete(buf_); }

  // Each call is one successful write and raises the write count by one. A failed ASSERT here
  // leaves only this helper, not the test that called it.
  void Fill(size_t size, char first = 'a') {
    std::string bytes = Bytes(size, first);
    ASSERT_TRUE(StreamBufferWriteChar(buf_, bytes.data(), bytes.size()));
  }
  // Goes through a real read, so it moves the read position and raises the read count by one. The
  // size must be above zero and no more than the unread bytes.
  void Skip(size_t size) {
    std::vector<char> out(size);
    ASSERT_TRUE(StreamBufferReadChar(buf_, out.data(), size));
  }
  // The one message (not entry line) logged since the last call.
  LogRecord OnlyMessage() {
    auto records = log_.TakeMessages();
    EXPECT_EQ(1u, records.size());
    // EXPECT does not stop on a failure, so an empty capture gets a blank record instead of an
    // access past the end.
    return records.empty() ? LogRecord{} : records[0];
  }

  LogSwitches log_;
  StreamBuffer* buf_ = nullptr;
};

TEST_F(StreamBufferTest, NewBufferIsEmptyAndClean) {
  EXPECT_EQ(0u, StreamBufferSize(buf_));
  EXPECT_EQ(0, StreamBufferGetWpos(buf_));
  EXPECT_EQ(0, StreamBufferGetRpos(buf_));
  EXPECT_EQ(0, StreamBufferGetWcount(buf_));
  EXPECT_EQ(0, StreamBufferGetRcount(buf_));
  EXPECT_FALSE(StreamBufferChkRWError(buf_));
  EXPECT_STREQ("OK", StreamBufferGetErrorStatusRemark(buf_));
  char* storage = StreamBufferData(buf_);
  EXPECT_EQ(storage, StreamBufferGetSzBuff(buf_));
  EXPECT_EQ(storage, StreamBufferReadBuf(buf_));
  // Built with an explicit length because the zeros would end a C string; the 257 bytes include
  // the one past the capacity.
  EXPECT_EQ(std::string(kCapacity + 1, '\0'), std::string(storage, kCapacity + 1));
}

// Every function with a null handle: its result, and only its entry line.
TEST_F(StreamBufferTest, NullHandleGivesItsResultAndOnlyTheEntryLine) {
  // A valid second handle, so that the calls taking two buffers can be tried with null on either
  // side alone.
  StreamBuffer* other = StreamBufferCreate();
  char byte = 'x';
  log_.Take();
  struct Case {
    const char* entry;  // nullptr: no entry line
    std::function<long long()> call;
    long long expected;
  };
  // All results are folded into long long so one table can hold them: a null pointer and false
  // become 0, and error codes keep their value. The codes differ between functions, so a mixed-up
  // code fails its row.
  const Case cases[] = {
      {"enter StreamBufferDelete", [] { StreamBufferDelete(nullptr); return 0LL; }, 0},
      {"enter data", [] { return StreamBufferData(nullptr) == nullptr ? 0LL : 1LL; }, 0},
      {"enter size", [] { return static_cast<long long>(StreamBufferSize(nullptr)); }, 0},
      {"enter StreamBufferReset", [] { return StreamBufferReset(nullptr); }, -2},
      {"enter clean", [] { return StreamBufferClean(nullptr); }, -3},
      {"enter StreamBufferWrite", [] { return StreamBufferWrite(nullptr, nullptr); }, 0},
      {"enter StreamBufferWrite", [&] { return StreamBufferWrite(nullptr, other); }, 0},
      {"enter StreamBufferWrite", [&] { return StreamBufferWrite(other, nullptr); }, 0},
      {"enter StreamBufferRead", [&] { return StreamBufferRead(nullptr, other); }, 0},
      {"enter StreamBufferRead", [&] { return StreamBufferRead(other, nullptr); }, 0},
      {nullptr, [] { return StreamBufferChkRWError(nullptr); }, 0},
      {"enter StreamBufferGetErrorStatusRemark",
       [] { return StreamBufferGetErrorStatusRemark(nullptr) == nullptr ? 0LL : 1LL; }, 0},
      {"enter StreamBufferWriteChar", [&] { return StreamBufferWriteChar(nullptr, &byte, 1); }, 0},
      {"enter StreamBufferCheckWrite", [] { return StreamBufferCheckWrite(nullptr, 1); }, 0},
      {"enter CircleStreamBufferCopyDataToBegin", [] { return CircleStreamBufferCopyDataToBegin(nullptr); }, -9},
      {"enter StreamBufferReadChar", [&] { return StreamBufferReadChar(nullptr, &byte, 1); }, 0},
      {"enter CircleStreamBufferWrite", [&] { return CircleStreamBufferWrite(nullptr, &byte, 1); }, 0},
      {"enter ReadClientPackets",
       [] { return ReadClientPackets(nullptr, nullptr, [](const void*, const NetPacket*) { return 0; }); }, -12},
      {nullptr, [] { return StreamBufferReadBuf(nullptr) == nullptr ? 0LL : 1LL; }, 0},
      {nullptr, [] { return StreamBufferGetRcount(nullptr); }, -14},
      {nullptr, [] { return StreamBufferGetWcount(nullptr); }, -15},
      {nullptr, [] { return StreamBufferGetWpos(nullptr); }, -16},
      {nullptr, [] { return StreamBufferGetRpos(nullptr); }, -17},
      {nullptr, [] { return StreamBufferGetSzBuff(nullptr) == nullptr ? 0LL : 1LL; }, 0},
      {nullptr, [] { return StreamBufferSetRwErrStatus(nullptr, 1); }, -18},
      {nullptr, [] { return StreamBufferSetRpos(nullptr, 1); }, -19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry ? c.entry : "no entry line");
    EXPECT_EQ(c.expected, c.call());
    auto records = log_.Take();
    // Functions without an entry line must log nothing at all; the continue also keeps records[0]
    // from being read off an empty list.
    if (c.entry == nullptr) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("stream_buffer_ffi", records[0].tag);
    EXPECT_EQ(4, records[0].level);
    EXPECT_EQ(3, records[0].type);
    EXPECT_EQ(c.entry, records[0].message);
  }
  StreamBufferDelete(other);
}

TEST_F(StreamBufferTest, WriteUpToCapacityThenOverflowIsSticky) {
  Fill(100);
  // 100 + 156 fills the 256 bytes exactly, so the single byte written next is the first that has
  // no room.
  Fill(kCapacity - 100);
  EXPECT_EQ(kCapacity, StreamBufferSize(buf_));
  EXPECT_EQ(2, StreamBufferGetWcount(buf_));
  log_.Take();

  char byte = 'z';
  EXPECT_FALSE(StreamBufferWriteChar(buf_, &byte, 1));
  LogRecord line = OnlyMessage();
  EXPECT_EQ("StreamBuffer", line.tag);
  EXPECT_EQ(6, line.level);
  EXPECT_EQ("The write length exceeds buffer. wIdx:256 size:1 maxBufSize:256 errCode:3", line.message);
  EXPECT_TRUE(StreamBufferChkRWError(buf_));
  EXPECT_STREQ("WRITE_ERROR", StreamBufferGetErrorStatusRemark(buf_));
  EXPECT_EQ(2, StreamBufferGetWcount(buf_));
  // Index 256 is the byte past the capacity; had the refused 'z' been stored, it would be here.
  EXPECT_EQ('\0', StreamBufferData(buf_)[kCapacity]);

  // Sticky: even a write that would fit is refused, silently.
  ASSERT_EQ(0, StreamBufferReset(buf_));
  // The buffer is empty at this point, so the refused write can only be due to the status and not
  // to a lack of room.
  ASSERT_EQ(0, StreamBufferSetRwErrStatus(buf_, WRITE_ERROR));
  log_.Take();
  EXPECT_FALSE(StreamBufferWriteChar(buf_, &byte, 1));
  EXPECT_FALSE(StreamBufferReadChar(buf_, &byte, 1));
  EXPECT_TRUE(log_.TakeMessages().empty());
  EXPECT_EQ(0u, StreamBufferSize(buf_));

  ASSERT_EQ(0, StreamBufferReset(buf_));
  EXPECT_FALSE(StreamBufferChkRWError(buf_));
  EXPECT_TRUE(StreamBufferWriteChar(buf_, &byte, 1));
}

TEST_F(StreamBufferTest, RejectedWritesAndReadsSetTheirStatus) {
  char out[8];
  struct Case {
    const char* name;
    std::function<bool(StreamBuffer*)> call;
    const char* message;
    const char* status;
  };
  // Each case starts with 4 bytes written and none read. Reading 5 passes the write position, and
  // writing 253 would end at 257, one over the capacity. The overlapping write copies offsets 2-5
  // onto 4-7, sharing 4 and 5; the overlapping read copies 0-1 onto 1-2, sharing 1.
  const Case cases[] = {
      {"write null data", [](StreamBuffer* b) { return StreamBufferWriteChar(b, nullptr, 4); },
       "Invalid input parameter buf=nullptr errCode:5", "WRITE_ERROR"},
      {"write size 0", [](StreamBuffer* b) { return StreamBufferWriteChar(b, "abc", 0); },
       "Invalid input parameter size=0 errCode:5", "WRITE_ERROR"},
      {"read null out", [](StreamBuffer* b) { return StreamBufferReadChar(b, nullptr, 1); },
       "Invalid input parameter buf=nullptr errCode:5", "READ_ERROR"},
      {"read size 0", [&](StreamBuffer* b) { return StreamBufferReadChar(b, out, 0); },
       "Invalid input parameter size=0 errCode:5", "READ_ERROR"},
      {"read past written", [&](StreamBuffer* b) { return StreamBufferReadChar(b, out, 5); },
       "Memory out of bounds on read... errCode:3", "READ_ERROR"},
      {"write over capacity", [](StreamBuffer* b) { return StreamBufferWriteChar(b, Bytes(253).data(), 253); },
       "The write length exceeds buffer. wIdx:4 size:253 maxBufSize:256 errCode:3", "WRITE_ERROR"},
      // Source and destination overlap inside the storage: the copy refuses.
      {"write from overlapping storage", [](StreamBuffer* b) { return StreamBufferWriteChar(b, StreamBufferData(b) + 2, 4); },
       "Failed to call memcpy_s. ret:182", "WRITE_ERROR"},
      {"read into overlapping storage", [](StreamBuffer* b) { return StreamBufferReadChar(b, StreamBufferData(b) + 1, 2); },
       "Failed to call memcpy_s. ret:182", "READ_ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the status left by the previous case; without it Fill would be refused. It also puts
    // the counts back to 0, so the single Fill accounts for the write count of 1 below.
    ASSERT_EQ(0, StreamBufferReset(buf_));
    Fill(4);
    log_.Take();
    EXPECT_FALSE(c.call(buf_));
    LogRecord line = OnlyMessage();
    EXPECT_EQ("StreamBuffer", line.tag);
    EXPECT_EQ(6, line.level);
    EXPECT_EQ(c.message, line.message);
    EXPECT_STREQ(c.status, StreamBufferGetErrorStatusRemark(buf_));
    // Positions and counts keep their values.
    EXPECT_EQ(4, StreamBufferGetWpos(buf_));
    EXPECT_EQ(0, StreamBufferGetRpos(buf_));
    EXPECT_EQ(1, StreamBufferGetWcount(buf_));
    EXPECT_EQ(0, StreamBufferGetRcount(buf_));
  }
}

TEST_F(StreamBufferTest, ReadsExactlyTheUnreadBytes) {
  Fill(10);
  char out[10] = {};
  ASSERT_TRUE(StreamBufferReadChar(buf_, out, 3));
  EXPECT_EQ("abc", std::string(out, 3));
  EXPECT_EQ(StreamBufferData(buf_) + 3, StreamBufferReadBuf(buf_));
  // 3 + 7 ends exactly at the write position, which is still allowed; the one-byte read further
  // down has nothing left to take.
  ASSERT_TRUE(StreamBufferReadChar(buf_, out, 7));
  EXPECT_EQ("defghij", std::string(out, 7));
  EXPECT_EQ(10, StreamBufferGetRpos(buf_));
  EXPECT_EQ(2, StreamBufferGetRcount(buf_));
  log_.Take();
  EXPECT_FALSE(StreamBufferReadChar(buf_, out, 1));
  EXPECT_EQ("Memory out of bounds on read... errCode:3", OnlyMessage().message);
  EXPECT_STREQ("READ_ERROR", StreamBufferGetErrorStatusRemark(buf_));
  // Reading removes nothing: the written size is unchanged.
  EXPECT_EQ(10u, StreamBufferSize(buf_));
}

TEST_F(StreamBufferTest, BufferToBufferCopiesTheWholeWrittenContent) {
  StreamBuffer* other = StreamBufferCreate();
  ASSERT_NE(nullptr, other);
  Fill(6);
  Skip(4);  // the read position does not limit what is copied

  // StreamBufferWrite takes the destination first, StreamBufferRead the source first. Both append
  // here, so other ends up with the 6 bytes twice, in two writes.
  ASSERT_TRUE(StreamBufferWrite(other, buf_));
  EXPECT_EQ("abcdef", std::string(StreamBufferData(other), StreamBufferSize(other)));
  ASSERT_TRUE(StreamBufferRead(buf_, other));
  EXPECT_EQ("abcdefabcdef", std::string(StreamBufferData(other), StreamBufferSize(other)));
  EXPECT_EQ(2, StreamBufferGetWcount(other));

  // An empty source is a size-0 write: the destination is marked.
  StreamBuffer* empty = StreamBufferCreate();
  log_.Take();
  EXPECT_FALSE(StreamBufferWrite(buf_, empty));
  EXPECT_EQ("Invalid input parameter size=0 errCode:5", OnlyMessage().message);
  EXPECT_TRUE(StreamBufferChkRWError(buf_));
  EXPECT_FALSE(StreamBufferChkRWError(empty));

  // StreamBufferRead failing marks the destination, not the source.
  ASSERT_EQ(0, StreamBufferReset(buf_));
  Fill(250);
  // other already holds 12 bytes, and 12 + 250 is 262, over the 256 it can take.
  EXPECT_FALSE(StreamBufferRead(buf_, other));
  EXPECT_FALSE(StreamBufferChkRWError(buf_));
  EXPECT_STREQ("WRITE_ERROR", StreamBufferGetErrorStatusRemark(other));
  StreamBufferDelete(empty);
  StreamBufferDelete(other);
}

TEST_F(StreamBufferTest, CircleWriteCompactsUnreadBytesToTheFront) {
  Fill(250);
  Skip(100);
  log_.Take();
  std::string tail = Bytes(10, 'A');
  // Only 6 bytes are free behind position 250, so the 10 new ones need the compaction: the 150
  // unread bytes move to the front and the write ends at 160.
  ASSERT_TRUE(CircleStreamBufferWrite(buf_, tail.data(), tail.size()));
  EXPECT_EQ(0, StreamBufferGetRpos(buf_));
  EXPECT_EQ(160, StreamBufferGetWpos(buf_));
  std::string expected = Bytes(250).substr(100) + tail;
  EXPECT_EQ(expected, std::string(StreamBufferData(buf_), 160));
  auto lines = log_.TakeMessages();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(3, lines[0].level);
  EXPECT_EQ("StreamBuffer", lines[0].tag);
  // The line gives the positions from before the move, not the 0 and 150 that follow from it.
  EXPECT_EQ("unread_size:150 rPos:100 wPos:250", lines[0].message);
  // Counts are kept across compaction.
  EXPECT_EQ(1, StreamBufferGetRcount(buf_));
  EXPECT_EQ(2, StreamBufferGetWcount(buf_));
}

TEST_F(StreamBufferTest, CircleWriteWithoutRoomLeavesTheStatusAlone) {
  Fill(250);
  log_.Take();
  std::string data = Bytes(10);
  // Nothing has been read, so moving bytes would gain nothing: 256 - 250 leaves 6 for a write of
  // 10. No compaction line appears either, since OnlyMessage accepts a single message.
  EXPECT_FALSE(CircleStreamBufferWrite(buf_, data.data(), data.size()));
  LogRecord line = OnlyMessage();
  EXPECT_EQ(6, line.level);
  EXPECT_EQ("Out of buffer memory, availableSize:6, size:10, unreadSize:250, rPos:0, wPos:250", line.message);
  EXPECT_FALSE(StreamBufferChkRWError(buf_));

  // After compaction the values printed are the new ones.
  Skip(5);
  log_.Take();
  // The 6 free bytes are too few, and compacting adds the 5 read ones for a total of 11, still one
  // short of 12. The move stays in effect although the write is refused.
  EXPECT_FALSE(CircleStreamBufferWrite(buf_, Bytes(12).data(), 12));
  auto lines = log_.TakeMessages();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("unread_size:245 rPos:5 wPos:250", lines[0].message);
  EXPECT_EQ("Out of buffer memory, availableSize:11, size:12, unreadSize:245, rPos:0, wPos:245", lines[1].message);
  EXPECT_FALSE(StreamBufferChkRWError(buf_));

  // A sticky status still stops the write that would fit.
  StreamBufferSetRwErrStatus(buf_, READ_ERROR);
  // 245 + 1 would fit, so the status alone stops it; a read error blocks writes just as a write
  // error does.
  EXPECT_FALSE(CircleStreamBufferWrite(buf_, data.data(), 1));
  EXPECT_EQ(245, StreamBufferGetWpos(buf_));
}

TEST_F(StreamBufferTest, CheckWriteCompactsEvenWhenItAnswersNo) {
  Fill(kCapacity);
  Skip(10);
  // The buffer is full with 10 bytes read, so compaction can free exactly 10: a request for 11 is
  // refused, and the one for 10 below is granted.
  EXPECT_FALSE(StreamBufferCheckWrite(buf_, 11));
  EXPECT_EQ(0, StreamBufferGetRpos(buf_));
  EXPECT_EQ(246, StreamBufferGetWpos(buf_));
  EXPECT_TRUE(StreamBufferCheckWrite(buf_, 10));
  // The status is neither consulted nor changed.
  StreamBufferSetRwErrStatus(buf_, WRITE_ERROR);
  EXPECT_TRUE(StreamBufferCheckWrite(buf_, 1));
  EXPECT_STREQ("WRITE_ERROR", StreamBufferGetErrorStatusRemark(buf_));
  // No compaction while the tail is long enough.
  ASSERT_EQ(0, StreamBufferReset(buf_));
  Fill(20);
  Skip(5);
  // 20 + 236 is exactly 256, so the free tail is just enough and the 5 read bytes stay where they
  // are.
  EXPECT_TRUE(StreamBufferCheckWrite(buf_, 236));
  EXPECT_EQ(5, StreamBufferGetRpos(buf_));
}

TEST_F(StreamBufferTest, CompactionByReadPosition) {
  struct Case {
    const char* name;
    int32_t rPos;  // set directly
    int32_t wPosAfter;
    std::string frontAfter;
  };
  // The setter takes positions that no read could reach. The record holds them as uint64_t, so -1
  // becomes the largest value and counts as past the data, like 20; both leave an empty buffer.
  const Case cases[] = {
      {"nothing read", 0, 8, "abcdefgh"},
      {"part read", 3, 5, "defgh"},
      {"all read", 8, 0, ""},
      {"past the data", 20, 0, ""},
      {"negative position", -1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, StreamBufferClean(buf_));
    Fill(8);
    ASSERT_EQ(0, StreamBufferSetRpos(buf_, c.rPos));
    EXPECT_EQ(0, CircleStreamBufferCopyDataToBegin(buf_));
    EXPECT_EQ(0, StreamBufferGetRpos(buf_));
    EXPECT_EQ(c.wPosAfter, StreamBufferGetWpos(buf_));
    // Compares just the expected front; old bytes behind the new write position are not looked at,
    // and for an empty front this check cannot fail.
    EXPECT_EQ(c.frontAfter, std::string(StreamBufferData(buf_), c.frontAfter.size()));
    // Compaction is not a write: the count of 1 comes from Fill alone, after the clean set it to
    // 0.
    EXPECT_EQ(1, StreamBufferGetWcount(buf_));
  }
}

TEST_F(StreamBufferTest, SetStatusStoresAnyValue) {
  struct Case {
    int32_t status;
    bool error;
    const char* remark;
  };
  // Any listed value but 0 counts as an error, and the remark is READ_ERROR for 1 alone; values
  // outside the named statuses, negative ones included, read as WRITE_ERROR.
  const Case cases[] = {
      {0, false, "OK"}, {1, true, "READ_ERROR"}, {2, true, "WRITE_ERROR"},
      {7, true, "WRITE_ERROR"}, {-1, true, "WRITE_ERROR"}, {INT32_MIN, true, "WRITE_ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    ASSERT_EQ(0, StreamBufferSetRwErrStatus(buf_, c.status));
    EXPECT_EQ(c.error, StreamBufferChkRWError(buf_));
    EXPECT_STREQ(c.remark, StreamBufferGetErrorStatusRemark(buf_));
  }
  // Back to OK, writes work again.
  ASSERT_EQ(0, StreamBufferSetRwErrStatus(buf_, OK));
  EXPECT_TRUE(StreamBufferWriteChar(buf_, "x", 1));
}

TEST_F(StreamBufferTest, NegativeReadPositionStaysInsideTheStorage) {
  Fill(16);
  ASSERT_EQ(0, StreamBufferSetRpos(buf_, -1));
  // The stored uint64_t is 2^64 - 1, and its low 32 bits come back as -1.
  EXPECT_EQ(-1, StreamBufferGetRpos(buf_));
  // The position is far past the storage: the pointer stops at its last,
  // always-zero byte.
  EXPECT_EQ(StreamBufferData(buf_) + kCapacity, StreamBufferReadBuf(buf_));
  EXPECT_EQ('\0', *StreamBufferReadBuf(buf_));
  // 300 is past the storage without any wrap-around and must stop at the same last byte, while 16
  // below is inside and gives its own address.
  ASSERT_EQ(0, StreamBufferSetRpos(buf_, 300));
  EXPECT_EQ(StreamBufferData(buf_) + kCapacity, StreamBufferReadBuf(buf_));
  ASSERT_EQ(0, StreamBufferSetRpos(buf_, 16));
  EXPECT_EQ(StreamBufferData(buf_) + 16, StreamBufferReadBuf(buf_));

  ASSERT_EQ(0, StreamBufferSetRpos(buf_, -1));
  char out;
  log_.Take();
  // Adding the size 1 to position 2^64 - 1 wraps to 0, which a plain sum check would take for a
  // position within the 16 bytes. The read has to be refused all the same.
  EXPECT_FALSE(StreamBufferReadChar(buf_, &out, 1));
  EXPECT_EQ("Memory out of bounds on read... errCode:3", OnlyMessage().message);
}

TEST_F(StreamBufferTest, CountsAndResets) {
  Fill(3);
  EXPECT_FALSE(StreamBufferWriteChar(buf_, nullptr, 1));  // failed: not counted
  // The failed write left its error status behind, and without this the next Fill would be
  // refused.
  StreamBufferSetRwErrStatus(buf_, OK);
  // Lands directly behind "abc", so the "abcxyz" checked after the reset also shows that the
  // failed write left no gap.
  Fill(3, 'x');
  Skip(2);
  EXPECT_EQ(2, StreamBufferGetWcount(buf_));
  EXPECT_EQ(1, StreamBufferGetRcount(buf_));

  // Reset keeps the bytes, clean zeroes all 257 of them.
  ASSERT_EQ(0, StreamBufferReset(buf_));
  EXPECT_EQ(0, StreamBufferGetWcount(buf_));
  EXPECT_EQ(0, StreamBufferGetRcount(buf_));
  EXPECT_EQ(0u, StreamBufferSize(buf_));
  EXPECT_EQ("abcxyz", std::string(StreamBufferData(buf_), 6));

  Fill(kCapacity);
  // Set by hand so that the clean has a full buffer and an error status to clear together.
  StreamBufferSetRwErrStatus(buf_, READ_ERROR);
  ASSERT_EQ(0, StreamBufferClean(buf_));
  EXPECT_FALSE(StreamBufferChkRWError(buf_));
  EXPECT_EQ(0, StreamBufferGetWpos(buf_));
  EXPECT_EQ(std::string(kCapacity + 1, '\0'), std::string(StreamBufferData(buf_), kCapacity + 1));
}

// Values are masked by the library itself when the platform log asks for
// it; fixed text never is.
TEST_F(StreamBufferTest, ValuesAreMaskedUnderThePrivateSwitch) {
  struct Case {
    Masking masking;
    const char* overflow;
    const char* compaction;
  };
  // 250 + 7 is 257, one over the capacity, so the write fails; after one byte is skipped, 249
  // remain unread for the compaction line. Both lines carry several numbers, so a value that
  // escaped masking would show.
  const Case cases[] = {
      {Masking::kPrivateOn,
       "The write length exceeds buffer. wIdx:<private> size:<private> maxBufSize:<private> errCode:<private>",
       "unread_size:<private> rPos:<private> wPos:<private>"},
      {Masking::kPrivateOff, "The write length exceeds buffer. wIdx:250 size:7 maxBufSize:256 errCode:3",
       "unread_size:249 rPos:1 wPos:250"},
      {Masking::kDebugOverride, "The write length exceeds buffer. wIdx:250 size:7 maxBufSize:256 errCode:3",
       "unread_size:249 rPos:1 wPos:250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(MaskingName(c.masking));
    // LogLine asks for the switches anew for each loggable line, so the three settings can follow
    // one another in one process.
    log_.SetMasking(c.masking);
    ASSERT_EQ(0, StreamBufferReset(buf_));
    Fill(250);
    log_.Take();
    EXPECT_FALSE(StreamBufferWriteChar(buf_, Bytes(7).data(), 7));
    // Take, unlike TakeMessages, keeps the entry line, which is needed here to show that fixed
    // text stays readable under masking.
    auto records = log_.Take();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("enter StreamBufferWriteChar", records[0].message);
    EXPECT_EQ(c.overflow, records[1].message);

    // Clears the overflow status, or the read in Skip would be refused.
    ASSERT_EQ(0, StreamBufferSetRwErrStatus(buf_, OK));
    Skip(1);
    log_.Take();
    ASSERT_EQ(0, CircleStreamBufferCopyDataToBegin(buf_));
    EXPECT_EQ(c.compaction, OnlyMessage().message);
  }
}

TEST_F(StreamBufferTest, LinesBelowTheMinimumLevelAreDropped) {
  // Level 6 is the error level, so the entry lines (4) and the compaction line (3) both fall below
  // it.
  log_.SetMinimumLevel(6);
  Fill(250);
  Skip(1);
  ASSERT_EQ(0, CircleStreamBufferCopyDataToBegin(buf_));  // debug line
  // Compaction left 249 bytes, and 249 + 8 is 257, one too many; its error line is the single
  // record expected from the whole test.
  EXPECT_FALSE(StreamBufferWriteChar(buf_, Bytes(8).data(), 8));
  auto records = log_.Take();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(6, records[0].level);
}

}  // namespace
