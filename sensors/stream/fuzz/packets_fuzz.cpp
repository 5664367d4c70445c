// Arbitrary bytes written in fuzzer-chosen chunks and split by
// ReadClientPackets, checked against the reference framing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "sensor_stream/stream_buffer.h"

namespace {

using namespace MIVO::SensorStreamFuzz;

// Packets gathered during one ReadClientPackets call; comparing the vector with the model's checks
// ids, bodies and order together.
struct Delivered {
  std::vector<std::pair<int32_t, std::string>> packets;
};

int32_t Collect(const void* stream, const NetPacket* packet) {
  // Casting const away is sound because the object passed as stream is a non-const local of the
  // caller.
  auto* delivered = static_cast<Delivered*>(const_cast<void*>(stream));
  StreamBuffer* body = packet->buffer;
  FUZZ_CHECK(body != nullptr);
  FUZZ_CHECK(StreamBufferGetRpos(body) == 0 && !StreamBufferChkRWError(body));
  // A body with bytes counts as one write; an empty body is a fresh record that was never written
  // to.
  FUZZ_CHECK(StreamBufferGetWcount(body) == (StreamBufferSize(body) > 0 ? 1 : 0));
  delivered->packets.emplace_back(packet->msgId, std::string(StreamBufferData(body), StreamBufferSize(body)));
  // The callback owns the body, so its bytes are copied out above before it is freed.
  StreamBufferDelete(body);
  return 0;
}

void CheckUnread(StreamBuffer* buf, const std::string& unread) {
  size_t wPos = StreamBufferSize(buf);
  size_t rPos = static_cast<size_t>(StreamBufferGetRpos(buf));
  // Checked first so that the subtraction below cannot wrap and the compared range stays inside
  // the storage.
  FUZZ_CHECK(wPos <= kCapacity && rPos <= wPos);
  FUZZ_CHECK(wPos - rPos == unread.size());
  FUZZ_CHECK(std::string(StreamBufferReadBuf(buf), unread.size()) == unread);
  FUZZ_CHECK(StreamBufferData(buf)[kCapacity] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StreamBuffer* buf = StreamBufferCreate();
  FUZZ_CHECK(buf != nullptr);
  std::string unread;
  size_t offset = 0;
  while (offset < size) {
    // One control byte: the chunk length, and whether to read after it
    // (a chunk that cannot be written reads anyway).
    uint8_t control = data[offset++];
    // The low seven bits give 1 to 128 bytes, cut to what is left: 0x85 asks for 6 bytes and a
    // read. A control byte at the very end leaves a chunk of 0.
    size_t chunk = std::min<size_t>((control & 0x7f) + 1, size - offset);
    size_t room = kCapacity - unread.size();
    const char* bytes = reinterpret_cast<const char*>(data + offset);
    if (chunk > room) {
      // Too much even after compaction: refused, status untouched.
      FUZZ_CHECK(!CircleStreamBufferWrite(buf, bytes, chunk));
      FUZZ_CHECK(!StreamBufferChkRWError(buf));
      // With 200 bytes unread and a chunk of 100, only 56 go in; the next input byte is then taken
      // as a control byte.
      chunk = room;
    }
    if (chunk > 0) {
      FUZZ_CHECK(CircleStreamBufferWrite(buf, bytes, chunk));
      unread.append(bytes, chunk);
      offset += chunk;
    }
    CheckUnread(buf, unread);
    // A full buffer always yields to a read: its 256 bytes hold either a complete first packet or
    // an oversized header that resets it.
    if ((control & 0x80) != 0 || chunk == 0) {
      Delivered delivered;
      FUZZ_CHECK(ReadClientPackets(buf, &delivered, &Collect) == 0);
      auto expected = SplitPackets(&unread);
      FUZZ_CHECK(delivered.packets == expected);
      CheckUnread(buf, unread);
    }
  }
  StreamBufferDelete(buf);
  return 0;
}
