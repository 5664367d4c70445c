// The level parser and the two log bridges, called directly (this test
// carries its own copy of the loader unit).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gst_loader.h"
#include "gst_test_env.h"
#include "media_dfx.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Media {
namespace {

using LevelMap = std::map<std::string, char>;

const LevelMap kInitialLevels = {
    {"*", 'W'}, {"vdecbase", 'D'}, {"vencbase", 'D'}, {"prosurallocator", 'D'}, {"curlhttpsrc", 'D'},
};

LevelMap With(LevelMap map, const LevelMap& changes)
{
  for (const auto& [name, letter] : changes) {
    map[name] = letter;
  }
  return map;
}

struct LevelCase {
  std::string value;
  size_t taken;
  LevelMap expected;
};

TEST(LogLevelParserTest, TakesWellFormedItemsOnly) {
  const std::string name127(127, 'n');
  const std::string name128(128, 'n');
  const LevelCase cases[] = {
      {"", 0, kInitialLevels},
      {"*:x", 0, kInitialLevels},
      {"*:", 0, kInitialLevels},
      {"*", 0, kInitialLevels},
      {"*:d", 0, kInitialLevels},
      {"*:F", 0, kInitialLevels},  // FIXME has no letter
      {":D", 0, kInitialLevels},
      {",,, ,", 0, kInitialLevels},
      {"*:T,vdecbase:E", 2, With(kInitialLevels, {{"*", 'T'}, {"vdecbase", 'E'}})},
      {" foo : DEBUG , bar:Log ", 2, With(kInitialLevels, {{"foo", 'D'}, {"bar", 'L'}})},
      {"x:I:extra", 1, With(kInitialLevels, {{"x", 'I'}})},
      {"a:b:c", 0, kInitialLevels},
      {"vdecbase:E,vdecbase:W", 2, With(kInitialLevels, {{"vdecbase", 'W'}})},
      {name127 + ":E", 1, With(kInitialLevels, {{name127, 'E'}})},
      {name128 + ":E", 0, kInitialLevels},
  };
  for (const auto& c : cases) {
    LevelMap map = kInitialLevels;
    EXPECT_EQ(MergeLogLevelItems(c.value, map), c.taken) << c.value;
    EXPECT_EQ(map, c.expected) << c.value;
  }
}

TEST(LogLevelParserTest, AFullMapTakesNoNewCategoryButExistingOnesStillChange) {
  LevelMap map = kInitialLevels;
  std::string value;
  for (size_t i = 0; map.size() + i < kMaxLogCategories; ++i) {
    value += "cat" + std::to_string(i) + ":I,";
  }
  MergeLogLevelItems(value, map);
  ASSERT_EQ(map.size(), kMaxLogCategories);

  EXPECT_EQ(MergeLogLevelItems("newcat:E,cat0:T,*:L", map), 2u);
  EXPECT_EQ(map.size(), kMaxLogCategories);
  EXPECT_EQ(map.count("newcat"), 0u);
  EXPECT_EQ(map["cat0"], 'T');
  EXPECT_EQ(map["*"], 'L');
}

TEST(LogLevelParserTest, LettersMapToTheirLevels) {
  const std::pair<char, GstDebugLevel> letters[] = {
      {'E', GST_LEVEL_ERROR}, {'W', GST_LEVEL_WARNING}, {'I', GST_LEVEL_INFO},
      {'D', GST_LEVEL_DEBUG}, {'L', GST_LEVEL_LOG},     {'T', GST_LEVEL_TRACE},
  };
  for (const auto& [letter, expected] : letters) {
    GstDebugLevel level = GST_LEVEL_NONE;
    EXPECT_TRUE(GstLevelFromLetter(letter, level)) << letter;
    EXPECT_EQ(level, expected) << letter;
  }
  for (char letter : {'e', 'd', 'F', 'M', 'N', '\0', '*'}) {
    GstDebugLevel level = GST_LEVEL_NONE;
    EXPECT_FALSE(GstLevelFromLetter(letter, level)) << static_cast<int>(letter);
  }
}

struct GLogCase {
  int flags;
  int expectedLevel;  // 0: dropped
};

TEST(GLogBridgeTest, WritesErrorsAndWarningsToThePlatformLogOnly) {
  const GLogCase cases[] = {
      {G_LOG_FLAG_RECURSION, 6},
      {G_LOG_LEVEL_ERROR, 6},
      {G_LOG_LEVEL_CRITICAL, 6},
      {G_LOG_LEVEL_WARNING, 5},
      {G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL, 0},
      {G_LOG_LEVEL_WARNING | G_LOG_FLAG_FATAL, 0},
      {G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL, 0},
      {G_LOG_FLAG_FATAL, 0},
      {G_LOG_LEVEL_MESSAGE, 0},
      {G_LOG_LEVEL_INFO, 0},
      {G_LOG_LEVEL_DEBUG, 0},
      {G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE, 0},
  };
  MIVO::testing::LogCapture capture;
  DfxLogDump::GetInstance().Clear();
  for (const auto& c : cases) {
    const std::string text = "glib case " + std::to_string(c.flags);
    GLogCallbackFunc("TestDomain", static_cast<GLogLevelFlags>(c.flags), text.c_str(), nullptr);
    auto records = capture.Take();
    if (c.expectedLevel == 0) {
      EXPECT_TRUE(records.empty()) << c.flags;
      continue;
    }
    ASSERT_EQ(records.size(), 1u) << c.flags;
    EXPECT_EQ(records[0].level, c.expectedLevel);
    EXPECT_EQ(records[0].tag, "TestDomain");
    EXPECT_EQ(records[0].domain, 0xD002B2Bu);
    EXPECT_EQ(records[0].message, "[glog] " + text);
  }
  GLogCallbackFunc(nullptr, G_LOG_LEVEL_WARNING, "no domain", nullptr);
  GLogCallbackFunc("TestDomain", G_LOG_LEVEL_WARNING, nullptr, nullptr);
  auto records = capture.Take();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].tag, "GstLoader");
  EXPECT_EQ(records[0].message, "[glog] no domain");
  for (const auto& line : DfxLogDump::GetInstance().GetLines()) {
    EXPECT_EQ(line.find("[glog]"), std::string::npos) << line;
  }
}

class GstBridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    testing::InitGstOnce();
    category_ = _gst_debug_category_new("mivobridge", 0, "bridge test");
  }
  void SetUp() override
  {
    gst_debug_add_log_function(GstLogCallbackFunc, nullptr, nullptr);
    DfxLogDump::GetInstance().Clear();
  }
  void TearDown() override { gst_debug_remove_log_function(GstLogCallbackFunc); }
  static GstDebugCategory* category_;
};
GstDebugCategory* GstBridgeTest::category_ = nullptr;

struct GstLevelCase {
  GstDebugLevel level;
  int expectedLevel;  // 0: dropped
  const char* dumpLevel;
};

TEST_F(GstBridgeTest, MapsLevelsAndWritesBothLogs) {
  const GstLevelCase cases[] = {
      {GST_LEVEL_ERROR, 6, "LOGE"}, {GST_LEVEL_WARNING, 5, "LOGW"}, {GST_LEVEL_FIXME, 0, nullptr},
      {GST_LEVEL_INFO, 4, "LOGI"},  {GST_LEVEL_DEBUG, 3, "LOGD"},   {GST_LEVEL_LOG, 3, "LOGD"},
      {GST_LEVEL_TRACE, 3, "LOGD"}, {GST_LEVEL_MEMDUMP, 0, nullptr},
  };
  gst_debug_category_set_threshold(category_, GST_LEVEL_MEMDUMP);
  GstElement* element = gst_element_factory_make("identity", "bridged0");
  ASSERT_NE(element, nullptr);
  char id[16];
  snprintf(id, sizeof(id), "%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(element) & 0xFFFFFF));

  MIVO::testing::LogCapture capture;
  for (const auto& c : cases) {
    DfxLogDump::GetInstance().Clear();
    gst_debug_log(category_, c.level, "file.c", "the_function", 77, G_OBJECT(element), "level %d text",
                  static_cast<int>(c.level));
    auto records = capture.Take();
    const std::string text = "level " + std::to_string(static_cast<int>(c.level)) + " text";
    auto lines = DfxLogDump::GetInstance().GetLines();
    if (c.expectedLevel == 0) {
      EXPECT_TRUE(records.empty()) << c.level;
      EXPECT_TRUE(lines.empty()) << c.level;
      continue;
    }
    ASSERT_EQ(records.size(), 1u) << c.level;
    EXPECT_EQ(records[0].level, c.expectedLevel);
    EXPECT_EQ(records[0].tag, "mivobridge");
    EXPECT_EQ(records[0].message, "{the_function():77} [gst::bridged0:" + std::string(id) + "] " + text);
    ASSERT_EQ(lines.size(), 1u) << c.level;
    EXPECT_NE(lines[0].find(std::string(c.dumpLevel) + " mivobridge: {the_function():77} [gst::bridged0:" + id +
                            "] " + text),
              std::string::npos)
        << lines[0];
  }
  gst_object_unref(element);
}

TEST_F(GstBridgeTest, DropsMessagesAboveTheThresholdAndFillsMissingObjectNames) {
  gst_debug_category_set_threshold(category_, GST_LEVEL_INFO);
  MIVO::testing::LogCapture capture;
  gst_debug_log(category_, GST_LEVEL_DEBUG, "f.c", "fn", 1, nullptr, "too verbose");
  EXPECT_TRUE(capture.Take().empty());

  // No object, an object that is not a GstObject (GStreamer always passes a
  // function name).
  GObject* plain = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  gst_debug_log(category_, GST_LEVEL_INFO, "f.c", "fn", 2, nullptr, "bare");
  gst_debug_log(category_, GST_LEVEL_INFO, "f.c", "fn", 3, plain, "plain object");
  auto records = capture.Take();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "{fn():2} [gst:: :0] bare");
  char id[16];
  snprintf(id, sizeof(id), "%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(plain) & 0xFFFFFF));
  EXPECT_EQ(records[1].message, "{fn():3} [gst:: :" + std::string(id) + "] plain object");
  g_object_unref(plain);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
