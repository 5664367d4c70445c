// Resource handler bodies streamed through the loopback body server: the
// server's own rules over raw sockets, and whole bodies in the real browser.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>

#include "include/cef_scheme.h"
#include "kit/browser_host_core.h"
#include "src/body_server.h"
#include "support/kit_test_env.h"
#include "support/test_pages.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunUntil;

// Writes lower-case digits, high half first, so 0xa5 becomes "a5". The page script below formats
// its digest the same way, so the strings can be compared directly. The bytes are unsigned, as a
// negative value would index outside the table.
std::string Hex(const unsigned char* bytes, size_t size)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

std::string Sha256(const std::string& data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return Hex(digest, sizeof(digest));
}

// The same seed gives the same bytes on each run, so a failure can be repeated. Only the low 8
// bits of each number are kept.
std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

// A temporary file holding data, open for reading; the path is unlinked.
int FileWith(const std::string& data)
{
    // A writable array, because mkstemp replaces the six X characters in place.
    char path[] = "/tmp/body_server_test_XXXXXX";
    int fd = mkstemp(path);
    // The data stays readable through the descriptor and disappears with its last close, so no
    // test has a file to tidy up.
    unlink(path);
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (written < data.size()) {
        ssize_t n = write(fd, data.data() + written, data.size() - written);
        if (n <= 0) return -1;
        written += static_cast<size_t>(n);
    }
    // Writing left the offset at the end, where the first read would report an empty file.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Asking for the descriptor's flags fails once it is closed and changes nothing while it is open.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Serves a descriptor as the host's handlers do: read on demand, the
// descriptor closed on cancel only. With answer_later, each read is
// answered from another thread. An endless body repeats the descriptor.
class DescriptorHandler : public CefResourceHandler {
public:
    // The tests fill this by position, as in {200, "", {}, false, false, true} for an endless
    // body. Reordering the members would silently change those cases, so new ones belong at the
    // end.
    struct Options {
        int status = 200;
        std::string phrase;
        std::vector<std::pair<std::string, std::string>> headers;
        bool answer_later = false;
        bool never_answer = false;  // the first read never finishes
        bool endless = false;
        int64_t length = -1;  // announced in the response head
    };
    DescriptorHandler(int fd, Options options) : fd_(fd), options_(std::move(options)) {}

    bool Open(CefRefPtr<CefRequest>, bool& now, CefRefPtr<CefCallback>) override
    {
        // now set to true together with a true result means the request is accepted at once, so
        // the callback can be ignored.
        now = true;
        return true;
    }
    void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length, CefString&) override
    {
        response->SetStatus(options_.status);
        response->SetStatusText(options_.phrase);
        response->SetMimeType("application/octet-stream");
        for (const auto& h : options_.headers) response->SetHeaderByName(h.first, h.second, true);
        length = options_.length;
    }
    // Three outcomes: true with bytes is data, true with zero bytes means the callback will answer
    // later, and false with zero bytes is the end of the body.
    bool Read(void* out, int size, int& bytes_read, CefRefPtr<CefResourceReadCallback> callback) override
    {
        bytes_read = 0;
        if (options_.never_answer) {
            // The callback is kept but never called, so only a cancel can end this request.
            held_ = callback;
            return true;
        }
        if (!options_.answer_later) return ReadNow(out, size, &bytes_read);
        // self holds a reference, so the handler outlives the detached thread even if the caller
        // lets go of it. out has to stay valid until Continue is called.
        std::thread([this, self = CefRefPtr<DescriptorHandler>(this), out, size, callback] {
            // A local count, because the bytes_read reference belongs to a call that has returned
            // by then.
            int n = 0;
            ReadNow(out, size, &n);
            callback->Continue(n);
        }).detach();
        return true;
    }
    void Cancel() override
    {
        // Only the first cancel closes the descriptor. A second close could hit an unrelated file
        // that had been given the same number. The count is atomic because the test polls it from
        // its own thread.
        if (cancels_++ == 0 && fd_ >= 1) close(fd_);
    }
    int cancels() const { return cancels_; }

private:
    bool ReadNow(void* out, int size, int* bytes_read)
    {
        ssize_t n = read(fd_, out, static_cast<size_t>(size));
        // Zero means the end of the file. An endless body rewinds and reads again, so it ends only
        // if the file is empty or a read fails.
        if (n == 0 && options_.endless) {
            lseek(fd_, 0, SEEK_SET);
            n = read(fd_, out, static_cast<size_t>(size));
        }
        *bytes_read = static_cast<int>(n);
        // A failed read stores -1 in bytes_read and also returns false.
        return n > 0;
    }

    int fd_;
    Options options_;
    std::atomic<int> cancels_{0};
    CefRefPtr<CefResourceReadCallback> held_;
    IMPLEMENT_REFCOUNTING(DescriptorHandler);
};

// Returns a connected descriptor that the caller must close, or -1.
int Connect(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string PathOf(const std::string& url) { return url.substr(url.find('/', std::strlen("http://"))); }

// Sends a GET for path and reads the whole answer (the server closes).
std::string Get(int port, const std::string& path)
{
    int fd = Connect(port);
    // An empty answer stands for a failed connection, and it matches none of the status lines the
    // tests look for.
    if (fd < 0) return "";
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Without this flag, sending to a connection the server has already closed would raise SIGPIPE
    // and end the test program.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
    close(fd);
    return answer;
}

// The body of a chunked answer; "bad" when the framing is broken or the
// last chunk is missing.
std::string Dechunk(const std::string& answer)
{
    // For a body "5\r\nhead:\r\n0\r\n\r\n", the first pass reads size 5, appends "head:" and skips
    // its line end. The second reads size 0, finds the closing line end and returns "head:".
    size_t at = answer.find("\r\n\r\n");
    if (at == std::string::npos) return "bad";
    at += 4;
    std::string body;
    for (;;) {
        size_t line_end = answer.find("\r\n", at);
        if (line_end == std::string::npos) return "bad";
        // Chunk sizes are hexadecimal. Parsing stops at the first character that is not a hex
        // digit, here the line end.
        size_t size = std::strtoul(answer.c_str() + at, nullptr, 16);
        at = line_end + 2;
        if (size == 0) return answer.compare(at, 2, "\r\n") == 0 ? body : "bad";
        // The chunk and the two characters after it must have arrived, or the answer was cut
        // short.
        if (at + size + 2 > answer.size()) return "bad";
        body.append(answer, at, size);
        at += size + 2;
    }
}

TEST(BodyServerTest, APathServesOnceThenIsRefused)
{
    cef_kit::BodyServer server;
    ASSERT_TRUE(server.ok());
    std::string data = RandomBytes(3u << 20, 1);
    int fd = FileWith(data);
    CefRefPtr<DescriptorHandler> handler = new DescriptorHandler(fd, {});
    cef_kit::StreamedBody body;
    // A status and phrase the server would hardly choose by itself, so finding them in the answer
    // shows they came from the body.
    body.status = 203;
    body.phrase = "Mine";
    // The server frames the body itself; a handler's length would lie.
    body.headers = {{"X-Kind", "streamed"}, {"Content-Length", "5"}};
    // Sent ahead of what the handler delivers, hence the 5 extra bytes expected below.
    body.first_bytes = "head:";
    body.handler = handler;
    // The body is moved into the server. The separate handler reference is what lets the test read
    // the cancel count later.
    std::string url = server.Add(std::move(body));
    // rfind with position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(url.rfind("http://127.0.0.1:" + std::to_string(server.port()) + "/", 0), 0u) << url;
    std::string path = PathOf(url);
    // One slash and 32 characters, which at 4 bits per hex digit make 128 bits.
    EXPECT_EQ(path.size(), 33u) << "an unguessable path of 128 bits";

    std::string first = Get(server.port(), path);
    EXPECT_EQ(first.rfind("HTTP/1.1 203 Mine\r\n", 0), 0u) << first.substr(0, 200);
    std::string head = first.substr(0, first.find("\r\n\r\n"));
    EXPECT_NE(head.find("\r\nX-Kind: streamed"), std::string::npos) << head;
    EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
    EXPECT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos) << head;
    std::string got = Dechunk(first);
    EXPECT_EQ(got.size(), data.size() + 5);
    EXPECT_EQ(Sha256(got), Sha256("head:" + data));
    // A body read to its end is not cancelled. As the handler closes its descriptor only on
    // cancel, the test closes it at the end.
    EXPECT_EQ(handler->cancels(), 0);
    EXPECT_TRUE(IsOpen(fd)) << "a completed descriptor stays the host's";
    EXPECT_EQ(server.pending(), 0u);

    // The guessed path has the right length and form, so its refusal shows that a path must be
    // known to the server, not merely well formed.
    struct Case {
        const char* what;
        std::string path;
    } refused[] = {{"the same path again", path}, {"a guessed path", "/0123456789abcdef0123456789abcdef"}, {"the root", "/"}};
    for (const Case& c : refused) {
        EXPECT_EQ(Get(server.port(), c.path).rfind("HTTP/1.1 404 ", 0), 0u) << c.what;
    }
    close(fd);
}

TEST(BodyServerTest, AnAnnouncedLengthFramesTheBody)
{
    std::string data = RandomBytes(2u << 20, 4);
    struct Case {
        // The file has 2097152 bytes and "head:" adds 5, so 2097157 can be sent. The last case
        // announces 2097158, one more than there is.
        const char* what;
        int64_t length;
        bool whole;  // the answer ends cleanly, with no cancel
    } cases[] = {
        {"the exact length", static_cast<int64_t>(data.size()) + 5, true},
        {"a shorter length: the rest is not sent", 1000, true},
        {"a length past the end: the body is incomplete", static_cast<int64_t>(data.size()) + 6, false},
    };
    for (const Case& c : cases) {
        cef_kit::BodyServer server;
        int fd = FileWith(data);
        CefRefPtr<DescriptorHandler> handler = new DescriptorHandler(fd, {});
        cef_kit::StreamedBody body;
        body.first_bytes = "head:";
        body.length = c.length;
        body.handler = handler;
        std::string answer = Get(server.port(), PathOf(server.Add(std::move(body))));
        size_t end = answer.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos) << c.what;
        std::string head = answer.substr(0, end);
        EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(c.length)), std::string::npos) << head;
        EXPECT_EQ(head.find("chunked"), std::string::npos) << head;
        std::string got = answer.substr(end + 4);
        // For length 1000 this is "head:" and 995 bytes of data. When the length is past the end,
        // substr stops at the last byte, so everything available is still expected.
        std::string sent = ("head:" + data).substr(0, static_cast<size_t>(c.length));
        EXPECT_EQ(Sha256(got), Sha256(sent)) << c.what;
        // Stopping early at the announced length counts as completion. Only the body that falls
        // short of its promise is cancelled.
        EXPECT_EQ(handler->cancels(), c.whole ? 0 : 1) << c.what;
        // In the incomplete case the cancel has already closed the descriptor.
        if (c.whole) close(fd);
    }
}

TEST(BodyServerTest, ADroppedConnectionCancelsTheHandler)
{
    // The endless bodies keep the server sending when the client leaves. The third case has no
    // body bytes at all, so there the loss must be noticed while a read is pending.
    struct Case {
        const char* what;
        DescriptorHandler::Options options;
    } cases[] = {
        {"reads answered at once", {200, "", {}, false, false, true}},
        {"reads answered later", {200, "", {}, true, false, true}},
        {"a read that never finishes", {200, "", {}, false, true, false}},
    };
    for (const Case& c : cases) {
        cef_kit::BodyServer server;
        int fd = FileWith(RandomBytes(1u << 20, 2));
        CefRefPtr<DescriptorHandler> handler = new DescriptorHandler(fd, c.options);
        cef_kit::StreamedBody body;
        body.handler = handler;
        std::string path = PathOf(server.Add(std::move(body)));
        int client = Connect(server.port());
        ASSERT_GE(client, 0);
        std::string request = "GET " + path + " HTTP/1.1\r\n\r\n";
        send(client, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];
        // Some of the answer has arrived, so the request is being served before the client goes.
        // With a read that never finishes, this also shows that the head is sent without waiting
        // for the body.
        ASSERT_GT(recv(client, buffer, sizeof(buffer), 0), 0) << c.what;
        close(client);
        EXPECT_TRUE(RunUntil([&] { return handler->cancels() == 1; }, std::chrono::seconds(10))) << c.what;
        EXPECT_FALSE(IsOpen(fd)) << c.what;
    }
}

TEST(BodyServerTest, ABodyNeverAskedForIsCancelled)
{
    // The argument is how long a body may wait for its request. It is short here so that the limit
    // passes within the test.
    cef_kit::BodyServer server(std::chrono::milliseconds(200));
    int fd = FileWith("unused");
    CefRefPtr<DescriptorHandler> handler = new DescriptorHandler(fd, {});
    cef_kit::StreamedBody body;
    body.handler = handler;
    std::string path = PathOf(server.Add(std::move(body)));
    EXPECT_EQ(server.pending(), 1u);
    EXPECT_TRUE(RunUntil([&] { return handler->cancels() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(server.pending(), 0u);
    // The path expires together with its body.
    EXPECT_EQ(Get(server.port(), path).rfind("HTTP/1.1 404 ", 0), 0u);
}

// Large bodies through the real browser: the page fetches them from its
// own origin and hashes what arrived.
class StreamFactory : public CefSchemeHandlerFactory {
public:
    CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                         CefRefPtr<CefRequest> request) override
    {
        std::string url = request->GetURL().ToString();
        // Page addresses contain "/index" and go to the page factory. Any other address gets the
        // handler the test has set.
        if (url.find("/index") != std::string::npos) return pages->Create(nullptr, nullptr, "https", request);
        // The test thread sets next while the browser's request handling reads it.
        std::lock_guard<std::mutex> lock(mutex);
        return next;
    }
    CefRefPtr<engine_kit_test::TestPageFactory> pages = new engine_kit_test::TestPageFactory();
    std::mutex mutex;
    // Stays set until it is replaced, so a second request would get the same, already read
    // handler. Each test therefore fetches once per handler.
    CefRefPtr<CefResourceHandler> next;
    IMPLEMENT_REFCOUNTING(StreamFactory);
};

class BodyStreamBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = new StreamFactory();
        // The page lives on the origin the factory serves, so fetch('/big') comes back to this
        // same factory.
        factory_->pages->Add("https://stream.test.invalid/index", {"text/html", "<title>stream</title>"});
        ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "stream.test.invalid", factory_));
        client_ = new RecordingClient(100, 100, 1.0f);
        browser_ = CreateTestBrowser(client_);
        ASSERT_TRUE(browser_);
        host_ = static_cast<CefBrowserHostCore*>(browser_->GetHost().get());
        browser_->GetMainFrame()->LoadURL("https://stream.test.invalid/index");
        // Scripts need a finished page: without this wait Eval could run before the page with the
        // right origin is there.
        ASSERT_TRUE(RunUntil([&] { return !client_->ends.empty(); }));
    }
    void TearDown() override
    {
        // The browser may be null, as TearDown also runs after a failed assertion in SetUp.
        if (browser_) browser_->GetHost()->CloseBrowser(true);
        CefClearSchemeHandlerFactories();
    }
    // Starts the script, then waits until the callback has delivered its result, so callers can
    // treat it as a plain call. Failures come back as text beginning with "error: ", which then
    // shows up in the caller's comparison.
    std::string Eval(const std::string& code)
    {
        bool done = false;
        std::string result;
        host_->EvaluateScript(code, [&](CefRefPtr<CefValue> v, const std::string& error) {
            result = v ? v->GetString().ToString() : "error: " + error;
            done = true;
        });
        EXPECT_TRUE(RunUntil([&] { return done; }, std::chrono::seconds(60))) << code;
        return result;
    }

    // Until the kit has let go of the handler: its last read may come after
    // the page had every byte (the order runs through the browser, which a
    // thread checker cannot see), so the descriptor is closed after this.
    void WaitReleased(CefRefPtr<DescriptorHandler>& handler)
    {
        {
            std::lock_guard<std::mutex> lock(factory_->mutex);
            // The factory's own reference has to go first, or the handler could never be down to
            // one.
            factory_->next = nullptr;
        }
        // The one remaining reference is the caller's. It is passed by reference because a copy
        // would count as a second one.
        EXPECT_TRUE(RunUntil([&] { return handler->HasOneRef(); }, std::chrono::seconds(10)));
        handler = nullptr;
    }

    CefRefPtr<StreamFactory> factory_;
    CefRefPtr<RecordingClient> client_;
    CefRefPtr<CefBrowser> browser_;
    CefBrowserHostCore* host_ = nullptr;
};

TEST_F(BodyStreamBrowserTest, ABodyOverThirtyTwoMebibytesArrivesWholeWithTheHandlersHead)
{
    // 41955385 bytes: above 32 MiB, which is 33554432, and not a multiple of a round buffer size,
    // so the last piece is a partial one.
    std::string data = RandomBytes((40u << 20) + 12345, 3);
    struct Case {
        const char* what;
        bool answer_later;
        int64_t length;
    } cases[] = {{"reads answered at once", false, -1},
                 {"reads answered later", true, -1},
                 {"a length announced", false, static_cast<int64_t>(data.size())}};
    for (const Case& c : cases) {
        int fd = FileWith(data);
        DescriptorHandler::Options options;
        options.status = 201;
        options.phrase = "Made";
        options.headers = {{"X-Body", "streamed"}};
        options.answer_later = c.answer_later;
        options.length = c.length;
        CefRefPtr<DescriptorHandler> handler = new DescriptorHandler(fd, options);
        {
            // The handler must be in place before the fetch starts, because the factory hands out
            // whatever is set at that moment.
            std::lock_guard<std::mutex> lock(factory_->mutex);
            factory_->next = handler;
        }
        // Returns status, phrase, two headers, the final URL and the digest as one line. The
        // no-store option makes each case ask the factory again instead of using a cached body.
        std::string result = Eval(
            "fetch('/big', {cache: 'no-store'}).then(async r => {"
            "  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', await r.arrayBuffer()));"
            "  return [r.status, r.statusText, r.headers.get('x-body'), r.headers.get('content-type'), r.url,"
            "          Array.from(digest, b => b.toString(16).padStart(2, '0')).join('')].join(' ');"
            "}, e => 'failed ' + e)");
        // The page sees its own address in r.url, not the loopback one, and the handler's status,
        // phrase and header unchanged.
        EXPECT_EQ(result, "201 Made streamed application/octet-stream https://stream.test.invalid/big " + Sha256(data))
            << c.what;
        EXPECT_EQ(handler->cancels(), 0) << c.what;
        EXPECT_TRUE(IsOpen(fd)) << c.what;
        // Must come before the close, so that a late read cannot hit a closed or reused
        // descriptor.
        WaitReleased(handler);
        close(fd);
    }
}

// A page no handler factory serves gets no loopback grant: a large body
// it fetches from a served origin is not streamed to it (it goes in one
// message, as far as that allows), so the page cannot reach loopback.
TEST_F(BodyStreamBrowserTest, APageNoFactoryServesIsNotStreamedTo)
{
    // The index page has already left an entry here. Without the clear, the wait below would end
    // before the new page had loaded.
    client_->ends.clear();
    browser_->GetMainFrame()->LoadURL("data:text/html,<title>elsewhere</title>");
    ASSERT_TRUE(RunUntil([&] { return !client_->ends.empty(); }));
    std::string data = RandomBytes((40u << 20) + 7, 5);
    int fd = FileWith(data);
    DescriptorHandler::Options options;
    // Allows the cross-origin read, so the failure expected below cannot be put down to a missing
    // permission header.
    options.headers = {{"Access-Control-Allow-Origin", "*"}};
    CefRefPtr<DescriptorHandler> handler = new DescriptorHandler(fd, options);
    {
        std::lock_guard<std::mutex> lock(factory_->mutex);
        factory_->next = handler;
    }
    std::string result = Eval(
        "fetch('https://stream.test.invalid/big', {cache: 'no-store'}).then(r => r.arrayBuffer())"
        ".then(b => 'read ' + b.byteLength, e => 'failed')");
    // The body is over 40 MiB, too large for the single message it has to travel in.
    EXPECT_EQ(result, "failed");
    // The cancel closed the descriptor.
    EXPECT_TRUE(RunUntil([&] { return handler->cancels() == 1; }, std::chrono::seconds(10)));
    // No close follows, unlike in the test above, because the cancel has already done it.
    WaitReleased(handler);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new engine_kit_test::KitEnvironment());
    // The environment registered above is owned by the test library, which sets it up before the
    // first test and tears it down after the last, so all tests share one running kit.
    return RUN_ALL_TESTS();
}
