// The bridge and the wrapper over the platform's real codec adapter
// (libavcodec), created and released through the process's codec
// allocator, on a clip made at build time.
extern "C" {
#include <libavcodec/avcodec.h>
}
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <vector>

#include "base/task.h"
#include "port/media/gpu/mivo/codec_allocator.h"
#include "port/media/gpu/mivo/codec_wrapper.h"
#include "support/test_root.h"

namespace {

// Plays one H.264 clip from file bytes to pictures and checks that each picture comes out with the
// timestamp and size it should have. ReadAccessUnits cuts the stream into units, and Playback
// queues them and drains the output on the decoder thread. The test thread starts each stage with
// a posted task and waits on a promise for its end. Playback has no lock: after setup its feeding
// and output state belongs to the decoder thread until the release is reported, and only then are
// the results read.
const std::string& g_root = web_view_test::Root();

// Every unit is copied, since the parser's output pointer is good only until its next call. A file
// that can't be opened gives an empty stream and so an empty list.
std::vector<std::vector<uint8_t>> ReadAccessUnits(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<uint8_t>> units;
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    size_t at = 0;
    while (true) {
        uint8_t* out = nullptr;
        int out_size = 0;
        bool end = at >= stream.size();
        // An H.264 unit ends where the next one begins, so the last one stays inside the parser.
        // The call with null and size 0 flushes it out, and the loop goes on until such a call
        // yields nothing.
        int used = av_parser_parse2(parser, context, &out, &out_size, end ? nullptr : stream.data() + at,
                                    end ? 0 : static_cast<int>(stream.size() - at), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        at += static_cast<size_t>(used);
        if (out_size > 0) units.emplace_back(out, out + out_size);
        if (end && out_size == 0) break;
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return units;
}

// Feeds the stream whenever the codec has a buffer for it, takes every
// picture out and drops it, until the end of stream comes back.
struct Playback {
    std::vector<std::vector<uint8_t>> units;
    size_t next = 0;
    bool eos_queued = false;
    std::unique_ptr<media::CodecWrapper> wrapper;
    std::vector<int64_t> pts;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    std::promise<void> ended;
    bool done = false;

    // Runs on the decoder thread, once from the test and again for each posted notification. Calls
    // before the wrapper exists or after the end of stream do nothing; a second set_value on the
    // promise would throw.
    void Pump()
    {
        if (done || !wrapper) return;
        while (next < units.size() || !eos_queued) {
            int32_t ret;
            if (next < units.size()) {
                auto buffer = media::DecoderBuffer::CopyFrom(units[next].data(), units[next].size());
                buffer->set_timestamp(base::TimeDelta::FromMilliseconds(40 * static_cast<int64_t>(next)));
                ret = wrapper->QueueInputBuffer(*buffer);
                // The position moves on only after a success, so a unit refused for want of a slot
                // is offered again by the next Pump.
                if (ret == 0) ++next;
            } else {
                ret = wrapper->QueueInputBuffer(*media::DecoderBuffer::CreateEOSBuffer());
                if (ret == 0) eos_queued = true;
            }
            if (ret != 0) break;
        }
        while (true) {
            int64_t timestamp = 0;
            bool eos = false;
            std::unique_ptr<media::CodecOutputBuffer> buffer;
            if (wrapper->DequeueOutputBuffer(&timestamp, &eos, &buffer) != 0) break;
            if (eos) {
                done = true;
                ended.set_value();
                return;
            }
            pts.push_back(timestamp);
            // The handle dies at the end of this round, which gives the codec its buffer back
            // without rendering it.
            sizes.emplace_back(buffer->width(), buffer->height());
        }
    }
};

TEST(GpuDecodeCodecTest, WholeStreamThroughAllocatorBridgeAndWrapper)
{
    web_view_test::ClearParam("const.product.model");
    base::Thread gpu("gpu_main");
    base::Thread decoder("decoder");
    ASSERT_TRUE(gpu.Start() && decoder.Start());
    media::CodecAllocator* allocator = media::CodecAllocator::GetInstance(gpu.task_runner());

    Playback playback;
    playback.units = ReadAccessUnits(std::string(GPU_DECODE_CLIPS) + "/avc_640x360.h264");
    ASSERT_EQ(playback.units.size(), 25u);
    std::promise<std::unique_ptr<media::MediaCodecDecoderBridgeImpl>> created;
    decoder.task_runner()->PostTask([&] {
        auto config = std::make_unique<media::CodecCreationConfig>();
        config->codec = media::kCodecH264;
        std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
        // The callback may come from a codec thread, so it only posts; Pump itself then runs on
        // the decoder thread.
        config->on_buffers_available = [&playback, runner] { runner->PostTask([&playback] { playback.Pump(); }); };
        allocator->CreateMediaCodecAsync(
            [&](std::unique_ptr<media::MediaCodecDecoderBridgeImpl> bridge) { created.set_value(std::move(bridge)); },
            std::move(config));
    });
    std::unique_ptr<media::MediaCodecDecoderBridgeImpl> bridge = created.get_future().get();
    ASSERT_NE(bridge, nullptr);

    decoder.task_runner()->PostTask([&] {
        bridge->ConfigureBridgeDecoder({640, 360}, base::GetCurrentTaskRunner());
        bridge->PrepareBridgeDecoder();
        bridge->StartBridgeDecoder();
        media::CodecSurfacePair pair;
        pair.codec = std::move(bridge);
        playback.wrapper = std::make_unique<media::CodecWrapper>(std::move(pair), base::GetCurrentTaskRunner());
        // Notifications that came before the wrapper was set were ignored, so this call starts the
        // feeding.
        playback.Pump();
    });
    ASSERT_EQ(playback.ended.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    std::promise<void> released;
    decoder.task_runner()->PostTask([&] {
        // The codec is taken out before the wrapper goes, so that its end is left to the
        // allocator.
        media::CodecSurfacePair pair = playback.wrapper->TakeCodecAndBundle();
        playback.wrapper.reset();
        allocator->ReleaseMediaCodec(std::move(pair.codec), [&] { released.set_value(); });
    });
    ASSERT_EQ(released.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    ASSERT_EQ(playback.pts.size(), playback.units.size());
    for (size_t i = 0; i < playback.pts.size(); ++i) {
        // Unit i went in at 40 x i ms, so picture 3 must come out at 120000 us. Timestamps follow
        // feeding order, so this holds for a clip whose pictures are not reordered.
        EXPECT_EQ(playback.pts[i], 40000 * static_cast<int64_t>(i));
        EXPECT_EQ(playback.sizes[i], std::make_pair(640, 360));
    }
    decoder.Stop();
    gpu.Stop();
}

}  // namespace
