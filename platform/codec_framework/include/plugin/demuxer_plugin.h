// The demuxer kind of codec-framework plug-in. The host opens the container
// with FFmpeg and hands the plug-in the format context; the plug-in then
// serves compressed samples of the tracks the host selects.
#ifndef MIVO_PLATFORM_CODEC_FRAMEWORK_DEMUXER_PLUGIN_H
#define MIVO_PLATFORM_CODEC_FRAMEWORK_DEMUXER_PLUGIN_H

#include <cstdint>
#include <memory>

#include "buffer/avbuffer.h"
#include "plugin/plugin_base.h"

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {

// How a seek picks its key frame.
enum class AVSeekMode : uint8_t {
    SEEK_MODE_NEXT_SYNC = 0,      // the first key frame at or after the time
    SEEK_MODE_PREVIOUS_SYNC = 1,  // the last key frame at or before it
    SEEK_MODE_CLOSEST_SYNC = 2,   // whichever of the two is nearer
};

class DemuxerPlugin : public PluginBase {
public:
    explicit DemuxerPlugin(std::string name) : PluginBase(std::move(name)) {}
    ~DemuxerPlugin() override = default;

    // source is the address of an opened AVFormatContext whose streams are
    // known; the caller keeps it open for the plug-in's life.
    virtual int32_t InitWithSource(uintptr_t source) = 0;
    virtual int32_t SelectTrackByID(uint32_t trackIndex) = 0;
    virtual int32_t UnselectTrackByID(uint32_t trackIndex) = 0;
    // Fills sample with the next sample of the track: data, presentation
    // time (microseconds), flags and metadata.
    virtual int32_t ReadSample(uint32_t trackIndex, std::shared_ptr<Media::AVBuffer> sample) = 0;
    virtual int32_t SeekToTime(int64_t milliseconds, AVSeekMode mode) = 0;
};

}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO

#endif  // MIVO_PLATFORM_CODEC_FRAMEWORK_DEMUXER_PLUGIN_H
