// Permission prompts of real pages: the page's geolocation, MIDI sysex and
// clipboard requests reach the client's permission handler with their
// resource bits, and the host's answer is what the page's own call gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/cef_command_line.h"
#include "include/cef_data_base.h"
#include "kit/browser_host_base.h"
#include "pexa_engine.h"
#include "support/kit_test_env.h"
#include "support/test_pages.h"
#include "support/test_root.h"

namespace {

using engine_kit_test::RecordingClient;
using engine_kit_test::RunFor;
using engine_kit_test::RunUntil;
using engine_kit_test::TestPage;
using engine_kit_test::TestPageFactory;

// Prompts and stored decisions are compared with this exact text, so it has no slash at the end.
// Its host must match the one the factory is registered for in SetUp.
const std::string kOrigin = "https://perm.test.invalid";

// The engine as the host starts it: its permission manager and the data
// base of stored decisions.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The return value is dropped: the call is made for its effect, and before the engine
        // starts.
        web_view_test::Root();
        InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
        factory = new TestPageFactory();
        // Registered before a page exists, so that loads of this host are answered by the factory
        // inside the process. Names under .invalid are reserved and do not resolve on a network.
        CefRegisterSchemeHandlerFactory("https", "perm.test.invalid", factory);
        factory->Add(kOrigin + "/page", {"text/html", "<title>page</title>"});
    }
    void TearDown() override
    {
        // CEF wants references to its objects released before CefShutdown, and a static one would
        // otherwise live until the process ends.
        factory = nullptr;
        CefShutdown();
    }
    static CefRefPtr<TestPageFactory> factory;
};
CefRefPtr<TestPageFactory> Environment::factory;
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// Records what the engine asks and answers nothing by itself, so a test decides when and how a
// prompt ends. Geolocation prompts bring just an origin and are answered through the browser host;
// the other kinds bring a request object that takes the answer.
class PermissionClient : public RecordingClient, public CefPermissionHandler {
public:
    PermissionClient() : RecordingClient(200, 100, 1.0f) {}
    CefRefPtr<CefPermissionHandler> GetPermissionHandler() override { return this; }
    void OnGeolocationShow(const CefString& origin) override { geolocation_shown.push_back(origin.ToString()); }
    void OnGeolocationHide() override { ++geolocation_hidden; }
    // The stored reference keeps the request alive and open until the test reports a result on it.
    void OnPermissionRequest(CefRefPtr<CefAccessRequest> request) override { requests.push_back(request); }
    void OnPermissionRequestCanceled(CefRefPtr<CefAccessRequest> request) override
    {
        canceled.push_back(request->ResourceAcessType());
    }
    std::vector<std::string> geolocation_shown;
    int geolocation_hidden = 0;
    std::vector<CefRefPtr<CefAccessRequest>> requests;
    std::vector<int> canceled;
    IMPLEMENT_REFCOUNTING(PermissionClient);
};

// A browser with the test page loaded. The constructor cannot assert, so on failure it leaves host
// null, and tests check host before they use the page.
struct Page {
    CefRefPtr<PermissionClient> client = new PermissionClient;
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefBrowserHostBase> host;
    // context: share another page's browser context (null: a fresh one).
    explicit Page(CefRefPtr<CefRequestContext> context = nullptr)
    {
        // A context of its own keeps the page apart from the pages of other tests. The test with
        // two pages passes the first one's context in so that both share it.
        if (!context) context = CefRequestContext::CreateContext(CefRequestContextSettings());
        CefWindowInfo window;
        window.SetAsWindowless(nullptr);
        if (!CefBrowserHost::CreateBrowser(window, client, kOrigin + "/page", CefBrowserSettings(), nullptr, context)) return;
        // CreateBrowser only starts the creation; the browser reaches the client later, while the
        // loop runs. A timeout is not reported here but shows as a null browser just below.
        RunUntil([&] { return client->browser() != nullptr; });
        browser = client->browser();
        if (!browser) return;
        host = CefBrowserHostBase::FromHost(browser->GetHost());
        // Scripts must not start before the first load has ended, or they could run in the initial
        // empty document instead of the page.
        RunUntil([&] { return !client->ends.empty(); });
        // The clipboard API rejects with NotAllowedError when the document has no focus, which the
        // tests could not tell from a denial by the host.
        host->SetFocus(true);
    }
    ~Page()
    {
        // The argument true forces the close, so a page cannot hold it up with an unload handler.
        // A page that was never created has nothing to close.
        if (browser) browser->GetHost()->CloseBrowser(true);
    }
    // Starts code (a promise of a string) in the page; *result once done.
    void Start(const std::string& code, std::string* result)
    {
        // The callback keeps the bare pointer, so the string has to outlive the answer. Waits read
        // an empty string as "no answer yet", so the code must resolve to a text that is not
        // empty. A value of another type becomes "error: ...", which ends the wait and fails the
        // comparison.
        host->EvaluateScript(code, [result](CefRefPtr<CefValue> v, const std::string& error) {
            *result = v && v->GetType() == VTYPE_STRING ? v->GetString().ToString() : "error: " + error;
        });
    }
};

// The platform's locator has no fix here: a granted request gets "position
// unavailable" (2), a denied one "permission denied" (1).
const char kGeolocation[] =
    "new Promise(r => navigator.geolocation.getCurrentPosition(p => r('position'), e => r('error ' + e.code)))";
// Both outcomes are turned into strings, so the promise does not reject and a refusal arrives as a
// text with the error's name.
const char kMidi[] = "navigator.requestMIDIAccess({sysex: true}).then(() => 'granted', e => 'refused ' + e.name)";
// The text that was read is dropped, so the result does not depend on what the clipboard holds.
const char kClipboardRead[] = "navigator.clipboard.readText().then(() => 'read', e => 'refused ' + e.name)";

TEST(PermissionBrowserTest, GeolocationPromptAnswersReachThePage)
{
    Page page;
    ASSERT_TRUE(page.host);
    // The denial follows on the same page. Its prompt must appear although the first request was
    // allowed, so an allow given by the host is not kept for later requests.
    for (bool allow : {true, false}) {
        SCOPED_TRACE(allow ? "allow" : "deny");
        // Counted before the request, so that the second round waits for a new prompt and is not
        // satisfied by the one from the first.
        size_t shown = page.client->geolocation_shown.size();
        std::string result;
        page.Start(kGeolocation, &result);
        ASSERT_TRUE(RunUntil([&] { return page.client->geolocation_shown.size() > shown; }));
        EXPECT_EQ(page.client->geolocation_shown.back(), kOrigin);
        EXPECT_TRUE(result.empty());  // the page waits for the host
        // The page cannot answer its own request.
        std::string spoofed;
        // The script calls each global function whose name starts with __ka, with the numbers 1 to
        // 8 and a made-up answer. Whether it finishes or throws, spoofed gets some text and the
        // wait ends.
        page.Start("(() => { for (const n of Object.getOwnPropertyNames(globalThis))"
                   " if (n.startsWith('__ka')) for (let i = 1; i < 9; ++i) globalThis[n](i, '', 'guess'); return 'tried'; })()",
                   &spoofed);
        ASSERT_TRUE(RunUntil([&] { return !spoofed.empty(); }));
        // That nothing happens cannot be waited for, so a wrong answer gets this much time to show
        // up.
        RunFor(std::chrono::milliseconds(100));
        EXPECT_TRUE(result.empty()) << result;
        page.host->NotifyGeolocationPermission(allow, kOrigin);
        ASSERT_TRUE(RunUntil([&] { return !result.empty(); }));
        EXPECT_EQ(result, allow ? "error 2" : "error 1");
    }
}

TEST(PermissionBrowserTest, AStoredAllowGrantsWithoutAPrompt)
{
    CefRefPtr<CefDataBase> base = CefDataBase::GetGlobalDataBase();
    ASSERT_TRUE(base);
    // Stored before the page asks, so the decision is already there when the geolocation request
    // comes in.
    base->SetOriginPermission(kOrigin, 0, true);
    Page page;
    ASSERT_TRUE(page.host);
    std::string result;
    page.Start(kGeolocation, &result);
    ASSERT_TRUE(RunUntil([&] { return !result.empty(); }));
    // The data base is global and keeps decisions by origin. Left in place, this one would answer
    // geolocation requests of other tests before they could prompt.
    base->ClearOriginPermission(kOrigin, 0);
    EXPECT_EQ(result, "error 2");
    // The result alone proves little, as a prompted allow gives "error 2" too. The empty list
    // shows that the client was not asked.
    EXPECT_TRUE(page.client->geolocation_shown.empty());
}

TEST(PermissionBrowserTest, MidiSysexAndClipboardPromptsCarryTheirBitsAndAnswers)
{
    // One above the version at which the clipboard is granted unasked, so the clipboard cases
    // below do prompt. The global command line belongs to the whole process, and the value stays
    // until it is set again further down.
    CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("user-api-version", "40000011");
    Page page;
    ASSERT_TRUE(page.host);
    struct Case {
        const char* code;
        int resources;
        bool allow;
        const char* refused;  // the page's error when denied
    } cases[] = {
        {kMidi, 16, false, "refused NotAllowedError"},
        {kMidi, 16, true, nullptr},
        {kClipboardRead, 32, false, "refused NotAllowedError"},
        {kClipboardRead, 32, true, nullptr},
    };
    // For both kinds the denial comes first. If it were remembered, the allow case would get no
    // new request and its wait would fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code).substr(0, 40) + (c.allow ? " allow" : " deny"));
        size_t asked = page.client->requests.size();
        std::string result;
        page.Start(c.code, &result);
        ASSERT_TRUE(RunUntil([&] { return page.client->requests.size() > asked; }));
        CefRefPtr<CefAccessRequest> request = page.client->requests.back();
        EXPECT_EQ(request->Origin().ToString(), kOrigin);
        // The whole number is compared, not a single bit, so a prompt that also asked for another
        // resource would fail here.
        EXPECT_EQ(request->ResourceAcessType(), c.resources);
        RunFor(std::chrono::milliseconds(50));
        EXPECT_TRUE(result.empty());
        request->ReportRequestResult(c.allow);
        ASSERT_TRUE(RunUntil([&] { return !result.empty(); }));
        if (c.allow) {
            // Past the permission: MIDI may still fail for want of a
            // platform MIDI service (InvalidStateError).
            EXPECT_EQ(result.rfind("refused NotAllowedError", 0), std::string::npos) << result;
        } else {
            EXPECT_EQ(result, c.refused);
        }
    }
    // At the threshold version the clipboard is granted without a prompt.
    CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("user-api-version", "40000010");
    size_t asked = page.client->requests.size();
    std::string result;
    page.Start(kClipboardRead, &result);
    ASSERT_TRUE(RunUntil([&] { return !result.empty(); }));
    EXPECT_EQ(page.client->requests.size(), asked);
    // This also needs the focus set when the page was opened; the version alone would not let the
    // read through.
    EXPECT_EQ(result, "read");

    // Notifications are a kind the engine does not ask about: denied, no prompt.
    result.clear();
    // The string was cleared first because the "read" left in it would end the wait at once. The
    // promise already resolves to a string, so no wrapping is needed.
    page.Start("Notification.requestPermission()", &result);
    ASSERT_TRUE(RunUntil([&] { return !result.empty(); }));
    EXPECT_EQ(result, "denied");
    EXPECT_EQ(page.client->requests.size(), asked);
}

TEST(PermissionBrowserTest, CameraAndMicrophoneRequestsReachTheHostAndItsAnswerThePage)
{
    Page page;
    ASSERT_TRUE(page.host);
    struct Case {
        const char* constraints;
        int resources;
        bool allow;
        const char* expected;
    } cases[] = {
        {"{video: true}", 2, false, "refused NotAllowedError"},
        {"{video: true}", 2, true, "video 1 audio 0"},
        {"{audio: true, video: true}", 6, true, "video 1 audio 1"},
    };
    // The allow cases count live tracks, so they need an engine that offers a camera and a
    // microphone. Without them getUserMedia rejects even after an allow, and the text begins with
    // "refused".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.constraints) + (c.allow ? " allow" : " deny"));
        size_t asked = page.client->requests.size();
        std::string result;
        // The tracks are counted and then stopped before the promise resolves, so that no capture
        // runs on into the next case.
        page.Start(std::string("navigator.mediaDevices.getUserMedia(") + c.constraints +
                       ").then(s => { const r = 'video ' + s.getVideoTracks().length + ' audio ' +"
                       " s.getAudioTracks().length; s.getTracks().forEach(t => t.stop()); return r; },"
                       " e => 'refused ' + e.name)",
                   &result);
        ASSERT_TRUE(RunUntil([&] { return page.client->requests.size() > asked; }));
        CefRefPtr<CefAccessRequest> request = page.client->requests.back();
        EXPECT_EQ(request->Origin().ToString(), kOrigin);
        // The camera is 2, and audio with video gives 6, so the microphone adds 4. Both travel in
        // one request and share one answer.
        EXPECT_EQ(request->ResourceAcessType(), c.resources);
        request->ReportRequestResult(c.allow);
        ASSERT_TRUE(RunUntil([&] { return !result.empty(); }));
        EXPECT_EQ(result, c.expected);
    }
}

TEST(PermissionBrowserTest, OnePromptAnswersTwoPagesOfAnOriginAndAReloadCancels)
{
    Page first;
    ASSERT_TRUE(first.host);
    Page second(first.host->GetRequestContext());
    ASSERT_TRUE(second.host);
    std::string a, b;
    first.Start(kMidi, &a);
    // The first request must be waiting before the second page asks. Otherwise it would be open
    // which client gets the prompt.
    ASSERT_TRUE(RunUntil([&] { return first.client->requests.size() == 1; }));
    second.Start(kMidi, &b);
    RunFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(second.client->requests.empty());  // merged with the waiting one
    // This single answer has to settle the calls of both pages, as the second client holds no
    // request to answer.
    first.client->requests.back()->ReportRequestResult(false);
    ASSERT_TRUE(RunUntil([&] { return !a.empty() && !b.empty(); }));
    EXPECT_EQ(a, "refused NotAllowedError");
    EXPECT_EQ(b, "refused NotAllowedError");

    std::string c;
    first.Start(kMidi, &c);
    ASSERT_TRUE(RunUntil([&] { return first.client->requests.size() == 2; }));
    // The reload takes away the document that asked, so the open request is withdrawn and the
    // client is told. The string c is not checked, since the call it belongs to is gone.
    first.browser->Reload();
    ASSERT_TRUE(RunUntil([&] { return !first.client->canceled.empty(); }));
    // Exactly one cancellation, with the MIDI bit. The request denied earlier must not be reported
    // as canceled as well.
    EXPECT_EQ(first.client->canceled, std::vector<int>{16});
}

}  // namespace
