/*
 * Starts CEF once per process, registers the custom URL schemes and their handlers, and creates
 * windowless browsers for web views. InitializeCef installs the kit's hooks before it calls
 * CefInitialize, which calls back into this object: first for the command line and schemes, later
 * for OnContextInitialized, which registers the factories and runs the work queued for that
 * moment. Schemes come from the mivo-custom-scheme switch, which is passed on to child processes,
 * and from RegisterCustomSchemes. The application is a counted singleton whose global pointer
 * holds a reference of its own, so balanced releases by callers leave it alive until process exit.
 */
#include "pexa_application.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "base/logging.h"
#include "cef_delegate/pexa_handler_delegate.h"
#include "cef_delegate/pexa_preference_delegate.h"
#include "cef_delegate/pexa_scheme_handler_factory.h"
#include "cef_delegate/pexa_seams.h"
#include "include/cef_image.h"
#include "include/cef_browser.h"
#include "include/cef_request_context.h"
#include "include/cef_task.h"
#include "kit/browser_host_base.h"
#include "kit/kit.h"
#include "services/network/net_helpers.h"
#include "url/gurl.h"
#include "mivo_adapter_helper.h"
#include "port/cef/libcef/browser/alloy/alloy_browser_host_impl_mivo.h"
#include "port/cef/libcef/browser/alloy/alloy_off_the_record_browser_context.h"
#include "port/cef/libcef/browser/alloy/browser_platform_delegate_alloy.h"
#include "port/cef/libcef/browser/devtools/devtools_manager_delegate.h"
#include "port/cef/libcef/browser/icon_helper.h"
#include "port/cef/libcef/browser/permission/alloy_permission_manager.h"
#include "port/cef/libcef/browser/printing/print_page_hooks.h"
#include "port/cef/libcef/browser/webui/internal_pages_mivo.h"
#include "port/third_party/blink/clockboost_util.h"
#include "port/third_party/blink/renderer/core/editing/clipboard_image_marker_mivo.h"
#include "port/content/browser/loader/resource_url_loader.h"
#include "port/content/browser/touch_emulation_mivo.h"
#include "port/content/browser/webui/web_ui_url_loader_factory.h"

namespace MIVO {
namespace Pexa {
namespace {

// These match LUMOWEB_SCHEME_OPTION_CORS_ENABLED and LUMOWEB_SCHEME_OPTION_FETCH_ENABLED of the
// native interface; the numbers must stay equal.
constexpr int kSchemeCorsEnabled = 16;
constexpr int kSchemeFetchEnabled = 64;

// Atomic because IsCefInitialized and the first test in InitializeCef read it without a lock. It
// is set under g_init_mutex, and only after CefInitialize succeeded.
std::atomic<bool> g_cef_initialized{false};
std::mutex g_init_mutex;
std::mutex g_instance_mutex;
// Read and written only under g_instance_mutex.
PexaApplication* g_instance = nullptr;

// The page images a view's handler asks for come back to that handler.
CefRefPtr<PexaHandlerDelegate> HandlerOf(CefRefPtr<CefBrowser> browser)
{
    // Null when the browser, its host or its client is missing, or when the client is not a
    // PexaHandlerDelegate, so the image callbacks simply drop their result.
    CefRefPtr<CefClient> client = browser && browser->GetHost() ? browser->GetHost()->GetClient() : nullptr;
    return client ? dynamic_cast<PexaHandlerDelegate*>(client.get()) : nullptr;
}

void InstallImageSeams()
{
    PexaHandlerSeams& seams = HandlerSeams();
    seams.get_image_for_context_node = [](CefRefPtr<CefBrowser> browser) {
        CefRefPtr<CefBrowserHostBase> host = browser ? CefBrowserHostBase::FromHost(browser->GetHost()) : nullptr;
        if (!host) return;
        // The capture keeps the browser referenced until the image arrives. The handler is looked
        // up only then, so a client that has gone in the meantime is not called.
        host->GetImageForContextNode([browser](CefRefPtr<CefImage> image, const std::string&) {
            if (CefRefPtr<PexaHandlerDelegate> handler = HandlerOf(browser)) handler->OnGetImageForContextNode(image);
        });
    };
    seams.get_image_from_cache = [](CefRefPtr<CefBrowser> browser, const std::string& url) {
        CefRefPtr<CefBrowserHostBase> host = browser ? CefBrowserHostBase::FromHost(browser->GetHost()) : nullptr;
        if (!host) return;
        host->GetImageFromCache(url, [browser](CefRefPtr<CefImage> image) {
            if (CefRefPtr<PexaHandlerDelegate> handler = HandlerOf(browser)) handler->OnGetImageFromCache(image);
        });
    };
}

// Empty parts are dropped: "a;;b" gives "a" and "b", and an empty text gives an empty list.
std::vector<std::string> SplitNonEmpty(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        // When no separator is left, end is text.size(), so start becomes one past it and the loop
        // ends. With "a;b", start goes 0, 2, 4, and 4 is greater than the size 3.
        start = end + 1;
    }
    return parts;
}

// Drops the instance pointer's reference at process exit.
struct InstanceReleaser {
    ~InstanceReleaser()
    {
        PexaApplication* app = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_instance_mutex);
            app = g_instance;
        }
        // Released outside the lock: the last release runs the destructor, which takes
        // g_instance_mutex itself, and a std::mutex must not be locked twice by one thread.
        if (app) app->Release();
    }
} g_instance_releaser;

}  // namespace

// Reads entries of the form name,cors,fetch separated by semicolons, where "1" turns an option on
// and any other text leaves it off. For example "app,1,1;doc,0,1" gives app with 16 + 64 = 80 and
// doc with 64.
std::vector<std::pair<std::string, int>> ParseCustomSchemes(const std::string& value)
{
    std::vector<std::pair<std::string, int>> schemes;
    for (const std::string& entry : SplitNonEmpty(value, ';')) {
        std::vector<std::string> fields = SplitNonEmpty(entry, ',');
        // An entry without exactly three non-empty fields ends the parse. Entries before it are
        // kept, those after it are not read.
        if (fields.size() != 3) break;
        int options = 0;
        if (fields[1] == "1") options += kSchemeCorsEnabled;
        if (fields[2] == "1") options += kSchemeFetchEnabled;
        schemes.emplace_back(fields[0], options);
    }
    return schemes;
}

// The caller receives a reference of its own and must release it. The first call adds two, one for
// g_instance and one for the caller; later calls add one.
PexaApplication* PexaApplication::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instance_mutex);
    if (!g_instance) {
        g_instance = new PexaApplication();
        g_instance->AddRef();  // the instance pointer's own
    }
    g_instance->AddRef();
    return g_instance;
}

// Returns true when this call dropped the last reference and deleted the object. Don't call it
// with g_instance_mutex held, since the destructor locks that mutex.
bool PexaApplication::Release() const
{
    if (ref_count_.Release()) {
        delete this;
        return true;
    }
    return false;
}

PexaApplication::~PexaApplication()
{
    std::lock_guard<std::mutex> lock(g_instance_mutex);
    if (g_instance == this) g_instance = nullptr;
}

bool PexaApplication::IsCefInitialized() { return g_cef_initialized; }

void PexaApplication::InitializeCef(const CefMainArgs& args, const CefSettings& settings)
{
    if (g_cef_initialized) {
        LOG(INFO) << "has initialized cef.";
        return;
    }
    // In a child process this call runs the process to its end and returns its exit code, zero or
    // more. The browser process gets a negative value and goes on to initialize.
    int code = CefExecuteProcess(args, this, nullptr);
    if (code >= 0) {
        LOG(INFO) << "CefExecuteProcess returned : " << code;
        return;
    }
    std::lock_guard<std::mutex> lock(g_init_mutex);
    // Tested again under the lock, because another thread may have finished initializing while
    // this one waited.
    if (g_cef_initialized) return;
    // The hooks go in before CefInitialize, so they are in place when the engine starts to create
    // its objects.
    CefBrowserHostBase::InstallBrowserHostBase();
    CefBrowserPlatformDelegateAlloy::InstallTouchHit();
    IconContentsDelegate::Install();
    printing::InstallPrinting();
    CefDevToolsManagerDelegate::Install();
    AlloyPermissionManager::Install();
    MIVO::Pexa::InstallResourceScheduleReports();
    ClockboostUtil::InstallScriptRunHook();
    blink::InstallClipboardImageMarker();
    content::InstallTouchEmulation();
    InstallImageSeams();
    if (CefInitialize(args, settings, this, nullptr)) {
        g_cef_initialized = true;
    } else {
        LOG(ERROR) << "CefInitialize failed";
    }
}

// CEF calls this in every process, and a scheme has to be registered alike in each of them. Child
// processes learn the switch's schemes from the copy that OnBeforeChildProcessLaunch puts on their
// command line.
void PexaApplication::OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar)
{
    LOG(INFO) << "OnRegisterCustomSchemes";
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (command_line && command_line->HasSwitch("mivo-custom-scheme")) {
        std::string value = command_line->GetSwitchValue("mivo-custom-scheme").ToString();
        LOG(INFO) << "cmdline scheme:" << value;
        for (const auto& scheme : ParseCustomSchemes(value)) {
            LOG(INFO) << "scheme name:" << scheme.first << " scheme options:" << scheme.second;
            if (registrar) registrar->AddCustomScheme(scheme.first, scheme.second);
        }
    }
    for (const auto& scheme : registrar_.schemes()) {
        if (registrar) registrar->AddCustomScheme(scheme.first, scheme.second);
    }
    // The application package's files.
    if (registrar) registrar->AddCustomScheme("resource", CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_LOCAL);
    // Internal pages, with the standing of the kit's own "chrome".
    if (registrar) {
        registrar->AddCustomScheme(content::kLumowebScheme, CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_SECURE |
                                                                CEF_SCHEME_OPTION_CORS_ENABLED |
                                                                CEF_SCHEME_OPTION_DISPLAY_ISOLATED);
    }
}

// Only stores the scheme; OnRegisterCustomSchemes hands it to CEF during startup. A call made
// after that has no effect on the running engine.
void PexaApplication::RegisterCustomSchemes(const std::string& scheme, int32_t options)
{
    LOG(INFO) << "scheme_handler register custom schemes " << scheme;
    registrar_.AddCustomScheme(scheme, options);
}

void PexaApplication::OnBeforeCommandLineProcessing(const CefString&, CefRefPtr<CefCommandLine> command_line)
{
    // Only the limit: the headless browser would put every browser context's
    // cache, off-the-record ones too, in a directory given to it.
    MIVO::Pexa::SystemPropertiesAdapter* properties =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetSystemPropertiesInstance();
    if (command_line && properties && properties->GetDeviceType() == 0) {
        // The switch takes bytes: 20971520 is 20 * 1024 * 1024, or 20 MiB.
        command_line->AppendSwitchWithValue("disk-cache-size", "20971520");
    }
}

// Copies switches from this process's own command line to the child's, since a child does not
// inherit them by itself.
void PexaApplication::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line)
{
    LOG(INFO) << "PexaApplication::OnBeforeChildProcessLaunch";
    CefRefPtr<CefCommandLine> own = CefCommandLine::GetGlobalCommandLine();
    if (!own || !command_line) return;
    if (own->HasSwitch("mivo-custom-scheme")) {
        command_line->AppendSwitchWithValue("mivo-custom-scheme", own->GetSwitchValue("mivo-custom-scheme"));
    }
    if (own->HasSwitch("user-vexa-path")) {
        LOG(INFO) << "vexa package is not decompresssed";
        command_line->AppendSwitchWithValue("user-vexa-path", own->GetSwitchValue("user-vexa-path"));
    }
}

void PexaApplication::OnWebKitInitialized() { LOG(INFO) << "PexaApplication::OnWebKitInitialized"; }

void PexaApplication::OnContextInitialized()
{
    PexaSchemeHandlerFactory::RegisterPendingFactories();
    CefRegisterSchemeHandlerFactory("resource", "", new content::ResourceURLLoaderFactory());
    cef_port::RegisterInternalPages();
    CefRegisterSchemeHandlerFactory(content::kLumowebScheme, "", new content::WebUIURLLoaderFactory(content::kLumowebScheme));
    // The check returns 0 to let a request go on, or a network error code to refuse it. Without a
    // browser host the file access setting stays false.
    cef_kit::SetRequestAccessCheck([](CefRefPtr<CefBrowserHost> host, const std::string& url) {
        CefRefPtr<CefBrowserHostBase> base = CefBrowserHostBase::FromHost(host);
        net_service::NetHelperSetting setting;
        setting.file_access = base && base->GetFileAccessFlag();
        if (!net_service::NetHelpers::ShouldBlockURL(GURL(url), setting)) return 0;
        LOG(INFO) << "File url access denied! url=" << url;
        return static_cast<int>(ERR_ACCESS_DENIED);
    });
    if (pending_task_) {
        // Moved out and cleared before it runs, so a task that sets a new pending_task_ does not
        // have it wiped afterwards.
        std::function<void()> task = std::move(pending_task_);
        pending_task_ = nullptr;
        task();
    }
    WebRunInitedCallback* callback = nullptr;
    if (InitWebAdapter* init = MivoAdapterHelper::GetInstance()->GetInitWebAdapter()) {
        callback = init->GetRunWebInitedCallback();
        // The adapter gives up the callback: it is run here.
        if (callback) init->SetRunWebInitedCallback(nullptr);
    }
    // The task holds a reference to the application until it has run. Posting lets
    // OnContextInitialized return before the callback starts, and the task then deletes the
    // callback, which the adapter no longer holds.
    CefRefPtr<PexaApplication> self(this);
    CefPostTask(TID_UI, [self, callback]() {
        if (!callback) {
            LOG(ERROR) << "There is no web inited callback to run.";
            return;
        }
        callback->RunInitedCallback();
        delete callback;
    });
}

void PexaApplication::CreateBrowser(std::shared_ptr<PexaPreferenceDelegate> preference, const std::string& url,
                                    CefRefPtr<PexaHandlerDelegate> client, void* window, bool incognito_mode)
{
    CefBrowserSettings settings;
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (command_line && command_line->HasSwitch("off-screen-frame-rate")) {
        // Text that is not a number gives 0 here, as std::atoi reports no error.
        settings.windowless_frame_rate =
            std::atoi(command_line->GetSwitchValue("off-screen-frame-rate").ToString().c_str());
    }
    settings.incognito = incognito_mode ? 1 : 0;
    if (preference) {
        // The test overrides are put into the preferences before the browser settings are computed
        // from them.
        if (command_line && command_line->HasSwitch("for-test")) {
            preference->PutHasInternetPermission(true);
            preference->PutBlockNetwork(false);
        }
        preference->ComputeBrowserSettings(settings);
    }
    CefWindowInfo window_info;
    window_info.SetAsWindowless(nullptr);
    // No browser is made without a client, though the preferences above have been updated by then.
    if (!client) return;
    CefRefPtr<CefDictionaryValue> extra_info = CefDictionaryValue::Create();
    extra_info->SetInt("pexa_id", static_cast<int>(client->GetPexaId()));
    std::string start_url = url;
    // A non-empty url switch takes precedence over the address the caller passed.
    if (command_line && command_line->HasSwitch("url") && !command_line->GetSwitchValue("url").empty()) {
        start_url = command_line->GetSwitchValue("url").ToString();
    }
    // The synchronous form, so that the client holds its browser when the
    // creating web view asks whether it is ready.
    // An incognito view lives in the off-the-record context: its cookies and
    // storage apart from the normal views'.
    CefRefPtr<CefRequestContext> context =
        incognito_mode ? AlloyOffTheRecordBrowserContext::GetInstance()->request_context() : nullptr;
    // A null context selects CEF's global request context, which the normal views share.
    CefBrowserHost::CreateBrowserSync(window_info, client.get(), start_url, settings, extra_info, context);
    CefRefPtr<CefBrowser> browser = client->GetBrowser();
    // The client has no browser if creation failed; then neither the window is set nor frames are
    // started.
    if (browser && browser->GetHost()) {
        client->SetNativeWindow(window);
        client->StartBeginFrames();
    }
}

}  // namespace Pexa
}  // namespace MIVO
