// The converter's tables and texts, on messages built by hand, and the one
// table of media result codes.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>

#include "gst_msg_converter.h"
#include "gst_test_env.h"
#include "media_errors.h"

namespace MIVO {
namespace Media {
namespace {

// Builds GStreamer messages by hand, passes them through GstMsgConverterDefault and checks the
// type, the two detail numbers and the extra value of the InnerMessage that results. Two outcomes
// are kept apart throughout: the return value says whether conversion worked, while a media error
// travels in detail1. A message that converts to nothing of interest returns MSERR_OK and leaves
// the type at INNER_MSG_UNKNOWN. Elements come from Nested, which places them in named bins
// because some conversions depend on names, and the fixture releases those bins at the end of the
// test.
class MsgConverterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }

  // Converts and drops the message.
  int32_t Convert(GstMessage* msg, InnerMessage& inner) {
    int32_t ret = converter_.ConvertToInnerMsg(*msg, inner);
    // The inner message is inspected after this, so a text in its extra has to be a copy and not a
    // pointer into the message.
    gst_message_unref(msg);
    return ret;
  }

  // An element `name` inside bins of the given names, outermost first.
  GstElement* Nested(const std::vector<std::string>& bins, const char* factory, const char* name) {
    // At least one bin name is needed, as the element is added to the innermost bin.
    GstElement* top = nullptr;
    GstElement* parent = nullptr;
    for (const auto& binName : bins) {
      GstElement* bin = gst_bin_new(binName.c_str());
      if (parent == nullptr) {
        // A new element has a floating reference. Sinking it makes the outermost bin ours, while
        // gst_bin_add sinks those of the inner bins and of the element, which then belong to their
        // parents.
        top = GST_ELEMENT(gst_object_ref_sink(bin));
      } else {
        gst_bin_add(GST_BIN(parent), bin);
      }
      parent = bin;
    }
    GstElement* element = gst_element_factory_make(factory, name);
    gst_bin_add(GST_BIN(parent), element);
    // Keeping the outermost bin is enough: releasing it in TearDown releases the chain below it.
    // The returned element is therefore borrowed and must not be unreferenced by the test.
    tops_.push_back(top);
    return element;
  }

  void TearDown() override {
    for (GstElement* top : tops_) {
      gst_object_unref(top);
    }
  }

  GstMsgConverterDefault converter_;
  std::vector<GstElement*> tops_;
};

GstMessage* ErrorFrom(GstElement* source, GQuark domain, gint code, const char* debug) {
  GError* error = g_error_new_literal(domain, code, "failure text");
  GstMessage* msg = gst_message_new_error(GST_OBJECT(source), error, debug);
  // The message made its own copy of the error, so ours is freed straight away.
  g_error_free(error);
  return msg;
}

TEST(MediaErrorsTest, EveryCodeHasItsValue) {
  // The numbers are spelled out so that inserting or reordering a code, which would silently shift
  // the ones after it, fails here. Apart from MSERR_OK they are offsets from 0x13C00000;
  // MSERR_UNKNOWN, for instance, is that plus 0x200.
  const std::pair<int32_t, int32_t> codes[] = {
      {MSERR_OK, 0},
      {MSERR_NO_MEMORY, 0x13C0000C},
      {MSERR_INVALID_VAL, 0x13C00016},
      {MSERR_INVALID_OPERATION, 0x13C00026},
      {MSERR_UNKNOWN, 0x13C00200},
      {MSERR_CREATE_PLAYER_ENGINE_FAILED, 0x13C00203},
      {MSERR_INVALID_STATE, 0x13C00206},
      {MSERR_STREAM_FORMAT_ERROR, 0x13C00210},
      {MSERR_CODEC_NOT_FOUND, 0x13C00212},
      {MSERR_STREAM_FAILED, 0x13C00214},
      {MSERR_STREAM_WRONG_TYPE, 0x13C00215},
      {MSERR_RESOURCE_FAILED, 0x13C00216},
      {MSERR_AUDIO_SERVICE_GONE, 0x13C00217},
      {MSERR_AUD_DEC_FAILED, 0x13C0021A},
      {MSERR_VID_DEC_FAILED, 0x13C0021B},
      {MSERR_DEMUX_ERROR, 0x13C0021D},
      {MSERR_SOURCE_OPEN_FAILED, 0x13C0021E},
      {MSERR_SOURCE_READ_FAILED, 0x13C0021F},
      {MSERR_EVENT_REFUSED, 0x13C00223},
      {MSERR_SOURCE_TIMEOUT, 0x13C00224},
      {MSERR_TYPE_NOT_FOUND, 0x13C00225},
  };
  for (const auto& [code, value] : codes) {
    EXPECT_EQ(code, value);
  }
}

TEST_F(MsgConverterTest, DecodeErrorsByPathFirstMatchWins) {
  // The decoder is judged by names along the element's path. "avdec_aac0" contains "aac" and gives
  // the audio code, "dec_h265_0" the video code, and "vorbisdec0" matches nothing and falls to
  // MSERR_UNKNOWN.
  struct Case {
    std::vector<std::string> bins;
    const char* name;
    int32_t expected;
  } cases[] = {
      {{"playbin0", "uridecodebin0", "decodebin0"}, "avdec_aac0", MSERR_AUD_DEC_FAILED},
      {{"playbin0", "decodebin0"}, "dec_h265_0", MSERR_VID_DEC_FAILED},
      {{"playbin0", "decodebin0"}, "avdec_h264-0", MSERR_VID_DEC_FAILED},
      {{"playbin0", "decodebin0"}, "vorbisdec0", MSERR_UNKNOWN},
      // "aac" is looked for before "h264" (here in a bin's name).
      {{"aacbin", "h264bin"}, "decoder", MSERR_AUD_DEC_FAILED},
  };
  for (const auto& c : cases) {
    // An identity element stands in for a decoder, as its name is what counts; no codec plugin has
    // to be installed.
    GstElement* source = Nested(c.bins, "identity", c.name);
    InnerMessage inner;
    // MSERR_OK means the error message was converted; the failure it reports is checked in detail1
    // below.
    EXPECT_EQ(Convert(ErrorFrom(source, GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, "debug"), inner), MSERR_OK);
    EXPECT_EQ(inner.type, INNER_MSG_ERROR) << c.name;
    EXPECT_EQ(inner.detail1, c.expected) << c.name;
    EXPECT_EQ(std::any_cast<std::string>(inner.extra), "failure text");
  }
}

TEST_F(MsgConverterTest, StreamResourceAndOtherDomains) {
  // Besides the direct pairs the table fixes the fallbacks: a stream code without its own entry,
  // such as NOT_IMPLEMENTED, becomes MSERR_STREAM_FAILED, a resource code such as BUSY becomes
  // MSERR_RESOURCE_FAILED, and the core and library domains also end in MSERR_STREAM_FAILED.
  struct Case {
    GQuark domain;
    gint code;
    int32_t expected;
  } cases[] = {
      {GST_STREAM_ERROR, GST_STREAM_ERROR_FORMAT, MSERR_STREAM_FORMAT_ERROR},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND, MSERR_TYPE_NOT_FOUND},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND, MSERR_CODEC_NOT_FOUND},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_DEMUX, MSERR_DEMUX_ERROR},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE, MSERR_STREAM_WRONG_TYPE},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, MSERR_STREAM_FAILED},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_NOT_IMPLEMENTED, MSERR_STREAM_FAILED},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, MSERR_SOURCE_OPEN_FAILED},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ, MSERR_SOURCE_OPEN_FAILED},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, MSERR_SOURCE_READ_FAILED},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_AUTHORIZED, MSERR_SOURCE_READ_FAILED},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_TIME_OUT, MSERR_SOURCE_TIMEOUT},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY, MSERR_RESOURCE_FAILED},
      {GST_CORE_ERROR, GST_CORE_ERROR_FAILED, MSERR_STREAM_FAILED},
      {GST_LIBRARY_ERROR, GST_LIBRARY_ERROR_INIT, MSERR_STREAM_FAILED},
  };
  // One element serves the whole table, since a message takes its own reference to its source and
  // gives it back when Convert drops it.
  GstElement* source = Nested({"pipeline0"}, "identity", "src");
  for (const auto& c : cases) {
    InnerMessage inner;
    EXPECT_EQ(Convert(ErrorFrom(source, c.domain, c.code, "debug"), inner), MSERR_OK);
    EXPECT_EQ(inner.type, INNER_MSG_ERROR);
    EXPECT_EQ(inner.detail1, c.expected) << g_quark_to_string(c.domain) << " " << c.code;
    EXPECT_EQ(inner.detail2, 0);
  }
}

TEST_F(MsgConverterTest, StreamErrorWithoutSourceIsStreamFailed) {
  GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, "no source");
  InnerMessage inner;
  EXPECT_EQ(Convert(gst_message_new_error(nullptr, error, "debug"), inner), MSERR_OK);
  g_error_free(error);
  EXPECT_EQ(inner.type, INNER_MSG_ERROR);
  // With no source there is no path to search, so this differs from a decode error whose path
  // names no known codec, which gives MSERR_UNKNOWN.
  EXPECT_EQ(inner.detail1, MSERR_STREAM_FAILED);
}

TEST_F(MsgConverterTest, ErrorWithoutDebugTextStillReachesTheOwner) {
  GstElement* source = Nested({"pipeline0"}, "filesrc", "source");
  InnerMessage inner;
  // A missing debug text must not hold back an error; a warning without one is refused, as
  // WarningAndInfoCarryNoText shows.
  EXPECT_EQ(Convert(ErrorFrom(source, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, nullptr), inner), MSERR_OK);
  EXPECT_EQ(inner.type, INNER_MSG_ERROR);
  EXPECT_EQ(inner.detail1, MSERR_SOURCE_OPEN_FAILED);
  EXPECT_EQ(std::any_cast<std::string>(inner.extra), "failure text");
}

TEST_F(MsgConverterTest, ErrorWithoutGErrorIsNotConverted) {
  // A structure with the right name but no fields makes an error message from which no GError can
  // be read. The normal constructor could not produce it.
  GstStructure* bare = gst_structure_new_empty("GstMessageError");
  InnerMessage inner;
  EXPECT_EQ(Convert(gst_message_new_custom(GST_MESSAGE_ERROR, nullptr, bare), inner), MSERR_UNKNOWN);
  // A failed conversion leaves the inner message at its initial type, so a caller that overlooked
  // the return value would still see nothing to act on.
  EXPECT_EQ(inner.type, INNER_MSG_UNKNOWN);
}

TEST_F(MsgConverterTest, WarningAndInfoCarryNoText) {
  GstElement* source = Nested({"pipeline0"}, "identity", "src");
  GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "careful");
  InnerMessage warning;
  EXPECT_EQ(Convert(gst_message_new_warning(GST_OBJECT(source), error, "debug"), warning), MSERR_OK);
  EXPECT_EQ(warning.type, INNER_MSG_WARNING);
  // The domain and code of a warning are not mapped: the same core error sent as an error message
  // would give MSERR_STREAM_FAILED.
  EXPECT_EQ(warning.detail1, MSERR_UNKNOWN);
  EXPECT_FALSE(warning.extra.has_value());
  InnerMessage info;
  EXPECT_EQ(Convert(gst_message_new_info(GST_OBJECT(source), error, "debug"), info), MSERR_OK);
  EXPECT_EQ(info.type, INNER_MSG_INFO);
  // Without a debug text a warning is not converted.
  InnerMessage bare;
  EXPECT_EQ(Convert(gst_message_new_warning(GST_OBJECT(source), error, nullptr), bare), MSERR_UNKNOWN);
  EXPECT_EQ(bare.type, INNER_MSG_UNKNOWN);
  g_error_free(error);
}

TEST_F(MsgConverterTest, StateChangeAndAsyncDoneCarryOnlyAPipeline) {
  // Held by this test and not by the fixture, so it is released at the end of the body; the child
  // goes with it.
  GstElement* pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("pipe")));
  GstElement* child = gst_element_factory_make("identity", "child");
  gst_bin_add(GST_BIN(pipeline), child);

  InnerMessage fromPipeline;
  EXPECT_EQ(Convert(gst_message_new_state_changed(GST_OBJECT(pipeline), GST_STATE_READY, GST_STATE_PAUSED,
                                                  GST_STATE_PLAYING),
                    fromPipeline),
            MSERR_OK);
  EXPECT_EQ(fromPipeline.type, INNER_MSG_STATE_CHANGED);
  // The details carry the old and the new state, in that order. The pending state, PLAYING here,
  // is not passed on.
  EXPECT_EQ(fromPipeline.detail1, GST_STATE_READY);
  EXPECT_EQ(fromPipeline.detail2, GST_STATE_PAUSED);
  // any_cast needs the exact stored type: asking for a GstElement pointer would throw although it
  // is the same object.
  EXPECT_EQ(std::any_cast<GstPipeline*>(fromPipeline.extra), GST_PIPELINE(pipeline));

  InnerMessage fromChild;
  Convert(gst_message_new_state_changed(GST_OBJECT(child), GST_STATE_NULL, GST_STATE_READY, GST_STATE_VOID_PENDING),
          fromChild);
  EXPECT_EQ(fromChild.type, INNER_MSG_STATE_CHANGED);
  // The type is set for a child as well. The empty extra is what tells a receiver that the change
  // was not the pipeline's own.
  EXPECT_FALSE(fromChild.extra.has_value());

  InnerMessage asyncDone;
  Convert(gst_message_new_async_done(GST_OBJECT(pipeline), GST_CLOCK_TIME_NONE), asyncDone);
  EXPECT_EQ(asyncDone.type, INNER_MSG_ASYNC_DONE);
  EXPECT_EQ(std::any_cast<GstPipeline*>(asyncDone.extra), GST_PIPELINE(pipeline));
  InnerMessage childAsyncDone;
  Convert(gst_message_new_async_done(GST_OBJECT(child), GST_CLOCK_TIME_NONE), childAsyncDone);
  EXPECT_EQ(childAsyncDone.type, INNER_MSG_ASYNC_DONE);
  EXPECT_FALSE(childAsyncDone.extra.has_value());
  // States outside the enumeration (a malformed message) convert as they
  // are, without the text GStreamer would leak for their names.
  InnerMessage odd;
  Convert(gst_message_new_state_changed(GST_OBJECT(pipeline), static_cast<GstState>(7), static_cast<GstState>(-3),
                                        GST_STATE_VOID_PENDING),
          odd);
  EXPECT_EQ(odd.detail1, 7);
  EXPECT_EQ(odd.detail2, -3);
  gst_object_unref(pipeline);
}

TEST_F(MsgConverterTest, BufferingFromQueue2IsDropped) {
  // Both elements are identities, so the name alone makes the difference between the message that
  // is dropped and the one that is kept.
  GstElement* queue2 = Nested({"pipeline0"}, "identity", "queue2-0");
  GstElement* multiqueue = Nested({"pipeline1"}, "identity", "multiqueue0");
  InnerMessage dropped;
  EXPECT_EQ(Convert(gst_message_new_buffering(GST_OBJECT(queue2), 40), dropped), MSERR_OK);
  // Dropped is not failed: the return value is MSERR_OK and the unchanged type marks that there is
  // nothing to deliver.
  EXPECT_EQ(dropped.type, INNER_MSG_UNKNOWN);
  InnerMessage kept;
  EXPECT_EQ(Convert(gst_message_new_buffering(GST_OBJECT(multiqueue), 40), kept), MSERR_OK);
  EXPECT_EQ(kept.type, INNER_MSG_BUFFERING);
  EXPECT_EQ(kept.detail1, 40);
}

TEST_F(MsgConverterTest, PlatformElementMessages) {
  GstElement* source = Nested({"pipeline0"}, "identity", "elem");
  GstObject* src = GST_OBJECT(source);

  InnerMessage size;
  EXPECT_EQ(Convert(gst_message_new_resolution_changed(src, 1920, 1080), size), MSERR_OK);
  EXPECT_EQ(size.type, INNER_MSG_RESOLUTION_CHANGED);
  EXPECT_EQ(size.detail1, 1920);
  EXPECT_EQ(size.detail2, 1080);

  InnerMessage time;
  EXPECT_EQ(Convert(gst_message_new_buffering_time(src, 2500000000LL, 3), time), MSERR_OK);
  EXPECT_EQ(time.type, INNER_MSG_BUFFERING_TIME);
  EXPECT_EQ(time.detail1, 3);
  // 2500000000 does not fit the 32-bit details, so the time travels in the extra as int64_t, and
  // the small number takes detail1.
  EXPECT_EQ(std::any_cast<int64_t>(time.extra), 2500000000LL);

  InnerMessage count;
  EXPECT_EQ(Convert(gst_message_new_mq_num_use_buffering(src, 2), count), MSERR_OK);
  EXPECT_EQ(count.type, INNER_MSG_USED_MQ_NUM);
  EXPECT_EQ(count.detail1, 2);

  InnerMessage other;
  // An element message with an unfamiliar structure name is ignored without an error, since
  // elements may post structures of their own.
  EXPECT_EQ(Convert(gst_message_new_element(src, gst_structure_new_empty("something-else")), other), MSERR_OK);
  EXPECT_EQ(other.type, INNER_MSG_UNKNOWN);
}

TEST_F(MsgConverterTest, RotationTexts) {
  GstElement* source = Nested({"pipeline0"}, "identity", "qtdemux0");
  // The text must begin with "rotate-" and go on with a number that fits. "270" lacks the prefix,
  // "flip-rotate-90" has it in the wrong place, "rotate-" has no digits, and 99999999999 is beyond
  // 32 bits and is refused instead of wrapping to some other angle.
  struct Case {
    const char* text;
    int32_t ret;
    int32_t degrees;
  } cases[] = {
      {"rotate-90", MSERR_OK, 90},
      {"rotate-270", MSERR_OK, 270},
      {"270", MSERR_INVALID_VAL, 0},
      {"flip-rotate-90", MSERR_INVALID_VAL, 0},
      {"rotate-", MSERR_INVALID_VAL, 0},
      {"rotate-99999999999", MSERR_INVALID_VAL, 0},
  };
  for (const auto& c : cases) {
    InnerMessage inner;
    EXPECT_EQ(Convert(gst_message_new_video_rotation(GST_OBJECT(source), c.text), inner), c.ret) << c.text;
    EXPECT_EQ(inner.type, c.ret == MSERR_OK ? INNER_MSG_VIDEO_ROTATION : INNER_MSG_UNKNOWN) << c.text;
    EXPECT_EQ(inner.detail1, c.degrees) << c.text;
  }
  // A rotation field of another type reads as no text.
  GstStructure* wrong = gst_structure_new("video-rotation", "rotation", G_TYPE_INT, 90, nullptr);
  InnerMessage inner;
  // The number 90 itself would be a fine angle, but the field is read as a string, so this ends
  // like an unusable text.
  EXPECT_EQ(Convert(gst_message_new_element(GST_OBJECT(source), wrong), inner), MSERR_INVALID_VAL);
}

TEST_F(MsgConverterTest, SimpleTypesAndUnconvertedOnes) {
  GstElement* source = Nested({"pipeline0"}, "identity", "elem");
  InnerMessage eos;
  EXPECT_EQ(Convert(gst_message_new_eos(GST_OBJECT(source)), eos), MSERR_OK);
  EXPECT_EQ(eos.type, INNER_MSG_EOS);
  EXPECT_EQ(eos.detail1, 0);
  EXPECT_EQ(eos.detail2, 0);
  InnerMessage duration;
  EXPECT_EQ(Convert(gst_message_new_duration_changed(GST_OBJECT(source)), duration), MSERR_OK);
  EXPECT_EQ(duration.type, INNER_MSG_DURATION_CHANGED);
  InnerMessage tag;
  // The message takes over the empty tag list, so it is not freed here. Tags convert to nothing,
  // yet count as success.
  EXPECT_EQ(Convert(gst_message_new_tag(GST_OBJECT(source), gst_tag_list_new_empty()), tag), MSERR_OK);
  EXPECT_EQ(tag.type, INNER_MSG_UNKNOWN);
  EXPECT_STREQ(InnerMsgTypeName(INNER_MSG_VIDEO_ROTATION), "INNER_MSG_VIDEO_ROTATION");
  // A number without an entry gets a fixed name rather than null, so the result can be printed
  // directly.
  EXPECT_STREQ(InnerMsgTypeName(99), "INNER_MSG_OTHER");
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
