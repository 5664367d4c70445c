// The system proxy service over the proxy file and the passive notifier's
// connection callback, without a browser.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "base/logging.h"
#include "base/task.h"
#include "port/net/base/network_change_notifier_passive_mivo.h"
#include "port/net/proxy_resolution/proxy_config_service_mivo.h"
#include "support/test_root.h"

namespace {

const std::string& g_root = web_view_test::Root();

bool RunUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000; ++i) {
        base::RunLoop().RunUntilIdle();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct Observer : net::ProxyConfigService::Observer {
    void OnProxyConfigChanged(const net::ProxyConfig& config, net::ProxyConfigService::ConfigAvailability a) override
    {
        configs.push_back(config);
        availability.push_back(a);
    }
    std::vector<net::ProxyConfig> configs;
    std::vector<net::ProxyConfigService::ConfigAvailability> availability;
};

class ProxyServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = std::getenv("MIVO_HTTP_PROXY_FILE");
        Write("");
    }
    void TearDown() override { std::remove(file_.c_str()); }
    void Write(const std::string& text)
    {
        // Replaced whole, as the network manager writes it.
        std::string next = file_ + ".new";
        std::ofstream(next, std::ios::trunc) << text;
        std::rename(next.c_str(), file_.c_str());
    }
    base::SingleThreadTaskExecutor executor_;
    std::string file_;
};

TEST_F(ProxyServiceTest, StartUpUsesTheBareHostForHttpAndHttps)
{
    std::vector<std::string> warnings;
    logging::SetLogSink([&](logging::LogSeverity, const char*, int, const std::string& text) {
        if (text.find("Proxy authentication parameters ignored, see bug 16709") != std::string::npos)
            warnings.push_back(text);
    });
    Write("host http://user:secret@proxy.test\nport 3128\nexclusion *.local\n");
    net::ProxyConfigServiceMIVO service(base::GetCurrentTaskRunner());
    Observer observer;
    service.AddObserver(&observer);
    ASSERT_TRUE(RunUntil([&] { return !observer.configs.empty(); }));
    logging::SetLogSink(nullptr);
    const net::ProxyConfig& config = observer.configs[0];
    EXPECT_EQ(observer.availability[0], net::ProxyConfigService::CONFIG_VALID);
    EXPECT_EQ(config.proxy_for_http.ToURI(), "http://proxy.test:3128");
    EXPECT_EQ(config.proxy_for_https.ToURI(), "http://proxy.test:3128");
    EXPECT_FALSE(config.single_proxy.is_valid());
    EXPECT_EQ(config.ProxyFor("http", "a.local", 80).ToURI(), "direct://");
    EXPECT_EQ(config.ProxyFor("http", "a.test", 80).ToURI(), "http://proxy.test:3128");
    EXPECT_FALSE(warnings.empty());
    net::ProxyConfig latest;
    EXPECT_EQ(service.GetLatestProxyConfig(&latest), net::ProxyConfigService::CONFIG_VALID);
    EXPECT_EQ(latest.proxy_for_http.ToURI(), "http://proxy.test:3128");
    service.RemoveObserver(&observer);
}

TEST(ProxyInitialConfigTest, ExclusionsGiveRulesPerSchemeInOrder)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> properties;
        std::vector<std::string> rules;
        const char* http_proxy;
    } cases[] = {
        {"two patterns, blanks and an empty piece",
         {{"http.proxyHost", "p.test"}, {"http.proxyPort", "8080"}, {"https.proxyHost", "p.test"},
          {"https.proxyPort", "8080"}, {"http.nonProxyHosts", " *.a.test ,, b.test"},
          {"https.nonProxyHosts", " *.a.test ,, b.test"}, {"ws.nonProxyHosts", " *.a.test ,, b.test"},
          {"wss.nonProxyHosts", " *.a.test ,, b.test"}},
         {"http://*.a.test", "http://b.test", "https://*.a.test", "https://b.test", "ws://*.a.test", "ws://b.test",
          "wss://*.a.test", "wss://b.test"},
         "http://p.test:8080"},
        {"no host: direct, no rules", {{"http.nonProxyHosts", "a.test"}}, {}, "direct://"},
        {"a bad port gives no proxy", {{"http.proxyHost", "p.test"}, {"http.proxyPort", "80x"}}, {}, "direct://"},
        {"no port text: the scheme's default", {{"http.proxyHost", "p.test"}, {"http.proxyPort", ""}}, {},
         "http://p.test:80"},
        {"an IPv6 host keeps its port", {{"http.proxyHost", "::1"}, {"http.proxyPort", "3128"}}, {},
         "http://[::1]:3128"},
    };
    for (const Case& c : cases) {
        auto reader = [&](const std::string& name) {
            auto it = c.properties.find(name);
            return it == c.properties.end() ? std::string() : it->second;
        };
        net::ProxyConfigMivo built = net::ProxyConfigServiceMIVO::BuildInitialConfig(reader);
        EXPECT_EQ(built.bypass_rules, c.rules) << c.name;
        EXPECT_EQ(built.config.bypass_rules.size(), c.rules.size()) << c.name;
        EXPECT_EQ(built.config.ProxyFor("http", "x.test", 80).ToURI(), c.http_proxy) << c.name;
    }
}

TEST(ProxyStaticConfigTest, ChangeNotifications)
{
    net::ProxyConfigMivo pac = net::ProxyConfigServiceMIVO::BuildStaticProxyConfig("h.test", 8080, "http://pac.test/p",
                                                                                     {"a.test"});
    EXPECT_EQ(pac.config.pac_url, "http://pac.test/p");
    EXPECT_FALSE(pac.config.single_proxy.is_valid());
    EXPECT_TRUE(pac.bypass_rules.empty());

    net::ProxyConfigMivo direct = net::ProxyConfigServiceMIVO::BuildStaticProxyConfig("h.test", 0, "", {"a.test"});
    EXPECT_FALSE(direct.config.HasAutomaticSettings());
    EXPECT_EQ(direct.config.ProxyFor("https", "x.test", 443).ToURI(), "direct://");

    net::ProxyConfigMivo fixed =
        net::ProxyConfigServiceMIVO::BuildStaticProxyConfig("h.test", 8080, "", {" *.a.test ", "", "b.test"});
    EXPECT_EQ(fixed.config.single_proxy.ToURI(), "http://h.test:8080");
    EXPECT_EQ(fixed.bypass_rules, (std::vector<std::string>{"*.a.test", "b.test"}));
    EXPECT_EQ(fixed.config.ProxyFor("wss", "b.test", 443).ToURI(), "direct://");
    EXPECT_EQ(fixed.config.ProxyFor("https", "c.test", 443).ToURI(), "http://h.test:8080");

    // An IPv6 host keeps its port (unbracketed, "::1:8080" would be another
    // address on port 80).
    net::ProxyConfigMivo v6 = net::ProxyConfigServiceMIVO::BuildStaticProxyConfig("::1", 8080, "", {});
    EXPECT_EQ(v6.config.single_proxy.port(), 8080);
    EXPECT_EQ(v6.config.single_proxy.host(), "::1");
    EXPECT_EQ(net::ProxyConfigServiceMIVO::BuildStaticProxyConfig("[::1]", 3128, "", {}).config.single_proxy.port(), 3128);
}

TEST_F(ProxyServiceTest, AFileEditReachesApplyNewConfigAndTheObservers)
{
    auto service = std::make_unique<net::ProxyConfigServiceMIVO>(base::GetCurrentTaskRunner());
    std::vector<net::ProxyConfigMivo> applied;
    service->SetApplyHook([&](const net::ProxyConfigMivo& c) { applied.push_back(c); });
    Observer observer;
    service->AddObserver(&observer);
    ASSERT_TRUE(RunUntil([&] { return applied.size() == 1; }));  // the start-up one: direct
    EXPECT_EQ(applied[0].config.ProxyFor("http", "x.test", 80).ToURI(), "direct://");

    // (The earlier test's file removal may still arrive first, as a direct
    // configuration: the edit is the last one applied.)
    Write("host 127.0.0.1\nport 3129\nexclusion *.skip.test\n");
    ASSERT_TRUE(RunUntil([&] { return applied.back().config.single_proxy.is_valid(); }));
    EXPECT_EQ(applied.back().config.single_proxy.ToURI(), "http://127.0.0.1:3129");
    EXPECT_EQ(applied.back().bypass_rules, (std::vector<std::string>{"*.skip.test"}));
    ASSERT_EQ(observer.configs.size(), applied.size());
    EXPECT_EQ(observer.configs.back().ProxyFor("http", "a.skip.test", 80).ToURI(), "direct://");
    EXPECT_EQ(service->GetLatestBypassRules(), (std::vector<std::string>{"*.skip.test"}));

    Write("pac http://pac.test/proxy.pac\n");
    ASSERT_TRUE(RunUntil([&] { return !applied.back().config.pac_url.empty(); }));
    EXPECT_EQ(applied.back().config.pac_url, "http://pac.test/proxy.pac");
    size_t heard = applied.size();

    // A change after the service went does nothing.
    service->RemoveObserver(&observer);
    service.reset();
    Write("host 127.0.0.1\nport 3130\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(applied.size(), heard);
}

struct TypeObserver : net::NetworkChangeNotifier::ConnectionTypeObserver {
    void OnConnectionTypeChanged(net::NetworkChangeNotifier::ConnectionType type) override { types.push_back(type); }
    std::vector<net::NetworkChangeNotifier::ConnectionType> types;
};

TEST(PassiveNotifierTest, ConnectionEventsBecomeTypeChanges)
{
    base::SingleThreadTaskExecutor executor;
    auto notifier = std::make_unique<net::NetworkChangeNotifierPassive>(
        net::NetworkChangeNotifier::CONNECTION_WIFI, static_cast<int32_t>(MIVO::Pexa::NetConnectSubtype::SUBTYPE_OTHER));
    TypeObserver observer;
    net::NetworkChangeNotifier::AddConnectionTypeObserver(&observer);
    std::shared_ptr<net::PassiveNotifierNetCallback> callback = net::NetworkChangeNotifierPassive::RegisteredCallback();
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(net::NetworkChangeNotifier::GetConnectionType(), net::NetworkChangeNotifier::CONNECTION_WIFI);

    // Events come on the adapter's thread.
    std::thread([&] {
        EXPECT_EQ(callback->NetCapabilitiesChange(MIVO::Pexa::NetConnectType::CONNECTION_5G,
                                                  MIVO::Pexa::NetConnectSubtype::SUBTYPE_OTHER),
                  0);
        EXPECT_EQ(callback->NetConnectionPropertiesChange(), 0);
        EXPECT_EQ(callback->NetAvailable(), 0);
        EXPECT_EQ(callback->NetUnavailable(), 0);
    }).join();
    ASSERT_TRUE(RunUntil([&] { return observer.types.size() == 2; }));
    EXPECT_EQ(observer.types, (std::vector<net::NetworkChangeNotifier::ConnectionType>{
                                  net::NetworkChangeNotifier::CONNECTION_5G, net::NetworkChangeNotifier::CONNECTION_NONE}));
    EXPECT_TRUE(net::NetworkChangeNotifier::IsOffline());
    EXPECT_EQ(notifier->GetMaxBandwidthMbps(), 0);

    // A second notifier takes the slot; the first one going leaves it
    // registered, and the first's callback does nothing once it is gone.
    auto second = std::make_unique<net::NetworkChangeNotifierPassive>(net::NetworkChangeNotifier::CONNECTION_ETHERNET, 2);
    EXPECT_NE(net::NetworkChangeNotifierPassive::RegisteredCallback(), callback);
    net::NetworkChangeNotifier::RemoveConnectionTypeObserver(&observer);
    notifier.reset();
    EXPECT_NE(net::NetworkChangeNotifierPassive::RegisteredCallback(), nullptr);
    EXPECT_EQ(callback->NetUnavailable(), 0);
    second.reset();
    EXPECT_EQ(net::NetworkChangeNotifierPassive::RegisteredCallback(), nullptr);
}

}  // namespace
