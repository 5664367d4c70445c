/*
 * Runs the parameter calls against real directories under /tmp, chosen through MIVO_PARAM_DIR. The
 * library looks at that environment entry again on later calls, so a setenv moves the next call to
 * another store within the same process. Forked children and the param tool inherit the variable
 * and act as the other processes that write to the store. Where the order of a write and a read
 * matters, a pipe carries the word between parent and child. Children leave by _exit, so they run
 * neither the fixture's teardown nor the remaining tests.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "parameter_watch.h"
#include "parameters.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace MIVO::system;

class ParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library keeps an area by directory name for the life of the process, so each test needs
    // a name of its own: a reused one would answer from the old mapping. mkdtemp fills in the X's
    // in place, hence the array.
    char dir[] = "/tmp/paramstest-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    dir_ = std::string(dir) + "/store";  // created by the first write
    setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
    root_ = dir;
  }
  void TearDown() override {
    unsetenv("MIVO_PARAM_DIR");
    // Removes root_ and not just dir_, as a test may make more directories beside the store.
    EXPECT_EQ(0, system(("rm -rf '" + root_ + "'").c_str()));
  }
  // Puts text into the key's file as a foreign writer would.
  void WriteRaw(const std::string& key, const std::string& text) {
    // Creates the directory and the file, but gives a new key no slot, so its first read takes the
    // foreign text from the file. A key that was read before would go on answering "placeholder"
    // until ReloadParameter.
    ASSERT_TRUE(SetParameter(key, "placeholder"));
    std::ofstream(dir_ + "/" + key, std::ios::binary | std::ios::trunc) << text;
  }
  // Gives back the tool's standard output. The args pass through the shell and are split into
  // words there. The status is the raw one from pclose, not an exit code, so compare it with 0
  // only.
  std::string RunTool(const std::string& args, int* status) {
    std::string cmd = std::string(PARAM_TOOL_PATH) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof(buf), pipe) != nullptr) {
      out += buf;
    }
    *status = pclose(pipe);
    return out;
  }
  std::string dir_;
  std::string root_;
};

TEST_F(ParamsTest, SetThenGetAndUnsetDefaults) {
  std::string value = "stale";
  // Starts from "stale" to show that the default replaces what value held, while the call still
  // returns 0.
  EXPECT_EQ(0, GetStringParameter("sys.media.log.level", value, "def"));
  EXPECT_EQ("def", value);
  EXPECT_EQ("fallback", GetParameter("persist.zaz.prohibit_bluetooth", "fallback"));

  ASSERT_TRUE(SetParameter("persist.zaz.prohibit_bluetooth", "true"));
  // The read before the set left this key a slot that says unset; the set has to update that slot,
  // or this would return "false".
  EXPECT_EQ("true", GetParameter("persist.zaz.prohibit_bluetooth", "false"));
  EXPECT_TRUE(GetBoolParameter("persist.zaz.prohibit_bluetooth", false));
  ASSERT_TRUE(SetParameter("persist.zaz.prohibit_bluetooth", "false"));
  EXPECT_FALSE(GetBoolParameter("persist.zaz.prohibit_bluetooth", true));
  ASSERT_TRUE(SetParameter("sys.media.log.level", ""));
  EXPECT_EQ(0, GetStringParameter("sys.media.log.level", value, "def"));
  EXPECT_EQ("", value);  // an empty value is a value
}

TEST_F(ParamsTest, DeviceTypeIsUnknownUntilSet) {
  EXPECT_EQ("unknown", GetDeviceType());
  ASSERT_TRUE(SetParameter(DEVICE_TYPE_KEY, "phone"));
  EXPECT_EQ("phone", GetDeviceType());
  ASSERT_TRUE(SetParameter(DEVICE_TYPE_KEY, "tablet"));
  EXPECT_EQ("tablet", GetDeviceType());
}

// The digit loop lets values up to 2147483648 through so that "-2147483648" can be read; the range
// check after the sign then turns down the same digits without a minus. The 20-digit text is given
// up inside the loop, before long long can overflow.
TEST_F(ParamsTest, IntAndBoolTakeOnlyWholeValues) {
  struct {
    const char* text;
    int32_t asInt;  // default 99
    int asBool;     // default: -1 means the default came back
  } const cases[] = {
      {"12", 12, -1},          {"-7", -7, -1},       {"+5", 5, -1},
      {"2147483647", INT32_MAX, -1}, {"-2147483648", INT32_MIN, -1},
      {"2147483648", 99, -1},  {"99999999999999999999", 99, -1},
      {"12a", 99, -1},         {" 12", 99, -1},      {"12 ", 99, -1},
      {"", 99, -1},            {"-", 99, -1},        {"0x10", 99, -1},
      {"1", 1, -1},            {"true", 99, 1},      {"false", 99, 0},
      {"TRUE", 99, -1},        {"true ", 99, -1},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SetParameter("test.value", c.text)) << c.text;
    EXPECT_EQ(c.asInt, GetIntParameter("test.value", 99)) << c.text;
    // For -1 both calls must return their own default. One call alone could not tell a parsed
    // value from a default that happens to equal it.
    bool expectedTrue = c.asBool == -1 ? true : c.asBool == 1;
    bool expectedFalse = c.asBool == -1 ? false : c.asBool == 1;
    EXPECT_EQ(expectedTrue, GetBoolParameter("test.value", true)) << c.text;
    EXPECT_EQ(expectedFalse, GetBoolParameter("test.value", false)) << c.text;
  }
}

TEST_F(ParamsTest, BadKeysAndValuesAreRefusedWithALogLine) {
  MIVO::testing::LogCapture capture;
  // The 129 letters are one over kParamKeyMax. The last key is given its length, 7, because a
  // plain literal would end at the NUL and become the valid key "nul".
  const std::string badKeys[] = {"",       "a/b",       "..",        "a..b",      "../escape",
                                 ".hidden", "with space", "tab\tkey", std::string(129, 'k'),
                                 std::string("nul\0key", 7)};
  for (const auto& key : badKeys) {
    EXPECT_FALSE(SetParameter(key, "v")) << key;
    auto records = capture.Take();
    ASSERT_EQ(1u, records.size()) << key;
    EXPECT_EQ("vuparams", records[0].tag);
    EXPECT_EQ(6, records[0].level);
    EXPECT_NE(std::string::npos, records[0].message.find("refused")) << records[0].message;
    std::string value;
    EXPECT_NE(0, GetStringParameter(key, value, "def")) << key;
    EXPECT_EQ("def", value);
    // The refused read logs a line too; it is dropped here so that the next key again starts from
    // none.
    capture.Take();
  }
  EXPECT_TRUE(SetParameter(std::string(128, 'k'), "v"));
  EXPECT_TRUE(SetParameter("a-b_c:d.E9", "v"));

  const std::string badValues[] = {"line\nbreak", "cr\r", std::string("nul\0", 4), std::string(4096, 'v')};
  for (const auto& value : badValues) {
    EXPECT_FALSE(SetParameter("good.key", value));
    auto records = capture.Take();
    ASSERT_EQ(1u, records.size());
    // A value may be private, so the refusal names the key and the size only.
    EXPECT_EQ(std::string::npos, records[0].message.find(value));
  }
  // None of the refused writes left a file behind. The size limit itself, 4095 bytes, is still
  // accepted.
  EXPECT_EQ("unset", GetParameter("good.key", "unset"));
  EXPECT_TRUE(SetParameter("good.key", std::string(4095, 'v')));
  EXPECT_EQ(4095u, GetParameter("good.key", "").size());
}

TEST_F(ParamsTest, ForeignFilesAreReadExactlyOrRefused) {
  WriteRaw("hand.written", "true\n");
  // The line break is kept, not trimmed, so the text is not "true" and both bool reads below
  // return their defaults.
  EXPECT_EQ("true\n", GetParameter("hand.written", ""));
  EXPECT_TRUE(GetBoolParameter("hand.written", true));
  EXPECT_FALSE(GetBoolParameter("hand.written", false));
  // Read in full chunks of 1024 bytes, this fails at the fourth: 3072 + 1024 = 4096 is over the
  // limit of 4095.
  WriteRaw("too.big", std::string(5000, 'x'));
  std::string value;
  EXPECT_NE(0, GetStringParameter("too.big", value, "def"));
  EXPECT_EQ("def", value);
}

TEST_F(ParamsTest, AnotherProcessReadsWholeValuesOnly) {
  const std::string a(3000, 'a');
  const std::string b(3000, 'b');
  ASSERT_TRUE(SetParameter("persist.torn.check", a));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 300; ++i) {
      // The last round, i = 299, is odd and writes a, which the parent checks at the end.
      if (!SetParameter("persist.torn.check", i % 2 ? a : b)) {
        _exit(1);
      }
    }
    SetParameter("persist.torn.done", "true");
    _exit(0);
  }
  int reads = 0;
  // The bound on reads ends the loop if the child fails before it sets the done key; its exit
  // status then reports the failure.
  while (!GetBoolParameter("persist.torn.done", false) && reads < 1000000) {
    std::string value = GetParameter("persist.torn.check", "");
    ASSERT_TRUE(value == a || value == b) << "torn read of " << value.size() << " bytes";
    ++reads;
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(GetParameter("persist.torn.check", "") == a);  // the child's last write
}

// Values that fit a slot, each of one letter and a length of its own, so a
// mix of two writes or a cut one shows.
TEST_F(ParamsTest, ReadersHammeringAKeyNeverSeeATornOrMixedValue) {
  const std::string values[] = {std::string(7, 'a'), std::string(900, 'b'), std::string(4095, 'c'), ""};
  ASSERT_TRUE(SetParameter("persist.hammer", values[0]));
  // Without this read the key would have no slot when the child forks, and the child's sets only
  // update a slot that exists.
  ASSERT_EQ(values[0], GetParameter("persist.hammer", "x"));  // the key has its slot now
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  // Forked before the reader threads start, so the child begins as a copy of a single-threaded
  // process.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    for (int i = 0; i < 2000; ++i) {
      // The last round, i = 1999, gives 1999 % 4 = 3, the empty value expected at the end.
      if (!SetParameter("persist.hammer", values[i % 4])) {
        _exit(1);
      }
    }
    _exit(write(ready[1], "x", 1) == 1 ? 0 : 1);
  }
  // With the parent's write end closed, the read below returns 0 instead of blocking if the child
  // dies early.
  close(ready[1]);
  auto check = [&values](const std::string& value) {
    for (const std::string& known : values) {
      if (value == known) {
        return true;
      }
    }
    return false;
  };
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        // The default "x" is not among the values, so a read that fails or finds the key unset
        // counts as bad too.
        if (!check(GetParameter("persist.hammer", "x"))) {
          bad.fetch_add(1);
        }
      }
    });
  }
  char byte;
  // EXPECT and not ASSERT: returning here would destroy threads that are not joined, which ends
  // the process.
  EXPECT_EQ(1, read(ready[0], &byte, 1));
  done.store(true);
  for (auto& reader : readers) {
    reader.join();
  }
  close(ready[0]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(0, bad.load());
  EXPECT_EQ(values[3], GetParameter("persist.hammer", "x"));  // the last write, seen at once
}

// The reader is told by a pipe that the write returned; its next call must
// give the new value, with no wait.
TEST_F(ParamsTest, WriteByAnotherProcessIsSeenByTheNextCall) {
  ASSERT_TRUE(SetParameter("persist.next.call", "old"));
  ASSERT_EQ("old", GetParameter("persist.next.call", ""));
  // Both keys are read before the fork and so have slots, one with a value and one marked unset.
  // The child's writes must then show through the shared area, as the parent has no reason to open
  // the files again.
  EXPECT_EQ("unset", GetParameter("persist.next.unset", "unset"));
  int go[2];
  int done[2];
  ASSERT_EQ(0, pipe(go));
  ASSERT_EQ(0, pipe(done));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char byte;
    bool ok = read(go[0], &byte, 1) == 1 && SetParameter("persist.next.call", "new") &&
              SetParameter("persist.next.unset", "set");
    _exit(ok && write(done[1], "x", 1) == 1 ? 0 : 1);
  }
  ASSERT_EQ(1, write(go[1], "x", 1));
  char byte;
  ASSERT_EQ(1, read(done[0], &byte, 1));
  EXPECT_EQ("new", GetParameter("persist.next.call", ""));
  EXPECT_EQ("set", GetParameter("persist.next.unset", "unset"));
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {go[0], go[1], done[0], done[1]}) {
    close(fd);
  }
}

// An area that is not ours (bad bytes) or cut short: the files answer,
// after one log line for the directory.
TEST_F(ParamsTest, DamagedAreaFallsBackToTheFilesWithOneLogLine) {
  const std::string contents[] = {std::string(64, 'z'), "MVPARAM1", std::string()};
  int round = 0;
  for (const std::string& bytes : contents) {
    // The failure to map is remembered by directory, so each round needs a new one to be tried and
    // logged again.
    std::string dir = root_ + "/damaged" + std::to_string(round++);
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    std::ofstream(dir + "/.param_area", std::ios::binary) << bytes;
    setenv("MIVO_PARAM_DIR", dir.c_str(), 1);
    // Set up before the first call on this directory, since that call does the mapping and logs
    // the line.
    MIVO::testing::LogCapture capture;
    EXPECT_EQ("def", GetParameter("persist.damaged", "def"));
    ASSERT_TRUE(SetParameter("persist.damaged", "v1"));
    EXPECT_EQ("v1", GetParameter("persist.damaged", "def"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      _exit(SetParameter("persist.damaged", "v2") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // With no area each read opens the file, so the child's write is seen here as well.
    EXPECT_EQ("v2", GetParameter("persist.damaged", "def"));
    auto records = capture.Take();
    ASSERT_EQ(1u, records.size()) << bytes.size();
    EXPECT_NE(std::string::npos, records[0].message.find("damaged")) << records[0].message;
  }
}

// A file changed by hand is told to the shared area; readers then answer
// by the file, also when it is gone or cannot be read.
TEST_F(ParamsTest, ReloadedKeyAnswersByItsChangedFile) {
  ASSERT_TRUE(SetParameter("persist.by.hand", "first"));
  ASSERT_EQ("first", GetParameter("persist.by.hand", ""));
  std::ofstream(dir_ + "/persist.by.hand", std::ios::binary | std::ios::trunc) << "second";
  // Until this call the slot still holds "first", because writing the file directly does not touch
  // the area.
  ASSERT_TRUE(ReloadParameter("persist.by.hand"));
  EXPECT_EQ("second", GetParameter("persist.by.hand", ""));
  ASSERT_EQ(0, unlink((dir_ + "/persist.by.hand").c_str()));
  ASSERT_TRUE(ReloadParameter("persist.by.hand"));
  EXPECT_EQ("gone", GetParameter("persist.by.hand", "gone"));
  // A directory in the file's place can be opened but not read. The reload still returns true and
  // marks the slot to be answered from the file, so the read below fails by itself.
  ASSERT_EQ(0, mkdir((dir_ + "/persist.by.hand").c_str(), 0755));
  ASSERT_TRUE(ReloadParameter("persist.by.hand"));
  std::string value;
  EXPECT_NE(0, GetStringParameter("persist.by.hand", value, "def"));
  EXPECT_EQ("def", value);
  // It has to go first: SetParameter renames a file into place, and that fails over a directory.
  ASSERT_EQ(0, rmdir((dir_ + "/persist.by.hand").c_str()));
  ASSERT_TRUE(SetParameter("persist.by.hand", "third"));
  EXPECT_EQ("third", GetParameter("persist.by.hand", ""));
  EXPECT_FALSE(ReloadParameter("../escape"));
}

TEST_F(ParamsTest, ToolSetsGetsAndLists) {
  int status = 0;
  RunTool("set persist.zaz.x 1", &status);
  EXPECT_EQ(0, status);
  RunTool("set sys.media.log.level 4", &status);
  EXPECT_EQ(0, status);
  EXPECT_EQ("4", GetParameter("sys.media.log.level", ""));  // written by another process
  EXPECT_EQ("1\n", RunTool("get persist.zaz.x", &status));
  EXPECT_EQ("dflt\n", RunTool("get persist.zaz.unset dflt", &status));
  // Sorted by key. The listing goes by files, so the unset key asked for above is absent, and the
  // area's own file is left out for its leading '.'.
  EXPECT_EQ("persist.zaz.x=1\nsys.media.log.level=4\n", RunTool("list", &status));
  EXPECT_EQ("sys.media.log.level=4\n", RunTool("list sys.", &status));
  RunTool("set ../x 1", &status);
  EXPECT_NE(0, status);
  RunTool("frobnicate", &status);
  EXPECT_NE(0, status);
}

}  // namespace

TEST(SecurityPatchTag, NullWhenUnsetEmptyWhenEmpty) {
  char pattern[] = "/tmp/params_tag_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  setenv("MIVO_PARAM_DIR", pattern, 1);
  EXPECT_EQ(nullptr, GetSecurityPatchTag());
  ASSERT_TRUE(SetParameter(SECURITY_PATCH_TAG_KEY, ""));
  // Null means unset or unreadable, so a tag set to the empty string must come back as a pointer
  // to "". Each result is checked before the next call, which may reuse the thread's buffer.
  ASSERT_NE(nullptr, GetSecurityPatchTag());
  EXPECT_STREQ("", GetSecurityPatchTag());
  ASSERT_TRUE(SetParameter(SECURITY_PATCH_TAG_KEY, "2026-11-01"));
  EXPECT_STREQ("2026-11-01", GetSecurityPatchTag());
  unsetenv("MIVO_PARAM_DIR");
  EXPECT_EQ(0, system((std::string("rm -rf '") + pattern + "'").c_str()));
}
