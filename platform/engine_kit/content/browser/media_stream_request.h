// Camera and microphone requests of pages: the request as the media-access
// hook sees it, its answer, and the registry of capture devices (the
// browser's fake devices, present only with "enable-media-stream").
#ifndef ENGINE_KIT_CONTENT_BROWSER_MEDIA_STREAM_REQUEST_H
#define ENGINE_KIT_CONTENT_BROWSER_MEDIA_STREAM_REQUEST_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CefBrowserHostCore;

namespace webrtc {
class DesktopCapturer;
}

namespace blink {
namespace mojom {

enum class MediaStreamType {
    NO_SERVICE = 0,
    DEVICE_AUDIO_CAPTURE = 1,
    DEVICE_VIDEO_CAPTURE = 2,
    GUM_TAB_AUDIO_CAPTURE = 3,
    GUM_TAB_VIDEO_CAPTURE = 4,
    GUM_DESKTOP_VIDEO_CAPTURE = 5,
    GUM_DESKTOP_AUDIO_CAPTURE = 6,
    DISPLAY_VIDEO_CAPTURE = 7,
    DISPLAY_AUDIO_CAPTURE = 8,
};

enum class MediaStreamRequestResult {
    OK = 0,
    PERMISSION_DENIED = 1,
    PERMISSION_DISMISSED = 2,
    INVALID_STATE = 3,
    NO_HARDWARE = 4,
};

}  // namespace mojom
}  // namespace blink

namespace content {

struct MediaStreamRequest {
    std::string security_origin;
    std::string frame_id;
    std::string requested_audio_device_id;  // "" the default device
    std::string requested_video_device_id;
    blink::mojom::MediaStreamType audio_type = blink::mojom::MediaStreamType::NO_SERVICE;
    blink::mojom::MediaStreamType video_type = blink::mojom::MediaStreamType::NO_SERVICE;
};

struct MediaStreamDevice {
    blink::mojom::MediaStreamType type = blink::mojom::MediaStreamType::NO_SERVICE;
    std::string id;
    std::string name;
};

// What the page is shown while it captures (the kit keeps only the flags).
struct MediaStreamUI {
    bool video = false;
    bool audio = false;
};

using MediaResponseCallback = std::function<void(const std::vector<MediaStreamDevice>& devices,
                                                 blink::mojom::MediaStreamRequestResult result,
                                                 std::unique_ptr<MediaStreamUI> ui)>;

// The browser's request for capture (UI thread); set by the engine. Without
// one every request is denied.
using MediaAccessHook =
    std::function<void(CefBrowserHostCore* host, const MediaStreamRequest& request, MediaResponseCallback callback)>;
void SetMediaAccessHook(MediaAccessHook hook);
MediaAccessHook GetMediaAccessHook();

// What a screen-capture device captures; its text form is the device id,
// "screen:<id>:0" or "window:<id>:0".
struct DesktopMediaID {
    enum Type : int32_t { TYPE_NONE = 0, TYPE_SCREEN = 1, TYPE_WINDOW = 2 };
    static constexpr int64_t kNullId = 0;
    static constexpr int64_t kFakeId = -1;  // the whole desktop
    Type type = TYPE_NONE;
    int64_t id = kNullId;
    bool is_null() const { return type == TYPE_NONE; }
    std::string ToString() const;
    // The null id for any text not of the form above.
    static DesktopMediaID Parse(const std::string& text);
};

// Makes the platform's capturer of a screen-capture device (UI thread; set
// by the engine). Without one, or when it gives null, a granted
// screen-capture request cannot be served.
using DesktopCapturerFactory = std::function<std::unique_ptr<webrtc::DesktopCapturer>(const DesktopMediaID& id)>;
void SetDesktopCapturerFactory(DesktopCapturerFactory factory);
DesktopCapturerFactory GetDesktopCapturerFactory();

// The capture devices (empty without "enable-media-stream"); a device of
// the type with this id, the first of the type for "", or null.
class MediaCaptureDevices {
public:
    static std::vector<MediaStreamDevice> GetAudioCaptureDevices();
    static std::vector<MediaStreamDevice> GetVideoCaptureDevices();
    static const MediaStreamDevice* FindDevice(blink::mojom::MediaStreamType type, const std::string& id);
};

}  // namespace content

#endif
