// The permission manager's answers that need no page: kinds granted or
// denied at once, and kinds that would need a browser host without one.
#include <gtest/gtest.h>

#include <vector>

#include "port/cef/libcef/browser/permission/alloy_permission_manager.h"

namespace {

using blink::PermissionType;
using Status = blink::mojom::PermissionStatus;

TEST(PermissionManagerTest, KindsAnsweredWithoutAPrompt)
{
    struct Case {
        const char* name;
        std::vector<PermissionType> kinds;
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
        AlloyPermissionManager manager;
        bool called = false;
        std::vector<Status> statuses;
        manager.RequestPermissions(c.kinds, {}, "https://a.test.invalid", false, [&](const std::vector<Status>& s) {
            called = true;
            statuses = s;
        });
        EXPECT_TRUE(called);
        EXPECT_EQ(statuses, c.expected);
        EXPECT_EQ(manager.pending_requests(), 0u);
    }
}

TEST(PermissionManagerTest, StatusQueriesGrantOnlyTheClipboard)
{
    AlloyPermissionManager manager;
    for (PermissionType kind : {PermissionType::CLIPBOARD_READ_WRITE, PermissionType::CLIPBOARD_SANITIZED_WRITE}) {
        EXPECT_EQ(manager.GetPermissionStatus(kind, "https://a.test.invalid", ""), Status::GRANTED);
    }
    for (PermissionType kind : {PermissionType::GEOLOCATION, PermissionType::MIDI_SYSEX, PermissionType::WAKE_LOCK_SCREEN}) {
        EXPECT_EQ(manager.GetPermissionStatus(kind, "https://a.test.invalid", ""), Status::DENIED);
    }
}

}  // namespace
