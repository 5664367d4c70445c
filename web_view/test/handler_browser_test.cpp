// The host handler over the real headless browser: what a page does reaches
// a recording handler through the kit's producers and the delegate.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "cef_delegate/pexa_seams.h"
#include "kit/browser_host_base.h"
#include "pexa_delegate.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "src/kit_context.h"
#include "support/loopback_listener.h"
#include "support/recording_handler.h"
#include "support/kit_log.h"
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

// One factory serves the whole run, so pages and recorded requests of one test can still be there
// in the next. A test that counts requests therefore compares with a count taken beforehand, not
// with zero.
CefRefPtr<TestPageFactory> g_pages;

// The order is fixed at both ends. The test root is set up before the engine starts, and the
// scheme handler is registered after it, because CEF has to be initialised by then. At the end
// g_pages is dropped before CefShutdown, so that this reference to a CEF object does not outlive
// the library.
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

// The whole recorded line has to match, arguments included; HasPrefix is for lines whose tail
// varies.
bool Has(const std::vector<std::string>& calls, const std::string& line)
{
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

bool HasPrefix(const std::vector<std::string>& calls, const std::string& prefix)
{
    // rfind with position 0 can match at the start and nowhere else, so this is a starts-with test
    // that never scans the rest of the line.
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

std::string Dump(const std::vector<std::string>& calls)
{
    std::string out;
    for (const std::string& c : calls) out += c + "\n";
    return out;
}

// A certificate authority made in dir at test time and added as a trusted CA
// to the running browser's NSS database: the kit gives the browser its
// profile as HOME, and NSS reads "$HOME/.pki/nssdb". A CA added once the
// browser has opened the database for a handshake is not seen, so the
// fixture trusts it as soon as a browser (a profile) is new to it.
class TestAuthority {
public:
    explicit TestAuthority(const std::string& dir) : dir_(dir)
    {
        // What "openssl ca" needs to sign leaves. copy_extensions carries a leaf's subjectAltName
        // from its request into the certificate, the policy asks for a common name and nothing
        // more, and unique_subject = no lets several leaves share the subject /CN=leaf.
        std::ofstream(dir + "/ca.cnf") << "[ca]\ndefault_ca = test\n[test]\ndatabase = " << dir
                                       << "/index.txt\nnew_certs_dir = " << dir << "\nserial = " << dir
                                       << "/serial\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\n"
                                          "unique_subject = no\n[any]\ncommonName = supplied\n";
        // index.txt and serial have to exist before "openssl ca" can sign anything, so they are
        // made here together with the key pair. A failure at any step leaves made_ false, and
        // TrustedBy then answers false.
        std::string make = "cd '" + dir + "' && { : > index.txt && echo 01 > serial && "
                           "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
                           "-subj '/CN=Mivo test authority' -addext basicConstraints=critical,CA:TRUE "
                           "-addext keyUsage=critical,keyCertSign,cRLSign; } >/dev/null 2>&1";
        made_ = std::system(make.c_str()) == 0;
    }
    // Whether the browser with this profile trusts the authority, adding it
    // to the profile's database the first time.
    bool TrustedBy(const std::string& profile)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An authority that could not be made, or an empty profile path, is answered before any
        // shell command is built.
        if (!made_ || profile.empty()) return false;
        // One profile is remembered, the last one added. Calls for the same profile, one from each
        // test that needs it, then cost no further certutil run.
        if (profile == trusted_profile_) return true;
        std::string db = "sql:" + profile + "/.pki/nssdb";
        // The steps can be repeated: mkdir -p accepts an existing directory, and a database that
        // can be listed is kept rather than made anew. "-t C,," trusts the certificate as an
        // issuer of TLS server certificates and for nothing else.
        std::string add = "{ mkdir -p '" + profile + "/.pki/nssdb' && "
                          // The browser makes the database when it first needs
                          // it; made here if it has not yet.
                          "{ certutil -L -d '" + db + "' || certutil -N -d '" + db + "' --empty-password; } && "
                          "certutil -A -d '" + db + "' -n 'mivo test authority' -t C,, -i '" + dir_ +
                          "/ca.pem'; } >/dev/null 2>&1";
        if (std::system(add.c_str()) != 0) return false;
        trusted_profile_ = profile;
        return true;
    }
    const std::string& dir() const { return dir_; }
    // A shell command writing cert.pem and key.pem, in the directory it runs
    // in, for a leaf this authority signs; validity is openssl ca's options.
    std::string Leaf(const std::string& san, const std::string& validity) const
    {
        // Two steps, because the dates are chosen with options of "openssl ca": validity can be
        // "-days 2" or a pair of -startdate and -enddate. The key and certificate land in the
        // working directory, while the authority's own files are named through dir_.
        return "openssl req -newkey rsa:2048 -nodes -keyout key.pem -out leaf.csr -subj /CN=leaf "
               "-addext subjectAltName=" + san + " && openssl ca -batch -notext -config '" + dir_ +
               "/ca.cnf' -cert '" + dir_ + "/ca.pem' -keyfile '" + dir_ + "/ca.key' -in leaf.csr -out cert.pem " +
               validity + " && rm -f leaf.csr";
    }

private:
    std::string dir_;
    bool made_ = false;
    std::mutex mutex_;
    std::string trusted_profile_;
};

// Each test gets a view of its own. Calls go out through pexa_, or through Host() for input and
// scripts, and what the page causes comes back as text lines in handler_. Tests wait with RunUntil
// and RunFor, and look for the lines with WaitFor, Has and HasPrefix.
class HandlerBrowserTest : public ::testing::Test {
protected:
    // A windowless view of the test's size, its browser not created yet.
    static void CreateView(std::shared_ptr<PexaImpl>& view)
    {
        // Static, so that the address given as the surface stays valid after this function has
        // returned. The view needs a non-null pointer here, and nothing in this function reads the
        // byte.
        static char surface[1];
        PexaCreateInfo info;
        info.width = 360;
        info.height = 640;
        info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
        info.init_args.is_enhance_surface = true;
        info.enhance_surface_info = surface;
        CreatePexa(info, view);
    }
    // Null while the browser is still being created, so callers poll it, as SetUp does, before
    // they use Browser() or Host().
    static CefRefPtr<CefBrowser> BrowserOf(const std::shared_ptr<PexaImpl>& view)
    {
        auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(view->GetDelegate());
        return delegate ? delegate->GetHandlerDelegate()->GetBrowser() : nullptr;
    }
    void SetUp() override
    {
        CreateView(pexa_);
        ASSERT_TRUE(pexa_);
        handler_ = std::make_shared<RecordingHandler>();
        // The handler is in place before the loop runs below, so it also gets reports that come
        // while the browser is being made.
        pexa_->SetPexaHandler(handler_);
        pexa_->GetPreference()->PutJavaScriptEnabled(true);
        ASSERT_TRUE(RunUntil([&] { return Browser() != nullptr; }));
    }
    // Made once. A test whose pages open TLS connections calls
    // TrustsAuthority() before its first one, so that the browser's database
    // has the authority before it is first read.
    static TestAuthority& Authority()
    {
        // A function-local static is built at the first call. The lambda runs before the
        // constructor and leaves an empty directory, so no index or serial of an earlier run is
        // carried over.
        static TestAuthority authority(
            [] {
                std::string dir = web_view_test::Root() + "/tls-authority";
                std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
                return dir;
            }());
        return authority;
    }
    static bool TrustsAuthority()
    {
        return Authority().TrustedBy(cef_kit::Context::Get()->SharedConnection()->profile_dir());
    }
    void TearDown() override
    {
        // OnDestroy comes before the last reference is dropped, and the short run of the loop
        // gives the closing work time to finish before the next test makes its view.
        if (pexa_) pexa_->OnDestroy();
        pexa_.reset();
        RunFor(std::chrono::milliseconds(50));
    }
    CefRefPtr<CefBrowser> Browser() { return BrowserOf(pexa_); }
    CefRefPtr<CefBrowserHostBase> Host() { return CefBrowserHostBase::FromHost(Browser()->GetHost()); }
    bool WaitFor(const std::string& line)
    {
        return RunUntil([&] { return Has(handler_->Calls(), line); });
    }
    // The wait is for status 200 and for url as a prefix of the reported address, so a page that
    // ends with another status needs pexa_->Load and a wait of its own. An earlier record with the
    // same start also satisfies it: clear the handler before loading a page a second time. A
    // failed ASSERT ends this helper, not the test that called it.
    void Load(const std::string& url)
    {
        ASSERT_EQ(pexa_->Load(url), 0);
        ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnPageLoadEnd 200 " + url); }))
            << Dump(handler_->Calls());
    }
    // Returns without waiting for the code to take effect; tests follow it with a wait for a
    // recorded line or with Eval.
    void Script(const std::string& code) { Host()->ExecuteJavaScript(code, "", 0); }
    // The page's value of a script expression, as text.
    std::string Eval(const std::string& code)
    {
        // Runs the loop until the answer has come. The code is put inside String(...), so it has
        // to be a single expression, which is why tests write "(f.click(), 1)". Numbers and
        // booleans arrive as text, such as "1" or "false", and a thrown error as "exception ..."
        // with its message.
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
    web_view_test::KitLog log;
    Load("https://events.test.invalid/ok");
    ASSERT_TRUE(WaitFor("OnPageTitle ok")) << Dump(handler_->Calls());
    // Calls() is copied once, because start and end must be iterators into the same vector for the
    // order check below to mean anything.
    std::vector<std::string> calls = handler_->Calls();
    auto start = std::find(calls.begin(), calls.end(), "OnPageLoadStart https://events.test.invalid/ok");
    auto end = std::find(calls.begin(), calls.end(), "OnPageLoadEnd 200 https://events.test.invalid/ok");
    ASSERT_NE(start, calls.end()) << Dump(calls);
    EXPECT_LT(start, end);
    EXPECT_TRUE(Has(calls, "OnLoadProgress 100")) << Dump(calls);
    EXPECT_TRUE(RunUntil([&] { return Has(handler_->Calls(), "OnPageVisible https://events.test.invalid/ok"); }));
    // The first frame after the commit is the renderer's visual-state answer.
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "invokeVisualStateCallback success: 1"));
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "CefBrowserContentsDelegate::OldPageNoLongerRendered"));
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

    // Changing the hash stays within the document: the history update is reported, but no page
    // load may start.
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
    // The last number tells a reload from a new visit: 1 here, 0 for the hash change and the
    // frame's navigation above.
    ASSERT_TRUE(WaitFor("OnRefreshAccessedHistory https://events.test.invalid/doc#part 1")) << Dump(handler_->Calls());
    ASSERT_TRUE(WaitFor("OnPageLoadEnd 200 https://events.test.invalid/doc#part")) << Dump(handler_->Calls());

    handler_->Clear();
    // location.replace swaps the current history entry instead of adding one, so this commit says
    // replaced=1 where the frame's navigation said replaced=0.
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
    // alert() stops the page's script until it is answered, so the confirm() sent next can run
    // only after this.
    handler_->last_dialog->Confirm();
    Script("window.r1 = confirm('sure?')");
    ASSERT_TRUE(WaitFor("OnJsConfirm sure?"));
    handler_->last_dialog->Cancel();
    // Cancelling gives the page's confirm() the value false, and reading it back shows that the
    // script went on with the host's answer.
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
    handler_->answer = false;  // true would override (cancel) the navigation the dialog lets go on
    handler_->last_dialog->Confirm();
    ASSERT_TRUE(WaitFor("OnPageLoadEnd 200 https://events.test.invalid/next")) << Dump(handler_->Calls());
}

// The host answers a file input with a datashare URI: the page gets a file
// of the adapter's display name holding the bytes of the URI's real file.
TEST_F(HandlerBrowserTest, AChosenDatashareFileReachesThePageUnderItsDisplayName)
{
    std::string media = web_view_test::Root() + "/data/storage/el2/media";
    ASSERT_EQ(std::system(("mkdir -p '" + media + "'").c_str()), 0);
    std::ofstream(media + "/picture.png", std::ios::binary) << "bytes of the picture";
    g_pages->Add("https://events.test.invalid/chooser",
                 {"text/html", "<input id=f type=file><script>window.seen = [];"
                               "f.addEventListener('change', async e => {"
                               "  const file = e.target.files[0]; seen.push(file.name + ':' + await file.text()); });"
                               "</script>"});
    Load("https://events.test.invalid/chooser");
    handler_->answer = true;
    // The answer flag is set before this click so that the handler takes the chooser and keeps its
    // callback. The comma expression gives Eval a plain value to return.
    Eval("(f.click(), 1)");
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnFileSelector 0"); })) << Dump(handler_->Calls());
    handler_->last_file_callback->OnReceiveValue({"DATASHARE:///media/picture.png"});
    // The page reads the file asynchronously, and seen grows when the text has arrived, so the
    // length is polled before the entry is looked at.
    ASSERT_TRUE(RunUntil([&] { return Eval("seen.length") == "1"; }));
    EXPECT_EQ(Eval("seen[0]"), "picture.png:bytes of the picture");
    EXPECT_EQ(Eval("f.files.length"), "1");
    handler_->answer = false;
    std::remove((media + "/picture.png").c_str());
}

// The host's empty paths are skipped: the field gets files a and b.
TEST_F(HandlerBrowserTest, AFileInputGetsTheHostsNonEmptyPaths)
{
    std::string dir = web_view_test::Root() + "/chosen";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/a") << "A";
    std::ofstream(dir + "/b") << "B";
    g_pages->Add("https://events.test.invalid/files",
                 {"text/html", "<input id=f type=file multiple><script>window.names = '';"
                               "f.addEventListener('change', () => names = [...f.files].map(x => x.name).join(','));"
                               "</script>"});
    Load("https://events.test.invalid/files");
    handler_->answer = true;
    Eval("(f.click(), 1)");
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnFileSelector "); })) << Dump(handler_->Calls());
    // Of the three entries the middle one is empty, so the page's list has to become "a,b", in the
    // host's order and without a gap.
    handler_->last_file_callback->OnReceiveValue({dir + "/a", "", dir + "/b"});
    EXPECT_TRUE(RunUntil([&] { return Eval("names") == "a,b"; })) << Eval("names");
    handler_->answer = false;
}

TEST_F(HandlerBrowserTest, ConsoleLevelsAndFind)
{
    g_pages->Add("https://events.test.invalid/find",
                 {"text/html", "<title>find</title><p>one apple, two apple</p><p>apple apple apple</p>"});
    Load("https://events.test.invalid/find");
    Script("console.debug('d'); console.log('l'); console.info('i'); console.warn('w'); console.error('e')");
    // Five console calls fall on four levels: debug is 1, log and info are both 2, warn is 3 and
    // error is 4.
    for (const char* line : {"OnConsoleMessage 1 d", "OnConsoleMessage 2 l", "OnConsoleMessage 2 i",
                             "OnConsoleMessage 3 w", "OnConsoleMessage 4 e"}) {
        EXPECT_TRUE(WaitFor(line)) << line << "\n" << Dump(handler_->Calls());
    }

    // Keeps each result as "index count done", so "1 5 1" is the second of five matches in a final
    // report.
    struct Listener : MIVO::Pexa::PexaFindListener {
        std::vector<std::string> results;
        void OnFindResult(int32_t index, int32_t count, bool done) override
        {
            results.push_back(std::to_string(index) + " " + std::to_string(count) + " " + std::to_string(done));
        }
    };
    auto listener = std::make_shared<Listener>();
    pexa_->RegisterFindListener(listener);
    // "Apple" finds "apple", so case does not matter. The first paragraph holds two matches and
    // the second three, which makes the 5 in the results.
    pexa_->FindAllAsync("Apple");
    ASSERT_TRUE(RunUntil([&] { return listener->results.size() >= 2; }));
    EXPECT_EQ(listener->results[0], "0 5 0");
    EXPECT_EQ(listener->results[1], "0 5 1");
    // Each search step brings two reports, an interim one with done 0 and a final one with done 1.
    // The step to the next match therefore adds entries 2 and 3, and the last of them is the one
    // to check.
    pexa_->FindNext(true);
    ASSERT_TRUE(RunUntil([&] { return listener->results.size() >= 4; }));
    EXPECT_EQ(listener->results[3], "1 5 1");
    // With the matches cleared there is nothing to step through, so FindNext must bring no report.
    // The wait gives a stray one time to arrive before the size is compared with 4.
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
    // No page was added for /nothing.png, so the factory answers it with 404 while the document
    // itself still loads with 200.
    Load("https://events.test.invalid/missing-image");
    ASSERT_TRUE(WaitFor("OnHttpError https://events.test.invalid/nothing.png 404")) << Dump(handler_->Calls());
    // The Load helper would wait for an end with status 200, so the navigation is started directly
    // here.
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
    // This is -102 in CEF's list of network errors, the number that the recorded lines below
    // carry.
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
    // The icon fetch of the page before ("/favicon.ico", 404 here) may answer
    // after the clear; it is not this load's.
    auto not_icon = [](const std::string& c) { return c.find("/favicon.ico") == std::string::npos; };
    // Just the callback names are kept, cut at the first space, so the comparison checks order and
    // number without codes or addresses. An OnHttpError would be caught as well, since its name
    // also contains "Error".
    std::vector<std::string> errors;
    for (const std::string& c : handler_->Calls()) {
        if (c.find("Error") != std::string::npos && not_icon(c)) errors.push_back(c.substr(0, c.find(' ')));
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"OnPageLoadError", "OnResourceLoadError"})) << Dump(handler_->Calls());
    EXPECT_TRUE(handler_->last_resource_error_main_frame);

    // A request the next navigation cancels: no report at all.
    TestPage slow;
    slow.mime = "image/png";
    // The image takes 1500 ms while the page leaves from a zero timer, so the image's request is
    // still open when the next navigation begins.
    slow.delayed = true;
    slow.delay_ms = 1500;
    g_pages->Add(base + "slow.png", slow);
    g_pages->Add(base + "leaving", {"text/html", "<title>leaving</title><img src='/slow.png'>"
                                                 "<script>setTimeout(() => location.href = '/after', 0)</script>"});
    handler_->Clear();
    ASSERT_EQ(pexa_->Load(base + "leaving"), 0);
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnPageLoadEnd 200 " + base + "after"); }))
        << Dump(handler_->Calls());
    // Checks that the image had really been asked for. Without this, a page that left before
    // requesting it would also give a record without errors, and the loop below would prove
    // nothing about cancelling.
    auto seen = g_pages->seen();
    ASSERT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const SeenRequest& r) { return r.url == base + "slow.png"; }));
    // A cancelled request's failure comes before the next document's load end.
    for (const std::string& c : handler_->Calls()) {
        if (not_icon(c)) EXPECT_EQ(c.find("Error"), std::string::npos) << c;
    }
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
        // The callback is called for two kinds of handle. A deferred one is the early question,
        // which the test answers with NotifyPopupWindowResult. The other comes when the window is
        // let open: a view is made for it, and its id goes back through the handle to tie the new
        // window to that view.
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
    // A press and a release at the same place make one click, which runs the page's onclick and
    // counts as a user gesture.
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
            // The serial and what follows it are cut off, so the comparison covers the address and
            // the two flags. The loop has no break: with several requests in the record, the last
            // one counts.
            request = call.substr(0, call.find(" serial"));
        }
    }
    EXPECT_EQ(request, "OnNewWindowRequest https://events.test.invalid/popup separate=0 gesture=1")
        << Dump(handler_->Calls());
    // Letting the window open is what brings the second handle, so popup_view is made while the
    // wait below runs the loop.
    pexa_->NotifyPopupWindowResult(true);
    ASSERT_TRUE(RunUntil([&] {
        auto delegate = popup_view ? std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(popup_view->GetDelegate()) : nullptr;
        return delegate && delegate->GetHandlerDelegate()->GetBrowser() != nullptr;
    })) << Dump(handler_->Calls()) << "popup view " << (popup_view ? "made" : "not made");
    auto popup_delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(popup_view->GetDelegate());
    EXPECT_TRUE(popup_delegate->GetHandlerDelegate()->GetBrowser()->IsPopup());
    // The popup is closed and its pointer emptied, so that the EXPECT_FALSE on popup_view further
    // down can tell whether the next round made a new view.
    popup_view->OnDestroy();
    popup_view.reset();

    // Unanswered for 500 ms: cancelled, no view.
    handler_->last_popup = nullptr;
    handler_->Clear();
    click();
    ASSERT_TRUE(RunUntil([&] { return handler_->last_popup != nullptr; })) << Dump(handler_->Calls());
    // 700 ms is past the limit of 500 ms, so the answer that follows meets a request already
    // cancelled. The further 300 ms give a window opened by mistake the time to show up.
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

// Serves an opener page (a click opens /held) and counts the requests for
// /held, each answered with a page.
class HeldWindowServer {
public:
    HeldWindowServer()
    {
        fd_ = web_view_test::ListenOnLoopback(&port_);
        // The thread starts after the listening socket and its port have been set, so it can read
        // them without a lock.
        thread_ = std::thread([this] {
            for (;;) {
                int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                // A failed accept is the one way out of this loop, and the destructor brings it
                // about by shutting the listening socket down.
                if (c < 0) return;
                std::string head = web_view_test::ReadRequestHead(c);
                bool held = head.rfind("GET /held", 0) == 0;
                // Counted before the answer is sent, so a request shows up even if its page never
                // finishes loading. The counter is atomic because the test reads it from another
                // thread.
                if (held) ++held_requests_;
                std::string body = held ? "<title>held</title>"
                                        : "<title>opener</title><body style='height:100vh'><script>"
                                          "document.body.onclick = () => window.open('/held');</script></body>";
                // Content-Length and "Connection: close" make each connection carry one request,
                // which fits a loop that reads one head, answers and closes.
                std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                send(c, out.data(), out.size(), MSG_NOSIGNAL);
                close(c);
            }
        });
    }
    ~HeldWindowServer()
    {
        // shutdown wakes the thread blocked in accept4. On Linux, closing the descriptor alone
        // would not do that, and join could then wait forever.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int held_requests() const { return held_requests_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> held_requests_{0};
    std::thread thread_;
};

TEST_F(HandlerBrowserTest, AWindowLoadsNothingUntilTheHostLetsItOpen)
{
    // A real server on loopback, not the scheme factory, so the count tells what a window actually
    // sent over a connection.
    HeldWindowServer server;
    pexa_->GetPreference()->PutMultiWindowAccess(true);
    Load(server.Url("/opener"));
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
    // Refused by the host, or left unanswered past 500 ms: closed before
    // its first request.
    for (bool answered : {true, false}) {
        // Emptied in each round, so the wait after the click ends with the new request and not
        // with the handle of the round before.
        handler_->last_popup = nullptr;
        click();
        ASSERT_TRUE(RunUntil([&] { return handler_->last_popup != nullptr; })) << Dump(handler_->Calls());
        if (answered) pexa_->NotifyPopupWindowResult(false);
        // Long enough for both rounds: in the unanswered one the limit of 500 ms runs out well
        // inside the 1200 ms, and time remains for a wrongly started request to reach the server.
        RunFor(std::chrono::milliseconds(1200));
        EXPECT_EQ(server.held_requests(), 0) << (answered ? "refused" : "unanswered");
        EXPECT_FALSE(popup_view);
    }
    // Held while the host decides; let open, it loads in the host's view.
    handler_->last_popup = nullptr;
    click();
    ASSERT_TRUE(RunUntil([&] { return handler_->last_popup != nullptr; })) << Dump(handler_->Calls());
    // 250 ms is inside the limit of 500 ms, so the question is still open here, and the window
    // must not have asked the server for anything yet.
    RunFor(std::chrono::milliseconds(250));
    EXPECT_EQ(server.held_requests(), 0);
    pexa_->NotifyPopupWindowResult(true);
    // The count is for the whole test, so exactly 1 also says that neither refused round sent a
    // request later.
    ASSERT_TRUE(RunUntil([&] { return server.held_requests() == 1; })) << Dump(handler_->Calls());
    ASSERT_TRUE(popup_view);
    auto popup_delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(popup_view->GetDelegate());
    ASSERT_TRUE(RunUntil([&] {
        // The server sees the request before the page is committed, so the address is polled
        // separately. Until then the browser or its main frame may be null.
        CefRefPtr<CefBrowser> browser = popup_delegate->GetHandlerDelegate()->GetBrowser();
        return browser && browser->GetMainFrame() && browser->GetMainFrame()->GetURL().ToString() == server.Url("/held");
    }));
    popup_view->OnDestroy();
    popup_view.reset();
}

TEST_F(HandlerBrowserTest, TheHostSeesKeysBeforeThePage)
{
    g_pages->Add("https://events.test.invalid/keys",
                 {"text/html", "<title>keys</title><script>window.downs = 0; "
                               "document.addEventListener('keydown', () => ++window.downs);</script>"});
    Load("https://events.test.invalid/keys");
    CefKeyEvent key;
    key.type = KEYEVENT_RAWKEYDOWN;
    // Windows key code 65 reaches the host as 30, the first number in the line checked at the end.
    key.windows_key_code = 65;
    key.native_key_code = 38;
    handler_->answer = true;  // taken by the host: the page never sees it
    Host()->SendKeyEvent(key);
    EXPECT_EQ(Eval("window.downs"), "0");
    handler_->answer = false;
    Host()->SendKeyEvent(key);
    EXPECT_TRUE(RunUntil([&] { return Eval("window.downs") == "1"; }));
    // Both presses are in the record: the host was asked about the one it let through as well as
    // about the one it took.
    std::vector<std::string> calls = handler_->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "OnPreKeyEvent 30 0"), 2) << Dump(calls);
}

TEST_F(HandlerBrowserTest, TheHostDecidesWhetherANavigationGoesOn)
{
    const std::string base = "https://events.test.invalid/";
    g_pages->Add(base + "start", {"text/html", "<title>start</title>"});
    g_pages->Add(base + "allowed", {"text/html", "<title>allowed</title>"});
    g_pages->Add(base + "blocked", {"text/html", "<title>blocked</title>"});
    g_pages->Add(base + "blocked-frame", {"text/html", "<p>frame</p>"});
    TestPage hop;
    hop.status = 302;
    hop.redirect = base + "blocked-target";
    g_pages->Add(base + "hop", hop);
    g_pages->Add(base + "blocked-target", {"text/html", "<title>target</title>"});
    // The substring covers three of the addresses: blocked, blocked-frame and blocked-target. hop
    // does not contain it, so the host lets that navigation start and stops it when it is
    // redirected to blocked-target.
    handler_->override_urls_containing = "blocked";
    auto served = [](const std::string& url) {
        auto seen = g_pages->seen();
        return std::any_of(seen.begin(), seen.end(), [&](const SeenRequest& r) { return r.url == url; });
    };
    // The host's record of a navigation to url, "" before it came.
    auto asked = [&](const std::string& url) {
        // The space at the end of the prefix keeps "blocked" from matching the record of
        // "blocked-frame". What is returned is the rest of the line, for example "gesture=1 main=1
        // redirect=0".
        const std::string prefix = "ShouldOverrideNavigation " + url + " ";
        for (const std::string& c : handler_->Calls()) {
            if (c.rfind(prefix, 0) == 0) return c.substr(prefix.size());
        }
        return std::string();
    };

    // The host's load has no gesture; host scripts run with one. Overridden
    // main-frame, subframe and redirected navigations never reach the
    // server, and the page stays where it was.
    Load(base + "start");
    EXPECT_EQ(asked(base + "start"), "gesture=0 main=1 redirect=0") << Dump(handler_->Calls());
    Script("location.href = '/blocked'");
    ASSERT_TRUE(RunUntil([&] { return !asked(base + "blocked").empty(); })) << Dump(handler_->Calls());
    EXPECT_EQ(asked(base + "blocked"), "gesture=1 main=1 redirect=0");
    Script("let f = document.createElement('iframe'); f.src = '/blocked-frame'; document.body.appendChild(f)");
    ASSERT_TRUE(RunUntil([&] { return !asked(base + "blocked-frame").empty(); })) << Dump(handler_->Calls());
    // substr(10) drops "gesture=N " with its space, ten characters, so this check covers the frame
    // and redirect flags and leaves the gesture open.
    EXPECT_EQ(asked(base + "blocked-frame").substr(10), "main=0 redirect=0");
    Script("location.href = '/hop'");
    ASSERT_TRUE(RunUntil([&] { return !asked(base + "blocked-target").empty(); })) << Dump(handler_->Calls());
    EXPECT_EQ(asked(base + "hop").substr(10), "main=1 redirect=0");
    EXPECT_EQ(asked(base + "blocked-target").substr(10), "main=1 redirect=1");
    // Gives a request that was sent in spite of the host's answer time to be recorded before the
    // checks that there was none.
    RunFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(served(base + "blocked"));
    EXPECT_FALSE(served(base + "blocked-frame"));
    EXPECT_FALSE(served(base + "blocked-target"));
    EXPECT_EQ(Eval("document.title"), "start");
    EXPECT_FALSE(HasPrefix(handler_->Calls(), "OnPageLoadEnd 200 " + base + "blocked")) << Dump(handler_->Calls());

    // A navigation the host lets go on loads.
    handler_->Clear();
    Script("location.href = '/allowed'");
    ASSERT_TRUE(WaitFor("OnPageLoadEnd 200 " + base + "allowed")) << Dump(handler_->Calls());
    EXPECT_TRUE(served(base + "allowed"));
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
    // The factory's record also holds the form's first submission, so what counts is whether the
    // number grows from here.
    int before = posts();
    handler_->Clear();
    pexa_->Reload();
    ASSERT_TRUE(WaitFor("OnDataResubmission")) << Dump(handler_->Calls());
    handler_->last_resubmission->Cancel();
    // A cancelled reload must send nothing, and the wait gives a wrong POST time to be recorded
    // before the counts are compared.
    RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(posts(), before);
    pexa_->Reload();
    // last_resubmission is still set from the cancelled round, so the wait also asks for a second
    // recorded call since the clear before it takes the new question's callback.
    ASSERT_TRUE(RunUntil([&] { return handler_->last_resubmission && handler_->Calls().size() >= 2; }));
    handler_->last_resubmission->Continue();
    EXPECT_TRUE(RunUntil([&] { return posts() > before; }));
}

TEST_F(HandlerBrowserTest, AKilledRendererReachesTheHost)
{
    g_pages->Add("https://events.test.invalid/crash", {"text/html", "<title>crash</title>"});
    Load("https://events.test.invalid/crash");
    // A DevTools command that crashes the page's renderer process, so the report below comes from
    // a process that is really gone.
    Host()->Send("Page.crash");
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnRenderProcessExited "); }))
        << Dump(handler_->Calls());
    // The exit is also written to an event file under the test root. The text is matched as the
    // code writes it, spelling included.
    std::string events = web_view_test::ReadFile(web_view_test::Root() + "/sysevent.jsonl");
    EXPECT_NE(events.find("\"render exitted\""), std::string::npos);
}

// Page roles the isolated-world shim reports --------------------------------

CefMouseEvent At(int x, int y)
{
    CefMouseEvent at;
    at.x = x;
    at.y = y;
    return at;
}

TEST_F(HandlerBrowserTest, TheHostAnswersASelectMenu)
{
    g_pages->Add("https://events.test.invalid/select",
                 {"text/html", "<title>select</title><select id=s style='position:absolute;left:10px;top:20px;"
                               "width:200px;height:30px;font-size:16px'><option>one<option title=tip>two"
                               "<optgroup label=g><option>three<option disabled>four</optgroup></select>"
                               "<script>window.changes = 0; s.addEventListener('change', () => ++window.changes);"
                               "</script>"});
    Load("https://events.test.invalid/select");
    auto open = [&] {
        // Emptied first, so the wait ends when a new menu arrives and not on the one from an
        // earlier click.
        handler_->last_select = nullptr;
        Host()->SendMouseClickEvent(At(50, 30), MBT_LEFT, false, 1);
        Host()->SendMouseClickEvent(At(50, 30), MBT_LEFT, true, 1);
        return RunUntil([&] { return handler_->last_select != nullptr; });
    };
    ASSERT_TRUE(open()) << Dump(handler_->Calls());
    EXPECT_TRUE(Has(handler_->Calls(), "OnSelectPopupMenu 5 selected=0")) << Dump(handler_->Calls());
    const auto& items = handler_->last_select->menu_items;
    // The four options make five entries because the group's label takes an index of its own: one
    // is 0, two is 1, the label is 2, three is 3 and four is 4.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].label, "two");
    EXPECT_EQ(items[1].tool_tip, "tip");
    EXPECT_EQ(items[2].type, 2);  // the group's label
    EXPECT_FALSE(items[4].enabled);
    // In the view's pixels, three to the page's one.
    EXPECT_EQ(handler_->last_select->bounds.x, 30);
    // The select stands at left 10 and top 20 and is 200 wide in the page; times three that gives
    // 30, 60 and 600.
    EXPECT_EQ(handler_->last_select->bounds.y, 60);
    EXPECT_EQ(handler_->last_select->bounds.width, 600);
    // The host's choice, from a thread of its own, is the page's value,
    // with its change event.
    std::thread([callback = handler_->last_select_callback] { callback->Continue(3); }).join();
    // Index 3 is the option "three", since the label before it is counted too.
    EXPECT_TRUE(RunUntil([&] { return Eval("s.value") == "three"; }));
    EXPECT_TRUE(RunUntil([&] { return Eval("window.changes") == "1"; }));
    ASSERT_TRUE(open());
    EXPECT_TRUE(Has(handler_->Calls(), "OnSelectPopupMenu 5 selected=3"));
    // A disabled item, a group label, an index out of range, a cancel, and
    // a second answer to an answered menu change nothing.
    for (int index : {4, 2, 99, -5}) {
        // Each pass answers the menu left open by the step before it and then opens a new one.
        // After the loop one menu is therefore still open for the cancel below.
        handler_->last_select_callback->Continue(index);
        ASSERT_TRUE(open());
    }
    handler_->last_select_callback->Cancel();
    // This would choose "one" if the cancelled menu still took answers, so the two checks below
    // would show it.
    handler_->last_select_callback->Continue(0);
    RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(Eval("s.value"), "three");
    EXPECT_EQ(Eval("window.changes"), "1");
}

TEST_F(HandlerBrowserTest, DateAndTimeChoosersTakeTheHostsValue)
{
    using MIVO::Pexa::DateTime;
    // One row for each input type: the value the field starts with, the line the host must see,
    // the host's answer and the value the field must then have.
    struct Case {
        const char* type;
        const char* value;
        const char* shown;  // type year/month as the host sees it
        // Months count from 0: an answer of 1999, 11, 31 becomes 1999-12-31, and a shown "2023/5"
        // is June.
        DateTime answer;
        const char* result;
    };
    // Each type uses just the parts it has. The month row's day 0 is ignored and gives 2024-01,
    // and the time row drops its 59 seconds and gives 07:05. The week is worked out from the date:
    // 15 January 2024 is the Monday that begins ISO week 3, hence 2024-W03.
    const Case cases[] = {
        {"month", "2023-06", "OnDateTimeChooser 4 2023/5", {2024, 0, 0, 0, 0, 0}, "2024-01"},
        {"date", "1970-01-02", "OnDateTimeChooser 0 1970/0", {1999, 11, 31, 12, 30, 45}, "1999-12-31"},
        {"datetime-local", "2020-02-29T10:15", "OnDateTimeChooser 2 2020/1", {2021, 2, 1, 8, 5, 0},
         "2021-03-01T08:05"},
        {"time", "12:30", "OnDateTimeChooser 3 1970/0", {1970, 0, 1, 7, 5, 59}, "07:05"},
        {"week", "2024-W02", "OnDateTimeChooser 5 2024/0", {2024, 0, 15, 0, 0, 0}, "2024-W03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::string url = std::string("https://events.test.invalid/chooser-") + c.type;
        g_pages->Add(url, {"text/html", std::string("<title>chooser</title><input id=f type=") + c.type + " value=" +
                                            c.value + " style='position:absolute;left:0;top:0;width:200px;"
                                                      "height:40px'><script>window.changes = 0; f.onchange = () =>"
                                                      " ++window.changes;</script>"});
        Load(url);
        // Cleared after the load, so that the chooser line awaited next can come from this click
        // alone.
        handler_->Clear();
        Host()->SendMouseClickEvent(At(20, 20), MBT_LEFT, false, 1);
        Host()->SendMouseClickEvent(At(20, 20), MBT_LEFT, true, 1);
        ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnDateTimeChooser "); }))
            << Dump(handler_->Calls());
        EXPECT_TRUE(Has(handler_->Calls(), c.shown)) << Dump(handler_->Calls());
        EXPECT_TRUE(handler_->last_chooser.has_selected);
        // The shown value answered back leaves the field as it was.
        auto callback = handler_->last_chooser_callback;
        // dialog_value is what the host was shown. Giving it back must neither alter the field nor
        // fire a change event, so the counter stays at 0.
        callback->Continue(true, handler_->last_chooser.dialog_value);
        RunFor(std::chrono::milliseconds(100));
        EXPECT_EQ(Eval("f.value"), c.value);
        EXPECT_EQ(Eval("window.changes"), "0");
        handler_->Clear();
        Host()->SendMouseClickEvent(At(20, 20), MBT_LEFT, false, 1);
        Host()->SendMouseClickEvent(At(20, 20), MBT_LEFT, true, 1);
        ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnDateTimeChooser "); }));
        handler_->last_chooser_callback->Continue(true, c.answer);
        EXPECT_TRUE(RunUntil([&] { return Eval("f.value") == c.result; })) << Eval("f.value");
        // Exactly one change event for the two answers: the first repeated the old value, the
        // second set a new one.
        EXPECT_EQ(Eval("window.changes"), "1");
        // A failed answer leaves the value.
        callback->Continue(false, {});
    }

    // Bounds the wrong way round are answered at once; the host sees nothing.
    g_pages->Add("https://events.test.invalid/chooser-bad",
                 {"text/html", "<title>bad</title><input id=f type=date min=2020-01-02 max=2020-01-01 "
                               "style='position:absolute;left:0;top:0;width:200px;height:40px'>"});
    Load("https://events.test.invalid/chooser-bad");
    handler_->Clear();
    Host()->SendMouseClickEvent(At(20, 20), MBT_LEFT, false, 1);
    Host()->SendMouseClickEvent(At(20, 20), MBT_LEFT, true, 1);
    // Nothing is expected to arrive, so there is no line to wait for; the loop runs for a fixed
    // time before the record is checked.
    RunFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(HasPrefix(handler_->Calls(), "OnDateTimeChooser")) << Dump(handler_->Calls());
    EXPECT_EQ(Eval("f.value"), "");

    // A chooser open when its page goes away is closed.
    g_pages->Add("https://events.test.invalid/chooser-open",
                 {"text/html", "<title>open</title><input id=f type=month "
                               "style='position:absolute;left:0;top:0;width:200px;height:40px'>"});
    Load("https://events.test.invalid/chooser-open");
    Host()->SendMouseClickEvent(At(20, 20), MBT_LEFT, false, 1);
    Host()->SendMouseClickEvent(At(20, 20), MBT_LEFT, true, 1);
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(handler_->Calls(), "OnDateTimeChooser 4 "); }));
    // This month field has no value, so the chooser must come without a selection, unlike the ones
    // opened in the loop.
    EXPECT_FALSE(handler_->last_chooser.has_selected);
    Load("https://events.test.invalid/chooser-bad");
    EXPECT_TRUE(Has(handler_->Calls(), "OnDateTimeChooserClose")) << Dump(handler_->Calls());
}

TEST_F(HandlerBrowserTest, ContextMenusDescribeWhatIsUnderThemAndRunTheHostsCommand)
{
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
                            "<rect width='40' height='40' fill='red'/></svg>";
    g_pages->Add("https://events.test.invalid/pic.svg", {"image/svg+xml", svg});
    g_pages->Add("https://events.test.invalid/menu",
                 {"text/html", "<title>menu</title><style>*{margin:0}</style>"
                               "<img src=/pic.svg style='position:absolute;left:0;top:0'>"
                               "<a href=/next style='position:absolute;left:0;top:50px'>next</a>"
                               "<textarea id=t style='position:absolute;left:0;top:80px;width:100px;height:30px'>"
                               "hello</textarea><input id=p type=password "
                               "style='position:absolute;left:0;top:120px;width:100px;height:20px'>"
                               "<div id=own style='position:absolute;left:0;top:150px;width:100px;height:20px'>"
                               "</div><script>own.oncontextmenu = e => e.preventDefault();</script>"});
    Load("https://events.test.invalid/menu");
    // The menu can describe the picture once it has loaded, so the right click has to wait for it.
    ASSERT_TRUE(RunUntil([&] { return Eval("document.images[0].complete") == "true"; }));
    auto menu = [&](int x, int y) {
        // Record and text are cleared before the click, so just this click's menu counts. The
        // result is false when no menu comes within three seconds, which the last check of the
        // test relies on.
        handler_->last_menu_text.clear();
        handler_->Clear();
        Host()->SendMouseClickEvent(At(x, y), MBT_RIGHT, false, 1);
        Host()->SendMouseClickEvent(At(x, y), MBT_RIGHT, true, 1);
        return RunUntil([&] { return HasPrefix(handler_->Calls(), "RunContextMenu "); }, std::chrono::seconds(3));
    };
    // The host answering false cancels the menu.
    ASSERT_TRUE(menu(10, 10)) << Dump(handler_->Calls());
    // The view is three device pixels to the page's one.
    EXPECT_TRUE(Has(handler_->Calls(), "RunContextMenu media=1 x=30")) << Dump(handler_->Calls());
    // The flags add up from what lies under the pointer. Across this test's menus 1 is in each
    // sum, the picture adds 8, the link 4, an editable field 32 and selected text 16; here 1 + 8
    // gives 9. The click at 10,10 is reported as y=30.
    EXPECT_EQ(handler_->last_menu_text, "flags=9 link= source=https://events.test.invalid/pic.svg image=1 "
                                        "selection= editable=0 edit=0 source_type=1 field=0 y=30");
    EXPECT_TRUE(RunUntil([&] { return Has(handler_->Calls(), "OnContextMenuDismissed"); }));
    // Once the call returned the parameters read as detached.
    EXPECT_EQ(handler_->last_menu->GetSourceUrl(), "");
    EXPECT_EQ(handler_->last_menu->GetXCoord(), 0);

    // The host's command 0 asks for the image under the menu.
    handler_->answer = true;
    int image_asks = 0;
    // The seams are shared by the whole process, so the product's function is saved here and put
    // back after the command, and later tests find it in place.
    auto product_seam = MIVO::Pexa::HandlerSeams().get_image_for_context_node;
    MIVO::Pexa::HandlerSeams().get_image_for_context_node = [&](CefRefPtr<CefBrowser>) { ++image_asks; };
    ASSERT_TRUE(menu(10, 10));
    handler_->last_menu_callback->Continue(0, 0);
    EXPECT_TRUE(RunUntil([&] { return Has(handler_->Calls(), "OnContextMenuDismissed"); }));
    MIVO::Pexa::HandlerSeams().get_image_for_context_node = product_seam;
    EXPECT_EQ(image_asks, 1);

    ASSERT_TRUE(menu(5, 55));
    // The pointer is on the link, so the flags are 1 + 4 and the picture's fields are empty; y is
    // 55 times three, 165.
    EXPECT_EQ(handler_->last_menu_text, "flags=5 link=https://events.test.invalid/next source= image=0 selection= "
                                        "editable=0 edit=0 source_type=1 field=0 y=165");
    handler_->last_menu_callback->Cancel();
    EXPECT_TRUE(RunUntil([&] { return Has(handler_->Calls(), "OnContextMenuDismissed"); }));

    // Editing: the host's cut and paste are the page's own commands.
    ASSERT_EQ(Eval("(t.focus(), t.select(), t.selectionEnd)"), "5");
    ASSERT_TRUE(menu(50, 95));
    // The selected "hello" in the textarea gives 1 + 16 + 32, which is 49, together with its text
    // and editable=1.
    EXPECT_EQ(handler_->last_menu_text, "flags=49 link= source= image=0 selection=hello editable=1 edit=15 "
                                        "source_type=1 field=1 y=285");
    handler_->last_menu_callback->Continue(3, 0);  // cut
    EXPECT_TRUE(RunUntil([&] { return Eval("t.value") == ""; })) << Eval("t.value");
    EXPECT_TRUE(RunUntil([&] { return Has(handler_->Calls(), "OnContextMenuDismissed"); }));
    ASSERT_TRUE(menu(50, 95));
    // After the cut nothing is selected: the flags lose the 16 and become 33, and edit falls from
    // 15 to 12.
    EXPECT_EQ(handler_->last_menu_text, "flags=33 link= source= image=0 selection= editable=1 edit=12 "
                                        "source_type=1 field=1 y=285");
    handler_->last_menu_callback->Continue(2, 0);  // paste
    // The text comes back because the cut before it had put "hello" on the clipboard.
    EXPECT_TRUE(RunUntil([&] { return Eval("t.value") == "hello"; })) << Eval("t.value");
    handler_->last_menu_callback->Continue(4, 0);  // only the first answer counts
    RunFor(std::chrono::milliseconds(200));
    // The caret stands behind the five pasted letters with nothing selected, just as the paste
    // leaves it, so the late second command did nothing.
    EXPECT_EQ(Eval("t.selectionStart + ',' + t.selectionEnd"), "5,5");
    ASSERT_TRUE(menu(20, 130));
    // The password field is told apart from the textarea: field is 2 here and 1 there.
    EXPECT_NE(handler_->last_menu_text.find(" field=2 "), std::string::npos) << handler_->last_menu_text;
    handler_->last_menu_callback->Cancel();

    // A menu the page takes for itself never reaches the host.
    EXPECT_FALSE(menu(20, 160)) << Dump(handler_->Calls());
}

TEST_F(HandlerBrowserTest, CursorsFullScreenAndUnhandledKeysReachTheHost)
{
    g_pages->Add("https://events.test.invalid/state",
                 {"text/html", "<title>state</title><style>*{margin:0}</style>"
                               "<div style='position:absolute;left:0;top:0;width:100px;height:40px;cursor:pointer'>"
                               "</div><div style='position:absolute;left:0;top:50px;width:100px;height:40px;"
                               "cursor:url(/none.png) 2 2, wait'></div>"
                               "<div style='position:absolute;left:110px;top:50px;width:10px;height:40px;"
                               "cursor:url(/cursor.svg) 3 4, move'></div>"
                               "<p style='position:absolute;left:0;top:100px;font-size:30px'>words</p>"
                               "<button id=b style='position:absolute;left:0;top:150px;width:100px;height:40px'"
                               " onclick='document.documentElement.requestFullscreen()'>full</button>"
                               "<script>addEventListener('keydown', e => { if (e.keyCode == 66) "
                               "e.preventDefault(); });</script>"});
    g_pages->Add("https://events.test.invalid/cursor.svg",
                 {"image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='8'>"
                                   "<rect width='16' height='8' fill='rgb(255,0,0)'/></svg>"});
    Load("https://events.test.invalid/state");
    handler_->Clear();
    // One move at a time: the browser merges moves that come together. A
    // custom image gives its keyword; text under the pointer the I-beam.
    struct Move {
        int x, y;
        const char* cursor;
    };
    // The places are the pointer area, the area whose image does not exist and so falls back to
    // "wait", the text, a bare spot, and the area whose image loads. The last one brings pixels at
    // the image's own size, 16x8.
    const Move moves[] = {{20, 20, "OnCursorChange 2 0x0 none"},
                          {20, 70, "OnCursorChange 4 0x0 none"},
                          {10, 125, "OnCursorChange 3 0x0 none"},
                          {115, 5, "OnCursorChange 0 0x0 none"},
                          {115, 60, "OnCursorChange 45 16x8 pixels"}};
    for (const Move& m : moves) {
        // Cleared for each move, so a cursor line left from an earlier place cannot satisfy the
        // wait.
        handler_->Clear();
        Host()->SendMouseMoveEvent(At(m.x, m.y), false);
        EXPECT_TRUE(WaitFor(m.cursor)) << m.x << "," << m.y << "\n" << Dump(handler_->Calls());
    }
    // The image, red in the page's RGBA, reaches the host in BGRA.
    EXPECT_EQ(handler_->last_cursor_pixel, (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(handler_->last_cursor_hotspot, "3,4");

    // Full screen from a click, and out again through the host's handler.
    Host()->SendMouseClickEvent(At(20, 170), MBT_LEFT, false, 1);
    Host()->SendMouseClickEvent(At(20, 170), MBT_LEFT, true, 1);
    ASSERT_TRUE(WaitFor("OnFullScreenEnter")) << Dump(handler_->Calls());
    ASSERT_TRUE(handler_->last_fullscreen_exit);
    handler_->last_fullscreen_exit->ExitFullScreen();
    EXPECT_TRUE(WaitFor("OnFullScreenExit")) << Dump(handler_->Calls());

    // Keys the page left alone come back to the host; the one it took does not.
    Script("document.activeElement.blur()");
    handler_->Clear();
    // B goes first and A second, each pressed and then released. When A's release has come back,
    // the other events have had their turn, so the wait below needs to look for that last one
    // alone.
    for (int code : {66, 65}) {
        for (cef_key_event_type_t type : {KEYEVENT_RAWKEYDOWN, KEYEVENT_KEYUP}) {
            CefKeyEvent key;
            key.type = type;
            key.windows_key_code = code;
            Host()->SendKeyEvent(key);
        }
    }
    // The first number is the host's key code, 48 for B and 30 for A; the second is 0 for a press
    // and 1 for a release.
    EXPECT_TRUE(WaitFor("OnUnhandledKeyEvent 30 1")) << Dump(handler_->Calls());
    std::vector<std::string> keys;
    for (const std::string& c : handler_->Calls()) {
        if (c.rfind("OnUnhandledKeyEvent", 0) == 0) keys.push_back(c);
    }
    // B's release is not taken by the page either.
    EXPECT_EQ(keys, (std::vector<std::string>{"OnUnhandledKeyEvent 48 1", "OnUnhandledKeyEvent 30 0",
                                              "OnUnhandledKeyEvent 30 1"}));
}

// A second of a 440 Hz tone, 8 kHz mono 16-bit PCM.
std::string ToneWav()
{
    // 8000 samples of two bytes make 16000 bytes, and at 8000 samples a second they last one
    // second, the length the test below counts on when a tone plays to its end.
    const uint32_t rate = 8000, samples = 8000, bytes = samples * 2;
    std::string wav;
    // Writes the lowest byte first, as the WAV format asks: put(16, 4) writes the byte 16 and then
    // three zero bytes.
    auto put = [&](uint32_t v, int size) {
        for (int i = 0; i < size; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    wav += "RIFF";
    // The RIFF size counts everything after this field: 36 more header bytes and the samples,
    // 16036 in all.
    put(36 + bytes, 4);
    wav += "WAVEfmt ";
    // The 16 bytes of the format chunk follow: PCM, one channel, the sample rate, 16000 bytes a
    // second, two bytes for each sample frame and 16 bits a sample.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    wav += "data";
    put(bytes, 4);
    for (uint32_t i = 0; i < samples; ++i) {
        // Going through int16_t and then uint16_t keeps the bits of negative samples: -1 becomes
        // 0xFFFF and is written as two bytes of 255. The peak of 8000 stays well inside the 16-bit
        // range.
        put(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate))), 2);
    }
    return wav;
}

TEST_F(HandlerBrowserTest, AudibleMediaAndFormEditingReachTheHost)
{
    g_pages->Add("https://events.test.invalid/tone.wav", {"audio/wav", ToneWav()});
    g_pages->Add("https://events.test.invalid/media",
                 {"text/html", "<title>media</title><audio id=a src=/tone.wav loop></audio>"
                               "<audio id=once src=/tone.wav></audio>"
                               "<form id=f><input id=field style='position:absolute;left:0;top:0;width:100px;"
                               "height:40px'></form><input id=loose style='position:absolute;left:0;top:50px'>"});
    Load("https://events.test.invalid/media");
    handler_->Clear();
    // A pause before anything played is not reported.
    Script("a.dispatchEvent(new Event('pause'))");
    // The value of this expression is a promise, which String() turns into text at once. Eval
    // therefore does not wait for playback, and the host's record is what shows that it began.
    Eval("a.play().then(() => 'played')");
    ASSERT_TRUE(WaitFor("OnAudioStateChanged 1")) << Dump(handler_->Calls());
    // Audio-only media are type 1.
    EXPECT_TRUE(Has(handler_->Calls(), "OnActivityStateChanged 0 1")) << Dump(handler_->Calls());
    // The pause event sent before playback would have appeared as "1 1" by now.
    EXPECT_FALSE(Has(handler_->Calls(), "OnActivityStateChanged 1 1")) << Dump(handler_->Calls());
    Script("a.muted = true");
    ASSERT_TRUE(WaitFor("OnAudioStateChanged 0")) << Dump(handler_->Calls());
    Script("a.muted = false");
    // One "1" is in the record already, so WaitFor would return at once; the second occurrence is
    // what shows that unmuting was reported.
    ASSERT_TRUE(RunUntil([&] {
        auto calls = handler_->Calls();
        return std::count(calls.begin(), calls.end(), "OnAudioStateChanged 1") == 2;
    }));
    Script("a.pause()");
    EXPECT_TRUE(WaitFor("OnActivityStateChanged 1 1")) << Dump(handler_->Calls());
    // Counted for the same reason: muting has left one "0" behind, and the pause has to add
    // another.
    EXPECT_TRUE(RunUntil([&] {
        auto calls = handler_->Calls();
        return std::count(calls.begin(), calls.end(), "OnAudioStateChanged 0") == 2;
    }));
    // Played to its end (one second): state 2, without a pause report.
    handler_->Clear();
    Eval("once.play().then(() => 'played')");
    // This element has no loop attribute, so it stops by itself after its one second, and that end
    // is reported apart from a pause.
    ASSERT_TRUE(WaitFor("OnActivityStateChanged 2 1")) << Dump(handler_->Calls());
    EXPECT_FALSE(Has(handler_->Calls(), "OnActivityStateChanged 1 1")) << Dump(handler_->Calls());

    // Typing in a form's field starts its editing, once; its reset ends it.
    // A field outside any form is not a form's.
    handler_->Clear();
    Host()->SetFocus(true);
    // Focus is in place before the text is sent.
    auto type = [&](const std::string& id, const std::string& value) {
        ASSERT_EQ(Eval("(" + id + ".focus(), document.activeElement.id)"), id);
        Host()->ImeCommitText("x", CefRange(0, 0), 0);
        ASSERT_TRUE(RunUntil([&] { return Eval(id + ".value") == value; })) << Eval(id + ".value");
    };
    // Three entries are typed, one into the field outside the form and two into the form's own.
    // Just the first character in the form may start a report.
    type("loose", "x");
    type("field", "x");
    type("field", "xx");
    Script("f.reset()");
    ASSERT_TRUE(WaitFor("OnActivityStateChanged 1 2")) << Dump(handler_->Calls());
    std::vector<std::string> forms;
    for (const std::string& c : handler_->Calls()) {
        if (c.rfind("OnActivityStateChanged", 0) == 0) forms.push_back(c);
    }
    // The second number tells the kind, 1 for the audio above and 2 for form editing. The first is
    // the state, 0 for started and 1 for stopped, so these two lines are one editing session from
    // its start to the reset.
    EXPECT_EQ(forms, (std::vector<std::string>{"OnActivityStateChanged 0 2", "OnActivityStateChanged 1 2"}));
}

// Media the document does not hold is heard as well: a detached element
// (not while muted or silent) and a running Web Audio source. A page that
// goes away while heard is heard no more.
TEST_F(HandlerBrowserTest, MediaOutsideTheDocumentIsHeard)
{
    g_pages->Add("https://events.test.invalid/tone.wav", {"audio/wav", ToneWav()});
    g_pages->Add("https://events.test.invalid/detached",
                 {"text/html", "<title>detached</title><audio id=doc src=/tone.wav loop></audio>"
                               "<iframe id=frame srcdoc='<audio id=inner src=/tone.wav loop></audio>'></iframe>"});
    Load("https://events.test.invalid/detached");
    handler_->Clear();
    auto count = [&](const std::string& line) {
        auto calls = handler_->Calls();
        return std::count(calls.begin(), calls.end(), line);
    };
    // n is the total since the last Clear, so the waits that follow name running totals: 2 means
    // that the sound came on, or went off, for the second time.
    auto waitCount = [&](const std::string& line, long n) {
        return RunUntil([&] { return count(line) == n; });
    };
    // Played muted: its playing state is reported, it is not heard.
    Script("window.quiet = new Audio('/tone.wav'); quiet.muted = quiet.loop = true; quiet.play()");
    ASSERT_TRUE(WaitFor("OnActivityStateChanged 0 1")) << Dump(handler_->Calls());
    Script("quiet.pause()");
    ASSERT_TRUE(WaitFor("OnActivityStateChanged 1 1")) << Dump(handler_->Calls());
    EXPECT_EQ(count("OnAudioStateChanged 1"), 0) << Dump(handler_->Calls());

    Script("window.tone = new Audio('/tone.wav'); tone.loop = true; tone.play()");
    ASSERT_TRUE(WaitFor("OnAudioStateChanged 1")) << Dump(handler_->Calls());
    // A volume of 0 counts as silence just as muting does, although the element goes on playing.
    Script("tone.volume = 0");
    ASSERT_TRUE(WaitFor("OnAudioStateChanged 0")) << Dump(handler_->Calls());
    Script("tone.volume = 1");
    ASSERT_TRUE(waitCount("OnAudioStateChanged 1", 2)) << Dump(handler_->Calls());
    Script("tone.pause()");
    ASSERT_TRUE(waitCount("OnAudioStateChanged 0", 2)) << Dump(handler_->Calls());

    // Web Audio: heard while a started source runs in a running context.
    handler_->Clear();
    // The context is resumed first, because a browser may create it suspended; the oscillator is
    // started once the context runs.
    Script("window.ac = new AudioContext(); ac.resume().then(() => {"
           " window.osc = ac.createOscillator(); osc.connect(ac.destination); osc.start(); })");
    ASSERT_TRUE(WaitFor("OnAudioStateChanged 1")) << Dump(handler_->Calls());
    Script("osc.stop()");
    ASSERT_TRUE(WaitFor("OnAudioStateChanged 0")) << Dump(handler_->Calls());
    // An oscillator that was stopped cannot be started again, so the next step needs a new one.
    Script("window.osc = ac.createOscillator(); osc.connect(ac.destination); osc.start()");
    ASSERT_TRUE(waitCount("OnAudioStateChanged 1", 2)) << Dump(handler_->Calls());
    // The source is still started here. Suspending the context it runs in has to end the sound as
    // well.
    Script("ac.suspend()");
    ASSERT_TRUE(waitCount("OnAudioStateChanged 0", 2)) << Dump(handler_->Calls());
    // The page never sees the reports' binding.
    EXPECT_EQ(Eval("Object.getOwnPropertyNames(window).filter(k => k.startsWith('__km')).length"), "0");

    // A frame that falls silent leaves the page heard while another plays.
    handler_->Clear();
    Script("frame.contentWindow.inner.play()");
    ASSERT_TRUE(WaitFor("OnAudioStateChanged 1")) << Dump(handler_->Calls());
    Script("doc.play()");
    // Waits until the document's own tone has really moved on before the frame is paused.
    // Otherwise there could be a moment with nothing playing, and a report of silence would be
    // right.
    ASSERT_TRUE(RunUntil([&] { return Eval("doc.paused") == "false" && Eval("doc.currentTime > 0") == "true"; }));
    Script("frame.contentWindow.inner.pause()");
    ASSERT_TRUE(RunUntil([&] { return Eval("frame.contentWindow.inner.paused") == "true"; }));
    // Time for a wrong report of silence to arrive before the count is checked.
    RunFor(std::chrono::milliseconds(300));
    EXPECT_EQ(count("OnAudioStateChanged 0"), 0) << Dump(handler_->Calls());

    // Leaving a page whose document plays ends its sound for the host.
    Load("https://events.test.invalid/detached?next");
    EXPECT_TRUE(WaitFor("OnAudioStateChanged 0")) << Dump(handler_->Calls());
}

}  // namespace

namespace {

// A self-signed certificate for 127.0.0.1, and one for 127.0.0.1 signed by
// a CA made with it (ca.pem), which nothing trusts.
const char kSelfSigned[] = "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 "
                           "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1";
// Makes a CA, then a leaf request, and signs the leaf with the CA. The address goes in through
// leaf.ext, since browsers match a server against subjectAltName; without it the name would be
// wrong too, and the unknown issuer would not be the only error.
const char kIssuedByAnUntrustedCa[] =
    "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Test Issuer' "
    "-addext basicConstraints=critical,CA:TRUE && "
    "openssl req -newkey rsa:2048 -nodes -keyout key.pem -out leaf.csr -subj /CN=127.0.0.1 && "
    "printf 'subjectAltName=IP:127.0.0.1\\n' > leaf.ext && "
    "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile leaf.ext -out cert.pem";

// "openssl s_server" serving dir over TLS on a loopback port with the
// cert.pem and key.pem that make (a shell command run in dir) writes there.
// By default a self-signed certificate for 127.0.0.1, so its issuer is unknown.
class TlsServer {
public:
    // chain: a file of dir the server sends after its certificate.
    explicit TlsServer(const std::string& dir, const std::string& make = kSelfSigned, const std::string& chain = "")
    {
        // When the certificate cannot be made, the constructor stops here with listening_ false,
        // which the tests assert on. pid_ is still -1, so the destructor has nothing to end.
        if (std::system(("cd '" + dir + "' && { " + make + "; } >/dev/null 2>&1").c_str()) != 0) return;
        int fd = web_view_test::ListenOnLoopback(&port_);
        if (fd < 0) return;
        close(fd);  // the port is free again for the server
        std::string accept = "127.0.0.1:" + std::to_string(port_);
        std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
        std::vector<std::string> args = {"/usr/bin/openssl", "s_server", "-quiet", "-accept", accept, "-cert", cert,
                                         "-key", key, "-WWW"};
        if (!chain.empty()) {
            args.push_back("-cert_chain");
            args.push_back(dir + "/" + chain);
        }
        std::vector<char*> argv;
        // argv borrows the text of the strings in args, so args must be complete before this loop.
        // Growing the vector afterwards could move the strings and leave the pointers behind.
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());  // -WWW serves the working directory
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Listening once a connection is taken.
        for (int i = 0; i < 100 && pid_ > 0 && !listening_; ++i) {
            int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port_);
            listening_ = connect(c, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
            close(c);
            if (!listening_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~TlsServer()
    {
        // Without this check a server that never started would reach kill with pid_ at -1, which
        // means every process the caller may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Waits for the process to end, which also clears its entry from the process table, so no
        // server outlives the test.
        waitpid(pid_, nullptr, 0);
    }
    bool listening() const { return listening_; }
    std::string Url(const std::string& file) const { return "https://127.0.0.1:" + std::to_string(port_) + "/" + file; }

private:
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    bool listening_ = false;
};

// Keeps each certificate error's result for the test to answer, or refuses
// at once when refuse is set.
class CertificateAnsweringHandler : public RecordingHandler {
public:
    // Returning true keeps the load waiting on the stored result; false lets it fail. The line is
    // recorded in both cases, so a test can see that a refusing handler was asked.
    bool OnSslError(std::shared_ptr<MIVO::Pexa::PexaSslErrorResult> result, int32_t error) override
    {
        Record("OnSslError " + std::to_string(error));
        if (refuse) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = result;
        return true;
    }
    // Moving the pointer out leaves pending_ null, so each result is handed out once and a call
    // without a new error gives null.
    std::shared_ptr<MIVO::Pexa::PexaSslErrorResult> TakePending()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(pending_);
    }
    std::atomic<bool> refuse{false};

private:
    std::mutex mutex_;
    std::shared_ptr<MIVO::Pexa::PexaSslErrorResult> pending_;
};

}  // namespace

TEST_F(HandlerBrowserTest, TheHostDecidesOnACertificateError)
{
    ASSERT_TRUE(TrustsAuthority());  // before this browser's first handshake
    std::string dir = web_view_test::Root() + "/tls";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/page.html") << "<title>behind tls</title>";
    TlsServer server(dir);
    ASSERT_TRUE(server.listening());
    auto handler = std::make_shared<CertificateAnsweringHandler>();
    // This replaces the fixture's handler, so handler_ hears nothing more. The Load and WaitFor
    // helpers watch handler_, and the test therefore uses pexa_->Load and its own calls() instead.
    pexa_->SetPexaHandler(handler);
    const std::string url = server.Url("page.html");
    auto calls = [&] { return handler->Calls(); };

    // Held until the host answers; proceeding (from a host thread) loads the page.
    ASSERT_EQ(pexa_->Load(url), 0);
    // Kind 3 is the unknown issuer. Where the host refuses it, the load fails with -202, CEF's
    // code for an invalid certificate authority.
    ASSERT_TRUE(RunUntil([&] { return Has(calls(), "OnSslError 3"); })) << Dump(calls());
    RunFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(HasPrefix(calls(), "OnPageLoadError")) << Dump(calls());
    EXPECT_FALSE(HasPrefix(calls(), "OnPageLoadEnd 200 " + url)) << Dump(calls());

    // Another page of the browser loading the same server while this one
    // goes on past the error is asked for itself, and its refusal holds.
    std::shared_ptr<PexaImpl> other;
    CreateView(other);
    ASSERT_TRUE(other);
    auto refusing = std::make_shared<CertificateAnsweringHandler>();
    refusing->refuse = true;
    other->SetPexaHandler(refusing);
    auto other_calls = [&] { return refusing->Calls(); };
    ASSERT_TRUE(RunUntil([&] { return BrowserOf(other) != nullptr; }));
    // The join makes sure that the first page has its answer before the second view starts to load
    // the same server.
    std::thread([&] { handler->TakePending()->Continue(); }).join();
    // url is a prefix of this address, so the check below that nothing beginning with
    // "OnPageLoadEnd 200 " + url was recorded covers this load too.
    ASSERT_EQ(other->Load(url + "?other"), 0);
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(calls(), "OnPageLoadEnd 200 " + url); })) << Dump(calls());
    EXPECT_EQ(Eval("document.title"), "behind tls");
    EXPECT_FALSE(HasPrefix(calls(), "OnPageLoadError")) << Dump(calls());
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(other_calls(), "OnPageLoadError -202 "); })) << Dump(other_calls());
    EXPECT_TRUE(Has(other_calls(), "OnSslError 3")) << Dump(other_calls());
    EXPECT_FALSE(HasPrefix(other_calls(), "OnPageLoadEnd 200 " + url)) << Dump(other_calls());
    // Once the first page shows it, the server is still refused to the other.
    refusing->Clear();
    ASSERT_EQ(other->Load(url + "?after"), 0);
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(other_calls(), "OnPageLoadError -202 "); })) << Dump(other_calls());
    EXPECT_TRUE(Has(other_calls(), "OnSslError 3")) << Dump(other_calls());
    EXPECT_FALSE(HasPrefix(other_calls(), "OnPageLoadEnd 200 " + url)) << Dump(other_calls());
    other->OnDestroy();
    other.reset();

    // A script of another page from that server is refused without asking:
    // only the main frame's own load is the host's to decide.
    handler->Clear();
    std::ofstream(dir + "/script.js") << "document.title = 'loaded';";
    g_pages->Add("https://events.test.invalid/uses-tls",
                 {"text/html", "<script src='" + server.Url("script.js") +
                                   "' onerror=\"document.title = 'refused'\"></script>"});
    ASSERT_EQ(pexa_->Load("https://events.test.invalid/uses-tls"), 0);
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(calls(), "OnPageLoadEnd 200 https://events.test.invalid/uses-tls"); }))
        << Dump(calls());
    // The page starts without a title, so any title means the script has been settled: "loaded" if
    // it ran, "refused" if its onerror fired.
    ASSERT_TRUE(RunUntil([&] { return Eval("document.title") != ""; }));
    EXPECT_EQ(Eval("document.title"), "refused");
    EXPECT_FALSE(HasPrefix(calls(), "OnSslError")) << Dump(calls());

    // The pass was for that load only: the next one is asked again, and a
    // cancel fails it.
    handler->Clear();
    ASSERT_EQ(pexa_->Load(url + "?again"), 0);
    ASSERT_TRUE(RunUntil([&] { return Has(calls(), "OnSslError 3"); })) << Dump(calls());
    // TakePending has already handed out the first load's result, so this one belongs to the new
    // question.
    handler->TakePending()->Cancel();
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(calls(), "OnPageLoadError -202 "); })) << Dump(calls());
    EXPECT_FALSE(HasPrefix(calls(), "OnPageLoadEnd 200 " + url + "?again")) << Dump(calls());

    // A host that does not take the error: the load fails at once.
    handler->Clear();
    handler->refuse = true;
    ASSERT_EQ(pexa_->Load(url + "?refused"), 0);
    ASSERT_TRUE(RunUntil([&] { return HasPrefix(calls(), "OnPageLoadError -202 "); })) << Dump(calls());
    std::vector<std::string> seen = calls();
    // One failed load must give one error report, so the lines are counted rather than merely
    // looked for.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const std::string& c) { return c.rfind("OnPageLoadError", 0) == 0; }),
              1)
        << Dump(seen);
    EXPECT_TRUE(Has(seen, "OnSslError 3")) << Dump(seen);
}

namespace {

// A PEM certificate file's DER bytes.
std::string DerOf(const std::string& pem)
{
    // Writes the converted certificate next to the PEM file and reads it back in binary mode, so
    // no byte is altered. A failed conversion gives an empty string, which the test below rules
    // out for the site's certificate.
    std::string der = pem + ".der";
    if (std::system(("openssl x509 -in '" + pem + "' -outform DER -out '" + der + "'").c_str()) != 0) return "";
    std::ifstream in(der, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(HandlerBrowserTest, TheVisiblePageGivesItsSecurityLevelAndCertificateChain)
{
    ASSERT_TRUE(TrustsAuthority());  // before this browser's first handshake
    auto handler = std::make_shared<CertificateAnsweringHandler>();
    pexa_->SetPexaHandler(handler);
    auto calls = [&] { return handler->Calls(); };
    // certificate_error must match the server: with false the question stays unanswered and the
    // load never ends, and with true the helper waits for a question that has to come.
    auto load = [&](const std::string& url, bool certificate_error) {
        handler->Clear();
        ASSERT_EQ(pexa_->Load(url), 0);
        if (certificate_error) {
            ASSERT_TRUE(RunUntil([&] { return Has(calls(), "OnSslError 3"); })) << Dump(calls());
            handler->TakePending()->Continue();
        }
        ASSERT_TRUE(RunUntil([&] { return HasPrefix(calls(), "OnPageLoadEnd 200 " + url); })) << Dump(calls());
    };
    // before is what the caller's vector already holds, so the same helper can check that
    // certificates are added behind existing entries. The call is expected to return true exactly
    // when the vector ends up non-empty.
    auto chain = [&](bool single, std::vector<std::string> before = {}) {
        std::vector<std::string> out = std::move(before);
        bool ok = pexa_->GetCertChainDerData(out, single);
        EXPECT_EQ(ok, !out.empty());
        return out;
    };

    // Pages that came over no TLS connection: none (a response the engine
    // made itself) and a warning (plain HTTP off this machine).
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory("http", "plain.test.invalid", g_pages));
    g_pages->Add("http://plain.test.invalid/page", {"text/html", "<title>plain</title>"});
    g_pages->Add("https://events.test.invalid/made", {"text/html", "<title>made</title>"});
    struct Plain {
        const char* url;
        int level;
    };
    // The expected levels are 0 for the answer made inside the engine and 6 for plain HTTP.
    // Neither page has a certificate, so the chain stays empty and the call reports false.
    for (const Plain& p : {Plain{"https://events.test.invalid/made", 0}, Plain{"http://plain.test.invalid/page", 6}}) {
        load(p.url, false);
        EXPECT_EQ(pexa_->GetSecurityLevel(), p.level) << p.url;
        EXPECT_TRUE(chain(false).empty()) << p.url;
    }

    // Past a certificate error: dangerous, with the server's chain, the
    // site's certificate first.
    struct Server {
        const char* name;
        bool with_issuer;
    };
    for (const Server& s : {Server{"self-signed", false}, Server{"issued", true}}) {
        std::string dir = web_view_test::Root() + "/tls-" + s.name;
        // The directory is emptied first, so the certificate compared below is the one made for
        // this server and not one left from an earlier run.
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::ofstream(dir + "/page.html") << "<title>behind tls</title>";
        TlsServer server(dir, s.with_issuer ? kIssuedByAnUntrustedCa : kSelfSigned, s.with_issuer ? "ca.pem" : "");
        ASSERT_TRUE(server.listening()) << s.name;
        // The expected chain begins with the site's certificate: one entry for the self-signed
        // server, and two, with ca.pem second, for the issued one.
        std::vector<std::string> expected = {DerOf(dir + "/cert.pem")};
        if (s.with_issuer) expected.push_back(DerOf(dir + "/ca.pem"));
        ASSERT_FALSE(expected[0].empty());
        load(server.Url("page.html"), true);
        EXPECT_EQ(pexa_->GetSecurityLevel(), 5) << s.name;
        std::vector<std::string> got = chain(false);
        ASSERT_EQ(got.size(), expected.size()) << s.name;
        EXPECT_TRUE(got == expected) << s.name;
        // One certificate only: the site's, after what the caller held.
        got = chain(true, {"held"});
        // Two entries for both servers: the caller's own stays first, and just the site's
        // certificate is added, even where the full chain holds the issuer as well.
        ASSERT_EQ(got.size(), 2u) << s.name;
        EXPECT_EQ(got[0], "held");
        EXPECT_TRUE(got[1] == expected[0]) << s.name;
    }
    // A page over no connection again has none to show.
    load("https://events.test.invalid/made", false);
    EXPECT_EQ(pexa_->GetSecurityLevel(), 0);
    EXPECT_TRUE(chain(false).empty());
}

// With the issuer trusted, a leaf for another name and an expired leaf each
// reach the host as their own kind; the host proceeds or cancels as above.
TEST_F(HandlerBrowserTest, TrustedLeavesForAnotherNameOrPastTheirDatesReachTheHost)
{
    // With the issuer trusted, an unknown-issuer error drops out, and what remains is the one
    // thing wrong with each leaf.
    ASSERT_TRUE(TrustsAuthority());
    const TestAuthority& authority = Authority();
    const std::string dir = authority.dir();
    auto handler = std::make_shared<CertificateAnsweringHandler>();
    pexa_->SetPexaHandler(handler);
    auto calls = [&] { return handler->Calls(); };

    struct Case {
        const char* name;
        std::string san;
        std::string validity;
        int kind;
        int error;
    };
    // Each leaf is wrong in one way alone: the first is within its dates but names another host,
    // the second names the right address but ran out in January 2020. The host sees kinds 1 and 2,
    // and a cancel turns them into -200 and -201, CEF's codes for a wrong name and a wrong date.
    const Case cases[] = {
        {"other-name", "DNS:other.test.invalid", "-days 2", 1, -200},
        {"expired", "IP:127.0.0.1", "-startdate 20200101000000Z -enddate 20200102000000Z", 2, -201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string served = dir + "/" + c.name;
        ASSERT_EQ(std::system(("mkdir -p '" + served + "'").c_str()), 0);
        // s_server -WWW takes a query as part of the file name: a second file.
        std::ofstream(served + "/page.html") << "<title>" << c.name << "</title>";
        std::ofstream(served + "/proceed.html") << "<title>" << c.name << "</title>";
        // The leaf's command runs in this case's own directory, so its key.pem and cert.pem do not
        // overwrite those of the other case or the authority's files one level up.
        TlsServer server(served, authority.Leaf(c.san, c.validity));
        ASSERT_TRUE(server.listening());
        const std::string url = server.Url("page.html");
        const std::string asked = "OnSslError " + std::to_string(c.kind);
        // The space at the end makes the match cover the whole code and not just the start of a
        // longer number.
        const std::string failed = "OnPageLoadError " + std::to_string(c.error) + " ";

        // Cancelled: the load fails with the handshake's own error.
        handler->Clear();
        ASSERT_EQ(pexa_->Load(url), 0);
        ASSERT_TRUE(RunUntil([&] { return HasPrefix(calls(), "OnSslError"); })) << Dump(calls());
        EXPECT_TRUE(Has(calls(), asked)) << Dump(calls());
        auto pending = handler->TakePending();
        ASSERT_TRUE(pending);
        pending->Cancel();
        ASSERT_TRUE(RunUntil([&] { return HasPrefix(calls(), failed); })) << Dump(calls());
        EXPECT_FALSE(HasPrefix(calls(), "OnPageLoadEnd 200 " + url)) << Dump(calls());

        // Proceeded, from a host thread: the page loads.
        handler->Clear();
        const std::string proceed = server.Url("proceed.html");
        ASSERT_EQ(pexa_->Load(proceed), 0);
        // The record was cleared after the cancelled load; its line would otherwise satisfy this
        // wait before the new question had come.
        ASSERT_TRUE(RunUntil([&] { return Has(calls(), asked); })) << Dump(calls());
        pending = handler->TakePending();
        // The second load brings a result of its own. Proceeding was not possible with the
        // cancelled one, so a null here would mean that the host had not been asked again.
        ASSERT_TRUE(pending);
        std::thread([&] { pending->Continue(); }).join();
        ASSERT_TRUE(RunUntil([&] { return HasPrefix(calls(), "OnPageLoadEnd 200 " + proceed); }))
            << Dump(calls());
        EXPECT_EQ(Eval("document.title"), c.name);
        EXPECT_FALSE(HasPrefix(calls(), "OnPageLoadError")) << Dump(calls());
    }
}
