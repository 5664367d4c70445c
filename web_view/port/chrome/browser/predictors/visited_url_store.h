// Main-frame URLs visited in a run, with visit counts, kept in the
// preference "predictors.visited_urls" ({"url", "count", "origin"} a URL);
// at the next start the most visited and the first stored ones are
// preconnected. One store a process. UI thread.
#ifndef CHROME_BROWSER_PREDICTORS_VISITED_URL_STORE_H_
#define CHROME_BROWSER_PREDICTORS_VISITED_URL_STORE_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "components/prefs/pref_service.h"

namespace predictors {

constexpr char kVisitedUrlsPref[] = "predictors.visited_urls";

struct VisitedUrlEntry {
    std::string url;
    std::string origin;  // "scheme://host[:port]/", the port only when not the scheme's default
    int32_t count = 1;
    static VisitedUrlEntry FromUrl(const std::string& url);
};

void RegisterVisitedUrlsPref(prefs::PrefRegistrySimple* registry);

class VisitedUrlStore {
public:
    static constexpr size_t kMaxRunEntries = 20;

    static VisitedUrlStore* GetInstance();
    // The preferences of the first browser context: the default context's,
    // kept in "LocalPrefs.json" of the engine's data directory, made on
    // first use; null before the framework runs.
    static prefs::PrefService* GetPrefService();
    // Tests: the preferences to use (null: the default ones again).
    static void SetPrefServiceForTesting(prefs::PrefService* service);

    void RecordVisit(const VisitedUrlEntry& entry);
    // At most six URLs: three by count, the first three stored.
    std::set<std::string> GetPreconnectUrls();

    // Tests: a new run.
    void ResetForTesting();

private:
    std::vector<VisitedUrlEntry> stored_;
    std::vector<VisitedUrlEntry> stored_by_count_;
    std::vector<VisitedUrlEntry> run_;
};

// The start-up step: preconnects the store's URLs through the default
// context's loading predictor.
void PreconnectVisitedUrls();

}  // namespace predictors

#endif
