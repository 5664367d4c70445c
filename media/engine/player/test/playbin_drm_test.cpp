// Protected transport streams (drm_ts_tool's twins of t.ts) through the
// controller on the soft AVC decoder: the DRM information report, the
// demuxer held until the key session arrives, the key session stand-in
// decrypting for the decoder (behind h264parse, which needs the protection
// information carried across), and the frames against the clear twin's.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "drm_key_session_sa.h"
#include "gst_test_env.h"
#include "iservice_registry.h"
#include "media_errors.h"
#include "media_key_session_service.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/wait_until.h"
#include "playbin_ctrler_base.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Media {
namespace {

using namespace std::chrono_literals;

std::string Uri(const std::string& fixture) { return "file://" + testing::FixturePath(fixture); }

// Fakesinks that keep no clock; the video sink notes each frame's digest and
// the video decoder in use.
class FrameSinks : public PlayBinSinkProvider {
 public:
  SinkPtr CreateVideoSink() override {
    GstElement* sink = gst_element_factory_make("fakesink", "drm_video_sink");
    // The handoff signal is off by default in fakesink, and without it no digest would ever be
    // noted. With sync off, frames pass as fast as they are decoded instead of at their
    // presentation times.
    g_object_set(sink, "sync", FALSE, "signal-handoffs", TRUE, nullptr);
    // The handler gets a bare pointer, so this object has to outlive the streaming of its sink.
    // Player sees to that by holding the sinks until its controller has been stopped and released.
    g_signal_connect(sink, "handoff", G_CALLBACK(OnFrame), this);
    return sink;
  }
  SinkPtr CreateAudioSink() override {
    GstElement* sink = gst_element_factory_make("fakesink", "drm_audio_sink");
    g_object_set(sink, "sync", FALSE, nullptr);
    return sink;
  }
  SinkPtr CreateSubtitleSink() override { return nullptr; }
  void SetMsgNotifier(const PlayBinMsgNotifier&) override {}

  // Returns a copy taken under the lock, because the streaming thread may still be appending.
  std::vector<std::string> Digests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return digests_;
  }
  std::string Decoder() {
    std::lock_guard<std::mutex> lock(mutex_);
    return decoder_;
  }

 private:
  // Runs on the streaming thread, once for each buffer that reaches the sink. A buffer that can't
  // be mapped still adds an entry, "unmapped", so the number of digests and their positions keep
  // matching the frames. The hashing is done before the lock is taken, to keep readers from
  // waiting on it.
  static void OnFrame(GstElement* sink, GstBuffer* buffer, GstPad*, gpointer data) {
    auto* self = static_cast<FrameSinks*>(data);
    GstMapInfo map;
    std::string digest = "unmapped";
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      // The checksum covers the whole mapped buffer, so two runs compare equal only if size and
      // memory layout agree as well as the picture. The string is newly allocated and has to be
      // freed here.
      gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA1, map.data, map.size);
      digest = sum;
      g_free(sum);
      gst_buffer_unmap(buffer, &map);
    }
    std::lock_guard<std::mutex> lock(self->mutex_);
    // The lookup runs for the first frame only, when a decoder must already be linked upstream.
    // The test for an empty list therefore has to come before the push below.
    if (self->digests_.empty()) {
      self->FindDecoderLocked(sink);
    }
    self->digests_.push_back(digest);
  }
  // The soft decoder somewhere in the sink's pipeline.
  void FindDecoderLocked(GstElement* sink) {
    // Climbs to the outermost parent holding one reference at a time: gst_object_get_parent
    // returns a new reference, so the child's is dropped before moving up. The last one is
    // released at the end of the function.
    GstObject* top = GST_OBJECT(gst_object_ref(sink));
    while (GstObject* parent = gst_object_get_parent(top)) {
      gst_object_unref(top);
      top = parent;
    }
    if (GST_IS_BIN(top)) {
      GstIterator* it = gst_bin_iterate_recurse(GST_BIN(top));
      GValue item = G_VALUE_INIT;
      while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElement* element = GST_ELEMENT(g_value_get_object(&item));
        // The factory is borrowed from the element and must not be unreferenced. It can be null,
        // hence the check before its name is read.
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory != nullptr && g_str_has_prefix(GST_OBJECT_NAME(factory), "omx_vna_video_decoder_avc")) {
          decoder_ = GST_OBJECT_NAME(factory);
        }
        // Drops the reference the iterator put into the value, so that the value can take the next
        // element.
        g_value_reset(&item);
      }
      g_value_unset(&item);
      gst_iterator_free(it);
    }
    gst_object_unref(top);
  }

  // Guards the digests and the decoder name, which the streaming thread writes and the test thread
  // reads.
  std::mutex mutex_;
  std::vector<std::string> digests_;
  std::string decoder_;
};

// One controller on the frame sinks, with every message it reports.
class Player {
 public:
  Player() {
    IPlayBinCtrler::PlayBinCreateParam param;
    param.notifier = [this](const PlayBinMessage& msg) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(msg);
      cond_.notify_all();
    };
    sinks_ = std::make_shared<FrameSinks>();
    param.sinkProvider = sinks_;
    ctrler_ = IPlayBinCtrler::Create(IPlayBinCtrler::PlayBinKind::PLAYBIN2, param);
  }
  ~Player() {
    // The controller goes first, while the message list, its lock and the sinks that it reports
    // and plays into are still alive.
    if (ctrler_ != nullptr) {
      ctrler_->Stop(true);
      ctrler_.reset();
    }
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  IPlayBinCtrler& ctrler() { return *ctrler_; }
  FrameSinks& sinks() { return *sinks_; }

  // The index of the first message of `type` (and `subType`, `code` when not
  // -1), waiting up to `timeout`; -1 when none came.
  int Wait(int32_t type, int32_t subType, int32_t code, std::chrono::milliseconds timeout = 20s) {
    // Searches the whole history on each wake-up, so a message that came before the call is found
    // at once, and a repeated wait finds the same first match again. Messages are only ever
    // appended, which keeps a returned index valid for At().
    std::unique_lock<std::mutex> lock(mutex_);
    int found = -1;
    cond_.wait_for(lock, timeout, [&] {
      for (size_t i = 0; i < messages_.size(); i++) {
        const auto& msg = messages_[i];
        if (msg.type == type && (subType < 0 || msg.subType == subType) && (code < 0 || msg.code == code)) {
          found = static_cast<int>(i);
          return true;
        }
      }
      return false;
    });
    return found;
  }
  int WaitSub(int32_t subType, std::chrono::milliseconds timeout = 20s) {
    return Wait(PlayBinMsgType::SubType, subType, -1, timeout);
  }
  // State changes carry the new state in `code`, so `subType` is left open with -1.
  int WaitState(int32_t state, std::chrono::milliseconds timeout = 20s) {
    return Wait(PlayBinMsgType::StateChange, -1, state, timeout);
  }
  PlayBinMessage At(int index) {
    // An index of -1 from a wait that timed out turns into a huge size_t and makes at() throw, so
    // callers assert the index first. The result is a copy because a later message may reallocate
    // the list.
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.at(static_cast<size_t>(index));
  }

  // From prepared to the end; the frame digests.
  std::vector<std::string> PlayToEnd() {
    // Needs PrepareAsync to have been called. These are EXPECTs because ASSERT can't be used in a
    // function that returns a value; after a timeout the digests gathered so far are still
    // returned, with the failure recorded.
    EXPECT_GE(WaitState(PLAYBIN_STATE_PREPARED), 0);
    EXPECT_EQ(ctrler_->Play(), MSERR_OK);
    EXPECT_GE(Wait(PlayBinMsgType::Eos, -1, -1, 30s), 0);
    return sinks_->Digests();
  }

 private:
  // Before the controller: its report thread may still deliver into them
  // while it is destroyed.
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<PlayBinMessage> messages_;
  std::shared_ptr<FrameSinks> sinks_;
  std::shared_ptr<IPlayBinCtrler> ctrler_;
};

class PlayBinDrmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::InitGstOnce();
    // The soft decoders alone: the other test plug-ins beside them would
    // change what playbin builds.
    static bool loaded = [] {
      // Runs once per process, although the derived fixture calls this setup again. The remembered
      // result makes the assertion below fail for each suite if loading failed.
      GError* error = nullptr;
      GstPlugin* plugin = gst_plugin_load_file(SOFT_CODEC_PLUGIN_PATH, &error);
      if (plugin == nullptr) {
        ADD_FAILURE() << "soft codec plug-in: " << (error != nullptr ? error->message : "?");
        g_clear_error(&error);
        return false;
      }
      // Only the caller's reference is dropped; the GStreamer registry keeps the plug-in
      // available.
      gst_object_unref(plugin);
      return true;
    }();
    ASSERT_TRUE(loaded);
  }

  // Builds a session inside this process from the fixture's key table, with no IPC involved.
  static sptr<DrmStandard::IMediaKeySessionService> Session() {
    std::ifstream in(testing::FixturePath("drm_keys.txt"));
    std::stringstream text;
    text << in.rdbuf();
    return new DrmStandard::MediaKeySession(
        new DrmStandard::MediaDecryptModule(DrmStandard::DrmKeyTable::FromText(text.str())));
  }

  static size_t Count(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text) {
    size_t n = 0;
    for (const auto& record : records) {
      // Counts records, not occurrences: a record that holds the text twice adds one.
      n += record.message.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
  }

  // GoogleTest creates a new fixture object for each test, so each starts with its own controller
  // and an empty message list.
  Player player_;
};

// What the clear twin decodes to.
std::vector<std::string> ClearDigests() {
  Player player;
  EXPECT_EQ(player.ctrler().SetSource(Uri("drm_clear.ts")), MSERR_OK);
  EXPECT_EQ(player.ctrler().PrepareAsync(), MSERR_OK);
  std::vector<std::string> digests = player.PlayToEnd();
  // With a zero timeout this only looks through what has already arrived, which after the end of
  // playback covers the whole run; -1 means no such message.
  EXPECT_LT(player.WaitSub(PlayBinMsgSubType::DrmInfoUpdated, 0ms), 0) << "the twin announces no key system";
  return digests;
}

TEST_F(PlayBinDrmTest, KeySessionDecryptsForTheSoftDecoderToTheClearTwinsFrames) {
  const std::vector<std::string> clear = ClearDigests();
  // Fixing the count first keeps two empty lists from passing as equal later.
  ASSERT_EQ(clear.size(), 75u);
  // Starts after the clear run, so that run's log lines stay out of the counts below.
  MIVO::testing::LogCapture capture;
  ASSERT_EQ(player_.ctrler().SetSource(Uri("drm.ts")), MSERR_OK);
  ASSERT_EQ(player_.ctrler().PrepareAsync(), MSERR_OK);
  int info = player_.WaitSub(PlayBinMsgSubType::DrmInfoUpdated);
  ASSERT_GE(info, 0);
  PlayBinMessage message = player_.At(info);
  // The reference points into the local `message`, which has to stay alive while `format` is used.
  // A payload of another type would throw std::bad_any_cast.
  const auto& format = std::any_cast<const Format&>(message.extra);
  int32_t count = 0;
  uint8_t* records = nullptr;
  size_t size = 0;
  EXPECT_TRUE(format.GetIntValue("drm_info_count", count));
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(format.GetBuffer("drm_info_addr", &records, size));
  // One record takes 2068 bytes and starts with the 16-byte system id. The size is asserted before
  // the comparison reads those bytes.
  ASSERT_EQ(size, 2068u);
  const uint8_t kSystemId[16] = {0x3d, 0x5e, 0x6d, 0x35, 0x9b, 0x9a, 0x41, 0xe8,
                                 0xb8, 0x43, 0xdd, 0x3c, 0x6e, 0x72, 0xc4, 0x2c};
  EXPECT_EQ(std::memcmp(records, kSystemId, 16), 0);

  // The demuxer waits for the key session: nothing is prepared before it.
  EXPECT_LT(player_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PREPARED, 300ms), 0);
  ASSERT_EQ(player_.ctrler().SetDecryptConfig(Session(), false), MSERR_OK);
  EXPECT_GE(player_.WaitSub(PlayBinMsgSubType::SetDecryptConfigDone), 0);
  std::vector<std::string> frames = player_.PlayToEnd();
  // The sink accepts any factory name with the common prefix, so the exact soft decoder is checked
  // here.
  EXPECT_EQ(player_.sinks().Decoder(), "omx_vna_video_decoder_avc_soft");
  EXPECT_EQ(frames, clear);
  // "svp-mode" is write-only: the controller's line says what it set.
  std::vector<MIVO::testing::LogRecord> logs = capture.Take();
  EXPECT_EQ(Count(logs, "set the drm svp mode FALSE"), 1u);
  EXPECT_EQ(Count(logs, "decrypt failed"), 0u);
}

TEST_F(PlayBinDrmTest, WithoutAKeySessionTheDemuxerGoesOnAfterTenSeconds) {
  MIVO::testing::LogCapture capture;
  // Taken before the source is set, so the measured time includes the whole hold of the demuxer.
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(player_.ctrler().SetSource(Uri("drm.ts")), MSERR_OK);
  ASSERT_EQ(player_.ctrler().PrepareAsync(), MSERR_OK);
  ASSERT_GE(player_.WaitSub(PlayBinMsgSubType::DrmInfoUpdated), 0);
  // The limit is raised above the default 20 s to leave room for the ten-second hold plus the
  // preparing itself.
  ASSERT_GE(player_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PREPARED, 30s), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(Count(capture.Take(), "Drmcond wait time out!"), 1u);
  // Undecrypted, the frames are not the clear ones, but playback goes on.
  EXPECT_EQ(player_.ctrler().Play(), MSERR_OK);
  EXPECT_GE(player_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_PLAYING), 0);
}

TEST_F(PlayBinDrmTest, StopWhilePreparingReleasesTheWaitingDemuxerAtOnce) {
  ASSERT_EQ(player_.ctrler().SetSource(Uri("drm.ts")), MSERR_OK);
  ASSERT_EQ(player_.ctrler().PrepareAsync(), MSERR_OK);
  ASSERT_GE(player_.WaitSub(PlayBinMsgSubType::DrmInfoUpdated), 0);
  // The clock starts once the DRM information is reported. The 3 s limit is well under the
  // ten-second hold, so a Stop that merely sat it out would fail.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(player_.ctrler().Stop(true), MSERR_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_GE(player_.Wait(PlayBinMsgType::StateChange, -1, PLAYBIN_STATE_STOPPED, 5s), 0);
}

// The key session of another process: sa_host serves the test session with
// the fixture's keys, and the creator this library registered for
// "IMediaKeySessionService" turns its object into a proxy.
class PlayBinRemoteDrmTest : public PlayBinDrmTest {
 protected:
  static void SetUpTestSuite() {
    // This static function hides the base one and GoogleTest calls only this one, so the decoder
    // plug-in has to be loaded explicitly.
    PlayBinDrmTest::SetUpTestSuite();
    char pattern[] = "/tmp/playbin_drm_XXXXXX";
    // mkdtemp replaces the X's in place, which is why the pattern is a writable array and not a
    // string literal.
    dir_ = mkdtemp(pattern);
    // Both variables are set before the children are spawned, so that they can inherit them.
    setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
    setenv("MIVO_DRM_KEY_TABLE", testing::FixturePath("drm_keys.txt").c_str(), 1);
    registry_ = MIVO::testing::SpawnChild({IPC_REGISTRYD_PATH});
    // The host is started only once the registry's entry exists in the directory, because it has
    // to register its ability there.
    ASSERT_TRUE(MIVO::testing::WaitUntil([] { return access((dir_ + "/registry").c_str(), F_OK) == 0; }));
    host_ = MIVO::testing::SpawnChild({SA_HOST_PATH, DRM_KEY_SESSION_SA_PATH});
    ASSERT_TRUE(MIVO::testing::WaitUntil([] { return Remote() != nullptr; }));
  }
  static void TearDownTestSuite() {
    // Stops in the reverse order of the start, and removes the directory only when neither process
    // should still be using it.
    MIVO::testing::StopChild(host_, SIGTERM);
    MIVO::testing::StopChild(registry_, SIGTERM);
    std::filesystem::remove_all(dir_);
  }
  // Gives null while the registry or the ability is not there yet, so the setup can poll it as a
  // readiness check and the tests can use it as a getter.
  static sptr<IRemoteObject> Remote() {
    auto registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    return registry != nullptr ? registry->GetSystemAbility(DrmStandard::kDrmKeySessionSaId) : nullptr;
  }
  static std::string dir_;
  static pid_t registry_;
  static pid_t host_;
};
std::string PlayBinRemoteDrmTest::dir_;
pid_t PlayBinRemoteDrmTest::registry_ = -1;
pid_t PlayBinRemoteDrmTest::host_ = -1;

TEST_F(PlayBinRemoteDrmTest, RemoteKeySessionDecryptsToTheClearTwinsFrames) {
  const std::vector<std::string> clear = ClearDigests();
  ASSERT_EQ(clear.size(), 75u);
  // Nothing in this test registers a creator: the player library's does.
  sptr<DrmStandard::IMediaKeySessionService> session = iface_cast<DrmStandard::IMediaKeySessionService>(Remote());
  ASSERT_NE(session, nullptr);

  ASSERT_EQ(player_.ctrler().SetSource(Uri("drm.ts")), MSERR_OK);
  ASSERT_EQ(player_.ctrler().PrepareAsync(), MSERR_OK);
  ASSERT_GE(player_.WaitSub(PlayBinMsgSubType::DrmInfoUpdated), 0);
  ASSERT_EQ(player_.ctrler().SetDecryptConfig(session, false), MSERR_OK);
  EXPECT_GE(player_.WaitSub(PlayBinMsgSubType::SetDecryptConfigDone), 0);
  EXPECT_EQ(player_.PlayToEnd(), clear);
}

TEST_F(PlayBinRemoteDrmTest, CreatorIsRegisteredOnlyForTheKeySessionDescriptor) {
  // Both calls pass the same kind of remote object, so the descriptor alone decides whether a
  // proxy is made.
  EXPECT_NE(BrokerRegistration::Get().NewInstance(u"IMediaKeySessionService", Remote()), nullptr);
  EXPECT_EQ(BrokerRegistration::Get().NewInstance(u"IMediaDecryptModuleService", Remote()), nullptr);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
