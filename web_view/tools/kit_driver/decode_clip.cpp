/*
 * Produces the two sides of a picture comparison with the FFmpeg libraries. ReadClip demuxes a
 * file into start-code access units in decode order, DecodeReference runs those same units through
 * a software decoder into RGBA pictures, and Psnr scores two such pictures. Unreadable input shows
 * as an empty result, not as an error code.
 */
#include "tools/kit_driver/decode_clip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace kit_driver {

namespace {

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Clip ReadClip(const std::string& path)
{
    Clip clip;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return clip;
    int stream = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }
    if (stream < 0) {
        avformat_close_input(&format);
        return clip;
    }
    AVStream* video = format->streams[stream];
    clip.hevc = video->codecpar->codec_id == AV_CODEC_ID_HEVC;
    // The file name's ending decides: raw streams already carry start codes, so they skip the
    // filter and get made-up timestamps.
    bool raw = EndsWith(path, ".h264") || EndsWith(path, ".hevc");
    // MP4 samples are length-prefixed; the decoder takes start codes.
    AVBSFContext* bsf = nullptr;
    if (!raw) {
        const AVBitStreamFilter* filter = av_bsf_get_by_name(clip.hevc ? "hevc_mp4toannexb" : "h264_mp4toannexb");
        av_bsf_alloc(filter, &bsf);
        avcodec_parameters_copy(bsf->par_in, video->codecpar);
        bsf->time_base_in = video->time_base;
        av_bsf_init(bsf);
    }
    AVPacket* packet = av_packet_alloc();
    int64_t index = 0;
    auto take = [&](AVPacket* p) {
        AccessUnit unit;
        unit.data.assign(p->data, p->data + p->size);
        unit.key_frame = (p->flags & AV_PKT_FLAG_KEY) != 0;
        // The third raw unit gets 2 * 40000 = 80000 us. In an MP4 with time base 1/12800, a pts of
        // 512 becomes 40000 us.
        unit.pts_us = raw || p->pts == AV_NOPTS_VALUE ? index * 40000
                                                      : av_rescale_q(p->pts, video->time_base, AVRational{1, 1000000});
        ++index;
        clip.units.push_back(std::move(unit));
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) {
            if (!bsf) {
                take(packet);
            } else if (av_bsf_send_packet(bsf, packet) >= 0) {
                // One packet in may give several out, so the filter is emptied before the next
                // send; each output is unreferenced so the packet can be reused.
                while (av_bsf_receive_packet(bsf, packet) >= 0) {
                    take(packet);
                    av_packet_unref(packet);
                }
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    av_bsf_free(&bsf);
    avformat_close_input(&format);
    return clip;
}

std::vector<ReferencePicture> DecodeReference(const Clip& clip)
{
    std::vector<ReferencePicture> pictures;
    const AVCodec* codec = avcodec_find_decoder(clip.hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return pictures;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    // Reordering means a packet may yield no picture or several, so this takes pictures until the
    // decoder has none ready.
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) >= 0) {
            ReferencePicture picture;
            picture.pts_us = frame->pts;
            picture.width = frame->width;
            picture.height = frame->height;
            // Reuses the scaler while size and format stay the same and replaces it when the
            // stream changes either.
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                          nullptr);
            picture.rgba.resize(static_cast<size_t>(frame->width) * frame->height * 4);
            uint8_t* planes[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
            int strides[4] = {frame->width * 4, 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            pictures.push_back(std::move(picture));
            av_frame_unref(frame);
        }
    };
    for (const AccessUnit& unit : clip.units) {
        // av_new_packet adds the zeroed padding the decoder may read past the end, which the
        // unit's own vector does not have.
        av_new_packet(packet, static_cast<int>(unit.data.size()));
        std::copy(unit.data.begin(), unit.data.end(), packet->data);
        packet->pts = unit.pts_us;
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        drain();
    }
    // A null packet starts the flush: pictures still held back for reordering come out in the last
    // drain and would otherwise be missing.
    avcodec_send_packet(context, nullptr);
    drain();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pictures;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Pictures of different sizes score 0, the worst result, so callers need no separate size
    // check.
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    size_t samples = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Alpha is left out; counting it would raise the score of opaque pictures.
        if (i % 4 == 3) continue;
        double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
        ++samples;
    }
    if (sum == 0) return 100;
    // With every colour sample off by one the mean squared error is 1, which gives about 48.13 dB.
    return 10 * std::log10(255.0 * 255.0 / (sum / samples));
}

}  // namespace kit_driver
