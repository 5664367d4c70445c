// CreateEngineFactory as the media service calls it: the framework starts
// once, the level parameter is re-applied at every create, and GLib's and
// GStreamer's logs reach the platform log.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "avcodec_ability_singleton.h"
#include "i_engine_factory.h"
#include "parameters.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Media {
namespace {

using Records = std::vector<MIVO::testing::LogRecord>;

size_t CountMessages(const Records& records, const std::string& needle)
{
  return std::count_if(records.begin(), records.end(),
                       [&needle](const auto& record) { return record.message.find(needle) != std::string::npos; });
}

// A private parameter directory and a private copy of the warmed registry,
// both made before GStreamer starts and removed at the end.
class FactoryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override
  {
    char params[] = "/tmp/mivo-factory-params-XXXXXX";
    ASSERT_NE(mkdtemp(params), nullptr);
    paramDir_ = params;
    setenv("MIVO_PARAM_DIR", paramDir_.c_str(), 1);
    char registry[] = "/tmp/mivo-factory-registry-XXXXXX";
    int fd = mkstemp(registry);
    ASSERT_GE(fd, 0);
    close(fd);
    registry_ = registry;
    if (const char* warm = std::getenv("MIVO_GST_WARM_REGISTRY")) {
      std::ifstream in(warm, std::ios::binary);
      std::ofstream out(registry_, std::ios::binary | std::ios::trunc);
      out << in.rdbuf();
    }
    setenv("GST_REGISTRY_1_0", registry_.c_str(), 1);
  }
  void TearDown() override
  {
    unlink(registry_.c_str());
    std::string command = "rm -rf '" + paramDir_ + "'";
    (void)std::system(command.c_str());
  }

 private:
  std::string paramDir_;
  std::string registry_;
};

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FactoryEnvironment);

using FactoryPtr = std::unique_ptr<IEngineFactory>;

// The first test to run starts the framework: this one runs first.
TEST(EngineFactoryTest, StartsTheFrameworkOnceForTwoFactories) {
  MIVO::testing::LogCapture capture;
  FactoryPtr first(CreateEngineFactory());
  FactoryPtr second(CreateEngineFactory());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(gst_is_initialized());
  auto records = capture.Take();
  EXPECT_EQ(CountMessages(records, "SetUp GstLoader argc=3"), 1u);
  EXPECT_EQ(CountMessages(records, "SetUp GstLoader finished!"), 1u);

  EXPECT_EQ(first->Score(IEngineFactory::SCENE_PLAYBACK, 0, "file:///a.mp4"), 1);
  EXPECT_EQ(second->Score(IEngineFactory::SCENE_AVCODEC, -5, ""), 1);
}

TEST(EngineFactoryTest, CodecListSlotGivesTheRegistrysEngineAndEverySlotIsFilled) {
  FactoryPtr factory(CreateEngineFactory());
  ASSERT_NE(factory, nullptr);
  auto codecList = factory->CreateAVCodecListEngine();
  ASSERT_NE(codecList, nullptr);
  auto records = codecList->GetCodecCapabilityInfos();
  auto registry = AVCodecAbilitySingleton::GetInstance().GetCapabilityDataArray();
  ASSERT_EQ(records.size(), registry.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].codecName, registry[i].codecName);
  }

  MIVO::testing::LogCapture capture;
  EXPECT_NE(factory->CreatePlayerEngine(1, 2, 3), nullptr);
  EXPECT_NE(factory->CreateRecorderEngine(1, 2, 3, 4), nullptr);
  EXPECT_NE(factory->CreateAVMetadataHelperEngine(), nullptr);
  EXPECT_NE(factory->CreateAVCodecEngine(), nullptr);
  auto logged = capture.Take();
  // Each create re-applied the levels first.
  EXPECT_EQ(CountMessages(logged, "sys.media.log.level"), 4u);
}

GstDebugLevel CategoryLevel(const char* name)
{
  GstDebugCategory* category = _gst_debug_get_category(name);
  return category != nullptr ? gst_debug_category_get_threshold(category) : GST_LEVEL_NONE;
}

TEST(EngineFactoryTest, LevelParameterAppliesToEnginesCreatedAfterwardsAndPersists) {
  FactoryPtr factory(CreateEngineFactory());
  ASSERT_NE(factory, nullptr);
  // Registered by their elements in the product; here by the test.
  (void)_gst_debug_category_new("vencbase", 0, "test");
  (void)_gst_debug_category_new("curlhttpsrc", 0, "test");
  ASSERT_EQ(_gst_debug_get_category("vdecbase"), nullptr);

  ASSERT_TRUE(system::SetParameter("sys.media.log.level", "*:T,vdecbase:E,mivofoo:I"));
  (void)factory->CreateAVCodecListEngine();
  EXPECT_EQ(gst_debug_get_default_threshold(), GST_LEVEL_TRACE);
  EXPECT_EQ(CategoryLevel("vencbase"), GST_LEVEL_DEBUG);
  EXPECT_EQ(CategoryLevel("curlhttpsrc"), GST_LEVEL_DEBUG);

  // Once its element registers it, the next create gives vdecbase its letter.
  (void)_gst_debug_category_new("vdecbase", 0, "test");
  (void)_gst_debug_category_new("mivofoo", 0, "test");
  (void)factory->CreateAVCodecListEngine();
  EXPECT_EQ(CategoryLevel("vdecbase"), GST_LEVEL_ERROR);
  EXPECT_EQ(CategoryLevel("mivofoo"), GST_LEVEL_INFO);

  // Without the parameter every letter set so far stays.
  ASSERT_TRUE(system::SetParameter("sys.media.log.level", ""));
  (void)factory->CreateAVCodecListEngine();
  EXPECT_EQ(gst_debug_get_default_threshold(), GST_LEVEL_TRACE);
  EXPECT_EQ(CategoryLevel("vdecbase"), GST_LEVEL_ERROR);
  EXPECT_EQ(CategoryLevel("mivofoo"), GST_LEVEL_INFO);
  EXPECT_EQ(CategoryLevel("vencbase"), GST_LEVEL_DEBUG);

  ASSERT_TRUE(system::SetParameter("sys.media.log.level", "*:W"));
  (void)factory->CreateAVCodecListEngine();
  EXPECT_EQ(gst_debug_get_default_threshold(), GST_LEVEL_WARNING);
}

TEST(EngineFactoryTest, GLibAndGStreamerLogsReachThePlatformLog) {
  FactoryPtr factory(CreateEngineFactory());
  ASSERT_NE(factory, nullptr);
  GstDebugCategory* category = _gst_debug_category_new("mivofactory", 0, "test");
  gst_debug_category_set_threshold(category, GST_LEVEL_TRACE);

  MIVO::testing::LogCapture capture;
  g_log("MivoTest", G_LOG_LEVEL_WARNING, "a glib warning %d", 1);
  g_log("GStreamer", G_LOG_LEVEL_CRITICAL, "a gstreamer critical");
  g_log("MivoTest", G_LOG_LEVEL_MESSAGE, "a glib message");
  GST_CAT_LEVEL_LOG(category, GST_LEVEL_FIXME, nullptr, "a fixme line");
  GST_CAT_LEVEL_LOG(category, GST_LEVEL_WARNING, nullptr, "a warning line");
  auto records = capture.Take();

  auto find = [&records](const std::string& message) -> const MIVO::testing::LogRecord* {
    for (const auto& record : records) {
      if (record.message.find(message) != std::string::npos) {
        return &record;
      }
    }
    return nullptr;
  };
  const auto* warning = find("[glog] a glib warning 1");
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->level, 5);
  EXPECT_EQ(warning->tag, "MivoTest");
  const auto* critical = find("[glog] a gstreamer critical");
  ASSERT_NE(critical, nullptr);
  EXPECT_EQ(critical->level, 6);
  EXPECT_EQ(critical->tag, "GStreamer");
  EXPECT_EQ(find("a glib message"), nullptr);
  EXPECT_EQ(find("a fixme line"), nullptr);
  const auto* gstWarning = find("a warning line");
  ASSERT_NE(gstWarning, nullptr);
  EXPECT_EQ(gstWarning->level, 5);
  EXPECT_EQ(gstWarning->tag, "mivofactory");
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
