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

class CefBrowserHostCore;
// The media-access hook of every browser (installed with the manager).
void RequestMediaAccessPermission(CefBrowserHostCore* host, const content::MediaStreamRequest& request,
                                  content::MediaResponseCallback callback);

#endif
