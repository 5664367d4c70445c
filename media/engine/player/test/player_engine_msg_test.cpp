// The engine without a pipeline: urls, controls before prepare, and the
// controller's messages turned into observer reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "audio_info.h"
#include "gst_test_env.h"
#include "media_errors.h"
#include "mivo_testing/temp_dir.h"
#include "parcel.h"
#include "player_engine_gst_impl.h"
#include "player_keys.h"
#include "surface.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Media {
namespace {

// Hands hand-built PlayBinMessage values to PlayerEngineGstImpl::OnNotifyMessage and compares what
// a recording observer receives with literal report types, extras and bodies. Msg and Sub build
// the input, OnInfo stores each report as it comes, and Take empties the store, so one test can
// check several rounds. The checks follow the calls directly with no waiting, which relies on the
// engine reporting before OnNotifyMessage returns. The url tests use engines of their own, without
// the fixture, and judge return values and captured log text.
struct Report {
  int32_t type;
  int32_t extra;
  Format body;
};

// Keeps info reports and error messages in separate lists, with order_ as the one record of how
// the two kinds interleave.
class RecordingObs : public IPlayerEngineObs {
 public:
  // Records nothing, so errors count in these tests through OnErrorMessage alone.
  void OnError(int32_t errorType, int32_t errorCode) override
  {
    (void)errorType;
    (void)errorCode;
  }
  void OnErrorMessage(int32_t errorCode, const std::string& errorMsg) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.emplace_back(errorCode, errorMsg);
    // Errors have no report type, so -1 stands for them in order_; the types expected in these
    // tests are all positive.
    order_.push_back(-1);
  }
  void OnInfo(int32_t type, int32_t extra, const Format& infoBody) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back({type, extra, infoBody});
    order_.push_back(type);
  }
  // The swap hands over the reports and leaves the list empty for the next round. order_ is
  // cleared with them, but errors_ is kept, so a test that wants order_ must read it before
  // calling Take.
  std::vector<Report> Take()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Report> out;
    out.swap(reports_);
    order_.clear();
    return out;
  }

  // Held by the recording callbacks and Take. Tests read errors_ and order_ without it, once the
  // engine call that filled them has returned.
  std::mutex mutex_;
  std::vector<Report> reports_;
  std::vector<std::pair<int32_t, std::string>> errors_;
  std::vector<int32_t> order_;
};

// The payload travels in a std::any, which remembers the exact type it was given. Callers
// therefore spell the type out, as in int32_t(10000) or uint32_t(1), because a near match is not
// converted on the way out.
PlayBinMessage Msg(int32_t type, int32_t subType, int32_t code, std::any extra = {})
{
  PlayBinMessage msg;
  msg.type = type;
  msg.subType = subType;
  msg.code = code;
  msg.extra = std::move(extra);
  return msg;
}

PlayBinMessage Sub(int32_t subType, int32_t code, std::any extra = {})
{
  return Msg(PlayBinMsgType::SubType, subType, code, std::move(extra));
}

// The start value is one no test expects. End and start of buffering carry a real 0, so a default
// of 0 could not be told from a missing key.
int32_t IntOf(const Format& body, const char* key)
{
  int32_t value = -12345;
  (void)body.GetIntValue(key, value);
  return value;
}

// Counts records that contain the text, not occurrences within a record. It is a plain substring
// match, so a needle ending in "1" also matches a message where "10" stands there.
size_t Count(const std::vector<MIVO::testing::LogRecord>& records, const std::string& needle)
{
  size_t n = 0;
  for (const auto& record : records) {
    n += record.message.find(needle) != std::string::npos ? 1 : 0;
  }
  return n;
}

class PlayerEngineMsgTest : public ::testing::Test {
 protected:
  // The fixture's members are constructed before this runs, so engine_ already exists when
  // GStreamer is initialised here.
  void SetUp() override
  {
    testing::InitGstOnce();
    engine_.SetObs(obs_);
  }
  std::shared_ptr<RecordingObs> obs_ = std::make_shared<RecordingObs>();
  // Declared after obs_ and so destroyed before it: the observer outlives the engine unless a test
  // drops it earlier.
  PlayerEngineGstImpl engine_{1, 2, 3};
};

TEST(PlayerEngineUrlTest, LengthsSchemesAndPaths)
{
  testing::InitGstOnce();
  MIVO::testing::TempDir dir("engine-url");
  std::string file = dir.File("a.mp4");
  // The temporary stream closes at the end of this statement, so the file exists on disk before
  // SetSource looks for it. One byte is enough, as its content is not judged at this stage.
  std::ofstream(file) << "x";
  PlayerEngineGstImpl engine;
  struct Case {
    std::string url;
    int32_t result;
  };
  const Case cases[] = {
      {"", MSERR_INVALID_VAL},
      {"http://h/" + std::string(4096 - 9, 'a'), MSERR_OK},
      {"http://h/" + std::string(4097 - 9, 'a'), MSERR_INVALID_VAL},
      {file, MSERR_OK},
      {"file://" + file, MSERR_OK},
      {dir.File("missing.mp4"), MSERR_URL_PATH_INVALID},
      {"file://" + dir.File("missing.mp4"), MSERR_URL_PATH_INVALID},
      // "file://" after position 0 is another scheme: stored unchanged.
      {"myfile://x", MSERR_OK},
      {"fd://12?offset=0&size=100", MSERR_OK},
  };
  // All cases go through the same engine, so a url accepted or refused earlier must not affect the
  // next result.
  for (const Case& c : cases) {
    // Shortened so that a failure does not print the urls of 4096 characters and more in full.
    SCOPED_TRACE(c.url.substr(0, 64));
    EXPECT_EQ(engine.SetSource(c.url), c.result);
  }
  EXPECT_TRUE(PlayerEngineGstImpl::IsFileUrl("ab"));
  EXPECT_TRUE(PlayerEngineGstImpl::IsFileUrl("file://x"));
  EXPECT_FALSE(PlayerEngineGstImpl::IsFileUrl("myfile://x"));
}

// Root may read a file whatever its mode bits say, so the refusal can only be seen from a process
// that has given up root. The child does that, and the parent keeps its rights.
TEST(PlayerEngineUrlTest, UnreadableFileInAChildOfAnotherUser)
{
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to run a child as another user";
  }
  MIVO::testing::TempDir dir("engine-unreadable");
  std::string file = dir.File("secret.mp4");
  std::ofstream(file) << "x";
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  // The other user must be able to pass through the directory; otherwise the lookup would fail
  // there and not at the file's 0600 mode.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first: once setuid has dropped root, the process may no longer call
    // setgid.
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      _exit(2);
    }
    std::string real;
    // The exit status carries the verdict: 0 for the expected error, 1 for any other result, 2
    // when the user could not be changed. _exit leaves without running the exit handlers and
    // stream flushes inherited from the test process.
    _exit(PlayerEngineGstImpl::GetRealPath(file, real) == MSERR_FILE_NOT_READABLE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal must stop
  // the test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string real;
  // The same path resolves for the parent, which is still root, so the child's failure came from
  // its rights and not from the path.
  EXPECT_EQ(PlayerEngineGstImpl::GetRealPath(file, real), MSERR_OK);
}

TEST(PlayerEngineUrlTest, LoggedUrlsCarryNoQueryOrUserInformation)
{
  testing::InitGstOnce();
  MIVO::testing::LogCapture capture;
  PlayerEngineGstImpl engine;
  EXPECT_EQ(engine.SetSource("file:///no/such/dir/a.mp4?token=SECRET"), MSERR_URL_PATH_INVALID);
  auto records = capture.Take();
  // The closing bracket directly after "a.mp4" shows that the query was cut before the url was
  // written to the log.
  EXPECT_EQ(Count(records, "/no/such/dir/a.mp4) path may be invalid"), 1u);
  EXPECT_EQ(Count(records, "SECRET"), 0u);
}

TEST_F(PlayerEngineMsgTest, ControlsBeforePrepare)
{
  struct Case {
    const char* name;
    // The lambdas refer to the fixture's engine and the locals above by reference; nothing runs
    // until the loop below calls them in table order. The setters that succeed thus act on one
    // engine, and Reset comes last.
    std::function<int32_t()> call;
    int32_t result;
  };
  std::vector<Format> tracks;
  int32_t index = 0;
  const Case cases[] = {
      {"Play", [&] { return engine_.Play(); }, MSERR_INVALID_OPERATION},
      {"Pause", [&] { return engine_.Pause(); }, MSERR_INVALID_OPERATION},
      {"Stop", [&] { return engine_.Stop(); }, MSERR_INVALID_OPERATION},
      {"Seek", [&] { return engine_.Seek(10, SEEK_CLOSEST); }, MSERR_INVALID_OPERATION},
      {"SeekToCurrentTime", [&] { return engine_.SeekToCurrentTime(10, SEEK_CLOSEST); }, MSERR_INVALID_OPERATION},
      {"SelectTrack", [&] { return engine_.SelectTrack(1); }, MSERR_INVALID_OPERATION},
      {"DeselectTrack", [&] { return engine_.DeselectTrack(1); }, MSERR_INVALID_OPERATION},
      {"GetCurrentTrack", [&] { return engine_.GetCurrentTrack(0, index); }, MSERR_INVALID_OPERATION},
      {"GetVideoTrackInfo", [&] { return engine_.GetVideoTrackInfo(tracks); }, MSERR_INVALID_OPERATION},
      {"SelectBitRate", [&] { return engine_.SelectBitRate(1); }, MSERR_INVALID_OPERATION},
      {"SetAudioEffectMode", [&] { return engine_.SetAudioEffectMode(1); }, MSERR_INVALID_OPERATION},
      {"AddSubSource", [&] { return engine_.AddSubSource("http://h/a.srt"); }, MSERR_INVALID_VAL},
      {"SetVideoSurface", [&] { return engine_.SetVideoSurface(nullptr); }, MSERR_INVALID_VAL},
      {"SetDecryptConfig", [&] { return engine_.SetDecryptConfig(nullptr, false); }, MSERR_INVALID_VAL},
      {"SetSource(null)", [&] { return engine_.SetSource(std::shared_ptr<IMediaDataSource>()); }, MSERR_INVALID_VAL},
      {"SetVolume", [&] { return engine_.SetVolume(0.5f, 0.5f); }, MSERR_OK},
      {"SetLooping", [&] { return engine_.SetLooping(true); }, MSERR_OK},
      {"SetPlaybackSpeed", [&] { return engine_.SetPlaybackSpeed(SPEED_FORWARD_2_00_X); }, MSERR_OK},
      {"SetAudioInterruptMode", [&] { return engine_.SetAudioInterruptMode(1); }, MSERR_OK},
      {"SetAudioRendererInfo", [&] { return engine_.SetAudioRendererInfo(1, 2, 0); }, MSERR_OK},
      {"HandleCodecBuffers", [&] { return engine_.HandleCodecBuffers(true); }, MSERR_INVALID_OPERATION},
      {"Reset", [&] { return engine_.Reset(); }, MSERR_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.name;
  }
  // Starts at 0 so that the -1 checked next must have been written by GetCurrentTime. Without a
  // pipeline the getters still return MSERR_OK, and -1 in the value is the sign that there is no
  // time to give.
  int32_t value = 0;
  EXPECT_EQ(engine_.GetCurrentTime(value), MSERR_OK);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(engine_.GetDuration(value), MSERR_OK);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(engine_.GetVideoWidth(), 0);
  EXPECT_FALSE(engine_.GetQVBCMode());
  EXPECT_TRUE(obs_->Take().empty());
}

TEST_F(PlayerEngineMsgTest, ErrorsSeekSpeedAndPassedThroughInfo)
{
  // The subtype decides whether the payload text is used: with 0 it is replaced by "Unknown
  // Error", with 1 it is passed on, as the next message shows.
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::Error, 0, MSERR_UNSUPPORTED, std::string("ignored")));
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::Error, 1, MSERR_INVALID_VAL, std::string("bad stream")));
  ASSERT_EQ(obs_->errors_.size(), 2u);
  EXPECT_EQ(obs_->errors_[0].first, MSERR_UNSUPPORTED);
  EXPECT_EQ(obs_->errors_[0].second, "Unknown Error");
  EXPECT_EQ(obs_->errors_[1].second, "bad stream");
  // Each error message is followed by a state report of type 5, in that order. Two errors
  // therefore give -1, 5, -1, 5.
  EXPECT_EQ(obs_->order_, (std::vector<int32_t>{-1, 5, -1, 5}));

  engine_.OnNotifyMessage(Msg(PlayBinMsgType::SeekDone, 0, 5000));
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::SpeedDone, 0, 0, 2.0));
  // 1.5 has no speed mode of its own here and is reported as SPEED_FORWARD_1_00_X, not as the 2.0
  // set just before.
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::SpeedDone, 0, 0, 1.5));
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::BitRateDone, 0, 800000));
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::Eos, 0, 1));
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::StateChange, 0, PLAYBIN_STATE_PREPARED));
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::AsyncDone, 0, 0));
  engine_.OnNotifyMessage(Msg(99, 0, 0));
  auto reports = obs_->Take();
  std::vector<std::pair<int32_t, int32_t>> got;
  // The first two reports are the state changes that came with the errors above. AsyncDone and the
  // unknown type 99 add nothing, so eight messages leave six entries.
  for (size_t i = 2; i < reports.size(); i++) {
    got.emplace_back(reports[i].type, reports[i].extra);
  }
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{
                     {1, 5000}, {2, SPEED_FORWARD_2_00_X}, {2, SPEED_FORWARD_1_00_X}, {3, 800000}, {4, 1}, {5, 4}}));
  EXPECT_EQ(PlayerEngineGstImpl::ChangeSpeedToMode(0.75), SPEED_FORWARD_0_75_X);
  // The rate is compared with a tolerance, so 1.75005 still maps to the 1.75 mode.
  EXPECT_EQ(PlayerEngineGstImpl::ChangeSpeedToMode(1.75 + 0.00005), SPEED_FORWARD_1_75_X);
}

TEST_F(PlayerEngineMsgTest, PositionDurationAndTheLiveFlag)
{
  // The code is the position and the payload the duration, both in milliseconds. The first update
  // gives two reports, duration 10000 and then position 100; the second gives just position 200,
  // because the duration has not changed.
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::PositionUpdate, 0, 100, int32_t(10000)));
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::PositionUpdate, 0, 200, int32_t(10000)));
  auto reports = obs_->Take();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(std::make_pair(reports[0].type, reports[0].extra), std::make_pair(15, 10000));
  EXPECT_EQ(std::make_pair(reports[1].type, reports[1].extra), std::make_pair(6, 100));
  EXPECT_EQ(std::make_pair(reports[2].type, reports[2].extra), std::make_pair(6, 200));
  int32_t value = 0;
  engine_.GetCurrentTime(value);
  EXPECT_EQ(value, 200);
  engine_.GetDuration(value);
  EXPECT_EQ(value, 10000);

  // Once the stream is marked live, position and buffered time are no longer reported. Four
  // messages go in and one report, type 16, comes out, and the stored position stays at 200
  // although 900 was sent.
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::IsLiveStream, 0));
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::PositionUpdate, 0, 900, int32_t(20000)));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::BufferingUsedMqNum, 0, uint32_t(1)));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::BufferingTime, 0, std::pair<uint32_t, int64_t>(1, 3000000000)));
  reports = obs_->Take();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].type, 16);
  engine_.GetCurrentTime(value);
  EXPECT_EQ(value, 200);
}

TEST_F(PlayerEngineMsgTest, BufferingPercentAndCachedDuration)
{
  // A percentage equal to the last one is dropped, so 40, 40, 60 gives 40 and 60. BufferingEnd
  // makes the engine forget the last value, which is why the 60 sent after it is reported again.
  for (int32_t percent : {40, 40, 60}) {
    engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::BufferingPercent, percent));
  }
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::BufferingEnd, 0));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::BufferingPercent, 60));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::BufferingStart, 0));
  auto reports = obs_->Take();
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(IntOf(reports[0].body, "buffering_percent"), 40);
  EXPECT_EQ(IntOf(reports[1].body, "buffering_percent"), 60);
  EXPECT_EQ(IntOf(reports[2].body, "buffering_end"), 0);
  EXPECT_EQ(IntOf(reports[3].body, "buffering_percent"), 60);
  EXPECT_EQ(IntOf(reports[4].body, "buffering_start"), 0);
  // Buffering start, end and percentage share type 10; a receiver tells them apart by the key in
  // the body.
  for (const Report& report : reports) {
    EXPECT_EQ(report.type, 10);
  }

  // Two multiqueues: nothing until both reported; then every change of the
  // reporting queue's value, capped at 15 s.
  using Time = std::pair<uint32_t, int64_t>;
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::BufferingUsedMqNum, 0, uint32_t(2)));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::BufferingTime, 0, Time(1, 2000000000)));
  EXPECT_TRUE(obs_->Take().empty());
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::BufferingTime, 0, Time(2, 3000000000)));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::BufferingTime, 0, Time(2, 3000000000)));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::BufferingTime, 0, Time(1, 20000000000)));
  reports = obs_->Take();
  ASSERT_EQ(reports.size(), 2u);
  // Times arrive in nanoseconds and leave in milliseconds: 3000000000 becomes 3000, even though
  // queue 1 holds less at 2000. The repeat is dropped, and 20000000000 would be 20000 but is held
  // to 15000.
  EXPECT_EQ(IntOf(reports[0].body, "cached_duration"), 3000);
  EXPECT_EQ(IntOf(reports[1].body, "cached_duration"), 15000);
}

TEST_F(PlayerEngineMsgTest, StreamTrackSubtitleAndDrmReports)
{
  Format payload;
  // A marker value: finding 2 again in a report's body shows that the payload was passed through.
  payload.PutIntValue("track_index", 2);
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::VideoSizeChanged, 0, std::pair<int32_t, int32_t>(320, 240)));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::VideoRenderingStart, 0));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::BitRateCollect, 0, payload));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::SubtitleUpdate, 0, payload));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::AudioTrackChanged, 0, payload));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::SubtitleTrackChanged, 0, payload));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::DefaultTrack, 0, payload));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::TrackDone, 0));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::AddSubDone, 0));
  // As a subtype, an error becomes an ordinary info report of type 20 with extra 0; the code and
  // text move into the body as error_type and error_msg.
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::OnError, MSERR_UNSUPPORTED, std::string("no decoder")));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::TrackNumUpdate, 3));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::TrackInfoUpdate, 0, std::vector<Format>{payload, payload}));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::DrmInfoUpdated, 0, payload));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::SetDecryptConfigDone, 0));
  auto reports = obs_->Take();
  std::vector<std::pair<int32_t, int32_t>> got;
  for (const Report& report : reports) {
    got.emplace_back(report.type, report.extra);
  }
  // Reports keep the order of the messages, one for each. Audio and subtitle track changes share
  // type 17, and TrackNumUpdate carries its count, 3, in extra.
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{
                     {9, 0}, {7, 1}, {11, 0}, {23, 0}, {17, 0}, {17, 0}, {18, 0}, {19, 0}, {24, 0}, {20, 0}, {21, 3},
                     {22, 0}, {25, 0}, {26, 0}}));
  // Must stop the test on a mismatch, since the checks below index up to reports[12].
  ASSERT_EQ(reports.size(), 14u);
  EXPECT_EQ(IntOf(reports[0].body, "width"), 320);
  EXPECT_EQ(IntOf(reports[0].body, "height"), 240);
  // The size message also updates the engine's own width and height, not just the report.
  EXPECT_EQ(engine_.GetVideoWidth(), 320);
  EXPECT_EQ(engine_.GetVideoHeight(), 240);
  for (size_t i : {2, 3, 4, 5, 6, 12}) {
    EXPECT_EQ(IntOf(reports[i].body, "track_index"), 2) << i;
  }
  EXPECT_EQ(IntOf(reports[9].body, "error_type"), MSERR_UNSUPPORTED);
  std::string text;
  EXPECT_TRUE(reports[9].body.GetStringValue("error_msg", text));
  EXPECT_EQ(text, "no decoder");
  std::vector<Format> tracks;
  EXPECT_TRUE(reports[11].body.GetFormatVector("track_info", tracks));
  EXPECT_EQ(tracks.size(), 2u);
}

TEST_F(PlayerEngineMsgTest, UnknownSubTypesAndMistypedPayloadsReportNothing)
{
  MIVO::testing::LogCapture capture;
  engine_.OnNotifyMessage(Sub(1, 0));
  engine_.OnNotifyMessage(Sub(10, 0));
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::VideoSizeChanged, 0, std::string("320x240")));
  // Signedness matters: this pair holds uint64_t where the working messages in the other tests
  // hold int64_t, so it is refused although the value 5 would fit.
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::BufferingTime, 0, std::pair<uint32_t, uint64_t>(1, 5)));
  // An empty payload is treated like one of the wrong type.
  engine_.OnNotifyMessage(Sub(PlayBinMsgSubType::TrackInfoUpdate, 0));
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::PositionUpdate, 0, 1, int64_t(5)));
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::AudioSink, PlayBinMsgAudioSubType::AudioFirstFrame, 0, int64_t(5)));
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::AudioSink, 9, 0));
  EXPECT_TRUE(obs_->Take().empty());
  auto records = capture.Take();
  EXPECT_EQ(Count(records, "No this sub msg handler, subType = 1"), 2u);  // 1 and 10
  EXPECT_EQ(Count(records, "No this sub msg handler, subType = 10"), 1u);
  // Five messages carry a bad payload: video size, buffering time, track info, position and first
  // audio frame. The unknown subtypes are not among them.
  EXPECT_EQ(Count(records, "payload of an unexpected type"), 5u);
}

TEST_F(PlayerEngineMsgTest, AudioInterruptFirstFrameAndDeviceChange)
{
  // The three interrupt fields are packed one to a byte: in 0x00010203 the type is 1, the force 2
  // and the hint 3, from the high byte down.
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::AudioSink, PlayBinMsgAudioSubType::Interrupt, 0, uint32_t(0x00010203)));
  engine_.OnNotifyMessage(
      Msg(PlayBinMsgType::AudioSink, PlayBinMsgAudioSubType::AudioFirstFrame, 0, uint64_t(123456789012)));
  // Ownership passes to the engine with the message, so the test neither deletes the record nor
  // touches it afterwards.
  auto* device = new AudioStandard::DeviceInfo;
  device->deviceType = 2;
  device->deviceRole = 3;
  device->deviceId = 4;
  device->channelMasks = 5;
  device->channelIndexMasks = 6;
  device->deviceName = "speaker";
  device->macAddress = "00:11";
  device->audioStreamInfo.encoding = 0;
  device->audioStreamInfo.format = 1;
  // Given in descending order on purpose or not, the rates come back from the parcel ascending,
  // 44100 before 48000; the channels likewise as 1, 2.
  device->audioStreamInfo.samplingRate = {48000, 44100};
  device->audioStreamInfo.channels = {2, 1};
  device->networkId = "LocalDevice";
  device->displayName = "Speaker";
  device->interruptGroupId = 7;
  device->volumeGroupId = 8;
  device->isLowLatencyDevice = true;
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::AudioSink, PlayBinMsgAudioSubType::DeviceChange, 0,
                              std::pair<void*, const int32_t>(device, 1)));
  auto reports = obs_->Take();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].type, 12);
  EXPECT_EQ(IntOf(reports[0].body, PlayerKeys::AUDIO_INTERRUPT_TYPE), 1);
  EXPECT_EQ(IntOf(reports[0].body, PlayerKeys::AUDIO_INTERRUPT_FORCE), 2);
  EXPECT_EQ(IntOf(reports[0].body, PlayerKeys::AUDIO_INTERRUPT_HINT), 3);
  EXPECT_EQ(reports[1].type, 27);
  int64_t firstFrame = 0;
  EXPECT_TRUE(reports[1].body.GetLongValue(PlayerKeys::AUDIO_FIRST_FRAME, firstFrame));
  // Too large for 32 bits, so a narrowing anywhere on the way would change it.
  EXPECT_EQ(firstFrame, 123456789012);
  EXPECT_EQ(reports[2].type, 28);
  EXPECT_EQ(reports[2].extra, 1);
  EXPECT_EQ(IntOf(reports[2].body, PlayerKeys::AUDIO_DEVICE_CHANGE_REASON), 1);

  uint8_t* bytes = nullptr;
  size_t size = 0;
  ASSERT_TRUE(reports[2].body.GetBuffer(PlayerKeys::AUDIO_DEVICE_CHANGE, &bytes, size));
  // The parcel holds bare values without names, so the reads below must follow the order and
  // widths in which the engine wrote them. Changing either side alone shifts every later field.
  Parcel parcel;
  ASSERT_TRUE(parcel.WriteBuffer(bytes, size));
  std::vector<int32_t> ints;
  for (int i = 0; i < 5; i++) {
    ints.push_back(parcel.ReadInt32());
  }
  EXPECT_EQ(ints, (std::vector<int32_t>{2, 3, 4, 5, 6}));
  EXPECT_EQ(parcel.ReadString(), "speaker");
  EXPECT_EQ(parcel.ReadString(), "00:11");
  EXPECT_EQ(parcel.ReadInt32(), 0);
  EXPECT_EQ(parcel.ReadInt32(), 1);
  // Each list is preceded by its length as a 64-bit number. The assertion stops the test before a
  // wrong length makes the following reads meaningless.
  ASSERT_EQ(parcel.ReadUint64(), 2u);
  EXPECT_EQ(parcel.ReadInt32(), 44100);
  EXPECT_EQ(parcel.ReadInt32(), 48000);
  ASSERT_EQ(parcel.ReadUint64(), 2u);
  EXPECT_EQ(parcel.ReadInt32(), 1);
  EXPECT_EQ(parcel.ReadInt32(), 2);
  EXPECT_EQ(parcel.ReadString(), "LocalDevice");
  EXPECT_EQ(parcel.ReadString(), "Speaker");
  EXPECT_EQ(parcel.ReadInt32(), 7);
  EXPECT_EQ(parcel.ReadInt32(), 8);
  EXPECT_TRUE(parcel.ReadBool());
  // Nothing may be left over: a field added to the writer without a matching read shows up here.
  EXPECT_EQ(parcel.GetReadableBytes(), 0u);

  // Without an observer the record is still destroyed (the leak checker
  // watches this one).
  obs_.reset();
  // Needs a record of its own, because the first one was given away above. obs_ is null from here
  // on, so no check that uses the observer can follow.
  engine_.OnNotifyMessage(Msg(PlayBinMsgType::AudioSink, PlayBinMsgAudioSubType::DeviceChange, 0,
                              std::pair<void*, const int32_t>(new AudioStandard::DeviceInfo, 2)));
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
