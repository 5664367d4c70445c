// Arbitrary bytes as decoder buffers through the hardware video decoder,
// the codec allocator, bridge and wrapper and the platform codec adapter
// (libavcodec): every decode answers 0 or 1, the end of stream answers,
// nothing crashes or hangs. The frame factory stands in for the GPU side
// (it gives each buffer back unrendered) so no GL is needed.
//
// Input: one byte picks the codec (even H.264, odd HEVC), then buffers,
// each a two-byte little-endian length and that many bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "port/media/gpu/mivo/codec_allocator.h"
#include "port/media/gpu/mivo/mivo_video_decoder.h"
#include "port/media/gpu/mivo/video_frame_factory.h"
#include "../test/support/gpu_decode_support.h"

namespace {

// Answers every request at once with a frame of the buffer's size.
class ImmediateFrameFactory : public media::VideoFrameFactory {
public:
    void Initialize(InitCB init_cb) override
    {
        init_cb(std::make_shared<web_view_test::FakeTextureOwner>(true, base::GetCurrentTaskRunner()));
    }
    void SetSurfaceBundle(std::shared_ptr<media::CodecSurfaceBundle>) override {}
    void CreateVideoFrame(std::unique_ptr<media::CodecOutputBuffer> buffer, base::TimeDelta timestamp,
                          const gfx::Size&, OnceOutputCB output_cb) override
    {
        output_cb(media::VideoFrame::WrapNativeTextures(media::PIXEL_FORMAT_ABGR, {7}, std::max(buffer->width(), 1),
                                                        std::max(buffer->height(), 1), timestamp));
    }
    void RunAfterPendingVideoFrames(base::OnceClosure closure) override { closure(); }
};

struct Threads {
    Threads()
    {
        logging::SetMinLogLevel(getenv("FUZZ_LOG") ? logging::LOGGING_DEBUG : logging::LOGGING_FATAL);
        gpu.Start();
        decoder.Start();
        allocator = media::CodecAllocator::GetInstance(gpu.task_runner());
    }
    base::Thread gpu{"gpu_main"};
    base::Thread decoder{"decoder"};
    media::CodecAllocator* allocator;
};

void Fail(const char* what)
{
    std::fprintf(stderr, "gpu_decode_input_fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Threads* threads = new Threads();  // lives for the process, as the allocator does
    if (size < 1) return 0;
    bool hevc = data[0] & 1;
    std::vector<std::vector<uint8_t>> buffers;
    for (size_t at = 1; at + 2 <= size && buffers.size() < 64;) {
        size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        length = std::min(length, size - at);
        buffers.emplace_back(data + at, data + at + length);
        at += length;
    }
    std::mutex mutex;
    std::vector<int32_t> statuses;
    std::promise<int32_t> ended;
    std::unique_ptr<media::VideoDecoder> decoder;
    web_view_test::RunOn(threads->decoder, [&] {
        decoder = media::MivoVideoDecoder::Create(threads->allocator, std::make_unique<ImmediateFrameFactory>(),
                                                  std::make_shared<base::RefCountedLock>());
        gfx::Size coded(640, 360);
        decoder->Initialize(media::VideoDecoderConfig(hevc ? media::kCodecHEVCVideo : media::kCodecH264Video,
                                                      hevc ? media::HEVCPROFILE_MAIN : media::H264PROFILE_MAIN, coded,
                                                      gfx::Rect(coded), coded),
                            false, [](int32_t status) {
                                if (status != 0) Fail("initialise refused a valid config");
                            },
                            [](std::shared_ptr<media::VideoFrame> frame) {
                                if (!frame) Fail("null frame");
                            },
                            nullptr);
    });
    // Two decodes in flight at most, as the kit's media service keeps them.
    auto next = std::make_shared<size_t>(0);
    auto in_flight = std::make_shared<int>(0);
    auto feed = std::make_shared<std::function<void()>>();
    *feed = [&, next, in_flight, feed] {
        while (*in_flight < 2 && *next <= buffers.size()) {
            size_t index = (*next)++;
            ++*in_flight;
            if (index == buffers.size()) {
                decoder->Decode(media::DecoderBuffer::CreateEOSBuffer(), [&](int32_t status) { ended.set_value(status); });
                continue;
            }
            auto buffer = media::DecoderBuffer::CopyFrom(buffers[index].data(), buffers[index].size());
            buffer->set_timestamp(base::TimeDelta::FromMilliseconds(static_cast<int64_t>(index) * 40));
            decoder->Decode(buffer, [&, in_flight, feed](int32_t status) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    statuses.push_back(status);
                }
                --*in_flight;
                threads->decoder.task_runner()->PostTask([feed] {
                    if (*feed) (*feed)();
                });
            });
        }
    };
    threads->decoder.task_runner()->PostTask([feed] { (*feed)(); });
    std::future<int32_t> result = ended.get_future();
    if (result.wait_for(std::chrono::seconds(8)) != std::future_status::ready) Fail("the end of stream never answered");
    int32_t eos_status = result.get();
    web_view_test::RunOn(threads->decoder, [&] {
        *feed = nullptr;
        decoder.reset();
    });
    web_view_test::RunOn(threads->decoder, [] {});
    if (eos_status != 0 && eos_status != 1) Fail("end of stream status");
    std::lock_guard<std::mutex> lock(mutex);
    for (int32_t status : statuses) {
        if (status != 0 && status != 1) Fail("decode status");
    }
    return 0;
}
