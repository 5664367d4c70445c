// Conversions between the C records of the audio hardware ABI and the
// records of the distributed-audio hardware interface.
#ifndef MIVO_DISTRIBUTED_AUDIO_AUDIO_CONVERSIONS_H
#define MIVO_DISTRIBUTED_AUDIO_AUDIO_CONVERSIONS_H

#include "audio_hal_abi.h"
#include "v1_0/audio_types.h"

namespace MIVO {
namespace DistributedHardware {
namespace HAL = ::MIVO::ZOQA::DistributedAudio::Audio::V1_0;

// Longest text of a type-1 route node sent to the remote side.
constexpr size_t ROUTE_NODE_DESC_MAX = 32;
// Largest formatNum a port capability may carry.
constexpr uint32_t PORT_CAPABILITY_FORMATS_MAX = 100;

// C to the interface. A null text becomes an empty string.
void ConvertDeviceDescriptor(const ::AudioDeviceDescriptor& in, HAL::AudioDeviceDescriptor& out);
// REQUIRES: in.portName is not null.
void ConvertPort(const ::AudioPort& in, HAL::AudioPort& out);
void ConvertSampleAttributes(const ::AudioSampleAttributes& in, HAL::AudioSampleAttributes& out);
void ConvertSceneDescriptor(const ::AudioSceneDescriptor& in, HAL::AudioSceneDescriptor& out);
void ConvertAudioRouteNodeToHAL(const ::AudioRouteNode& in, HAL::AudioRouteNode& out);
// Both node lists in order; a list with a null array converts as empty.
void ConvertAudioRoute(const ::AudioRoute& in, HAL::AudioRoute& out);

// The interface to C.
void ConvertTimeStamp(const HAL::AudioTimeStamp& in, ::AudioTimeStamp& out);
// Writes only the four 32-bit values; the caller's other members stay.
void ConvertMmapBufferDescriptor(const HAL::AudioMmapBufferDescriptor& in, ::AudioMmapBufferDescriptor& out);
// Fills the zeroed out from in, allocating formats with the C allocator
// (the caller frees it). -44001 for a formatNum of 0 or above 100, -44000
// when the array cannot be allocated, else 0.
int32_t InitAudioPortCapability(::AudioPortCapability& out, const HAL::AudioPortCapability& in);

}  // namespace DistributedHardware
}  // namespace MIVO

#endif
