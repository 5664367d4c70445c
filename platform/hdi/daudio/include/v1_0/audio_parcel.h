// Parcel forms of the distributed-audio records (FORMAT.md). Readers
// return false on a cut or malformed parcel and never read past it.
#ifndef MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_AUDIO_PARCEL_H
#define MIVO_PLATFORM_ZOQA_DAUDIO_V1_0_AUDIO_PARCEL_H

#include "message_parcel.h"
#include "v1_0/audio_types.h"

namespace MIVO {
namespace ZOQA {
namespace DistributedAudio {
namespace Audio {
namespace V1_0 {

// Largest list a reader accepts (adapters, ports, nodes, formats).
constexpr uint32_t DAUDIO_PARCEL_LIST_MAX = 4096;
// Largest byte vector a reader accepts (a frame).
constexpr uint32_t DAUDIO_PARCEL_BYTES_MAX = 16 * 1024 * 1024;

bool WriteAudioPort(MessageParcel& parcel, const AudioPort& value);
bool ReadAudioPort(MessageParcel& parcel, AudioPort& value);
bool WriteAdapterDescriptors(MessageParcel& parcel, const std::vector<AudioAdapterDescriptor>& value);
bool ReadAdapterDescriptors(MessageParcel& parcel, std::vector<AudioAdapterDescriptor>& value);
bool WriteDeviceDescriptor(MessageParcel& parcel, const AudioDeviceDescriptor& value);
bool ReadDeviceDescriptor(MessageParcel& parcel, AudioDeviceDescriptor& value);
bool WriteSampleAttributes(MessageParcel& parcel, const AudioSampleAttributes& value);
bool ReadSampleAttributes(MessageParcel& parcel, AudioSampleAttributes& value);
bool WriteSceneDescriptor(MessageParcel& parcel, const AudioSceneDescriptor& value);
bool ReadSceneDescriptor(MessageParcel& parcel, AudioSceneDescriptor& value);
bool WriteRoute(MessageParcel& parcel, const AudioRoute& value);
bool ReadRoute(MessageParcel& parcel, AudioRoute& value);
bool WritePortCapability(MessageParcel& parcel, const AudioPortCapability& value);
bool ReadPortCapability(MessageParcel& parcel, AudioPortCapability& value);
bool WriteTimeStamp(MessageParcel& parcel, const AudioTimeStamp& value);
bool ReadTimeStamp(MessageParcel& parcel, AudioTimeStamp& value);
bool WriteMmapDescriptor(MessageParcel& parcel, const AudioMmapBufferDescriptor& value);
bool ReadMmapDescriptor(MessageParcel& parcel, AudioMmapBufferDescriptor& value);
bool WriteBytes(MessageParcel& parcel, const std::vector<int8_t>& value);
bool ReadBytes(MessageParcel& parcel, std::vector<int8_t>& value);

}  // namespace V1_0
}  // namespace Audio
}  // namespace DistributedAudio
}  // namespace ZOQA
}  // namespace MIVO

#endif
