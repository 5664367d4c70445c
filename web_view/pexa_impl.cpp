/*
 * Runs web views: each PexaImpl joins an engine delegate, an output handler for frames, an input
 * handler and an input method handler, and passes calls on to the one that does the work.
 * CreatePexa makes the object and runs Init, and only a view whose Init succeeds enters the id
 * registry and the live count. The delegate pointer is empty before Init and again after a counted
 * view's OnDestroy, so forwarding calls test it first and otherwise do nothing or return a neutral
 * value. OnDestroy, not the destructor, shuts the delegate down and lowers the count. The registry
 * and the counts have no lock and rely on one thread, while the last memory pressure has its own
 * mutex.
 */
#include "pexa_impl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/logging.h"
#include "base/memory/memory_pressure_listener.h"
#include "cef_delegate/multi_instance_stats.h"
#include "mivo_adapter_helper.h"
#include "pexa_delegate.h"
#include "pexa_delegate_interface.h"
#include "pexa_handler.h"
#include "pexa_input_handler.h"
#include "pexa_input_method_handler.h"
#include "pexa_log.h"
#include "pexa_native_embed.h"
#include "pexa_output_handler.h"
#include "port/base/report_loss_frame.h"
#include "pexa_screen_lock_tracker.h"
#include "port/base/trace_shim.h"

namespace MIVO {
namespace Pexa {
namespace {

// UI thread only, like every caller.
int32_t g_live_instance_count = 0;
// High-water mark of the live count: CreatePexa raises it and nothing lowers it. With two views
// open, one closed and another opened, it stays at 2.
int32_t g_max_instance_count = 0;

// Maps a view's id to a weak pointer, so being listed here never keeps a view alive. The map is
// allocated once and not freed, which means no static destructor can run at exit ahead of a view
// that still has to erase itself.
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

// Falls in OnDestroy rather than in the destructor, so a view that was destroyed but is still
// referenced somewhere no longer counts.
int32_t PexaLiveInstanceCount() { return g_live_instance_count; }
int32_t PexaMaxInstanceCount() { return g_max_instance_count; }

PexaImpl::PexaImpl(uint32_t id) : pexa_id_(id)
{
    LoadwardenClientAdapter::ReportPexaInit(static_cast<LoadwardenStatusAdapter>(4), static_cast<int32_t>(id));
}

// When this runs the last shared owner is gone, so the registry's weak pointer has expired and
// FromID already gives null for this id; the erase only removes the dead entry. The registered_
// test leaves the map alone for a view that CreatePexa never put in it.
PexaImpl::~PexaImpl()
{
    LoadwardenClientAdapter::ReportPexaInit(static_cast<LoadwardenStatusAdapter>(5), static_cast<int32_t>(pexa_id_));
    base::ReportLossFrame::GetInstance()->Reset();
    base::ReportLossFrame::GetInstance()->SetFlinging(false);
    auto it = Registry().find(static_cast<int32_t>(pexa_id_));
    if (it != Registry().end() && registered_) Registry().erase(it);
}

// Gives null both for an id that was never registered and for one whose view has expired but whose
// entry is still in the map. Callers can't tell the two cases apart.
PexaImpl* PexaImpl::FromID(int32_t pexa_id)
{
    auto it = Registry().find(pexa_id);
    if (it == Registry().end()) return nullptr;
    std::shared_ptr<PexaImpl> pexa = it->second.lock();
    return pexa.get();
}

// Works out the ratio once and keeps it: a value that is already non-zero ends the call at the
// top. It reads pexa_delegate_ without a test and depends on has_rich_text_data_, so Init must
// have scanned the arguments and created the delegate before calling it. On failure the member
// stays untouched, and a later call would try again.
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
    // Rich text wins over a fixed layout width, and that wins over the display's own ratio. For a
    // display 1080 wide, a fixed width of 540 gives 1080 / 540 = 2.0, while a fixed width of 0 or
    // less falls through to the display's ratio.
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

// Builds the parts in the order they need each other: output handler, arguments, window, delegate,
// ratio, input method handler, input handler. A false return can leave the earlier parts in place;
// they are released with the object, and CreatePexa then neither registers nor counts the view.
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
    // Holds bare pointers into the strings of args_, so args_ must not change while argv is in
    // use. The closing null is not part of the count passed to the delegate, which is
    // args_.size().
    std::vector<const char*> argv;
    for (const std::string& arg : args_) {
        argv.push_back(arg.c_str());
        // 21 is the length of the prefix including the equals sign, so whatever value follows it
        // is ignored here. An argument shorter than that simply compares unequal.
        if (arg.compare(0, 21, "--init-richtext-data=") == 0) has_rich_text_data_ = true;
    }
    argv.push_back(nullptr);

    is_enhance_surface_ = create_info.init_args.is_enhance_surface;
    incognito_mode_ = create_info.incognito_mode;
    void* window = nullptr;
    // An enhanced surface brings its own window from the caller, and the output handler is then
    // told not to present to it. Otherwise the window is made from the producer surface and the
    // output handler presents the frames.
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
    // Starts as an error so that a missing window adapter is logged like a failed call. Neither
    // case stops Init: the result is used for the log alone.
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
    // The size is read back from the output handler rather than from create_info, so the delegate
    // and the frame output start out agreeing on it.
    pexa_delegate_->Resize(output_handler_->GetWidth(), output_handler_->GetHeight(), false);
    // The delegate keeps this callback, so it holds the output handler weakly. A frame that
    // arrives once the handler is gone is dropped, and the callback does not prolong the handler's
    // life.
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
    // Has to follow InitRatio, because before that the ratio has not been worked out.
    inputmethod_handler_->SetVirtualDeviceRatio(virtual_device_ratio_);
    pexa_delegate_->SetPexaId(pexa_id_);
    if (!pexa_delegate_->IsReady()) return false;
    // Made only once the delegate reports ready. While input_handler_ is null, touch, key and
    // mouse calls are dropped and Resize returns at once, so no input reaches a half-built view.
    input_handler_ = PexaInputHandler::Create(pexa_delegate_);
    TellNetProxy(true);
    return true;
}

// Reaches the members that the adapter interface type of pexa_delegate_ does not offer. The cast
// is not checked at run time, so pexa_delegate_ must really hold a PexaDelegate. An empty pointer
// comes back as null, which is why callers test pexa_delegate_ first.
PexaDelegate* PexaImpl::Delegate() const { return static_cast<PexaDelegate*>(pexa_delegate_.get()); }

// Brings native_embed_ into line with the current preference, creating or dropping it only when
// the two differ. The methods that start a load from a url, data or a post call it just before
// handing over to the delegate, so a changed preference takes effect at the next such load and not
// at once.
void PexaImpl::UpdateNativeEmbed()
{
    std::shared_ptr<PexaPreferenceDelegate> preference = GetPreference();
    // Without a delegate there is no preference object, and that counts as not wanted.
    bool wanted = preference && preference->GetNativeEmbedModeEnabled();
    if (wanted == (native_embed_ != nullptr)) return;
    if (!wanted) {
        // The overlay holds a bare pointer to the embeds, so it must be taken off the output
        // handler before they are freed. In the other order the next frame would be composited
        // through a dangling pointer.
        if (output_handler_) output_handler_->SetFrameOverlay(nullptr);
        native_embed_.reset();
        return;
    }
    std::weak_ptr<PexaImpl> weak = weak_from_this();
    // Records and touches reach the host through the view's render handler.
    auto render_handler = [weak]() -> CefRefPtr<PexaRenderHandler> {
        // Looked up again for each event instead of being captured, so the handler set at that
        // moment receives it. An event that comes after the view or its delegate is gone finds
        // null and is dropped.
        std::shared_ptr<PexaImpl> self = weak.lock();
        return self && self->Delegate() ? self->Delegate()->GetRenderHandler() : nullptr;
    };
    PexaNativeEmbed::Sinks sinks;
    sinks.lifecycle = [render_handler](const PexaNativeEmbedDataInfo& info) {
        if (CefRefPtr<PexaRenderHandler> handler = render_handler()) handler->OnNativeEmbedLifecycle(info);
    };
    sinks.touch = [render_handler](const PexaNativeEmbedTouchEvent& event) {
        if (CefRefPtr<PexaRenderHandler> handler = render_handler()) handler->OnNativeEmbedTouch(event);
    };
    CefRefPtr<CefBrowser> browser =
        Delegate() && Delegate()->GetHostBase() ? Delegate()->GetHostBase()->GetBrowser() : nullptr;
    native_embed_ = PexaNativeEmbed::Create(browser, virtual_device_ratio_, std::move(sinks));
    // If creation gives null, native_embed_ stays empty, so the comparison at the top differs
    // again and the next load makes another attempt.
    if (!native_embed_ || !output_handler_) return;
    // A bare pointer is enough only because both places that reset native_embed_ clear this
    // overlay first. Any new place that resets it must do the same.
    PexaNativeEmbed* embeds = native_embed_.get();
    output_handler_->SetFrameOverlay([embeds](const char* bgra, uint32_t width, uint32_t height, std::vector<uint8_t>* out) {
        return embeds->Composite(bgra, width, height, out);
    });
    std::weak_ptr<PexaOutputHandler> output = output_handler_;
    // Lets the embeds ask for a repaint when the page itself has produced no new frame: the last
    // one is output again. The output handler is held weakly, so a late request does nothing.
    native_embed_->SetRepaintCallback([output] {
        if (std::shared_ptr<PexaOutputHandler> handler = output.lock()) handler->RepeatLastFrame();
    });
}

namespace {

void ReportScene(LoadwardenSceneAdapter scene, int32_t id)
{
    LoadwardenClientAdapter::ReportScene(static_cast<LoadwardenStatusAdapter>(4), scene, id);
}

void Boost(int32_t code)
{
    std::unique_ptr<ClockboostClientAdapter> boost = MivoAdapterHelper::GetInstance()->CreateClockboostClientAdapter();
    if (boost) boost->ClockboostRequest(code);
}

// A missing properties adapter counts as disabled. OnPause and OnOccluded ask this before acting,
// while OnContinue and OnUnoccluded do not, so a view paused while the property was on can still
// resume after it is turned off.
bool WebOptimization()
{
    SystemPropertiesAdapter* properties = MivoAdapterHelper::GetInstance()->GetSystemPropertiesInstance();
    if (properties && properties->GetWebOptimizationValue()) return true;
    LOG(DEBUG) << "WebOptimization disabled.";
    return false;
}

// The last notified memory pressure, shared by every web view.
std::mutex g_memory_lock;
// Both values are read and written under g_memory_lock, because they have to change as a pair: the
// time belongs to the pressure stored with it.
int64_t g_memory_time_us = 0;
int32_t g_memory_pressure = 0;

}  // namespace

// Sets the new size on the delegate and then on the output handler, or on neither: each test that
// can refuse the call comes before the first change. Before Init has finished the call does
// nothing.
void PexaImpl::Resize(uint32_t width, uint32_t height, bool is_keyboard)
{
    if (!input_handler_ || !output_handler_) return;
    // The limit applies to draw mode 0 alone, and to each side separately. There 7680 by 7680
    // passes and 7681 by 100 is refused, while any other mode lets both through.
    if (draw_mode_ == 0 && (width > 7680 || height > 7680)) {
        WVLOG_E("size too large in surface mode (%{public}u , %{public}u)", width, height);
        return;
    }
    if (!pexa_delegate_) {
        WVLOG_E("resize failed, pexa delegate is nullptr, pexa_id = %{public}u", pexa_id_);
        return;
    }
    // Sent again ahead of each resize so that the delegate knows the mode before it gets the size.
    // This also delivers a mode that SetDrawMode stored while there was no delegate.
    Delegate()->SetDrawMode(draw_mode_);
    pexa_delegate_->Resize(width, height, is_keyboard);
    output_handler_->Resize(width, height);
}

// The delegate is paused first and the text input hidden after it, so a view without an input
// method handler is still paused.
void PexaImpl::OnPause()
{
    if (!WebOptimization()) return;
    if (!pexa_delegate_) {
        LOG(ERROR) << "pexa_delegate_ is nullptr.";
        return;
    }
    Delegate()->OnPause();
    if (!inputmethod_handler_) {
        LOG(ERROR) << "inputmethod_handler_ is nullptr.";
        return;
    }
    inputmethod_handler_->HideTextInput(static_cast<int32_t>(pexa_id_), 2);
}

void PexaImpl::OnContinue()
{
    if (!pexa_delegate_) {
        LOG(ERROR) << "pexa_delegate_ is nullptr.";
        return;
    }
    Delegate()->OnContinue();
    if (!inputmethod_handler_) {
        LOG(ERROR) << "inputmethod_handler_ is nullptr.";
        return;
    }
    // Focus goes back to the delegate only if the input method handler reports that it reattached.
    // OnFocus works the other way round: there the delegate decides first.
    if (inputmethod_handler_->Reattach(static_cast<int32_t>(pexa_id_), 1)) Delegate()->OnFocus();
}

void PexaImpl::OnFocus()
{
    if (!pexa_delegate_) {
        LOG(ERROR) << "pexa_delegate_ is nullptr.";
        return;
    }
    if (!inputmethod_handler_) {
        LOG(ERROR) << "inputmethod_handler_ is nullptr.";
        return;
    }
    // Reattaching depends on the delegate accepting the focus; when it returns false the text
    // input is left as it was.
    if (Delegate()->OnFocus()) inputmethod_handler_->Reattach(static_cast<int32_t>(pexa_id_), 0);
}

void PexaImpl::OnBlur(const int32_t& reason)
{
    if (!pexa_delegate_) {
        LOG(ERROR) << "pexa_delegate_ is nullptr.";
        return;
    }
    // The delegate is told of the blur in every case. The enhanced surface exception further down
    // skips only the hiding of the text input and the change of its focus status.
    Delegate()->OnBlur();
    if (!inputmethod_handler_) {
        LOG(ERROR) << "inputmethod_handler_ is nullptr.";
        return;
    }
    // An enhanced surface loses focus to its own overlay (reason 1): the
    // keyboard stays.
    if (is_enhance_surface_ && reason == 1) return;
    inputmethod_handler_->HideTextInput(static_cast<int32_t>(pexa_id_), 1);
    inputmethod_handler_->SetFocusStatus(false);
}

// The press is the one touch call that reports a scene, so a whole gesture gives a single click
// report however many moves follow. Nothing is reported while there is no input handler to take
// the event.
void PexaImpl::OnTouchPress(int32_t id, double x, double y, bool from_overlay)
{
    if (!input_handler_) return;
    ReportScene(LoadwardenSceneAdapter::CLICK, static_cast<int32_t>(pexa_id_));
    input_handler_->OnTouchPress(id, x, y, from_overlay);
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
    if (!input_handler_) return;
    ReportScene(LoadwardenSceneAdapter::SLIDE, -1);
    // Asked for before the event is passed on, so the request is already made when the scrolling
    // work begins.
    Boost(10071);
    input_handler_->SendMouseWheelEvent(x, y, delta_x, delta_y);
}

void PexaImpl::SendMouseEvent(int32_t x, int32_t y, int32_t button, int32_t action, int32_t count)
{
    if (!input_handler_) return;
    // Only action 1 is reported as a click. Other actions are forwarded in the same way but
    // without a report.
    if (action == 1) ReportScene(LoadwardenSceneAdapter::CLICK, static_cast<int32_t>(pexa_id_));
    input_handler_->SendMouseEvent(x, y, button, action, count);
}

// Returns -1 when the view can't load at all, otherwise the delegate's own code. Both a delegate
// and an output handler are required, since this overload also starts the frame output.
int32_t PexaImpl::Load(const std::string& url)
{
    if (!pexa_delegate_ || !output_handler_) return -1;
    // One zero side is enough to refuse: 0 by 600 returns -1 before any report, boost or embed
    // update has been made.
    if (output_handler_->GetWidth() == 0 || output_handler_->GetHeight() == 0) {
        WVLOG_E("pexa size is invalid, stop Load");
        return -1;
    }
    ReportScene(LoadwardenSceneAdapter::LOAD_URL, static_cast<int32_t>(pexa_id_));
    Boost(10070);
    UpdateNativeEmbed();
    int32_t code = pexa_delegate_->Load(url);
    // Starts once the delegate has been given the url, and does so whatever code the delegate
    // returned.
    output_handler_->StartRenderOutput();
    return code;
}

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
// The three zoom calls return -1 when there is no delegate; any other value is the delegate's own
// result.
int32_t PexaImpl::Zoom(float zoom_factor) { return pexa_delegate_ ? Delegate()->Zoom(zoom_factor) : -1; }
int32_t PexaImpl::ZoomIn() { return pexa_delegate_ ? Delegate()->ZoomIn() : -1; }
int32_t PexaImpl::ZoomOut() { return pexa_delegate_ ? Delegate()->ZoomOut() : -1; }
void PexaImpl::Stop()
{
    if (pexa_delegate_) pexa_delegate_->Stop();
}
void PexaImpl::ExecuteJavaScript(const std::string& code)
{
    if (pexa_delegate_) Delegate()->ExecuteJavaScript(code);
}
void PexaImpl::ExecuteJavaScript(const std::string& code, std::shared_ptr<PexaWebValueCallback> callback,
                                 bool extension)
{
    if (pexa_delegate_) Delegate()->ExecuteJavaScript(code, std::move(callback), extension);
}
std::shared_ptr<PexaPreferenceDelegate> PexaImpl::GetPreference()
{
    return pexa_delegate_ ? pexa_delegate_->GetPreference() : nullptr;
}
int32_t PexaImpl::GetWebId() { return static_cast<int32_t>(pexa_id_); }

// Without a delegate the caller gets a default-built result instead of null, so in that case the
// pointer can still be dereferenced.
std::shared_ptr<HitTestResult> PexaImpl::GetHitTestResult()
{
    if (!pexa_delegate_) {
        WVLOG_E("get hit test result failed, pexa delegate is nullptr, pexa_id = %{public}u", pexa_id_);
        return std::make_shared<HitTestResult>();
    }
    return Delegate()->GetHitTestResult();
}

void PexaImpl::PutBackgroundColor(int32_t color)
{
    if (pexa_delegate_) Delegate()->PutBackgroundColor(color);
}
void PexaImpl::InitialScale(float scale)
{
    if (pexa_delegate_) Delegate()->InitialScale(scale);
}
void PexaImpl::PutDownloadCallback(std::shared_ptr<PexaDownloadListener> listener)
{
    if (!pexa_delegate_) {
        WVLOG_E("set download callback failed, pexa delegate is nullptr, pexa_id = %{public}u", pexa_id_);
        return;
    }
    Delegate()->PutDownloadCallback(std::move(listener));
}
void PexaImpl::PutAccessibilityEventCallback(std::shared_ptr<PexaAccessibilityEventCallback> callback)
{
    if (pexa_delegate_) Delegate()->PutAccessibilityEventCallback(std::move(callback));
}
void PexaImpl::PutAccessibilityIdGenerator(std::function<int64_t()> generator)
{
    if (pexa_delegate_) Delegate()->PutAccessibilityIdGenerator(std::move(generator));
}

// Stores the handler, registers it with the delegate and then gives it this view. Without a
// delegate nothing changes, so GetPexaHandler goes on returning the earlier handler. A null
// handler is stored and passed on too, which replaces the previous one.
void PexaImpl::SetPexaHandler(std::shared_ptr<PexaHandler> handler)
{
    if (!pexa_delegate_) {
        WVLOG_E("set pexa handler failed, pexa delegate is nullptr, pexa_id = %{public}u", pexa_id_);
        return;
    }
    pexa_handler_ = handler;
    pexa_delegate_->RegisterPexaHandler(handler);
    // shared_from_this needs the view to be owned by a shared_ptr already. CreatePexa makes it
    // with make_shared, and a view built in another way would throw here or, before C++17, behave
    // in an undefined way.
    if (handler) handler->SetPexa(shared_from_this());
}

std::shared_ptr<PexaHandler> PexaImpl::GetPexaHandler() const { return pexa_handler_; }
std::string PexaImpl::Title() { return pexa_delegate_ ? pexa_delegate_->Title() : ""; }
int32_t PexaImpl::PageLoadProgress() { return pexa_delegate_ ? pexa_delegate_->PageLoadProgress() : 0; }
int32_t PexaImpl::ContentHeight() { return pexa_delegate_ ? Delegate()->ContentHeight() : 0; }
float PexaImpl::Scale() { return pexa_delegate_ ? Delegate()->Scale() : 0; }

// Needs only the delegate: the size is not tested, and the frame output is not started from here
// as it is in the overload without headers.
int32_t PexaImpl::Load(const std::string& url, const std::map<std::string, std::string>& additional_http_headers)
{
    if (!pexa_delegate_) return -1;
    UpdateNativeEmbed();
    return pexa_delegate_->Load(url, additional_http_headers);
}

int32_t PexaImpl::LoadWithDataAndBaseUrl(const std::string& base_url, const std::string& data,
                                         const std::string& mime_type, const std::string& encoding,
                                         const std::string& history_url)
{
    if (!pexa_delegate_) return -1;
    UpdateNativeEmbed();
    return Delegate()->LoadWithDataAndBaseUrl(base_url, data, mime_type, encoding, history_url);
}

int32_t PexaImpl::LoadWithData(const std::string& data, const std::string& mime_type, const std::string& encoding)
{
    if (!pexa_delegate_) return -1;
    UpdateNativeEmbed();
    return pexa_delegate_->LoadWithData(data, mime_type, encoding);
}

void PexaImpl::RegisterLumoJSfunction(const std::string& object_name, const std::vector<std::string>& method_list)
{
    if (!pexa_delegate_) {
        WVLOG_E("fail to register lumo js function");
        return;
    }
    // Passes -1 as the object id because this form takes none from the caller.
    // RegisterLumoJSfunctionExt makes the same call with an id of the caller's choosing.
    Delegate()->RegisterLumoJSfunction(object_name, method_list, -1);
}

void PexaImpl::UnregisterLumoJSfunction(const std::string& object_name, const std::vector<std::string>& method_list)
{
    if (pexa_delegate_) Delegate()->UnregisterLumoJSfunction(object_name, method_list);
}

void PexaImpl::RegisterJavaScriptCallback(std::shared_ptr<PexaScriptCallback> callback)
{
    if (pexa_delegate_) Delegate()->RegisterJavaScriptCallback(std::move(callback));
}

void PexaImpl::RegisterFindListener(std::shared_ptr<PexaFindListener> listener)
{
    if (pexa_delegate_) pexa_delegate_->PutFindCallback(std::move(listener));
}
void PexaImpl::FindAllAsync(const std::string& search_str)
{
    if (pexa_delegate_) pexa_delegate_->FindAllAsync(search_str);
}
void PexaImpl::ClearMatches()
{
    if (pexa_delegate_) pexa_delegate_->ClearMatches();
}
void PexaImpl::FindNext(bool forward)
{
    if (pexa_delegate_) pexa_delegate_->FindNext(forward);
}
void PexaImpl::StoreWebArchive(const std::string& base_name, bool auto_name, std::shared_ptr<PexaStringCallback> callback)
{
    if (pexa_delegate_) Delegate()->StoreWebArchive(base_name, auto_name, std::move(callback));
}

// With no delegate the caller's vector is left exactly as it was passed in, so an empty result has
// to be recognised from what it held before.
void PexaImpl::CreateWebMessagePorts(std::vector<std::string>& ports)
{
    if (!pexa_delegate_) {
        WVLOG_E("JSAPI pexa_delegate_ its null");
        return;
    }
    Delegate()->CreateWebMessagePorts(ports);
}
void PexaImpl::PostWebMessage(const std::string& message, const std::vector<std::string>& ports,
                              const std::string& target_uri)
{
    if (!pexa_delegate_) {
        WVLOG_E("JSAPI pexa_delegate_ its null");
        return;
    }
    Delegate()->PostWebMessage(message, ports, target_uri);
}
void PexaImpl::ClosePort(const std::string& port_handle)
{
    if (!pexa_delegate_) {
        WVLOG_E("JSAPI pexa_delegate_ its null");
        return;
    }
    Delegate()->ClosePort(port_handle);
}
void PexaImpl::PostPortMessage(const std::string& port_handle, std::shared_ptr<PexaValue> data)
{
    if (!pexa_delegate_) {
        WVLOG_E("JSAPI pexa_delegate_ its null");
        return;
    }
    Delegate()->PostPortMessage(port_handle, std::move(data));
}
void PexaImpl::SetPortMessageCallback(const std::string& port_handle, std::shared_ptr<PexaWebValueCallback> callback)
{
    if (!pexa_delegate_) {
        WVLOG_E("JSAPI pexa_delegate_ its null");
        return;
    }
    Delegate()->SetPortMessageCallback(port_handle, std::move(callback));
}

void PexaImpl::SendDragEvent(const PexaDragEvent& drag_event)
{
    if (!pexa_delegate_) {
        WVLOG_E("pexa_delegate_ is nullptr");
        return;
    }
    PexaDelegate::DragEvent event;
    event.x = drag_event.x;
    event.y = drag_event.y;
    event.action = drag_event.action;
    Delegate()->SendDragEvent(event);
}

void PexaImpl::ClearSslCache()
{
    WVLOG_I("PexaImpl::ClearSslCache");
    if (pexa_delegate_) Delegate()->ClearSslCache();
}
std::string PexaImpl::GetUrl() { return pexa_delegate_ ? pexa_delegate_->GetUrl() : ""; }
void PexaImpl::ClearClientAuthenticationCache()
{
    WVLOG_I("PexaImpl::ClearClientAuthenticationCache");
    if (pexa_delegate_) Delegate()->ClearClientAuthenticationCache();
}
void PexaImpl::UpdateLocale(const std::string& language, const std::string& region)
{
    if (pexa_delegate_) Delegate()->UpdateLocale(language, region);
}
std::string PexaImpl::GetOriginalUrl()
{
    if (!pexa_delegate_) {
        WVLOG_E("pexa_delegate_ is null");
        return "";
    }
    return pexa_delegate_->GetOriginalUrl();
}
// A false return for a missing delegate leaves all the output parameters unwritten, so callers
// must check the result before reading them.
bool PexaImpl::GetFavicon(const void** data, size_t& width, size_t& height, int32_t& color_type, int32_t& alpha_type)
{
    if (!pexa_delegate_) {
        WVLOG_E("pexa_delegate_ is null");
        return false;
    }
    return Delegate()->getFavicon(data, width, height, color_type, alpha_type);
}
void PexaImpl::PutNetworkAvailable(bool available)
{
    if (!pexa_delegate_) {
        WVLOG_E("pexa_delegate_ is null");
        return;
    }
    Delegate()->PutNetworkAvailable(available);
}
void PexaImpl::HasImages(std::shared_ptr<PexaBoolCallback> callback)
{
    if (!pexa_delegate_) {
        WVLOG_E("JSAPI HasImages pexa_delegate_ is null");
        return;
    }
    Delegate()->HasImages(std::move(callback));
}
void PexaImpl::RemoveCache(bool include_disk_files)
{
    if (!pexa_delegate_) {
        WVLOG_E("JSAPI RemoveCache pexa_delegate_ is null");
        return;
    }
    Delegate()->RemoveCache(include_disk_files);
}
std::shared_ptr<PexaHistoryListImpl> PexaImpl::GetHistoryList()
{
    return pexa_delegate_ ? pexa_delegate_->GetHistoryList() : nullptr;
}
void PexaImpl::PutReleaseSurfaceCallback(std::shared_ptr<PexaReleaseSurfaceListener> listener)
{
    if (!pexa_delegate_) {
        WVLOG_E("set release surface callback failed, pexa delegate is nullptr, pexa_id = %{public}u", pexa_id_);
        return;
    }
    Delegate()->PutReleaseSurfaceCallback(std::move(listener));
}
std::shared_ptr<std::vector<uint8_t>> PexaImpl::SerializeWebState()
{
    return pexa_delegate_ ? pexa_delegate_->SerializeWebState() : nullptr;
}
bool PexaImpl::RestoreWebState(const std::shared_ptr<std::vector<uint8_t>>& state)
{
    return pexa_delegate_ ? pexa_delegate_->RestoreWebState(state) : false;
}
void PexaImpl::PageUp(bool top)
{
    if (pexa_delegate_) Delegate()->PageUp(top);
}
void PexaImpl::PageDown(bool bottom)
{
    if (pexa_delegate_) Delegate()->PageDown(bottom);
}
void PexaImpl::ScrollTo(float x, float y)
{
    if (pexa_delegate_) Delegate()->ScrollTo(x, y);
}
void PexaImpl::ScrollBy(float delta_x, float delta_y)
{
    if (pexa_delegate_) Delegate()->ScrollBy(delta_x, delta_y);
}
void PexaImpl::SlideScroll(float velocity_x, float velocity_y)
{
    if (pexa_delegate_) Delegate()->SlideScroll(velocity_x, velocity_y);
}
bool PexaImpl::GetCertChainDerData(std::vector<std::string>& cert_chain_data, bool is_single_cert)
{
    if (!pexa_delegate_) {
        WVLOG_E("get cert chain data failed, pexa_delegate_ is null");
        return false;
    }
    return Delegate()->GetCertChainDerData(cert_chain_data, is_single_cert);
}
void PexaImpl::SetScreenOffSet(double x, double y)
{
    if (inputmethod_handler_) inputmethod_handler_->SetScreenOffSet(x, y);
}
void PexaImpl::SetAudioMuted(bool muted)
{
    WVLOG_D("SetAudioMuted invoked: %{public}s", muted ? "true" : "false");
    if (pexa_delegate_) Delegate()->SetAudioMuted(muted);
}
void PexaImpl::SetShouldFrameSubmissionBeforeDraw(bool should)
{
    if (pexa_delegate_) Delegate()->SetShouldFrameSubmissionBeforeDraw(should);
}
void PexaImpl::NotifyPopupWindowResult(bool result)
{
    if (pexa_delegate_) pexa_delegate_->NotifyPopupWindowResult(result);
}
// Only the upper end is bounded: 90 becomes 60, 30 stays 30, and a negative value such as -5 goes
// through unchanged.
void PexaImpl::SetAudioResumeInterval(int32_t resume_interval)
{
    if (pexa_delegate_) Delegate()->SetAudioResumeInterval(std::min(resume_interval, 60));
}
void PexaImpl::SetAudioExclusive(bool audio_exclusive)
{
    if (pexa_delegate_) Delegate()->SetAudioExclusive(audio_exclusive);
}
// The lock is filed under the window id together with this view's id and needs no delegate. To
// remove it, UnRegisterScreenLockFunction must be called on the same view with the same window_id.
void PexaImpl::RegisterScreenLockFunction(int32_t window_id, const std::function<void(bool)>& callback)
{
    PexaScreenLockTracker::Instance().AddScreenLock(window_id, static_cast<int32_t>(pexa_id_), callback);
}
void PexaImpl::UnRegisterScreenLockFunction(int32_t window_id)
{
    PexaScreenLockTracker::Instance().RemoveScreenLock(window_id, static_cast<int32_t>(pexa_id_));
}

// Turns level 0 into moderate pressure and any other value into critical, then tells the
// process-wide listeners unless the same pressure was notified just before. The record is shared,
// so two views that report the same level one after the other cause one notification. The time
// comes from a steady clock, so changing the wall clock can't stretch or cut the interval.
void PexaImpl::NotifyMemoryLevel(int32_t level)
{
    int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch()).count();
    int32_t pressure = level != 0 ? base::MemoryPressureListener::MEMORY_PRESSURE_LEVEL_CRITICAL
                                  : base::MemoryPressureListener::MEMORY_PRESSURE_LEVEL_MODERATE;
    {
        std::lock_guard<std::mutex> guard(g_memory_lock);
        // After critical at 10.0 s, another critical at 12.5 s is 2500000 microseconds later and
        // is dropped, while one at 13.0 s is 3000000 later and passes. A moderate at 12.5 s passes
        // at once, because only a repeat of the last pressure is held back.
        if (pressure == g_memory_pressure && now - g_memory_time_us <= 2999999) {
            LOG(INFO) << "The same memory level has been notified within three seconds";
            return;
        }
        // Reached only by calls that get through. A dropped call does not renew the time, so a
        // steady stream of the same level still notifies about every three seconds instead of
        // being silenced for good.
        g_memory_time_us = now;
        g_memory_pressure = pressure;
    }
    LOG(INFO) << "PexaImpl::NotifyMemoryLevel "
              << (level != 0 ? "MEMORY_PRESSURE_LEVEL_CRITICAL" : "MEMORY_PRESSURE_LEVEL_MODERATE");
    // Runs after the lock is released, so a listener that ends up in this method again does not
    // block on a mutex its own thread holds.
    base::MemoryPressureListener::NotifyMemoryPressure(
        static_cast<base::MemoryPressureListener::MemoryPressureLevel>(pressure));
}

void PexaImpl::StopCameraSession()
{
    if (CameraManagerAdapter* camera = MivoAdapterHelper::GetInstance()->GetCameraManagerAdapter()) {
        camera->SetCameraStatus(CameraStatusAdapter::AVAILABLE);
    }
}

// The status is set whenever there is a camera adapter, but the session is restarted only if a
// capture task exists.
void PexaImpl::RestartCameraSession()
{
    CameraManagerAdapter* camera = MivoAdapterHelper::GetInstance()->GetCameraManagerAdapter();
    if (!camera) return;
    camera->SetCameraStatus(CameraStatusAdapter::UNAVAILABLE);
    if (camera->IsExistCaptureTask()) {
        WVLOG_I("RestartSession");
        camera->RestartSession();
    }
}

std::shared_ptr<PexaDragData> PexaImpl::GetOrCreateDragData()
{
    if (!pexa_delegate_) {
        WVLOG_E("pexa_delegate_ is nullptr");
        return nullptr;
    }
    return Delegate()->GetOrCreateDragData();
}
void PexaImpl::PutUrlWithHeaders(const std::string& url, const std::map<std::string, std::string>& additional_http_headers)
{
    if (pexa_delegate_) Delegate()->PutUrlWithHeaders(url, additional_http_headers);
}
void PexaImpl::SetWindowId(int32_t window_id)
{
    if (!pexa_delegate_) {
        WVLOG_E("SetWindowId pexa delegate is null");
        return;
    }
    Delegate()->SetWindowId(static_cast<uint32_t>(window_id));
}
void PexaImpl::OnOccluded()
{
    if (!WebOptimization()) return;
    if (!pexa_delegate_) {
        LOG(ERROR) << "pexa_delegate_ is nullptr.";
        return;
    }
    Delegate()->OnOccluded();
}
void PexaImpl::OnUnoccluded()
{
    if (!pexa_delegate_) {
        LOG(ERROR) << "pexa_delegate_ is nullptr.";
        return;
    }
    Delegate()->OnUnoccluded();
}
void PexaImpl::SetToken(void* token)
{
    if (!pexa_delegate_) {
        WVLOG_E("SetToken pexa delegate is null");
        return;
    }
    Delegate()->SetToken(token);
}
void PexaImpl::ReservedNoOp() {}
void PexaImpl::SetEnableLowerFrameRate(bool enabled)
{
    if (!pexa_delegate_) {
        LOG(ERROR) << "pexa_delegate_ is nullptr.";
        return;
    }
    Delegate()->SetEnableLowerFrameRate(enabled);
}
void PexaImpl::SetVirtualKeyBoardArg(int32_t width, int32_t height, double keyboard)
{
    if (!pexa_delegate_) {
        WVLOG_E("SetVirtualKeyBoardArg pexa delegate is null");
        return;
    }
    Delegate()->SetVirtualKeyBoardArg(width, height, keyboard);
}
bool PexaImpl::ShouldVirtualKeyboardOverlay()
{
    if (!pexa_delegate_) {
        WVLOG_E("ShouldVirtualKeyboardOverlay pexa delegate is null");
        return false;
    }
    return Delegate()->ShouldVirtualKeyboardOverlay();
}
void PexaImpl::SetDrawRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (pexa_delegate_) Delegate()->SetDrawRect(x, y, width, height);
}
void PexaImpl::SetDrawMode(int32_t mode)
{
    WVLOG_D("PexaImpl::SetDrawMode %{public}d", mode);
    // Kept even when there is no delegate yet. Resize reads it both for its size limit and to pass
    // the mode on later.
    draw_mode_ = mode;
    if (pexa_delegate_) Delegate()->SetDrawMode(mode);
}
void* PexaImpl::CreateWebPrintDocumentAdapter(const std::string& job_name)
{
    return pexa_delegate_ ? Delegate()->CreateWebPrintDocumentAdapter(job_name) : nullptr;
}
int32_t PexaImpl::PostUrl(const std::string& url, const std::vector<char>& post_data)
{
    if (!pexa_delegate_) return -1;
    UpdateNativeEmbed();
    return pexa_delegate_->PostUrl(url, post_data);
}
void PexaImpl::JavaScriptOnDocumentStart(const std::map<std::string, std::vector<std::string>>& script_items)
{
    if (pexa_delegate_) Delegate()->JavaScriptOnDocumentStart(script_items);
}
void PexaImpl::ExecuteAction(int64_t accessibility_id, uint32_t action)
{
    if (pexa_delegate_) Delegate()->ExecuteAction(accessibility_id, action);
}
// The three node lookups give false without a delegate and leave node_info as the caller passed
// it.
bool PexaImpl::GetFocusedAccessibilityNodeInfo(int64_t accessibility_id, bool is_accessibility_focus,
                                               PexaAccessibilityNodeInfo& node_info)
{
    return pexa_delegate_ &&
           Delegate()->GetFocusedAccessibilityNodeInfo(accessibility_id, is_accessibility_focus, node_info);
}
bool PexaImpl::GetAccessibilityNodeInfoById(int64_t accessibility_id, PexaAccessibilityNodeInfo& node_info)
{
    return pexa_delegate_ && Delegate()->GetAccessibilityNodeInfoById(accessibility_id, node_info);
}
bool PexaImpl::GetAccessibilityNodeInfoByFocusMove(int64_t accessibility_id, int32_t direction,
                                                   PexaAccessibilityNodeInfo& node_info)
{
    return pexa_delegate_ && Delegate()->GetAccessibilityNodeInfoByFocusMove(accessibility_id, direction, node_info);
}
void PexaImpl::SetAccessibilityState(bool state)
{
    // Off is sent as 2, not as 0, so the bool can't be passed straight through.
    if (pexa_delegate_) Delegate()->SetAccessibilityState(state ? 1 : 2);
}
void PexaImpl::RegisterLumoJSfunctionExt(const std::string& object_name, const std::vector<std::string>& method_list,
                                         const int32_t object_id)
{
    if (!pexa_delegate_) {
        WVLOG_E("fail to register lumo js function");
        return;
    }
    Delegate()->RegisterLumoJSfunction(object_name, method_list, object_id);
}
// Asks the input method handler and not the delegate. OnDestroy does not reset that handler, so
// the answer there still comes from it and not from a missing delegate.
bool PexaImpl::IsEditableFocused() { return inputmethod_handler_ && inputmethod_handler_->IsEditable(); }
bool PexaImpl::Discard()
{
    if (!pexa_delegate_) {
        WVLOG_E("Discard failed, pexa delegate is nullptr, pexa_id = %{public}u", pexa_id_);
        return false;
    }
    return Delegate()->Discard();
}
bool PexaImpl::Restore()
{
    if (!pexa_delegate_) {
        WVLOG_E("Restore failed, pexa delegate is nullptr, pexa_id = %{public}u", pexa_id_);
        return false;
    }
    return Delegate()->Restore();
}
int32_t PexaImpl::GetSecurityLevel() { return pexa_delegate_ ? Delegate()->GetSecurityLevel() : 0; }
void PexaImpl::CallH5Function(int32_t routing_id, int32_t h5_object_id, const std::string& h5_method_name,
                              const std::vector<std::shared_ptr<PexaValue>>& args)
{
    // Object id 0 is accepted; only negative ids are refused, with the same log line as for a
    // missing delegate.
    if (h5_object_id < 0 || !pexa_delegate_) {
        WVLOG_E("fail to call h5 function");
        return;
    }
    Delegate()->CallH5Function(routing_id, h5_object_id, h5_method_name, args);
}
bool PexaImpl::IsIncognitoMode() { return incognito_mode_; }
void PexaImpl::RegisterNativeLumoJSFunction(const char* object_name, const char** method_list,
                                            std::vector<PexaNativeMethodCallback> callbacks, const int32_t size)
{
    if (!pexa_delegate_) {
        LOG(ERROR) << "pexa_delegate_ is nullptr";
        return;
    }
    Delegate()->RegisterNativeLumoJSFunction(object_name, method_list, callbacks, size);
}
void PexaImpl::UnRegisterNativeLumoJSFunction(const char* object_name)
{
    if (!pexa_delegate_) {
        LOG(ERROR) << "pexa_delegate_ is nullptr";
        return;
    }
    Delegate()->UnRegisterNativeLumoJSFunction(object_name);
}
// Shares web_name_ with RegisterDestroyCallback, so the later of the two calls decides the name.
// Registering "a" here and then a destroy callback under "b" makes OnDestroy pass "b". A null name
// is stored as an empty string, since std::string can't be assigned from null.
void PexaImpl::RegisterWebNameCallback(const char* web_name, std::function<void(const std::string&)> callback)
{
    std::lock_guard<std::mutex> guard(web_name_lock_);
    web_name_ = web_name ? web_name : "";
    web_name_callback_ = std::move(callback);
}
// Replaces any earlier destroy callback, so just the last one registered is run. The lock keeps
// the name and the callback a matching pair for OnDestroy, which takes both under the same mutex.
void PexaImpl::RegisterDestroyCallback(const char* web_name, std::function<void(const std::string&)> callback)
{
    std::lock_guard<std::mutex> guard(web_name_lock_);
    web_name_ = web_name ? web_name : "";
    destroy_callback_ = std::move(callback);
}
void PexaImpl::JavaScriptOnDocumentEnd(const std::map<std::string, std::vector<std::string>>& script_items)
{
    if (pexa_delegate_) Delegate()->JavaScriptOnDocumentEnd(script_items);
}
void PexaImpl::SetPrintBackground(bool enable)
{
    if (pexa_delegate_) Delegate()->SetPrintBackground(enable);
}
bool PexaImpl::GetPrintBackground() { return pexa_delegate_ && Delegate()->GetPrintBackground(); }

void PexaImpl::StartDownload(const char* url)
{
    if (!pexa_delegate_) {
        WVLOG_E("start download failed, pexa delegate is nullptr, pexa_id = %{public}u", pexa_id_);
        return;
    }
    // A null url goes on as an empty string instead of reaching the delegate as a null pointer.
    Delegate()->StartDownload(url ? url : "");
}

// Shuts the view down in a fixed order: input, embeds, the destroy callback, then the live count,
// the delegate and the input handler. A second call is harmless to the count, because by then the
// embeds and the callback are gone and counted_ is false. A view whose Init failed gets as far as
// the callback and leaves the count alone.
void PexaImpl::OnDestroy()
{
    WVLOG_I("PexaImpl::OnDestroy, pexa_id = %{public}u", pexa_id_);
    if (input_handler_) input_handler_->OnDestroy();
    // The embeds end while their browser still lives.
    if (native_embed_) {
        // Cleared before the reset for the same reason as in UpdateNativeEmbed: the overlay still
        // points at the embeds.
        if (output_handler_) output_handler_->SetFrameOverlay(nullptr);
        native_embed_.reset();
    }
    std::function<void(const std::string&)> destroy_callback;
    std::string web_name;
    {
        std::lock_guard<std::mutex> guard(web_name_lock_);
        // Moved out under the lock and called after it is released. The callback may therefore
        // register a new one without blocking on this mutex, and the one taken here can't run
        // twice.
        destroy_callback = std::move(destroy_callback_);
        destroy_callback_ = nullptr;
        web_name = web_name_;
    }
    if (destroy_callback) {
        WVLOG_I("PexaImpl::OnDestroy destroyCallback_ webName_ is %{public}s", web_name.c_str());
        // Runs while the delegate still exists, so the callback can still use the view. Moving it
        // below the reset would make its calls into the view find no delegate.
        destroy_callback(web_name);
    } else {
        WVLOG_E("PexaImpl::OnDestroy destroyCallback_ is null");
    }
    // Only a counted view lowers the count, and only once: otherwise the
    // last live view would never be told it is the last.
    if (!counted_ || g_live_instance_count == 0) return;
    counted_ = false;
    ScopedPexaTrace trace("PexaImpl | DestoryPexa | pexa_id=" + std::to_string(pexa_id_));
    // Has to come before the delegate is told, because the flag it receives is worked out from the
    // new count. With two views the first call goes from 2 to 1 and passes false, and the second
    // goes from 1 to 0 and passes true.
    --g_live_instance_count;
    if (pexa_delegate_) {
        pexa_delegate_->OnDestroy(g_live_instance_count == 0);
        // Drops this view's reference only after the delegate has done its own shutdown. From here
        // on the forwarding methods take their path for a missing delegate.
        pexa_delegate_.reset();
    }
    input_handler_.reset();
    TellNetProxy(false);
    ReportMultiInstanceStats(static_cast<int32_t>(pexa_id_), g_live_instance_count, g_max_instance_count);
}

}  // namespace Pexa
}  // namespace MIVO

using MIVO::Pexa::PexaImpl;

// Hands the view back through the pexa parameter, also when Init fails. A caller can therefore
// hold a non-null view that FromID does not find and that was never counted.
void CreatePexa(const MIVO::Pexa::PexaCreateInfo& create_info, std::shared_ptr<PexaImpl>& pexa)
{
    using namespace MIVO::Pexa;
    static uint32_t id_counter = 0;
    // Ids start at 1, and a failed creation uses one up: if the first Init fails, the next view
    // gets id 2 while the live count becomes 1.
    uint32_t id = ++id_counter;
    // Called ahead of the trace object below, so the shim is in place before creation is traced.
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
    // The view is listed and counted only now, after Init has succeeded. The two flags record this
    // on the view itself: registered_ lets the destructor erase the entry, and counted_ lets
    // OnDestroy lower the count once.
    Registry().emplace(static_cast<int32_t>(id), std::weak_ptr<PexaImpl>(pexa));
    pexa->registered_ = true;
    pexa->counted_ = true;
    ++g_live_instance_count;
    if (g_live_instance_count > g_max_instance_count) g_max_instance_count = g_live_instance_count;
    ReportMultiInstanceStats(static_cast<int32_t>(id), g_live_instance_count, g_max_instance_count);
}

// An unknown id leaves the caller's pointer as it was, so pass in an empty one to be able to
// notice the miss. A found entry may still have expired, which shows only when the caller locks
// it.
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
    // A null tag is passed on as an empty string, while an id without a live view is logged and
    // ignored.
    pexa->SetWebTag(web_tag ? web_tag : "");
}
