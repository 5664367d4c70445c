// The permission manager's answers that need no page: kinds granted or
// denied at once, and kinds that would need a browser host without one.
#include <gtest/gtest.h>

#include <vector>

#include "port/cef/libcef/browser/permission/alloy_access_request.h"
#include "port/cef/libcef/browser/permission/alloy_permission_manager.h"

namespace {

using blink::PermissionType;
using Status = blink::mojom::PermissionStatus;

TEST(PermissionManagerTest, KindsAnsweredWithoutAPrompt)
{
    struct Case {
        const char* name;
        std::vector<PermissionType> kinds;
        // One status for each kind, in the order of kinds. The row with one denied and one granted
        // kind would fail if the order were lost.
        std::vector<Status> expected;
    } cases[] = {
        {"none", {}, {}},
        {"wake lock and sanitized write", {PermissionType::WAKE_LOCK_SCREEN, PermissionType::CLIPBOARD_SANITIZED_WRITE},
         {Status::GRANTED, Status::GRANTED}},
        {"kinds it does not handle", {PermissionType::NOTIFICATIONS, PermissionType::WAKE_LOCK_SCREEN},
         {Status::DENIED, Status::GRANTED}},
        // No browser host to ask: denied, and the request still completes.
        {"host kinds without a host", {PermissionType::MIDI_SYSEX, PermissionType::GEOLOCATION},
         {Status::DENIED, Status::DENIED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, so that the pending count checked at the end belongs to
        // this request alone.
        AlloyPermissionManager manager;
        // Needed for the row without kinds: there the expected list is empty, and statuses would
        // match it even if the callback never ran.
        bool called = false;
        std::vector<Status> statuses;
        // The callback captures locals by reference and has to run before RequestPermissions
        // returns. The check of called straight after the call holds the manager to that.
        manager.RequestPermissions(c.kinds, {}, "https://a.test.invalid", false, [&](const std::vector<Status>& s) {
            called = true;
            statuses = s;
        });
        EXPECT_TRUE(called);
        EXPECT_EQ(statuses, c.expected);
        // A request answered on the spot must not stay in the list of open ones.
        EXPECT_EQ(manager.pending_requests(), 0u);
    }
}

TEST(PermissionManagerTest, StatusQueriesGrantOnlyTheClipboard)
{
    AlloyPermissionManager manager;
    for (PermissionType kind : {PermissionType::CLIPBOARD_READ_WRITE, PermissionType::CLIPBOARD_SANITIZED_WRITE}) {
        EXPECT_EQ(manager.GetPermissionStatus(kind, "https://a.test.invalid", ""), Status::GRANTED);
    }
    // A status query and a request can differ for the same kind: the wake lock is granted when
    // requested in the test above, but is reported as denied here.
    for (PermissionType kind : {PermissionType::GEOLOCATION, PermissionType::MIDI_SYSEX, PermissionType::WAKE_LOCK_SCREEN}) {
        EXPECT_EQ(manager.GetPermissionStatus(kind, "https://a.test.invalid", ""), Status::DENIED);
    }
}

}  // namespace

namespace {

using blink::mojom::MediaStreamRequestResult;
using blink::mojom::MediaStreamType;

// Collects what a media request's callback delivers. The result starts as INVALID_STATE, which no
// test expects, so a callback that never ran cannot pass for an answer.
struct MediaAnswer {
    int calls = 0;
    std::vector<content::MediaStreamDevice> devices;
    MediaStreamRequestResult result = MediaStreamRequestResult::INVALID_STATE;
    // Says just whether a UI object came with the answer; the object itself is dropped when the
    // callback ends.
    bool ui = false;
};

// Builds a request without a browser whose callback writes into answer. The callback can still run
// while the request is being released, so answer must outlive the last reference to it.
CefRefPtr<AlloyMediaAccessRequest> MediaRequest(MediaAnswer* answer, MediaStreamType audio, MediaStreamType video)
{
    content::MediaStreamRequest request;
    request.security_origin = "https://a.test.invalid";
    request.audio_type = audio;
    request.video_type = video;
    return new AlloyMediaAccessRequest(request, [answer](const std::vector<content::MediaStreamDevice>& devices,
                                                         MediaStreamRequestResult result,
                                                         std::unique_ptr<content::MediaStreamUI> ui) {
        ++answer->calls;
        answer->devices = devices;
        answer->result = result;
        answer->ui = ui != nullptr;
    });
}

// Without "enable-media-stream" the capture registry is empty.
TEST(PermissionManagerTest, MediaRequestsAnswerOnceAndFindNoDevicesWithoutMediaStreams)
{
    // Declared before the requests on purpose: locals are destroyed in reverse order, so the
    // answers are still there when the requests go.
    MediaAnswer allowed, denied, dropped;
    CefRefPtr<AlloyMediaAccessRequest> request =
        MediaRequest(&allowed, MediaStreamType::DEVICE_AUDIO_CAPTURE, MediaStreamType::DEVICE_VIDEO_CAPTURE);
    // 6 is the camera's 2, seen alone further down, plus 4 for the microphone.
    EXPECT_EQ(request->ResourceAcessType(), 6);
    EXPECT_FALSE(request->answered());
    request->ReportRequestResult(true);
    request->ReportRequestResult(false);  // the first answer counts
    EXPECT_TRUE(request->answered());
    EXPECT_EQ(allowed.calls, 1);
    // Allowing is not enough: with no device to hand out, the host's yes turns into NO_HARDWARE,
    // which differs from the PERMISSION_DENIED that follows a refusal.
    EXPECT_EQ(allowed.result, MediaStreamRequestResult::NO_HARDWARE);
    EXPECT_TRUE(allowed.devices.empty());
    // An allowed request brings a UI object even when no device was found, while the refused one
    // below brings none.
    EXPECT_TRUE(allowed.ui);

    CefRefPtr<AlloyMediaAccessRequest> camera =
        MediaRequest(&denied, MediaStreamType::NO_SERVICE, MediaStreamType::DEVICE_VIDEO_CAPTURE);
    EXPECT_EQ(camera->ResourceAcessType(), 2);
    camera->ReportRequestResult(false);
    EXPECT_EQ(denied.result, MediaStreamRequestResult::PERMISSION_DENIED);
    EXPECT_FALSE(denied.ui);

    // The returned reference is a temporary that dies at the end of this statement. Nobody has
    // answered by then, so the request itself must deliver the denial as it goes, or the page
    // would wait for ever.
    MediaRequest(&dropped, MediaStreamType::DEVICE_AUDIO_CAPTURE, MediaStreamType::NO_SERVICE);  // released unanswered
    EXPECT_EQ(dropped.calls, 1);
    EXPECT_EQ(dropped.result, MediaStreamRequestResult::PERMISSION_DENIED);

    MediaAnswer refused;
    // With null as the first argument there is nobody to ask. The callback still runs, once and
    // before the call returns, as the checks below read its results directly.
    RequestMediaAccessPermission(nullptr, {}, [&](const std::vector<content::MediaStreamDevice>& devices,
                                                  MediaStreamRequestResult result, std::unique_ptr<content::MediaStreamUI>) {
        ++refused.calls;
        refused.result = result;
        refused.devices = devices;
    });
    EXPECT_EQ(refused.calls, 1);
    EXPECT_EQ(refused.result, MediaStreamRequestResult::PERMISSION_DENIED);
}

}  // namespace

namespace {

using blink::mojom::MediaStreamRequestResult;
using blink::mojom::MediaStreamType;

// The host's capture mode and source become the device the page records.
TEST(PermissionManagerTest, ScreenCaptureAnswersNameTheChosenSourceOnce)
{
    struct Case {
        const char* name;
        std::string requested_id;  // a device id the page named
        int32_t mode;
        int32_t source;
        // Mode 0 ignores the source, so 9 still gives screen:-1:0. Mode 1 puts the source into a
        // screen id and mode 2 into a window id, so 77 gives window:77:0. An id named by the page
        // goes before the mode, and a malformed one is not replaced by the mode's choice: the last
        // row has mode 0 and still captures nothing.
        std::string device_id;  // "" when there is nothing to capture
    } cases[] = {
        {"whole desktop", "", 0, 9, "screen:-1:0"},
        {"one screen", "", 1, 3, "screen:3:0"},
        {"one window", "", 2, 77, "window:77:0"},
        {"unknown mode", "", 5, 1, ""},
        {"mode never set", "", -1, -1, ""},
        {"named device wins", "window:12:0", 0, -1, "window:12:0"},
        {"named device malformed", "screen:x:0", 0, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        content::MediaStreamRequest request;
        request.security_origin = "https://a.test.invalid";
        request.video_type = MediaStreamType::DISPLAY_VIDEO_CAPTURE;
        request.requested_video_device_id = c.requested_id;
        int calls = 0;
        std::vector<content::MediaStreamDevice> devices;
        MediaStreamRequestResult result = MediaStreamRequestResult::INVALID_STATE;
        bool video_ui = false;
        CefRefPtr<AlloyScreenCaptureAccessRequest> screen = new AlloyScreenCaptureAccessRequest(
            request, [&](const std::vector<content::MediaStreamDevice>& d, MediaStreamRequestResult r,
                         std::unique_ptr<content::MediaStreamUI> ui) {
                ++calls;
                devices = d;
                result = r;
                // True only if the UI object has its video part and no audio part, since the
                // request asked for video alone.
                video_ui = ui && ui->video && !ui->audio;
            });
        EXPECT_EQ(screen->Origin().ToString(), "https://a.test.invalid");
        // In the table -1 marks a host that never calls the setter. The row "mode never set" uses
        // it for both values and so shows what the request makes of its initial state.
        if (c.mode != -1) screen->SetCaptureMode(c.mode);
        if (c.source != -1) screen->SetSourceId(c.source);
        screen->ReportRequestResult(true);
        screen->ReportRequestResult(false);  // the first answer counts
        EXPECT_EQ(calls, 1);
        if (c.device_id.empty()) {
            // Nothing to capture: no hardware, and no empty device granted.
            EXPECT_EQ(result, MediaStreamRequestResult::NO_HARDWARE);
            EXPECT_TRUE(devices.empty());
            EXPECT_FALSE(video_ui);
            continue;
        }
        EXPECT_EQ(result, MediaStreamRequestResult::OK);
        EXPECT_TRUE(video_ui);
        // ASSERT, because devices[0] is read next and an empty list would be read out of bounds.
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].type, MediaStreamType::DISPLAY_VIDEO_CAPTURE);
        EXPECT_EQ(devices[0].id, c.device_id);
        EXPECT_EQ(devices[0].name, "Screen");
        // Parsing the id and writing it out again must give the same text, so whoever receives the
        // device can recover the source from its id.
        EXPECT_EQ(content::DesktopMediaID::Parse(devices[0].id).ToString(), c.device_id);
    }

    // Refused, or dropped by the host: denied with nothing.
    for (bool drop : {false, true}) {
        int calls = 0;
        // Starts as OK, the opposite of what is expected, so that a callback that never ran would
        // fail the check.
        MediaStreamRequestResult result = MediaStreamRequestResult::OK;
        {
            // The inner block limits the request's life. With drop set it ends unanswered here,
            // and the release has to produce the denial before calls and result are checked.
            CefRefPtr<AlloyScreenCaptureAccessRequest> screen = new AlloyScreenCaptureAccessRequest(
                {}, [&](const std::vector<content::MediaStreamDevice>& d, MediaStreamRequestResult r,
                        std::unique_ptr<content::MediaStreamUI> ui) {
                    ++calls;
                    result = r;
                    EXPECT_TRUE(d.empty());
                    EXPECT_EQ(ui, nullptr);
                });
            if (!drop) screen->ReportRequestResult(false);
        }
        // One in both rounds: after an explicit refusal, releasing the request must not answer a
        // second time.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(result, MediaStreamRequestResult::PERMISSION_DENIED);
    }
}

TEST(PermissionManagerTest, DesktopMediaIdsParseOnlyTheirOwnForm)
{
    struct Case {
        const char* text;
        content::DesktopMediaID::Type type;
        int64_t id;
    } cases[] = {
        {"screen:-1:0", content::DesktopMediaID::TYPE_SCREEN, -1},
        {"window:42", content::DesktopMediaID::TYPE_WINDOW, 42},
        {"screen:7:3", content::DesktopMediaID::TYPE_SCREEN, 7},
        {"", content::DesktopMediaID::TYPE_NONE, 0},
        {"tab:1:0", content::DesktopMediaID::TYPE_NONE, 0},
        {"screen:", content::DesktopMediaID::TYPE_NONE, 0},
        {"screen:-:0", content::DesktopMediaID::TYPE_NONE, 0},
        {"screen:1:x", content::DesktopMediaID::TYPE_NONE, 0},
        {"screen:99999999999999999999:0", content::DesktopMediaID::TYPE_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A rejected text gives TYPE_NONE with id 0 and not the part read so far: screen:1:x does
        // not keep its 1. The last part may be left out, as in window:42, but not be something
        // other than a number. Twenty nines exceed int64_t and are refused instead of wrapping
        // round.
        content::DesktopMediaID id = content::DesktopMediaID::Parse(c.text);
        EXPECT_EQ(id.type, c.type);
        EXPECT_EQ(id.id, c.id);
    }
}

}  // namespace
