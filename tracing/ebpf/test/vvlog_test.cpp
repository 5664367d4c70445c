/*
 * Checks the log file opener and the level-filtered logger inside a scratch directory. Each test
 * first calls MakeRoot, which builds data/local/tmp and points VUEBPF_ROOT at the directory above
 * it, so the tests share that environment variable in turn. The first test works on names, inodes
 * and links; the second writes through the logger, stops it and then judges the text of the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "vuebpf_utils.h"
#include "mivo_testing/temp_dir.h"
#include "vvlog.h"

using namespace MIVO::Developtools::Vuebpf;

namespace {
MIVO::testing::TempDir MakeRoot()
{
    MIVO::testing::TempDir temp("vuebpf_log");
    const std::string& root = temp.path();
    mkdir((root + "/data").c_str(), 0755);
    mkdir((root + "/data/local").c_str(), 0755);
    mkdir((root + "/data/local/tmp").c_str(), 0755);
    // The 1 replaces a value left by an earlier test, which would otherwise keep pointing at that
    // test's directory.
    setenv("VUEBPF_ROOT", root.c_str(), 1);
    return temp;
}
}  // namespace

TEST(LogFileTest, LinksToTheStampedFileAndRefusesPlantedLinks)
{
    MIVO::testing::TempDir temp = MakeRoot();
    const std::string& root = temp.path();
    // One time value serves all the opens, so the expected name stays the same when the clock
    // ticks over during the test.
    time_t now = time(nullptr);
    std::string stamped = LogDirectory() + LogTimeStamp(now) + ".test";
    std::string user = root + "/user.log";
    std::ofstream(user) << "old";
    int fd = OpenLogFile(user, ".test", now);
    ASSERT_GE(fd, 0);
    struct stat a;
    struct stat b;
    ASSERT_EQ(stat(user.c_str(), &a), 0);
    ASSERT_EQ(stat(stamped.c_str(), &b), 0);
    // stat follows symbolic links, so equal inodes mean that both names reach one file, although
    // user.log already existed with other content.
    EXPECT_EQ(a.st_ino, b.st_ino);
    close(fd);
    // Reused within the same second.
    fd = OpenLogFile(user, ".test", now);
    EXPECT_GE(fd, 0);
    close(fd);

    std::string victim = root + "/victim";
    std::ofstream(victim) << "keep";
    std::string planted = LogDirectory() + LogTimeStamp(now) + ".planted";
    // The link sits at the name the next open is expected to derive from now and the suffix;
    // writing through it would change victim.
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    EXPECT_EQ(OpenLogFile(root + "/other.log", ".planted", now), -1);
    std::ifstream in(victim);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
    EXPECT_EQ(LogTimeStamp(0).empty(), false);
}

TEST(VVLoggerTest, LevelFilterAndLongLines)
{
    MIVO::testing::TempDir temp = MakeRoot();
    const std::string& root = temp.path();
    std::string file = root + "/vv.txt";
    VVLogger& logger = VVLogger::GetInstance();
    ASSERT_EQ(logger.Start(LOG_WARN, file), 0);
    logger.LogSaver();
    VVLOGD("debug line");
    VVLOGI("info line");
    VVLOGW("warn line %d", 1);
    VVLOGE("error with %s", "percent % in arg");
    VVLOGF("fatal line");
    VVLOGW("%s", std::string(1100, 'x').c_str());
    auto check = []() -> int {
        CHECK_TRUE(1 == 2, -1, "value %d", 7);
        return 0;
    };
    EXPECT_EQ(check(), -1);
    logger.Stop();
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    EXPECT_EQ(text.find("debug line"), std::string::npos);
    EXPECT_EQ(text.find("info line"), std::string::npos);
    EXPECT_NE(text.find(" [WARN] "), std::string::npos);
    EXPECT_NE(text.find("warn line 1\n"), std::string::npos);
    EXPECT_NE(text.find("error with percent % in arg\n"), std::string::npos);
    EXPECT_NE(text.find(" [FATAL] "), std::string::npos);
    EXPECT_EQ(text.find("xxxxxxxxxx"), std::string::npos) << "over-long lines are dropped whole";
    // The failing check sits in a lambda, whose function name is operator().
    EXPECT_NE(text.find("CHECK_TRUE(1 == 2) in operator():"), std::string::npos);
    EXPECT_NE(text.find(" FAILED, value 7\n"), std::string::npos);
    // Every line starts with the time text "Y-M-D h:m:s".
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_NE(line.find(" ["), std::string::npos) << line;
        EXPECT_EQ(line.find('-'), 4u) << line;
        count++;
    }
    // Six log calls and one failed check make seven candidates; two are below LOG_WARN and the
    // 1100-character one is dropped, which leaves four.
    EXPECT_EQ(count, 4);
}
