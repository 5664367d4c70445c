// SetInternetPermission forwards to the network-connection client as
// received and hands back its result unchanged.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "net_access_toggle.h"
#include "netmgr/net_conn_client_script.h"

namespace {

namespace script = MIVO::NetManagerStandard::script;

TEST(NetAccessToggleTest, ForwardsTheCallAndItsResult)
{
    struct Case {
        uint32_t uid;
        uint8_t allowed;
        int32_t result;
    };
    const Case cases[] = {
        {10001, 2, 0},
        {10001, 2, -1},
        {10001, 2, 2100001},
        {0, 0, 0},
        {UINT32_MAX, UINT8_MAX, INT32_MIN},
    };
    for (const auto& c : cases) {
        script::Reset();
        script::ScriptInternetPermissionResult(c.result);
        EXPECT_EQ(SetInternetPermission(c.uid, c.allowed), c.result);
        auto calls = script::InternetPermissionCalls();
        ASSERT_EQ(calls.size(), 1U);
        EXPECT_EQ(calls[0].uid, c.uid);
        EXPECT_EQ(calls[0].allowed, c.allowed);
    }
}

TEST(NetAccessToggleTest, ExportsTheFunctionUnderItsCName)
{
    void* self = dlopen(NET_ACCESS_TOGGLE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr) << dlerror();
    EXPECT_EQ(dlsym(self, "SetInternetPermission"), reinterpret_cast<void*>(&SetInternetPermission));
    dlclose(self);
}

}  // namespace
