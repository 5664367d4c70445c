// The request serializers and the installer callback, in this process.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "install_param_serializer.h"
#include "installer_callback.h"

namespace {

using namespace MIVO::ZAZ;
using MIVO::MessageParcel;

// Full requests, then each one cut after every field but the last.
TEST(InstallParamSerializerTest, ReadsWholeRequestsAndRefusesCutOnes)
{
    // InstallParamSerializer is driven with a request written in the order paths, user id, flag.
    // GetPolicy reads by position, so a change of order on either side breaks this case.
    auto install = InstallParamSerializer::GetInstance();
    MessageParcel full;
    full.WriteStringVector({"/s/a.vexa", "/s/b.vexa"});
    full.WriteInt32(101);
    full.WriteInt32(4);
    InstallParam param;
    ASSERT_TRUE(install->GetPolicy(full, param));
    EXPECT_EQ(param.vexaFilePaths, (std::vector<std::string>{"/s/a.vexa", "/s/b.vexa"}));
    EXPECT_EQ(param.userId, 101);
    EXPECT_EQ(param.installFlag, 4);

    // The first three writers stop one field later each time: nothing, the paths, the paths plus
    // the user id. The last one announces three strings and supplies none, so the vector read
    // itself has to fail.
    std::vector<std::function<void(MessageParcel&)>> installCuts = {
        [](MessageParcel&) {},
        [](MessageParcel& p) { p.WriteStringVector({"/s/a.vexa"}); },
        [](MessageParcel& p) {
            p.WriteStringVector({"/s/a.vexa"});
            p.WriteInt32(101);
        },
        [](MessageParcel& p) { p.WriteInt32(3); },  // a count with too few strings
    };
    for (size_t i = 0; i < installCuts.size(); ++i) {
        SCOPED_TRACE(i);
        MessageParcel cut;
        installCuts[i](cut);
        InstallParam untouched;
        // The 7 is a marker for a partial fill. In the third cut the parcel does hold 101, so a
        // GetPolicy that stored fields before it had read them all would leave 101 here.
        untouched.userId = 7;
        EXPECT_FALSE(install->GetPolicy(cut, untouched));
        EXPECT_EQ(untouched.userId, 7);
    }

    auto uninstall = UninstallParamSerializer::GetInstance();
    MessageParcel whole;
    whole.WriteString("com.a");
    whole.WriteInt32(102);
    whole.WriteBool(true);
    UninstallParam request;
    ASSERT_TRUE(uninstall->GetPolicy(whole, request));
    EXPECT_EQ(request.bundleName, "com.a");
    EXPECT_EQ(request.userId, 102);
    EXPECT_TRUE(request.isKeepData);
    // The same idea for a request of name, user id and keep-data flag; only the return value is
    // checked.
    std::vector<std::function<void(MessageParcel&)>> uninstallCuts = {
        [](MessageParcel&) {},
        [](MessageParcel& p) { p.WriteString("com.a"); },
        [](MessageParcel& p) {
            p.WriteString("com.a");
            p.WriteInt32(102);
        },
    };
    for (size_t i = 0; i < uninstallCuts.size(); ++i) {
        SCOPED_TRACE(i);
        MessageParcel cut;
        uninstallCuts[i](cut);
        UninstallParam untouched;
        EXPECT_FALSE(uninstall->GetPolicy(cut, untouched));
    }

    // Neither policy keeps a value: its text is always empty.
    std::string text = "unchanged";
    // Serialize answers true but leaves the caller's string alone, so true does not mean that text
    // was written.
    EXPECT_TRUE(install->Serialize(param, text));
    EXPECT_EQ(text, "unchanged");
}

TEST(InstallerCallbackTest, FirstOutcomeHoldsAndALaterOneIsDropped)
{
    MIVO::sptr<InstallerCallback> callback(new InstallerCallback());
    // With no outcome yet the wait runs out and returns false. A timeout does not close the
    // callback: the wait below still succeeds.
    EXPECT_FALSE(callback->WaitFinished(std::chrono::milliseconds(10)));
    // The lambda copies the sptr, so the thread holds its own reference while it reports.
    std::thread ipcThread([callback] { callback->OnFinished(5, "bad package"); });
    EXPECT_TRUE(callback->WaitFinished(std::chrono::seconds(10)));
    ipcThread.join();
    // The second report is dropped whole: code 0 does not replace 5, nor "late" the first message.
    callback->OnFinished(0, "late");
    EXPECT_EQ(callback->GetResultCode(), 5);
    EXPECT_EQ(callback->GetResultMsg(), "bad package");
}

}  // namespace
