#include "vutrace/vutrace_meter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

class VutraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/vutrace_testXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/trace.txt";
        setenv("VUTRACE_OUTPUT", path_.c_str(), 1);
    }
    void TearDown() override
    {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
        unsetenv("VUTRACE_OUTPUT");
        unsetenv("VUTRACE_TAGS");
    }
    std::string Read()
    {
        std::ifstream in(path_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir_;
    std::string path_;
};

TEST_F(VutraceTest, WritesLinesOnlyForEnabledTags)
{
    unsetenv("VUTRACE_TAGS");
    EXPECT_FALSE(IsTagEnabled(0x2000));
    StartTrace(0x2000, "off", -1);
    EXPECT_EQ(Read(), "");

    setenv("VUTRACE_TAGS", "0x2000", 1);
    EXPECT_TRUE(IsTagEnabled(0x2000));
    EXPECT_FALSE(IsTagEnabled(0x4000));
    StartTrace(0x2000, "span", -1);
    FinishTrace(0x2000);
    FinishAsyncTrace(0x2000, "F", 7);
    StartTrace(0x4000, "other", -1);
    std::string pid = std::to_string(getpid());
    EXPECT_EQ(Read(), "B|" + pid + "|span\nE|" + pid + "\nF|" + pid + "|F|7\n");
}

}  // namespace
