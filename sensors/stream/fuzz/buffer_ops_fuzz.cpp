// A fuzzer-chosen sequence of every buffer function, on two buffers,
// checked after each step against a model of positions, counts, status and
// storage.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sensor_stream/stream_buffer.h"

namespace {

using namespace MIVO::SensorStreamFuzz;

// What the library's buffer should look like after each step. storage has one byte more than the
// capacity, and Check compares that byte too.
struct Model {
  int32_t status = 0;
  uint64_t rCount = 0, wCount = 0, rPos = 0, wPos = 0;
  std::string storage = std::string(kCapacity + 1, '\0');

  // rPos can be set beyond wPos, where a plain unsigned subtraction would wrap to a huge count.
  uint64_t Unread() const { return wPos > rPos ? wPos - rPos : 0; }
  // Leaves storage alone: old bytes stay visible to Check until they are overwritten or case 6
  // zeroes them.
  void Reset() { status = 0, rCount = wCount = rPos = wPos = 0; }
  // An error is sticky: once status is set, reads and writes fail and change nothing until a reset
  // or a new status clears it.
  bool Write(const char* data, size_t size) {
    if (status != 0) return false;
    // Compares with the free space instead of adding, so a large size cannot wrap. With 10 bytes
    // free, size 10 fits and 11 sets status 2.
    if (data == nullptr || size == 0 || size > kCapacity - wPos) {
      status = 2;
      return false;
    }
    storage.replace(wPos, size, data, size);
    wPos += size;
    ++wCount;
    return true;
  }
  bool Read(char* out, size_t size) {
    if (status != 0) return false;
    // rPos > wPos is tested first because the subtraction after it would wrap.
    if (out == nullptr || size == 0 || rPos > wPos || size > wPos - rPos) {
      status = 1;
      return false;
    }
    std::memcpy(out, storage.data() + rPos, size);
    rPos += size;
    ++rCount;
    return true;
  }
  // With rPos 10 and wPos 30 the 20 unread bytes move to the front, the positions become 0 and 20,
  // and bytes 20 to 29 keep their old values, which Check expects as well. With nothing unread
  // both positions become 0.
  void Compact() {
    uint64_t unread = Unread();
    if (rPos > 0 && rPos < wPos) {
      storage.replace(0, unread, storage.substr(rPos, unread));
    }
    rPos = 0;
    wPos = unread;
  }
  // Compacts only when space is short and some of it was read, and returns the free space, which
  // may still be too little. The move stays even then, and status is not touched.
  uint64_t MakeRoom(size_t size) {
    if (kCapacity - wPos < size && rPos > 0) Compact();
    return kCapacity - wPos;
  }
};

void Check(StreamBuffer* buf, const Model& m) {
  FUZZ_CHECK(StreamBufferChkRWError(buf) == (m.status != 0));
  const char* remark = StreamBufferGetErrorStatusRemark(buf);
  FUZZ_CHECK(std::strcmp(remark, m.status == 0 ? "OK" : m.status == 1 ? "READ_ERROR" : "WRITE_ERROR") == 0);
  // The cast brings back a negative position: -1 is held as the largest uint64_t and compares as
  // -1 again.
  FUZZ_CHECK(StreamBufferGetRcount(buf) == static_cast<int32_t>(m.rCount));
  FUZZ_CHECK(StreamBufferGetWcount(buf) == static_cast<int32_t>(m.wCount));
  FUZZ_CHECK(StreamBufferGetRpos(buf) == static_cast<int32_t>(m.rPos));
  FUZZ_CHECK(StreamBufferGetWpos(buf) == static_cast<int32_t>(m.wPos));
  FUZZ_CHECK(StreamBufferSize(buf) == m.wPos);
  const char* storage = StreamBufferData(buf);
  FUZZ_CHECK(storage == StreamBufferGetSzBuff(buf));
  FUZZ_CHECK(std::memcmp(storage, m.storage.data(), kCapacity + 1) == 0);
  const char* at = StreamBufferReadBuf(buf);
  FUZZ_CHECK(at >= storage && at <= storage + kCapacity);
  // However far rPos lies outside, the pointer is expected to stop at the capacity.
  FUZZ_CHECK(at == storage + (m.rPos < kCapacity ? m.rPos : kCapacity));
}

// Copies the body before deleting the buffer that holds it. The const_cast is allowed because case
// 11 passes a vector that is not const.
int32_t FreeBody(const void* stream, const NetPacket* packet) {
  auto* bodies = static_cast<std::vector<std::string>*>(const_cast<void*>(stream));
  bodies->emplace_back(StreamBufferData(packet->buffer), StreamBufferSize(packet->buffer));
  StreamBufferDelete(packet->buffer);
  return 0;
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return offset_ >= size_; }
  // Gives 0 once the input is used up, so an operation whose arguments are cut off still runs, and
  // runs the same way each time.
  uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  int32_t Int32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return static_cast<int32_t>(value);
  }
  // Length 0..300 (past the capacity on purpose).
  size_t Length() { return (static_cast<size_t>(Byte()) << 8 | Byte()) % 301; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StreamBuffer* bufs[2] = {StreamBufferCreate(), StreamBufferCreate()};
  Model models[2];
  std::string payload(300, '\0');
  // 31 is odd, so 256 neighbouring bytes all differ and data copied to a shifted place shows up.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 31 + 7);
  char out[301];
  Input in(data, size);
  for (int step = 0; step < 512 && !in.empty(); ++step) {
    uint8_t op = in.Byte();
    // The top bit picks the buffer, the remainder the operation, and 0x40 a variant. Byte 0xC3 is
    // 195: buffer 1, 195 % 13 = 0, and 0x40 is set, so a write from a null pointer.
    int which = op >> 7;
    StreamBuffer* buf = bufs[which];
    Model& m = models[which];
    switch (op % 13) {
      case 0: {
        size_t n = in.Length();
        const char* src = (op & 0x40) ? nullptr : payload.data();
        FUZZ_CHECK(StreamBufferWriteChar(buf, src, n) == m.Write(src, n));
        break;
      }
      case 1: {
        size_t n = in.Length();
        char* dst = (op & 0x40) ? nullptr : out;
        char expected[301];
        bool ok = m.Read(dst == nullptr ? nullptr : expected, n);
        FUZZ_CHECK(StreamBufferReadChar(buf, dst, n) == ok);
        // Compared only after success, since a failed read leaves both arrays unwritten.
        if (ok) FUZZ_CHECK(std::memcmp(out, expected, n) == 0);
        break;
      }
      case 2:
        FUZZ_CHECK(CircleStreamBufferCopyDataToBegin(buf) == 0);
        m.Compact();
        break;
      case 3: {
        size_t n = in.Length();
        // Too little room is expected to return false without setting a status, unlike case 0. A
        // length of 0 passes the room test and then fails in Write with status 2.
        bool expected = m.MakeRoom(n) >= n ? m.Write(payload.data(), n) : false;
        FUZZ_CHECK(CircleStreamBufferWrite(buf, payload.data(), n) == expected);
        break;
      }
      case 4: {
        size_t n = in.Length();
        FUZZ_CHECK(StreamBufferCheckWrite(buf, n) == (m.MakeRoom(n) >= n));
        break;
      }
      case 5:
        FUZZ_CHECK(StreamBufferReset(buf) == 0);
        m.Reset();
        break;
      case 6:
        FUZZ_CHECK(StreamBufferClean(buf) == 0);
        m.Reset();
        m.storage.assign(kCapacity + 1, '\0');
        break;
      case 7: {
        int32_t pos = in.Int32();
        if (op & 0x40) pos = static_cast<int32_t>(pos % 300);  // mostly near the data
        FUZZ_CHECK(StreamBufferSetRpos(buf, pos) == 0);
        // Sign-extended, so a negative position becomes huge and counts as lying beyond wPos.
        m.rPos = static_cast<uint64_t>(static_cast<int64_t>(pos));
        break;
      }
      case 8: {
        int32_t status = (op & 0x40) ? in.Int32() : in.Byte() % 4;
        FUZZ_CHECK(StreamBufferSetRwErrStatus(buf, status) == 0);
        m.status = status;
        break;
      }
      case 9: {  // append the other buffer's content to this one
        Model& other = models[1 - which];
        // Starts at 0, not at rPos, so bytes already read are appended again. An empty source is a
        // write of size 0 and sets status 2 on the target.
        std::string content = other.storage.substr(0, other.wPos);
        FUZZ_CHECK(StreamBufferWrite(buf, bufs[1 - which]) == m.Write(content.data(), content.size()));
        break;
      }
      case 10: {  // append this buffer's content to the other one
        Model& other = models[1 - which];
        std::string content = m.storage.substr(0, m.wPos);
        FUZZ_CHECK(StreamBufferRead(buf, bufs[1 - which]) == other.Write(content.data(), content.size()));
        break;
      }
      case 11: {
        std::vector<std::string> bodies;
        FUZZ_CHECK(ReadClientPackets(buf, &bodies, &FreeBody) == 0);
        std::string unread = m.rPos < m.wPos ? m.storage.substr(m.rPos, m.wPos - m.rPos) : std::string();
        // Kept because SplitPackets shortens unread to what is left over.
        size_t before = unread.size();
        auto packets = SplitPackets(&unread);
        FUZZ_CHECK(bodies.size() == packets.size());
        for (size_t i = 0; i < packets.size(); ++i) FUZZ_CHECK(bodies[i] == packets[i].second);
        // If a 36-byte packet is followed by 4 bytes of the next, rPos moves by 36. If nothing
        // remains, counts and status are reset too, but a call that had nothing unread changes
        // nothing.
        if (unread.empty() && (before > 0 || !packets.empty())) {
          m.Reset();  // everything consumed or a bad header: reset
        } else {
          m.rPos += before - unread.size();
        }
        break;
      }
      case 12: {
        // Packets with a valid or hostile header, to reach the splitter.
        std::string packet(kHeader, '\0');
        int32_t msgId = in.Int32();
        uint64_t body = in.Length();
        std::memcpy(&packet[0], &msgId, 4);
        std::memcpy(&packet[4], &body, 8);
        // The header may announce up to 300 bytes while at most kMaxBody follow, so it can promise
        // more than is there.
        packet += payload.substr(0, std::min<size_t>(body, kMaxBody));
        bool expected = m.MakeRoom(packet.size()) >= packet.size() ? m.Write(packet.data(), packet.size()) : false;
        FUZZ_CHECK(CircleStreamBufferWrite(buf, packet.data(), packet.size()) == expected);
        break;
      }
    }
    // Both are checked after each step: cases 9 and 10 involve the two, and the other operations
    // must leave the second one untouched.
    Check(bufs[0], models[0]);
    Check(bufs[1], models[1]);
  }
  StreamBufferDelete(bufs[0]);
  StreamBufferDelete(bufs[1]);
  return 0;
}
