// Cookies across the hand-over to the real browser: a cookie set before
// start-up is seen by the page, a cookie the page's response sets comes back
// from GetCookie, a flush and the shutdown write the browser's jar back to
// "Cookies"; an incognito view's data reaches no file while the browser runs.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/path_service.h"
#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "pexa_cookie_manager.h"
#include "pexa_web_storage.h"
#include "pexa_delegate.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "port/base/base_paths_mivo.h"
#include "src/kit_context.h"
#include "vulog/testing/log_capture.h"
#include "support/loopback_listener.h"
#include "support/recording_handler.h"
#include "support/run_loop.h"
#include "support/test_pages.h"
#include "support/test_root.h"

namespace {

using engine_kit_test::TestPageFactory;
using MIVO::Pexa::PexaImpl;

using web_view_test::RunUntil;

// Evaluates code in the page and gives the answer as text, as String() turns numbers, null and
// undefined into strings, for example "undefined" for a variable not set yet. Code with a comma
// operator must bring its own parentheses, or String() would take the part before the comma as its
// argument. Failures come back as marked text, so a comparison in a test fails with a readable
// message.
std::string Evaluate(const std::shared_ptr<PexaImpl>& pexa, const std::string& code)
{
    auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa->GetDelegate());
    CefRefPtr<CefBrowserHostBase> host = delegate ? delegate->GetHostBase() : nullptr;
    if (!host) return "(no host)";
    std::string result;
    bool done = false;
    host->EvaluateScript("String(" + code + ")", [&](CefRefPtr<CefValue> value, const std::string& exception) {
        result = value && value->GetType() == VTYPE_STRING ? value->GetString().ToString() : "(exception) " + exception;
        done = true;
    });
    // The answer arrives through a callback, so the loop has to run until done is set; result is
    // filled in before that.
    RunUntil([&] { return done; });
    return result;
}

// name -> encrypted value of each row of a "Cookies" file whose plain value
// column is empty.
std::map<std::string, std::string> SealedRows(const std::string& path)
{
    // Stays empty when the file can't be opened or the query can't be prepared, so a caller sees
    // "no such row" in those cases too.
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    // Opened read-only, so a missing file is an error and is not created by the check. SQLite can
    // hand out a handle even when opening fails, which is why that path closes it as well.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, encrypted_value FROM cookies WHERE value=''", -1, &s, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            const char* blob = static_cast<const char*>(sqlite3_column_blob(s, 1));
            // The length comes from SQLite and not from a terminator, since encrypted bytes may
            // contain zeros. An empty blob is returned as a null pointer, hence the fallback.
            rows[name ? name : ""] = std::string(blob ? blob : "", sqlite3_column_bytes(s, 1));
        }
    }
    // The statement goes before the connection, because sqlite3_close refuses while a statement is
    // open. Finalizing the null left by a failed prepare does nothing.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// "path: marker" for each file under the directories holding one of the
// markers, as bytes or as UTF-16 (the browser keeps some strings so).
std::vector<std::string> FilesHolding(const std::vector<std::string>& dirs, const std::vector<std::string>& markers)
{
    // nftw takes a plain function pointer without a user argument, so its lambda can't capture;
    // this static pointer leads it to the list of the current call.
    static std::vector<std::string>* files;
    std::vector<std::string> found_files;
    files = &found_files;
    for (const std::string& dir : dirs) {
        // Collects the names first and reads the files afterwards. FTW_PHYS keeps the walk from
        // following symbolic links, and 16 limits the directories held open at once.
        nftw(
            dir.c_str(),
            [](const char* path, const struct stat* st, int type, struct FTW*) {
                // Takes regular files alone: FTW_F also covers sockets and pipes, and reading a
                // pipe could block the test.
                if (type == FTW_F && S_ISREG(st->st_mode)) files->push_back(path);
                return 0;
            },
            16, FTW_PHYS);
    }
    std::vector<std::string> hits;
    for (const std::string& path : found_files) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string& m : markers) {
            std::string wide;
            // Puts a zero byte after each character, which is little-endian UTF-16 for the ASCII
            // markers used here: "ab" becomes a, 0, b, 0.
            for (char ch : m) wide += std::string{ch, '\0'};
            if (bytes.find(m) != std::string::npos || bytes.find(wide) != std::string::npos) {
                hits.push_back(path + ": " + m);
            }
        }
    }
    return hits;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::ostringstream out;
    for (const std::string& l : lines) out << l << "\n";
    return out.str();
}

// Keeps the value itself, so a wait on done ends with a successful flush and not with an answer of
// false.
struct Flushed : public MIVO::Pexa::PexaValueCallback<bool> {
    void OnReceiveValue(bool value) override { done = value; }
    std::atomic<bool> done{false};
};

// Answers GET paths from a table over loopback, counting the requests.
class LoopbackServer {
public:
    LoopbackServer()
    {
        fd_ = web_view_test::ListenOnLoopback(&port_, 8);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    uint16_t port() const { return port_; }
    // Page and extra header change under one lock, so Serve never sees one without the other. An
    // empty set_cookie or header leaves that line out of the response.
    void Add(const std::string& path, const std::string& set_cookie, const std::string& body,
             const std::string& header = "")
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pages_[path] = {set_cookie, body};
        headers_[path] = header;
    }
    // A path not served yet gives 0. Requests answered with 404 are not counted.
    int served(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return served_[path];
    }

private:
    void Serve()
    {
        for (;;) {
            // Close-on-exec keeps the connection out of any process started meanwhile, which could
            // otherwise hold it open after the close below.
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            std::string request = web_view_test::ReadRequestHead(c);
            // Takes the text between the first two spaces. In "GET /frame HTTP/1.1" start is 4 and
            // the next space is at 10, which gives the six characters "/frame".
            size_t start = request.find(' ') + 1;
            std::string path = request.substr(start, request.find(' ', start) - start);
            std::string out = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            {
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = pages_.find(path);
                if (it != pages_.end()) {
                    // Counted before the response is sent, so a test that sees the number rise
                    // can't assume the browser has handled the cookie yet.
                    ++served_[path];
                    out = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
                    if (!it->second.first.empty()) out += "Set-Cookie: " + it->second.first + "\r\n";
                    if (!headers_[path].empty()) out += headers_[path] + "\r\n";
                    out += "Content-Length: " + std::to_string(it->second.second.size()) +
                           "\r\nConnection: close\r\n\r\n" + it->second.second;
                }
            }
            // Without MSG_NOSIGNAL a browser that has dropped the connection would end the whole
            // test process with SIGPIPE.
            send(c, out.data(), out.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    int fd_ = -1;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::map<std::string, std::pair<std::string, std::string>> pages_;  // path -> Set-Cookie, body
    std::map<std::string, std::string> headers_;                         // path -> one more header line
    std::map<std::string, int> served_;
    std::thread thread_;
};

// Unlike Flushed, it accepts either value: the wait is for the answer, whatever it says.
struct Answered : public MIVO::Pexa::PexaValueCallback<bool> {
    void OnReceiveValue(bool) override { called = true; }
    std::atomic<bool> called{false};
};

// Holds one GetOrigins request and its answer. The asking code sets asked, so a polling loop
// doesn't send the same object twice; done is set after the list has been stored.
struct Origins : public MIVO::Pexa::PexaValueCallback<std::vector<MIVO::Pexa::PexaWebStorageOrigin>> {
    void OnReceiveValue(std::vector<MIVO::Pexa::PexaWebStorageOrigin> value) override
    {
        origins = value;
        done = true;
    }
    std::vector<MIVO::Pexa::PexaWebStorageOrigin> origins;
    bool asked = false;
    bool done = false;
};

// A single sequence on one engine, from the time before start-up to the time after shutdown. The
// steps share one normal jar, and later ones count on cookies and storage left by earlier ones, so
// they can't be reordered freely.
TEST(CookieBrowserTest, CookiesCrossTheHandOverBothWays)
{
    MIVO::testing::LogCapture log;
    std::string cache = web_view_test::Root() + "/browser_cookie_cache";
    mkdir(cache.c_str(), 0700);
    // Set ahead of the first cookie call and the engine start; the checks on the "Cookies" file
    // below look in this directory.
    base::PathService::Override(base::DIR_CACHE_MIVO, base::FilePath(cache));
    // The engine's other directory (its visited-URL list among others), scanned below.
    std::string local = web_view_test::Root() + "/browser_local_data";
    mkdir(local.c_str(), 0700);
    base::PathService::Override(base::DIR_LOCAL_DATA_MIVO, base::FilePath(local));
    MIVO::Pexa::PexaCookieManager* cookies = GetCookieManager();
    // No browser runs yet, so this cookie can reach the page only through the hand-over at
    // start-up. Max-Age makes it a persistent cookie; without it, it would be a session cookie.
    ASSERT_EQ(cookies->SetCookie("https://page.test.invalid/", "early=1; Max-Age=600", false), 0);

    InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    CefRefPtr<TestPageFactory> pages = new TestPageFactory();
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "page.test.invalid", pages));
    engine_kit_test::TestPage page{"text/html", "<title>jar</title>"};
    // HttpOnly makes the two views of the jar differ: GetCookie must show this cookie and
    // document.cookie must not.
    page.set_cookie = "served=2; HttpOnly; Max-Age=600; Path=/";
    pages->Add("https://page.test.invalid/jar", page);

    // Static, so the address placed in info stays valid for both views created from it.
    static char surface[1];
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 320;
    info.height = 240;
    info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
    info.init_args.is_enhance_surface = true;
    info.enhance_surface_info = surface;
    std::shared_ptr<PexaImpl> pexa;
    CreatePexa(info, pexa);
    ASSERT_TRUE(pexa);
    int32_t loaded = pexa->Load("https://page.test.invalid/jar");
    // Prints the captured log before the assertion below ends the test, so the reason for a failed
    // load is visible.
    if (loaded != 0) {
        for (const auto& l : log.Take()) {
            if (l.level >= 4) std::cerr << l.tag << " " << l.message << "\n";
        }
    }
    ASSERT_EQ(loaded, 0);
    // Progress alone could belong to an earlier document; the title ties it to the page served
    // here.
    ASSERT_TRUE(RunUntil([&] { return pexa->PageLoadProgress() == 100 && pexa->Title() == "jar"; }));

    std::string seen;
    // Asks again until the cookie shows up, and keeps the last text for the failure message.
    ASSERT_TRUE(RunUntil([&] {
        seen = Evaluate(pexa, "document.cookie");
        return seen.find("early=1") != std::string::npos;
    })) << seen;
    EXPECT_EQ(seen.find("served="), std::string::npos) << "HttpOnly stays out of document.cookie";

    bool valid = false;
    std::string line = cookies->GetCookie("https://page.test.invalid/jar", valid, false);
    EXPECT_TRUE(valid);
    EXPECT_NE(line.find("served=2"), std::string::npos) << line;
    EXPECT_NE(line.find("early=1"), std::string::npos) << line;

    // A flush writes the browser's jar back: "Cookies" stays the store of record.
    auto flushed = std::make_shared<Flushed>();
    cookies->Store(flushed);
    ASSERT_TRUE(RunUntil([&] { return flushed->done.load(); }));
    // SealedRows lists only rows whose plain column is empty, so this also shows that the value
    // was not written there in plain form.
    EXPECT_EQ(SealedRows(cache + "/Cookies").count("served"), 1u);

    // Web storage of the same page: listed with the browser's usage and
    // quota; deleting the origin removes IndexedDB and keeps localStorage.
    std::shared_ptr<MIVO::Pexa::PexaPreferenceDelegate> preference = pexa->GetPreference();
    ASSERT_TRUE(preference);
    preference->PutJavaScriptEnabled(true);
    ASSERT_EQ(Evaluate(pexa, "(localStorage.setItem('k', 'v'), localStorage.getItem('k'))"), "v");
    // IndexedDB works asynchronously, so the script returns at once and reports through
    // window.stored. That is set when the transaction completes, after the data is in, and the
    // database is closed first so that an open connection can't hold up the deletion below.
    Evaluate(pexa, "(() => { const q = indexedDB.open('db', 1);"
                   " q.onupgradeneeded = () => q.result.createObjectStore('s');"
                   " q.onsuccess = () => { const t = q.result.transaction('s', 'readwrite');"
                   " t.objectStore('s').put('x'.repeat(4096), 1);"
                   " t.oncomplete = () => { q.result.close(); window.stored = 'yes'; }; }; return 1; })()");
    ASSERT_TRUE(RunUntil([&] { return Evaluate(pexa, "window.stored") == "yes"; }));
    MIVO::Pexa::PexaWebStorage* storage = GetWebStorage();
    auto listed = std::make_shared<Origins>();
    std::vector<MIVO::Pexa::PexaWebStorageOrigin> origins;
    // Asks repeatedly, since the usage may still be 0 in an early answer. One pass sends the
    // request, a later pass finds done set and looks for usage above 0; if there is none, a fresh
    // object replaces the old one and the next request goes out in the same pass.
    ASSERT_TRUE(RunUntil([&] {
        if (listed->done) {
            origins = listed->origins;
            for (const auto& o : origins) {
                if (o.origin.find("page.test.invalid") != std::string::npos && o.usage > 0) return true;
            }
            listed = std::make_shared<Origins>();
        }
        if (!listed->asked) {
            listed->asked = true;
            storage->GetOrigins(listed);
        }
        return false;
    })) << origins.size();
    for (const auto& o : origins) EXPECT_GT(o.quota, 0) << o.origin;
    EXPECT_EQ(storage->DeleteOrigin("https://page.test.invalid"), 0);
    // databases() gives a promise, so one script stores the count in window.dbs and a second one
    // reads it. A value that isn't there yet or is out of date only costs another round.
    ASSERT_TRUE(RunUntil([&] {
        Evaluate(pexa, "(indexedDB.databases().then(d => { window.dbs = d.length; }), 1)");
        return Evaluate(pexa, "window.dbs") == "0";
    }));
    EXPECT_EQ(Evaluate(pexa, "localStorage.getItem('k')"), "v");

    // A third-party frame's cookie lands while third-party cookies are
    // allowed, and not once they are refused: a loopback page on "localhost"
    // framing one of "127.0.0.1", another site, which sets a cookie.
    LoopbackServer server;
    std::string frame_url = "http://127.0.0.1:" + std::to_string(server.port()) + "/frame";
    std::string embed_url = "http://localhost:" + std::to_string(server.port()) + "/embed";
    server.Add("/embed", "", "<iframe src='" + frame_url + "'></iframe>");
    // SameSite=None is what lets a cookie be used in a frame of another site, and browsers accept
    // it only together with Secure. Without the pair the cookie would be refused whatever the
    // setting says.
    server.Add("/frame", "tp=1; SameSite=None; Secure; Path=/; Max-Age=600", "<title>frame</title>");
    // The same with both pages served by a scheme handler: the kit hands
    // the browser their responses, so the refusal is the kit's.
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "frame.other.invalid", pages));
    engine_kit_test::TestPage served_embed{"text/html", "<iframe src='https://frame.other.invalid/f'></iframe>"};
    served_embed.set_cookie = "fp=1; Path=/embed; Max-Age=600";  // first party: kept either way
    pages->Add("https://page.test.invalid/embed", served_embed);
    engine_kit_test::TestPage served_frame{"text/html", "<title>served frame</title>"};
    served_frame.set_cookie = "sp=1; SameSite=None; Secure; Path=/; Max-Age=600";
    pages->Add("https://frame.other.invalid/f", served_frame);
    // Counts the requests the handler has seen for the frame; each comparison adds 1 or 0.
    auto served_frames = [&] {
        int n = 0;
        for (const auto& r : pages->seen()) n += r.url == "https://frame.other.invalid/f";
        return n;
    };
    // Runs through both settings and both ways of serving the pages. In all four rows the frame's
    // cookie lands exactly when third-party cookies are allowed.
    struct ThirdPartyCase {
        bool allowed;
        bool served;
        bool lands;
    } third_party_cases[] = {{true, false, true}, {false, false, false}, {true, true, true}, {false, true, false}};
    for (const ThirdPartyCase& c : third_party_cases) {
        cookies->PutAcceptThirdPartyCookieEnabled(c.allowed);
        EXPECT_EQ(cookies->IsThirdPartyCookieAllowed(), c.allowed);
        // Empties the jar first, or a cookie from an allowed round could still be found in a
        // refused one.
        auto cleared = std::make_shared<Answered>();
        cookies->DeleteCookieEntirely(cleared, false);
        ASSERT_TRUE(RunUntil([&] { return cleared->called.load(); }));
        if (c.served) {
            // The count is taken before the load, so the wait ends on a new request for the frame
            // and not on one from an earlier round.
            int frames = served_frames();
            ASSERT_EQ(pexa->Load("https://page.test.invalid/embed"), 0);
            ASSERT_TRUE(RunUntil([&] { return served_frames() > frames; }));
        } else {
            int frames = server.served("/frame");
            ASSERT_EQ(pexa->Load(embed_url), 0);
            ASSERT_TRUE(RunUntil([&] { return server.served("/frame") > frames; }));
        }
        // The request is seen before the browser has dealt with the cookie, and a refused cookie
        // gives no event to wait for, so a fixed pause has to do.
        web_view_test::RunFor(std::chrono::milliseconds(300));
        // Asked with https because the cookie is Secure, even where the frame came over http. The
        // port can be left out, since cookies don't depend on it.
        line = cookies->GetCookie(c.served ? "https://frame.other.invalid/" : "https://127.0.0.1/", valid, false);
        EXPECT_EQ(line.find(c.served ? "sp=1" : "tp=1") != std::string::npos, c.lands)
            << "allowed=" << c.allowed << " served=" << c.served << ": " << line;
        // The embedding page's own cookie must be there under both settings, which shows that the
        // refusal is limited to the frame's.
        if (c.served) {
            line = cookies->GetCookie("https://page.test.invalid/embed", valid, false);
            EXPECT_NE(line.find("fp=1"), std::string::npos) << "allowed=" << c.allowed << ": " << line;
        }
    }
    cookies->PutAcceptThirdPartyCookieEnabled(true);
    // The cookies the later steps look for, back in the jar.
    ASSERT_EQ(cookies->SetCookie("https://page.test.invalid/", "early=1; Max-Age=600", false), 0);
    ASSERT_EQ(pexa->Load("https://page.test.invalid/jar"), 0);
    ASSERT_TRUE(RunUntil([&] {
        return cookies->GetCookie("https://page.test.invalid/jar", valid, false).find("served=2") != std::string::npos;
    }));

    // An incognito view has its own jar: the incognito manager's cookies go
    // there when the view makes the context, its page's cookies stay there.
    ASSERT_EQ(cookies->SetCookie("https://page.test.invalid/", "secret=5; Max-Age=600", true), 0);
    info.incognito_mode = true;
    std::shared_ptr<PexaImpl> otr;
    CreatePexa(info, otr);
    ASSERT_TRUE(otr);
    // Loads the same address as the normal view, so any mixing of the two jars or storages would
    // show up under the same names.
    ASSERT_EQ(otr->Load("https://page.test.invalid/jar"), 0);
    ASSERT_TRUE(RunUntil([&] { return otr->PageLoadProgress() == 100 && otr->Title() == "jar"; }));
    // Writes and reads in one evaluation; the parentheses make it a single argument for String().
    std::string otr_seen = Evaluate(otr, "(document.cookie = 'otr=4; Max-Age=600; Path=/', document.cookie)");
    EXPECT_NE(otr_seen.find("secret=5"), std::string::npos) << otr_seen;
    EXPECT_NE(otr_seen.find("otr=4"), std::string::npos) << otr_seen;
    EXPECT_EQ(otr_seen.find("early=1"), std::string::npos) << otr_seen;
    line = cookies->GetCookie("https://page.test.invalid/jar", valid, true);
    EXPECT_TRUE(valid);
    EXPECT_NE(line.find("otr=4"), std::string::npos) << line;
    EXPECT_NE(line.find("served=2"), std::string::npos) << "the incognito response's own Set-Cookie: " << line;
    EXPECT_EQ(line.find("early=1"), std::string::npos) << line;
    line = cookies->GetCookie("https://page.test.invalid/jar", valid, false);
    EXPECT_EQ(line.find("otr="), std::string::npos) << line;
    EXPECT_EQ(line.find("secret="), std::string::npos) << line;
    // Its web storage is its own too, both ways, for the same origin.
    EXPECT_EQ(Evaluate(otr, "(localStorage.setItem('otr', '1'), localStorage.getItem('k'))"), "null");
    EXPECT_EQ(Evaluate(pexa, "localStorage.getItem('otr')"), "null");
    EXPECT_EQ(Evaluate(pexa, "localStorage.getItem('k')"), "v");
    EXPECT_EQ(Evaluate(otr, "localStorage.getItem('otr')"), "1");
    std::string normal_seen = Evaluate(pexa, "document.cookie");
    EXPECT_EQ(normal_seen.find("otr="), std::string::npos) << normal_seen;
    EXPECT_NE(normal_seen.find("early=1"), std::string::npos) << normal_seen;

    // Nothing the incognito view keeps reaches disk while the browser runs:
    // neither the browser's profile nor the engine's directories hold its
    // cookie, localStorage, IndexedDB, cached responses or visited URL. The
    // persistent page's IndexedDB marker shows the scan finds what does.
    std::string mark = "otrmark" + std::to_string(getpid()) + "z" + std::to_string(time(nullptr));
    std::string kept = "keptmark" + std::to_string(getpid()) + "z" + std::to_string(time(nullptr));
    // Cache-Control allows both responses to be cached, so the scan would find them if the
    // incognito cache were written to disk.
    server.Add("/" + mark, "", "<title>" + mark + "</title>", "Cache-Control: max-age=600");
    server.Add("/" + mark + "res", "", mark + "body", "Cache-Control: max-age=600");
    std::string otr_url = "http://localhost:" + std::to_string(server.port()) + "/" + mark;
    otr->GetPreference()->PutJavaScriptEnabled(true);
    // A host's handler: its navigations are the ones the visited-URL list records.
    otr->SetPexaHandler(std::make_shared<web_view_test::RecordingHandler>());
    ASSERT_EQ(otr->Load(otr_url), 0);
    ASSERT_TRUE(RunUntil([&] { return otr->PageLoadProgress() == 100 && otr->Title() == mark; }));
    // The persistent page's cookie is left out: the last step counts its cookies.
    auto store_all = [&](const std::shared_ptr<PexaImpl>& view, const std::string& m, bool cookie) {
        std::string set_cookie = cookie ? "document.cookie = '" + m + "c=" + m + "v; Max-Age=600; Path=/';" : "";
        return Evaluate(view, "(() => { " + set_cookie +
                              " localStorage.setItem('" + m + "k', '" + m + "ls');"
                              " const q = indexedDB.open('" + m + "db', 1);"
                              " q.onupgradeneeded = () => q.result.createObjectStore('s');"
                              " q.onsuccess = () => { const t = q.result.transaction('s', 'readwrite');"
                              " t.objectStore('s').put('" + m + "idb', 1);"
                              " t.oncomplete = () => { q.result.close(); window.stored = 'yes'; }; };"
                              " return 1; })()");
    };
    ASSERT_EQ(store_all(otr, mark, true), "1");
    ASSERT_TRUE(RunUntil([&] { return Evaluate(otr, "window.stored") == "yes"; }));
    EXPECT_NE(Evaluate(otr, "document.cookie").find(mark + "c=" + mark + "v"), std::string::npos);
    // Fetches a second response from the page's own origin, so that a subresource passes through
    // the cache as well as the page.
    Evaluate(otr, "(fetch('/" + mark + "res').then(r => r.text()).then(t => { window.fetched = t; }), 1)");
    ASSERT_TRUE(RunUntil([&] { return Evaluate(otr, "window.fetched") == mark + "body"; }));
    EXPECT_NE(cookies->GetCookie(otr_url, valid, true).find(mark + "c="), std::string::npos) << "in the incognito jar";
    ASSERT_EQ(store_all(pexa, kept, false), "1");
    // The reload of /jar after the third-party rounds began a new document, so this "yes" can't be
    // the one from the first IndexedDB step.
    ASSERT_TRUE(RunUntil([&] { return Evaluate(pexa, "window.stored") == "yes"; }));
    auto flushed_again = std::make_shared<Flushed>();
    // Flushes before the scan, so that an incognito cookie wrongly written back with the normal
    // jar would be on disk to be found.
    cookies->Store(flushed_again);
    ASSERT_TRUE(RunUntil([&] { return flushed_again->done.load(); }));
    // The connection is not kept: it must end with the engine, not with this test.
    std::string profile = cef_kit::Context::Get()->SharedConnection()->profile_dir();
    ASSERT_FALSE(profile.empty());
    std::vector<std::string> dirs = {profile, web_view_test::Root()};
    // The persistent marker has to be found first; otherwise an empty result for the incognito
    // marker would prove nothing.
    EXPECT_TRUE(RunUntil([&] { return !FilesHolding(dirs, {kept + "idb"}).empty(); }))
        << "the scan sees the persistent context's IndexedDB in " << dirs[0];
    // Gives delayed writes time to reach the disk before their absence is checked.
    web_view_test::RunFor(std::chrono::seconds(2));
    // The bare marker is enough, as the cookie, storage entries, addresses and response bodies of
    // the incognito view all contain it.
    std::vector<std::string> leaked = FilesHolding(dirs, {mark});
    EXPECT_TRUE(leaked.empty()) << Joined(leaked);
    // The persistent page's navigations still enter the visited-URL list.
    pexa->SetPexaHandler(std::make_shared<web_view_test::RecordingHandler>());
    // The marker travels in the query, so it becomes part of the visited address that is looked
    // for in the engine's local directory.
    ASSERT_EQ(pexa->Load("https://page.test.invalid/jar?" + kept), 0);
    EXPECT_TRUE(RunUntil([&] { return !FilesHolding({local}, {kept}).empty(); }));
    // Waits until the new document is in place, because the cookie script below must not run in a
    // page about to be replaced.
    ASSERT_TRUE(RunUntil([&] { return Evaluate(pexa, "location.search") == "?" + kept; }));
    otr->OnDestroy();
    otr.reset();

    // Changes after the last flush reach "Cookies" at shutdown: a cookie the
    // page adds, and one it removes.
    ASSERT_EQ(Evaluate(pexa, "(document.cookie = 'late=3; Max-Age=600; Path=/',"
                             " document.cookie = 'early=; Max-Age=0; Path=/', document.cookie)"),
              "late=3");
    // Both views have to be gone before CefShutdown, as CEF requires its browsers to be closed by
    // then.
    pexa->OnDestroy();
    pexa.reset();
    CefShutdown();
    std::map<std::string, std::string> rows = SealedRows(cache + "/Cookies");
    ASSERT_EQ(rows.count("late"), 1u);
    // The plain value is one byte long, so anything longer in the encrypted column can't be the
    // bare value.
    EXPECT_GT(rows["late"].size(), std::string("3").size()) << "the value is sealed";
    EXPECT_EQ(rows.count("early"), 0u);
    EXPECT_EQ(rows.count("served"), 1u);
    EXPECT_EQ(rows.count("otr"), 0u);
    EXPECT_EQ(rows.count("secret"), 0u);
    // With the browser gone the local store answers again, with the jar's state.
    line = cookies->GetCookie("https://page.test.invalid/", valid, false);
    EXPECT_TRUE(valid);
    // Read without a browser, so "late" and the missing "early" show that the page's last changes
    // were written back. The HttpOnly "served" is still returned here.
    EXPECT_NE(line.find("late=3"), std::string::npos) << line;
    EXPECT_NE(line.find("served=2"), std::string::npos) << line;
    EXPECT_EQ(line.find("early="), std::string::npos) << line;
}

}  // namespace
