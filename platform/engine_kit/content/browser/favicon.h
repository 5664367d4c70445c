// Page icons as the kit hands them to the port: the page's icon
// candidates, downloaded images decoded into bitmaps (PNG, JPEG and ICO
// into BGRA), and the choice of the frame that best fits a size.
#ifndef ENGINE_KIT_CONTENT_BROWSER_FAVICON_H
#define ENGINE_KIT_CONTENT_BROWSER_FAVICON_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace content {

struct FaviconURL {
    enum class IconType { kInvalid = 0, kFavicon = 1, kTouchIcon = 2, kTouchPrecomposedIcon = 3 };
    std::string icon_url;
    IconType icon_type = IconType::kInvalid;
};

struct ImageSize {
    int width = 0;
    int height = 0;
    bool operator==(const ImageSize& o) const { return width == o.width && height == o.height; }
};

// A decoded image: rows without padding, 4 bytes a pixel for the 8888 types.
struct IconBitmap {
    enum ColorType { kUnknown, kRGBA_8888, kBGRA_8888, kRGB_565, kGray_8 };
    enum AlphaType { kUnknownAlpha, kOpaque, kPremul, kUnpremul };
    int width = 0;
    int height = 0;
    ColorType color_type = kBGRA_8888;
    AlphaType alpha_type = kUnpremul;
    std::vector<uint8_t> pixels;
    size_t BytesPerPixel() const;
    bool IsValid() const;
};

// The answer to an image download: its id, the HTTP status (0 when the
// fetch failed), the URL, the frames (at most the largest size asked for)
// and the frames' sizes as served.
using ImageDownloadCallback = std::function<void(int id, int http_status, const std::string& image_url,
                                                 const std::vector<IconBitmap>& bitmaps,
                                                 const std::vector<ImageSize>& original_sizes)>;

// Every frame of a PNG, JPEG or ICO image (an ICO's frames may be PNG or
// BMP, 1 to 32 bits a pixel). False, with nothing kept, for anything else
// or a damaged image.
bool DecodeFaviconImage(const uint8_t* data, size_t size, std::vector<IconBitmap>* bitmaps,
                        std::vector<ImageSize>* sizes);

// Frames over max_size a side are dropped when another fits; when none
// fits the smallest is scaled down to fit (its size as served stays in
// sizes, which runs parallel to bitmaps). max_size 0 keeps every frame.
void LimitFaviconFrames(int max_size, std::vector<IconBitmap>* bitmaps, std::vector<ImageSize>* sizes);

// For each desired size (pixels a side, 0 for the largest frame) the index
// of the frame that fits it best: the exact size, else the smallest larger
// one (scaled down), else the largest (scaled up); square frames first.
// Indices are not repeated; score is 1 for exact fits, lower the more
// scaling the choice needs.
void SelectFaviconFrameIndices(const std::vector<ImageSize>& frame_sizes, const std::vector<int>& desired_sizes,
                               std::vector<size_t>* best_indices, float* match_score);

// A navigation as the page's icon observer hears of it.
struct NavigationInfo {
    std::string url;
    bool main_frame = true;
    bool same_document = false;
    bool reload_bypassing_cache = false;
    bool error_page = false;  // finished: the browser's error page committed
};

// What a page's icon helper follows (UI thread): navigations starting and
// committing in the main frame, the main document's load, and the page's
// icon list (link elements, else the origin's /favicon.ico).
class PageIconsObserver {
public:
    virtual ~PageIconsObserver() = default;
    virtual void DidStartNavigation(const NavigationInfo& navigation) { (void)navigation; }
    virtual void DidFinishNavigation(const NavigationInfo& navigation) { (void)navigation; }
    virtual void DocumentOnLoadCompletedInPrimaryMainFrame() {}
    virtual void DidUpdateFaviconURL(const std::vector<FaviconURL>& candidates) { (void)candidates; }
    // The page is closing: drop references to it.
    virtual void WebContentsDestroyed() {}
};

// The icon list the page shim sends: a JSON array of at most 64
// {"url", "type"} objects, type 0..3. False for any other shape.
bool ParseFaviconURLs(const std::string& payload, std::vector<FaviconURL>* candidates);

}  // namespace content

#endif
