// The track parser on fake demuxers, parsers and input selectors: numbering
// across demuxers, the two queries, and queries racing the probes.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fake_elements.h"
#include "gst_test_env.h"
#include "media_errors.h"
#include "player_track_parse.h"

namespace MIVO {
namespace Media {
namespace {

using testing::AddSinkPad;
using testing::AddSourcePad;
using testing::FakeKind;
using testing::MakeFakeElement;
using testing::PushCaps;
using testing::PushStreamStart;
using testing::PushTags;

constexpr const char* kVideoCaps = "video/x-h264, width=(int)320, height=(int)240, framerate=(fraction)25/1";
constexpr const char* kAudioCaps = "audio/mpeg, mpegversion=(int)4, rate=(int)44100, channels=(int)2";
constexpr const char* kTextCaps = "text/x-raw, format=(string)utf8";

// The result of GetIntValue is dropped. The start value is one that no check here expects, so it
// cannot pass for a real answer if it is left untouched.
int32_t IntOf(const Format& format, const char* key) {
  int32_t value = -12345;
  format.GetIntValue(key, value);
  return value;
}

// Plays the pipeline's part for the parser, which learns of a stream in two ways: OnElementSetup
// reports each element, and events pushed through the pads carry the stream's id, caps and tags.
// gtest builds a new fixture for each test, so each starts with an empty parser.
class TrackParseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }

  // The parser is stopped first, while the elements and pads it was told about are still
  // referenced here. One test has already called Stop by then, so a second call has to be
  // harmless.
  void TearDown() override {
    parse_->Stop();
    for (GstPad* pad : pads_) {
      gst_object_unref(pad);
    }
    for (GstElement* element : elements_) {
      gst_object_unref(element);
    }
  }

  // Keeps the element for TearDown to release. Pass false for setUp when pads have to exist before
  // the parser hears of the element; the caller then calls OnElementSetup itself.
  GstElement* Element(FakeKind kind, const std::string& name, bool setUp = true) {
    GstElement* element = MakeFakeElement(kind, name);
    elements_.push_back(element);
    if (setUp) {
      parse_->OnElementSetup(*element);
    }
    return element;
  }
  GstPad* Source(GstElement* element, const std::string& name) {
    pads_.push_back(AddSourcePad(element, name));
    return pads_.back();
  }
  GstPad* Sink(GstElement* element, const std::string& name) {
    pads_.push_back(AddSinkPad(element, name));
    return pads_.back();
  }
  // Links `from` to a new pad of `selector` and sends the stream's start and
  // caps through, as a demuxer's first events.
  void Stream(GstPad* from, GstElement* selector, const std::string& streamId, const char* caps) {
    // The count is read before the new pad is added, so the first pad is sink_0 and the second
    // sink_1.
    GstPad* sink = Sink(selector, "sink_" + std::to_string(selector->numsinkpads));
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    ASSERT_EQ(gst_pad_link(from, sink), GST_PAD_LINK_OK);
    // Stream start has to go ahead of caps, the order GStreamer sets for these events. With null
    // caps the stream is announced but its type stays unknown.
    PushStreamStart(from, streamId);
    if (caps != nullptr) {
      PushCaps(from, caps);
    }
  }
  // Takes a member pointer so that the three list queries share one check. The query must succeed
  // even where the list comes back empty.
  std::vector<Format> List(int32_t (PlayerTrackParse::*get)(std::vector<Format>&)) {
    std::vector<Format> tracks;
    EXPECT_EQ(((*parse_).*get)(tracks), MSERR_OK);
    return tracks;
  }

  std::shared_ptr<PlayerTrackParse> parse_ = PlayerTrackParse::Create();
  std::vector<GstElement*> elements_;
  std::vector<GstPad*> pads_;
};

TEST_F(TrackParseTest, OneDemuxerVideoAudioSubtitle) {
  GstElement* demux = Element(FakeKind::kDemuxer, "matroskademux0");
  GstPad* video = Source(demux, "video_0");
  GstPad* audio = Source(demux, "audio_0");
  GstPad* text = Source(demux, "subtitle_0");
  GstElement* videoSel = Element(FakeKind::kSelector, "inputselector0");
  GstElement* audioSel = Element(FakeKind::kSelector, "inputselector1");
  GstElement* textSel = Element(FakeKind::kSelector, "inputselector2");

  // All elements are set up by now, but no stream has reached a selector, and until one does the
  // queries refuse with MSERR_INVALID_OPERATION instead of returning empty lists.
  std::vector<Format> none;
  int32_t inner = -1;
  int32_t type = -1;
  int32_t index = -1;
  EXPECT_EQ(parse_->GetVideoTrackInfo(none), MSERR_INVALID_OPERATION);
  EXPECT_EQ(parse_->GetTrackInfo(0, inner, type), MSERR_INVALID_OPERATION);
  EXPECT_EQ(parse_->GetTrackIndex(0, 1, index), MSERR_INVALID_OPERATION);
  EXPECT_FALSE(parse_->FindTrackInfo());

  Stream(video, videoSel, "m/video", kVideoCaps);
  Stream(audio, audioSel, "m/audio", kAudioCaps);
  Stream(text, textSel, "m/text", kTextCaps);
  // Tags arrive after the caps and must be added to the audio track that already exists.
  PushTags(audio, gst_tag_list_new(GST_TAG_LANGUAGE_CODE, "en", nullptr));
  EXPECT_TRUE(parse_->FindTrackInfo());

  auto videos = List(&PlayerTrackParse::GetVideoTrackInfo);
  auto audios = List(&PlayerTrackParse::GetAudioTrackInfo);
  auto texts = List(&PlayerTrackParse::GetSubtitleTrackInfo);
  ASSERT_EQ(videos.size(), 1u);
  ASSERT_EQ(audios.size(), 1u);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(IntOf(videos[0], "track_index"), 0);
  // The type numbers in these checks are 0 for audio, 1 for video and 2 for subtitle.
  EXPECT_EQ(IntOf(videos[0], "track_type"), 1);
  EXPECT_EQ(IntOf(videos[0], "width"), 320);
  // The frame rate is published times 100, so 25/1 becomes 2500.
  EXPECT_EQ(IntOf(videos[0], "frame_rate"), 2500);
  EXPECT_EQ(IntOf(audios[0], "track_index"), 1);
  EXPECT_EQ(IntOf(audios[0], "sample_rate"), 44100);
  EXPECT_EQ(IntOf(audios[0], "channel_count"), 2);
  std::string language;
  EXPECT_TRUE(audios[0].GetStringValue("language_code", language));
  EXPECT_EQ(language, "en");
  EXPECT_EQ(IntOf(texts[0], "track_index"), 2);
  std::string mime;
  EXPECT_TRUE(texts[0].GetStringValue("codec_mime", mime));
  EXPECT_EQ(mime, "subtitle/srt");
  for (const auto& track : {videos[0], audios[0], texts[0]}) {
    EXPECT_FALSE(track.ContainKey("track_inner_index"));
    EXPECT_FALSE(track.ContainKey("track-type"));  // inner keys are not published
  }

  // GetTrackInfo turns a player index into an inner index and a type, and GetTrackIndex goes the
  // other way. Player track 1 is the first audio track, hence inner 0 and type 0; inner 0 of type
  // 2 leads back to player track 2.
  EXPECT_EQ(parse_->GetTrackInfo(1, inner, type), MSERR_OK);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(parse_->GetTrackIndex(0, 2, index), MSERR_OK);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(parse_->GetTrackInfo(-1, inner, type), MSERR_INVALID_VAL);
  EXPECT_EQ(parse_->GetTrackInfo(7, inner, type), MSERR_INVALID_VAL);
  // Type 3 matches no track. In the next two calls the type is valid, but the inner index lies
  // outside the single audio track.
  EXPECT_EQ(parse_->GetTrackIndex(0, 3, index), MSERR_INVALID_VAL);
  EXPECT_EQ(parse_->GetTrackIndex(-1, 0, index), MSERR_INVALID_VAL);
  EXPECT_EQ(parse_->GetTrackIndex(5, 0, index), MSERR_INVALID_VAL);
}

TEST_F(TrackParseTest, SubtitleBeforeAudioIsLookedUpByItsInnerIndex) {
  // Pads in the order video, subtitle, audio: the subtitle is player track 1,
  // not inner index + video count + audio count (2, the audio track).
  GstElement* demux = Element(FakeKind::kDemuxer, "matroskademux0");
  GstPad* video = Source(demux, "video_0");
  GstPad* text = Source(demux, "subtitle_0");
  GstPad* audio = Source(demux, "audio_0");
  GstElement* videoSel = Element(FakeKind::kSelector, "inputselector0");
  GstElement* audioSel = Element(FakeKind::kSelector, "inputselector1");
  GstElement* textSel = Element(FakeKind::kSelector, "inputselector2");
  Stream(video, videoSel, "m/video", kVideoCaps);
  // The audio stream starts before the subtitle stream, yet the subtitle stays track 1: the order
  // in which the pads were added decides the number, not the order of the streams.
  Stream(audio, audioSel, "m/audio", kAudioCaps);
  Stream(text, textSel, "m/text", kTextCaps);

  int32_t index = -1;
  EXPECT_EQ(parse_->GetTrackIndex(0, 2, index), MSERR_OK);
  EXPECT_EQ(index, 1);
  auto texts = List(&PlayerTrackParse::GetSubtitleTrackInfo);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(IntOf(texts[0], "track_index"), index);
  int32_t inner = -1;
  int32_t type = -1;
  EXPECT_EQ(parse_->GetTrackInfo(2, inner, type), MSERR_OK);
  EXPECT_EQ(type, 0);
}

TEST_F(TrackParseTest, TwoAudioPadsOnTheAudioSelector) {
  GstElement* demux = Element(FakeKind::kDemuxer, "matroskademux0");
  GstPad* video = Source(demux, "video_0");
  GstPad* first = Source(demux, "audio_0");
  GstPad* second = Source(demux, "audio_1");
  GstElement* videoSel = Element(FakeKind::kSelector, "inputselector0");
  GstElement* audioSel = Element(FakeKind::kSelector, "inputselector1");
  Stream(video, videoSel, "m/video", kVideoCaps);
  Stream(first, audioSel, "m/audio0", kAudioCaps);
  Stream(second, audioSel, "m/audio1", "audio/x-vorbis, rate=(int)48000, channels=(int)1");

  int32_t index = -1;
  // The inner index counts within one type. The second audio track has inner index 1, and with
  // video at 0 and the first audio at 1 it is player track 2.
  EXPECT_EQ(parse_->GetTrackIndex(1, 0, index), MSERR_OK);
  EXPECT_EQ(index, 2);
  int32_t inner = -1;
  int32_t type = -1;
  EXPECT_EQ(parse_->GetTrackInfo(index, inner, type), MSERR_OK);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(type, 0);
  auto audios = List(&PlayerTrackParse::GetAudioTrackInfo);
  ASSERT_EQ(audios.size(), 2u);
  EXPECT_EQ(IntOf(audios[1], "sample_rate"), 48000);
}

TEST_F(TrackParseTest, ExternalSubtitleFollowsTheMainTracksWhenSetUpFirst) {
  // The subtitle file's parser is set up before the main demuxer, as the
  // subtitle file is found first.
  GstElement* subparse = Element(FakeKind::kSubtitleParser, "subparse0", false);
  GstPad* subSource = Source(subparse, "src");
  parse_->OnElementSetup(*subparse);
  GstElement* demux = Element(FakeKind::kDemuxer, "matroskademux0");
  GstPad* video = Source(demux, "video_0");
  GstPad* audio = Source(demux, "audio_0");
  GstElement* videoSel = Element(FakeKind::kSelector, "inputselector0");
  GstElement* audioSel = Element(FakeKind::kSelector, "inputselector1");
  GstElement* textSel = Element(FakeKind::kSelector, "inputselector2");
  // The subtitle is first in stream order too, so neither set-up order nor stream order may give
  // it index 0. Video takes 0, audio 1 and the external subtitle 2.
  Stream(subSource, textSel, "sub/0", kTextCaps);
  Stream(video, videoSel, "m/video", kVideoCaps);
  Stream(audio, audioSel, "m/audio", kAudioCaps);

  auto texts = List(&PlayerTrackParse::GetSubtitleTrackInfo);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(IntOf(texts[0], "track_index"), 2);
  int32_t index = -1;
  EXPECT_EQ(parse_->GetTrackIndex(0, 2, index), MSERR_OK);
  // Inner index plus one video plus one audio track. The sum holds here because the external
  // subtitle comes after all the main tracks.
  EXPECT_EQ(index, 0 + 1 + 1);
}

TEST_F(TrackParseTest, ParserCapsRefineTheDemuxerTrack) {
  GstElement* demux = Element(FakeKind::kDemuxer, "qtdemux0");
  GstPad* video = Source(demux, "video_0");
  PushStreamStart(video, "m/video");  // unlinked: the id stays on the pad
  PushCaps(video, "video/x-h264, width=(int)320, height=(int)240");
  // Nothing links this parser to the demuxer. The stream id "m/video", sent on both source pads,
  // is what ties its caps to the demuxer's track.
  GstElement* parser = Element(FakeKind::kParser, "h264parse0");
  GstPad* parsed = Source(parser, "src");
  GstElement* videoSel = Element(FakeKind::kSelector, "inputselector0");
  Stream(parsed, videoSel, "m/video", "video/x-h264, width=(int)640, height=(int)480, framerate=(fraction)30/1");

  auto videos = List(&PlayerTrackParse::GetVideoTrackInfo);
  ASSERT_EQ(videos.size(), 1u);  // the parser made no track of its own
  // The parser's 640 replaces the demuxer's 320, and the frame rate, missing from the demuxer's
  // caps, is filled in: 30/1 gives 3000.
  EXPECT_EQ(IntOf(videos[0], "width"), 640);
  EXPECT_EQ(IntOf(videos[0], "frame_rate"), 3000);
}

TEST_F(TrackParseTest, TrackIsPublishedOnceItsTypeIsKnown) {
  GstElement* demux = Element(FakeKind::kDemuxer, "matroskademux0");
  GstPad* video = Source(demux, "video_0");
  GstPad* audio = Source(demux, "audio_0");
  GstElement* videoSel = Element(FakeKind::kSelector, "inputselector0");
  GstElement* audioSel = Element(FakeKind::kSelector, "inputselector1");
  Stream(video, videoSel, "m/video", kVideoCaps);
  Stream(audio, audioSel, "m/audio", nullptr);  // no caps yet
  // The video stream already makes the query valid, so the audio track without a type shows as an
  // empty list and not as an error.
  EXPECT_EQ(List(&PlayerTrackParse::GetAudioTrackInfo).size(), 0u);
  PushCaps(audio, kAudioCaps);
  auto audios = List(&PlayerTrackParse::GetAudioTrackInfo);
  ASSERT_EQ(audios.size(), 1u);
  EXPECT_EQ(IntOf(audios[0], "track_index"), 1);
}

TEST_F(TrackParseTest, HlsDemuxIsNotWatchedAndStopEndsSetUp) {
  // The same fake kind as the other demuxers, so only its name can set it apart. Its stream
  // reaches a selector with full caps and still yields no track.
  GstElement* hls = Element(FakeKind::kDemuxer, "hlsdemux0");
  GstPad* pad = Source(hls, "src_0");
  GstElement* selector = Element(FakeKind::kSelector, "inputselector0");
  Stream(pad, selector, "h/0", kVideoCaps);
  EXPECT_FALSE(parse_->FindTrackInfo());

  // The elements below would give a video track if they were set up before Stop. After it,
  // OnElementSetup must no longer take them in.
  parse_->Stop();
  GstElement* demux = Element(FakeKind::kDemuxer, "matroskademux0");
  GstPad* video = Source(demux, "video_0");
  GstElement* late = Element(FakeKind::kSelector, "inputselector1");
  Stream(video, late, "m/video", kVideoCaps);
  EXPECT_FALSE(parse_->FindTrackInfo());
}

TEST_F(TrackParseTest, RemovingTheLastSelectorEndsTheAnswers) {
  GstElement* demux = Element(FakeKind::kDemuxer, "matroskademux0");
  GstPad* video = Source(demux, "video_0");
  GstElement* selector = Element(FakeKind::kSelector, "inputselector0");
  Stream(video, selector, "m/video", kVideoCaps);
  EXPECT_TRUE(parse_->FindTrackInfo());
  // The demuxer goes first, then the only selector. With that gone the queries refuse again, just
  // as they do before the first stream.
  parse_->OnElementUnSetup(*demux);
  parse_->OnElementUnSetup(*selector);
  EXPECT_FALSE(parse_->FindTrackInfo());
  std::vector<Format> tracks;
  EXPECT_EQ(parse_->GetVideoTrackInfo(tracks), MSERR_INVALID_OPERATION);
}

// Each audio pad is pushed from a thread of its own while another thread asks. Numbers and counts
// must hold throughout: video is track 0 and the audio tracks are 1 to 4.
TEST_F(TrackParseTest, QueriesRacingProbes) {
  GstElement* demux = Element(FakeKind::kDemuxer, "matroskademux0");
  GstElement* videoSel = Element(FakeKind::kSelector, "inputselector0");
  GstElement* audioSel = Element(FakeKind::kSelector, "inputselector1");
  GstPad* video = Source(demux, "video_0");
  Stream(video, videoSel, "m/video", kVideoCaps);
  std::vector<GstPad*> audios;
  for (int i = 0; i < 4; ++i) {
    audios.push_back(Source(demux, "audio_" + std::to_string(i)));
    Stream(audios.back(), audioSel, "m/audio" + std::to_string(i), kAudioCaps);
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> pushers;
  for (GstPad* pad : audios) {
    pushers.emplace_back([&, pad] {
      for (int i = 0; i < 300 && !stop.load(); ++i) {
        // Switching between two caps makes each push a real change of format, so the track is
        // rewritten while it is being read.
        PushCaps(pad, i % 2 == 0 ? kAudioCaps : "audio/x-vorbis, rate=(int)48000, channels=(int)1");
        PushTags(pad, gst_tag_list_new(GST_TAG_BITRATE, static_cast<guint>(1000 + i), nullptr));
      }
    });
  }
  std::thread asker([&] {
    while (!stop.load()) {
      std::vector<Format> tracks;
      EXPECT_EQ(parse_->GetAudioTrackInfo(tracks), MSERR_OK);
      // New caps must update a track in place. A fifth entry would mean a push had added one, and
      // fewer than four that a track vanished during its update.
      EXPECT_EQ(tracks.size(), 4u);
      int32_t index = -1;
      EXPECT_EQ(parse_->GetTrackIndex(3, 0, index), MSERR_OK);
      // The fourth audio track has inner index 3 and follows one video track, which makes 4.
      EXPECT_EQ(index, 4);
      int32_t inner = -1;
      int32_t type = -1;
      EXPECT_EQ(parse_->GetTrackInfo(0, inner, type), MSERR_OK);
      EXPECT_EQ(type, 1);
    }
  });
  // The pushers are joined before stop is set, so the queries go on until the last push is done.
  for (auto& pusher : pushers) {
    pusher.join();
  }
  stop = true;
  asker.join();
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
