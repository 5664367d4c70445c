#include "port/cef/libcef/browser/alloy/alloy_off_the_record_browser_context.h"

#include <fstream>

#include "base/logging.h"
#include "pexa_application.h"

namespace {

constexpr char kVisitedLinks[] = "Visited Links";

}  // namespace

AlloyOffTheRecordBrowserContext* AlloyOffTheRecordBrowserContext::GetInstance()
{
    static AlloyOffTheRecordBrowserContext* context = new AlloyOffTheRecordBrowserContext(std::string());
    return context;
}

CefRefPtr<CefRequestContext> AlloyOffTheRecordBrowserContext::GlobalRequestContext()
{
    if (!MIVO::Pexa::PexaApplication::IsCefInitialized()) {
        LOG(ERROR) << "Check failed: false. the off-the-record context needs an initialised framework";
        return nullptr;
    }
    return GetInstance()->request_context();
}

AlloyOffTheRecordBrowserContext::AlloyOffTheRecordBrowserContext(std::string cache_path)
    : cache_path_(std::move(cache_path))
{
    CefRequestContextSettings settings;
    settings.cache_path = cache_path_;
    request_context_ = CefRequestContext::CreateContext(settings);
    if (cache_path_.empty()) return;
    std::ifstream in(visited_links_path());
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) visited_.insert(line);
    }
}

std::string AlloyOffTheRecordBrowserContext::visited_links_path() const
{
    return cache_path_.empty() ? std::string() : cache_path_ + "/" + kVisitedLinks;
}

void AlloyOffTheRecordBrowserContext::AddVisitedURLs(const std::vector<std::string>& urls)
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> added;
    for (const std::string& url : urls) {
        if (url.empty() || url.find('\n') != std::string::npos) continue;
        if (visited_.insert(url).second) added.push_back(url);
    }
    if (cache_path_.empty() || added.empty()) return;
    std::ofstream out(visited_links_path(), std::ios::app);
    for (const std::string& url : added) out << url << '\n';
}

bool AlloyOffTheRecordBrowserContext::IsVisited(const std::string& url)
{
    std::lock_guard<std::mutex> hold(lock_);
    return visited_.count(url) != 0;
}

CefRequestContext* cef_request_context_get_global_otrcontext()
{
    CefRefPtr<CefRequestContext> context = AlloyOffTheRecordBrowserContext::GlobalRequestContext();
    if (context) context->AddRef();
    return context.get();
}
