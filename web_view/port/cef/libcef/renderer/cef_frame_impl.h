// The renderer side of a browser's main frame: the named view calls the
// browser host sends without waiting (ScrollTo, ScrollBy, ZoomBy, ...),
// applied to the frame's web view. Offsets are device pixels.
#ifndef MIVO_PORT_CEF_FRAME_IMPL_H
#define MIVO_PORT_CEF_FRAME_IMPL_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

// What the frame asks of its web view (the kit's page view in the engine,
// a recording one in tests).
class FrameWebView {
public:
    virtual ~FrameWebView() = default;
    // False when the offsets cannot be read.
    virtual bool GetScrollOffset(float& x, float& y) = 0;
    virtual bool GetMaximumScrollOffset(float& x, float& y) = 0;
    virtual void SetScrollOffset(float x, float y) = 0;
    virtual void SmoothScroll(int32_t x, int32_t y, int32_t duration_ms) = 0;
    virtual void ZoomAbout(float factor, int32_t x, int32_t y) = 0;
    virtual void SetInitialPageScale(float scale) = 0;
    virtual void SetTextZoomFactor(float factor) = 0;
    virtual void SetOverscrollMode(int32_t mode) = 0;
    // The link, image and editable state under a tap (device pixels);
    // false when the page cannot answer.
    virtual bool HitTest(float x, float y, std::string& link_url, std::string& image_url, bool& editable) = 0;
    // The element under the last context menu, to done (now or later):
    // has_node false when there is none; else its image as BGRA pixels
    // (empty without a bitmap) and the image's extension without the ".".
    struct Image {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> bgra;
        std::string extension;
    };
    virtual void ContextMenuImage(std::function<void(bool has_node, Image image)> done) { done(false, Image()); }
};

// A frame's answer for the image under a context menu.
struct ContextNodeImage {
    bool has_image = false;  // false: the "no image" answer
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgra;  // width x height x 4, empty without a bitmap
    std::string extension;      // ".png"
};

// The host's hit types: 0 none, 2 phone, 3 map, 4 mail, 5 image, 7 link,
// 8 image in a link, 9 editable.
struct HitData {
    int32_t type = 0;
    std::string extra;
};
// Classifies what lies under a tap or a focused element; link and image
// URLs are absolute.
HitData ClassifyHit(const std::string& link_url, const std::string& image_url, bool editable);

class CefFrameImpl {
public:
    // web_view may be null (a frame without view logs and drops calls).
    explicit CefFrameImpl(std::shared_ptr<FrameWebView> web_view) : web_view_(std::move(web_view)) {}
    CefFrameImpl(const CefFrameImpl&) = delete;
    CefFrameImpl& operator=(const CefFrameImpl&) = delete;

    // Gates the four scroll calls below, not ZoomBy.
    void SetScrollable(bool enabled) { scroll_enabled_ = enabled; }
    bool IsScrollable() const { return scroll_enabled_; }
    void ScrollPageUpDown(bool up, bool by_page, float page_height);
    void ScrollTo(float x, float y);
    void ScrollBy(float delta_x, float delta_y);
    void SlideScroll(float velocity_x, float velocity_y);
    // About the centre of width x height.
    void ZoomBy(float factor, float width, float height);
    void SetInitialScale(float scale);
    void SetOverscrollMode(int32_t mode);
    void PutZoomingForTextFactor(float factor);
    // Hit data: a tap replaces it (and the focus report it causes is
    // skipped); a focus change replaces it otherwise.
    void SendHitEvent(float x, float y, int32_t width, int32_t height);
    void OnFocusedElementChanged(bool has_element, const std::string& link_url, const std::string& image_url,
                                 bool editable);
    HitData GetHitData() const { return hit_; }
    // The image under the last context menu, to answer. Bitmaps over 1024
    // pixels a side are shrunk to fit unless the device has more than
    // 2 GiB. No answer without a view.
    void GetImageForContextNode(std::function<void(const ContextNodeImage&)> answer);
    // The size a width x height bitmap is sent at, for total_memory_kib of
    // memory (-1: unknown).
    static void ContextImageSize(int64_t total_memory_kib, int32_t& width, int32_t& height);

    // The duration of a page scroll of distance pixels: distance x 1000 /
    // 480 ms, at most 750 ms.
    static int32_t PageScrollDuration(float distance);

private:
    std::shared_ptr<FrameWebView> web_view_;
    bool scroll_enabled_ = true;
    HitData hit_;
    bool skip_next_focus_ = false;
    int64_t total_memory_kib_ = -1;  // asked again while unknown
};

}  // namespace Pexa
}  // namespace MIVO

#endif
