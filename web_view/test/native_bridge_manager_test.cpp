// The browser's native bridge manager on a UI thread of its own, with the
// renderer's calls written into real socket pairs in the wire encoding.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/task.h"
#include "content/browser/browser_interface_binders.h"
#include "mojo/bindings.h"
#include "port/content/browser/web_contents/web_contents_native_embed.h"
#include "port/media/mojo/mojom/native_bridge_mojom.h"
#include "support/kit_log.h"
#include "support/recording_embed_delegate.h"
#include "support/run_on.h"

namespace {

using content::NativeEmbedInfo;

using RecordingDelegate = web_view_test::RecordingEmbedDelegate;
using Update = web_view_test::EmbedUpdate;

// Plays the renderer from the test thread against browser objects that live on ui_. Those objects
// are made, used and destroyed through OnUi, while the renderer's calls go straight into sockets
// without a thread hop. Frame 11 is the main frame and 12 its child, so a test can delete the one
// and see what happens to the embeds of the other.
class NativeBridgeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The thread has to run before the first OnUi, which hands it work and needs it done on
        // return.
        ui_.Start();
        OnUi([this] {
            process_ = std::make_unique<content::RenderProcessHost>(nullptr, 4, [](IPC::Message) { return true; });
            frames_ = std::make_unique<content::WebContentsFrames>();
            content::RenderFrameHost* main = frames_->CreateFrame(process_.get(), 11, nullptr);
            frames_->CreateFrame(process_.get(), 12, main);
            // The URL is given as a callback that reads url_, not as a string, so a test that
            // changes url_ before its first report changes the URL in that report.
            embed_ = std::make_unique<content::WebContentsNativeEmbed>(frames_.get(), [this] { return url_; });
            embed_->SetDelegate(&delegate_);
            embed_->RegisterBinders(&binders_);
        });
    }
    void TearDown() override
    {
        // The order follows the raw pointers: embed_ was built on frames_ and the frames on
        // process_, so each goes before what it points to. A test that has already reset embed_
        // passes through here again with an empty pointer, which does nothing.
        OnUi([this] {
            embed_.reset();
            frames_.reset();
            process_.reset();
        });
        // Stopping comes last because the resets above still need the running thread.
        ui_.Stop();
    }

    template <typename Fn>
    void OnUi(Fn fn)
    {
        // Callers pass lambdas that capture locals by reference and read the results on the next
        // line, so this must not return before fn has run.
        web_view_test::RunOn(ui_, fn);
    }
    // Lets the UI thread read what was written, then run its posted tasks.
    void Settle()
    {
        // The sleep gives the UI thread time to notice data or a close on a socket; the two empty
        // tasks then queue behind whatever that posted. Tests use this where they expect no
        // further update and so have no count to wait for.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        OnUi([] {});
        OnUi([] {});
    }

    // The renderer's end of a NativeBridgeHost connection of a frame, bound
    // through the per-frame binder as the frame's broker would.
    base::ScopedFD BindHost(int32_t routing_id)
    {
        base::ScopedFD renderer, browser;
        EXPECT_TRUE(mojo::CreateMessagePipe(&renderer, &browser));
        // The browser end is moved into the binder on the UI thread. The caller keeps the returned
        // end: dropping it closes the host connection.
        OnUi([&] {
            EXPECT_TRUE(binders_.TryBind(frames_->FindFrameByRoutingId(routing_id), media::mojom::kNativeBridgeHostName,
                                         std::move(browser)));
        });
        return renderer;
    }
    // The renderer's end of a new observer, sent with BindObserver.
    base::ScopedFD BindObserver(const base::ScopedFD& host, int32_t bridge_id)
    {
        base::ScopedFD remote, receiver;
        EXPECT_TRUE(mojo::CreateMessagePipe(&remote, &receiver));
        // The receiver end travels inside the message, so the browser gets a working pipe and an
        // id in one call. The returned end is the only one left here, and resetting it is how a
        // test plays a renderer that goes away.
        EXPECT_TRUE(mojo::WriteMessage(host.get(), media::mojom::EncodeBindObserver(std::move(receiver), bridge_id)));
        return remote;
    }
    // The three reports of a new surface, in the renderer's order.
    void ReportCreated(const base::ScopedFD& observer, int32_t native_embed_id, const std::string& element_id,
                       gfx::Size size)
    {
        EXPECT_TRUE(mojo::WriteMessage(observer.get(), media::mojom::EncodeSetEmbedElementId(element_id)));
        EXPECT_TRUE(mojo::WriteMessage(observer.get(), media::mojom::EncodeSetNativeSource("x://" + element_id)));
        EXPECT_TRUE(mojo::WriteMessage(observer.get(),
                                       media::mojom::EncodeOnNativeSurfaceCreated(native_embed_id, size, "native/camera")));
    }
    size_t Records()
    {
        size_t count = 0;
        // The count is read on the UI thread through embed_, so this may not be called once a test
        // has reset embed_.
        OnUi([&] { count = embed_->native_bridge_manager()->record_count(); });
        return count;
    }
    size_t Observers()
    {
        size_t count = 0;
        // Counts open observer connections, which is not the same as Records: after a close the
        // observer is gone while its record can remain.
        OnUi([&] { count = embed_->native_bridge_manager()->observer_count(); });
        return count;
    }
    static bool ClosedByPeer(const base::ScopedFD& fd)
    {
        char byte;
        // A read of 0 bytes means the other end has closed. An open socket with nothing to read
        // gives -1 instead, because of MSG_DONTWAIT, and so counts as open. Waiting data gives 1
        // and loses that byte, so call this after Settle and only on a pipe that gets no replies.
        return recv(fd.get(), &byte, 1, MSG_DONTWAIT) == 0;
    }

    // Declared first, so it exists before the thread starts and outlives all the other members.
    web_view_test::KitLog log_;
    base::Thread ui_ {"ui"};
    std::string url_ = "https://e.test.invalid/embed.html";
    // Handed to embed_ as a raw pointer. TearDown resets embed_ before any member is destroyed,
    // which keeps the pointer valid for reports made during the shutdown itself.
    RecordingDelegate delegate_;
    content::BrowserInterfaceBinders binders_;
    std::unique_ptr<content::RenderProcessHost> process_;
    std::unique_ptr<content::WebContentsFrames> frames_;
    std::unique_ptr<content::WebContentsNativeEmbed> embed_;
};

// Follows one embed through the three statuses: 0 for created, 1 for resized and 2 for destroyed.
// The close that comes after an explicit destroy must not count as a second one.
TEST_F(NativeBridgeManagerTest, CreateResizeDestroyThenCloseReportsDestroyOnce)
{
    base::ScopedFD host = BindHost(11);
    base::ScopedFD observer = BindObserver(host, 1);
    ReportCreated(observer, 1, "cam", gfx::Size(151, 101));
    ASSERT_TRUE(mojo::WriteMessage(observer.get(), media::mojom::EncodeOnNativeSizeChanged(gfx::Size(200, 100))));
    ASSERT_TRUE(mojo::WriteMessage(observer.get(), media::mojom::EncodeOnNativeEmbedDestroyed()));
    // The size is asserted before any indexing, so a missing update ends the test here rather than
    // in a read past the end of the vector.
    std::vector<Update> updates = delegate_.WaitFor(3);
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].status, 0);
    EXPECT_EQ(updates[0].info.native_size, gfx::Size(151, 101));
    EXPECT_EQ(updates[1].status, 1);
    EXPECT_EQ(updates[1].info.native_size, gfx::Size(200, 100));
    EXPECT_EQ(updates[2].status, 2);
    // The destroy call carries no size. The 200x100 here can only come from the stored record,
    // which the resize must therefore have updated from 151x101.
    EXPECT_EQ(updates[2].info.native_size, gfx::Size(200, 100));
    for (const Update& update : updates) {
        EXPECT_EQ(update.info.native_embed_id, 1);
        EXPECT_EQ(update.info.url, url_);
        EXPECT_EQ(update.info.embed_element_id, "cam");
        EXPECT_EQ(update.info.native_type, "native/camera");
        EXPECT_EQ(update.info.native_source, "x://cam");
    }
    EXPECT_TRUE(log_.Has(logging::LOGGING_INFO,
                         "[NativeEmbed] OnNativeEmbedStatusUpdate [NativeEmbed] native embed id: 1, url: "
                         "https://e.test.invalid/embed.html, embed element id: cam, native type: native/camera, "
                         "native source: x://cam, native size: 151x101"));

    // Closing the connection afterwards reports nothing more: the host
    // would otherwise tear its component down twice.
    observer.reset();
    Settle();
    EXPECT_EQ(delegate_.Updates().size(), 3u);
    EXPECT_EQ(Observers(), 0u);
    EXPECT_EQ(Records(), 1u);  // a record lives until its frame goes

    // Ending the manager later adds no report either.
    OnUi([this] { embed_.reset(); });
    EXPECT_EQ(delegate_.Updates().size(), 3u);
}

// Here the bridge id is 1 and the embed id 3, so an update that mixed up the two ids would show.
TEST_F(NativeBridgeManagerTest, AClosedConnectionIsADestroyAndUnknownEmbedsAreIgnored)
{
    base::ScopedFD host = BindHost(11);
    base::ScopedFD observer = BindObserver(host, 1);
    // Size and destroy reports before any record are ignored.
    ASSERT_TRUE(mojo::WriteMessage(observer.get(), media::mojom::EncodeOnNativeSizeChanged(gfx::Size(5, 5))));
    // The observer has no record yet, so neither call has an embed to report on. The connection
    // has to survive both, since the creation below is sent over the same one.
    ASSERT_TRUE(mojo::WriteMessage(observer.get(), media::mojom::EncodeOnNativeEmbedDestroyed()));
    Settle();
    EXPECT_TRUE(delegate_.Updates().empty());

    ReportCreated(observer, 3, "cam", gfx::Size(10, 20));
    // Waiting for the creation first leaves the close as the only possible source of the second
    // update.
    delegate_.WaitFor(1);
    observer.reset();
    std::vector<Update> updates = delegate_.WaitFor(2);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].status, 2);
    EXPECT_EQ(updates[1].info.native_embed_id, 3);
    // No destroy call was sent, so the id and the size both come from the record.
    EXPECT_EQ(updates[1].info.native_size, gfx::Size(10, 20));
}

// The first observer of frame 11 and the one of frame 12 both use bridge id 1, yet three records
// are expected: a record is found by frame and bridge id together.
TEST_F(NativeBridgeManagerTest, FrameDeletionReportsItsEmbedsOnceAndForgetsThem)
{
    base::ScopedFD host = BindHost(11);
    base::ScopedFD first = BindObserver(host, 1);
    base::ScopedFD second = BindObserver(host, 2);
    base::ScopedFD child_host = BindHost(12);
    base::ScopedFD child = BindObserver(child_host, 1);
    ReportCreated(first, 1, "a", gfx::Size(10, 10));
    ReportCreated(second, 2, "b", gfx::Size(20, 20));
    ReportCreated(child, 3, "c", gfx::Size(30, 30));
    // The three creations travel over separate connections and may arrive in any order. Waiting
    // for all of them fixes the resize at index 3.
    delegate_.WaitFor(3);
    // Two bridge ids of one frame are two embeds: a resize of one leaves the other.
    ASSERT_TRUE(mojo::WriteMessage(second.get(), media::mojom::EncodeOnNativeSizeChanged(gfx::Size(25, 25))));
    std::vector<Update> updates = delegate_.WaitFor(4);
    ASSERT_EQ(updates.size(), 4u);
    EXPECT_EQ(updates[3].info.native_embed_id, 2);
    EXPECT_EQ(updates[3].info.embed_element_id, "b");
    EXPECT_EQ(Records(), 3u);

    // The reports are made while the frame is being deleted, so they are there as soon as OnUi
    // returns and need no wait: four updates before plus two embeds of frame 11 give six. The
    // child frame's record and observer stay.
    OnUi([this] { frames_->DeleteFrame(11); });
    updates = delegate_.Updates();
    ASSERT_EQ(updates.size(), 6u);
    EXPECT_EQ(updates[4].status, 2);
    EXPECT_EQ(updates[4].info.native_embed_id, 1);
    EXPECT_EQ(updates[5].status, 2);
    EXPECT_EQ(updates[5].info.native_embed_id, 2);
    EXPECT_EQ(updates[5].info.native_size, gfx::Size(25, 25));
    EXPECT_EQ(Records(), 1u);
    EXPECT_EQ(Observers(), 1u);
    // The deletion also has to close the frame's pipes, both the observer's and the host's; their
    // renderer ends are checked after the UI thread has had time to do so.
    Settle();
    EXPECT_TRUE(ClosedByPeer(first));
    EXPECT_TRUE(ClosedByPeer(host));

    // The web contents ending with the child's connection open reports it.
    OnUi([this] { embed_.reset(); });
    // Six updates plus the child's one destroy give seven, again without a wait.
    updates = delegate_.Updates();
    ASSERT_EQ(updates.size(), 7u);
    EXPECT_EQ(updates[6].status, 2);
    EXPECT_EQ(updates[6].info.native_embed_id, 3);
}

// A second creation under one key keeps the first record, as the renderer
// may send it when an element loads twice: the new id is reported at
// creation, later updates carry the first record's id.
TEST_F(NativeBridgeManagerTest, ASecondCreationUnderOneKeyKeepsTheFirstRecord)
{
    base::ScopedFD host = BindHost(11);
    base::ScopedFD observer = BindObserver(host, 1);
    ReportCreated(observer, 1, "cam", gfx::Size(10, 10));
    // The same observer and so the same key, but a new embed id and size. This is reported as a
    // creation with id 2 and 40x40 without replacing the record.
    ReportCreated(observer, 2, "cam", gfx::Size(40, 40));
    ASSERT_TRUE(mojo::WriteMessage(observer.get(), media::mojom::EncodeOnNativeSizeChanged(gfx::Size(50, 50))));
    std::vector<Update> updates = delegate_.WaitFor(3);
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].info.native_embed_id, 1);
    EXPECT_EQ(updates[1].status, 0);
    EXPECT_EQ(updates[1].info.native_embed_id, 2);
    EXPECT_EQ(updates[1].info.native_size, gfx::Size(40, 40));
    EXPECT_EQ(updates[2].status, 1);
    EXPECT_EQ(updates[2].info.native_embed_id, 1);
    // The size of the kept record moves on to 50x50 although its id is still 1, so the two
    // creations and the resize leave one record.
    EXPECT_EQ(updates[2].info.native_size, gfx::Size(50, 50));
    EXPECT_EQ(Records(), 1u);
}

TEST_F(NativeBridgeManagerTest, MalformedCallsCloseTheirConnection)
{
    base::ScopedFD host = BindHost(11);
    base::ScopedFD observer = BindObserver(host, 1);
    ReportCreated(observer, 1, "cam", gfx::Size(10, 10));
    delegate_.WaitFor(1);
    // Starts from a valid call and overwrites four payload bytes with 0xff, which a signed 32-bit
    // field reads as -1. The rest stays well formed, so the decoder can object to nothing but the
    // negative size.
    mojo::Message negative = media::mojom::EncodeOnNativeSizeChanged(gfx::Size(3, 3));
    negative.payload[24] = 0xff;
    negative.payload[25] = 0xff;
    negative.payload[26] = 0xff;
    negative.payload[27] = 0xff;
    ASSERT_TRUE(mojo::WriteMessage(observer.get(), negative));
    // Treated as the renderer closing: the embed is reported destroyed.
    std::vector<Update> updates = delegate_.WaitFor(2);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].status, 2);
    // Still the size from the creation: the rejected call must not have reached the record.
    EXPECT_EQ(updates[1].info.native_size, gfx::Size(10, 10));
    Settle();
    EXPECT_TRUE(ClosedByPeer(observer));
    EXPECT_TRUE(log_.Has(logging::LOGGING_ERROR,
                         "bad message: Validation failed for media.mojom.NativeBridgeObserver method 3: negative size"));

    // An unknown host ordinal closes that host connection only.
    base::ScopedFD other = BindHost(11);
    // The body is that of a BindObserver call with no pipe attached; only the changed name makes
    // it a method the host does not know.
    mojo::Message unknown = media::mojom::EncodeBindObserver({}, 2);
    unknown.name = 1;
    ASSERT_TRUE(mojo::WriteMessage(other.get(), unknown));
    Settle();
    EXPECT_TRUE(ClosedByPeer(other));
    EXPECT_TRUE(log_.Has(logging::LOGGING_ERROR,
                         "bad message: Validation failed for media.mojom.NativeBridgeHost method 1: unknown method"));
    // The first host connection belongs to the same frame and still has to take a new observer.
    // The created and destroyed updates from above plus this creation make three.
    base::ScopedFD still = BindObserver(host, 2);
    ReportCreated(still, 2, "b", gfx::Size(1, 1));
    EXPECT_EQ(delegate_.WaitFor(3).size(), 3u);
}

TEST_F(NativeBridgeManagerTest, WithoutANavigationEntryTheUrlIsEmpty)
{
    url_.clear();
    base::ScopedFD host = BindHost(11);
    base::ScopedFD observer = BindObserver(host, 1);
    // A size of 0x0 is reported like any other, and the empty URL leaves nothing between "url: "
    // and the comma in the log line.
    ReportCreated(observer, 1, "cam", gfx::Size(0, 0));
    delegate_.WaitFor(1);
    EXPECT_TRUE(log_.Has(logging::LOGGING_INFO,
                         "[NativeEmbed] OnNativeEmbedStatusUpdate [NativeEmbed] native embed id: 1, url: , embed "
                         "element id: cam, native type: native/camera, native source: x://cam, native size: 0x0"));
}

}  // namespace

#include "port/cef/libcef/browser/browser_host_native_embed.h"
#include "port/gpu/ipc/service/native_embed_surface_registry.h"

namespace {

// Keeps a copy of each record, so earlier ones can still be compared after the test has changed
// its info and sent more.
class RecordingLifecycleClient : public CefNativeEmbedLifecycleClient {
public:
    void OnNativeEmbedLifecycleChange(const CefNativeEmbedLifecycleData& data) override { records.push_back(data); }
    std::vector<CefNativeEmbedLifecycleData> records;
};

// Calls the host directly on the test thread, with no pipes. Only the surface id is not taken from
// the info: it is looked up by embed id.
TEST(BrowserHostNativeEmbedTest, RecordsCarryTheRegisteredSurfaceAndOtherStatusesAreDropped)
{
    web_view_test::KitLog log;
    // The surface id is text and may exceed 32 bits: 4294967301 is 2^32 + 5. The id returned for
    // it is a separate int32_t, and that is what the info carries.
    int32_t id = gpu::NativeEmbedSurfaceRegistry::GetInstance()->RegisterSurface("4294967301");
    NativeEmbedInfo info;
    info.native_embed_id = id;
    info.url = "https://e.test.invalid/embed.html";
    info.embed_element_id = "cam";
    info.native_type = "native/camera";
    info.native_source = "x://cam";
    info.native_size = gfx::Size(151, 101);

    RecordingLifecycleClient client;
    CefBrowserHostNativeEmbed host(&client);
    // Five statuses go in and three records come out, for 0, 1 and 2. The values on either side of
    // that range, 3 and -1, produce none.
    for (int32_t status : {0, 1, 2, 3, -1}) host.OnNativeEmbedStatusUpdate(info, status);
    ASSERT_EQ(client.records.size(), 3u);
    const CefNativeEmbedLifecycleData& created = client.records[0];
    EXPECT_EQ(created.status, 0);
    EXPECT_EQ(created.surface_id, "4294967301");
    EXPECT_EQ(created.embed_id, std::to_string(id));
    EXPECT_EQ(created.embed_element_id, "cam");
    EXPECT_EQ(created.width, 151);
    EXPECT_EQ(created.height, 101);
    EXPECT_EQ(created.native_type, "native/camera");
    EXPECT_EQ(created.native_source, "x://cam");
    EXPECT_EQ(created.url, info.url);
    EXPECT_EQ(client.records[2].status, 2);
    // A dropped status is still logged, once.
    EXPECT_EQ(log.Count(logging::LOGGING_INFO, "[NativeEmbed] OnNativeEmbedStatusUpdate state is:3"), 1);

    // An id the registry does not hold has no surface.
    gpu::NativeEmbedSurfaceRegistry::GetInstance()->UnregisterSurface(id);
    // The destroy sent in the loop above already ended what the host kept for this id, so with the
    // registry entry gone as well the lookup finds nothing.
    host.OnNativeEmbedStatusUpdate(info, 2);
    EXPECT_EQ(client.records.back().surface_id, "");

    // The GPU side's destroy may reach the registry before the browser's
    // report: the update and the destroy still name the embed's surface,
    // and once destroyed it is forgotten.
    info.native_embed_id = gpu::NativeEmbedSurfaceRegistry::GetInstance()->RegisterSurface("17");
    // The creation has to come while the id is still registered, since that is when the host can
    // learn the surface it must name later.
    host.OnNativeEmbedStatusUpdate(info, 0);
    gpu::NativeEmbedSurfaceRegistry::GetInstance()->UnregisterSurface(info.native_embed_id);
    host.OnNativeEmbedStatusUpdate(info, 1);
    host.OnNativeEmbedStatusUpdate(info, 2);
    host.OnNativeEmbedStatusUpdate(info, 2);
    // Three records from the loop, one for the unregistered id and four here make eight. Index 4
    // is the creation, 5 the update, 6 the destroy and 7 the repeated destroy, which no longer
    // knows "17".
    ASSERT_EQ(client.records.size(), 8u);
    EXPECT_EQ(client.records[5].surface_id, "17");
    EXPECT_EQ(client.records[6].surface_id, "17");
    EXPECT_EQ(client.records[7].surface_id, "");

    // Without a client handler nothing happens, not even the line.
    log.Clear();
    CefBrowserHostNativeEmbed without(nullptr);
    without.OnNativeEmbedStatusUpdate(info, 0);
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
