// The host handler over the real headless browser: what a page does reaches
// a recording handler through the kit's producers and the delegate.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "kit/browser_host_base.h"
#include "pexa_delegate.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "support/recording_handler.h"
#include "support/run_loop.h"
#include "support/test_pages.h"
#include "support/test_root.h"

namespace {

using MIVO::Pexa::PexaCreateInfo;
using MIVO::Pexa::PexaImpl;
using engine_kit_test::SeenRequest;
using engine_kit_test::TestPage;
using engine_kit_test::TestPageFactory;
using web_view_test::RecordingHandler;

CefRefPtr<TestPageFactory> g_pages;

class HandlerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        web_view_test::Root();
        InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
        g_pages = new TestPageFactory();
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "events.test.invalid", g_pages));
    }
    void TearDown() override
    {
        g_pages = nullptr;
        CefShutdown();
    }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new HandlerEnvironment);

using web_view_test::RunUntil;
using web_view_test::RunFor;

bool Has(const std::vector<std::string>& calls, const std::string& line)
{
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

bool HasPrefix(const std::vector<std::string>& calls, const std::string& prefix)
{
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

std::string Dump(const std::vector<std::string>& calls)
{
    std::string out;
    for (const std::string& c : calls) out += c + "\n";
    return out;
}

class HandlerBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static char surface[1];
        PexaCreateInfo info;
        info.width = 360;
        info.height = 640;
        info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
        info.init_args.is_enhance_surface = true;
        info.enhance_surface_info = surface;
        CreatePexa(info, pexa_);
        ASSERT_TRUE(pexa_);
        handler_ = std::make_shared<RecordingHandler>();
        pexa_->SetPexaHandler(handler_);
        pexa_->GetPreference()->PutJavaScriptEnabled(true);
        ASSERT_TRUE(RunUntil([&] { return Browser() != nullptr; }));
    }
    void TearDown() override
    {
        if (pexa_) pexa_->OnDestroy();
        pexa_.reset();
        RunFor(std::chrono::milliseconds(50));
    }
    CefRefPtr<CefBrowser> Browser()
    {
        auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa_->GetDelegate());
        return delegate ? delegate->GetHandlerDelegate()->GetBrowser() : nullptr;
    }
    CefRefPtr<CefBrowserHostBase> Host() { return CefBrowserHostBase::FromHost(Browser()->GetHost()); }
    bool WaitFor(const std::string& line)
    {
        return RunUntil([&] { return Has(handler_->Calls(), line); });
    }
    void Load(const std::string& url)
    {
        ASSERT_EQ(pexa_->Load(url), 0);
        ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnPageLoadEnd 200 " + url); }))
            << Dump(handler_->Calls());
    }
    void Script(const std::string& code) { Host()->ExecuteJavaScript(code, "", 0); }
    // The page's value of a script expression, as text.
    std::string Eval(const std::string& code)
    {
        std::string out;
        bool done = false;
        Host()->EvaluateScript("String(" + code + ")", [&](CefRefPtr<CefValue> value, const std::string& exception) {
            out = value ? value->GetString().ToString() : "exception " + exception;
            done = true;
        });
        RunUntil([&] { return done; });
        return out;
    }

    std::shared_ptr<PexaImpl> pexa_;
    std::shared_ptr<RecordingHandler> handler_;
};

TEST_F(HandlerBrowserTest, ALoadReportsStartTitleProgressAndEnd)
{
    g_pages->Add("https://events.test.invalid/ok", {"text/html", "<title>ok</title><p>fine</p>"});
    Load("https://events.test.invalid/ok");
    ASSERT_TRUE(WaitFor("OnPageTitle ok")) << Dump(handler_->Calls());
    std::vector<std::string> calls = handler_->Calls();
    auto start = std::find(calls.begin(), calls.end(), "OnPageLoadStart https://events.test.invalid/ok");
    auto end = std::find(calls.begin(), calls.end(), "OnPageLoadEnd 200 https://events.test.invalid/ok");
    ASSERT_NE(start, calls.end()) << Dump(calls);
    EXPECT_LT(start, end);
    EXPECT_TRUE(Has(calls, "OnLoadProgress 100")) << Dump(calls);
    EXPECT_TRUE(RunUntil([&] { return Has(handler_->Calls(), "OnPageVisible https://events.test.invalid/ok"); }));
}

TEST_F(HandlerBrowserTest, FragmentsReloadsSubframesAndReplacedEntries)
{
    g_pages->Add("https://events.test.invalid/doc", {"text/html", "<title>doc</title><iframe id=f src='/inner'></iframe>"});
    // A reload asks for the URL as it stands, fragment included.
    g_pages->Add("https://events.test.invalid/doc#part", {"text/html", "<title>doc</title><iframe id=f src='/inner'></iframe>"});
    g_pages->Add("https://events.test.invalid/inner", {"text/html", "<p>inner</p>"});
    g_pages->Add("https://events.test.invalid/inner2", {"text/html", "<p>inner two</p>"});
    g_pages->Add("https://events.test.invalid/replaced", {"text/html", "<title>replaced</title>"});
    Load("https://events.test.invalid/doc");
    handler_->Clear();

    Script("location.hash = 'part'");
    ASSERT_TRUE(WaitFor("OnRefreshAccessedHistory https://events.test.invalid/doc#part 0")) << Dump(handler_->Calls());
    EXPECT_FALSE(HasPrefix(handler_->Calls(), "OnPageLoadStart")) << Dump(handler_->Calls());

    handler_->Clear();
    Script("document.getElementById('f').src = '/inner2'");
    ASSERT_TRUE(WaitFor("OnRefreshAccessedHistory https://events.test.invalid/inner2 0")) << Dump(handler_->Calls());
    ASSERT_TRUE(WaitFor("OnNavigationEntryCommitted https://events.test.invalid/inner2 type=4 replaced=0"))
        << Dump(handler_->Calls());

    handler_->Clear();
    pexa_->Reload();
    ASSERT_TRUE(WaitFor("OnRefreshAccessedHistory https://events.test.invalid/doc#part 1")) << Dump(handler_->Calls());
    ASSERT_TRUE(WaitFor("OnPageLoadEnd 200 https://events.test.invalid/doc#part")) << Dump(handler_->Calls());

    handler_->Clear();
    Script("location.replace('/replaced')");
    ASSERT_TRUE(WaitFor("OnNavigationEntryCommitted https://events.test.invalid/replaced type=1 replaced=1"))
        << Dump(handler_->Calls());
}

TEST_F(HandlerBrowserTest, ScriptDialogsReachTheHost)
{
    g_pages->Add("https://events.test.invalid/dialogs", {"text/html", "<title>dialogs</title>"});
    Load("https://events.test.invalid/dialogs");
    handler_->answer = true;
    Script("alert('hi')");
    ASSERT_TRUE(WaitFor("OnJsAlert hi")) << Dump(handler_->Calls());
    handler_->last_dialog->Confirm();
    Script("window.r1 = confirm('sure?')");
    ASSERT_TRUE(WaitFor("OnJsConfirm sure?"));
    handler_->last_dialog->Cancel();
    EXPECT_EQ(Eval("window.r1"), "false");
    Script("window.r2 = prompt('name?', 'def')");
    ASSERT_TRUE(WaitFor("OnJsPrompt name? def"));
    handler_->last_dialog->Confirm("x");
    handler_->last_dialog->Confirm("y");  // a second answer changes nothing
    EXPECT_EQ(Eval("window.r2"), "x");

    // A host answering false leaves the defaults: the dialog is dismissed.
    handler_->answer = false;
    Script("window.r3 = confirm('again?')");
    ASSERT_TRUE(WaitFor("OnJsConfirm again?"));
    EXPECT_EQ(Eval("window.r3"), "false");

    g_pages->Add("https://events.test.invalid/next", {"text/html", "<title>next</title>"});
    Script("window.onbeforeunload = (e) => { e.preventDefault(); e.returnValue = 'leave?'; }");
    handler_->answer = true;
    // The browser asks only after the page had a user gesture.
    CefMouseEvent click;
    click.x = 10;
    click.y = 10;
    Host()->SendMouseClickEvent(click, MBT_LEFT, false, 1);
    Host()->SendMouseClickEvent(click, MBT_LEFT, true, 1);
    RunFor(std::chrono::milliseconds(100));
    ASSERT_EQ(pexa_->Load("https://events.test.invalid/next"), 0);
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnJsBeforeUnload "); })) << Dump(handler_->Calls());
    handler_->last_dialog->Confirm();
    ASSERT_TRUE(WaitFor("OnPageLoadEnd 200 https://events.test.invalid/next")) << Dump(handler_->Calls());
}

TEST_F(HandlerBrowserTest, ConsoleLevelsAndFind)
{
    g_pages->Add("https://events.test.invalid/find",
                 {"text/html", "<title>find</title><p>one apple, two apple</p><p>apple apple apple</p>"});
    Load("https://events.test.invalid/find");
    Script("console.debug('d'); console.log('l'); console.info('i'); console.warn('w'); console.error('e')");
    for (const char* line : {"OnConsoleMessage 1 d", "OnConsoleMessage 2 l", "OnConsoleMessage 2 i",
                             "OnConsoleMessage 3 w", "OnConsoleMessage 4 e"}) {
        EXPECT_TRUE(WaitFor(line)) << line << "\n" << Dump(handler_->Calls());
    }

    struct Listener : MIVO::Pexa::PexaFindListener {
        std::vector<std::string> results;
        void OnFindResult(int32_t index, int32_t count, bool done) override
        {
            results.push_back(std::to_string(index) + " " + std::to_string(count) + " " + std::to_string(done));
        }
    };
    auto listener = std::make_shared<Listener>();
    pexa_->RegisterFindListener(listener);
    pexa_->FindAllAsync("Apple");
    ASSERT_TRUE(RunUntil([&] { return listener->results.size() >= 2; }));
    EXPECT_EQ(listener->results[0], "0 5 0");
    EXPECT_EQ(listener->results[1], "0 5 1");
    pexa_->FindNext(true);
    ASSERT_TRUE(RunUntil([&] { return listener->results.size() >= 4; }));
    EXPECT_EQ(listener->results[3], "1 5 1");
    pexa_->ClearMatches();
    pexa_->FindNext(true);
    RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(listener->results.size(), 4u);
}

TEST_F(HandlerBrowserTest, HttpAndResourceErrors)
{
    g_pages->Add("https://events.test.invalid/missing-image",
                 {"text/html", "<title>img</title><img src='/nothing.png'>"});
    TestPage gone;
    gone.body = "<title>gone</title>";
    gone.status = 404;
    g_pages->Add("https://events.test.invalid/gone", gone);
    Load("https://events.test.invalid/missing-image");
    ASSERT_TRUE(WaitFor("OnHttpError https://events.test.invalid/nothing.png 404")) << Dump(handler_->Calls());
    ASSERT_EQ(pexa_->Load("https://events.test.invalid/gone"), 0);
    ASSERT_TRUE(WaitFor("OnPageLoadEnd 404 https://events.test.invalid/gone")) << Dump(handler_->Calls());
    // The main document's 404 is reported once, and the page shows its body.
    std::vector<std::string> calls = handler_->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "OnHttpError https://events.test.invalid/gone 404"), 1)
        << Dump(calls);
    EXPECT_TRUE(WaitFor("OnPageTitle gone")) << Dump(handler_->Calls());
}

TEST_F(HandlerBrowserTest, FailedRequestsReportTheirFrameAndCancelledOnesNothing)
{
    const std::string base = "https://events.test.invalid/";
    TestPage fails;
    fails.error = ERR_CONNECTION_REFUSED;
    g_pages->Add(base + "fails.png", fails);
    g_pages->Add(base + "fails-main", fails);
    g_pages->Add(base + "broken-image", {"text/html", "<title>broken</title><img src='/fails.png'>"});
    g_pages->Add(base + "after", {"text/html", "<title>after</title>"});

    // A subresource: only the resource error, its frame flag off.
    Load(base + "broken-image");
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnResourceLoadError " + base + "fails.png -102"); }))
        << Dump(handler_->Calls());
    EXPECT_FALSE(HasPrefix(handler_->Calls(), "OnPageLoadError")) << Dump(handler_->Calls());
    EXPECT_FALSE(handler_->last_resource_error_main_frame);

    // The main frame: both, the page's error first, each once.
    handler_->Clear();
    ASSERT_EQ(pexa_->Load(base + "fails-main"), 0);
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnResourceLoadError " + base + "fails-main -102"); }))
        << Dump(handler_->Calls());
    Load(base + "after");  // the failed navigation's answer has come by then
    std::vector<std::string> errors;
    for (const std::string& c : handler_->Calls()) {
        if (c.find("Error") != std::string::npos) errors.push_back(c.substr(0, c.find(' ')));
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"OnPageLoadError", "OnResourceLoadError"})) << Dump(handler_->Calls());
    EXPECT_TRUE(handler_->last_resource_error_main_frame);

    // A request the next navigation cancels: no report at all.
    TestPage slow;
    slow.mime = "image/png";
    slow.delayed = true;
    slow.delay_ms = 1500;
    g_pages->Add(base + "slow.png", slow);
    g_pages->Add(base + "leaving", {"text/html", "<title>leaving</title><img src='/slow.png'>"
                                                 "<script>setTimeout(() => location.href = '/after', 0)</script>"});
    handler_->Clear();
    ASSERT_EQ(pexa_->Load(base + "leaving"), 0);
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnPageLoadEnd 200 " + base + "after"); }))
        << Dump(handler_->Calls());
    auto seen = g_pages->seen();
    ASSERT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const SeenRequest& r) { return r.url == base + "slow.png"; }));
    // A cancelled request's failure comes before the next document's load end.
    for (const std::string& c : handler_->Calls()) EXPECT_EQ(c.find("Error"), std::string::npos) << c;
}

TEST_F(HandlerBrowserTest, WindowsAPageOpens)
{
    g_pages->Add("https://events.test.invalid/opener", {"text/html", "<title>opener</title><body style='height:100vh'>"
                                                                     "<script>document.body.onclick = () => "
                                                                     "window.open('/popup');</script></body>"});
    g_pages->Add("https://events.test.invalid/popup", {"text/html", "<title>popup</title>"});
    pexa_->GetPreference()->PutMultiWindowAccess(true);
    Load("https://events.test.invalid/opener");
    std::shared_ptr<PexaImpl> popup_view;
    handler_->on_new_window = [&](std::shared_ptr<MIVO::Pexa::PexaPopupHandle> handle) {
        if (handle->IsDeferred()) return;
        static char surface[1];
        PexaCreateInfo info;
        info.width = 200;
        info.height = 200;
        info.init_args.is_popup = true;
        info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
        info.init_args.is_enhance_surface = true;
        info.enhance_surface_info = surface;
        CreatePexa(info, popup_view);
        if (popup_view) handle->SetPexaId(static_cast<int32_t>(popup_view->GetPexaId()));
    };
    auto click = [&] {
        CefMouseEvent at;
        at.x = 20;
        at.y = 20;
        Host()->SendMouseClickEvent(at, MBT_LEFT, false, 1);
        Host()->SendMouseClickEvent(at, MBT_LEFT, true, 1);
    };
    // With a gesture: the early request, answered; then the popup's view.
    click();
    ASSERT_TRUE(RunUntil([&] { return handler_->last_popup != nullptr; })) << Dump(handler_->Calls());
    EXPECT_TRUE(handler_->last_popup->IsDeferred());
    // The opener's own reports (its visibility at the first frame) may come
    // after the request on a loaded machine: the request is looked up.
    std::string request;
    for (const auto& call : handler_->Calls()) {
        if (call.rfind("OnNewWindowRequest ", 0) == 0) {
            request = call.substr(0, call.find(" serial"));
        }
    }
    EXPECT_EQ(request, "OnNewWindowRequest https://events.test.invalid/popup separate=0 gesture=1")
        << Dump(handler_->Calls());
    pexa_->NotifyPopupWindowResult(true);
    ASSERT_TRUE(RunUntil([&] {
        auto delegate = popup_view ? std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(popup_view->GetDelegate()) : nullptr;
        return delegate && delegate->GetHandlerDelegate()->GetBrowser() != nullptr;
    })) << Dump(handler_->Calls()) << "popup view " << (popup_view ? "made" : "not made");
    auto popup_delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(popup_view->GetDelegate());
    EXPECT_TRUE(popup_delegate->GetHandlerDelegate()->GetBrowser()->IsPopup());
    popup_view->OnDestroy();
    popup_view.reset();

    // Unanswered for 500 ms: cancelled, no view.
    handler_->last_popup = nullptr;
    click();
    ASSERT_TRUE(RunUntil([&] { return handler_->last_popup != nullptr; }));
    RunFor(std::chrono::milliseconds(700));
    pexa_->NotifyPopupWindowResult(true);  // too late
    RunFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(popup_view);

    // Without a gesture and with the preference off: no window at all.
    handler_->last_popup = nullptr;
    Script("window.open('/popup')");
    RunFor(std::chrono::milliseconds(500));
    EXPECT_EQ(handler_->last_popup, nullptr) << Dump(handler_->Calls());
}

TEST_F(HandlerBrowserTest, TheHostSeesKeysBeforeThePage)
{
    g_pages->Add("https://events.test.invalid/keys",
                 {"text/html", "<title>keys</title><script>window.downs = 0; "
                               "document.addEventListener('keydown', () => ++window.downs);</script>"});
    Load("https://events.test.invalid/keys");
    CefKeyEvent key;
    key.type = KEYEVENT_RAWKEYDOWN;
    key.windows_key_code = 65;
    key.native_key_code = 38;
    handler_->answer = true;  // taken by the host: the page never sees it
    Host()->SendKeyEvent(key);
    EXPECT_EQ(Eval("window.downs"), "0");
    handler_->answer = false;
    Host()->SendKeyEvent(key);
    EXPECT_TRUE(RunUntil([&] { return Eval("window.downs") == "1"; }));
    std::vector<std::string> calls = handler_->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "OnPreKeyEvent 30 0"), 2) << Dump(calls);
}

TEST_F(HandlerBrowserTest, ReloadingAPostedFormAsksFirst)
{
    g_pages->Add("https://events.test.invalid/form",
                 {"text/html", "<title>form</title><form id=f method=post action='/posted'>"
                               "<input name=a value=1></form>"});
    g_pages->Add("https://events.test.invalid/posted", {"text/html", "<title>posted</title>"});
    Load("https://events.test.invalid/form");
    Script("document.getElementById('f').submit()");
    ASSERT_TRUE(WaitFor("OnPageLoadEnd 200 https://events.test.invalid/posted")) << Dump(handler_->Calls());
    auto posts = [] {
        int n = 0;
        for (const auto& seen : g_pages->seen()) n += seen.method == "POST";
        return n;
    };
    int before = posts();
    handler_->Clear();
    pexa_->Reload();
    ASSERT_TRUE(WaitFor("OnDataResubmission")) << Dump(handler_->Calls());
    handler_->last_resubmission->Cancel();
    RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(posts(), before);
    pexa_->Reload();
    ASSERT_TRUE(RunUntil([&] { return handler_->last_resubmission && handler_->Calls().size() >= 2; }));
    handler_->last_resubmission->Continue();
    EXPECT_TRUE(RunUntil([&] { return posts() > before; }));
}

TEST_F(HandlerBrowserTest, AKilledRendererReachesTheHost)
{
    g_pages->Add("https://events.test.invalid/crash", {"text/html", "<title>crash</title>"});
    Load("https://events.test.invalid/crash");
    Host()->Send("Page.crash");
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnRenderProcessExited "); }))
        << Dump(handler_->Calls());
    std::string events = web_view_test::ReadFile(web_view_test::Root() + "/sysevent.jsonl");
    EXPECT_NE(events.find("\"render exitted\""), std::string::npos);
}

}  // namespace
