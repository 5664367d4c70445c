// Real playbins through the probe the tool uses: the messages that pass the
// controller's filters and the track lists of the fixtures; and the tool.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "gst_meta_parser.h"
#include "gst_test_env.h"
#include "media_errors.h"
#include "playbin_probe.h"

namespace MIVO {
namespace Media {
namespace {

constexpr int kTimeoutSeconds = 60;

std::string Uri(const std::string& fixture) { return "file://" + testing::FixturePath(fixture); }

int32_t IntOf(const Format& format, const char* key) {
  // A start value no test expects. If the key is absent and value stays untouched, the comparison
  // fails, whereas a start value of 0 would pass for track_index 0 or track_type 0.
  int32_t value = -12345;
  format.GetIntValue(key, value);
  return value;
}

std::string StringOf(const Format& format, const char* key) {
  // Stays empty when nothing is written to it, which no caller accepts as a match.
  std::string value;
  format.GetStringValue(key, value);
  return value;
}

class PlaybinTracksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }

  // The member pointer picks the video, audio or subtitle getter, so one helper serves all three.
  // The check is an EXPECT because ASSERT macros cannot be used in a function that returns a
  // value.
  std::vector<Format> Tracks(PlaybinProbe& probe, int32_t (PlayerTrackParse::*get)(std::vector<Format>&)) {
    std::vector<Format> tracks;
    EXPECT_EQ(((*probe.TrackParse()).*get)(tracks), MSERR_OK);
    return tracks;
  }
};

// A negative detail means "do not compare", so Has(messages, INNER_MSG_VIDEO_ROTATION, 90) accepts
// whatever detail2 holds. 0 is compared like other values, and a negative detail cannot be
// searched for.
bool Has(const std::vector<InnerMessage>& messages, InnerMsgType type, int32_t detail1 = -1, int32_t detail2 = -1) {
  for (const auto& msg : messages) {
    if (msg.type == type && (detail1 < 0 || msg.detail1 == detail1) && (detail2 < 0 || msg.detail2 == detail2)) {
      return true;
    }
  }
  return false;
}

TEST_F(PlaybinTracksTest, RotatedMp4) {
  PlaybinProbe probe({Uri("rot90.mp4"), "", true, true, nullptr});
  ASSERT_EQ(probe.Run(kTimeoutSeconds), PlaybinProbe::kEos);
  auto messages = probe.Messages();
  EXPECT_TRUE(Has(messages, INNER_MSG_VIDEO_ROTATION, 90));
  // The size is the unrotated one: a 90 degree rotation does not swap 320 and 240, here or in the
  // track's width and height below.
  EXPECT_TRUE(Has(messages, INNER_MSG_RESOLUTION_CHANGED, 320, 240));
  EXPECT_TRUE(Has(messages, INNER_MSG_ASYNC_DONE));
  EXPECT_TRUE(Has(messages, INNER_MSG_STATE_CHANGED, GST_STATE_PAUSED, GST_STATE_PLAYING));

  auto videos = Tracks(probe, &PlayerTrackParse::GetVideoTrackInfo);
  auto audios = Tracks(probe, &PlayerTrackParse::GetAudioTrackInfo);
  ASSERT_EQ(videos.size(), 1u);
  ASSERT_EQ(audios.size(), 1u);
  EXPECT_EQ(IntOf(videos[0], "track_index"), 0);
  EXPECT_EQ(IntOf(videos[0], "track_type"), 1);
  EXPECT_EQ(StringOf(videos[0], "codec_mime"), "video/avc");
  EXPECT_EQ(IntOf(videos[0], "width"), 320);
  EXPECT_EQ(IntOf(videos[0], "height"), 240);
  EXPECT_EQ(IntOf(videos[0], "frame_rate"), 2500);
  // track_index counts through all kinds of track: the video is 0, so the only audio track is 1
  // and not 0.
  EXPECT_EQ(IntOf(audios[0], "track_index"), 1);
  EXPECT_EQ(StringOf(audios[0], "codec_mime"), "audio/mp4a-latm");
  EXPECT_EQ(IntOf(audios[0], "sample_rate"), 44100);
}

TEST_F(PlaybinTracksTest, MissingFileIsASourceOpenError) {
  PlaybinProbe probe({"file:///nonexistent/mivo.mp4", "", true, true, nullptr});
  // The run must end through the error, not by using up the time limit.
  ASSERT_EQ(probe.Run(kTimeoutSeconds), PlaybinProbe::kError);
  auto messages = probe.Messages();
  EXPECT_TRUE(Has(messages, INNER_MSG_ERROR, MSERR_SOURCE_OPEN_FAILED));
}

TEST_F(PlaybinTracksTest, TwoAudioMkvWithSubtitle) {
  PlaybinProbe probe({Uri("two_audio.mkv"), "", true, true, nullptr});
  ASSERT_EQ(probe.Run(kTimeoutSeconds), PlaybinProbe::kEos);
  auto videos = Tracks(probe, &PlayerTrackParse::GetVideoTrackInfo);
  auto audios = Tracks(probe, &PlayerTrackParse::GetAudioTrackInfo);
  auto texts = Tracks(probe, &PlayerTrackParse::GetSubtitleTrackInfo);
  ASSERT_EQ(videos.size(), 1u);
  ASSERT_EQ(audios.size(), 2u);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(IntOf(videos[0], "track_index"), 0);
  EXPECT_EQ(IntOf(audios[0], "track_index"), 1);
  EXPECT_EQ(IntOf(audios[1], "track_index"), 2);
  // matroskademux hands the file's ISO 639-2 codes on as ISO 639-1.
  EXPECT_EQ(StringOf(audios[0], "language_code"), "en");
  EXPECT_EQ(StringOf(audios[1], "language_code"), "fr");
  EXPECT_EQ(IntOf(texts[0], "track_index"), 3);
  EXPECT_EQ(StringOf(texts[0], "codec_mime"), "subtitle/srt");

  // -1 is no valid result for either value, while 0 is a real track type, so an output left
  // unwritten is noticed.
  int32_t inner = -1;
  int32_t type = -1;
  // Track 2 is the second audio track after video 0 and audio 1, hence inner index 1 and type 0.
  // GetTrackIndex below goes the other way, from inner 1 and type 0 back to 2.
  EXPECT_EQ(probe.TrackParse()->GetTrackInfo(2, inner, type), MSERR_OK);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(type, 0);
  int32_t index = -1;
  EXPECT_EQ(probe.TrackParse()->GetTrackIndex(1, 0, index), MSERR_OK);
  EXPECT_EQ(index, 2);
}

TEST_F(PlaybinTracksTest, ExternalSrtFollowsTheMainTracks) {
  PlaybinProbe probe({Uri("two_audio.mkv"), Uri("sub_b.srt"), true, true, nullptr});
  ASSERT_EQ(probe.Run(kTimeoutSeconds), PlaybinProbe::kEos);
  auto texts = Tracks(probe, &PlayerTrackParse::GetSubtitleTrackInfo);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(IntOf(texts[0], "track_index"), 3);
  // The file itself uses 0 to 3, so the external subtitle takes the next free number, 4.
  EXPECT_EQ(IntOf(texts[1], "track_index"), 4);
  // Both text-selector pads name one of the two, each a different one.
  std::set<int32_t> indexes;
  // Which pad belongs to which subtitle is left open. The set only has to hold both numbers; if
  // both pads named the same track, it would shrink to one entry and fail.
  for (int32_t inner = 0; inner < 2; ++inner) {
    int32_t index = -1;
    EXPECT_EQ(probe.TrackParse()->GetTrackIndex(inner, 2, index), MSERR_OK);
    indexes.insert(index);
  }
  EXPECT_EQ(indexes, (std::set<int32_t>{3, 4}));
}

TEST_F(PlaybinTracksTest, SubtitleBetweenVideoAndAudio) {
  PlaybinProbe probe({Uri("vsa.mkv"), "", true, true, nullptr});
  ASSERT_EQ(probe.Run(kTimeoutSeconds), PlaybinProbe::kEos);
  auto texts = Tracks(probe, &PlayerTrackParse::GetSubtitleTrackInfo);
  auto audios = Tracks(probe, &PlayerTrackParse::GetAudioTrackInfo);
  ASSERT_EQ(texts.size(), 1u);
  ASSERT_EQ(audios.size(), 1u);
  // Numbers follow the order in the file, not the kind: the subtitle between video and audio is 1
  // and the audio 2. Numbering by kind would swap them, which the other fixtures would not show.
  EXPECT_EQ(IntOf(texts[0], "track_index"), 1);
  EXPECT_EQ(IntOf(audios[0], "track_index"), 2);
  int32_t index = -1;
  EXPECT_EQ(probe.TrackParse()->GetTrackIndex(0, 2, index), MSERR_OK);
  EXPECT_EQ(index, 1);
}

// The tags a file's elements post, merged, through the meta parser.
Format TagsOf(const std::string& fixture) {
  // The path goes into the launch text unquoted, so it must not contain spaces. sync=false keeps
  // the sink from waiting on the clock, so the file is read as fast as it decodes.
  std::string description = "filesrc location=" + testing::FixturePath(fixture) + " ! decodebin ! fakesink sync=false";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  EXPECT_NE(pipeline, nullptr);
  Format out;
  if (pipeline == nullptr) {
    return out;
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstTagList* merged = gst_tag_list_new_empty();
  // The 30 seconds apply to each wait, not to the whole loop. When they pass without a matching
  // message the pop returns null and the loop ends with the tags gathered so far.
  while (GstMessage* msg = gst_bus_timed_pop_filtered(
             bus, 30 * GST_SECOND,
             static_cast<GstMessageType>(GST_MESSAGE_TAG | GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
    // End of stream and error both end the loop. An error is not reported here; it shows only
    // through tags the caller then misses.
    bool done = GST_MESSAGE_TYPE(msg) != GST_MESSAGE_TAG;
    if (!done) {
      GstTagList* tags = nullptr;
      gst_message_parse_tag(msg, &tags);
      // KEEP lets the value that came first stand when a later message carries the same tag. The
      // list from gst_message_parse_tag belongs to the caller and is released after the merge.
      gst_tag_list_insert(merged, tags, GST_TAG_MERGE_KEEP);
      gst_tag_list_unref(tags);
    }
    // Released before the break, so the message that ends the loop is freed too.
    gst_message_unref(msg);
    if (done) {
      break;
    }
  }
  GstMetaParser::ParseTagList(*merged, out);
  gst_tag_list_unref(merged);
  // A pipeline has to be back in the NULL state before its last reference is dropped. The bus is a
  // reference of its own and is released separately.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  return out;
}

TEST_F(PlaybinTracksTest, TagsOfTaggedFiles) {
  Format mp3 = TagsOf("tagged.mp3");
  EXPECT_EQ(StringOf(mp3, "title"), "Tone");
  EXPECT_EQ(StringOf(mp3, "artist"), "Mivo");
  EXPECT_EQ(StringOf(mp3, "datetime"), "2023-05-07");
  uint8_t* image = nullptr;
  size_t size = 0;
  ASSERT_TRUE(mp3.GetBuffer("image", &image, size));
  // Makes sure the bytes read next exist.
  ASSERT_GT(size, 8u);
  // A PNG file starts with the byte 0x89 followed by the letters "PNG", so the three characters
  // are taken from offset 1.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image) + 1, 3), "PNG");

  Format flac = TagsOf("cover.flac");
  // image and size still hold the MP3's values, so a failed lookup has to stop the test before the
  // old pointer is read.
  ASSERT_TRUE(flac.GetBuffer("image", &image, size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image) + 1, 3), "PNG");
}

// The tool itself: its lines and its exit codes.
int RunTool(const std::string& arguments, std::string& output) {
  // The line goes through a shell, so arguments must need no quoting. Error output is thrown away
  // and only standard output reaches the caller.
  std::string command = std::string(PLAYBIN_PROBE_PATH) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return -1;
  }
  char buffer[4096];
  size_t n;
  // Reads to the end before pclose, so the tool can neither block on a full pipe nor lose its
  // reader. The text is appended; output is not cleared first.
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    output.append(buffer, n);
  }
  int status = pclose(pipe);
  // The exit code is valid only after a normal exit. A tool ended by a signal gives -1, which no
  // real exit code can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// No fixture is needed, as the tool runs as a process of its own. The codes checked are 0 for end
// of stream, 1 for a playback error and 2 for missing or unusable arguments.
TEST(PlaybinProbeToolTest, LinesAndExitCodes) {
  std::string eos;
  EXPECT_EQ(RunTool(Uri("rot90.mp4"), eos), 0);
  // The newline in each text pins the end of the line, so "90" does not match "900". The track
  // texts begin inside their line and leave the fields before them unchecked.
  for (const char* line :
       {"INNER_MSG_VIDEO_ROTATION 90\n", "INNER_MSG_RESOLUTION_CHANGED 320 240\n", "INNER_MSG_ASYNC_DONE pipeline\n",
        "INNER_MSG_EOS\n",
        "\"codec_mime\": \"video/avc\", \"frame_rate\": 2500, \"height\": 240, \"track_index\": 0, "
        "\"track_type\": 1, \"width\": 320}\n",
        "\"codec_mime\": \"audio/mp4a-latm\", \"sample_rate\": 44100, \"track_index\": 1, \"track_type\": 0}\n"}) {
    EXPECT_NE(eos.find(line), std::string::npos) << line << " in\n" << eos;
  }
  std::string missing;
  EXPECT_EQ(RunTool("file:///nonexistent/mivo.mp4", missing), 1);
  EXPECT_NE(missing.find("INNER_MSG_ERROR 0x13C0021E Resource not found."), std::string::npos) << missing;
  std::string usage;
  EXPECT_EQ(RunTool("", usage), 2);
  EXPECT_EQ(RunTool("not-a-uri", usage), 2);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
