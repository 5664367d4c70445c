// HTTP authentication through the real browser: a loopback server asks for
// Basic credentials, the page's handler answers from the credentials saved in
// the data base instead of prompting.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cef_delegate/pexa_preference_delegate.h"
#include "include/cef_app.h"
#include "pexa_data_base.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "support/recording_handler.h"
#include "support/run_loop.h"
#include "support/test_root.h"

namespace {

using web_view_test::RunUntil;

// Every request without "Authorization: Basic dXNlcjpwYXNz" (user:pass) gets
// a 401 with a Basic challenge of realm "mivo".
class BasicAuthServer {
public:
    BasicAuthServer()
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
    ~BasicAuthServer()
    {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int challenges() const { return challenges_; }
    int granted() const { return granted_; }

private:
    void Serve()
    {
        for (;;) {
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = read(c, buf, sizeof(buf));
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            bool favicon = request.find("GET /favicon") == 0;
            bool ok = request.find("Authorization: Basic dXNlcjpwYXNz\r\n") != std::string::npos;
            std::string body = ok ? "<title>inside</title>" : "<title>denied</title>";
            std::string head = favicon ? "HTTP/1.1 404 Not Found\r\n"
                               : ok    ? "HTTP/1.1 200 OK\r\n"
                                       : "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"mivo\"\r\n";
            if (!favicon) ++(ok ? granted_ : challenges_);
            head += "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n";
            std::string out = head + body;
            send(c, out.data(), out.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> challenges_{0};
    std::atomic<int> granted_{0};
    std::thread thread_;
};

// Answers every challenge from the saved credentials, never by prompting;
// cancels when nothing usable is saved.
class SavedCredentialsHandler : public web_view_test::RecordingHandler {
public:
    bool OnHttpAuthRequest(std::shared_ptr<MIVO::Pexa::PexaAuthResult> result, const std::string& host,
                           const std::string& realm) override
    {
        bool saved = result->IsHttpAuthInfoSaved();
        bool again = result->IsHttpAuthInfoSaved();
        Record("OnHttpAuthRequest " + host + " " + realm + " saved=" + std::to_string(saved) +
               " again=" + std::to_string(again));
        if (!saved) result->Cancel();
        return true;
    }
};

bool Has(const std::vector<std::string>& calls, const std::string& line)
{
    for (const std::string& c : calls) {
        if (c == line) return true;
    }
    return false;
}

std::string Dump(const std::vector<std::string>& calls)
{
    std::string out;
    for (const std::string& c : calls) out += c + "\n";
    return out;
}

TEST(AuthBrowserTest, SavedCredentialsAnswerTheServersChallenge)
{
    web_view_test::Root();
    InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    BasicAuthServer server;
    MIVO::Pexa::PexaDataBase* db = GetDataBase();
    db->ClearHttpAuthCredentials();

    static char surface[1];
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 320;
    info.height = 240;
    info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
    info.init_args.is_enhance_surface = true;
    info.enhance_surface_info = surface;
    std::shared_ptr<MIVO::Pexa::PexaImpl> pexa;
    CreatePexa(info, pexa);
    ASSERT_TRUE(pexa);
    auto handler = std::make_shared<SavedCredentialsHandler>();
    pexa->SetPexaHandler(handler);

    // An empty saved password is not used: the challenge is cancelled and
    // the page is the server's 401 answer.
    db->StoreHttpAuthCredentials("127.0.0.1", "mivo", "user", "");
    std::string empty_url = server.Url("/empty");
    ASSERT_EQ(pexa->Load(empty_url), 0);
    ASSERT_TRUE(RunUntil([&] { return Has(handler->Calls(), "OnPageLoadEnd 401 " + empty_url); }))
        << Dump(handler->Calls());
    EXPECT_TRUE(Has(handler->Calls(), "OnHttpAuthRequest 127.0.0.1 mivo saved=0 again=0")) << Dump(handler->Calls());
    EXPECT_EQ(server.granted(), 0);

    // Saved credentials: used once, the page loads 200; the second ask of the
    // same challenge finds the callback spent.
    handler->Clear();
    db->StoreHttpAuthCredentials("127.0.0.1", "mivo", "user", "pass");
    std::string url = server.Url("/inside");
    ASSERT_EQ(pexa->Load(url), 0);
    ASSERT_TRUE(RunUntil([&] { return Has(handler->Calls(), "OnPageLoadEnd 200 " + url); })) << Dump(handler->Calls());
    EXPECT_TRUE(RunUntil([&] { return pexa->Title() == "inside"; })) << pexa->Title();
    std::vector<std::string> calls = handler->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "OnHttpAuthRequest 127.0.0.1 mivo saved=1 again=0"), 1)
        << Dump(calls);
    EXPECT_EQ(server.granted(), 1);

    db->ClearHttpAuthCredentials();
    pexa->OnDestroy();
    pexa.reset();
    CefShutdown();
}

}  // namespace
