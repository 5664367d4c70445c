// Buffer dumps through real pads, element matching on factory metadata and
// the GLib memory dumpers of the service's dump command.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <regex>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dumper.h"
#include "glib_mem_dfx.h"
#include "gst_test_env.h"
#include "parameters.h"
#include "service_dump_manager.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Media {
namespace {

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool Exists(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

size_t CountMessages(const std::vector<MIVO::testing::LogRecord>& records, const std::string& needle)
{
  size_t n = 0;
  for (const auto& record : records) {
    n += record.message.find(needle) != std::string::npos ? 1 : 0;
  }
  return n;
}

// A scratch dump directory (MIVO_MEDIA_DUMP_DIR) with its "dump/" folder
// and a private parameter directory, removed afterwards.
class DumperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }
  void SetUp() override
  {
    char dir[] = "/tmp/mivo-dumper-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    ASSERT_EQ(mkdir((root_ + "/dump").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root_ + "/params").c_str(), 0700), 0);
    setenv("MIVO_MEDIA_DUMP_DIR", root_.c_str(), 1);
    setenv("MIVO_PARAM_DIR", (root_ + "/params").c_str(), 1);
  }
  void TearDown() override
  {
    unsetenv("MIVO_MEDIA_DUMP_DIR");
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string DumpFile(const std::string& name) const { return root_ + "/dump/" + name; }

  // An element with a "src" pad whose peer takes every buffer; buffers are
  // pushed on the streaming side as a real upstream element would.
  struct PadRig {
    GstElement* element = nullptr;
    GstPad* src = nullptr;
    GstPad* peer = nullptr;
  };
  static GstFlowReturn TakeBuffer(GstPad*, GstObject*, GstBuffer* buffer)
  {
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
  }
  static PadRig MakeRig(const char* elementName, const char* padName)
  {
    PadRig rig;
    rig.element = gst_bin_new(nullptr);  // an element without pads of its own
    gst_object_ref_sink(rig.element);
    gst_object_set_name(GST_OBJECT(rig.element), elementName);
    rig.src = gst_pad_new(padName, GST_PAD_SRC);
    gst_element_add_pad(rig.element, rig.src);
    rig.peer = gst_pad_new("peer", GST_PAD_SINK);
    gst_pad_set_chain_function(rig.peer, TakeBuffer);
    gst_pad_set_active(rig.peer, TRUE);
    gst_pad_set_active(rig.src, TRUE);
    EXPECT_EQ(gst_pad_link(rig.src, rig.peer), GST_PAD_LINK_OK);
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_BYTES);
    gst_pad_push_event(rig.src, gst_event_new_stream_start("dumper-test"));
    gst_pad_push_event(rig.src, gst_event_new_segment(&segment));
    return rig;
  }
  static void FreeRig(PadRig& rig)
  {
    gst_pad_set_active(rig.src, FALSE);
    gst_pad_set_active(rig.peer, FALSE);
    gst_object_unref(rig.peer);
    gst_object_unref(rig.element);
  }
  static void Push(GstPad* pad, const std::string& bytes)
  {
    GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
    EXPECT_EQ(gst_pad_push(pad, buffer), GST_FLOW_OK);
  }

  std::string root_;
};

TEST_F(DumperTest, EveryBufferThroughTheProbedPadGetsAFileOfItsOwn) {
  PadRig rig = MakeRig("dec0", "src");
  Dumper::AddDumpGstBufferProbe(rig.element, "src");
  Push(rig.src, "first");
  Push(rig.src, "second buffer");
  Push(rig.src, std::string("\0third\0", 7));
  EXPECT_EQ(ReadFile(DumpFile("pad_dec0_src_buf_0")), "first");
  EXPECT_EQ(ReadFile(DumpFile("pad_dec0_src_buf_1")), "second buffer");
  EXPECT_EQ(ReadFile(DumpFile("pad_dec0_src_buf_2")), std::string("\0third\0", 7));
  EXPECT_FALSE(Exists(DumpFile("pad_dec0_src_buf_3")));
  FreeRig(rig);
}

TEST_F(DumperTest, ASlashInANameStaysInsideTheDumpDirectory) {
  PadRig rig = MakeRig("../dec/1", "src/0");
  Dumper::AddDumpGstBufferProbe(rig.element, "src/0");
  Push(rig.src, "bytes");
  EXPECT_EQ(ReadFile(DumpFile("pad_.._dec_1_src_0_buf_0")), "bytes");
  EXPECT_FALSE(Exists(root_ + "/dec"));
  EXPECT_FALSE(Exists(root_ + "/pad_.."));
  FreeRig(rig);
}

TEST_F(DumperTest, ProbeLetsEverythingPassAndLogsWhatItCannotDump) {
  MIVO::testing::LogCapture capture;
  EXPECT_EQ(Dumper::DumpGstBuffer(nullptr, nullptr, nullptr), GST_PAD_PROBE_OK);
  EXPECT_EQ(CountMessages(capture.Take(), "pad != nullptr && info != nullptr, check failed!"), 1u);

  // An event probe writes nothing.
  PadRig rig = MakeRig("ev0", "src");
  GstPadProbeInfo eventInfo = {};
  eventInfo.type = GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM;
  eventInfo.data = gst_event_new_eos();
  EXPECT_EQ(Dumper::DumpGstBuffer(rig.src, &eventInfo, nullptr), GST_PAD_PROBE_OK);
  gst_event_unref(GST_EVENT(eventInfo.data));
  EXPECT_FALSE(Exists(DumpFile("pad_ev0_src_buf_0")));

  // A name the path buffer cannot hold: logged, no file, the buffer passes.
  const std::string longName(5000, 'x');
  gst_object_set_name(GST_OBJECT(rig.element), longName.c_str());
  GstBuffer* buffer = gst_buffer_new_memdup("abc", 3);
  GstPadProbeInfo bufferInfo = {};
  bufferInfo.type = GST_PAD_PROBE_TYPE_BUFFER;
  bufferInfo.data = buffer;
  EXPECT_EQ(Dumper::DumpGstBuffer(rig.src, &bufferInfo, nullptr), GST_PAD_PROBE_OK);
  gst_buffer_unref(buffer);
  EXPECT_EQ(CountMessages(capture.Take(), "dump buffer failed for 0x"), 1u);

  // No such pad: the failed check is logged.
  Dumper::AddDumpGstBufferProbe(rig.element, "nosuchpad");
  EXPECT_EQ(CountMessages(capture.Take(), "pad != nullptr, check failed!"), 1u);
  FreeRig(rig);
}

TEST_F(DumperTest, BufferDumpSwitchIsReadAtEveryCall) {
  EXPECT_FALSE(Dumper::IsEnableDumpGstBuffer());
  const std::pair<const char*, bool> values[] = {{"1", true}, {"0", false}, {"7", true}, {"-1", true},
                                                 {"abc", false}};
  for (const auto& [value, enabled] : values) {
    ASSERT_TRUE(system::SetParameter("sys.media.dump.gstbuffer", value));
    EXPECT_EQ(Dumper::IsEnableDumpGstBuffer(), enabled) << value;
  }
}

// An element class with the metadata of a hardware video decoder.
GType MetaTestElementType()
{
  static GType type = 0;
  if (type == 0) {
    GTypeInfo info = {};
    info.class_size = sizeof(GstElementClass);
    info.instance_size = sizeof(GstElement);
    info.class_init = [](gpointer klass, gpointer) {
      gst_element_class_set_metadata(GST_ELEMENT_CLASS(klass), "meta test", "Codec/Decoder/Video/Hardware",
                                     "metadata of a hardware decoder", "Mivo");
    };
    type = g_type_register_static(GST_TYPE_ELEMENT, "MivoMetaTestElement", &info, static_cast<GTypeFlags>(0));
  }
  return type;
}

TEST_F(DumperTest, MatchElementByMetaNeedsEveryExpectedWord) {
  GstElement* element = GST_ELEMENT(g_object_new(MetaTestElementType(), nullptr));
  gst_object_ref_sink(element);
  struct MatchCase {
    std::vector<std::string_view> words;
    bool matches;
  };
  const MatchCase cases[] = {
      {{"Video", "Decoder"}, true}, {{"Codec"}, true},           {{"Hardware", "Codec", "Video"}, true},
      {{}, true},                   {{"Audio"}, false},          {{"Decoder/Video"}, false},
      {{"Video", "Audio"}, false},  {{"video"}, false},          {{"Vid"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchElementByMeta(*element, GST_ELEMENT_METADATA_KLASS, c.words), c.matches)
        << (c.words.empty() ? "{}" : std::string(c.words[0]));
  }
  MIVO::testing::LogCapture capture;
  EXPECT_FALSE(MatchElementByMeta(*element, "no-such-key", {}));
  auto records = capture.Take();
  ASSERT_EQ(CountMessages(records, "failed to gst_element_get_metadata"), 1u);
  EXPECT_EQ(records[0].tag, "GstUtils");
  gst_object_unref(element);
}

std::vector<std::string> DirectoryEntries(const std::string& path)
{
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    return names;
  }
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') {
      names.push_back(entry->d_name);
    }
  }
  closedir(dir);
  return names;
}

TEST_F(DumperTest, DotGraphOfAStateChangeIsNamedByTimeAndStates) {
  const std::string dotDir = root_ + "/dots";
  ASSERT_EQ(mkdir(dotDir.c_str(), 0700), 0);
  GstElement* pipeline = gst_pipeline_new("dotted");
  gst_object_ref_sink(pipeline);

  // Unset: nothing, silently.
  MIVO::testing::LogCapture capture;
  Dumper::DumpDotGraph(*GST_PIPELINE(pipeline), GST_STATE_READY, GST_STATE_PAUSED);
  EXPECT_TRUE(DirectoryEntries(dotDir).empty());

  ASSERT_TRUE(system::SetParameter("sys.media.dump.dot.path", dotDir));
  Dumper::DumpDotGraph(*GST_PIPELINE(pipeline), GST_STATE_READY, GST_STATE_PAUSED);
  auto files = DirectoryEntries(dotDir);
  ASSERT_EQ(files.size(), 1u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(files[0], match,
                               std::regex(R"((\d+)\.(\d+)\.(\d+)\.(\d+)-media-pipeline\.0x([0-9A-F]{6})\.READY_PAUSED\.dot)")))
      << files[0];
  EXPECT_LT(std::stoi(match[2]), 60);
  EXPECT_LT(std::stoi(match[3]), 60);
  EXPECT_LT(std::stoi(match[4]), 1000);
  const uint64_t hours = static_cast<uint64_t>(time(nullptr)) / 3600;
  EXPECT_LE(hours - std::stoull(match[1]), 1u);
  char id[8];
  snprintf(id, sizeof(id), "%06lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pipeline) & 0xFFFFF8));
  EXPECT_EQ(match[5].str(), id);
  EXPECT_EQ(ReadFile(dotDir + "/" + files[0]).rfind("digraph", 0), 0u);

  // A directory that does not exist is logged; a state beyond PLAYING is
  // refused before the parameter is read.
  capture.Take();
  ASSERT_TRUE(system::SetParameter("sys.media.dump.dot.path", root_ + "/missing"));
  Dumper::DumpDotGraph(*GST_PIPELINE(pipeline), GST_STATE_READY, GST_STATE_PAUSED);
  EXPECT_EQ(CountMessages(capture.Take(), "invalid dump path: " + root_ + "/missing"), 1u);
  for (const auto& [oldState, newState] : {std::pair<int, int>{5, 3}, {3, -1}}) {
    Dumper::DumpDotGraph(*GST_PIPELINE(pipeline), oldState, newState);
    auto records = capture.Take();
    EXPECT_EQ(CountMessages(records, "invalid state, oldState: " + std::to_string(oldState) +
                                         ", newState: " + std::to_string(newState)),
              1u);
    EXPECT_EQ(CountMessages(records, "invalid dump path"), 0u);
  }
  EXPECT_EQ(DirectoryEntries(dotDir).size(), 1u);
  gst_object_unref(pipeline);
}

std::string DumpThroughPipe(const std::u16string& name, int32_t& result)
{
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_TRUE(ServiceDumpManager::GetInstance().Dump(name, fds[1], &result));
  close(fds[1]);
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof(chunk))) > 0) {
    text.append(chunk, static_cast<size_t>(n));
  }
  close(fds[0]);
  return text;
}

TEST_F(DumperTest, GlibDumpersWriteTheMemoryStatisticsTextUnchanged) {
  ASSERT_TRUE(system::SetParameter("sys.media.dump.mem.open", "TRUE"));
  EngineDumpManager::GetInstance().Init();  // reads the switch through GetGMemDump

  // Records made through the accounting hooks, as the patched GLib would.
  alignas(16) static char block[64];
  alignas(16) static char poolBlock[64];
  GMemAllocDfx(block, 4321);
  GMemPoolAllocDfx(poolBlock, 16, 777);

  int32_t result = -1;
  std::string mem = DumpThroughPipe(u"glibmem", result);
  EXPECT_EQ(result, 0);
  std::string expected;
  GetGMemDump(expected);
  EXPECT_EQ(mem, expected);
  EXPECT_NE(mem.find("size:4321"), std::string::npos) << mem;

  result = -1;
  std::string pool = DumpThroughPipe(u"glibpool", result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(pool.find("size:777\nalignment:16"), std::string::npos) << pool;

  // Descriptor -1: nothing written, result 0.
  EXPECT_EQ(EngineDumpManager::GetInstance().DumpGlibMemInfo(-1), 0);
  EXPECT_EQ(EngineDumpManager::GetInstance().DumpGlibMemPoolInfo(-1), 0);
  GMemFreeDfx(block);
  GMemPoolFreeDfx(poolBlock);
  ASSERT_TRUE(system::SetParameter("sys.media.dump.mem.open", "FALSE"));
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
