#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "call_journal.h"

namespace {

using namespace MIVO::CallJournal;

class CallJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/call_journal_XXXXXX";
        dir_ = mkdtemp(pattern);
        setenv("MIVO_CALL_JOURNAL_DIR", dir_.c_str(), 1);
        Reset();
    }
    void TearDown() override
    {
        unsetenv("MIVO_CALL_JOURNAL_DIR");
        std::filesystem::remove_all(dir_);
    }
    void WriteScript(const std::string& text) { std::ofstream(dir_ + "/script") << text; }
    std::string Journal()
    {
        std::ifstream file(dir_ + "/journal");
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
    std::string dir_;
};

TEST_F(CallJournalTest, LinesReachFileAndProcess)
{
    Record("wifi", "Disable");
    Record("wifi", "Apply ssid=x");
    EXPECT_EQ(Journal(), "wifi Disable\nwifi Apply ssid=x\n");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"wifi Disable", "wifi Apply ssid=x"}));
}

TEST_F(CallJournalTest, SecretShowsOnlyLengthAndHash)
{
    std::string secret = Secret("hunter2");
    EXPECT_EQ(secret.find("hunter2"), std::string::npos);
    EXPECT_EQ(secret.rfind("len=7 hash=", 0), 0u);
    EXPECT_NE(secret, Secret("hunter3"));
    EXPECT_EQ(Secret(""), "len=0 hash=cbf29ce484222325");
}

TEST_F(CallJournalTest, ScriptStateAndInProcessValues)
{
    WriteScript("bt.br 1\nbt.state 7\nbt.name\nbt.state 3\nbt.bad 12x\n");
    EXPECT_TRUE(BoolValue("bt.br", false));
    EXPECT_EQ(IntValue("bt.state", 0), 3);        // the last line wins
    EXPECT_EQ(Value("bt.name", "dflt"), "");       // a key without a value is empty
    EXPECT_EQ(IntValue("bt.bad", -5), -5);          // not a number: the default
    EXPECT_EQ(Value("missing", "dflt"), "dflt");
    Store("bt.br", "0");
    EXPECT_FALSE(BoolValue("bt.br", true));
    // Rewriting the script resets the state.
    WriteScript("bt.br 1\n");
    EXPECT_TRUE(BoolValue("bt.br", false));
    Script("bt.br", "0");
    EXPECT_FALSE(BoolValue("bt.br", true));  // in-process values come first
}

TEST_F(CallJournalTest, WithoutDirectoryOnlyTheProcessKeepsLines)
{
    unsetenv("MIVO_CALL_JOURNAL_DIR");
    Record("x", "y");
    EXPECT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Value("k", "d"), "d");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/journal"));
}

}  // namespace
