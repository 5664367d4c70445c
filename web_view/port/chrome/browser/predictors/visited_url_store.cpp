#include "port/chrome/browser/predictors/visited_url_store.h"

#include <algorithm>
#include <map>
#include <memory>

#include "base/logging.h"
#include "base/path_service.h"
#include "include/cef_request_context.h"
#include "port/base/base_paths_mivo.h"
#include "port/chrome/browser/predictors/loading_predictor.h"
#include "url/gurl.h"

namespace predictors {
namespace {

prefs::PrefService*& PrefServiceOverride()
{
    static prefs::PrefService* service = nullptr;
    return service;
}

base::Value ToDict(const VisitedUrlEntry& entry)
{
    base::Value::Dict dict;
    dict["url"] = base::Value(entry.url);
    dict["count"] = base::Value(static_cast<int>(entry.count));
    dict["origin"] = base::Value(entry.origin);
    return base::Value(std::move(dict));
}

}  // namespace

VisitedUrlEntry VisitedUrlEntry::FromUrl(const std::string& url)
{
    GURL parsed(url);
    VisitedUrlEntry entry;
    entry.url = parsed.is_valid() ? parsed.spec() : url;
    std::string origin = parsed.Origin();
    int default_port = parsed.SchemeIs("https") || parsed.SchemeIs("wss") ? 443
                       : parsed.SchemeIs("http") || parsed.SchemeIs("ws") ? 80
                       : parsed.SchemeIs("ftp")                           ? 21
                                                                          : -1;
    if (!origin.empty() && parsed.port() >= 0 && parsed.port() == default_port) {
        origin = parsed.scheme() + "://" + parsed.host();
    }
    entry.origin = origin.empty() ? std::string() : origin + "/";
    entry.count = 1;
    return entry;
}

void RegisterVisitedUrlsPref(prefs::PrefRegistrySimple* registry) { registry->RegisterListPref(kVisitedUrlsPref); }

VisitedUrlStore* VisitedUrlStore::GetInstance()
{
    static VisitedUrlStore* store = new VisitedUrlStore();
    return store;
}

prefs::PrefService* VisitedUrlStore::GetPrefService()
{
    if (PrefServiceOverride()) return PrefServiceOverride();
    if (!CefRequestContext::GetGlobalContext()) return nullptr;
    static prefs::PrefService* service = [] {
        prefs::PrefRegistrySimple registry;
        RegisterVisitedUrlsPref(&registry);
        base::FilePath data_dir;
        std::string path;
        if (base::PathService::Get(base::DIR_LOCAL_DATA_MIVO, &data_dir) && !data_dir.empty()) {
            path = data_dir.Append("LocalPrefs.json").value();
        }
        // Every other preference stays in memory; this one is kept in the file.
        return new prefs::PrefService(registry, path, {kVisitedUrlsPref});
    }();
    return service;
}

void VisitedUrlStore::SetPrefServiceForTesting(prefs::PrefService* service) { PrefServiceOverride() = service; }

void VisitedUrlStore::ResetForTesting()
{
    stored_.clear();
    stored_by_count_.clear();
    run_.clear();
}

void VisitedUrlStore::RecordVisit(const VisitedUrlEntry& entry)
{
    prefs::PrefService* prefs = GetPrefService();
    if (!prefs) return;
    bool seen = false;
    for (VisitedUrlEntry& visited : run_) {
        if (visited.url != entry.url) continue;
        if (visited.count < INT32_MAX) ++visited.count;
        seen = true;
    }
    if (seen) {
        base::Value::List list;
        for (const VisitedUrlEntry& visited : run_) list.push_back(ToDict(visited));
        prefs->SetList(kVisitedUrlsPref, std::move(list));
        prefs->CommitPendingWrite();
        return;
    }
    if (run_.size() >= kMaxRunEntries) return;
    VisitedUrlEntry added = entry;
    added.count = 1;
    run_.push_back(added);
    base::Value::List list = prefs->GetList(kVisitedUrlsPref);
    list.push_back(ToDict(added));
    prefs->SetList(kVisitedUrlsPref, std::move(list));
    prefs->CommitPendingWrite();
}

std::set<std::string> VisitedUrlStore::GetPreconnectUrls()
{
    prefs::PrefService* prefs = stored_.empty() && stored_by_count_.empty() ? GetPrefService() : nullptr;
    if (prefs) {
        for (const base::Value& item : prefs->GetList(kVisitedUrlsPref)) {
            if (!item.is_dict()) continue;
            const base::Value::Dict& dict = item.GetDict();
            auto url = dict.find("url");
            auto origin = dict.find("origin");
            // An element that cannot be an entry is skipped.
            if (url == dict.end() || !url->second.is_string() || origin == dict.end() || !origin->second.is_string()) {
                continue;
            }
            VisitedUrlEntry entry;
            entry.url = url->second.GetString();
            entry.origin = origin->second.GetString();
            auto count = dict.find("count");
            entry.count = count != dict.end() && count->second.is_int() ? count->second.GetInt() : 0;
            stored_.push_back(entry);
        }
        stored_by_count_ = stored_;
        std::stable_sort(stored_by_count_.begin(), stored_by_count_.end(),
                         [](const VisitedUrlEntry& a, const VisitedUrlEntry& b) { return a.count > b.count; });
        prefs->ClearPref(kVisitedUrlsPref);
        prefs->CommitPendingWrite();
    }
    std::set<std::string> result;
    std::map<std::string, int64_t> counts;
    int counter = 1;
    for (const VisitedUrlEntry& entry : stored_by_count_) {
        auto known = counts.find(entry.url);
        if (known != counts.end()) {
            known->second += entry.count;
            continue;
        }
        if (counter > 3) break;
        counts[entry.url] = entry.count;
        result.insert(entry.url);
        ++counter;
    }
    for (size_t i = 0; i < stored_.size() && i < 3; ++i) result.insert(stored_[i].url);
    return result;
}

void PreconnectVisitedUrls()
{
    std::set<std::string> urls = VisitedUrlStore::GetInstance()->GetPreconnectUrls();
    if (!CefRequestContext::GetGlobalContext()) {
        LOG(ERROR) << "PrepareForPageLoad null browser_context";
        return;
    }
    LoadingPredictor* predictor = LoadingPredictorFactory::GetForBrowserContext("");
    if (!predictor) return;
    for (const std::string& url : urls) predictor->PrepareForPageLoad(url, HintOrigin::OMNIBOX, true);
}

}  // namespace predictors
