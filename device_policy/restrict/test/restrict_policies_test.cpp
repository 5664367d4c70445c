// The four restriction policies run in process: parameter files, audio
// calls, results and reply words.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio_system_manager.h"
#include "func_code_utils.h"
#include "iplugin_manager.h"
#include "message_parcel.h"
#include "parameter_watch.h"
#include "zaz_errors.h"

namespace {

using namespace MIVO::ZAZ;
using MIVO::MessageParcel;
using MIVO::AudioStandard::AudioSystemManager;
namespace fs = std::filesystem;

class RestrictTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/restrict_params_XXXXXX";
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
        AudioSystemManager::GetInstance()->SetMuteResultForTest(0);
    }

    // The parameter file's text, or "<unset>".
    static std::string Param(const std::string& key)
    {
        std::ifstream in(dir_ + "/" + key);
        if (!in) {
            return "<unset>";
        }
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // By hand, then the parameters' shared area is told.
    static void WriteParam(const std::string& key, const std::string& value)
    {
        std::ofstream(dir_ + "/" + key) << value;
        MIVO::system::ReloadParameter(key);
    }
    // Makes every write of key fail: a directory stands at its file name.
    static void RefuseParam(const std::string& key)
    {
        fs::create_directory(dir_ + "/" + key);
        MIVO::system::ReloadParameter(key);
    }

    struct Answer {
        ErrCode result;
        std::string text;
        bool changed;
    };
    static Answer Set(uint32_t code, bool value, std::string text = "")
    {
        MessageParcel data;
        MessageParcel reply;
        data.WriteBool(value);
        bool changed = false;
        auto record = IPluginManager::GetInstance()->GetPluginByCode(code);
        EXPECT_NE(record, nullptr);
        ErrCode result = record->OnHandlePolicy(FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, code), data,
                                                reply, text, changed, 100);
        return {result, text, changed};
    }
    // The get reply: result, then the value word.
    static std::pair<int32_t, int32_t> Get(uint32_t code, std::string text = "")
    {
        MessageParcel data;
        MessageParcel reply;
        auto record = IPluginManager::GetInstance()->GetPluginByCode(code);
        EXPECT_NE(record, nullptr);
        EXPECT_EQ(record->OnGetPolicy(text, data, reply, 100), ERR_OK);
        int32_t head = reply.ReadInt32();
        int32_t value = reply.ReadInt32();
        EXPECT_EQ(reply.GetReadableBytes(), 0u);
        return {head, value};
    }
    static std::string dir_;
};
std::string RestrictTest::dir_;

TEST_F(RestrictTest, NegatedParametersTable)
{
    // The debug connector and fingerprint keys hold the "enabled" sense.
    struct Row {
        uint32_t code;
        const char* key;
    };
    for (const Row& row : {Row{1022, "persist.tavix.control"}, Row{1049, "persist.useriam.enable.fingerprintauth"}}) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Get(row.code), std::make_pair(0, 0)) << "unset reads as allowed";
        Answer set = Set(row.code, true);
        EXPECT_EQ(set.result, ERR_OK);
        EXPECT_EQ(set.text, "true");
        EXPECT_EQ(Param(row.key), "false");
        EXPECT_EQ(Get(row.code), std::make_pair(0, 1));
        EXPECT_EQ(Set(row.code, false).result, ERR_OK);
        EXPECT_EQ(Param(row.key), "true");
        EXPECT_EQ(Get(row.code), std::make_pair(0, 0));
        // Not a bool text: the default (enabled) holds.
        WriteParam(row.key, "1");
        EXPECT_EQ(Get(row.code), std::make_pair(0, 0));
    }
}

TEST_F(RestrictTest, RefusedWritesReturnSystemError)
{
    for (uint32_t code : {1022u, 1049u, 1047u}) {
        SCOPED_TRACE(code);
        const char* key = code == 1022 ? "persist.tavix.control"
                          : code == 1049 ? "persist.useriam.enable.fingerprintauth"
                                         : "persist.zaz.mic_disable";
        RefuseParam(key);
        Answer set = Set(code, false, "old");
        EXPECT_EQ(set.result, ZAZ_ERR_SYSTEM);
        EXPECT_EQ(set.text, "old") << "a failed set leaves the policy text";
        EXPECT_FALSE(set.changed);
    }
}

TEST_F(RestrictTest, MicrophoneMutesOnlyWhenDisallowed)
{
    auto* audio = AudioSystemManager::GetInstance();
    EXPECT_EQ(Get(1047), std::make_pair(0, 0));
    uint64_t calls = audio->GetMuteCallCountForTest();
    EXPECT_EQ(Set(1047, true).result, ERR_OK);
    EXPECT_TRUE(audio->IsMicrophoneMute());
    EXPECT_EQ(Param("persist.zaz.mic_disable"), "true");
    EXPECT_EQ(Get(1047), std::make_pair(0, 1));
    EXPECT_EQ(Set(1047, false).result, ERR_OK);
    EXPECT_EQ(Param("persist.zaz.mic_disable"), "false");
    EXPECT_EQ(audio->GetMuteCallCountForTest(), calls + 1) << "allowing makes no audio call";
    EXPECT_TRUE(audio->IsMicrophoneMute());

    audio->SetMuteResultForTest(-1);
    EXPECT_EQ(Set(1047, true).result, ZAZ_ERR_SYSTEM);
    EXPECT_EQ(Param("persist.zaz.mic_disable"), "false") << "a refused mute leaves the parameter";
}

TEST_F(RestrictTest, PrinterReadsTheStoredText)
{
    Answer set = Set(1021, true);
    EXPECT_EQ(set.result, ERR_OK);
    EXPECT_EQ(set.text, "true");
    EXPECT_TRUE(set.changed);
    EXPECT_EQ(Get(1021, set.text), std::make_pair(0, 1));
    EXPECT_EQ(Get(1021, ""), std::make_pair(0, 0));
    EXPECT_EQ(Get(1021, "{not json"), std::make_pair(0, 0));
    EXPECT_EQ(Get(1021, "false"), std::make_pair(0, 0));
}

TEST_F(RestrictTest, RemoveAndBadRequests)
{
    for (uint32_t code : {1022u, 1047u, 1021u, 1049u}) {
        SCOPED_TRACE(code);
        auto record = IPluginManager::GetInstance()->GetPluginByCode(code);
        ASSERT_NE(record, nullptr);
        MessageParcel data;
        MessageParcel reply;
        std::string text = "true";
        bool changed = false;
        // No remove listener: nothing happens, the store flag keeps 1022/1049 in force.
        EXPECT_EQ(record->OnHandlePolicy(FuncCodeUtils::CreateFuncCode(FuncOperateType::REMOVE, code), data, reply,
                                         text, changed, 100),
                  ERR_OK);
        EXPECT_EQ(text, "true");
        // A set without a value word.
        MessageParcel empty;
        EXPECT_EQ(record->OnHandlePolicy(FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, code), empty, reply,
                                         text, changed, 100),
                  ZAZ_ERR_PARCEL);
    }
    EXPECT_EQ(Param("persist.tavix.control"), "<unset>");
}

TEST_F(RestrictTest, RegistrationRows)
{
    struct Row {
        uint32_t code;
        const char* name;
        const char* permission;
        bool store;
    };
    for (const Row& row : {Row{1022, "disabled_tavix", "mivo.permission.ENTERPRISE_RESTRICT_POLICY", false},
                           Row{1047, "disable_microphone", "mivo.permission.ENTERPRISE_MANAGE_RESTRICTIONS", true},
                           Row{1021, "disabled_printer", "mivo.permission.ENTERPRISE_RESTRICT_POLICY", true},
                           Row{1049, "fingerprint_auth", "mivo.permission.ENTERPRISE_MANAGE_RESTRICTIONS", false}}) {
        auto record = IPluginManager::GetInstance()->GetPluginByCode(row.code);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetPolicyName(), row.name);
        EXPECT_EQ(record->GetPermission(), row.permission);
        EXPECT_EQ(record->NeedSavePolicy(), row.store);
    }
}

}  // namespace
