#include "port/chrome/browser/predictors/loading_predictor.h"

#include <map>
#include <memory>

#include "base/logging.h"
#include "kit/kit.h"
#include "url/gurl.h"

namespace predictors {
namespace {

constexpr auto kMinPreconnectInterval = std::chrono::seconds(10);
constexpr auto kMinPreresolveInterval = std::chrono::seconds(60);

LoadingPredictor::Preconnector& PreconnectorOverride()
{
    static LoadingPredictor::Preconnector* preconnector = new LoadingPredictor::Preconnector();
    return *preconnector;
}

void Preconnect(const std::string& browser_context_id, const std::string& url, int sockets)
{
    if (PreconnectorOverride()) {
        PreconnectorOverride()(browser_context_id, url, sockets);
        return;
    }
    cef_kit::FetchFromHiddenPage(browser_context_id, url, sockets);
}

}  // namespace

LoadingPredictor::LoadingPredictor(std::string browser_context_id)
    : browser_context_id_(std::move(browser_context_id)), clock_([] { return std::chrono::steady_clock::now(); })
{
}

void LoadingPredictor::SetPreconnectorForTesting(Preconnector preconnector)
{
    PreconnectorOverride() = std::move(preconnector);
}

void LoadingPredictor::PrepareForPageLoad(const std::string& url, HintOrigin origin, bool preconnectable)
{
    if (shutdown_ || origin != HintOrigin::OMNIBOX) return;
    GURL parsed(url);
    if (!parsed.is_valid() || parsed.host().empty()) return;
    std::string hint_origin = parsed.Origin();
    bool is_new_origin = hint_origin != last_omnibox_origin_;
    last_omnibox_origin_ = hint_origin;
    auto now = clock_();
    if (preconnectable) {
        if (is_new_origin || !preconnected_ || now - last_preconnect_ >= kMinPreconnectInterval) {
            preconnected_ = true;
            last_preconnect_ = now;
            if (parsed.SchemeIsHTTPOrHTTPS()) Preconnect(browser_context_id_, parsed.spec(), socket_count_);
        }
        return;
    }
    if (is_new_origin || !preresolved_once_ || now - last_preresolve_ >= kMinPreresolveInterval) {
        preresolved_once_ = true;
        last_preresolve_ = now;
        if (parsed.SchemeIsHTTPOrHTTPS()) preresolved_.push_back(parsed.host());
    }
}

LoadingPredictor* LoadingPredictorFactory::GetForBrowserContext(const std::string& browser_context_id)
{
    static auto* predictors = new std::map<std::string, std::unique_ptr<LoadingPredictor>>();
    std::unique_ptr<LoadingPredictor>& slot = (*predictors)[browser_context_id];
    if (!slot) slot.reset(new LoadingPredictor(browser_context_id));
    return slot.get();
}

}  // namespace predictors
