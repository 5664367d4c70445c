// The web-view object the host holds (shared pointer): owns the output
// handler, the input handlers and the browser delegate. The host calls it
// through its table of virtual operations, whose order is fixed: new
// operations go at the end, never between.
#ifndef MIVO_PEXA_IMPL_H
#define MIVO_PEXA_IMPL_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pexa_engine.h"
#include "pexa_handler.h"
#include "pexa_handler_objects.h"
#include "pexa_value_callback.h"

struct PexaDownloadItem;

namespace MIVO {
namespace Pexa {

class PexaDelegate;
class PexaDelegateInterface;
class PexaHistoryListImpl;
class PexaPreferenceDelegate;
class PexaInputMethodHandler;
class PexaOutputHandler;
class PexaInputHandler;
class PexaNativeEmbed;
struct TouchPoint;

// What the host learns of the point last pressed: 0 unknown, 2 phone,
// 3 geo, 4 mail, 5 image, 7 link, 8 image in a link, 9 editable text.
class HitTestResult {
public:
    HitTestResult() = default;
    HitTestResult(int32_t type, std::string extra) : type_(type), extra_(std::move(extra)) {}
    virtual ~HitTestResult() = default;
    int32_t GetType() const { return type_; }
    const std::string& GetExtra() const { return extra_; }
    void SetType(int32_t type) { type_ = type; }
    void SetExtra(std::string extra) { extra_ = std::move(extra); }

private:
    int32_t type_ = 0;
    std::string extra_;
};

// The drag event the host passes in (physical pixels); actions 0 start,
// 1 enter, 2 leave, 3 over, 4 drop, 5 end, 6 cancel.
struct PexaDragEvent {
    double x = 0;
    double y = 0;
    int32_t action = 0;
};

using PexaStringCallback = PexaValueCallback<std::string>;
using PexaBoolCallback = PexaValueCallback<bool>;
using PexaWebValueCallback = PexaValueCallback<std::shared_ptr<PexaValue>>;

class PexaImpl : public std::enable_shared_from_this<PexaImpl> {
public:
    explicit PexaImpl(uint32_t id);
    virtual ~PexaImpl();
    PexaImpl(const PexaImpl&) = delete;
    PexaImpl& operator=(const PexaImpl&) = delete;

    // Without a delegate (creation failed, or after OnDestroy) every
    // operation answers its default: nothing, false, 0, "", an empty list
    // or null; -1 for the loads, PostUrl and the zooms.
    virtual void Resize(uint32_t width, uint32_t height, bool is_keyboard = false);
    virtual void OnPause();
    virtual void OnContinue();
    virtual void OnDestroy();
    virtual void OnFocus();
    virtual void OnBlur(const int32_t& reason);
    // Touch, key and mouse input (physical pixels).
    virtual void OnTouchPress(int32_t id, double x, double y, bool from_overlay);
    virtual void OnTouchRelease(int32_t id, double x, double y, bool from_overlay);
    virtual void OnTouchMove(int32_t id, double x, double y, bool from_overlay);
    virtual void OnTouchMove(const std::vector<TouchPoint>& points, bool from_overlay);
    virtual void OnTouchCancel();
    virtual void OnNavigateBack();
    virtual bool SendKeyEvent(int32_t key_code, int32_t key_action);
    virtual void SendMouseWheelEvent(double x, double y, double delta_x, double delta_y);
    virtual void SendMouseEvent(int32_t x, int32_t y, int32_t button, int32_t action, int32_t count);
    // 0 started, -1 no browser or no size, 17100002 invalid URL, 17100003
    // missing file.
    virtual int32_t Load(const std::string& url);
    virtual bool IsNavigatebackwardAllowed();
    virtual bool IsNavigateForwardAllowed();
    virtual bool CanNavigateBackOrForward(int32_t steps);
    virtual void NavigateBack();
    virtual void NavigateForward();
    virtual void NavigateBackOrForward(int32_t steps);
    virtual void DeleteNavigateHistory();
    virtual void Reload();
    // 0 done, -1 no browser, 17100004 zooming not allowed.
    virtual int32_t Zoom(float zoom_factor);
    virtual int32_t ZoomIn();
    virtual int32_t ZoomOut();
    virtual void Stop();
    virtual void ExecuteJavaScript(const std::string& code);
    // The result reaches the callback on a pool thread.
    virtual void ExecuteJavaScript(const std::string& code, std::shared_ptr<PexaWebValueCallback> callback,
                                   bool extension);
    virtual std::shared_ptr<PexaPreferenceDelegate> GetPreference();
    virtual int32_t GetWebId();
    virtual std::shared_ptr<HitTestResult> GetHitTestResult();
    virtual void PutBackgroundColor(int32_t color);
    virtual void InitialScale(float scale);
    virtual void PutDownloadCallback(std::shared_ptr<PexaDownloadListener> listener);
    virtual void PutAccessibilityEventCallback(std::shared_ptr<PexaAccessibilityEventCallback> callback);
    virtual void PutAccessibilityIdGenerator(std::function<int64_t()> generator);
    // Stores the handler, gives it to the delegate, then hands the handler
    // a shared reference to this web view.
    virtual void SetPexaHandler(std::shared_ptr<PexaHandler> handler);
    virtual std::shared_ptr<PexaHandler> GetPexaHandler() const;
    virtual std::string Title();
    virtual int32_t PageLoadProgress();
    virtual int32_t ContentHeight();
    virtual float Scale();
    virtual int32_t Load(const std::string& url, const std::map<std::string, std::string>& additional_http_headers);
    virtual int32_t LoadWithDataAndBaseUrl(const std::string& base_url, const std::string& data,
                                           const std::string& mime_type, const std::string& encoding,
                                           const std::string& history_url);
    virtual int32_t LoadWithData(const std::string& data, const std::string& mime_type, const std::string& encoding);
    virtual void RegisterLumoJSfunction(const std::string& object_name, const std::vector<std::string>& method_list);
    virtual void UnregisterLumoJSfunction(const std::string& object_name, const std::vector<std::string>& method_list);
    virtual void RegisterJavaScriptCallback(std::shared_ptr<PexaScriptCallback> callback);
    virtual void RegisterFindListener(std::shared_ptr<PexaFindListener> listener);
    virtual void FindAllAsync(const std::string& search_str);
    virtual void ClearMatches();
    virtual void FindNext(bool forward);
    virtual void StoreWebArchive(const std::string& base_name, bool auto_name,
                                 std::shared_ptr<PexaStringCallback> callback);
    virtual void CreateWebMessagePorts(std::vector<std::string>& ports);
    virtual void PostWebMessage(const std::string& message, const std::vector<std::string>& ports,
                                const std::string& target_uri);
    virtual void ClosePort(const std::string& port_handle);
    virtual void PostPortMessage(const std::string& port_handle, std::shared_ptr<PexaValue> data);
    virtual void SetPortMessageCallback(const std::string& port_handle, std::shared_ptr<PexaWebValueCallback> callback);
    virtual void SendDragEvent(const PexaDragEvent& drag_event);
    virtual void ClearSslCache();
    virtual std::string GetUrl();
    virtual void ClearClientAuthenticationCache();
    virtual void UpdateLocale(const std::string& language, const std::string& region);
    virtual std::string GetOriginalUrl();
    virtual bool GetFavicon(const void** data, size_t& width, size_t& height, int32_t& color_type,
                            int32_t& alpha_type);
    virtual void PutNetworkAvailable(bool available);
    virtual void HasImages(std::shared_ptr<PexaBoolCallback> callback);
    virtual void RemoveCache(bool include_disk_files);
    virtual std::shared_ptr<PexaHistoryListImpl> GetHistoryList();
    virtual void PutReleaseSurfaceCallback(std::shared_ptr<PexaReleaseSurfaceListener> listener);
    virtual std::shared_ptr<std::vector<uint8_t>> SerializeWebState();
    virtual bool RestoreWebState(const std::shared_ptr<std::vector<uint8_t>>& state);
    virtual void PageUp(bool top);
    virtual void PageDown(bool bottom);
    // Host units (physical pixels).
    virtual void ScrollTo(float x, float y);
    virtual void ScrollBy(float delta_x, float delta_y);
    virtual void SlideScroll(float velocity_x, float velocity_y);
    virtual bool GetCertChainDerData(std::vector<std::string>& cert_chain_data, bool is_single_cert);
    virtual void SetScreenOffSet(double x, double y);
    virtual void SetAudioMuted(bool muted);
    virtual void SetShouldFrameSubmissionBeforeDraw(bool should);
    virtual void NotifyPopupWindowResult(bool result);
    virtual void SetAudioResumeInterval(int32_t resume_interval);
    virtual void SetAudioExclusive(bool audio_exclusive);
    virtual void RegisterScreenLockFunction(int32_t window_id, const std::function<void(bool)>& callback);
    virtual void UnRegisterScreenLockFunction(int32_t window_id);
    // 0 moderate pressure, anything else critical; the same level within
    // three seconds is told once (for all web views).
    virtual void NotifyMemoryLevel(int32_t level);
    virtual void StopCameraSession();
    virtual void RestartCameraSession();
    virtual std::shared_ptr<PexaDragData> GetOrCreateDragData();
    virtual void PutUrlWithHeaders(const std::string& url,
                                   const std::map<std::string, std::string>& additional_http_headers);
    virtual void SetWindowId(int32_t window_id);
    virtual void OnOccluded();
    virtual void OnUnoccluded();
    virtual void SetToken(void* token);
    virtual void ReservedNoOp();
    virtual void SetEnableLowerFrameRate(bool enabled);
    virtual void SetVirtualKeyBoardArg(int32_t width, int32_t height, double keyboard);
    virtual bool ShouldVirtualKeyboardOverlay();
    virtual void SetDrawRect(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void SetDrawMode(int32_t mode);
    virtual void* CreateWebPrintDocumentAdapter(const std::string& job_name);
    virtual int32_t PostUrl(const std::string& url, const std::vector<char>& post_data);
    virtual void JavaScriptOnDocumentStart(const std::map<std::string, std::vector<std::string>>& script_items);
    virtual void ExecuteAction(int64_t accessibility_id, uint32_t action);
    virtual bool GetFocusedAccessibilityNodeInfo(int64_t accessibility_id, bool is_accessibility_focus,
                                                 PexaAccessibilityNodeInfo& node_info);
    virtual bool GetAccessibilityNodeInfoById(int64_t accessibility_id, PexaAccessibilityNodeInfo& node_info);
    virtual bool GetAccessibilityNodeInfoByFocusMove(int64_t accessibility_id, int32_t direction,
                                                     PexaAccessibilityNodeInfo& node_info);
    virtual void SetAccessibilityState(bool state);
    virtual void RegisterLumoJSfunctionExt(const std::string& object_name, const std::vector<std::string>& method_list,
                                           const int32_t object_id);
    virtual bool IsEditableFocused();
    virtual bool Discard();
    virtual bool Restore();
    virtual int32_t GetSecurityLevel();
    virtual void CallH5Function(int32_t routing_id, int32_t h5_object_id, const std::string& h5_method_name,
                                const std::vector<std::shared_ptr<PexaValue>>& args);
    virtual bool IsIncognitoMode();
    virtual void RegisterNativeLumoJSFunction(const char* object_name, const char** method_list,
                                              std::vector<PexaNativeMethodCallback> callbacks, const int32_t size);
    virtual void UnRegisterNativeLumoJSFunction(const char* object_name);
    virtual void RegisterWebNameCallback(const char* web_name, std::function<void(const std::string&)> callback);
    virtual void RegisterDestroyCallback(const char* web_name, std::function<void(const std::string&)> callback);
    virtual void JavaScriptOnDocumentEnd(const std::map<std::string, std::vector<std::string>>& script_items);
    virtual void SetPrintBackground(bool enable);
    virtual bool GetPrintBackground();

    // The live web view of a registered id, or null (not owned; UI thread).
    static PexaImpl* FromID(int32_t pexa_id);
    uint32_t GetPexaId() const { return pexa_id_; }
    // Downloads url in this web view's page (as a link with a download
    // attribute would).
    void StartDownload(const char* url);
    // Resumes the stored download a record describes, without web view.
    static void ResumeDownloadStatic(const ::PexaDownloadItem& item);
    void SetWebTag(const std::string& tag) { web_tag_ = tag; }
    std::string GetWebTag() const { return web_tag_; }
    float GetVirtualDeviceRatio() const { return virtual_device_ratio_; }
    int32_t GetDrawMode() const { return draw_mode_; }
    std::shared_ptr<PexaInputMethodHandler> GetInputMethodHandler() const { return inputmethod_handler_; }
    std::shared_ptr<PexaDelegateInterface> GetDelegate() const { return pexa_delegate_; }
    std::shared_ptr<PexaOutputHandler> GetOutputHandler() const { return output_handler_; }

private:
    friend void ::CreatePexa(const MIVO::Pexa::PexaCreateInfo& create_info, std::shared_ptr<MIVO::Pexa::PexaImpl>& pexa);
    bool Init(const PexaCreateInfo& create_info);
    bool InitRatio();
    // The browser delegate's own operations; null without a delegate.
    PexaDelegate* Delegate() const;
    // Starts or ends the native embeds as the preference says (before a load).
    void UpdateNativeEmbed();

    std::function<void(const std::string&)> web_name_callback_;
    std::function<void(const std::string&)> destroy_callback_;
    std::string web_name_;
    std::mutex web_name_lock_;
    uint32_t pexa_id_;
    int32_t draw_mode_ = 0;
    std::shared_ptr<PexaHandler> pexa_handler_;
    std::shared_ptr<PexaOutputHandler> output_handler_;
    std::shared_ptr<PexaInputHandler> input_handler_;
    std::shared_ptr<PexaInputMethodHandler> inputmethod_handler_;
    std::shared_ptr<PexaDelegateInterface> pexa_delegate_;
    std::unique_ptr<PexaNativeEmbed> native_embed_;
    std::vector<std::string> args_;
    float virtual_device_ratio_ = 0;
    bool is_enhance_surface_ = false;
    bool has_rich_text_data_ = false;
    bool incognito_mode_ = false;
    std::string web_tag_;
    bool registered_ = false;
    bool counted_ = false;
};

// The live-instance count and its maximum (UI thread).
int32_t PexaLiveInstanceCount();
int32_t PexaMaxInstanceCount();

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_IMPL_H
