// The loading predictor of a browser context: hints that a URL is about to
// be loaded open connections to its origin (preconnect) or resolve its host
// (preresolve). Preconnects open the predictor's socket count of sockets.
// UI thread.
#ifndef CHROME_BROWSER_PREDICTORS_LOADING_PREDICTOR_H_
#define CHROME_BROWSER_PREDICTORS_LOADING_PREDICTOR_H_

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace predictors {

enum class HintOrigin { NAVIGATION = 0, EXTERNAL = 1, OMNIBOX = 2 };

class LoadingPredictor {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Opens sockets connections to the URL's origin (credentials allowed).
    using Preconnector = std::function<void(const std::string& browser_context_id, const std::string& url, int sockets)>;

    explicit LoadingPredictor(std::string browser_context_id);
    LoadingPredictor(const LoadingPredictor&) = delete;
    LoadingPredictor& operator=(const LoadingPredictor&) = delete;

    // Only the omnibox kind is acted on: a new origin, or 10 s since the
    // last preconnect (60 s since the last preresolve), gives one.
    void PrepareForPageLoad(const std::string& url, HintOrigin origin, bool preconnectable);
    void Shutdown() { shutdown_ = true; }

    void set_preconnect_socket_count(int count) { socket_count_ = count; }
    int preconnect_socket_count() const { return socket_count_; }
    // The hosts resolved so far: the browser resolves as it connects, so a
    // preresolve is only recorded.
    const std::vector<std::string>& preresolved_hosts() const { return preresolved_; }

    // Tests: the clock and the preconnect step (null restores the kit's
    // hidden-page fetches).
    void SetClockForTesting(Clock clock) { clock_ = std::move(clock); }
    static void SetPreconnectorForTesting(Preconnector preconnector);

private:
    std::string browser_context_id_;
    int socket_count_ = 1;
    bool shutdown_ = false;
    std::string last_omnibox_origin_;
    bool preconnected_ = false, preresolved_once_ = false;
    std::chrono::steady_clock::time_point last_preconnect_, last_preresolve_;
    std::vector<std::string> preresolved_;
    Clock clock_;
};

class LoadingPredictorFactory {
public:
    // The context's predictor ("" the default context), made on first use;
    // it lives for the process.
    static LoadingPredictor* GetForBrowserContext(const std::string& browser_context_id);
};

}  // namespace predictors

#endif
