// The messages between the camera adapter and the camera simulator: one
// text line per SOCK_SEQPACKET message (FORMAT.md), a frame's memfd riding
// along the first time its slot is sent.
#ifndef MIVO_PEXA_SRC_CAMERA_MESSAGE_H
#define MIVO_PEXA_SRC_CAMERA_MESSAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "camera_manager_adapter.h"

namespace MIVO {
namespace Pexa {

struct CameraFrameInfo {
    uint32_t slot = 0;
    uint64_t sequence = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t format = 0;
    uint32_t size = 0;
    CameraRotationInfo rotation;
};

struct CameraMessage {
    enum class Kind { DEVICE, READY, FRAME, STATUS, ERROR, START, STOP, RELEASE };
    Kind kind = Kind::STOP;
    VideoDeviceDescriptorAdapter device;  // DEVICE
    CameraFrameInfo frame;                // FRAME; RELEASE uses frame.slot
    int32_t code = 0;                     // STATUS, ERROR
    std::string deviceId;                 // STATUS, START
    VideoCaptureParamsAdapter params;     // START
};

// At most this many bytes per message, and this many slots per stream.
constexpr size_t CAMERA_MESSAGE_MAX = 4096;
constexpr uint32_t CAMERA_SLOTS = 4;
// Frames larger than this are refused (a 4K NV21 frame fits).
constexpr uint32_t CAMERA_FRAME_MAX = 3840 * 2160 * 3 / 2;

// False for a message that is malformed, out of range or inconsistent (a
// frame whose size cannot hold its rows); out is then unspecified.
bool ParseCameraMessage(const char* data, size_t size, CameraMessage& out);
std::string FormatCameraMessage(const CameraMessage& message);

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SRC_CAMERA_MESSAGE_H
