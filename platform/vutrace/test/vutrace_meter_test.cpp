/*
 * Checks the tracing calls from the outside, through environment variables and the lines that end
 * up in the output file. The fixture gives each test a fresh temporary directory and points
 * VUTRACE_OUTPUT into it, so a test reads back just what its own calls wrote. One test compares
 * the exact text for enabled and disabled tags; the other two change VUTRACE_TAGS between calls
 * and expect the next answer to follow. The environment belongs to the whole process, so the
 * helper thread is joined before the next change is made.
 */
#include "vutrace/vutrace_meter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

class VutraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char dir[] = "/tmp/vutrace_testXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/trace.txt";
        setenv("VUTRACE_OUTPUT", path_.c_str(), 1);
    }
    void TearDown() override
    {
        // The file goes first, as rmdir removes only an empty directory.
        unlink(path_.c_str());
        rmdir(dir_.c_str());
        unsetenv("VUTRACE_OUTPUT");
        unsetenv("VUTRACE_TAGS");
    }
    std::string Read()
    {
        // A file that was never created reads as an empty string, which is how a test sees that
        // nothing was written.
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
    CountTrace(0x2000, "frames", -3);
    StartTrace(0x4000, "other", -1);
    CountTrace(0x4000, "other", 1);
    std::string pid = std::to_string(getpid());
    EXPECT_EQ(Read(), "B|" + pid + "|span\nE|" + pid + "\nF|" + pid + "|F|7\nC|" + pid + "|frames|-3\n");
}

// Every kind of environment change between two calls is seen by the second,
// whatever the first left cached, on the calling thread and on another one.
TEST_F(VutraceTest, SeesEveryEnvironmentChangeAtTheNextCall)
{
    // putenv puts this very array into the environment, so it must be static. The last step
    // overwrites index 13, just past the 13 characters of "VUTRACE_TAGS=": "0x2000" becomes
    // "7x2000", which parses as 7 and lacks the bit 0x2000. The pointers stay equal, so only the
    // text comparison can notice.
    static char putenvEntry[] = "VUTRACE_TAGS=0x2000";
    struct Step {
        const char* what;
        void (*change)();
        bool enabled;
    };
    const Step steps[] = {
        {"set", [] { setenv("VUTRACE_TAGS", "0x2000", 1); }, true},
        {"overwrite", [] { setenv("VUTRACE_TAGS", "0x4000", 1); }, false},
        {"back to a value set before", [] { setenv("VUTRACE_TAGS", "0x2000", 1); }, true},
        {"unset", [] { unsetenv("VUTRACE_TAGS"); }, false},
        {"another variable added, then set",
         [] {
             setenv("VUTRACE_TEST_OTHER", "1", 1);
             setenv("VUTRACE_TAGS", "0x6000", 1);
         },
         true},
        {"unset while another goes", [] {
             unsetenv("VUTRACE_TEST_OTHER");
             unsetenv("VUTRACE_TAGS");
         },
         false},
        // The length of the array stays the same: one out, one in.
        {"another variable removed, then set",
         [] {
             setenv("VUTRACE_TEST_OTHER", "1", 1);
             IsTagEnabled(0x2000);
             unsetenv("VUTRACE_TEST_OTHER");
             setenv("VUTRACE_TAGS", "0x2000", 1);
         },
         true},
        {"variable before it removed", [] {
             unsetenv("VUTRACE_TAGS");
             setenv("VUTRACE_TEST_OTHER", "1", 1);
             setenv("VUTRACE_TAGS", "0", 1);
             IsTagEnabled(0x2000);
             unsetenv("VUTRACE_TEST_OTHER");
             setenv("VUTRACE_TAGS", "0x2000", 1);
         },
         true},
        {"putenv", [] { putenv(putenvEntry); }, true},
        {"putenv string edited in place", [] { putenvEntry[13] = '7'; }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Leaves a record of the state before the change, which the next call must then reject.
        IsTagEnabled(0x2000);
        step.change();
        EXPECT_EQ(IsTagEnabled(0x2000), step.enabled);
        // Starts as the wrong answer, so the check passes only if the thread stored the right one.
        bool other = !step.enabled;
        std::thread([&other] { other = IsTagEnabled(0x2000); }).join();
        EXPECT_EQ(other, step.enabled);
    }
    unsetenv("VUTRACE_TAGS");
    unsetenv("VUTRACE_TEST_OTHER");
}

// A program that keeps changing its environment is still answered by the
// variable's current value once the library stops keeping what it saw.
TEST_F(VutraceTest, EndlessEnvironmentChangesAreStillSeen)
{
    // Each round outdates the last record, so 5000 rounds go past the limit of 4096 and the later
    // ones are answered by scanning.
    for (int round = 0; round < 5000; ++round) {
        bool on = round % 2 == 0;
        setenv("VUTRACE_TAGS", on ? "0x2000" : "0x4000", 1);
        ASSERT_EQ(IsTagEnabled(0x2000), on) << "round " << round;
        ASSERT_EQ(IsTagEnabled(0x2000), on) << "round " << round;
    }
    unsetenv("VUTRACE_TAGS");
    EXPECT_FALSE(IsTagEnabled(0x2000));
}

}  // namespace
