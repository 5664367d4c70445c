#include "cef_delegate/pexa_preference_delegate.h"

namespace MIVO {
namespace Pexa {

void PexaPreferenceDelegate::ComputeBrowserSettings(CefBrowserSettings& settings) const
{
    settings.background_color = static_cast<uint32_t>(background_color_);
}

}  // namespace Pexa
}  // namespace MIVO
