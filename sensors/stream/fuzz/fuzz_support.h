// Shared by the fuzz targets: a quiet log set-up and a reference model of
// the packet framing.
#ifndef MIVO_SENSORS_STREAM_FUZZ_SUPPORT_H
#define MIVO_SENSORS_STREAM_FUZZ_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "free_log_sink.h"

namespace MIVO {
namespace SensorStreamFuzz {

constexpr size_t kCapacity = 256;
constexpr size_t kHeader = 12;
constexpr size_t kMaxBody = kCapacity - kHeader;
constexpr int kMaxPacketsPerCall = 100;

#define FUZZ_CHECK(condition)                                            \
  do {                                                                   \
    if (!(condition)) {                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                           \
    }                                                                    \
  } while (0)

// Every line is composed with its values shown and dropped by the free
// sink, which stands in for the platform log here.
inline void QuietLogs() {
  FreeLogSinkSetLevel(3);
  FreeLogSinkSetMasking(false);
}

inline uint64_t LittleEndian(const std::string& bytes, size_t offset, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i > 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i - 1]);
  }
  return value;
}

// The packets one ReadClientPackets call takes from the unread bytes, which
// it updates: complete packets go, a body over kMaxBody drops everything,
// at most kMaxPacketsPerCall per call.
inline std::vector<std::pair<int32_t, std::string>> SplitPackets(std::string* unread) {
  std::vector<std::pair<int32_t, std::string>> packets;
  while (packets.size() < kMaxPacketsPerCall && unread->size() >= kHeader) {
    int32_t msgId = static_cast<int32_t>(static_cast<uint32_t>(LittleEndian(*unread, 0, 4)));
    uint64_t size = LittleEndian(*unread, 4, 8);
    if (size > kMaxBody) {
      unread->clear();
      break;
    }
    if (size > unread->size() - kHeader) {
      break;
    }
    packets.emplace_back(msgId, unread->substr(kHeader, size));
    unread->erase(0, kHeader + size);
  }
  return packets;
}

}  // namespace SensorStreamFuzz
}  // namespace MIVO

#endif  // MIVO_SENSORS_STREAM_FUZZ_SUPPORT_H
