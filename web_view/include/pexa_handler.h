// What a host implements to hear what its web view's page does. Every
// operation is called synchronously on the thread the framework used (its
// UI thread; OnResourceLoad and InterceptRequest on its IO thread). A host
// wanting the engine's default returns false, an empty list or null.
// The order of the operations is fixed: hosts are built against it.
#ifndef MIVO_PEXA_HANDLER_H
#define MIVO_PEXA_HANDLER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pexa_handler_objects.h"
#include "pexa_value.h"

namespace MIVO {
namespace Pexa {

struct PexaTouchHandleHotZone {
    double width = 0;
    double height = 0;
};
// One native embed's lifecycle record: status 0 created, 1 changed, 2
// destroyed. The surface id names the native window the host draws the
// embed's content into (decimal text, empty when the GPU service holds
// none); the size is the embed's in CSS pixels.
struct PexaNativeEmbedDataInfo {
    int32_t status = 0;
    std::string surface_id;
    std::string embed_id;  // decimal text
    std::string embed_element_id;
    int32_t width = 0;
    int32_t height = 0;
    std::string native_type;
    std::string native_source;
    std::string url;  // the page's
};
// A touch that landed on a native embed and did not reach the page: type 0
// down, 1 up, 2 move, 3 cancel; x and y relative to the embed's origin, in
// CSS pixels; scale is the view's display ratio.
struct PexaNativeEmbedTouchEvent {
    std::string embed_id;
    int32_t id = 0;
    int32_t type = 3;
    float x = 0;
    float y = 0;
    float screen_x = 0;
    float screen_y = 0;
    float offset_x = 0;
    float offset_y = 0;
    double scale = 1.0;
};

class PexaHandler {
public:
    virtual ~PexaHandler() = default;
    virtual void SetPexa(std::shared_ptr<PexaImpl> pexa) { (void)pexa; }
    virtual void Reserved0() {}  // not called by the engine
    virtual void OnRouterPush(const std::string& param) { (void)param; }
    virtual void OnPagePostMessage(const std::string& param) { (void)param; }
    virtual void OnPageLoadEnd(int32_t http_status_code, const std::string& url) { (void)http_status_code, (void)url; }
    virtual void OnPageLoadStart(const std::string& url) { (void)url; }
    // Without a handler the engine shows its own error page instead.
    virtual void OnPageLoadError(int32_t error_code, const std::string& description, const std::string& url)
    {
        (void)error_code, (void)description, (void)url;
    }
    // True cancels the navigation.
    virtual bool ShouldOverrideNavigation(std::shared_ptr<PexaUrlResourceRequest> request)
    {
        (void)request;
        return false;
    }
    virtual void OnResourceLoad(const std::string& url) { (void)url; }  // IO thread
    virtual void OnPageTitle(const std::string& title) { (void)title; }
    virtual void OnLoadProgress(int32_t new_progress) { (void)new_progress; }
    // False refuses the focus the page asked for.
    virtual bool RequestFocus() { return true; }
    virtual std::vector<std::string> GetVisitedUrls() { return {}; }
    // Null lets the request go to the network. IO thread.
    virtual std::shared_ptr<PexaUrlResourceResponse> InterceptRequest(std::shared_ptr<PexaUrlResourceRequest> request)
    {
        (void)request;
        return nullptr;
    }
    virtual void OnResourceLoadError(std::shared_ptr<PexaUrlResourceRequest> request,
                                     std::shared_ptr<PexaUrlResourceError> error)
    {
        (void)request, (void)error;
    }
    virtual void OnHttpError(std::shared_ptr<PexaUrlResourceRequest> request,
                             std::shared_ptr<PexaUrlResourceResponse> response)
    {
        (void)request, (void)response;
    }
    // The pixels stay the engine's.
    virtual void OnPageIcon(const void* data, size_t width, size_t height, int32_t color_type, int32_t alpha_type)
    {
        (void)data, (void)width, (void)height, (void)color_type, (void)alpha_type;
    }
    virtual void OnTouchIconUrl(const std::string& icon_url, bool precomposed) { (void)icon_url, (void)precomposed; }
    // True: the host consumed the message.
    virtual bool OnConsoleMessage(const PexaConsoleLog& message)
    {
        (void)message;
        return false;
    }
    virtual void OnGeolocationPrompt(const std::string& origin,
                                     std::shared_ptr<PexaGeolocationCallbackInterface> callback)
    {
        (void)origin, (void)callback;
    }
    // Dialogs: true means the host shows it and answers through result.
    virtual bool OnJsAlert(const std::string& url, const std::string& message,
                           std::shared_ptr<PexaJsDialogResult> result)
    {
        (void)url, (void)message, (void)result;
        return false;
    }
    virtual bool OnJsBeforeUnload(const std::string& url, const std::string& message,
                                  std::shared_ptr<PexaJsDialogResult> result)
    {
        (void)url, (void)message, (void)result;
        return false;
    }
    virtual bool OnJsPrompt(const std::string& url, const std::string& message, const std::string& default_value,
                            std::shared_ptr<PexaJsDialogResult> result)
    {
        (void)url, (void)message, (void)default_value, (void)result;
        return false;
    }
    virtual bool OnJsConfirm(const std::string& url, const std::string& message,
                             std::shared_ptr<PexaJsDialogResult> result)
    {
        (void)url, (void)message, (void)result;
        return false;
    }
    virtual void OnGeolocationPromptHidden() {}
    virtual void OnPermissionRequest(std::shared_ptr<PexaAccessRequest> request) { (void)request; }
    virtual void OnPermissionRequestCanceled(std::shared_ptr<PexaAccessRequest> request) { (void)request; }
    // Reason 0 abnormal termination, 1 killed, 2 crashed, 3 out of memory, 4 other.
    virtual void OnRenderProcessExited(int32_t reason) { (void)reason; }
    virtual void OnRefreshAccessedHistory(const std::string& url, bool is_reload) { (void)url, (void)is_reload; }
    virtual bool OnFileSelector(std::shared_ptr<PexaValueCallback<std::vector<std::string>>> callback,
                                std::shared_ptr<PexaFileSelectorParams> params)
    {
        (void)callback, (void)params;
        return false;
    }
    virtual void OnScaleChanged(float old_scale, float new_scale) { (void)old_scale, (void)new_scale; }
    // False: the engine cancels the menu.
    virtual bool RunContextMenu(std::shared_ptr<PexaContextMenuParams> params,
                                std::shared_ptr<PexaContextMenuCallback> callback)
    {
        (void)params, (void)callback;
        return false;
    }
    virtual void OnContextMenuDismissed() {}
    virtual bool RunQuickMenu(std::shared_ptr<PexaQuickMenuParams> params,
                              std::shared_ptr<PexaQuickMenuCallback> callback)
    {
        (void)params, (void)callback;
        return false;
    }
    virtual void OnQuickMenuDismissed() {}
    virtual void OnTouchSelectionChanged(std::shared_ptr<PexaTouchHandleState> insert_handle,
                                         std::shared_ptr<PexaTouchHandleState> start_selection_handle,
                                         std::shared_ptr<PexaTouchHandleState> end_selection_handle)
    {
        (void)insert_handle, (void)start_selection_handle, (void)end_selection_handle;
    }
    virtual bool OnHttpAuthRequest(std::shared_ptr<PexaAuthResult> result, const std::string& host,
                                   const std::string& realm)
    {
        (void)result, (void)host, (void)realm;
        return false;
    }
    virtual void OnScrollOffsetChanged(double x, double y) { (void)x, (void)y; }
    virtual void Reserved1() {}  // not called by the engine
    // Kind 1 wrong host, 2 date, 3 untrusted authority, 0 other.
    virtual bool OnSslError(std::shared_ptr<PexaSslErrorResult> result, int32_t error)
    {
        (void)result, (void)error;
        return false;
    }
    virtual bool OnClientCertificateRequest(std::shared_ptr<PexaClientCertResult> result, const std::string& host,
                                            int32_t port, const std::vector<std::string>& key_types,
                                            const std::vector<std::string>& issuers)
    {
        (void)result, (void)host, (void)port, (void)key_types, (void)issuers;
        return false;
    }
    virtual void OnFullScreenEnter(std::shared_ptr<PexaFullScreenExitHandler> handler) { (void)handler; }
    virtual void OnFullScreenExit() {}
    // Late path (handle not deferred): create the popup web view during the
    // call and store its id in the handle.
    virtual void OnNewWindowRequest(const std::string& target_url, bool is_alert, bool is_user_trigger,
                                    std::shared_ptr<PexaPopupHandle> handle)
    {
        (void)target_url, (void)is_alert, (void)is_user_trigger, (void)handle;
    }
    virtual void OnWindowCloseRequest() {}
    virtual void OnPageVisible(const std::string& url) { (void)url; }
    virtual void OnDataResubmission(std::shared_ptr<PexaDataResubmissionCallback> handler) { (void)handler; }
    // True consumes the key before the page sees it.
    virtual bool OnPreKeyEvent(std::shared_ptr<PexaKeyEvent> event)
    {
        (void)event;
        return false;
    }
    virtual bool OnUnhandledKeyEvent(std::shared_ptr<PexaKeyEvent> event)
    {
        (void)event;
        return false;
    }
    virtual bool OnCursorChange(const int32_t& type, const PexaCursorInfo& info)
    {
        (void)type, (void)info;
        return false;
    }
    virtual void OnSelectPopupMenu(std::shared_ptr<PexaSelectPopupMenuParam> params,
                                   std::shared_ptr<PexaSelectPopupMenuCallback> callback)
    {
        (void)params, (void)callback;
    }
    virtual void OnAudioStateChanged(bool playing) { (void)playing; }
    virtual void OnFirstContentfulPaint(int64_t navigation_start_tick, int64_t first_contentful_paint_ms)
    {
        (void)navigation_start_tick, (void)first_contentful_paint_ms;
    }
    virtual void OnSwapWithNewSize() {}
    virtual void OnRenderNotice() {}
    virtual void GetTouchHandleSize(PexaTouchHandleHotZone& hot_zone) { (void)hot_zone; }
    virtual void OnDateTimeChooser(const DateTimeChooser& chooser, const std::vector<DateTimeSuggestion>& suggestions,
                                   std::shared_ptr<PexaDateTimeChooserCallback> callback)
    {
        (void)chooser, (void)suggestions, (void)callback;
    }
    virtual void OnDateTimeChooserClose() {}
    virtual bool OnStartDragging(std::shared_ptr<PexaDragData> drag_data)
    {
        (void)drag_data;
        return false;
    }
    virtual void OnUpdateDragCursor(int32_t op) { (void)op; }
    virtual void OnOverScroll(float x, float y) { (void)x, (void)y; }
    virtual void OnScreenCaptureRequest(std::shared_ptr<PexaScreenCaptureAccessRequest> request) { (void)request; }
    virtual void OnOverScrollFling(bool fling, float x, float y) { (void)fling, (void)x, (void)y; }
    virtual void OnFlingStopped() {}
    // State 0 started, 1 ended; kind 2 form editing, else the media type.
    virtual void OnActivityStateChanged(int32_t state, int32_t type) { (void)state, (void)type; }
    virtual void OnScrollStateChanged(bool scroll_state) { (void)scroll_state; }
    virtual void OnContentSizeChanged(uint32_t width, uint32_t height) { (void)width, (void)height; }
    virtual bool FilterScrollEvent(float x, float y, float x_velocity, float y_velocity)
    {
        (void)x, (void)y, (void)x_velocity, (void)y_velocity;
        return false;
    }
    virtual void OnNavigationEntryCommitted(std::shared_ptr<PexaLoadCommittedDetails> details) { (void)details; }
    virtual void OnNativeEmbedLifecycle(std::shared_ptr<PexaNativeEmbedDataInfo> data_info) { (void)data_info; }
    virtual void OnNativeEmbedTouch(std::shared_ptr<PexaNativeEmbedTouchEvent> touch_event) { (void)touch_event; }
};

class PexaDownloadListener {
public:
    virtual ~PexaDownloadListener() = default;
    virtual void OnDownloadStart(const std::string& url, const std::string& user_agent,
                                 const std::string& content_disposition, const std::string& mime_type,
                                 int64_t content_length) = 0;
};

class PexaReleaseSurfaceListener {
public:
    virtual ~PexaReleaseSurfaceListener() = default;
    // Once, when the browser of a web view on an enhanced surface closes.
    virtual void ReleaseSurface() = 0;
};

// A record, not a class. The function gets a NUL-terminated copy of the
// icon URL (or null), the size, colour and alpha types and the value.
struct PexaAppClientExtensionListener {
    void* reserved = nullptr;
    int32_t value = 0;
    void (*on_received_icon_url)(const char* url, size_t width, size_t height, int32_t color_type,
                                 int32_t alpha_type, int32_t value) = nullptr;
};

// A native method of a script object the host registers directly: the
// call's arguments as NUL-terminated strings and their count; returns a
// NUL-terminated string or null. The engine never frees the result.
using PexaNativeMethodCallback = std::function<char*(const char** argv, int32_t argc)>;

class PexaScriptCallback {
public:
    virtual ~PexaScriptCallback() = default;
    virtual std::shared_ptr<PexaValue> GetJavaScriptResult(std::vector<std::shared_ptr<PexaValue>> args,
                                                           const std::string& method,
                                                           const std::string& object_name, int32_t routing_id,
                                                           int32_t object_id) = 0;
    virtual bool HasJavaScriptObjectMethods(int32_t object_id, const std::string& method) = 0;
    virtual std::shared_ptr<PexaValue> GetJavaScriptObjectMethods(int32_t object_id) = 0;
    virtual void RemoveJavaScriptObjectHolder(int32_t holder, int32_t object_id) = 0;
    virtual void RemoveTransientJavaScriptObject() = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_HANDLER_H
