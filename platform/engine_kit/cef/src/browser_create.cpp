#include "base/logging.h"
#include "include/cef_browser.h"
#include "src/kit_context.h"

namespace {

CefRefPtr<CefBrowserHostCore> CreateNow(const CefBrowserHostCore::CreateParams& params, const std::string& url)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    if (!c) return nullptr;
    CefRefPtr<CefBrowserHostCore> host = c->CreateHost(params);
    if (!host) return nullptr;
    std::string browser_context = c->BrowserContextFor(host->GetRequestContext());
    if (!host->Attach(browser_context, url)) {
        LOG(ERROR) << "browser creation failed";
        return nullptr;
    }
    return host;
}

CefBrowserHostCore::CreateParams MakeParams(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                            const CefBrowserSettings& settings,
                                            CefRefPtr<CefDictionaryValue> extra_info,
                                            CefRefPtr<CefRequestContext> request_context)
{
    CefBrowserHostCore::CreateParams params;
    params.window_info = window_info;
    params.client = client;
    params.settings = settings;
    params.extra_info = extra_info;
    params.request_context = request_context;
    return params;
}

}  // namespace

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefDictionaryValue> extra_info,
                                   CefRefPtr<CefRequestContext> request_context)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    if (!c) {
        LOG(ERROR) << "CreateBrowser before CefInitialize";
        return false;
    }
    CefBrowserHostCore::CreateParams params = MakeParams(window_info, client, settings, extra_info, request_context);
    std::string target = url.ToString();
    c->PostUi([params, target] { CreateNow(params, target); });
    return true;
}

CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                                        const CefString& url, const CefBrowserSettings& settings,
                                                        CefRefPtr<CefDictionaryValue> extra_info,
                                                        CefRefPtr<CefRequestContext> request_context)
{
    cef_kit::Context* c = cef_kit::Context::Get();
    if (!c || !c->OnUiThread()) {
        LOG(ERROR) << "CreateBrowserSync needs the UI thread of an initialised framework";
        return nullptr;
    }
    CefRefPtr<CefBrowserHostCore> host =
        CreateNow(MakeParams(window_info, client, settings, extra_info, request_context), url.ToString());
    return host ? host->browser() : nullptr;
}
