// The <native> element and its document on a renderer thread of their
// own, reporting over real pipes to the browser's native bridge manager on
// a UI thread (or to a recording host where the raw calls matter). The
// bridge is a small double: it takes ids from 1, reports its surface from
// a later task and reports its destruction, as the real bridge does.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/task.h"
#include "content/browser/browser_interface_binders.h"
#include "mojo/bindings.h"
#include "port/content/browser/web_contents/web_contents_native_embed.h"
#include "gpu/ipc/common/stream_texture_mojom.h"
#include "port/content/renderer/media/media_factory.h"
#include "port/content/renderer/media/renderer_web_native_delegate.h"
#include "port/gpu/ipc/common/gpu_channel_native_mojom.h"
#include "port/media/mojo/mojom/native_bridge_mojom.h"
#include "port/third_party/blink/renderer/core/html/html_plugin_element_native.h"
#include "port/third_party/blink/renderer/core/html/media/html_native_element.h"
#include "port/third_party/blink/renderer/core/html/media/native_document.h"
#include "port/third_party/blink/renderer/core/layout/layout_native.h"
#include "port/third_party/blink/renderer/platform/web_native_bridge_impl.h"
#include "support/kit_log.h"
#include "support/recording_embed_delegate.h"
#include "support/run_on.h"

namespace {

using blink::HTMLNativeElement;

// Lives on the renderer thread and reports to its client there. It draws nothing: it only keeps
// the size it is given, so tests can read back what the element passed on.
class FakeBridge : public blink::WebNativeBridge {
public:
    FakeBridge(blink::WebNativeBridgeClient* client, int32_t bridge_id, int32_t native_embed_id)
        : client_(client), bridge_id_(bridge_id), native_embed_id_(native_embed_id)
    {
    }
    ~FakeBridge() override
    {
        *alive_ = false;
        // The client is called from the destructor, so whoever owns the bridge must still be able
        // to take the call while letting go of it.
        client_->OnNativeEmbedDestroyed();
    }
    void StartPipeline() override
    {
        // The task needs its own reference to the flag. Reading alive_ through this would touch a
        // member of a bridge that may already be destroyed.
        std::shared_ptr<bool> alive = alive_;
        // Posting keeps the surface report out of the StartPipeline call, so the element has
        // finished its load step before it hears of the surface. The calling thread must have a
        // task runner.
        base::GetCurrentTaskRunner()->PostTask([this, alive] {
            if (*alive) client_->OnCreateNativeSurface(native_embed_id_);
        });
    }
    void SetNativeSize(const gfx::Size& size) override { native_size_ = size; }
    int32_t BridgeId() const override { return bridge_id_; }
    gfx::Size NativeSize() const override { return native_size_; }

private:
    blink::WebNativeBridgeClient* client_;
    int32_t bridge_id_;
    int32_t native_embed_id_;
    gfx::Size native_size_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Counts what the element asks for and hands out ids from 1 upwards. A new client starts again at
// 1, which tests rely on when they expect exact ids.
class FakeFrameClient : public blink::LocalFrameClient {
public:
    using Broker = std::function<void(const std::string&, base::ScopedFD)>;
    explicit FakeFrameClient(Broker broker) : broker_(std::move(broker)) {}
    std::unique_ptr<blink::WebNativeBridge> CreateWebNativeBridge(HTMLNativeElement*,
                                                                  blink::WebNativeBridgeClient* client) override
    {
        // Refused before any counter moves, so a refusal uses up no id.
        if (!gives_bridges) return nullptr;
        ++bridges_made;
        return std::make_unique<FakeBridge>(client, next_bridge_id_++, next_native_embed_id_++);
    }
    // Passes the pipe on to the test's broker on the renderer thread; a broker that needs the UI
    // thread must post to it itself.
    void GetInterface(const std::string& name, base::ScopedFD receiver) override
    {
        ++interface_requests;
        broker_(name, std::move(receiver));
    }
    // Read on the renderer thread at each load, so a test sets it there and before the load runs.
    bool gives_bridges = true;
    int bridges_made = 0;
    // Goes up once for each interface the element asks for. Tests read it to tell a reused host
    // connection from a new one.
    int interface_requests = 0;

private:
    Broker broker_;
    int32_t next_bridge_id_ = 1;
    int32_t next_native_embed_id_ = 1;
};

using RecordingDelegate = web_view_test::RecordingEmbedDelegate;
using Update = web_view_test::EmbedUpdate;

// The renderer's frames: an owner <embed> in the parent and the native-embed
// child frame it loads, with its native document parsed.
struct EmbedFrames {
    // The ratio is the child frame's device scale. With 2, a layout size of 301x201 is reported as
    // 151x101.
    EmbedFrames(blink::LocalFrameClient* client, double ratio, const std::string& type)
        : child(client, "https://e.test.invalid", ratio), owner("embed", true)
    {
        owner.SetAttribute("id", "cam");
        owner.SetAttribute("src", "x://cam");
        owner.SetType(type);
        // Must follow the attributes and the type: the type decides whether the child becomes a
        // native-embed frame, and the source becomes its requested URL.
        owner.RequestObject(&child, owner.GetNativeSource());
    }
    void Parse(const gfx::Size& viewport)
    {
        // The viewport is set before any byte is parsed, so the size is known by the time the
        // element is built and laid out.
        document = std::make_unique<blink::NativeDocument>(&child);
        document->SetLayoutViewSize(viewport);
        // The text is ignored, as the document builds its own fixed tree. The length leaves out
        // the terminating zero of the array.
        const char bytes[] = "<p>never read</p>";
        document->parser()->AppendBytes(bytes, sizeof(bytes) - 1);
        document->parser()->Finish();
        // Owned by the document's tree and only borrowed here, so it is valid as long as document
        // is.
        element = document->native_element();
        if (element) {
            // The listener can only be attached once the parser has made the element. No event is
            // lost by that, since the load that fires "loadstart" runs from a later task of this
            // thread.
            element->set_event_listener([this](const std::string& event) { events.push_back(event); });
            element->CreateLayoutObject();
        }
    }
    blink::LocalFrame child;
    blink::HTMLPlugInElement owner;
    std::unique_ptr<blink::NativeDocument> document;
    HTMLNativeElement* element = nullptr;
    std::vector<std::string> events;
};

// Runs the two sides on threads of their own: frames and client_ belong to renderer_, the browser
// objects to ui_. The test thread only steers, and reaches either side through OnRenderer and
// OnUi, so no object needs a lock for the test's sake.
class NativeElementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_.Start();
        renderer_.Start();
        OnUi([this] {
            process_ = std::make_unique<content::RenderProcessHost>(nullptr, 4, [](IPC::Message) { return true; });
            frames_ = std::make_unique<content::WebContentsFrames>();
            // The one browser frame. The broker in MakeFrames looks up this id for whatever the
            // renderer asks.
            frames_->CreateFrame(process_.get(), 11, nullptr);
            embed_ = std::make_unique<content::WebContentsNativeEmbed>(frames_.get(), [] { return std::string("https://e.test.invalid/embed.html"); });
            embed_->SetDelegate(&delegate_);
            embed_->RegisterBinders(&binders_);
        });
    }
    void TearDown() override
    {
        // The renderer side goes first, while the browser is still there to take its last reports.
        // Within it, frames goes before client_, whose raw pointer the frames hold.
        OnRenderer([this] {
            frames.reset();
            client_.reset();
        });
        // Stopped before ui_, so no renderer task is left that could post a broker request to a UI
        // thread that has ended.
        renderer_.Stop();
        OnUi([this] {
            embed_.reset();
            frames_.reset();
            process_.reset();
        });
        ui_.Stop();
    }
    template <typename Fn>
    void OnUi(Fn fn)
    {
        web_view_test::RunOn(ui_, fn);
    }
    template <typename Fn>
    void OnRenderer(Fn fn)
    {
        web_view_test::RunOn(renderer_, fn);
    }
    // Lets both threads handle what was written and posted.
    void Settle()
    {
        // What one thread does can give the other new work: a load posts a task, the task writes
        // to a pipe, and the browser binds it. Three rounds of a sleep and a turn of each thread
        // leave room for such a chain.
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            OnRenderer([] {});
            OnUi([] {});
        }
    }
    // Frames whose broker binds the browser's NativeBridgeHost of frame 11.
    void MakeFrames(double ratio, const std::string& type = "Native/camera;x=1")
    {
        // The default type has a capital letter and a parameter on purpose: "Native/camera;x=1"
        // has to come out as "native/camera" in the updates.
        OnRenderer([&] {
            client_ = std::make_unique<FakeFrameClient>([this](const std::string& name, base::ScopedFD receiver) {
                // A ScopedFD can only be moved. Holding it through a shared_ptr makes the lambda
                // below copyable, and the descriptor is moved out when the task runs.
                std::shared_ptr<base::ScopedFD> fd = std::make_shared<base::ScopedFD>(std::move(receiver));
                // The broker is called on the renderer thread, while binders_ and frames_ may only
                // be touched on the UI thread.
                ui_.task_runner()->PostTask([this, name, fd] {
                    binders_.TryBind(frames_->FindFrameByRoutingId(11), name, std::move(*fd));
                });
            });
            frames = std::make_unique<EmbedFrames>(client_.get(), ratio, type);
        });
    }
    std::vector<std::string> Events()
    {
        // Copied on the renderer thread, because the listener adds to the original there.
        std::vector<std::string> events;
        OnRenderer([&] { events = frames->events; });
        return events;
    }

    web_view_test::KitLog log_;
    base::Thread ui_ {"ui"};
    base::Thread renderer_ {"renderer"};
    RecordingDelegate delegate_;
    content::BrowserInterfaceBinders binders_;
    std::unique_ptr<content::RenderProcessHost> process_;
    std::unique_ptr<content::WebContentsFrames> frames_;
    std::unique_ptr<content::WebContentsNativeEmbed> embed_;
    // The frames point to this client, so it must outlive them; replacing or resetting it is done
    // on the renderer thread.
    std::unique_ptr<FakeFrameClient> client_;
    std::unique_ptr<EmbedFrames> frames;
};

// Also covers the owner's side: the type is normalised and its id, type and source reach the
// element in the child frame's document.
TEST_F(NativeElementTest, TheNativeDocumentHoldsOneFullSizeNativeElementBuiltOnce)
{
    MakeFrames(1);
    OnRenderer([&] {
        EXPECT_TRUE(frames->child.IsNativeEmbedFrame());
        EXPECT_EQ(frames->child.requested_url(), "x://cam");
        frames->Parse(gfx::Size(10, 10));
        blink::Element* html = frames->document->documentElement();
        ASSERT_NE(html, nullptr);
        ASSERT_EQ(html->children().size(), 2u);
        blink::Element* head = html->children()[0].get();
        blink::Element* body = html->children()[1].get();
        EXPECT_EQ(head->tag(), "head");
        ASSERT_EQ(head->children().size(), 1u);
        EXPECT_EQ(head->children()[0]->tag(), "meta");
        EXPECT_EQ(head->children()[0]->GetAttribute("name"), "viewport");
        EXPECT_EQ(head->children()[0]->GetAttribute("content"), "width=device-width");
        EXPECT_EQ(body->tag(), "body");
        ASSERT_EQ(body->children().size(), 1u);
        EXPECT_EQ(body->children()[0].get(), frames->element);
        EXPECT_EQ(frames->element->GetAttribute("width"), "100%");
        EXPECT_EQ(frames->element->GetAttribute("height"), "100%");
        EXPECT_TRUE(frames->element->isConnected());
        EXPECT_EQ(HTMLNativeElement::ElementsOf(frames->document.get()).size(), 1u);
        // More bytes build nothing more.
        frames->document->parser()->AppendBytes("x", 1);
        // The same pointer and the same number of children show that the first tree was kept and
        // not rebuilt.
        EXPECT_EQ(frames->document->documentElement(), html);
        EXPECT_EQ(html->children().size(), 2u);
    });
    // One line for each parser call: AppendBytes and Finish in Parse and the extra AppendBytes
    // above. Only the first of the three builds anything.
    EXPECT_EQ(log_.Count(logging::LOGGING_INFO, "[NativeEmbed] NativeDocumentParser CreateDocumentStructure"), 3);
    EXPECT_TRUE(log_.Has(logging::LOGGING_INFO, "[NativeEmbed] RequestObject is native type: 1, service type: native/camera"));
    EXPECT_TRUE(log_.Has(logging::LOGGING_INFO,
                         "[NativeEmbed] ConstructHTMLNativeElement native type = native/camera, native source = x://cam, "
                         "embed element id = cam"));
}

// The frame's scale is 2, so each reported size is half the layout size, rounded up.
TEST_F(NativeElementTest, AnEmbedIsReportedCreatedResizedAndDestroyedOnce)
{
    MakeFrames(2);
    // 301 / 2 is 150.5 and 201 / 2 is 100.5, so the browser must see 151x101.
    OnRenderer([&] { frames->Parse(gfx::Size(301, 201)); });
    std::vector<Update> updates = delegate_.WaitFor(1);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].status, 0);
    EXPECT_EQ(updates[0].info.native_embed_id, 1);
    EXPECT_EQ(updates[0].info.native_size, gfx::Size(151, 101));
    EXPECT_EQ(updates[0].info.embed_element_id, "cam");
    EXPECT_EQ(updates[0].info.native_type, "native/camera");
    EXPECT_EQ(updates[0].info.native_source, "x://cam");
    EXPECT_EQ(updates[0].info.url, "https://e.test.invalid/embed.html");
    OnRenderer([&] {
        EXPECT_EQ(frames->element->network_state(), HTMLNativeElement::kNetworkLoading);
        EXPECT_EQ(frames->element->native_embed_id(), 1);
        // The bridge holds the same converted size as the report, not the 301x201 of the layout.
        EXPECT_EQ(frames->element->bridge()->NativeSize(), gfx::Size(151, 101));
        EXPECT_EQ(frames->element->observer_count(), 1u);
        // The browser laid the owner out anew.
        frames->element->GetLayoutObject()->SetLayoutSize(gfx::Size(401, 201));
    });
    updates = delegate_.WaitFor(2);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].status, 1);
    EXPECT_EQ(updates[1].info.native_size, gfx::Size(201, 101));
    // The element logs the layout size, 401x201, while the update above carries the converted one:
    // 401 / 2 is 200.5, so 201.
    EXPECT_TRUE(log_.Has(logging::LOGGING_INFO, "[NativeEmbed] HTMLNativeElement::SizeChanged size 401x201"));

    // The frame's context ends: the bridge goes (its one destroy report),
    // then the connections close, which reports nothing more.
    OnRenderer([&] { frames->document->DestroyContext(); });
    Settle();
    updates = delegate_.Updates();
    // Checked after Settle and not with WaitFor, because a close that was reported as a second
    // destroy would arrive a little later than the first.
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[2].status, 2);
    EXPECT_EQ(updates[2].info.native_size, gfx::Size(201, 101));
    // The first size fires no "resize", only the later change does. Ending the context adds no
    // event at all.
    EXPECT_EQ(Events(), std::vector<std::string>({"loadstart", "resize"}));
    OnRenderer([&] {
        EXPECT_EQ(frames->element->network_state(), HTMLNativeElement::kNetworkEmpty);
        EXPECT_EQ(frames->element->bridge(), nullptr);
        EXPECT_EQ(frames->element->observer_count(), 0u);
        frames.reset();  // disposal after the context: nothing to report
    });
    Settle();
    EXPECT_EQ(delegate_.Updates().size(), 3u);
}

// Records the raw calls for each connection, which the browser's manager would hide. The handlers
// capture locals of this test by reference, so both ends of the pipes must be gone before it
// returns.
TEST_F(NativeElementTest, EachLoadAddsAnObserverConnectionAndTheHostIsBoundOnce)
{
    // A recording host on the UI thread: each BindObserver's bridge id and
    // the calls each observer connection gets.
    std::unique_ptr<mojo::Receiver> host;
    // Keeps the receivers alive: dropping one would close its pipe, and the element would lose
    // that observer.
    std::vector<std::unique_ptr<mojo::Receiver>> observers;
    std::vector<int32_t> bridge_ids;
    std::vector<std::vector<media::mojom::NativeBridgeObserverCall>> calls;
    MakeFrames(1);
    OnRenderer([&] {
        // Replaces the client from MakeFrames with one whose broker binds the recording host. New
        // frames are then built on it, so both id counters start from 1.
        client_ = std::make_unique<FakeFrameClient>([&](const std::string& name, base::ScopedFD receiver) {
            EXPECT_EQ(name, "media.mojom.NativeBridgeHost");
            std::shared_ptr<base::ScopedFD> fd = std::make_shared<base::ScopedFD>(std::move(receiver));
            ui_.task_runner()->PostTask([&, fd] {
                host = std::make_unique<mojo::Receiver>();
                host->Bind(std::move(*fd), [&](mojo::Message message, mojo::Responder) {
                    media::mojom::BindObserverParams params;
                    std::string error;
                    ASSERT_TRUE(media::mojom::DecodeNativeBridgeHostCall(&message, &params, &error)) << error;
                    bridge_ids.push_back(params.bridge_id);
                    // The index is taken before the list is added, so it names that list. The
                    // handler keeps the number and not a reference, since calls moves its lists
                    // when it grows.
                    size_t index = calls.size();
                    calls.emplace_back();
                    auto observer = std::make_unique<mojo::Receiver>();
                    observer->Bind(std::move(params.observer), [&, index](mojo::Message call, mojo::Responder) {
                        media::mojom::NativeBridgeObserverCall decoded;
                        std::string why;
                        ASSERT_TRUE(media::mojom::DecodeNativeBridgeObserverCall(&call, &decoded, &why)) << why;
                        calls[index].push_back(decoded);
                    });
                    observers.push_back(std::move(observer));
                });
            });
        });
        frames = std::make_unique<EmbedFrames>(client_.get(), 1, "native/camera");
        frames->Parse(gfx::Size(40, 30));
    });
    Settle();
    // The second load on the same element: its bridge is replaced by one with id 2, and an
    // observer connection for that id is added to the first.
    OnRenderer([&] { frames->element->ScheduleLoadResource(); });
    Settle();
    std::vector<std::vector<uint32_t>> ordinals;
    // The lists are filled on the UI thread and are read there too. Only the ordinals are copied
    // out for comparison.
    OnUi([&] {
        EXPECT_EQ(bridge_ids, std::vector<int32_t>({1, 2}));
        for (const auto& list : calls) {
            ordinals.emplace_back();
            for (const auto& call : list) ordinals.back().push_back(call.ordinal);
        }
    });
    using namespace media::mojom;
    // The first connection hears its bridge's creation, the replaced
    // bridge's destroy and the second bridge's creation.
    ASSERT_EQ(ordinals.size(), 2u);
    // Each report goes to all the open connections. The first hears three calls for bridge 1, its
    // destroy and three calls for bridge 2, seven in all. The second is bound only after bridge 1
    // has gone, so it hears the last three alone.
    EXPECT_EQ(ordinals[0], std::vector<uint32_t>({kSetEmbedElementId, kSetNativeSource, kOnNativeSurfaceCreated,
                                                  kOnNativeEmbedDestroyed, kSetEmbedElementId, kSetNativeSource,
                                                  kOnNativeSurfaceCreated}));
    EXPECT_EQ(ordinals[1], std::vector<uint32_t>({kSetEmbedElementId, kSetNativeSource, kOnNativeSurfaceCreated}));
    OnUi([&] {
        // Index 2 is the creation call, after the element id and the source. It carries the id of
        // the second bridge.
        EXPECT_EQ(calls[1][2].native_embed_id, 2);
        EXPECT_EQ(calls[1][2].size, gfx::Size(40, 30));
        EXPECT_EQ(calls[1][2].text, "native/camera");
    });
    OnRenderer([&] {
        // Two loads, but one request: the host connection is kept and both observers are sent over
        // it.
        EXPECT_EQ(client_->interface_requests, 1);
        EXPECT_EQ(frames->element->observer_count(), 2u);
    });
    // Reload from loading: abort and emptied, then the next loadstart.
    EXPECT_EQ(Events(), std::vector<std::string>({"loadstart", "abort", "emptied", "loadstart"}));
    // Closes the renderer's ends first and then drops the receivers on the thread that runs their
    // handlers, all while the locals those handlers use still exist.
    OnRenderer([&] { frames.reset(); });
    OnUi([&] {
        observers.clear();
        host.reset();
    });
}

// Without a bridge there is nothing to report on, so the element must not even open a pipe to the
// browser.
TEST_F(NativeElementTest, WithoutABridgeTheElementStaysLoadingAndReportsNothing)
{
    MakeFrames(1);
    OnRenderer([&] {
        // Set before Parse, because parsing schedules the load that asks for the bridge.
        client_->gives_bridges = false;
        frames->Parse(gfx::Size(40, 30));
    });
    Settle();
    OnRenderer([&] {
        EXPECT_EQ(frames->element->network_state(), HTMLNativeElement::kNetworkLoading);
        EXPECT_EQ(frames->element->bridge(), nullptr);
        // The host is bound only once a bridge exists, which is why the request count below is 0.
        EXPECT_FALSE(frames->element->host_bound());
        EXPECT_EQ(frames->element->observer_count(), 0u);
        EXPECT_EQ(client_->interface_requests, 0);
        // A <native> written into an ordinary page, without a frame client.
        blink::LocalFrame bare(nullptr, "https://e.test.invalid");
        blink::Document page(&bare);
        page.AppendRoot(std::make_unique<blink::Element>("html"));
        // Made by hand, so no owner <embed> stands behind it: the type and the element id stay
        // empty even though src is set.
        auto written = std::make_unique<HTMLNativeElement>(&page);
        written->SetAttribute("src", "x://direct");
        // The tree takes ownership and returns the same object as a plain Element, so the cast
        // only restores the type it was made with.
        HTMLNativeElement* element = static_cast<HTMLNativeElement*>(page.documentElement()->AppendChild(std::move(written)));
        EXPECT_EQ(element->native_type(), "");
        EXPECT_EQ(element->embed_element_id(), "");
        EXPECT_EQ(element->network_state(), HTMLNativeElement::kNetworkNoSource);  // insertion scheduled a load
    });
    Settle();
    EXPECT_TRUE(delegate_.Updates().empty());
}

// The two moves differ in when the element lets go of its connections: a move within one origin
// waits for the old document's context to end, a move to another origin does so at once.
TEST_F(NativeElementTest, ASameOriginMoveKeepsTheConnectionsUntilTheOldContextEnds)
{
    MakeFrames(1);
    OnRenderer([&] { frames->Parse(gfx::Size(40, 30)); });
    ASSERT_EQ(delegate_.WaitFor(1).size(), 1u);
    // Both frames use the fixture's client, so interface_requests goes on counting across the
    // moves.
    blink::LocalFrame same(client_.get(), "https://e.test.invalid");
    blink::LocalFrame other(client_.get(), "https://other.test.invalid");
    std::unique_ptr<blink::Document> target, cross;
    OnRenderer([&] {
        target = std::make_unique<blink::Document>(&same);
        // The element is told of the move directly; the test does not take it out of its first
        // tree. It remembers the old document because its connections still depend on that
        // document's context.
        frames->element->DidMoveToNewDocument(frames->document.get(), target.get());
        EXPECT_EQ(frames->element->moved_from_document(), frames->document.get());
        EXPECT_EQ(frames->element->observer_count(), 1u);
        EXPECT_EQ(HTMLNativeElement::ElementsOf(target.get()).count(frames->element), 1u);
        EXPECT_TRUE(HTMLNativeElement::ElementsOf(frames->document.get()).empty());
        // The load event that the element held back in the old document must be let go with the
        // move, or that document would wait for an element it no longer has.
        EXPECT_EQ(frames->document->load_event_delay_count(), 0);
        // The old document's context ends: new connections and a reload.
        frames->document->DestroyContext();
        // Forgetting the old document, closing the observers and scheduling the reload all happen
        // inside DestroyContext. The state is "no source" because the new load has not run yet.
        EXPECT_EQ(frames->element->moved_from_document(), nullptr);
        EXPECT_EQ(frames->element->observer_count(), 0u);
        EXPECT_EQ(frames->element->network_state(), HTMLNativeElement::kNetworkNoSource);
    });
    Settle();
    OnRenderer([&] {
        EXPECT_EQ(frames->element->observer_count(), 1u);
        // The second request: the host connection ended with the old context too, so the reload
        // had to ask for a new one.
        EXPECT_EQ(client_->interface_requests, 2);
        // A cross-origin move reloads at once, on new connections.
        cross = std::make_unique<blink::Document>(&other);
        // No context has to end this time. The observers are gone when the call returns, and the
        // old document is not remembered.
        frames->element->DidMoveToNewDocument(target.get(), cross.get());
        EXPECT_EQ(frames->element->moved_from_document(), nullptr);
        EXPECT_EQ(frames->element->observer_count(), 0u);
    });
    Settle();
    OnRenderer([&] {
        EXPECT_EQ(frames->element->observer_count(), 1u);
        EXPECT_EQ(client_->interface_requests, 3);
    });
    // Each closed or replaced connection ended its stored embed once.
    delegate_.WaitFor(5);
    Settle();
    std::vector<Update> updates = delegate_.Updates();
    std::vector<int32_t> statuses;
    for (const Update& update : updates) statuses.push_back(update.status);
    // The first creation, then a destroy and a creation for the ended context, then the same pair
    // for the move to the other origin. A second report for one closed connection would add
    // another 2.
    EXPECT_EQ(statuses, std::vector<int32_t>({0, 2, 0, 2, 0}));
    // The frames hold the element, so it goes first, while the documents it was moved to still
    // exist.
    OnRenderer([&] {
        frames.reset();
        target.reset();
        cross.reset();
    });
}

TEST(NativeDocumentTest, AKeydownAboveTheNativeElementIsHandled)
{
    // The parser's element schedules its load on the thread's task runner.
    base::Thread renderer("renderer");
    renderer.Start();
    // All the objects are locals of this one task, so they are made and destroyed on the renderer
    // thread.
    web_view_test::RunOn(renderer, [] {
        blink::LocalFrame frame(nullptr, "https://e.test.invalid");
        frame.SetIsNativeEmbedFrame(true);
        blink::NativeDocument document(&frame);
        document.parser()->Finish();
        blink::Element* html = document.documentElement();
        ASSERT_NE(html, nullptr);
        blink::Element* body = html->children()[1].get();
        // Handled when the target has the native element below it, directly for the body and one
        // level further down for the root.
        EXPECT_TRUE(document.DispatchKeyDown(body));
        EXPECT_TRUE(document.DispatchKeyDown(html));
        EXPECT_FALSE(document.DispatchKeyDown(document.native_element()));  // nothing below it
        EXPECT_FALSE(document.DispatchKeyDown(html->children()[0].get()));  // the head

        blink::LocalFrame page_frame(nullptr, "https://e.test.invalid");
        blink::Document page(&page_frame);
        blink::Element* root = page.AppendRoot(std::make_unique<blink::Element>("html"));
        blink::Element* page_body = root->AppendChild(std::make_unique<blink::Element>("body"));
        // A plain element that merely has the tag "native", in an ordinary document: the tag alone
        // does not make the key handled.
        page_body->AppendChild(std::make_unique<blink::Element>("native"));
        EXPECT_FALSE(page.DispatchKeyDown(page_body));
    });
}

TEST(NativeDocumentTest, TheDocumentClassFollowsViewSourceThenTheNativeFlagThenTheMimeType)
{
    // The rows are read in pairs. The first two differ only in view_source, which wins over the
    // frame flag. The third and fifth share a MIME type and differ in the flag, which wins over
    // the type.
    struct Case {
        bool view_source;
        bool native_frame;
        const char* mime;
        blink::DocumentClass expected;
    } cases[] = {
        {true, true, "text/html", blink::DocumentClass::kViewSource},
        {false, true, "text/html", blink::DocumentClass::kNative},
        {false, true, "image/png", blink::DocumentClass::kNative},
        {false, false, "text/html", blink::DocumentClass::kHTML},
        {false, false, "image/png", blink::DocumentClass::kImage},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blink::ChooseDocumentClass(c.view_source, c.native_frame, c.mime), c.expected) << c.mime;
    }
}

TEST(NativeDocumentTest, ThePlugInTestLowerCasesCutsAtTheSemicolonAndNeedsTheSetting)
{
    // Each row changes one condition. "Native/Camera;x=1" is cut and lower-cased to
    // "native/camera". "x;native/camera" leaves just "x", so a native type after the semicolon
    // does not count. With the setting off the type is still normalised but is not native. Only a
    // native <embed> asks for a style recalculation; the <object> does not.
    struct Case {
        const char* tag;
        bool mode;
        const char* type;
        const char* service_type;
        bool native;
        blink::ObjectContentType content;
        int recalcs;
    } cases[] = {
        {"embed", true, "Native/Camera;x=1", "native/camera", true, blink::ObjectContentType::kFrame, 1},
        {"embed", false, "native/camera", "native/camera", false, blink::ObjectContentType::kNone, 0},
        {"embed", true, "x;native/camera", "x", false, blink::ObjectContentType::kNone, 0},
        {"object", true, "native/video", "native/video", true, blink::ObjectContentType::kFrame, 0},
        {"object", true, "", "", false, blink::ObjectContentType::kNone, 0},
    };
    for (const Case& c : cases) {
        // Both src and data are set below with different values, so the source that comes back
        // shows which attribute the tag uses: data for an object, src for an embed.
        blink::HTMLPlugInElement element(c.tag, c.mode);
        element.SetAttribute("src", "x://src");
        element.SetAttribute("data", "x://data");
        element.SetType(c.type);
        EXPECT_EQ(element.GetNativeType(), c.service_type) << c.type;
        EXPECT_EQ(element.IsNativeType(), c.native) << c.type;
        EXPECT_EQ(element.GetObjectContentType(), c.content) << c.type;
        EXPECT_EQ(element.style_recalc_requests(), c.recalcs) << c.type;
        EXPECT_EQ(element.GetNativeSource(), std::string(c.tag) == "object" ? "x://data" : "x://src");
        blink::LocalFrame child(nullptr, "https://e.test.invalid");
        // The flag starts out as the opposite of the expected value, so the check fails unless
        // RequestObject really writes it, both to set and to clear it.
        child.SetIsNativeEmbedFrame(!c.native);
        element.RequestObject(&child, element.GetNativeSource());
        EXPECT_EQ(child.IsNativeEmbedFrame(), c.native) << c.type;
    }
}

TEST(LayoutNativeTest, TheNaturalSizeIsTheBridgesWhenBothSidesArePositive)
{
    // One side of 0 is enough to fall back to 300x150. The zoom multiplies whichever size was
    // chosen: 640x360 at 2 gives 1280x720, and the default at 1.5 gives 450x225.
    struct Case {
        gfx::Size native;
        double zoom;
        double width;
        double height;
    } cases[] = {
        {gfx::Size(0, 0), 1, 300, 150},
        {gfx::Size(0, 100), 1, 300, 150},
        {gfx::Size(640, 360), 1, 640, 360},
        {gfx::Size(640, 360), 2, 1280, 720},
        {gfx::Size(0, 0), 1.5, 450, 225},
    };
    base::Thread renderer("renderer");
    renderer.Start();
    for (const Case& c : cases) {
        web_view_test::RunOn(renderer, [&] {
            // The broker drops each pipe it is given, as no browser is needed here. The element
            // still gets its bridge, which comes from the client.
            FakeFrameClient client([](const std::string&, base::ScopedFD) {});
            blink::LocalFrame frame(&client, "https://e.test.invalid");
            blink::NativeDocument document(&frame);
            document.parser()->Finish();
            HTMLNativeElement* element = document.native_element();
            std::vector<std::string> events;
            element->set_event_listener([&](const std::string& e) { events.push_back(e); });
            blink::LayoutNative* layout = element->CreateLayoutObject();
            EXPECT_FALSE(layout->needs_layout());  // the default is no change
            blink::WebNativeBridge* bridge = nullptr;
            base::RunLoop run;
            // Parsing has already posted the load to this runner, so the quitting task queues
            // behind it, and the loop ends only after the load has made the bridge.
            base::GetCurrentTaskRunner()->PostTask([&] { run.Quit(); });
            run.Run();  // the load ran: a bridge exists
            bridge = element->bridge();
            ASSERT_NE(bridge, nullptr);
            bridge->SetNativeSize(c.native);
            // The bridge keeps its new size without telling the layout. Setting the zoom is what
            // makes the layout work out its natural size again.
            layout->SetStyleZoom(c.zoom);
            EXPECT_EQ(layout->intrinsic_size().width, c.width);
            EXPECT_EQ(layout->intrinsic_size().height, c.height);
            // A layout is due only if the result differs from the default the object started with.
            // The first two rows end at 300x150 and so must not ask for one.
            bool changed = !(c.width == 300 && c.height == 150);
            EXPECT_EQ(layout->needs_layout(), changed);
            if (changed) EXPECT_EQ(layout->layout_reason(), "Size changed");
        });
    }
}

// Writes two digits a byte, the high half first, so 0x2f becomes "2f". The tests use it to name a
// mailbox in the recorded calls.
std::string Hex(const gpu::Mailbox& mailbox)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : mailbox.name) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// A GPU channel that answers CreateNativeTexture with scripted ids and
// records what reaches it and its stream textures. Its own thread.
class ScriptedGpuChannel {
public:
    // Started in the body, when all members already exist; the work later run on the thread uses
    // them.
    explicit ScriptedGpuChannel(std::vector<int32_t> replies) : replies_(std::move(replies)) { thread_.Start(); }
    ~ScriptedGpuChannel()
    {
        // The receivers are dropped on the thread that runs their handlers, and before it stops,
        // so no handler can run on a half-destroyed object.
        web_view_test::RunOn(thread_, [this] {
            textures_.clear();
            channel_.reset();
        });
        thread_.Stop();
    }
    void Bind(base::ScopedFD fd)
    {
        web_view_test::RunOn(thread_, [&] {
            channel_ = std::make_unique<mojo::Receiver>();
            channel_->Bind(std::move(fd), [this](mojo::Message message, mojo::Responder responder) {
                std::string error;
                // A flush carries a batch of requests and gets no reply, so it is taken apart and
                // left here. What follows treats the message as a texture creation, which must be
                // answered.
                if (message.name == gpu::mojom::kFlushDeferredRequests) {
                    std::vector<gpu::mojom::DeferredRequest> requests;
                    ASSERT_TRUE(gpu::mojom::DecodeFlushDeferredRequests(message, &requests, &error)) << error;
                    for (const auto& request : requests) {
                        // The tag is tested first; requests that are not destructions are about
                        // shared images, and their kind tells an announcement from a release.
                        if (request.tag == gpu::mojom::kDestroyNativeTexture) {
                            Record("destroy " + std::to_string(request.native_id));
                        } else if (request.shared_image_kind == gpu::mojom::kAnnounceSharedImage) {
                            Record("announce " + Hex(request.mailbox) + " " + std::to_string(request.usage));
                        } else {
                            Record("release " + Hex(request.mailbox));
                        }
                    }
                    return;
                }
                int32_t native_id = 0;
                base::ScopedFD receiver;
                ASSERT_TRUE(gpu::mojom::DecodeCreateNativeTexture(&message, &native_id, &receiver, &error)) << error;
                // Replies are used up in the order given to the constructor, one a texture. After
                // the last one, each further creation is answered with -1.
                int32_t reply = replies_.empty() ? -1 : replies_.front();
                if (!replies_.empty()) replies_.erase(replies_.begin());
                // The tests cut the id back out of this text, so the "create " in front and the "
                // -> " behind it are part of what they depend on.
                Record("create " + std::to_string(native_id) + " -> " + std::to_string(reply));
                auto texture = std::make_unique<mojo::Receiver>();
                texture->Bind(std::move(receiver), [this](mojo::Message call, mojo::Responder) {
                    gpu::mojom::StreamTextureCall decoded;
                    std::string why;
                    ASSERT_TRUE(gpu::mojom::DecodeStreamTextureCall(&call, &decoded, &why)) << why;
                    // The client end is moved out of the call and kept: through it a test plays
                    // the GPU side, and letting go of it would close the pipe.
                    if (decoded.ordinal == gpu::mojom::kStartListening) {
                        texture_calls_.push_back("listen");
                        clients_.push_back(std::move(decoded.client));
                        return;
                    }
                    texture_calls_.push_back("size " + std::to_string(decoded.size.width()) + "x" +
                                             std::to_string(decoded.size.height()));
                });
                // Stored before the reply goes out, so the texture's pipe is already served when
                // the renderer learns of its id.
                textures_.push_back(std::move(texture));
                responder(gpu::mojom::EncodeCreateNativeTextureReply(reply), {});
            });
        });
    }
    std::vector<std::string> Calls()
    {
        std::vector<std::string> calls;
        // Handed out as a copy made on the channel's thread, where the handlers add to it.
        web_view_test::RunOn(thread_, [&] { calls = calls_; });
        return calls;
    }
    std::vector<std::string> TextureCalls()
    {
        std::vector<std::string> calls;
        web_view_test::RunOn(thread_, [&] { calls = texture_calls_; });
        return calls;
    }
    // The renderer's StreamTextureClient end of the first texture that
    // started listening, -1 before one.
    int FirstClient()
    {
        int fd = -1;
        // Only the number is returned; clients_ still owns the descriptor. The caller may write to
        // it as long as the channel exists, but must not close it.
        web_view_test::RunOn(thread_, [&] { fd = clients_.empty() ? -1 : clients_[0].get(); });
        return fd;
    }

private:
    void Record(const std::string& call) { calls_.push_back(call); }
    base::Thread thread_ {"gpu"};
    std::vector<int32_t> replies_;
    std::unique_ptr<mojo::Receiver> channel_;
    std::vector<std::unique_ptr<mojo::Receiver>> textures_;
    std::vector<std::string> calls_;
    std::vector<std::string> texture_calls_;
    std::vector<base::ScopedFD> clients_;
};

// Keeps the bridge's callbacks as text in the order they came, so a test can compare the whole
// sequence. It is called on the renderer thread, and tests read it there.
class RecordingBridgeClient : public blink::WebNativeBridgeClient {
public:
    void Repaint() override { ++repaints; }
    void SizeChanged(const gfx::Size&) override {}
    void SetCcLayer(std::shared_ptr<blink::WebNativeLayer> given) override
    {
        // A null layer is recorded as well, since taking the layer away is a step of the bridge's
        // end. It is written down before the move, which empties given.
        calls.push_back(given ? "layer" : "no layer");
        layer = std::move(given);
    }
    void OnCreateNativeSurface(int32_t native_embed_id) override { calls.push_back("surface " + std::to_string(native_embed_id)); }
    void OnNativeEmbedDestroyed() override { calls.push_back("destroyed"); }
    blink::WebNativeEmbedRecord GetNativeEmbedRecord() override { return {}; }
    std::vector<std::string> calls;
    std::shared_ptr<blink::WebNativeLayer> layer;
    int repaints = 0;
};

// A render thread's native media over a scripted GPU channel: the channel's
// remote, the media and compositor threads and the frame's media factory,
// made, used and dropped on the renderer thread.
class BridgeRig {
public:
    // gpu is the first member and so the last to be destroyed: the renderer's closing messages
    // still find a GPU side to record them.
    explicit BridgeRig(std::vector<int32_t> replies) : gpu(std::move(replies))
    {
        renderer.Start();
        base::ScopedFD renderer_end, gpu_end;
        EXPECT_TRUE(mojo::CreateMessagePipe(&renderer_end, &gpu_end));
        // The GPU end is served before the renderer gets its own end, so the first request already
        // has a reader.
        gpu.Bind(std::move(gpu_end));
        web_view_test::RunOn(renderer, [&] {
            EXPECT_TRUE(channel.Bind(std::move(renderer_end)));
            threads = std::make_unique<content::NativeRenderThreadHost>(&channel);
            factory = std::make_unique<content::MediaFactory>(threads->render_thread());
        });
    }
    // Runs before any member is destroyed. After a test's own Drain both pointers are empty, and
    // this call does nothing more.
    ~BridgeRig() { Drain(); }
    // Runs the gone bridges' last hops, so what they send reaches the GPU
    // side; no bridge may remain.
    void Drain()
    {
        web_view_test::RunOn(renderer, [&] {
            threads.reset();
            factory.reset();
        });
    }
    // Polls check on the renderer thread until it holds (5 s at most).
    bool WaitOnRenderer(const std::function<bool()>& check)
    {
        // Each check runs on the renderer thread, so it may read client state that changes there.
        // A false result means the time ran out.
        for (int i = 0; i < 500; ++i) {
            bool done = false;
            web_view_test::RunOn(renderer, [&] { done = check(); });
            if (done) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool WaitForGpuCalls(size_t count)
    {
        for (int i = 0; i < 500 && gpu.Calls().size() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // True for more calls than asked for as well, so callers compare the full list afterwards
        // to rule out extra ones.
        return gpu.Calls().size() >= count;
    }

    ScriptedGpuChannel gpu;
    base::Thread renderer {"renderer"};
    mojo::Remote channel;  // renderer thread
    std::unique_ptr<content::NativeRenderThreadHost> threads;
    std::unique_ptr<content::MediaFactory> factory;
};

TEST(WebNativeBridgeTest, IdsTexturesSizesAndDestructionOverTheGpuChannel)
{
    // The replies are served in order: the first texture gets 4, which becomes its embed id, and
    // the second gets -1.
    BridgeRig rig({4, -1});
    RecordingBridgeClient first_client, second_client, third_client;
    std::unique_ptr<blink::WebNativeBridge> first, second, third;
    web_view_test::RunOn(rig.renderer, [&] {
        first = rig.factory->CreateWebNativeBridge(&first_client);
        second = rig.factory->CreateWebNativeBridge(&second_client);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->BridgeId(), 1);
        EXPECT_EQ(second->BridgeId(), 2);
        first->StartPipeline();
    });
    // The pipeline: the layer from its metadata report, then the surface
    // once the renderer on the media thread has its texture.
    ASSERT_TRUE(rig.WaitOnRenderer([&] { return first_client.calls.size() >= 2; }));
    // Started only after the first bridge has reported its surface. Otherwise the two creations
    // could race, and either bridge could get the 4.
    web_view_test::RunOn(rig.renderer, [&] { second->StartPipeline(); });
    ASSERT_TRUE(rig.WaitForGpuCalls(2));
    ASSERT_TRUE(rig.WaitOnRenderer([&] { return !second_client.calls.empty(); }));
    // The layer comes before the texture's reply, so the wait above does not cover it. The pause
    // gives a surface report for -1 time to show up, if there were one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    web_view_test::RunOn(rig.renderer, [&] {
        // The second texture's reply of -1 reports no surface.
        EXPECT_EQ(first_client.calls, std::vector<std::string>({"layer", "surface 4"}));
        EXPECT_EQ(second_client.calls, std::vector<std::string>({"layer"}));
        // Three calls but two changes: the repeat is dropped, while 0x101 is a new size and is
        // sent on, even with an empty side.
        first->SetNativeSize(gfx::Size(151, 101));
        first->SetNativeSize(gfx::Size(151, 101));
        first->SetNativeSize(gfx::Size(0, 101));
        EXPECT_EQ(first->NativeSize(), gfx::Size(0, 101));
    });
    // Sizes go out from the compositor's thread: let them leave first.
    for (int i = 0; i < 100 && rig.gpu.TextureCalls().size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    web_view_test::RunOn(rig.renderer, [&] {
        first.reset();
        // The bridge's end reports the destruction and then takes the layer back, both before
        // reset() returns.
        EXPECT_EQ(first_client.calls, std::vector<std::string>({"layer", "surface 4", "destroyed", "no layer"}));
        third = rig.factory->CreateWebNativeBridge(&third_client);
        EXPECT_EQ(third->BridgeId(), 3);  // never reused
        // These two cover the ends without a surface: one whose texture was refused and one that
        // was never started. All three must leave the delegate's list.
        second.reset();
        third.reset();
        EXPECT_EQ(rig.factory->delegate()->observer_count(), 0u);
    });
    rig.Drain();
    ASSERT_TRUE(rig.WaitForGpuCalls(3));
    std::vector<std::string> calls = rig.gpu.Calls();
    ASSERT_EQ(calls.size(), 3u);
    ASSERT_EQ(calls[0].substr(calls[0].size() - 5), " -> 4");
    // "create " is 7 characters and " -> 4" is 5, so the id is the length less 12. For "create 12
    // -> 4", with 14 characters, that leaves the 2 of "12".
    std::string route = calls[0].substr(7, calls[0].size() - 12);
    // A bridge without a texture asks for no destruction.
    EXPECT_EQ(calls, std::vector<std::string>({"create " + route + " -> 4", calls[1], "destroy " + route}));
    // The comparison above puts calls[1] against itself, since its id is not known here; this line
    // is what checks its reply.
    EXPECT_EQ(calls[1].substr(calls[1].size() - 6), " -> -1");
    // One size a change; the texture without a surface hears nothing.
    EXPECT_EQ(rig.gpu.TextureCalls(), std::vector<std::string>({"listen", "size 151x101", "size 0x101"}));
    // The element is told once, by the bridge's end: the texture's later
    // destroyed notice finds the bridge gone.
    EXPECT_EQ(std::count(first_client.calls.begin(), first_client.calls.end(), "destroyed"), 1);
}

// The delegate's clean-up on a hand-stepped clock: a bridge idle for the
// 15 s timeout becomes stale; more idle bridges than the device keeps (8,
// or 2 on a low-end device) become stale at once.
TEST(RendererWebNativeDelegateTest, IdleBridgesBecomeStaleAfterTheTimeoutOrAtOnceWhenTooMany)
{
    // The rows sit on both sides of each limit: 14 and 15 seconds for the timeout, 8 and 9 bridges
    // for an ordinary device, 2 and 3 for a low-end one. seconds_later is 0 in the last four, so
    // only the number can make those bridges stale.
    struct Case {
        const char* name;
        bool low_end;
        int idle;
        int64_t seconds_later;
        bool stale;
    } cases[] = {
        {"one idle for 14 s", false, 1, 14, false}, {"one idle for 15 s", false, 1, 15, true},
        {"eight idle", false, 8, 0, false},         {"nine idle", false, 9, 0, true},
        {"two idle, low end", true, 2, 0, false},   {"three idle, low end", true, 3, 0, true},
    };
    base::Thread media("media");
    media.Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web_view_test::RunOn(media, [&] {
            // The delegate reads this variable through the lambda, so adding to it moves its clock
            // without any real waiting.
            base::TimeTicks now = base::TimeTicks::Now();
            // Its own scheduled clean-ups run after it is gone and do nothing.
            content::RendererWebNativeDelegate delegate([&now] { return now; }, c.low_end);
            std::vector<int32_t> ids;
            for (int i = 0; i < c.idle; ++i) {
                // No observer is needed, as the test only looks at the bookkeeping by id.
                ids.push_back(delegate.AddObserver(nullptr));
                delegate.SetIdle(ids.back(), true);
            }
            now = now + base::TimeDelta::FromSeconds(c.seconds_later);
            delegate.UpdateTask();
            for (int32_t id : ids) EXPECT_EQ(delegate.IsStale(id), c.stale) << id;
            // It is all or nothing: with nine idle bridges all nine become stale, not just the one
            // above the limit.
            EXPECT_EQ(delegate.idle_count(), c.stale ? 0u : ids.size());
            // Idle bridges left: the clean-up runs again later.
            EXPECT_EQ(delegate.clean_up_timer_running(), !c.stale);
        });
    }
}

// Here UpdateTask is not called: the clean-up that SetIdle schedules has to do the work by itself.
TEST(RendererWebNativeDelegateTest, TheScheduledCleanUpRunsAndBusyOrRemovedBridgesAreNotStale)
{
    base::Thread media("media");
    media.Start();
    // Outlives the delegate that reads it by reference, and after this is touched on the media
    // thread alone.
    base::TimeTicks now = base::TimeTicks::Now();
    std::unique_ptr<content::RendererWebNativeDelegate> delegate;
    web_view_test::RunOn(media, [&] {
        delegate = std::make_unique<content::RendererWebNativeDelegate>([&now] { return now; }, false);
        EXPECT_EQ(delegate->AddObserver(nullptr), 1);
        EXPECT_EQ(delegate->AddObserver(nullptr), 2);
        delegate->SetIdle(1, true);
        delegate->SetIdle(2, true);
        delegate->SetIdle(7, true);  // not registered
        EXPECT_EQ(delegate->idle_count(), 2u);
        // Moved on within the same task, so the scheduled clean-up, which can only run after it,
        // already sees both bridges idle for the full 15 s.
        now = now + base::TimeDelta::FromSeconds(15);
    });
    // The clean-up the idle reports scheduled has run.
    web_view_test::RunOn(media, [&] {
        EXPECT_TRUE(delegate->IsStale(1));
        EXPECT_TRUE(delegate->IsStale(2));
        EXPECT_FALSE(delegate->clean_up_timer_running());
        // Idle again while stale: it stays stale, not idle.
        delegate->SetIdle(1, true);
        EXPECT_EQ(delegate->idle_count(), 0u);
        // Being busy again ends staleness, just as removal does for bridge 2.
        delegate->SetIdle(1, false);
        delegate->RemoveObserver(2);
        EXPECT_FALSE(delegate->IsStale(1));
        EXPECT_FALSE(delegate->IsStale(2));
        delegate->SetIdle(2, true);  // removed: ignored
        // Idle once more after being busy: the 15 s start anew from the present value of now, so
        // the next clean-up leaves it idle.
        delegate->SetIdle(1, true);
        EXPECT_EQ(delegate->idle_count(), 1u);
    });
    web_view_test::RunOn(media, [&] {
        // The clock has not moved since, so the bridge is idle for 0 s. It is therefore not stale,
        // and the timer has to go on running for it.
        EXPECT_FALSE(delegate->IsStale(1));
        EXPECT_TRUE(delegate->clean_up_timer_running());
        // The delegate is dropped on the thread that runs its clean-ups, before media stops and
        // now goes out of scope.
        delegate.reset();
    });
}

TEST(WebNativeBridgeTest, FramesTheHostDrawsReachTheElementsLayer)
{
    BridgeRig rig({9});
    RecordingBridgeClient client;
    std::unique_ptr<blink::WebNativeBridge> bridge;
    web_view_test::RunOn(rig.renderer, [&] {
        bridge = rig.factory->CreateWebNativeBridge(&client);
        ASSERT_NE(bridge, nullptr);
        bridge->StartPipeline();
    });
    // The texture starts listening some time after the pipeline does, so the descriptor is polled
    // for, at most 300 times 10 ms.
    int fd = -1;
    for (int i = 0; i < 300 && (fd = rig.gpu.FirstClient()) < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(fd, 0);
    auto repaints = [&] {
        int count = 0;
        web_view_test::RunOn(rig.renderer, [&] { count = client.repaints; });
        return count;
    };
    // Reads the count again after the wait and returns it as it is. A repaint too many therefore
    // fails the comparison, and so does one that never came.
    auto wait_for = [&](int count) {
        rig.WaitOnRenderer([&] { return client.repaints >= count; });
        return repaints();
    };
    // A bare notice before any image shows nothing.
    ASSERT_TRUE(mojo::WriteMessage(fd, gpu::mojom::EncodeOnFrameAvailable()));
    // The image is 160x112 but only 151x101 of it is visible, so a frame that confused the two
    // would show in the checks below.
    gpu::Mailbox mailbox = gpu::Mailbox::Generate();
    ASSERT_TRUE(mojo::WriteMessage(
        fd, gpu::mojom::EncodeOnFrameWithInfoAvailable(mailbox, gfx::Size(160, 112), gfx::Rect(0, 0, 151, 101))));
    // Exactly 1, although two notices were sent: the bare one before had no image to show.
    EXPECT_EQ(wait_for(1), 1);
    web_view_test::RunOn(rig.renderer, [&] {
        ASSERT_NE(client.layer, nullptr);
        ASSERT_TRUE(client.layer->has_frame());
        const blink::WebNativeVideoFrame& frame = client.layer->frame();
        EXPECT_EQ(frame.mailbox, mailbox);
        EXPECT_EQ(frame.texture_target, 36197u);
        EXPECT_EQ(frame.coded_size, gfx::Size(160, 112));
        EXPECT_EQ(frame.visible_rect, gfx::Rect(0, 0, 151, 101));
        // The natural size is that of the visible part and not of the whole image.
        EXPECT_EQ(frame.natural_size, gfx::Size(151, 101));
        EXPECT_TRUE(frame.copy_required);
    });
    // New content in the same image repaints again.
    ASSERT_TRUE(mojo::WriteMessage(fd, gpu::mojom::EncodeOnFrameAvailable()));
    EXPECT_EQ(wait_for(2), 2);
    // A new image: announced, and the one it replaces released.
    gpu::Mailbox resized = gpu::Mailbox::Generate();
    ASSERT_TRUE(mojo::WriteMessage(
        fd, gpu::mojom::EncodeOnFrameWithInfoAvailable(resized, gfx::Size(64, 48), gfx::Rect(0, 0, 60, 40))));
    EXPECT_EQ(wait_for(3), 3);
    web_view_test::RunOn(rig.renderer, [&] { EXPECT_EQ(client.layer->frame().mailbox, resized); });
    // The new image is announced before the old one is released, so at no point is the layer left
    // without an image that the GPU side knows of.
    const std::vector<std::string> shown = {rig.gpu.Calls().at(0), "announce " + Hex(mailbox) + " 13",
                                            "announce " + Hex(resized) + " 13", "release " + Hex(mailbox)};
    ASSERT_TRUE(rig.WaitForGpuCalls(4));
    EXPECT_EQ(rig.gpu.Calls(), shown);

    // Frames arriving after the bridge is gone show nothing; one the
    // wrapper still took is released with it.
    web_view_test::RunOn(rig.renderer, [&] { bridge.reset(); });
    gpu::Mailbox late = gpu::Mailbox::Generate();
    // The results are not checked: the wrapper may have closed the pipe by now, and both outcomes
    // are allowed.
    mojo::WriteMessage(fd, gpu::mojom::EncodeOnFrameWithInfoAvailable(late, gfx::Size(8, 8), gfx::Rect(0, 0, 8, 8)));
    mojo::WriteMessage(fd, gpu::mojom::EncodeOnFrameAvailable());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(repaints(), 3);
    // The bridge's end releases every image it held, then the texture.
    rig.Drain();
    // Four calls so far plus at least the release of the last image and the destruction of the
    // texture. The pause after it lets the late frame's calls arrive too.
    ASSERT_TRUE(rig.WaitForGpuCalls(6));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> calls = rig.gpu.Calls();
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4), shown);
    std::vector<std::string> ends(calls.begin() + 4, calls.end());
    // Sorted, because the test does not fix the order of the closing calls among themselves.
    std::sort(ends.begin(), ends.end());
    std::string route = calls[0].substr(7, calls[0].size() - 12);
    std::vector<std::string> released = {"destroy " + route, "release " + Hex(resized)};
    std::vector<std::string> late_too = {"announce " + Hex(late) + " 13", "destroy " + route, "release " + Hex(late),
                                         "release " + Hex(resized)};
    std::sort(released.begin(), released.end());
    std::sort(late_too.begin(), late_too.end());
    // The late frame either never got through, which leaves two calls, or was taken and must then
    // be both announced and released, which makes four. An announcement without its release
    // matches neither list.
    EXPECT_TRUE(ends == released || ends == late_too) << ::testing::PrintToString(ends);
}

// A malformed frame notice closes the client pipe and shows nothing.
TEST(WebNativeBridgeTest, AMalformedFrameNoticeClosesItsPipe)
{
    BridgeRig rig({5});
    RecordingBridgeClient client;
    std::unique_ptr<blink::WebNativeBridge> bridge;
    web_view_test::RunOn(rig.renderer, [&] {
        bridge = rig.factory->CreateWebNativeBridge(&client);
        bridge->StartPipeline();
    });
    int fd = -1;
    for (int i = 0; i < 300 && (fd = rig.gpu.FirstClient()) < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(fd, 0);
    // A valid notice at first. Cutting its payload to 8 bytes below is the only thing wrong with
    // it.
    mojo::Message bad = gpu::mojom::EncodeOnFrameWithInfoAvailable(gpu::Mailbox::Generate(), gfx::Size(1, 1),
                                                                  gfx::Rect(0, 0, 1, 1));
    bad.payload.resize(8);
    ASSERT_TRUE(mojo::WriteMessage(fd, bad));
    // Time for the bad notice to be read and the pipe closed, so that the good one meets a closed
    // pipe and not a queue. Its write may fail, hence no check on the result.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Closed: a good frame after it reaches nobody.
    mojo::WriteMessage(fd, gpu::mojom::EncodeOnFrameWithInfoAvailable(gpu::Mailbox::Generate(), gfx::Size(8, 8),
                                                                     gfx::Rect(0, 0, 8, 8)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    web_view_test::RunOn(rig.renderer, [&] {
        // Covers both notices: neither the bad one nor the good one after it may cause a repaint.
        EXPECT_EQ(client.repaints, 0);
        // The bridge has to go before the rig does, since the rig's destructor drains and expects
        // no bridge to be left.
        bridge.reset();
    });
}

}  // namespace
