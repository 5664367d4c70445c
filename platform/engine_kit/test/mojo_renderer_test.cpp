// The message renderer and its browser end over a real pipe: calls and
// reports cross in order with their values, media time is carried forward
// only up to the browser's bound, a lost browser fails a waiting
// Initialize or reports one error, and malformed calls are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/task.h"
#include "content/browser/media_interface_proxy.h"
#include "media/base/renderer_factory.h"
#include "media/mojo/mojo_renderer.h"
#include "media/mojo/mojo_renderer_service.h"
#include "media/mojo/renderer_mojom.h"
#include "mojo/bindings.h"

namespace {

using base::ScopedFD;
using base::TimeDelta;

// Runs the thread's loop until done() or 5 s.
template <class Done>
bool RunUntil(Done done)
{
    base::RunLoop loop;
    auto quit = loop.QuitClosure();
    base::RepeatingTimer check;
    auto give_up = base::TimeTicks::Now() + TimeDelta::FromSeconds(5);
    // The timer polls on the same loop that delivers the pipe messages, so the condition can
    // change between two ticks without a second thread. The deadline is checked here too, which
    // keeps a message that never comes from hanging the test.
    check.Start(TimeDelta::FromMilliseconds(1), [&] {
        if (done() || base::TimeTicks::Now() >= give_up) quit();
    });
    loop.Run();
    // Asked again after the loop, so the result says whether the condition holds and not why the
    // loop ended; a timeout normally gives false.
    return done();
}

// The browser's renderer: records each call, reports when told to.
struct RecordingRenderer : media::Renderer {
    std::vector<std::string> calls;
    // Null until Initialize. Tests send reports through it, as a real renderer would.
    media::RendererClient* client = nullptr;
    media::MediaResource* resource = nullptr;
    // What Initialize answers with; it has to be set before that call arrives.
    media::PipelineStatus status = media::PIPELINE_OK;
    TimeDelta media_time;
    void Initialize(media::MediaResource* r, media::RendererClient* c, media::PipelineStatusCallback cb) override
    {
        resource = r;
        client = c;
        // The recorded string holds the resource type and, for a URL, its address and HLS flag, so
        // one comparison shows that all of them crossed the pipe.
        calls.push_back("Initialize " + (r->GetType() == media::MediaResource::Type::kUrl
                                             ? r->GetMediaUrlParams().media_url +
                                                   (r->GetMediaUrlParams().is_hls ? " hls" : "")
                                             : std::string("streams")));
        // Answers before returning. The caller still sees an asynchronous reply, because the
        // status has to travel back over the pipe.
        cb(status);
    }
    void Flush(base::OnceClosure cb) override
    {
        calls.push_back("Flush");
        cb();
    }
    void StartPlayingFrom(TimeDelta t) override { calls.push_back("Start " + std::to_string(t.InMilliseconds())); }
    // std::to_string prints a double with six decimals, hence "Rate 1.500000" in the expected
    // calls.
    void SetPlaybackRate(double r) override { calls.push_back("Rate " + std::to_string(r)); }
    void SetVolume(float v) override { calls.push_back("Volume " + std::to_string(v)); }
    TimeDelta GetMediaTime() override { return media_time; }
    media::RendererType GetRendererType() override { return media::RendererType::kMivoMediaPlayer; }
};

// Writes the reports down as text in the order they arrive, so a test can compare the whole
// sequence at once. Enum values are printed as their numbers, as in "Buffering 1 0".
struct RecordingClient : media::RendererClient {
    std::vector<std::string> reports;
    void OnError(media::PipelineStatus s) override { reports.push_back("Error " + std::to_string(s)); }
    void OnEnded() override { reports.push_back("Ended"); }
    void OnBufferingStateChange(media::BufferingState s, int32_t reason) override
    {
        reports.push_back("Buffering " + std::to_string(s) + " " + std::to_string(reason));
    }
    void OnVideoNaturalSizeChange(const gfx::Size& size) override
    {
        reports.push_back("Size " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
    }
};

// Both ends on this thread, joined through the media interface proxy as
// the renderer process would ask for them.
struct Pair {
    // Declared first so that it is built before the members that use this thread's loop and
    // destroyed after them.
    base::SingleThreadTaskExecutor executor{std::make_unique<base::MessagePumpEpoll>()};
    // Borrowed: the creator sets it and hands the renderer itself over. It is null until the
    // browser side has made a renderer and dangles once that renderer is gone.
    RecordingRenderer* browser = nullptr;
    media::PipelineStatus browser_status = media::PIPELINE_OK;
    // Counts the calls of the proxy's renderer-gone handler.
    int gone = 0;
    std::unique_ptr<content::MediaInterfaceProxy> proxy;
    media::mojom::InterfaceFactoryRemote factory;
    std::unique_ptr<media::MojoRenderer> renderer;
    RecordingClient client;
    // The renderer side's clock: the real one plus a step the test sets.
    TimeDelta clock_step;

    // make_renderers false: the browser cannot make one.
    explicit Pair(bool make_renderers = true)
    {
        content::MediaInterfaceProxy::MediaPlayerRendererCreator creator;
        if (make_renderers) {
            // Captures this, as the clock and the gone handler do, so a Pair has to stay at the
            // address where it was built.
            creator = [this](ScopedFD, ScopedFD) -> std::unique_ptr<media::Renderer> {
                auto made = std::make_unique<RecordingRenderer>();
                // The status is copied when the renderer is made, so a change to browser_status
                // after that has no effect.
                made->status = browser_status;
                browser = made.get();
                return made;
            };
        }
        proxy = std::make_unique<content::MediaInterfaceProxy>(std::move(creator));
        // a and b join the factory to the proxy. The peers of ext_a and cext_a stay in these
        // locals and close when the constructor returns, so the renderer is created with two pipe
        // ends that nobody answers.
        ScopedFD a, b, ext_a, ext_b, cext_a, cext_b;
        EXPECT_TRUE(mojo::CreateMessagePipe(&a, &b));
        EXPECT_TRUE(mojo::CreateMessagePipe(&ext_a, &ext_b));
        EXPECT_TRUE(mojo::CreateMessagePipe(&cext_a, &cext_b));
        proxy->Bind(std::move(a));
        factory.Bind(std::move(b));
        proxy->set_renderer_gone_handler([this](media::Renderer*) { ++gone; });
        media::MojoRendererFactory mojo_factory(&factory);
        renderer = mojo_factory.CreateMediaPlayerRenderer(std::move(ext_a), std::move(cext_a), executor.task_runner());
        // Adding a step to the real clock lets a test jump ahead by seconds without sleeping.
        renderer->set_clock_for_testing([this] {
            return TimeDelta::FromMicroseconds(base::TimeTicks::Now().ToInternalValue()) + clock_step;
        });
    }

    int Initialize(media::MediaResource* resource)
    {
        // -1 means no answer yet, so a wait that times out shows up as -1 in the caller's
        // comparison.
        int status = -1;
        renderer->Initialize(resource, &client, [&](media::PipelineStatus s) { status = s; });
        RunUntil([&] { return status != -1; });
        return status;
    }
};

TEST(MojoRendererTest, CallsAndReportsCrossInOrderWithTheirValues)
{
    Pair pair;
    media::MediaResource resource(media::MediaResource::Type::kUrl, {"https://a.test/v.m3u8", true});
    ASSERT_EQ(pair.Initialize(&resource), media::PIPELINE_OK);
    ASSERT_NE(pair.browser, nullptr);
    EXPECT_EQ(pair.proxy->renderer_count(), 1u);

    pair.renderer->SetVolume(0.5f);
    pair.renderer->StartPlayingFrom(TimeDelta::FromMilliseconds(1500));
    pair.renderer->SetPlaybackRate(1.5);
    bool flushed = false;
    // Of these calls Flush is the one with a reply. It is sent last and order is kept, so once its
    // callback has run the three calls before it have been handled as well.
    pair.renderer->Flush([&] { flushed = true; });
    ASSERT_TRUE(RunUntil([&] { return flushed; }));
    EXPECT_EQ(pair.browser->calls,
              (std::vector<std::string>{"Initialize https://a.test/v.m3u8 hls", "Volume 0.500000", "Start 1500",
                                        "Rate 1.500000", "Flush"}));

    pair.browser->client->OnBufferingStateChange(media::BUFFERING_HAVE_ENOUGH, 0);
    pair.browser->client->OnVideoNaturalSizeChange(gfx::Size(320, 240));
    // An error does not close the channel: the OnEnded sent after it must still arrive.
    pair.browser->client->OnError(media::PIPELINE_ERROR_EXTERNAL_RENDERER_FAILED);
    pair.browser->client->OnEnded();
    ASSERT_TRUE(RunUntil([&] { return pair.client.reports.size() == 4; }));
    EXPECT_EQ(pair.client.reports,
              (std::vector<std::string>{"Buffering 1 0", "Size 320x240", "Error 21", "Ended"}));

    // The page lets the renderer go: the browser's goes with it.
    pair.renderer.reset();
    // The reset only closes this side's pipe ends. The proxy finds out when the loop runs, so both
    // the handler call and the count have to be waited for.
    EXPECT_TRUE(RunUntil([&] { return pair.gone == 1 && pair.proxy->renderer_count() == 0; }));
}

TEST(MojoRendererTest, MediaTimeIsCarriedForwardOnlyUpToTheBrowsersBound)
{
    Pair pair;
    media::MediaResource resource(media::MediaResource::Type::kUrl, {"file:///v.mp4", false});
    ASSERT_EQ(pair.Initialize(&resource), media::PIPELINE_OK);
    // Before any report the time is where playing starts.
    pair.renderer->StartPlayingFrom(TimeDelta::FromMilliseconds(1000));
    // The loop has not run since StartPlayingFrom, so the value comes from the renderer's own side
    // and not from an answer by the browser.
    EXPECT_EQ(pair.renderer->GetMediaTime().InMilliseconds(), 1000);

    // At rate 2 the browser bounds each report 100 ms ahead (two of its
    // 50 ms intervals of media).
    pair.browser->media_time = TimeDelta::FromMilliseconds(1000);
    // media_time is set before the rate changes, so that a report sent in response already carries
    // it.
    pair.renderer->SetPlaybackRate(2.0);
    ASSERT_TRUE(RunUntil([&] { return pair.renderer->GetMediaTime().InMilliseconds() >= 1000; }));
    pair.clock_step = TimeDelta::FromMilliseconds(20);
    int64_t at_20 = pair.renderer->GetMediaTime().InMilliseconds();
    // 20 ms at rate 2 is 40 ms of media, so 1000 becomes at least 1040. Real time passes as well,
    // which is why the upper check is the bound of 1100 and not an exact value.
    EXPECT_GE(at_20, 1040);
    EXPECT_LE(at_20, 1100);
    pair.clock_step = TimeDelta::FromSeconds(10);
    // Ten seconds at rate 2 would give 21000 without the bound.
    EXPECT_EQ(pair.renderer->GetMediaTime().InMilliseconds(), 1100);

    // Paused, the time stands.
    pair.clock_step = TimeDelta();
    pair.browser->media_time = TimeDelta::FromMilliseconds(1234);
    pair.renderer->SetPlaybackRate(0);
    // 1234 lies above the old bound of 1100, so carrying the earlier report forward could never
    // reach it: seeing it proves that a new report came in.
    ASSERT_TRUE(RunUntil([&] { return pair.renderer->GetMediaTime().InMilliseconds() == 1234; }));
    pair.clock_step = TimeDelta::FromSeconds(10);
    // At rate 0 the ten seconds on the clock add nothing.
    EXPECT_EQ(pair.renderer->GetMediaTime().InMilliseconds(), 1234);
}

TEST(MojoRendererTest, ALostBrowserFailsAWaitingInitializeOrReportsOneError)
{
    {
        // No renderer made: the pipes close and Initialize fails.
        Pair pair(false);
        media::MediaResource resource(media::MediaResource::Type::kUrl, {"file:///v.mp4", false});
        // The loop first runs inside Initialize, so the closed pipe is noticed while the callback
        // is already waiting. If the callback were dropped, the status would stay at -1.
        EXPECT_EQ(pair.Initialize(&resource), media::PIPELINE_ERROR_INITIALIZATION_FAILED);
    }
    {
        // The browser's renderer refuses: its status comes back unchanged.
        Pair pair;
        // Still in time: the creator reads this when the request reaches the proxy, and no loop
        // has run since the Pair was built.
        pair.browser_status = media::PIPELINE_ERROR_INITIALIZATION_FAILED;
        media::MediaResource resource(media::MediaResource::Type::kStream);
        EXPECT_EQ(pair.Initialize(&resource), media::PIPELINE_ERROR_INITIALIZATION_FAILED);
        // A stream resource has no URL parameters, and it must come out on the browser side as a
        // non-URL resource and not as one with an empty address.
        EXPECT_EQ(pair.browser->calls, std::vector<std::string>{"Initialize streams"});
    }
    {
        // Lost after Initialize: one error, and a Flush still completes.
        Pair pair;
        media::MediaResource resource(media::MediaResource::Type::kUrl, {"file:///v.mp4", false});
        ASSERT_EQ(pair.Initialize(&resource), media::PIPELINE_OK);
        // Takes the browser's renderer with it, so pair.browser must not be used from here on.
        pair.proxy.reset();
        ASSERT_TRUE(RunUntil([&] { return !pair.client.reports.empty(); }));
        bool flushed = false;
        pair.renderer->Flush([&] { flushed = true; });
        pair.renderer->SetPlaybackRate(1.0);
        // No loop has run since the Flush, so its callback was called from within Flush itself. A
        // caller waiting for it is not left hanging after the loss.
        EXPECT_TRUE(flushed);
        // One entry also means that the Flush and the rate change on the lost pipe added no error
        // of their own.
        EXPECT_EQ(pair.client.reports, std::vector<std::string>{"Error 24"});
    }
}

TEST(MojoRendererTest, ASecondInitializeIsRefusedWithoutReachingTheRenderer)
{
    base::SingleThreadTaskExecutor executor{std::make_unique<base::MessagePumpEpoll>()};
    // The service on the next line takes ownership; the raw pointer is kept to read the calls and
    // holds as long as the service lives.
    RecordingRenderer* inner = new RecordingRenderer;
    media::MojoRendererService service{std::unique_ptr<media::Renderer>(inner)};
    std::vector<int32_t> statuses;
    for (int i = 0; i < 2; ++i) {
        // a becomes the client end handed to the service, while b closes at the end of the turn,
        // so nobody listens to the reports.
        ScopedFD a, b;
        ASSERT_TRUE(mojo::CreateMessagePipe(&a, &b));
        service.Initialize(std::move(a), media::mojom::MediaUrlParams{"file:///v.mp4", false},
                           [&](int32_t s) { statuses.push_back(s); });
    }
    // The service is called directly and no loop runs, so both answers were given inside the
    // calls. The order matters: the first succeeds and the second is refused.
    EXPECT_EQ(statuses, (std::vector<int32_t>{media::PIPELINE_OK, media::PIPELINE_ERROR_INITIALIZATION_FAILED}));
    // Still one call, so the refusal came from the service and not from the renderer's status,
    // which is PIPELINE_OK here.
    EXPECT_EQ(inner->calls.size(), 1u);
}

// Golden bytes of the calls whose layout holds more than one field.
TEST(MojoRendererTest, WireBytes)
{
    mojo::Message rate = media::mojom::EncodeSetPlaybackRate(1.5);
    EXPECT_EQ(rate.name, 3u);
    // The struct header is the size, 16, and version 0, both little-endian 32-bit values. The
    // double 1.5 follows as 0x3ff8000000000000 with its low byte first.
    EXPECT_EQ(rate.payload, (std::vector<uint8_t>{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf8, 0x3f}));
    // The distinct bytes of 0x0102030405 show the byte order, and -1 shows that the sign fills all
    // eight bytes. The size is 8 of header plus three times 8, which is 32.
    mojo::Message time = media::mojom::EncodeOnTimeUpdate(TimeDelta::FromMicroseconds(0x0102030405),
                                                          TimeDelta::FromMicroseconds(-1),
                                                          TimeDelta::FromMicroseconds(7));
    EXPECT_EQ(time.payload, (std::vector<uint8_t>{32, 0, 0, 0, 0, 0, 0, 0, 5, 4, 3, 2, 1, 0, 0, 0,
                                                   0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                   7, 0, 0, 0, 0, 0, 0, 0}));
    ScopedFD a, b;
    ASSERT_TRUE(mojo::CreateMessagePipe(&a, &b));
    mojo::Message init = media::mojom::EncodeRendererInitialize(std::move(a), media::mojom::MediaUrlParams{"ab", true});
    // The descriptor travels beside the payload, which holds just its index, the zero at offset 8.
    EXPECT_EQ(init.handles.size(), 1u);
    // A pointer counts from its own position: the 8 at offset 16 leads to 24, and the 16 at offset
    // 32 leads to 48. The string there starts with its size, 10 (8 of header and 2 characters),
    // and its length, 2, and is padded to a multiple of 8, so the payload ends at 64.
    EXPECT_EQ(init.payload, (std::vector<uint8_t>{24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   8, 0, 0, 0, 0, 0, 0, 0,  // -> params at 24
                                                   24, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0,
                                                   1, 0, 0, 0, 0, 0, 0, 0,  // url -> 48, is_hls
                                                   10, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 0, 0}));
}

// Implements all three interfaces, so one object can stand behind any of the dispatchers, and one
// counter shows whether any handler ran.
struct NoCalls : media::mojom::Renderer, media::mojom::RendererClient, media::mojom::InterfaceFactory {
    int calls = 0;
    void Initialize(ScopedFD, std::optional<media::mojom::MediaUrlParams>, InitializeCallback) override { ++calls; }
    void Flush(std::function<void()>) override { ++calls; }
    void StartPlayingFrom(TimeDelta) override { ++calls; }
    void SetPlaybackRate(double) override { ++calls; }
    void SetVolume(float) override { ++calls; }
    void OnTimeUpdate(TimeDelta, TimeDelta, TimeDelta) override { ++calls; }
    void OnBufferingStateChange(int32_t, int32_t) override { ++calls; }
    void OnError(int32_t) override { ++calls; }
    void OnEnded() override { ++calls; }
    void OnVideoNaturalSizeChange(int32_t, int32_t) override { ++calls; }
    void CreateMediaPlayerRenderer(ScopedFD, ScopedFD, ScopedFD) override { ++calls; }
};

TEST(MojoRendererTest, MalformedCallsAreRefusedWithoutACall)
{
    enum Target { kRenderer, kClient, kFactory };
    auto without_handles = [](mojo::Message m) {
        m.handles.clear();
        return m;
    };
    // Sets the request id along with the flags, because the two belong together in a header: an id
    // without flags, or a response without an id, is malformed by itself and would hide the fault
    // a case is about.
    auto with_flags = [](mojo::Message m, uint32_t flags) {
        m.flags = flags;
        m.request_id = flags ? 1 : 0;
        return m;
    };
    auto renamed = [](mojo::Message m, uint32_t name) {
        m.name = name;
        return m;
    };
    // The peer closes on return. The descriptor stays open, which is enough for cases that need a
    // handle to be present but never use it.
    auto fd = [] {
        ScopedFD a, b;
        mojo::CreateMessagePipe(&a, &b);
        return a;
    };
    // The offset must lie inside the payload; nothing here checks it.
    auto patched = [](mojo::Message m, size_t at, uint8_t value) {
        m.payload[at] = value;
        return m;
    };
    struct Case {
        const char* what;
        Target target;
        mojo::Message message;
        // Text that must occur somewhere in the reported error.
        const char* error;
    };
    constexpr uint32_t kRequest = mojo::kMessageExpectsResponse;
    // Filled by push_back and not from an initializer list, whose elements would have to be
    // copied: messages own descriptors, which can only be moved.
    std::vector<Case> cases;
    cases.push_back({"unknown renderer method", kRenderer, renamed(media::mojom::EncodeSetVolume(1), 5),
                     "unknown method"});
    cases.push_back({"Initialize without a client", kRenderer,
                     with_flags(without_handles(media::mojom::EncodeRendererInitialize(fd(), std::nullopt)), kRequest),
                     "handle"});
    cases.push_back({"Initialize as a one-way call", kRenderer,
                     media::mojom::EncodeRendererInitialize(fd(), std::nullopt), "expected a request"});
    // Offset 40 is the is_hls byte in the layout that WireBytes spells out, and 2 is neither false
    // nor true.
    cases.push_back({"is_hls not a bool", kRenderer,
                     with_flags(patched(media::mojom::EncodeRendererInitialize(
                                            fd(), media::mojom::MediaUrlParams{"x", false}), 40, 2),
                                kRequest),
                     "is_hls"});
    // The encoder lets a NaN through, so the check has to sit on the receiving side.
    cases.push_back({"NaN rate", kRenderer,
                     media::mojom::EncodeSetPlaybackRate(std::numeric_limits<double>::quiet_NaN()), "finite"});
    cases.push_back({"infinite volume", kRenderer,
                     media::mojom::EncodeSetVolume(std::numeric_limits<float>::infinity()), "finite"});
    cases.push_back({"rate as a request", kRenderer, with_flags(media::mojom::EncodeSetPlaybackRate(1), kRequest),
                     "unexpected request flags"});
    // Starts from a well-formed call, then takes the other method's name and is cut to 12 bytes:
    // the 8-byte header and 4 bytes more, too few for a 64-bit time.
    cases.push_back({"short start", kRenderer, media::mojom::EncodeSetVolume(1), ""});
    cases.back().message.name = media::mojom::Renderer::kStartPlayingFrom;
    cases.back().message.payload.resize(12);
    // HAVE_ENOUGH crosses as 1, so 2 is the first value past it.
    cases.push_back({"buffering state 2", kClient, media::mojom::EncodeOnBufferingStateChange(2, 0),
                     "unknown buffering state"});
    cases.push_back({"unknown client method", kClient, renamed(media::mojom::EncodeOnEnded(), 5), "unknown method"});
    cases.push_back({"short time update", kClient, media::mojom::EncodeOnError(1), ""});
    // An OnError payload carries a single 32-bit value, far short of the 32 bytes that a time
    // update takes.
    cases.back().message.name = media::mojom::RendererClient::kOnTimeUpdate;
    // Built in a lambda called on the spot, since a handle has to be removed after encoding and
    // before the message goes into the case.
    cases.push_back({"factory call missing a handle", kFactory,
                     [&] {
                         mojo::Message m = media::mojom::EncodeCreateMediaPlayerRenderer(fd(), fd(), fd());
                         m.handles.pop_back();
                         return m;
                     }(),
                     ""});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoCalls impl;
        std::string error;
        bool ok = c.target == kRenderer ? media::mojom::DispatchRenderer(&c.message, nullptr, &impl, &error)
                  : c.target == kClient ? media::mojom::DispatchRendererClient(&c.message, &impl, &error)
                                        : media::mojom::DispatchInterfaceFactory(&c.message, &impl, &error);
        EXPECT_FALSE(ok);
        // A refusal alone is not enough: the handler must not have run before the fault was found.
        EXPECT_EQ(impl.calls, 0);
        EXPECT_NE(error.find("Validation failed for media.mojom."), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(RendererFactorySelectorTest, TheBaseTypeUntilAnotherWithAFactoryIsSelected)
{
    struct Factory : media::RendererFactory {
        std::unique_ptr<media::Renderer> CreateRenderer(std::shared_ptr<base::TaskRunner>,
                                                        media::VideoFrameCompositor*) override
        {
            return nullptr;
        }
    };
    media::RendererFactorySelector selector;
    auto base_factory = std::make_unique<Factory>();
    // Kept to compare identity after ownership has moved to the selector.
    media::RendererFactory* base = base_factory.get();
    selector.AddFactory(media::RendererType::kRendererImpl, std::move(base_factory));
    EXPECT_EQ(selector.GetCurrentFactory(), base);
    // No factory has been added for this type yet, so the selection is refused and the current
    // type stays as it was, not half changed.
    EXPECT_FALSE(selector.SelectRendererType(media::RendererType::kMivoMediaPlayer));
    EXPECT_EQ(selector.GetCurrentRendererType(), media::RendererType::kRendererImpl);
    auto player_factory = std::make_unique<Factory>();
    media::RendererFactory* player = player_factory.get();
    selector.AddFactory(media::RendererType::kMivoMediaPlayer, std::move(player_factory));
    EXPECT_TRUE(selector.SelectRendererType(media::RendererType::kMivoMediaPlayer));
    EXPECT_EQ(selector.GetCurrentFactory(), player);
    EXPECT_EQ(media::GetRendererName(selector.GetCurrentRendererType()), "MIVOMediaPlayerRenderer");
}

}  // namespace
