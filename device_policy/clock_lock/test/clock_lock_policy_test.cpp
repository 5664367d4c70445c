// The clock lock: the value set comes back from the stored text.
#include <gtest/gtest.h>

#include <string>

#include "func_code_utils.h"
#include "iplugin_manager.h"
#include "message_parcel.h"
#include "zaz_errors.h"

namespace {

using namespace MIVO::ZAZ;
using MIVO::MessageParcel;

// Returns the result word and the value in the order OnGetPolicy writes them. The bool is read
// back as an int32, so true arrives as 1.
std::pair<int32_t, int32_t> Get(std::string text)
{
    auto record = IPluginManager::GetInstance()->GetPluginByCode(1012);
    MessageParcel data;
    MessageParcel reply;
    EXPECT_EQ(record->OnGetPolicy(text, data, reply, 100), ERR_OK);
    int32_t head = reply.ReadInt32();
    return {head, reply.ReadInt32()};
}

TEST(ClockLockPolicy, SetThenGetTable)
{
    auto record = IPluginManager::GetInstance()->GetPluginByCode(1012);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetPolicyName(), "disallow_modify_datetime");
    EXPECT_TRUE(record->NeedSavePolicy());
    // Each round starts from an empty text that OnHandlePolicy must fill: for true, Get(text) then
    // gives {0, 1}.
    for (bool value : {true, false}) {
        MessageParcel data;
        MessageParcel reply;
        data.WriteBool(value);
        std::string text;
        bool changed = false;
        ASSERT_EQ(record->OnHandlePolicy(FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, 1012), data, reply, text,
                                         changed, 100),
                  ERR_OK);
        // The set listener takes only the value and no reply, so the reply parcel must stay empty.
        EXPECT_EQ(reply.GetDataSize(), 0u);
        EXPECT_EQ(Get(text), std::make_pair(0, value ? 1 : 0));
    }
    // An empty text gives the same answer as a stored false.
    EXPECT_EQ(Get(""), std::make_pair(0, 0));
    EXPECT_EQ(Get("\"yes\""), std::make_pair(0, 0)) << "unreadable text reads as false";
}

}  // namespace
