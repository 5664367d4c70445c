/*
 * Drives a real browser against pages served by an in-process factory, and checks schemes,
 * redirects, CORS, cookies, downloads, storage and the host's extra calls. The fixture registers
 * one factory for three custom schemes and one https host, then creates a browser with a recording
 * client. Tests add pages, load them, and compare three views: what the client recorded, what
 * scripts in the page return, and which requests the factory saw. Results arrive through
 * callbacks, so tests wait in RunUntil for a condition to hold. The custom schemes must be
 * declared through SchemeApp at startup, before a fixture registers factories for them.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "content/storage_partition.h"
#include "kit/browser_host_base.h"
#include "kit/browser_host_core.h"
#include "kit/kit.h"
#include "support/kit_test_env.h"
#include "support/test_pages.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunUntil;
using engine_kit_test::TestPage;
using engine_kit_test::TestPageFactory;

// Declares schemes that differ by one option: "app" has CORS and fetch, "closed" lacks CORS,
// "nofetch" lacks fetch. The CORS and fetch tests below rely on exactly these differences.
class SchemeApp : public CefApp {
public:
    void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) override
    {
        registrar->AddCustomScheme(
            "app", CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_CORS_ENABLED | CEF_SCHEME_OPTION_FETCH_ENABLED);
        registrar->AddCustomScheme("closed", CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_FETCH_ENABLED);
        registrar->AddCustomScheme("nofetch", CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_CORS_ENABLED);
    }
    IMPLEMENT_REFCOUNTING(SchemeApp);
};

// Gives a test a fresh factory, client and browser. The factory and bridge registrations are
// process-wide, so TearDown clears them for the next test.
class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = new TestPageFactory();
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("app", "", factory_));
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("closed", "", factory_));
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("nofetch", "", factory_));
        // Names under .invalid never resolve in DNS, so only the factory can answer for this host.
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "page.test.invalid", factory_));
        client_ = new RecordingClient(100, 100, 1.0f);
        browser_ = CreateTestBrowser(client_);
        ASSERT_TRUE(browser_);
        // The cast reaches calls such as EvaluateScript and PrintToPdf. host_ is a plain pointer
        // that holds no reference, so it is usable only while the browser keeps its host alive.
        host_ = static_cast<CefBrowserHostCore*>(browser_->GetHost().get());
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a failed assertion in SetUp, so browser_ may still be
        // null here.
        if (browser_) browser_->GetHost()->CloseBrowser(true);
        CefClearSchemeHandlerFactories();
        cef_kit::SetSyncBridgeHandler(nullptr);
    }
    // Runs a script and waits until its result arrives. A promise is awaited, so
    // "indexedDB.databases().then(...)" comes back as the final number. A missing result becomes
    // an empty value instead of null, which lets callers chain GetString() or GetInt() directly.
    // The wait uses EXPECT because ASSERT can't be used in a function that returns a value.
    CefRefPtr<CefValue> Eval(const std::string& code)
    {
        bool done = false;
        CefRefPtr<CefValue> result;
        host_->EvaluateScript(code, [&](CefRefPtr<CefValue> v, const std::string&) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(RunUntil([&] { return done; })) << code;
        return result ? result : CefValue::Create();
    }
    void LoadAndWait(const std::string& url)
    {
        // Counted before the load starts, so the wait needs a new end and isn't satisfied by an
        // earlier page. If the wait fails, the ASSERT leaves only this helper; the calling test
        // carries on with the failure recorded.
        size_t ends = client_->ends.size();
        browser_->GetMainFrame()->LoadURL(url);
        ASSERT_TRUE(RunUntil([&] { return client_->ends.size() > ends; })) << url;
    }

    CefRefPtr<TestPageFactory> factory_;
    CefRefPtr<RecordingClient> client_;
    CefRefPtr<CefBrowser> browser_;
    CefBrowserHostCore* host_ = nullptr;
};

TEST_F(NetworkTest, CustomSchemePageReportsItsOwnUrlAndHasAnHttpsOrigin)
{
    factory_->Add("app://home/index.html", {"text/html", "<title>custom</title><script src='lib.js'></script>"});
    factory_->Add("app://home/lib.js", {"text/javascript", "window.libLoaded = 42;"});
    LoadAndWait("app://home/index.html");
    EXPECT_EQ(client_->ends.back(), "app://home/index.html");
    EXPECT_EQ(browser_->GetMainFrame()->GetURL().ToString(), "app://home/index.html");
    EXPECT_EQ(client_->addresses.back(), "app://home/index.html");
    EXPECT_EQ(Eval("location.origin")->GetString().ToString(), "https://home.app.scheme.invalid");
    EXPECT_EQ(Eval("window.libLoaded")->GetInt(), 42);
    std::vector<std::string> urls;
    for (const auto& s : factory_->seen()) urls.push_back(s.url);
    // The full list is compared, so a second request for either file, or a stray one, would fail
    // here.
    EXPECT_EQ(urls, (std::vector<std::string>{"app://home/index.html", "app://home/lib.js"}));
}

// A browser created with a served URL loads it at once, with the kit's
// host and with the port's (which sets its preferences before loading).
TEST_F(NetworkTest, BrowserCreatedWithAServedUrlLoadsIt)
{
    factory_->Add("app://home/first.html", {"text/html", "<title>first</title>"});
    for (bool base : {false, true}) {
        SCOPED_TRACE(base ? "port host" : "kit host");
        if (base) CefBrowserHostBase::InstallBrowserHostBase();
        // A new client starts with no recorded ends, so any end it gets belongs to this browser
        // and not to the fixture's.
        CefRefPtr<RecordingClient> client = new RecordingClient(100, 100, 1.0f);
        // Started before creation, because RunUntil's own limit covers only the wait after it.
        // Three seconds in creation and three in loading would pass the wait, yet fail the total
        // of 5000 ms below.
        auto start = std::chrono::steady_clock::now();
        CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, "app://home/first.html");
        // Undoes the installed host factory before an assertion can leave the test, so later
        // browsers get the default host again.
        cef_kit::SetBrowserHostFactory(nullptr);
        ASSERT_TRUE(browser);
        bool loaded = RunUntil([&] { return !client->ends.empty(); }, std::chrono::seconds(5));
        auto took = std::chrono::steady_clock::now() - start;
        // Closed before the assertion, so a load that never finished doesn't leave the browser
        // open.
        browser->GetHost()->CloseBrowser(true);
        ASSERT_TRUE(loaded);
        // Creation itself stalled on a command waiting for the page.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 5000);
        EXPECT_EQ(client->ends.front(), "app://home/first.html");
        EXPECT_EQ(client->statuses.front(), 200);
    }
}

TEST_F(NetworkTest, StatusRedirectFailureAndDelayedAnswers)
{
    factory_->Add("https://page.test.invalid/gone", {"text/html", "<title>gone</title>", 410});
    // An error status with a body is still a finished load: it arrives in ends, with 410 in
    // statuses.
    LoadAndWait("https://page.test.invalid/gone");
    EXPECT_EQ(client_->statuses.back(), 410);

    // The fourth value is the redirect target. It leads from https to a custom scheme, and the end
    // must be reported for the target, not for the address first asked for.
    factory_->Add("https://page.test.invalid/old", {"text/html", "", 200, "app://home/new"});
    factory_->Add("app://home/new", {"text/html", "<title>new</title>"});
    LoadAndWait("https://page.test.invalid/old");
    EXPECT_EQ(client_->ends.back(), "app://home/new");

    TestPage slow{"text/html", "<title>slow</title>"};
    slow.delayed = true;
    factory_->Add("https://page.test.invalid/slow", slow);
    LoadAndWait("https://page.test.invalid/slow");
    EXPECT_EQ(client_->ends.back(), "https://page.test.invalid/slow");

    TestPage broken;
    broken.fail = true;
    factory_->Add("https://page.test.invalid/broken", broken);
    // A failed load is awaited through errors, counted beforehand in the same way as LoadAndWait
    // counts ends.
    size_t errors = client_->errors.size();
    browser_->GetMainFrame()->LoadURL("https://page.test.invalid/broken");
    ASSERT_TRUE(RunUntil([&] { return client_->errors.size() > errors; }));
}

TEST_F(NetworkTest, CorsEnabledSchemesAnswerCrossOriginRequests)
{
    factory_->Add("https://page.test.invalid/cors", {"text/html", "<title>cors</title>"});
    factory_->Add("app://home/data", {"text/plain", "app data"});
    factory_->Add("closed://home/data", {"text/plain", "closed data"});
    LoadAndWait("https://page.test.invalid/cors");
    // PUT with a custom header makes the browser send a preflight before the real request; a plain
    // GET needs none. Both must work for a scheme with the CORS option.
    struct Case {
        const char* url;
        const char* init;
        const char* result;
    } cases[] = {
        {"https://home.app.scheme.invalid/data", "{method: 'PUT', headers: {'X-Test': '1'}}", "app data"},
        {"https://home.app.scheme.invalid/data", "{}", "app data"},
        // Without the option the browser's own rules refuse the answer.
        {"https://home.closed.scheme.invalid/data", "{}", "failed"},
    };
    for (const Case& c : cases) {
        // Clearing window.result first matters: two rows expect the same "app data", and a value
        // left from the row before would end the wait and pass unnoticed. Failures become the text
        // "failed", so both outcomes end the wait.
        Eval(std::string("window.result = ''; fetch('") + c.url + "', " + c.init +
             ").then(r => r.text()).then(t => window.result = t, () => window.result = 'failed')");
        std::string result;
        ASSERT_TRUE(RunUntil([&] {
            result = Eval("window.result")->GetString().ToString();
            return !result.empty();
        })) << c.url << " " << c.init;
        EXPECT_EQ(result, c.result) << c.url << " " << c.init;
    }
    // The preflight was answered here: the handler saw the request it allowed.
    std::vector<std::string> methods;
    for (const auto& s : factory_->seen()) {
        if (s.url == "app://home/data") methods.push_back(s.method + (s.headers.count("X-Test") ? " X-Test" : ""));
    }
    EXPECT_EQ(methods, (std::vector<std::string>{"PUT X-Test", "GET"}));
}

TEST_F(NetworkTest, OnlyFetchEnabledSchemesAnswerPageFetches)
{
    factory_->Add("nofetch://home/index.html", {"text/html", "<title>nofetch</title>"});
    factory_->Add("nofetch://home/data", {"text/plain", "nofetch data"});
    factory_->Add("app://home/data", {"text/plain", "app data"});
    LoadAndWait("nofetch://home/index.html");
    // The relative '/data' resolves against the nofetch page itself, so the first and last rows
    // ask for the same address and differ only in using fetch or XMLHttpRequest.
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        // A scheme without the option refuses fetch, even from its own page.
        {"fetch('/data').then(r => r.text())", "failed"},
        // The option lets fetch through; other requests need no option.
        {"fetch('https://home.app.scheme.invalid/data').then(r => r.text())", "app data"},
        {"new Promise((ok, no) => { const x = new XMLHttpRequest(); x.open('GET', '/data');"
         " x.onload = () => ok(x.responseText); x.onerror = no; x.send(); })",
         "nofetch data"},
    };
    for (const Case& c : cases) {
        Eval(std::string("window.result = ''; ") + c.code + ".then(t => window.result = t, () => window.result = 'failed')");
        std::string result;
        ASSERT_TRUE(RunUntil([&] {
            result = Eval("window.result")->GetString().ToString();
            return !result.empty();
        })) << c.code;
        EXPECT_EQ(result, c.result) << c.code;
    }
    // The refused fetches never reached the handler.
    size_t data_requests = 0;
    // Adds 1 for a matching address and 0 otherwise. Only the XMLHttpRequest should count; had the
    // refused fetch got through, the sum would be 2.
    for (const auto& s : factory_->seen()) data_requests += s.url == "nofetch://home/data";
    EXPECT_EQ(data_requests, 1u);
}

TEST_F(NetworkTest, NavigationHeadersAndPostBodyReachTheServer)
{
    factory_->Add("https://page.test.invalid/form", {"text/html", "<title>form</title>"});
    // Extra headers are passed as one string, separated by CRLF.
    browser_->GetMainFrame()->LoadURLWithHeaders("https://page.test.invalid/form", "X-One: 1\r\nX-Two: two");
    ASSERT_TRUE(RunUntil([&] { return !client_->ends.empty(); }));
    // The zero byte in the middle shows that the body travels by length: all five bytes must
    // arrive, not just "a=1".
    std::vector<char> body = {'a', '=', '1', '\0', 'z'};
    browser_->GetMainFrame()->PostURL("https://page.test.invalid/form", body);
    ASSERT_TRUE(RunUntil([&] { return client_->ends.size() == 2; }));
    auto seen = factory_->seen();
    ASSERT_EQ(seen.size(), 2u);
    // Looks a header up by its exact name and gives an empty string when it is absent, which is
    // what the last check on X-One relies on.
    auto header = [](const engine_kit_test::SeenRequest& s, const std::string& name) {
        for (const auto& h : s.headers) {
            if (h.first.ToString() == name) return h.second.ToString();
        }
        return std::string();
    };
    EXPECT_EQ(header(seen[0], "X-One"), "1");
    EXPECT_EQ(header(seen[0], "X-Two"), "two");
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].body, std::string(body.begin(), body.end()));
    EXPECT_EQ(header(seen[1], "X-One"), "") << "headers were for one navigation only";
}

TEST_F(NetworkTest, SynchronousBridgeCallsAnswerThePage)
{
    std::vector<std::string> calls;
    // The handler gets the calling page's origin, the path with its query, and the request body.
    // The string it returns becomes the response text.
    cef_kit::SetSyncBridgeHandler([&](CefRefPtr<CefBrowser>, const std::string& origin, const std::string& path,
                                      const std::string& body) {
        calls.push_back(origin + "|" + path + "|" + body);
        return "answer:" + body;
    });
    factory_->Add("https://page.test.invalid/bridge", {"text/html", "<title>bridge</title>"});
    LoadAndWait("https://page.test.invalid/bridge");
    // The false argument makes the request synchronous: send() doesn't return until the handler
    // has answered, so responseText can be read on the next statement.
    CefRefPtr<CefValue> r = Eval(
        "(() => { const x = new XMLHttpRequest();"
        " x.open('POST', 'https://bridge.pexa.invalid/call?obj=1', false);"
        " x.send('ping'); return x.responseText; })()");
    EXPECT_EQ(r->GetString().ToString(), "answer:ping");
    EXPECT_EQ(calls, (std::vector<std::string>{"https://page.test.invalid|/call?obj=1|ping"}));
}

TEST_F(NetworkTest, CookieManagerSeesAndChangesThePagesCookies)
{
    CefRefPtr<CefCookieManager> cookies = client_->browser()->GetHost()->GetRequestContext()->GetCookieManager(nullptr);
    struct SetDone : public CefSetCookieCallback {
        bool done = false, ok = false;
        void OnComplete(bool success) override { done = true, ok = success; }
        IMPLEMENT_REFCOUNTING(SetDone);
    };
    CefRefPtr<SetDone> set = new SetDone();
    CefCookie cookie;
    // Only name and value are filled in. The cookie is later found for /c on the same host and not
    // for other.test.invalid, so the URL passed to SetCookie ties it to its host.
    cookie.name = "native";
    cookie.value = "1";
    ASSERT_TRUE(cookies->SetCookie("https://page.test.invalid/", cookie, set));
    ASSERT_TRUE(RunUntil([&] { return set->done; }));
    EXPECT_TRUE(set->ok);
    // An unsupported scheme is refused right away through the return value, so no callback is
    // needed.
    EXPECT_FALSE(cookies->SetCookie("ftp://page.test.invalid/", cookie, nullptr));

    factory_->Add("https://page.test.invalid/c", {"text/html", "<title>c</title><script>document.cookie='page=2'</script>"});
    LoadAndWait("https://page.test.invalid/c");
    std::string seen = Eval("document.cookie")->GetString().ToString();
    // Searched for instead of compared whole, because the page's own cookie is in the same string.
    EXPECT_NE(seen.find("native=1"), std::string::npos) << seen;

    struct Collect : public CefCookieVisitor {
        std::vector<std::string> names;
        // Returning true asks for the next cookie. The last argument is left alone, since setting
        // it would delete the cookie being visited.
        bool Visit(const CefCookie& c, int, int, bool&) override
        {
            names.push_back(c.name.ToString() + "=" + c.value.ToString());
            return true;
        }
        IMPLEMENT_REFCOUNTING(Collect);
    };
    // Collects the cookies for a URL as sorted "name=value" strings. Visit runs once per cookie
    // and so not at all when there are none; with no end signal to wait for, the helper runs for a
    // fixed 300 ms. Sorting keeps the comparison independent of visiting order.
    auto visit_url = [&](const std::string& url) {
        CefRefPtr<Collect> collect = new Collect();
        size_t before = 0;
        EXPECT_TRUE(cookies->VisitUrlCookies(url, true, collect));
        engine_kit_test::RunFor(std::chrono::milliseconds(300));
        (void)before;
        std::sort(collect->names.begin(), collect->names.end());
        return collect->names;
    };
    EXPECT_EQ(visit_url("https://page.test.invalid/c"), (std::vector<std::string>{"native=1", "page=2"}));
    EXPECT_TRUE(visit_url("https://other.test.invalid/").empty());

    struct DeleteDone : public CefDeleteCookiesCallback {
        // Starts at -1 because 0 is a valid count; the wait below takes anything from 0 up as the
        // answer.
        int deleted = -1;
        void OnComplete(int n) override { deleted = n; }
        IMPLEMENT_REFCOUNTING(DeleteDone);
    };
    CefRefPtr<DeleteDone> del = new DeleteDone();
    // Giving a name removes only that cookie, so page=2 must survive.
    ASSERT_TRUE(cookies->DeleteCookies("https://page.test.invalid/", "native", del));
    ASSERT_TRUE(RunUntil([&] { return del->deleted >= 0; }));
    EXPECT_EQ(del->deleted, 1);
    EXPECT_EQ(visit_url("https://page.test.invalid/c"), (std::vector<std::string>{"page=2"}));
}

TEST_F(NetworkTest, UserAgentOfflinePdfAndArchive)
{
    factory_->Add("https://page.test.invalid/ua", {"text/html", "<title>ua</title><p>printable</p>"});
    // Set before the load, so that the page's request and its navigator object both carry the
    // override.
    host_->SetUserAgentOverride("KitAgent/1.0");
    LoadAndWait("https://page.test.invalid/ua");
    EXPECT_EQ(Eval("navigator.userAgent")->GetString().ToString(), "KitAgent/1.0");
    // Ends up holding the last User-Agent seen among the requests.
    std::string sent;
    for (const auto& s : factory_->seen()) {
        for (const auto& h : s.headers) {
            if (h.first.ToString() == "User-Agent") sent = h.second.ToString();
        }
    }
    EXPECT_EQ(sent, "KitAgent/1.0");

    host_->SetNetworkOffline(true);
    EXPECT_FALSE(Eval("navigator.onLine")->GetBool());
    host_->SetNetworkOffline(false);
    EXPECT_TRUE(Eval("navigator.onLine")->GetBool());

    std::vector<uint8_t> pdf;
    bool pdf_done = false;
    host_->PrintToPdf([&](std::vector<uint8_t> data) {
        pdf = std::move(data);
        pdf_done = true;
    });
    ASSERT_TRUE(RunUntil([&] { return pdf_done; }));
    // The size is asserted first because the next line reads four bytes from the start.
    ASSERT_GT(pdf.size(), 4u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 4), "%PDF");

    std::string mhtml;
    bool mhtml_done = false;
    host_->CaptureMhtml([&](std::string data) {
        mhtml = std::move(data);
        mhtml_done = true;
    });
    ASSERT_TRUE(RunUntil([&] { return mhtml_done; }));
    // The word comes from the page's paragraph, so finding it shows that the archive holds the
    // content and not just headers.
    EXPECT_NE(mhtml.find("printable"), std::string::npos);
}

TEST_F(NetworkTest, DownloadsGoWhereTheClientSays)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char dir_template[] = "/tmp/kit_download_test.XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    std::string target = std::string(dir_template) + "/saved.bin";
    // The length is given because the data contains a zero byte: 7 + 1 + 5 = 13. Built from the
    // literal alone, the string would stop after "payload".
    TestPage file{"application/octet-stream", std::string("payload\0bytes", 13)};
    // The server suggests a name that climbs out of its directory; the name that reaches the
    // client must have no slash left.
    file.disposition = "attachment; filename=\"../../evil.bin\"";
    factory_->Add("https://page.test.invalid/file", file);
    // Set before the load, since the client answers with this path when the download is announced.
    client_->download_target = target;
    browser_->GetMainFrame()->LoadURL("https://page.test.invalid/file");
    ASSERT_TRUE(RunUntil([&] { return !client_->download_done.empty(); }));
    ASSERT_EQ(client_->download_names.size(), 1u);
    // A recorded entry starts with the suggested name, followed by a space and further text that
    // includes the URL. Cutting at the first space keeps the URL's slashes out of the check below.
    std::string name = client_->download_names[0].substr(0, client_->download_names[0].find(' '));
    EXPECT_EQ(name.find('/'), std::string::npos) << "the suggested name keeps no directories: " << name;
    EXPECT_NE(client_->download_names[0].find("https://page.test.invalid/file"), std::string::npos);
    EXPECT_EQ(client_->download_done[0], target);
    std::ifstream in(target, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, std::string("payload\0bytes", 13));
    // The directory must be empty for the rmdir at the end to succeed.
    std::remove(target.c_str());

    // Unanswered: the download is dropped, nothing is written.
    client_->download_target.clear();
    browser_->GetMainFrame()->LoadURL("https://page.test.invalid/file");
    ASSERT_TRUE(RunUntil([&] { return client_->downloads_canceled == 1; }));
    // Still the one entry from the first download, so the canceled one was not reported as done.
    EXPECT_EQ(client_->download_done.size(), 1u);
    ::rmdir(dir_template);
}

TEST_F(NetworkTest, WebStorageIsListedMeasuredAndCleared)
{
    factory_->Add("https://page.test.invalid/s", {"text/html", "<title>s</title>"});
    LoadAndWait("https://page.test.invalid/s");
    // Writes to both kinds of storage. The promise resolves only when the IndexedDB transaction
    // completes, so the data is committed before usage is measured.
    EXPECT_TRUE(Eval("localStorage.setItem('k', 'v'); new Promise(done => {"
                     " const open = indexedDB.open('kit', 1);"
                     " open.onupgradeneeded = () => open.result.createObjectStore('s');"
                     " open.onsuccess = () => { const tx = open.result.transaction('s', 'readwrite');"
                     "   tx.objectStore('s').put('x'.repeat(100000), 1); tx.oncomplete = () => done(true); }; })")
                    ->GetBool());
    CefRefPtr<CefRequestContext> context = browser_->GetHost()->GetRequestContext();
    std::vector<content::OriginUsage> origins;
    bool listed = false;
    content::GetStorageOrigins(context, [&](std::vector<content::OriginUsage> list) {
        origins = std::move(list);
        listed = true;
    });
    ASSERT_TRUE(RunUntil([&] { return listed; }));
    // Exactly one origin is expected, so a test that left data under another origin in the same
    // context would break this.
    ASSERT_EQ(origins.size(), 1u);
    EXPECT_EQ(origins[0].origin, "https://page.test.invalid/");
    EXPECT_GT(origins[0].usage, 0);
    EXPECT_GT(origins[0].quota, origins[0].usage);

    bool cleared = false;
    // The origin is given here without the trailing slash that the listing reports; both forms
    // name the same origin.
    content::ClearStorage(context, "https://page.test.invalid",
                          content::REMOVE_DATA_MASK_INDEXEDDB | content::REMOVE_DATA_MASK_LOCAL_STORAGE,
                          [&] { cleared = true; });
    ASSERT_TRUE(RunUntil([&] { return cleared; }));
    // Loads the page again so that a new document, not the one that wrote the data, reports what
    // is left.
    LoadAndWait("https://page.test.invalid/s");
    EXPECT_EQ(Eval("localStorage.length")->GetInt(), 0);
    EXPECT_EQ(Eval("indexedDB.databases().then(list => list.length)")->GetInt(), 0);
}

}  // namespace

// A main of its own is needed to add the environment that carries SchemeApp. gtest takes ownership
// of the environment and sets it up before the first test, so the schemes are declared by the time
// a fixture registers its factories.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new engine_kit_test::KitEnvironment(CefSettings(), new SchemeApp()));
    return RUN_ALL_TESTS();
}
