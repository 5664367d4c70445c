// Native scheme handlers over the real headless browser: a custom scheme
// registered before start-up, served by host handlers chosen by the views'
// tags, bodies pushed from a host thread and request bodies read back.
#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "include/cef_app.h"
#include "kit/browser_host_base.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "cef_delegate/pexa_resource_handler.h"
#include "ndk/scheme_handler/lumo_web_scheme_handler.h"
#include "pexa_delegate.h"
#include "port/content/browser/webui/web_ui_url_loader_factory.h"
#include "url/scheme_url_map.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "support/kit_log.h"
#include "support/recording_handler.h"
#include "support/run_loop.h"
#include "support/test_root.h"

namespace {

using MIVO::Pexa::PexaCreateInfo;
using MIVO::Pexa::PexaImpl;
using web_view_test::RecordingHandler;

// Writes two lower-case digits per byte, high half first, so 0xAF becomes "af" and 0x05 becomes
// "05". The page's sha() formats its digest the same way, and the two strings are compared
// directly.
std::string Hex(const unsigned char* digest, size_t n)
{
    static const char* k = "0123456789abcdef";
    std::string out;
    // The comma joins both appends into one statement, so both belong to the loop body without
    // braces.
    for (size_t i = 0; i < n; ++i) out += k[digest[i] >> 4], out += k[digest[i] & 15];
    return out;
}

// postBody sends 3 MiB and returns the host's digest, a space and the page's own digest of the
// same bytes. The i >> 11 term shifts the pattern by one every 2048 bytes: byte 0 is 0, byte 2048
// is 1 and byte 65536 is 32. Neighbouring 64 KiB reads therefore differ, and swapping them would
// change the digest. The title is what the redirect check looks for.
const char kIndex[] = R"(<title>index</title><script>
async function sha(bytes) {
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(d).map(b => b.toString(16).padStart(2, '0')).join('');
}
window.postBody = async function() {
  const body = new Uint8Array(3 << 20);
  for (let i = 0; i < body.length; ++i) body[i] = (i * 7 + (i >> 11)) & 255;
  const r = await fetch('/echo', {method: 'POST', body});
  return (await r.text()) + ' ' + await sha(body);
};
</script>)";

// What one tag's handler saw.
struct Served {
    // Guards urls, which OnStart appends to while the test code reads it.
    std::mutex mutex;
    std::vector<std::string> urls;
    // Atomic, so that a test can poll it without taking the mutex while OnStop counts.
    std::atomic<int> stops{0};
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return urls.size();
    }
    // Set in MakeHandler before the handler is registered and only read afterwards, so it is used
    // without the mutex.
    std::string tag;
};

// One record for each tag. The handlers keep plain pointers to these as user data, so they are
// globals that outlive the handlers. Their counts add up over all tests, so a test compares with
// an earlier value or relies on the tests running in file order.
Served g_t1, g_t2;

// Answers with status 200 in the order head, body, end. With finish set to false the body stays
// open, and the caller has to push the rest and finish it.
void Respond(const LumoWeb_ResourceHandler* handle, const char* mime, const std::string& body, bool finish = true)
{
    LumoWeb_Response* response = nullptr;
    MV_LumoWeb_CreateResponse(&response);
    MV_LumoWebResponse_SetStatus(response, 200);
    MV_LumoWebResponse_SetStatusText(response, "OK");
    MV_LumoWebResponse_SetMimeType(response, mime);
    MV_LumoWebResourceHandler_DidReceiveResponse(handle, response);
    // The response object is created in this function and destroyed here, once the head has been
    // handed over.
    MV_LumoWeb_DestroyResponse(response);
    // An empty body makes no data call at all, which is how the stream case sends just the head.
    if (!body.empty()) {
        MV_LumoWebResourceHandler_DidReceiveData(handle, reinterpret_cast<const uint8_t*>(body.data()),
                                                 static_cast<int64_t>(body.size()));
    }
    if (finish) MV_LumoWebResourceHandler_DidFinish(handle);
}

// Reads the request body in 64 KiB reads, then answers with its digest.
struct EchoReader {
    // The digest context belongs to the reader, so deleting the reader in OnEchoRead releases
    // both.
    ~EchoReader() { EVP_MD_CTX_free(sha); }
    const LumoWeb_ResourceHandler* handle;
    EVP_MD_CTX* sha;
    // Reads complete through a callback, so the buffer has to stay valid after the call that
    // started the read returned. A local array would not.
    uint8_t buffer[64 * 1024];
    int64_t total = 0;
};

// Works as a loop through callbacks: a positive count is hashed and the next read is requested,
// which calls this function again. Zero means the end of the body and a negative value an error,
// and both answer the request and release everything. The 3 MiB body takes at least 48 full reads
// of 64 KiB.
void OnEchoRead(const LumoWeb_PostDataStream* stream, uint8_t* buffer, int bytes_read)
{
    auto* reader = static_cast<EchoReader*>(MV_LumoWebPostDataStream_GetUserData(stream));
    if (bytes_read > 0) {
        EVP_DigestUpdate(reader->sha, buffer, static_cast<size_t>(bytes_read));
        reader->total += bytes_read;
        MV_LumoWebPostDataStream_Read(stream, reader->buffer, sizeof(reader->buffer));
        return;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(reader->sha, digest, &length);
    // On an error the digest covers only part of the body, so a fixed text is sent in its place,
    // which cannot match the page's digest.
    Respond(reader->handle, "text/plain", bytes_read == 0 ? Hex(digest, length) : "read failed");
    // The reader is deleted only after its handle has been used for the answer. No new read was
    // requested on this path, so its buffer is no longer needed, and the stream can go last.
    delete reader;
    MV_LumoWebResourceRequest_DestroyPostData(const_cast<LumoWeb_PostDataStream*>(stream));
}

void OnEchoInit(const LumoWeb_PostDataStream* stream, int result)
{
    auto* reader = static_cast<EchoReader*>(MV_LumoWebPostDataStream_GetUserData(stream));
    if (result < 0) {
        // A failed start takes the same way out as a failed read, so the answer and the clean-up
        // exist once. The null buffer is fine there because it is touched only for a positive
        // count.
        OnEchoRead(stream, nullptr, result);
        return;
    }
    MV_LumoWebPostDataStream_Read(stream, reader->buffer, sizeof(reader->buffer));
}

// Picks the answer by the exact URL. The handler's user data tells which tag's record to fill, so
// this one function serves both handlers. A URL it does not know is left alone by setting
// intercept to false.
void OnStart(const LumoWeb_SchemeHandler* handler, LumoWeb_ResourceRequest* request,
             const LumoWeb_ResourceHandler* handle, bool* intercept)
{
    auto* served = static_cast<Served*>(MV_LumoWebSchemeHandler_GetUserData(handler));
    char* url = nullptr;
    MV_LumoWebResourceRequest_GetUrl(request, &url);
    // The URL is copied because the string from the kit is released on the next line.
    std::string u = url ? url : "";
    MV_LumoWeb_ReleaseString(url);
    {
        std::lock_guard<std::mutex> lock(served->mutex);
        // The URL is recorded before it is matched, so Count() includes requests that are then not
        // intercepted.
        served->urls.push_back(u);
    }
    *intercept = true;
    if (u == "mivo-test://app/index.html") {
        // The tag is put into the page as its visible text, so a test can read from the page which
        // handler served it.
        Respond(handle, "text/html", std::string(kIndex) + "<p>" + served->tag + "</p>");
    } else if (u == "mivo-test://app/echo") {
        LumoWeb_PostDataStream* stream = nullptr;
        MV_LumoWebResourceRequest_GetPostData(request, &stream);
        // A request without a body has no stream to read, so it is answered at once.
        if (!stream) {
            Respond(handle, "text/plain", "no body");
            return;
        }
        // The reader belongs to the callbacks from here on, and OnEchoRead deletes it when the
        // body ends or fails.
        auto* reader = new EchoReader{handle, EVP_MD_CTX_new(), {}, 0};
        EVP_DigestInit_ex(reader->sha, EVP_sha256(), nullptr);
        // User data and read callback are set before Init, because OnEchoInit fetches the reader
        // and starts the first read straight away.
        MV_LumoWebPostDataStream_SetUserData(stream, reader);
        MV_LumoWebPostDataStream_SetReadCallback(stream, OnEchoRead);
        MV_LumoWebPostDataStream_Init(stream, OnEchoInit);
    } else if (u == "mivo-test://app/stream") {
        // Pushed from the host's own thread, 100 chunks over about a second.
        std::thread([handle] {
            // Sends only the head, since the body is empty and finish is false. The chunks follow
            // from this thread.
            Respond(handle, "text/plain", "", false);
            for (int i = 0; i < 100; ++i) {
                // Each chunk carries its number, so a lost, doubled or reordered chunk shows up in
                // the text the page receives.
                std::string chunk = "<" + std::to_string(i) + ">";
                MV_LumoWebResourceHandler_DidReceiveData(handle, reinterpret_cast<const uint8_t*>(chunk.data()),
                                                         static_cast<int64_t>(chunk.size()));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            MV_LumoWebResourceHandler_DidFinish(handle);
        }).detach();
    } else if (u == "mivo-test://app/fail") {
        // No head was sent before this, so the page's fetch is rejected and does not get a
        // response with a broken body.
        MV_LumoWebResourceHandler_DidFailWithError(handle, -2);
    } else if (u == "mivo-test://app/moved") {
        LumoWeb_Response* response = nullptr;
        MV_LumoWeb_CreateResponse(&response);
        // A response that carries a URL acts as a redirect. It gets no status, body or finish call
        // here, and the page's fetch ends up with the text of the index page.
        MV_LumoWebResponse_SetUrl(response, "mivo-test://app/index.html");
        MV_LumoWebResourceHandler_DidReceiveResponse(handle, response);
        MV_LumoWeb_DestroyResponse(response);
    } else {
        *intercept = false;
    }
}

void OnStop(const LumoWeb_SchemeHandler* handler, const LumoWeb_ResourceRequest*)
{
    ++static_cast<Served*>(MV_LumoWebSchemeHandler_GetUserData(handler))->stops;
}

// Kept so that TearDown can destroy the handlers that SetUp made.
LumoWeb_SchemeHandler* g_h1 = nullptr;
LumoWeb_SchemeHandler* g_h2 = nullptr;

// Sets the tag, callbacks and user data before returning, so the handler is complete by the time a
// caller registers it for a scheme.
LumoWeb_SchemeHandler* MakeHandler(Served* served, const char* tag)
{
    served->tag = tag;
    LumoWeb_SchemeHandler* h = nullptr;
    MV_LumoWeb_CreateSchemeHandler(&h);
    MV_LumoWebSchemeHandler_SetOnRequestStart(h, OnStart);
    MV_LumoWebSchemeHandler_SetOnRequestStop(h, OnStop);
    MV_LumoWebSchemeHandler_SetUserData(h, served);
    return h;
}

std::string g_package;
// Exactly 100 characters: the 62 digits and letters, then the first 38 of them again. The array
// also holds a terminating zero, so the package entry is built with an explicit length of 100.
// Valid offsets are 0 to 99, and the range checks rely on that.
const char kDataBytes[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyzAB";

void WritePackage()
{
    g_package = web_view_test::Root() + "/app.hap";
    zipFile zip = zipOpen64(g_package.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& entry : std::vector<std::pair<std::string, std::string>>{
             {"resources/rawfile/index.html", "<title>package</title><p>from the package</p>"},
             {"resources/rawfile/data", std::string(kDataBytes, 100)}}) {
        zip_fileinfo info{};
        // The entries are deflated, so a byte range of one has to be taken from its unpacked
        // content and not from the package file itself.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.second.data(), static_cast<unsigned>(entry.second.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Starts one engine for all tests of the program and takes it down after the last one. The order
// in SetUp matters: package and custom scheme come before the engine starts, since the engine is
// given the package path as a switch and learns its schemes at start-up.
class SchemeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        web_view_test::Root();
        WritePackage();
        MV_LumoWeb_RegisterCustomSchemes("mivo-test", 1 | 16 | 64);
        // Made before the engine is up: registered when it initialises.
        g_h1 = MakeHandler(&g_t1, "T1");
        ASSERT_TRUE(MV_LumoWeb_SetSchemeHandler("mivo-test", "T1", g_h1));
        MIVO::Pexa::PexaInitArgs args;
        args.switches_to_add.push_back("--user-vexa-path=" + g_package);
        InitializeWebEngine(args);
        // As a host does, views come once the engine said it is up.
        for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
             std::chrono::steady_clock::now() < end;) {
            // Nothing else runs the message loop at this point, so start-up work moves on only
            // through this call. The short sleep keeps the wait from using a full core.
            CefDoMessageLoopWork();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // This handler is made and registered after start-up, so the two tags between them cover
        // registration both before and after the engine is up.
        g_h2 = MakeHandler(&g_t2, "T2");
        ASSERT_TRUE(MV_LumoWeb_SetSchemeHandler("mivo-test", "T2", g_h2));
    }
    void TearDown() override
    {
        // The browser is shut down first, so no request is left that could call a handler. The
        // handlers are then taken out of the tags and only after that destroyed.
        CefShutdown();
        MV_LumoWeb_ClearSchemeHandlers("T1");
        MV_LumoWeb_ClearSchemeHandlers("T2");
        MV_LumoWeb_DestroySchemeHandler(g_h1);
        MV_LumoWeb_DestroySchemeHandler(g_h2);
    }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new SchemeEnvironment);

using web_view_test::RunUntil;

// Puts one recorded call on each line, for the messages of failed checks.
std::string Dump(const std::vector<std::string>& calls)
{
    std::string out;
    for (const std::string& c : calls) out += c + "\n";
    return out;
}

// One web view together with the handler that records its callbacks. Create has to come first,
// since the other methods use pexa and handler without checking them, apart from Destroy, which
// accepts a view that was not created.
struct View {
    std::shared_ptr<PexaImpl> pexa;
    std::shared_ptr<RecordingHandler> handler;

    // A null tag leaves the view untagged. Returns once the browser exists, so that Load and Eval
    // can be used right away.
    void Create(const char* tag)
    {
        // Static, because the view is given its address as the surface and goes on living after
        // this method returns.
        static char surface[1];
        PexaCreateInfo info;
        info.width = 360;
        info.height = 640;
        info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
        info.init_args.is_enhance_surface = true;
        info.enhance_surface_info = surface;
        CreatePexa(info, pexa);
        ASSERT_TRUE(pexa);
        handler = std::make_shared<RecordingHandler>();
        pexa->SetPexaHandler(handler);
        pexa->GetPreference()->PutJavaScriptEnabled(true);
        // The tag is set before the first Load, because it decides which scheme handler the view's
        // requests go to.
        if (tag) SetWebTag(static_cast<int32_t>(pexa->GetPexaId()), tag);
        // The browser is not there as soon as CreatePexa returns, so the loop runs until it is.
        ASSERT_TRUE(RunUntil([&] { return Browser() != nullptr; }));
    }
    void Destroy()
    {
        if (pexa) pexa->OnDestroy();
        pexa.reset();
        // The condition is never true, so this simply runs the loop for 50 ms and gives the
        // closing view time to finish.
        RunUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    // Returns null while there is no browser yet, and also when the delegate is of another type,
    // which is what Create polls for.
    CefRefPtr<CefBrowser> Browser()
    {
        auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa->GetDelegate());
        return delegate ? delegate->GetHandlerDelegate()->GetBrowser() : nullptr;
    }
    // Compares whole lines, so the event name, status and URL all have to match exactly.
    bool Has(const std::string& line)
    {
        auto calls = handler->Calls();
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }
    // Runs the code inside an async function, so it may give a promise or a plain value. String()
    // turns the result into text: a byte length arrives as "5242880" and a boolean as "true". A
    // script error comes back as text starting with "exception ", so it fails the caller's
    // comparison with the reason visible.
    std::string Eval(const std::string& code)
    {
        std::string out;
        bool done = false;
        CefBrowserHostBase::FromHost(Browser()->GetHost())
            ->EvaluateScript("(async () => String(await " + code + "))()",
                             [&](CefRefPtr<CefValue> value, const std::string& exception) {
                                 out = value ? value->GetString().ToString() : "exception " + exception;
                                 done = true;
                             });
        // The result arrives through the callback, so the loop has to run here until it is set. If
        // nothing came within 30 seconds, the returned string is still empty.
        RunUntil([&] { return done; }, std::chrono::seconds(30));
        return out;
    }
};

TEST(SchemeHandlerBrowserTest, PagesBodiesAndStreamsOfTheTaggedHandler)
{
    View view;
    view.Create("T1");
    ASSERT_EQ(view.pexa->Load("mivo-test://app/index.html"), 0);
    ASSERT_TRUE(RunUntil([&] { return view.Has("OnPageLoadEnd 200 mivo-test://app/index.html"); }))
        << Dump(view.handler->Calls());
    // Taken as a base because the page load may have caused more than one request. Later checks
    // count from this value.
    int stops_after_page = g_t1.stops;
    EXPECT_GE(stops_after_page, 1);

    std::string posted = view.Eval("window.postBody()");
    // The page joins the two digests with a space. An answer such as "no body" or "read failed"
    // also contains one, but then splits into unequal halves, so it fails the comparison below.
    size_t space = posted.find(' ');
    ASSERT_NE(space, std::string::npos) << posted;
    EXPECT_EQ(posted.substr(0, space), posted.substr(space + 1)) << "the host read another body";

    std::string pushed;
    // Builds the expected text from "<0>" to "<99>" in order: 10 pieces of 3 characters and 90 of
    // 4, 390 in all.
    for (int i = 0; i < 100; ++i) pushed += "<" + std::to_string(i) + ">";
    // The kit hands the page the whole body once the host finished it.
    EXPECT_EQ(view.Eval("fetch('/stream').then(r => r.text())"), pushed);
    // The two additional stops belong to the echo and the stream request. They may come after the
    // page has its answer, so the count is waited for.
    EXPECT_TRUE(RunUntil([&] { return g_t1.stops == stops_after_page + 2; })) << g_t1.stops;

    // A failed body and a redirect, as the page's fetch sees them.
    EXPECT_EQ(view.Eval("fetch('/fail').then(() => 'ok', () => 'failed')"), "failed");
    EXPECT_EQ(view.Eval("fetch('/moved').then(r => r.text()).then(t => t.includes('<title>index</title>'))"), "true");
    // This holds because no earlier test loads a page in a view tagged T2. A test placed before
    // this one that does so would break it.
    EXPECT_EQ(g_t2.Count(), 0u);
    view.Destroy();
}

TEST(SchemeHandlerBrowserTest, ViewsReachTheirOwnHandlersAndUntaggedOnesNone)
{
    web_view_test::KitLog log;
    View second;
    second.Create("T2");
    ASSERT_EQ(second.pexa->Load("mivo-test://app/index.html"), 0);
    ASSERT_TRUE(RunUntil([&] { return second.Has("OnPageLoadEnd 200 mivo-test://app/index.html"); }))
        << Dump(second.handler->Calls());
    // Title and script are not rendered, so the visible text of the page is just the tag.
    EXPECT_EQ(second.Eval("document.body.innerText.trim()"), "T2");
    {
        std::lock_guard<std::mutex> lock(g_t2.mutex);
        // Expects the whole list and not just one entry, so this must stay the first use of T2's
        // handler.
        EXPECT_EQ(g_t2.urls, std::vector<std::string>({"mivo-test://app/index.html"}));
    }
    second.Destroy();

    View untagged;
    untagged.Create(nullptr);
    // The counts still include earlier tests, so the check compares with this value and not with
    // zero.
    size_t before = g_t1.Count() + g_t2.Count();
    untagged.pexa->Load("mivo-test://app/index.html");
    // No page is served, so there is no load event to wait for, and the log line marks the point
    // at which the request was turned away.
    EXPECT_TRUE(RunUntil([&] { return log.Has(logging::LOGGING_INFO, "scheme_handler web_tag is empty"); }));
    EXPECT_EQ(g_t1.Count() + g_t2.Count(), before);
    untagged.Destroy();

}

TEST(SchemeHandlerBrowserTest, ResourceUrlsReadThePackage)
{
    View view;
    view.Create(nullptr);
    // The view has no tag, which shows that package resources do not depend on a scheme handler of
    // the host.
    ASSERT_EQ(view.pexa->Load("resource://rawfile/index.html"), 0);
    ASSERT_TRUE(RunUntil([&] { return view.Has("OnPageLoadEnd 200 resource://rawfile/index.html"); }))
        << Dump(view.handler->Calls());
    EXPECT_EQ(view.Eval("document.body.innerText.trim()"), "from the package");
    // "resource" is not fetch enabled: pages read it with XMLHttpRequest.
    const std::string ranged = "(range => new Promise(done => { const x = new XMLHttpRequest();"
                               " x.open('GET', '/data'); x.setRequestHeader('Range', range);"
                               " x.onload = () => done(x.getResponseHeader('content-length') + ':' + x.responseText);"
                               " x.onerror = () => done('failed'); x.send(); }))";
    // Both ends of a range are included, so 0-0 asks for one byte. The result "1:0" is a content
    // length of 1, followed by the first character of the data, which is "0".
    EXPECT_EQ(view.Eval(ranged + "('bytes=0-0')"), "1:0");
    // The entry has 100 bytes, so a range starting at 200 lies wholly past its end, and the page
    // gets an error and not an empty body.
    EXPECT_EQ(view.Eval(ranged + "('bytes=200-300')"), "failed");
    // The same path could be read just before through XMLHttpRequest, so this failure comes from
    // fetch and not from a missing entry.
    EXPECT_EQ(view.Eval("fetch('/data').then(() => 'ok', () => 'failed')"), "failed");
    view.Destroy();
}

TEST(SchemeHandlerBrowserTest, FileUrlsFollowTheViewsFileAccess)
{
    web_view_test::KitLog log;
    std::string path = web_view_test::Root() + "/page.html";
    {
        // The temporary stream closes the file at the end of the statement, so the page is fully
        // written before the view loads it.
        std::ofstream(path) << "<title>file</title><p>on disk</p>";
    }
    std::string url = "file://" + path;
    View view;
    view.Create(nullptr);
    // Load returns 0 although access is denied, because the refusal comes later, when the file is
    // requested. It is therefore looked for in the log and in the handler's calls.
    ASSERT_EQ(view.pexa->Load(url), 0);
    EXPECT_TRUE(RunUntil([&] { return log.Has(logging::LOGGING_INFO, "File url access denied! url=" + url); }));
    EXPECT_TRUE(RunUntil([&] { return view.Has("OnResourceLoadError " + url + " -10"); })) << Dump(view.handler->Calls());

    // Changed on the live view and followed by the same URL, which shows that the setting takes
    // effect without creating a new view.
    view.pexa->GetPreference()->PutEnableFileAccess(true);
    ASSERT_EQ(view.pexa->Load(url), 0);
    EXPECT_TRUE(RunUntil([&] { return view.Has("OnPageLoadEnd 200 " + url); })) << Dump(view.handler->Calls());
    view.Destroy();
    std::remove(path.c_str());
}

// Intercepted records with a descriptor body, served under
// https://records.test.invalid/.
class RecordFactory : public CefSchemeHandlerFactory {
public:
    explicit RecordFactory(std::string path) : path_(std::move(path)) {}
    // CEF calls this on its IO thread for each request to the registered host. A URL containing
    // "/page" gets a small document, and any other gets a record whose body is read from a
    // descriptor.
    CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                         CefRefPtr<CefRequest> request) override
    {
        if (request->GetURL().ToString().find("/page") != std::string::npos) {
            return new MIVO::Pexa::PexaResourceHandler(std::make_shared<MIVO::Pexa::PexaUrlResourceResponse>(
                "text/html", "utf-8", 200, "OK", std::map<std::string, std::string>{}, "<title>records</title>"));
        }
        auto record = std::make_shared<MIVO::Pexa::PexaUrlResourceResponse>(
            "application/octet-stream", "", 200, "OK", std::map<std::string, std::string>{}, "");
        // Each request opens the file anew, so requests do not share a read position. O_CLOEXEC
        // keeps the descriptor from passing to programs the process starts.
        record->PutResponseFileHandle(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        std::lock_guard<std::mutex> lock(mutex_);
        // The record is kept so that the destructor can find its descriptor again, which means the
        // descriptors stay listed here until the factory goes away.
        records_.push_back(record);
        return new MIVO::Pexa::PexaResourceHandler(record);
    }
    ~RecordFactory() override
    {
        for (auto& r : records_) {
            // The test skips values that are not open descriptors, such as the -1 of a failed
            // open.
            if (r->GetResponseFileHandle() > 0) close(r->GetResponseFileHandle());
        }
    }

private:
    std::string path_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<MIVO::Pexa::PexaUrlResourceResponse>> records_;
    IMPLEMENT_REFCOUNTING(RecordFactory);
};

TEST(SchemeHandlerBrowserTest, DescriptorBodiesWholeAndByRange)
{
    std::string path = web_view_test::Root() + "/five.bin";
    std::string bytes(5u << 20, '\0');
    // Fills the file with lower-case letters in steps of 7, shifted by one more every 1024 bytes,
    // so that data from a wrong offset is likely to differ. At i = 1000000 the sum is 7000000 +
    // 976, which leaves 8 modulo 26, the letter i, and the next bytes are p, w and d.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7 + (i >> 10)) % 26);
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Registered before the page is loaded, since the host has no other source. The page comes
    // from the same host as /five, so its fetches are same-origin.
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "records.test.invalid", new RecordFactory(path)));
    View view;
    view.Create(nullptr);
    ASSERT_EQ(view.pexa->Load("https://records.test.invalid/page"), 0);
    ASSERT_TRUE(RunUntil([&] { return view.Has("OnPageLoadEnd 200 https://records.test.invalid/page"); }))
        << Dump(view.handler->Calls());
    EXPECT_EQ(view.Eval("fetch('/five').then(r => r.arrayBuffer()).then(b => b.byteLength)"),
              std::to_string(bytes.size()));
    // Both ends count, so the range covers 10 bytes. The record itself says 200, so the 206 status
    // and the content-range header are made while the request is served.
    EXPECT_EQ(view.Eval("fetch('/five', {headers: {Range: 'bytes=1000000-1000009'}})"
                        ".then(r => r.text().then(t => r.status + ' ' + r.headers.get('content-range') + ' ' + t))"),
              "206 bytes 1000000-1000009/" + std::to_string(bytes.size()) + " " + bytes.substr(1000000, 10));
    view.Destroy();
    // Passing null removes the factory, so later tests do not get answers for this host.
    CefRegisterSchemeHandlerFactory("https", "records.test.invalid", nullptr);
    std::remove(path.c_str());
}

// The shared resources a WebUI page may load, and a page of the internal
// scheme that tries its own, the shared, a foreign and an inline script.
void AddTestWebUISources()
{
    content::AddWebUIDataSource("chrome://resources/", [](const std::string& path, content::WebUIContent* c) {
        // Returning false says that this source has no such path.
        if (path != "/js/watch.js") return false;
        c->mime_type = "text/javascript";
        // This script is the first one in the probe page, so the listener is in place before the
        // foreign and inline scripts are blocked. Placed later, it would miss those violations.
        c->body = "window.shared = true; window.violations = [];"
                  "document.addEventListener('securitypolicyviolation',"
                  "  e => violations.push(e.effectiveDirective + ' ' + e.blockedURI));";
        return true;
    });
    content::AddWebUIDataSource("lumoweb://probe/", [](const std::string& path, content::WebUIContent* c) {
        // The page's own script sets a flag on window, as the others do, so the test can tell
        // afterwards which of them ran.
        if (path == "/own.js") {
            c->mime_type = "text/javascript";
            c->body = "window.own = true;";
            return true;
        }
        if (path != "/") return false;
        c->mime_type = "text/html";
        // Markup reaches the browser unchanged, so an absolute URL of the
        // scheme is written as the browser knows it.
        c->body = "<title>probe</title><script src=\"" + url::MapToBrowser("lumoweb://resources/js/watch.js") +
                  "\"></script>"
                  "<script src=\"https://foreign.test.invalid/x.js\"></script>"
                  "<script>window.inline = true;</script><script src=\"/own.js\"></script>"
                  "<a id=\"js\" href=\"javascript:window.jsUrl = true\">run</a>";
        return true;
    });
}

TEST(SchemeHandlerBrowserTest, InternalPagesListTheirHostsAndRunOnlyInternalScripts)
{
    // The sources have to be there before the probe page is loaded, because both the page and its
    // shared script come from them.
    AddTestWebUISources();
    View view;
    view.Create(nullptr);
    ASSERT_EQ(view.pexa->Load("lumoweb://webui-hosts"), 0);
    // The address is loaded without a path, but the event reports it with the slash the browser
    // adds.
    ASSERT_TRUE(RunUntil([&] { return view.Has("OnPageLoadEnd 200 lumoweb://webui-hosts/"); }))
        << Dump(view.handler->Calls());
    EXPECT_EQ(view.Eval("document.querySelector('h2').textContent"), "List of Chrome URLs");
    // Checks the link target and the text of each entry. The sources added above for resources and
    // probe are not expected in the list.
    EXPECT_EQ(view.Eval("[...document.querySelectorAll('ul > li')].map(li => {"
                        "  const a = li.querySelector('a'); return a.getAttribute('href') + '|' + a.textContent;"
                        "}).join(',')"),
              "lumoweb://extensions|lumoweb://extensions,lumoweb://webui-hosts|lumoweb://webui-hosts");

    ASSERT_EQ(view.pexa->Load("lumoweb://probe/"), 0);
    ASSERT_TRUE(RunUntil([&] { return view.Has("OnPageLoadEnd 200 lumoweb://probe/"); }))
        << Dump(view.handler->Calls());
    // join writes an undefined value as an empty string, so "true,true," means that the shared and
    // own scripts ran and the inline one did not.
    EXPECT_EQ(view.Eval("[window.shared, window.own, window.inline].join(',')"), "true,true,");
    std::string violations = view.Eval("violations.join(',')");
    // The page's listener stores the directive and the blocked address with a space between them.
    // For an inline script the browser reports the word "inline" in place of an address.
    EXPECT_NE(violations.find("script-src-elem https://foreign.test.invalid/x.js"), std::string::npos) << violations;
    EXPECT_NE(violations.find("script-src-elem inline"), std::string::npos) << violations;

    // A javascript: URL is refused, and refused by the policy (a violation),
    // not merely never run.
    EXPECT_EQ(view.Eval("new Promise(done => {"
                        "  const before = violations.length;"
                        "  document.getElementById('js').click();"
                        "  setTimeout(() => done(String(window.jsUrl) + ' ' + (violations.length > before)), 500);"
                        "})"),
              "undefined true");
    view.Destroy();
}

}  // namespace
