// The plug-in's private sample helpers, for its tests and fuzz targets.
#ifndef MIVO_MEDIA_DEMUXER_TEST_FFMPEG_DEMUXER_PLUGIN_PEER_H
#define MIVO_MEDIA_DEMUXER_TEST_FFMPEG_DEMUXER_PLUGIN_PEER_H

#include <memory>

#include "ffmpeg_demuxer_plugin.h"

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {
namespace FFmpeg {

class FFmpegDemuxerPluginPeer {
public:
    static int32_t SetDrmCencInfo(FFmpegDemuxerPlugin& plugin, std::shared_ptr<Media::AVBuffer> sample,
                                  std::shared_ptr<SamplePacket> packet)
    {
        return plugin.SetDrmCencInfo(sample, packet);
    }
};

}  // namespace FFmpeg
}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO

#endif  // MIVO_MEDIA_DEMUXER_TEST_FFMPEG_DEMUXER_PLUGIN_PEER_H
