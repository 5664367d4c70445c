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
#include <sstream>
#include <thread>

#include "include/cef_app.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "pexa_delegate.h"
#include "pexa_download.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "port/cef/libcef/browser/download_manager_delegate.h"
#include "support/kit_log.h"
#include "support/recording_handler.h"
#include "support/test_root.h"

namespace {

constexpr size_t kFileBytes = 20u << 20;

std::string Body()
{
    std::string body(kFileBytes, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 31 + (i >> 13)) & 255);
    return body;
}

std::string Sha256(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
    std::ostringstream out;
    for (unsigned int i = 0; i < n; ++i) out << std::hex << (digest[i] >> 4) << (digest[i] & 15);
    return out.str();
}

// One connection at a time: "/file" whole, "/drop" a quarter then closed.
class LoopbackServer {
public:
    LoopbackServer() : body_(Body())
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(fd_, 8);
        socklen_t len = sizeof(addr);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    const std::string& body() const { return body_; }

private:
    void Serve()
    {
        while (!stop_) {
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = read(c, buf, sizeof(buf));
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            bool drop = request.find("GET /drop") == 0;
            bool file = request.find("GET /file") == 0 || drop;
            std::string head = file ? "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                      "Content-Disposition: attachment; filename=\"big.bin\"\r\n"
                                      "Content-Length: " + std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n"
                                    : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            WriteAll(c, head.data(), head.size());
            if (file) WriteAll(c, body_.data(), drop ? body_.size() / 4 : body_.size());
            if (drop) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            close(c);
        }
    }
    static void WriteAll(int fd, const char* p, size_t n)
    {
        while (n > 0) {
            ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
            if (w <= 0) return;
            p += w, n -= static_cast<size_t>(w);
        }
    }
    std::string body_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Seen {
    int before = 0;
    int32_t before_pexa_id = 0;
    std::string suggested;
    std::string target;
    int32_t last_state = -1;
    int32_t last_error = 0;
    int32_t last_pexa_id = 0;
};
Seen g_seen;

void OnBefore(PexaDownloadItem* item, BeforeDownloadCallbackWrapper* wrapper)
{
    ++g_seen.before;
    g_seen.before_pexa_id = WebDownloadItem_PexaId(item);
    g_seen.suggested = WebDownloadItem_SuggestedFileName(item) ? WebDownloadItem_SuggestedFileName(item) : "";
    WebDownload_Continue(wrapper, g_seen.target.c_str());
    DestroyBeforeDownloadCallbackWrapper(wrapper);
    WebDownloadItem_Destroy(item);
}

void OnUpdate(PexaDownloadItem* item, DownloadItemCallbackWrapper* wrapper)
{
    g_seen.last_state = WebDownloadItem_GetState(item);
    g_seen.last_error = WebDownloadItem_LastErrorCode(item);
    g_seen.last_pexa_id = WebDownloadItem_PexaId(item);
    DestroyDownloadItemCallbackWrapper(wrapper);
    WebDownloadItem_Destroy(item);
}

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
        ASSERT_TRUE(Spin([&] {
            auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa_->GetDelegate());
            return delegate && delegate->GetHandlerDelegate()->GetBrowser();
        }));
        g_seen = Seen();
        g_seen.target = web_view_test::Root() + "/saved.bin";
        std::remove(g_seen.target.c_str());
    }
    void TearDown() override
    {
        pexa_->OnDestroy();
        pexa_.reset();
        Spin([] { return false; }, std::chrono::seconds(0));
        std::remove(g_seen.target.c_str());
    }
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
    pexa_->Load(server.Url("/drop"));
    ASSERT_TRUE(Spin([] { return g_seen.last_state == 1 || g_seen.last_state == 2 || g_seen.last_state == 3; }));
    EXPECT_EQ(g_seen.last_state, 3);
    EXPECT_EQ(g_seen.last_error, 20);
    EXPECT_EQ(g_seen.last_pexa_id, static_cast<int32_t>(pexa_->GetPexaId()));
    std::ifstream in(g_seen.target);
    EXPECT_FALSE(in.good());  // the host's path gets only a finished file
}

TEST_F(DownloadBrowserTest, WithoutAContextHandlerTheDownloadIsCancelled)
{
    web_view_test::KitLog log;
    LoopbackServer server;
    CefSetDownloadHandler(nullptr);
    pexa_->Load(server.Url("/file"));
    EXPECT_TRUE(Spin([&] {
        return log.Has(logging::LOGGING_ERROR, "find download_handler_per_context failed, cancel download");
    }));
    EXPECT_TRUE(Spin([&] { return log.Has(logging::LOGGING_ERROR, "download_handler_for_browser_context not set"); }));
    EXPECT_EQ(g_seen.before, 0);
}

}  // namespace
