// The permission request the host answers for MIDI system-exclusive,
// protected-media identifier and clipboard prompts.
#ifndef CEF_LIBCEF_BROWSER_PERMISSION_ALLOY_ACCESS_REQUEST_H_
#define CEF_LIBCEF_BROWSER_PERMISSION_ALLOY_ACCESS_REQUEST_H_

#include <functional>

#include "include/cef_permission_handler.h"

// Resource bits of access requests.
constexpr int kVideoCaptureResource = 2;
constexpr int kAudioCaptureResource = 4;
constexpr int kProtectedMediaIdentifierResource = 8;
constexpr int kMidiSysexResource = 16;
constexpr int kClipboardReadWriteResource = 32;

class AlloyPermissionRequest : public CefAccessRequest {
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
    bool answered() const { return answered_; }

private:
    CefString origin_;
    int resources_;
    std::function<void(bool)> callback_;
    bool answered_ = false;
    IMPLEMENT_REFCOUNTING(AlloyPermissionRequest);
};

#endif
