#include "pexa_impl.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "cef_delegate/multi_instance_stats.h"
#include "mivo_adapter_helper.h"
#include "pexa_delegate_interface.h"
#include "pexa_handler.h"
#include "pexa_input_handler.h"
#include "pexa_input_method_handler.h"
#include "pexa_log.h"
#include "pexa_output_handler.h"
#include "port/base/report_loss_frame.h"
#include "port/base/trace_shim.h"

namespace MIVO {
namespace Pexa {
namespace {

// UI thread only, like every caller.
int32_t g_live_instance_count = 0;
int32_t g_max_instance_count = 0;

std::unordered_map<int32_t, std::weak_ptr<PexaImpl>>& Registry()
{
    static auto* registry = new std::unordered_map<int32_t, std::weak_ptr<PexaImpl>>();
    return *registry;
}

void TellNetProxy(bool start)
{
    NetProxyAdapter* proxy = MivoAdapterHelper::GetInstance()->GetNetProxyInstance();
    if (!proxy) return;
    if (start) {
        proxy->StartListen();
    } else {
        proxy->StopListen();
    }
}

}  // namespace

int32_t PexaLiveInstanceCount() { return g_live_instance_count; }
int32_t PexaMaxInstanceCount() { return g_max_instance_count; }

PexaImpl::PexaImpl(uint32_t id) : pexa_id_(id)
{
    LoadwardenClientAdapter::ReportPexaInit(static_cast<LoadwardenStatusAdapter>(4), static_cast<int32_t>(id));
}

PexaImpl::~PexaImpl()
{
    LoadwardenClientAdapter::ReportPexaInit(static_cast<LoadwardenStatusAdapter>(5), static_cast<int32_t>(pexa_id_));
    base::ReportLossFrame::GetInstance()->Reset();
    base::ReportLossFrame::GetInstance()->SetFlinging(false);
    auto it = Registry().find(static_cast<int32_t>(pexa_id_));
    if (it != Registry().end() && registered_) Registry().erase(it);
}

PexaImpl* PexaImpl::FromID(int32_t pexa_id)
{
    auto it = Registry().find(pexa_id);
    if (it == Registry().end()) return nullptr;
    std::shared_ptr<PexaImpl> pexa = it->second.lock();
    return pexa.get();
}

bool PexaImpl::InitRatio()
{
    if (std::fabs(virtual_device_ratio_) >= 1e-15) return true;
    std::unique_ptr<DisplayManagerAdapter> displays = MivoAdapterHelper::GetInstance()->CreateDisplayMgrAdapter();
    if (!displays) {
        WVLOG_E("display_manager_adapter is nullptr.");
        return false;
    }
    std::shared_ptr<DisplayAdapter> display = displays->GetDefaultDisplay();
    if (!display) {
        WVLOG_E("display is nullptr.");
        return false;
    }
    float ratio;
    int32_t fixed_width = pexa_delegate_->GetFixedLayoutWidth();
    if (has_rich_text_data_) {
        ratio = 1.0f;
    } else if (fixed_width > 0) {
        ratio = static_cast<float>(display->GetWidth()) / static_cast<float>(fixed_width);
    } else {
        ratio = display->GetVirtualPixelRatio();
    }
    if (ratio <= 0) {
        WVLOG_E("invalid ratio.");
        return false;
    }
    WVLOG_I("GetVirtualPixelRatio ratio: %{public}f", ratio);
    virtual_device_ratio_ = ratio;
    return true;
}

bool PexaImpl::Init(const PexaCreateInfo& create_info)
{
    output_handler_ = PexaOutputHandler::Create(create_info.width, create_info.height, create_info.output_frame_callback);
    if (!output_handler_) {
        WVLOG_E("fail to init web engine, Pexa output handler is not ready");
        return false;
    }
    output_handler_->SetPexaId(pexa_id_);
    if (!create_info.init_args.frame_dump_path.empty()) output_handler_->SetDumpPath(create_info.init_args.frame_dump_path);
    if (create_info.init_args.frame_statistics) output_handler_->SetFrameStatistics(true);

    InitialWebEngineArgs(args_, create_info.init_args);
    if (args_.empty()) {
        WVLOG_E("fail to init web engine args");
        return false;
    }
    std::vector<const char*> argv;
    for (const std::string& arg : args_) {
        argv.push_back(arg.c_str());
        if (arg.compare(0, 21, "--init-richtext-data=") == 0) has_rich_text_data_ = true;
    }
    argv.push_back(nullptr);

    is_enhance_surface_ = create_info.init_args.is_enhance_surface;
    incognito_mode_ = create_info.incognito_mode;
    void* window = nullptr;
    if (is_enhance_surface_) {
        window = create_info.enhance_surface_info;
    } else {
        window = output_handler_->GetNativeWindowFromSurface(create_info.producer_surface);
    }
    if (!window) {
        WVLOG_E("fail to init web engine, get native window from surface failed");
        return false;
    }
    output_handler_->SetNativeWindow(window);
    output_handler_->SetPresentToWindow(!is_enhance_surface_);
    int32_t result = GSERROR_INTERNAL;
    if (WindowAdapter* windows = MivoAdapterHelper::GetInstance()->GetWindowAdapterInstance()) {
        result = windows->NativeWindowHandleOpt(window, WindowAdapter::SET_BUFFER_GEOMETRY,
                                                static_cast<int32_t>(create_info.width),
                                                static_cast<int32_t>(create_info.height));
    }
    if (result == GSERROR_OK) {
        WVLOG_I("native window opt for emulator in init, result = %{public}d", result);
    } else {
        WVLOG_W("native window opt for emulator in init failed, result = %{public}d", result);
    }

    WVLOG_D("pexa create_info.init_args.is_popup: %{public}d", create_info.init_args.is_popup);
    pexa_delegate_ = PexaDelegateAdapter::CreatePexaDelegate(
        static_cast<int32_t>(args_.size()), argv.data(), is_enhance_surface_, window, create_info.init_args.is_popup,
        static_cast<int32_t>(pexa_id_), incognito_mode_);
    WVLOG_D("pexa create_info.incognito_mode: %{public}d", create_info.incognito_mode);
    if (!pexa_delegate_) {
        WVLOG_E("fail to create pexa delegate of web engine");
        return false;
    }
    if (!InitRatio()) {
        WVLOG_E("fail to set virtual device ratio");
        return false;
    }
    pexa_delegate_->Resize(output_handler_->GetWidth(), output_handler_->GetHeight(), false);
    std::weak_ptr<PexaOutputHandler> weak_output = output_handler_;
    pexa_delegate_->PutRenderUpdateCallback([weak_output](const char* buffer, uint32_t width, uint32_t height) {
        if (std::shared_ptr<PexaOutputHandler> output = weak_output.lock()) output->OnRenderUpdate(buffer, width, height);
    });
    inputmethod_handler_ = std::make_shared<PexaInputMethodHandler>();
    if (!inputmethod_handler_) {
        WVLOG_E("inputmethod_handler_ is nullptr");
        return false;
    }
    pexa_delegate_->RegisterInputMethodClient(inputmethod_handler_);
    pexa_delegate_->RegisterDelegateInterfaceClient(pexa_delegate_);
    inputmethod_handler_->SetVirtualDeviceRatio(virtual_device_ratio_);
    pexa_delegate_->SetPexaId(pexa_id_);
    if (!pexa_delegate_->IsReady()) return false;
    input_handler_ = PexaInputHandler::Create(pexa_delegate_);
    TellNetProxy(true);
    return true;
}

void PexaImpl::OnTouchPress(int32_t id, double x, double y, bool from_overlay)
{
    if (input_handler_) input_handler_->OnTouchPress(id, x, y, from_overlay);
}

void PexaImpl::OnTouchRelease(int32_t id, double x, double y, bool from_overlay)
{
    if (input_handler_) input_handler_->OnTouchRelease(id, x, y, from_overlay);
}

void PexaImpl::OnTouchMove(int32_t id, double x, double y, bool from_overlay)
{
    if (input_handler_) input_handler_->OnTouchMove(id, x, y, from_overlay);
}

void PexaImpl::OnTouchMove(const std::vector<TouchPoint>& points, bool from_overlay)
{
    if (input_handler_) input_handler_->OnTouchMove(points, from_overlay);
}

void PexaImpl::OnTouchCancel()
{
    if (input_handler_) input_handler_->OnTouchCancel();
}

void PexaImpl::OnNavigateBack()
{
    if (input_handler_) input_handler_->OnNavigateBack();
}

bool PexaImpl::SendKeyEvent(int32_t key_code, int32_t key_action)
{
    return input_handler_ ? input_handler_->SendKeyEvent(key_code, key_action) : false;
}

void PexaImpl::SendMouseWheelEvent(double x, double y, double delta_x, double delta_y)
{
    if (input_handler_) input_handler_->SendMouseWheelEvent(x, y, delta_x, delta_y);
}

void PexaImpl::SendMouseEvent(int32_t x, int32_t y, int32_t button, int32_t action, int32_t count)
{
    if (input_handler_) input_handler_->SendMouseEvent(x, y, button, action, count);
}

int32_t PexaImpl::Load(const std::string& url)
{
    if (!pexa_delegate_) return -1;
    int32_t code = pexa_delegate_->Load(url);
    if (code == 0 && output_handler_) output_handler_->StartRenderOutput();
    return code;
}

int32_t PexaImpl::Load(const std::string& url, const std::map<std::string, std::string>& headers)
{
    if (!pexa_delegate_) return -1;
    int32_t code = pexa_delegate_->Load(url, headers);
    if (code == 0 && output_handler_) output_handler_->StartRenderOutput();
    return code;
}

int32_t PexaImpl::PostUrl(const std::string& url, const std::vector<char>& post_data)
{
    return pexa_delegate_ ? pexa_delegate_->PostUrl(url, post_data) : -1;
}

std::string PexaImpl::GetUrl() { return pexa_delegate_ ? pexa_delegate_->GetUrl() : ""; }
int32_t PexaImpl::LoadWithData(const std::string& data, const std::string& mime_type, const std::string& encoding)
{
    if (!pexa_delegate_) return -1;
    int32_t code = pexa_delegate_->LoadWithData(data, mime_type, encoding);
    if (code == 0 && output_handler_) output_handler_->StartRenderOutput();
    return code;
}
std::shared_ptr<PexaPreferenceDelegate> PexaImpl::GetPreference()
{
    return pexa_delegate_ ? pexa_delegate_->GetPreference() : nullptr;
}
std::string PexaImpl::GetOriginalUrl() { return pexa_delegate_ ? pexa_delegate_->GetOriginalUrl() : ""; }
std::string PexaImpl::Title() { return pexa_delegate_ ? pexa_delegate_->Title() : ""; }
int32_t PexaImpl::PageLoadProgress() { return pexa_delegate_ ? pexa_delegate_->PageLoadProgress() : 0; }
bool PexaImpl::IsNavigatebackwardAllowed() { return pexa_delegate_ && pexa_delegate_->IsNavigatebackwardAllowed(); }
bool PexaImpl::IsNavigateForwardAllowed() { return pexa_delegate_ && pexa_delegate_->IsNavigateForwardAllowed(); }
bool PexaImpl::CanNavigateBackOrForward(int32_t steps)
{
    return pexa_delegate_ && pexa_delegate_->CanNavigateBackOrForward(steps);
}
void PexaImpl::NavigateBack()
{
    if (pexa_delegate_) pexa_delegate_->NavigateBack();
}
void PexaImpl::NavigateForward()
{
    if (pexa_delegate_) pexa_delegate_->NavigateForward();
}
void PexaImpl::NavigateBackOrForward(int32_t steps)
{
    if (pexa_delegate_) pexa_delegate_->NavigateBackOrForward(steps);
}
void PexaImpl::DeleteNavigateHistory()
{
    if (pexa_delegate_) pexa_delegate_->DeleteNavigateHistory();
}
void PexaImpl::Reload()
{
    if (pexa_delegate_) pexa_delegate_->Reload();
}
void PexaImpl::Stop()
{
    if (pexa_delegate_) pexa_delegate_->Stop();
}
std::shared_ptr<PexaHistoryListImpl> PexaImpl::GetHistoryList()
{
    return pexa_delegate_ ? pexa_delegate_->GetHistoryList() : nullptr;
}

std::shared_ptr<std::vector<uint8_t>> PexaImpl::SerializeWebState()
{
    return pexa_delegate_ ? pexa_delegate_->SerializeWebState() : nullptr;
}
bool PexaImpl::RestoreWebState(const std::shared_ptr<std::vector<uint8_t>>& state)
{
    return pexa_delegate_ ? pexa_delegate_->RestoreWebState(state) : false;
}

void PexaImpl::OnDestroy()
{
    WVLOG_I("PexaImpl::OnDestroy, pexa_id = %{public}u", pexa_id_);
    if (input_handler_) input_handler_->OnDestroy();
    if (destroy_callback_) {
        WVLOG_I("PexaImpl::OnDestroy destroyCallback_ webName_ is %{public}s", web_name_.c_str());
        destroy_callback_(web_name_);
        destroy_callback_ = nullptr;
    } else {
        WVLOG_E("PexaImpl::OnDestroy destroyCallback_ is null");
    }
    // Only a counted view lowers the count, and only once: otherwise the
    // last live view would never be told it is the last.
    if (!counted_ || g_live_instance_count == 0) return;
    counted_ = false;
    ScopedPexaTrace trace("PexaImpl | DestoryPexa | pexa_id=" + std::to_string(pexa_id_));
    --g_live_instance_count;
    if (pexa_delegate_) {
        pexa_delegate_->OnDestroy(g_live_instance_count == 0);
        pexa_delegate_.reset();
    }
    TellNetProxy(false);
    ReportMultiInstanceStats(static_cast<int32_t>(pexa_id_), g_live_instance_count, g_max_instance_count);
}

void PexaImpl::PutPexaHandler(std::shared_ptr<PexaHandler> handler)
{
    if (!handler) return;
    if (pexa_delegate_) pexa_delegate_->RegisterPexaHandler(handler);
    handler->SetPexa(shared_from_this());
}

void PexaImpl::NotifyPopupWindowResult(bool result)
{
    if (pexa_delegate_) pexa_delegate_->NotifyPopupWindowResult(result);
}

void PexaImpl::PutFindCallback(std::shared_ptr<PexaFindListener> listener)
{
    if (pexa_delegate_) pexa_delegate_->PutFindCallback(std::move(listener));
}

void PexaImpl::FindAllAsync(const std::string& text)
{
    if (pexa_delegate_) pexa_delegate_->FindAllAsync(text);
}

void PexaImpl::FindNext(bool forward)
{
    if (pexa_delegate_) pexa_delegate_->FindNext(forward);
}

void PexaImpl::ClearMatches()
{
    if (pexa_delegate_) pexa_delegate_->ClearMatches();
}

}  // namespace Pexa
}  // namespace MIVO

using MIVO::Pexa::PexaImpl;

void CreatePexa(const MIVO::Pexa::PexaCreateInfo& create_info, std::shared_ptr<PexaImpl>& pexa)
{
    using namespace MIVO::Pexa;
    static uint32_t id_counter = 0;
    uint32_t id = ++id_counter;
    InstallTraceShim();
    ScopedPexaTrace trace("PexaImpl | CreatePexa | pexa_id=" + std::to_string(id));
    WVLOG_I("creating pexa %{public}u, size %{public}u*%{public}u", id, create_info.width, create_info.height);
    WVLOG_I("creating pexa use enhance surface %{public}d", create_info.init_args.is_enhance_surface);
    pexa = std::make_shared<PexaImpl>(id);
    if (!pexa) {
        WVLOG_E("fail to create pexa instance");
        return;
    }
    if (!pexa->Init(create_info)) {
        PEXA_LOG_AT(ERROR, "Init", "web engine init fail");
        WVLOG_E("fail to init pexa");
        return;
    }
    Registry().emplace(static_cast<int32_t>(id), std::weak_ptr<PexaImpl>(pexa));
    pexa->registered_ = true;
    pexa->counted_ = true;
    ++g_live_instance_count;
    if (g_live_instance_count > g_max_instance_count) g_max_instance_count = g_live_instance_count;
    ReportMultiInstanceStats(static_cast<int32_t>(id), g_live_instance_count, g_max_instance_count);
}

void GetPexa(int32_t pexa_id, std::weak_ptr<PexaImpl>& pexa)
{
    using namespace MIVO::Pexa;
    auto it = Registry().find(pexa_id);
    if (it != Registry().end()) pexa = it->second;
}

void SetWebTag(int32_t pexa_id, const char* web_tag)
{
    PexaImpl* pexa = PexaImpl::FromID(pexa_id);
    if (!pexa) {
        WVLOG_E("fail to find a valid pexa with %{public}d", pexa_id);
        return;
    }
    pexa->SetWebTag(web_tag ? web_tag : "");
}
