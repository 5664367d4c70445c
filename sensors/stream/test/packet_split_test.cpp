#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_switches.h"
#include "sensor_stream/stream_buffer.h"

namespace {

using MIVO::SensorStreamTest::LogSwitches;
using MIVO::SensorStreamTest::Masking;

constexpr size_t kCapacity = 256;
constexpr size_t kHeader = 12;

// Header: msgId (int32) then body size (uint64), little-endian, packed.
std::string Packet(int32_t msgId, const std::string& body, uint64_t announced) {
  std::string bytes(kHeader, '\0');
  uint32_t id = static_cast<uint32_t>(msgId);
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>(id >> (8 * i));
  }
  for (int i = 0; i < 8; ++i) {
    bytes[4 + i] = static_cast<char>(announced >> (8 * i));
  }
  return bytes + body;
}

std::string Packet(int32_t msgId, const std::string& body) { return Packet(msgId, body, body.size()); }

struct Delivered {
  const void* stream;
  int32_t msgId;
  std::string body;
  int32_t wPos, wCount, rPos, rCount;
  bool error;
  // Every storage byte past the body is zero, as in a fresh buffer.
  bool zeroPastBody;
};

// Storage is 257 bytes; StreamBufferData(body) points at its first one.
bool ZeroPastBody(StreamBuffer* body) {
  const char* storage = StreamBufferData(body);
  return std::all_of(storage + StreamBufferSize(body), storage + kCapacity + 1, [](char c) { return c == 0; });
}

// Records each packet and frees its body buffer, as a client must.
struct Recorder {
  std::vector<Delivered> packets;
  // Optional: runs inside the callback before the record is taken.
  void (*during)(Recorder*) = nullptr;
  StreamBuffer* source = nullptr;

  static int32_t Callback(const void* stream, const NetPacket* packet) {
    auto* self = static_cast<Recorder*>(const_cast<void*>(stream));
    StreamBuffer* body = packet->buffer;
    self->packets.push_back({stream, packet->msgId,
                             std::string(StreamBufferData(body), StreamBufferSize(body)),
                             StreamBufferGetWpos(body), StreamBufferGetWcount(body), StreamBufferGetRpos(body),
                             StreamBufferGetRcount(body), StreamBufferChkRWError(body), ZeroPastBody(body)});
    StreamBufferDelete(body);
    if (self->during != nullptr) {
      self->during(self);
    }
    return 7;
  }
};

class PacketSplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buf_ = StreamBufferCreate();
    ASSERT_NE(nullptr, buf_);
    recorder_.source = buf_;
  }
  void TearDown() override { StreamBufferDelete(buf_); }

  void Put(const std::string& bytes) {
    ASSERT_TRUE(StreamBufferWriteChar(buf_, bytes.data(), bytes.size()));
  }
  int32_t Read() { return ReadClientPackets(buf_, &recorder_, &Recorder::Callback); }

  LogSwitches log_;
  StreamBuffer* buf_ = nullptr;
  Recorder recorder_;
};

TEST_F(PacketSplitTest, HeaderBytesAreLittleEndian) {
  // msgId -2, size 3, body "abc".
  const unsigned char wire[] = {0xFE, 0xFF, 0xFF, 0xFF, 0x03, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'};
  Put(std::string(reinterpret_cast<const char*>(wire), sizeof(wire)));
  EXPECT_EQ(0, Read());
  ASSERT_EQ(1u, recorder_.packets.size());
  const Delivered& p = recorder_.packets[0];
  EXPECT_EQ(&recorder_, p.stream);
  EXPECT_EQ(-2, p.msgId);
  EXPECT_EQ("abc", p.body);
  // A fresh body buffer: one write, nothing read, status OK.
  EXPECT_EQ(3, p.wPos);
  EXPECT_EQ(1, p.wCount);
  EXPECT_EQ(0, p.rPos);
  EXPECT_EQ(0, p.rCount);
  EXPECT_FALSE(p.error);
  // Everything consumed: the buffer is reset.
  EXPECT_EQ(0, StreamBufferGetWpos(buf_));
  EXPECT_EQ(0, StreamBufferGetRpos(buf_));
  EXPECT_EQ(0, StreamBufferGetWcount(buf_));
}

TEST_F(PacketSplitTest, IncompleteDataWaits) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"11 bytes of a header", Packet(1, "xyz").substr(0, 11)},
      {"header without its whole body", Packet(1, std::string(50, 'b')).substr(0, kHeader + 49)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, StreamBufferReset(buf_));
    Put(c.bytes);
    log_.Take();
    EXPECT_EQ(0, Read());
    EXPECT_TRUE(recorder_.packets.empty());
    EXPECT_EQ(0, StreamBufferGetRpos(buf_));
    EXPECT_EQ(static_cast<int32_t>(c.bytes.size()), StreamBufferGetWpos(buf_));
    EXPECT_TRUE(log_.TakeMessages().empty());
  }
}

TEST_F(PacketSplitTest, PacketThenPartOfTheNextHeader) {
  std::string first = Packet(5, "hello");
  std::string second = Packet(6, "world");
  Put(first + second.substr(0, 7));
  EXPECT_EQ(0, Read());
  ASSERT_EQ(1u, recorder_.packets.size());
  EXPECT_EQ(5, recorder_.packets[0].msgId);
  EXPECT_EQ(static_cast<int32_t>(first.size()), StreamBufferGetRpos(buf_));
  EXPECT_EQ(static_cast<int32_t>(first.size() + 7), StreamBufferGetWpos(buf_));

  ASSERT_TRUE(CircleStreamBufferWrite(buf_, second.data() + 7, second.size() - 7));
  EXPECT_EQ(0, Read());
  ASSERT_EQ(2u, recorder_.packets.size());
  EXPECT_EQ(6, recorder_.packets[1].msgId);
  EXPECT_EQ("world", recorder_.packets[1].body);
  EXPECT_EQ(0, StreamBufferGetWpos(buf_));
}

TEST_F(PacketSplitTest, EmptyAndLargestBodies) {
  Put(Packet(9, ""));
  EXPECT_EQ(0, Read());
  ASSERT_EQ(1u, recorder_.packets.size());
  EXPECT_EQ("", recorder_.packets[0].body);
  EXPECT_EQ(0, recorder_.packets[0].wPos);
  EXPECT_EQ(0, recorder_.packets[0].wCount);
  EXPECT_TRUE(recorder_.packets[0].zeroPastBody);

  // 244 body bytes fill the 256 bytes exactly, then the buffer is reset.
  std::string body(kCapacity - kHeader, 'q');
  Put(Packet(10, body));
  ASSERT_EQ(kCapacity, StreamBufferSize(buf_));
  EXPECT_EQ(0, Read());
  ASSERT_EQ(2u, recorder_.packets.size());
  EXPECT_EQ(body, recorder_.packets[1].body);
  EXPECT_EQ(244, recorder_.packets[1].wPos);
  EXPECT_TRUE(recorder_.packets[1].zeroPastBody);
  EXPECT_EQ(0u, StreamBufferSize(buf_));
}

// A body that cannot fit beside its header, or a size over the maximum,
// can never complete: the stream is reset instead of stalling for good.
TEST_F(PacketSplitTest, UncompletableHeaderResetsTheBuffer) {
  const uint64_t sizes[] = {245, 256, 257, UINT64_MAX};
  for (uint64_t announced : sizes) {
    SCOPED_TRACE(announced);
    ASSERT_EQ(0, StreamBufferReset(buf_));
    Put(Packet(3, std::string(20, 'z'), announced));
    StreamBufferSetRwErrStatus(buf_, WRITE_ERROR);
    log_.Take();
    EXPECT_EQ(0, Read());
    EXPECT_TRUE(recorder_.packets.empty());
    auto lines = log_.TakeMessages();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(6, lines[0].level);
    EXPECT_EQ("StreamBuffer", lines[0].tag);
    EXPECT_EQ("Packet header parsing error, and this error cannot be recovered. The buffer will be reset. size:" +
                  std::to_string(announced) + ", unreadSize:32",
              lines[0].message);
    EXPECT_EQ(0, StreamBufferGetWpos(buf_));
    EXPECT_EQ(0, StreamBufferGetRpos(buf_));
    EXPECT_FALSE(StreamBufferChkRWError(buf_));
  }
  // The stream goes on with the next packet.
  Put(Packet(4, "next"));
  EXPECT_EQ(0, Read());
  ASSERT_EQ(1u, recorder_.packets.size());
  EXPECT_EQ("next", recorder_.packets[0].body);
}

TEST_F(PacketSplitTest, ErrorStatusOfTheStreamIsNotConsulted) {
  Put(Packet(1, "a") + Packet(2, "bb"));
  StreamBufferSetRwErrStatus(buf_, READ_ERROR);
  EXPECT_EQ(0, Read());
  ASSERT_EQ(2u, recorder_.packets.size());
  EXPECT_EQ("bb", recorder_.packets[1].body);
  // The reset after full consumption clears the status too.
  EXPECT_FALSE(StreamBufferChkRWError(buf_));
}

TEST_F(PacketSplitTest, ReadPositionPastTheDataDeliversNothing) {
  Put(Packet(1, "abc"));
  StreamBufferSetRpos(buf_, -1);
  EXPECT_EQ(0, Read());
  EXPECT_TRUE(recorder_.packets.empty());
  EXPECT_EQ(15, StreamBufferGetWpos(buf_));
}

TEST_F(PacketSplitTest, NullCallbackConsumesNothing) {
  Put(Packet(1, "abc"));
  log_.SetMasking(Masking::kPrivateOn);
  log_.Take();
  EXPECT_EQ(-12, ReadClientPackets(buf_, nullptr, nullptr));
  auto records = log_.Take();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("enter ReadClientPackets", records[0].message);
  EXPECT_EQ(6, records[1].level);
  EXPECT_EQ("Invalid input parameter callback=nullptr errCode:<private>", records[1].message);
  EXPECT_EQ(0, StreamBufferGetRpos(buf_));
  EXPECT_EQ(15, StreamBufferGetWpos(buf_));
}

// The callback keeps the stream full (one new empty packet per packet), so
// only the per-call bound stops the loop.
TEST_F(PacketSplitTest, AtMostOneHundredPacketsPerCall) {
  recorder_.during = [](Recorder* self) {
    std::string next = Packet(static_cast<int32_t>(self->packets.size()), "");
    ASSERT_TRUE(CircleStreamBufferWrite(self->source, next.data(), next.size()));
  };
  Put(Packet(0, ""));
  EXPECT_EQ(0, Read());
  ASSERT_EQ(100u, recorder_.packets.size());
  for (size_t i = 0; i < recorder_.packets.size(); ++i) {
    EXPECT_EQ(static_cast<int32_t>(i), recorder_.packets[i].msgId);
  }
  // No reset: the 101st packet waits.
  EXPECT_EQ(static_cast<int32_t>(kHeader), static_cast<int32_t>(StreamBufferSize(buf_)) - StreamBufferGetRpos(buf_));
  recorder_.during = nullptr;
  EXPECT_EQ(0, Read());
  EXPECT_EQ(101u, recorder_.packets.size());
  EXPECT_EQ(100, recorder_.packets.back().msgId);
}

// Packets written in random chunks through the compacting write come out
// once each, in order, with their bodies; every body buffer is freed by the
// callback (checked by LeakSanitizer in the sanitizer build).
TEST_F(PacketSplitTest, RandomChunksRoundTrip) {
  log_.SetMinimumLevel(6);  // keep the run quiet and quick
  std::mt19937 random(1234);
  std::vector<std::pair<int32_t, std::string>> sent;
  std::string stream;
  for (int i = 0; i < 2000; ++i) {
    size_t size = std::uniform_int_distribution<size_t>(0, 244)(random);
    if (i % 7 == 0) {
      size = i % 2 ? 244 : 0;
    }
    std::string body(size, '\0');
    for (char& c : body) {
      c = static_cast<char>(random());
    }
    int32_t msgId = static_cast<int32_t>(random());
    sent.emplace_back(msgId, body);
    stream += Packet(msgId, body);
  }
  size_t offset = 0;
  while (offset < stream.size()) {
    size_t room = kCapacity - StreamBufferSize(buf_) + static_cast<size_t>(StreamBufferGetRpos(buf_));
    ASSERT_GT(room, 0u) << "stream stalled at offset " << offset;
    size_t chunk = std::uniform_int_distribution<size_t>(1, 300)(random);
    chunk = std::min({chunk, room, stream.size() - offset});
    ASSERT_TRUE(CircleStreamBufferWrite(buf_, stream.data() + offset, chunk));
    offset += chunk;
    ASSERT_EQ(0, Read());
  }
  ASSERT_EQ(sent.size(), recorder_.packets.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(sent[i].first, recorder_.packets[i].msgId) << i;
    ASSERT_EQ(sent[i].second, recorder_.packets[i].body) << i;
    // Body records reuse freed ones: stale bytes must not show past the body.
    ASSERT_TRUE(recorder_.packets[i].zeroPastBody) << i;
  }
  EXPECT_EQ(0u, StreamBufferSize(buf_));
  EXPECT_FALSE(StreamBufferChkRWError(buf_));
}

}  // namespace
