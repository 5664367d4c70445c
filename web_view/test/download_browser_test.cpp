// Downloads over the real headless browser: a loopback server sends a file
// with Content-Disposition (or drops the connection half-way); the host's
// callbacks decide where it goes and see its progress and end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "include/cef_app.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "pexa_delegate.h"
#include "pexa_download.h"
#include "pexa_download_item.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "port/cef/libcef/browser/download_manager_delegate.h"
#include "support/kit_log.h"
#include "support/loopback_listener.h"
#include "support/recording_handler.h"
#include "support/test_root.h"

namespace {

// 20 MiB, or 20971520 bytes. "/slow" sends it as 320 pieces of 64 KiB with 4 ms after each, so a
// whole slow transfer takes at least 1.28 seconds and the pause tests have time to stop it
// half-way.
constexpr size_t kFileBytes = 20u << 20;

std::string Body()
{
    std::string body(kFileBytes, '\0');
    // The shifted term adds one for each 8 KiB block, so neighbouring blocks differ: byte 0 is 0,
    // byte 1 is 31, and byte 8192 is 1, because 8192 * 31 is a multiple of 256. The pattern
    // repeats only after 2 MiB, so a resumed part joined a few bytes off changes the digest.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 31 + (i >> 13)) & 255);
    return body;
}

// Tests compare digests instead of bodies, so a mismatch prints two lines of 64 hex digits and not
// 40 MiB of binary.
std::string Sha256(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
    std::ostringstream out;
    // Writing each half byte by itself keeps leading zeros without a fill setting: 0x0a comes out
    // as "0a".
    for (unsigned int i = 0; i < n; ++i) out << std::hex << (digest[i] >> 4) << (digest[i] & 15);
    return out.str();
}

// The quotes belong to the value. The same text goes out in the ETag header and is compared,
// quotes included, with the If-Range that comes back.
constexpr const char* kEtag = "\"big-v1\"";

// "/file" whole, "/slow" in 64 KiB pieces a few milliseconds apart, "/drop"
// a quarter then closed; a Range with a matching (or no) If-Range gets 206
// from its first byte. Each connection on its own thread.
class LoopbackServer {
public:
    // One record per connection: the two request headers as received and the status the server
    // chose. Serve fills it by position, so the order of the fields matters.
    struct Served {
        std::string range, if_range;
        int status = 0;
    };

    // The thread starts in the constructor's body, when the members declared after thread_ (the
    // mutex, the lists) already exist and port_ has been filled in. Url can therefore be used as
    // soon as the object is built.
    LoopbackServer() : body_(Body())
    {
        fd_ = web_view_test::ListenOnLoopback(&port_, 8);
        thread_ = std::thread([this] { Accept(); });
    }
    // stop_ is set first so that running transfers end after their current piece. The shutdown
    // wakes the blocked accept, which then fails and ends Accept. That thread must be joined
    // before the loop over connections_, because it is the one that appends to the list.
    ~LoopbackServer()
    {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
        for (std::thread& t : connections_) t.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    const std::string& body() const { return body_; }
    // Connections the server is done with (sent all, or the peer left).
    int finished() const { return finished_.load(); }
    // Returns a copy made under the lock, so a test can go through it while connection threads
    // still add records.
    std::vector<Served> served() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return served_;
    }

private:
    void Accept()
    {
        while (!stop_) {
            // Close-on-exec keeps a program started meanwhile from inheriting the connection. An
            // inherited copy would hold it open after close(c), and the peer would not see the
            // end.
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            connections_.emplace_back([this, c] { Serve(c); });
        }
    }
    // The leading line break ties the name to the start of a line, so asking for "Range" does not
    // find "If-Range". The match is case-sensitive, and an absent header gives an empty string.
    // The 4 skipped characters are the line break before the name and the colon and space after
    // it.
    static std::string Header(const std::string& request, const std::string& name)
    {
        size_t at = request.find("\r\n" + name + ": ");
        if (at == std::string::npos) return "";
        at += name.size() + 4;
        return request.substr(at, request.find("\r\n", at) - at);
    }
    void Serve(int c)
    {
        std::string request = web_view_test::ReadRequestHead(c);
        bool drop = request.find("GET /drop") == 0;
        bool slow = request.find("GET /slow") == 0;
        bool file = request.find("GET /file") == 0 || drop || slow;
        Served served{Header(request, "Range"), Header(request, "If-Range"), file ? 200 : 404};
        size_t first = 0;
        // A Range counts only if the If-Range is absent or names the current file. With "big-v0"
        // the condition fails, so status stays 200, first stays 0 and the whole body goes out.
        if (file && served.range.rfind("bytes=", 0) == 0 && (served.if_range.empty() || served.if_range == kEtag)) {
            // Only the start of the range is read: "bytes=5242880-" gives 5242880. A start of 0,
            // or one at or past the end of the body, is answered as a plain 200 from the first
            // byte.
            first = std::strtoull(served.range.c_str() + 6, nullptr, 10);
            if (first > 0 && first < body_.size()) served.status = 206;
            else first = 0;
        }
        std::string head;
        if (!file) {
            head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            // The last position in Content-Range is inclusive, so for the 20971520 bytes it is
            // 20971519.
            head = served.status == 206 ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) +
                                              "-" + std::to_string(body_.size() - 1) + "/" +
                                              std::to_string(body_.size()) + "\r\n"
                                        : std::string("HTTP/1.1 200 OK\r\n");
            // Content-Length announces all that remains, for "/drop" too. That is how the browser
            // can tell that the 5 MiB it got there are not the whole file.
            head += "Content-Type: application/octet-stream\r\n"
                    "Content-Disposition: attachment; filename=\"big.bin\"\r\nETag: " + std::string(kEtag) +
                    "\r\nContent-Length: " + std::to_string(body_.size() - first) + "\r\nConnection: close\r\n\r\n";
        }
        {
            // The record is stored before the first byte of the answer, so a client that has seen
            // a reply is already in served(). The block releases the lock before the transfer, or
            // served() would wait until the body was sent.
            std::lock_guard<std::mutex> hold(mutex_);
            served_.push_back(served);
        }
        bool sent = WriteAll(c, head.data(), head.size());
        size_t end = drop ? body_.size() / 4 : body_.size();
        constexpr size_t kPiece = 64 << 10;
        // Begins at the range's first byte and cuts the last piece to what is left. It ends early
        // when a send fails, which is how the server notices that a paused or cancelled download
        // has dropped its connection.
        for (size_t at = first; sent && file && at < end && !stop_; at += kPiece) {
            sent = WriteAll(c, body_.data() + at, std::min(kPiece, end - at));
            if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        if (drop) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        close(c);
        // Counted after the close, so finished() == n means n connections are really closed.
        // WaitForPause relies on this order.
        ++finished_;
    }
    // send may take fewer bytes than offered, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE could kill the
    // test process.
    static bool WriteAll(int fd, const char* p, size_t n)
    {
        while (n > 0) {
            ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            p += w, n -= static_cast<size_t>(w);
        }
        return true;
    }
    // Only read once the constructor is done, so the connection threads use it without a lock.
    std::string body_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> finished_{0};
    std::thread thread_;
    std::vector<std::thread> connections_;  // touched by the accepting thread only, then joined
    mutable std::mutex mutex_;
    std::vector<Served> served_;
};

// What the callbacks below leave for the tests. Two tests reset it with Seen{0, 0, "", target},
// which fills the first four fields by position, so these must keep their order. Assigning a new
// value forgets paused_wrapper without destroying it, so reset only where no pause has been made.
struct Seen {
    int before = 0;
    int32_t before_pexa_id = 0;
    std::string suggested;
    std::string target;
    // -1 until a first update is accepted. The tests meet 0 while bytes arrive, 5 when paused, 1
    // when complete, 2 when cancelled and 3 when interrupted.
    int32_t last_state = -1;
    int32_t last_error = 0;
    int32_t last_pexa_id = 0;
    std::string last_guid;
    std::string guid;  // the download this test watches; others' late updates are dropped
    bool adopt_guid = false;  // watch the first download an update names
    int64_t last_received = 0, last_total = 0;
    int updates = 0;
    std::vector<int64_t> pause_at;   // pauses once each of these many bytes arrived
    // Runs one ahead of paused_at.size() between asking for a pause and the update that confirms
    // it. OnUpdate uses the difference to avoid asking twice.
    size_t pauses_asked = 0;
    int64_t paused_received = -1;     // received bytes of the last paused update
    std::vector<int64_t> paused_at;   // of each paused update
    bool paused_flag = false;
    DownloadItemCallbackWrapper* paused_wrapper = nullptr;  // of the last pause, kept to resume
    // Runs of the same state are stored once, so many progress updates in a row leave a single 0.
    std::vector<int32_t> states;
};
Seen g_seen;

// The callback owns both arguments and destroys them before it returns. The text getters can
// return null, which std::string must not be built from, hence the checks. The GUID is stored
// before Continue, so the updates that follow are recognised as this download's.
void OnBefore(PexaDownloadItem* item, BeforeDownloadCallbackWrapper* wrapper)
{
    ++g_seen.before;
    g_seen.before_pexa_id = WebDownloadItem_PexaId(item);
    g_seen.suggested = WebDownloadItem_SuggestedFileName(item) ? WebDownloadItem_SuggestedFileName(item) : "";
    g_seen.guid = WebDownloadItem_Guid(item) ? WebDownloadItem_Guid(item) : "";
    WebDownload_Continue(wrapper, g_seen.target.c_str());
    DestroyBeforeDownloadCallbackWrapper(wrapper);
    WebDownloadItem_Destroy(item);
}

void OnUpdate(PexaDownloadItem* item, DownloadItemCallbackWrapper* wrapper)
{
    // Needed when a resumed item carries no GUID of its own: OnBefore does not run for it, so the
    // first update that names one decides which download is watched.
    if (g_seen.adopt_guid && g_seen.guid.empty() && WebDownloadItem_Guid(item)) g_seen.guid = WebDownloadItem_Guid(item);
    // Updates of another download, or without a GUID, change nothing in g_seen. Both objects still
    // have to be destroyed on this early way out.
    if (!WebDownloadItem_Guid(item) || g_seen.guid != WebDownloadItem_Guid(item)) {
        DestroyDownloadItemCallbackWrapper(wrapper);
        WebDownloadItem_Destroy(item);
        return;
    }
    g_seen.last_state = WebDownloadItem_GetState(item);
    g_seen.last_error = WebDownloadItem_LastErrorCode(item);
    g_seen.last_pexa_id = WebDownloadItem_PexaId(item);
    g_seen.last_guid = WebDownloadItem_Guid(item) ? WebDownloadItem_Guid(item) : "";
    g_seen.last_received = WebDownloadItem_ReceivedBytes(item);
    g_seen.last_total = WebDownloadItem_TotalBytes(item);
    ++g_seen.updates;
    if (g_seen.states.empty() || g_seen.states.back() != g_seen.last_state) g_seen.states.push_back(g_seen.last_state);
    // Asks for one pause per threshold. With pause_at {2 MiB, 9 MiB}, the first update of at least
    // 2097152 bytes asks for a pause; until the paused update arrives, paused_at is one short and
    // nothing more is asked. After it, the next threshold is 9437184.
    if (g_seen.last_state == 0 && g_seen.pauses_asked < g_seen.pause_at.size() &&
        g_seen.last_received >= g_seen.pause_at[g_seen.pauses_asked] && g_seen.paused_at.size() == g_seen.pauses_asked) {
        ++g_seen.pauses_asked;
        WebDownload_Pause(wrapper);
    }
    // Takes only the first paused update after each request. Its wrapper is kept because the test
    // resumes or cancels through it later; the one from the pause before is destroyed here, and
    // the last one in TearDown.
    if (g_seen.last_state == 5 && g_seen.paused_at.size() < g_seen.pauses_asked) {
        g_seen.paused_received = g_seen.last_received;
        g_seen.paused_at.push_back(g_seen.last_received);
        g_seen.paused_flag = WebDownloadItem_IsPaused(item);
        DestroyDownloadItemCallbackWrapper(g_seen.paused_wrapper);
        g_seen.paused_wrapper = wrapper;
    } else {
        DestroyDownloadItemCallbackWrapper(wrapper);
    }
    WebDownloadItem_Destroy(item);
}

// Each pass runs one turn of the browser's message loop on this thread, so the browser moves on
// while the test waits; a plain sleep would leave it standing. The predicate is tested before the
// clock, so a condition that already holds returns true at once.
bool Spin(const std::function<bool()>& pred, std::chrono::seconds timeout = std::chrono::seconds(60))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        CefDoMessageLoopWork();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class DownloadBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, so the address given to the view stays valid for as long as the view lives.
        static char surface[1];
        MIVO::Pexa::PexaCreateInfo info;
        info.width = 360;
        info.height = 640;
        info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
        info.init_args.is_enhance_surface = true;
        info.enhance_surface_info = surface;
        CreatePexa(info, pexa_);
        ASSERT_TRUE(pexa_);
        pexa_->SetPexaHandler(std::make_shared<web_view_test::RecordingHandler>());
        pexa_->GetPreference()->PutJavaScriptEnabled(true);
        // The browser is not there as soon as CreatePexa returns. The loop has to run until the
        // delegate has one, and only then do the tests load anything.
        ASSERT_TRUE(Spin([&] {
            auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa_->GetDelegate());
            return delegate && delegate->GetHandlerDelegate()->GetBrowser();
        }));
        // Reset after the loop has run, so that updates of an earlier test's download delivered
        // during that wait do not stay in the record.
        g_seen = Seen();
        g_seen.target = web_view_test::Root() + "/saved.bin";
        // Several tests take the absence of this file as proof that nothing was delivered, so a
        // leftover must go first.
        std::remove(g_seen.target.c_str());
    }
    void TearDown() override
    {
        pexa_->OnDestroy();
        pexa_.reset();
        Spin([] { return false; }, std::chrono::seconds(0));
        DestroyDownloadItemCallbackWrapper(g_seen.paused_wrapper);
        std::remove(g_seen.target.c_str());
    }
    // Paused (5) is not an end. A test that waits for Ended must resume or cancel a paused
    // download first, or Spin runs into its timeout.
    static bool Ended() { return g_seen.last_state == 1 || g_seen.last_state == 2 || g_seen.last_state == 3; }
    // A missing file reads as an empty string, so its digest simply fails to match.
    static std::string Saved()
    {
        std::ifstream in(g_seen.target, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Both functions are set before the callback object is handed to the manager. SetUp does not
    // call this, because some tests register their listeners another way or do without.
    static void PutCallbacks()
    {
        WebDownloadDelegateCallback* callback = nullptr;
        WebDownloader_CreateDownloadDelegateCallback(&callback);
        WebDownloader_SetDownloadBeforeStart(callback, OnBefore);
        WebDownloader_SetDownloadDidUpdate(callback, OnUpdate);
        WebDownloadManager_PutDownloadCallback(callback);
    }
    std::shared_ptr<MIVO::Pexa::PexaImpl> pexa_;
};

// The plain case: one "before" call that names the view, the file name taken from
// Content-Disposition, and 20 MiB on disk that match the server's body.
TEST_F(DownloadBrowserTest, ContinuedDownloadReachesTheHostPathWhole)
{
    LoopbackServer server;
    PutCallbacks();
    pexa_->Load(server.Url("/file"));
    ASSERT_TRUE(Spin([] { return g_seen.last_state == 1 || g_seen.last_state == 2 || g_seen.last_state == 3; }));
    EXPECT_EQ(g_seen.before, 1);
    EXPECT_EQ(g_seen.before_pexa_id, static_cast<int32_t>(pexa_->GetPexaId()));
    EXPECT_EQ(g_seen.suggested, "big.bin");
    ASSERT_EQ(g_seen.last_state, 1);
    std::ifstream in(g_seen.target, std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved.size(), kFileBytes);
    EXPECT_EQ(Sha256(saved), Sha256(server.body()));
}

TEST_F(DownloadBrowserTest, DroppedConnectionIsInterruptedWithNetworkFailed)
{
    LoopbackServer server;
    PutCallbacks();
    // The server announces 20971520 bytes, sends 5242880 and closes, so the download must end as
    // interrupted and not as complete.
    pexa_->Load(server.Url("/drop"));
    ASSERT_TRUE(Spin([] { return g_seen.last_state == 1 || g_seen.last_state == 2 || g_seen.last_state == 3; }));
    EXPECT_EQ(g_seen.last_state, 3);
    EXPECT_EQ(g_seen.last_error, 20);
    EXPECT_EQ(g_seen.last_pexa_id, static_cast<int32_t>(pexa_->GetPexaId()));
    std::ifstream in(g_seen.target);
    EXPECT_FALSE(in.good());  // the host's path gets only a finished file
}

class DownloadBrowserPauseTest : public DownloadBrowserTest {
protected:
    // Starts the slow download and waits for the pause at pause_at.size().
    bool WaitForPause(const LoopbackServer& server)
    {
        // The number of the pause waited for, counting from 1: with one pause already recorded it
        // is 2. Call this before the next pause can be recorded, that is, before the loop runs
        // again after a resume.
        size_t pauses = g_seen.paused_at.size() + 1;
        // A download that ends instead of pausing also stops the wait. The state check below then
        // returns false at once, not after the 60 second timeout.
        if (!Spin([&] { return g_seen.paused_at.size() == pauses || Ended(); })) return false;
        if (g_seen.last_state != 5 || !g_seen.paused_flag) return false;
        // Nothing more arrives while paused: the browser's transfer is over
        // (its connection gone before the whole body was sent).
        int updates = g_seen.updates;
        // Each pause costs one connection, so after the second pause exactly two must be finished.
        if (!Spin([&] { return server.finished() == static_cast<int>(pauses); })) return false;
        Spin([] { return false; }, std::chrono::seconds(0));
        return g_seen.updates == updates && g_seen.last_state == 5;
    }
};

TEST_F(DownloadBrowserPauseTest, PauseKeepsItsBytesAndResumeAsksOnlyForTheRest)
{
    LoopbackServer server;
    PutCallbacks();
    g_seen.pause_at = {2 << 20, 9 << 20};  // the second pause is of a resumed transfer
    pexa_->Load(server.Url("/slow"));
    for (size_t i = 0; i < g_seen.pause_at.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(WaitForPause(server));
        EXPECT_GE(g_seen.paused_received, g_seen.pause_at[i]);
        EXPECT_LT(g_seen.paused_received, static_cast<int64_t>(kFileBytes));
        EXPECT_FALSE(std::ifstream(g_seen.target).good());  // the host's path gets only the whole file
        // Resumes through the wrapper of the latest pause. The next turn of the loop then waits
        // for one pause more than has been recorded so far.
        WebDownload_Resume(g_seen.paused_wrapper);
    }
    ASSERT_TRUE(Spin(Ended));
    ASSERT_EQ(g_seen.last_state, 1);
    // In progress, first pause, in progress, second pause, in progress, complete. A resume that
    // skipped a state or reported an interruption in between would show up here.
    EXPECT_EQ(g_seen.states, (std::vector<int32_t>{0, 5, 0, 5, 0, 1}));
    EXPECT_EQ(g_seen.last_pexa_id, static_cast<int32_t>(pexa_->GetPexaId()));
    EXPECT_EQ(g_seen.last_received, static_cast<int64_t>(kFileBytes));
    EXPECT_EQ(Sha256(Saved()), Sha256(server.body()));
    // Each resume asked for exactly the bytes not kept, if the file is the same.
    std::vector<LoopbackServer::Served> served = server.served();
    // One connection for the start and one for each of the two resumes.
    ASSERT_EQ(served.size(), 3u);
    EXPECT_EQ(served[0].range, "");
    for (size_t i = 1; i < served.size(); ++i) {
        // Record i belongs to the resume after pause i - 1, so its range must begin at the byte
        // count reported by that paused update. It is open-ended: everything from there on.
        EXPECT_EQ(served[i].range, "bytes=" + std::to_string(g_seen.paused_at[i - 1]) + "-");
        EXPECT_EQ(served[i].if_range, kEtag);
        EXPECT_EQ(served[i].status, 206);
    }
}

TEST_F(DownloadBrowserPauseTest, CancelWhilePausedEndsItWithoutTheBrowser)
{
    LoopbackServer server;
    PutCallbacks();
    g_seen.pause_at = {1 << 20};
    pexa_->Load(server.Url("/slow"));
    ASSERT_TRUE(WaitForPause(server));
    // The paused download has no connection left, so the cancelled state has to come without
    // another request. The single record checked at the end confirms it.
    WebDownload_Cancel(g_seen.paused_wrapper);
    ASSERT_TRUE(Spin(Ended));
    EXPECT_EQ(g_seen.last_state, 2);
    EXPECT_FALSE(std::ifstream(g_seen.target).good());
    WebDownload_Resume(g_seen.paused_wrapper);  // too late: nothing starts
    Spin([] { return false; }, std::chrono::seconds(0));
    EXPECT_EQ(server.served().size(), 1u);
}

// After a restart the host gives the stored fields; the kept bytes are its
// file's first received bytes.
TEST_F(DownloadBrowserTest, StoredDownloadResumesWithoutWebView)
{
    struct Case {
        const char* name;
        const char* etag;
        bool kept_bytes_right;  // the file holds the body's first bytes, not others
        int status;             // what the server must have answered
    } cases[] = {
        {"same file: the rest only", kEtag, true, 206},
        {"changed file: everything again", "\"big-v0\"", false, 200},
    };
    LoopbackServer server;
    PutCallbacks();
    // 5242880 + 123 = 5243003 bytes, a count that falls on no 64 KiB boundary.
    const size_t kept = kFileBytes / 4 + 123;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also puts last_state back to -1. Otherwise Ended() would still be true from the case
        // before and the wait below would return at once.
        g_seen = Seen{0, 0, "", g_seen.target};
        // OnBefore does not run for a stored download, so the GUID has to be set here or OnUpdate
        // would drop its updates.
        g_seen.guid = "5e1f0c2a-stored-guid";
        size_t requests = server.served().size();
        {
            // The block closes the file, and so flushes it, before the resume reads it.
            std::ofstream out(g_seen.target, std::ios::binary | std::ios::trunc);
            // The wrong file is 4096 bytes longer than the kept count claims. After the 200
            // answer, any 'x' left in place would change the digest.
            std::string bytes = c.kept_bytes_right ? server.body().substr(0, kept) : std::string(kept + 4096, 'x');
            out << bytes;
        }
        PexaDownloadItem* item = nullptr;
        WebDownloadItem_CreateWebDownloadItem(&item);
        WebDownloadItem_SetGuid(item, "5e1f0c2a-stored-guid");
        WebDownloadItem_SetUrl(item, server.Url("/file").c_str());
        WebDownloadItem_SetFullPath(item, g_seen.target.c_str());
        WebDownloadItem_SetReceivedBytes(item, static_cast<int64_t>(kept));
        WebDownloadItem_SetTotalBytes(item, static_cast<int64_t>(kFileBytes));
        WebDownloadItem_SetETag(item, c.etag);
        WebDownloadItem_SetMimeType(item, "application/octet-stream");
        WebDownloader_ResumeDownloadStatic(item);
        WebDownloadItem_Destroy(item);
        ASSERT_TRUE(Spin(Ended));
        ASSERT_EQ(g_seen.last_state, 1);
        EXPECT_EQ(g_seen.before, 0);  // its target was decided before
        EXPECT_EQ(g_seen.last_pexa_id, -1);
        EXPECT_EQ(g_seen.last_guid, "5e1f0c2a-stored-guid");
        EXPECT_EQ(Sha256(Saved()), Sha256(server.body()));
        std::vector<LoopbackServer::Served> served = server.served();
        ASSERT_EQ(served.size(), requests + 1);
        EXPECT_EQ(served.back().range, "bytes=" + std::to_string(kept) + "-");
        // Both cases ask for the same range. The server answers 200 to it only when an If-Range
        // naming another file came along, so this also shows that the stored ETag was sent.
        EXPECT_EQ(served.back().status, c.status);
    }
}

TEST_F(DownloadBrowserTest, WithoutAContextHandlerTheDownloadIsCancelled)
{
    web_view_test::KitLog log;
    LoopbackServer server;
    // No callbacks are put in this test, so the two log lines are the sign that the download was
    // refused.
    CefSetDownloadHandler(nullptr);
    pexa_->Load(server.Url("/file"));
    EXPECT_TRUE(Spin([&] {
        return log.Has(logging::LOGGING_ERROR, "find download_handler_per_context failed, cancel download");
    }));
    EXPECT_TRUE(Spin([&] { return log.Has(logging::LOGGING_ERROR, "download_handler_for_browser_context not set"); }));
    EXPECT_EQ(g_seen.before, 0);
}

int g_replaced_listener_calls = 0;

// Lets nothing continue: it counts the call and frees both objects, so a nonzero counter shows
// that the replaced listener was still in use.
void OnReplacedListener(PexaDownloadItem* item, BeforeDownloadCallbackWrapper* wrapper)
{
    ++g_replaced_listener_calls;
    DestroyBeforeDownloadCallbackWrapper(wrapper);
    WebDownloadItem_Destroy(item);
}

// Unlike PutCallbacks, this wraps the object in a shared_ptr, the form
// RegisterDownloadDelegateListener takes. The update function may be null, as for the replaced
// listener.
std::shared_ptr<WebDownloadDelegateCallback> Listener(OnDownloadBeforeStart before, OnDownloadDidUpdate update)
{
    WebDownloadDelegateCallback* callback = nullptr;
    WebDownloader_CreateDownloadDelegateCallback(&callback);
    WebDownloader_SetDownloadBeforeStart(callback, before);
    WebDownloader_SetDownloadDidUpdate(callback, update);
    return std::shared_ptr<WebDownloadDelegateCallback>(callback);
}

// The web view's own download operations: a second listener replaces the
// first, a started download belongs to the view, and a resume hands the
// item's fields on in their order (URL, path, received and total bytes,
// ETag: the server sees the kept count and the validator).
TEST_F(DownloadBrowserTest, TheWebViewsDownloadOperationsReachTheBrowser)
{
    web_view_test::KitLog log;
    LoopbackServer server;
    auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa_->GetDelegate());
    ASSERT_TRUE(delegate);
    g_replaced_listener_calls = 0;
    delegate->RegisterDownloadDelegateListener(Listener(OnReplacedListener, nullptr));
    delegate->RegisterDownloadDelegateListener(Listener(OnBefore, OnUpdate));
    delegate->StartDownload(server.Url("/file"));
    ASSERT_TRUE(Spin(Ended));
    EXPECT_EQ(g_replaced_listener_calls, 0);
    EXPECT_EQ(g_seen.before, 1);
    EXPECT_EQ(g_seen.before_pexa_id, static_cast<int32_t>(pexa_->GetPexaId()));
    ASSERT_EQ(g_seen.last_state, 1);
    EXPECT_EQ(Sha256(Saved()), Sha256(server.body()));
    EXPECT_FALSE(log.Has(logging::LOGGING_ERROR, "fail to start download, PEXA handler is nullptr"));

    // Clears the lines of the first download, so the two found next can only come from the null
    // resume.
    log.Clear();
    delegate->ResumeDownload(nullptr);
    EXPECT_TRUE(log.Has(logging::LOGGING_DEBUG, "PexaDelegate::ResumeDownload"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "fail to resume download, PEXA DownloadItem is nullptr"));
    Spin([] { return false; }, std::chrono::seconds(0));
    EXPECT_EQ(server.served().size(), 1u);

    // 6990506 + 7 = 6990513 bytes kept, so the request must carry "bytes=6990513-".
    const size_t kept = kFileBytes / 3 + 7;
    {
        std::ofstream out(g_seen.target, std::ios::binary | std::ios::trunc);
        out << server.body().substr(0, kept);
    }
    g_seen = Seen{0, 0, "", g_seen.target};
    // The item below gets no GUID, so the test cannot know in advance which one to watch and takes
    // the first that an update names.
    g_seen.adopt_guid = true;
    PexaDownloadItem* item = nullptr;
    WebDownloadItem_CreateWebDownloadItem(&item);
    WebDownloadItem_SetUrl(item, server.Url("/file").c_str());
    WebDownloadItem_SetFullPath(item, g_seen.target.c_str());
    WebDownloadItem_SetReceivedBytes(item, static_cast<int64_t>(kept));
    WebDownloadItem_SetTotalBytes(item, static_cast<int64_t>(kFileBytes));
    WebDownloadItem_SetETag(item, kEtag);
    WebDownloadItem_SetMimeType(item, "application/octet-stream");
    WebDownloadItem_SetReceivedSlices(item, ("(0," + std::to_string(kept) + ",0)").c_str());
    delegate->ResumeDownload(item);
    WebDownloadItem_Destroy(item);
    ASSERT_TRUE(Spin(Ended));
    ASSERT_EQ(g_seen.last_state, 1);
    EXPECT_FALSE(g_seen.last_guid.empty());
    EXPECT_EQ(Sha256(Saved()), Sha256(server.body()));
    std::vector<LoopbackServer::Served> served = server.served();
    ASSERT_EQ(served.size(), 2u);
    EXPECT_EQ(served.back().range, "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(served.back().if_range, kEtag);
    EXPECT_EQ(served.back().status, 206);
}

// A web view that never got its client object: each operation logs and
// nothing reaches the browser.
TEST_F(DownloadBrowserTest, WithoutClientObjectTheDownloadOperationsLogAndStop)
{
    web_view_test::KitLog log;
    LoopbackServer server;
    MIVO::Pexa::PexaDelegate bare(0, nullptr);
    PexaDownloadItem* item = nullptr;
    WebDownloadItem_CreateWebDownloadItem(&item);
    WebDownloadItem_SetUrl(item, server.Url("/file").c_str());
    WebDownloadItem_SetFullPath(item, g_seen.target.c_str());
    bare.RegisterDownloadDelegateListener(Listener(OnBefore, OnUpdate));
    bare.StartDownload(server.Url("/file"));
    bare.ResumeDownload(item);
    WebDownloadItem_Destroy(item);
    // Gives the browser a second of running loop, so that a request started by mistake would reach
    // the server before its records are checked.
    Spin([] { return false; }, std::chrono::seconds(1));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "fail to register download delegate listener, PEXA handler is nullptr"));
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "fail to start download, PEXA handler is nullptr"));
    EXPECT_TRUE(log.Has(logging::LOGGING_DEBUG, "PexaDelegate::ResumeDownload"));
    EXPECT_TRUE(server.served().empty());
    EXPECT_EQ(g_seen.before, 0);
}

}  // namespace
