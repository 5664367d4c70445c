/*
 * Decodes a clip twice, in software for reference and through the GPU media client, and compares
 * the pictures one by one. The decoder lives on its own thread and is fed there; each frame it
 * gives out is posted to the gpu thread, which reads its texture back into a list. The calling
 * thread waits for the end of stream, tears down in a fixed order and then scores the list. GL
 * objects are made, used and destroyed on the gpu thread.
 */
#include "tools/kit_driver/gpu_decode.h"

#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <vector>

#include "base/task.h"
#include "port/gpu/ipc/service/command_buffer_stub_mivo.h"
#include "port/gpu/ipc/service/gpu_channel_mivo.h"
#include "port/media/mojo/services/gpu_mojo_media_client_mivo.h"
#include "support/run_on.h"
#include "tools/kit_driver/decode_clip.h"
#include "tools/kit_driver/egl_display.h"
#include "tools/kit_driver/texture_readback.h"

namespace kit_driver {
namespace {

// 38 dB allows a mean squared error of about 10 per sample, since the GPU's colour conversion and
// swscale's need not agree bit for bit.
constexpr double kMinPsnr = 38.0;

// What is kept of a frame after the frame itself has been let go; rgba stays empty when its
// texture could not be read.
struct Shown {
    int64_t pts_us = 0;
    media::VideoPixelFormat format = media::PIXEL_FORMAT_UNKNOWN;
    uint32_t target = 0;
    gfx::Size coded_size;
    gfx::Rect visible_rect;
    std::vector<uint8_t> rgba;
};

using web_view_test::RunOn;

const char* FormatName(media::VideoPixelFormat format)
{
    switch (format) {
        case media::PIXEL_FORMAT_ABGR: return "ABGR";
        case media::PIXEL_FORMAT_I420: return "I420";
        case media::PIXEL_FORMAT_NV12: return "NV12";
        default: return "unknown";
    }
}

}  // namespace

int GpuDecode(const std::string& clip_path)
{
    Clip clip = ReadClip(clip_path);
    if (clip.units.empty()) {
        std::fprintf(stderr, "kit_driver: cannot read %s\n", clip_path.c_str());
        return 2;
    }
    std::vector<ReferencePicture> reference = DecodeReference(clip);
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    if (!InitializeEglDisplay(&display, &config)) {
        std::fprintf(stderr, "kit_driver: no EGL display\n");
        return 2;
    }
    base::Thread gpu("gpu_main"), decoder_thread("decoder");
    gpu.Start();
    decoder_thread.Start();
    std::unique_ptr<gpu::GpuChannelManager> manager;
    std::unique_ptr<gpu::CommandBufferStub> stub;
    bool ok = false;
    // A GL context is current per thread, so the context and what is built on it are made inside
    // this task. Leaving early keeps ok false.
    RunOn(gpu, [&] {
        auto context = gpu::SharedContextState::Create(display, config);
        if (!context || !context->MakeCurrent()) return;
        manager = std::make_unique<gpu::GpuChannelManager>(std::move(context));
        stub = std::make_unique<gpu::CommandBufferStub>(manager.get());
        ok = true;
    });
    if (!ok) {
        std::fprintf(stderr, "kit_driver: no GL context\n");
        return 2;
    }

    std::mutex mutex;
    std::vector<Shown> shown;
    std::promise<int32_t> ended;
    std::unique_ptr<media::VideoDecoder> decoder;
    RunOn(decoder_thread, [&] {
        media::VideoDecoderTraits traits;
        traits.gpu_task_runner = gpu.task_runner();
        // Hands out a raw pointer, so the stub has to outlive the decoder; the teardown below
        // resets the decoder first.
        traits.get_command_buffer_stub_cb = [&stub] { return stub.get(); };
        decoder = media::CreatePlatformVideoDecoder(traits);
        // Without a reference picture there is no known size, so a placeholder size is used to
        // initialise.
        gfx::Size size = reference.empty() ? gfx::Size(640, 360) : gfx::Size(reference[0].width, reference[0].height);
        decoder->Initialize(
            media::VideoDecoderConfig(clip.hevc ? media::kCodecHEVCVideo : media::kCodecH264Video,
                                      clip.hevc ? media::HEVCPROFILE_MAIN : media::H264PROFILE_MAIN, size,
                                      gfx::Rect(size), size),
            false, [](int32_t status) {
                if (status != 0) std::fprintf(stderr, "kit_driver: initialise answered %d\n", status);
            },
            [&](std::shared_ptr<media::VideoFrame> frame) {
                // The compositor stand-in samples it through its mailbox.
                gpu.task_runner()->PostTask([&, frame]() mutable {
                    Shown one;
                    one.pts_us = frame->timestamp().InMicroseconds();
                    one.format = frame->format();
                    one.coded_size = gfx::Size(frame->width(), frame->height());
                    one.visible_rect = frame->visible_rect();
                    gpu::SharedImageBacking backing;
                    if (frame->HasMailboxes() &&
                        manager->shared_image_manager()->Find(frame->mailbox_holders()[0].mailbox, &backing)) {
                        one.target = frame->mailbox_holders()[0].texture_target;
                        // begin_read and the readback need the context current on this thread.
                        manager->GetSharedContextState()->MakeCurrent();
                        // A missing begin_read or a zero texture leaves rgba empty; the size check
                        // later turns that into a PSNR of 0 and a failed run.
                        GLuint texture = backing.begin_read ? backing.begin_read() : 0;
                        if (texture) {
                            one.rgba = ReadExternalTexture(
                                texture, one.coded_size.width(), one.coded_size.height(), one.visible_rect.x(),
                                one.visible_rect.y(), one.visible_rect.width(), one.visible_rect.height());
                        }
                    }
                    // This task's reference is dropped only after the pixels have been copied out.
                    frame.reset();
                    std::lock_guard<std::mutex> lock(mutex);
                    shown.push_back(std::move(one));
                });
            },
            nullptr);
    });
    // Two decodes in flight, as the kit's media service keeps them.
    auto next = std::make_shared<size_t>(0);
    auto in_flight = std::make_shared<int>(0);
    auto feed = std::make_shared<std::function<void()>>();
    *feed = [&, next, in_flight, feed] {
        // The `<=` gives one turn beyond the last unit, which sends the end of stream. With 3
        // units, indices 0 to 2 are data, 3 is the end, and the loop stops at 4.
        while (*in_flight < decoder->GetMaxDecodeRequests() && *next <= clip.units.size()) {
            size_t index = (*next)++;
            ++*in_flight;
            if (index == clip.units.size()) {
                decoder->Decode(media::DecoderBuffer::CreateEOSBuffer(), [&](int32_t status) { ended.set_value(status); });
                continue;
            }
            const AccessUnit& unit = clip.units[index];
            auto buffer = media::DecoderBuffer::CopyFrom(unit.data.data(), unit.data.size());
            buffer->set_timestamp(base::TimeDelta::FromMicroseconds(unit.pts_us));
            buffer->set_is_key_frame(unit.key_frame);
            decoder->Decode(buffer, [&, in_flight, feed](int32_t status) {
                if (status != 0) std::fprintf(stderr, "kit_driver: decode answered %d\n", status);
                --*in_flight;
                // Posted instead of called directly, so an answer given from inside Decode does
                // not re-enter the feeding loop.
                decoder_thread.task_runner()->PostTask([feed] {
                    // Teardown empties the function, and a task still queued by then must do
                    // nothing.
                    if (*feed) (*feed)();
                });
            });
        }
    };
    decoder_thread.task_runner()->PostTask([feed] { (*feed)(); });
    std::future<int32_t> result = ended.get_future();
    // A decoder that never answers ends the wait after 120 s with status -1, which fails the run.
    bool answered = result.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    int32_t eos_status = answered ? result.get() : -1;
    // The compositor draws what it was given before the decoder goes: the
    // decoder's end gives every undrawn buffer back to the codec.
    RunOn(gpu, [] {});
    // Feeding is cut off before the decoder goes. Emptying the function also breaks the cycle it
    // forms by capturing the pointer that owns it.
    RunOn(decoder_thread, [&] {
        *feed = nullptr;
        decoder.reset();
    });
    // Ending the decoder can leave tasks that hop between the two threads; these rounds let them
    // run before the decoder thread stops.
    for (int i = 0; i < 3; ++i) {
        RunOn(decoder_thread, [] {});
        RunOn(gpu, [] {});
    }
    decoder_thread.Stop();

    bool good = answered && eos_status == 0 && shown.size() == reference.size();
    double lowest = 100;
    for (size_t i = 0; i < shown.size(); ++i) {
        const Shown& frame = shown[i];
        double psnr = 0;
        // Pictures are paired by position, so one dropped frame shifts every later comparison as
        // well as the count.
        if (i < reference.size() && frame.rgba.size() == reference[i].rgba.size()) {
            psnr = Psnr(frame.rgba, reference[i].rgba);
        }
        // Strictly greater: a repeated timestamp also counts as out of order.
        bool in_order = i == 0 || frame.pts_us > shown[i - 1].pts_us;
        good = good && in_order && psnr >= kMinPsnr;
        lowest = std::min(lowest, psnr);
        std::printf("frame %zu pts=%lld us native-texture %s target=%u coded=%dx%d visible=%d,%d,%dx%d psnr=%.2f dB%s\n", i,
                    static_cast<long long>(frame.pts_us), FormatName(frame.format), frame.target,
                    frame.coded_size.width(), frame.coded_size.height(), frame.visible_rect.x(), frame.visible_rect.y(),
                    frame.visible_rect.width(), frame.visible_rect.height(), psnr, in_order ? "" : " OUT OF ORDER");
    }
    std::printf("%s: %zu frames of %zu in the stream, end of stream %d, lowest PSNR %.2f dB (at least %.0f): %s\n",
                clip_path.c_str(), shown.size(), reference.size(), eos_status, lowest, kMinPsnr,
                good ? "ok" : "FAILED");
    // The stub was built with a raw pointer to the manager, so it goes first, and both go on the
    // thread that made them.
    RunOn(gpu, [&] {
        stub.reset();
        manager.reset();
    });
    gpu.Stop();
    return good ? 0 : 1;
}

}  // namespace kit_driver
