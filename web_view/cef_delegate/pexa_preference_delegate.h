// A web view's settings, applied to its browser's settings at creation.
#ifndef MIVO_PEXA_PREFERENCE_DELEGATE_H
#define MIVO_PEXA_PREFERENCE_DELEGATE_H

#include <cstdint>

#include "include/cef_browser.h"

namespace MIVO {
namespace Pexa {

class PexaPreferenceDelegate {
public:
    PexaPreferenceDelegate() = default;
    PexaPreferenceDelegate(const PexaPreferenceDelegate&) = delete;
    PexaPreferenceDelegate& operator=(const PexaPreferenceDelegate&) = delete;

    void ComputeBrowserSettings(CefBrowserSettings& settings) const;
    void SetBackgroundColor(int32_t color) { background_color_ = color; }
    int32_t GetBackgroundColor() const { return background_color_; }
    void PutHasInternetPermission(bool has) { has_internet_permission_ = has; }
    void PutBlockNetwork(bool block) { block_network_ = block; }
    bool IsNetworkBlocked() const { return block_network_ || !has_internet_permission_; }

private:
    int32_t background_color_ = static_cast<int32_t>(0xFFFFFFFF);
    bool has_internet_permission_ = false;
    bool block_network_ = false;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_PREFERENCE_DELEGATE_H
