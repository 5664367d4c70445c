#ifndef CEF_INCLUDE_CEF_DOWNLOAD_HANDLER_H_
#define CEF_INCLUDE_CEF_DOWNLOAD_HANDLER_H_

#include <cstdint>

#include "include/cef_browser.h"

// A snapshot of one download, valid during the callback it is given to.
class CefDownloadItem : public CefBaseRefCounted {
public:
    virtual bool IsValid() = 0;
    virtual bool IsInProgress() = 0;
    virtual bool IsComplete() = 0;
    virtual bool IsCanceled() = 0;
    virtual int64_t GetCurrentSpeed() = 0;
    virtual int GetPercentComplete() = 0;  // -1 when the size is unknown
    virtual int64_t GetTotalBytes() = 0;
    virtual int64_t GetReceivedBytes() = 0;
    virtual CefString GetFullPath() = 0;
    virtual uint32_t GetId() = 0;
    virtual CefString GetGuid() = 0;  // the port's addition
    virtual CefString GetURL() = 0;
    virtual CefString GetOriginalUrl() = 0;
    virtual CefString GetSuggestedFileName() = 0;
    virtual CefString GetContentDisposition() = 0;
    virtual CefString GetMimeType() = 0;
    // The port's additions.
    virtual bool IsPaused() { return false; }
    // Ended without completing and not by a cancel: resumable.
    virtual bool IsInterrupted() { return false; }
    // 0 none, 20 network failed.
    virtual int GetInterruptReason() { return 0; }
    // Started, its target not decided yet.
    virtual bool IsPendingTarget() { return false; }
    virtual CefString GetETag() { return ""; }
    virtual CefString GetLastModifiedTime() { return ""; }
    virtual CefString GetMethod() { return "GET"; }
    virtual CefString GetOriginalMimeType() { return GetMimeType(); }
    // The byte ranges on disk, "(offset,received,finished)" groups.
    virtual CefString GetReceivedSlices() { return ""; }
    // The web view the download belongs to; 0 none recorded, -1 invalid.
    virtual int32_t GetPexaId() { return IsValid() ? 0 : -1; }
};

class CefBeforeDownloadCallback : public CefBaseRefCounted {
public:
    // Saves to download_path (a file path; empty: the suggested name in the
    // kit's download directory). Not calling it cancels the download.
    virtual void Continue(const CefString& download_path, bool show_dialog) = 0;
};

class CefDownloadItemCallback : public CefBaseRefCounted {
public:
    virtual void Cancel() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
};

// UI thread.
class CefDownloadHandler : public CefBaseRefCounted {
public:
    virtual bool CanDownload(CefRefPtr<CefBrowser> browser, const CefString& url, const CefString& request_method)
    {
        (void)browser, (void)url, (void)request_method;
        return true;
    }
    virtual bool OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                                  const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) = 0;
    virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                                   CefRefPtr<CefDownloadItemCallback> callback)
    {
        (void)browser, (void)download_item, (void)callback;
    }
};

#endif
