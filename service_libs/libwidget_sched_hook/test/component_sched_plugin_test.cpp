// The plug-in in process against the recording plug-in manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component_sched_plugin.h"
#include "vulog/testing/log_capture.h"

namespace {

using MIVO::ResourceSchedule::PluginMgr;
using MIVO::ResourceSchedule::ResData;
using Lines = std::vector<std::string>;

Lines Calls(const char* verb)
{
    Lines lines;
    for (uint32_t type : {5, 7, 15, 17, 22, 24, 25, 26, 30}) {
        lines.push_back(std::string(verb) + " libwidget_sched_hook.so " + std::to_string(type));
    }
    return lines;
}

Lines Messages(MIVO::testing::LogCapture& capture)
{
    Lines messages;
    for (const auto& record : capture.Take()) {
        EXPECT_EQ(record.tag, "RSS");
        EXPECT_EQ(record.domain, 0xD001700u);
        messages.push_back(record.message);
    }
    return messages;
}

TEST(ComponentSchedPluginTest, SubscribesNineTypesInAscendingOrderUntilDisabled)
{
    MIVO::testing::LogCapture capture;
    PluginMgr::GetInstance().ClearCalls();
    for (std::string name : {"libwidget_sched_hook.z", "libwidget_sched_hook.so.1", ""}) {
        EXPECT_FALSE(OnPluginInit(name)) << name;
    }
    EXPECT_TRUE(PluginMgr::GetInstance().Calls().empty());
    EXPECT_EQ(Messages(capture), Lines(3, "ComponentSchedPlugin::OnPluginInit lib name is not match"));

    std::string name = "libwidget_sched_hook.so";
    ASSERT_TRUE(OnPluginInit(name));
    EXPECT_EQ(PluginMgr::GetInstance().Calls(), Calls("subscribe"));
    EXPECT_EQ(Messages(capture), (Lines{"ComponentSchedPlugin::Init success", "ComponentSchedPlugin::OnPluginInit success."}));

    PluginMgr::GetInstance().ClearCalls();
    OnPluginDisable();
    EXPECT_EQ(PluginMgr::GetInstance().Calls(), Calls("unsubscribe"));
    EXPECT_EQ(Messages(capture), (Lines{"ComponentSchedPlugin::Disable success", "ComponentSchedPlugin::OnPluginDisable success."}));

    // A second start subscribes the same nine again; a disable with nothing
    // subscribed sends nothing.
    PluginMgr::GetInstance().ClearCalls();
    ASSERT_TRUE(OnPluginInit(name));
    EXPECT_EQ(PluginMgr::GetInstance().Calls(), Calls("subscribe"));
    OnPluginDisable();
    PluginMgr::GetInstance().ClearCalls();
    OnPluginDisable();
    EXPECT_TRUE(PluginMgr::GetInstance().Calls().empty());
}

TEST(ComponentSchedPluginTest, EventsAreOnlyLogged)
{
    MIVO::testing::LogCapture capture;
    OnDispatchResource(std::make_shared<ResData>(22, -9000000000LL));
    OnDispatchResource(nullptr);
    EXPECT_EQ(Messages(capture), (Lines{"ComponentSchedPlugin::DispatchResource type=22 value=-9000000000",
                                        "ComponentSchedPlugin::OnDispatchResource success.",
                                        "ComponentSchedPlugin::DispatchResource data is null",
                                        "ComponentSchedPlugin::OnDispatchResource success."}));
}

}  // namespace
