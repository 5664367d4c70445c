// Host zoom levels on the real browser: a page is laid out at its host's
// level of its context's map, the incognito context follows the persistent
// one's changes and keeps its own to itself, and each context's zoom event
// manager hears its changes and its pages' own zoom. Also the incognito
// context's network takes the proxy of its own preferences.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/path_service.h"
#include "components/zoom/zoom_event_manager.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "content/browser/host_zoom_map.h"
#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "pexa_delegate.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "port/base/base_paths_mivo.h"
#include "port/cef/libcef/browser/alloy/alloy_off_the_record_browser_context.h"
#include "support/loopback_proxy.h"
#include "support/run_loop.h"
#include "support/test_pages.h"
#include "support/test_root.h"

namespace {

using content::HostZoomMap;
using engine_kit_test::TestPageFactory;
using MIVO::Pexa::PexaImpl;
using web_view_test::RunUntil;

std::string Evaluate(const std::shared_ptr<PexaImpl>& pexa, const std::string& code)
{
    auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(pexa->GetDelegate());
    CefRefPtr<CefBrowserHostBase> host = delegate ? delegate->GetHostBase() : nullptr;
    if (!host) return "(no host)";
    std::string result;
    bool done = false;
    host->EvaluateScript("String(" + code + ")", [&](CefRefPtr<CefValue> value, const std::string& exception) {
        result = value && value->GetType() == VTYPE_STRING ? value->GetString().ToString() : "(exception) " + exception;
        done = true;
    });
    RunUntil([&] { return done; });
    return result;
}

struct Layout {
    double ratio = 0;
    int width = 0;
};

Layout LayoutOf(const std::shared_ptr<PexaImpl>& pexa)
{
    Layout layout;
    std::string text = Evaluate(pexa, "devicePixelRatio + ' ' + innerWidth");
    if (std::sscanf(text.c_str(), "%lf %d", &layout.ratio, &layout.width) != 2) return Layout();
    return layout;
}

// Waits until the page shows base ratio times factor; the last layout seen.
Layout WaitForFactor(const std::shared_ptr<PexaImpl>& pexa, double base, double factor)
{
    Layout seen;
    RunUntil([&] {
        seen = LayoutOf(pexa);
        return std::fabs(seen.ratio - base * factor) < 0.01;
    });
    return seen;
}

std::shared_ptr<PexaImpl> MakeView(bool incognito)
{
    static char surface[1];
    MIVO::Pexa::PexaCreateInfo info;
    info.width = 320;
    info.height = 240;
    info.output_frame_callback = [](const char*, uint32_t, uint32_t) { return true; };
    info.init_args.is_enhance_surface = true;
    info.enhance_surface_info = surface;
    info.incognito_mode = incognito;
    std::shared_ptr<PexaImpl> pexa;
    CreatePexa(info, pexa);
    // The page's own handlers record input.
    if (pexa) pexa->GetPreference()->PutJavaScriptEnabled(true);
    return pexa;
}

bool LoadAndWait(const std::shared_ptr<PexaImpl>& pexa, const std::string& url, const std::string& title)
{
    if (pexa->Load(url) != 0) return false;
    return RunUntil([&] { return pexa->PageLoadProgress() == 100 && pexa->Title() == title; });
}

TEST(HostZoomBrowserTest, PagesFollowTheirContextsHostLevels)
{
    std::string cache = web_view_test::Root() + "/host_zoom_cache";
    mkdir(cache.c_str(), 0700);
    base::PathService::Override(base::DIR_CACHE_MIVO, base::FilePath(cache));
    HostZoomMap* normal_map = HostZoomMap::GetForRequestContext(CefRequestContext::GetGlobalContext());
    ASSERT_NE(normal_map, nullptr);
    // Set before start-up: pages made later still get it.
    normal_map->SetZoomLevelForHost("zoom.test.invalid", 2);

    InitializeWebEngine(MIVO::Pexa::PexaInitArgs());
    CefRefPtr<TestPageFactory> pages = new TestPageFactory();
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "zoom.test.invalid", pages));
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", "other.test.invalid", pages));
    pages->Add("https://zoom.test.invalid/z",
               {"text/html", "<title>zoomed</title><body style='margin:0;height:100vh'"
                             " onmousedown='window.down = event.clientX + \" \" + event.clientY'>"});
    pages->Add("https://other.test.invalid/o", {"text/html", "<title>other</title>"});
    AlloyOffTheRecordBrowserContext* otr_context = AlloyOffTheRecordBrowserContext::GetInstance();
    HostZoomMap* otr_map = otr_context->host_zoom_map();
    ASSERT_NE(otr_map, nullptr);
    ASSERT_NE(otr_map, normal_map);
    // The incognito context's network is made with its first page: through
    // the proxy of its preferences from then on.
    web_view_test::LoopbackProxy proxy;
    ASSERT_GT(proxy.port(), 0);
    otr_context->GetPrefs()->SetString(PrefProxyConfigTracker::kModePref, "fixed_servers");
    otr_context->GetPrefs()->SetString(PrefProxyConfigTracker::kServerPref, "127.0.0.1:" + std::to_string(proxy.port()));

    // What each context's zoom event manager hears.
    std::vector<HostZoomMap::ZoomLevelChange> normal_events, otr_events;
    auto normal_subscription =
        zoom::ZoomEventManager::GetForBrowserContext(CefRequestContext::GetGlobalContext().get())
            ->AddZoomLevelChangedCallback([&](const HostZoomMap::ZoomLevelChange& c) { normal_events.push_back(c); });
    auto otr_subscription = zoom::ZoomEventManager::GetForBrowserContext(otr_context->request_context().get())
                                ->AddZoomLevelChangedCallback(
                                    [&](const HostZoomMap::ZoomLevelChange& c) { otr_events.push_back(c); });

    std::shared_ptr<PexaImpl> normal = MakeView(false);
    std::shared_ptr<PexaImpl> otr = MakeView(true);
    ASSERT_TRUE(normal && otr);

    ASSERT_TRUE(LoadAndWait(otr, "http://proxied.test.invalid/p", "via proxy"));
    std::vector<std::string> requests = proxy.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0], "GET http://proxied.test.invalid/p HTTP/1.1");
    // The persistent context's pages do not take it: the name is looked up
    // directly and fails (the kit shows its error page).
    ASSERT_EQ(normal->Load("http://proxied.test.invalid/p"), 0);
    EXPECT_TRUE(RunUntil([&] { return normal->GetUrl().rfind("data:text/html", 0) == 0; }));
    requests = proxy.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET http://proxied.test.invalid/p HTTP/1.1"), 1);

    // A host without a level: the view's own ratio and width (320 device pixels).
    ASSERT_TRUE(LoadAndWait(normal, "https://other.test.invalid/o", "other"));
    Layout plain = LayoutOf(normal);
    ASSERT_GT(plain.ratio, 0);
    ASSERT_GT(plain.width, 0);
    const double base = plain.ratio;

    // The persistent level reaches pages of both contexts: the same device
    // pixels over 1.44 times fewer CSS pixels.
    ASSERT_TRUE(LoadAndWait(otr, "https://zoom.test.invalid/z", "zoomed"));
    EXPECT_NEAR(WaitForFactor(otr, base, 1.44).ratio, base * 1.44, 0.01);
    ASSERT_TRUE(LoadAndWait(normal, "https://zoom.test.invalid/z", "zoomed"));
    Layout zoomed = WaitForFactor(normal, base, 1.44);
    EXPECT_NEAR(zoomed.ratio, base * 1.44, 0.01);
    EXPECT_NEAR(zoomed.width, plain.width / 1.44, 1.0);
    // A press at a view point lands where the zoomed page shows it.
    auto delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(normal->GetDelegate());
    ASSERT_TRUE(delegate && delegate->GetHostBase());
    CefMouseEvent press;
    press.x = 72;
    press.y = 36;
    delegate->GetHostBase()->SendMouseClickEvent(press, MBT_LEFT, false, 1);
    delegate->GetHostBase()->SendMouseClickEvent(press, MBT_LEFT, true, 1);
    std::string down;
    RunUntil([&] { return (down = Evaluate(normal, "window.down")) != "undefined"; });
    EXPECT_EQ(down, "50 25");

    // A persistent change reaches open pages of both contexts; the scheme
    // and host level wins over the host's.
    normal_map->SetZoomLevelForHostAndScheme("https", "zoom.test.invalid", -1);
    EXPECT_NEAR(WaitForFactor(normal, base, 1 / 1.2).ratio, base / 1.2, 0.01);
    EXPECT_NEAR(WaitForFactor(otr, base, 1 / 1.2).ratio, base / 1.2, 0.01);
    EXPECT_DOUBLE_EQ(otr_map->GetZoomLevelForHostAndScheme("https", "zoom.test.invalid"), -1);

    // Both managers heard it: the incognito map follows the persistent one.
    ASSERT_FALSE(normal_events.empty());
    EXPECT_EQ(normal_events.back().mode, HostZoomMap::ZOOM_CHANGED_FOR_SCHEME_AND_HOST);
    EXPECT_EQ(normal_events.back().host, "zoom.test.invalid");
    EXPECT_DOUBLE_EQ(normal_events.back().zoom_level, -1);
    ASSERT_FALSE(otr_events.empty());
    EXPECT_EQ(otr_events.back().host, "zoom.test.invalid");
    EXPECT_DOUBLE_EQ(otr_events.back().zoom_level, -1);

    // An incognito change stays incognito, for its manager too.
    size_t normal_heard = normal_events.size();
    otr_map->SetZoomLevelForHostAndScheme("https", "zoom.test.invalid", 1);
    EXPECT_EQ(normal_events.size(), normal_heard);
    EXPECT_DOUBLE_EQ(otr_events.back().zoom_level, 1);
    EXPECT_NEAR(WaitForFactor(otr, base, 1.2).ratio, base * 1.2, 0.01);
    EXPECT_NEAR(LayoutOf(normal).ratio, base / 1.2, 0.01);
    EXPECT_DOUBLE_EQ(normal_map->GetZoomLevelForHostAndScheme("https", "zoom.test.invalid"), -1);
    otr_map->SetZoomLevelForHost("other.test.invalid", 3);
    EXPECT_DOUBLE_EQ(normal_map->GetZoomLevelForHostAndScheme("https", "other.test.invalid"), 0);

    // Back to the default level: the page is laid out as without a map.
    normal_map->SetZoomLevelForHostAndScheme("https", "zoom.test.invalid", 0);
    Layout back = WaitForFactor(normal, base, 1.0);
    EXPECT_NEAR(back.ratio, base, 0.01);
    EXPECT_EQ(back.width, plain.width);
    EXPECT_NEAR(WaitForFactor(otr, base, 1.0).ratio, base, 0.01);

    // A persistent default reaches the incognito map.
    normal_map->SetDefaultZoomLevel(1);
    EXPECT_DOUBLE_EQ(otr_map->GetDefaultZoomLevel(), 1);
    EXPECT_DOUBLE_EQ(otr_map->GetZoomLevelForHostAndScheme("https", "unset.test.invalid"), 1);
    normal_map->SetDefaultZoomLevel(0);

    // The view's own zoom (control and equals) is a temporary zoom of its
    // page, heard by its context's manager only.
    normal_heard = normal_events.size();
    size_t otr_heard = otr_events.size();
    {
        auto otr_delegate = std::dynamic_pointer_cast<MIVO::Pexa::PexaDelegate>(otr->GetDelegate());
        ASSERT_TRUE(otr_delegate && otr_delegate->GetHostBase());
        otr_delegate->GetHostBase()->ContentsZoomChange(true);
    }
    ASSERT_EQ(otr_events.size(), otr_heard + 1);
    EXPECT_EQ(otr_events.back().mode, HostZoomMap::ZOOM_CHANGED_TEMPORARY_ZOOM);
    EXPECT_EQ(otr_events.back().scheme, "https");
    EXPECT_EQ(otr_events.back().host, "zoom.test.invalid");
    EXPECT_DOUBLE_EQ(otr_events.back().zoom_level, 2);
    EXPECT_EQ(normal_events.size(), normal_heard);
    // The page shows it as its scale.
    EXPECT_TRUE(RunUntil([&] { return Evaluate(otr, "visualViewport.scale.toFixed(2)") == "1.44"; }));

    otr->OnDestroy();
    otr.reset();
    normal->OnDestroy();
    normal.reset();
    CefShutdown();
}

}  // namespace
