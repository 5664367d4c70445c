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
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cef_delegate/pexa_preference_delegate.h"
#include "include/cef_app.h"
#include "pexa_data_base.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "support/loopback_listener.h"
#include "support/recording_handler.h"
#include "vulog/testing/log_capture.h"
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
        fd_ = web_view_test::ListenOnLoopback(&port_, 8);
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
            std::string request = web_view_test::ReadRequestHead(c);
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
// when nothing usable is saved, confirms what the test set or cancels.
class SavedCredentialsHandler : public web_view_test::RecordingHandler {
public:
    bool OnHttpAuthRequest(std::shared_ptr<MIVO::Pexa::PexaAuthResult> result, const std::string& host,
                           const std::string& realm) override
    {
        bool saved = result->IsHttpAuthInfoSaved();
        bool again = result->IsHttpAuthInfoSaved();
        Record("OnHttpAuthRequest " + host + " " + realm + " saved=" + std::to_string(saved) +
               " again=" + std::to_string(again));
        if (saved) return true;
        if (confirm_user.empty() || confirms_left == 0) {
            result->Cancel();
        } else {
            --confirms_left;
            result->Confirm(confirm_user, confirm_password);
        }
        return true;
    }
    // What the handler gives when nothing is saved, and how often.
    std::string confirm_user;
    std::string confirm_password;
    std::atomic<int> confirms_left{0};
};

bool Logged(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text)
{
    for (const auto& r : records) {
        if (r.message.find(text) != std::string::npos) return true;
    }
    return false;
}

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

std::shared_ptr<MIVO::Pexa::PexaImpl> MakeView()
{
    static char surface[1];
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 320;
    info.height = 240;
    info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
    info.init_args.is_enhance_surface = true;
    info.enhance_surface_info = surface;
    std::shared_ptr<MIVO::Pexa::PexaImpl> pexa;
    CreatePexa(info, pexa);
    return pexa;
}

TEST(AuthBrowserTest, ChallengesReachOnlyViewsWithAHandler)
{
    MIVO::testing::LogCapture log;
    web_view_test::Root();
    InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    // A server for each step: the browser keeps credentials that worked for
    // an origin and sends them unasked afterwards.
    auto server = std::make_unique<BasicAuthServer>();
    MIVO::Pexa::PexaDataBase* db = GetDataBase();
    db->ClearHttpAuthCredentials();
    db->StoreHttpAuthCredentials("127.0.0.1", "mivo", "user", "pass");

    // No host handler: the page's requests are not paused and the browser
    // itself turns the challenge down, even with credentials saved.
    std::shared_ptr<MIVO::Pexa::PexaImpl> bare = MakeView();
    ASSERT_TRUE(bare);
    ASSERT_EQ(bare->Load(server->Url("/bare")), 0);
    ASSERT_TRUE(RunUntil([&] { return bare->Title() == "denied"; })) << bare->Title();
    EXPECT_EQ(server->challenges(), 1);
    EXPECT_EQ(server->granted(), 0);
    std::vector<MIVO::testing::LogRecord> records = log.Take();
    EXPECT_FALSE(Logged(records, "paused for HTTP authentication: on"));
    EXPECT_FALSE(Logged(records, "GetAuthCredentials"));
    bare->OnDestroy();
    bare.reset();

    std::shared_ptr<MIVO::Pexa::PexaImpl> pexa = MakeView();
    ASSERT_TRUE(pexa);
    auto handler = std::make_shared<SavedCredentialsHandler>();
    // Set after the page exists, as hosts do: its requests are paused from then on.
    pexa->SetPexaHandler(handler);
    ASSERT_TRUE(RunUntil([&] { return Logged(log.Take(), "paused for HTTP authentication: on"); }));

    // Credentials the handler gives (nothing saved for the realm) open the page.
    db->ClearHttpAuthCredentials();
    handler->confirm_user = "user";
    handler->confirm_password = "pass";
    handler->confirms_left = 1;
    std::string given_url = server->Url("/given");
    ASSERT_EQ(pexa->Load(given_url), 0);
    ASSERT_TRUE(RunUntil([&] { return Has(handler->Calls(), "OnPageLoadEnd 200 " + given_url); }))
        << Dump(handler->Calls());
    EXPECT_TRUE(RunUntil([&] { return pexa->Title() == "inside"; })) << pexa->Title();
    EXPECT_EQ(server->granted(), 1);

    server = std::make_unique<BasicAuthServer>();
    // Wrong credentials from the handler: the server asks again, the handler
    // is asked again and cancels, the page is the 401 answer.
    handler->Clear();
    handler->confirm_password = "wrong";
    handler->confirms_left = 1;
    std::string wrong_url = server->Url("/wrong");
    ASSERT_EQ(pexa->Load(wrong_url), 0);
    ASSERT_TRUE(RunUntil([&] { return Has(handler->Calls(), "OnPageLoadEnd 401 " + wrong_url); }))
        << Dump(handler->Calls());
    EXPECT_EQ(server->challenges(), 2);
    EXPECT_EQ(server->granted(), 0);
    handler->confirm_user.clear();

    server = std::make_unique<BasicAuthServer>();
    // Wrong saved credentials are sent once, not again at the server's next
    // challenge of the same request (they went round without end).
    handler->Clear();
    db->StoreHttpAuthCredentials("127.0.0.1", "mivo", "user", "stale");
    std::string stale_url = server->Url("/stale");
    ASSERT_EQ(pexa->Load(stale_url), 0);
    ASSERT_TRUE(RunUntil([&] { return Has(handler->Calls(), "OnPageLoadEnd 401 " + stale_url); }))
        << Dump(handler->Calls());
    std::vector<std::string> stale = handler->Calls();
    EXPECT_EQ(std::count(stale.begin(), stale.end(), "OnHttpAuthRequest 127.0.0.1 mivo saved=1 again=0"), 1)
        << Dump(stale);
    EXPECT_EQ(std::count(stale.begin(), stale.end(), "OnHttpAuthRequest 127.0.0.1 mivo saved=0 again=0"), 1)
        << Dump(stale);
    EXPECT_EQ(server->challenges(), 2);
    handler->Clear();

    server = std::make_unique<BasicAuthServer>();
    // An empty saved password is not used: the challenge is cancelled and
    // the page is the server's 401 answer.
    db->StoreHttpAuthCredentials("127.0.0.1", "mivo", "user", "");
    std::string empty_url = server->Url("/empty");
    ASSERT_EQ(pexa->Load(empty_url), 0);
    ASSERT_TRUE(RunUntil([&] { return Has(handler->Calls(), "OnPageLoadEnd 401 " + empty_url); }))
        << Dump(handler->Calls());
    EXPECT_TRUE(Has(handler->Calls(), "OnHttpAuthRequest 127.0.0.1 mivo saved=0 again=0")) << Dump(handler->Calls());
    EXPECT_TRUE(RunUntil([&] { return pexa->Title() == "denied"; })) << pexa->Title();
    EXPECT_EQ(server->granted(), 0);

    server = std::make_unique<BasicAuthServer>();
    // Saved credentials: used once, the page loads 200; the second ask of the
    // same challenge finds the callback spent.
    handler->Clear();
    db->StoreHttpAuthCredentials("127.0.0.1", "mivo", "user", "pass");
    std::string url = server->Url("/inside");
    ASSERT_EQ(pexa->Load(url), 0);
    ASSERT_TRUE(RunUntil([&] { return Has(handler->Calls(), "OnPageLoadEnd 200 " + url); })) << Dump(handler->Calls());
    EXPECT_TRUE(RunUntil([&] { return pexa->Title() == "inside"; })) << pexa->Title();
    std::vector<std::string> calls = handler->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "OnHttpAuthRequest 127.0.0.1 mivo saved=1 again=0"), 1)
        << Dump(calls);
    EXPECT_EQ(server->granted(), 1);

    db->ClearHttpAuthCredentials();
    pexa->OnDestroy();
    pexa.reset();
    CefShutdown();
}

}  // namespace
