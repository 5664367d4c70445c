// Registration, construction, the source hand-over with the bitstream
// set-up, and the track model of the FFmpeg demuxer plug-in.
#include "ffmpeg_demuxer_plugin.h"

#include <algorithm>
#include <set>

#include "demuxer_log.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {
namespace FFmpeg {
namespace {
// Registers the demuxer with the framework and prepares an FFmpeg format context for sample
// reading. Registration hands over a creator function; the object it makes has no tracks to offer
// until InitWithSource gives it a context. That call also walks the video streams: an H.264 stream
// gets a bitstream filter of its own, while HEVC extradata goes to the shared parser. Selecting a
// track adds it to the selected list and to the cache pool under the mutex, and unselecting takes
// it out of both. Reading and seeking then work from this list, the pool and the filters.
constexpr VuviewDFX::VuLogLabel LABEL = DemuxerLogLabel("FFmpegDemuxerPlugin");

// FFmpeg filter names by codec. HEVC has no row because SetBitStreamFormat sends it to
// hevcParser_; another codec without a row is served as stored.
const std::map<AVCodecID, std::string> kBitStreamFilters = {
    {AV_CODEC_ID_H264, "h264_mp4toannexb"},
};

// FFmpeg reports embedded cover art as a video stream, so the media type alone does not tell a
// picture from a film. Motion JPEG video is refused along with the pictures.
const std::set<AVCodecID> kImageCodecIds = {
    AV_CODEC_ID_MJPEG, AV_CODEC_ID_PNG,  AV_CODEC_ID_PAM, AV_CODEC_ID_BMP, AV_CODEC_ID_JPEG2000,
    AV_CODEC_ID_TARGA, AV_CODEC_ID_TIFF, AV_CODEC_ID_GIF, AV_CODEC_ID_PCX, AV_CODEC_ID_XWD,
    AV_CODEC_ID_XBM,   AV_CODEC_ID_WEBP, AV_CODEC_ID_APNG, AV_CODEC_ID_XPM, AV_CODEC_ID_SVG,
};

// Used just for the log text of a stream that IsSupportedTrack refuses; a type without a row gets
// a fallback text.
const std::map<AVMediaType, std::string> kMediaTypeNames = {
    {AVMEDIA_TYPE_VIDEO, "video"},
    {AVMEDIA_TYPE_AUDIO, "audio"},
    {AVMEDIA_TYPE_DATA, "data"},
    {AVMEDIA_TYPE_SUBTITLE, "subtitle"},
};

constexpr uint32_t kPackageVersion = 0x10000;
constexpr uint32_t kDemuxerRank = 100;
constexpr int32_t kSniffScore = 100;
constexpr size_t kCacheQueueCapacity = 100;
// Counts the terminating zero, so AVStrError returns at most 63 characters.
constexpr size_t kErrorTextSize = 64;

std::shared_ptr<DemuxerPlugin> CreateFFmpegDemuxer()
{
    return std::make_shared<FFmpegDemuxerPlugin>();
}

Status RegisterDemuxerPlugins(const std::shared_ptr<Register>& reg)
{
    DemuxerPluginDef definition;
    definition.apiVersion = PLUGIN_API_VERSION;
    definition.pluginType = PluginType::DEMUXER;
    definition.name = "ffmpegDemuxer";
    definition.description = "ffmpeg demuxer";
    definition.rank = kDemuxerRank;
    definition.creator = CreateFFmpegDemuxer;
    definition.sniffer = Sniff;
    return reg->AddPluginDef(definition);
}
}  // namespace

// av_strerror terminates the text and writes a generic message for a code it does not know, so its
// result can be ignored.
std::string AVStrError(int errnum)
{
    char text[kErrorTextSize] = {0};
    av_strerror(errnum, text, sizeof(text));
    return text;
}

// The score is the same for every uri; nothing is opened or read.
int32_t Sniff(const std::string& uri)
{
    (void)uri;
    return kSniffScore;
}

FFmpegDemuxerPlugin::FFmpegDemuxerPlugin() : DemuxerPlugin("Demuxer"), blockQueue_("cache_que", kCacheQueueCapacity)
{
    DEMUXER_LOGI("FFmpegDemuxerPlugin::FFmpegDemuxerPlugin");
    // The FFmpeg log level is global to the process, so this affects other users of the same
    // library too.
    av_log_set_level(AV_LOG_ERROR);
    // glibc has no counterpart of the device C library's allocator-cache
    // options, so they are not set here.
    hevcParser_ = HevcParserManager::Create();
}

FFmpegDemuxerPlugin::~FFmpegDemuxerPlugin()
{
    DEMUXER_LOGI("FFmpegDemuxerPlugin::~FFmpegDemuxerPlugin");
    selectedTrackIds_.clear();
    hevcParser_ = nullptr;
    // A raw pointer, so it is freed by hand; av_packet_free accepts a null one. The caller's
    // format context needs no step here, since its handle has an empty deleter.
    av_packet_free(&sparePacket_);
}

Status FFmpegDemuxerPlugin::GetParameter(Tag tag, Any& value)
{
    (void)tag;
    (void)value;
    return Status::ERROR_UNIMPLEMENTED;
}

Status FFmpegDemuxerPlugin::SetParameter(Tag tag, const Any& value)
{
    (void)tag;
    (void)value;
    return Status::ERROR_UNIMPLEMENTED;
}

std::shared_ptr<Allocator> FFmpegDemuxerPlugin::GetAllocator()
{
    return nullptr;
}

Status FFmpegDemuxerPlugin::SetCallback(Callback* callback)
{
    (void)callback;
    return Status::ERROR_UNIMPLEMENTED;
}

// Calling again with the same context keeps its filters; another context gets new ones. The track
// selection survives either way, which is why reading and seeking check the track number against
// the stream count again. A failed bitstream set-up does not fail the call: that stream is served
// unconverted.
int32_t FFmpegDemuxerPlugin::InitWithSource(uintptr_t source)
{
    DEMUXER_LOGI("FFmpegDemuxerPlugin::InitWithSource");
    if (source == 0) {
        DEMUXER_LOGE("InitWithSource failed, the source is null");
        return kResultInvalidRequest;
    }
    auto* context = reinterpret_cast<AVFormatContext*>(source);
    if (formatContext_.get() != context) {
        // Filters belong to the streams of the context they were made for.
        bitStreamContexts_.clear();
    }
    // The caller owns the context: the handle never closes it.
    formatContext_ = std::shared_ptr<AVFormatContext>(context, [](AVFormatContext*) {});
    (void)SetBitStreamFormat();
    DEMUXER_LOGD("InitWithSource FFmpegDemuxerPlugin successful.");
    return kResultOk;
}

// Needs formatContext_ to be set. Problems with single streams are logged and the result stays
// kResultOk.
int32_t FFmpegDemuxerPlugin::SetBitStreamFormat()
{
    DEMUXER_LOGI("FFmpegDemuxerPlugin::SetBitStreamFormat");
    for (unsigned i = 0; i < formatContext_->nb_streams; ++i) {
        const AVStream* avStream = formatContext_->streams[i];
        if (avStream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
            continue;
        }
        if (avStream->codecpar->codec_id == AV_CODEC_ID_HEVC) {
            if (hevcParser_ != nullptr) {
                hevcParser_->ConvertExtraDataToAnnexb(avStream->codecpar->extradata,
                                                      avStream->codecpar->extradata_size);
            } else {
                DEMUXER_LOGW("init hevcParser_ failed for format HEVC, stream will not be converted");
            }
            continue;
        }
        InitBitStreamContext(*avStream);
        // InitBitStreamContext returns nothing, so the map shows whether it worked. A codec
        // without a filter, such as VP9, ends up here too.
        if (!HasBitStreamContext(avStream->index)) {
            DEMUXER_LOGW("init bitStreamContext failed for format %{public}s, stream will not be converted",
                         avcodec_get_name(avStream->codecpar->codec_id));
        }
    }
    return kResultOk;
}

// Builds the filter in the order FFmpeg requires: allocate, set the input parameters and time
// base, then initialise. It enters the map only after the last step, so the reading code never
// finds a half-made one.
void FFmpegDemuxerPlugin::InitBitStreamContext(const AVStream& avStream)
{
    DEMUXER_LOGI("FFmpegDemuxerPlugin::InitBitStreamContext");
    AVCodecID codecId = avStream.codecpar->codec_id;
    auto row = kBitStreamFilters.find(codecId);
    if (row == kBitStreamFilters.end()) {
        DEMUXER_LOGW("Can not find valid bit stream filter for %{public}s, stream will not be converted",
                     avcodec_get_name(codecId));
        return;
    }
    DEMUXER_LOGI("codec_id is %{public}s, will convert to annexb", avcodec_get_name(codecId));
    const AVBitStreamFilter* filter = av_bsf_get_by_name(row->second.c_str());
    if (filter == nullptr) {
        DEMUXER_LOGE("init bitStreamContext failed when av_bsf_get_by_name, name:%{public}s", row->second.c_str());
        return;
    }
    // Keeps the existing filter when the same source is handed over again.
    if (HasBitStreamContext(avStream.index)) {
        return;
    }
    AVBSFContext* context = nullptr;
    int ret = av_bsf_alloc(filter, &context);
    if (ret < 0 || context == nullptr) {
        DEMUXER_LOGE("init bitStreamContext failed when av_bsf_alloc, err:%{public}s", AVStrError(ret).c_str());
        return;
    }
    // From here on each early return frees the context through this handle.
    BsfContextPtr owned(context, [](AVBSFContext* p) { av_bsf_free(&p); });
    ret = avcodec_parameters_copy(context->par_in, avStream.codecpar);
    if (ret < 0) {
        DEMUXER_LOGE("init bitStreamContext failed when avcodec_parameters_copy, err:%{public}s",
                     AVStrError(ret).c_str());
        return;
    }
    // Must be set before av_bsf_init, which reads it.
    context->time_base_in = avStream.time_base;
    ret = av_bsf_init(context);
    if (ret < 0) {
        DEMUXER_LOGE("init bitStreamContext failed when av_bsf_init, err:%{public}s", AVStrError(ret).c_str());
        return;
    }
    bitStreamContexts_[avStream.index] = std::move(owned);
}

// Accepts audio of any codec, and video unless it is raw or a picture codec; other stream types
// are refused.
bool FFmpegDemuxerPlugin::IsSupportedTrack(const AVStream& avStream)
{
    const AVCodecParameters* parameters = avStream.codecpar;
    switch (parameters->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            return true;
        case AVMEDIA_TYPE_VIDEO:
            if (parameters->codec_id == AV_CODEC_ID_RAWVIDEO) {
                DEMUXER_LOGE("unsupport raw video");
                return false;
            }
            if (kImageCodecIds.count(parameters->codec_id) != 0) {
                DEMUXER_LOGE("unsupport image track");
                return false;
            }
            return true;
        default: {
            auto name = kMediaTypeNames.find(parameters->codec_type);
            DEMUXER_LOGE("unsupport stream type: %{public}s",
                         name == kMediaTypeNames.end() ? "unknow" : name->second.c_str());
            return false;
        }
    }
}

// Tracks 0 and 2 give "0 | 2 | ". Takes no lock because its callers already hold mutex_.
std::string FFmpegDemuxerPlugin::SelectedListText() const
{
    std::string text;
    for (uint32_t index : selectedTrackIds_) {
        text += std::to_string(index) + " | ";
    }
    return text;
}

// The stream is checked before the list changes, so a refused track leaves no trace. The result of
// a new selection is the pool's own code.
int32_t FFmpegDemuxerPlugin::SelectTrackByID(uint32_t trackIndex)
{
    std::lock_guard<std::mutex> lock(mutex_);
    DEMUXER_LOGI("FFmpegDemuxerPlugin::SelectTrackByID: trackIndex=%{public}u", trackIndex);
    if (formatContext_ == nullptr) {
        DEMUXER_LOGE("select track failed, no source: InitWithSource first");
        return kResultInvalidRequest;
    }
    int streamCount = static_cast<int>(formatContext_->nb_streams);
    DEMUXER_LOGI("Total track in file: %{public}d | add track index: %{public}u", streamCount, trackIndex);
    DEMUXER_LOGI("Selected tracks in file: %{public}s.", SelectedListText().c_str());
    if (trackIndex >= formatContext_->nb_streams) {
        DEMUXER_LOGE("trackIndex is invalid! Just have %{public}d tracks in file", streamCount);
        return kResultInvalidTrack;
    }
    if (!IsSupportedTrack(*formatContext_->streams[trackIndex])) {
        return kResultInvalidTrack;
    }
    // A second selection counts as success and must not add the track twice: UnselectTrackByID
    // erases a single entry.
    if (IsInSelectedTrack(trackIndex)) {
        DEMUXER_LOGW("track %{public}u is already in selected list!", trackIndex);
        return kResultOk;
    }
    // Order matters: SeekToTime falls back to the first entry when it finds no video track behind
    // it.
    selectedTrackIds_.push_back(trackIndex);
    return blockQueue_.AddTrackQueue(trackIndex);
}

// Unselecting a track that is not selected succeeds and changes nothing.
int32_t FFmpegDemuxerPlugin::UnselectTrackByID(uint32_t trackIndex)
{
    std::lock_guard<std::mutex> lock(mutex_);
    DEMUXER_LOGI("FFmpegDemuxerPlugin::UnselectTrackByID: trackIndex=%{public}u", trackIndex);
    DEMUXER_LOGI("Selected track in file: %{public}s | remove track: %{public}u", SelectedListText().c_str(),
                 trackIndex);
    auto it = std::find(selectedTrackIds_.begin(), selectedTrackIds_.end(), trackIndex);
    if (it == selectedTrackIds_.end()) {
        DEMUXER_LOGW("Unselect track failed, track %{public}u is not in selected list!", trackIndex);
        return kResultOk;
    }
    selectedTrackIds_.erase(it);
    return blockQueue_.RemoveTrackQueue(trackIndex);
}

std::vector<uint32_t> FFmpegDemuxerPlugin::GetSelectedTrackIds()
{
    DEMUXER_LOGD("FFmpegDemuxerPlugin::GetSelectedTrackIds");
    return selectedTrackIds_;
}

// Must not lock mutex_: SelectTrackByID and ReadSample call it while holding that non-recursive
// mutex, so locking here would deadlock.
bool FFmpegDemuxerPlugin::IsInSelectedTrack(uint32_t trackIndex)
{
    return std::find(selectedTrackIds_.begin(), selectedTrackIds_.end(), trackIndex) != selectedTrackIds_.end();
}

// FFmpeg leaves nb_frames at 0 when the container does not give the count, so 0 does not mean an
// empty track.
int64_t FFmpegDemuxerPlugin::GetTotalStreamFrames(int32_t streamIndex)
{
    DEMUXER_LOGD("FFmpegDemuxerPlugin::GetTotalStreamFrames is called");
    return formatContext_->streams[streamIndex]->nb_frames;
}

}  // namespace FFmpeg
}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO

using MIVO::MediaAVCodec::Plugin::LicenseType;
using MIVO::MediaAVCodec::Plugin::PackageDef;
using MIVO::MediaAVCodec::Plugin::Register;
using MIVO::MediaAVCodec::Plugin::Status;

extern "C" {
// Exported under its plain C name. The status returned is that of the plug-in definition; the one
// of the package definition is ignored.
__attribute__((visibility("default"))) Status register_FFmpegDemuxer(const std::shared_ptr<Register>& reg)
{
    if (reg == nullptr) {
        return Status::ERROR_INVALID_PARAMETER;
    }
    PackageDef package;
    package.pkgVersion = MIVO::MediaAVCodec::Plugin::FFmpeg::kPackageVersion;
    package.name = "FFmpegDemuxer";
    package.licenseType = LicenseType::GPL;
    (void)reg->AddPackageDef(package);
    return MIVO::MediaAVCodec::Plugin::FFmpeg::RegisterDemuxerPlugins(reg);
}

__attribute__((visibility("default"))) void unregister_FFmpegDemuxer() {}
}
