// The byte-buffer ports in real pipelines: stable indexes, the owner rules of
// the slots, end of stream, flush, codec data and the bounds of a queued
// region.
#include <gtest/gtest.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "codec_test_obs.h"
#include "gst_shmem_allocator.h"
#include "gst_test_env.h"
#include "media_errors.h"
#include "sink_base.h"
#include "src_base.h"

namespace {
using namespace MIVO::Media;
using MIVO::Media::testing::CodecReport;
using MIVO::Media::testing::QueueingObs;

// Port configuration for the tests. The buffer size sets the size of the port's blocks, which the
// region checks rely on; with codecData set, the port demands codec data before any frame.
std::shared_ptr<ProcessorConfig> Config(const char* caps, uint32_t bufferSize, bool codecData = false)
{
  auto config = std::make_shared<ProcessorConfig>(gst_caps_from_string(caps));
  config->bufferSize_ = bufferSize;
  config->needCodecData_ = codecData;
  return config;
}

// appsrc feeding the output port's "sharedmemsink".
class OutputPortTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    MIVO::Media::testing::InitGstOnce();
    // The port is initialised, given its observer and configured before its element joins the
    // pipeline, so nothing can flow while the port is only half set up.
    ASSERT_EQ(port_.Init(), MSERR_OK);
    ASSERT_EQ(port_.SetCallback(obs_), MSERR_OK);
    ASSERT_EQ(port_.Configure(Config("application/x-test", 256)), MSERR_OK);
    pipeline_ = gst_pipeline_new("output-port");
    source_ = gst_element_factory_make("appsrc", nullptr);
    GstCaps* caps = gst_caps_from_string("application/x-test");
    // appsrc counts in bytes by default; the time format makes the timestamps on pushed buffers
    // valid. The property keeps its own reference to the caps, so the local one is dropped next.
    g_object_set(source_, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline_), source_, port_.GetElement(), nullptr);
    ASSERT_TRUE(gst_element_link(source_, port_.GetElement()));
    ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  }
  void TearDown() override
  {
    // Null if an assertion in SetUp ended it early. Otherwise the pipeline must reach NULL before
    // its last reference goes, and this happens while port_ still exists.
    if (pipeline_ != nullptr) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
  }
  // Sends one 16-byte buffer filled with a single value, so a test can recognise it by its first
  // byte. appsrc takes over the buffer, so it is not released here.
  void Push(uint8_t fill, GstClockTime pts = 0)
  {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 16, nullptr);
    gst_buffer_memset(buffer, 0, fill, 16);
    GST_BUFFER_PTS(buffer) = pts;
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(source_), buffer), GST_FLOW_OK);
  }
  // Asks for output reports only. A format report that came earlier stays queued, and the format
  // test collects it afterwards.
  CodecReport NextOutput()
  {
    CodecReport report{CodecReport::kError};
    EXPECT_TRUE(obs_->Next(CodecReport::kOutput, report));
    return report;
  }

  std::shared_ptr<QueueingObs> obs_ = std::make_shared<QueueingObs>();
  SinkBytebufferImpl port_;
  GstElement* pipeline_ = nullptr;
  GstElement* source_ = nullptr;
};

TEST_F(OutputPortTest, SlotOwnerRules)
{
  Push(7, 5 * GST_MSECOND);
  CodecReport report = NextOutput();
  EXPECT_EQ(report.info.size, 16);
  // The port converts nanoseconds to microseconds: 5 ms is 5000000 ns, reported as 5000.
  EXPECT_EQ(report.info.presentationTimeUs, 5000);
  uint32_t index = report.index;
  // Not yet taken: releasing is refused; past the list: refused.
  EXPECT_EQ(port_.ReleaseOutputBuffer(index, false), MSERR_INVALID_OPERATION);
  EXPECT_EQ(port_.GetOutputBuffer(index + 1), nullptr);
  EXPECT_EQ(port_.ReleaseOutputBuffer(index + 1, false), MSERR_INVALID_OPERATION);
  std::shared_ptr<AVSharedMemory> block = port_.GetOutputBuffer(index);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetBase()[0], 7);
  EXPECT_EQ(port_.GetOutputBuffer(index), nullptr);  // taken already
  EXPECT_EQ(port_.ReleaseOutputBuffer(index, false), MSERR_OK);
  // The first release returned the slot to the port, so a second one must fail. Otherwise one
  // block could be given back twice.
  EXPECT_EQ(port_.ReleaseOutputBuffer(index, false), MSERR_INVALID_OPERATION);
  EXPECT_EQ(port_.GetOutputBuffer(index), nullptr);
}

TEST_F(OutputPortTest, FormatOnceBeforeTheFirstSampleAndAgainAfterFlushStableIndexes)
{
  std::vector<uint32_t> indexes;
  // Each sample is taken and released before the next is pushed, so one slot at a time is in use
  // and the indexes show whether blocks are reused.
  for (int i = 0; i < 30; i++) {
    Push(static_cast<uint8_t>(i));
    CodecReport report = NextOutput();
    indexes.push_back(report.index);
    ASSERT_NE(port_.GetOutputBuffer(report.index), nullptr);
    ASSERT_EQ(port_.ReleaseOutputBuffer(report.index, false), MSERR_OK);
  }
  CodecReport format{CodecReport::kError};
  EXPECT_TRUE(obs_->Next(CodecReport::kFormat, format, std::chrono::milliseconds(0)));
  // The single report was removed just above; none left means that 30 samples with unchanged caps
  // caused only one.
  EXPECT_EQ(obs_->Count(CodecReport::kFormat), 0u);
  // Released blocks come back under their index: few indexes for 30 samples.
  EXPECT_LE(*std::max_element(indexes.begin(), indexes.end()), 10u);

  // Flush forgets the slots and the format already reported, so the next sample starts again at
  // index 0 with a new format report.
  ASSERT_EQ(port_.Flush(), MSERR_OK);
  Push(1);
  CodecReport again = NextOutput();
  EXPECT_EQ(again.index, 0u);  // indexes restart
  EXPECT_TRUE(obs_->Next(CodecReport::kFormat, format, std::chrono::milliseconds(0)));
}

TEST_F(OutputPortTest, EndOfStreamAndMissingTimestamp)
{
  // GST_CLOCK_TIME_NONE is 18446744073709551615; dividing by 1000 drops the last three digits.
  Push(1, GST_CLOCK_TIME_NONE);
  CodecReport sample = NextOutput();
  // The all-ones timestamp divided by 1000, as the client has always seen it.
  EXPECT_EQ(static_cast<uint64_t>(sample.info.presentationTimeUs), 18446744073709551ULL);
  EXPECT_FALSE(port_.IsEos());
  // The end of stream travels behind the sample already pushed, so IsEos is false until the sink
  // has seen it and true from then until Flush.
  gst_app_src_end_of_stream(GST_APP_SRC(source_));
  CodecReport eos = NextOutput();
  EXPECT_EQ(eos.index, EOS_BUFFER_INDEX);
  EXPECT_EQ(eos.info.size, 0);
  EXPECT_EQ(eos.flag, AVCODEC_BUFFER_FLAG_EOS);
  EXPECT_TRUE(port_.IsEos());
  ASSERT_EQ(port_.Flush(), MSERR_OK);
  EXPECT_FALSE(port_.IsEos());
}

// Frames written by upstream into the sink's blocks reach the client as
// those blocks; blocks the client writes leave the input port as they are.
TEST(PortCopiesTest, NoFrameDataIsCopiedByThePortsOrTheSinkPool)
{
  MIVO::Media::testing::InitGstOnce();
  auto obs = std::make_shared<QueueingObs>();
  SinkBytebufferImpl output;
  ASSERT_EQ(output.Init(), MSERR_OK);
  ASSERT_EQ(output.SetCallback(obs), MSERR_OK);
  // An I420 frame of 64 by 48 takes 64 * 48 * 3 / 2 = 4608 bytes, so one block holds one whole
  // frame.
  ASSERT_EQ(output.Configure(Config("video/x-raw, format=(string)I420", 64 * 48 * 3 / 2)), MSERR_OK);
  GstElement* pipeline = gst_pipeline_new("zero-copy");
  GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
  g_object_set(source, "num-buffers", 20, nullptr);
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  // Pins the generator to the size used for the blocks above; another size would no longer fit
  // them exactly.
  GstCaps* caps = gst_caps_from_string("video/x-raw, format=I420, width=64, height=48");
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  gst_bin_add_many(GST_BIN(pipeline), source, filter, output.GetElement(), nullptr);
  ASSERT_TRUE(gst_element_link_many(source, filter, output.GetElement(), nullptr));
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  // Takes exactly the 20 frames the source makes. Each is released at once, so that its block can
  // return to the sink's pool for a later frame.
  for (int frames = 0; frames < 20;) {
    CodecReport report{CodecReport::kError};
    ASSERT_TRUE(obs->Next(CodecReport::kOutput, report));
    ASSERT_NE(output.GetOutputBuffer(report.index), nullptr);
    ASSERT_EQ(output.ReleaseOutputBuffer(report.index, false), MSERR_OK);
    frames++;
  }
  // Starts at 1 so that a property read that wrote nothing fails the check for 0.
  guint64 copied = 1;
  g_object_get(output.GetElement(), "copied-buffers", &copied, nullptr);
  EXPECT_EQ(copied, 0u);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

TEST(SinkBaseTest, OnlySingleKnownFlagsPassThrough)
{
  MIVO::Media::testing::InitGstOnce();
  // A single known bit passes through. The value 3 combines 1 and 2, and 16 is no known flag, so
  // both come out as NONE, as does a buffer without the meta.
  struct Case {
    bool meta;
    uint32_t value;
    AVCodecBufferFlag expected;
  } cases[] = {
      {false, 0, AVCODEC_BUFFER_FLAG_NONE},         {true, 1, AVCODEC_BUFFER_FLAG_EOS},
      {true, 2, AVCODEC_BUFFER_FLAG_SYNC_FRAME},    {true, 4, AVCODEC_BUFFER_FLAG_PARTIAL_FRAME},
      {true, 8, AVCODEC_BUFFER_FLAG_CODEC_DATA},    {true, 3, AVCODEC_BUFFER_FLAG_NONE},
      {true, 16, AVCODEC_BUFFER_FLAG_NONE},
  };
  for (const Case& c : cases) {
    GstBuffer* buffer = gst_buffer_new();
    if (c.meta) {
      (void)gst_buffer_add_buffer_vir_meta(buffer, 0, c.value);
    }
    // Preset to EOS, so the cases that expect NONE pass only if the function really writes its
    // result.
    AVCodecBufferFlag flag = AVCODEC_BUFFER_FLAG_EOS;
    SinkBase::GetFlagFromBuffer(buffer, flag);
    EXPECT_EQ(flag, c.expected) << c.value;
    gst_buffer_unref(buffer);
  }
}

// The input port's "shmemsrc" feeding an appsink.
class InputPortTest : public ::testing::Test {
 protected:
  // A helper and not SetUp, because each test brings its own configuration. It takes the pipeline
  // to PLAYING but leaves port_.Start() to the test.
  void Build(std::shared_ptr<ProcessorConfig> config)
  {
    MIVO::Media::testing::InitGstOnce();
    ASSERT_EQ(port_.Init(), MSERR_OK);
    ASSERT_EQ(port_.SetCallback(obs_), MSERR_OK);
    ASSERT_EQ(port_.Configure(config), MSERR_OK);
    pipeline_ = gst_pipeline_new("input-port");
    sink_ = gst_element_factory_make("appsink", nullptr);
    // Without clock sync the sink hands over buffers as soon as they arrive, whatever their
    // timestamps.
    g_object_set(sink_, "sync", FALSE, "emit-signals", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), port_.GetElement(), sink_, nullptr);
    ASSERT_TRUE(gst_element_link(port_.GetElement(), sink_));
    ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  }
  void TearDown() override
  {
    if (pipeline_ != nullptr) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
  }
  // Waits for an announced slot and takes it. Both steps are needed before QueueInputBuffer, which
  // refuses a slot that was only announced.
  uint32_t TakeInput(std::shared_ptr<AVSharedMemory>* block = nullptr)
  {
    CodecReport report{CodecReport::kError};
    EXPECT_TRUE(obs_->Next(CodecReport::kInput, report));
    std::shared_ptr<AVSharedMemory> memory = port_.GetInputBuffer(report.index);
    EXPECT_NE(memory, nullptr);
    if (block != nullptr) {
      *block = memory;
    }
    return report.index;
  }
  // Waits up to 5 s and gives null if nothing comes. The caller owns the sample and has to unref
  // it.
  GstSample* Pulled() { return gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 5 * GST_SECOND); }

  std::shared_ptr<QueueingObs> obs_ = std::make_shared<QueueingObs>();
  SrcBytebufferImpl port_;
  GstElement* pipeline_ = nullptr;
  GstElement* sink_ = nullptr;
};

TEST_F(InputPortTest, NothingIsAnnouncedBeforeStartAndFlushEmptiesTheSlots)
{
  Build(Config("application/x-test", 64));
  CodecReport report{CodecReport::kError};
  // The pipeline is already PLAYING, so the silence during these 300 ms shows that Start, and not
  // the pipeline state, opens the input.
  EXPECT_FALSE(obs_->Next(CodecReport::kInput, report, std::chrono::milliseconds(300)));
  EXPECT_FALSE(port_.Needflush());
  ASSERT_EQ(port_.Start(), MSERR_OK);
  EXPECT_TRUE(obs_->Next(CodecReport::kInput, report));
  EXPECT_TRUE(port_.Needflush());
  // Stopped first, as the engine does: a started source announces the
  // buffers a flush gives back to its pool again at once.
  ASSERT_EQ(port_.Stop(), MSERR_OK);
  ASSERT_EQ(port_.Flush(), MSERR_OK);
  EXPECT_FALSE(port_.Needflush());
}

TEST_F(InputPortTest, QueueRulesAndTheRegionCheckedBeforeTheBufferIsTouched)
{
  Build(Config("application/x-test", 64));
  ASSERT_EQ(port_.Start(), MSERR_OK);
  // TakeInput is not used here, since it would take the slot and the refusal of an untaken one
  // could not be shown.
  CodecReport announced{CodecReport::kError};
  ASSERT_TRUE(obs_->Next(CodecReport::kInput, announced));
  AVCodecBufferInfo info;
  // A valid size, so that the two refusals below can only come from the state of the slot and from
  // the index.
  info.size = 8;
  // Not taken with GetInputBuffer; an index past the list.
  EXPECT_EQ(port_.QueueInputBuffer(announced.index, info, AVCODEC_BUFFER_FLAG_NONE), MSERR_INVALID_OPERATION);
  EXPECT_EQ(port_.QueueInputBuffer(1000, info, AVCODEC_BUFFER_FLAG_NONE), MSERR_INVALID_VAL);
  std::shared_ptr<AVSharedMemory> block = port_.GetInputBuffer(announced.index);
  ASSERT_NE(block, nullptr);
  // Regions that leave the 64-byte block. In {60, 8} both values fit alone, but 68 is past the
  // end. INT32_MAX - 4 plus 16 does not fit in 32 bits, so a wrapped sum would be negative and
  // would pass a simple comparison with 64.
  struct Bad {
    int32_t offset;
    int32_t size;
  } bad[] = {{-1, 8}, {0, -1}, {0, 65}, {60, 8}, {INT32_MAX - 4, 16}, {16, INT32_MAX}, {INT32_MAX, INT32_MAX}};
  for (const Bad& b : bad) {
    info.offset = b.offset;
    info.size = b.size;
    // The same slot is used for each bad region, so a refusal must leave it with the client; if it
    // did not, the valid call further down would fail.
    EXPECT_EQ(port_.QueueInputBuffer(announced.index, info, AVCODEC_BUFFER_FLAG_NONE), MSERR_INVALID_VAL)
        << b.offset << "+" << b.size;
  }
  // The refused regions left the buffer whole: a good region goes out.
  for (int i = 0; i < 64; i++) {
    block->GetBase()[i] = static_cast<uint8_t>(i);
  }
  // Block byte i holds the value i, so a region at offset 4 with size 10 must arrive as the values
  // 4 to 13.
  info.offset = 4;
  info.size = 10;
  info.presentationTimeUs = -5;  // "Invalid pts": sent at 0
  ASSERT_EQ(port_.QueueInputBuffer(announced.index, info, AVCODEC_BUFFER_FLAG_NONE), MSERR_OK);
  // Queueing passed the slot to the port, so the client cannot send the same block twice.
  EXPECT_EQ(port_.QueueInputBuffer(announced.index, info, AVCODEC_BUFFER_FLAG_NONE), MSERR_INVALID_OPERATION);
  GstSample* sample = Pulled();
  ASSERT_NE(sample, nullptr);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  EXPECT_EQ(GST_BUFFER_PTS(buffer), 0u);
  // The client's own block went downstream.
  GstMemory* memory = gst_buffer_peek_memory(buffer, 0);
  ASSERT_TRUE(gst_is_shmem_memory(memory));
  // Comparing addresses proves that the block itself went downstream; equal bytes alone would also
  // fit a copy.
  EXPECT_EQ(reinterpret_cast<GstShMemMemory*>(memory)->mem.get(), block.get());
  std::vector<uint8_t> bytes(gst_buffer_get_size(buffer));
  gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
  EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(buffer);
  ASSERT_NE(meta, nullptr);
  // The buffer now begins at the region, so its place within the block survives only in this meta.
  EXPECT_EQ(meta->offset, 4u);
  EXPECT_EQ(meta->length, 10u);
  gst_sample_unref(sample);
}

TEST_F(InputPortTest, TheFirstBufferBecomesTheCapsCodecData)
{
  Build(Config("audio/x-vorbis, rate=(int)44100, channels=(int)2", 64, true));
  ASSERT_EQ(port_.Start(), MSERR_OK);
  std::shared_ptr<AVSharedMemory> block;
  uint32_t index = TakeInput(&block);
  // Twelve bytes: the leading 0x01 and eleven characters. The terminating null of the literal is
  // not copied.
  std::memcpy(block->GetBase(), "\x01vorbis-head", 12);
  AVCodecBufferInfo info;
  info.size = 12;
  // Without the codec-data flag the buffer is refused and still required.
  EXPECT_EQ(port_.QueueInputBuffer(index, info, AVCODEC_BUFFER_FLAG_NONE), MSERR_UNKNOWN);
  // The same index is accepted now, so the refusal above left the slot with the client.
  ASSERT_EQ(port_.QueueInputBuffer(index, info, AVCODEC_BUFFER_FLAG_CODEC_DATA), MSERR_OK);
  GstCaps* caps = nullptr;
  // The property read gives a reference of its own, dropped below. The value and the codec data
  // buffer are borrowed from these caps and must not be used after that.
  g_object_get(port_.GetElement(), "caps", &caps, nullptr);
  ASSERT_NE(caps, nullptr);
  const GValue* value = gst_structure_get_value(gst_caps_get_structure(caps, 0), "codec_data");
  ASSERT_NE(value, nullptr);
  GstBuffer* codecData = gst_value_get_buffer(value);
  // The size is 12 and not the 64 of the block: only the part announced in info.size goes into the
  // caps.
  ASSERT_EQ(gst_buffer_get_size(codecData), 12u);
  EXPECT_EQ(gst_buffer_memcmp(codecData, 0, "\x01vorbis-head", 12), 0);
  gst_caps_unref(caps);
  // It was not pushed as a frame; the next buffer is.
  uint32_t next = TakeInput(&block);
  block->GetBase()[0] = 42;
  // One byte tells the two buffers apart: had the codec data been pushed as a frame, the first
  // sample pulled would hold 12 bytes.
  info.size = 1;
  ASSERT_EQ(port_.QueueInputBuffer(next, info, AVCODEC_BUFFER_FLAG_NONE), MSERR_OK);
  GstSample* sample = Pulled();
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(gst_buffer_get_size(gst_sample_get_buffer(sample)), 1u);
  gst_sample_unref(sample);
}

}  // namespace
