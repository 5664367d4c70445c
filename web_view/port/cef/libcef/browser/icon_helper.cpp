#include "port/cef/libcef/browser/icon_helper.h"

#include <functional>

#include "base/logging.h"
#include "content/browser/navigation_controller.h"
#include "kit/browser_host_base.h"
#include "url/gurl.h"

namespace {

uint64_t HashOf(const std::string& text) { return static_cast<uint64_t>(std::hash<std::string>()(text)); }

int ColorTypeOf(content::IconBitmap::ColorType type)
{
    switch (type) {
        case content::IconBitmap::kRGBA_8888: return 0;
        case content::IconBitmap::kBGRA_8888: return 1;
        default: return 2;
    }
}

int AlphaTypeOf(content::IconBitmap::AlphaType type)
{
    switch (type) {
        case content::IconBitmap::kOpaque: return 0;
        case content::IconBitmap::kPremul: return 1;
        case content::IconBitmap::kUnpremul: return 2;
        default: return 3;
    }
}

}  // namespace

IconHelper::IconHelper() { failed_urls_.max_load_factor(1.0f); }

void IconHelper::OnUpdateFaviconURL(CefRefPtr<CefFrame> frame, const std::vector<content::FaviconURL>& candidates)
{
    (void)frame;
    if (!handler_ || !browser_) {
        LOG(ERROR) << "Initialized value is invalid";
        return;
    }
    for (const content::FaviconURL& candidate : candidates) {
        if (!GURL(candidate.icon_url).is_valid() || failed_urls_.count(HashOf(candidate.icon_url))) continue;
        switch (candidate.icon_type) {
            case content::FaviconURL::IconType::kInvalid: LOG(INFO) << "An invalid icon type."; break;
            case content::FaviconURL::IconType::kFavicon: {
                if (!web_contents_) {
                    LOG(ERROR) << "WebContents is invalid";
                    break;
                }
                CefRefPtr<IconHelper> self(this);
                web_contents_->DownloadImage(
                    candidate.icon_url, true, 0, kLargestIconSize, false,
                    [self](int id, int status, const std::string& url, const std::vector<content::IconBitmap>& bitmaps,
                           const std::vector<content::ImageSize>& sizes) {
                        self->OnDidDownloadFavicon(id, status, url, bitmaps, sizes);
                    });
                break;
            }
            case content::FaviconURL::IconType::kTouchIcon:
            case content::FaviconURL::IconType::kTouchPrecomposedIcon:
                handler_->OnReceivedTouchIconUrl(
                    browser_, candidate.icon_url,
                    candidate.icon_type == content::FaviconURL::IconType::kTouchPrecomposedIcon);
                break;
        }
    }
}

void IconHelper::OnDidDownloadFavicon(int id, int http_status_code, const std::string& image_url,
                                      const std::vector<content::IconBitmap>& bitmaps,
                                      const std::vector<content::ImageSize>& original_bitmap_sizes)
{
    (void)id;
    if (http_status_code == 404) {
        failed_urls_.insert(HashOf(image_url));
        return;
    }
    if (bitmaps.empty() || !web_contents_) return;
    std::string page_url = web_contents_->GetVisibleURL();
    if (!document_loaded_) {
        LOG(DEBUG) << "should abort fetching favicon, document load not completed," << " page_url: " << page_url;
        return;
    }
    if (last_page_url_ != page_url) {
        LOG(DEBUG) << "should abort fetching favicon, page urls not equal," << " last_page_url_:" << last_page_url_
                   << ", page_url:" << page_url;
        return;
    }
    std::vector<size_t> best;
    float score = 0;
    content::SelectFaviconFrameIndices(original_bitmap_sizes, {kLargestIconSize}, &best, &score);
    size_t index = best.empty() ? 0 : best.front();
    if (index >= bitmaps.size()) index = 0;
    const content::IconBitmap& chosen = bitmaps[index];
    if (chosen.width < 1 || chosen.height < 1 || chosen.pixels.empty()) return;
    // A fresh copy: the display handler still hands out the previous
    // pixels until it has the new ones.
    std::unique_ptr<content::IconBitmap> copy(new content::IconBitmap);
    copy->width = chosen.width;
    copy->height = chosen.height;
    copy->color_type = chosen.color_type;
    copy->alpha_type = chosen.alpha_type;
    if (!chosen.IsValid()) {
        LOG(ERROR) << "Copy pixels failed.";
        return;
    }
    copy->pixels = chosen.pixels;
    if (copy->pixels.data() == nullptr || copy->pixels.empty()) {
        LOG(ERROR) << "Pixels value is invalid.";
        return;
    }
    content::FaviconStatus status;
    status.valid = true;
    status.url = image_url;
    status.width = chosen.width;
    status.height = chosen.height;
    status.image = std::make_shared<content::IconBitmap>(chosen);
    web_contents_->GetController().SetLastCommittedFavicon(status);
    int color_type = ColorTypeOf(copy->color_type);
    int alpha_type = AlphaTypeOf(copy->alpha_type);
    std::unique_ptr<content::IconBitmap> previous = std::move(bitmap_);
    bitmap_ = std::move(copy);
    const void* pixels = bitmap_->pixels.data();
    if (handler_ && browser_) {
        handler_->OnReceivedIcon(pixels, bitmap_->width, bitmap_->height, color_type, alpha_type);
    } else {
        LOG(ERROR) << "Initialized value is invalid";
    }
    if (handler_ && browser_) {
        handler_->OnReceivedIconUrl(image_url, pixels, bitmap_->width, bitmap_->height, color_type, alpha_type);
    } else {
        LOG(ERROR) << "Initialized value is invalid";
    }
    previous.reset();
}

void IconHelper::DidStartNavigation(const content::NavigationInfo& navigation)
{
    if (navigation.main_frame && navigation.reload_bypassing_cache) failed_urls_.clear();
}

void IconContentsDelegate::Install()
{
    CefBrowserHostBase::AddPageCreatedHook([](CefBrowserHostBase* host) {
        host->SetIconObserver(std::unique_ptr<content::PageIconsObserver>(new IconContentsDelegate(host)));
    });
}

IconContentsDelegate::IconContentsDelegate(CefBrowserHostBase* host) : host_(host), icon_helper_(new IconHelper)
{
    icon_helper_->SetBrowser(host->GetBrowser());
    CefRefPtr<CefClient> client = host->GetClient();
    CefRefPtr<CefDisplayHandler> display = client ? client->GetDisplayHandler() : nullptr;
    if (display) icon_helper_->SetDisplayHandler(display);
    icon_helper_->SetWebContents(host);
}

IconContentsDelegate::~IconContentsDelegate() { WebContentsDestroyed(); }

void IconContentsDelegate::DidStartNavigation(const content::NavigationInfo& navigation)
{
    if (!icon_helper_) return;
    icon_helper_->DidStartNavigation(navigation);
    if (navigation.main_frame && !navigation.same_document) icon_helper_->set_document_loaded(false);
}

void IconContentsDelegate::DidFinishNavigation(const content::NavigationInfo& navigation)
{
    if (icon_helper_ && navigation.main_frame && !navigation.error_page) icon_helper_->set_last_page_url(navigation.url);
}

void IconContentsDelegate::DocumentOnLoadCompletedInPrimaryMainFrame()
{
    if (icon_helper_) icon_helper_->set_document_loaded(true);
}

void IconContentsDelegate::DidUpdateFaviconURL(const std::vector<content::FaviconURL>& candidates)
{
    if (!icon_helper_) return;
    CefRefPtr<CefBrowser> browser = host_->GetBrowser();
    CefRefPtr<CefClient> client = host_->GetClient();
    CefRefPtr<CefDisplayHandler> display = client ? client->GetDisplayHandler() : nullptr;
    std::vector<CefString> favicons;
    for (const content::FaviconURL& c : candidates) {
        if (c.icon_type == content::FaviconURL::IconType::kFavicon) favicons.push_back(c.icon_url);
    }
    if (display && browser && !favicons.empty()) display->OnFaviconURLChange(browser, favicons);
    icon_helper_->OnUpdateFaviconURL(browser ? browser->GetMainFrame() : nullptr, candidates);
}

void IconContentsDelegate::WebContentsDestroyed()
{
    if (!icon_helper_) return;
    icon_helper_->SetWebContents(nullptr);
    icon_helper_->SetBrowser(nullptr);
    icon_helper_->SetDisplayHandler(nullptr);
    icon_helper_ = nullptr;
}
