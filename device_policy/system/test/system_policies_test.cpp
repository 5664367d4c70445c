// The NTP server policy in process: parameter file, result and reply.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "func_code_utils.h"
#include "iplugin_manager.h"
#include "message_parcel.h"
#include "zaz_errors.h"

namespace {

using namespace MIVO::ZAZ;
using MIVO::MessageParcel;
namespace fs = std::filesystem;

const char* const KEY = "persist.time.ntpserver_specific";

class NtpServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/ntp_params_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    void SetUp() override
    {
        for (const auto& entry : fs::directory_iterator(dir_)) {
            fs::remove_all(entry.path());
        }
        record_ = IPluginManager::GetInstance()->GetPluginByCode(1030);
        ASSERT_NE(record_, nullptr);
    }
    static std::string Param()
    {
        std::ifstream in(dir_ + "/" + KEY);
        if (!in) {
            return "<unset>";
        }
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    ErrCode Set(const std::string& server, std::string& text)
    {
        MessageParcel data;
        MessageParcel reply;
        data.WriteString(server);
        bool changed = false;
        return record_->OnHandlePolicy(FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, 1030), data, reply, text,
                                       changed, 100);
    }
    std::string Get()
    {
        MessageParcel data;
        MessageParcel reply;
        std::string text = "\"stored\"";
        EXPECT_EQ(record_->OnGetPolicy(text, data, reply, 100), ERR_OK);
        EXPECT_EQ(reply.ReadInt32(), 0);
        return reply.ReadString();
    }
    static std::string dir_;
    std::shared_ptr<IPlugin> record_;
};
std::string NtpServerTest::dir_;

TEST_F(NtpServerTest, TextPassesUnchangedAndReadsBack)
{
    EXPECT_EQ(Get(), "") << "unset";
    std::string text;
    EXPECT_EQ(Set("a.example,b.example", text), ERR_OK);
    EXPECT_EQ(Param(), "a.example,b.example");
    EXPECT_EQ(text, "\"a.example,b.example\"");
    EXPECT_EQ(Get(), "a.example,b.example") << "get reads the parameter, not the stored text";
    EXPECT_EQ(Set("", text), ERR_OK);
    EXPECT_EQ(Param(), "");
    EXPECT_EQ(Set("\xe6\x97\xb6.example", text), ERR_OK);
    EXPECT_EQ(Get(), "\xe6\x97\xb6.example");
}

TEST_F(NtpServerTest, RefusedTextsAnswerSystemError)
{
    std::string text = "\"kept\"";
    ASSERT_EQ(Set("ok.example", text), ERR_OK);
    text = "\"kept\"";
    for (const std::string& bad : {std::string("a\nb"), std::string("a\rb"), std::string(4096, 'x')}) {
        EXPECT_EQ(Set(bad, text), ZAZ_ERR_SYSTEM);
        EXPECT_EQ(text, "\"kept\"");
        EXPECT_EQ(Param(), "ok.example");
    }
    EXPECT_EQ(Set(std::string(4095, 'x'), text), ERR_OK);
    fs::remove(dir_ + "/" + KEY);
    fs::create_directory(dir_ + "/" + KEY);
    EXPECT_EQ(Set("x.example", text), ZAZ_ERR_SYSTEM);
}

TEST_F(NtpServerTest, RemoveAndShortRequest)
{
    MessageParcel data;
    MessageParcel reply;
    std::string text = "\"x\"";
    bool changed = false;
    EXPECT_EQ(record_->OnHandlePolicy(FuncCodeUtils::CreateFuncCode(FuncOperateType::REMOVE, 1030), data, reply,
                                      text, changed, 100),
              ERR_OK);
    EXPECT_EQ(record_->OnHandlePolicy(FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, 1030), data, reply, text,
                                      changed, 100),
              ZAZ_ERR_PARCEL);
    EXPECT_EQ(Param(), "<unset>");
}

}  // namespace
