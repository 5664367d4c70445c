// The metadata engine end to end on small files, and the frame converter on
// made-up frames.
#include <gtest/gtest.h>

#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "avmeta_frame_converter.h"
#include "avmeta_frame_extractor.h"
#include "avmetadatahelper_engine_gst_impl.h"
#include "frame_reference.h"
#include "gst_test_env.h"
#include "media_errors.h"
#include "mivo_testing/temp_dir.h"
#include "vulog/testing/log_capture.h"

namespace {
using namespace MIVO::Media;
using Clock = std::chrono::steady_clock;

std::string Fixture(const std::string& name)
{
  return std::string(METADATA_FIXTURE_DIR) + "/" + name;
}

std::string Url(const std::string& path)
{
  return "file://" + path;
}

// A file that cannot be opened gives an empty vector and no error, because the iterator over a
// failed stream is at its end from the start.
std::vector<uint8_t> Load(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Counts records, not occurrences: a record that holds the needle twice adds 1. The tests rely on
// exact counts to prove that a message was logged once per refusal or state change.
size_t CountMessages(const std::vector<MIVO::testing::LogRecord>& records, const std::string& needle)
{
  size_t count = 0;
  for (const auto& record : records) {
    count += record.message.find(needle) != std::string::npos ? 1 : 0;
  }
  return count;
}

// Reads from a byte vector.
class BytesSource : public IMediaDataSource {
 public:
  explicit BytesSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int32_t GetSize(int64_t& size) override
  {
    size = static_cast<int64_t>(bytes_.size());
    return 0;
  }
  // Copies the smallest of what was asked for, what is left and what the memory holds, and returns
  // that number. With 10 bytes stored, pos 8 and length 4, it copies 2 and returns 2.
  int32_t ReadAt(const std::shared_ptr<AVSharedMemory>& mem, uint32_t length, int64_t pos) override
  {
    // A read at or past the end gives -1, as does any read from an empty source. Passing this
    // check also means that the size minus pos below cannot wrap around.
    if (pos < 0 || static_cast<size_t>(pos) >= bytes_.size()) {
      return -1;
    }
    size_t n = std::min<size_t>({length, bytes_.size() - static_cast<size_t>(pos), static_cast<size_t>(mem->GetSize())});
    std::memcpy(mem->GetBase(), bytes_.data() + pos, n);
    return static_cast<int32_t>(n);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// The codec service's H.264 decoder stand-in outranks avdec_h264 and is
// lossy by design: out of the way while the guard lives.
class SoftwareH264Decoder {
 public:
  // The lookup returns a reference that this object owns until the destructor drops it, or null
  // where no such feature is registered; the guard then does nothing.
  SoftwareH264Decoder() : hardware_(gst_registry_lookup_feature(gst_registry_get(), "omx_vna_video_decoder_avc"))
  {
    if (hardware_ != nullptr) {
      // The rank has to be read before it is overwritten, since the destructor puts this value
      // back. Rank NONE takes the feature out of automatic selection.
      rank_ = gst_plugin_feature_get_rank(hardware_);
      gst_plugin_feature_set_rank(hardware_, GST_RANK_NONE);
    }
  }
  ~SoftwareH264Decoder()
  {
    if (hardware_ != nullptr) {
      // The registry is shared by the whole process, so without this step tests that run later
      // would also decode without the feature.
      gst_plugin_feature_set_rank(hardware_, rank_);
      gst_object_unref(hardware_);
    }
  }
  // A copy would restore the rank and drop the single reference a second time.
  SoftwareH264Decoder(const SoftwareH264Decoder&) = delete;
  SoftwareH264Decoder& operator=(const SoftwareH264Decoder&) = delete;

 private:
  GstPluginFeature* hardware_;
  guint rank_ = 0;
};

class MetadataEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { MIVO::Media::testing::InitGstOnce(); }
};

TEST_F(MetadataEngineTest, SongKeysCoverAndASecondResolveFromTheStoredKeys)
{
  AVMetadataHelperEngineGstImpl engine;
  ASSERT_EQ(engine.SetSource(Url(Fixture("song.m4a")), 0), MSERR_OK);
  auto meta = engine.ResolveMetadata();
  // The size is checked before any lookup because operator[] inserts a key that is absent. The
  // comparison of a second full resolve with this map further down also depends on that: an
  // inserted key would make the two differ, so has-video must be present with an empty value.
  EXPECT_EQ(meta.size(), 18u);
  EXPECT_EQ(meta[AV_KEY_TITLE], "T");
  EXPECT_EQ(meta[AV_KEY_ARTIST], "A");
  EXPECT_EQ(meta[AV_KEY_DATE_TIME], "2019-07-21");
  EXPECT_EQ(meta[AV_KEY_DATE_TIME_FORMAT], "2019-07-21 00:00:00");
  EXPECT_EQ(meta[AV_KEY_HAS_AUDIO], "yes");
  EXPECT_EQ(meta[AV_KEY_HAS_VIDEO], "");
  EXPECT_EQ(meta[AV_KEY_MIME_TYPE], "audio/mp4");
  EXPECT_EQ(meta[AV_KEY_TRACK_COUNT], "1");
  // The value is in milliseconds, so 4950 to 5050 passes for a clip of 5 s. An empty or
  // non-numeric value makes stoi throw, which fails the test.
  int duration = std::stoi(meta[AV_KEY_DURATION]);
  EXPECT_NEAR(duration, 5000, 50);

  auto start = Clock::now();
  EXPECT_EQ(engine.ResolveMetadata(), meta);
  EXPECT_EQ(engine.ResolveMetadata(AV_KEY_TITLE), "T");
  EXPECT_EQ(engine.ResolveMetadata(AV_KEY_ALBUM), "");
  // One limit covers all three calls above, so none of them can afford to go through the file's
  // preparation again at any length.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));

  auto cover = engine.FetchArtPicture();
  ASSERT_NE(cover, nullptr);
  auto expected = Load(Fixture("cover.jpg"));
  // This must be an ASSERT: the memcmp below reads expected.size() bytes from the cover and would
  // run past its end if the cover were shorter.
  ASSERT_EQ(static_cast<size_t>(cover->GetSize()), expected.size());
  EXPECT_EQ(std::memcmp(cover->GetBase(), expected.data(), expected.size()), 0);
}

TEST_F(MetadataEngineTest, ContainersGiveTheirMimeTypesAndTracks)
{
  struct Case {
    std::string file;
    const char* mime;
    const char* hasVideo;
    const char* width;
  } cases[] = {
      {Fixture("song.flac"), "audio/flac", "", ""},
      // Behind id3demux, which is pulled from.
      {Fixture("song.mp3"), "audio/mpeg", "", ""},
      {Fixture("clip.mkv"), "video/x-matroska", "yes", "160"},
      {std::string(PLAYER_FIXTURE_DIR) + "/c.mp4", "video/mp4", "yes", "320"},
  };
  for (const auto& c : cases) {
    // A fresh engine for each file keeps one container's keys from showing up in the next case.
    AVMetadataHelperEngineGstImpl engine;
    ASSERT_EQ(engine.SetSource(Url(c.file), 0), MSERR_OK) << c.file;
    auto meta = engine.ResolveMetadata();
    EXPECT_EQ(meta[AV_KEY_MIME_TYPE], c.mime) << c.file;
    EXPECT_EQ(meta[AV_KEY_HAS_AUDIO], "yes") << c.file;
    EXPECT_EQ(meta[AV_KEY_HAS_VIDEO], c.hasVideo) << c.file;
    // A key missing from the result also reads as empty through operator[], so for the audio files
    // the expected "" accepts both an empty value and no entry.
    EXPECT_EQ(meta[AV_KEY_VIDEO_WIDTH], c.width) << c.file;
  }
}

TEST_F(MetadataEngineTest, FrameAtTimeAndItsRefusals)
{
  AVMetadataHelperEngineGstImpl engine;
  // The second argument is the usage: tests that fetch a frame from a URL pass 1, those that just
  // resolve keys pass 0, and RefusedSourcesLeaveTheEngineReset shows 2 and -1 being refused.
  ASSERT_EQ(engine.SetSource(Url(std::string(PLAYER_FIXTURE_DIR) + "/c.mp4"), 1), MSERR_OK);
  OutputConfiguration config;
  config.colorFormat = PixelFormat::RGBA_8888;
  auto start = Clock::now();
  // Times are in microseconds, so this asks for 5 s; option 2 is the closest key frame.
  auto frame = engine.FetchFrameAtTime(5000000, 2, config);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  ASSERT_NE(frame, nullptr);
  // The returned memory starts with this header and the pixel rows follow it. Copying it out
  // avoids relying on the alignment of the shared memory.
  OutputFrame header;
  std::memcpy(&header, frame->GetBase(), sizeof(header));
  EXPECT_EQ(header.width, 320);
  EXPECT_EQ(header.height, 240);
  // 320 pixels of 4 bytes need 1280 bytes a row; a larger stride is accepted because rows may be
  // padded.
  EXPECT_GE(header.stride, 1280);
  EXPECT_EQ(header.bytesPerPixel, 4);
  EXPECT_EQ(header.size, header.stride * 240);
  // The header's size counts the pixel rows alone, so the memory must also hold the header in
  // front of them: at a stride of 1280 that is 307200 + 20 bytes.
  EXPECT_GE(frame->GetSize(), header.size + 20);

  // Scaled, in another format, on the same engine.
  config.dstWidth = 160;
  config.dstHeight = 120;
  config.colorFormat = PixelFormat::RGB_565;
  frame = engine.FetchFrameAtTime(1000000, 0, config);
  ASSERT_NE(frame, nullptr);
  std::memcpy(&header, frame->GetBase(), sizeof(header));
  EXPECT_EQ(header.width, 160);
  EXPECT_EQ(header.height, 120);
  EXPECT_EQ(header.bytesPerPixel, 2);
  // At 2 bytes a pixel a row needs at least 320 bytes, so without padding the size is 320 * 120 =
  // 38400.
  EXPECT_EQ(header.size, header.stride * 120);

  MIVO::testing::LogCapture capture;
  config.colorFormat = static_cast<PixelFormat>(4);
  EXPECT_EQ(engine.FetchFrameAtTime(0, 0, config), nullptr);
  // Back to a supported format, so that the option, 4, is the one thing left to refuse in the next
  // call.
  config.colorFormat = PixelFormat::RGB_888;
  EXPECT_EQ(engine.FetchFrameAtTime(0, 4, config), nullptr);
  // One message for each of the two refusals; a count of 1 would mean that one of them failed for
  // another reason.
  EXPECT_EQ(CountMessages(capture.Take(), "fetch frame's param invalid"), 2u);
}

// With the software decoder, which has "only-one-frame-required" but no
// "metadata-mode": no GLib warning, and its one-frame limit does not keep
// the frame after the seek away.
TEST_F(MetadataEngineTest, SoftwareDecoderGivesTheFrameWithoutPropertyWarnings)
{
  // Declared before the engine and therefore destroyed after it, so the rank stays at NONE for as
  // long as the engine may still build a decoder.
  SoftwareH264Decoder software;
  MIVO::Media::testing::GLogCapture warnings("GLib-GObject");
  AVMetadataHelperEngineGstImpl engine;
  ASSERT_EQ(engine.SetSource(Url(std::string(PLAYER_FIXTURE_DIR) + "/c.mp4"), 1), MSERR_OK);
  OutputConfiguration config;
  config.colorFormat = PixelFormat::RGB_888;
  auto frame = engine.FetchFrameAtTime(3000000, 3, config);
  ASSERT_NE(frame, nullptr);
  OutputFrame header;
  std::memcpy(&header, frame->GetBase(), sizeof(header));
  EXPECT_EQ(header.width, 320);
  EXPECT_EQ(header.bytesPerPixel, 3);
  // Just the lines that name one of the two properties fail the test; other GLib-GObject output is
  // let through. "-mode" is the tail of "metadata-mode".
  for (const auto& line : warnings.Take()) {
    EXPECT_EQ(line.find("-mode"), std::string::npos) << line;
    EXPECT_EQ(line.find("only-one-frame"), std::string::npos) << line;
  }
}

// c.mp4 has a key frame every second and 25 frames a second; every time
// here starts a frame, where ffmpeg's -ss and an exact seek agree. The
// demuxer snaps key-unit seeks to the audio's frames too, and has no
// nearest: 5 s went to the frame before it, 5.68 s to 5 s.
TEST_F(MetadataEngineTest, EachOptionShowsTheFrameFfmpegShowsForIt)
{
  SoftwareH264Decoder software;
  std::string clip = std::string(PLAYER_FIXTURE_DIR) + "/c.mp4";
  MIVO::testing::TempDir dir("metadata_frames");
  // Option 0 is the next key frame, 1 the previous, 2 the closest and 3 the exact frame. For 5.32
  // s the neighbours are 5 s and 6 s, 0.32 s and 0.68 s away, so option 2 gives 5 s; for 5.68 s
  // the distances swap and it gives 6 s.
  struct Case {
    int64_t timeUs;
    int32_t option;
    const char* shown;  // ffmpeg -ss of the frame the option asks for
  } cases[] = {
      // At a key frame every option shows it.
      {5000000, 0, "5"}, {5000000, 1, "5"}, {5000000, 2, "5"}, {5000000, 3, "5"},
      {5320000, 0, "6"}, {5320000, 1, "5"}, {5320000, 2, "5"}, {5320000, 3, "5.32"},
      {5680000, 0, "6"}, {5680000, 1, "5"}, {5680000, 2, "6"}, {5680000, 3, "5.68"},
      // No key frame after 9 s: the next sync frame falls back to the one before.
      {9600000, 0, "9"}, {9600000, 2, "9"},
  };
  // One engine serves all the cases, so each fetch also has to work from wherever the seek before
  // it left the pipeline.
  AVMetadataHelperEngineGstImpl engine;
  ASSERT_EQ(engine.SetSource(Url(clip), 1), MSERR_OK);
  OutputConfiguration config;
  config.colorFormat = PixelFormat::RGBA_8888;
  for (const auto& c : cases) {
    // The raw file is named after the reference time, so cases that share a time write the same
    // file again with the same picture.
    auto reference = MIVO::Media::testing::FfmpegRgbaFrame(clip, c.shown, dir.File(std::string(c.shown) + ".raw"));
    ASSERT_FALSE(reference.empty()) << c.shown;
    auto start = Clock::now();
    auto frame = engine.FetchFrameAtTime(c.timeUs, c.option, config);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    ASSERT_NE(frame, nullptr) << c.timeUs << " option " << c.option;
    double psnr = MIVO::Media::testing::RgbaFramePsnr(frame->GetBase(), static_cast<size_t>(frame->GetSize()),
                                                      reference, 320, 240);
    // A PSNR floor is used instead of equal bytes, because two separate decode and colour
    // conversion paths may round pixels differently.
    EXPECT_GE(psnr, 30.0) << c.timeUs << " option " << c.option << " against ffmpeg at " << c.shown;
  }
}

TEST_F(MetadataEngineTest, NoFrameWithoutVideoOrForADataSource)
{
  {
    // The inner scope ends this engine and its log capture before the second half sets up its own.
    AVMetadataHelperEngineGstImpl engine;
    ASSERT_EQ(engine.SetSource(Url(Fixture("song.m4a")), 1), MSERR_OK);
    MIVO::testing::LogCapture capture;
    EXPECT_EQ(engine.FetchFrameAtTime(0, 0, OutputConfiguration()), nullptr);
    EXPECT_EQ(CountMessages(capture.Take(), "There is no video track in the current media source !"), 1u);
  }
  AVMetadataHelperEngineGstImpl engine;
  ASSERT_EQ(engine.SetSource(std::make_shared<BytesSource>(Load(Fixture("song.m4a")))), MSERR_OK);
  // Keys still resolve from a data source; it is the frame request below that is refused, with a
  // message about usage and not the one about a missing video track.
  EXPECT_EQ(engine.ResolveMetadata(AV_KEY_TITLE), "T");
  MIVO::testing::LogCapture capture;
  EXPECT_EQ(engine.FetchFrameAtTime(0, 0, OutputConfiguration()), nullptr);
  EXPECT_EQ(CountMessages(capture.Take(), "current instance is unavailable for fetch frame, check usage !"), 1u);
}

TEST_F(MetadataEngineTest, RefusedSourcesLeaveTheEngineReset)
{
  AVMetadataHelperEngineGstImpl engine;
  // The file itself is good, as the last step of this test shows, so the usage value is the sole
  // reason for the refusal.
  EXPECT_EQ(engine.SetSource(Url(Fixture("song.m4a")), 2), MSERR_INVALID_VAL);
  EXPECT_EQ(engine.SetSource(Url(Fixture("song.m4a")), -1), MSERR_INVALID_VAL);
  EXPECT_EQ(engine.SetSource("http://127.0.0.1/x.mp4", 0), MSERR_UNSUPPORTED);
  EXPECT_EQ(engine.SetSource(std::shared_ptr<IMediaDataSource>()), MSERR_INVALID_VAL);

  auto start = Clock::now();
  // SetSource reports the failed preparation itself, so the caller learns of an unreadable file
  // here and not at the first request. The time limit below bounds how long that may block.
  EXPECT_EQ(engine.SetSource(Url(Fixture("random.bin")), 1), MSERR_INVALID_OPERATION);
  // Pins the number as well as the name, so renumbering the error codes fails here.
  EXPECT_EQ(static_cast<uint32_t>(MSERR_INVALID_OPERATION), 0x13C00026u);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2600));
  // Reset: no collector, so every request fails at once.
  start = Clock::now();
  // A failed request gives an empty result or null, and the short limit shows that it does not
  // wait for a preparation that is no longer running.
  EXPECT_TRUE(engine.ResolveMetadata().empty());
  EXPECT_EQ(engine.FetchArtPicture(), nullptr);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
  // A later source works on the same engine.
  ASSERT_EQ(engine.SetSource(Url(Fixture("song.m4a")), 0), MSERR_OK);
  EXPECT_EQ(engine.ResolveMetadata(AV_KEY_ARTIST), "A");
}

TEST_F(MetadataEngineTest, DestroyingWhilePreparingReturns)
{
  auto start = Clock::now();
  {
    AVMetadataHelperEngineGstImpl engine;
    // Nothing is requested after this, so the destructor runs at the closing brace straight after
    // SetSource returns. The clock was started outside the scope to include that destructor in the
    // measured time.
    ASSERT_EQ(engine.SetSource(Url(std::string(PLAYER_FIXTURE_DIR) + "/c.mp4"), 1), MSERR_OK);
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

// Frames pushed by hand into a converter.
class FrameConverterTest : public MetadataEngineTest {
 protected:
  // The caller owns the returned caps and must unref them. The closing nullptr ends the variable
  // argument list and cannot be left out.
  static GstCaps* RgbCaps(int width, int height)
  {
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", "width", G_TYPE_INT, width, "height",
                               G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 25, 1, nullptr);
  }
  static GstBuffer* RgbFrame(int width, int height)
  {
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_RGB, width, height);
    // The size comes from GstVideoInfo and so includes row padding: a 30x32 frame takes 92 * 32 =
    // 2944 bytes, not 90 * 32 = 2880. The caller owns the buffer.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
    gst_buffer_memset(buffer, 0, 0x80, GST_VIDEO_INFO_SIZE(&info));
    return buffer;
  }
};

TEST_F(FrameConverterTest, UnsupportedFormatFailsInitAndTheConverterStillDies)
{
  AVMetaFrameConverter converter;
  OutputConfiguration config;
  config.colorFormat = static_cast<PixelFormat>(4);
  // No Convert follows; the rest of the test is the destructor, which has to cope with a converter
  // whose Init stopped early.
  EXPECT_EQ(converter.Init(config), MSERR_INVALID_VAL);
}

TEST_F(FrameConverterTest, SizeIsStrideTimesHeightAndEqualCapsKeepThePipelinePlaying)
{
  AVMetaFrameConverter converter;
  OutputConfiguration config;
  config.colorFormat = PixelFormat::RGB_888;
  ASSERT_EQ(converter.Init(config), MSERR_OK);
  // 30 RGB pixels give 90 bytes, padded to a 92-byte stride.
  GstCaps* caps = RgbCaps(30, 32);
  // Started after Init, so that messages from the set-up do not add to the counts below.
  MIVO::testing::LogCapture capture;
  // The first round sets the caps and starts the pipeline, the second brings equal caps and should
  // reuse it. That is why both messages are expected once for two frames.
  for (int i = 0; i < 2; i++) {
    GstBuffer* buffer = RgbFrame(30, 32);
    auto frame = converter.Convert(*caps, *buffer);
    // Convert is handed plain references, so the test keeps its own reference and drops it here,
    // before an ASSERT could leave the loop and leak it.
    gst_buffer_unref(buffer);
    ASSERT_NE(frame, nullptr) << i;
    OutputFrame header;
    std::memcpy(&header, frame->GetBase(), sizeof(header));
    EXPECT_EQ(header.width, 30);
    EXPECT_EQ(header.height, 32);
    EXPECT_EQ(header.bytesPerPixel, 3);
    EXPECT_GE(header.stride, 90);
    EXPECT_EQ(header.size, header.stride * 32);
  }
  // Take hands over the records gathered so far. The count after the caps change expects 1 again,
  // which holds because the first change to READY has already been taken out here.
  auto records = capture.Take();
  EXPECT_EQ(CountMessages(records, "caps changed"), 1u);
  EXPECT_EQ(CountMessages(records, "begin change state to READY"), 1u);
  gst_caps_unref(caps);
  // A caps change goes through READY and PLAYING again.
  caps = RgbCaps(64, 48);
  GstBuffer* buffer = RgbFrame(64, 48);
  EXPECT_NE(converter.Convert(*caps, *buffer), nullptr);
  EXPECT_EQ(CountMessages(capture.Take(), "begin change state to READY"), 1u);
  gst_buffer_unref(buffer);
  gst_caps_unref(caps);
}

TEST_F(FrameConverterTest, AResultThatNeverComesEndsTheWaitAfterItsLimit)
{
  struct Case {
    const char* what;
    bool audio;
    // The lower bound tells a real wait from an early failure: the late frame must use up nearly
    // the whole limit, with 100 ms of tolerance, while the audio case may end at once.
    int minMs;
  } cases[] = {
      // Due in an hour: the sink waits on the clock, no result and no error.
      {"late frame", false, AVMetaFrameConverter::kConvertWaitMs - 100},
      // Not negotiable: the bus error ends the wait at once.
      {"audio caps", true, 0},
  };
  for (const auto& c : cases) {
    // Each case gets its own converter, since the one before is left with a frame still waiting or
    // with a bus error.
    AVMetaFrameConverter converter;
    OutputConfiguration config;
    config.colorFormat = PixelFormat::RGBA_8888;
    ASSERT_EQ(converter.Init(config), MSERR_OK);
    GstCaps* caps = c.audio ? gst_caps_from_string("audio/x-raw,format=S16LE,rate=8000,channels=1,layout=interleaved")
                            : RgbCaps(64, 64);
    // The audio case sends the same RGB buffer; its caps alone make the conversion fail.
    GstBuffer* buffer = RgbFrame(64, 64);
    GST_BUFFER_PTS(buffer) = 3600 * GST_SECOND;
    GST_BUFFER_DTS(buffer) = 3600 * GST_SECOND;
    auto start = Clock::now();
    EXPECT_EQ(converter.Convert(*caps, *buffer), nullptr) << c.what;
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(c.minMs)) << c.what;
    // The 500 ms on top allows for scheduling and teardown while still catching a wait that starts
    // over or has no end.
    EXPECT_LT(waited, std::chrono::milliseconds(AVMetaFrameConverter::kConvertWaitMs + 500)) << c.what;
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
  }
}

}  // namespace

namespace {
// A controller whose seeks the test scripts: a seek with `frameMode`
// flushes appsrc ! appsink and pushes one frame, so the sink prerolls it.
class ScriptedSeeks : public IPlayBinCtrler {
 public:
  // Both elements are borrowed: no reference is taken, so the test has to keep them alive for as
  // long as anything may call Seek.
  ScriptedSeeks(GstElement* src, GstElement* pipeline, int32_t frameMode)
      : src_(src), pipeline_(pipeline), frameMode_(frameMode) {}
  int32_t Seek(int64_t timeUs, int32_t mode) override
  {
    (void)timeUs;
    // Recorded before the comparison, so seeks that give no frame show up in the list too.
    modes.push_back(mode);
    if (mode == frameMode_) {
      // In PAUSED the sink holds on to one prerolled buffer. The flush throws that away and makes
      // the sink preroll again, so the frame pushed below counts as new; flush-stop must follow,
      // or the pads would go on refusing data.
      gst_element_send_event(pipeline_, gst_event_new_flush_start());
      gst_element_send_event(pipeline_, gst_event_new_flush_stop(TRUE));
      GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGB,width=64,height=48,framerate=25/1");
      gst_app_src_set_caps(GST_APP_SRC(src_), caps);
      // The appsrc keeps its own hold on the caps, so the local reference is dropped.
      gst_caps_unref(caps);
      GstVideoInfo info;
      gst_video_info_set_format(&info, GST_VIDEO_FORMAT_RGB, 64, 48);
      // There is no unref for this buffer because gst_app_src_push_buffer takes ownership of it.
      GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
      GST_BUFFER_PTS(buffer) = 0;
      (void)gst_app_src_push_buffer(GST_APP_SRC(src_), buffer);
    }
    // Success is returned whether or not a frame was pushed, so the extractor can notice a missing
    // frame only by its not arriving.
    return 0;
  }
  std::vector<int32_t> modes;

  // From here on the overrides do nothing, record nothing and, where they return a value, give 0;
  // a test that depends on one of them has to script it first.
  int32_t SetSource(const std::string&) override { return 0; }
  int32_t SetSource(const std::shared_ptr<GstAppsrcEngine>&) override { return 0; }
  int32_t AddSubSource(const std::string&) override { return 0; }
  int32_t PrepareAsync() override { return 0; }
  int32_t Play() override { return 0; }
  int32_t Pause() override { return 0; }
  int32_t Stop(bool) override { return 0; }
  int32_t SetRate(double) override { return 0; }
  int32_t SetLoop(bool) override { return 0; }
  void SetVolume(const float&, const float&) override {}
  int32_t SelectBitRate(uint32_t) override { return 0; }
  int32_t SetDecryptConfig(const MIVO::sptr<MIVO::DrmStandard::IMediaKeySessionService>&, bool) override { return 0; }
  void SetAudioInterruptMode(const int32_t) override {}
  int32_t SetAudioRendererInfo(const uint32_t, const int32_t) override { return 0; }
  int32_t SetAudioEffectMode(const int32_t) override { return 0; }
  void SetElemSetupListener(ElemSetupListener) override {}
  void SetElemUnSetupListener(ElemSetupListener) override {}
  void SetAutoPlugSortListener(AutoPlugSortListener) override {}
  void RemoveGstPlaySinkVideoConvertPlugin() override {}
  int64_t QueryPosition() override { return 0; }
  void SetNotifier(PlayBinMsgNotifier) override {}
  void SetAutoSelectBitrate(bool) override {}
  int32_t SelectTrack(int32_t) override { return 0; }
  int32_t DeselectTrack(int32_t) override { return 0; }
  int32_t GetCurrentTrack(int32_t, int32_t&) override { return 0; }
  int32_t GetVideoTrackInfo(std::vector<Format>&) override { return 0; }
  int32_t GetAudioTrackInfo(std::vector<Format>&) override { return 0; }
  int32_t GetSubtitleTrackInfo(std::vector<Format>&) override { return 0; }

 private:
  GstElement* src_;
  GstElement* pipeline_;
  // A value that matches no seek, such as -1, makes every seek come up empty.
  int32_t frameMode_;
};

TEST_F(MetadataEngineTest, ExtractorRetriesOptionZeroOnceWithThePreviousKeyFrame)
{
  struct Case {
    int32_t option;
    int32_t frameMode;
    // The seeks expected, in order. For option 0 the first seek has mode 0, which is not frameMode
    // 1 and gives nothing; the retry with mode 1 pushes the frame, so the list is {0, 1}.
    std::vector<int32_t> modes;
    bool frame;
  } cases[] = {
      // No frame after the next-key-frame seek: one more seek, to the previous.
      {0, 1, {0, 1}, true},
      // An exact seek that yields nothing is not retried.
      {3, -1, {3}, false},
      // An option outside the table seeks with mode 1.
      {7, 1, {1}, true},
  };
  for (const auto& c : cases) {
    GstElement* pipeline =
        gst_parse_launch("appsrc name=src format=time ! appsink name=sink sync=false", nullptr);
    // gst_bin_get_by_name returns a new reference, so src and sink are released separately from
    // the pipeline at the end of the round.
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    // No buffer has been pushed yet, so the sink cannot finish its preroll; the first scripted
    // seek with a frame completes it.
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    auto seeks = std::make_shared<ScriptedSeeks>(src, pipeline, c.frameMode);
    {
      // The extractor lives in an inner scope so that it is gone before the pipeline holding its
      // sink is shut down and released.
      AVMetaFrameExtractor extractor;
      ASSERT_EQ(extractor.Init(seeks, *sink), MSERR_OK);
      OutputConfiguration config;
      config.colorFormat = PixelFormat::RGBA_8888;
      auto frame = extractor.ExtractFrame(1000000, c.option, config);
      EXPECT_EQ(frame != nullptr, c.frame) << c.option;
      EXPECT_EQ(seeks->modes, c.modes) << c.option;
      if (frame != nullptr) {
        OutputFrame header;
        std::memcpy(&header, frame->GetBase(), sizeof(header));
        EXPECT_EQ(header.width, 64);
        EXPECT_EQ(header.height, 48);
      }
      // Reset detaches it: a later request fails at once.
      extractor.Reset();
      auto start = Clock::now();
      // The short limit shows that the extractor returns without waiting for a frame once it has
      // been detached.
      EXPECT_EQ(extractor.ExtractFrame(0, 1, config), nullptr);
      EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
    }
    // GStreamer requires an element to be in the NULL state before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
  }
}
}  // namespace
namespace {
// The directory iterator has a descriptor of its own open while it counts. Both measurements
// include it, so it cancels out.
size_t OpenDescriptors()
{
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    count++;
  }
  return count;
}

// Plug-ins, the registry and the decoders' first set-up are paid once; after
// that a request keeps nothing. Each leaked message loop kept a descriptor.
// The slack is for a descriptor another thread has open for a moment.
TEST_F(MetadataEngineTest, RequestsAfterTheFirstLeaveNoDescriptorsBehind)
{
  // The engine is local to the lambda and is destroyed before each call returns. A failed ASSERT
  // leaves just the lambda, so the loops below carry on.
  auto request = [](bool frame) {
    AVMetadataHelperEngineGstImpl engine;
    if (!frame) {
      ASSERT_EQ(engine.SetSource(Url(Fixture("song.m4a")), 0), MSERR_OK);
      EXPECT_EQ(engine.ResolveMetadata().size(), 18u);
      return;
    }
    ASSERT_EQ(engine.SetSource(Url(std::string(PLAYER_FIXTURE_DIR) + "/c.mp4"), 1), MSERR_OK);
    OutputConfiguration config;
    config.colorFormat = PixelFormat::RGBA_8888;
    EXPECT_NE(engine.FetchFrameAtTime(5000000, 2, config), nullptr);
  };
  // Both kinds of request run twice before the first count, which keeps one-time set-up costs out
  // of the comparison.
  for (int i = 0; i < 2; i++) {
    request(false);
    request(true);
  }
  size_t before = OpenDescriptors();
  for (int i = 0; i < 8; i++) {
    request(false);
    request(true);
  }
  // Sixteen requests lie between the two counts, so a single descriptor left behind by each would
  // add 16, far above the slack of 2. Adding the slack on this side avoids an unsigned subtraction
  // that could wrap if the count had dropped.
  EXPECT_LE(OpenDescriptors(), before + 2);
}
}  // namespace
