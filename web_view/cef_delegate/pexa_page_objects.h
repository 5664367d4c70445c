// The request records and the objects for answers a host gives later: file
// chooser, find in page, geolocation, leaving full screen.
#ifndef MIVO_PEXA_PAGE_OBJECTS_H
#define MIVO_PEXA_PAGE_OBJECTS_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/cef_dialog_handler.h"
#include "include/cef_permission_handler.h"
#include "pexa_handler_objects.h"

namespace MIVO {
namespace Pexa {

class PexaUrlResourceRequestImpl : public PexaUrlResourceRequest {
public:
    PexaUrlResourceRequestImpl(std::string method, std::map<std::string, std::string> headers, std::string url,
                               bool from_gesture, bool main_frame, bool redirect)
        : method_(std::move(method)), headers_(std::move(headers)), url_(std::move(url)),
          from_gesture_(from_gesture), main_frame_(main_frame), redirect_(redirect)
    {
    }
    const std::string& Method() const override { return method_; }
    const std::map<std::string, std::string>& RequestHeaders() const override { return headers_; }
    const std::string& Url() const override { return url_; }
    bool FromGesture() const override { return from_gesture_; }
    bool IsAboutMainFrame() const override { return main_frame_; }
    bool IsRequestRedirect() const override { return redirect_; }

private:
    std::string method_;
    std::map<std::string, std::string> headers_;
    std::string url_;
    bool from_gesture_;
    bool main_frame_;
    bool redirect_;
};

class PexaFileSelectorParamsImpl : public PexaFileSelectorParams {
public:
    PexaFileSelectorParamsImpl(int32_t mode, std::string title, std::vector<std::string> accept_types,
                               std::string default_filename, bool capture)
        : mode_(mode), title_(std::move(title)), accept_types_(std::move(accept_types)),
          default_filename_(std::move(default_filename)), capture_(capture)
    {
    }
    int32_t Mode() const override { return mode_; }
    const std::string& Title() const override { return title_; }
    bool IsCapture() const override { return capture_; }
    const std::vector<std::string>& AcceptType() const override { return accept_types_; }
    const std::string& DefaultFilename() const override { return default_filename_; }

private:
    int32_t mode_;
    std::string title_;
    std::vector<std::string> accept_types_;
    std::string default_filename_;
    bool capture_;
};

// Usable once: an empty list cancels the dialog, otherwise the non-empty
// paths go to it (none when all were empty).
class FileSelectorCallbackImpl : public PexaValueCallback<std::vector<std::string>> {
public:
    explicit FileSelectorCallbackImpl(CefRefPtr<CefFileDialogCallback> callback) : callback_(callback) {}
    void OnReceiveValue(std::vector<std::string> paths) override;

private:
    std::mutex mutex_;
    CefRefPtr<CefFileDialogCallback> callback_;
    std::vector<CefString> paths_;
    bool used_ = false;
};

// Find in page for one web view (UI thread). The host hears 0-based
// active indices.
class PexaFindDelegate {
public:
    void SetListener(std::shared_ptr<PexaFindListener> listener) { listener_ = std::move(listener); }
    void FindAllAsync(CefRefPtr<CefBrowser> browser, const std::string& text);
    void FindNext(CefRefPtr<CefBrowser> browser, bool forward);
    void ClearMatches(CefRefPtr<CefBrowser> browser);
    // The framework's result (ordinal from 1, -1 while unknown).
    void OnFindResult(int identifier, int count, int active_match_ordinal, bool final_update);

private:
    // True when the search is settled here (empty text).
    bool StartSearch(CefRefPtr<CefBrowser> browser, const std::string& text);
    void Report(int ordinal, int count, bool final_update);
    std::shared_ptr<PexaFindListener> listener_;
    bool active_ = false;
    std::string text_;
    int32_t count_ = -1;
    int32_t ordinal_ = -1;
};

class PexaGeolocationCallback : public PexaGeolocationCallbackInterface {
public:
    explicit PexaGeolocationCallback(CefRefPtr<CefBrowser> browser) : browser_(browser) {}
    void GeolocationCallbackInvoke(const std::string& origin, bool allow, bool retain, bool incognito) override;

private:
    CefRefPtr<CefBrowser> browser_;
};

// The host's handle on a framework access request: answered once, through
// the request.
class PexaAccessRequestImpl : public PexaAccessRequest {
public:
    explicit PexaAccessRequestImpl(CefRefPtr<CefAccessRequest> request) : request_(request) {}
    std::string GetOrigin() override { return request_ ? request_->Origin().ToString() : ""; }
    int32_t GetResources() override { return request_ ? request_->ResourceAcessType() : -1; }
    void Agree(int32_t resources) override
    {
        (void)resources;
        if (request_) request_->ReportRequestResult(true);
    }
    void Refuse() override
    {
        if (request_) request_->ReportRequestResult(false);
    }

private:
    CefRefPtr<CefAccessRequest> request_;
};

// The host's handle on a screen-capture request: the chosen mode and
// source, then the answer, once.
class PexaScreenCaptureAccessRequestImpl : public PexaScreenCaptureAccessRequest {
public:
    explicit PexaScreenCaptureAccessRequestImpl(CefRefPtr<CefScreenCaptureAccessRequest> request) : request_(request) {}
    std::string GetOrigin() override { return request_ ? request_->Origin().ToString() : ""; }
    void Agree(const PexaScreenCaptureConfig& config) override
    {
        if (!request_) return;
        request_->SetCaptureMode(config.mode);
        request_->SetSourceId(config.source_id);
        request_->ReportRequestResult(true);
    }
    void Refuse() override
    {
        if (request_) request_->ReportRequestResult(false);
    }

private:
    CefRefPtr<CefScreenCaptureAccessRequest> request_;
};

class PexaFullScreenExitHandlerImpl : public PexaFullScreenExitHandler {
public:
    explicit PexaFullScreenExitHandlerImpl(CefRefPtr<CefBrowser> browser) : browser_(browser) {}
    void ExitFullScreen() override;

private:
    CefRefPtr<CefBrowser> browser_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_PAGE_OBJECTS_H
