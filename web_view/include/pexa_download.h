// The download C interface: the host's callback record, actions on running
// downloads through callback wrappers, and the download item record. Records
// and wrappers handed to the callbacks are the host's to destroy. A null
// record or wrapper is logged and ignored; getters return their sentinel.
#ifndef MIVO_PEXA_DOWNLOAD_H
#define MIVO_PEXA_DOWNLOAD_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PexaDownloadItem PexaDownloadItem;
typedef struct BeforeDownloadCallbackWrapper BeforeDownloadCallbackWrapper;
typedef struct DownloadItemCallbackWrapper DownloadItemCallbackWrapper;
typedef struct WebDownloadDelegateCallback WebDownloadDelegateCallback;

// Download states.
enum {
    WEB_DOWNLOAD_IN_PROGRESS = 0,
    WEB_DOWNLOAD_COMPLETE = 1,
    WEB_DOWNLOAD_CANCELED = 2,
    WEB_DOWNLOAD_INTERRUPTED = 3,
    WEB_DOWNLOAD_PENDING = 4,
    WEB_DOWNLOAD_PAUSED = 5,
    WEB_DOWNLOAD_MAX_DOWNLOAD_STATE = 6,  // a null record
};

// Engine UI thread.
typedef void (*OnDownloadBeforeStart)(PexaDownloadItem* download_item, BeforeDownloadCallbackWrapper* wrapper);
typedef void (*OnDownloadDidUpdate)(PexaDownloadItem* download_item, DownloadItemCallbackWrapper* wrapper);

// The host's callbacks; the engine keeps the record once it is put.
void WebDownloadManager_PutDownloadCallback(WebDownloadDelegateCallback* callback);

void WebDownloader_StartDownload(int32_t pexa_id, const char* url);
// Resumes a stored download without a web view; the record stays the host's.
void WebDownloader_ResumeDownloadStatic(const PexaDownloadItem* download_item);
void WebDownloader_CreateDownloadDelegateCallback(WebDownloadDelegateCallback** callback);
void WebDownloader_SetDownloadBeforeStart(WebDownloadDelegateCallback* callback, OnDownloadBeforeStart fun);
void WebDownloader_SetDownloadDidUpdate(WebDownloadDelegateCallback* callback, OnDownloadDidUpdate fun);

// Any thread.
void WebDownload_Continue(const BeforeDownloadCallbackWrapper* wrapper, const char* download_path);
void WebDownload_Cancel(const DownloadItemCallbackWrapper* wrapper);
void WebDownload_Pause(const DownloadItemCallbackWrapper* wrapper);
void WebDownload_Resume(const DownloadItemCallbackWrapper* wrapper);

void DestroyBeforeDownloadCallbackWrapper(BeforeDownloadCallbackWrapper* wrapper);
void DestroyDownloadItemCallbackWrapper(DownloadItemCallbackWrapper* wrapper);

void WebDownloadItem_CreateWebDownloadItem(PexaDownloadItem** download_item);
void WebDownloadItem_Destroy(PexaDownloadItem* download_item);
// Each keeps a copy of the string and releases the one it replaces.
void WebDownloadItem_SetGuid(PexaDownloadItem* download_item, const char* guid);
void WebDownloadItem_SetFullPath(PexaDownloadItem* download_item, const char* full_path);
void WebDownloadItem_SetUrl(PexaDownloadItem* download_item, const char* url);
void WebDownloadItem_SetMimeType(PexaDownloadItem* download_item, const char* mime_type);
void WebDownloadItem_SetETag(PexaDownloadItem* download_item, const char* etag);
void WebDownloadItem_SetLastModified(PexaDownloadItem* download_item, const char* last_modified);
void WebDownloadItem_SetReceivedSlices(PexaDownloadItem* download_item, const char* received_slices);
void WebDownloadItem_SetReceivedBytes(PexaDownloadItem* download_item, int64_t received_bytes);
void WebDownloadItem_SetTotalBytes(PexaDownloadItem* download_item, int64_t total_bytes);
// The record's own strings, valid while it lives and its field is not set.
char* WebDownloadItem_Guid(const PexaDownloadItem* download_item);
char* WebDownloadItem_FullPath(const PexaDownloadItem* download_item);
char* WebDownloadItem_Url(const PexaDownloadItem* download_item);
char* WebDownloadItem_OriginalUrl(const PexaDownloadItem* download_item);
char* WebDownloadItem_SuggestedFileName(const PexaDownloadItem* download_item);
char* WebDownloadItem_ContentDisposition(const PexaDownloadItem* download_item);
char* WebDownloadItem_ETag(const PexaDownloadItem* download_item);
char* WebDownloadItem_MimeType(const PexaDownloadItem* download_item);
char* WebDownloadItem_Method(const PexaDownloadItem* download_item);
char* WebDownloadItem_ReceivedSlices(const PexaDownloadItem* download_item);
char* WebDownloadItem_LastModified(const PexaDownloadItem* download_item);
int64_t WebDownloadItem_GetDownloadItemId(const PexaDownloadItem* download_item);
int32_t WebDownloadItem_PexaId(const PexaDownloadItem* download_item);
int32_t WebDownloadItem_GetState(const PexaDownloadItem* download_item);
int32_t WebDownloadItem_CurrentSpeed(const PexaDownloadItem* download_item);
int32_t WebDownloadItem_PercentComplete(const PexaDownloadItem* download_item);
int64_t WebDownloadItem_TotalBytes(const PexaDownloadItem* download_item);
int64_t WebDownloadItem_ReceivedBytes(const PexaDownloadItem* download_item);
bool WebDownloadItem_IsPaused(const PexaDownloadItem* download_item);
int32_t WebDownloadItem_LastErrorCode(const PexaDownloadItem* download_item);

#ifdef __cplusplus
}
#endif

#endif  // MIVO_PEXA_DOWNLOAD_H
