// Container bytes through a custom I/O context into FFmpeg and the plug-in:
// open, stream info, every track selected, reads with small capacities and a
// seek in each mode. Input: byte 0 picks the sample capacity, byte 1 the
// seek time, the rest is the container. When byte 0 has its top bit set the
// rest is instead an encryption side-data block of that length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ffmpeg_demuxer_plugin.h"
#include "ffmpeg_demuxer_plugin_peer.h"
#include "quiet_logs.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {
namespace FFmpeg {

namespace {

// A borrowed view of the input bytes plus a cursor. position stays within 0..size, because
// ReadBytes advances by at most what is left and SeekBytes refuses targets outside that range; the
// subtraction in ReadBytes relies on this.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

int ReadBytes(void* opaque, uint8_t* buffer, int size)
{
    auto* reader = static_cast<Reader*>(opaque);
    size_t left = reader->size - reader->position;
    // A custom read callback must report the end as AVERROR_EOF, not as a count of 0.
    if (left == 0) {
        return AVERROR_EOF;
    }
    size_t count = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, reader->data + reader->position, count);
    reader->position += count;
    return static_cast<int>(count);
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence)
{
    auto* reader = static_cast<Reader*>(opaque);
    // AVSEEK_SIZE asks for the total length and must leave the cursor where it is.
    if (whence == AVSEEK_SIZE) {
        return static_cast<int64_t>(reader->size);
    }
    int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(reader->position)
                   : whence == SEEK_END ? static_cast<int64_t>(reader->size) : 0;
    int64_t target = base + offset;
    // A target equal to size is accepted, and the next read then reports the end. With 10 bytes,
    // SEEK_END and offset -4 give 6; offset 1 gives 11 and is refused before position changes.
    if ((whence & ~AVSEEK_FORCE) > SEEK_END || target < 0 || target > static_cast<int64_t>(reader->size)) {
        return -1;
    }
    reader->position = static_cast<size_t>(target);
    return target;
}

void FuzzSideData(const uint8_t* data, size_t size)
{
    FFmpegDemuxerPlugin plugin;
    auto packet = std::make_shared<SamplePacket>();
    packet->pkt = av_packet_alloc();
    if (packet->pkt == nullptr) {
        return;
    }
    if (size > 0) {
        uint8_t* side = av_packet_new_side_data(packet->pkt, AV_PKT_DATA_ENCRYPTION_INFO, size);
        if (side != nullptr) {
            std::memcpy(side, data, size);
        }
    }
    auto sample = Media::AVBuffer::CreateAVBuffer(16);
    (void)FFmpegDemuxerPluginPeer::SetDrmCencInfo(plugin, sample, packet);
    // SamplePacket does not free its pkt, so it is released by hand; the side data goes with it.
    av_packet_free(&packet->pkt);
}

void ReadTracks(FFmpegDemuxerPlugin& plugin, const std::vector<uint32_t>& tracks, int32_t capacity, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        bool any = false;
        for (uint32_t track : tracks) {
            auto sample = Media::AVBuffer::CreateAVBuffer(capacity);
            int32_t ret = plugin.ReadSample(track, sample);
            any = any || (ret == kResultPartialSample || (ret == 0 && sample->flag_ != kSampleFlagEos));
        }
        // A round in which no track delivered anything ends the loop early, so an empty track list
        // stops after one round.
        if (!any) {
            return;
        }
    }
}

void FuzzContainer(uint8_t capacityByte, uint8_t seekByte, const uint8_t* data, size_t size)
{
    constexpr int kIoBufferSize = 4096;
    Reader reader{data, size, 0};
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    AVIOContext* io = avio_alloc_context(ioBuffer, kIoBufferSize, 0, &reader, ReadBytes, nullptr, SeekBytes);
    if (io == nullptr) {
        av_free(ioBuffer);
        return;
    }
    AVFormatContext* context = avformat_alloc_context();
    context->pb = io;
    // With this flag avformat_close_input leaves io alone, which is why io is released separately
    // at the end.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->probesize = 32 * 1024;
    context->max_analyze_duration = 500000;
    if (avformat_open_input(&context, nullptr, nullptr, nullptr) == 0) {
        if (avformat_find_stream_info(context, nullptr) >= 0) {
            // The inner scope destroys the plugin before the context it was given is closed below.
            FFmpegDemuxerPlugin plugin;
            plugin.InitWithSource(reinterpret_cast<uintptr_t>(context));
            std::vector<uint32_t> tracks;
            for (uint32_t i = 0; i < context->nb_streams; ++i) {
                if (plugin.SelectTrackByID(i) == 0) {
                    tracks.push_back(i);
                }
            }
            // 0 keeps every piece empty: each call must still return.
            const int32_t capacities[] = {0, 1, 7, 64, 500, 4096, 65536, 1 << 20};
            // The top bit is clear here, so the low three bits choose: 0x0A is 10, 10 % 8 is 2,
            // and the capacity is 7.
            int32_t capacity = capacities[capacityByte % 8];
            ReadTracks(plugin, tracks, capacity, 40);
            for (uint8_t mode = 0; mode < 4; ++mode) {
                plugin.SeekToTime(static_cast<int64_t>(seekByte) * 20, static_cast<AVSeekMode>(mode));
                // A capacity of 0 becomes 64, so that reads after a seek have room for payload.
                ReadTracks(plugin, tracks, capacity == 0 ? 64 : capacity, 10);
            }
            plugin.SeekToTime(-1000, AVSeekMode::SEEK_MODE_CLOSEST_SYNC);
            if (!tracks.empty()) {
                plugin.UnselectTrackByID(tracks.front());
            }
            // tracks still lists the track just unselected, so this also requests samples from a
            // track given up.
            ReadTracks(plugin, tracks, capacity, 20);
        }
        avformat_close_input(&context);
    } else {
        // A failed avformat_open_input has already freed the context and nulled the pointer, so
        // this call does nothing then.
        avformat_free_context(context);
    }
    // libavformat may have replaced the buffer, so it is freed through io->buffer and not
    // ioBuffer, and before io itself.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

}  // namespace
}  // namespace FFmpeg
}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Static and writable: mkdtemp fills in the name, and the exit handler still reads it.
    static char dir[] = "/tmp/mivo_demux_fuzz_XXXXXX";
    QuietLogsForFuzzing(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    using namespace MIVO::MediaAVCodec::Plugin::FFmpeg;
    // Here byte 1 belongs to the block: 5 input bytes starting with 0x80 give 4 bytes of side
    // data.
    if ((data[0] & 0x80) != 0) {
        FuzzSideData(data + 1, size - 1);
    } else {
        FuzzContainer(data[0], data[1], data + 2, size - 2);
    }
    return 0;
}
