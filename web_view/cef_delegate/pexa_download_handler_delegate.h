// The download handler of every browser context: turns the framework's
// download callbacks into the host's before-start and did-update calls, each
// with a new download item record and callback wrapper.
#ifndef MIVO_PEXA_DOWNLOAD_HANDLER_DELEGATE_H
#define MIVO_PEXA_DOWNLOAD_HANDLER_DELEGATE_H

#include <memory>
#include <string>

#include "include/cef_download_handler.h"
#include "pexa_download_item.h"

namespace MIVO {
namespace Pexa {

class PexaPreferenceDelegate;

// The file name a download is saved under: the Content-Disposition's name,
// else the suggested name, else the URL's last path segment, else
// default_name; no directories, never empty.
std::string GenerateDownloadFileName(const std::string& url, const std::string& content_disposition,
                                     const std::string& suggested_name, const std::string& default_name);

class PexaDownloadHandlerDelegate : public CefDownloadHandler {
public:
    explicit PexaDownloadHandlerDelegate(std::shared_ptr<PexaPreferenceDelegate> preferences = nullptr)
        : preferences_(std::move(preferences))
    {
    }
    // Keeps the first listener only.
    void RegisterWebDownloadDelegateListener(std::shared_ptr<WebDownloadDelegateCallback> listener);

    bool OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                          const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) override;
    void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                           CefRefPtr<CefDownloadItemCallback> callback) override;

    // A new record of the item; the caller owns it.
    PexaDownloadItem* MakeDownloadItem(CefRefPtr<CefDownloadItem> item);

private:
    std::shared_ptr<WebDownloadDelegateCallback> listener_;
    std::shared_ptr<PexaPreferenceDelegate> preferences_;
    IMPLEMENT_REFCOUNTING(PexaDownloadHandlerDelegate);
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_DOWNLOAD_HANDLER_DELEGATE_H
