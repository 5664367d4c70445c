// The process-wide entries: engine start-up and the settings that need no
// web view.
#include "pexa_engine.h"
#include "port/services/device/device_service_mivo.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "base/logging.h"
#include "cef_delegate/pexa_handler_delegate.h"
#include "include/cef_command_line.h"
#include "include/cef_request_context.h"
#include "mivo_adapter_helper.h"
#include "pexa_application.h"
#include "port/components/performance_manager/performance_manager_lifetime.h"
#include "pexa_delegate.h"
#include "pexa_impl.h"
#include "pexa_log.h"
#include "port/base/fling_hooks.h"
#include "port/base/base_paths_mivo.h"
#include "port/base/datashare_uri_utils.h"
#include "port/base/i18n/icu_util_mivo.h"
#include "port/cef/libcef/common/alloy/alloy_main_delegate_mivo.h"
#include "port/base/log_sink.h"
#include "port/base/trace_shim.h"
#include "kit/kit.h"
#include "port/cef/libcef/browser/alloy/alloy_off_the_record_browser_context.h"
#include "port/cef/libcef/browser/browser_host_script.h"
#include "port/cef/libcef/browser/cookie_manager_impl.h"
#include "port/cef/libcef/browser/devtools/devtools_manager_delegate.h"
#include "port/cef/libcef/browser/net_service/login_delegate.h"
#include "port/cef/libcef/browser/net_service/net_helpers_mivo.h"
#include "services/network/cookie_manager.h"
#include "services/network/net_helpers.h"
#include "services/network/network_service.h"
#include "port/chrome/browser/predictors/loading_predictor.h"

namespace {

bool g_icu_initialized = false;

const char* const kAlwaysBeforeNetLog[] = {
    "/system/bin/pane_runner",
    "--in-process-gpu",
    "--disable-dev-shm-usage",
    "--off-screen-frame-rate=60",
    "--no-unsandboxed-zygote",
    "--no-zygote",
    "--enable-features=UseOzonePlatform",
    "-ozone-platform=headless",
    "--no-sandbox",
    "--use-mobile-user-agent",
    "--enable-gpu-rasterization",
    "--enable-viewport",
    "--browser-subprocess-path=/system/bin/pane_runner",
    "--zygote-cmd-prefix=/system/bin/pane_runner",
    "--remote-debugging-port=9222",
    "--enable-touch-drag-drop",
    "--gpu-rasterization-msaa-sample-count=1",
    "--enable-aggressive-domstorage-flushing",
    "--mivo-enable-drdc",
    "--enable-features=PdfUnseasoned",
};

// The net-log file sits under the adapter library's root prefix, like every
// other device path.
std::string NetLogPath()
{
    const char* root = getenv("MIVO_WEB_ADAPTER_ROOT");
    return std::string(root ? root : "") + "/data/storage/el2/base/cache/web/netlog.json";
}

int32_t DeviceType()
{
    MIVO::Pexa::SystemPropertiesAdapter* properties =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetSystemPropertiesInstance();
    return properties ? properties->GetDeviceType() : 0;
}

}  // namespace

void InitialWebEngineArgs(std::vector<std::string>& args, const MIVO::Pexa::PexaInitArgs& init_args)
{
    args.clear();
    args.assign(std::begin(kAlwaysBeforeNetLog), std::end(kAlwaysBeforeNetLog));
    MIVO::Pexa::SystemPropertiesAdapter* properties =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetSystemPropertiesInstance();
    if (properties) {
        std::string mode = properties->GetNetlogMode();
        if (mode == "Default" || mode == "IncludeSensitive" || mode == "Everything") {
            args.push_back("--net-log-capture-mode=" + mode);
            args.push_back("--log-net-log=" + NetLogPath());
        }
        if (properties->GetJitlessMode()) args.push_back("--js-flags=--jitless");
    }
    args.push_back("--enable-media-stream");
    if (init_args.is_enhance_surface) {
        WVLOG_I("is_enhance_surface is true");
        args.push_back("--mivo-enhance-surface");
    }
    for (const std::string& unwanted : init_args.switches_to_delete) {
        auto it = std::find(args.begin(), args.end(), unwanted);
        if (it != args.end()) args.erase(it);
    }
    for (const std::string& extra : init_args.switches_to_add) args.push_back(extra);
    if (init_args.multi_renderer_process) args.push_back("--enable-multi-renderer-process");
}

void InitializeWebEngine(const MIVO::Pexa::PexaInitArgs& init_args)
{
    MIVO::Pexa::InstallLogSink();
    MIVO::Pexa::InstallTraceShim();
    MIVO::Pexa::InstallFlingHooks();
    base::InstallDatashareHooks();
    base::RegisterPathProviderMivo();
    alloy::InstallMainDelegateStartupMivo();
    net_service::InstallNetworkServiceCreatedHook();
    CefBrowserHostScript::InstallForKitPages();
    // At each browser launch the cookies set so far go into the browser's
    // jar; the incognito ones go into the off-the-record context's jar once
    // an incognito view makes it.
    static std::atomic<bool> incognito_bound{false};
    cef_kit::SetNetworkContextCreatedHook([](CefRefPtr<CefRequestContext> context) {
        if (!context) return;
        CefRefPtr<CefRequestContext> otr = AlloyOffTheRecordBrowserContext::GetInstance()->request_context();
        bool off_the_record = otr && context->IsSame(otr);
        std::string id = context->IsGlobal() ? "" : cef_kit::BrowserContextIdOf(context);
        net_service::RecordNetworkContextParams(
            id, net_service::MakeNetworkContextParams(off_the_record, context->GetCachePath().ToString(), DeviceType()));
        if (context->IsGlobal()) {
            CefCookieManagerImpl::GetInstance()->SetNetWorkCookieManager(std::make_shared<network::CookieManager>(""));
            return;
        }
        if (!off_the_record || id.empty()) return;
        CefIncognitoCookieManagerImpl::GetInstance()->SetNetWorkCookieManager(std::make_shared<network::CookieManager>(id));
        incognito_bound = true;
    });
    // HTTP challenges go to the page's handler, or are answered from saved credentials.
    cef_kit::SetLoginDelegateFactory(
        [](CefRefPtr<CefBrowser> browser, const cef_kit::AuthChallenge& challenge, cef_kit::LoginAnswer answer) {
            return std::static_pointer_cast<void>(net_service::StartLogin(browser, challenge, std::move(answer)));
        },
        [](CefRefPtr<CefBrowser> browser) {
            CefRefPtr<CefClient> client = browser->GetHost() ? browser->GetHost()->GetClient() : nullptr;
            auto* delegate = dynamic_cast<MIVO::Pexa::PexaHandlerDelegate*>(client.get());
            return delegate && delegate->AnswersAuth();
        });
    // At shutdown the remote debugging server stops first, while the pages
    // it relays still exist. The device service goes next: its thread posts
    // to the UI thread, whose queue ends with the kit. Then the browser's
    // jar goes back to "Cookies", the store of record.
    cef_kit::SetBrowserClosingHook([] {
        if (content::DevToolsAgentHost::IsRemoteDebuggingServerRunning() ||
            content::DevToolsAgentHost::IsRemoteDebuggingPipeHandlerRunning()) {
            CefDevToolsManagerDelegate::StopHttpHandler();
        }
        device::DeviceServiceMivo::Stop();
        CefCookieManagerImpl::GetInstance()->ReleaseNetWorkCookieManager();
        if (incognito_bound.exchange(false)) CefIncognitoCookieManagerImpl::GetInstance()->ReleaseNetWorkCookieManager();
    });
    std::vector<std::string> args;
    InitialWebEngineArgs(args, init_args);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.multi_threaded_message_loop = 0;
    settings.windowless_rendering_enabled = 1;
    int32_t device_type = DeviceType();
    settings.persist_session_cookies = (device_type == 1 || device_type == 2) ? 0 : 1;
    settings.log_severity = LOGSEVERITY_INFO;
    // Frames asked for by the vsync-driven begin frames of each view's root
    // sink instead of the browser's own screencast pace.
    for (const std::string& arg : args) {
        if (arg == "--enable-begin-frame-control") settings.begin_frame_control = 1;
    }
    MIVO::Pexa::PexaApplication* app = MIVO::Pexa::PexaApplication::GetInstance();
    app->InitializeCef(CefMainArgs(static_cast<int>(args.size()), argv.data()), settings);
    app->Release();
    // The engine's performance-manager objects live until the kit's teardown.
    static std::unique_ptr<MIVO::Pexa::PerformanceManagerLifetime> performance_manager_lifetime;
    if (!performance_manager_lifetime && MIVO::Pexa::PexaApplication::IsCefInitialized()) {
        performance_manager_lifetime = std::make_unique<MIVO::Pexa::PerformanceManagerLifetime>();
        cef_kit::SetBrowserShutdownHook([] {
            if (!performance_manager_lifetime) return;
            LOG(INFO) << "performance_manager_lifetime_ reset";
            performance_manager_lifetime.reset();
        });
    }
    // Pages follow the platform's location, time zone and connection.
    if (MIVO::Pexa::PexaApplication::IsCefInitialized()) device::DeviceServiceMivo::Start();
}

bool InitializeICUStatic(const MIVO::Pexa::PexaInitArgs& init_args)
{
    MIVO::Pexa::PexaApplication::GetInstance()->Release();
    if (MIVO::Pexa::PexaApplication::IsCefInitialized()) return true;
    WVLOG_I("will initialize icu.");
    if (g_icu_initialized) return true;
    std::vector<std::string> args;
    InitialWebEngineArgs(args, init_args);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    CefCommandLine::GetGlobalCommandLine()->InitFromArgv(static_cast<int>(argv.size()), argv.data());
    // The data file is found through the assets directory (key 5).
    base::RegisterPathProviderMivo();
    if (!base::i18n::InitializeICU()) {
        WVLOG_E("initialize icu failed.");
        return false;
    }
    g_icu_initialized = true;
    return true;
}

void PrepareForPageLoad(const std::string& url, bool preconnectable, int32_t num_sockets)
{
    if (MIVO::Pexa::PexaLiveInstanceCount() == 0) {
        WVLOG_I("pexa hadn't initiated try to prepare for page load later");
        return;
    }
    // The default context is the only one the engine's views share.
    if (!CefRequestContext::GetGlobalContext()) {
        WVLOG_E("PrepareForPageLoad null browser_context");
        return;
    }
    predictors::LoadingPredictor* predictor = predictors::LoadingPredictorFactory::GetForBrowserContext("");
    if (!predictor) return;
    predictor->set_preconnect_socket_count(num_sockets);
    predictor->PrepareForPageLoad(url, predictors::HintOrigin::OMNIBOX, preconnectable);
}

void SetConnectionTimeout(const int32_t& timeout)
{
    net_service::NetHelpers::connection_timeout = timeout;
    content::GetNetworkService()->SetConnectionTimeout(timeout);
    WVLOG_I("set connection timeout value in NetHelpers is: %{public}d", timeout);
}

void SetHttpDns(const MIVO::Pexa::PexaDohConfig& config)
{
    WVLOG_I("set http dns config mode:%{public}d config: %{public}s", config.mode, config.config.c_str());
    net_service::NetHelpers::doh_mode = config.mode;
    {
        std::lock_guard<std::mutex> lock(net_service::NetHelpers::doh_lock);
        net_service::NetHelpers::doh_config = config.config;
    }
    CefApplyHttpDns();
}

namespace MIVO {
namespace Pexa {

std::shared_ptr<PexaDelegateInterface> PexaDelegateAdapter::CreatePexaDelegate(int32_t argc, const char** argv,
                                                                               bool is_enhance_surface, void* window,
                                                                               bool is_popup, int32_t pexa_id,
                                                                               bool incognito_mode)
{
    auto delegate = std::make_shared<PexaDelegate>(argc, argv);
    if (!delegate || !delegate->Init(is_enhance_surface, window, is_popup, static_cast<uint32_t>(pexa_id), incognito_mode)) {
        WVLOG_E("FAIL to create pexa delegate instance");
        return nullptr;
    }
    return delegate;
}

}  // namespace Pexa
}  // namespace MIVO
