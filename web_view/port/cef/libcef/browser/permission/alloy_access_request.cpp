/*
 * Answers a page's camera, microphone and screen-capture requests. The hook at the end either
 * denies at once or wraps the request and its callback in a refcounted object and passes that to
 * the browser host. The host's answer returns through ReportRequestResult, which turns a yes into
 * a device list, a result code and a MediaStreamUI, and a no into PERMISSION_DENIED. An object
 * holds its callback until the first answer, and its destructor answers false, so a request
 * dropped unanswered still completes.
 */
#include "port/cef/libcef/browser/permission/alloy_access_request.h"

#include "base/logging.h"
#include "include/cef_command_line.h"
#include "kit/browser_host_base.h"
#include "port/cef/libcef/browser/permission/alloy_permission_request_manager.h"

using blink::mojom::MediaStreamRequestResult;
using blink::mojom::MediaStreamType;

// Camera and microphone together give 2 | 4 = 6, camera alone gives 2. AbortRequest of the request
// manager compares the whole mask for equality, so aborting 2 leaves a request of 6 in place.
int AlloyMediaAccessRequest::ResourceAcessType()
{
    return (request_.video_type == MediaStreamType::DEVICE_VIDEO_CAPTURE ? kVideoCaptureResource : 0) |
           (request_.audio_type == MediaStreamType::DEVICE_AUDIO_CAPTURE ? kAudioCaptureResource : 0);
}

void AlloyMediaAccessRequest::ReportRequestResult(bool allowed)
{
    // The callback leaves the member before it runs, so a second answer, or the destructor's own,
    // finds null and returns. answered() tests the same member and is therefore already true while
    // the callback runs.
    content::MediaResponseCallback callback = std::move(callback_);
    callback_ = nullptr;
    if (!callback) return;
    if (!allowed) {
        callback({}, MediaStreamRequestResult::PERMISSION_DENIED, nullptr);
        return;
    }
    std::vector<content::MediaStreamDevice> devices;
    // One device found is enough for OK: with a microphone present and the camera missing, the
    // page gets one device and OK. With neither, the list is empty and the result stays
    // NO_HARDWARE.
    MediaStreamRequestResult result = MediaStreamRequestResult::NO_HARDWARE;
    if (request_.audio_type == MediaStreamType::DEVICE_AUDIO_CAPTURE) {
        const content::MediaStreamDevice* device =
            content::MediaCaptureDevices::FindDevice(MediaStreamType::DEVICE_AUDIO_CAPTURE, request_.requested_audio_device_id);
        if (device) {
            devices.push_back(*device);
            result = MediaStreamRequestResult::OK;
        }
    }
    if (request_.video_type == MediaStreamType::DEVICE_VIDEO_CAPTURE) {
        LOG(INFO) << "RequestMediaAccessPermission requested_video_device_id: " << request_.requested_video_device_id;
        const content::MediaStreamDevice* device =
            content::MediaCaptureDevices::FindDevice(MediaStreamType::DEVICE_VIDEO_CAPTURE, request_.requested_video_device_id);
        if (device) {
            devices.push_back(*device);
            result = MediaStreamRequestResult::OK;
        }
    }
    std::unique_ptr<content::MediaStreamUI> ui(new content::MediaStreamUI);
    // The flags follow what the page asked for, not which devices were found.
    ui->video = request_.video_type == MediaStreamType::DEVICE_VIDEO_CAPTURE;
    ui->audio = request_.audio_type == MediaStreamType::DEVICE_AUDIO_CAPTURE;
    callback(devices, result, std::move(ui));
}

content::DesktopMediaID AlloyScreenCaptureAccessRequest::ChosenSource() const
{
    // A device id named in the request wins over the mode and source the host set. Otherwise mode
    // 2 with source 7 gives window 7, while the initial mode -1 leaves the id as constructed,
    // which the caller tests with is_null().
    if (!request_.requested_video_device_id.empty()) {
        return content::DesktopMediaID::Parse(request_.requested_video_device_id);
    }
    content::DesktopMediaID id;
    switch (capture_mode_) {
        case 0:
            id.type = content::DesktopMediaID::TYPE_SCREEN;
            id.id = content::DesktopMediaID::kFakeId;
            break;
        case 1:
            id.type = content::DesktopMediaID::TYPE_SCREEN;
            id.id = source_id_;
            break;
        case 2:
            id.type = content::DesktopMediaID::TYPE_WINDOW;
            id.id = source_id_;
            break;
        default: break;
    }
    return id;
}

void AlloyScreenCaptureAccessRequest::ReportRequestResult(bool allowed)
{
    content::MediaResponseCallback callback = std::move(callback_);
    callback_ = nullptr;
    if (!callback) return;
    if (!allowed) {
        callback({}, MediaStreamRequestResult::PERMISSION_DENIED, nullptr);
        return;
    }
    content::DesktopMediaID source = ChosenSource();
    // No mode of the three and no readable device id: nothing to capture,
    // which an empty device granted as OK would hide from the page.
    if (source.is_null()) {
        LOG(ERROR) << "AlloyScreenCaptureAccessRequest: no capture source for mode " << capture_mode_;
        callback({}, MediaStreamRequestResult::NO_HARDWARE, nullptr);
        return;
    }
    std::vector<content::MediaStreamDevice> devices;
    if (request_.audio_type == MediaStreamType::DEVICE_AUDIO_CAPTURE) {
        const content::MediaStreamDevice* device =
            content::MediaCaptureDevices::FindDevice(MediaStreamType::DEVICE_AUDIO_CAPTURE, request_.requested_audio_device_id);
        // A missing microphone does not fail the capture; the screen is then delivered without it.
        if (device) devices.push_back(*device);
    }
    devices.push_back({request_.video_type, source.ToString(), "Screen"});
    std::unique_ptr<content::MediaStreamUI> ui(new content::MediaStreamUI);
    ui->video = true;
    ui->audio = request_.audio_type == MediaStreamType::DEVICE_AUDIO_CAPTURE;
    callback(devices, MediaStreamRequestResult::OK, std::move(ui));
}

void RequestMediaAccessPermission(CefBrowserHostCore* host, const content::MediaStreamRequest& request,
                                  content::MediaResponseCallback callback)
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    // Without the switch the request is denied before any host object is looked at.
    if (!command_line || !command_line->HasSwitch("enable-media-stream")) {
        callback({}, MediaStreamRequestResult::PERMISSION_DENIED, nullptr);
        return;
    }
    bool screen = request.video_type == MediaStreamType::GUM_DESKTOP_VIDEO_CAPTURE ||
                  request.video_type == MediaStreamType::DISPLAY_VIDEO_CAPTURE;
    LOG(INFO) << "RequestMediaAccessPermission screen_requested: " << screen;
    CefBrowserHostBase* base = host && !host->is_closed() ? dynamic_cast<CefBrowserHostBase*>(host) : nullptr;
    if (!base) {
        callback({}, MediaStreamRequestResult::PERMISSION_DENIED, nullptr);
        return;
    }
    // A screen type goes to screen capture even when a microphone is asked for with it, and so
    // does a request with neither camera nor microphone. Camera, microphone or both without a
    // screen type go to AddAccessRequest.
    if (screen || (request.audio_type != MediaStreamType::DEVICE_AUDIO_CAPTURE &&
                   request.video_type != MediaStreamType::DEVICE_VIDEO_CAPTURE)) {
        base->ScreenCaptureRequest(new AlloyScreenCaptureAccessRequest(request, std::move(callback)));
        return;
    }
    base->AddAccessRequest(new AlloyMediaAccessRequest(request, std::move(callback)));
}
