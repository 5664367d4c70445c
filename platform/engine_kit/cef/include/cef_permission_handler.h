#ifndef CEF_INCLUDE_CEF_PERMISSION_HANDLER_H_
#define CEF_INCLUDE_CEF_PERMISSION_HANDLER_H_

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_string.h"

// A page's request the host answers once; resource bits: 2 camera,
// 4 microphone, 8 protected-media identifier, 16 MIDI system-exclusive,
// 32 clipboard read and write.
class CefAccessRequest : public CefBaseRefCounted {
public:
    virtual CefString Origin() = 0;
    virtual int ResourceAcessType() = 0;
    virtual void ReportRequestResult(bool allowed) = 0;
};

// A page's screen-capture request: the host picks what is captured, then
// answers once. Capture modes: 0 the whole desktop, 1 one screen, 2 one
// window (with the source id); any other mode gives no source.
class CefScreenCaptureAccessRequest : public CefBaseRefCounted {
public:
    virtual CefString Origin() = 0;
    virtual void SetCaptureMode(int32_t mode) = 0;
    virtual void SetSourceId(int32_t source_id) = 0;
    virtual void ReportRequestResult(bool allowed) = 0;
};

// UI thread: the prompts of a browser's pages.
class CefPermissionHandler : public CefBaseRefCounted {
public:
    virtual void OnGeolocationShow(const CefString& origin) { (void)origin; }
    virtual void OnGeolocationHide() {}
    virtual void OnPermissionRequest(CefRefPtr<CefAccessRequest> request) { (void)request; }
    virtual void OnPermissionRequestCanceled(CefRefPtr<CefAccessRequest> request) { (void)request; }
    virtual void OnScreenCaptureRequest(CefRefPtr<CefScreenCaptureAccessRequest> request) { (void)request; }
};

#endif
