/*
 * Carries out frame commands on the attached web view: scrolling, zooming, hit testing and
 * fetching the image under the context menu. Scroll methods first check that scrolling is enabled
 * and a view exists, then read the current offset where the move is relative. Hit data has two
 * sources, touches and focus changes, which share hit_ and a flag that keeps a focus change from
 * overwriting a touch's result. Image requests go to the view and come back through a callback,
 * reduced in size on devices with little memory.
 */
#include "port/cef/libcef/renderer/cef_frame_impl.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/logging.h"
#include "base/sys_info.h"
#include "content/frame_decoder.h"

namespace MIVO {
namespace Pexa {
namespace {

// Above this much memory (KiB) a context image is sent at its own size.
constexpr int64_t kLargeMemoryKib = 0x200000;
// Applies to each side separately, not to the area.
constexpr int32_t kMaxContextImageSide = 1024;

}  // namespace

// Time grows with distance up to a ceiling of 750: 240 pixels take 240 * 1000 / 480 = 500, and
// from 360 pixels on the result stays 750. The sign is ignored, and a distance that truncates to 0
// gives 0.
int32_t CefFrameImpl::PageScrollDuration(float distance)
{
    int32_t n = static_cast<int32_t>(distance);
    if (n == 0) return 0;
    return std::min(std::abs(n) * 1000 / 480, 750);
}

void CefFrameImpl::ScrollPageUpDown(bool up, bool by_page, float page_height)
{
    if (!scroll_enabled_) {
        LOG(DEBUG) << "can not ScrollPageUpDown, scroll is disabled";
        return;
    }
    if (!web_view_) {
        LOG(ERROR) << "scorll page up down get webview failed";
        return;
    }
    float x = 0, y = 0;
    if (!web_view_->GetScrollOffset(x, y)) return;
    // A signed distance, negative when moving up. Without by_page the move goes to the very top or
    // bottom: at y = 900 with a maximum of 1000 it is 100, which lands on 1000 in 208. A page step
    // is not clamped here, so its target may lie beyond the content.
    float distance;
    if (up) {
        distance = by_page ? -page_height : -y;
    } else if (by_page) {
        distance = page_height;
    } else {
        float max_x = 0, max_y = 0;
        if (!web_view_->GetMaximumScrollOffset(max_x, max_y) || max_y <= 0) {
            LOG(ERROR) << "get scroll bottom offset failed.";
            return;
        }
        distance = max_y - y;
    }
    web_view_->SmoothScroll(static_cast<int32_t>(x), static_cast<int32_t>(y + distance), PageScrollDuration(distance));
}

// Jumps straight to the offset, unlike the page and slide scrolls, which animate.
void CefFrameImpl::ScrollTo(float x, float y)
{
    if (!scroll_enabled_) {
        LOG(DEBUG) << "can not ScrollTo, scroll is disabled";
        return;
    }
    if (!web_view_) {
        LOG(ERROR) << "scrollto get webview failed";
        return;
    }
    web_view_->SetScrollOffset(x, y);
}

void CefFrameImpl::ScrollBy(float delta_x, float delta_y)
{
    if (!scroll_enabled_) {
        LOG(DEBUG) << "can not ScrollBy, scroll is disabled";
        return;
    }
    if (!web_view_) {
        LOG(ERROR) << "scrollby get webview failed";
        return;
    }
    float x = 0, y = 0;
    // The delta is added to the offset read here, so without a reading there is nothing to add to
    // and the call ends.
    if (!web_view_->GetScrollOffset(x, y)) return;
    web_view_->SetScrollOffset(x + delta_x, y + delta_y);
}

void CefFrameImpl::SlideScroll(float velocity_x, float velocity_y)
{
    if (!scroll_enabled_) {
        LOG(DEBUG) << "can not SlideScroll, scroll is disabled";
        return;
    }
    if (!web_view_) {
        LOG(ERROR) << "scrollby get webview failed";
        return;
    }
    // Turns a velocity into a travel distance: 1000 becomes 138.9, added to the current offset and
    // truncated to whole pixels. The animation takes 600 whatever the distance.
    auto move = [](float velocity) {
        return velocity == 0 ? 0.0f : static_cast<float>(static_cast<double>(velocity) * 138.9 / 1000);
    };
    float x = 0, y = 0;
    if (!web_view_->GetScrollOffset(x, y)) return;
    web_view_->SmoothScroll(static_cast<int32_t>(x + move(velocity_x)), static_cast<int32_t>(y + move(velocity_y)),
                            600);
}

void CefFrameImpl::ZoomBy(float factor, float width, float height)
{
    if (!web_view_) return;
    // The anchor is the middle of the given area, so a 1080 by 2000 view zooms about (540, 1000).
    web_view_->ZoomAbout(factor, static_cast<int32_t>(width * 0.5f), static_cast<int32_t>(height * 0.5f));
}

void CefFrameImpl::SetInitialScale(float scale)
{
    if (!web_view_) {
        LOG(INFO) << "SetInitialScale webview is NULL";
        return;
    }
    web_view_->SetInitialPageScale(scale);
}

void CefFrameImpl::SetOverscrollMode(int32_t mode)
{
    if (web_view_) web_view_->SetOverscrollMode(mode);
}

void CefFrameImpl::PutZoomingForTextFactor(float factor)
{
    if (web_view_) web_view_->SetTextZoomFactor(factor);
}

namespace {

// %-escapes decoded as bytes (UTF-8 text stays UTF-8); a malformed escape
// stays as it is.
std::string Unescape(const std::string& text)
{
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The length test comes first, so a "%" among the last two characters is copied without
        // reading past the end. Decoded output is not scanned again: "%2541" becomes "%41", not
        // "A".
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Compares without regard to case, since URL schemes are case-insensitive. The loop stops before
// the literal's terminating zero, so only the 11 visible characters must match.
bool IsScriptUrl(const std::string& url)
{
    static const char kScheme[] = "javascript:";
    if (url.size() < sizeof(kScheme) - 1) return false;
    for (size_t i = 0; i + 1 < sizeof(kScheme); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kScheme[i]) return false;
    }
    return true;
}

}  // namespace

// The order of the tests decides. A link without an image is matched against the prefixes, so
// "tel:%2B123" gives type 2 with extra "+123", and any other link gives type 7 with the whole URL.
// A link around an image is type 8 and reports the image, not the link. A script link never counts
// as a link, and with it an image is not reported either; only editable can still give type 9.
HitData ClassifyHit(const std::string& link_url, const std::string& image_url, bool editable)
{
    HitData hit;
    bool link = !link_url.empty() && !IsScriptUrl(link_url);
    if (link && image_url.empty()) {
        static const struct {
            const char* prefix;
            int32_t type;
        } kPrefixes[] = {{"geo:0,0?q=", 3}, {"tel:", 2}, {"mailto:", 4}};
        for (const auto& entry : kPrefixes) {
            size_t n = std::char_traits<char>::length(entry.prefix);
            if (link_url.compare(0, n, entry.prefix) == 0) {
                hit.type = entry.type;
                hit.extra = Unescape(link_url.substr(n));
                return hit;
            }
        }
        hit.type = 7;
        hit.extra = link_url;
    } else if (link) {
        hit.type = 8;
        hit.extra = image_url;
    } else if (link_url.empty() && !image_url.empty()) {
        hit.type = 5;
        hit.extra = image_url;
    } else if (editable) {
        hit.type = 9;
    }
    return hit;
}

void CefFrameImpl::SendHitEvent(float x, float y, int32_t, int32_t)
{
    if (!web_view_) {
        LOG(INFO) << "SendHitEvent webview is NULL";
        return;
    }
    std::string link_url, image_url;
    bool editable = false;
    // Coordinates are cut to whole pixels before the test. If the test fails, the earlier hit data
    // and the flag stay as they were.
    if (!web_view_->HitTest(static_cast<float>(static_cast<int32_t>(x)), static_cast<float>(static_cast<int32_t>(y)),
                            link_url, image_url, editable)) {
        return;
    }
    hit_ = ClassifyHit(link_url, image_url, editable);
    // The focus change that follows a touch would otherwise replace the result just stored.
    skip_next_focus_ = true;
}

void CefFrameImpl::OnFocusedElementChanged(bool has_element, const std::string& link_url,
                                           const std::string& image_url, bool editable)
{
    // The flag is used up by one notification, even one without an element, so the next change
    // with an element is reported again.
    if (!has_element || skip_next_focus_) {
        LOG(INFO) << "FocusedHitDataChange element is NULL or no need to report.";
        skip_next_focus_ = false;
        return;
    }
    hit_ = ClassifyHit(link_url, image_url, editable);
}

// Keeps the proportions by limiting the width first and then the height. With little memory, 1500
// by 3000 becomes 1024 by 2048 and then 512 by 1024. An extremely thin image can lose a side: 5000
// by 1 ends as 1024 by 0.
void CefFrameImpl::ContextImageSize(int64_t total_memory_kib, int32_t& width, int32_t& height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (total_memory_kib > kLargeMemoryKib || (width <= kMaxContextImageSide && height <= kMaxContextImageSide)) return;
    double w = width, h = height;
    if (w > kMaxContextImageSide) {
        h = h * kMaxContextImageSide / w;
        w = kMaxContextImageSide;
    }
    if (h > kMaxContextImageSide) {
        w = w * kMaxContextImageSide / h;
        h = kMaxContextImageSide;
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
}

void CefFrameImpl::GetImageForContextNode(std::function<void(const ContextNodeImage&)> answer)
{
    if (!web_view_) {
        LOG(ERROR) << "GetImageForContextNode frame is nullptr";
        return;
    }
    // A negative total means the memory has not been read. A success is kept for later calls; a
    // failure leaves it negative, so the next call tries again and this image is treated as on a
    // small device.
    if (total_memory_kib_ < 0) {
        int64_t kib = 0;
        if (base::SysInfo::QueryTotalPhysicalMemoryKB(&kib)) {
            total_memory_kib_ = kib;
        } else {
            LOG(WARNING) << "Get sys meminfo failed";
        }
    }
    int64_t memory = total_memory_kib_;
    // The callback captures the memory figure by value and not this object, so it does not depend
    // on the frame still existing. Without a web view, answer is never called.
    web_view_->ContextMenuImage([memory, answer](bool has_node, FrameWebView::Image found) {
        ContextNodeImage image;
        if (!has_node) {
            answer(image);
            return;
        }
        image.has_image = true;
        image.extension = "." + found.extension;
        int32_t width = found.width, height = found.height;
        // Four bytes per pixel are required: 100 by 50 needs exactly 20000. The sides are widened
        // before multiplying so that large ones do not overflow 32 bits.
        if (width <= 0 || height <= 0 ||
            found.bgra.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
            answer(image);  // an empty bitmap
            return;
        }
        int32_t sent_width = width, sent_height = height;
        ContextImageSize(memory, sent_width, sent_height);
        if (sent_width == width && sent_height == height) {
            image.bgra = std::move(found.bgra);
        } else if (sent_width > 0 && sent_height > 0) {
            content::BgraFrame in, out;
            in.width = width;
            in.height = height;
            in.pixels = std::move(found.bgra);
            content::ScaleFrame(in, sent_width, sent_height, &out);
            image.bgra = std::move(out.pixels);
        }
        // Dimensions are filled in only along with pixels, so a side scaled down to 0 leaves an
        // empty bitmap while has_image stays true.
        if (!image.bgra.empty()) {
            image.width = sent_width;
            image.height = sent_height;
        }
        answer(image);
    });
}

}  // namespace Pexa
}  // namespace MIVO
