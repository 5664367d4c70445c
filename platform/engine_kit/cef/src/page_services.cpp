#include "base/logging.h"
#include "content/frame_decoder.h"
#include "kit/browser_host_core.h"

using devtools::Json;
using devtools::Reply;

void CefBrowserHostCore::SetUserAgentOverride(const std::string& user_agent)
{
    // An empty override restores the browser's own agent.
    Send("Emulation.setUserAgentOverride", {{"userAgent", user_agent}});
}

void CefBrowserHostCore::SetNetworkOffline(bool offline)
{
    Send("Network.emulateNetworkConditions",
         {{"offline", offline}, {"latency", 0}, {"downloadThroughput", -1}, {"uploadThroughput", -1}});
}

void CefBrowserHostCore::PrintToPdf(std::function<void(std::vector<uint8_t>)> callback)
{
    Send("Page.printToPDF", {{"printBackground", true}}, [callback](Reply r) {
        std::vector<uint8_t> pdf;
        if (!r.ok || !r.result.contains("data") || !r.result["data"].is_string() ||
            !content::DecodeBase64(r.result["data"].get<std::string>(), &pdf)) {
            LOG(ERROR) << "print to PDF failed: " << r.error;
            pdf.clear();
        }
        if (callback) callback(std::move(pdf));
    });
}

void CefBrowserHostCore::CaptureMhtml(std::function<void(std::string)> callback)
{
    Send("Page.captureSnapshot", {{"format", "mhtml"}}, [callback](Reply r) {
        std::string mhtml = r.ok ? r.result.value("data", "") : "";
        if (mhtml.empty()) LOG(ERROR) << "page archive failed: " << r.error;
        if (callback) callback(std::move(mhtml));
    });
}
