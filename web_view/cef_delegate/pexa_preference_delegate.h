// A web view's settings: stored, recomputed into the browser's settings and
// applied to the live browser; a few act on the browser host directly.
#ifndef MIVO_PEXA_PREFERENCE_DELEGATE_H
#define MIVO_PEXA_PREFERENCE_DELEGATE_H

#include <cstdint>
#include <string>

#include "include/cef_browser.h"

namespace MIVO {
namespace Pexa {

class PexaPreferenceDelegate {
public:
    // Looks the internet permission up once.
    PexaPreferenceDelegate();
    PexaPreferenceDelegate(const PexaPreferenceDelegate&) = delete;
    PexaPreferenceDelegate& operator=(const PexaPreferenceDelegate&) = delete;

    // The browser once it exists (null after it closed).
    void SetBrowser(CefRefPtr<CefBrowser> browser) { browser_ = browser; }
    void UpdateWebPreferences();
    void ComputeBrowserSettings(CefBrowserSettings& settings) const;

    void PutStandardFontFamily(const std::string& font) { Update(standard_font_family_, font); }
    void PutFixedFontFamily(const std::string& font) { Update(fixed_font_family_, font); }
    void PutSerifFontFamily(const std::string& font) { Update(serif_font_family_, font); }
    void PutSansSerifFontFamily(const std::string& font) { Update(sans_serif_font_family_, font); }
    void PutCursiveFontFamily(const std::string& font) { Update(cursive_font_family_, font); }
    void PutFantasyFontFamily(const std::string& font) { Update(fantasy_font_family_, font); }
    // Sizes are clamped to 1..72.
    void PutDefaultFontSize(int32_t size) { Update(default_font_size_, Clamp(size)); }
    void PutDefaultFixedFontSize(int32_t size) { Update(default_fixed_font_size_, Clamp(size)); }
    void PutMinimumFontSize(int32_t size) { Update(minimum_font_size_, Clamp(size)); }
    void PutMinimumLogicalFontSize(int32_t size) { Update(minimum_logical_font_size_, Clamp(size)); }
    void PutDefaultTextEncoding(const std::string& encoding) { Update(default_text_encoding_, encoding); }
    void PutImageLoadingBlocked(bool blocked) { Update(image_loading_blocked_, blocked); }
    void PutJavaScriptEnabled(bool enabled) { Update(javascript_enabled_, enabled); }
    void PutDomStorageEnabled(bool enabled) { Update(dom_storage_enabled_, enabled); }
    void PutDatabaseEnabled(bool enabled) { Update(database_enabled_, enabled); }
    void PutEnableContentAccess(bool allowed);
    void PutEnableFileAccess(bool allowed);
    // Unblocking without the internet permission is refused (logged).
    void PutBlockNetwork(bool blocked);
    void PutCacheMode(int32_t mode);
    void PutUserAgent(const std::string& user_agent);
    void PutHasInternetPermission(bool has) { has_internet_permission_ = has; }
    void SetBackgroundColor(int32_t color) { background_color_ = static_cast<uint32_t>(color); }
    // Whether a page may have windows of its own (popups in the host's views).
    void PutMultiWindowAccess(bool allowed) { multi_window_access_ = allowed; }
    // Whether the host's zoom operations may zoom the page.
    void PutZoomingFunctionEnabled(bool enabled) { zoom_access_ = enabled; }
    bool GetZoomAccess() const { return zoom_access_; }
    bool IsMultiWindowAccess() const { return multi_window_access_; }
    // Whether script may open a window without a user gesture.
    void PutJavaScriptCanOpenWindowsAutomatically(bool allowed) { javascript_can_open_windows_ = allowed; }
    bool GetJavaScriptCanOpenWindowsAutomatically() const { return javascript_can_open_windows_; }
    // Same-layer native embeds: pages' <embed>/<object> of a "native/" type
    // drawn by the host (applies from the next load on).
    void PutNativeEmbedModeEnabled(bool enabled) { native_embed_mode_ = enabled; }
    bool GetNativeEmbedModeEnabled() const { return native_embed_mode_; }

    const std::string& GetStandardFontFamily() const { return standard_font_family_; }
    int32_t GetDefaultFontSize() const { return default_font_size_; }
    int32_t GetDefaultFixedFontSize() const { return default_fixed_font_size_; }
    int32_t GetMinimumFontSize() const { return minimum_font_size_; }
    bool GetImageLoadingBlocked() const { return image_loading_blocked_; }
    bool GetJavaScriptEnabled() const { return javascript_enabled_; }
    bool GetEnableContentAccess() const { return content_access_; }
    bool GetEnableFileAccess() const { return file_access_; }
    bool GetBlockNetwork() const { return network_blocked_; }
    int32_t GetCacheMode() const { return cache_mode_; }
    int32_t GetBackgroundColor() const { return static_cast<int32_t>(background_color_); }
    std::string GetUserAgent();
    std::string DefaultUserAgent();

    // Cache mode to load flags: 1 -> 4, 2 -> 2, 3 -> 12, others 0.
    static int32_t CacheModeLoadFlags(int32_t mode);

private:
    template <class T>
    void Update(T& field, const T& value)
    {
        field = value;
        UpdateWebPreferences();
    }
    static int32_t Clamp(int32_t size) { return size < 1 ? 1 : (size > 72 ? 72 : size); }
    void CopyNetworkStatics() const;

    CefRefPtr<CefBrowser> browser_;
    std::string standard_font_family_ = "sans-serif";
    std::string fixed_font_family_ = "monospace";
    std::string serif_font_family_ = "serif";
    std::string sans_serif_font_family_ = "sans-serif";
    std::string cursive_font_family_ = "cursive";
    std::string fantasy_font_family_ = "fantasy";
    int32_t default_font_size_ = 16;
    int32_t default_fixed_font_size_ = 13;
    int32_t minimum_font_size_ = 8;
    int32_t minimum_logical_font_size_ = 8;
    std::string default_text_encoding_ = "UTF-8";
    bool image_loading_blocked_ = false;
    bool javascript_enabled_ = false;
    bool dom_storage_enabled_ = false;
    bool database_enabled_ = false;
    bool content_access_ = true;
    bool file_access_ = false;
    std::string user_agent_;
    bool has_internet_permission_ = false;
    bool multi_window_access_ = false;
    bool zoom_access_ = true;
    bool javascript_can_open_windows_ = false;
    bool native_embed_mode_ = false;
    bool network_blocked_ = true;
    int32_t cache_mode_ = 0;
    uint32_t background_color_ = 0xFFFFFFFF;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_PREFERENCE_DELEGATE_H
