// The browser context of incognito web views: a browser context of its own
// in the browser (made with its first page), with the persistent context as
// parent. Nothing it holds outlives the process except visited links when a
// cache path was given.
#ifndef MIVO_PEXA_PORT_CEF_BROWSER_ALLOY_OFF_THE_RECORD_BROWSER_CONTEXT_H
#define MIVO_PEXA_PORT_CEF_BROWSER_ALLOY_OFF_THE_RECORD_BROWSER_CONTEXT_H

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "include/cef_request_context.h"

class AlloyOffTheRecordBrowserContext {
public:
    // The process's one off-the-record context (made on first use).
    static AlloyOffTheRecordBrowserContext* GetInstance();
    // Its request context; null before the framework is initialised.
    static CefRefPtr<CefRequestContext> GlobalRequestContext();

    explicit AlloyOffTheRecordBrowserContext(std::string cache_path);
    bool IsOffTheRecord() const { return true; }
    // Always empty: the context keeps no profile directory.
    std::string GetPath() const { return std::string(); }
    const std::string& cache_path() const { return cache_path_; }
    CefRefPtr<CefRequestContext> request_context() const { return request_context_; }

    // Visited links: in the "Visited Links" file of the cache path when one
    // was given (one URL a line), else in memory only.
    void AddVisitedURLs(const std::vector<std::string>& urls);
    bool IsVisited(const std::string& url);
    std::string visited_links_path() const;

private:
    std::string cache_path_;
    CefRefPtr<CefRequestContext> request_context_;
    std::mutex lock_;
    std::set<std::string> visited_;
};

extern "C" {
// The off-the-record request context with one reference for the caller;
// null before the framework is initialised.
CefRequestContext* cef_request_context_get_global_otrcontext();
}

#endif  // MIVO_PEXA_PORT_CEF_BROWSER_ALLOY_OFF_THE_RECORD_BROWSER_CONTEXT_H
