// Per-context services, profile keys, the zoom event manager and the
// proxy settings a context's network is made with, without a browser.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/keyed_service/keyed_service.h"
#include "components/keyed_service/profile_key.h"
#include "components/prefs/pref_service.h"
#include "components/proxy_config/pref_proxy_config_tracker.h"
#include "components/zoom/zoom_event_manager.h"
#include "content/browser/host_zoom_map.h"
#include "include/cef_request_context.h"
#include "kit/device_emulation.h"

namespace {

using content::HostZoomMap;

// Records what happens to the services of one test's factories.
struct Journal {
    std::vector<std::string> lines;
};

// Logs its construction, shutdown and destruction as "make", "shutdown" and "destroy" lines, so a
// test can compare the whole order with one vector.
class RecordingService : public KeyedService {
public:
    RecordingService(Journal* journal, std::string name) : journal_(journal), name_(std::move(name))
    {
        journal_->lines.push_back("make " + name_);
    }
    ~RecordingService() override { journal_->lines.push_back("destroy " + name_); }
    void Shutdown() override { journal_->lines.push_back("shutdown " + name_); }

private:
    // Not owned. The destructor still writes to it, so the journal must outlive the services; the
    // test declares it ahead of the factories and contexts.
    Journal* journal_;
    std::string name_;
};

CefRefPtr<CefRequestContext> MakeContext()
{
    CefRequestContextSettings settings;
    return CefRequestContext::CreateContext(settings);
}

TEST(KeyedServiceTest, ServicesAreMadeOncePerContextAndShutDownBeforeAnyIsDestroyed)
{
    Journal journal;
    // Constructing a factory is enough to make it known to the dependency manager: nothing below
    // passes it on, yet the manager creates and destroys its services.
    BrowserContextKeyedServiceFactory first(
        "First", [&](CefRequestContext*) { return std::make_unique<RecordingService>(&journal, "first"); });
    BrowserContextKeyedServiceFactory second(
        "Second", [&](CefRequestContext*) { return std::make_unique<RecordingService>(&journal, "second"); });
    CefRefPtr<CefRequestContext> a = MakeContext();
    CefRefPtr<CefRequestContext> b = MakeContext();

    // With false the factory only looks up, so nothing is made and the result is null. A null
    // context gives null even when creation is asked for.
    EXPECT_EQ(first.GetServiceForBrowserContext(a.get(), false), nullptr);
    EXPECT_EQ(first.GetServiceForBrowserContext(nullptr, true), nullptr);
    KeyedService* made = first.GetServiceForBrowserContext(a.get(), true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(first.GetServiceForBrowserContext(a.get(), true), made);
    EXPECT_NE(first.GetServiceForBrowserContext(b.get(), true), made);

    // Drops the "make" lines of the direct requests above, so that the next comparison sees just
    // what the manager adds.
    journal.lines.clear();
    auto* manager = BrowserContextDependencyManager::GetInstance();
    manager->CreateBrowserContextServices(a.get());  // only second is new
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"make second"}));
    journal.lines.clear();
    manager->DestroyBrowserContextServices(a.get());
    // Two passes, both with second ahead of first, the reverse of the order they were made in.
    // Since every shutdown comes before any destruction, a service can still reach another one
    // while it shuts down.
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"shutdown second", "shutdown first", "destroy second", "destroy first"}));
    EXPECT_EQ(first.GetServiceForBrowserContext(a.get(), false), nullptr);
    // The other context keeps its own.
    EXPECT_NE(first.GetServiceForBrowserContext(b.get(), false), nullptr);

    // A context going away takes its services with it.
    journal.lines.clear();
    // Drops the last reference, which destroys the context. Only the first factory had made a
    // service for it, hence two lines and not four.
    b = nullptr;
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"shutdown first", "destroy first"}));
}

TEST(KeyedServiceTest, AFactoryThatMakesNothingAnswersNull)
{
    // The null result is passed on to the caller even though creation was requested.
    BrowserContextKeyedServiceFactory empty("Empty", [](CefRequestContext*) { return nullptr; });
    CefRefPtr<CefRequestContext> context = MakeContext();
    EXPECT_EQ(empty.GetServiceForBrowserContext(context.get(), true), nullptr);
}

TEST(ProfileKeyTest, OffTheRecordKeysPointAtTheirOriginal)
{
    ProfileKey persistent("/data/profile");
    // The second argument makes the key off the record and is what GetOriginalKey returns. The
    // original is held by address, so it is declared first and destroyed last.
    ProfileKey incognito("", &persistent);
    EXPECT_FALSE(persistent.IsOffTheRecord());
    EXPECT_EQ(persistent.GetOriginalKey(), &persistent);
    EXPECT_TRUE(incognito.IsOffTheRecord());
    EXPECT_EQ(incognito.GetOriginalKey(), &persistent);
    EXPECT_EQ(persistent.GetPath(), "/data/profile");
    EXPECT_EQ(incognito.GetPrefs(), nullptr);

    CefRefPtr<CefRequestContext> a = MakeContext();
    CefRefPtr<CefRequestContext> b = MakeContext();
    SimpleKeyMap* map = SimpleKeyMap::GetInstance();
    map->Associate(a.get(), &persistent);
    map->Associate(b.get(), &incognito);
    EXPECT_EQ(map->GetForBrowserContext(a.get()), &persistent);
    EXPECT_EQ(map->GetForBrowserContext(b.get()), &incognito);
    // Associating a context again replaces its key; no Dissociate is needed in between.
    map->Associate(b.get(), &persistent);
    EXPECT_EQ(map->GetForBrowserContext(b.get()), &persistent);
    // The map is shared through GetInstance while the keys and contexts are locals, so the entries
    // are removed before those go out of scope.
    map->Dissociate(a.get());
    map->Dissociate(b.get());
    EXPECT_EQ(map->GetForBrowserContext(a.get()), nullptr);
    EXPECT_EQ(map->GetForBrowserContext(nullptr), nullptr);
}

// Counts the two notices separately, so a test can tell a changed default from a shutdown.
struct Observer : zoom::ZoomEventManagerObserver {
    int defaults = 0, shutdowns = 0;
    void OnDefaultZoomLevelChanged() override { ++defaults; }
    void OnZoomEventManagerShutdown() override { ++shutdowns; }
};

TEST(ZoomEventManagerTest, TheContextsZoomChangesReachSubscribersAndObservers)
{
    CefRefPtr<CefRequestContext> context = MakeContext();
    CefRefPtr<CefRequestContext> other = MakeContext();
    zoom::ZoomEventManager* events = zoom::ZoomEventManager::GetForBrowserContext(context.get());
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(zoom::ZoomEventManager::GetForBrowserContext(context.get()), events);
    EXPECT_EQ(zoom::ZoomEventManager::GetForBrowserContext(nullptr), nullptr);

    std::vector<HostZoomMap::ZoomLevelChange> seen;
    // The returned subscription keeps the callback registered; resetting it further down ends the
    // calls.
    auto subscription = events->AddZoomLevelChangedCallback(
        [&](const HostZoomMap::ZoomLevelChange& change) { seen.push_back(change); });
    Observer observer;
    events->AddZoomEventManagerObserver(&observer);

    HostZoomMap* map = HostZoomMap::GetForRequestContext(context);
    map->SetZoomLevelForHost("a.test", 2);
    map->SetZoomLevelForHostAndScheme("https", "b.test", -1);
    HostZoomMap::GetForRequestContext(other)->SetZoomLevelForHost("c.test", 3);  // another context's
    // Reported to the manager directly, without going through the map, and still delivered to the
    // same subscribers.
    events->OnZoomLevelChanged({HostZoomMap::ZOOM_CHANGED_TEMPORARY_ZOOM, "d.test", "https", 4});
    // The three are a.test, b.test and d.test. The change to c.test was made in the other
    // context's map and must not show up here.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].mode, HostZoomMap::ZOOM_CHANGED_FOR_HOST);
    EXPECT_EQ(seen[0].host, "a.test");
    EXPECT_DOUBLE_EQ(seen[0].zoom_level, 2);
    EXPECT_EQ(seen[1].mode, HostZoomMap::ZOOM_CHANGED_FOR_SCHEME_AND_HOST);
    EXPECT_EQ(seen[1].scheme, "https");
    EXPECT_EQ(seen[1].host, "b.test");
    EXPECT_EQ(seen[2].mode, HostZoomMap::ZOOM_CHANGED_TEMPORARY_ZOOM);
    EXPECT_EQ(seen[2].host, "d.test");

    map->SetDefaultZoomLevel(1);
    map->SetDefaultZoomLevel(1);  // no change, no notice
    EXPECT_EQ(observer.defaults, 1);

    subscription.reset();
    events->RemoveZoomEventManagerObserver(&observer);
    // Both values really change, 2 to 0 and 1 to 0, so the unchanged counts below come from the
    // removed subscription and observer and not from a skipped notice.
    map->SetZoomLevelForHost("a.test", 0);
    map->SetDefaultZoomLevel(0);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(observer.defaults, 1);

    // Shut down with the context's services: observers told, the map no longer followed.
    events->AddZoomEventManagerObserver(&observer);
    auto later = events->AddZoomLevelChangedCallback(
        [&](const HostZoomMap::ZoomLevelChange& change) { seen.push_back(change); });
    // Called directly, ahead of the manager's destruction below, so that the map can be changed
    // while the events object still exists but no longer follows it.
    events->Shutdown();
    EXPECT_EQ(observer.shutdowns, 1);
    map->SetZoomLevelForHost("a.test", 5);
    EXPECT_EQ(seen.size(), 3u);
    BrowserContextDependencyManager::GetInstance()->DestroyBrowserContextServices(context.get());
    later.reset();  // outlives the manager
}

TEST(PrefProxyConfigTrackerTest, TheModeChoosesWhatTheContextsNetworkIsMadeWith)
{
    prefs::PrefRegistrySimple registry;
    PrefProxyConfigTracker::RegisterPrefs(&registry);
    // The preferences must be registered before the service is built, since it takes the registry
    // in its constructor.
    prefs::PrefService prefs(registry, std::string(), {});
    CefRefPtr<CefRequestContext> context = MakeContext();
    CefRefPtr<CefRequestContext> other = MakeContext();
    // The platform-wide setting that a context falls back to. It is shared by all contexts, so the
    // test clears it at the end.
    cef_kit::SetBrowserContextProxy("platform.test:3128", "*.local");
    auto tracker = std::make_unique<PrefProxyConfigTracker>(&prefs, context.get());
    // An empty want_server means a direct connection, not a missing answer. In the "direct" row
    // the stored ignored.test:1 and a.test are passed over and both results are empty, while
    // "system" with the same server gives platform.test:3128.
    struct Case {
        const char* mode;
        const char* server;
        const char* bypass;
        const char* want_server;
        const char* want_bypass;
    } cases[] = {
        {"", "", "", "platform.test:3128", "*.local"},
        {"system", "ignored.test:1", "", "platform.test:3128", "*.local"},
        {"direct", "ignored.test:1", "a.test", "", ""},
        {"fixed_servers", "own.test:8080", "a.test;*.b.test", "own.test:8080", "a.test;*.b.test"},
        {"fixed_servers", "", "a.test", "platform.test:3128", "*.local"},  // no server: logged
        {"pac_script", "own.test:8080", "", "platform.test:3128", "*.local"},  // unknown: logged
    };
    for (const Case& c : cases) {
        // All three preferences are rewritten for each row, so no value carries over from the row
        // before. The tracker picks up the changes by itself; nothing here tells it to refresh.
        prefs.SetString(PrefProxyConfigTracker::kModePref, c.mode);
        prefs.SetString(PrefProxyConfigTracker::kServerPref, c.server);
        prefs.SetString(PrefProxyConfigTracker::kBypassListPref, c.bypass);
        // Starting from "x" shows that the empty strings expected for "direct" were really
        // written.
        std::string server = "x", bypass = "x";
        cef_kit::GetBrowserContextProxyFor(context.get(), &server, &bypass);
        EXPECT_EQ(server, c.want_server) << c.mode << " " << c.server;
        EXPECT_EQ(bypass, c.want_bypass) << c.mode << " " << c.server;
        std::string own_server, own_bypass;
        tracker->GetEffectiveProxyConfig(&own_server, &own_bypass);
        // The tracker's own answer must agree with what the context's network is given.
        EXPECT_EQ(own_server, server) << c.mode;
        // Another context keeps the platform's.
        cef_kit::GetBrowserContextProxyFor(other.get(), &server, &bypass);
        EXPECT_EQ(server, "platform.test:3128") << c.mode;
    }

    // Detached (its preferences going away): the platform's again.
    prefs.SetString(PrefProxyConfigTracker::kModePref, "direct");
    // The mode was just set to "direct", which would give an empty server. Getting the platform's
    // server instead shows that the preferences no longer count after detaching, even with the
    // tracker still alive.
    tracker->DetachFromPrefService();
    std::string server, bypass;
    cef_kit::GetBrowserContextProxyFor(context.get(), &server, &bypass);
    EXPECT_EQ(server, "platform.test:3128");
    tracker->GetEffectiveProxyConfig(&server, &bypass);
    EXPECT_EQ(server, "platform.test:3128");
    tracker.reset();
    // Clears the platform-wide proxy so that tests run later in the same process do not start with
    // it.
    cef_kit::SetBrowserContextProxy("", "");
}

}  // namespace
