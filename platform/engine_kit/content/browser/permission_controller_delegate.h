// Permission questions of pages: the kinds in the kit's numbering, their
// statuses, and the delegate of a browser context that answers them. The
// kit's permission driver asks it for what pages request (see
// cef/kit/permission_driver.h).
#ifndef ENGINE_KIT_CONTENT_BROWSER_PERMISSION_CONTROLLER_DELEGATE_H
#define ENGINE_KIT_CONTENT_BROWSER_PERMISSION_CONTROLLER_DELEGATE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CefBrowserHostCore;

namespace blink {

enum class PermissionType {
    MIDI_SYSEX = 1,
    NOTIFICATIONS = 2,
    GEOLOCATION = 4,
    PROTECTED_MEDIA_IDENTIFIER = 5,
    MIDI = 6,
    AUDIO_CAPTURE = 8,
    VIDEO_CAPTURE = 9,
    WAKE_LOCK_SCREEN = 20,
    CLIPBOARD_READ_WRITE = 23,
    CLIPBOARD_SANITIZED_WRITE = 24,
};

namespace mojom {
enum class PermissionStatus { GRANTED = 0, DENIED = 1, ASK = 2 };
}

}  // namespace blink

namespace content {

// The frame that asked: its page and the browser's frame id.
struct RenderFrameHostRef {
    CefBrowserHostCore* host = nullptr;  // null when the page is gone
    std::string frame_id;
};

class PermissionControllerDelegate {
public:
    using StatusesCallback = std::function<void(const std::vector<blink::mojom::PermissionStatus>&)>;
    virtual ~PermissionControllerDelegate() = default;
    // One status per kind, in the kinds' order (UI thread).
    virtual void RequestPermissions(const std::vector<blink::PermissionType>& permissions,
                                    const RenderFrameHostRef& frame, const std::string& requesting_origin,
                                    bool user_gesture, StatusesCallback callback) = 0;
    virtual blink::mojom::PermissionStatus GetPermissionStatus(blink::PermissionType permission,
                                                               const std::string& requesting_origin,
                                                               const std::string& embedding_origin) = 0;
};

// The delegate of a browser context ("" the default one), made on first
// use by the factory the engine installs; null without a factory.
using PermissionControllerDelegateFactory = std::function<std::unique_ptr<PermissionControllerDelegate>()>;
void SetPermissionControllerDelegateFactory(PermissionControllerDelegateFactory factory);
PermissionControllerDelegate* GetPermissionControllerDelegate(const std::string& browser_context_id);

}  // namespace content

#endif
