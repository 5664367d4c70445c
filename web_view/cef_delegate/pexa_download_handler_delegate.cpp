/*
 * Reports each download callback to the registered listener as a newly allocated record plus a
 * callback wrapper. Nothing reaches the host until RegisterWebDownloadDelegateListener has stored
 * a listener whose matching function is set. MakeDownloadItem copies the item's present values
 * into the record, reduces its flags to one state code and has GenerateDownloadFileName settle the
 * name. That name may come from a response header or the URL, so a candidate is first cut down to
 * a bare file name and passed over when nothing is left.
 */
#include "cef_delegate/pexa_download_handler_delegate.h"

#include <cctype>
#include <sstream>

#include "base/logging.h"

namespace MIVO {
namespace Pexa {
namespace {

// Decodes %XX in a single pass: "a%20b" becomes "a b", while "%2541" stops at "%41". A percent
// sign without two hex digits after it is copied as it stands, and the digit test keeps std::stoi
// from throwing.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The last path component, without directories or names that walk up.
std::string SafeName(std::string name)
{
    // Both separators count, so "a\b.txt" gives "b.txt" on every platform. A name ending in a
    // separator becomes empty.
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    for (char& c : name) {
        // The unsigned cast leaves UTF-8 bytes of 0x80 and above alone; where char is signed they
        // would compare below 0x20 and turn into '_'.
        if (static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    // Empty sends GenerateDownloadFileName on to its next candidate.
    if (name == "." || name == "..") return "";
    return name;
}

// The filename* (RFC 5987, UTF-8) or filename parameter; "" when none.
std::string DispositionName(const std::string& disposition)
{
    std::string plain, extended;
    size_t pos = 0;
    // Walks the parts between semicolons. One without an equals sign, such as a leading
    // "attachment", is skipped, and a repeated filename overwrites the earlier one.
    while (pos < disposition.size()) {
        size_t end = disposition.find(';', pos);
        std::string part = disposition.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? disposition.size() : end + 1;
        size_t eq = part.find('=');
        if (eq == std::string::npos) continue;
        std::string key = part.substr(0, eq);
        std::string value = part.substr(eq + 1);
        auto trim = [](std::string s) {
            size_t a = s.find_first_not_of(" \t");
            size_t b = s.find_last_not_of(" \t");
            return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        key = trim(key);
        value = trim(value);
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "filename*") {
            // For UTF-8''b%20c.txt the text up to and including the two quotes is dropped and the
            // rest decodes to "b c.txt".
            size_t quote = value.find("''");
            if (quote != std::string::npos) extended = Unescape(value.substr(quote + 2));
        } else if (key == "filename") {
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            plain = value;
        }
    }
    // The extended form wins wherever it stands in the header; the plain one serves only when the
    // other gave no text.
    return extended.empty() ? plain : extended;
}

std::string UrlName(const std::string& url)
{
    size_t scheme = url.find("://");
    size_t start = scheme == std::string::npos ? 0 : url.find('/', scheme + 3);
    if (start == std::string::npos) return "";
    size_t end = url.find_first_of("?#", start);
    std::string path = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return Unescape(path.substr(path.find_last_of('/') + 1));
}

// The order of the tests decides the answer. Paused and pending items are also in progress, so the
// plain in-progress test must follow both, and an item that is paused and pending at once reports
// paused. An invalid item, or one matching no test, counts as canceled.
int32_t StateOf(CefRefPtr<CefDownloadItem> item)
{
    if (!item->IsValid()) return WEB_DOWNLOAD_CANCELED;
    if (item->IsInProgress() && item->IsPaused()) return WEB_DOWNLOAD_PAUSED;
    if (item->IsInProgress() && item->IsPendingTarget()) return WEB_DOWNLOAD_PENDING;
    if (item->IsInProgress()) return WEB_DOWNLOAD_IN_PROGRESS;
    if (item->IsCanceled()) return WEB_DOWNLOAD_CANCELED;
    if (item->IsComplete()) return WEB_DOWNLOAD_COMPLETE;
    if (item->IsInterrupted()) return WEB_DOWNLOAD_INTERRUPTED;
    return WEB_DOWNLOAD_CANCELED;
}

char* Copy(const CefString& text)
{
    char* out = nullptr;
    SetDownloadItemString(&out, text.ToString().c_str());
    return out;
}

}  // namespace

std::string GenerateDownloadFileName(const std::string& url, const std::string& content_disposition,
                                     const std::string& suggested_name, const std::string& default_name)
{
    // All three candidates are worked out before the loop starts. A header name of ".." comes back
    // empty from SafeName, so the suggested name is tried next.
    for (const std::string& candidate : {DispositionName(content_disposition), suggested_name, UrlName(url)}) {
        std::string name = SafeName(candidate);
        if (!name.empty()) return name;
    }
    std::string name = SafeName(default_name);
    return name.empty() ? "download" : name;
}

void PexaDownloadHandlerDelegate::RegisterWebDownloadDelegateListener(
    std::shared_ptr<WebDownloadDelegateCallback> listener)
{
    if (listener_) return;
    LOG(INFO) << "RegisterWebDownloadDelegateListener";
    listener_ = listener;
}

bool PexaDownloadHandlerDelegate::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                                                   const CefString&, CefRefPtr<CefBeforeDownloadCallback> callback)
{
    if (!item || !item->IsValid()) {
        LOG(ERROR) << "PexaDownloadHandlerDelegate::OnBeforeDownload error, not invalid";
        return false;
    }
    if (item->IsCanceled()) {
        LOG(ERROR) << "PexaDownloadHandlerDelegate::OnBeforeDownload error, download cancel";
        return false;
    }
    if (!listener_) {
        LOG(ERROR) << "web_download_delegate_listener is null";
        return false;
    }
    // Every refusal comes before the first allocation, so returning false leaves no record or
    // wrapper behind.
    if (!listener_->download_before_start) return false;
    // The wrapper and the record go to the host function as raw pointers, and this class keeps
    // neither.
    auto* wrapper = new BeforeDownloadCallbackWrapper(callback);
    listener_->download_before_start(MakeDownloadItem(item), wrapper);
    return true;
}

void PexaDownloadHandlerDelegate::OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                                                    CefRefPtr<CefDownloadItemCallback> callback)
{
    LOG(INFO) << "PexaDownloadHandlerDelegate::OnDownloadUpdated";
    // Unlike OnBeforeDownload, this lets canceled and invalid items through, so the host also
    // hears about a download's end.
    if (!listener_ || !listener_->download_did_update || !item) return;
    auto* wrapper = new DownloadItemCallbackWrapper(callback);
    listener_->download_did_update(MakeDownloadItem(item), wrapper);
}

PexaDownloadItem* PexaDownloadHandlerDelegate::MakeDownloadItem(CefRefPtr<CefDownloadItem> item)
{
    auto* record = new PexaDownloadItem();
    bool valid = item->IsValid();
    record->pexa_id = item->GetPexaId();
    record->download_item_id = item->GetId();
    record->current_speed = item->GetCurrentSpeed();
    record->percent_complete = item->GetPercentComplete();
    // A negative total is reported as 0, so the host cannot tell it from a true zero.
    record->total_bytes = item->GetTotalBytes() < 0 ? 0 : item->GetTotalBytes();
    record->received_bytes = item->GetReceivedBytes();
    // For an invalid item -1 stands in for the interrupt reason, next to the canceled state from
    // StateOf.
    record->last_error_code = valid ? item->GetInterruptReason() : -1;
    record->guid = Copy(item->GetGuid());
    record->full_path = Copy(item->GetFullPath());
    record->url = Copy(item->GetURL());
    record->original_url = Copy(item->GetOriginalUrl());
    record->content_disposition = Copy(item->GetContentDisposition());
    record->mime_type = Copy(item->GetMimeType());
    record->method = Copy(item->GetMethod());
    record->received_slices = Copy(item->GetReceivedSlices());
    record->last_modified = Copy(item->GetLastModifiedTime());
    record->etag = Copy(item->GetETag());
    record->is_paused = item->IsPaused();
    record->state = StateOf(item);

    std::string name = item->GetSuggestedFileName().ToString();
    std::string mime = item->GetMimeType().ToString();
    if (name.empty() && mime == "application/x-x509-user-cert") name = "user.crt";
    std::string file = GenerateDownloadFileName(item->GetURL().ToString(), item->GetContentDisposition().ToString(),
                                                name, "download");
    SetDownloadItemString(&record->suggested_file_name, file.c_str());

    LOG(INFO) << "web_download_item params, pexa_id:" << record->pexa_id << ",id:" << record->download_item_id
              << ",guid:" << (record->guid ? record->guid : "") << ",suggested:" << file
              << ",current_speed:" << record->current_speed << ",percent_complete:" << record->percent_complete
              << ",total_bytes:" << record->total_bytes << ",received_bytes:" << record->received_bytes
              << ",full_path:" << (record->full_path ? record->full_path : "") << ",state:" << record->state
              << ",received_slices:" << (record->received_slices ? record->received_slices : "")
              << ",last_modified:" << (record->last_modified ? record->last_modified : "")
              << ",etag:" << (record->etag ? record->etag : "");
    return record;
}

}  // namespace Pexa
}  // namespace MIVO
