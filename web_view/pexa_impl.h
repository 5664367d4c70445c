// The web-view object the host holds (shared pointer): owns the output
// handler, the input-method bridge and the browser delegate.
#ifndef MIVO_PEXA_IMPL_H
#define MIVO_PEXA_IMPL_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <string>
#include <vector>

#include "pexa_engine.h"

namespace MIVO {
namespace Pexa {

class PexaDelegateInterface;
class PexaFindListener;
class PexaHandler;
class PexaHistoryListImpl;
class PexaPreferenceDelegate;
class PexaInputMethodHandler;
class PexaOutputHandler;
class PexaInputHandler;
struct TouchPoint;

class PexaImpl : public std::enable_shared_from_this<PexaImpl> {
public:
    explicit PexaImpl(uint32_t id);
    ~PexaImpl();
    PexaImpl(const PexaImpl&) = delete;
    PexaImpl& operator=(const PexaImpl&) = delete;

    // The live web view of a registered id, or null (not owned; UI thread).
    static PexaImpl* FromID(int32_t pexa_id);

    uint32_t GetPexaId() const { return pexa_id_; }
    // 0 started, -1 no browser, 17100002 invalid URL, 17100003 missing file.
    int32_t Load(const std::string& url);
    int32_t Load(const std::string& url, const std::map<std::string, std::string>& headers);
    int32_t PostUrl(const std::string& url, const std::vector<char>& post_data);
    std::string GetUrl();
    int32_t LoadWithData(const std::string& data, const std::string& mime_type, const std::string& encoding);
    // Navigation; without a delegate the defaults (false, "", 0, null).
    std::string GetOriginalUrl();
    std::string Title();
    int32_t PageLoadProgress();
    bool IsNavigatebackwardAllowed();
    bool IsNavigateForwardAllowed();
    bool CanNavigateBackOrForward(int32_t steps);
    void NavigateBack();
    void NavigateForward();
    void NavigateBackOrForward(int32_t steps);
    void DeleteNavigateHistory();
    void Reload();
    void Stop();
    std::shared_ptr<PexaHistoryListImpl> GetHistoryList();
    std::shared_ptr<std::vector<uint8_t>> SerializeWebState();
    bool RestoreWebState(const std::shared_ptr<std::vector<uint8_t>>& state);
    // The host's handler; its SetPexa follows at once.
    void PutPexaHandler(std::shared_ptr<PexaHandler> handler);
    // The host's answer to its OnNewWindowRequest (early path).
    void NotifyPopupWindowResult(bool result);
    void PutFindCallback(std::shared_ptr<PexaFindListener> listener);
    void FindAllAsync(const std::string& text);
    void FindNext(bool forward);
    void ClearMatches();
    // Touch, key and mouse input (physical pixels); nothing before the
    // browser is ready or after OnDestroy.
    void OnTouchPress(int32_t id, double x, double y, bool from_overlay);
    void OnTouchRelease(int32_t id, double x, double y, bool from_overlay);
    void OnTouchMove(int32_t id, double x, double y, bool from_overlay);
    void OnTouchMove(const std::vector<TouchPoint>& points, bool from_overlay);
    void OnTouchCancel();
    void OnNavigateBack();
    bool SendKeyEvent(int32_t key_code, int32_t key_action);
    void SendMouseWheelEvent(double x, double y, double delta_x, double delta_y);
    void SendMouseEvent(int32_t x, int32_t y, int32_t button, int32_t action, int32_t count);
    std::shared_ptr<PexaInputMethodHandler> GetInputMethodHandler() const { return inputmethod_handler_; }
    void OnDestroy();
    void PutDestroyCallback(std::function<void(const std::string&)> callback) { destroy_callback_ = callback; }
    void SetWebName(const std::string& name) { web_name_ = name; }
    // Downloads url in this web view's page (as a link with a download
    // attribute would).
    void StartDownload(const std::string& url);
    // Resumes the stored download a record describes, without web view.
    static void ResumeDownloadStatic(const struct PexaDownloadItem& item);
    void SetWebTag(const std::string& tag) { web_tag_ = tag; }
    const std::string& GetWebTag() const { return web_tag_; }
    float GetVirtualDeviceRatio() const { return virtual_device_ratio_; }
    std::shared_ptr<PexaDelegateInterface> GetDelegate() const { return pexa_delegate_; }
    // The web view's settings; null without a delegate.
    std::shared_ptr<PexaPreferenceDelegate> GetPreference();
    std::shared_ptr<PexaOutputHandler> GetOutputHandler() const { return output_handler_; }

private:
    friend void ::CreatePexa(const MIVO::Pexa::PexaCreateInfo& create_info, std::shared_ptr<MIVO::Pexa::PexaImpl>& pexa);
    bool Init(const PexaCreateInfo& create_info);
    bool InitRatio();

    uint32_t pexa_id_;
    std::vector<std::string> args_;
    float virtual_device_ratio_ = 0;
    bool is_enhance_surface_ = false;
    bool has_rich_text_data_ = false;
    bool incognito_mode_ = false;
    std::string web_tag_;
    std::string web_name_;
    bool registered_ = false;
    bool counted_ = false;
    std::shared_ptr<PexaOutputHandler> output_handler_;
    std::shared_ptr<PexaInputMethodHandler> inputmethod_handler_;
    std::shared_ptr<PexaInputHandler> input_handler_;
    std::shared_ptr<PexaDelegateInterface> pexa_delegate_;
    std::function<void(const std::string&)> destroy_callback_;
};

// The live-instance count and its maximum (UI thread).
int32_t PexaLiveInstanceCount();
int32_t PexaMaxInstanceCount();

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_IMPL_H
