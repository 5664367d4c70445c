#include "port/cef/libcef/browser/download_manager_delegate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include <nlohmann/json.hpp>

#include "base/logging.h"
#include "cef_delegate/pexa_handler_delegate.h"
#include "include/cef_frame.h"
#include "kit/browser_host_base.h"
#include "kit/kit.h"

namespace download {

std::string SerializeReceivedSlices(const std::vector<ReceivedSlice>& slices)
{
    std::string text;
    for (const ReceivedSlice& s : slices) {
        text += "(" + std::to_string(s.offset) + "," + std::to_string(s.received_bytes) + "," +
                (s.finished ? "1" : "0") + ")";
    }
    return text;
}

std::vector<ReceivedSlice> ParseReceivedSlices(const std::string& text)
{
    std::vector<int64_t> numbers;
    std::string current;
    bool in_number = false;
    auto flush = [&]() -> bool {
        if (!in_number) return true;
        in_number = false;
        errno = 0;
        char* end = nullptr;
        long long value = std::strtoll(current.c_str(), &end, 10);
        if (current.empty() || *end != '\0' || errno == ERANGE) return false;
        numbers.push_back(value);
        current.clear();
        return true;
    };
    for (char c : text) {
        if (c == '(' || c == ')' || c == ',') {
            if (!flush()) return {};
        } else {
            in_number = true;
            current += c;
        }
    }
    if (!flush() || numbers.size() % 3 != 0) return {};
    std::vector<ReceivedSlice> slices;
    for (size_t i = 0; i < numbers.size(); i += 3) {
        slices.push_back({numbers[i], numbers[i + 1], numbers[i + 2] != 0});
    }
    return slices;
}

}  // namespace download

namespace {

// The item the kit reports, with the web view it belongs to.
class CefDownloadItemImpl : public CefDownloadItem {
public:
    CefDownloadItemImpl(CefRefPtr<CefDownloadItem> item, int32_t pexa_id) : item_(item), pexa_id_(pexa_id) {}
    bool IsValid() override { return item_->IsValid(); }
    bool IsInProgress() override { return item_->IsInProgress(); }
    bool IsComplete() override { return item_->IsComplete(); }
    bool IsCanceled() override { return item_->IsCanceled(); }
    int64_t GetCurrentSpeed() override { return item_->GetCurrentSpeed(); }
    int GetPercentComplete() override { return item_->GetPercentComplete(); }
    int64_t GetTotalBytes() override { return item_->GetTotalBytes(); }
    int64_t GetReceivedBytes() override { return item_->GetReceivedBytes(); }
    CefString GetFullPath() override { return item_->GetFullPath(); }
    uint32_t GetId() override { return item_->GetId(); }
    CefString GetGuid() override { return item_->GetGuid(); }
    CefString GetURL() override { return item_->GetURL(); }
    CefString GetOriginalUrl() override { return item_->GetOriginalUrl(); }
    CefString GetSuggestedFileName() override { return item_->GetSuggestedFileName(); }
    CefString GetContentDisposition() override { return item_->GetContentDisposition(); }
    CefString GetMimeType() override { return item_->GetMimeType(); }
    bool IsPaused() override { return item_->IsPaused(); }
    bool IsInterrupted() override { return item_->IsInterrupted(); }
    int GetInterruptReason() override { return item_->GetInterruptReason(); }
    bool IsPendingTarget() override { return item_->IsPendingTarget(); }
    CefString GetETag() override { return item_->GetETag(); }
    CefString GetLastModifiedTime() override { return item_->GetLastModifiedTime(); }
    CefString GetMethod() override { return item_->GetMethod(); }
    CefString GetOriginalMimeType() override { return item_->GetOriginalMimeType(); }
    CefString GetReceivedSlices() override { return item_->GetReceivedSlices(); }
    int32_t GetPexaId() override { return item_->IsValid() ? pexa_id_ : -1; }

private:
    CefRefPtr<CefDownloadItem> item_;
    int32_t pexa_id_;
    IMPLEMENT_REFCOUNTING(CefDownloadItemImpl);
};

// What the kit tells of every download, handed on to the per-context
// handler (UI thread).
class CefDownloadManagerDelegate : public CefDownloadHandler {
public:
    void SetHandler(CefRefPtr<CefDownloadHandler> handler) { handler_ = handler; }

    bool OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                          const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) override
    {
        int32_t pexa_id = -1;
        auto* delegate = browser && browser->GetHost()
                             ? dynamic_cast<MIVO::Pexa::PexaHandlerDelegate*>(browser->GetHost()->GetClient().get())
                             : nullptr;
        if (delegate) {
            pexa_id = static_cast<int32_t>(delegate->GetPexaId());
        } else {
            LOG(ERROR) << "DetermineDownloadTarget associate browser failed";
        }
        pexa_ids_[item->GetGuid().ToString()] = pexa_id;
        if (!handler_) {
            LOG(ERROR) << "find download_handler_per_context failed, cancel download";
            cef_kit::CancelDownload(item->GetGuid().ToString());
            return false;
        }
        return handler_->OnBeforeDownload(browser, new CefDownloadItemImpl(item, pexa_id), suggested_name, callback);
    }

    void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                           CefRefPtr<CefDownloadItemCallback> callback) override
    {
        std::string guid = item->GetGuid().ToString();
        auto it = pexa_ids_.find(guid);
        // A download recreated without web view says so itself (-1).
        int32_t pexa_id = it != pexa_ids_.end() ? it->second : (item->GetPexaId() < 0 ? -1 : 0);
        bool over = !item->IsInProgress();
        if (over && it != pexa_ids_.end()) pexa_ids_.erase(it);
        if (!handler_) {
            LOG(ERROR) << "download_handler_for_browser_context not set";
            return;
        }
        handler_->OnDownloadUpdated(nullptr, new CefDownloadItemImpl(item, pexa_id), callback);
    }

private:
    CefRefPtr<CefDownloadHandler> handler_;
    std::map<std::string, int32_t> pexa_ids_;
    IMPLEMENT_REFCOUNTING(CefDownloadManagerDelegate);
};

CefRefPtr<CefDownloadManagerDelegate>& ManagerDelegate()
{
    static CefRefPtr<CefDownloadManagerDelegate> delegate;
    return delegate;
}

}  // namespace

void CefSetDownloadHandler(CefRefPtr<CefDownloadHandler> handler)
{
    // The kit's browser has one download manager for all its contexts.
    LOG(INFO) << "set download_handler for all browser contexts, browser context all size:" << 1;
    if (!ManagerDelegate()) ManagerDelegate() = new CefDownloadManagerDelegate();
    ManagerDelegate()->SetHandler(handler);
    cef_kit::SetBrowserContextDownloadHandler(ManagerDelegate().get());
}

void CefResumeDownload(const CefString& guid, const CefString& url, const CefString& full_path,
                       int64_t received_bytes, int64_t total_bytes, const CefString& etag, const CefString& mime_type,
                       const CefString& last_modified, const CefString& received_slices)
{
    std::string text = url.ToString();
    size_t colon = text.find("://");
    if (text.empty() || colon == std::string::npos || colon == 0) {
        LOG(ERROR) << "download url is not valid, resume download failed, url:" << text;
        return;
    }
    // A download is one stream here: its kept bytes are the file's first
    // received_bytes, whatever slices the host stored.
    (void)download::ParseReceivedSlices(received_slices.ToString());
    cef_kit::StoredDownload stored;
    stored.guid = guid.ToString();
    stored.url = text;
    stored.full_path = full_path.ToString();
    stored.received_bytes = received_bytes;
    stored.total_bytes = total_bytes;
    stored.etag = etag.ToString();
    stored.mime_type = mime_type.ToString();
    stored.last_modified = last_modified.ToString();
    switch (cef_kit::ResumeStoredDownload(stored)) {
        case cef_kit::ResumeResult::kNoContext:
            LOG(ERROR) << "browser contexts is empty, resume download failed";
            break;
        case cef_kit::ResumeResult::kNoBrowser:
            LOG(ERROR) << "download manager not exists, resume download failed";
            break;
        case cef_kit::ResumeResult::kStarted:
            break;
    }
}

namespace {

// A random (version 4) guid: the kit keys its downloads by it.
std::string NewDownloadGuid()
{
    std::random_device random;
    uint8_t b[16];
    for (uint8_t& byte : b) byte = static_cast<uint8_t>(random());
    b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
    char text[37];
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

}  // namespace

void CefBrowserHostBase::StartDownload(const std::string& url)
{
    CefRefPtr<CefBrowser> browser = GetBrowser();
    CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
    if (!frame) {
        LOG(ERROR) << "start download failed, no main frame";
        return;
    }
    // A link with the download attribute, clicked: the browser's own
    // download path, so the page's client and the context handler hear it.
    std::string code = "(function(){const a=document.createElement('a');a.href=" + nlohmann::json(url).dump() +
                       ";a.download='';document.documentElement.appendChild(a);a.click();a.remove();})()";
    frame->ExecuteJavaScript(code, "", 0);
}

void CefBrowserHostBase::ResumeDownload(const std::string& url, const std::string& full_path, int64_t received_bytes,
                                        int64_t total_bytes, const std::string& etag, const std::string& mime_type,
                                        const std::string& last_modified, const std::string& received_slices)
{
    CefResumeDownload(NewDownloadGuid(), url, full_path, received_bytes, total_bytes, etag, mime_type, last_modified,
                      received_slices);
}
