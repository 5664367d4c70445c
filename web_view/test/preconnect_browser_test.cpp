// Preconnects of the loading predictor on the real browser: n sockets are
// n parallel fetches from a hidden page, counted by a loopback HTTP server.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "port/chrome/browser/predictors/loading_predictor.h"
#include "support/kit_test_env.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunFor;
using engine_kit_test::RunUntil;

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new engine_kit_test::KitEnvironment);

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
