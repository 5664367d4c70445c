// The visited-URL list in its preference, the segregated preference file,
// and the loading predictor's hint rules, without a browser.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "port/chrome/browser/predictors/loading_predictor.h"
#include "port/chrome/browser/predictors/visited_url_store.h"
#include "support/test_root.h"

namespace {

using predictors::VisitedUrlEntry;
using predictors::VisitedUrlStore;

std::string TempPath(const std::string& name) { return web_view_test::Root() + "/" + name; }

// A file that cannot be opened reads as an empty string, so the caller's comparison fails instead
// of this helper.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Registers one list besides the visited URLs. The services here do not name it among their
// persisted preferences, so it shows what stays in memory.
prefs::PrefRegistrySimple Registry()
{
    prefs::PrefRegistrySimple registry;
    predictors::RegisterVisitedUrlsPref(&registry);
    registry.RegisterListPref("other.list");
    return registry;
}

// Builds a stored entry in the store's own form; the origin comes from FromUrl, as it does for a
// recorded visit.
base::Value Entry(const std::string& url, int count)
{
    base::Value::Dict dict;
    dict["url"] = base::Value(url);
    dict["count"] = base::Value(count);
    dict["origin"] = base::Value(VisitedUrlEntry::FromUrl(url).origin);
    return base::Value(std::move(dict));
}

TEST(SegregatedPrefsTest, OnlyTheVisitedUrlsReachTheFile)
{
    std::string path = TempPath("LocalPrefs.json");
    {
        prefs::PrefService service(Registry(), path, {predictors::kVisitedUrlsPref});
        EXPECT_TRUE(service.GetList(predictors::kVisitedUrlsPref).empty());
        ASSERT_TRUE(service.SetList(predictors::kVisitedUrlsPref, {Entry("https://a.test/", 2)}));
        ASSERT_TRUE(service.SetList("other.list", {base::Value("memory only")}));
        // A name missing from the registry is refused with false rather than created.
        EXPECT_FALSE(service.SetList("not.registered", {}));
        // Asserted, so that the file is compared only after a write that reported success.
        ASSERT_TRUE(service.CommitPendingWrite());
    }
    // The exact text fixes the format: nested objects, no spaces, and keys in alphabetical order
    // although Entry() sets url first. It also proves that other.list was left out.
    EXPECT_EQ(ReadFile(path),
              R"({"predictors":{"visited_urls":[{"count":2,"origin":"https://a.test/","url":"https://a.test/"}]}})");
    prefs::PrefService reloaded(Registry(), path, {predictors::kVisitedUrlsPref});
    ASSERT_EQ(reloaded.GetList(predictors::kVisitedUrlsPref).size(), 1u);
    EXPECT_TRUE(reloaded.GetList("other.list").empty());

    // Three ways to be unusable: no JSON at all, a root that is not an object, and a string where
    // the list belongs. Each must load as an empty list.
    for (const char* broken : {"not json", "[1,2]", R"({"predictors":{"visited_urls":"a string"}})"}) {
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before the service below loads it.
        std::ofstream(path, std::ios::trunc) << broken;
        prefs::PrefService service(Registry(), path, {predictors::kVisitedUrlsPref});
        EXPECT_TRUE(service.GetList(predictors::kVisitedUrlsPref).empty()) << broken;
    }
}

// Points the process-wide store at this fixture's own preferences. The store outlives each test,
// so both its preference pointer and what it remembers have to be reset around every one.
class VisitedUrlStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VisitedUrlStore::SetPrefServiceForTesting(&prefs);
        store()->ResetForTesting();
    }
    void TearDown() override
    {
        // prefs is destroyed with the fixture, so the store must let go of it first.
        VisitedUrlStore::SetPrefServiceForTesting(nullptr);
        store()->ResetForTesting();
    }
    VisitedUrlStore* store() { return VisitedUrlStore::GetInstance(); }
    void Visit(const std::string& url) { store()->RecordVisit(VisitedUrlEntry::FromUrl(url)); }
    // (url, count) of the stored list, in order.
    std::vector<std::pair<std::string, int>> Stored()
    {
        std::vector<std::pair<std::string, int>> out;
        for (const base::Value& v : prefs.GetList(predictors::kVisitedUrlsPref)) {
            out.emplace_back(v.GetDict().at("url").GetString(), v.GetDict().at("count").GetInt());
        }
        return out;
    }

    // Made anew for each test but on the same path, so a list left by an earlier test may be
    // loaded again. Tests that check Stored() first write a list of their own.
    prefs::PrefService prefs{Registry(), TempPath("visited.json"), {predictors::kVisitedUrlsPref}};
};

TEST_F(VisitedUrlStoreTest, EntriesCarryTheirOrigin)
{
    struct Case {
        std::string url, origin;
    } cases[] = {
        {"https://a.test/x?y", "https://a.test/"},
        {"https://a.test:443/", "https://a.test/"},
        {"http://b.test:8080/p", "http://b.test:8080/"},
        {"not a url", ""},
    };
    // The origin drops path and query, omits the default port 443 but keeps 8080, and ends in a
    // slash. Text that does not parse as a URL gives an empty origin.
    for (const Case& c : cases) EXPECT_EQ(VisitedUrlEntry::FromUrl(c.url).origin, c.origin) << c.url;
}

TEST_F(VisitedUrlStoreTest, RepeatedVisitsCountAndTheRunKeepsTwentyUrls)
{
    for (int i = 0; i < 3; ++i) Visit("https://a.test/");
    EXPECT_EQ(Stored(), (std::vector<std::pair<std::string, int>>{{"https://a.test/", 3}}));
    // These are twenty more URLs after the first, 21 in all. The limit is 20, so /21 is turned
    // away and /20 stays last: a full list keeps its old entries.
    for (int i = 2; i <= 21; ++i) Visit("https://a.test/" + std::to_string(i));
    EXPECT_EQ(Stored().size(), 20u);
    EXPECT_EQ(Stored().back().first, "https://a.test/20");
    Visit("https://a.test/5");
    EXPECT_EQ(Stored().size(), 20u);
    // A known URL is still counted when the list is full, and it keeps its place: index 0 is the
    // bare URL, 1 is /2, so 4 is /5.
    EXPECT_EQ(Stored()[4], std::make_pair(std::string("https://a.test/5"), 2));
    // The file has what the preference has.
    EXPECT_NE(ReadFile(prefs.json_path()).find(R"("count":3)"), std::string::npos);
}

TEST_F(VisitedUrlStoreTest, PreconnectSetTakesTheMostVisitedAndTheFirstStored)
{
    // With count 9 this entry would lead the ranking, but without a URL it is skipped.
    base::Value::Dict no_url;
    no_url["count"] = base::Value(9);
    no_url["origin"] = base::Value("https://x.test/");
    base::Value::Dict no_count;
    no_count["url"] = base::Value("https://f.test/");
    no_count["origin"] = base::Value("https://f.test/");
    prefs.SetList(predictors::kVisitedUrlsPref,
                  {Entry("https://a.test/", 1), Entry("https://b.test/", 5), base::Value(std::move(no_url)),
                   Entry("https://c.test/", 2), Entry("https://d.test/", 5), Entry("https://e.test/", 1),
                   base::Value(std::move(no_count))});
    // The result joins two choices. d stands late in the list but gets in by its count of 5; a has
    // count 1 but gets in by standing first. e has count 1 and stands late, so it fails both ways,
    // and the entry without a count is left out too.
    std::set<std::string> expected = {"https://a.test/", "https://b.test/", "https://c.test/", "https://d.test/"};
    EXPECT_EQ(store()->GetPreconnectUrls(), expected);
    // The list was read once and the preference emptied: this run's visits only.
    EXPECT_TRUE(Stored().empty());
    // The second call returns the remembered set, since the preference is empty by now.
    EXPECT_EQ(store()->GetPreconnectUrls(), expected);
    Visit("https://g.test/");
    // The new visit starts a fresh list instead of joining the seven entries set above.
    EXPECT_EQ(Stored().size(), 1u);
}

TEST(LoadingPredictorTest, OmniboxHintsPreconnectNewOriginsAndAtMostEveryTenSeconds)
{
    std::vector<std::string> preconnects;
    // The hook is static and captures a local by reference, so it is cleared again at the end of
    // the test.
    predictors::LoadingPredictor::SetPreconnectorForTesting(
        [&](const std::string& context, const std::string& url, int sockets) {
            preconnects.push_back(context + "|" + url + "|" + std::to_string(sockets));
        });
    // The predictor sees this time through the clock lambda, so the ten-second rule is tested
    // without waiting.
    auto now = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    predictors::LoadingPredictor predictor("ctx");
    predictor.SetClockForTesting([&] { return now; });
    using predictors::HintOrigin;
    predictor.set_preconnect_socket_count(3);
    predictor.PrepareForPageLoad("https://a.test/1", HintOrigin::OMNIBOX, true);
    now += std::chrono::seconds(3);
    predictor.PrepareForPageLoad("https://a.test/2", HintOrigin::OMNIBOX, true);
    // The hint three seconds later has the same origin and is dropped. The preconnect gets the
    // full page URL, not the origin.
    EXPECT_EQ(preconnects, std::vector<std::string>({"ctx|https://a.test/1|3"}));
    predictor.PrepareForPageLoad("https://b.test/", HintOrigin::OMNIBOX, true);
    now += std::chrono::seconds(10);
    predictor.PrepareForPageLoad("https://b.test/again", HintOrigin::OMNIBOX, true);
    // a.test connected once and b.test twice: b.test is a new origin only three seconds after
    // a.test, and a gap of exactly ten seconds is enough to connect again.
    EXPECT_EQ(preconnects.size(), 3u);
    // Neither other hint kinds, hostless URLs nor non-HTTP schemes connect.
    predictor.PrepareForPageLoad("https://c.test/", HintOrigin::NAVIGATION, true);
    predictor.PrepareForPageLoad("data:text/plain,x", HintOrigin::OMNIBOX, true);
    predictor.PrepareForPageLoad("ftp://f.test/", HintOrigin::OMNIBOX, true);
    EXPECT_EQ(preconnects.size(), 3u);
    // Not preconnectable: only a preresolve, recorded.
    predictor.PrepareForPageLoad("https://r.test/", HintOrigin::OMNIBOX, false);
    predictor.PrepareForPageLoad("https://r.test/x", HintOrigin::OMNIBOX, false);
    // Two hints for one host at the same clock time leave one record, and it holds the host alone.
    EXPECT_EQ(predictor.preresolved_hosts(), std::vector<std::string>({"r.test"}));
    EXPECT_EQ(preconnects.size(), 3u);
    predictor.Shutdown();
    // z.test is a new origin that would have connected before Shutdown().
    predictor.PrepareForPageLoad("https://z.test/", HintOrigin::OMNIBOX, true);
    EXPECT_EQ(preconnects.size(), 3u);
    predictors::LoadingPredictor::SetPreconnectorForTesting(nullptr);
}

}  // namespace
