// Preconnects on the real browser, counted by loopback HTTP servers: the
// visited URLs stored by the last run are preconnected when the network
// service starts (the fetches wait for the browser it starts with), and a
// predictor's n sockets are n parallel fetches from a hidden page.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pexa_engine.h"
#include "port/chrome/browser/predictors/loading_predictor.h"
#include "port/chrome/browser/predictors/visited_url_store.h"
#include "services/network/network_service.h"
#include "support/kit_test_env.h"
#include "support/test_root.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunFor;
using engine_kit_test::RunUntil;

// Answers every request with 204 and closes; counts the requests for /pre.
class CountingServer {
public:
    CountingServer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~CountingServer()
    {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    int requests() const { return requests_; }

private:
    void Serve()
    {
        while (!stop_) {
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            if (request.rfind("GET /pre", 0) == 0) ++requests_;
            const char answer[] = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
            (void)!write(client, answer, sizeof answer - 1);
            close(client);
        }
    }
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The engine as a host starts it, with a stored list naming the first
// server: the browser's launch preconnects it.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        web_view_test::Root();
        startup_server = new CountingServer();
        prefs::PrefRegistrySimple registry;
        predictors::RegisterVisitedUrlsPref(&registry);
        prefs = new prefs::PrefService(registry, web_view_test::Root() + "/LocalPrefs.json",
                                       {predictors::kVisitedUrlsPref});
        base::Value::Dict stored;
        stored["url"] = base::Value(StartupUrl());
        stored["count"] = base::Value(2);
        stored["origin"] = base::Value(predictors::VisitedUrlEntry::FromUrl(StartupUrl()).origin);
        prefs->SetList(predictors::kVisitedUrlsPref, {base::Value(std::move(stored))});
        predictors::VisitedUrlStore::SetPrefServiceForTesting(prefs);
        InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    }
    void TearDown() override
    {
        CefShutdown();
        predictors::VisitedUrlStore::SetPrefServiceForTesting(nullptr);
    }
    static std::string StartupUrl() { return "http://127.0.0.1:" + std::to_string(startup_server->port()) + "/pre"; }
    static CountingServer* startup_server;
    static prefs::PrefService* prefs;
};
CountingServer* Environment::startup_server;
prefs::PrefService* Environment::prefs;
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

TEST(PreconnectBrowserTest, StoredVisitsArePreconnectedWhenTheBrowserStarts)
{
    CefRefPtr<RecordingClient> client = new RecordingClient(200, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, "about:blank");
    ASSERT_TRUE(browser);
    EXPECT_TRUE(RunUntil([&] { return Environment::startup_server->requests() >= 1; }));
    // Read once: the preference now holds this run's visits only.
    EXPECT_TRUE(Environment::prefs->GetList(predictors::kVisitedUrlsPref).empty());
    browser->GetHost()->CloseBrowser(true);
    RunUntil([&] { return client->closed > 0; });
}

TEST(PreconnectBrowserTest, EachNewNetworkServicePreconnectsTheStoredVisits)
{
    CefRefPtr<RecordingClient> client = new RecordingClient(200, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, "about:blank");
    ASSERT_TRUE(browser);
    // A network service made again while the browser runs (as after a
    // crash of the service) preconnects at once, without a new network
    // context; a new process reads what the last run stored.
    CountingServer server;
    ASSERT_GT(server.port(), 0);
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/pre";
    base::Value::Dict stored;
    stored["url"] = base::Value(url);
    stored["count"] = base::Value(1);
    stored["origin"] = base::Value(predictors::VisitedUrlEntry::FromUrl(url).origin);
    Environment::prefs->SetList(predictors::kVisitedUrlsPref, {base::Value(std::move(stored))});
    predictors::VisitedUrlStore::GetInstance()->ResetForTesting();
    content::NotifyNetworkServiceStarting();
    EXPECT_TRUE(RunUntil([&] { return server.requests() >= 1; }));
    EXPECT_TRUE(Environment::prefs->GetList(predictors::kVisitedUrlsPref).empty());
    browser->GetHost()->CloseBrowser(true);
    RunUntil([&] { return client->closed > 0; });
}

TEST(PreconnectBrowserTest, SocketCountIsTheNumberOfParallelFetches)
{
    CountingServer server;
    ASSERT_GT(server.port(), 0);
    CefRefPtr<RecordingClient> client = new RecordingClient(200, 100, 1.0f);
    CefRefPtr<CefBrowser> browser = CreateTestBrowser(client, "about:blank");
    ASSERT_TRUE(browser);

    predictors::LoadingPredictor* predictor = predictors::LoadingPredictorFactory::GetForBrowserContext("");
    predictor->set_preconnect_socket_count(3);
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/pre";
    predictor->PrepareForPageLoad(url, predictors::HintOrigin::OMNIBOX, true);
    EXPECT_TRUE(RunUntil([&] { return server.requests() >= 3; }));
    // The same origin again at once: no new preconnect.
    predictor->PrepareForPageLoad(url + "?again", predictors::HintOrigin::OMNIBOX, true);
    RunFor(std::chrono::milliseconds(700));
    EXPECT_EQ(server.requests(), 3);

    browser->GetHost()->CloseBrowser(true);
    RunUntil([&] { return client->closed > 0; });
}

}  // namespace
