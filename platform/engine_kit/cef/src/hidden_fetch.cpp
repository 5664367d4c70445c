// Fetches from a hidden blank page of a browser context, one page a
// context, made on first use: a preconnect opens its sockets this way,
// as the protocol has no preconnect command.
#include <map>
#include <string>
#include <vector>

#include "base/logging.h"
#include "kit/kit.h"
#include "src/kit_context.h"

namespace cef_kit {
namespace {

// The session belongs to the connection it was opened on; when that is no longer the current one,
// the next fetch makes a new page.
struct HiddenPage {
    const devtools::Connection* connection = nullptr;  // the browser it lives in
    std::string session;
};

std::map<std::string, HiddenPage>& HiddenPages()
{
    // Allocated once and never freed, so no destructor runs at process exit.
    static std::map<std::string, HiddenPage>* pages = new std::map<std::string, HiddenPage>();
    return *pages;
}

struct QueuedFetch {
    std::string browser_context_id;
    std::string url;
    int count;
};

std::vector<QueuedFetch>& Queued()
{
    static std::vector<QueuedFetch>* queued = new std::vector<QueuedFetch>();
    return *queued;
}

}  // namespace

void RunQueuedHiddenFetches(bool launched)
{
    std::vector<QueuedFetch> queued;
    // The swap empties the queue before the first fetch runs, so an entry queued during the loop
    // cannot change the vector being walked.
    queued.swap(Queued());
    for (const QueuedFetch& fetch : queued) {
        if (launched) {
            FetchFromHiddenPage(fetch.browser_context_id, fetch.url, fetch.count);
        } else {
            LOG(ERROR) << "no hidden fetch of " << fetch.url << ": the browser did not start";
        }
    }
}

bool FetchFromHiddenPage(const std::string& browser_context_id, const std::string& url, int count)
{
    Context* c = Context::Get();
    devtools::Connection* connection = c ? c->connection() : nullptr;
    if (!connection && c && c->launching()) {
        // The network service starts before the browser it lives in.
        if (count >= 1) Queued().push_back({browser_context_id, url, count});
        return true;
    }
    if (!connection) {
        LOG(ERROR) << "no hidden fetch of " << url << ": no browser runs";
        return false;
    }
    // Tested after the connection, so a count of 0 still fails when no browser runs, but makes no
    // page when one does.
    if (count < 1) return true;
    HiddenPage& page = HiddenPages()[browser_context_id];
    if (page.connection != connection || page.session.empty()) {
        devtools::Json create = {{"url", "about:blank"}, {"background", true}};
        if (!browser_context_id.empty()) create["browserContextId"] = browser_context_id;
        devtools::Reply target = connection->Call("Target.createTarget", create);
        std::string target_id = target.ok ? target.result.value("targetId", "") : "";
        // When no target was made, its failed reply stands in for the attach reply, so the one
        // test below covers both steps and logs the right error.
        devtools::Reply attached = target_id.empty()
                                       ? target
                                       : connection->Call("Target.attachToTarget",
                                                          {{"targetId", target_id}, {"flatten", true}});
        if (!attached.ok || attached.result.value("sessionId", "").empty()) {
            LOG(ERROR) << "no hidden page for fetches: " << attached.error;
            // The lookup with [] already added an entry; it goes again, which also makes the page
            // reference unusable from here on.
            HiddenPages().erase(browser_context_id);
            return false;
        }
        page.connection = connection;
        page.session = attached.result["sessionId"].get<std::string>();
    }
    // Dumping the URL as JSON gives a quoted and escaped string literal, so a quote or backslash
    // in it does not end the literal early. The loop starts all the fetches without waiting for
    // one another, and no-store keeps the HTTP cache from answering them.
    std::string expression = "(() => { const url = " + devtools::Json(url).dump() + "; for (let i = 0; i < " +
                             std::to_string(count) +
                             "; ++i) fetch(url, {mode: 'no-cors', credentials: 'include', cache: 'no-store'})"
                             ".catch(() => {}); })()";
    // The script's result is not waited for: true means it was sent, not that a fetch succeeded.
    connection->Send("Runtime.evaluate", {{"expression", expression}}, page.session, nullptr);
    return true;
}

}  // namespace cef_kit
