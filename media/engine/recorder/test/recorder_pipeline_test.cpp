// The bus message processor, the builder's descriptions, the link helper,
// the pipeline's waits and error rules, and the controller's queues.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "media_errors.h"
#include "mivo_testing/wait_until.h"
#include "recorder_message_processor.h"
#include "recorder_pipeline.h"
#include "recorder_pipeline_builder.h"
#include "recorder_pipeline_ctrler.h"
#include "recorder_pipeline_link_helper.h"
#include "recorder_test_util.h"

namespace MIVO {
namespace Media {
namespace {

using recorder_testing::Logged;

// Linux keeps at most 15 characters of a thread name, so expected names longer than that have to
// be written in their cut form.
std::string ThreadName()
{
  // Zeroed, so that a failed lookup gives an empty name.
  char name[32] = {0};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

// What a result callback received, with the thread it ran on.
class Collector {
 public:
  void Add(const RecorderMessage& msg)
  {
    // Message and thread name are added under one lock, so index i always means the same delivery
    // in both vectors.
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(msg);
    threads_.push_back(ThreadName());
  }
  // Returns true once at least count messages are there; a test that must rule out extra ones has
  // to check Count as well. The lock is taken anew for each poll, otherwise Add could never get
  // in.
  bool WaitCount(size_t count)
  {
    return MIVO::testing::WaitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex_);
      return messages_.size() >= count;
    });
  }
  // Returns a copy, because a reference into the vector could dangle when a later Add makes it
  // grow. An index past the end throws.
  RecorderMessage At(size_t i)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.at(i);
  }
  std::string ThreadAt(size_t i)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.at(i);
  }
  size_t Count()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<RecorderMessage> messages_;
  std::vector<std::string> threads_;
};

// A handler that answers every message with the same verdict and counts its calls. The counter is
// atomic because the processor calls it on a thread of its own while the test reads it.
class FixedHandler : public RecorderMsgHandler {
 public:
  explicit FixedHandler(RecorderMsgProcResult result) : result_(result) {}
  RecorderMsgProcResult OnMessageReceived(GstMessage& msg, RecorderMessage& rmsg) override
  {
    (void)msg;
    (void)rmsg;
    calls++;
    return result_;
  }
  std::atomic<int> calls{0};

 private:
  RecorderMsgProcResult result_;
};

// Feeds the processor by hand: the pipeline never runs, it only supplies a bus and two possible
// message sources, the pipeline itself and an element inside it. Results end up in got_.
class ProcessorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MIVO::Media::testing::InitGstOnce(); }
  void SetUp() override
  {
    pipeline_ = gst_pipeline_new("p");
    element_ = gst_element_factory_make("fakesink", "elem");
    // The bin takes over the new element's floating reference, so element_ is only borrowed and
    // TearDown does not release it.
    gst_bin_add(GST_BIN(pipeline_), element_);
    // Returns a new reference, which TearDown gives back.
    bus_ = gst_pipeline_get_bus(GST_PIPELINE(pipeline_));
    // Init is left to the tests, because some must add handlers or check a refusal before messages
    // are processed.
    processor_ = std::make_unique<RecorderMsgProcessor>(*bus_, [this](const RecorderMessage& m) { got_.Add(m); });
  }
  void TearDown() override
  {
    // Has to go first: the processor works on the bus and its callback writes to got_, which as a
    // later member would otherwise be destroyed before it.
    processor_.reset();
    gst_object_unref(bus_);
    gst_object_unref(pipeline_);
  }
  // The message keeps a copy of the error and the bus takes over the message, so err is the only
  // thing to free here.
  void PostError(GstObject* source, GQuark domain, gint code, const char* debug = "debug")
  {
    GError* err = g_error_new_literal(domain, code, "failure");
    gst_bus_post(bus_, gst_message_new_error(source, err, debug));
    g_error_free(err);
  }

  GstElement* pipeline_ = nullptr;
  GstElement* element_ = nullptr;
  GstBus* bus_ = nullptr;
  std::unique_ptr<RecorderMsgProcessor> processor_;
  Collector got_;
  MIVO::testing::LogCapture logs_;
};

TEST_F(ProcessorTest, ErrorDetailTable)
{
  ASSERT_EQ(processor_->Init(), MSERR_OK);
  // Only the detail differs between rows. Three resource errors have a detail of their own, other
  // codes and domains fall back to MSERR_UNKNOWN, and so does a mapped code when its debug text is
  // null, as the last row shows.
  struct Case {
    GQuark domain;
    gint code;
    const char* debug;
    int32_t detail;
  } cases[] = {
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, "d", MSERR_RESOURCE_NOT_FOUND},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "d", MSERR_RESOURCE_READ_FAILED},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS, "d", MSERR_RESOURCE_SETTINGS_ERROR},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_WRITE, "d", MSERR_UNKNOWN},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "d", MSERR_UNKNOWN},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, nullptr, MSERR_UNKNOWN},  // unreadable
  };
  size_t i = 0;
  for (const auto& c : cases) {
    PostError(GST_OBJECT(element_), c.domain, c.code, c.debug);
    // Waiting for each row before posting the next ties message i to row i.
    ASSERT_TRUE(got_.WaitCount(i + 1)) << i;
    RecorderMessage msg = got_.At(i);
    EXPECT_EQ(msg.type, REC_MSG_ERROR);
    EXPECT_EQ(msg.code, 2);
    EXPECT_EQ(msg.detail, c.detail) << i;
    // No handler has tied the error to a recorder source, so the id stays -1.
    EXPECT_EQ(msg.sourceId, -1);
    // Errors are delivered on this thread, while the feature messages of the next test come on
    // "rec-pipe-guard".
    EXPECT_EQ(got_.ThreadAt(i), "rec-err-proc");
    i++;
  }
}

TEST_F(ProcessorTest, FeatureMessagesComeFromThePipelineOnly)
{
  ASSERT_EQ(processor_->Init(), MSERR_OK);
  // An element's state change and warning are logged only.
  gst_bus_post(bus_, gst_message_new_state_changed(GST_OBJECT(element_), GST_STATE_NULL, GST_STATE_READY,
                                                   GST_STATE_VOID_PENDING));
  GError* err = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "w");
  gst_bus_post(bus_, gst_message_new_warning(GST_OBJECT(element_), err, "d"));
  g_error_free(err);
  gst_bus_post(bus_, gst_message_new_state_changed(GST_OBJECT(pipeline_), GST_STATE_READY, GST_STATE_PAUSED,
                                                   GST_STATE_VOID_PENDING));
  gst_bus_post(bus_, gst_message_new_eos(GST_OBJECT(pipeline_)));
  ASSERT_TRUE(got_.WaitCount(2));
  // WaitCount is content with two or more, so this pause gives a wrongly forwarded message time to
  // show up before the exact count is checked.
  g_usleep(100000);
  ASSERT_EQ(got_.Count(), 2u);
  RecorderMessage state = got_.At(0);
  EXPECT_EQ(state.type, REC_MSG_FEATURE);
  EXPECT_EQ(state.code, REC_MSG_FEATURE_STATE_CHANGE_DONE);
  // The detail carries the state reached, not the one left: READY to PAUSED gives PAUSED.
  EXPECT_EQ(state.detail, GST_STATE_PAUSED);
  RecorderMessage eos = got_.At(1);
  EXPECT_EQ(eos.type, REC_MSG_FEATURE);
  EXPECT_EQ(eos.code, REC_MSG_FEATURE_EOS_DONE);
  EXPECT_EQ(eos.detail, 0);
  EXPECT_EQ(eos.sourceId, -1);
  EXPECT_EQ(got_.ThreadAt(1), "rec-pipe-guard");
}

TEST_F(ProcessorTest, HandlerChain)
{
  // One handler for each verdict, added in the order the walk should meet them: IGNORE passes the
  // message on, FAILED ends the walk, so the OK handler is never asked.
  auto ignoring = std::make_shared<FixedHandler>(REC_MSG_PROC_IGNORE);
  auto failing = std::make_shared<FixedHandler>(REC_MSG_PROC_FAILED);
  auto late = std::make_shared<FixedHandler>(REC_MSG_PROC_OK);
  processor_->AddMsgHandler(ignoring);
  processor_->AddMsgHandler(ignoring);  // refused
  processor_->AddMsgHandler(nullptr);
  processor_->AddMsgHandler(failing);
  processor_->AddMsgHandler(late);
  EXPECT_TRUE(Logged(logs_.Take(), "handler is nullptr"));
  ASSERT_EQ(processor_->Init(), MSERR_OK);
  // The message itself is a harmless end of stream from an element; it is the failing handler's
  // verdict that turns it into the error checked below.
  gst_bus_post(bus_, gst_message_new_eos(GST_OBJECT(element_)));
  ASSERT_TRUE(got_.WaitCount(1));
  EXPECT_EQ(ignoring->calls.load(), 1);  // once: the second add was refused
  EXPECT_EQ(failing->calls.load(), 1);
  EXPECT_EQ(late->calls.load(), 0);  // the walk stopped
  RecorderMessage msg = got_.At(0);
  EXPECT_EQ(msg.type, REC_MSG_ERROR);
  EXPECT_EQ(msg.code, 2);
  EXPECT_EQ(msg.detail, MSERR_UNKNOWN);
  EXPECT_EQ(got_.ThreadAt(0), "rec-err-proc");
}

TEST_F(ProcessorTest, InitWithoutCallbackStartsNothing)
{
  // A second processor on the same bus, with no callback to deliver to. Init must refuse it, and
  // Reset must cope with a processor that never started.
  RecorderMsgProcessor bare(*bus_, nullptr);
  EXPECT_EQ(bare.Init(), MSERR_INVALID_VAL);
  EXPECT_TRUE(Logged(logs_.Take(), "message result callback is nullptr"));
  EXPECT_EQ(bare.Reset(), MSERR_OK);
}

// Each processor runs its own context: a loop on the default context, or a
// second recorder, does not hold the messages back.
TEST_F(ProcessorTest, TwoProcessorsDeliverAtTheSameTime)
{
  // A null context means the default one. The thread below runs it for the whole test and so owns
  // it, and a processor that relied on it could not iterate it itself.
  GMainLoop* defaultLoop = g_main_loop_new(nullptr, FALSE);
  std::thread other([defaultLoop] { g_main_loop_run(defaultLoop); });
  ASSERT_EQ(processor_->Init(), MSERR_OK);
  GstElement* second = gst_pipeline_new("q");
  GstBus* secondBus = gst_pipeline_get_bus(GST_PIPELINE(second));
  Collector secondGot;
  auto secondProcessor =
      std::make_unique<RecorderMsgProcessor>(*secondBus, [&secondGot](const RecorderMessage& m) { secondGot.Add(m); });
  ASSERT_EQ(secondProcessor->Init(), MSERR_OK);
  gst_bus_post(bus_, gst_message_new_eos(GST_OBJECT(pipeline_)));
  gst_bus_post(secondBus, gst_message_new_eos(GST_OBJECT(second)));
  EXPECT_TRUE(got_.WaitCount(1));
  EXPECT_TRUE(secondGot.WaitCount(1));
  // Ends the second processor while its bus and secondGot still exist.
  secondProcessor.reset();
  // Quit from inside the loop: a quit before the thread reached
  // g_main_loop_run would be lost and the join would wait for good.
  g_idle_add(
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      defaultLoop);
  // The thread uses the loop until it returns, so the join has to come before the unref.
  other.join();
  g_main_loop_unref(defaultLoop);
  gst_object_unref(secondBus);
  gst_object_unref(second);
}

// A test element: a fakesink whose warnings become errors of its source.
class WarningSink : public RecorderElement {
 public:
  using RecorderElement::RecorderElement;
  int32_t Init() override
  {
    gstElem_ = MakeElement("fakesink", name_);
    return gstElem_ == nullptr ? MSERR_INVALID_OPERATION : MSERR_OK;
  }
  void PostWarning()
  {
    GError* err = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_ENCODE, "w");
    // Posted through the element instead of straight to a bus, so it travels by way of the bin the
    // element was added to and names the element as its source.
    gst_element_post_message(gstElem_, gst_message_new_warning(GST_OBJECT(gstElem_), err, "d"));
    g_error_free(err);
  }
  std::atomic<int> drains{0};

 protected:
  // Hands the warning to the base class's encoder rule with a fixed error code. That code is the
  // detail BypassThenStopForError finds in its notifications.
  RecorderMsgProcResult DoProcessMessage(GstMessage& msg, RecorderMessage& rmsg) override
  {
    return ProcessEncoderWarning(msg, rmsg, MSERR_VIDEO_ENCODE_FAILED);
  }
};

// A source that never prerolls: a fakesink (async) waits for data.
class StuckElement : public RecorderElement {
 public:
  using RecorderElement::RecorderElement;
  int32_t Init() override
  {
    gstElem_ = MakeElement("fakesink", name_);
    return gstElem_ == nullptr ? MSERR_INVALID_OPERATION : MSERR_OK;
  }
};

class PipelineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    MIVO::Media::testing::InitGstOnce();
    // The suite can be set up more than once in a process, for example with --gtest_repeat, while
    // the factory's registrations outlive the local register objects. The flag keeps them to one
    // each.
    static bool registered = false;
    if (!registered) {
      RecorderElementRegister<WarningSink> warning("TestWarningSink");
      RecorderElementRegister<StuckElement> stuck("TestStuck");
      registered = true;
    }
  }
  // A description of test elements, each a source of its id.
  std::shared_ptr<RecorderPipelineDesc> Describe(const std::string& key, const std::vector<int32_t>& ids)
  {
    auto desc = std::make_shared<RecorderPipelineDesc>();
    for (int32_t id : ids) {
      // The name is the key followed by the id in decimal, so "TestStuck" with 0x100 becomes
      // "TestStuck256" and two elements of one kind stay distinct.
      auto elem = RecorderElementFactory::GetInstance().CreateElement(key, {{id, 0}, key + std::to_string(id)});
      // The order of ids is kept here; BypassThenStopForError finds its elements by that position.
      desc->allElems.push_back(elem);
      desc->srcElems[id] = elem;
    }
    return desc;
  }
  // Puts the elements into the pipeline's bin without linking them, since these tests need only
  // states and messages. The extra reference is for the bin, as the description goes on using the
  // same GstElement.
  int32_t AddAll(RecorderPipeline& pipeline, const RecorderPipelineDesc& desc)
  {
    for (const auto& elem : desc.allElems) {
      if (!gst_bin_add(GST_BIN(pipeline.GetGstPipeline()), GST_ELEMENT(gst_object_ref(elem->GetGstElement())))) {
        return MSERR_UNKNOWN;
      }
    }
    return MSERR_OK;
  }
  MIVO::testing::LogCapture logs_;
};

TEST_F(PipelineTest, StuckStateChangeIsBoundedAndForcesNull)
{
  auto desc = Describe("TestStuck", {0x100});
  auto pipeline = std::make_shared<RecorderPipeline>(desc);
  ASSERT_EQ(pipeline->Init(), MSERR_OK);
  ASSERT_EQ(AddAll(*pipeline, *desc), MSERR_OK);
  // Shortens the waits, so that the time-out is reached in 300 ms instead of after the normal
  // limits.
  pipeline->SetWaitLimits(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(pipeline->Prepare(), MSERR_INVALID_STATE);
  // Ten times the limit: wide enough for a slow machine, yet it still catches a wait without a
  // bound.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
  GstState state = GST_STATE_VOID_PENDING;
  // A time-out of 0 reads the current state without waiting for a change to finish.
  gst_element_get_state(pipeline->GetGstPipeline(), &state, nullptr, 0);
  EXPECT_EQ(state, GST_STATE_NULL);
  EXPECT_EQ(pipeline->Stop(true), MSERR_OK);  // nothing left to stop
  EXPECT_EQ(pipeline->Reset(), MSERR_OK);
}

// Two sources: the first one's error bypasses it, the second one's stops
// the recording; after that every command is refused.
TEST_F(PipelineTest, BypassThenStopForError)
{
  auto desc = Describe("TestWarningSink", {0x100, 0x200});
  auto pipeline = std::make_shared<RecorderPipeline>(desc);
  ASSERT_EQ(pipeline->Init(), MSERR_OK);
  ASSERT_EQ(AddAll(*pipeline, *desc), MSERR_OK);
  Collector notified;
  // Collects what the pipeline passes on, which is how the test sees that a repeated error is
  // dropped.
  pipeline->SetNotifier([&notified](const RecorderMessage& m) { notified.Add(m); });
  TaskQueue cmdQ("test-cmd");
  ASSERT_EQ(cmdQ.Start(), 0);
  std::atomic<int> cmdTasks{0};
  // Plays the controller's part: the task is queued on a thread of its own and its result awaited.
  // A task that ends without a result, as a cancelled one does, must not count as success. The
  // counter shows how many commands the pipeline issued by itself.
  pipeline->SetExecuteInCmdQ([&](const std::shared_ptr<TaskHandler<int32_t>>& task, const bool& cancelNotAllowed) -> int32_t {
    cmdTasks++;
    if (cmdQ.EnqueueTask(task, cancelNotAllowed) != 0) {
      return MSERR_UNKNOWN;
    }
    auto result = task->GetResult();
    return result.HasResult() ? result.Value() : MSERR_UNKNOWN;
  });
  // The cast is valid because Describe made both elements from the "TestWarningSink" key, in the
  // order of their ids.
  auto first = std::static_pointer_cast<WarningSink>(desc->allElems[0]);
  auto second = std::static_pointer_cast<WarningSink>(desc->allElems[1]);
  first->PostWarning();
  ASSERT_TRUE(notified.WaitCount(1));
  EXPECT_EQ(notified.At(0).sourceId, 0x100);
  EXPECT_EQ(notified.At(0).detail, MSERR_VIDEO_ENCODE_FAILED);
  EXPECT_TRUE(Logged(logs_.WaitFor(1), "recorder source[0x100] has error happened, bypass it"));
  // One source still works, so the bypass must not issue any command.
  EXPECT_EQ(cmdTasks.load(), 0);
  first->PostWarning();  // the same source again: dropped
  second->PostWarning();
  ASSERT_TRUE(notified.WaitCount(2));
  // With the second source failing too, none is left to record. The pipeline then issues exactly
  // one command, its own stop.
  ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return cmdTasks.load() == 1; }));
  // Leaves time for a late notification of the repeated warning; the count must stay at 2.
  g_usleep(100000);
  EXPECT_EQ(notified.Count(), 2u);
  EXPECT_EQ(notified.At(1).sourceId, 0x200);
  EXPECT_EQ(pipeline->Prepare(), MSERR_INVALID_STATE);
  EXPECT_EQ(pipeline->Start(), MSERR_INVALID_STATE);
  SurfaceParam param;
  EXPECT_EQ(pipeline->GetParameter(0x100, param), MSERR_INVALID_STATE);
  EXPECT_EQ(pipeline->Stop(false), MSERR_INVALID_STATE);  // the error stop already ran
  // Reset is still accepted in the error state, in contrast to the commands above.
  EXPECT_EQ(pipeline->Reset(), MSERR_OK);
  (void)cmdQ.Stop();
}

TEST_F(PipelineTest, StopOfANeverPreparedPipelineDoesNothing)
{
  auto desc = Describe("TestWarningSink", {0x100});
  auto pipeline = std::make_shared<RecorderPipeline>(desc);
  ASSERT_EQ(pipeline->Init(), MSERR_OK);
  EXPECT_EQ(pipeline->Stop(true), MSERR_OK);
  SurfaceParam param;
  // An id without a source is a bad value here, whereas the pipeline stopped by an error in the
  // test above answers MSERR_INVALID_STATE even for a known id.
  EXPECT_EQ(pipeline->GetParameter(0x300, param), MSERR_INVALID_VAL);
}

class BuilderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MIVO::Media::testing::InitGstOnce(); }
  RecorderPipelineBuilder builder_{1, 2, 3, 4};
};

using LinkRow = std::tuple<std::string, std::string, std::string, std::string, bool, int32_t>;

// (upstream, downstream, source pad, sink pad, sink pad static, downstream
// source id) for every entry, sorted by the upstream's name.
std::vector<LinkRow> Links(const RecorderPipelineDesc& desc)
{
  std::vector<LinkRow> rows;
  for (const auto& [src, link] : desc.allLinkDescs) {
    // The upstream's source id is appended in decimal: 0x100 reads "@256" and 0x200 reads "@512".
    rows.emplace_back(src->GetName() + "@" + std::to_string(src->GetSourceId()), link.dstElem->GetName(), link.srcPad,
                      link.sinkPad, link.isSinkPadStatic, link.dstElem->GetSourceId());
  }
  // The entries are keyed by element pointers, whose order varies from run to run; sorting makes
  // the rows comparable.
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST_F(BuilderTest, LinksPerSourceKind)
{
  // Three chains. Kind 1 has no encoder and goes through a parser, format 6 goes from the encoder
  // straight to the muxer, and format 2 gets a parser inserted between the two. That inserted
  // parser carries source id 0, while the parser of kind 1 carries the source's own id. An
  // encodeFormat of -1 means that none is configured.
  struct Case {
    int32_t kind;
    int32_t encodeFormat;
    std::vector<LinkRow> links;
    // One more than the chain needs: kind 1 links three elements (source, parser, muxer) but the
    // description holds four, so one stays unlinked. The same goes for 4 of 5 and 5 of 6.
    size_t elements;
  } cases[] = {
      {1, -1,
       {{"VideoParse@256", "MuxSinkBin", "src", "video", false, 0},
        {"VideoSource@256", "VideoParse", "src", "sink", true, 256}},
       4},
      {0, 6,
       {{"VideoConverter@256", "VideoEncoder", "src", "sink", true, 256},
        {"VideoEncoder@256", "MuxSinkBin", "src", "video", false, 0},
        {"VideoSource@256", "VideoConverter", "src", "sink", true, 256}},
       5},
      {2, 2,
       {{"VideoConverter@256", "VideoEncoder", "src", "sink", true, 256},
        {"VideoEncoder@256", "VideoParse", "src", "sink", true, 0},
        {"VideoParse@0", "MuxSinkBin", "src", "video", false, 0},
        {"VideoSource@256", "VideoConverter", "src", "sink", true, 256}},
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // The rows share one builder, so the source and links of the row before have to be dropped
    // first.
    builder_.Reset();
    ASSERT_EQ(builder_.SetSource({0x100, c.kind}), MSERR_OK);
    ASSERT_EQ(builder_.SetOutputFormat(FORMAT_MPEG_4), MSERR_OK);
    if (c.encodeFormat >= 0) {
      ASSERT_EQ(builder_.Configure(0x100, VideoEncodeFormatParam(c.encodeFormat)), MSERR_OK);
    }
    // The build fails at readiness (no size, no descriptor) but after the
    // parser insertion, without linking anything.
    std::shared_ptr<RecorderPipeline> pipeline;
    EXPECT_EQ(builder_.Build(pipeline), MSERR_INVALID_OPERATION);
    EXPECT_EQ(pipeline, nullptr);
    // The description stays readable after the failed build, which is what lets the links be
    // checked without a complete configuration.
    auto desc = builder_.GetPipelineDesc();
    EXPECT_EQ(Links(*desc), c.links);
    EXPECT_EQ(desc->allElems.size(), c.elements);
  }
}

TEST_F(BuilderTest, SourceOrderAndAudioChain)
{
  ASSERT_EQ(builder_.SetOutputFormat(FORMAT_MPEG_4), MSERR_INVALID_OPERATION);  // no source yet
  ASSERT_EQ(builder_.SetSource({0x200, 1}), MSERR_OK);
  ASSERT_EQ(builder_.SetSource({0x100, 0}), MSERR_OK);
  // 0x300 lies in neither the video nor the audio range.
  EXPECT_EQ(builder_.SetSource({0x300, 0}), MSERR_INVALID_VAL);
  EXPECT_EQ(builder_.Configure(0, MaxDurationParam(5)), MSERR_INVALID_OPERATION);  // before the format
  auto desc = builder_.GetPipelineDesc();
  ASSERT_GE(desc->allElems.size(), 2u);
  // Video comes first although audio was added first, so the order in the description does not
  // depend on the order of the calls.
  EXPECT_EQ(desc->allElems[0]->GetName(), "VideoSource");
  EXPECT_EQ(desc->allElems[1]->GetName(), "AudioSource");
  EXPECT_EQ(desc->srcElems.size(), 2u);
  auto links = Links(*desc);
  // "audio_%u" names a pad template, not a pad. The muxer makes the real pad on request, so the
  // row is marked as not static and the target has source id 0.
  EXPECT_NE(std::find(links.begin(), links.end(), LinkRow{"AudioEncoder@512", "MuxSinkBin", "src", "audio_%u", false, 0}),
            links.end());
  EXPECT_NE(std::find(links.begin(), links.end(), LinkRow{"AudioSource@512", "AudioConverter", "src", "sink", true, 512}),
            links.end());
}

// A full build links only the linked elements and requests one pad per
// muxer link; Reset gives the pads back.
TEST_F(BuilderTest, BuildLinksAndResetReleasesRequestPads)
{
  recorder_testing::TempFile file;
  int fd = file.Open(O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(builder_.SetSource({0x100, 1}), MSERR_OK);
  ASSERT_EQ(builder_.SetSource({0x200, 1}), MSERR_OK);
  ASSERT_EQ(builder_.SetOutputFormat(FORMAT_MPEG_4), MSERR_OK);
  // The size is one of the things the builds in LinksPerSourceKind lacked; together with the
  // descriptor below it lets this one succeed.
  ASSERT_EQ(builder_.Configure(0x100, VideoSizeParam(640, 480)), MSERR_OK);
  ASSERT_EQ(builder_.Configure(0x200, AudioEncodeFormatParam(3)), MSERR_OK);
  ASSERT_EQ(builder_.Configure(0x200, AudioSampleRateParam(48000)), MSERR_OK);
  ASSERT_EQ(builder_.Configure(0x200, AudioChannelsParam(2)), MSERR_OK);
  ASSERT_EQ(builder_.Configure(0, OutputFdParam(fd)), MSERR_OK);
  // Closed before Build on purpose: from here on the builder must depend on its own descriptor
  // only.
  close(fd);
  std::shared_ptr<RecorderPipeline> pipeline;
  ASSERT_EQ(builder_.Build(pipeline), MSERR_OK);
  ASSERT_NE(pipeline, nullptr);
  auto desc = builder_.GetPipelineDesc();
  GstElement* bin = pipeline->GetGstPipeline();
  for (const auto& elem : desc->allElems) {
    // An element counts as linked when it is the upstream of some link. The muxer bin is only ever
    // a downstream, so it has to be named separately. Anything else must have been left out of the
    // pipeline's bin.
    bool linked = desc->allLinkDescs.count(elem) != 0 || elem == desc->muxSinkBin;
    EXPECT_EQ(GST_OBJECT_PARENT(elem->GetGstElement()) == GST_OBJECT(bin), linked) << elem->GetName();
  }
  GstElement* mux = desc->muxSinkBin->GetGstElement();
  // Reset may drop the last other reference; this one keeps the element alive so that its pads can
  // still be counted afterwards.
  gst_object_ref(mux);
  // One requested pad for the video link and one for the audio link.
  EXPECT_EQ(GST_ELEMENT(mux)->numsinkpads, 2u);
  builder_.Reset();
  EXPECT_EQ(GST_ELEMENT(mux)->numsinkpads, 0u);
  gst_object_unref(mux);
}

// Records both kinds of report and the thread that delivered the last error. The members are
// public so that a test can hold the mutex while it reads several of them together.
class CountingObs : public IRecorderEngineObs {
 public:
  void OnError(int32_t errorType, int32_t errorCode) override
  {
    std::lock_guard<std::mutex> lock(mutex);
    errors.emplace_back(errorType, errorCode);
    thread = ThreadName();
  }
  void OnInfo(int32_t type, int32_t extra) override
  {
    std::lock_guard<std::mutex> lock(mutex);
    infos.emplace_back(type, extra);
  }
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> errors;
  std::vector<std::pair<int32_t, int32_t>> infos;
  std::string thread;
};

TEST(RecorderCtrlerTest, CommandsAndMessages)
{
  MIVO::testing::LogCapture logs;
  RecorderPipelineCtrler ctrler;
  ASSERT_EQ(ctrler.Init(), MSERR_OK);
  // Without a pipeline Prepare is an error, but Stop succeeds below because there is nothing to
  // stop.
  EXPECT_EQ(ctrler.Prepare(), MSERR_INVALID_OPERATION);
  EXPECT_TRUE(Logged(logs.Take(), "Null pipeline !"));
  EXPECT_EQ(ctrler.Stop(true), MSERR_OK);
  ctrler.Notify({REC_MSG_ERROR, 2, MSERR_UNKNOWN, -1});
  // Notify hands the message to another thread, so the log line has to be waited for.
  EXPECT_TRUE(Logged(logs.WaitFor(1), "obs is nullptr"));
  auto obs = std::make_shared<CountingObs>();
  ctrler.SetObs(obs);
  ctrler.Notify({REC_MSG_ERROR, 2, MSERR_UNKNOWN, -1});
  ctrler.Notify({REC_MSG_INFO, 7, 9, 0x100});
  // Feature messages are not meant for the observer: after this one it must still hold one error
  // and one info.
  ctrler.Notify({REC_MSG_FEATURE, 1, 0, -1});
  // Waiting for the info is enough, because the queue delivers in order and the error was posted
  // before it.
  ASSERT_TRUE(MIVO::testing::WaitUntil([&] {
    std::lock_guard<std::mutex> lock(obs->mutex);
    return obs->infos.size() == 1;
  }));
  std::lock_guard<std::mutex> lock(obs->mutex);
  ASSERT_EQ(obs->errors.size(), 1u);
  EXPECT_EQ(obs->errors[0], std::make_pair(2, static_cast<int32_t>(MSERR_UNKNOWN)));
  EXPECT_EQ(obs->infos[0], std::make_pair(7, 9));
  EXPECT_EQ(obs->thread, "rec-pipe-ctrler");  // "rec-pipe-ctrler-msg", cut to 15 characters
}

TEST(RecorderCtrlerTest, ACancelledCommandIsNotASuccess)
{
  MIVO::Media::testing::InitGstOnce();
  RecorderPipelineCtrler ctrler;
  ASSERT_EQ(ctrler.Init(), MSERR_OK);
  auto desc = std::make_shared<RecorderPipelineDesc>();
  auto pipeline = std::make_shared<RecorderPipeline>(desc);
  ASSERT_EQ(pipeline->Init(), MSERR_OK);
  ctrler.SetPipeline(pipeline);
  ctrler.SetPipeline(pipeline);
  // A task that holds the command queue, then a start behind it, then a
  // stop that cancels the start before it ran.
  std::mutex gate;
  // Held by the test's thread, and a std::mutex has to be unlocked by the thread that locked it,
  // so the unlock below stays in this thread too.
  gate.lock();
  auto blocker = std::make_shared<TaskHandler<int32_t>>([&gate] {
    std::lock_guard<std::mutex> lock(gate);
    return MSERR_OK;
  });
  // ExecuteInCmdQ waits for the task's result, so it needs a thread of its own while the gate is
  // shut. Start and Stop get theirs for the same reason.
  std::thread holder([&] { (void)ctrler.ExecuteInCmdQ(blocker, false); });
  // The blocker must be running, not just queued; otherwise the stop could reach it while it is
  // still waiting and nothing would hold the queue.
  ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return blocker->State() == TaskHandler<int32_t>::RUNNING; }));
  std::atomic<int32_t> startResult{-1};
  std::thread starter([&] { startResult = ctrler.Start(); });
  // Gives the start time to queue up behind the blocker before the stop is issued; the pause after
  // the stop lets that one arrive before the gate opens.
  g_usleep(100000);
  std::thread stopper([&] { (void)ctrler.Stop(false); });
  g_usleep(100000);
  gate.unlock();
  starter.join();
  stopper.join();
  holder.join();
  // The start never ran, so its caller gets MSERR_UNKNOWN and cannot take the cancellation for
  // success.
  EXPECT_EQ(startResult.load(), MSERR_UNKNOWN);
  EXPECT_EQ(ctrler.Reset(), MSERR_OK);
  // Reset let go of the pipeline, so commands are refused again as they are for a controller that
  // was never given one.
  EXPECT_EQ(ctrler.Start(), MSERR_INVALID_OPERATION);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
