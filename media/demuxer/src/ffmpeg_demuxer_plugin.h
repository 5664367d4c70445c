// The FFmpeg demuxer plug-in of the codec framework. The framework hands it
// an opened FFmpeg format context; the plug-in serves compressed samples of
// the selected tracks in file order (other selected tracks' packets are
// cached on the way), H.264 and HEVC video as Annex B byte streams.
#ifndef MIVO_MEDIA_DEMUXER_FFMPEG_DEMUXER_PLUGIN_H
#define MIVO_MEDIA_DEMUXER_FFMPEG_DEMUXER_PLUGIN_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "block_queue_pool.h"
#include "buffer/avbuffer.h"
#include "hevc_parser_manager.h"
#include "plugin/demuxer_plugin.h"
#include "plugin/plugin_definition.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {
namespace FFmpeg {

// Result codes.
constexpr int32_t kResultOk = 0;
constexpr int32_t kResultPartialSample = 63569932;    // sample buffer too small: the rest follows
constexpr int32_t kResultInvalidTrack = 63569942;     // track out of range or not supported
constexpr int32_t kResultInvalidRequest = 63569958;   // nothing to read or seek, bad argument
constexpr int32_t kResultWriteFailed = 63570432;      // writing into the sample failed
constexpr int32_t kResultReadFailed = 63570460;       // reading failed
constexpr int32_t kResultSeekFailed = 63570466;       // FFmpeg refused the seek

// Sample flags written by the plug-in.
constexpr uint32_t kSampleFlagEos = 1;
constexpr uint32_t kSampleFlagSync = 10;
constexpr uint32_t kSampleFlagPartial = 4;

// Size of the framework's common-encryption record under "drm_cenc_info".
constexpr size_t kDrmCencInfoSize = 576;

class FFmpegDemuxerPlugin : public DemuxerPlugin {
public:
    FFmpegDemuxerPlugin();
    ~FFmpegDemuxerPlugin() override;

    Status Init() override { return Status::OK; }
    Status Deinit() override { return Status::OK; }
    Status Prepare() override { return Status::OK; }
    Status Reset() override { return Status::OK; }
    Status Start() override { return Status::OK; }
    Status Stop() override { return Status::OK; }
    Status GetParameter(Tag tag, Any& value) override;
    Status SetParameter(Tag tag, const Any& value) override;
    std::shared_ptr<Allocator> GetAllocator() override;
    Status SetCallback(Callback* callback) override;

    // source: address of the caller's AVFormatContext, which it keeps open
    // and closes itself; 0 is refused.
    int32_t InitWithSource(uintptr_t source) override;
    int32_t SelectTrackByID(uint32_t trackIndex) override;
    int32_t UnselectTrackByID(uint32_t trackIndex) override;
    int32_t ReadSample(uint32_t trackIndex, std::shared_ptr<Media::AVBuffer> sample) override;
    // milliseconds from the start; every cache is dropped after a seek.
    int32_t SeekToTime(int64_t milliseconds, AVSeekMode mode) override;

    // No lock: not while a locked operation runs.
    std::vector<uint32_t> GetSelectedTrackIds();
    bool IsInSelectedTrack(uint32_t trackIndex);
    // REQUIRES: streamIndex below the context's stream count.
    int64_t GetTotalStreamFrames(int32_t streamIndex);
    bool IsSupportedTrack(const AVStream& avStream);
    int32_t SetBitStreamFormat();
    void InitBitStreamContext(const AVStream& avStream);
    // Drops every cached packet of the selected tracks. No lock.
    void ResetStatus();

    // What tests look at.
    bool HasBitStreamContext(int streamIndex) const { return bitStreamContexts_.count(streamIndex) != 0; }
    size_t BitStreamContextCount() const { return bitStreamContexts_.size(); }
    bool HasHevcParser() const { return hevcParser_ != nullptr; }
    BlockQueuePool& CachePool() { return blockQueue_; }

private:
    friend class FFmpegDemuxerPluginPeer;  // tests reach the sample helpers
    using BsfContextPtr = std::shared_ptr<AVBSFContext>;

    int32_t GetNextPacket(uint32_t trackIndex, std::shared_ptr<SamplePacket>* samplePacket);
    int32_t ConvertAVPacketToSample(AVStream* avStream, const std::shared_ptr<Media::AVBuffer>& sample,
                                    const std::shared_ptr<SamplePacket>& samplePacket);
    int32_t SetDrmCencInfo(const std::shared_ptr<Media::AVBuffer>& sample,
                           const std::shared_ptr<SamplePacket>& samplePacket);
    // False when the filter gave no output; the packet is then empty.
    bool ConvertAvcToAnnexb(AVBSFContext* context, AVPacket& pkt);
    uint32_t ConvertFlagsFromFFmpeg(const AVPacket& pkt, const AVStream& avStream);
    std::string SelectedListText() const;
    // A packet struct whose sample is delivered, kept for the next read.
    void ReleasePacket(AVPacket*& pkt);
    // A sample packet for the next read: the one kept from the last
    // delivered sample when nothing else holds it, else a new one.
    std::shared_ptr<SamplePacket> TakeSamplePacket();

    std::vector<uint32_t> selectedTrackIds_;
    std::shared_ptr<AVFormatContext> formatContext_;
    // One filter per stream whose codec has one: a filter context keeps the
    // parameters of the stream it was made for.
    std::map<int, BsfContextPtr> bitStreamContexts_;
    BlockQueuePool blockQueue_;
    std::mutex mutex_;
    std::shared_ptr<HevcParserManager> hevcParser_;
    // One emptied packet struct kept for the next read: packets come and go
    // at the sample rate.
    AVPacket* sparePacket_ = nullptr;
    std::shared_ptr<SamplePacket> spareSamplePacket_;
};

// The FFmpeg error text of errnum.
std::string AVStrError(int errnum);
// target is in the stream's time base; a video stream's start time is added
// to it. False when the target lies past the stream's end.
bool CheckStartTime(const AVFormatContext* formatContext, const AVStream* avStream, int64_t& targetTimestamp);
// Nanoseconds to the time base; AV_NOPTS_VALUE for a time base of 0.
int64_t ConvertTimeToFFmpeg(int64_t timestampNs, AVRational timeBase);
// A timestamp in the time base to nanoseconds; -1 for AV_NOPTS_VALUE.
int64_t ConvertTimeFromFFmpeg(int64_t timestamp, AVRational timeBase);
// FFmpeg seek flags for a seek mode: 0 to 8, 1 to 1, 2 to 9; -1 otherwise.
int SeekModeToFFmpegFlags(AVSeekMode mode);
// The flags a seek of the stream to target uses (the key-frame choice of
// the closest mode included); REQUIRES: a mode SeekModeToFFmpegFlags knows.
int ChooseSeekFlags(AVStream* avStream, int64_t target, AVSeekMode mode);

int32_t Sniff(const std::string& uri);

}  // namespace FFmpeg
}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO

extern "C" {
MIVO::MediaAVCodec::Plugin::Status register_FFmpegDemuxer(
    const std::shared_ptr<MIVO::MediaAVCodec::Plugin::Register>& reg);
void unregister_FFmpegDemuxer();
}

#endif  // MIVO_MEDIA_DEMUXER_FFMPEG_DEMUXER_PLUGIN_H
