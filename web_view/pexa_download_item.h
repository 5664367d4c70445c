// The records behind the download C interface.
#ifndef MIVO_PEXA_DOWNLOAD_ITEM_H
#define MIVO_PEXA_DOWNLOAD_ITEM_H

#include <cstdint>

#include "include/cef_download_handler.h"
#include "pexa_download.h"

struct PexaDownloadItem {
    PexaDownloadItem();
    ~PexaDownloadItem();
    PexaDownloadItem(const PexaDownloadItem&) = delete;
    PexaDownloadItem& operator=(const PexaDownloadItem&) = delete;

    int64_t download_item_id = -1;
    int32_t pexa_id = 0;
    int64_t current_speed = 0;
    int32_t percent_complete = 0;
    int64_t total_bytes = 0;
    int64_t received_bytes = 0;
    int32_t last_error_code = 0;
    char* guid = nullptr;
    char* full_path = nullptr;
    char* url = nullptr;
    char* etag = nullptr;
    char* original_url = nullptr;
    char* suggested_file_name = nullptr;
    char* content_disposition = nullptr;
    char* mime_type = nullptr;
    char* last_modified = nullptr;
    bool is_paused = false;
    char* method = nullptr;
    char* received_slices = nullptr;
    int32_t state = WEB_DOWNLOAD_MAX_DOWNLOAD_STATE;
};

struct WebDownloadDelegateCallback {
    void* unused = nullptr;
    OnDownloadBeforeStart download_before_start = nullptr;
    OnDownloadDidUpdate download_did_update = nullptr;
};

struct BeforeDownloadCallbackWrapper {
    explicit BeforeDownloadCallbackWrapper(CefRefPtr<CefBeforeDownloadCallback> c) : callback(c) {}
    CefRefPtr<CefBeforeDownloadCallback> callback;
};

struct DownloadItemCallbackWrapper {
    explicit DownloadItemCallbackWrapper(CefRefPtr<CefDownloadItemCallback> c) : callback(c) {}
    CefRefPtr<CefDownloadItemCallback> callback;
};

namespace MIVO {
namespace Pexa {
// Replaces *field with a copy of text (null stays null), releasing the old.
void SetDownloadItemString(char** field, const char* text);
}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_DOWNLOAD_ITEM_H
