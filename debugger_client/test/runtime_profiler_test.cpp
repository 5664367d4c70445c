/*
 * Types commands into a debugger client session and checks three things: the requests that reach
 * the server, the text that gets printed, and the files that get written. Run gives a command's
 * immediate output, WaitRequest looks at what the server received, and Pump handles the given
 * number of replies and returns what they printed. The counts passed to Pump matter: too low a
 * count leaves replies behind for the next step, and too high a one keeps Pump waiting while the
 * connection is up. PausedTest starts each case at a breakpoint, while ProfilerTest gives each
 * case an empty folder for its output.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lumo_inspector/utils.h"
#include "support/session_fixture.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {
namespace {

using testing::Logged;

// Sorted, because readdir promises no order. A folder that cannot be opened gives the same empty
// list as an empty one.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    return names;
  }
  while (dirent* entry = readdir(dir)) {
    // Copied at once, since the next readdir call may overwrite the entry.
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened reads as "", just like an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The size check must come first: for a text shorter than the suffix the unsigned subtraction
// would wrap and compare would throw.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The counts 3, 1 and 2 take in the replies to enable, break and run, so a test body starts paused
// with no reply pending.
class PausedTest : public testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    Run("enable");
    Pump(3);
    Run("break test.js 5");
    Pump(1);
    Run("run");
    Pump(2);
  }
};

// Indexes are not object ids. The scopes take 1 and 2, obj takes 3, and plain values such as a get
// none; "print 3" must therefore be translated into a request for object "5".
TEST_F(PausedTest, PrintBuildsTheVariableTree) {
  Run("print");
  EXPECT_FALSE(WaitRequest("Runtime.getProperties", R"("params":{"accessorPropertiesOnly":false,"generatePreview":true,"objectId":"0","ownProperties":true})").empty());
  const std::string top =
      "\nCallFrameId: 0\n"
      "1. local\n"
      "       a = 42\n"
      "       b = 43\n"
      "    3. obj = Object\n"
      "       u = undefined\n"
      "2. global\n";
  EXPECT_EQ(Pump(1), top);
  EXPECT_EQ(session().GetDomainManager().GetRuntimeClient().GetObjectId(), "0");

  // Index 3 is obj: its properties go one level deeper.
  Run("print 3");
  EXPECT_FALSE(WaitRequest("Runtime.getProperties", R"("objectId":"5")").empty());
  // The whole tree is printed again, not just the new branch, and obj keeps its index 3 once
  // expanded.
  const std::string deeper =
      "\nCallFrameId: 0\n"
      "1. local\n"
      "       a = 42\n"
      "       b = 43\n"
      "    3. obj = Object\n"
      "           name = mivo\n"
      "           size = 3\n"
      "       u = undefined\n"
      "2. global\n";
  EXPECT_EQ(Pump(1), deeper);
  // Index 2 is the global scope (object 1); an unknown index asks for "0".
  Run("print 2");
  EXPECT_FALSE(WaitRequest("Runtime.getProperties", R"("objectId":"1")").empty());
  Pump(1);
  Run("print 77");
  EXPECT_FALSE(WaitRequest("Runtime.getProperties", R"("objectId":"0")").empty());
  Pump(1);

  // Bad arguments are refused on the spot: the text comes from Run, with no reply to pump.
  EXPECT_EQ(Run("print 1 2"), "print parameters is incorrect\n");
  EXPECT_EQ(Run("print x"), "print parameters is incorrect\n");
}

TEST_F(PausedTest, WatchesAreEvaluatedNowAndAtEveryPause) {
  EXPECT_EQ(Run("watch a"), "exe success, cmd is watch\n");
  // The id is copied from the request itself, so its value is left open while the field order and
  // the other values are pinned exactly.
  EXPECT_EQ(WaitRequest("Debugger.evaluateOnCallFrame"),
            "{\"id\":" + std::to_string(IdOf(WaitRequest("Debugger.evaluateOnCallFrame"))) +
                R"(,"method":"Debugger.evaluateOnCallFrame","params":{"callFrameId":"0","expression":"a",)"
                R"("objectGroup":"watch-group","includeCommandLineAPI":false,"silent":true,"returnByValue":false,)"
                R"("generatePreview":false,"throwOnSideEffect":false}})");
  // The first watch prints the header along with its value.
  EXPECT_EQ(Pump(1), "watch info :\n    a = 42\n>>> ");
  // Alone in flight among several watches, a new one gets no header.
  Run("watch nothing");
  EXPECT_EQ(Pump(1), "    nothing = undefined\n>>> ");
  Run("watch obj");
  // The object is expanded through a properties request answered on the
  // debugger domain.
  EXPECT_EQ(Pump(2), "    obj = { name = mivo, size = 3 }\n>>> ");

  // The next pause evaluates all three again under one header.
  Run("step-over");
  // The step itself accounts for 3 messages and the watches for 4: one evaluation each for a,
  // nothing and obj, plus the properties of obj.
  std::string printed = Pump(3 + 4);
  EXPECT_EQ(printed,
            "6    var obj = { name: \"mivo\", size: 3 };\n>>> watch info :\n    a = 42\n    nothing = undefined\n"
            "    obj = { name = mivo, size = 3 }\n>>> ");
  EXPECT_EQ(Run("watch a b"), "watch parameters is incorrect\n");
}

// The map goes from call frame to object id to scope type. The tree adds indexes that start at 1,
// so object 1 is shown as index 2, which is why "print 2" asks for object "1".
TEST_F(PausedTest, ShowsScopeChainInfoAndTreeRoot) {
  auto info = session().GetStackManager().GetScopeChainInfo();
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[0], (std::map<int32_t, std::string>{{0, "local"}, {1, "global"}}));
  ::testing::internal::CaptureStdout();
  // Only the local scope is passed in, so the output shows that the argument is printed and not
  // the session's own chain.
  session().GetStackManager().PrintScopeChainInfo({{0, {{0, "local"}}}});
  session().GetVariableManager().InitializeTree(info, 0);
  session().GetVariableManager().Printinfo();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "CallFrame ID: 0\n  Object ID: 0, Type: local\n-----------------------\n"
            "CallFrame ID: 0\n  Index: 1\n    Object ID: 0, Type: local\n  Index: 2\n    Object ID: 1, Type: global\n");
}

class ProfilerTest : public testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    folder_ = testing::TempFolder();
    // With an empty folder_, the paths built from it would fall in the working directory.
    ASSERT_FALSE(folder_.empty());
  }
  std::string folder_;
};

// The first call prints with the stream's default six significant digits, 1.23457e+06, and leaves
// std::cout in fixed notation, so the second prints 1234568. The test relies on TearDown having
// restored the stream after earlier tests.
TEST_F(ProfilerTest, HeapUsageSwitchesToFixedNotation) {
  EXPECT_EQ(Run("heapusage"), "exe success, cmd is heapusage\n");
  EXPECT_EQ(Pump(1), "\nUsedSize is: 1.23457e+06\nTotalSize is: 4194304\n");
  Run("hu");
  EXPECT_EQ(Pump(1), "\nUsedSize is: 1234568\nTotalSize is: 4194304\n");
  EXPECT_EQ(Run("heapusage x"), "heapusage parameters is incorrect\n");
}

TEST_F(ProfilerTest, EachSnapshotGetsItsOwnFile) {
  Run("heapdump " + folder_);
  std::string printed = Pump(5);
  Run("hd " + folder_);
  printed += Pump(5);
  auto files = FilesIn(folder_);
  // Heap files are opened for appending, so a shared name would show up here as one file holding
  // both snapshots.
  ASSERT_EQ(files.size(), 2u);
  const std::string expected =
      "{\"snapshot\":\n{\"meta\":{},\"node_count\":2,\"edge_count\":0}\n,\"nodes\":[0,1\n,2,3]\n,"
      "\"edges\":[],\"strings\":[\"mivo\"\n]\n}\n";
  for (const auto& name : files) {
    EXPECT_EQ(name.compare(0, 7, "Heap-0-"), 0) << name;
    EXPECT_TRUE(EndsWith(name, ".heapsnapshot")) << name;
    // Sorted names need not follow the order of the dumps, so each is looked up in the output of
    // both.
    EXPECT_NE(printed.find("heapsnapshot file name is " + folder_ + name + "\n>>> "), std::string::npos);
    std::string content = ReadFile(folder_ + name);
    EXPECT_EQ(content, expected);
    auto json = PtJson::Parse(content);
    ASSERT_NE(json, nullptr);
    EXPECT_TRUE(json->IsObject());
  }
  // Names that are taken get "-1", "-2", ... before the extension.
  std::ofstream(folder_ + "Heap-0-X.heapsnapshot").put('x');
  std::ofstream(folder_ + "Heap-0-X-1.heapsnapshot").put('x');
  // The result is a bare name without the folder, and a free name comes back unchanged.
  EXPECT_EQ(UniqueFileName(folder_, "Heap-0-X", ".heapsnapshot"), "Heap-0-X-2.heapsnapshot");
  EXPECT_EQ(UniqueFileName(folder_, "Heap-0-Y", ".heapsnapshot"), "Heap-0-Y.heapsnapshot");
}

TEST_F(ProfilerTest, TrackingWritesATimelineThenSnapshotsAgain) {
  Run("allocationtrack");
  EXPECT_FALSE(WaitRequest("HeapProfiler.startTrackingHeapObjects", R"("params":{"trackAllocations":true})").empty());
  Pump(2);
  Run("at-stop " + folder_);
  EXPECT_FALSE(WaitRequest("HeapProfiler.stopTrackingHeapObjects", R"("params":{"reportProgress":true})").empty());
  EXPECT_NE(Pump(6).find("heaptimeline file name is " + folder_), std::string::npos);
  // Stopping the tracking must also end the timeline naming, or this dump would get the wrong
  // extension.
  Run("heapdump " + folder_);
  EXPECT_NE(Pump(5).find("heapsnapshot file name is " + folder_), std::string::npos);
  auto files = FilesIn(folder_);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(std::count_if(files.begin(), files.end(), [](auto& f) { return EndsWith(f, ".heaptimeline"); }), 1);

  EXPECT_EQ(Run("sampling x"), "This command does not need to follow a suffix\n");
  Run("sampling");
  EXPECT_FALSE(WaitRequest("HeapProfiler.startSampling", R"("params":{"samplingInterval":16384})").empty());
  Pump(1);
  Run("sampling-stop " + folder_);
  EXPECT_NE(Pump(1).find("heapprofile file name is " + folder_), std::string::npos);
  files = FilesIn(folder_);
  ASSERT_EQ(files.size(), 3u);
  // Found by extension, as its place in the sorted list depends on the generated name.
  auto profile = std::find_if(files.begin(), files.end(), [](auto& f) { return EndsWith(f, ".heapprofile"); });
  ASSERT_NE(profile, files.end());
  EXPECT_NE(PtJson::Parse(ReadFile(folder_ + *profile)), nullptr);
}

// Heap data comes in pieces over several messages, so writes add to the file, while a CPU profile
// comes whole and replaces it. The second CPU text is shorter on purpose: leftover bytes of "long
// first" would show.
TEST_F(ProfilerTest, HeapFilesAppendCpuFilesReplace) {
  HeapProfilerClient& heap = session().GetDomainManager().GetHeapProfilerClient();
  ProfilerClient& cpu = session().GetDomainManager().GetProfilerClient();
  ASSERT_TRUE(heap.WriteHeapProfilerForFile(folder_ + "h", "a"));
  ASSERT_TRUE(heap.WriteHeapProfilerForFile(folder_ + "h", "b"));
  EXPECT_EQ(ReadFile(folder_ + "h"), "ab");
  ASSERT_TRUE(cpu.WriteCpuProfileForFile(folder_ + "c", "long first"));
  ASSERT_TRUE(cpu.WriteCpuProfileForFile(folder_ + "c", "b"));
  EXPECT_EQ(ReadFile(folder_ + "c"), "b");

  // A file that cannot be opened is reported and keeps the folder chosen.
  session().GetProfilerSingleton().SetAddress(folder_);
  logs_.Take();
  // Opening a file for writing does not create its parent folder, so the absent "missing" makes
  // the open fail.
  EXPECT_FALSE(cpu.WriteCpuProfileForFile(folder_ + "missing/c", "x"));
  EXPECT_TRUE(Logged(logs_.Take(), "lumodb: file open error!"));
  EXPECT_EQ(session().GetProfilerSingleton().GetAddress(), folder_);
  EXPECT_FALSE(heap.WriteHeapProfilerForFile(folder_ + "missing/h", "x"));
  EXPECT_TRUE(Logged(logs_.Take(), "lumodb: file open error!"));
}

TEST_F(ProfilerTest, CpuProfilesAreSavedAndListed) {
  EXPECT_EQ(Run("cp"), "exe success, cmd is cpuprofile\n");
  EXPECT_EQ(Run("cp x"), "This command does not need to follow a suffix\n");
  Pump(1);
  logs_.Take();
  // This reply holds no profile to save, so the client just logs that it does not belong to
  // cp-stop.
  Run("cp-enable");
  Pump(1);
  EXPECT_TRUE(Logged(logs_.Take(), "lumodb: the cmd is not cp-stop!"));
  EXPECT_EQ(Run("cp-ssi"), "cpuprofile-setSamplingInterval parameters is incorrect\n");
  Run("cp-ssi 500");
  EXPECT_FALSE(WaitRequest("Profiler.setSamplingInterval", R"("params":{"interval":500})").empty());
  Pump(1);

  EXPECT_EQ(Run("cp-stop " + folder_), "exe success, cmd is cpuprofile-stop\n");
  std::string printed = Pump(1);
  auto files = FilesIn(folder_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(printed, "session 0 cpuprofile file name is " + folder_ + files[0] + "\n>>> ");
  EXPECT_EQ(files[0].compare(0, 6, "CPU-0-"), 0);
  EXPECT_TRUE(EndsWith(files[0], ".cpuprofile"));
  EXPECT_NE(PtJson::Parse(ReadFile(folder_ + files[0])), nullptr);
  // The folder goes back to the default after a profile.
  EXPECT_EQ(session().GetProfilerSingleton().GetAddress(), "/data/");
  // Without an argument the profile goes under the default folder; only the printed path is
  // checked.
  Run("cp-stop");
  EXPECT_NE(Pump(1).find("session 0 cpuprofile file name is /data/CPU-0-"), std::string::npos);
  std::string shown = Run("cp-show");
  // Both profiles are remembered although they went to different folders, and cp-show lists them
  // one per line in this order.
  auto names = session().GetProfilerSingleton().GetCpuNames();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(shown, "exe success, cmd is cpuprofile-show\n" + names[0] + "\n" + names[1] + "\n");
}

}  // namespace
}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
