/*
 * Checks parsers and notifiers of the net layer: byte ranges, MIME lookups, proxy URIs, bypass
 * rules, proxy choice, and observers of connection and proxy changes. The range, URI and bypass
 * tests loop over tables of cases, so a new input is usually one new row. The notifier tests
 * derive small concrete classes that store a value and then notify, with observers that record
 * what they hear. The MIME functions share one table that outlives a call, so what one test loads
 * stays visible to lookups made later in the process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "net/base/mime_util.h"
#include "net/http/http_byte_range.h"

namespace {

using net::HttpByteRange;

TEST(ByteRangeTest, HeadersParseOrAreRefused)
{
    // A -1 marks a part the header leaves out: "5-" becomes {5, -1, -1} and "-20" becomes {-1, -1,
    // 20}. The second row also shows that the unit's case and the spaces around separators don't
    // matter.
    struct Case {
        const char* header;
        bool ok;
        std::vector<std::array<int64_t, 3>> ranges;  // first, last, suffix
    } cases[] = {
        {"bytes=0-99", true, {{0, 99, -1}}},
        {"Bytes = 5- , -20 ,1-1", true, {{5, -1, -1}, {-1, -1, 20}, {1, 1, -1}}},
        {"bytes=9223372036854775806-9223372036854775807", true, {{9223372036854775806, 9223372036854775807, -1}}},
        {"bytes=", false, {}},
        {"bytes=5", false, {}},
        {"bytes=10-5", false, {}},
        {"bytes=-", false, {}},
        {"bytes=1-2,", false, {}},
        {"bytes=+1-2", false, {}},
        {"bytes=0x1-2", false, {}},
        {"bytes=9223372036854775808-", false, {}},  // overflows
        {"items=0-1", false, {}},
        {"bytes 0-1", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<HttpByteRange> ranges;
        ASSERT_EQ(net::ParseRangeHeader(c.header, &ranges), c.ok) << c.header;
        // The sizes must agree before the loop indexes c.ranges. For a refused header the expected
        // list is empty, so "bytes=1-2," must not leave its good first range behind.
        ASSERT_EQ(ranges.size(), c.ranges.size()) << c.header;
        for (size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].first_byte_position(), c.ranges[i][0]) << c.header;
            EXPECT_EQ(ranges[i].last_byte_position(), c.ranges[i][1]) << c.header;
            EXPECT_EQ(ranges[i].suffix_length(), c.ranges[i][2]) << c.header;
        }
    }
}

TEST(ByteRangeTest, BoundsWithinABody)
{
    struct Case {
        HttpByteRange range;
        int64_t size;
        bool ok;
        int64_t first, last;
    } cases[] = {
        {HttpByteRange::Bounded(0, 99), 50, true, 0, 49},     // clipped to the end
        {HttpByteRange::RightUnbounded(10), 50, true, 10, 49},
        {HttpByteRange::Suffix(20), 50, true, 30, 49},
        {HttpByteRange::Suffix(80), 50, true, 0, 49},          // longer than the body
        {HttpByteRange::Suffix(0), 50, false, -1, -1},
        {HttpByteRange::RightUnbounded(50), 50, false, 50, -1},  // starts at the end
        {HttpByteRange::Bounded(0, 0), 0, false, 0, 0},          // empty body
    };
    // Not const, because ComputeBounds rewrites the range in place. Suffix(20) on 50 bytes turns
    // into first 50 - 20 = 30 and last 49.
    for (Case& c : cases) {
        EXPECT_EQ(c.range.ComputeBounds(c.size), c.ok);
        // Checked for refused rows too: RightUnbounded(50) on 50 bytes must still read 50 and -1
        // after the refusal.
        EXPECT_EQ(c.range.first_byte_position(), c.first);
        EXPECT_EQ(c.range.last_byte_position(), c.last);
    }
}

TEST(MimeTest, SystemTableAndAReplacement)
{
    std::string type, ext;
    ASSERT_TRUE(net::GetMimeTypeFromExtension("HTML", &type));
    EXPECT_EQ(type, "text/html");
    // Only the last path component counts. The dot in "b.c" must not end the search early here,
    // and the ".png" of a directory must not give "noext" a type below.
    ASSERT_TRUE(net::GetMimeTypeFromFile("/a/b.c/clip.MP4", &type));
    EXPECT_EQ(type, "video/mp4");
    EXPECT_FALSE(net::GetMimeTypeFromFile("/a/b.png/noext", &type));
    EXPECT_FALSE(net::GetMimeTypeFromExtension("no-such-extension", &type));
    ASSERT_TRUE(net::GetPreferredExtensionForMimeType("IMAGE/PNG", &ext));
    EXPECT_EQ(ext, "png");

    // mkstemp writes the unique name into this array, so it can't be a string literal. The
    // descriptor is closed at once because the stream below opens the file by name.
    char path[] = "/tmp/mime_test.XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded. The second line has a type without a slash; it is skipped and
    // doesn't fail the load, which is why "abc" stays unknown.
    std::ofstream(path) << "# comment\nnot-a-type abc\ntext/x-first  one two # trailing\ntext/x-second two\n";
    ASSERT_TRUE(net::LoadMimeTypesFile(path));
    ASSERT_TRUE(net::GetMimeTypeFromExtension("two", &type));
    EXPECT_EQ(type, "text/x-first");  // the first listing wins
    EXPECT_FALSE(net::GetMimeTypeFromExtension("abc", &type));
    EXPECT_FALSE(net::LoadMimeTypesFile("/nonexistent/mime.types"));
    EXPECT_TRUE(net::GetMimeTypeFromExtension("one", &type));  // the table stayed
    ::unlink(path);
}

}  // namespace

#include "net/proxy_resolution/proxy_config.h"

namespace {

TEST(ProxyServerTest, UrisParseToCanonicalFormsOrInvalid)
{
    // A missing scheme means http, a missing port comes from the scheme (443 for https, 1080 for
    // socks5), and "socks" is written back as "socks5". Host letters are lowered, as in
    // "Proxy.Example".
    struct Case {
        const char* uri;
        const char* canonical;  // "" for invalid
    } cases[] = {
        {"proxy.example:3128", "http://proxy.example:3128"},
        {"HTTPS://Proxy.Example", "https://proxy.example:443"},
        {"socks5://10.0.0.1", "socks5://10.0.0.1:1080"},
        {"socks://[::1]:9050", "socks5://[::1]:9050"},
        {"direct://", "direct://"},
        {"direct://host", ""},
        {"ftp://proxy:21", ""},
        {"proxy:0", ""},
        {"proxy:65536", ""},
        {"proxy:80x", ""},
        {"bad host:80", ""},
        {"[::1", ""},
        {"", ""},
    };
    // FromURI reports failure through the server it returns, whose ToURI is empty, so one
    // comparison covers good and bad input.
    for (const Case& c : cases) EXPECT_EQ(net::ProxyServer::FromURI(c.uri).ToURI(), c.canonical) << c.uri;
}

TEST(ProxyBypassTest, RulesMatchHostsAddressesAndLoopback)
{
    net::ProxyBypassRules rules;
    // Commas and semicolons both separate rules, with or without spaces around them. The two
    // literals join into one string holding seven rules.
    ASSERT_TRUE(rules.ParseFromString(" *.example.com; .corp.test, http://plain.test ,exact.test:8080,"
                                      "10.0.0.0/8, fd00::/8, <local>"));
    EXPECT_EQ(rules.size(), 7u);
    struct Case {
        const char* scheme;
        const char* host;
        int port;
        bool direct;
    } cases[] = {
        {"https", "www.example.com", 443, true},   {"https", "example.com", 443, false},
        {"http", "a.b.corp.test", 80, true},       {"https", "corp.test", 443, false},
        {"http", "plain.test", 80, true},          {"https", "plain.test", 443, false},
        {"http", "exact.test", 8080, true},        {"http", "exact.test", 80, false},
        {"http", "10.200.0.1", 80, true},          {"http", "11.0.0.1", 80, false},
        {"http", "[fd12::1]", 80, true},           {"http", "fe80::1", 80, false},
        {"http", "intranet", 80, true},            {"http", "127.0.0.5", 80, true},
        {"http", "LOCALHOST", 80, true},           {"http", "[::1]", 80, true},
        {"http", "", 80, false},
    };
    for (const Case& c : cases) EXPECT_EQ(rules.Matches(c.scheme, c.host, c.port), c.direct) << c.host << ":" << c.port;

    net::ProxyBypassRules strict;
    // This rule switches off the default loopback bypass, so localhost goes through the proxy.
    ASSERT_TRUE(strict.ParseFromString("<-loopback>"));
    EXPECT_FALSE(strict.Matches("http", "localhost", 80));
    for (const char* bad : {"10.0.0.0/33", "1.2.3.4/x", "host:99999", "a b", "://x", "[::1"})
        EXPECT_FALSE(rules.ParseFromString(bad)) << bad;
    EXPECT_EQ(rules.size(), 7u);  // a refused string keeps the old rules
}

}  // namespace

#include <thread>

#include "base/synchronization.h"
#include "base/task.h"
#include "net/base/network_change_notifier.h"

namespace {

// Stands in for the platform's notifier. While an instance exists, the static GetConnectionType
// answers from it. Change stores the type before notifying, so an observer that asks for the
// current type reads the new one.
class TestNotifier : public net::NetworkChangeNotifier {
public:
    ConnectionType GetCurrentConnectionType() const override { return type; }
    void Change(ConnectionType t)
    {
        type = t;
        NotifyConnectionTypeChanged(t);
    }
    ConnectionType type = CONNECTION_WIFI;
};

// Records the types heard and the thread they arrived on. There is no lock: done runs last, so
// whoever it wakes finds seen and on already filled in.
struct Recorder : net::NetworkChangeNotifier::ConnectionTypeObserver {
    void OnConnectionTypeChanged(net::NetworkChangeNotifier::ConnectionType type) override
    {
        seen.push_back(type);
        on = std::this_thread::get_id();
        if (done) done();
    }
    std::vector<net::NetworkChangeNotifier::ConnectionType> seen;
    std::thread::id on;
    std::function<void()> done;
};

TEST(NetworkChangeTest, ObserversHearOnTheirOwnThreads)
{
    // Must come before the notifier is built; with none in place the answer is UNKNOWN.
    EXPECT_EQ(net::NetworkChangeNotifier::GetConnectionType(), net::NetworkChangeNotifier::CONNECTION_UNKNOWN);
    base::SingleThreadTaskExecutor executor;
    TestNotifier notifier;
    EXPECT_EQ(net::NetworkChangeNotifier::GetConnectionType(), net::NetworkChangeNotifier::CONNECTION_WIFI);
    base::Thread worker("observer");
    ASSERT_TRUE(worker.Start());
    Recorder here, there, removed;
    base::WaitableEvent added, heard;
    // Registering from a task on the worker ties this observer to the worker's thread, which is
    // where its notice must arrive.
    worker.task_runner()->PostTask([&] {
        net::NetworkChangeNotifier::AddConnectionTypeObserver(&there);
        there.done = [&] { heard.Signal(); };
        added.Signal();
    });
    // Without this wait, Change could run before the worker has registered its observer or set
    // done, and heard would never be signalled.
    added.Wait();
    net::NetworkChangeNotifier::AddConnectionTypeObserver(&here);
    net::NetworkChangeNotifier::AddConnectionTypeObserver(&removed);
    base::RunLoop loop;
    here.done = loop.QuitClosure();
    notifier.Change(net::NetworkChangeNotifier::CONNECTION_NONE);
    // Change has only queued the notice for this thread, and nothing runs it until loop.Run.
    // Removing the observer in between must drop that notice, so removed.seen stays empty.
    net::NetworkChangeNotifier::RemoveConnectionTypeObserver(&removed);  // before its notice runs
    loop.Run();
    ASSERT_TRUE(heard.TimedWait(base::TimeDelta::FromSeconds(10)));
    worker.task_runner()->PostTask([&] { net::NetworkChangeNotifier::RemoveConnectionTypeObserver(&there); });
    // Once the worker has stopped, nothing else touches there, and its fields can be read from
    // this thread.
    worker.Stop();
    EXPECT_EQ(here.seen, (std::vector<net::NetworkChangeNotifier::ConnectionType>{
                             net::NetworkChangeNotifier::CONNECTION_NONE}));
    EXPECT_EQ(here.on, std::this_thread::get_id());
    EXPECT_EQ(there.seen.size(), 1u);
    EXPECT_NE(there.on, std::this_thread::get_id());
    EXPECT_TRUE(removed.seen.empty());
    EXPECT_TRUE(net::NetworkChangeNotifier::IsOffline());
    net::NetworkChangeNotifier::RemoveConnectionTypeObserver(&here);
}

}  // namespace

#include "net/proxy_resolution/proxy_config_service.h"

namespace {

class TestProxyService : public net::ProxyConfigService {
public:
    ConfigAvailability GetLatestProxyConfig(net::ProxyConfig* config) override
    {
        *config = latest;
        return CONFIG_VALID;
    }
    // Stores the config before notifying, so an observer that calls GetLatestProxyConfig gets the
    // new one.
    void Set(const net::ProxyConfig& config)
    {
        latest = config;
        NotifyObservers(config, CONFIG_VALID);
    }
    net::ProxyConfig latest;
};

// Reduces a config to the proxy it picks for one fixed https request, so configs can be compared
// as strings.
struct ProxyObserver : net::ProxyConfigService::Observer {
    void OnProxyConfigChanged(const net::ProxyConfig& config, net::ProxyConfigService::ConfigAvailability) override
    {
        seen.push_back(config.ProxyFor("https", "www.example.com", 443).ToURI());
    }
    std::vector<std::string> seen;
};

TEST(ProxyConfigTest, ProxyChoiceAndObservers)
{
    net::ProxyConfig config;
    config.proxy_for_http = net::ProxyServer::FromURI("http-proxy:3128");
    config.proxy_for_https = net::ProxyServer::FromURI("socks5://s:1080");
    ASSERT_TRUE(config.bypass_rules.ParseFromString("*.internal"));
    EXPECT_EQ(config.ProxyFor("http", "a.test", 80).ToURI(), "http://http-proxy:3128");
    EXPECT_EQ(config.ProxyFor("https", "a.test", 443).ToURI(), "socks5://s:1080");
    EXPECT_EQ(config.ProxyFor("https", "x.internal", 443).ToURI(), "direct://");
    // No proxy is set for ws here, so it goes direct; it doesn't borrow the http or https one.
    EXPECT_EQ(config.ProxyFor("ws", "a.test", 80).ToURI(), "direct://");
    EXPECT_EQ(config.ProxyFor("http", "localhost", 80).ToURI(), "direct://");
    config.single_proxy = net::ProxyServer::FromURI("one:8080");
    EXPECT_EQ(config.ProxyFor("https", "a.test", 443).ToURI(), "http://one:8080");
    EXPECT_EQ(net::ProxyConfig::CreateDirect().ProxyFor("http", "a.test", 80).ToURI(), "direct://");

    net::ProxyConfigServiceFixed fixed(config);
    net::ProxyConfig got;
    EXPECT_EQ(fixed.GetLatestProxyConfig(&got), net::ProxyConfigService::CONFIG_VALID);
    EXPECT_EQ(got.single_proxy.ToURI(), "http://one:8080");

    TestProxyService service;
    ProxyObserver a, b;
    service.AddObserver(&a);
    service.AddObserver(&a);  // once only
    service.AddObserver(&b);
    service.Set(config);
    service.RemoveObserver(&b);
    service.Set(net::ProxyConfig::CreateDirect());
    // Two Set calls give two entries; a double registration of a would give four. b was removed
    // between the calls and has only the first.
    EXPECT_EQ(a.seen, (std::vector<std::string>{"http://one:8080", "direct://"}));
    EXPECT_EQ(b.seen, (std::vector<std::string>{"http://one:8080"}));
}

}  // namespace
