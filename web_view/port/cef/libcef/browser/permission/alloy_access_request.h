// The permission request the host answers for MIDI system-exclusive,
// protected-media identifier and clipboard prompts.
#ifndef CEF_LIBCEF_BROWSER_PERMISSION_ALLOY_ACCESS_REQUEST_H_
#define CEF_LIBCEF_BROWSER_PERMISSION_ALLOY_ACCESS_REQUEST_H_

#include <functional>

#include "content/browser/media_stream_request.h"
#include "include/cef_permission_handler.h"

// Resource bits of access requests.
constexpr int kVideoCaptureResource = 2;
constexpr int kAudioCaptureResource = 4;
constexpr int kProtectedMediaIdentifierResource = 8;
constexpr int kMidiSysexResource = 16;
constexpr int kClipboardReadWriteResource = 32;

// A request the browser's request manager keeps until it is answered.
class AlloyAccessRequestBase : public CefAccessRequest {
public:
    virtual bool answered() const = 0;
};

class AlloyPermissionRequest : public AlloyAccessRequestBase {
public:
    AlloyPermissionRequest(const CefString& origin, int resources, std::function<void(bool)> callback)
        : origin_(origin), resources_(resources), callback_(std::move(callback))
    {
    }
    // Released unanswered: denied.
    ~AlloyPermissionRequest() override { ReportRequestResult(false); }

    CefString Origin() override { return origin_; }
    int ResourceAcessType() override { return resources_; }
    // The first answer counts.
    void ReportRequestResult(bool allowed) override
    {
        std::function<void(bool)> callback = std::move(callback_);
        callback_ = nullptr;
        answered_ = true;
        if (callback) callback(allowed);
    }
    bool answered() const override { return answered_; }

private:
    CefString origin_;
    int resources_;
    std::function<void(bool)> callback_;
    bool answered_ = false;
    IMPLEMENT_REFCOUNTING(AlloyPermissionRequest);
};

// A camera and microphone request of the browser's media-access hook,
// answered with the devices of the capture registry.
class AlloyMediaAccessRequest : public AlloyAccessRequestBase {
public:
    AlloyMediaAccessRequest(const content::MediaStreamRequest& request, content::MediaResponseCallback callback)
        : request_(request), callback_(std::move(callback))
    {
    }
    // Released unanswered: denied.
    ~AlloyMediaAccessRequest() override { ReportRequestResult(false); }

    CefString Origin() override { return request_.security_origin; }
    int ResourceAcessType() override;
    void ReportRequestResult(bool allowed) override;
    bool answered() const override { return !callback_; }

private:
    content::MediaStreamRequest request_;
    content::MediaResponseCallback callback_;
    IMPLEMENT_REFCOUNTING(AlloyMediaAccessRequest);
};

// A screen-capture request of the browser's media-access hook; the host
// sets the capture mode and source before it answers.
class AlloyScreenCaptureAccessRequest : public CefScreenCaptureAccessRequest {
public:
    AlloyScreenCaptureAccessRequest(const content::MediaStreamRequest& request, content::MediaResponseCallback callback)
        : request_(request), callback_(std::move(callback))
    {
    }
    // Released unanswered: denied.
    ~AlloyScreenCaptureAccessRequest() override { ReportRequestResult(false); }

    CefString Origin() override { return request_.security_origin; }
    void SetCaptureMode(int32_t mode) override { capture_mode_ = mode; }
    void SetSourceId(int32_t source_id) override { source_id_ = source_id; }
    // The first answer counts.
    void ReportRequestResult(bool allowed) override;
    // The desktop media id an answer gives with this request's mode and
    // source (null for a mode that names no source).
    content::DesktopMediaID ChosenSource() const;

private:
    content::MediaStreamRequest request_;
    content::MediaResponseCallback callback_;
    int32_t capture_mode_ = -1;
    int32_t source_id_ = -1;
    IMPLEMENT_REFCOUNTING(AlloyScreenCaptureAccessRequest);
};

class CefBrowserHostCore;
// The media-access hook of every browser (installed with the manager).
void RequestMediaAccessPermission(CefBrowserHostCore* host, const content::MediaStreamRequest& request,
                                  content::MediaResponseCallback callback);

#endif
