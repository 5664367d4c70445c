// Frames on the IPC sockets (layout in ../FORMAT.md). Decoding only checks
// structure; objects are resolved by the runtime.
#ifndef MIVO_PLATFORM_IPC_FRAME_H
#define MIVO_PLATFORM_IPC_FRAME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace MIVO {
namespace ipc {

constexpr uint32_t FRAME_MAGIC = 0x4350494D;  // "MIPC"
constexpr size_t FRAME_HEADER_SIZE = 48;
// Bigger frames travel in a sealed memfd.
constexpr size_t MAX_INLINE_FRAME = 128 * 1024;
constexpr size_t MAX_FRAME_BODY = 256u * 1024 * 1024;
constexpr size_t MAX_FRAME_FDS = 250;

enum FrameKind : uint16_t {
    KIND_REQUEST = 1,
    KIND_REPLY = 2,
    KIND_ACQUIRE = 3,  // request: lend target to the sender (reply status)
    KIND_RELEASE = 4,  // one-way: code = number of references given back
    KIND_HELLO = 5,    // first frame of a control link
};
enum FrameFlags : uint16_t { FLAG_ONEWAY = 1, FLAG_IN_MEMFD = 2 };

struct FrameHeader {
    uint32_t magic;
    uint16_t kind;
    uint16_t flags;
    uint32_t code;  // request code, reply status, or release count
    uint32_t dataSize;
    uint64_t txId;
    uint64_t target;
    uint32_t offsetCount;
    uint32_t fdCount;  // descriptors of records, not counting a memfd body
    uint64_t onewaySent;  // release: one-way calls made on the object before it
};
static_assert(sizeof(FrameHeader) == FRAME_HEADER_SIZE, "header layout");

// A decoded frame. Owns its descriptors until they are taken.
struct Frame {
    FrameHeader header{};
    uint8_t* data = nullptr;  // parcel bytes, from malloc
    size_t dataSize = 0;
    std::vector<uint64_t> offsets;
    std::vector<int> fds;  // record descriptors, in slot order
    Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame();
    void CloseFds();
    // Hands the bytes over; the caller frees them with free().
    uint8_t* TakeData();
};

// Checks a received message and fills frame. received are the descriptors
// that came with it; they all end up in frame (on success) or closed.
// Returns false with a reason on any inconsistency.
bool DecodeFrame(const uint8_t* message, size_t size, std::vector<int>& received, Frame& frame, std::string& error);

// Sends one frame on a SOCK_SEQPACKET socket. Record descriptors are sent
// as they are (the caller keeps them). Returns 0 or -errno.
int SendFrame(int fd, const FrameHeader& header, const uint8_t* data, size_t dataSize, const uint64_t* offsets,
              const int* fds, size_t fdCount);

// Receives one message; blocks unless dontWait. 0 on success, -errno, or
// -EPIPE at hang-up. Malformed messages give -EBADMSG (descriptors closed).
int ReceiveFrame(int fd, Frame& frame, bool dontWait, std::string& error);

}  // namespace ipc
}  // namespace MIVO

#endif
