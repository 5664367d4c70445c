// The download C interface over the download item record, the callback
// wrappers and the download handler delegate.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/logging.h"
#include "cef_delegate/pexa_download_handler_delegate.h"
#include <nlohmann/json.hpp>

#include "pexa_delegate.h"
#include "pexa_download_item.h"
#include "pexa_impl.h"
#include "pexa_log.h"
#include "port/cef/libcef/browser/download_manager_delegate.h"

namespace MIVO {
namespace Pexa {

void SetDownloadItemString(char** field, const char* text)
{
    std::free(*field);
    *field = text ? strdup(text) : nullptr;
}

void PexaDelegate::RegisterDownloadDelegateListener(std::shared_ptr<WebDownloadDelegateCallback> listener)
{
    if (!handler_delegate_) {
        LOG(ERROR) << "fail to register download delegate listener, PEXA handler is nullptr";
        return;
    }
    CefRefPtr<PexaDownloadHandlerDelegate> handler = new PexaDownloadHandlerDelegate(preference_delegate_);
    handler->RegisterWebDownloadDelegateListener(std::move(listener));
    CefSetDownloadHandler(handler.get());
}

void PexaDelegate::StartDownload(const std::string& url)
{
    if (!handler_delegate_) {
        LOG(ERROR) << "fail to start download, PEXA handler is nullptr";
        return;
    }
    if (CefRefPtr<CefBrowserHostBase> host = GetHostBase()) host->StartDownload(url);
}

void PexaDelegate::ResumeDownload(const ::PexaDownloadItem* item)
{
    LOG(DEBUG) << "PexaDelegate::ResumeDownload";
    if (!item) {
        LOG(ERROR) << "fail to resume download, PEXA DownloadItem is nullptr";
        return;
    }
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) return;
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    // The byte counts stay 64-bit: a received count cut to 32 bits would
    // keep the wrong part of a file over 2 GiB.
    host->ResumeDownload(text(item->url), text(item->full_path), item->received_bytes, item->total_bytes,
                         text(item->etag), text(item->mime_type), text(item->last_modified),
                         text(item->received_slices));
}

void PexaImpl::ResumeDownloadStatic(const ::PexaDownloadItem& item)
{
    auto text = [](const char* s) { return CefString(s ? s : ""); };
    CefResumeDownload(text(item.guid), text(item.url), text(item.full_path), item.received_bytes, item.total_bytes,
                      text(item.etag), text(item.mime_type), text(item.last_modified), text(item.received_slices));
}

}  // namespace Pexa
}  // namespace MIVO

PexaDownloadItem::PexaDownloadItem() { WVLOG_I("PexaDownloadItem() is called"); }

PexaDownloadItem::~PexaDownloadItem()
{
    WVLOG_I("~PexaDownloadItem() is called");
    for (char* text : {guid, full_path, url, etag, original_url, suggested_file_name, content_disposition, mime_type,
                       last_modified, method, received_slices}) {
        std::free(text);
    }
}

extern "C" {

void WebDownloadManager_PutDownloadCallback(WebDownloadDelegateCallback* callback)
{
    if (!callback) {
        WVLOG_E("invalid callback");
        return;
    }
    WVLOG_I("[WebDownloadManager] put download callback.");
    CefRefPtr<MIVO::Pexa::PexaDownloadHandlerDelegate> handler = new MIVO::Pexa::PexaDownloadHandlerDelegate();
    handler->RegisterWebDownloadDelegateListener(std::shared_ptr<WebDownloadDelegateCallback>(callback));
    CefSetDownloadHandler(handler.get());
}

void WebDownloader_StartDownload(int32_t pexa_id, const char* url)
{
    MIVO::Pexa::PexaImpl* pexa = MIVO::Pexa::PexaImpl::FromID(pexa_id);
    if (!pexa) {
        WVLOG_E("fail to find a pexa with %{public}d ", pexa_id);
        return;
    }
    pexa->StartDownload(url);
}

void WebDownloader_ResumeDownloadStatic(const PexaDownloadItem* download_item)
{
    if (!download_item) {
        WVLOG_E("invalid download_item");
        return;
    }
    MIVO::Pexa::PexaImpl::ResumeDownloadStatic(*download_item);
}

void WebDownloader_CreateDownloadDelegateCallback(WebDownloadDelegateCallback** callback)
{
    if (callback) *callback = new WebDownloadDelegateCallback();
}

void WebDownloader_SetDownloadBeforeStart(WebDownloadDelegateCallback* callback, OnDownloadBeforeStart fun)
{
    if (callback) callback->download_before_start = fun;
}

void WebDownloader_SetDownloadDidUpdate(WebDownloadDelegateCallback* callback, OnDownloadDidUpdate fun)
{
    if (callback) callback->download_did_update = fun;
}

void WebDownload_Continue(const BeforeDownloadCallbackWrapper* wrapper, const char* download_path)
{
    if (!wrapper || !wrapper->callback || !download_path) return;
    wrapper->callback->Continue(download_path, false);
}

void WebDownload_Cancel(const DownloadItemCallbackWrapper* wrapper)
{
    if (wrapper && wrapper->callback) wrapper->callback->Cancel();
}

void WebDownload_Pause(const DownloadItemCallbackWrapper* wrapper)
{
    if (wrapper && wrapper->callback) wrapper->callback->Pause();
}

void WebDownload_Resume(const DownloadItemCallbackWrapper* wrapper)
{
    if (wrapper && wrapper->callback) wrapper->callback->Resume();
}

void DestroyBeforeDownloadCallbackWrapper(BeforeDownloadCallbackWrapper* wrapper) { delete wrapper; }

void DestroyDownloadItemCallbackWrapper(DownloadItemCallbackWrapper* wrapper) { delete wrapper; }

void WebDownloadItem_CreateWebDownloadItem(PexaDownloadItem** download_item)
{
    if (!download_item) {
        WVLOG_E("WebDownloadItem_CreateWebDownloadItem failed");
        return;
    }
    *download_item = new PexaDownloadItem();
}

void WebDownloadItem_Destroy(PexaDownloadItem* download_item) { delete download_item; }

#define DOWNLOAD_ITEM_STRING_SETTER(Name, field)                                  \
    void WebDownloadItem_Set##Name(PexaDownloadItem* download_item, const char* text) \
    {                                                                              \
        if (!download_item || !text) {                                             \
            WVLOG_E("WebDownloadItem_Set" #Name " failed");                        \
            return;                                                                \
        }                                                                          \
        MIVO::Pexa::SetDownloadItemString(&download_item->field, text);            \
    }

DOWNLOAD_ITEM_STRING_SETTER(Guid, guid)
DOWNLOAD_ITEM_STRING_SETTER(FullPath, full_path)
DOWNLOAD_ITEM_STRING_SETTER(Url, url)
DOWNLOAD_ITEM_STRING_SETTER(MimeType, mime_type)
DOWNLOAD_ITEM_STRING_SETTER(ETag, etag)
DOWNLOAD_ITEM_STRING_SETTER(LastModified, last_modified)
DOWNLOAD_ITEM_STRING_SETTER(ReceivedSlices, received_slices)

void WebDownloadItem_SetReceivedBytes(PexaDownloadItem* download_item, int64_t received_bytes)
{
    if (!download_item) {
        WVLOG_E("WebDownloadItem_SetReceivedBytes failed");
        return;
    }
    download_item->received_bytes = received_bytes;
}

void WebDownloadItem_SetTotalBytes(PexaDownloadItem* download_item, int64_t total_bytes)
{
    if (!download_item) {
        WVLOG_E("WebDownloadItem_SetTotalBytes failed");
        return;
    }
    download_item->total_bytes = total_bytes;
}

#define DOWNLOAD_ITEM_GETTER(type, Name, expr, fallback)                   \
    type WebDownloadItem_##Name(const PexaDownloadItem* download_item)     \
    {                                                                      \
        if (!download_item) {                                              \
            WVLOG_E("WebDownloadItem_" #Name " download_item null");       \
            return fallback;                                               \
        }                                                                  \
        return expr;                                                       \
    }

DOWNLOAD_ITEM_GETTER(char*, Guid, download_item->guid, nullptr)
DOWNLOAD_ITEM_GETTER(char*, FullPath, download_item->full_path, nullptr)
DOWNLOAD_ITEM_GETTER(char*, Url, download_item->url, nullptr)
DOWNLOAD_ITEM_GETTER(char*, OriginalUrl, download_item->original_url, nullptr)
DOWNLOAD_ITEM_GETTER(char*, SuggestedFileName, download_item->suggested_file_name, nullptr)
DOWNLOAD_ITEM_GETTER(char*, ContentDisposition, download_item->content_disposition, nullptr)
DOWNLOAD_ITEM_GETTER(char*, ETag, download_item->etag, nullptr)
DOWNLOAD_ITEM_GETTER(char*, MimeType, download_item->mime_type, nullptr)
DOWNLOAD_ITEM_GETTER(char*, Method, download_item->method, nullptr)
DOWNLOAD_ITEM_GETTER(char*, ReceivedSlices, download_item->received_slices, nullptr)
DOWNLOAD_ITEM_GETTER(char*, LastModified, download_item->last_modified, nullptr)
DOWNLOAD_ITEM_GETTER(int64_t, GetDownloadItemId, download_item->download_item_id, -1)
DOWNLOAD_ITEM_GETTER(int32_t, PexaId, download_item->pexa_id, 0)
DOWNLOAD_ITEM_GETTER(int32_t, GetState, download_item->state, WEB_DOWNLOAD_MAX_DOWNLOAD_STATE)
DOWNLOAD_ITEM_GETTER(int32_t, CurrentSpeed, static_cast<int32_t>(download_item->current_speed), 0)
DOWNLOAD_ITEM_GETTER(int32_t, PercentComplete, download_item->percent_complete, 0)
DOWNLOAD_ITEM_GETTER(int64_t, TotalBytes, download_item->total_bytes, 0)
DOWNLOAD_ITEM_GETTER(int64_t, ReceivedBytes, download_item->received_bytes, 0)
DOWNLOAD_ITEM_GETTER(bool, IsPaused, download_item->is_paused, false)
DOWNLOAD_ITEM_GETTER(int32_t, LastErrorCode, download_item->last_error_code, 0)

#undef DOWNLOAD_ITEM_GETTER
#undef DOWNLOAD_ITEM_STRING_SETTER

}  // extern "C"
