// The framework's application object, one per process: framework start-up,
// custom schemes, the host's web-inited callback and browser creation.
#ifndef MIVO_PEXA_APPLICATION_H
#define MIVO_PEXA_APPLICATION_H

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "include/cef_app.h"

namespace MIVO {
namespace Pexa {

class PexaHandlerDelegate;
class PexaPreferenceDelegate;

// Schemes a native module registered before the engine starts.
class PexaSchemeRegistrar : public CefSchemeRegistrar {
public:
    bool AddCustomScheme(const CefString& scheme_name, int options) override
    {
        schemes_.emplace_back(scheme_name.ToString(), options);
        return true;
    }
    const std::vector<std::pair<std::string, int>>& schemes() const { return schemes_; }

private:
    std::vector<std::pair<std::string, int>> schemes_;
};

// Splits a "mivo-custom-scheme" value into (name, options); parsing stops
// at the first entry without exactly three fields.
std::vector<std::pair<std::string, int>> ParseCustomSchemes(const std::string& value);

class PexaApplication : public CefApp, public CefBrowserProcessHandler, public CefRenderProcessHandler {
public:
    // The process-wide object; the caller owns one reference (Release).
    static PexaApplication* GetInstance();
    // True when that was the last reference.
    bool Release() const override;
    static bool IsCefInitialized();

    void InitializeCef(const CefMainArgs& args, const CefSettings& settings);
    void CreateBrowser(std::shared_ptr<PexaPreferenceDelegate> preference, const std::string& url,
                       CefRefPtr<PexaHandlerDelegate> client, void* window, bool incognito_mode);
    void RegisterCustomSchemes(const std::string& scheme, int32_t options);
    // Run once from OnContextInitialized; replaces an earlier one.
    void SetPendingTask(std::function<void()> task) { pending_task_ = std::move(task); }

    // CefApp
    void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) override;
    // The browser's HTTP cache is limited to 20 MiB on device type 0.
    void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) override;
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
    // CefBrowserProcessHandler
    void OnContextInitialized() override;
    void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) override;
    // CefRenderProcessHandler
    void OnWebKitInitialized() override;

    void AddRef() const override { ref_count_.AddRef(); }
    bool HasOneRef() const override { return ref_count_.HasOneRef(); }
    bool HasAtLeastOneRef() const override { return ref_count_.HasAtLeastOneRef(); }

private:
    PexaApplication() = default;
    ~PexaApplication() override;
    CefRefCount ref_count_;
    std::function<void()> pending_task_;
    PexaSchemeRegistrar registrar_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_APPLICATION_H
