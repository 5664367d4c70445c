/*
 * Converts the audio structures to and from a MessageParcel, in pairs of write and read functions.
 * The code writes no field names or tags, so both functions of a pair must handle the same fields
 * with the same widths in the same order. Lists and byte buffers start with a 32-bit count, which
 * the reader checks against a limit and against the bytes left before it allocates. Larger
 * structures are built from the smaller pairs. Every chain stops at its first failure and returns
 * false, which can leave a parcel half written or an output half filled, so neither should be used
 * after that.
 */
#include "v1_0/audio_parcel.h"

namespace MIVO {
namespace ZOQA {
namespace DistributedAudio {
namespace Audio {
namespace V1_0 {
namespace {

// A count that the remaining bytes could hold at minBytes an element.
bool ReadCount(MessageParcel& parcel, uint32_t max, size_t minBytes, uint32_t& count)
{
    // A count above max is refused even if the parcel is long enough to hold it.
    if (!parcel.ReadUint32(count) || count > max) {
        return false;
    }
    // Stops a corrupt count from causing a large allocation: 1000 elements of at least 40 bytes
    // need 40000 readable bytes. The product is taken in 64 bits so that it cannot wrap where
    // size_t has 32.
    return static_cast<uint64_t>(count) * minBytes <= parcel.GetReadableBytes();
}

// Writes the count, then each element through write, which may be a function such as WriteNode or
// a lambda. A list over the limit fails before anything is written; a failing element leaves the
// count and the earlier elements in the parcel.
template <typename T, typename Writer>
bool WriteList(MessageParcel& parcel, const std::vector<T>& list, Writer write)
{
    // The limit is tested on the full size_t, before the cast to 32 bits could cut it.
    if (list.size() > DAUDIO_PARCEL_LIST_MAX || !parcel.WriteUint32(static_cast<uint32_t>(list.size()))) {
        return false;
    }
    for (const T& item : list) {
        if (!write(parcel, item)) {
            return false;
        }
    }
    return true;
}

// Counterpart of WriteList. minBytes is the least space one element takes in the parcel; set too
// high, it would refuse valid short lists, and set too low, it only weakens the check on the
// count.
template <typename T, typename Reader>
bool ReadList(MessageParcel& parcel, std::vector<T>& list, size_t minBytes, Reader read)
{
    list.clear();
    uint32_t count = 0;
    if (!ReadCount(parcel, DAUDIO_PARCEL_LIST_MAX, minBytes, count)) {
        return false;
    }
    // The elements are created first and then filled in place, so T must be default constructible.
    list.resize(count);
    for (T& item : list) {
        if (!read(parcel, item)) {
            // A failed element drops the whole list, so the caller gets no mix of read and default
            // elements.
            list.clear();
            return false;
        }
    }
    return true;
}

bool WriteU32List(MessageParcel& parcel, const std::vector<uint32_t>& list)
{
    return WriteList(parcel, list, [](MessageParcel& p, uint32_t v) { return p.WriteUint32(v); });
}

bool ReadU32List(MessageParcel& parcel, std::vector<uint32_t>& list)
{
    return ReadList(parcel, list, 4, [](MessageParcel& p, uint32_t& v) { return p.ReadUint32(v); });
}

// Flattens a node into eight 32-bit values and one string. The device, mix and session parts all
// go out whatever node.type says, so the reader needs no branch on it.
bool WriteNode(MessageParcel& parcel, const AudioRouteNode& node)
{
    return parcel.WriteInt32(node.portId) && parcel.WriteInt32(node.role) && parcel.WriteInt32(node.type) &&
           parcel.WriteInt32(node.device.moduleId) && parcel.WriteInt32(node.device.type) &&
           parcel.WriteString(node.device.desc) && parcel.WriteInt32(node.mix.moduleId) &&
           parcel.WriteInt32(node.mix.streamId) && parcel.WriteInt32(node.session.sessionType);
}

// Reads in the order of WriteNode; a field added to one must be added at the same place in the
// other.
bool ReadNode(MessageParcel& parcel, AudioRouteNode& node)
{
    return parcel.ReadInt32(node.portId) && parcel.ReadInt32(node.role) && parcel.ReadInt32(node.type) &&
           parcel.ReadInt32(node.device.moduleId) && parcel.ReadInt32(node.device.type) &&
           parcel.ReadString(node.device.desc) && parcel.ReadInt32(node.mix.moduleId) &&
           parcel.ReadInt32(node.mix.streamId) && parcel.ReadInt32(node.session.sessionType);
}
}  // namespace

bool WriteAudioPort(MessageParcel& parcel, const AudioPort& value)
{
    return parcel.WriteInt32(value.dir) && parcel.WriteUint32(value.portId) && parcel.WriteString(value.portName);
}

bool ReadAudioPort(MessageParcel& parcel, AudioPort& value)
{
    return parcel.ReadInt32(value.dir) && parcel.ReadUint32(value.portId) && parcel.ReadString(value.portName);
}

// A nested list: each adapter carries its name and then its own counted list of ports, and the
// list limit applies to each level separately.
bool WriteAdapterDescriptors(MessageParcel& parcel, const std::vector<AudioAdapterDescriptor>& value)
{
    return WriteList(parcel, value, [](MessageParcel& p, const AudioAdapterDescriptor& desc) {
        return p.WriteString(desc.adapterName) && WriteList(p, desc.ports, WriteAudioPort);
    });
}

bool ReadAdapterDescriptors(MessageParcel& parcel, std::vector<AudioAdapterDescriptor>& value)
{
    // The least sizes are 8 for an adapter (4 for the name, 4 for the port count) and 12 for a
    // port (two 32-bit values and 4 for the name).
    return ReadList(parcel, value, 8, [](MessageParcel& p, AudioAdapterDescriptor& desc) {
        return p.ReadString(desc.adapterName) && ReadList(p, desc.ports, 12, ReadAudioPort);
    });
}

bool WriteDeviceDescriptor(MessageParcel& parcel, const AudioDeviceDescriptor& value)
{
    return parcel.WriteUint32(value.portId) && parcel.WriteUint32(value.pins) && parcel.WriteString(value.desc);
}

bool ReadDeviceDescriptor(MessageParcel& parcel, AudioDeviceDescriptor& value)
{
    return parcel.ReadUint32(value.portId) && parcel.ReadUint32(value.pins) && parcel.ReadString(value.desc);
}

// All thirteen fields go out unchecked; whether a rate or format makes sense is left to the
// receiver.
bool WriteSampleAttributes(MessageParcel& parcel, const AudioSampleAttributes& value)
{
    return parcel.WriteInt32(value.type) && parcel.WriteBool(value.interleaved) && parcel.WriteUint32(value.format) &&
           parcel.WriteUint32(value.sampleRate) && parcel.WriteUint32(value.channelCount) &&
           parcel.WriteUint32(value.period) && parcel.WriteUint32(value.frameSize) &&
           parcel.WriteBool(value.isBigEndian) && parcel.WriteBool(value.isSignedData) &&
           parcel.WriteUint32(value.startThreshold) && parcel.WriteUint32(value.stopThreshold) &&
           parcel.WriteUint32(value.silenceThreshold) && parcel.WriteInt32(value.streamId);
}

bool ReadSampleAttributes(MessageParcel& parcel, AudioSampleAttributes& value)
{
    return parcel.ReadInt32(value.type) && parcel.ReadBool(value.interleaved) && parcel.ReadUint32(value.format) &&
           parcel.ReadUint32(value.sampleRate) && parcel.ReadUint32(value.channelCount) &&
           parcel.ReadUint32(value.period) && parcel.ReadUint32(value.frameSize) &&
           parcel.ReadBool(value.isBigEndian) && parcel.ReadBool(value.isSignedData) &&
           parcel.ReadUint32(value.startThreshold) && parcel.ReadUint32(value.stopThreshold) &&
           parcel.ReadUint32(value.silenceThreshold) && parcel.ReadInt32(value.streamId);
}

bool WriteSceneDescriptor(MessageParcel& parcel, const AudioSceneDescriptor& value)
{
    return parcel.WriteUint32(value.scene) && WriteDeviceDescriptor(parcel, value.desc);
}

bool ReadSceneDescriptor(MessageParcel& parcel, AudioSceneDescriptor& value)
{
    return parcel.ReadUint32(value.scene) && ReadDeviceDescriptor(parcel, value.desc);
}

bool WriteRoute(MessageParcel& parcel, const AudioRoute& value)
{
    // Both lists are present in every route; an empty one is sent as a count of 0, so the sinks
    // can be found after the sources.
    return WriteList(parcel, value.sources, WriteNode) && WriteList(parcel, value.sinks, WriteNode);
}

bool ReadRoute(MessageParcel& parcel, AudioRoute& value)
{
    // The 40 bytes a node are its eight 32-bit values, 32 bytes, and 8 for the string. If the
    // sinks fail, the sources stay filled.
    return ReadList(parcel, value.sources, 40, ReadNode) && ReadList(parcel, value.sinks, 40, ReadNode);
}

// formatNum is a field of its own beside the count that WriteU32List puts before formats; the two
// are not compared here.
bool WritePortCapability(MessageParcel& parcel, const AudioPortCapability& value)
{
    return parcel.WriteUint32(value.deviceType) && parcel.WriteUint32(value.deviceId) &&
           parcel.WriteBool(value.hardwareMode) && parcel.WriteUint32(value.formatNum) &&
           WriteU32List(parcel, value.formats) && parcel.WriteUint32(value.sampleRateMasks) &&
           parcel.WriteUint32(value.channelMasks) && parcel.WriteUint32(value.channelCount) &&
           WriteList(parcel, value.subPorts,
                     [](MessageParcel& p, const AudioSubPortCapability& sub) {
                         return p.WriteUint32(sub.portId) && p.WriteString(sub.desc) && p.WriteUint32(sub.mask);
                     }) &&
           WriteU32List(parcel, value.supportSampleFormats);
}

bool ReadPortCapability(MessageParcel& parcel, AudioPortCapability& value)
{
    // A sub-port needs at least 12 bytes: its id, its mask and 4 for the description.
    return parcel.ReadUint32(value.deviceType) && parcel.ReadUint32(value.deviceId) &&
           parcel.ReadBool(value.hardwareMode) && parcel.ReadUint32(value.formatNum) &&
           ReadU32List(parcel, value.formats) && parcel.ReadUint32(value.sampleRateMasks) &&
           parcel.ReadUint32(value.channelMasks) && parcel.ReadUint32(value.channelCount) &&
           ReadList(parcel, value.subPorts, 12,
                    [](MessageParcel& p, AudioSubPortCapability& sub) {
                        return p.ReadUint32(sub.portId) && p.ReadString(sub.desc) && p.ReadUint32(sub.mask);
                    }) &&
           ReadU32List(parcel, value.supportSampleFormats);
}

bool WriteTimeStamp(MessageParcel& parcel, const AudioTimeStamp& value)
{
    // Seconds and nanoseconds go as two signed 64-bit values, without normalising them.
    return parcel.WriteInt64(value.tvSec) && parcel.WriteInt64(value.tvNSec);
}

bool ReadTimeStamp(MessageParcel& parcel, AudioTimeStamp& value)
{
    return parcel.ReadInt64(value.tvSec) && parcel.ReadInt64(value.tvNSec);
}

bool WriteMmapDescriptor(MessageParcel& parcel, const AudioMmapBufferDescriptor& value)
{
    return WriteBytes(parcel, value.memoryAddress) && parcel.WriteInt32(value.memoryFd) &&
           parcel.WriteInt32(value.totalBufferFrames) && parcel.WriteInt32(value.transferFrameSize) &&
           parcel.WriteInt32(value.isShareable) && parcel.WriteUint32(value.offset) &&
           parcel.WriteString(value.filePath);
}

bool ReadMmapDescriptor(MessageParcel& parcel, AudioMmapBufferDescriptor& value)
{
    return ReadBytes(parcel, value.memoryAddress) && parcel.ReadInt32(value.memoryFd) &&
           parcel.ReadInt32(value.totalBufferFrames) && parcel.ReadInt32(value.transferFrameSize) &&
           parcel.ReadInt32(value.isShareable) && parcel.ReadUint32(value.offset) && parcel.ReadString(value.filePath);
}

// Sends a 32-bit length and then the raw bytes, used for audio frames and for the address in the
// mmap descriptor. A buffer over the limit is refused before anything is written.
bool WriteBytes(MessageParcel& parcel, const std::vector<int8_t>& value)
{
    if (value.size() > DAUDIO_PARCEL_BYTES_MAX || !parcel.WriteUint32(static_cast<uint32_t>(value.size()))) {
        return false;
    }
    // An empty vector is complete with its length of 0; its data() may be null, so the buffer call
    // is skipped.
    return value.empty() || parcel.WriteUnpadBuffer(value.data(), value.size());
}

bool ReadBytes(MessageParcel& parcel, std::vector<int8_t>& value)
{
    // Cleared first, so a refused length or a missing buffer leaves the output empty and not with
    // its former bytes.
    value.clear();
    uint32_t size = 0;
    if (!ReadCount(parcel, DAUDIO_PARCEL_BYTES_MAX, 1, size)) {
        return false;
    }
    // Matches WriteBytes, which puts no buffer behind a length of 0.
    if (size == 0) {
        return true;
    }
    const uint8_t* bytes = parcel.ReadUnpadBuffer(size);
    if (bytes == nullptr) {
        return false;
    }
    // Copies the bytes out, so the result does not depend on the parcel's memory after the call.
    value.assign(reinterpret_cast<const int8_t*>(bytes), reinterpret_cast<const int8_t*>(bytes) + size);
    return true;
}

}  // namespace V1_0
}  // namespace Audio
}  // namespace DistributedAudio
}  // namespace ZOQA
}  // namespace MIVO
