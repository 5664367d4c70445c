/*
 * The factory behind DesktopCapturer's raw window capture: each call builds a new
 * BaseWindowCapturer of kind kWindow.
 */
#include "base/logging.h"
#include "port/third_party/webrtc/modules/desktop_capture/mivo/base_window_capturer.h"

namespace webrtc {

std::unique_ptr<DesktopCapturer> DesktopCapturer::CreateRawWindowCapturer()
{
    LOG(INFO) << "webrtc DesktopCapturer::CreateRawWindowCapturer";
    return std::make_unique<BaseWindowCapturer>(BaseWindowCapturer::kWindow);
}

}  // namespace webrtc
