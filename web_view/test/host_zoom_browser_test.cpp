// Host zoom levels on the real browser: a page is laid out at its host's
// level of its context's map, the incognito context follows the persistent
// one's changes and keeps its own to itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "base/path_service.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "content/browser/host_zoom_map.h"
#include "include/cef_app.h"
#include "include/cef_scheme.h"
#include "pexa_delegate.h"
#include "pexa_engine.h"
#include "pexa_impl.h"
#include "port/base/base_paths_mivo.h"
#include "port/cef/libcef/browser/alloy/alloy_off_the_record_browser_context.h"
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
    HostZoomMap* otr_map = AlloyOffTheRecordBrowserContext::GetInstance()->host_zoom_map();
    ASSERT_NE(otr_map, nullptr);
    ASSERT_NE(otr_map, normal_map);

    std::shared_ptr<PexaImpl> normal = MakeView(false);
    std::shared_ptr<PexaImpl> otr = MakeView(true);
    ASSERT_TRUE(normal && otr);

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

    // An incognito change stays incognito.
    otr_map->SetZoomLevelForHostAndScheme("https", "zoom.test.invalid", 1);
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

    otr->OnDestroy();
    otr.reset();
    normal->OnDestroy();
    normal.reset();
    CefShutdown();
}

}  // namespace
