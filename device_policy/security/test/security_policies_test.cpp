// The security information policies over private parameter files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "func_code_utils.h"
#include "iplugin_manager.h"
#include "message_parcel.h"
#include "parameters.h"
#include "zaz_errors.h"

namespace {

using namespace MIVO::ZAZ;
using MIVO::MessageParcel;
namespace fs = std::filesystem;

class SecurityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/security_params_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static ErrCode Get(uint32_t code, MessageParcel& reply)
    {
        auto record = IPluginManager::GetInstance()->GetPluginByCode(code);
        EXPECT_NE(record, nullptr);
        MessageParcel data;
        std::string text;
        return record->OnGetPolicy(text, data, reply, 100);
    }
    std::string dir_;
};

TEST_F(SecurityTest, PatchTag)
{
    MessageParcel none;
    EXPECT_EQ(Get(1031, none), ZAZ_ERR_SYSTEM);
    EXPECT_EQ(none.GetDataSize(), 0u) << "no tag: empty reply";
    for (const std::string tag : {"", "2026-11-01"}) {
        ASSERT_TRUE(MIVO::system::SetParameter(SECURITY_PATCH_TAG_KEY, tag));
        MessageParcel reply;
        EXPECT_EQ(Get(1031, reply), ERR_OK);
        EXPECT_EQ(reply.ReadInt32(), 0);
        EXPECT_EQ(reply.ReadString(), tag);
    }
}

TEST_F(SecurityTest, EncryptionStatusTable)
{
    struct Row {
        const char* value;  // null: unset
        bool encrypted;
    };
    for (const Row& row : {Row{nullptr, false}, Row{"", false}, Row{"0", true}, Row{"false", true},
                           Row{"2:aes-256-xts:aes-256-cts", true}}) {
        SCOPED_TRACE(row.value == nullptr ? "<unset>" : row.value);
        fs::remove(dir_ + "/fscrypt.policy.config");
        if (row.value != nullptr) {
            ASSERT_TRUE(MIVO::system::SetParameter("fscrypt.policy.config", row.value));
        }
        MessageParcel reply;
        EXPECT_EQ(Get(1032, reply), ERR_OK);
        EXPECT_EQ(reply.ReadInt32(), 0);
        EXPECT_EQ(reply.ReadBool(), row.encrypted);
    }
}

TEST_F(SecurityTest, SetAndRemoveDoNothing)
{
    for (uint32_t code : {1031u, 1032u}) {
        auto record = IPluginManager::GetInstance()->GetPluginByCode(code);
        ASSERT_NE(record, nullptr);
        EXPECT_FALSE(record->NeedSavePolicy());
        for (auto op : {FuncOperateType::SET, FuncOperateType::REMOVE}) {
            MessageParcel data;
            MessageParcel reply;
            data.WriteString("x");
            std::string text;
            bool changed = false;
            EXPECT_EQ(record->OnHandlePolicy(FuncCodeUtils::CreateFuncCode(op, code), data, reply, text, changed, 100),
                      ERR_OK);
            EXPECT_EQ(text, "");
            EXPECT_FALSE(changed);
        }
    }
}

}  // namespace
