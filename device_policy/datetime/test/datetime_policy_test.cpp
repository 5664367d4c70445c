// Setting the time: the value reaches the time service unchanged, and a
// refusal or an absent service is reported.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "func_code_utils.h"
#include "iplugin_manager.h"
#include "message_parcel.h"
#include "time_service_client.h"
#include "zaz_errors.h"

namespace {

using namespace MIVO::ZAZ;
using MIVO::MessageParcel;
using MIVO::MiscServices::TimeServiceClient;

ErrCode Set(int64_t value, std::string& text)
{
    auto record = IPluginManager::GetInstance()->GetPluginByCode(1001);
    EXPECT_NE(record, nullptr);
    MessageParcel data;
    MessageParcel reply;
    data.WriteInt64(value);
    bool changed = false;
    return record->OnHandlePolicy(FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, 1001), data, reply, text,
                                  changed, 100);
}

TEST(DateTimePolicy, ValuesReachSetTimeUnchanged)
{
    auto client = TimeServiceClient::GetInstance();
    ASSERT_NE(client, nullptr);
    size_t before = client->GetSetTimesForTest().size();
    const int64_t values[] = {1766102400000, 0, -1, std::numeric_limits<int64_t>::max()};
    for (int64_t value : values) {
        std::string text;
        EXPECT_EQ(Set(value, text), ERR_OK);
        EXPECT_EQ(text, std::to_string(value));
        EXPECT_EQ(client->GetSetTimesForTest().back(), value);
    }
    EXPECT_EQ(client->GetSetTimesForTest().size(), before + 4);
}

TEST(DateTimePolicy, RefusalAndAbsentServiceAreErrors)
{
    auto client = TimeServiceClient::GetInstance();
    size_t before = client->GetSetTimesForTest().size();
    std::string text = "7";
    TimeServiceClient::SetRefuseForTest(true);
    EXPECT_EQ(Set(1, text), ZAZ_ERR_SYSTEM);
    TimeServiceClient::SetRefuseForTest(false);
    TimeServiceClient::SetAvailableForTest(false);
    EXPECT_EQ(Set(2, text), ZAZ_ERR_SYSTEM);
    TimeServiceClient::SetAvailableForTest(true);
    EXPECT_EQ(text, "7");
    EXPECT_EQ(client->GetSetTimesForTest().size(), before);
}

TEST(DateTimePolicy, GetIsEmptyAndShortRequestRefused)
{
    auto record = IPluginManager::GetInstance()->GetPluginByCode(1001);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->NeedSavePolicy());
    MessageParcel data;
    MessageParcel reply;
    std::string text;
    EXPECT_EQ(record->OnGetPolicy(text, data, reply, 100), ERR_OK);
    EXPECT_EQ(reply.GetDataSize(), 0u);
    data.WriteInt32(5);  // four bytes: too short for an int64
    bool changed = false;
    EXPECT_EQ(record->OnHandlePolicy(FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, 1001), data, reply, text,
                                     changed, 100),
              ZAZ_ERR_PARCEL);
}

}  // namespace
