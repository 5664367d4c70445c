/*
 * Fills a callback table through CodecCallbackTypeServiceConstruct, calls its three slots and
 * compares the captured log records with the expected texts.
 */
#include "codec_callback_type_service.h"

#include <gtest/gtest.h>

#include "vulog/testing/log_capture.h"

TEST(CodecCallbackServiceTest, SlotsLogTheirNameAndSucceed)
{
    // Created before the calls, so that it is in place when they log.
    MIVO::testing::LogCapture capture;
    // An arbitrary address that is only compared, to show that the construct function leaves this
    // member alone.
    auto* remote = reinterpret_cast<HdfRemoteService*>(0x1234);
    CodecCallbackType table{remote, nullptr, nullptr, nullptr};
    CodecCallbackTypeServiceConstruct(&table);
    EXPECT_EQ(table.remote, remote);
    ASSERT_NE(table.EventHandler, nullptr);
    ASSERT_NE(table.EmptyBufferDone, nullptr);
    ASSERT_NE(table.FillBufferDone, nullptr);

    EventInfo info{};
    EXPECT_EQ(table.EventHandler(&table, OMX_EventCmdComplete, &info), 0);
    EXPECT_EQ(table.EmptyBufferDone(&table, 7, nullptr), 0);
    // A null table as self is accepted, because the callback does not read it.
    EXPECT_EQ(table.FillBufferDone(nullptr, 0, nullptr), 0);
    auto records = capture.WaitFor(3);
    ASSERT_EQ(records.size(), 3u);
    const char* names[] = {"CodecCallbackTypeEventHandler", "CodecCallbackTypeEmptyBufferDone",
                           "CodecCallbackTypeFillBufferDone"};
    // Records are matched by position, so the names stand in the order of the calls.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].message, std::string(names[i]) + "() callback service impl");
        EXPECT_EQ(records[i].tag, "codec_zoqa_client");
        EXPECT_EQ(records[i].domain, 0xD002514u);
        EXPECT_EQ(records[i].level, 4);
    }
    // Passes by returning at all: a write through the null table would crash.
    CodecCallbackTypeServiceConstruct(nullptr);
}
