// The GPU side of native embeds on Mesa's EGL under Xvfb: the surface
// registry, stream textures made and destroyed over a real GPU channel pipe
// (the renderer's synchronous CreateNativeTexture from a thread of its
// own), and frames a producer draws into the native image announced to the
// renderer's StreamTextureClient end.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/task.h"
#include "gpu/ipc/common/stream_texture_mojom.h"
#include "mojo/bindings.h"
#include "native_image_adapter.h"
#include "port/gpu/ipc/common/gpu_channel_native_mojom.h"
#include "port/gpu/ipc/service/gpu_channel_mivo.h"
#include "port/gpu/ipc/service/native_embed_surface_registry.h"
#include "port/gpu/ipc/service/stream_texture_mivo.h"
#include "support/gl_display.h"
#include "support/kit_log.h"
#include "support/run_on.h"
#include "support/test_root.h"
#include "ui/gl/gl_bindings.h"
#include "web_adapter_testing.h"

namespace {

using MIVO::Pexa::Testing::AdapterTestFace;

// Unregistering id 1 leaves a gap: the next registration gets 3, not 1, so a stale id can't come
// to name another surface. Unknown and removed ids both read as an empty string.
TEST(NativeEmbedSurfaceRegistryTest, IdsCountFromOneAndAreNeverReused)
{
    gpu::NativeEmbedSurfaceRegistry registry;
    EXPECT_EQ(registry.RegisterSurface("11"), 1);
    EXPECT_EQ(registry.RegisterSurface("12"), 2);
    registry.UnregisterSurface(1);
    EXPECT_EQ(registry.GetSurfaceId(1), "");
    EXPECT_EQ(registry.RegisterSurface("13"), 3);
    EXPECT_EQ(registry.GetSurfaceId(2), "12");
    EXPECT_EQ(registry.GetSurfaceId(3), "13");
    EXPECT_EQ(registry.GetSurfaceId(4), "");
}

// Reads the next message from a pipe end, waiting up to timeout_ms.
bool ReadMessage(int fd, mojo::Message* message, int timeout_ms)
{
    // A timeout (0) and a poll error (-1) both count as no message. If the peer has closed, poll
    // may still report the descriptor ready, but recv then returns 0 and the n > 0 test rejects
    // it.
    pollfd p {fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return false;
    // One recv is taken as one whole message, so the buffer has room for the largest. Descriptors
    // are not collected: Parse gets an empty handle list, which makes this helper fit for messages
    // that carry plain data.
    std::vector<uint8_t> buffer(mojo::kMaxMessageSize);
    ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    std::string error;
    return n > 0 && mojo::Message::Parse(buffer.data(), static_cast<size_t>(n), {}, message, &error);
}

// Two threads stand for the two processes: the channel and its manager are made and destroyed on
// gpu_main_, the remote end is bound and used on renderer_, and the test body coordinates them
// from a third thread.
class NativeEmbedGpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        web_view_test::Root();
        ok_ = web_view_test::InitializeGlDisplay(&display_, &config_);
    }
    void SetUp() override
    {
        ASSERT_TRUE(ok_);
        // Clears adapter overrides such as SetNull here and again in TearDown, so a test that
        // fails before undoing its own can't affect the next.
        AdapterTestFace::Reset();
        gpu_main_.Start();
        renderer_.Start();
        base::ScopedFD renderer_end, gpu_end;
        ASSERT_TRUE(mojo::CreateMessagePipe(&renderer_end, &gpu_end));
        // The closures capture locals by reference and their results are read right afterwards, so
        // the fixture depends on RunOn returning after the closure has run.
        OnGpu([&] {
            std::shared_ptr<gpu::SharedContextState> context =
                gpu::SharedContextState::Create(display_, config_);
            ASSERT_NE(context, nullptr);
            ASSERT_TRUE(context->MakeCurrent());
            // The manager takes over the shared context, while the channel gets a plain pointer to
            // the manager. The manager must therefore outlive the channel.
            manager_ = std::make_unique<gpu::GpuChannelManager>(std::move(context));
            channel_ = std::make_unique<gpu::GpuChannel>(manager_.get());
            ASSERT_TRUE(channel_->Bind(std::move(gpu_end)));
        });
        OnRenderer([&] { ASSERT_TRUE(channel_remote_.Bind(std::move(renderer_end))); });
    }
    void TearDown() override
    {
        // Teardown runs from the outside in: the renderer's end, then the channel, then the
        // manager it points to. The last two go on the GPU thread that made the context current,
        // and the threads stop last because these steps still need them.
        OnRenderer([&] { channel_remote_.Reset(); });
        OnGpu([&] {
            channel_.reset();
            manager_.reset();
        });
        renderer_.Stop();
        gpu_main_.Stop();
        AdapterTestFace::Reset();
    }

    template <typename Fn>
    void OnGpu(Fn fn) { web_view_test::RunOn(gpu_main_, fn); }
    template <typename Fn>
    void OnRenderer(Fn fn) { web_view_test::RunOn(renderer_, fn); }

    // The renderer's synchronous call; returns the reply's native embed id
    // and keeps the renderer's end of the StreamTexture pipe.
    int32_t CreateNativeTexture(int32_t native_id, base::ScopedFD* stream_texture = nullptr)
    {
        // A failed ASSERT inside the closure leaves the closure but not this method. Starting from
        // -2, which is neither a real id nor the -1 reply for a missing image, keeps such a
        // failure distinguishable.
        int32_t native_embed_id = -2;
        OnRenderer([&] {
            base::ScopedFD remote, receiver;
            ASSERT_TRUE(mojo::CreateMessagePipe(&remote, &receiver));
            // The receiver end travels to the GPU side inside the call, so one round trip both
            // creates the texture and connects its pipe.
            mojo::Message call = gpu::mojom::EncodeCreateNativeTexture(native_id, std::move(receiver));
            mojo::Message reply;
            ASSERT_TRUE(channel_remote_.SyncCall(call.name, std::move(call.payload), std::move(call.handles), &reply));
            EXPECT_EQ(reply.flags & mojo::kMessageIsSync, mojo::kMessageIsSync);
            std::string error;
            ASSERT_TRUE(gpu::mojom::DecodeCreateNativeTextureReply(reply, &native_embed_id, &error)) << error;
            // Without an out parameter the renderer's end closes when the closure ends. The
            // texture outlives that: the create-twice test still finds it by native_id afterwards.
            if (stream_texture) *stream_texture = std::move(remote);
        });
        return native_embed_id;
    }
    // The renderer's host, after its destroyed notice, flushing the destroy.
    void DestroyNativeTexture(int32_t native_id)
    {
        OnRenderer([&] {
            mojo::Message flush = gpu::mojom::EncodeFlushDeferredRequests({native_id});
            ASSERT_TRUE(channel_remote_.Send(flush.name, std::move(flush.payload)));
        });
        // The flush is one-way, so there is no reply to wait for. The empty task drains what the
        // GPU thread already has, the sleep gives the message time to arrive, and the second empty
        // task waits behind whatever it queued meanwhile.
        OnGpu([] {});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        OnGpu([] {});
    }
    // The renderer's deferred requests, flushed and executed.
    void Flush(const std::vector<gpu::mojom::DeferredRequest>& requests)
    {
        // Requests given together travel in one message and in the order of the vector, which
        // matters when an announcement must precede a destroy.
        OnRenderer([&] {
            mojo::Message flush = gpu::mojom::EncodeDeferredRequests(requests);
            ASSERT_TRUE(channel_remote_.Send(flush.name, std::move(flush.payload)));
        });
        OnGpu([] {});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        OnGpu([] {});
    }
    bool ImageExists(const gpu::Mailbox& mailbox)
    {
        bool found = false;
        // The lookup runs on the GPU thread, so it comes after work already queued there; the
        // backing is dropped at once and just the result is kept.
        OnGpu([&] {
            gpu::SharedImageBacking backing;
            found = manager_->shared_image_manager()->Find(mailbox, &backing);
        });
        return found;
    }
    // The producer the host draws with, and one frame of a colour.
    MIVO::Pexa::NativeImageProducer* Producer(int32_t native_id)
    {
        // Stays null when the native_id has no texture, since the ASSERT below leaves just the
        // closure; callers check the result.
        MIVO::Pexa::NativeImageProducer* producer = nullptr;
        OnGpu([&] {
            gpu::StreamTexture* texture = channel_->FindNativeTexture(native_id);
            ASSERT_NE(texture, nullptr);
            producer = static_cast<MIVO::Pexa::NativeImageProducer*>(texture->texture_owner()->CreateOutputWindow());
        });
        return producer;
    }
    // Runs on the test's own thread, not on gpu_main_, so the frame notice has to cross to the GPU
    // thread before anything reaches the client. The clear must stay between BeginFrame and
    // EndFrame to land in the producer's frame.
    static void Draw(MIVO::Pexa::NativeImageProducer* producer, int32_t width, int32_t height)
    {
        ASSERT_TRUE(producer->BeginFrame(width, height));
        gl::g_gl.glClearColor(1, 0, 0, 1);
        gl::g_gl.glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(producer->EndFrame());
    }

    static bool ok_;
    static EGLDisplay display_;
    static EGLConfig config_;
    web_view_test::KitLog log_;
    base::Thread gpu_main_ {"gpu_main"};
    base::Thread renderer_ {"renderer"};
    // Declared before channel_, so that even implicit destruction, which runs in reverse, would
    // take the channel before the manager it points to.
    std::unique_ptr<gpu::GpuChannelManager> manager_;
    std::unique_ptr<gpu::GpuChannel> channel_;
    mojo::Remote channel_remote_;
};
bool NativeEmbedGpuTest::ok_ = false;
EGLDisplay NativeEmbedGpuTest::display_ = EGL_NO_DISPLAY;
EGLConfig NativeEmbedGpuTest::config_ = nullptr;

TEST_F(NativeEmbedGpuTest, CreateAndDestroyTwiceKeepOneTextureAndLogTheSecond)
{
    const std::string kCreateTwice = "[NativeEmbed] Trying to create a StreamTexture with an existing native_id.";
    const std::string kDestroyTwice = "[NativeEmbed] Trying to destroy a non-existent native texture.";
    // The registry is a process-wide singleton and other tests also draw ids from it, so this test
    // compares ids relative to the first instead of expecting 1.
    int32_t first = CreateNativeTexture(7);
    ASSERT_GT(first, 0);
    // A repeated native_id answers with the existing embed id and logs an error. The single Create
    // line in the log shows that no second texture was built and then discarded.
    EXPECT_EQ(CreateNativeTexture(7), first);
    EXPECT_EQ(log_.Count(logging::LOGGING_ERROR, kCreateTwice), 1);
    EXPECT_EQ(log_.Count(logging::LOGGING_INFO, "[NativeEmbed] StreamTexture::Create."), 1);

    // The registry names the native image's surface by the embed id.
    std::string surface = gpu::NativeEmbedSurfaceRegistry::GetInstance()->GetSurfaceId(first);
    ASSERT_FALSE(surface.empty());
    OnGpu([&] {
        uint64_t id = 0;
        // The registry stores the surface id as decimal text, hence the conversion of the 64-bit
        // number before comparing.
        ASSERT_TRUE(channel_->FindNativeTexture(7)->texture_owner()->GetNativeImageSurfaceId(&id));
        EXPECT_EQ(surface, std::to_string(id));
        EXPECT_EQ(channel_->route_count(), 1u);
    });

    int32_t second = CreateNativeTexture(8);
    // The rejected duplicate used up no id, so the next texture follows directly on the first.
    EXPECT_EQ(second, first + 1);
    DestroyNativeTexture(7);
    EXPECT_EQ(log_.Count(logging::LOGGING_ERROR, kDestroyTwice), 0);
    EXPECT_EQ(gpu::NativeEmbedSurfaceRegistry::GetInstance()->GetSurfaceId(first), "");
    OnGpu([&] {
        EXPECT_EQ(channel_->FindNativeTexture(7), nullptr);
        // One route is left, that of native_id 8; destroying 7 removed its own route and its
        // registry entry and nothing else.
        EXPECT_EQ(channel_->route_count(), 1u);
    });
    DestroyNativeTexture(7);
    EXPECT_EQ(log_.Count(logging::LOGGING_ERROR, kDestroyTwice), 1);

    // Destroyed ids are not handed out again.
    EXPECT_EQ(CreateNativeTexture(7), second + 1);
}

TEST_F(NativeEmbedGpuTest, FramesWaitForASizeAndAnUnchangedSizeIsABareNotice)
{
    base::ScopedFD stream_texture;
    ASSERT_GT(CreateNativeTexture(3, &stream_texture), 0);
    // A second pipe carries the notices: its receiver goes to the GPU side with StartListening,
    // and the test reads the other end directly in place of a renderer client.
    base::ScopedFD client, client_receiver;
    ASSERT_TRUE(mojo::CreateMessagePipe(&client, &client_receiver));
    ASSERT_TRUE(mojo::WriteMessage(stream_texture.get(), gpu::mojom::EncodeStartListening(std::move(client_receiver))));
    // A size with a zero side counts as not known yet, so this update must not release frames.
    ASSERT_TRUE(mojo::WriteMessage(stream_texture.get(), gpu::mojom::EncodeUpdateRotatedVisibleSize(gfx::Size(0, 100))));
    MIVO::Pexa::NativeImageProducer* producer = Producer(3);
    ASSERT_NE(producer, nullptr);

    // A frame before the size is known stays pending.
    Draw(producer, 100, 100);
    mojo::Message message;
    // The silence is also a wait: the 300 ms give the GPU thread time to handle the frame, so
    // frame_pending below reflects a frame that arrived and was held back.
    EXPECT_FALSE(ReadMessage(client.get(), &message, 300));
    OnGpu([&] { EXPECT_TRUE(channel_->FindNativeTexture(3)->frame_pending()); });

    auto next = [&]() {
        gpu::mojom::StreamTextureCall call;
        // 99 matches neither notice compared below, so a timeout fails the caller's ordinal check
        // instead of passing as a default value. The 5000 ms are an upper bound; a message that
        // arrives sooner returns at once.
        call.ordinal = 99;
        mojo::Message got;
        if (!ReadMessage(client.get(), &got, 5000)) return call;
        std::string error;
        EXPECT_TRUE(gpu::mojom::DecodeStreamTextureClientCall(&got, &call, &error)) << error;
        return call;
    };
    // No new frame is drawn here: the size update alone must release the pending one, now with its
    // size, rectangle and mailbox.
    ASSERT_TRUE(mojo::WriteMessage(stream_texture.get(), gpu::mojom::EncodeUpdateRotatedVisibleSize(gfx::Size(100, 100))));
    gpu::mojom::StreamTextureCall first = next();
    ASSERT_EQ(first.ordinal, gpu::mojom::kOnFrameWithInfoAvailable);
    EXPECT_EQ(first.size, gfx::Size(100, 100));
    EXPECT_EQ(first.visible_rect, gfx::Rect(0, 0, 100, 100));
    EXPECT_FALSE(first.mailbox.IsZero());
    gpu::SharedImageBacking backing;
    ASSERT_TRUE(manager_->shared_image_manager()->Find(first.mailbox, &backing));
    EXPECT_EQ(backing.texture_target, 36197u);
    EXPECT_EQ(backing.size, gfx::Size(100, 100));

    // The same coded size and rectangle again: the bare notice.
    Draw(producer, 100, 100);
    // The renderer already has the mailbox for this size, so the notice carries the ordinal
    // without new information.
    EXPECT_EQ(next().ordinal, gpu::mojom::kOnFrameAvailable);

    // A new size: information again, under a new mailbox.
    ASSERT_TRUE(mojo::WriteMessage(stream_texture.get(), gpu::mojom::EncodeUpdateRotatedVisibleSize(gfx::Size(60, 40))));
    // The size update is written before the frame is drawn, so both already agree on 60x40 when
    // the frame is announced.
    Draw(producer, 60, 40);
    gpu::mojom::StreamTextureCall resized = next();
    ASSERT_EQ(resized.ordinal, gpu::mojom::kOnFrameWithInfoAvailable);
    EXPECT_EQ(resized.size, gfx::Size(60, 40));
    EXPECT_NE(resized.mailbox, first.mailbox);

    DestroyNativeTexture(3);
    // The renderer announced neither mailbox, so the texture held the last references and both
    // images go with it.
    EXPECT_EQ(manager_->shared_image_manager()->size(), 0u);
}

// The stream texture holds its images until the renderer announces a newer
// one; the renderer's reference keeps an image past its texture; each
// image is destroyed with its last reference, once.
TEST_F(NativeEmbedGpuTest, SharedImagesLiveWhileTheTextureOrTheRendererHoldsThem)
{
    const std::string kNotHeld =
        "Trying to destroy a shared image the renderer does not hold (released or never announced).";
    const std::string kGone = "Trying to announce a shared image that does not exist (released or never made).";
    using Request = gpu::mojom::DeferredRequest;
    base::ScopedFD stream_texture;
    ASSERT_GT(CreateNativeTexture(4, &stream_texture), 0);
    base::ScopedFD client, client_receiver;
    ASSERT_TRUE(mojo::CreateMessagePipe(&client, &client_receiver));
    ASSERT_TRUE(mojo::WriteMessage(stream_texture.get(), gpu::mojom::EncodeStartListening(std::move(client_receiver))));
    MIVO::Pexa::NativeImageProducer* producer = Producer(4);
    ASSERT_NE(producer, nullptr);
    // Successive calls need different sizes: a repeated size would bring the bare notice, which
    // has no mailbox, and fail the ordinal check. EXPECT is used because a fatal ASSERT can't be
    // used in a function that returns a value.
    auto frame_at = [&](int32_t width, int32_t height) {
        gpu::mojom::StreamTextureCall call;
        EXPECT_TRUE(mojo::WriteMessage(stream_texture.get(),
                                       gpu::mojom::EncodeUpdateRotatedVisibleSize(gfx::Size(width, height))));
        Draw(producer, width, height);
        mojo::Message got;
        std::string error;
        EXPECT_TRUE(ReadMessage(client.get(), &got, 5000));
        EXPECT_TRUE(gpu::mojom::DecodeStreamTextureClientCall(&got, &call, &error)) << error;
        EXPECT_EQ(call.ordinal, gpu::mojom::kOnFrameWithInfoAvailable);
        return call.mailbox;
    };
    gpu::Mailbox first = frame_at(100, 100);
    gpu::Mailbox second = frame_at(60, 40);
    // Not yet announced: the texture keeps both.
    EXPECT_TRUE(ImageExists(first));
    EXPECT_TRUE(ImageExists(second));

    // The layer moves from the first image to the second.
    Flush({Request::AnnounceSharedImage(first, 13)});
    // Announcing the second image makes the texture let go of the older first one, which leaves
    // the renderer's reference; the destroy in the same flush drops that too, and the first image
    // is gone.
    Flush({Request::AnnounceSharedImage(second, 13), Request::DestroySharedImage(first, 0)});
    EXPECT_FALSE(ImageExists(first));
    EXPECT_TRUE(ImageExists(second));
    OnGpu([&] {
        EXPECT_EQ(channel_->FindNativeTexture(4)->produced_images(), std::vector<gpu::Mailbox>({second}));
        EXPECT_EQ(channel_->held_shared_image_count(), 1u);
    });

    // A use after release changes nothing and says so.
    Flush({Request::DestroySharedImage(first, 0), Request::AnnounceSharedImage(first, 13)});
    EXPECT_EQ(log_.Count(logging::LOGGING_ERROR, kNotHeld), 1);
    EXPECT_EQ(log_.Count(logging::LOGGING_ERROR, kGone), 1);
    OnGpu([&] { EXPECT_EQ(channel_->held_shared_image_count(), 1u); });

    // The texture goes first: the image the renderer still shows stays, and
    // keeps its texture, until the renderer's release.
    DestroyNativeTexture(4);
    ASSERT_TRUE(ImageExists(second));
    OnGpu([&] {
        gpu::SharedImageBacking backing;
        ASSERT_TRUE(manager_->shared_image_manager()->Find(second, &backing));
        // The backing itself keeps the texture's owner alive, so the GL texture stays valid after
        // the StreamTexture that made it has been destroyed.
        ASSERT_NE(backing.texture_owner, nullptr);
        EXPECT_NE(backing.texture_owner->texture_id(), 0u);
    });
    Flush({Request::DestroySharedImage(second, 7)});
    EXPECT_FALSE(ImageExists(second));
    OnGpu([&] { EXPECT_EQ(manager_->shared_image_manager()->size(), 0u); });
    // The reference was given up by the flush before, so this repeat is refused and logged: one
    // such error from the first image plus this one makes 2.
    Flush({Request::DestroySharedImage(second, 0)});
    EXPECT_EQ(log_.Count(logging::LOGGING_ERROR, kNotHeld), 2);
}

// A renderer whose channel goes drops the references it held.
TEST_F(NativeEmbedGpuTest, AGoneChannelReleasesWhatItsRendererHeld)
{
    // No stream texture is involved: the mailbox is registered directly with an empty backing, so
    // the references can be counted by hand.
    gpu::Mailbox mailbox = gpu::Mailbox::Generate();
    OnGpu([&] { ASSERT_TRUE(manager_->shared_image_manager()->Register(mailbox, {})); });
    Flush({gpu::mojom::DeferredRequest::AnnounceSharedImage(mailbox, 13)});
    OnGpu([&] {
        EXPECT_EQ(channel_->held_shared_image_count(), 1u);
        // Registering gave one reference and the announcement a second. Releasing the first leaves
        // the image hanging on what the channel holds for its renderer.
        ASSERT_TRUE(manager_->shared_image_manager()->Release(mailbox));  // the producer's
    });
    EXPECT_TRUE(ImageExists(mailbox));
    OnGpu([&] {
        // The count is checked in the same closure, so the references must be dropped during the
        // channel's destruction and not by a later task. TearDown's own reset then finds an empty
        // pointer and does nothing.
        channel_.reset();
        EXPECT_EQ(manager_->shared_image_manager()->size(), 0u);
    });
}

TEST_F(NativeEmbedGpuTest, WithoutANativeImageTheReplyIsMinusOne)
{
    AdapterTestFace::SetNull("CreateNativeImageAdapter");
    // -1 comes from a decoded reply; a call that failed on the way would have left the helper's
    // -2.
    EXPECT_EQ(CreateNativeTexture(5), -1);
    AdapterTestFace::SetNull("CreateNativeImageAdapter", false);
    // The texture exists (its owner has no image) but registers nothing.
    OnGpu([&] { EXPECT_NE(channel_->FindNativeTexture(5), nullptr); });
}

TEST_F(NativeEmbedGpuTest, AnUnknownChannelCallClosesTheChannel)
{
    // The send itself succeeds, as it is one-way and the renderer's end doesn't check the method
    // number. The refusal happens when the GPU side reads the message, hence the wait before
    // looking.
    OnRenderer([&] { ASSERT_TRUE(channel_remote_.Send(12, {8, 0, 0, 0, 0, 0, 0, 0})); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The bad message unbinds the receiver but leaves the channel object in place, so it can still
    // be queried here and is destroyed in TearDown as usual.
    OnGpu([&] { EXPECT_FALSE(channel_->receiver().is_bound()); });
    EXPECT_TRUE(log_.Has(logging::LOGGING_ERROR, "bad message: Validation failed for gpu.mojom.GpuChannel method 12: unknown method"));
}

}  // namespace
