// Sample reading and seeking of the FFmpeg demuxer plug-in.
#include <algorithm>
#include <cstring>

#include "demuxer_log.h"
#include "ffmpeg_demuxer_plugin.h"

extern "C" {
#include <libavutil/encryption_info.h>
#include <libavutil/parseutils.h>
}

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {
namespace FFmpeg {
namespace {
// Reads samples of selected tracks and seeks in the source, both under the plug-in's mutex.
// ReadSample serves a track's cached packet first and otherwise reads the file until a packet of
// that track turns up, caching those of other selected tracks on the way. Each packet is converted
// to Annex B at most once, then copied into the caller's buffer; if it does not fit, it goes to
// the cache with an offset and later calls deliver the rest. Emptied packet structs are kept for
// reuse. A successful seek empties the caches, so no packet from the old position is served
// afterwards.
constexpr VuviewDFX::VuLogLabel LABEL = DemuxerLogLabel("FFmpegDemuxerPlugin");
constexpr AVRational kNanoseconds = {1, 1000000000};
constexpr int64_t kNanosecondsPerMicrosecond = 1000;
constexpr int64_t kNanosecondsPerMillisecond = 1000000;

// The keys are also the list of accepted modes. ChooseSeekFlags never returns the combined value
// of the closest mode; it picks one direction itself.
const std::map<AVSeekMode, int> kSeekModeFlags = {
    {AVSeekMode::SEEK_MODE_NEXT_SYNC, AVSEEK_FLAG_FRAME},
    {AVSeekMode::SEEK_MODE_PREVIOUS_SYNC, AVSEEK_FLAG_BACKWARD},
    {AVSeekMode::SEEK_MODE_CLOSEST_SYNC, AVSEEK_FLAG_FRAME | AVSEEK_FLAG_BACKWARD},
};

// Makes the packet own its payload, a copy of size bytes at data.
bool AdoptPayload(AVPacket& pkt, const uint8_t* data, int size)
{
    // FFmpeg expects zeroed padding behind a payload, because its readers may run past the end. On
    // failure the packet is left as it was.
    AVBufferRef* buffer = av_buffer_alloc(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (buffer == nullptr) {
        return false;
    }
    std::memcpy(buffer->data, data, size);
    std::memset(buffer->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    // Released only after the copy, so data may point into the old buffer.
    av_buffer_unref(&pkt.buf);
    pkt.buf = buffer;
    pkt.data = buffer->data;
    pkt.size = size;
    return true;
}
}  // namespace

// With a time base of 1/90000, 2000000000 ns become 180000.
int64_t ConvertTimeToFFmpeg(int64_t timestampNs, AVRational timeBase)
{
    if (timeBase.num == 0) {
        return AV_NOPTS_VALUE;
    }
    return av_rescale_q(timestampNs, kNanoseconds, timeBase);
}

int64_t ConvertTimeFromFFmpeg(int64_t timestamp, AVRational timeBase)
{
    if (timestamp == AV_NOPTS_VALUE) {
        return -1;
    }
    return av_rescale_q(timestamp, timeBase, kNanoseconds);
}

int SeekModeToFFmpegFlags(AVSeekMode mode)
{
    auto row = kSeekModeFlags.find(mode);
    return row == kSeekModeFlags.end() ? -1 : row->second;
}

// Compares the target with the stream's length before the start time is added, since both count
// from the start of playback. With a start of 9000, a video target of 180000 is checked as 180000
// and leaves as 189000. On failure the target is unchanged.
bool CheckStartTime(const AVFormatContext* formatContext, const AVStream* avStream, int64_t& targetTimestamp)
{
    bool startKnown = avStream->start_time != AV_NOPTS_VALUE;
    int64_t start = startKnown ? avStream->start_time : 0;
    int64_t shifted = 0;
    if ((startKnown && targetTimestamp > 0 && start > INT64_MAX - targetTimestamp) ||
        __builtin_add_overflow(targetTimestamp, start, &shifted)) {
        DEMUXER_LOGE("seek value overflow with start time: %{public}ld timeStamp: %{public}ld",
                     static_cast<long>(start), static_cast<long>(targetTimestamp));
        return false;
    }
    // The limit is compared in the stream's time base; the metadata and the
    // context give theirs in microseconds.
    int64_t limit = avStream->duration;
    // Some containers, Matroska for one, give a track's length only as a text tag. "00:01:30"
    // parses to 90000000 microseconds, or 90000 in a time base of 1/1000.
    if (limit == AV_NOPTS_VALUE) {
        limit = 0;
        const AVDictionaryEntry* entry = av_dict_get(avStream->metadata, "DURATION", nullptr, 0);
        int64_t microseconds = 0;
        if (entry != nullptr && av_parse_time(&microseconds, entry->value, 1) == 0) {
            limit = av_rescale_q(std::max<int64_t>(microseconds, 0), AV_TIME_BASE_Q, avStream->time_base);
        }
    }
    // The length of the whole file stands in when the stream gives none.
    if (limit <= 0 && formatContext->duration != AV_NOPTS_VALUE) {
        limit = av_rescale_q(formatContext->duration, AV_TIME_BASE_Q, avStream->time_base);
    }
    if (limit >= 0 && targetTimestamp > limit) {
        DEMUXER_LOGE("seek to timestamp = %{public}ld failed, max = %{public}ld", static_cast<long>(targetTimestamp),
                     static_cast<long>(limit));
        return false;
    }
    // Audio keeps the unshifted target, matching ConvertAVPacketToSample, which subtracts the
    // start time from video timestamps only.
    if (avStream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        targetTimestamp = shifted;
    }
    return true;
}

// Streams other than video seek backward whatever the mode. For the closest mode the stream's
// index decides: with a target of 100 and key frames at 40 and 130, the distances are 60 and 30,
// so the seek goes forward.
int ChooseSeekFlags(AVStream* avStream, int64_t target, AVSeekMode mode)
{
    if (avStream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        return AVSEEK_FLAG_BACKWARD;
    }
    if (mode != AVSeekMode::SEEK_MODE_CLOSEST_SYNC) {
        return SeekModeToFFmpegFlags(mode);
    }
    // Without the backward flag the search yields the first key frame at or after the target, with
    // it the last one at or before. Either is negative when there is none.
    int next = av_index_search_timestamp(avStream, target, AVSEEK_FLAG_FRAME);
    int prev = av_index_search_timestamp(avStream, target, AVSEEK_FLAG_BACKWARD);
    if (next < 0) {
        return AVSEEK_FLAG_BACKWARD;
    }
    if (prev < 0) {
        return AVSEEK_FLAG_FRAME;
    }
    int64_t nextTime = avformat_index_get_entry(avStream, next)->timestamp;
    int64_t prevTime = avformat_index_get_entry(avStream, prev)->timestamp;
    // Both searches met in one entry, so the target is itself a key frame.
    if (nextTime == prevTime) {
        return AVSEEK_FLAG_FRAME;
    }
    // An equal distance seeks backward. Index times may lie anywhere in
    // int64, so the distances are compared without overflow.
    return static_cast<__int128>(nextTime) - target < static_cast<__int128>(target) - prevTime ? AVSEEK_FLAG_FRAME
                                                                                                : AVSEEK_FLAG_BACKWARD;
}

// A kResultPartialSample asks the caller to read the same track again for the rest. The end of the
// file is not an error: it gives kResultOk with an empty sample that carries kSampleFlagEos.
int32_t FFmpegDemuxerPlugin::ReadSample(uint32_t trackIndex, std::shared_ptr<Media::AVBuffer> sample)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!IsInSelectedTrack(trackIndex)) {
        DEMUXER_LOGE("read frame failed, track %{public}u has not been selected", trackIndex);
        return kResultInvalidRequest;
    }
    if (sample == nullptr || sample->memory_ == nullptr) {
        DEMUXER_LOGE("read frame failed, the sample buffer has no memory");
        return kResultInvalidRequest;
    }
    // The selection may come from an earlier source with more streams.
    if (trackIndex >= formatContext_->nb_streams) {
        DEMUXER_LOGE("read frame failed, track %{public}u is not in the source", trackIndex);
        return kResultInvalidRequest;
    }
    AVStream* avStream = formatContext_->streams[trackIndex];
    // Cached packets are older than anything still unread in the file, so they must go first. The
    // front one stays queued until it is delivered whole, and its offset marks where the next call
    // goes on.
    if (blockQueue_.HasCache(trackIndex)) {
        auto samplePacket = blockQueue_.Front(trackIndex);
        int32_t ret = ConvertAVPacketToSample(avStream, sample, samplePacket);
        if (ret == kResultOk) {
            (void)blockQueue_.Pop(trackIndex);
            // Kept after the pop, so that the pool's reference is gone and TakeSamplePacket can
            // find a use count of 1.
            spareSamplePacket_ = std::move(samplePacket);
        } else if (ret == kResultReadFailed) {
            // A packet that cannot be converted never will be: drop it so
            // that the track goes on with the next one.
            auto dropped = blockQueue_.Pop(trackIndex);
            if (dropped != nullptr && dropped->pkt != nullptr) {
                av_packet_free(&dropped->pkt);
            }
        }
        return ret;
    }
    std::shared_ptr<SamplePacket> samplePacket;
    int32_t ret = GetNextPacket(trackIndex, &samplePacket);
    // Has to come before the general test below, as the end-of-file code is negative too.
    if (ret == AVERROR_EOF) {
        sample->pts_ = 0;
        sample->flag_ = kSampleFlagEos;
        (void)sample->memory_->SetSize(0);
        return kResultOk;
    }
    // FFmpeg errors are negative and the plug-in's own codes positive, which tells the two apart.
    if (ret < 0) {
        DEMUXER_LOGE("read frame failed, ffmpeg error:%{public}d", ret);
        return kResultReadFailed;
    }
    if (ret != kResultOk) {
        return ret;  // the plug-in's own read failure, already logged
    }
    ret = ConvertAVPacketToSample(avStream, sample, samplePacket);
    if (ret == kResultOk) {
        spareSamplePacket_ = std::move(samplePacket);
    } else if (ret == kResultPartialSample) {
        // This track's cache was empty, and GetNextPacket queues only other tracks' packets, so
        // the rest of this sample lands at the front.
        if (!blockQueue_.Push(trackIndex, samplePacket)) {
            av_packet_free(&samplePacket->pkt);
        }
    } else if (ret != kResultOk && samplePacket->pkt != nullptr) {
        // Not kept for a retry, so not kept at all.
        av_packet_free(&samplePacket->pkt);
    }
    return ret;
}

// Returns a negative FFmpeg error, a positive plug-in code, or 0 with a packet the caller then
// owns. Expects mutex_ to be held.
int32_t FFmpegDemuxerPlugin::GetNextPacket(uint32_t trackIndex, std::shared_ptr<SamplePacket>* samplePacket)
{
    AVPacket* pkt = nullptr;
    while (true) {
        // Takes over the kept struct, leaving the member null so that it has one owner.
        if (pkt == nullptr && sparePacket_ != nullptr) {
            std::swap(pkt, sparePacket_);
        }
        if (pkt == nullptr) {
            pkt = av_packet_alloc();
            if (pkt == nullptr) {
                DEMUXER_LOGE("failed to alloc packet");
                return kResultReadFailed;
            }
        }
        int ret = av_read_frame(formatContext_.get(), pkt);
        if (ret < 0) {
            av_packet_free(&pkt);
            return ret;
        }
        if (pkt->stream_index < 0) {
            av_packet_free(&pkt);
            DEMUXER_LOGE("the stream_index must be positive");
            return kResultReadFailed;
        }
        uint32_t streamIndex = static_cast<uint32_t>(pkt->stream_index);
        if (!IsInSelectedTrack(streamIndex)) {
            // The payload must go before the struct is read into again, or it would leak.
            av_packet_unref(pkt);
            continue;
        }
        auto packet = TakeSamplePacket();
        packet->pkt = pkt;
        if (streamIndex == trackIndex) {
            *samplePacket = packet;
            return ret;
        }
        if (!blockQueue_.Push(streamIndex, packet)) {
            av_packet_free(&packet->pkt);
        }
        // The cached sample packet holds the struct now; the next round needs another one.
        pkt = nullptr;
    }
}

// A use count above 1 means someone still refers to the kept object, and resetting it would change
// their packet. Resetting clears the offset and the converted mark; pkt is null already, because
// ReleasePacket cleared it.
std::shared_ptr<SamplePacket> FFmpegDemuxerPlugin::TakeSamplePacket()
{
    if (spareSamplePacket_ != nullptr && spareSamplePacket_.use_count() == 1) {
        std::shared_ptr<SamplePacket> packet = std::move(spareSamplePacket_);
        *packet = SamplePacket{};
        return packet;
    }
    spareSamplePacket_.reset();
    return std::make_shared<SamplePacket>();
}

// Leaves pkt null on both paths. Just one struct is kept; a further one is freed.
void FFmpegDemuxerPlugin::ReleasePacket(AVPacket*& pkt)
{
    if (sparePacket_ == nullptr) {
        av_packet_unref(pkt);
        sparePacket_ = pkt;
        pkt = nullptr;
        return;
    }
    av_packet_free(&pkt);
}

uint32_t FFmpegDemuxerPlugin::ConvertFlagsFromFFmpeg(const AVPacket& pkt, const AVStream& avStream)
{
    (void)avStream;
    // The end and partial flags are set elsewhere, by ReadSample and ConvertAVPacketToSample.
    return (pkt.flags & AV_PKT_FLAG_KEY) != 0 ? kSampleFlagSync : 0;
}

// The packet serves as input and then as output, so its old payload is gone even when the filter
// fails.
bool FFmpegDemuxerPlugin::ConvertAvcToAnnexb(AVBSFContext* context, AVPacket& pkt)
{
    int ret = av_bsf_send_packet(context, &pkt);
    // A successful send has already emptied the packet; after a failed one this drops the payload.
    av_packet_unref(&pkt);
    bool converted = false;
    while (ret >= 0) {
        // A negative result, including a request for more input, ends the loop with nothing
        // converted.
        ret = av_bsf_receive_packet(context, &pkt);
        converted = converted || ret >= 0;
        // The filter gives one packet for each it takes.
        if (ret >= 0) {
            break;
        }
    }
    return converted;
}

// Fills one sample and moves the offset. A packet of 1000 bytes read through a 400-byte buffer
// gives 400, 400 and 200 bytes: the first two calls return kResultPartialSample, the third
// kResultOk. Each piece carries the same timestamp.
int32_t FFmpegDemuxerPlugin::ConvertAVPacketToSample(AVStream* avStream,
                                                     const std::shared_ptr<Media::AVBuffer>& sample,
                                                     const std::shared_ptr<SamplePacket>& samplePacket)
{
    if (samplePacket == nullptr || samplePacket->pkt == nullptr) {
        return kResultInvalidRequest;
    }
    AVPacket* pkt = samplePacket->pkt;
    // Written into the caller's context; the subtraction below then works with 0 instead of the
    // unknown marker.
    if (avStream->start_time == AV_NOPTS_VALUE) {
        avStream->start_time = 0;
    }
    bool isVideo = avStream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    int64_t pts = 0;
    if (pkt->pts != AV_NOPTS_VALUE) {
        pts = pkt->pts;
        int64_t shifted = 0;
        // An overflowing difference keeps the unshifted timestamp. With a time base of 1/90000 and
        // a start of 9000, 99000 becomes 90000, which is 1000000 microseconds.
        if (isVideo && !__builtin_sub_overflow(pts, avStream->start_time, &shifted)) {
            pts = shifted;
        }
    }
    sample->pts_ = av_rescale_q(pts, avStream->time_base, kNanoseconds) / kNanosecondsPerMicrosecond;
    sample->flag_ = ConvertFlagsFromFFmpeg(*pkt, *avStream);
    if (pkt->size < 0) {
        DEMUXER_LOGE("the sample size is must be positive");
        return kResultReadFailed;
    }

    const uint8_t* data = pkt->data;
    int32_t length = pkt->size;
    bool parserBytes = false;
    if (isVideo && !samplePacket->converted) {
        // Later pieces of the same packet must not be converted again: their offset counts in
        // converted bytes.
        samplePacket->converted = true;
        auto filter = bitStreamContexts_.find(avStream->index);
        if (filter != bitStreamContexts_.end()) {
            if (!ConvertAvcToAnnexb(filter->second.get(), *pkt)) {
                DEMUXER_LOGE("convert to annexb failed, the filter gave no packet");
                return kResultReadFailed;
            }
            data = pkt->data;
            length = pkt->size;
        } else if (hevcParser_ != nullptr && avStream->codecpar->codec_id == AV_CODEC_ID_HEVC) {
            uint8_t* converted = pkt->data;
            hevcParser_->ConvertPacketToAnnexb(&converted, length);
            // A changed pointer means the bytes lie in the parser's memory, not in the packet.
            parserBytes = converted != pkt->data;
            data = converted;
            if (length < 0) {
                DEMUXER_LOGE("the sample size is must be positive");
                return kResultReadFailed;
            }
        }
    }

    // Limiting the offset to the length keeps the unsigned difference from wrapping; a negative
    // capacity counts as 0.
    uint64_t remaining = static_cast<uint64_t>(length) - std::min<uint64_t>(samplePacket->offset, length);
    int32_t capacity = std::max(sample->memory_->GetCapacity(), 0);
    int32_t copy = static_cast<int32_t>(std::min<uint64_t>(remaining, static_cast<uint64_t>(capacity)));
    (void)SetDrmCencInfo(sample, samplePacket);
    if (sample->memory_->Write(data + samplePacket->offset, copy, 0) < 0) {
        DEMUXER_LOGE("Write data to sample failed");
        return kResultWriteFailed;
    }
    if (static_cast<uint64_t>(copy) == remaining) {
        // Comes after the encryption data was copied, because emptying the packet frees its side
        // data.
        ReleasePacket(samplePacket->pkt);
        return kResultOk;
    }
    // The parser's bytes last only until its next conversion; the rest of
    // this sample is served from the packet.
    if (parserBytes && !AdoptPayload(*pkt, data, length)) {
        DEMUXER_LOGE("failed to keep the converted packet");
        return kResultReadFailed;
    }
    samplePacket->offset += static_cast<uint64_t>(copy);
    sample->flag_ |= kSampleFlagPartial;
    return kResultPartialSample;
}

// Packets without encryption data leave the sample's metadata untouched.
int32_t FFmpegDemuxerPlugin::SetDrmCencInfo(const std::shared_ptr<Media::AVBuffer>& sample,
                                            const std::shared_ptr<SamplePacket>& samplePacket)
{
    if (sample == nullptr || samplePacket == nullptr || samplePacket->pkt == nullptr) {
        DEMUXER_LOGE("SetDrmCencInfo parameter err");
        return kResultInvalidRequest;
    }
    size_t size = 0;
    const uint8_t* sideData = av_packet_get_side_data(samplePacket->pkt, AV_PKT_DATA_ENCRYPTION_INFO, &size);
    if (sideData == nullptr || size == 0) {
        return kResultOk;
    }
    // The record has a fixed size; side data may be shorter (or a crafted
    // file's longer), so copy what fits and zero the rest.
    std::vector<uint8_t> record(kDrmCencInfoSize, 0);
    std::memcpy(record.data(), sideData, std::min(size, kDrmCencInfoSize));
    if (sample->meta_ == nullptr) {
        sample->meta_ = std::make_shared<Media::Meta>();
    }
    sample->meta_->SetData(Media::Tag::DRM_CENC_INFO, record);
    return kResultOk;
}

// Caches are cleared only once FFmpeg has accepted the seek, so a refused one leaves the queued
// samples readable.
int32_t FFmpegDemuxerPlugin::SeekToTime(int64_t milliseconds, AVSeekMode mode)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (SeekModeToFFmpegFlags(mode) < 0) {
        DEMUXER_LOGE("unsupported seek mode: %{public}d", static_cast<int>(mode));
        return kResultInvalidRequest;
    }
    if (selectedTrackIds_.empty()) {
        DEMUXER_LOGW("no track has been selected");
        return kResultInvalidRequest;
    }
    // A video track is preferred because its key frames limit where decoding can start. With an
    // audio track selected first and a video track second, the video track steers the seek.
    uint32_t seekTrack = selectedTrackIds_.front();
    for (size_t i = 1; i < selectedTrackIds_.size(); ++i) {
        uint32_t index = selectedTrackIds_[i];
        if (index < formatContext_->nb_streams &&
            formatContext_->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            seekTrack = index;
            break;
        }
    }
    if (seekTrack >= formatContext_->nb_streams) {
        DEMUXER_LOGE("seek failed, track %{public}u is not in the source", seekTrack);
        return kResultInvalidRequest;
    }
    AVStream* avStream = formatContext_->streams[seekTrack];
    int64_t nanoseconds = 0;
    // Checked because a large millisecond value times 1000000 does not fit in 64 bits.
    if (__builtin_mul_overflow(milliseconds, kNanosecondsPerMillisecond, &nanoseconds)) {
        DEMUXER_LOGE("seek to %{public}ld ms failed, out of range", static_cast<long>(milliseconds));
        return kResultInvalidRequest;
    }
    int64_t target = ConvertTimeToFFmpeg(nanoseconds, avStream->time_base);
    if (!CheckStartTime(formatContext_.get(), avStream, target)) {
        return kResultInvalidRequest;
    }
    int flags = ChooseSeekFlags(avStream, target, mode);
    int ret = av_seek_frame(formatContext_.get(), static_cast<int>(seekTrack), target, flags);
    if (ret < 0) {
        DEMUXER_LOGE("seek failed, return value: ffmpeg error:%{public}d", ret);
        return kResultSeekFailed;
    }
    // Covers all selected tracks, since the seek moves the shared file position. The unread rest
    // of a partial sample is dropped as well.
    for (uint32_t index : selectedTrackIds_) {
        blockQueue_.RemoveTrackQueue(index);
        blockQueue_.AddTrackQueue(index);
    }
    return kResultOk;
}

// Clears the caches as SeekToTime does, but leaves the file position alone; the next read goes on
// where the file stands.
void FFmpegDemuxerPlugin::ResetStatus()
{
    for (uint32_t index : selectedTrackIds_) {
        blockQueue_.RemoveTrackQueue(index);
        blockQueue_.AddTrackQueue(index);
    }
}

}  // namespace FFmpeg
}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO
