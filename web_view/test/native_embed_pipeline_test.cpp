// Native embeds end to end: a real page's <embed> read by the kit's page
// model on the UI thread, the renderer side on a thread of its own taking
// a stream texture from the GPU channel (Mesa's EGL on its GPU main
// thread) and reporting to the browser's native bridge manager on the
// browser's thread, every call crossing a real pipe.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/task.h"
#include "include/cef_scheme.h"
#include "kit/browser_host_core.h"
#include "kit/native_embed_model.h"
#include "mojo/bindings.h"
#include "port/cef/libcef/browser/browser_host_native_embed.h"
#include "port/content/browser/web_contents/web_contents_native_embed.h"
#include "port/content/renderer/media/native_embed_frame_bridge.h"
#include "port/gpu/ipc/service/gpu_channel_mivo.h"
#include "port/gpu/ipc/service/native_embed_surface_registry.h"
#include "port/gpu/ipc/service/stream_texture_mivo.h"
#include "port/third_party/blink/renderer/core/html/media/html_native_element.h"
#include "native_image_adapter.h"
#include "ui/gl/gl_bindings.h"
#include "support/embed_output.h"
#include "support/gl_display.h"
#include "support/kit_test_env.h"
#include "support/run_on.h"
#include "support/test_pages.h"
#include "support/test_root.h"

namespace {

// Keeps the browser's last frame whole (BGRA, top row first).
class FrameKeepingClient : public engine_kit_test::RecordingClient {
public:
    using RecordingClient::RecordingClient;
    // Runs the base class's recording first and then copies the whole frame, so the pixels can
    // still be read after the callback has returned. The buffer is taken as w * h * 4 bytes, four
    // per pixel with no padding between rows; an 800 by 600 frame is 1,920,000 bytes.
    void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirty, const void* buffer,
                 int w, int h) override
    {
        RecordingClient::OnPaint(browser, type, dirty, buffer, w, h);
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        // The cast comes before the multiplications, so the byte count is worked out in size_t and
        // not in int.
        last_frame.assign(p, p + static_cast<size_t>(w) * h * 4);
    }
    // Empty until the first paint. The test waits on that before it indexes into the frame.
    std::vector<uint8_t> last_frame;
};

using engine_kit_test::RunUntil;

// Shared by the environment, which creates and drops it, and the test body, which adds its page to
// it. It is null before SetUp and after TearDown.
CefRefPtr<engine_kit_test::TestPageFactory> g_pages;

class PipelineEnvironment : public engine_kit_test::KitEnvironment {
public:
    // The order matters: the kit is brought up by the base class before a scheme handler factory
    // is registered with it, and the factory must exist by then because the registration takes it.
    void SetUp() override
    {
        web_view_test::Root();
        KitEnvironment::SetUp();
        g_pages = new engine_kit_test::TestPageFactory();
        // A fatal failure in an environment's SetUp keeps gtest from running the tests, so no page
        // load is tried without a handler for its host.
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "e.test.invalid", g_pages));
    }
    void TearDown() override
    {
        // Lets go of this file's reference while the kit is still up; the base TearDown comes
        // after it.
        g_pages = nullptr;
        KitEnvironment::TearDown();
    }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new PipelineEnvironment);


// One report as the delegate received it. The test expects status 0 for creation, 1 for a resize
// and 2 for removal.
struct Update {
    content::NativeEmbedInfo info;
    int32_t status;
};

// The web contents' delegate: records the report, then hands it to the
// browser host's status update, whose host-facing records are kept too.
class Recorder : public content::NativeEmbedWebContentsDelegate, public CefNativeEmbedLifecycleClient {
public:
    // The lock covers the push alone and is released before browser_host is called. That call
    // leads back into OnNativeEmbedLifecycleChange, which takes the same mutex; std::mutex is not
    // recursive, so holding it across the call could deadlock.
    void OnNativeEmbedStatusUpdate(const content::NativeEmbedInfo& info, int32_t status) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            updates.push_back({info, status});
        }
        browser_host.OnNativeEmbedStatusUpdate(info, status);
    }
    // The second half of the path: what browser_host makes of an update arrives here, so a host
    // record can appear a moment after the update it came from.
    void OnNativeEmbedLifecycleChange(const CefNativeEmbedLifecycleData& data) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        host_records.push_back(data);
    }
    // Returns a copy made under the lock, so the test thread can look through it while the browser
    // thread goes on appending.
    std::vector<CefNativeEmbedLifecycleData> HostRecords()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return host_records;
    }
    // Given this Recorder as its client, which closes the loop from a status update to a host
    // record within one object.
    CefBrowserHostNativeEmbed browser_host {this};
    std::vector<CefNativeEmbedLifecycleData> host_records;
    // Reports are appended and never removed, so an index keeps its meaning through the test: 0 is
    // the creation, 1 the resize, 2 the removal.
    std::vector<Update> Updates()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return updates;
    }
    // Guards both updates and host_records. Code outside the class should go through the two
    // copying getters.
    std::mutex mutex;
    std::vector<Update> updates;
};

// Follows one embed through its life: set up the three sides, load the page, check the creation
// report, draw a frame and present it, resize, remove, then tear down. Each stage uses ids or
// objects from the one before, so the stages can't be reordered.
TEST(NativeEmbedPipelineTest, APagesEmbedIsCreatedResizedAndDestroyedOnce)
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    ASSERT_TRUE(web_view_test::InitializeGlDisplay(&display, &config));
    const std::string url = "https://e.test.invalid/embed.html";
    engine_kit_test::TestPage page;
    // Both sizes are odd, so dividing by the pixel ratio of 2 leaves a half and shows the
    // rounding: 301 / 2 = 150.5 is reported as 151, and 201 / 2 = 100.5 as 101. The zero margin
    // keeps the body from shifting the embed.
    page.body = "<body style='margin:0'><embed id=cam type='Native/camera;x=1' src='x://cam'"
                " style='width:301px;height:201px'></body>";
    g_pages->Add(url, page);

    // Three threads besides the test's own, which acts as the UI thread. An object made on one of
    // them is used and destroyed there too, which is why the rest of the test goes through RunOn
    // and PostTask.
    base::Thread browser_thread("browser"), renderer("renderer"), gpu_main("gpu_main");
    browser_thread.Start();
    renderer.Start();
    gpu_main.Start();
    Recorder recorder;
    std::unique_ptr<content::RenderProcessHost> process;
    std::unique_ptr<content::WebContentsFrames> frames;
    std::unique_ptr<content::WebContentsNativeEmbed> embeds;
    std::unique_ptr<gpu::GpuChannelManager> manager;
    std::unique_ptr<gpu::GpuChannel> channel;
    std::unique_ptr<content::NativeEmbedFrameBridge> bridge;
    // The two ends of one pipe. The renderer's bridge takes the first and the GPU channel the
    // second, and each is moved from, so neither may be used here afterwards.
    base::ScopedFD gpu_renderer, gpu_service;
    content::RenderFrameHost* frame = nullptr;
    ASSERT_TRUE(mojo::CreateMessagePipe(&gpu_renderer, &gpu_service));
    // The code relies on RunOn returning after the lambda has run: the lambdas capture locals by
    // reference, and their results are read straight after the call.
    web_view_test::RunOn(browser_thread, [&] {
        process = std::make_unique<content::RenderProcessHost>(nullptr, 3, [](IPC::Message) { return true; });
        frames = std::make_unique<content::WebContentsFrames>();
        frame = frames->CreateFrame(process.get(), 1, nullptr);
        // The lambda holds its own copy of the URL, and that is the address the reports are
        // expected to carry in info.url.
        embeds = std::make_unique<content::WebContentsNativeEmbed>(frames.get(), [url] { return url; });
        embeds->SetDelegate(&recorder);
    });
    // An EGL context is current per thread, so it is created and made current on the thread that
    // will serve the channel. The manager takes the context over, and the channel is built on the
    // manager.
    web_view_test::RunOn(gpu_main, [&] {
        std::shared_ptr<gpu::SharedContextState> context = gpu::SharedContextState::Create(display, config);
        ASSERT_TRUE(context && context->MakeCurrent());
        manager = std::make_unique<gpu::GpuChannelManager>(std::move(context));
        channel = std::make_unique<gpu::GpuChannel>(manager.get());
        ASSERT_TRUE(channel->Bind(std::move(gpu_service)));
    });
    // The frame's broker hands each host request to the browser thread.
    auto broker = [&](const std::string& name, base::ScopedFD receiver) {
        EXPECT_EQ(name, "media.mojom.NativeBridgeHost");
        // ScopedFD can be moved but not copied. Holding it through a shared_ptr keeps the posted
        // lambda copyable, and the descriptor is moved out when the task runs.
        auto fd = std::make_shared<base::ScopedFD>(std::move(receiver));
        // embeds and frame are captured by reference and read later on the browser thread, so both
        // must outlive requests from the bridge. The teardown keeps to this by resetting the
        // bridge before embeds.
        browser_thread.task_runner()->PostTask([&, fd] { embeds->BindNativeBridgeHost(frame, std::move(*fd)); });
    };
    web_view_test::RunOn(renderer, [&] {
        bridge = std::make_unique<content::NativeEmbedFrameBridge>(broker, std::move(gpu_renderer), "https://e.test.invalid");
    });
    // The surface's id as pointer targeting would take it to the model.
    std::mutex surfaces_mutex;
    // Written by the bridge's callback and read by the test thread, in both cases under
    // surfaces_mutex. Each pair is the owner's key and the embed id it was given.
    std::vector<std::pair<int, int32_t>> surfaces;
    web_view_test::RunOn(renderer, [&] {
        bridge->SetSurfaceCallback([&](int owner_key, int32_t native_embed_id) {
            std::lock_guard<std::mutex> lock(surfaces_mutex);
            surfaces.emplace_back(owner_key, native_embed_id);
        });
    });

    // A view of 400 by 300 at scale 2, so the page should see a devicePixelRatio of 2, which is
    // checked below before any size depends on it.
    CefRefPtr<FrameKeepingClient> client = new FrameKeepingClient(400, 300, 2.0f);
    CefRefPtr<CefBrowser> browser = engine_kit_test::CreateTestBrowser(client, url);
    ASSERT_TRUE(browser);
    // The page model is made after the load has ended, so that the embed is already in the
    // document.
    ASSERT_TRUE(RunUntil([&] { return !client->ends.empty(); }));
    // An unchecked downcast: it holds as long as the kit's browsers have a CefBrowserHostCore as
    // their host.
    auto* host = static_cast<CefBrowserHostCore*>(browser->GetHost().get());
    auto model = std::make_unique<cef_kit::NativeEmbedPageModel>(host);
    double ratio = 0;
    host->EvaluateScript("devicePixelRatio", [&](CefRefPtr<CefValue> v, const std::string&) {
        // A script number can arrive as an integer or as a double, and a whole value such as 2 may
        // be either. The starting value 0 means no answer yet, so the wait below asks for more
        // than 0.
        ratio = v->GetType() == VTYPE_INT ? v->GetInt() : v->GetDouble();
    });
    ASSERT_TRUE(RunUntil([&] { return ratio > 0; }));
    EXPECT_EQ(ratio, 2);
    // Each refresh of the model reaches the renderer side.
    auto push = [&] {
        // The owners are copied on the test's thread, so the renderer thread never reads the model
        // itself.
        std::vector<content::NativeEmbedOwnerState> owners;
        for (const cef_kit::NativeEmbedOwner& owner : model->owners()) {
            owners.push_back({owner.backend_node_id, owner.embed_element_id, owner.service_type, owner.native_source,
                              owner.layout_width(), owner.layout_height()});
        }
        // owners and ratio travel by value, but bridge is captured by reference and must still be
        // set when the task runs. The teardown therefore drops the model, the source of these
        // pushes, before it resets the bridge.
        renderer.task_runner()->PostTask([&bridge, owners, ratio] { bridge->Update(owners, ratio); });
    };
    // The callback is in place before the mode is switched on, so a change caused by the switch is
    // not missed. The explicit push after it covers owners the model already has.
    model->SetChangeCallback(push);
    model->SetNativeEmbedModeEnabled(true);
    push();

    ASSERT_TRUE(RunUntil([&] { return !recorder.Updates().empty(); }));
    Update created = recorder.Updates()[0];
    EXPECT_EQ(created.status, 0);
    EXPECT_GT(created.info.native_embed_id, 0);
    EXPECT_EQ(created.info.embed_element_id, "cam");
    // The page wrote Native/camera;x=1: the type is reported in lower case and without its
    // parameter.
    EXPECT_EQ(created.info.native_type, "native/camera");
    EXPECT_EQ(created.info.native_source, "x://cam");
    // The page's 301 by 201 divided by the ratio 2 and rounded up.
    EXPECT_EQ(created.info.native_size, gfx::Size(151, 101));
    EXPECT_EQ(created.info.url, url);
    // The host's record: embed id "1"-style decimal text and the surface id
    // of the stream texture's native image.
    // Recorded on the browser thread just after the update.
    ASSERT_TRUE(RunUntil([&] { return !recorder.HostRecords().empty(); }));
    CefNativeEmbedLifecycleData host_record = recorder.HostRecords()[0];
    EXPECT_EQ(host_record.status, 0);
    EXPECT_EQ(host_record.embed_id, std::to_string(created.info.native_embed_id));
    EXPECT_EQ(host_record.surface_id,
              gpu::NativeEmbedSurfaceRegistry::GetInstance()->GetSurfaceId(created.info.native_embed_id));
    EXPECT_FALSE(host_record.surface_id.empty());
    // The surface id is text made of decimal digits alone; find_first_not_of gives npos when no
    // other character is found.
    EXPECT_EQ(host_record.surface_id.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(host_record.width, 151);
    EXPECT_EQ(host_record.height, 101);
    EXPECT_EQ(host_record.url, url);

    // The backend node id is the key shared by the model, the bridge and the surface callback. It
    // stays the same for the element, so it is read once and reused.
    int owner_key = model->owners().at(0).backend_node_id;
    // The renderer tells its owner of the surface after the element has sent
    // its report to the browser, so the browser's record can come first.
    auto heard_surfaces = [&] {
        std::lock_guard<std::mutex> lock(surfaces_mutex);
        return surfaces;
    };
    ASSERT_TRUE(RunUntil([&] { return !heard_surfaces().empty(); }));
    const std::vector<std::pair<int, int32_t>> surface_notices = heard_surfaces();
    // Exactly one notice, although the owner list may have been pushed more than once: an
    // unchanged owner must not get a second surface.
    ASSERT_EQ(surface_notices.size(), 1u);
    EXPECT_EQ(surface_notices[0], std::make_pair(owner_key, created.info.native_embed_id));
    // Closes the loop: the id handed out on the renderer side is stored in the model under the
    // same owner.
    model->SetNativeEmbedId(owner_key, surface_notices[0].second);
    EXPECT_EQ(model->owners().at(0).native_embed_id, created.info.native_embed_id);

    // The host draws into the embed's native window: the frame reaches the
    // element's layer as the GPU side's shared image.
    MIVO::Pexa::NativeImageProducer* producer = nullptr;
    // An ASSERT inside a lambda returns from the lambda and not from the test. The test thread
    // therefore checks producer again before using it.
    web_view_test::RunOn(gpu_main, [&] {
        gpu::StreamTexture* texture = channel->FindNativeTextureByEmbedId(created.info.native_embed_id);
        ASSERT_NE(texture, nullptr);
        producer = static_cast<MIVO::Pexa::NativeImageProducer*>(texture->texture_owner()->CreateOutputWindow());
    });
    ASSERT_NE(producer, nullptr);
    // Drawn from the test's thread at the embed's native size. The opaque red clear is the colour
    // looked for in the presented picture later.
    ASSERT_TRUE(producer->BeginFrame(151, 101));
    gl::g_gl.glClearColor(1, 0, 0, 1);
    gl::g_gl.glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(producer->EndFrame());
    blink::WebNativeVideoFrame shown;
    // Polls until the layer both holds a frame and has been asked to display. The layer is read on
    // the renderer thread, and the frame is copied out there, so nothing shared is touched after
    // RunOn returns.
    ASSERT_TRUE(RunUntil([&] {
        bool has = false;
        web_view_test::RunOn(renderer, [&] {
            const auto& layer = bridge->NativeElementOf(owner_key)->cc_layer();
            has = layer && layer->has_frame() && layer->display_requests() > 0;
            if (has) shown = layer->frame();
        });
        return has;
    }));
    EXPECT_EQ(shown.coded_size, gfx::Size(151, 101));
    EXPECT_EQ(shown.visible_rect, gfx::Rect(0, 0, 151, 101));
    gpu::SharedImageBacking backing;
    EGLContext gpu_context = EGL_NO_CONTEXT;
    web_view_test::RunOn(gpu_main, [&] {
        ASSERT_TRUE(manager->shared_image_manager()->Find(shown.mailbox, &backing));
        EXPECT_EQ(backing.texture_target, 36197u);
        // Texture names have a meaning only within a context and those sharing with it, so the
        // context is kept to go with backing.texture_id into the presenting step.
        gpu_context = manager->GetSharedContextState()->context();
        // Waits until the GL commands issued so far in this thread's context are complete, before
        // the texture is used from the test's thread.
        gl::g_gl.glFinish();
    });

    // Same-layer display: the output stage draws the browser's frame into
    // the view's native window and the embed's shared image over it at the
    // owner's box in device pixels.
    // Frames come from the browser's screencast on their own schedule: the
    // load can end and the embed be shown before the first one arrives.
    ASSERT_TRUE(RunUntil([&] { return !client->last_frame.empty(); }));
    const int frame_width = client->frame_width, frame_height = client->frame_height;
    const cef_kit::NativeEmbedRect& box = model->owners().at(0).content_box;
    // Page units times the ratio give device pixels: 301 * 2 = 602 and 201 * 2 = 402. This is
    // larger than the native size of 151 by 101, so the image is stretched over the box.
    web_view_test::EmbedBox device {static_cast<int>(box.x * ratio), static_cast<int>(box.y * ratio),
                                    static_cast<int>(box.width * ratio), static_cast<int>(box.height * ratio)};
    EXPECT_EQ(device.width, 602);
    EXPECT_EQ(device.height, 402);
    // Twenty pixels right of the box at half its height. With the box at x 0 that is 0 + 602 + 20
    // = 622, which must still lie inside the frame.
    const int outside_x = device.x + device.width + 20, outside_y = device.y + device.height / 2;
    ASSERT_LT(outside_x, frame_width);
    // Three points inside the box, then one outside; the checks below depend on this order. The
    // corner points sit slightly inside the edges, so a box misplaced by a few pixels shows up
    // while blending at the very edge does not matter.
    std::vector<std::pair<int, int>> points = {{device.x + device.width / 2, device.y + device.height / 2},
                                               {device.x + 2, device.y + 2},
                                               {device.x + device.width - 3, device.y + device.height - 3},
                                               {outside_x, outside_y}};
    std::vector<web_view_test::Rgb> colours;
    ASSERT_TRUE(web_view_test::PresentPageWithEmbed(gpu_context, client->last_frame, frame_width, frame_height,
                                                    backing.texture_id, device, points, &colours));
    ASSERT_EQ(colours.size(), points.size());
    // Covers the three inside points. The limits leave room for colour conversion but still need a
    // clear red.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(colours[i].r > 200 && colours[i].g < 50 && colours[i].b < 50) << points[i].first << "," << points[i].second;
    }
    // Outside the box: the page's own pixels.
    const uint8_t* page_pixel = &client->last_frame[(static_cast<size_t>(outside_y) * frame_width + outside_x) * 4];
    // The kept frame is BGRA, so red is byte 2 and blue is byte 0. A difference of 2 per channel
    // is allowed for rounding.
    EXPECT_NEAR(colours[3].r, page_pixel[2], 2);
    EXPECT_NEAR(colours[3].g, page_pixel[1], 2);
    EXPECT_NEAR(colours[3].b, page_pixel[0], 2);

    bool done = false;
    host->EvaluateScript("document.getElementById('cam').style.width = '401px'", [&](CefRefPtr<CefValue>, const std::string&) { done = true; });
    // The width goes from 301 to 401, and 401 / 2 = 200.5 is reported as 201. The height was not
    // changed and stays 101.
    ASSERT_TRUE(RunUntil([&] { return recorder.Updates().size() >= 2; }));
    EXPECT_EQ(recorder.Updates()[1].status, 1);
    EXPECT_EQ(recorder.Updates()[1].info.native_size, gfx::Size(201, 101));

    host->EvaluateScript("document.getElementById('cam').remove()", [&](CefRefPtr<CefValue>, const std::string&) {});
    // Taking the element out of the document is enough to end the embed; no call is made on the
    // bridge or the channel.
    ASSERT_TRUE(RunUntil([&] { return recorder.Updates().size() >= 3; }));
    EXPECT_EQ(recorder.Updates()[2].status, 2);
    // The browser's report and the release of the texture happen on different threads, so the
    // count is polled on the GPU thread instead of being checked once.
    ASSERT_TRUE(RunUntil([&] {
        bool gone = false;
        web_view_test::RunOn(gpu_main, [&] { gone = channel->native_texture_count() == 0; });
        return gone;
    }));
    EXPECT_EQ(gpu::NativeEmbedSurfaceRegistry::GetInstance()->GetSurfaceId(created.info.native_embed_id), "");

    // Everything closing afterwards reports the embed no second time.
    model.reset();
    browser->GetHost()->CloseBrowser(true);
    // Destroyed on the thread that created it, while the browser and GPU sides are both still
    // there to take its last messages.
    web_view_test::RunOn(renderer, [&] { bridge.reset(); });
    // Gives a late or repeated report time to arrive; without this pause the final count could
    // pass too early.
    engine_kit_test::RunFor(std::chrono::milliseconds(200));
    // The reverse of the order of creation: embeds was built on frames, and the frame in it on
    // process.
    web_view_test::RunOn(browser_thread, [&] {
        embeds.reset();
        frames.reset();
        process.reset();
    });
    // The channel was built with a pointer to the manager, so it goes first.
    web_view_test::RunOn(gpu_main, [&] {
        channel.reset();
        manager.reset();
    });
    EXPECT_EQ(recorder.Updates().size(), 3u);
    // The threads stop last, because the resets above had to run on them.
    renderer.Stop();
    gpu_main.Stop();
    browser_thread.Stop();
}

}  // namespace
