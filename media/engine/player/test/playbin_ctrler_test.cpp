// The play-bin controller over real playbins: the commands and their
// refusals, what each path reports, errors, end of stream, the audio-only
// seek, tracks, the audio sink's events and the dot dumps.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gst_appsrc_engine.h"
#include "gst_test_env.h"
#include "media_errors.h"
#include "parameters.h"
#include "playbin2_ctrler.h"
#include "test_data_source.h"
#include "test_sink_provider.h"

namespace MIVO {
namespace Media {
namespace {

using namespace std::chrono_literals;

// Repetitions of the racing tests: fewer under ASan, where one prepared
// pipeline costs over a second.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRaceRounds = 15;
#else
// Some tests run a fraction of this: a half gives 50 rounds and a third 33, or 7 and 5 under ASan.
constexpr int kRaceRounds = 100;
#endif

std::string Uri(const std::string& fixture) { return "file://" + testing::FixturePath(fixture); }

// Every message the controller reports, with a wait for the one wanted.
class Collector {
 public:
  // Runs on whichever thread the controller reports from, while the test's thread reads the list,
  // so access goes through mutex_.
  void OnMessage(const PlayBinMessage& msg) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(msg);
    cond_.notify_all();
  }
  // Waits for a message of `type` (and `subType`, `code` when not -1) after
  // the first `from` messages; returns its index or -1 on time-out.
  int Wait(int32_t type, int32_t subType = -1, int32_t code = -1, size_t from = 0,
           std::chrono::seconds timeout = 20s) {
    std::unique_lock<std::mutex> lock(mutex_);
    int found = -1;
    // The predicate is tested before any sleep, so a message that is already there returns at
    // once. The lock is given up while waiting, which lets OnMessage add more.
    cond_.wait_for(lock, timeout, [&] {
      found = FindLocked(type, subType, code, from);
      return found >= 0;
    });
    return found;
  }
  // Looks once without waiting. To show that something was not reported, first wait for a later
  // event and then call this.
  int Find(int32_t type, int32_t subType = -1, int32_t code = -1, size_t from = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    return FindLocked(type, subType, code, from);
  }
  size_t Count(int32_t type, int32_t subType = -1, int32_t code = -1) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& msg : messages_) {
      n += Matches(msg, type, subType, code) ? 1 : 0;
    }
    return n;
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
  }
  // Returns a copy, since a message arriving later may move the vector's storage. An index out of
  // range throws.
  PlayBinMessage At(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.at(i);
  }

 private:
  // A negative filter value matches anything, which is why -1 stands for "don't care" in Wait,
  // Find and Count.
  static bool Matches(const PlayBinMessage& msg, int32_t type, int32_t subType, int32_t code) {
    return msg.type == type && (subType < 0 || msg.subType == subType) && (code < 0 || msg.code == code);
  }
  // The caller holds mutex_. It is not recursive, so the predicate in Wait has to use this and not
  // Find.
  int FindLocked(int32_t type, int32_t subType, int32_t code, size_t from) {
    for (size_t i = from; i < messages_.size(); i++) {
      if (Matches(messages_[i], type, subType, code)) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<PlayBinMessage> messages_;
};

// One collector serves all controllers a test makes, and its messages pile up. Tests therefore
// take collector_.Size() before a command and search from there, so that an older match isn't
// mistaken for the new one.
class PlayBinCtrlerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    testing::InitGstOnce();
    // A parameter directory named in the environment is left alone. Otherwise a temporary one is
    // made, and paramDir_ records that it has to be removed again.
    if (getenv("MIVO_PARAM_DIR") == nullptr) {
      char dir[] = "/tmp/playbin_ctrler_params_XXXXXX";
      if (mkdtemp(dir) != nullptr) {
        paramDir_ = dir;
        setenv("MIVO_PARAM_DIR", dir, 1);
      }
    }
  }
  // Clearing both the variable and paramDir_ lets the next suite built on this fixture make a
  // directory of its own.
  static void TearDownTestSuite() {
    if (paramDir_.empty()) {
      return;
    }
    RemoveDir(paramDir_);
    unsetenv("MIVO_PARAM_DIR");
    paramDir_.clear();
  }
  // Removes a flat directory: entries are unlinked but not descended into, so rmdir would fail on
  // one holding a subdirectory.
  static void RemoveDir(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
          unlink((dir + "/" + e->d_name).c_str());
        }
      }
      closedir(d);
    }
    rmdir(dir.c_str());
  }
  static std::string paramDir_;
  // The notifier captures this fixture, so the controller is let go while collector_ is still
  // there to receive its last messages.
  void TearDown() override { ctrler_.reset(); }

  // Replaces both the provider and the controller. provider_ is kept so that a test can reach the
  // sinks that were made, as the audio sink test does.
  std::shared_ptr<IPlayBinCtrler> Make(const testing::TestSinkProvider::Options& sinks = {}) {
    IPlayBinCtrler::PlayBinCreateParam param;
    param.notifier = [this](const PlayBinMessage& msg) { collector_.OnMessage(msg); };
    provider_ = std::make_shared<testing::TestSinkProvider>(sinks);
    param.sinkProvider = provider_;
    ctrler_ = IPlayBinCtrler::Create(IPlayBinCtrler::PlayBinKind::PLAYBIN2, param);
    return ctrler_;
  }
  // Prepared on `fixture`, with the StateChange 4 seen.
  void Prepare(const std::string& fixture, const testing::TestSinkProvider::Options& sinks = {}) {
    ASSERT_NE(Make(sinks), nullptr);
    // Taken before the commands: PrepareAsync reports from elsewhere, and its StateChange may
    // arrive before the call has returned.
    size_t from = collector_.Size();
    ASSERT_EQ(ctrler_->SetSource(Uri(fixture)), MSERR_OK);
    ASSERT_EQ(ctrler_->PrepareAsync(), MSERR_OK);
    ASSERT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PREPARED, from), 0);
  }
  // Needs a controller that accepts Play. A failed ASSERT leaves just this helper, and the calling
  // test goes on to its next line.
  void PlayAndWait() {
    size_t from = collector_.Size();
    ASSERT_EQ(ctrler_->Play(), MSERR_OK);
    ASSERT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PLAYING, from), 0);
  }

  Collector collector_;
  std::shared_ptr<testing::TestSinkProvider> provider_;
  std::shared_ptr<IPlayBinCtrler> ctrler_;
};

std::string PlayBinCtrlerTest::paramDir_;

// Both parts are required: without a provider the right kind gives null, and with one a kind of 1
// still does.
TEST_F(PlayBinCtrlerTest, CreationNeedsTheKindAndASinkProvider) {
  IPlayBinCtrler::PlayBinCreateParam param;
  EXPECT_EQ(IPlayBinCtrler::Create(IPlayBinCtrler::PlayBinKind::PLAYBIN2, param), nullptr);
  param.sinkProvider = std::make_shared<testing::TestSinkProvider>();
  EXPECT_EQ(IPlayBinCtrler::Create(static_cast<IPlayBinCtrler::PlayBinKind>(1), param), nullptr);
  EXPECT_NE(IPlayBinCtrler::Create(IPlayBinCtrler::PlayBinKind::PLAYBIN2, param), nullptr);
}

TEST_F(PlayBinCtrlerTest, SeekModesMapToTheirFlags) {
  const auto& table = IPlayBinCtrler::SeekModeTable();
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(table.at(IPlayBinCtrler::NextSync), 0x45);
  EXPECT_EQ(table.at(IPlayBinCtrler::PrevSync), 0x25);
  // ClosestSync carries the bits of both neighbours: 0x45 | 0x25 = 0x65.
  EXPECT_EQ(table.at(IPlayBinCtrler::ClosestSync), 0x65);
  EXPECT_EQ(table.at(IPlayBinCtrler::Closest), 0x03);
}

// Which commands each reachable state takes: every refusal returns
// MSERR_INVALID_STATE and reports the invalid-operation error.
TEST_F(PlayBinCtrlerTest, OperationMatrix) {
  enum Cmd { PREPARE, PLAY, PAUSE, SEEK, RATE, STOP };
  struct Row {
    const char* state;
    // Brings a new controller into the row's state. The fixture comes in as a parameter, so these
    // lambdas need no capture.
    std::function<void(PlayBinCtrlerTest&)> reach;
    std::vector<std::pair<Cmd, int32_t>> cmds;
  };
  auto idle = [](PlayBinCtrlerTest& t) { ASSERT_NE(t.Make(), nullptr); };
  auto prepared = [](PlayBinCtrlerTest& t) { t.Prepare("t.mp4"); };
  auto playing = [](PlayBinCtrlerTest& t) {
    t.Prepare("t.mp4");
    t.PlayAndWait();
  };
  auto stopped = [](PlayBinCtrlerTest& t) {
    t.Prepare("t.mp4");
    ASSERT_EQ(t.ctrler_->Stop(false), MSERR_OK);
  };
  // The commands of a row run one after another on the same controller, so their order matters. In
  // "prepared", for example, PREPARE must change nothing for the PAUSE after it to be accepted.
  const std::vector<Row> rows = {
      {"idle", idle,
       {{PLAY, MSERR_INVALID_STATE}, {PAUSE, MSERR_INVALID_STATE}, {SEEK, MSERR_INVALID_STATE},
        {RATE, MSERR_INVALID_STATE}, {STOP, MSERR_INVALID_STATE}}},
      {"prepared", prepared, {{PREPARE, MSERR_OK}, {PAUSE, MSERR_OK}}},
      {"playing", playing, {{PREPARE, MSERR_INVALID_STATE}, {PLAY, MSERR_OK}}},
      {"stopped", stopped,
       {{STOP, MSERR_OK}, {PLAY, MSERR_INVALID_STATE}, {PAUSE, MSERR_INVALID_STATE}, {SEEK, MSERR_INVALID_STATE},
        {RATE, MSERR_INVALID_STATE}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.state);
    row.reach(*this);
    for (const auto& [cmd, expected] : row.cmds) {
      size_t from = collector_.Size();
      // No row expects this value, so a command without a case in the switch would fail the
      // comparison.
      int32_t ret = MSERR_UNKNOWN;
      switch (cmd) {
        case PREPARE: ret = ctrler_->PrepareAsync(); break;
        case PLAY: ret = ctrler_->Play(); break;
        case PAUSE: ret = ctrler_->Pause(); break;
        case SEEK: ret = ctrler_->Seek(0, IPlayBinCtrler::Closest); break;
        case RATE: ret = ctrler_->SetRate(1.0); break;
        case STOP: ret = ctrler_->Stop(false); break;
      }
      EXPECT_EQ(ret, expected) << "command " << cmd;
      if (expected == MSERR_INVALID_STATE) {
        // The refusal is reported as well as returned. The search starts at this command's own
        // mark, because the refusals of one row all look alike.
        int at = collector_.Wait(PlayBinMsgType::Error, 1, MSERR_INVALID_STATE, from, 5s);
        ASSERT_GE(at, 0);
        EXPECT_EQ(std::any_cast<std::string>(collector_.At(at).extra),
                  "PlayBinCtrlerBase::BaseState::ReportInvalidOperation");
      }
    }
    ctrler_.reset();
  }
}

TEST_F(PlayBinCtrlerTest, PrepareWithoutSourceAndBadSeekOption) {
  ASSERT_NE(Make(), nullptr);
  EXPECT_EQ(ctrler_->PrepareAsync(), MSERR_INVALID_OPERATION);
  // Idle refuses a seek with a valid mode as MSERR_INVALID_STATE. Getting MSERR_INVALID_VAL here
  // shows that the mode is checked before the state.
  EXPECT_EQ(ctrler_->Seek(0, 4), MSERR_INVALID_VAL);
  EXPECT_EQ(ctrler_->Seek(0, -1), MSERR_INVALID_VAL);
  // Time for an unwanted report to arrive, since silence can't be waited for.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(collector_.Size(), 0u);  // neither reports anything
}

TEST_F(PlayBinCtrlerTest, MainPathReportsEachStep) {
  Prepare("t.mp4");
  EXPECT_EQ(ctrler_->PrepareAsync(), MSERR_OK);  // already prepared: nothing
  PlayAndWait();
  EXPECT_GE(collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::StateNotify, PLAYBIN_STATE_PLAYING), 0);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::PositionUpdate, 1), 0);  // the 100 ms tick

  size_t from = collector_.Size();
  // Seek takes microseconds and SeekDone reports milliseconds: 1000000 comes back as 1000.
  ASSERT_EQ(ctrler_->Seek(1000000, IPlayBinCtrler::Closest), MSERR_OK);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::SeekDone, -1, 1000, from), 0);

  from = collector_.Size();
  ASSERT_EQ(ctrler_->SetRate(2.0), MSERR_OK);
  int speed = collector_.Wait(PlayBinMsgType::SpeedDone, -1, -1, from);
  ASSERT_GE(speed, 0);
  EXPECT_DOUBLE_EQ(std::any_cast<double>(collector_.At(speed).extra), 2.0);

  from = collector_.Size();
  ASSERT_EQ(ctrler_->Pause(), MSERR_OK);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PAUSED, from), 0);
  // Pausing twice is accepted, not refused; the check for zero errors below covers this call too.
  EXPECT_EQ(ctrler_->Pause(), MSERR_OK);

  from = collector_.Size();
  EXPECT_EQ(ctrler_->Stop(true), MSERR_OK);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_STOPPED, from), 0);
  EXPECT_EQ(collector_.Count(PlayBinMsgType::Error), 0u);

  // A stopped controller prepares again on the same pipeline.
  from = collector_.Size();
  ASSERT_EQ(ctrler_->PrepareAsync(), MSERR_OK);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PREPARED, from), 0);
}

TEST_F(PlayBinCtrlerTest, SeeksAreClampedToTheMedia) {
  Prepare("t.mp4");
  struct Case {
    int64_t timeUs;
    int32_t expectedMs;
  };
  // t.mp4 is 3 s long.
  for (const Case& c : {Case{-500000, 0}, Case{1500000, 1500}, Case{60000000, 3000}}) {
    SCOPED_TRACE(c.timeUs);
    size_t from = collector_.Size();
    ASSERT_EQ(ctrler_->Seek(c.timeUs, IPlayBinCtrler::Closest), MSERR_OK);
    int done = collector_.Wait(PlayBinMsgType::SeekDone, -1, -1, from);
    ASSERT_GE(done, 0);
    // The reported position may lie up to 40 ms from the target, so the wait above accepts any
    // code and the value is compared here.
    EXPECT_NEAR(collector_.At(done).code, c.expectedMs, 40);
  }
}

TEST_F(PlayBinCtrlerTest, MissingFileReportsOpenFailureAndStillStops) {
  ASSERT_NE(Make(), nullptr);
  ASSERT_EQ(ctrler_->SetSource(Uri("no_such_file.mp4")), MSERR_OK);
  // The call itself succeeds. The missing file shows up later as an Error message, and Stop must
  // still work after it.
  ASSERT_EQ(ctrler_->PrepareAsync(), MSERR_OK);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::Error, -1, MSERR_SOURCE_OPEN_FAILED), 0);
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_STOPPED), 0);
}

TEST_F(PlayBinCtrlerTest, PlayAfterCompletionRestartsFromZeroSilently) {
  testing::TestSinkProvider::Options fast;
  // Without sync the sinks don't hold frames back for the clock, so the end of a 3 s clip comes
  // sooner than in real time.
  fast.sync = false;
  Prepare("t.mp4", fast);
  PlayAndWait();
  ASSERT_GE(collector_.Wait(PlayBinMsgType::Eos), 0);
  ASSERT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PLAYBACK_COMPLETE), 0);
  size_t from = collector_.Size();
  ASSERT_EQ(ctrler_->Play(), MSERR_OK);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PLAYING, from), 0);
  // Waiting for the second end of stream first makes the two Find calls below conclusive: what the
  // restart reported is in the list by then.
  EXPECT_GE(collector_.Wait(PlayBinMsgType::Eos, -1, -1, from), 0);
  EXPECT_EQ(collector_.Find(PlayBinMsgType::SeekDone, -1, -1, from), -1);
  // The restart shows as a position of 0 and not as a SeekDone, so a client isn't told of a seek
  // it never asked for.
  int zero = collector_.Find(PlayBinMsgType::PositionUpdate, 0, 0, from);
  EXPECT_GE(zero, 0);
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

TEST_F(PlayBinCtrlerTest, AudioOnlySeekReturnsBeforeTheSendAndStopWaitsForIt) {
  testing::TestSinkProvider::Options audioOnly;
  // With the video sink switched off, SeekDone carries the requested target, so the test below
  // compares for exactly 1000 with no tolerance.
  audioOnly.video = false;
  Prepare("tone.mp3", audioOnly);
  PlayAndWait();
  size_t from = collector_.Size();
  ASSERT_EQ(ctrler_->Seek(1000000, IPlayBinCtrler::PrevSync), MSERR_OK);
  // No video sink: the seek reports its target.
  int done = collector_.Wait(PlayBinMsgType::SeekDone, -1, -1, from);
  ASSERT_GE(done, 0);
  EXPECT_EQ(collector_.At(done).code, 1000);
  // Not waited for on purpose of the check: Stop comes while this seek may still be on its way and
  // has to return MSERR_OK all the same.
  ASSERT_EQ(ctrler_->Seek(2000000, IPlayBinCtrler::PrevSync), MSERR_OK);
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

TEST_F(PlayBinCtrlerTest, RateBelowZeroAndAfterEnd) {
  testing::TestSinkProvider::Options fast;
  fast.sync = false;
  Prepare("t.mp4", fast);
  PlayAndWait();
  ASSERT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PLAYBACK_COMPLETE), 0);
  // Completed and not paused: only stored and reported.
  size_t from = collector_.Size();
  EXPECT_EQ(ctrler_->SetRate(0.5), MSERR_OK);
  int speed = collector_.Wait(PlayBinMsgType::SpeedDone, -1, -1, from);
  ASSERT_GE(speed, 0);
  EXPECT_DOUBLE_EQ(std::any_cast<double>(collector_.At(speed).extra), 0.5);
  // Pause and then Stop are both accepted after completion, so neither needs a Play first.
  EXPECT_EQ(ctrler_->Pause(), MSERR_OK);
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

TEST_F(PlayBinCtrlerTest, SelectingTheSecondAudioTrackInPrepared) {
  Prepare("two_audio.mkv");
  // Track lists are read once the default track has been reported.
  int def = collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::DefaultTrack);
  ASSERT_GE(def, 0);
  std::vector<Format> audio;
  ASSERT_EQ(ctrler_->GetAudioTrackInfo(audio), MSERR_OK);
  ASSERT_EQ(audio.size(), 2u);
  int32_t second = -1;
  // Tracks are selected by the track_index they carry, which need not equal their place in the
  // list.
  ASSERT_TRUE(audio[1].GetIntValue("track_index", second));

  // The one in force is refused with code 0 and TrackDone.
  int32_t current = -1;
  ASSERT_EQ(ctrler_->GetCurrentTrack(0, current), MSERR_OK);
  size_t from = collector_.Size();
  EXPECT_EQ(ctrler_->SelectTrack(current), MSERR_OK);
  // An OnError whose code is MSERR_OK: the text tells the client why nothing changed, while the
  // call itself counts as a success.
  int err = collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::OnError, MSERR_OK, from);
  ASSERT_GE(err, 0);
  EXPECT_EQ(std::any_cast<std::string>(collector_.At(err).extra), "This track has already been selected!");
  EXPECT_GE(collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::TrackDone, -1, from), 0);

  from = collector_.Size();
  ASSERT_EQ(ctrler_->SelectTrack(second), MSERR_OK);
  int changed = collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::AudioTrackChanged, -1, from);
  ASSERT_GE(changed, 0);
  int32_t index = -1;
  std::any_cast<Format>(collector_.At(changed).extra).GetIntValue("track_index", index);
  EXPECT_EQ(index, second);
  int done = collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::TrackDone, -1, from);
  // The change must be reported before the request is called done, so a client that waits for
  // TrackDone already knows the new track.
  EXPECT_GT(done, changed);
  ASSERT_EQ(ctrler_->GetCurrentTrack(0, current), MSERR_OK);
  EXPECT_EQ(current, second);

  // Video tracks are refused; audio tracks outside prepared too.
  std::vector<Format> video;
  ASSERT_EQ(ctrler_->GetVideoTrackInfo(video), MSERR_OK);
  ASSERT_EQ(video.size(), 1u);
  int32_t videoIndex = -1;
  video[0].GetIntValue("track_index", videoIndex);
  EXPECT_EQ(ctrler_->SelectTrack(videoIndex), MSERR_INVALID_OPERATION);
  EXPECT_EQ(ctrler_->DeselectTrack(videoIndex), MSERR_INVALID_VAL);
  EXPECT_NE(ctrler_->SelectTrack(9999), MSERR_OK);
  // From here on the controller is playing. The same kind of selection that worked in prepared is
  // now refused, yet it still ends with TrackDone, so a waiting client is released.
  PlayAndWait();
  int32_t first = -1;
  ASSERT_TRUE(audio[0].GetIntValue("track_index", first));
  from = collector_.Size();
  EXPECT_EQ(ctrler_->SelectTrack(first), MSERR_INVALID_OPERATION);
  err = collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::OnError, MSERR_INVALID_OPERATION, from);
  ASSERT_GE(err, 0);
  EXPECT_EQ(std::any_cast<std::string>(collector_.At(err).extra),
            "Audio tracks can only be selected in the prepared state!");
  EXPECT_GE(collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::TrackDone, -1, from), 0);
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

TEST_F(PlayBinCtrlerTest, AudioSinkEventsBecomeMessages) {
  ASSERT_NE(Make(), nullptr);
  auto base = std::dynamic_pointer_cast<PlayBinCtrlerBase>(ctrler_);
  ASSERT_NE(base, nullptr);
  ThizWrapper<PlayBinCtrlerBase> wrapper(base);
  PlayBinCtrlerBase::OnInterruptEventCb(nullptr, 1, 1, 3, &wrapper);
  int at = collector_.Wait(PlayBinMsgType::AudioSink, PlayBinMsgAudioSubType::Interrupt);
  ASSERT_GE(at, 0);
  // The three arguments are packed one byte apart: 1 << 16, 1 << 8 and 3 give 0x00010103.
  EXPECT_EQ(std::any_cast<uint32_t>(collector_.At(at).extra), 0x00010103u);
  PlayBinCtrlerBase::OnAudioFirstFrameEventCb(nullptr, 42, &wrapper);
  at = collector_.Wait(PlayBinMsgType::AudioSink, PlayBinMsgAudioSubType::AudioFirstFrame);
  ASSERT_GE(at, 0);
  EXPECT_EQ(std::any_cast<uint64_t>(collector_.At(at).extra), 42u);
  PlayBinCtrlerBase::OnAudioDiedEventCb(nullptr, &wrapper);
  at = collector_.Wait(PlayBinMsgType::Error, 1, MSERR_AUDIO_SERVICE_GONE);
  ASSERT_GE(at, 0);
  EXPECT_EQ(std::any_cast<std::string>(collector_.At(at).extra), "audio service died!");
  PlayBinCtrlerBase::OnAudioSegmentEventCb(nullptr, &wrapper);  // no subtitle sink: nothing
  PlayBinCtrlerBase::OnIsLiveStream(nullptr, TRUE, &wrapper);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::IsLiveStream), 0);

  // Options without a pipeline are kept or dropped, never refused.
  EXPECT_EQ(ctrler_->SetAudioRendererInfo(7, 1), MSERR_OK);
  EXPECT_EQ(ctrler_->SetAudioEffectMode(1), MSERR_OK);

  // A controller gone: the hooks do nothing.
  size_t before = collector_.Size();
  // ctrler_ and base both own the controller, so both have to let go before the hooks meet a
  // wrapper whose controller is gone.
  ctrler_.reset();
  base.reset();
  PlayBinCtrlerBase::OnInterruptEventCb(nullptr, 1, 1, 3, &wrapper);
  PlayBinCtrlerBase::OnAudioDiedEventCb(nullptr, &wrapper);
  EXPECT_EQ(collector_.Size(), before);
}

TEST_F(PlayBinCtrlerTest, BitRatesNeedAListAndTheCurrentOneIsDoneAtOnce) {
  ASSERT_NE(Make(), nullptr);
  auto base = std::dynamic_pointer_cast<PlayBinCtrlerBase>(ctrler_);
  ThizWrapper<PlayBinCtrlerBase> wrapper(base);
  // Refused until a list of rates has arrived, even though the value is in the list given next.
  EXPECT_EQ(ctrler_->SelectBitRate(800000), MSERR_INVALID_OPERATION);
  uint32_t rates[] = {300000, 800000, 1500000};
  PlayBinCtrlerBase::OnBitRateParseCompleteCb(nullptr, rates, 3, &wrapper);
  int at = collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::BitRateCollect);
  ASSERT_GE(at, 0);
  // The sink confirms 800000; selecting it again is done at once.
  PlayBinCtrlerBase::OnSelectBitrateDoneCb(nullptr, 800000, &wrapper);
  ASSERT_GE(collector_.Wait(PlayBinMsgType::BitRateDone, -1, 800000), 0);
  EXPECT_EQ(ctrler_->SelectBitRate(800000), MSERR_OK);
  // The list report sits at index at and the sink's confirmation at at + 1. Searching from at + 2
  // finds just the report of this second selection.
  EXPECT_GE(collector_.Wait(PlayBinMsgType::BitRateDone, -1, 800000, static_cast<size_t>(at) + 2), 0);
}

TEST_F(PlayBinCtrlerTest, DotFilePerPipelineStateChange) {
  char dir[] = "/tmp/playbin_dot_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // A destructor does the clean-up so that it also runs when an ASSERT returns early. Otherwise
  // later tests would go on writing dumps.
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      system::SetParameter("sys.media.dump.dot.path", "");
      RemoveDir(dir);
    }
  } cleanup{dir};
  ASSERT_TRUE(system::SetParameter("sys.media.dump.dot.path", dir));
  Prepare("t.mp4");
  ASSERT_EQ(ctrler_->Stop(false), MSERR_OK);
  ctrler_.reset();  // the message thread has written its last file
  std::vector<std::string> files;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d)) {
      // Skips "." and "..", which readdir also lists.
      if (e->d_name[0] != '.') {
        files.push_back(e->d_name);
      }
    }
    closedir(d);
  }
  // NULL->READY and READY->PAUSED at least (the stop's PAUSED->READY may
  // still sit on the bus when the controller goes).
  ASSERT_GE(files.size(), 2u);
  bool sawReadyPaused = false;
  for (const auto& name : files) {
    EXPECT_NE(name.find("-media-pipeline.0x"), std::string::npos) << name;
    sawReadyPaused |= name.find(".READY_PAUSED.dot") != std::string::npos;
    std::ifstream in(std::string(dir) + "/" + name);
    std::string first;
    in >> first;
    // Each dump must be a Graphviz text, which opens with this word; an empty or cut-off file
    // would fail here.
    EXPECT_EQ(first, "digraph") << name;
  }
  EXPECT_TRUE(sawReadyPaused);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

namespace MIVO {
namespace Media {
namespace {

// Stop racing an error report from another thread always returns, stopped.
TEST_F(PlayBinCtrlerTest, StopRacingAnAudioServiceDeathAlwaysReturns) {
  for (int i = 0; i < kRaceRounds; i++) {
    SCOPED_TRACE(i);
    // Each round needs a new controller, since the last one was stopped and released.
    Prepare("t.mp4");
    auto base = std::dynamic_pointer_cast<PlayBinCtrlerBase>(ctrler_);
    ThizWrapper<PlayBinCtrlerBase> wrapper(base);
    // Leaves ctrler_ as the one owner held by the test, so the reset at the end of the round
    // really lets the controller go. The wrapper keeps serving the hook.
    base.reset();
    std::thread died([&] { PlayBinCtrlerBase::OnAudioDiedEventCb(nullptr, &wrapper); });
    auto stop = std::async(std::launch::async, [this] { return ctrler_->Stop(false); });
    // Stop runs on a thread of its own so that a deadlock shows as a time-out after 10 s.
    ASSERT_EQ(stop.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(stop.get(), MSERR_OK);
    // The hook uses wrapper by reference, so its thread has to end before the round does.
    died.join();
    ctrler_.reset();
  }
}

// Random commands on real media: every result is a code of the table, and
// each sequence ends stopped.
TEST_F(PlayBinCtrlerTest, RandomCommandSequences) {
  unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  if (const char* fixed = getenv("PLAYBIN_RANDOM_SEED")) {
    // Setting the printed seed again repeats the same commands and pauses, though not the exact
    // timing between threads.
    seed = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
  }
  std::printf("random seed %u (PLAYBIN_RANDOM_SEED)\n", seed);
  std::srand(seed);
  const std::set<int32_t> codes = {MSERR_OK,          MSERR_INVALID_STATE,       MSERR_INVALID_OPERATION,
                                   MSERR_INVALID_VAL, MSERR_EVENT_REFUSED,       MSERR_NO_MEMORY,
                                   MSERR_UNKNOWN,     MSERR_CREATE_PLAYER_ENGINE_FAILED};
  for (int run = 0; run < 100; run++) {
    SCOPED_TRACE(run);
    testing::TestSinkProvider::Options sinks;
    sinks.sync = std::rand() % 2 == 0;
    ASSERT_NE(Make(sinks), nullptr);
    ASSERT_EQ(ctrler_->SetSource(Uri(run % 2 == 0 ? "t.mp4" : "two_audio.mkv")), MSERR_OK);
    // Between 3 and 10 steps. PrepareAsync is just one choice in ten, so many sequences send
    // commands to an idle controller and get refusals.
    int steps = 3 + std::rand() % 8;
    for (int step = 0; step < steps; step++) {
      int32_t ret = MSERR_OK;
      switch (std::rand() % 10) {
        case 0: ret = ctrler_->PrepareAsync(); break;
        case 1: ret = ctrler_->Play(); break;
        case 2: ret = ctrler_->Pause(); break;
        // Targets run from -500 ms to 4499 ms, past both ends of the 3 s clip. The mode is 0 to 4,
        // and 4 is not a valid one.
        case 3: ret = ctrler_->Seek((std::rand() % 5000 - 500) * 1000LL, std::rand() % 5); break;
        case 4: ret = ctrler_->SetRate(std::rand() % 2 == 0 ? 2.0 : 0.5); break;
        case 5: ret = ctrler_->SelectTrack(std::rand() % 4); break;
        case 6: ret = ctrler_->SetLoop(std::rand() % 2 == 0); break;
        // The result isn't taken, so ret stays MSERR_OK and passes the check below. The pause in
        // the default case does the same.
        case 7: ctrler_->SetVolume(0.5f, 0.5f); break;
        case 8: ret = ctrler_->Stop(false); break;
        default: std::this_thread::sleep_for(std::chrono::milliseconds(std::rand() % 60)); break;
      }
      // The sequence is random, so no single result can be expected. What is checked is that the
      // code comes from the known set.
      EXPECT_EQ(codes.count(ret), 1u) << "result " << ret;
    }
    auto stop = std::async(std::launch::async, [this] { return ctrler_->Stop(false); });
    ASSERT_EQ(stop.wait_for(10s), std::future_status::ready);
    int32_t ret = stop.get();
    // Stop from idle is a refusal; anything prepared ends stopped.
    EXPECT_TRUE(ret == MSERR_OK || ret == MSERR_INVALID_STATE) << ret;
    ctrler_.reset();
  }
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

namespace MIVO {
namespace Media {
namespace {

// Cache control, with buffering forced on for a local file and buffering
// levels posted on the pipeline's bus as the multiqueues would.
class PlayBinCacheCtrlTest : public PlayBinCtrlerTest {
 public:
  // The controller goes first, then this fixture's own reference to the pipeline. The parameter is
  // cleared so that the next test starts without forced buffering.
  void TearDown() override {
    PlayBinCtrlerTest::TearDown();
    system::SetParameter("sys.media.player.buffering.enable", "");
    if (pipeline_ != nullptr) {
      gst_object_unref(pipeline_);
    }
  }
  // Leaves the controller playing, with pipeline_ set and the write counter connected. The
  // parameter is set before the controller is made.
  void Start(bool buffering) {
    system::SetParameter("sys.media.player.buffering.enable", buffering ? "TRUE" : "");
    ASSERT_NE(Make(), nullptr);
    ctrler_->SetElemSetupListener([this](GstElement& elem) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The listener may be called for many elements, but the first one is enough to find the
      // pipeline. Later calls must not take another reference.
      if (pipeline_ == nullptr) {
        GstObject* top = GST_OBJECT(gst_object_ref(&elem));
        // Climbs to the topmost parent. gst_object_get_parent returns a new reference, so the
        // child's is dropped at each step, and the last one is kept for pipeline_ and released in
        // TearDown.
        while (GstObject* parent = gst_object_get_parent(top)) {
          gst_object_unref(top);
          top = parent;
        }
        pipeline_ = GST_ELEMENT(top);
      }
    });
    size_t from = collector_.Size();
    ASSERT_EQ(ctrler_->SetSource(Uri("t.mp4")), MSERR_OK);
    ASSERT_EQ(ctrler_->PrepareAsync(), MSERR_OK);
    ASSERT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PREPARED, from), 0);
    PlayAndWait();
    // Connected after playback has started, so writes made while preparing are not counted.
    WatchStateChange();
  }
  void Post(int percent) {
    GstElement* pipeline = Pipeline();
    ASSERT_NE(pipeline, nullptr);
    // The message goes onto the pipeline's bus and is handled on another thread, so its effects
    // have to be waited for.
    gst_element_post_message(pipeline, gst_message_new_buffering(GST_OBJECT(pipeline), percent));
  }
  GstElement* Pipeline() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pipeline_;
  }
  // The playbin hands "state-change" on to the network source and keeps no
  // value of its own: the writes are counted through their notifications.
  void WatchStateChange() {
    // The plus sign turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast. The counter travels as user data.
    g_signal_connect(Pipeline(), "notify::state-change", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                       static_cast<std::atomic<int>*>(data)->fetch_add(1);
                     }),
                     &stateChangeWrites_);
  }
  std::atomic<int> stateChangeWrites_{0};
  // The write follows the reports on the message thread.
  int WritesAfterSettling(int expected) {
    // Waits up to 2 s for the expected number, then 20 ms more, so that a surplus write is counted
    // as well and fails the caller's exact comparison.
    for (int i = 0; i < 200 && stateChangeWrites_ < expected; i++) {
      std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(20ms);
    return stateChangeWrites_;
  }
  bool PipelineReaches(GstState wanted) {
    for (int i = 0; i < 200; i++) {
      GstState current = GST_STATE_VOID_PENDING;
      // A time-out of 0 reads the state as it is without blocking. The loop repeats this for up to
      // 2 s, since the change is made on another thread.
      gst_element_get_state(Pipeline(), &current, nullptr, 0);
      if (current == wanted) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::mutex mutex_;
  GstElement* pipeline_ = nullptr;
};

TEST_F(PlayBinCacheCtrlTest, LowThenFullWhilePlaying) {
  Start(true);
  size_t from = collector_.Size();
  Post(30);
  Post(20);
  int start = collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::BufferingStart, -1, from);
  ASSERT_GE(start, 0);
  // 30 did nothing: the first percent reported is 20, right after the start.
  int level = collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::BufferingPercent, -1, from);
  // The two reports must be neighbours: nothing may come between the start of buffering and its
  // first level.
  ASSERT_EQ(level, start + 1);
  EXPECT_EQ(collector_.At(level).code, 20);
  // One write marks the start of buffering and a second its end, so the total is 1 here and 2 once
  // the level has reached 100.
  EXPECT_EQ(WritesAfterSettling(1), 1);
  EXPECT_TRUE(PipelineReaches(GST_STATE_PAUSED));
  Post(50);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::BufferingPercent, 50, from), 0);
  Post(100);
  int end = collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::BufferingEnd, -1, from);
  ASSERT_GE(end, 0);
  // Find is enough: the 100 must already have been reported by the time BufferingEnd is seen.
  EXPECT_GE(collector_.Find(PlayBinMsgType::SubType, PlayBinMsgSubType::BufferingPercent, 100, from), 0);
  EXPECT_EQ(WritesAfterSettling(2), 2);
  EXPECT_TRUE(PipelineReaches(GST_STATE_PLAYING));
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

TEST_F(PlayBinCacheCtrlTest, FullWhileUserPausedStaysPaused) {
  Start(true);
  size_t from = collector_.Size();
  // The user's own pause comes before buffering starts. The end of buffering must then not resume
  // playback, though both property writes still happen.
  ASSERT_EQ(ctrler_->Pause(), MSERR_OK);
  ASSERT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PAUSED, from), 0);
  Post(20);
  ASSERT_GE(collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::BufferingStart, -1, from), 0);
  Post(100);
  ASSERT_GE(collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::BufferingEnd, -1, from), 0);
  EXPECT_EQ(WritesAfterSettling(2), 2);
  // PAUSED is already the current state, so a wrong resume needs time to show before the state is
  // read.
  std::this_thread::sleep_for(100ms);
  GstState current = GST_STATE_VOID_PENDING;
  gst_element_get_state(Pipeline(), &current, nullptr, 0);
  EXPECT_EQ(current, GST_STATE_PAUSED);
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

// A decoder error on the bus racing Stop: Stop always returns, stopped.
TEST_F(PlayBinCacheCtrlTest, StopRacingADecoderErrorAlwaysReturns) {
  // 50 rounds, or 7 under ASan.
  for (int i = 0; i < kRaceRounds / 2; i++) {
    SCOPED_TRACE(i);
    Start(false);
    GstElement* pipeline = Pipeline();
    ASSERT_NE(pipeline, nullptr);
    std::thread error([pipeline] {
      // The message takes a copy of the error, so this one is freed by the thread that made it.
      GError* err = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, "decoding failed");
      gst_element_post_message(pipeline, gst_message_new_error(GST_OBJECT(pipeline), err, "injected"));
      g_error_free(err);
    });
    auto stop = std::async(std::launch::async, [this] { return ctrler_->Stop(false); });
    ASSERT_EQ(stop.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(stop.get(), MSERR_OK);
    // The thread posts through a bare pointer, which stays valid through the reference in
    // pipeline_. It must finish before that reference is dropped below.
    error.join();
    ctrler_.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    gst_object_unref(pipeline_);
    // Has to be null again, or the listener in the next round would keep the old pipeline and miss
    // the new one.
    pipeline_ = nullptr;
  }
}

TEST_F(PlayBinCacheCtrlTest, LocalFileWithoutTheParameterIgnoresLevels) {
  Start(false);
  size_t from = collector_.Size();
  Post(10);
  Post(100);
  // Both levels, including one as low as 10, get 200 ms to cause a report before their absence is
  // checked.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(collector_.Find(PlayBinMsgType::SubType, PlayBinMsgSubType::BufferingStart, -1, from), -1);
  EXPECT_EQ(collector_.Find(PlayBinMsgType::SubType, PlayBinMsgSubType::BufferingPercent, -1, from), -1);
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

namespace MIVO {
namespace Media {
namespace {

TEST_F(PlayBinCtrlerTest, RotatedVideoReportsItsTurnedSize) {
  Prepare("rot90.mp4");
  int size = collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::VideoSizeChanged);
  ASSERT_GE(size, 0);
  // any_cast needs the exact stored type, a pair of int32_t. The turned picture is 240 wide and
  // 320 high.
  auto wh = std::any_cast<std::pair<int32_t, int32_t>>(collector_.At(size).extra);
  EXPECT_EQ(wh, std::make_pair(240, 320));
  PlayAndWait();
  EXPECT_GE(collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::VideoRenderingStart), 0);
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

// Warnings and criticals of a log domain while `run` runs.
int GlibWarnings(const char* domain, const std::function<void()>& run) {
  int count = 0;
  auto handler = [](const gchar*, GLogLevelFlags, const gchar*, gpointer data) { ++*static_cast<int*>(data); };
  // Takes over warnings and criticals of this one domain and counts them through a pointer to the
  // local count, so the handler must be removed before returning.
  guint id = g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                               handler, &count);
  run();
  g_log_remove_handler(domain, id);
  return count;
}

TEST_F(PlayBinCtrlerTest, PlaySinkFlagsUnknownToThisPlaybinAreLeftOut) {
  Prepare("t.mp4");
  // The no-convert bit is not one of this playbin's flags: writing it would
  // be refused whole, with a warning.
  EXPECT_EQ(GlibWarnings("GLib-GObject", [this] { ctrler_->RemoveGstPlaySinkVideoConvertPlugin(); }), 0);
  // Playing on shows that the other flags still work after the call.
  PlayAndWait();
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

// A temporary .srt file that lives as long as the object. It must stay in place while the pipeline
// may still read it.
class SubtitleFile {
 public:
  explicit SubtitleFile(const char* text) {
    char path[] = "/tmp/playbin_subtitle_XXXXXX.srt";
    // The 4 is the length of ".srt": mkstemps fills in the X characters before that suffix and
    // leaves the ending as it is.
    int fd = mkstemps(path, 4);
    if (fd >= 0) {
      (void)!write(fd, text, strlen(text));
      close(fd);
      path_ = path;
    }
  }
  ~SubtitleFile() {
    if (!path_.empty()) {
      unlink(path_.c_str());
    }
  }
  std::string Uri() const { return "file://" + path_; }

 private:
  std::string path_;
};

TEST_F(PlayBinCtrlerTest, ExternalSubtitleJoinsThePreparedPipeline) {
  SubtitleFile srt("1\n00:00:00,500 --> 00:00:01,000\nhello\n\n2\n00:00:01,500 --> 00:00:02,000\nworld\n");
  Prepare("t.mp4");
  size_t from = collector_.Size();
  ASSERT_EQ(ctrler_->AddSubSource(srt.Uri()), MSERR_OK);
  int count = collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::TrackNumUpdate, 1, from);
  int info = collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::TrackInfoUpdate, -1, from);
  int done = collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::AddSubDone, -1, from);
  ASSERT_GE(count, 0);
  ASSERT_GE(info, 0);
  ASSERT_GE(done, 0);
  // The new track list has to come before the request is called done, so a client can rely on the
  // list once it sees AddSubDone.
  EXPECT_LT(info, done);
  auto tracks = std::any_cast<std::vector<Format>>(collector_.At(info).extra);
  int subtitles = 0;
  for (const Format& track : tracks) {
    int32_t type = -1;
    // The conditional covers the whole && expression: a track adds 1 if it has a track_type and
    // that type is 2, otherwise 0.
    subtitles += track.GetIntValue("track_type", type) && type == 2 ? 1 : 0;
  }
  EXPECT_EQ(subtitles, 1);
  std::vector<Format> listed;
  EXPECT_EQ(ctrler_->GetSubtitleTrackInfo(listed), MSERR_OK);
  EXPECT_EQ(listed.size(), 1u);

  // Only one file per source on this playbin: a second is refused, and
  // its request completed.
  from = collector_.Size();
  EXPECT_EQ(ctrler_->AddSubSource(srt.Uri()), MSERR_INVALID_OPERATION);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::OnError, MSERR_INVALID_OPERATION, from), 0);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::AddSubDone, -1, from), 0);

  // Audio and video play on to the end with the text chain.
  PlayAndWait();
  EXPECT_GE(collector_.Wait(PlayBinMsgType::Eos), 0);
  EXPECT_EQ(collector_.Count(PlayBinMsgType::Error), 0u);
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

TEST_F(PlayBinCtrlerTest, ExternalSubtitleBesideTheStreamsOwnTextTrackIsRefused) {
  SubtitleFile srt("1\n00:00:00,500 --> 00:00:01,000\nhello\n");
  Prepare("vsa.mkv");
  size_t from = collector_.Size();
  int32_t ret = MSERR_OK;
  // The play sink's text input is not asked for a second time.
  EXPECT_EQ(GlibWarnings("GStreamer", [&] { ret = ctrler_->AddSubSource(srt.Uri()); }), 0);
  EXPECT_EQ(ret, MSERR_INVALID_OPERATION);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::OnError, MSERR_INVALID_OPERATION, from), 0);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::SubType, PlayBinMsgSubType::AddSubDone, -1, from), 0);
  // The stream's own text input is left as it was: playback ends normally.
  PlayAndWait();
  EXPECT_GE(collector_.Wait(PlayBinMsgType::Eos), 0);
  EXPECT_EQ(collector_.Count(PlayBinMsgType::Error), 0u);
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

TEST_F(PlayBinCtrlerTest, AudioOnlyPlaysWithTheAudioSinkAsVideoSink) {
  // An audio-only file with neither a video sink nor clock sync must still reach end of stream and
  // completion like a clip with video.
  testing::TestSinkProvider::Options audioOnly;
  audioOnly.video = false;
  audioOnly.sync = false;
  Prepare("tone.mp3", audioOnly);
  PlayAndWait();
  EXPECT_GE(collector_.Wait(PlayBinMsgType::Eos), 0);
  EXPECT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PLAYBACK_COMPLETE), 0);
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

TEST_F(PlayBinCtrlerTest, AudioSinkOptionsAndSignals) {
  ASSERT_NE(Make(), nullptr);
  // Given before the pipeline exists: kept and applied at prepare.
  EXPECT_EQ(ctrler_->SetAudioRendererInfo(0x0102, 3), MSERR_OK);
  size_t from = collector_.Size();
  ASSERT_EQ(ctrler_->SetSource(Uri("t.mp4")), MSERR_OK);
  ASSERT_EQ(ctrler_->PrepareAsync(), MSERR_OK);
  ASSERT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PREPARED, from), 0);
  GstElement* sink = provider_->AudioSink();
  ASSERT_NE(sink, nullptr);
  guint desc = 0;
  gint flag = 0;
  g_object_get(sink, "audio-renderer-desc", &desc, "audio-renderer-flag", &flag, nullptr);
  EXPECT_EQ(desc, 0x0102u);
  EXPECT_EQ(flag, 3);

  EXPECT_EQ(ctrler_->SetAudioEffectMode(1), MSERR_OK);
  // The value 2 is out of range and refused, while 1 is accepted both here and on a controller
  // without a pipeline.
  EXPECT_EQ(ctrler_->SetAudioEffectMode(2), MSERR_INVALID_VAL);
  ctrler_->SetAudioInterruptMode(1);
  gint mode = -1;
  g_object_get(sink, "audio-interrupt-mode", &mode, nullptr);
  EXPECT_EQ(mode, 1);
  ctrler_->SetVolume(0.25f, 0.75f);
  gdouble volume = 0;
  g_object_get(sink, "volume", &volume, nullptr);
  // The sink has one volume, and it receives the first of the two values given. 0.25 is exact in
  // binary, so float to double loses nothing.
  EXPECT_DOUBLE_EQ(volume, 0.25);

  PlayAndWait();
  EXPECT_GE(collector_.Wait(PlayBinMsgType::AudioSink, PlayBinMsgAudioSubType::AudioFirstFrame), 0);
  // The sink emits the signal itself, which checks that the hooks are connected. The u suffixes
  // matter: variadic arguments must already have the signal's types.
  g_signal_emit_by_name(sink, "interrupt-event", 1u, 1u, 3u);
  int at = collector_.Wait(PlayBinMsgType::AudioSink, PlayBinMsgAudioSubType::Interrupt);
  ASSERT_GE(at, 0);
  EXPECT_EQ(std::any_cast<uint32_t>(collector_.At(at).extra), 0x00010103u);
  int device = 7;
  g_signal_emit_by_name(sink, "device-change-event", &device, 2);
  at = collector_.Wait(PlayBinMsgType::AudioSink, PlayBinMsgAudioSubType::DeviceChange);
  ASSERT_GE(at, 0);
  auto change = std::any_cast<std::pair<void*, const int32_t>>(collector_.At(at).extra);
  // The device is passed on as the same address and not as a copy, so the local variable has to
  // live until this comparison.
  EXPECT_EQ(change.first, &device);
  EXPECT_EQ(change.second, 2);
  g_signal_emit_by_name(sink, "audio-service-died");
  at = collector_.Wait(PlayBinMsgType::Error, 1, MSERR_AUDIO_SERVICE_GONE);
  ASSERT_GE(at, 0);
  EXPECT_EQ(std::any_cast<std::string>(collector_.At(at).extra), "audio service died!");
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

namespace MIVO {
namespace Media {
namespace {

// Stopping reaches READY at once, while the bus still carries that change:
// a prepare right after it must not be undone by the late message.
TEST_F(PlayBinCtrlerTest, PrepareRightAfterStopAlwaysPrepares) {
  Prepare("t.mp4");
  // The same controller is used in all rounds, 33 of them or 5 under ASan, since the late message
  // comes from its own earlier stop.
  for (int i = 0; i < kRaceRounds / 3; i++) {
    SCOPED_TRACE(i);
    PlayAndWait();
    ASSERT_EQ(ctrler_->Stop(false), MSERR_OK);
    // Marked after Stop, so a PREPARED report from an earlier round can't satisfy the wait below.
    size_t from = collector_.Size();
    ASSERT_EQ(ctrler_->PrepareAsync(), MSERR_OK);
    ASSERT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PREPARED, from, 5s), 0);
  }
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

namespace MIVO {
namespace Media {
namespace {

TEST_F(PlayBinCtrlerTest, ApplicationDataSourcePlaysToTheEnd) {
  auto source = std::make_shared<testing::ScriptedSource>(testing::ScriptedSource::Load(testing::FixturePath("t.mp4")));
  // The feeder takes the place of a URI: SetSource has an overload for it, and the bytes of the
  // file come from the application's source.
  auto feeder = GstAppsrcEngine::Create(source);
  ASSERT_NE(feeder, nullptr);
  testing::TestSinkProvider::Options fast;
  fast.sync = false;
  ASSERT_NE(Make(fast), nullptr);
  ASSERT_EQ(ctrler_->SetSource(feeder), MSERR_OK);
  ASSERT_EQ(ctrler_->PrepareAsync(), MSERR_OK);
  ASSERT_GE(collector_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PREPARED), 0);
  PlayAndWait();
  EXPECT_GE(collector_.Wait(PlayBinMsgType::Eos), 0);
  EXPECT_EQ(collector_.Count(PlayBinMsgType::Error), 0u);
  EXPECT_EQ(ctrler_->Stop(false), MSERR_OK);
}

TEST_F(PlayBinCtrlerTest, FeederErrorIsReportedAndStopReturns) {
  auto bytes = testing::ScriptedSource::Load(testing::FixturePath("t.mp4"));
  // Worked out before bytes is moved into the source, since a moved-from vector has no size to
  // rely on.
  const int64_t failAt = static_cast<int64_t>(bytes.size() / 2);
  auto source = std::make_shared<testing::ScriptedSource>(std::move(bytes));
  // Reads starting before the middle of the file go through, and those from there on return -1.
  // failAt is captured by value, because the script is called later.
  source->SetScript([failAt](uint32_t, int64_t pos) {
    return pos >= failAt ? int64_t{-1} : testing::ScriptedSource::kReadNormally;
  });
  auto feeder = GstAppsrcEngine::Create(source);
  ASSERT_NE(feeder, nullptr);
  testing::TestSinkProvider::Options fast;
  fast.sync = false;
  ASSERT_NE(Make(fast), nullptr);
  ASSERT_EQ(ctrler_->SetSource(feeder), MSERR_OK);
  ASSERT_EQ(ctrler_->PrepareAsync(), MSERR_OK);
  // The exact code is left open; what counts is that the failed read reaches the client as an
  // Error.
  EXPECT_GE(collector_.Wait(PlayBinMsgType::Error), 0);
  auto stop = std::async(std::launch::async, [this] { return ctrler_->Stop(false); });
  ASSERT_EQ(stop.wait_for(10s), std::future_status::ready);
  // The result isn't compared. The test asks that Stop comes back within 10 s after a source
  // failure.
  stop.get();
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
