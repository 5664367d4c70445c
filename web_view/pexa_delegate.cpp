/*
 * Ties one web view of the host to a CEF browser: it starts the framework or reuses it, then turns
 * host calls into browser, input, drag and accessibility calls. Init must come first, because it
 * creates the render, event and handler delegates that the other methods test before use. The
 * browser itself may appear later, so methods look it up through GetBrowser each time and return a
 * neutral value while it is missing. Host coordinates are physical pixels; they are divided by the
 * display ratio on the way in, and accessibility bounds are multiplied by it on the way out.
 * OnDestroy takes the parts down again in a fixed order.
 */
#include "pexa_delegate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/logging.h"
#include "base/trace_event/trace_event.h"
#include "include/cef_browser.h"
#include "include/cef_request_context.h"
#include "include/cef_frame.h"
#include "include/cef_task.h"
#include "mivo_adapter_helper.h"
#include "pexa_application.h"
#include "performance_manager/graph.h"
#include "url_check.h"

namespace MIVO {
namespace Pexa {
namespace {

// Gives the text for the "mivo-device-type" switch. Init passes 0 when the system properties are
// not available, so such a device is announced as "mobile".
const char* DeviceTypeName(int32_t type)
{
    switch (type) {
        case 0: return "mobile";
        case 1: return "tablet";
        case 2: return "2IN1";
        default: return "unkown";
    }
}

// compare clamps the length to the text, so a text shorter than the prefix is simply unequal:
// "--mivo" does not start with "--mivo-temp-dir=".
bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

}  // namespace

// Holds the delegate weakly, because the delegate owns the listener; a strong pointer here would
// keep both alive forever.
PexaDisplayListener::PexaDisplayListener(std::weak_ptr<PexaDelegate> delegate)
    : delegate_(std::move(delegate)), display_manager_adapter_(MivoAdapterHelper::GetInstance()->CreateDisplayMgrAdapter())
{
}

void PexaDisplayListener::OnChange(DisplayId id)
{
    if (!display_manager_adapter_) {
        LOG(ERROR) << "display manager adapter is nullptr";
        return;
    }
    // Only the default display drives the view; changes of other displays are dropped before a
    // task is posted.
    if (id != display_manager_adapter_->GetDefaultDisplayId()) return;
    // The display service's thread: the delegate is reached on the UI thread.
    std::weak_ptr<PexaDelegate> delegate = delegate_;
    // The lambda copies the weak pointer and the id instead of capturing this, so the task does
    // not depend on the listener still existing. Locking inside the task keeps the delegate alive
    // for the length of the call.
    CefPostTask(TID_UI, [delegate, id]() {
        if (std::shared_ptr<PexaDelegate> strong = delegate.lock()) {
            strong->OnDisplayChanged(id);
        } else {
            LOG(ERROR) << "notify screen info change failed";
        }
    });
}

// Copies the host's arguments, so the host's array may go away afterwards. Null entries are
// skipped, which means args_ can be shorter than argc.
PexaDelegate::PexaDelegate(int32_t argc, const char** argv)
{
    for (int32_t i = 0; argv && i < argc; ++i) {
        if (argv[i]) args_.emplace_back(argv[i]);
    }
    // Runs only after args_ is complete, since a growing vector may move its strings and leave
    // these pointers dangling. For the same reason args_ must not change later on.
    for (const std::string& arg : args_) argv_.push_back(arg.c_str());
    // The closing null follows the argv convention; it is not counted in the argc that Init passes
    // on, which is args_.size().
    argv_.push_back(nullptr);
}

PexaDelegate::~PexaDelegate()
{
    // Covers a delegate that goes away without OnDestroy. OnDestroy resets display_listener_, so
    // the listener is not unregistered a second time here.
    if (display_manager_adapter_ && display_listener_) display_manager_adapter_->UnregisterDisplayListener(display_listener_);
}

// Builds everything the view needs and returns false when the display adapter or the render
// handler cannot be made. A true result does not promise a browser: on the first start it is
// created later, from the pending task, and for a popup it is not created here at all. The
// delegate must already be owned by a shared_ptr, because weak_from_this is used below.
bool PexaDelegate::Init(bool is_enhance_surface, void* window, bool is_popup, uint32_t pexa_id, bool incognito_mode)
{
    preference_delegate_ = std::make_shared<PexaPreferenceDelegate>();
    for (const std::string& arg : args_) {
        if (StartsWith(arg, "--init-background-color=")) {
            // 24 is the length of the prefix. atoi yields 0 for text that is not a number, and the
            // break makes the first such argument win.
            int color = std::atoi(arg.c_str() + 24);
            LOG(INFO) << "HasBackgroundColorWithInit, background color = " << color;
            preference_delegate_->SetBackgroundColor(color);
            break;
        }
    }
    // Default used when no "--mivo-temp-dir=" argument follows; as with the colour, the first
    // match wins.
    app_temp_dir_ = "/data/storage/el2/base/pkgs/entry/temp";
    for (const std::string& arg : args_) {
        if (StartsWith(arg, "--mivo-temp-dir=")) {
            app_temp_dir_ = arg.substr(16);
            LOG(INFO) << "DrapDrop InitAppTempDir --mivo-temp-dir=" << app_temp_dir_;
            break;
        }
    }
    for (const std::string& arg : args_) {
        if (StartsWith(arg, "--init-richtext-data=")) {
            // There is no break here, so the last such argument wins. Non-empty data also has an
            // effect on layout: DisplayRatio then answers 1.0.
            richtext_data_ = arg.substr(21);
            LOG(INFO) << "richtext InitRichtextIdentifier data" << richtext_data_;
        }
    }
    is_enhance_surface_ = is_enhance_surface;
    display_manager_adapter_ = MivoAdapterHelper::GetInstance()->CreateDisplayMgrAdapter();
    if (!display_manager_adapter_) return false;
    // Made here and not in the constructor, because weak_from_this is still empty while the object
    // is being constructed.
    display_listener_ = std::make_shared<PexaDisplayListener>(weak_from_this());
    if (!display_manager_adapter_->RegisterDisplayListener(display_listener_)) LOG(ERROR) << "RegisterDisplayListener failed";
    render_handler_ = PexaRenderHandler::Create();
    if (!render_handler_) {
        // The listener is already registered at this point, so the failure path has to take it
        // back before giving up.
        display_manager_adapter_->UnregisterDisplayListener(display_listener_);
        return false;
    }
    LOG(INFO) << "PexaDelegate::Init incognito_mode:" << incognito_mode;
    // Stays 0 when no properties object exists, which selects the settings of device type 0 below.
    int32_t device_type = 0;
    if (SystemPropertiesAdapter* properties = MivoAdapterHelper::GetInstance()->GetSystemPropertiesInstance()) {
        device_type = properties->GetDeviceType();
    }
    // From here on DisplayRatio derives the ratio from the display width instead of asking the
    // display for it.
    if (device_type == 2) fixed_layout_width_ = 1512;
    handler_delegate_ = PexaHandlerDelegate::Create(preference_delegate_, render_handler_, find_delegate_, is_enhance_surface_,
                                                    window);
    event_handler_ = PexaEventHandler::Create();
    if (handler_delegate_) handler_delegate_->SetEventHandler(event_handler_);
    // The graph tracks this view as a page under this number; 0 stands for "no page" in this
    // class.
    page_node_ = performance_manager::Graph::Get().AddPage();
    if (handler_delegate_) handler_delegate_->SetPageNode(page_node_);
    // A popup's browser is not created here, so the command line, the settings and the framework
    // start are all skipped, and IsReady reports true at once.
    if (is_popup) {
        LOG(DEBUG) << "pop windows";
        is_popup_ = true;
    } else {
        if (handler_delegate_) handler_delegate_->SetPexaId(pexa_id);
        if (CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine()) {
            // Starts at 1 because the first argument is the program name.
            for (size_t i = 1; i < args_.size(); ++i) {
                const std::string& arg = args_[i];
                if (arg.compare(0, 2, "--") == 0) {
                    // Splits at the first '=', so "--a=b=c" becomes switch "a" with value "b=c",
                    // while "--a" becomes a switch without a value. The 2 skips the leading
                    // dashes.
                    size_t equals = arg.find('=');
                    if (equals == std::string::npos) {
                        command_line->AppendSwitch(arg.substr(2));
                    } else {
                        command_line->AppendSwitchWithValue(arg.substr(2, equals - 2), arg.substr(equals + 1));
                    }
                } else {
                    command_line->AppendArgument(arg);
                }
            }
            command_line->AppendSwitchWithValue("mivo-device-type", DeviceTypeName(device_type));
        }
        CefSettings settings;
        settings.no_sandbox = 1;
        // The framework does not run its own UI thread in this mode; the host's thread has to
        // drive the message loop.
        settings.multi_threaded_message_loop = 0;
        // Turns on off-screen rendering, where the browser paints through the render handler and
        // not into a native window.
        settings.windowless_rendering_enabled = 1;
        // Device types 1 and 2 drop session cookies when the process ends; other types keep them.
        settings.persist_session_cookies = (device_type == 1 || device_type == 2) ? 0 : 1;
        settings.log_severity = LOGSEVERITY_INFO;
        settings.incognito = incognito_mode ? 1 : 0;
        // GetInstance hands over one reference, which the Release at the end of this branch gives
        // back on both paths.
        PexaApplication* app = PexaApplication::GetInstance();
        if (PexaApplication::IsCefInitialized()) {
            app->CreateBrowser(preference_delegate_, "", handler_delegate_, window, incognito_mode);
        } else {
            std::weak_ptr<PexaDelegate> weak = weak_from_this();
            // Set before InitializeCef, because OnContextInitialized runs the task only once. The
            // weak pointer allows the delegate to be destroyed while start-up is still going on;
            // in that case the task returns before it takes a reference to the application, so
            // there is nothing to release.
            app->SetPendingTask([weak, window, incognito_mode]() {
                std::shared_ptr<PexaDelegate> self = weak.lock();
                if (!self) return;
                PexaApplication* pending_app = PexaApplication::GetInstance();
                pending_app->CreateBrowser(self->preference_delegate_, "", self->handler_delegate_, window,
                                           incognito_mode);
                pending_app->Release();
            });
            app->InitializeCef(CefMainArgs(static_cast<int>(args_.size()), const_cast<char**>(argv_.data())), settings);
        }
        app->Release();
    }
    // Gives the render handler its first screen data, since the listener reports only later
    // changes.
    if (std::shared_ptr<DisplayAdapter> display = display_manager_adapter_->GetDefaultDisplay()) {
        NotifyScreenInfoChanged(static_cast<int32_t>(display->GetRotation()),
                                static_cast<int32_t>(display->GetOrientation()));
        SetVirtualPixelRatio(DisplayRatio(display));
    }
    return true;
}

CefRefPtr<CefBrowser> PexaDelegate::GetBrowser() { return handler_delegate_ ? handler_delegate_->GetBrowser() : nullptr; }

// A popup counts as ready before its browser is known; other views are ready once the handler
// delegate has a browser.
bool PexaDelegate::IsReady() { return is_popup_ || GetBrowser(); }

// Runs from the outside in: display events stop first, then input, then the message ports, which
// still need the browser. The handler delegate loses its page number before the graph forgets that
// page, so it is not left holding a removed one.
void PexaDelegate::OnDestroy(bool)
{
    LOG(INFO) << "PexaDelegate::OnDestroy, pexa_id = " << pexa_id_;
    if (display_manager_adapter_ && display_listener_) {
        display_manager_adapter_->UnregisterDisplayListener(display_listener_);
        display_listener_.reset();
    }
    if (event_handler_) event_handler_->OnDestroy();
    if (CefRefPtr<CefBrowserHostBase> host = GetHostBase()) host->ClearAllMessagePorts();
    if (handler_delegate_) {
        handler_delegate_->SetPageNode(0);
        handler_delegate_->OnDestroy();
    }
    if (page_node_ != 0) performance_manager::Graph::Get().RemovePage(page_node_);
    // With the number back at 0, a second call does not remove the page again.
    page_node_ = 0;
}

void PexaDelegate::SetPexaId(uint32_t id)
{
    pexa_id_ = id;
    // 0 is stored but not passed on, so the handler delegate keeps the id it had.
    if (id != 0 && handler_delegate_) handler_delegate_->SetPexaId(id);
}

// Width and height are in the host's pixels. A repeat of the current size returns early and causes
// no new layout.
void PexaDelegate::Resize(uint32_t width, uint32_t height, bool)
{
    if (width == width_ && height == height_) return;
    TRACE_EVENT2("base", "PexaDelegate::Resize", "width", width, "height", height);
    width_ = width;
    height_ = height;
    // Must come before WasResized, because the browser answers that call by asking the render
    // handler for its view size.
    if (render_handler_) render_handler_->SetViewSize(width, height);
    if (CefRefPtr<CefBrowser> browser = GetBrowser()) browser->GetHost()->WasResized();
}

// Picks the ratio in this order: rich text is fixed at 1.0; a fixed layout width divides the
// display width, so 3024 pixels over 1512 give 2.0; otherwise the display's own ratio is used. The
// display must not be null, which both callers check.
float PexaDelegate::DisplayRatio(const std::shared_ptr<DisplayAdapter>& display) const
{
    if (!richtext_data_.empty()) return 1.0f;
    if (fixed_layout_width_ > 0) return static_cast<float>(display->GetWidth()) / fixed_layout_width_;
    return display->GetVirtualPixelRatio();
}

void PexaDelegate::NotifyScreenInfoChanged(int32_t rotation, int32_t orientation)
{
    if (!render_handler_) return;
    if (!display_manager_adapter_) {
        LOG(ERROR) << "Get display_manager_adapter_ failed";
        return;
    }
    std::shared_ptr<DisplayAdapter> display = display_manager_adapter_->GetDefaultDisplay();
    if (!display) {
        LOG(ERROR) << "Get display failed";
        return;
    }
    float ratio = DisplayRatio(display);
    // The ratio is a divisor below, so zero and negative values end the update and the old screen
    // info stays in force.
    if (ratio <= 0) {
        LOG(ERROR) << "Invalid display_ratio, display_ratio = " << ratio;
        return;
    }
    PexaScreenInfo info;
    info.rotation = rotation;
    info.orientation = orientation;
    // The page sees sizes in ratio-independent units, cut to whole numbers: a display of 1260 by
    // 2720 at ratio 3.5 is reported as 360 by 777.
    info.width = static_cast<int32_t>(display->GetWidth() / ratio);
    info.height = static_cast<int32_t>(display->GetHeight() / ratio);
    info.display_ratio = ratio;
    info.default_portrait = display_manager_adapter_->IsDefaultPortrait();
    // The new data has to be in the render handler before the browser is notified, as the browser
    // then reads it back from there.
    render_handler_->SetScreenInfo(info);
    SetVirtualPixelRatio(ratio);
    if (CefRefPtr<CefBrowser> browser = GetBrowser()) browser->GetHost()->NotifyScreenInfoChanged();
}

void PexaDelegate::SetVirtualPixelRatio(float ratio)
{
    // The input methods divide by this value, so a ratio that is not positive is refused. An
    // unchanged ratio is not sent to the browser again.
    if (ratio <= 0 || ratio == virtual_pixel_ratio_) return;
    virtual_pixel_ratio_ = ratio;
    if (CefRefPtr<CefBrowserHostBase> host = GetHostBase()) host->SetVirtualPixelRatio(ratio);
}

void PexaDelegate::OnDisplayChanged(DisplayId id)
{
    // Checked again although the listener already did so: this runs in a posted task, and the
    // default display may have changed in between.
    if (!display_manager_adapter_ || id != display_manager_adapter_->GetDefaultDisplayId()) return;
    std::shared_ptr<DisplayAdapter> display = display_manager_adapter_->GetDefaultDisplay();
    if (!display) {
        LOG(ERROR) << "notify screen info change failed";
        return;
    }
    NotifyScreenInfoChanged(static_cast<int32_t>(display->GetRotation()), static_cast<int32_t>(display->GetOrientation()));
}

// Needs Init first; without a render handler the callback is dropped without a message.
void PexaDelegate::PutRenderUpdateCallback(std::function<void(const char*, uint32_t, uint32_t)> callback)
{
    if (render_handler_) render_handler_->RegisterRenderCb(std::move(callback));
}

void PexaDelegate::RegisterInputMethodClient(std::shared_ptr<PexaInputMethodHandler> client)
{
    // Checked before anything is stored, so a call made before Init leaves no half-registered
    // client behind.
    if (!render_handler_) {
        LOG(ERROR) << "fail to register inputmethod client, render handler is nullptr";
        return;
    }
    inputmethod_client_ = client;
    render_handler_->RegisterInputMethodClient(client);
}

void PexaDelegate::RegisterDelegateInterfaceClient(std::shared_ptr<PexaDelegateInterface> client)
{
    if (!render_handler_) {
        LOG(ERROR) << "fail to register PexaDelegateInterface client, render handler is nullptr";
        return;
    }
    // A weak reference: the client is this delegate itself.
    delegate_interface_client_ = client;
    render_handler_->RegisterDelegateInterfaceClient(client);
}

void PexaDelegate::FirstLoad()
{
    if (GetBrowser() && !handler_string_list_sent_) handler_string_list_sent_ = true;
}

int32_t PexaDelegate::Load(const std::string& url)
{
    std::string to_load;
    // The URL is checked before the browser is looked up, so a bad URL gets its own code even when
    // there is no browser. The text to load is the one written to to_load, not url.
    int32_t code = CheckLoadUrl(url, true, &to_load);
    if (code != kLoadOk) return code;
    LOG(DEBUG) << "PexaDelegate::Load url=" << url;
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) {
        LOG(ERROR) << "PexaDelegate::Load browser is nullptr";
        return kLoadNoBrowser;
    }
    // The browser refuses a scheme-less URL: it gets "https://" in front.
    browser->GetMainFrame()->LoadURL(to_load);
    FirstLoad();
    // Says only that the browser accepted the request; the page itself loads later and can still
    // fail.
    return kLoadOk;
}

int32_t PexaDelegate::Load(const std::string& url, const std::map<std::string, std::string>& headers)
{
    std::string to_load;
    int32_t code = CheckLoadUrl(url, true, &to_load);
    if (code != kLoadOk) return code;
    // The browser takes the headers as one text, so the map is flattened before the call.
    std::string header_text = BuildHeaderText(headers);
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) return kLoadNoBrowser;
    browser->GetMainFrame()->LoadURLWithHeaders(to_load, header_text);
    FirstLoad();
    return kLoadOk;
}

int32_t PexaDelegate::PostUrl(const std::string& url, const std::vector<char>& post_data)
{
    std::string to_load;
    int32_t code = CheckLoadUrl(url, false, &to_load);
    if (code != kLoadOk) return code;
    LOG(DEBUG) << "PexaDelegate::PostUrl url=" << url;
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) {
        LOG(ERROR) << "PexaDelegate::PostUrl browser is nullptr";
        return kLoadNoBrowser;
    }
    browser->GetMainFrame()->PostURL(to_load, post_data);
    FirstLoad();
    return kLoadOk;
}

// Returns an empty string both when there is no browser and when nothing has been navigated to
// yet, so a caller cannot tell the two apart.
std::string PexaDelegate::GetUrl()
{
    LOG(DEBUG) << "PexaDelegate::get url";
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) return "";
    CefRefPtr<CefNavigationEntry> entry = browser->GetHost()->GetVisibleNavigationEntry();
    return entry ? entry->GetURL().ToString() : "";
}

}  // namespace Pexa
}  // namespace MIVO

namespace MIVO {
namespace Pexa {

// Gives access to the framework's own host class for calls made through CefBrowserHostBase here,
// such as Title or GoBy. The result is null as long as there is no browser, so callers test it.
CefRefPtr<CefBrowserHostBase> PexaDelegate::GetHostBase()
{
    CefRefPtr<CefBrowser> browser = GetBrowser();
    return browser ? CefBrowserHostBase::FromHost(browser->GetHost()) : nullptr;
}

// Loads content held in memory, so no URL check is involved; the only failure reported here is a
// missing browser.
int32_t PexaDelegate::LoadWithData(const std::string& data, const std::string& mime_type, const std::string& encoding)
{
    LOG(DEBUG) << "PexaDelegate::LoadWithData";
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) return kLoadNoBrowser;
    host->LoadWithData(data, mime_type, encoding);
    FirstLoad();
    return kLoadOk;
}

// Differs from GetUrl after a redirect: this is the address first asked for, GetUrl gives the one
// that was reached.
std::string PexaDelegate::GetOriginalUrl()
{
    LOG(DEBUG) << "PexaDelegate::GetOriginalUrl";
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) return "";
    CefRefPtr<CefNavigationEntry> entry = browser->GetHost()->GetVisibleNavigationEntry();
    return entry ? entry->GetOriginalURL().ToString() : "";
}

std::string PexaDelegate::Title()
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    return host ? host->Title() : "";
}

int32_t PexaDelegate::PageLoadProgress()
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    // A missing browser also reads as 0, the same as a load that has not progressed.
    return host ? host->PageLoadProgress() : 0;
}

bool PexaDelegate::IsNavigatebackwardAllowed()
{
    LOG(DEBUG) << "PexaDelegate::IsNavigatebackwardAllowed";
    CefRefPtr<CefBrowser> browser = GetBrowser();
    return browser && browser->CanGoBack();
}

bool PexaDelegate::IsNavigateForwardAllowed()
{
    LOG(DEBUG) << "PexaDelegate::IsNavigateForwardAllowed";
    CefRefPtr<CefBrowser> browser = GetBrowser();
    return browser && browser->CanGoForward();
}

bool PexaDelegate::CanNavigateBackOrForward(int32_t steps)
{
    LOG(DEBUG) << "PexaDelegate::CanNavigateBackOrForward";
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    return host && host->CanGoBy(steps);
}

void PexaDelegate::NavigateBack()
{
    LOG(DEBUG) << "PexaDelegate::NavigateBack";
    if (CefRefPtr<CefBrowser> browser = GetBrowser()) browser->GoBack();
}

void PexaDelegate::NavigateForward()
{
    LOG(DEBUG) << "PexaDelegate::NavigateForward";
    if (CefRefPtr<CefBrowser> browser = GetBrowser()) browser->GoForward();
}

void PexaDelegate::NavigateBackOrForward(int32_t steps)
{
    LOG(DEBUG) << "PexaDelegate::NavigateBackOrForward";
    if (CefRefPtr<CefBrowserHostBase> host = GetHostBase()) host->GoBy(steps);
}

void PexaDelegate::DeleteNavigateHistory()
{
    LOG(DEBUG) << "PexaDelegate::DeleteNavigateHistory";
    // The history is reset through a DevTools protocol method. Its name is plain text, so the
    // compiler does not notice a typing error.
    if (CefRefPtr<CefBrowserHostBase> host = GetHostBase()) host->Call("Page.resetNavigationHistory");
}

void PexaDelegate::Reload()
{
    LOG(DEBUG) << "PexaDelegate::Reload";
    if (CefRefPtr<CefBrowser> browser = GetBrowser()) browser->Reload();
}

void PexaDelegate::Stop()
{
    LOG(DEBUG) << "PexaDelegate::Stop";
    if (CefRefPtr<CefBrowser> browser = GetBrowser()) browser->StopLoad();
}

namespace {

// Copies the entries the browser shows it into a list. It shares ownership of that list, which
// therefore stays valid for as long as the visitor is in use.
class PexaNavigationEntryVisitor : public CefNavigationEntryVisitor {
public:
    explicit PexaNavigationEntryVisitor(std::shared_ptr<PexaHistoryListImpl> list) : list_(std::move(list)) {}
    bool Visit(CefRefPtr<CefNavigationEntry> entry, bool current, int index, int) override
    {
        // Returning false ends the visit; true asks for the next entry.
        if (!list_) return false;
        if (current) list_->SetCurrentIndex(index);
        if (entry) list_->AddHistoryItem({entry->GetURL().ToString(), entry->GetOriginalURL().ToString(),
                                          entry->GetTitle().ToString()});
        return true;
    }

private:
    std::shared_ptr<PexaHistoryListImpl> list_;
    IMPLEMENT_REFCOUNTING(PexaNavigationEntryVisitor);
};

}  // namespace

// Null means that there is no browser, while an empty list means a browser without history. The
// false passed below asks for all entries and not just the current one.
std::shared_ptr<PexaHistoryListImpl> PexaDelegate::GetHistoryList()
{
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) return nullptr;
    auto list = std::make_shared<PexaHistoryListImpl>();
    browser->GetHost()->GetNavigationEntries(new PexaNavigationEntryVisitor(list), false);
    return list;
}

// Copies the browser's state into a buffer of its own. Missing state, empty state and an
// incomplete copy all end in null, so a non-null result has at least one byte.
std::shared_ptr<std::vector<uint8_t>> PexaDelegate::SerializeWebState()
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) return nullptr;
    CefRefPtr<CefBinaryValue> state = host->GetWebState();
    if (!state || state->GetSize() == 0) return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(state->GetSize());
    if (state->GetData(bytes->data(), bytes->size(), 0) < bytes->size()) {
        LOG(ERROR) << "SerializeWebState failed";
        return nullptr;
    }
    return bytes;
}

bool PexaDelegate::RestoreWebState(const std::shared_ptr<std::vector<uint8_t>>& state)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    // Null and empty buffers are refused, so a null result of SerializeWebState can be passed
    // straight back and yields false.
    if (!host || !state || state->empty()) return false;
    return host->RestoreWebState(CefBinaryValue::Create(state->data(), state->size()));
}

void PexaDelegate::RegisterPexaHandler(std::shared_ptr<PexaHandler> handler)
{
    if (render_handler_) render_handler_->RegisterPexaHandler(handler);
    // The move has to come second: the render handler gets its copy first, and in the reverse
    // order it would receive an empty pointer.
    if (handler_delegate_) handler_delegate_->RegisterPexaHandler(std::move(handler));
}

void PexaDelegate::NotifyPopupWindowResult(bool result)
{
    if (handler_delegate_) handler_delegate_->NotifyPopupWindowResult(result);
}

void PexaDelegate::PutFindCallback(std::shared_ptr<PexaFindListener> listener)
{
    // Init hands the same find delegate to the handler delegate, so both work with the listener
    // set here.
    find_delegate_->SetListener(std::move(listener));
}

void PexaDelegate::FindAllAsync(const std::string& text) { find_delegate_->FindAllAsync(GetBrowser(), text); }

void PexaDelegate::FindNext(bool forward) { find_delegate_->FindNext(GetBrowser(), forward); }

void PexaDelegate::ClearMatches() { find_delegate_->ClearMatches(GetBrowser()); }

// Input -----------------------------------------------------------------

void PexaDelegate::OnTouchPress(int32_t id, double x, double y, bool from_overlay)
{
    if (event_handler_) {
        // The browser takes the focus before the press is forwarded, so the press already meets a
        // focused browser.
        if (CefRefPtr<CefBrowser> browser = GetBrowser()) browser->GetHost()->SetFocus(true);
        // Turns physical pixels into page units: at ratio 1.5 a press at x = 300 arrives as 200.
        // Release and move do the same, so one gesture stays in one coordinate system.
        event_handler_->OnTouchPress(id, x / virtual_pixel_ratio_, y / virtual_pixel_ratio_, from_overlay);
    }
    if (render_handler_) render_handler_->SetTouchInput(true);
}

void PexaDelegate::OnTouchRelease(int32_t id, double x, double y, bool from_overlay)
{
    if (event_handler_) event_handler_->OnTouchRelease(id, x / virtual_pixel_ratio_, y / virtual_pixel_ratio_, from_overlay);
}

void PexaDelegate::OnTouchMove(int32_t id, double x, double y, bool from_overlay)
{
    if (event_handler_) event_handler_->OnTouchMove(id, x / virtual_pixel_ratio_, y / virtual_pixel_ratio_, from_overlay);
}

void PexaDelegate::OnTouchMove(const std::vector<TouchPoint>& points, bool from_overlay)
{
    if (!event_handler_) return;
    // Works on a copy, because the caller's points are const and must keep their physical pixels.
    std::vector<TouchPoint> scaled = points;
    for (TouchPoint& point : scaled) {
        point.x /= virtual_pixel_ratio_;
        point.y /= virtual_pixel_ratio_;
    }
    event_handler_->OnTouchMove(scaled, from_overlay);
}

void PexaDelegate::OnTouchCancel()
{
    if (event_handler_) event_handler_->OnTouchCancel();
}

bool PexaDelegate::SendKeyEvent(int32_t key_code, int32_t key_action)
{
    // Key events carry no position, so nothing is scaled; false is also the answer when there is
    // no event handler.
    return event_handler_ ? event_handler_->SendKeyEventFromNuvo(key_code, key_action) : false;
}

void PexaDelegate::SendMouseWheelEvent(double x, double y, double delta_x, double delta_y)
{
    if (!event_handler_) return;
    float r = virtual_pixel_ratio_;
    // The distances are scaled like the position, so at ratio 1.5 a delta of 120 scrolls by 80.
    event_handler_->SendMouseWheelEvent(x / r, y / r, delta_x / r, delta_y / r);
}

void PexaDelegate::SendMouseEvent(int32_t x, int32_t y, int32_t button, int32_t action, int32_t count)
{
    // Mouse events are held back while a drag runs, since SendDragEvent reports the pointer then.
    // Without a handler delegate no drag can be known, so the event passes.
    if (event_handler_ && (!handler_delegate_ || !handler_delegate_->IsDragging())) {
        event_handler_->SendMouseEvent(static_cast<int32_t>(x / virtual_pixel_ratio_),
                                       static_cast<int32_t>(y / virtual_pixel_ratio_), button, action, count);
    }
    if (render_handler_) render_handler_->SetTouchInput(true);
    // Passes the unscaled position, because SendMouseHover divides by the ratio itself; scaled
    // values would be divided twice. This step runs during a drag as well.
    if (action == 3) SendMouseHover(x, y);
}

// Drag --------------------------------------------------------------------

std::shared_ptr<PexaDragDataImpl> PexaDelegate::GetOrCreateDragData()
{
    if (!render_handler_) {
        LOG(ERROR) << "render_handler is nullptr";
        return nullptr;
    }
    // Each call makes a new wrapper around the render handler's drag data, the same source
    // SendDragEvent reads when the drag enters the view.
    return std::make_shared<PexaDragDataImpl>(render_handler_->GetDragData());
}

// Translates the host's drag steps into the browser's drag-target and drag-source calls. It also
// keeps two things in step with them: the dragging flag, which silences SendMouseEvent, and the
// drag data, which is emptied once the drag is over.
void PexaDelegate::SendDragEvent(const DragEvent& event)
{
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser || !render_handler_) {
        LOG(ERROR) << "browser or render_handler is nullptr";
        return;
    }
    float ratio = static_cast<float>(render_handler_->display_ratio());
    CefMouseEvent mouse;
    double x = event.x / ratio, y = event.y / ratio;
    // Converting a double outside the int range is undefined in C++, so the range is tested first
    // and such a position becomes 0. Infinity and NaN fail the test too. A normal value is cut:
    // 301 / 1.5 = 200.67 gives 200.
    mouse.x = x > -2147483648.0 && x < 2147483647.0 ? static_cast<int>(x) : 0;
    mouse.y = y > -2147483648.0 && y < 2147483647.0 ? static_cast<int>(y) : 0;
    // The button counts as held while the drag moves; the drop resets the modifiers to 0.
    mouse.modifiers = EVENTFLAG_LEFT_MOUSE_BUTTON;
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    int id = browser->GetIdentifier();
    // Empties the picture, the text, the link and the HTML so that the next drag does not inherit
    // them. Read-only data cannot be changed, so the lock is lifted for the writes and then put
    // back as it was.
    auto clear_drag_data = [this] {
        render_handler_->FreeDragImage();
        CefRefPtr<CefDragData> data = render_handler_->GetDragData();
        bool read_only = data->IsReadOnly();
        data->SetReadOnly(false);
        data->SetFragmentText("");
        data->SetLinkURL("");
        data->SetFragmentHtml("");
        data->SetReadOnly(read_only);
    };
    auto set_dragging = [this](bool dragging) {
        if (handler_delegate_) handler_delegate_->SetDragging(dragging);
    };
    // The action codes are 0 start, 1 enter, 2 leave, 3 over, 4 drop, 5 end and 6 cancel. Start is
    // only logged; the drag begins to count for the browser with enter.
    switch (event.action) {
        case 0:
            LOG(DEBUG) << "DragDrop event SendDragEvent start webId:" << id;
            break;
        case 1:
            LOG(DEBUG) << "DragDrop event DRAG_ENTER SendDragEvent enter, send dragdata to chromium webId:" << id;
            set_dragging(true);
            // The host filled the data for this drag: only the old picture
            // goes (the texts of the last drag went when it ended).
            render_handler_->FreeDragImage();
            host->DragTargetDragEnter(render_handler_->GetDragData(), mouse, DRAG_OPERATION_EVERY);
            break;
        case 2:
            LOG(DEBUG) << "DragDrop event SendDragEvent leave webId:" << id;
            // The flag falls on leave, but the data stays, because the same drag may enter the
            // view again.
            set_dragging(false);
            host->DragTargetDragLeave();
            break;
        case 3:
            LOG(DEBUG) << "DragDrop event SendDragEvent over webId:" << id;
            host->DragTargetDragOver(mouse, DRAG_OPERATION_EVERY);
            break;
        case 4: {
            mouse.modifiers = 0;
            set_dragging(false);
            LOG(DEBUG) << "DragDrop event SendDragEvent drop webId:" << id;
            CefRefPtr<CefDragData> data = render_handler_->GetDragData();
            LOG(DEBUG) << "DragDrop drag data GetFragmentText:" << data->GetFragmentText().ToString();
            LOG(DEBUG) << "DragDrop drag data GetLinkURL:" << data->GetLinkURL().ToString();
            LOG(DEBUG) << "DragDrop drag data GetFragmentHtml:" << data->GetFragmentHtml().ToString();
            // The drop goes out before the data is cleared, so the browser does not receive an
            // emptied drag.
            host->DragTargetDrop(mouse);
            clear_drag_data();
            break;
        }
        case 5:
            set_dragging(false);
            clear_drag_data();
            LOG(DEBUG) << "DragDrop event SendDragEvent end webId:" << id;
            // The browser is told where the drag ended first, and that the system drag is over
            // second. A cancelled drag has no end position and uses only the second call.
            host->DragSourceEndedAt(mouse.x, mouse.y, DRAG_OPERATION_COPY);
            host->DragSourceSystemDragEnded();
            break;
        case 6:
            set_dragging(false);
            clear_drag_data();
            LOG(DEBUG) << "DragDrop event SendDragEvent cancel webId:" << id;
            host->DragSourceSystemDragEnded();
            break;
        default:
            LOG(DEBUG) << "invalid drag action";
            break;
    }
}

// Accessibility ---------------------------------------------------------

namespace {

// Flag bits of a node.
enum : uint32_t {
    // These bits travel to the host in info.flags, so their positions are part of the interface: a
    // new flag takes a free bit and the existing ones stay where they are.
    kHeading = 1u << 0, kChecked = 1u << 1, kEditable = 1u << 2, kEnabled = 1u << 3, kFocused = 1u << 4,
    kSelected = 1u << 5, kCheckable = 1u << 6, kClickable = 1u << 7, kFocusable = 1u << 8, kScrollable = 1u << 9,
    kPassword = 1u << 10, kVisible = 1u << 11, kRequired = 1u << 12, kMultiLine = 1u << 13, kExpanded = 1u << 14,
    kModal = 1u << 15, kModalSibling = 1u << 16, kAccessibilityFocus = 1u << 17,
};

// Compares whole role names and is case-sensitive; an empty role matches none of the lists used
// below.
bool RoleIn(const std::string& role, std::initializer_list<const char*> roles)
{
    for (const char* r : roles) {
        if (role == r) return true;
    }
    return false;
}

}  // namespace

void PexaDelegate::PutAccessibilityIdGenerator(std::function<int64_t()> generator)
{
    // Goes to a free function of the framework, so the generator is not tied to this delegate and
    // needs no browser.
    cef_kit::SetAccessibilityIdGenerator(std::move(generator));
}

void PexaDelegate::SetAccessibilityState(int32_t state)
{
    // Looked up before the flag is touched, so accessibility_state_ turns true only when there is
    // a browser to tell.
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) {
        LOG(ERROR) << "SetAccessibilityState can not get browser";
        return;
    }
    // Only 1 means on. Going from 0 to another value that is not 1 is therefore no change, and the
    // browser is not called.
    bool enabled = state == 1;
    if (enabled == accessibility_state_) return;
    accessibility_state_ = enabled;
    LOG(INFO) << "SetAccessibilityState accessibility_state_ " << accessibility_state_;
    browser->GetHost()->SetAccessibilityState(state);
}

// The common gate of the accessibility methods: null while accessibility is off, without a
// browser, or when the host has no manager. Callers treat null as "nothing to do".
CefRefPtr<CefAccessibilityManager> PexaDelegate::GetAccessibilityManager()
{
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (accessibility_state_ && browser) {
        CefRefPtr<CefAccessibilityManager> manager = browser->GetHost()->GetAccessibilityManager();
        if (manager) {
            // The event callback is installed on demand, by the first call that finds a manager
            // without one. The lambda holds it weakly, so the manager does not keep the callback
            // alive and events after its end are dropped.
            if (!manager->HasEventCallback() && accessibility_event_callback_) {
                std::weak_ptr<PexaAccessibilityEventCallback> weak = accessibility_event_callback_;
                manager->SetEventCallback([weak](int64_t id, uint32_t type) {
                    if (auto callback = weak.lock()) callback->OnAccessibilityEvent(id, type);
                });
            }
            return manager;
        }
    }
    LOG(INFO) << "GetAccessibilityManager can not get browser";
    return nullptr;
}

void PexaDelegate::ExecuteAction(int64_t accessibility_id, uint32_t action)
{
    CefRefPtr<CefAccessibilityManager> manager = GetAccessibilityManager();
    if (!manager) {
        LOG(INFO) << "ExecuteAction can not get accessibilityManager";
        return;
    }
    CefRefPtr<CefAccessibilityNode> root = manager->GetRootNode();
    CefRefPtr<CefAccessibilityNode> node = manager->GetNode(accessibility_id);
    // The host may hold an id from an older page, so the node has to be found and also hang below
    // the current root; otherwise the action is ignored.
    if (!root || !node || !manager->InTree(root, node)) return;
    // The numbers are the ones PopulateAccessibilityNodeInfo offers in info.actions, so both
    // places have to change together.
    switch (action) {
        case 10: manager->DoDefaultAction(node); break;
        case 14: manager->SetFocus(node); break;
        // Clearing the input focus is done by moving it to the root node.
        case 15: manager->SetFocus(root); break;
        case 16: manager->SetAccessibilityFocusId(accessibility_id); break;
        case 17:
            manager->SendEvent(accessibility_id, 0x10000);
            // The stored focus is reset only if it belongs to this node; clearing one node must
            // not take the focus from another. 0 means that no node has it.
            if (accessibility_id == manager->GetAccessibilityFocusId()) {
                manager->SetAccessibilityFocusId(0);
                manager->SendEvent(0, 0x8000);
            }
            // The hover state is ended in the same way as in SendMouseHover, with event 256 for
            // the node being left.
            if (accessibility_id == manager->GetHoveredId()) {
                manager->SendEvent(accessibility_id, 256);
                manager->SetHoveredId(0);
            }
            break;
        default: LOG(INFO) << "ExecuteAction unsupported action"; break;
    }
}

// Finds the node with the accessibility focus or the input focus, but only within the part of the
// tree below accessibility_id. A negative id stands for the whole tree. On false, info is left
// unchanged.
bool PexaDelegate::GetFocusedAccessibilityNodeInfo(int64_t accessibility_id, bool is_accessibility_focus,
                                                   PexaAccessibilityNodeInfo& info)
{
    CefRefPtr<CefAccessibilityManager> manager = GetAccessibilityManager();
    if (!manager) {
        LOG(INFO) << "GetFocusedAccessibilityNodeInfo can not get accessibilityManager";
        return false;
    }
    CefRefPtr<CefAccessibilityNode> root = manager->GetRootNode();
    if (!root) return false;
    CefRefPtr<CefAccessibilityNode> target;
    if (is_accessibility_focus) {
        int64_t id = manager->GetAccessibilityFocusId();
        // Ids below 1 mean that no node has the accessibility focus.
        if (id < 1) return false;
        target = manager->GetNode(id);
    } else {
        target = manager->GetFocusedNode();
    }
    if (!target) return false;
    CefRefPtr<CefAccessibilityNode> scope = accessibility_id >= 0 ? manager->GetNode(accessibility_id) : root;
    // Two steps: the scope must belong to the current tree, and the focused node must lie inside
    // the scope. A focus elsewhere on the page therefore gives false.
    if (!scope || !manager->InTree(root, scope) || !manager->InTree(scope, target)) return false;
    return PopulateAccessibilityNodeInfo(target, info);
}

bool PexaDelegate::GetAccessibilityNodeInfoById(int64_t accessibility_id, PexaAccessibilityNodeInfo& info)
{
    CefRefPtr<CefAccessibilityManager> manager = GetAccessibilityManager();
    if (!manager) {
        LOG(INFO) << "GetAccessibilityNodeInfoById can not get accessibilityManager";
        return false;
    }
    CefRefPtr<CefAccessibilityNode> root = manager->GetRootNode();
    // A negative id asks for the root, which lets the host start without knowing any id.
    CefRefPtr<CefAccessibilityNode> node = accessibility_id < 0 ? root : manager->GetNode(accessibility_id);
    if (!root || !node || !manager->InTree(root, node)) return false;
    return PopulateAccessibilityNodeInfo(node, info);
}

bool PexaDelegate::GetAccessibilityNodeInfoByFocusMove(int64_t accessibility_id, int32_t direction,
                                                       PexaAccessibilityNodeInfo& info)
{
    CefRefPtr<CefAccessibilityManager> manager = GetAccessibilityManager();
    if (!manager) {
        LOG(INFO) << "GetAccessibilityNodeInfoByFocusMove can not get accessibilityManager";
        return false;
    }
    CefRefPtr<CefAccessibilityNode> root = manager->GetRootNode();
    CefRefPtr<CefAccessibilityNode> start = accessibility_id < 0 ? root : manager->GetNode(accessibility_id);
    if (!root || !start || !manager->InTree(root, start)) return false;
    // The search starts from a node known to be in the tree; when nothing lies in that direction
    // the result is null and the call returns false.
    CefRefPtr<CefAccessibilityNode> next = manager->FindNextFocus(start, direction);
    if (!next) return false;
    return PopulateAccessibilityNodeInfo(next, info);
}

// Translates a browser node into the host's structure, and is the last step of the three lookups
// above. The manager is fetched again for the root and the accessibility focus, and when it is
// gone the call returns before info is written.
bool PexaDelegate::PopulateAccessibilityNodeInfo(CefRefPtr<CefAccessibilityNode> node, PexaAccessibilityNodeInfo& info)
{
    CefRefPtr<CefAccessibilityManager> manager = GetAccessibilityManager();
    if (!manager) {
        LOG(INFO) << "GetFocusedAccessibilityNodeInfo can not get accessibilityManager";
        return false;
    }
    CefRefPtr<CefAccessibilityNode> root = manager->GetRootNode();
    const std::string& role = node->role;
    bool password = node->input_type == "password" || node->Has("password") ||
                    (role == "textbox" && node->properties.count("protected") && node->Has("protected"));
    info.accessibilityId = node->id;
    // Reads the leading digits only: "42px" gives 42 and "abc" gives 0. rangeCurrent below parses
    // the same text as a decimal, so "3.7" becomes 3 here and 3.7 there.
    info.value = std::strtoll(node->value.c_str(), nullptr, 10);
    // 2 marks a password field, 1 another text or search box and 0 everything else; password is
    // tested first because such a field can also have the role "textbox".
    info.inputType = password ? 2 : (role == "textbox" || role == "searchbox") ? 1 : 0;
    // count is asked first, because operator[] would add a missing key to the node.
    std::string live = node->properties.count("live") ? node->properties["live"] : "";
    info.liveRegion = live == "polite" || live == "assertive" ? 1 : 0;
    info.componentType = role;
    info.description = node->description;
    // A password field gives a single star here, whatever its length. Other nodes give their name,
    // or their value when the name is empty.
    info.content = password ? "*" : (node->name.empty() ? node->value : node->name);
    info.hint = node->properties.count("placeholder") ? node->properties["placeholder"] : "";
    info.error.clear();
    info.childIds = node->child_ids;
    // A child of the root gets parent -1, matching the lookups, where a negative id means the
    // root. With root id 5, a node whose parent is 5 reports -1 and one whose parent is 9 reports
    // 9.
    if (root && node->id != root->id) info.parentId = node->parent_id == root->id ? -1 : node->parent_id;
    bool item_like = RoleIn(role, {"cell", "gridcell", "listitem", "row", "treeitem", "option", "columnheader", "rowheader"});
    if (RoleIn(role, {"table", "grid", "list", "listbox", "tree", "treegrid"})) {
        // Each direct child counts as one row of a single column, so a list with three children
        // has three rows.
        info.rows = static_cast<int32_t>(node->child_ids.size());
        info.columns = 1;
        info.hierarchical = RoleIn(role, {"tree", "treegrid"});
    }
    if (item_like) {
        info.itemRowIndex = std::atoi(node->properties.count("posinset") ? node->properties["posinset"].c_str() : "0");
        info.itemRowSpan = 1;
        info.itemColumnIndex = 0;
        info.itemColumnSpan = 1;
    }
    bool focusable = node->Has("focusable");
    bool focused = node->Has("focused");
    bool clickable = RoleIn(role, {"button", "link", "checkbox", "radio", "menuitem", "switch", "tab", "option"});
    bool accessibility_focus = node->id == manager->GetAccessibilityFocusId();
    // Having the property at all makes a node checkable; whether it is checked is decided
    // separately for kChecked.
    bool checkable = node->properties.count("checked") > 0;
    bool editable = node->Has("editable") || RoleIn(role, {"textbox", "searchbox"});
    // Cleared first, because the caller may reuse info. A focused button ends up with 10, 15 and
    // 16: it can be clicked, lose the input focus and gain the accessibility focus. Exactly one of
    // 16 and 17 is present.
    info.actions.clear();
    if (clickable) info.actions.push_back(10);
    if (focusable) info.actions.push_back(focused ? 15 : 14);
    info.actions.push_back(accessibility_focus ? 17 : 16);
    float ratio = virtual_pixel_ratio_;
    // The reverse of the input scaling: page units become physical pixels, so x = 100 at ratio 1.5
    // is reported as 150.
    info.left = static_cast<int64_t>(node->bounds.x * ratio);
    info.top = static_cast<int64_t>(node->bounds.y * ratio);
    info.width = static_cast<int64_t>(node->bounds.width * ratio);
    info.height = static_cast<int64_t>(node->bounds.height * ratio);
    // Collected locally and stored once at the end. An enabled, visible button that can take the
    // focus gets 8 + 128 + 256 + 2048 = 2440.
    uint32_t flags = 0;
    if (item_like && RoleIn(role, {"columnheader", "rowheader"})) flags |= kHeading;
    if (node->Has("checked")) flags |= kChecked;
    if (editable) flags |= kEditable;
    // A read-only node counts as not enabled, just like a disabled one.
    if (!node->Has("readonly") && !node->Has("disabled")) flags |= kEnabled;
    if (focused) flags |= kFocused;
    if (node->Has("selected")) flags |= kSelected;
    if (checkable) flags |= kCheckable;
    if (clickable) flags |= kClickable;
    if (focusable) flags |= kFocusable;
    if (node->properties.count("scrollable") && node->Has("scrollable")) flags |= kScrollable;
    if (password) flags |= kPassword;
    if (!node->Has("hidden")) flags |= kVisible;
    if (node->Has("required")) flags |= kRequired;
    if (node->Has("multiline")) flags |= kMultiLine;
    if (node->Has("expanded")) flags |= kExpanded;
    if (node->Has("modal")) flags |= kModal;
    flags &= ~kModalSibling;
    if (accessibility_focus) flags |= kAccessibilityFocus;
    info.flags = flags;
    // A missing limit is read as "0", so a node without a range reports 0 for both ends.
    info.rangeMin = static_cast<float>(std::atof(node->properties.count("valuemin") ? node->properties["valuemin"].c_str() : "0"));
    info.rangeMax = static_cast<float>(std::atof(node->properties.count("valuemax") ? node->properties["valuemax"].c_str() : "0"));
    info.rangeCurrent = static_cast<float>(std::atof(node->value.c_str()));
    LOG(DEBUG) << "PopulateAccessibilityNodeInfo accessibilityId " << info.accessibilityId << " parentId "
               << info.parentId << " content " << info.content << " componentType " << info.componentType
               << " accessibilityFocus " << accessibility_focus << " clickable " << clickable << " focusable "
               << focusable << " focused " << focused << " editable " << editable << " checkable " << checkable
               << " childSize " << info.childIds.size() << " checked " << node->Has("checked") << " selected "
               << node->Has("selected");
    return true;
}

// Follows the pointer for accessibility and sends events only when the node under it changes.
// Moving from node 7 to node 9 sends 256 to 7 and then 128 to 9; moving on to empty space sends
// 256 to 9 and nothing more.
void PexaDelegate::SendMouseHover(int32_t x, int32_t y)
{
    CefRefPtr<CefAccessibilityManager> manager = GetAccessibilityManager();
    if (!manager) return;
    CefRefPtr<CefAccessibilityNode> node = manager->HitTest(static_cast<int>(x / virtual_pixel_ratio_),
                                                            static_cast<int>(y / virtual_pixel_ratio_));
    // 0 stands for "no node", both here and in the hovered id kept by the manager.
    int64_t id = node ? node->id : 0;
    int64_t old = manager->GetHoveredId();
    if (id == old) return;
    if (old != 0) manager->SendEvent(old, 256);
    // Updated between the two events, so the old node is left before the new one is recorded and
    // announced.
    manager->SetHoveredId(id);
    if (id != 0) manager->SendEvent(id, 128);
}

}  // namespace Pexa
}  // namespace MIVO
