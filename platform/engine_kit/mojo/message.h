// A message of the IPC layer and its wire form (mojo/FORMAT.md).
#ifndef ENGINE_KIT_MOJO_MESSAGE_H
#define ENGINE_KIT_MOJO_MESSAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/scoped_fd.h"

namespace mojo {

constexpr uint32_t kMessageExpectsResponse = 1u << 0;
constexpr uint32_t kMessageIsResponse = 1u << 1;
constexpr uint32_t kMessageIsSync = 1u << 2;
constexpr size_t kMessageHeaderSize = 24;
constexpr size_t kMessagePrefixSize = 28;  // header and the handle count
constexpr size_t kMaxMessageSize = 1 << 20;
constexpr size_t kMaxHandles = 64;

struct Message {
    uint32_t name = 0;
    uint32_t flags = 0;
    uint64_t request_id = 0;
    std::vector<uint8_t> payload;
    std::vector<base::ScopedFD> handles;

    // The datagram bytes (the handles go beside them).
    std::vector<uint8_t> Serialize() const;
    // Reads a datagram and takes the descriptors that came with it. On a
    // malformed one returns false with the reason; the descriptors close.
    static bool Parse(const uint8_t* data, size_t size, std::vector<base::ScopedFD> fds, Message* out,
                      std::string* error);
};

}  // namespace mojo

#endif
