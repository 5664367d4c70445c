// The engine through its entries, over the real headless browser: one
// browser for the binary, started by InitializeWebEngine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <regex>
#include <thread>

#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "pexa_delegate.h"
#include "pexa_delegate_interface.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "kit/kit.h"
#include "port/base/i18n/icu_util_mivo.h"
#include "port/base/report_loss_frame.h"
#include "port/cef/libcef/browser/net_service/net_helpers_mivo.h"
#include "port/gin/v8_initializer_mivo.h"
#include "ui/base/resource/data_pack.h"
#include "services/network/net_helpers.h"
#include "performance_manager/graph.h"
#include "devtools/remote_debugging_server.h"
#include "support/kit_log.h"
#include "support/run_loop.h"
#include "support/test_pages.h"
#include "support/test_root.h"
#include "web_adapter_testing.h"

namespace {

using MIVO::Pexa::PexaCreateInfo;
using MIVO::Pexa::PexaImpl;
using engine_kit_test::TestPage;
using engine_kit_test::TestPageFactory;

// Shared by all tests, which add their pages to it. It is a counted reference to a CEF object and
// has to be released before CefShutdown, as CEF requires of its objects.
CefRefPtr<TestPageFactory> g_pages;

// GoogleTest runs SetUp once before the first test, so all tests share one browser process, and
// process-wide settings changed in one test stay for the next. A fatal failure here keeps the
// tests from running.
class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        web_view_test::Root();
        InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
        g_pages = new TestPageFactory();
        // Requests for https pages on this host are answered by the factory inside the process, so
        // the tests need neither a network nor a certificate.
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "page.test.invalid", g_pages));
    }
    void TearDown() override
    {
        g_pages = nullptr;
        CefShutdown();
    }
};

using web_view_test::RunUntil;

// The title repeats the argument, so a test can tell pages apart by title or by pixel. The history
// test passes "a", "b" and "c", which are no colours: the browser ignores the background and only
// the title counts.
std::string Page(const std::string& colour)
{
    return "<title>" + colour + "</title><body style='margin:0;height:100vh;background:" + colour + "'></body>";
}

// Keeps the number of frames and the size and centre pixel of the latest one. The callback holds a
// pointer to this object, so it must outlive the view; the tests declare it before the view for
// that reason.
struct Frames {
    int count = 0;
    uint32_t width = 0, height = 0;
    uint8_t centre[3] = {};
    MIVO::Pexa::OutputFrameCallback Callback()
    {
        return [this](const char* buffer, uint32_t w, uint32_t h) {
            ++count;
            width = w;
            height = h;
            // Rows follow each other without padding, four bytes a pixel. At 360x640 the centre is
            // pixel 320 * 360 + 180 = 115380, at byte 461520.
            const uint8_t* p = reinterpret_cast<const uint8_t*>(buffer) + (static_cast<size_t>(h / 2) * w + w / 2) * 4;
            // The buffer has blue first, so the bytes are turned round and centre reads red,
            // green, blue.
            centre[0] = p[2], centre[1] = p[1], centre[2] = p[0];
            return true;
        };
    }
};

// Lines come in file order, so back() is the last event written.
std::vector<std::string> MultiInstanceLines()
{
    std::vector<std::string> lines;
    for (const std::string& line : web_view_test::Lines(web_view_test::ReadFile(web_view_test::Root() + "/sysevent.jsonl"))) {
        if (line.find("MULTI_INSTANCE_STATISTICS") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

// Without frames no output callback is set, and creation then gives an object that is not
// registered and has no delegate. A non-null result is therefore no proof of a working view, and
// tests check Registered as well.
std::shared_ptr<PexaImpl> Create(Frames* frames, std::vector<std::string> add = {}, uint32_t width = 360,
                                 uint32_t height = 640)
{
    // Static, so the address stored in the view's info outlives the call.
    static char surface[1];
    PexaCreateInfo info;
    info.width = width;
    info.height = height;
    if (frames) info.output_frame_callback = frames->Callback();
    info.init_args.is_enhance_surface = true;
    info.init_args.switches_to_add = std::move(add);
    info.enhance_surface_info = surface;
    std::shared_ptr<PexaImpl> pexa;
    CreatePexa(info, pexa);
    return pexa;
}

// Looks the view up by its id and compares the objects themselves. An id that is not registered
// leaves the weak pointer empty, which equals no live view. The argument must not be null, since
// its id is read first.
bool Registered(const std::shared_ptr<PexaImpl>& pexa)
{
    std::weak_ptr<PexaImpl> found;
    GetPexa(static_cast<int32_t>(pexa->GetPexaId()), found);
    return found.lock() == pexa;
}

TEST(EngineTest, AWebViewLoadsAPageAndItsFramesReachTheHost)
{
    g_pages->Add("https://page.test.invalid/red", {"text/html", Page("red")});
    Frames frames;
    std::shared_ptr<PexaImpl> pexa = Create(&frames);
    ASSERT_TRUE(pexa);
    // This view must be the first one created in the process, so the test has to stay ahead of any
    // other that calls Create.
    EXPECT_EQ(pexa->GetPexaId(), 1u);
    EXPECT_TRUE(Registered(pexa));
    EXPECT_EQ(PexaImpl::FromID(1), pexa.get());
    EXPECT_FLOAT_EQ(pexa->GetVirtualDeviceRatio(), 3.0f);
    ASSERT_EQ(pexa->Load("https://page.test.invalid/red"), 0);
    // Frames can arrive before the page is painted. A white frame has full red too, so green must
    // also be low before the frame counts as the red page.
    ASSERT_TRUE(RunUntil([&] { return frames.count > 0 && frames.centre[0] > 200 && frames.centre[1] < 60; }))
        << frames.count << " frames " << frames.width << "x" << frames.height;
    EXPECT_EQ(frames.width, 360u);
    EXPECT_EQ(frames.height, 640u);
    EXPECT_EQ(pexa->GetUrl(), "https://page.test.invalid/red");
    std::vector<std::string> events = MultiInstanceLines();
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events.back().find("\"INSTANCE_ID\":1"), std::string::npos) << events.back();
    EXPECT_NE(events.back().find("\"INSTANCE_COUNT\":1"), std::string::npos) << events.back();
    EXPECT_NE(events.back().find("\"MAX_COUNT\":1"), std::string::npos) << events.back();
    pexa->OnDestroy();
    pexa.reset();
    // Once the view is destroyed and the last reference dropped, its id leads nowhere.
    EXPECT_EQ(PexaImpl::FromID(1), nullptr);
}

// The hosts' package (built with the tree) holds ICU's data, the snapshot
// and the packs; nothing of it lies beside the executable.
TEST(EngineTest, StartUpMappedItsDataFromTheHostsPackage)
{
    const base::MemoryMappedFile* icu = base::i18n::IcuDataFileForTesting();
    ASSERT_NE(icu, nullptr);
    EXPECT_TRUE(icu->mapped_from_package());
    // An assertion that stops the test, because the bytes read next need at least four in the
    // file.
    ASSERT_GT(icu->length(), 4u);
    EXPECT_EQ(icu->data()[2], 0xda);  // ICU's data header magic
    EXPECT_EQ(icu->data()[3], 0x27);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(icu->data()) % 16, 0u);  // mapped in place, aligned
    const base::MemoryMappedFile* snapshot = gin::GetMappedSnapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_TRUE(snapshot->mapped_from_package());
    EXPECT_GT(snapshot->length(), 0u);
    ui::ResourceBundle& bundle = ui::ResourceBundle::GetSharedInstance();
    EXPECT_EQ(bundle.pack_count(), 4u);
    EXPECT_EQ(bundle.GetRawDataResource(1), "resources.pak");
    EXPECT_EQ(bundle.GetRawDataResource(2), "chrome_100_percent.pak");
    EXPECT_EQ(bundle.GetRawDataResource(3), "chrome_200_percent.pak");
    EXPECT_EQ(bundle.GetRawDataResource(4), "en-US");
    EXPECT_EQ(cef_kit::ApplicationLocale(), "en-US");
}

// Ids and the live count move separately: the failed creation uses up an id, but the live count is
// 1 after two calls to Create.
TEST(EngineTest, AFailedCreationCountsAnIdButIsNotRegistered)
{
    std::shared_ptr<PexaImpl> failed = Create(nullptr);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(Registered(failed));
    EXPECT_FALSE(failed->GetDelegate());
    EXPECT_EQ(failed->Load("https://page.test.invalid/red"), -1);
    Frames frames;
    std::shared_ptr<PexaImpl> next = Create(&frames);
    EXPECT_EQ(next->GetPexaId(), failed->GetPexaId() + 1);
    EXPECT_TRUE(Registered(next));
    EXPECT_EQ(MIVO::Pexa::PexaLiveInstanceCount(), 1);
    // The failed view lowers no count: the live one stays counted, and is
    // told it is the last, which closes its browser.
    failed->OnDestroy();
    EXPECT_EQ(MIVO::Pexa::PexaLiveInstanceCount(), 1);
    auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(next->GetDelegate());
    // This reference is taken before OnDestroy because the delegate is gone afterwards, while the
    // browser host still has to be asked whether it closed.
    CefRefPtr<CefBrowserHostBase> host = delegate->GetHostBase();
    ASSERT_TRUE(host);
    next->OnDestroy();
    EXPECT_TRUE(host->is_closed());
    // A second OnDestroy must not count the view out again: the live count stays at 0 and does not
    // fall below it.
    next->OnDestroy();
    EXPECT_EQ(MIVO::Pexa::PexaLiveInstanceCount(), 0);
    EXPECT_FALSE(next->GetDelegate());
}

TEST(EngineTest, LoadCodesHeadersAndPost)
{
    g_pages->Add("https://page.test.invalid/green", {"text/html", Page("green")});
    g_pages->Add("https://page.test.invalid/post", {"text/html", Page("blue")});
    Frames frames;
    std::shared_ptr<PexaImpl> pexa = Create(&frames);
    ASSERT_TRUE(Registered(pexa));
    // These addresses are refused by the call itself with a nonzero code. A file that does not
    // exist gets the same code as a file address without a path.
    EXPECT_EQ(pexa->Load("a b"), 17100002);
    EXPECT_EQ(pexa->Load("file://"), 17100003);
    EXPECT_EQ(pexa->Load("file:///no/such/page.html"), 17100003);
    // Looks for the exact address among the requests the factory received. This shows that the
    // browser really asked for the page, where Load's return value only shows that the address was
    // accepted.
    auto seen = [&](const std::string& url) {
        for (const auto& s : g_pages->seen()) {
            if (s.url == url) return true;
        }
        return false;
    };
    // An address without a scheme is completed to https, as the request that arrives shows.
    ASSERT_EQ(pexa->Load("page.test.invalid/green"), 0);
    ASSERT_TRUE(RunUntil([&] { return seen("https://page.test.invalid/green"); }));

    // The query makes this address differ from the earlier request, so the headers examined belong
    // to this load. C's value contains a line break: the whole header is dropped, so neither C nor
    // a split-off D may arrive.
    ASSERT_EQ(pexa->Load("https://page.test.invalid/green?h", {{"A", "1"}, {"", "x"}, {"B", ""}, {"C", "2\r\nD: 3"}}),
              0);
    ASSERT_TRUE(RunUntil([&] { return seen("https://page.test.invalid/green?h"); }));
    for (const auto& s : g_pages->seen()) {
        if (s.url != "https://page.test.invalid/green?h") continue;
        auto header = [&](const std::string& key) {
            auto it = s.headers.find(key);
            // Stands for a header that did not arrive, which is not the same as one that arrived
            // with no value.
            return it == s.headers.end() ? std::string("(none)") : it->second.ToString();
        };
        EXPECT_EQ(header("A"), "1");
        EXPECT_EQ(header("B"), "");
        EXPECT_EQ(header("C"), "(none)");
        EXPECT_EQ(header("D"), "(none)");
    }

    ASSERT_EQ(pexa->LoadWithData("<title>from data \xc3\xa9</title>", "text/html", "UTF-8"), 0);
    ASSERT_TRUE(RunUntil([&] { return pexa->Title() == "from data \xc3\xa9"; })) << pexa->Title();

    // The zero byte sits inside the data. Anything on the way that treated the body as a C string
    // would stop after "k=v" and lose the last two of the five bytes.
    std::vector<char> body = {'k', '=', 'v', '\0', '1'};
    ASSERT_EQ(pexa->PostUrl("https://page.test.invalid/post", body), 0);
    ASSERT_TRUE(RunUntil([&] { return seen("https://page.test.invalid/post"); }));
    for (const auto& s : g_pages->seen()) {
        if (s.url != "https://page.test.invalid/post") continue;
        EXPECT_EQ(s.method, "POST");
        EXPECT_EQ(s.body, std::string(body.begin(), body.end()));
    }
    pexa->OnDestroy();
}

TEST(EngineTest, NavigationFollowsRealHistory)
{
    for (const char* page : {"a", "b", "c"}) g_pages->Add(std::string("https://page.test.invalid/h") + page, {"text/html", Page(page)});
    Frames frames;
    std::shared_ptr<PexaImpl> pexa = Create(&frames);
    ASSERT_TRUE(Registered(pexa));
    EXPECT_FALSE(pexa->IsNavigatebackwardAllowed());
    for (const char* page : {"a", "b", "c"}) {
        ASSERT_EQ(pexa->Load(std::string("https://page.test.invalid/h") + page), 0);
        // Waits for both the title and the end of the load before going on, so each page gets a
        // history entry of its own.
        ASSERT_TRUE(RunUntil([&] { return pexa->Title() == page && pexa->PageLoadProgress() == 100; })) << page;
    }
    EXPECT_TRUE(pexa->IsNavigatebackwardAllowed());
    EXPECT_FALSE(pexa->IsNavigateForwardAllowed());
    // Three entries with the current one at index 2: a step of -2 lands on 0, while -3 would land
    // on -1 and +1 on 3, both outside the list.
    EXPECT_TRUE(pexa->CanNavigateBackOrForward(-2));
    EXPECT_FALSE(pexa->CanNavigateBackOrForward(-3));
    EXPECT_FALSE(pexa->CanNavigateBackOrForward(1));
    pexa->NavigateBackOrForward(-2);
    ASSERT_TRUE(RunUntil([&] { return pexa->Title() == "a"; }));
    std::shared_ptr<MIVO::Pexa::PexaHistoryListImpl> history = pexa->GetHistoryList();
    ASSERT_TRUE(history);
    // Going back moves the current index but removes nothing, so all three entries remain.
    ASSERT_EQ(history->GetListSize(), 3);
    EXPECT_EQ(history->GetCurrentIndex(), 0);
    EXPECT_EQ(history->GetItem(0)->url, "https://page.test.invalid/ha");
    EXPECT_EQ(history->GetItem(2)->url, "https://page.test.invalid/hc");
    EXPECT_EQ(history->GetItem(3), nullptr);
    pexa->NavigateForward();
    ASSERT_TRUE(RunUntil([&] { return pexa->Title() == "b"; }));
    EXPECT_TRUE(pexa->IsNavigateForwardAllowed());
    pexa->NavigateBack();
    ASSERT_TRUE(RunUntil([&] { return pexa->Title() == "a"; }));
    // Deleting the history keeps the page being shown: one entry is left, at index 0, with nothing
    // before or after it.
    pexa->DeleteNavigateHistory();
    ASSERT_TRUE(RunUntil([&] { return !pexa->IsNavigatebackwardAllowed(); }));
    EXPECT_FALSE(pexa->IsNavigateForwardAllowed());
    history = pexa->GetHistoryList();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->GetListSize(), 1);
    EXPECT_EQ(history->GetCurrentIndex(), 0);
    pexa->OnDestroy();
    EXPECT_FALSE(pexa->GetHistoryList());
    EXPECT_FALSE(pexa->IsNavigatebackwardAllowed());
}

// While a load is under way the view reports its progress, not 0; idle, 100.
TEST(EngineTest, PageLoadProgressFollowsTheLoad)
{
    // The image's answer is held back for 600 ms. The page's load cannot finish without it, which
    // leaves time to read a progress value in the middle.
    engine_kit_test::TestPage image{"image/png", ""};
    image.delayed = true;
    image.delay_ms = 600;
    g_pages->Add("https://page.test.invalid/slow.png", image);
    g_pages->Add("https://page.test.invalid/slow",
                 {"text/html", "<title>slow</title><img src='https://page.test.invalid/slow.png'>"});
    Frames frames;
    std::shared_ptr<PexaImpl> pexa = Create(&frames);
    ASSERT_TRUE(Registered(pexa));
    ASSERT_EQ(pexa->Load("https://page.test.invalid/slow"), 0);
    // Committed, its image still held: somewhere between start and end.
    ASSERT_TRUE(RunUntil([&] { return pexa->Title() == "slow"; }));
    // Read as soon as the title shows, without running the loop again, so the image is still
    // outstanding.
    int32_t during = pexa->PageLoadProgress();
    EXPECT_GT(during, 0);
    EXPECT_LT(during, 100);
    EXPECT_TRUE(RunUntil([&] { return pexa->PageLoadProgress() == 100; }));
    pexa->OnDestroy();
    EXPECT_EQ(pexa->PageLoadProgress(), 0) << "no contents";
}

TEST(EngineTest, ADisplayChangeOnTheAdaptersThreadReachesTheView)
{
    g_pages->Add("https://page.test.invalid/display", {"text/html", Page("red")});
    Frames frames;
    std::shared_ptr<PexaImpl> pexa = Create(&frames);
    ASSERT_TRUE(Registered(pexa));
    auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa->GetDelegate());
    ASSERT_TRUE(delegate);
    ASSERT_EQ(pexa->Load("https://page.test.invalid/display"), 0);
    ASSERT_TRUE(RunUntil([&] { return frames.count > 0; }));
    EXPECT_FLOAT_EQ(delegate->GetVirtualPixelRatio(), 3.0f);
    // The change comes from the adapter's side, so the view learns of it only while the loop runs;
    // hence the wait on the next line.
    ASSERT_TRUE(MIVO::Pexa::Testing::AdapterTestFace::SetDisplays("display 0 1080 2340 2 1 2\n"));
    ASSERT_TRUE(RunUntil([&] { return delegate->GetVirtualPixelRatio() == 2.0f; }));
    EXPECT_DOUBLE_EQ(delegate->GetRenderHandler()->display_ratio(), 2.0);
    CefRect rect;
    delegate->GetRenderHandler()->GetViewRect(nullptr, rect);
    // The view keeps its 360x640 pixels, so at ratio 2 its layout rectangle is 360 / 2 = 180 by
    // 640 / 2 = 320.
    EXPECT_EQ(rect.width, 180);
    EXPECT_EQ(rect.height, 320);
    // Laid out at the new ratio, still painted at the view's size (the
    // frame may have come while the ratio was awaited).
    EXPECT_TRUE(RunUntil([&] { return frames.width == 360u && frames.height == 640u; }))
        << frames.width << "x" << frames.height;
    // The displays are shared by the whole process. Later tests count on a ratio of 3, so it is
    // put back and awaited here.
    ASSERT_TRUE(MIVO::Pexa::Testing::AdapterTestFace::SetDisplays("display 0 1080 2340 3 0 1\n"));
    ASSERT_TRUE(RunUntil([&] { return delegate->GetVirtualPixelRatio() == 3.0f; }));
    pexa->OnDestroy();
}

TEST(EngineTest, ATwoInOneDeviceSpreadsTheDisplayOverItsLayoutWidth)
{
    // The device type only has to be set while the view is created. It is cleared right after,
    // before any assertion can leave the test, so later views are not affected.
    web_view_test::SetParam("const.product.devicetype", "2in1");
    ASSERT_TRUE(MIVO::Pexa::Testing::AdapterTestFace::SetDisplays("display 0 3024 1964 2.5 0 2\n"));
    Frames frames;
    std::shared_ptr<PexaImpl> pexa = Create(&frames);
    web_view_test::ClearParam("const.product.devicetype");
    ASSERT_TRUE(Registered(pexa));
    EXPECT_FLOAT_EQ(pexa->GetVirtualDeviceRatio(), 2.0f);
    // The display's width divided by the ratio: 3024 / 2 = 1512. The view's own width of 360 plays
    // no part in it.
    EXPECT_EQ(pexa->GetDelegate()->GetFixedLayoutWidth(), 1512);
    pexa->OnDestroy();
    ASSERT_TRUE(MIVO::Pexa::Testing::AdapterTestFace::SetDisplays("display 0 1080 2340 3 0 1\n"));
}

// Evaluates an expression in the page and returns its text.
std::string Evaluate(const std::shared_ptr<PexaImpl>& pexa, const std::string& code)
{
    auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa->GetDelegate());
    CefRefPtr<CefBrowserHostBase> host = delegate ? delegate->GetHostBase() : nullptr;
    // Failures come back as text in brackets, so the comparison in the test fails and prints the
    // cause without a crash here.
    if (!host) return "(no host)";
    std::string result;
    bool done = false;
    // String() makes numbers and undefined arrive as text as well, so callers compare with "1" or
    // "20px". The answer comes through the message loop, which is why the function runs it until
    // done is set.
    host->EvaluateScript("String(" + code + ")", [&](CefRefPtr<CefValue> value, const std::string& exception) {
        result = value && value->GetType() == VTYPE_STRING ? value->GetString().ToString() : "(exception) " + exception;
        done = true;
    });
    RunUntil([&] { return done; });
    return result;
}

TEST(EngineTest, PreferencesReachTheLivePage)
{
    // A 1x1 red PNG.
    static const char kPng[] = "\211\120\116\107\015\012\032\012\000\000\000\015\111\110\104\122\000\000\000\001\000\000\000\001\010\006\000\000\000\037\025\304\211\000\000\000\015\111\104\101\124\170\234\143\370\317\300\360\037\000\005\000\001\377\211\231\075\035\000\000\000\000\111\105\116\104\256\102\140\202";
    // The length is given because the image contains zero bytes; the one subtracted is the
    // terminator that the literal adds. The picture is one pixel wide, so naturalWidth is 1 when
    // it has loaded and 0 when it has not.
    const std::string png(kPng, sizeof(kPng) - 1);
    g_pages->Add("https://page.test.invalid/pixel.png", {"image/png", png});
    g_pages->Add("https://page.test.invalid/prefs",
                 {"text/html", "<title>prefs</title><p id=p>text</p><img id=i src='/pixel.png'>"
                               "<script>document.title = 'ran'</script>"});
    Frames frames;
    std::shared_ptr<PexaImpl> pexa = Create(&frames);
    ASSERT_TRUE(Registered(pexa));
    std::shared_ptr<MIVO::Pexa::PexaPreferenceDelegate> preference = pexa->GetPreference();
    ASSERT_TRUE(preference);

    // Scripts are off by default: the page's own script does not run.
    ASSERT_EQ(pexa->Load("https://page.test.invalid/prefs"), 0);
    ASSERT_TRUE(RunUntil([&] { return pexa->PageLoadProgress() == 100 && pexa->GetUrl().find("prefs") != std::string::npos; }));
    // The title can follow the load's end.
    EXPECT_TRUE(RunUntil([&] { return pexa->Title() == "prefs"; })) << pexa->Title();
    // The page's markup sets the title "prefs" and its script changes it to "ran", so after the
    // reload the title alone tells whether scripts were allowed.
    preference->PutJavaScriptEnabled(true);
    preference->PutDefaultFontSize(20);
    pexa->Reload();
    // The script runs before the image has loaded: the load event is the end.
    ASSERT_TRUE(RunUntil([&] {
        return pexa->Title() == "ran" && Evaluate(pexa, "document.readyState") == "complete";
    }));
    EXPECT_EQ(Evaluate(pexa, "getComputedStyle(document.getElementById('p')).fontSize"), "20px");
    EXPECT_EQ(Evaluate(pexa, "document.getElementById('i').naturalWidth"), "1");
    preference->PutImageLoadingBlocked(true);
    // A mark on the window object, which a reload discards. The title is "ran" both before and
    // after this reload, so only the mark's absence shows that the new document is the one being
    // asked.
    ASSERT_EQ(Evaluate(pexa, "window.before_reload = 1"), "1");
    pexa->Reload();
    ASSERT_TRUE(RunUntil([&] {
        return Evaluate(pexa, "typeof window.before_reload") == "undefined" &&
               Evaluate(pexa, "document.readyState") == "complete";
    }));
    EXPECT_EQ(Evaluate(pexa, "document.getElementById('i').naturalWidth"), "0");
    EXPECT_EQ(Evaluate(pexa, "getComputedStyle(document.getElementById('p')).fontSize"), "20px");

    // Sizes are held between 1 and 72: 100 is stored as 72, and 0 as 1.
    preference->PutDefaultFontSize(100);
    EXPECT_EQ(preference->GetDefaultFontSize(), 72);
    preference->PutDefaultFontSize(0);
    EXPECT_EQ(preference->GetDefaultFontSize(), 1);

    // Without the internet permission the network stays blocked.
    EXPECT_TRUE(preference->GetBlockNetwork());
    preference->PutBlockNetwork(true);
    preference->PutBlockNetwork(false);
    EXPECT_TRUE(preference->GetBlockNetwork());
    auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa->GetDelegate());
    // The browser host has to agree with the preference. The test's pages still load, since the
    // factory serves them inside the process.
    EXPECT_TRUE(delegate->GetHostBase()->GetBlockNetwork());
    EXPECT_EQ(Evaluate(pexa, "navigator.onLine"), "false");

    // The preference's numbers are translated and not passed through: 3 reaches the browser as 12,
    // and 7 as 0.
    preference->PutCacheMode(3);
    EXPECT_EQ(delegate->GetHostBase()->GetCacheMode(), 12);
    preference->PutCacheMode(7);
    EXPECT_EQ(delegate->GetHostBase()->GetCacheMode(), 0);
    // The view's pages see the platform's user agent: a phone's, with the
    // browser's major version.
    std::string agent = Evaluate(pexa, "navigator.userAgent");
    // The browser's version is matched as any run of digits, so the test survives an update of the
    // browser.
    EXPECT_TRUE(std::regex_match(agent, std::regex("Mozilla/5\\.0 \\(Phone; Mivo 1\\.0\\) AppleWebKit/537\\.36 "
                                                   "\\(KHTML, like Gecko\\) Chrome/[0-9]+\\.0\\.0\\.0 Safari/537\\.36  "
                                                   "LumoWeb/4\\.1\\.6\\.1 Mobile")))
        << agent;
    preference->PutUserAgent("");
    EXPECT_EQ(preference->GetUserAgent(), agent);
    preference->PutUserAgent("PexaTest/1");
    // The page sees the new agent without a reload.
    EXPECT_EQ(Evaluate(pexa, "navigator.userAgent"), "PexaTest/1");
    pexa->OnDestroy();
}

TEST(EngineTest, CreationIsOneTraceSectionWhileTracing)
{
    std::string file = web_view_test::Root() + "/trace.txt";
    std::remove(file.c_str());
    setenv("VUTRACE_TAGS", "0x1000000", 1);
    // Waits for the clock's next whole second, so the creation falls in a later second than the
    // change of the tags.
    for (time_t now = time(nullptr); time(nullptr) == now;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Frames frames;
    std::shared_ptr<PexaImpl> pexa = Create(&frames);
    // Tracing is switched off straight after the creation, so that the rest of this test and the
    // later ones do not write sections to the file.
    unsetenv("VUTRACE_TAGS");
    ASSERT_TRUE(Registered(pexa));
    std::vector<std::string> lines = web_view_test::Lines(web_view_test::ReadFile(file));
    // Compared as a whole line, so the process id and the view's id must both be right.
    std::string begin = "B|" + std::to_string(getpid()) + "|PexaImpl | CreatePexa | pexa_id=" + std::to_string(pexa->GetPexaId());
    auto first = std::find(lines.begin(), lines.end(), begin);
    ASSERT_NE(first, lines.end());
    // Sections opened inside creation are closed inside it: the balance
    // returns to zero at the creation's own end.
    int depth = 0;
    bool closed = false;
    for (auto it = first; it != lines.end(); ++it) {
        if (it->rfind("B|", 0) == 0) ++depth;
        // The depth is lowered only on an "E|" line, as the second half of the condition is
        // skipped otherwise. For the lines B B E E it goes 1, 2, 1, 0, and the last E closes the
        // creation's own section.
        if (it->rfind("E|", 0) == 0 && --depth == 0) {
            closed = true;
            break;
        }
    }
    EXPECT_TRUE(closed);
    pexa->OnDestroy();
}

TEST(EngineTest, ProcessWideNetworkSettings)
{
    SetConnectionTimeout(30);
    EXPECT_EQ(net_service::NetHelpers::connection_timeout, 30);
    SetHttpDns({2, "https://dns.test.invalid/dns-query"});
    EXPECT_EQ(net_service::NetHelpers::doh_mode, 2);
    // The mutex guards doh_config and stays held until the test returns, so nothing called below
    // may lock it again.
    std::lock_guard<std::mutex> lock(net_service::NetHelpers::doh_lock);
    EXPECT_EQ(net_service::NetHelpers::doh_config, "https://dns.test.invalid/dns-query");
    // The browser's launch made the default context's network.
    net_service::NetworkContextParams params;
    ASSERT_TRUE(net_service::GetNetworkContextParams("", &params));
    // The expected value depends on whether the HTTP cache is enabled, so the test holds for
    // either setting.
    EXPECT_EQ(params.cookie_database, params.http_cache_enabled ? "cookie.db" : "");
}

TEST(EngineTest, AFlingScrollsIsTracedAndReportsItsLostFrames)
{
    g_pages->Add("https://page.test.invalid/long",
                 {"text/html", "<title>long</title><body style='margin:0'><div style='height:20000px;"
                               "background:linear-gradient(red,blue)'></div></body>"});
    Frames frames;
    std::shared_ptr<PexaImpl> pexa = Create(&frames);
    ASSERT_TRUE(Registered(pexa));
    ASSERT_EQ(pexa->Load("https://page.test.invalid/long"), 0);
    ASSERT_TRUE(RunUntil([&] { return pexa->Title() == "long" && pexa->PageLoadProgress() == 100 && frames.count > 0; }));
    auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa->GetDelegate());
    CefRefPtr<CefBrowserHostBase> host = delegate->GetHostBase();
    ASSERT_TRUE(host);

    std::string trace = web_view_test::Root() + "/trace.txt";
    std::remove(trace.c_str());
    setenv("VUTRACE_TAGS", "0x1000000", 1);
    // A period of 1 ms: every gap between delivered frames over 2 ms is a loss.
    base::ReportLossFrame::GetInstance()->SetVsyncPeriod(1000000);
    std::string events = web_view_test::Root() + "/sysevent.jsonl";
    // Counts the lines in a file that earlier tests may have written to. The check therefore
    // compares with the count taken before the fling and expects exactly one more.
    auto jank_lines = [&] {
        int n = 0;
        for (const std::string& line : web_view_test::Lines(web_view_test::ReadFile(events))) {
            n += line.find("JANK_STATS_APP") != std::string::npos;
        }
        return n;
    };
    int jank_before = jank_lines();
    host->SlideScroll(0, 4000);
    EXPECT_TRUE(host->IsFlinging());
    ASSERT_TRUE(RunUntil([&] { return !host->IsFlinging(); }));
    unsetenv("VUTRACE_TAGS");
    EXPECT_NE(Evaluate(pexa, "window.scrollY"), "0");
    std::string pid = std::to_string(getpid());
    std::vector<std::string> lines = web_view_test::Lines(web_view_test::ReadFile(trace));
    // The end marker is searched from the start marker on, so the two must be there in that order.
    auto start = std::find(lines.begin(), lines.end(), "S|" + pid + "|WEB_LIST_FLING|0");
    ASSERT_NE(start, lines.end());
    EXPECT_NE(std::find(start, lines.end(), "F|" + pid + "|WEB_LIST_FLING|0"), lines.end());
    ASSERT_TRUE(RunUntil([&] { return jank_lines() == jank_before + 1; }, std::chrono::seconds(5)));

    // A touch-down cancels a running fling at once.
    host->SlideScroll(0, -4000);
    CefTouchEvent touch;
    touch.type = CEF_TET_PRESSED;
    host->SendTouchEvent(touch);
    // Checked without running the loop in between: the cancel has to happen inside SendTouchEvent
    // itself.
    EXPECT_FALSE(host->IsFlinging());
    touch.type = CEF_TET_RELEASED;
    host->SendTouchEvent(touch);
    // The reporter is one object for the whole process, so its shortened period must not stay for
    // later tests.
    base::ReportLossFrame::GetInstance()->SetVsyncPeriod(0);
    pexa->OnDestroy();
}

TEST(EngineTest, RichTextDataMakesTheRatioOne)
{
    Frames frames;
    std::shared_ptr<PexaImpl> pexa = Create(&frames, {"--init-richtext-data=1"});
    ASSERT_TRUE(Registered(pexa));
    // The display alone would give 3, as in the other tests; the switch overrides it.
    EXPECT_FLOAT_EQ(pexa->GetVirtualDeviceRatio(), 1.0f);
    pexa->OnDestroy();
}

// Shuts the engine down: it stays the last test of the binary.
TEST(EngineTest, ShutdownStopsTheDebuggingServerFirstAndEndsTheGraphsObjectsAfterTheKit)
{
    Frames frames;
    std::shared_ptr<PexaImpl> pexa = Create(&frames);
    ASSERT_TRUE(Registered(pexa));
    auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa->GetDelegate());
    CefRefPtr<CefBrowserHostBase> host = delegate ? delegate->GetHostBase() : nullptr;
    ASSERT_TRUE(host);
    host->SetWebDebuggingAccess(true);
    // The server must really be running, or the check that shutdown stopped it would prove
    // nothing.
    ASSERT_TRUE(content::DevToolsAgentHost::IsRemoteDebuggingServerRunning());
    // The host, the delegate, the view and the page factory are all released before CefShutdown,
    // because CEF objects must not be held past it.
    host = nullptr;
    delegate.reset();
    pexa->OnDestroy();
    pexa.reset();

    web_view_test::KitLog log;
    g_pages = nullptr;
    CefShutdown();
    EXPECT_FALSE(content::DevToolsAgentHost::IsRemoteDebuggingServerRunning());
    std::vector<web_view_test::KitLog::Line> lines = log.Lines();
    // Gives the position of the first line equal to the text, or lines.size() if there is none.
    // The two ASSERT_LT checks rule that out; otherwise a missing second line would pass as "later
    // than" the first.
    auto at = [&](const std::string& text) {
        auto it = std::find_if(lines.begin(), lines.end(), [&](const web_view_test::KitLog::Line& l) { return l.text == text; });
        return it - lines.begin();
    };
    auto stopped = at("stop remote debugging server"), reset = at("performance_manager_lifetime_ reset");
    ASSERT_LT(stopped, static_cast<ptrdiff_t>(lines.size()));
    ASSERT_LT(reset, static_cast<ptrdiff_t>(lines.size()));
    EXPECT_LT(stopped, reset);
    EXPECT_EQ(log.Count(logging::LOGGING_INFO, "performance_manager_lifetime_ reset"), 1);
    // The engine's policy has left the graph: a new page reaches no one.
    log.Clear();
    // The graph can still be used after the shutdown. Adding a page would make a policy that is
    // still attached write its log line, and Flush lets pending work finish before the log is
    // read.
    performance_manager::Graph& graph = performance_manager::Graph::Get();
    int64_t page = graph.AddPage();
    graph.RemovePage(page);
    graph.Flush();
    EXPECT_FALSE(log.Has(logging::LOGGING_INFO, "[BGTASKPOLICY] OnPageNodeAdded"));
}

}  // namespace

// The tests depend on the order in which they are declared: the first expects id 1 and the last
// ends the browser. Shuffling them would break both. GoogleTest takes ownership of the environment
// object and deletes it.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment());
    return RUN_ALL_TESTS();
}
