// The store through a helper and the tool, and change notification from
// another process reaching an observer on the change thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "datashare_helper.h"
#include "mivo_testing/wait_until.h"
#include "settings_store.h"

namespace {
using namespace MIVO;
using namespace MIVO::DataShare;

// The tests append "&key=" and a key to this text. settings_cli builds its notification URI the
// same way by default, so an observer registered here and a change announced by the tool name the
// same URI.
constexpr const char* PROXY = "datashare:///com.mivo.settingsdata/entry/settingsdata/SETTINGSDATA?Proxy=true";

class Token : public IRemoteObject {
public:
    Token() : IRemoteObject(u"token") {}
    int SendRequest(uint32_t, MessageParcel&, MessageParcel&, MessageOption&) override { return 0; }
};

class CountingObserver : public TessRun::DataAbilityObserverStub {
public:
    void OnChange() override
    {
        // The flag is stored before the count goes up, so a test that has seen the new count also
        // reads the flag that belongs to it.
        onOtherThread = std::this_thread::get_id() != mainThread;
        ++changes;
    }
    // Taken when the object is built, so the observer has to be created on the test's own thread
    // for the comparison in OnChange to mean anything.
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> changes{0};
    std::atomic<bool> onOtherThread{false};
};

// Runs the tool through the shell and returns its exit code, or -1 if it did not exit normally.
// The arguments are not quoted, so blanks separate them and shell characters keep their meaning.
int RunCli(const std::string& arguments)
{
    std::string command = std::string(SETTINGS_CLI_PATH) + " " + arguments + " >/dev/null 2>&1";
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DataShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/datashare_test_XXXXXX";
        dir_ = mkdtemp(pattern);
        // Child processes inherit the environment, so the tool started by RunCli works on the same
        // database file as the helper in this process.
        setenv("MIVO_DATASHARE_DB", (dir_ + "/settings.db").c_str(), 1);
        SetDataShareFaults(0);
    }
    void TearDown() override
    {
        // FaultSwitches ends with RELEASE_FAIL still set; clearing the switches here keeps them
        // out of the next test.
        SetDataShareFaults(0);
        std::string command = "rm -rf " + dir_;
        ASSERT_EQ(system(command.c_str()), 0);
    }
    std::shared_ptr<DataShareHelper> Helper()
    {
        return DataShareHelper::Creator(sptr<IRemoteObject>(new Token()), PROXY, "datashare:///ext");
    }
    // The VALUE of key through a helper: the GetString result and text.
    std::pair<int, std::string> Read(const std::string& key)
    {
        // Negative codes tell apart where a read stopped: -100 for no helper, -200 for no result
        // set, -300 for no row. Otherwise the first member is what GetString returned.
        auto helper = Helper();
        if (helper == nullptr) {
            return {-100, ""};
        }
        Uri uri(std::string(PROXY) + "&key=" + key);
        DataSharePredicates predicates;
        predicates.EqualTo("KEYWORD", key);
        std::vector<std::string> columns = {"VALUE"};
        auto resultSet = helper->Query(uri, predicates, columns);
        // The helper is released before the rows are read, so the result set has to stay usable
        // without it.
        EXPECT_TRUE(helper->Release());
        if (resultSet == nullptr) {
            return {-200, ""};
        }
        // Starts at -1 so that a count which was never written is not mistaken for an empty
        // result.
        int count = -1;
        EXPECT_EQ(resultSet->GetRowCount(count), 0);
        if (count == 0) {
            return {-300, ""};
        }
        EXPECT_EQ(resultSet->GoToRow(0), 0);
        std::string value;
        int ret = resultSet->GetString(0, value);
        resultSet->Close();
        return {ret, value};
    }
    std::string dir_;
};

TEST_F(DataShareTest, ToolAndHelperShareTheStoreWithBoundValues)
{
    EXPECT_EQ(DataShareHelper::Creator(nullptr, PROXY, "x"), nullptr);
    EXPECT_EQ(Read("ringer_mode").first, -300);
    ASSERT_EQ(RunCli("put ringer_mode 0"), 0);
    EXPECT_EQ(Read("ringer_mode"), std::make_pair(0, std::string("0")));
    // Quotes and SQL in keys and values are plain data.
    std::string odd = "a' OR '1'='1";
    // If this key were pasted into the SQL text, its OR would match every row, and the value would
    // end the statement and drop the table.
    ASSERT_TRUE(PutSetting(odd, "x'); DROP TABLE SETTINGSDATA;--"));
    EXPECT_EQ(Read(odd).second, "x'); DROP TABLE SETTINGSDATA;--");
    // "a" is the odd key cut off at its quote; a row found here would mean that the quote had
    // ended the key early.
    EXPECT_EQ(Read("a").first, -300);
    EXPECT_EQ(GetSetting("ringer_mode"), std::optional<std::string>("0"));
    ASSERT_EQ(RunCli("del ringer_mode"), 0);
    EXPECT_EQ(Read("ringer_mode").first, -300);
    EXPECT_NE(RunCli("get ringer_mode"), 0);
    // A single word leaves fewer than two arguments, so the tool prints its usage and exits with
    // 2, not with the 1 of a failed command.
    EXPECT_EQ(RunCli("frobnicate"), 2);

    // Column names outside the table and other tables give no result set.
    auto helper = Helper();
    ASSERT_NE(helper, nullptr);
    Uri other("datashare:///com.mivo.settingsdata/entry/settingsdata/OTHER?Proxy=true");
    Uri settings(PROXY);
    DataSharePredicates predicates;
    predicates.EqualTo("KEYWORD", "x");
    std::vector<std::string> columns = {"VALUE"};
    std::vector<std::string> injected = {"VALUE FROM SETTINGSDATA; --"};
    // Refused queries count as well, hence the rise by two although neither one gives a result
    // set.
    int64_t queries = QueryCount();
    EXPECT_EQ(helper->Query(other, predicates, columns), nullptr);
    EXPECT_EQ(helper->Query(settings, predicates, injected), nullptr);
    EXPECT_EQ(QueryCount(), queries + 2);
    EXPECT_TRUE(helper->Release());
    EXPECT_FALSE(helper->Release());
}

TEST_F(DataShareTest, FaultSwitches)
{
    ASSERT_TRUE(PutSetting("k", "1"));
    SetDataShareFaults(static_cast<uint32_t>(DataShareFault::CREATOR_NULL));
    EXPECT_EQ(Read("k").first, -100);
    // Each call replaces the earlier switches: if CREATOR_NULL were still set, Read would give
    // -100 here and not -200.
    SetDataShareFaults(static_cast<uint32_t>(DataShareFault::QUERY_NULL));
    EXPECT_EQ(Read("k").first, -200);
    SetDataShareFaults(static_cast<uint32_t>(DataShareFault::GET_STRING_FAIL));
    EXPECT_EQ(Read("k").first, E_DATASHARE_ERROR);
    SetDataShareFaults(static_cast<uint32_t>(DataShareFault::RELEASE_FAIL));
    auto helper = Helper();
    ASSERT_NE(helper, nullptr);
    EXPECT_FALSE(helper->Release());
}

TEST_F(DataShareTest, ChangesFromAnotherProcessReachTheUrisObserversOnTheChangeThread)
{
    sptr<CountingObserver> ringer(new CountingObserver());
    sptr<CountingObserver> feedback(new CountingObserver());
    auto helper = Helper();
    ASSERT_NE(helper, nullptr);
    Uri ringerUri(std::string(PROXY) + "&key=ringer_mode");
    Uri feedbackUri(std::string(PROXY) + "&key=physic_navi_haptic_feedback_enabled");
    helper->RegisterObserver(ringerUri, ringer);
    helper->RegisterObserver(feedbackUri, feedback);

    ASSERT_EQ(RunCli("put ringer_mode 0"), 0);
    // The change comes from another process and is delivered on another thread, so the test has to
    // wait for it and cannot check the count at once.
    ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return ringer->changes.load() == 1; }));
    EXPECT_TRUE(ringer->onOtherThread);
    helper->NotifyChange(feedbackUri);
    ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return feedback->changes.load() == 1; }));
    // The feedback change must not reach the observer of the other key, so this count stays at 1.
    EXPECT_EQ(ringer->changes.load(), 1);

    helper->UnregisterObserver(ringerUri, ringer);
    ASSERT_EQ(RunCli("del ringer_mode"), 0);
    ASSERT_EQ(RunCli("put physic_navi_haptic_feedback_enabled 1"), 0);
    // A call that must not happen cannot be waited for. The feedback change gives the test
    // something to wait on before it checks that the unregistered observer still stands at 1.
    ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return feedback->changes.load() == 2; }));
    EXPECT_EQ(ringer->changes.load(), 1);
    helper->UnregisterObserver(feedbackUri, feedback);
    EXPECT_TRUE(helper->Release());
}

}  // namespace
