// The host web storage without a browser: no framework before start-up,
// origin checks, the UI-thread guard of the blocking forms, collectors that
// answer when the framework drops them, and the off-the-record context's
// visited links, preferences, profile key, services and proxy. Runs after the data-base tests, which start the engine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "cef_delegate/pexa_web_storage_delegate.h"
#include "components/keyed_service/profile_key.h"
#include "components/zoom/zoom_event_manager.h"
#include "kit/device_emulation.h"
#include "pexa_web_storage.h"
#include "port/cef/libcef/browser/alloy/alloy_off_the_record_browser_context.h"
#include "support/test_root.h"

namespace {

using namespace MIVO::Pexa;

// Keeps each value it is handed instead of just the last, so a test can check how many times a
// collector answered as well as what it answered.
template <typename T>
struct Record : public PexaValueCallback<T> {
    void OnReceiveValue(T value) override { values.push_back(value); }
    std::vector<T> values;
};

TEST(WebStorageTest, OneObjectAndOriginChecks)
{
    PexaWebStorage* storage = GetWebStorage();
    EXPECT_EQ(storage, GetWebStorage());
    // The engine runs (started by the data-base tests) and this is its UI thread.
    EXPECT_EQ(storage->DeleteOrigin(""), 17100011);
    // Text that is not a URL gets the same code as an empty origin, from the deleting form and
    // from the two reading forms alike.
    EXPECT_EQ(storage->DeleteOrigin("not a url"), 17100011);
    EXPECT_EQ(storage->GetOriginQuota("not a url"), 17100011);
    EXPECT_EQ(storage->GetOriginUsage(""), 17100011);
}

TEST(WebStorageTest, BlockingFormsOnTheUiThreadAnswerAtOnce)
{
    PexaWebStorage* storage = GetWebStorage();
    auto start = std::chrono::steady_clock::now();
    // An empty list and -1 are the answers when the blocking forms are called on the UI thread.
    // The time limit below covers all three calls together, so a wait in one of them fails the
    // test even if its value is right.
    EXPECT_TRUE(storage->GetOrigins().empty());
    EXPECT_EQ(storage->GetOriginQuota("https://store.test.invalid"), -1);
    EXPECT_EQ(storage->GetOriginUsage("https://store.test.invalid"), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(WebStorageTest, CollectorsReleasedUnansweredWakeTheWaiter)
{
    auto event = std::make_shared<base::WaitableEvent>(base::WaitableEvent::ResetPolicy::AUTOMATIC);
    auto values = std::make_shared<Record<int64_t>>();
    {
        // The inner scope drops the collector's reference with no answer given. Its release has to
        // deliver -1 and signal the event; without the signal a blocking caller would go on
        // waiting.
        CefRefPtr<ValueCollector> dropped = new ValueCollector(event, values);
    }
    EXPECT_TRUE(event->IsSignaled());
    EXPECT_EQ(values->values, std::vector<int64_t>{-1});

    auto lists = std::make_shared<Record<std::vector<PexaWebStorageOrigin>>>();
    {
        // A null event is the form without a waiter: the answer reaches the callback alone.
        CefRefPtr<OriginsCollector> answered = new OriginsCollector(nullptr, lists);
        // Origins, quotas and usages arrive as three parallel lists and are joined by index. Entry
        // 1 becomes b.test.invalid with "200" and "2" turned into the numbers 200 and 2.
        answered->OnOrigins({"https://a.test.invalid/", "https://b.test.invalid/"});
        answered->OnQuotas({"100", "200"});
        answered->OnUsages({"1", "2"});
        answered->OnComplete();
    }
    ASSERT_EQ(lists->values.size(), 1u) << "answered once, not again when released";
    ASSERT_EQ(lists->values[0].size(), 2u);
    EXPECT_EQ(lists->values[0][1].origin, "https://b.test.invalid/");
    EXPECT_EQ(lists->values[0][1].quota, 200);
    EXPECT_EQ(lists->values[0][1].usage, 2);
    {
        // Released before any list came, this one still answers, with an empty list, which takes
        // the recorded answers from one to two.
        CefRefPtr<OriginsCollector> dropped = new OriginsCollector(nullptr, lists);
    }
    ASSERT_EQ(lists->values.size(), 2u);
    EXPECT_TRUE(lists->values[1].empty());
}

TEST(WebStorageTest, VisitedLinksPersistOnlyWithACachePath)
{
    // With an empty cache path a visited link is known to the live context, but there is no path
    // to write it to.
    AlloyOffTheRecordBrowserContext memory_only("");
    memory_only.AddVisitedURLs({"https://a.test.invalid/"});
    EXPECT_TRUE(memory_only.IsVisited("https://a.test.invalid/"));
    EXPECT_TRUE(memory_only.visited_links_path().empty());
    EXPECT_TRUE(memory_only.GetPath().empty());

    std::string dir = web_view_test::Root() + "/otr_cache";
    mkdir(dir.c_str(), 0700);
    {
        // The scope destroys this context before the next one opens the same directory, so the
        // link found there can only have come through the saved data.
        AlloyOffTheRecordBrowserContext kept(dir);
        kept.AddVisitedURLs({"https://b.test.invalid/"});
    }
    AlloyOffTheRecordBrowserContext again(dir);
    EXPECT_TRUE(again.IsVisited("https://b.test.invalid/"));
    // This link was added to the memory-only context alone and must not turn up in a stored one.
    EXPECT_FALSE(again.IsVisited("https://a.test.invalid/"));
}

TEST(WebStorageTest, OffTheRecordPrefsStayInMemory)
{
    std::string dir = web_view_test::Root() + "/otr_prefs";
    mkdir(dir.c_str(), 0700);
    // Both contexts use one directory, so a preference shared through it would show up as equal
    // salts or as a print setting changed in both.
    AlloyOffTheRecordBrowserContext first(dir);
    AlloyOffTheRecordBrowserContext second(dir);
    // A salt per context, the same for each ask, none written.
    std::string salt = first.GetMediaDeviceIDSalt();
    EXPECT_EQ(salt.size(), 32u);
    EXPECT_EQ(first.GetMediaDeviceIDSalt(), salt);
    EXPECT_NE(second.GetMediaDeviceIDSalt(), salt);
    EXPECT_TRUE(first.GetPrefs()->json_path().empty());

    EXPECT_TRUE(first.IsPrintPreviewSupported());
    // The preference says "disabled", so true turns the support answer to false, and only in the
    // context it was set in.
    ASSERT_TRUE(first.GetPrefs()->SetBoolean("printing.print_preview_disabled", true));
    EXPECT_FALSE(first.IsPrintPreviewSupported());
    EXPECT_TRUE(second.IsPrintPreviewSupported());
    // A name of another type is refused and changes nothing.
    EXPECT_FALSE(first.GetPrefs()->SetString("printing.print_preview_disabled", "no"));
    EXPECT_FALSE(first.GetPrefs()->SetBoolean("media.device_id_salt", true));
    EXPECT_EQ(first.GetMediaDeviceIDSalt(), salt);
    EXPECT_FALSE(first.IsPrintPreviewSupported());
}

TEST(WebStorageTest, OffTheRecordContextHasItsKeyServicesAndProxyForItsLifeOnly)
{
    // The platform's proxy is set before the contexts are made; each starts from it until its own
    // preferences say otherwise.
    cef_kit::SetBrowserContextProxy("platform.test:3128", "");
    CefRefPtr<CefRequestContext> global = CefRequestContext::GetGlobalContext();
    CefRefPtr<CefRequestContext> context;
    {
        std::string dir = web_view_test::Root() + "/otr_key";
        mkdir(dir.c_str(), 0700);
        AlloyOffTheRecordBrowserContext otr(dir);
        // This reference outlives the browser context, so the lookups after the block can still
        // ask about the same request context.
        context = otr.request_context();
        // Its key: the cache path, off the record, the persistent context's
        // key as original (one for both of these contexts), its preferences.
        ProfileKey* key = otr.GetProfileKey();
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(SimpleKeyMap::GetInstance()->GetForBrowserContext(context.get()), key);
        EXPECT_TRUE(key->IsOffTheRecord());
        EXPECT_EQ(key->GetPath(), dir);
        EXPECT_EQ(key->GetPrefs(), otr.GetPrefs());
        ProfileKey* original = key->GetOriginalKey();
        // The checks below need a separate original key, so the test stops here if the key is its
        // own original.
        ASSERT_NE(original, key);
        EXPECT_FALSE(original->IsOffTheRecord());
        EXPECT_EQ(original->GetPath(), global->GetCachePath().ToString());
        EXPECT_EQ(SimpleKeyMap::GetInstance()->GetForBrowserContext(global.get()), original);
        // An empty path gives a memory-only context, yet its original key is the same object as
        // the first one's.
        AlloyOffTheRecordBrowserContext second("");
        EXPECT_EQ(second.GetProfileKey()->GetOriginalKey(), original);

        // Its services were made with it.
        EXPECT_NE(zoom::ZoomEventManager::GetForBrowserContext(context.get()), nullptr);

        // Its network takes the proxy of its own preferences.
        std::string server, bypass;
        cef_kit::GetBrowserContextProxyFor(context.get(), &server, &bypass);
        EXPECT_EQ(server, "platform.test:3128");
        // The mode and the server together replace the platform's proxy for this context; the
        // second context goes on reporting platform.test:3128.
        otr.GetPrefs()->SetString(PrefProxyConfigTracker::kModePref, "fixed_servers");
        otr.GetPrefs()->SetString(PrefProxyConfigTracker::kServerPref, "127.0.0.1:9");
        cef_kit::GetBrowserContextProxyFor(context.get(), &server, &bypass);
        EXPECT_EQ(server, "127.0.0.1:9");
        cef_kit::GetBrowserContextProxyFor(second.request_context().get(), &server, &bypass);
        EXPECT_EQ(server, "platform.test:3128");
    }
    // Gone with the context: no key, the platform's proxy.
    EXPECT_EQ(SimpleKeyMap::GetInstance()->GetForBrowserContext(context.get()), nullptr);
    std::string server, bypass;
    cef_kit::GetBrowserContextProxyFor(context.get(), &server, &bypass);
    EXPECT_EQ(server, "platform.test:3128");
    // The platform proxy is process-wide, so it is emptied again for the tests that follow.
    cef_kit::SetBrowserContextProxy("", "");
}

}  // namespace
