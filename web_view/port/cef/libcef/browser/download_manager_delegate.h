// The engine's download handling in the framework: one download handler for
// every browser context, the web view each download belongs to, the
// received-slices text and the stateless resume.
#ifndef CEF_LIBCEF_BROWSER_DOWNLOAD_MANAGER_DELEGATE_H_
#define CEF_LIBCEF_BROWSER_DOWNLOAD_MANAGER_DELEGATE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "include/cef_download_handler.h"

namespace download {

struct ReceivedSlice {
    int64_t offset = 0;
    int64_t received_bytes = 0;
    bool finished = false;
    bool operator==(const ReceivedSlice& o) const
    {
        return offset == o.offset && received_bytes == o.received_bytes && finished == o.finished;
    }
};

// "(offset,received,finished)" per slice, nothing between groups.
std::string SerializeReceivedSlices(const std::vector<ReceivedSlice>& slices);
// The numbers in groups of three; any number that does not parse (or a
// count not a multiple of three) gives an empty list.
std::vector<ReceivedSlice> ParseReceivedSlices(const std::string& text);

}  // namespace download

// Installs handler on every browser context's download manager delegate,
// replacing the previous one.
void CefSetDownloadHandler(CefRefPtr<CefDownloadHandler> handler);
// Recreates a stored download without web view and resumes it.
void CefResumeDownload(const CefString& guid, const CefString& url, const CefString& full_path,
                       int64_t received_bytes, int64_t total_bytes, const CefString& etag, const CefString& mime_type,
                       const CefString& last_modified, const CefString& received_slices);

#endif
