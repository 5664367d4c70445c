// The whole GPU decode path on Mesa's EGL: the GPU media client's decoder
// over the platform codec adapter (libavcodec) rendering into the texture
// owner's native image, frames as shared images over the external texture,
// read back the way the compositor samples them and compared with a
// libavcodec plus libswscale decode of the same bytes.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <map>
#include <mutex>

#include "base/feature_list.h"
#include "base/task.h"
#include "port/gpu/command_buffer/service/mivo/native_image_texture_gl_owner.h"
#include "port/gpu/ipc/service/command_buffer_stub_mivo.h"
#include "port/gpu/ipc/service/gpu_channel_mivo.h"
#include "port/media/mojo/services/gpu_mojo_media_client_mivo.h"
#include "tools/kit_driver/decode_clip.h"
#include "tools/kit_driver/texture_readback.h"
#include "support/gl_display.h"
#include "support/gpu_decode_support.h"
#include "support/kit_log.h"
#include "support/test_root.h"
#include "web_adapter_testing.h"

namespace {

using web_view_test::RunOn;

// What the compositor stand-in saw of one frame.
struct ShownFrame {
    int64_t pts_us = 0;
    media::VideoPixelFormat format = media::PIXEL_FORMAT_UNKNOWN;
    uint32_t target = 0;
    gfx::Size coded_size;
    gfx::Rect visible_rect;
    bool texture_owner = false;
    std::vector<uint8_t> rgba;
    GLenum gl_error = GL_NO_ERROR;
    bool binding_restored = false;
};

class GpuDecodeFramesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        web_view_test::Root();
        ok_ = web_view_test::InitializeGlDisplay(&display_, &config_);
        // The process's codec allocator keeps the first GPU main thread it
        // is given, so there is one for the whole suite.
        gpu_thread_ = new base::Thread("gpu_main");
        gpu_thread_->Start();
    }
    static void TearDownTestSuite()
    {
        delete gpu_thread_;
        gpu_thread_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(ok_);
        decoder_thread_.Start();
        RunOn(gpu_, [&] {
            auto context = gpu::SharedContextState::Create(display_, config_);
            ASSERT_NE(context, nullptr);
            ASSERT_TRUE(context->MakeCurrent());
            manager_ = std::make_unique<gpu::GpuChannelManager>(std::move(context));
            stub_ = std::make_unique<gpu::CommandBufferStub>(manager_.get());
        });
    }
    void TearDown() override
    {
        RunOn(decoder_thread_, [&] { decoder_.reset(); });
        RunOn(decoder_thread_, [] {});
        // Frame releases and the GPU parts' ends are posted to the GPU
        // thread; the codec's release hops through it too.
        for (int i = 0; i < 3; ++i) {
            RunOn(gpu_, [] {});
            RunOn(decoder_thread_, [] {});
        }
        decoder_thread_.Stop();
        RunOn(gpu_, [&] {
            stub_.reset();
            EXPECT_EQ(manager_->shared_image_manager()->size(), 0u);
            manager_.reset();
        });
    }

    // Decodes the clip through the GPU media client's decoder, at most two
    // decodes in flight, and reads every frame back on the GPU thread as it
    // comes. Returns once the end of stream's callback ran.
    std::vector<ShownFrame> Play(const kit_driver::Clip& clip, int32_t* eos_status,
                                 std::chrono::milliseconds wait = std::chrono::seconds(60))
    {
        std::promise<int32_t> ended;
        RunOn(decoder_thread_, [&] {
            media::VideoDecoderTraits traits;
            traits.gpu_task_runner = gpu_.task_runner();
            traits.get_command_buffer_stub_cb = [this] { return stub_.get(); };
            decoder_ = media::CreatePlatformVideoDecoder(traits);
            const gfx::Size size(640, 360);
            media::VideoDecoderConfig config(clip.hevc ? media::kCodecHEVCVideo : media::kCodecH264Video,
                                             clip.hevc ? media::HEVCPROFILE_MAIN : media::H264PROFILE_MAIN, size,
                                             gfx::Rect(size), size);
            decoder_->Initialize(config, false, [](int32_t status) { EXPECT_EQ(status, 0); },
                                 [this](std::shared_ptr<media::VideoFrame> frame) { Show(std::move(frame)); }, nullptr);
        });
        auto next = std::make_shared<size_t>(0);
        auto in_flight = std::make_shared<int>(0);
        auto feed = std::make_shared<std::function<void()>>();
        *feed = [&, next, in_flight, feed] {
            while (*in_flight < decoder_->GetMaxDecodeRequests() && *next <= clip.units.size()) {
                size_t index = (*next)++;
                ++*in_flight;
                if (index == clip.units.size()) {
                    decoder_->Decode(media::DecoderBuffer::CreateEOSBuffer(),
                                     [&ended](int32_t status) { ended.set_value(status); });
                    continue;
                }
                const kit_driver::AccessUnit& unit = clip.units[index];
                auto buffer = media::DecoderBuffer::CopyFrom(unit.data.data(), unit.data.size());
                buffer->set_timestamp(base::TimeDelta::FromMicroseconds(unit.pts_us));
                buffer->set_is_key_frame(unit.key_frame);
                decoder_->Decode(buffer, [in_flight, feed, this](int32_t status) {
                    // A decoder the test ends aborts what is still pending.
                    if (!ending_decoder_ || status != media::kDecoderAborted) EXPECT_EQ(status, 0);
                    --*in_flight;
                    decoder_thread_.task_runner()->PostTask([feed] {
                        if (*feed) (*feed)();
                    });
                });
            }
        };
        decoder_thread_.task_runner()->PostTask([feed] {
            if (*feed) (*feed)();
        });
        auto result = ended.get_future();
        *eos_status = result.wait_for(wait) == std::future_status::ready ? result.get() : -1;
        RunOn(decoder_thread_, [&, feed] {
            *feed = nullptr;
            // A decoder that never ends the stream goes now, before the
            // promise it would answer.
            if (*eos_status == -1) {
                ending_decoder_ = true;
                decoder_.reset();
                ending_decoder_ = false;
            }
        });
        RunOn(decoder_thread_, [] {});
        // Frames given out before the end of stream are read by now: the
        // GPU thread took them in order.
        if (draw_delay_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2 * draw_delay_ms_));
        RunOn(gpu_, [] {});
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(shown_);
    }

    // The compositor stand-in: samples the frame's shared image through its
    // mailbox on the GPU thread, then lets the frame go there; draws it
    // draw_delay_ms_ late, and frames from hold_from_ on only once frame
    // hold_until_ arrived. Runs on the decoder thread.
    void Show(std::shared_ptr<media::VideoFrame> frame)
    {
        size_t index = arrived_++;
        if (index >= hold_from_ && index < hold_until_) {
            held_.push_back(std::move(frame));
            return;
        }
        if (index == hold_until_) {
            for (auto& earlier : held_) gpu_.task_runner()->PostTask([this, earlier] { Draw(earlier); });
            held_.clear();
        }
        int64_t delay_ms = draw_delay_ms_;
        if (index >= slow_from_ && index < slow_until_) delay_ms = (index - slow_from_ + 1) * slow_gap_ms_;
        gpu_.task_runner()->PostDelayedTask([this, frame] { Draw(frame); },
                                            base::TimeDelta::FromMilliseconds(delay_ms));
    }
    void Draw(std::shared_ptr<media::VideoFrame> frame)
    {
        {
            ShownFrame shown;
            shown.pts_us = frame->timestamp().InMicroseconds();
            shown.format = frame->format();
            shown.coded_size = gfx::Size(frame->width(), frame->height());
            shown.visible_rect = frame->visible_rect();
            shown.texture_owner = frame->metadata().texture_owner;
            gpu::SharedImageBacking backing;
            if (frame->HasMailboxes() &&
                manager_->shared_image_manager()->Find(frame->mailbox_holders()[0].mailbox, &backing)) {
                shown.target = frame->mailbox_holders()[0].texture_target;
                manager_->GetSharedContextState()->MakeCurrent();
                // What the compositor had bound stays bound across the latch.
                if (!bound_before_) glGenTextures(1, &bound_before_);
                glBindTexture(GL_TEXTURE_EXTERNAL_OES, bound_before_);
                GLuint texture = backing.begin_read ? backing.begin_read() : 0;
                GLint bound_after = 0;
                glGetIntegerv(GL_TEXTURE_BINDING_EXTERNAL_OES, &bound_after);
                shown.binding_restored = static_cast<GLuint>(bound_after) == bound_before_;
                if (texture) {
                    shown.rgba = kit_driver::ReadExternalTexture(texture, shown.coded_size.width(), shown.coded_size.height(),
                                                            shown.visible_rect.x(), shown.visible_rect.y(),
                                                            shown.visible_rect.width(), shown.visible_rect.height());
                }
                shown.gl_error = glGetError();
            }
            frame.reset();
            if (destroy_stub_after_first_frame_) stub_.reset();
            std::lock_guard<std::mutex> lock(mutex_);
            shown_.push_back(std::move(shown));
        }
    }

    static bool ok_;
    static EGLDisplay display_;
    static EGLConfig config_;
    static base::Thread* gpu_thread_;
    base::Thread& gpu_ = *gpu_thread_;
    base::Thread decoder_thread_{"decoder"};
    std::unique_ptr<gpu::GpuChannelManager> manager_;
    std::unique_ptr<gpu::CommandBufferStub> stub_;
    std::unique_ptr<media::VideoDecoder> decoder_;
    std::mutex mutex_;
    std::vector<ShownFrame> shown_;
    GLuint bound_before_ = 0;  // GPU thread
    bool destroy_stub_after_first_frame_ = false;
    bool ending_decoder_ = false;  // decoder thread
    int draw_delay_ms_ = 0;
    size_t hold_from_ = SIZE_MAX;
    size_t hold_until_ = SIZE_MAX;
    // Frames from slow_from_ to slow_until_ are drawn slow_gap_ms_ apart.
    size_t slow_from_ = SIZE_MAX;
    size_t slow_until_ = SIZE_MAX;
    int64_t slow_gap_ms_ = 0;
    size_t arrived_ = 0;  // decoder thread, with held_
    std::vector<std::shared_ptr<media::VideoFrame>> held_;
};
bool GpuDecodeFramesTest::ok_ = false;
base::Thread* GpuDecodeFramesTest::gpu_thread_ = nullptr;
EGLDisplay GpuDecodeFramesTest::display_ = EGL_NO_DISPLAY;
EGLConfig GpuDecodeFramesTest::config_ = nullptr;

TEST_F(GpuDecodeFramesTest, EveryFrameMatchesTheReferenceDecodeInTimestampOrder)
{
    // H.264 codes whole macroblocks: the codec's buffers are 640x368 and
    // the native image's transform crops them to the picture.
    struct Case {
        const char* name;
        gfx::Size coded;
    } cases[] = {{"avc_640x360.mp4", {640, 368}}, {"avc_high_640x360.mp4", {640, 368}}, {"hevc_640x360.mp4", {640, 360}}};
    for (const Case& c : cases) {
        const char* name = c.name;
        web_view_test::KitLog log;
        kit_driver::Clip clip = kit_driver::ReadClip(std::string(GPU_DECODE_CLIPS) + "/" + name);
        ASSERT_FALSE(clip.units.empty()) << name;
        std::vector<kit_driver::ReferencePicture> reference = kit_driver::DecodeReference(clip);
        ASSERT_EQ(reference.size(), clip.units.size()) << name;
        int32_t eos_status = -1;
        std::vector<ShownFrame> shown = Play(clip, &eos_status);
        EXPECT_EQ(eos_status, 0) << name;
        ASSERT_EQ(shown.size(), reference.size()) << name;
        double worst = 100;
        for (size_t i = 0; i < shown.size(); ++i) {
            const ShownFrame& frame = shown[i];
            EXPECT_EQ(frame.pts_us, reference[i].pts_us) << name << " frame " << i;
            if (i > 0) EXPECT_GT(frame.pts_us, shown[i - 1].pts_us) << name << " frame " << i;
            EXPECT_EQ(frame.format, media::PIXEL_FORMAT_ABGR);
            EXPECT_EQ(frame.target, 36197u);
            EXPECT_TRUE(frame.texture_owner);
            EXPECT_EQ(frame.gl_error, static_cast<GLenum>(GL_NO_ERROR));
            EXPECT_TRUE(frame.binding_restored) << name << " frame " << i;
            EXPECT_EQ(frame.coded_size, c.coded) << name << " frame " << i;
            EXPECT_EQ(frame.visible_rect, gfx::Rect(0, 0, 640, 360)) << name << " frame " << i;
            ASSERT_EQ(frame.rgba.size(), reference[i].rgba.size()) << name << " frame " << i;
            worst = std::min(worst, kit_driver::Psnr(frame.rgba, reference[i].rgba));
        }
        EXPECT_GE(worst, 38.0) << name;
        std::printf("%s: %zu frames, lowest PSNR %.2f dB\n", name, shown.size(), worst);
        // A steady stream asks the GPU for frame info once.
        EXPECT_EQ(log.Count(logging::LOGGING_DEBUG, "OnGpu::ProcessRequestsQueue will GetFrameInfo"), 1) << name;
        RunOn(decoder_thread_, [&] { decoder_.reset(); });
        RunOn(decoder_thread_, [] {});
    }
}

TEST_F(GpuDecodeFramesTest, ASizeChangeAsksTheGpuOnceMoreAndTheFramesBehindItReuseTheAnswer)
{
    // The first picture of the new size is latched for its frame info;
    // that waits until the frames before it were drawn, so a compositor
    // drawing late still sees each frame's own picture.
    kit_driver::Clip clip = kit_driver::ReadClip(std::string(GPU_DECODE_CLIPS) + "/avc_size_change.h264");
    std::vector<kit_driver::ReferencePicture> reference = kit_driver::DecodeReference(clip);
    ASSERT_EQ(reference.size(), 50u);
    for (int delay_ms : {0, 40}) {
        draw_delay_ms_ = delay_ms;
        web_view_test::KitLog log;
        int32_t eos_status = -1;
        std::vector<ShownFrame> shown = Play(clip, &eos_status);
        EXPECT_EQ(eos_status, 0);
        ASSERT_EQ(shown.size(), reference.size()) << "delay " << delay_ms;
        for (size_t i = 0; i < shown.size(); ++i) {
            gfx::Size size(reference[i].width, reference[i].height);
            EXPECT_EQ(shown[i].pts_us, reference[i].pts_us) << "delay " << delay_ms << " frame " << i;
            EXPECT_EQ(shown[i].coded_size, i < 25 ? gfx::Size(640, 368) : gfx::Size(1280, 720)) << "frame " << i;
            EXPECT_EQ(shown[i].visible_rect, gfx::Rect(size)) << "frame " << i;
            ASSERT_EQ(shown[i].rgba.size(), reference[i].rgba.size()) << "frame " << i;
            EXPECT_GE(kit_driver::Psnr(shown[i].rgba, reference[i].rgba), 38.0)
                << "delay " << delay_ms << " frame " << i;
        }
        EXPECT_EQ(log.Count(logging::LOGGING_DEBUG, "OnGpu::ProcessRequestsQueue will GetFrameInfo"), 2);
        EXPECT_EQ(log.Count(logging::LOGGING_DEBUG, "OnGpu::ProcessRequestsQueue same size"), 48);
        RunOn(decoder_thread_, [&] { decoder_.reset(); });
        RunOn(decoder_thread_, [] {});
    }
}

TEST_F(GpuDecodeFramesTest, FramesHeldUndrawnDelayASizeChangeBoundedAndNeverPullTheTextureBack)
{
    // The last two frames of the old size are drawn only once the first of
    // the new size arrived: its frame info waits its bound, then latches,
    // and the two drawn after it may not put their older pictures back.
    hold_from_ = 23;
    hold_until_ = 25;
    web_view_test::KitLog log;
    kit_driver::Clip clip = kit_driver::ReadClip(std::string(GPU_DECODE_CLIPS) + "/avc_size_change.h264");
    std::vector<kit_driver::ReferencePicture> reference = kit_driver::DecodeReference(clip);
    ASSERT_EQ(reference.size(), 50u);
    int32_t eos_status = -1;
    std::vector<ShownFrame> shown = Play(clip, &eos_status);
    EXPECT_EQ(eos_status, 0);
    ASSERT_EQ(shown.size(), reference.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i == 23 || i == 24) continue;  // their pictures were replaced before they were drawn
        ASSERT_EQ(shown[i].rgba.size(), reference[i].rgba.size()) << "frame " << i;
        EXPECT_GE(kit_driver::Psnr(shown[i].rgba, reference[i].rgba), 38.0) << "frame " << i;
    }
    EXPECT_EQ(log.Count(logging::LOGGING_WARNING,
                        "FrameInfoHelper: earlier frames not drawn after 200 ms, latching for frame info anyway"),
              1);
}

TEST_F(GpuDecodeFramesTest, FramesDrawnSlowlyButSteadilyAreWaitedForPastTheBound)
{
    // The last eight old frames drawn 50 ms apart: the first frame of the
    // new size waits 400 ms in all, but never 200 ms without one drawn, so
    // each shows its own picture.
    slow_from_ = 17;
    slow_until_ = 25;
    slow_gap_ms_ = 50;
    web_view_test::KitLog log;
    kit_driver::Clip clip = kit_driver::ReadClip(std::string(GPU_DECODE_CLIPS) + "/avc_size_change.h264");
    std::vector<kit_driver::ReferencePicture> reference = kit_driver::DecodeReference(clip);
    ASSERT_EQ(reference.size(), 50u);
    int32_t eos_status = -1;
    std::vector<ShownFrame> shown = Play(clip, &eos_status);
    EXPECT_EQ(eos_status, 0);
    ASSERT_EQ(shown.size(), reference.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].pts_us, reference[i].pts_us) << "frame " << i;
        ASSERT_EQ(shown[i].rgba.size(), reference[i].rgba.size()) << "frame " << i;
        EXPECT_GE(kit_driver::Psnr(shown[i].rgba, reference[i].rgba), 38.0) << "frame " << i;
    }
    EXPECT_FALSE(log.Has(logging::LOGGING_WARNING,
                         "FrameInfoHelper: earlier frames not drawn after 200 ms, latching for frame info anyway"));
}

TEST_F(GpuDecodeFramesTest, ADestroyedStubEndsThePendingFramesWithoutOutput)
{
    web_view_test::KitLog log;
    destroy_stub_after_first_frame_ = true;
    kit_driver::Clip clip = kit_driver::ReadClip(std::string(GPU_DECODE_CLIPS) + "/avc_640x360.mp4");
    int32_t eos_status = 0;
    // The end of stream waits behind frames that are never made.
    std::vector<ShownFrame> shown = Play(clip, &eos_status, std::chrono::milliseconds(500));
    EXPECT_EQ(eos_status, -1);
    ASSERT_GE(shown.size(), 1u);
    EXPECT_LT(shown.size(), clip.units.size());
    for (const ShownFrame& frame : shown) EXPECT_EQ(frame.gl_error, static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "DirectSharedImageVideoProvider::OnWillDestroyStub"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR,
                        "DirectSharedImageVideoProvider::CreateImageInternal MakeContextCurrent failed"));
    size_t after = shown.size();
    RunOn(gpu_, [] {});
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(shown_.size(), 0u) << "frames after the decoder's end: " << shown_.size() << " of " << after;
}

TEST_F(GpuDecodeFramesTest, ALateFrameSignalIsWaitedForBoundedAndTheFrameLatchedAnyway)
{
    struct Case {
        const char* features;
        const char* line;  // the time-out line the latch logs
    } cases[] = {
        {"", "ms, total: 5ms"},
        {"JointMediaOptimizer:MediaCodecOutputBufferMaxWaitTime/50", "ms, total: 20ms"},
        {"JointMediaOptimizer:MediaCodecOutputBufferMaxWaitTime/-1", "Deferred WaitForFrameAvailable() timed out"},
    };
    kit_driver::Clip clip = kit_driver::ReadClip(std::string(GPU_DECODE_CLIPS) + "/avc_640x360.mp4");
    std::vector<kit_driver::ReferencePicture> reference = kit_driver::DecodeReference(clip);
    MIVO::Pexa::Testing::AdapterTestFace::DelayFrameAvailable(30);
    for (const Case& c : cases) {
        base::FeatureList::InitFromCommandLine(c.features, "");
        web_view_test::KitLog log;
        int32_t eos_status = -1;
        std::vector<ShownFrame> shown = Play(clip, &eos_status);
        EXPECT_EQ(eos_status, 0) << c.features;
        ASSERT_EQ(shown.size(), reference.size()) << c.features;
        // The producer published before it announced: the latch gets it.
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_GE(kit_driver::Psnr(shown[i].rgba, reference[i].rgba), 38.0) << c.features << " frame " << i;
        }
        bool logged = false;
        for (const auto& line : log.Lines()) {
            logged = logged || (line.severity == logging::LOGGING_ERROR && line.text.find(c.line) != std::string::npos);
        }
        EXPECT_TRUE(logged) << c.features;
        RunOn(decoder_thread_, [&] { decoder_.reset(); });
        RunOn(decoder_thread_, [] {});
    }
    MIVO::Pexa::Testing::AdapterTestFace::DelayFrameAvailable(0);
    base::FeatureList::InitFromCommandLine("", "");
}

}  // namespace
