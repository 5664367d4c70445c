/*
 * Drives a GStreamer playbin through a set of state objects. Commands such as play, seek and stop
 * take mutex_ and hand the work to the current state, and the first prepare builds the pipeline
 * that ExitInitializedState later takes down. Results leave as PlayBinMessage objects through
 * reporter_, whose hooks also wake waiting commands and handle the end of the stream. Buffering
 * levels pause and restart the pipeline beneath an unchanged playing state, guided by shared flags
 * for seeking, rate changes and requested pauses. Init must run before the commands, because it
 * creates the state objects they cast and call.
 */
#include "playbin_ctrler_base.h"

#include <pthread.h>

#include <chrono>
#include <cstring>

#include "gst_appsrc_engine.h"
#include "libav_ext/libav_ext.h"
#include "media_dfx.h"
#include "media_errors.h"
#include "media_log.h"
#include "parameters.h"
#include "playbin_state.h"
#include "watchdog.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("PlayBinCtrlerBase");
constexpr uint32_t kMaxSubtitleTrackNum = 8;
// Buffering starts at 24 percent or less and ends only above 99. The gap keeps a level that wavers
// between 25 and 99 from pausing and restarting playback again and again.
constexpr int32_t kBufferLowPercent = 24;
constexpr int32_t kBufferHighPercent = 99;
constexpr uint32_t kStopWatchdogSeconds = 10;
constexpr guint64 kDefaultConnectSpeed = 0x2000000;
constexpr guint kPlayFlagText = 0x4;
constexpr guint kNativeStreamClear = 0x470;  // SOFT_VOLUME, NATIVE_AUDIO, NATIVE_VIDEO, SOFT_COLORBALANCE
constexpr guint kNativeStreamSet = 0x60;     // NATIVE_AUDIO, NATIVE_VIDEO

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Asked before properties that only some playbins or sinks have, since GLib warns on setting an
// unknown one. A null object counts as having none, so callers need no null check of their own.
bool HasProperty(gpointer object, const char* name) {
  return object != nullptr && g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

guint ReadFlags(GstElement* playbin) {
  guint flags = 0;
  g_object_get(playbin, "flags", &flags, nullptr);
  return flags;
}

}  // namespace

// Doubles as the list of supported options: Seek refuses a key that is not here, and SeekInternal
// reads the flags with at(), which throws on a missing key. Each entry flushes, so a seek drops
// queued data instead of playing it out first.
const std::unordered_map<int32_t, int32_t>& IPlayBinCtrler::SeekModeTable() {
  static const std::unordered_map<int32_t, int32_t> table = {
      {NextSync, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_AFTER},
      {PrevSync, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE},
      {ClosestSync,
       GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE | GST_SEEK_FLAG_SNAP_AFTER},
      {Closest, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE},
  };
  return table;
}

// The hooks capture this, so the reporter must not outlive the members they touch; the destructor
// stops it for that reason.
PlayBinCtrlerBase::PlayBinCtrlerBase(const PlayBinCreateParam& createParam)
    : reporter_(PlayBinMsgReporter::Hooks{[this] { WakeWaiters(); }, [this] { ProcessEndOfStream(); }}),
      renderMode_(createParam.renderMode),
      sinkProvider_(createParam.sinkProvider) {
  reporter_.SetNotifier(createParam.notifier);
  // The mask keeps bits 4 to 23, enough to tell instances apart in a log without printing the
  // address: 0x7f12345678 is logged as 0x345670.
  MEDIA_LOGD("enter ctor, instance: 0x%{public}06lX",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this) & 0xFFFFF0u));
}

PlayBinCtrlerBase::~PlayBinCtrlerBase() {
  MEDIA_LOGD("enter dtor, instance: 0x%{public}06lX", MediaFakePointer(this));
  // Reset comes first because it still uses both the reporter and the sink provider: it clears the
  // reporter's error and takes the notifier off the provider.
  Reset();
  reporter_.Stop();
  sinkProvider_.reset();
  {
    std::lock_guard<std::mutex> lock(decryptMutex_);
    decryptModuleProxy_ = nullptr;
  }
  keySessionServiceProxy_ = nullptr;
}

int32_t PlayBinCtrlerBase::Init() {
  if (sinkProvider_ == nullptr) {
    MEDIA_LOGE("sinkprovider is nullptr");
    return MSERR_INVALID_VAL;
  }
  // One object per state for the life of the controller. Elsewhere the current state is recognized
  // by comparing GetCurrState() with these pointers, so a second object of the same class would
  // not be taken for that state.
  idleState_ = std::make_shared<IdleState>(*this);
  initializedState_ = std::make_shared<InitializedState>(*this);
  preparingState_ = std::make_shared<PreparingState>(*this);
  preparedState_ = std::make_shared<PreparedState>(*this);
  playingState_ = std::make_shared<PlayingState>(*this);
  pausedState_ = std::make_shared<PausedState>(*this);
  stoppingState_ = std::make_shared<StoppingState>(*this);
  stoppedState_ = std::make_shared<StoppedState>(*this);
  playbackCompletedState_ = std::make_shared<PlaybackCompletedState>(*this);
  rate_ = 1.0;
  ChangeState(idleState_);
  int32_t ret = reporter_.Start();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("msgqueue start failed");
    return ret;
  }
  return MSERR_OK;
}

// Reporting.

void PlayBinCtrlerBase::ReportMessage(const PlayBinMessage& msg) { (void)reporter_.ReportMessage(msg); }

// Writes the flags through a GValue of the property's own type, read from its spec, because
// GStreamer's public headers do not declare that flags type. A playbin without a flags property is
// left as it is.
void PlayBinCtrlerBase::WritePlaybinFlags(GstElement* playbin, guint flags) {
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(playbin), "flags");
  if (spec == nullptr || !G_IS_PARAM_SPEC_FLAGS(spec)) {
    return;
  }
  // Bits this playbin does not know are left out: GLib refuses the whole
  // value with a warning otherwise.
  guint known = G_PARAM_SPEC_FLAGS(spec)->flags_class->mask;
  if ((flags & ~known) != 0) {
    MEDIA_LOGD("flags 0x%{public}x unknown to this playbin, not set", flags & ~known);
  }
  GValue value = G_VALUE_INIT;
  g_value_init(&value, spec->value_type);
  g_value_set_flags(&value, flags & known);
  g_object_set_property(G_OBJECT(playbin), "flags", &value);
  g_value_unset(&value);
}

void PlayBinCtrlerBase::OnError(int32_t errorCode, const std::string& message) {
  PlayBinMessage msg;
  msg.type = PlayBinMsgType::SubType;
  msg.subType = PlayBinMsgSubType::OnError;
  msg.code = errorCode;
  msg.extra = message;
  ReportMessage(msg);
}

void PlayBinCtrlerBase::WakeWaiters() {
  // Waiters re-check the error flag every 100 ms: a wake-up lost for want of
  // the command lock costs at most that.
  preparingCond_.notify_all();
  stoppingCond_.notify_all();
}

void PlayBinCtrlerBase::ProcessEndOfStream() {
  MEDIA_LOGI("End of stream");
  // Set even when looping or seeking keeps the state unchanged. SetRateInternal reads it to start
  // from the duration instead of asking the pipeline for a position.
  isEos_ = true;
  if (!isLooping_ && !isSeeking_) {
    ChangeState(playbackCompletedState_);
  }
}

void PlayBinCtrlerBase::SetNotifier(PlayBinMsgNotifier notifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  reporter_.SetNotifier(notifier);
}

// Source and preparation.

int32_t PlayBinCtrlerBase::SetSource(const std::string& uri) {
  std::lock_guard<std::mutex> lock(mutex_);
  uri_ = uri;
  // The prefix test takes in "https" too. Any other uri gets the same buffering setup only when
  // the system parameter asks for it.
  if (StartsWith(uri, "http")) {
    isHttpSource_ = true;
  } else if (EnableBufferingBySysParam()) {
    isHttpSource_ = true;
  }
  MEDIA_LOGI("Set source: %{public}s", uri.c_str());
  return MSERR_OK;
}

int32_t PlayBinCtrlerBase::SetSource(const std::shared_ptr<GstAppsrcEngine>& appsrcWrap) {
  // Where both are needed, mutex_ is taken before appsrcMutex_, as in prepare, Stop and Reset.
  // Taking them the other way round could deadlock.
  std::lock_guard<std::mutex> lock(mutex_);
  std::lock_guard<std::mutex> appsrcLock(appsrcMutex_);
  appsrcWrap_ = appsrcWrap;
  return MSERR_OK;
}

// The request is asynchronous: success here means only that it was started. The refusals in this
// method report AddSubDone besides returning their error, so a listener waiting for that message
// is released on those paths as well.
int32_t PlayBinCtrlerBase::AddSubSource(const std::string& url) {
  MEDIA_LOGD("enter");
  std::lock_guard<std::mutex> lock(mutex_);
  PlayBinMessage done;
  done.type = PlayBinMsgType::SubType;
  done.subType = PlayBinMsgSubType::AddSubDone;
  if (sinkProvider_ == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "sinkProvider_ != nullptr");
    ReportMessage(done);
    return MSERR_INVALID_VAL;
  }
  // The count comes from the last track report. With a limit of 8, a count of 7 still lets one
  // more in and 8 is refused.
  if (subtitleTrackNum_ >= kMaxSubtitleTrackNum) {
    OnError(MSERR_INVALID_OPERATION, "subtitle tracks exceed the max num limit!");
    ReportMessage(done);
    return MSERR_INVALID_OPERATION;
  }
  if (playbin_ == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "playbin_ != nullptr", "MSERR_INVALID_OPERATION");
    ReportMessage(done);
    return MSERR_INVALID_OPERATION;
  }
  // The sink is made on the first request and kept for later ones. It is set on playbin before the
  // subtitle is added, so that the new stream finds it.
  if (subtitleSink_ == nullptr) {
    subtitleSink_ = sinkProvider_->CreateSubtitleSink();
    g_object_set(playbin_, "text-sink", subtitleSink_, nullptr);
  }
  // A playbin with "add-suburi" does the linking itself; on any other, a parser bin is linked by
  // hand.
  if (!HasProperty(playbin_, "add-suburi")) {
    return LinkSubtitleSource(url, done);
  }
  // Raised before the property is set, so that a low buffer level reported meanwhile does not
  // pause the pipeline under the request.
  isAddingSubtitle_ = true;
  g_object_set(playbin_, "add-suburi", url.c_str(), nullptr);
  return MSERR_OK;
}

namespace {
// The play sink playbin makes for itself, under this name.
constexpr const char* kPlaySinkName = "playsink";

struct SubtitleSourceProbe {
  // Weak, because the probe lives on a pad inside the pipeline the controller holds: a strong
  // pointer would keep the controller alive through its own pipeline.
  std::weak_ptr<PlayBinCtrlerBase> ctrler;
  GstElement* playSink = nullptr;  // no reference: playbin holds it and our bin
  // Caps and end of stream can both arrive, and again after later prepares; this lets the first of
  // them alone report the track.
  std::atomic<bool> done{false};
};

// Passed as the probe's destroy notify, so GStreamer frees the data when the probe goes, at the
// latest with its pad.
void DropSubtitleSourceProbe(gpointer data) { delete static_cast<SubtitleSourceProbe*>(data); }

// The group of the streams the play sink already takes (the source
// group's demuxer streams); false when none started yet.
bool PlayingGroupId(GstElement* playSink, GstPad* except, guint& groupId) {
  struct Search {
    GstPad* except;
    guint groupId;
    bool found;
  } search{except, 0, false};
  (void)gst_element_foreach_sink_pad(
      playSink,
      [](GstElement*, GstPad* pad, gpointer data) -> gboolean {
        auto* search = static_cast<Search*>(data);
        // The pad the subtitle feeds is passed over: a stream start kept there from an earlier
        // prepare would return the subtitle's own old group.
        if (pad == search->except) {
          return TRUE;
        }
        GstEvent* start = gst_pad_get_sticky_event(pad, GST_EVENT_STREAM_START, 0);
        if (start != nullptr) {
          search->found = gst_event_parse_group_id(start, &search->groupId);
          gst_event_unref(start);
        }
        // Returning FALSE ends the walk, so the first pad with a group id decides.
        return !search->found;
      },
      &search);
  groupId = search.groupId;
  return search.found;
}
}  // namespace

// Runs on the streaming thread for downstream events leaving the parser bin. A stream start may be
// replaced by one with another group id, the first caps or end of stream reports the new track,
// and every event is let through.
GstPadProbeReturn PlayBinCtrlerBase::SubtitleSourceProbeCb(GstPad* pad, GstPadProbeInfo* info, gpointer userData) {
  auto* probe = static_cast<SubtitleSourceProbe*>(userData);
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (probe == nullptr || event == nullptr) {
    return GST_PAD_PROBE_OK;
  }
  if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
    // The play sink's stream synchronizer holds a stream of another group
    // until every stream has reached it, that is until the end of the
    // media: the file's stream joins the group that plays.
    GstPad* peer = gst_pad_get_peer(pad);
    guint groupId = 0;
    if (PlayingGroupId(probe->playSink, peer, groupId)) {
      // The event may be shared and so not writable, hence the copy. The probe info owns its
      // event: the old reference is dropped and the copy takes its place. If no group is found,
      // the original passes unchanged.
      GstEvent* joined = gst_event_copy(event);
      gst_event_set_group_id(joined, groupId);
      gst_event_unref(event);
      GST_PAD_PROBE_INFO_DATA(info) = joined;
    }
    if (peer != nullptr) {
      gst_object_unref(peer);
    }
    return GST_PAD_PROBE_OK;
  }
  // End of stream counts like caps, so a file that ends without ever sending caps still completes
  // the request.
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS && GST_EVENT_TYPE(event) != GST_EVENT_EOS) {
    return GST_PAD_PROBE_OK;
  }
  // The caps follow the parser's own, which the track parser has read by
  // now: the new track is in the lists. The probe stays for the stream
  // starts of later prepares.
  if (!probe->done.exchange(true)) {
    // exchange() returned the old value, false for the first event only. lock() keeps the
    // controller alive during the report, or gives null once its last owner has let go.
    if (std::shared_ptr<PlayBinCtrlerBase> ctrler = probe->ctrler.lock()) {
      MEDIA_LOGI("subtitle source linked");
      ctrler->ReportSubtitleAdded();
    }
  }
  return GST_PAD_PROBE_OK;
}

// Works in steps that each undo the earlier ones on failure, and refuse() then reports both the
// error and AddSubDone. The borrowed reference to the play sink is dropped on every path after it
// is found.
int32_t PlayBinCtrlerBase::LinkSubtitleSource(const std::string& url, const PlayBinMessage& done) {
  // REQUIRES: mutex_ held, playbin_ and subtitleSink_ set.
  // This playbin takes one "suburi" per source group, and only before the
  // group starts. The file is parsed in a bin of our own inside playbin,
  // linked to the play sink's text input as playbin links its own subtitle
  // stream: audio and video go on, seeks and rates reach the parser through
  // the play sink's text chain.
  auto refuse = [this, &done](const char* why) {
    MEDIA_LOGE("add subtitle source failed: %{public}s", why);
    OnError(MSERR_INVALID_OPERATION, std::string("add subtitle source failed: ") + why);
    ReportMessage(done);
    return MSERR_INVALID_OPERATION;
  };
  // externalSubtitleNum_ goes from 0 to 1 on the first success and returns to 0 in Reset, so a
  // second file is refused until then.
  if (externalSubtitleNum_ > 0) {
    return refuse("one external subtitle per source on this playbin");
  }
  GstElement* playSink = gst_bin_get_by_name(GST_BIN(playbin_), kPlaySinkName);
  if (playSink == nullptr) {
    return refuse("no play sink");
  }
  GError* error = nullptr;
  GstElement* source = gst_element_make_from_uri(GST_URI_SRC, url.c_str(), nullptr, &error);
  // The error text is not used; a null source is what marks the failure below. g_clear_error
  // accepts a pointer that was never set.
  g_clear_error(&error);
  GstElement* parser = gst_element_factory_make("subparse", nullptr);
  // Either element may exist without the other. Neither is in a bin yet, so whichever was made
  // must be released here.
  if (source == nullptr || parser == nullptr) {
    if (source != nullptr) {
      gst_object_unref(source);
    }
    if (parser != nullptr) {
      gst_object_unref(parser);
    }
    gst_object_unref(playSink);
    return refuse(source == nullptr ? "no source for the url" : "no subtitle parser");
  }
  GstElement* bin = gst_bin_new("external-subtitle");
  // The bin takes over both elements. From here on, releasing the bin releases them too.
  gst_bin_add_many(GST_BIN(bin), source, parser, nullptr);
  GstPad* parserSrc = gst_element_get_static_pad(parser, "src");
  // The ghost pad lets the parser's output be linked from outside the bin. It keeps its own hold
  // on the target, so the reference to parserSrc can be dropped right after.
  GstPad* ghost = gst_ghost_pad_new("src", parserSrc);
  gst_object_unref(parserSrc);
  (void)gst_element_add_pad(bin, ghost);
  if (!gst_element_link(source, parser)) {
    gst_object_unref(bin);
    gst_object_unref(playSink);
    return refuse("source and parser do not link");
  }
  // The play sink has one text input, which the stream's own text track
  // may already hold (asking for it again is undefined).
  GstPad* textPad = gst_element_get_static_pad(playSink, "text_sink");
  // A pad that already exists means the input is in use. It is released and set to null, so this
  // case and a failed request share the refusal below.
  if (textPad == nullptr) {
    textPad = gst_element_request_pad_simple(playSink, "text_sink");
  } else {
    gst_object_unref(textPad);
    textPad = nullptr;
  }
  if (textPad == nullptr) {
    gst_object_unref(bin);
    gst_object_unref(playSink);
    return refuse("the play sink's text input is taken");
  }
  // The bin must be inside playbin before the link, because GStreamer links pads only when their
  // elements share a parent. Once added, it belongs to playbin, so the later failure path removes
  // it instead of releasing it.
  if (!gst_bin_add(GST_BIN(playbin_), bin)) {
    gst_element_release_request_pad(playSink, textPad);
    gst_object_unref(textPad);
    gst_object_unref(playSink);
    return refuse("bin not added");
  }
  // On failure the bin goes to the NULL state before it is removed: removal can drop the last
  // reference, and an element must be in NULL when it is disposed of.
  if (gst_pad_link(ghost, textPad) != GST_PAD_LINK_OK) {
    (void)gst_element_set_state(bin, GST_STATE_NULL);
    (void)gst_bin_remove(GST_BIN(playbin_), bin);
    gst_element_release_request_pad(playSink, textPad);
    gst_object_unref(textPad);
    gst_object_unref(playSink);
    return refuse("parser and play sink do not link");
  }
  gst_object_unref(textPad);
  auto* probe = new SubtitleSourceProbe;
  // weak_from_this() yields a usable pointer only if the controller is owned by a shared_ptr.
  probe->ctrler = weak_from_this();
  probe->playSink = playSink;
  (void)gst_pad_add_probe(ghost, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, SubtitleSourceProbeCb, probe,
                          DropSubtitleSourceProbe);
  // Counted before the bin starts, since the probe may fire on another thread as soon as data
  // flows, and the track report adds this number.
  externalSubtitleNum_ = 1;
  gboolean reconfigured = FALSE;
  // Has the play sink rebuild its chains with the text input now in use. The bin is started only
  // afterwards, so its first data meets the finished chain.
  g_signal_emit_by_name(playSink, "reconfigure", &reconfigured);
  gst_object_unref(playSink);
  if (!reconfigured) {
    MEDIA_LOGW("play sink not reconfigured for the subtitle");
  }
  (void)gst_element_sync_state_with_parent(bin);
  MEDIA_LOGI("subtitle source added, waiting for its caps");
  // AddSubDone is not sent here; the probe triggers it when the caps arrive.
  return MSERR_OK;
}

// Sends the subtitle count first and then the full track list. It reads playbin_ without a check,
// so the pipeline must exist.
void PlayBinCtrlerBase::ReportTrackInfoUpdate() {
  gint textNum = 0;
  g_object_get(playbin_, "n-text", &textNum, nullptr);
  // The hand-linked subtitle bypasses playbin's own stream selection and is missing from "n-text".
  // With 2 embedded tracks and 1 external one, 3 is reported and stored for the limit check in
  // AddSubSource.
  textNum += static_cast<gint>(externalSubtitleNum_.load());
  subtitleTrackNum_ = static_cast<uint32_t>(textNum);
  PlayBinMessage numMsg;
  numMsg.type = PlayBinMsgType::SubType;
  numMsg.subType = PlayBinMsgSubType::TrackNumUpdate;
  numMsg.code = textNum;
  ReportMessage(numMsg);

  std::vector<Format> all;
  std::vector<Format> video;
  std::vector<Format> audio;
  std::vector<Format> subtitle;
  (void)GetVideoTrackInfo(video);
  (void)GetAudioTrackInfo(audio);
  (void)GetSubtitleTrackInfo(subtitle);
  // The order is fixed: video, audio, then subtitles.
  all.insert(all.end(), video.begin(), video.end());
  all.insert(all.end(), audio.begin(), audio.end());
  all.insert(all.end(), subtitle.begin(), subtitle.end());
  PlayBinMessage infoMsg;
  infoMsg.type = PlayBinMsgType::SubType;
  infoMsg.subType = PlayBinMsgSubType::TrackInfoUpdate;
  infoMsg.extra = all;
  ReportMessage(infoMsg);
}

void PlayBinCtrlerBase::ReportSubtitleAdded() {
  ReportTrackInfoUpdate();
  // The request completes once its stream is in the track lists.
  PlayBinMessage done;
  done.type = PlayBinMsgType::SubType;
  done.subType = PlayBinMsgSubType::AddSubDone;
  ReportMessage(done);
}

int32_t PlayBinCtrlerBase::PrepareAsync() {
  MEDIA_LOGD("enter");
  std::lock_guard<std::mutex> lock(mutex_);
  return PrepareAsyncInternal();
}

// REQUIRES: mutex_ held. Creates the track parser, makes sure the pipeline exists and lets the
// resulting state start the prepare. Asking again while preparing or prepared succeeds without
// doing anything.
int32_t PlayBinCtrlerBase::PrepareAsyncInternal() {
  auto curr = GetCurrState();
  if (curr == preparingState_ || curr == preparedState_) {
    MEDIA_LOGI("already at preparing state, skip");
    return MSERR_OK;
  }
  {
    std::lock_guard<std::mutex> appsrcLock(appsrcMutex_);
    // Either kind of source is enough; only the lack of both is refused.
    if (uri_.empty() && appsrcWrap_ == nullptr) {
      MEDIA_LOGE("Set uri firsty!");
      return MSERR_INVALID_OPERATION;
    }
  }
  // Each prepare starts with a fresh parser, in place before the pipeline can deliver streams.
  // Stop and Reset drop it again.
  std::atomic_store(&trackParse_, PlayerTrackParse::Create());
  int32_t ret = EnterInitializedState();
  if (ret != MSERR_OK) {
    return ret;
  }
  // Left over from an earlier Stop, this flag would make SetPlayerState turn down every status.
  isStopping_ = false;
  // The state is fetched again because EnterInitializedState may have changed it; curr can still
  // be the idle state here.
  auto state = std::static_pointer_cast<BaseState>(GetCurrState());
  ret = state->Prepare();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("PrepareAsyncInternal failed");
  }
  return ret;
}

// Builds and configures the pipeline once; a later prepare that finds it built only sets up the
// data source again. REQUIRES: mutex_ held, as the failure path releases it for a moment inside
// ExitInitializedState.
int32_t PlayBinCtrlerBase::EnterInitializedState() {
  if (isInitialized_) {
    (void)DoInitializeForDataSource();
    return MSERR_OK;
  }
  { MediaTrace trace("PlayBinCtrlerBase::InitializedState"); }
  MEDIA_LOGI("EnterInitializedState enter");

  int32_t ret = OnInit();
  if (ret != MSERR_OK) {
    return ret;
  }
  if (playbin_ == nullptr) {
    return MSERR_CREATE_PLAYER_ENGINE_FAILED;
  }
  // From here on every failure leaves no pipeline behind.
  auto fail = [this](int32_t code) {
    // ExitInitializedState returns at once while this flag is false, so without it the half-built
    // pipeline would stay.
    isInitialized_ = true;  // what was set up so far goes with the pipeline
    ExitInitializedState();
    PlayBinMessage msg;
    msg.type = PlayBinMsgType::Error;
    msg.subType = 1;
    // The message carries the general code, while the caller gets the specific one as return
    // value.
    msg.code = MSERR_CREATE_PLAYER_ENGINE_FAILED;
    msg.extra = std::string("failed to EnterInitializedState");
    ReportMessage(msg);
    MEDIA_LOGE("enter initialized state failed");
    return code;
  };
  ret = DoInitializeForDataSource();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("DoInitializeForDataSource failed!");
    return fail(ret);
  }
  SetupCustomElement();
  SetupSourceSetupSignal();
  ret = SetupSignalMessage();
  if (ret != MSERR_OK) {
    return fail(ret);
  }
  ret = SetupElementUnSetupSignal();
  if (ret != MSERR_OK) {
    return fail(ret);
  }
  (void)DoSetAudioRendererInfo(rendererInfo_, rendererFlag_);

  // Starts from playbin's current flags so that unrelated bits survive. With 0x617, native stream
  // mode clears 0x470, giving 0x207, and sets 0x60, giving 0x267; disabling text then takes away
  // 0x4, which leaves 0x263.
  guint flags = ReadFlags(playbin_);
  if ((renderMode_ & PLAYBIN_RENDER_MODE_NATIVE_STREAM) != 0) {
    flags &= ~kNativeStreamClear;
    flags |= kNativeStreamSet;
  }
  if ((renderMode_ & PLAYBIN_RENDER_MODE_DISABLE_TEXT) != 0) {
    flags &= ~kPlayFlagText;
  }
  WritePlaybinFlags(playbin_, flags);
  // The uri is empty when the data comes from an appsrc alone, and the property is then left
  // untouched.
  if (!uri_.empty()) {
    g_object_set(playbin_, "uri", uri_.c_str(), nullptr);
  }
  // Comes after OnInit, since it sets properties on playbin and connects to the video sink if
  // there is one.
  DoInitializeForHttp();

  isInitialized_ = true;
  ChangeState(initializedState_);
  MEDIA_LOGI("EnterInitializedState exit");
  return MSERR_OK;
}

// REQUIRES: mutex_ held by the caller. It is released while the message thread is joined and taken
// again afterwards, so another command may run in between and state read before this call may be
// stale after it.
void PlayBinCtrlerBase::ExitInitializedState() {
  MEDIA_LOGD("ExitInitializedState enter");
  if (!isInitialized_) {
    return;
  }
  isInitialized_ = false;

  // The message thread may be waiting for the command lock to report a
  // state it reached; it must be able to finish before it is joined.
  std::unique_ptr<GstMsgProcessor> processor;
  {
    // Moving the pointer out under its own lock makes the Processor helpers do nothing from here
    // on, while the join itself runs without that lock.
    std::lock_guard<std::mutex> lock(processorMutex_);
    processor = std::move(msgProcessor_);
  }
  mutex_.unlock();
  if (processor != nullptr) {
    processor->Reset();
    processor.reset();
  }
  mutex_.lock();

  if (sinkProvider_ != nullptr) {
    sinkProvider_->SetMsgNotifier(nullptr);
  }
  // Signals are cut before the pipeline shuts down, so that the shutdown does not call back into
  // this object through them.
  DisconnectAllSignals();
  MEDIA_LOGD("unref playbin start");
  if (playbin_ != nullptr) {
    (void)gst_element_set_state(playbin_, GST_STATE_NULL);
    // The pipeline is in the NULL state by now, which GStreamer requires before the last reference
    // goes.
    gst_object_unref(playbin_);
    playbin_ = nullptr;
  }
  // These pointers are only cleared; no reference is released through them here.
  audioSink_ = nullptr;
  videoSink_ = nullptr;
  subtitleSink_ = nullptr;
  MEDIA_LOGD("unref playbin stop");
  MEDIA_LOGD("ExitInitializedState exit");
}

// Returns the controller to idle with its defaults, ready for a new source. Being noexcept, it
// ends the program if anything in it throws.
void PlayBinCtrlerBase::Reset() noexcept {
  MEDIA_LOGD("enter");
  std::unique_lock<std::mutex> lock(mutex_);
  {
    // Listeners go first, so that elements removed during the teardown are no longer announced to
    // them.
    std::lock_guard<std::mutex> listenerLock(listenerMutex_);
    elemSetupListener_ = nullptr;
    elemUnSetupListener_ = nullptr;
    autoPlugSortListener_ = nullptr;
  }
  ExitInitializedState();
  ChangeState(idleState_);
  // An audio seek may still be running on its own thread. It holds its own reference to the
  // pipeline, so it can finish although playbin_ is already null.
  if (seekFuture_.valid()) {
    seekFuture_.wait();
    seekFuture_ = std::future<int32_t>();
  }
  uri_.clear();
  reporter_.ClearError();
  isLooping_ = false;
  {
    std::lock_guard<std::mutex> appsrcLock(appsrcMutex_);
    appsrcWrap_ = nullptr;
  }
  std::atomic_store(&trackParse_, std::shared_ptr<PlayerTrackParse>());
  isSeeking_ = false;
  rate_ = 1.0;
  seekPos_ = 0;
  lastTime_ = 0;
  isRating_ = false;
  awaitingFlush_ = false;
  isAddingSubtitle_ = false;
  isBuffering_ = false;
  isSelectBitRate_ = false;
  // 100 stands for a full cache, so a new source does not begin with the last one's low level.
  cachePercent_ = 100;
  isEos_ = false;
  isPauseRequested_ = false;
  subtitleTrackNum_ = 0;
  externalSubtitleNum_ = 0;
  {
    std::lock_guard<std::mutex> drmLock(drmMutex_);
    isDrmPrepared_ = false;
    stopWait_ = false;
  }
  MEDIA_LOGD("exit");
}

// Commands handed to the current state.

int32_t PlayBinCtrlerBase::Play() {
  MEDIA_LOGD("enter");
  std::lock_guard<std::mutex> lock(mutex_);
  auto curr = GetCurrState();
  if (curr == playingState_) {
    MEDIA_LOGI("already at playing state");
    return MSERR_OK;
  }
  // Only the state changes here, because the cache is still filling. HandleCacheCtrlWhenBuffering
  // finds the playing state once the level passes 99 and starts the pipeline then.
  if (isBuffering_) {
    ChangeState(playingState_);
    return MSERR_OK;
  }
  int32_t ret = std::static_pointer_cast<BaseState>(curr)->Play();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("Play failed");
  }
  return ret;
}

int32_t PlayBinCtrlerBase::Pause() {
  MEDIA_LOGD("enter");
  std::lock_guard<std::mutex> lock(mutex_);
  auto curr = GetCurrState();
  if (curr == pausedState_) {
    MEDIA_LOGI("already at paused state");
    return MSERR_OK;
  }
  // A prepared player is not playing yet, so there is nothing to pause and the state stays
  // prepared.
  if (curr == preparedState_) {
    MEDIA_LOGI("already at prepared state");
    return MSERR_OK;
  }
  int32_t ret = std::static_pointer_cast<BaseState>(curr)->Pause();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("Pause failed");
  }
  return ret;
}

int32_t PlayBinCtrlerBase::Seek(int64_t timeUs, int32_t seekOption) {
  MEDIA_LOGD("enter");
  // Checked before any lock is taken, as the table never changes once built.
  if (SeekModeTable().count(seekOption) == 0) {
    MEDIA_LOGE("unsupported seek option: %{public}d", seekOption);
    return MSERR_INVALID_VAL;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Keeps buffering control from pausing or starting the pipeline while the seek is being issued.
  // mutex_ is always taken first, here and in SetRate.
  std::lock_guard<std::mutex> cacheLock(cacheCtrlMutex_);
  int32_t ret = std::static_pointer_cast<BaseState>(GetCurrState())->Seek(timeUs, seekOption);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("Seek failed");
  }
  return ret;
}

int32_t PlayBinCtrlerBase::SetRate(double rate) {
  MEDIA_LOGD("enter");
  std::lock_guard<std::mutex> lock(mutex_);
  std::lock_guard<std::mutex> cacheLock(cacheCtrlMutex_);
  int32_t ret = std::static_pointer_cast<BaseState>(GetCurrState())->SetRate(rate);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("SetRate failed");
  }
  return ret;
}

// Releases whatever might hold up the stop, asks the current state to stop and waits until the
// stopped state is reached or an error is reported.
int32_t PlayBinCtrlerBase::Stop(bool needWait) {
  MEDIA_LOGD("enter");
  // A unique_lock, because the wait for the stopped state has to release mutex_ while it sleeps.
  std::unique_lock<std::mutex> lock(mutex_);
  if (trackParse_ != nullptr) {
    trackParse_->Stop();
  }
  audioIndex_ = -1;
  defaultAudioPending_ = false;
  if (GetCurrState() == preparingState_) {
    // A prepare may be waiting for DRM. The flag is set under drmMutex_ before the notify, so a
    // waiter that checks it under that lock cannot miss the request.
    std::lock_guard<std::mutex> drmLock(drmMutex_);
    if (!isDrmPrepared_) {
      MEDIA_LOGI("Stop and current state is preparing, will trig drmPreparedCond");
      stopWait_ = true;
      drmPreparedCond_.notify_all();
    }
  }
  if (needWait && GetCurrState() == preparingState_) {
    MEDIA_LOGI("begin wait stop for current status is preparing");
    MEDIA_LOGI("end wait stop for current status is preparing");
  }
  // The pointer is copied so that the engine is stopped without appsrcMutex_ held; the copy keeps
  // it alive meanwhile.
  std::shared_ptr<GstAppsrcEngine> appsrc;
  {
    std::lock_guard<std::mutex> appsrcLock(appsrcMutex_);
    appsrc = appsrcWrap_;
  }
  if (appsrc != nullptr) {
    appsrc->Stop();
  }
  {
    // SetPlayerState tests isStopping_ under this same mutex, so no buffering status can be
    // written after the stopping one.
    std::lock_guard<std::mutex> stopLock(stopMutex_);
    isStopping_ = true;
    if (videoSink_ == nullptr && HasProperty(playbin_, "state-change")) {
      g_object_set(playbin_, "state-change", static_cast<gint>(GST_PLAYER_STATUS_STOPPING), nullptr);
    }
  }
  // Waits for a running audio seek, so that it does not meet a pipeline being stopped. get() also
  // empties the future, and valid() is false until the next audio seek.
  if (seekFuture_.valid()) {
    (void)seekFuture_.get();
  }
  int32_t ret = std::static_pointer_cast<BaseState>(GetCurrState())->Stop();
  if (ret == MSERR_OK) {
    MEDIA_LOGI("Stop Start");
    if (GetCurrState() != stoppedState_) {
      // The watchdog timer covers just this wait and is cancelled as soon as it ends, whether by
      // the state or by an error.
      int32_t timer = PlayerGavrik::GetInstance().SetTimerByLog("stoppingCond_.wait", kStopWatchdogSeconds);
      (void)reporter_.WaitUnlessError(lock, stoppingCond_, [this] { return GetCurrState() == stoppedState_; });
      PlayerGavrik::GetInstance().CancelTimer(timer);
    }
    MEDIA_LOGI("Stop End");
  }
  std::atomic_store(&trackParse_, std::shared_ptr<PlayerTrackParse>());
  // The state reached decides the result, not the return value above: a wait ended by an error
  // leaves another state and gives MSERR_INVALID_STATE.
  if (GetCurrState() != stoppedState_) {
    MEDIA_LOGE("Stop failed");
    return MSERR_INVALID_STATE;
  }
  return MSERR_OK;
}

// Takes no lock and touches no pipeline; ProcessEndOfStream reads the flag when the stream ends.
int32_t PlayBinCtrlerBase::SetLoop(bool loop) {
  isLooping_ = loop;
  return MSERR_OK;
}

// The sink has one volume property, which takes the left value. Without an audio sink or that
// property, the call has no effect.
void PlayBinCtrlerBase::SetVolume(const float& leftVolume, const float& rightVolume) {
  (void)rightVolume;
  std::lock_guard<std::mutex> lock(mutex_);
  if (audioSink_ != nullptr) {
    MEDIA_LOGI("SetVolume(%{public}f) to audio sink", leftVolume);
    if (HasProperty(audioSink_, "volume")) {
      g_object_set(audioSink_, "volume", static_cast<gdouble>(leftVolume), nullptr);
    }
  }
}

// Operations of the states.

void PlayBinCtrlerBase::MarkFlushStart() {
  // A pipeline settled in playing always reports dropping to paused for a
  // flush, and only there can a queued return to playing be taken for the
  // new flush's end. One still changing state reports nothing.
  GstState current = GST_STATE_VOID_PENDING;
  // The timeout of 0 asks without waiting. A change still under way returns ASYNC instead of
  // SUCCESS, so the mark stays false even if the last settled state was playing.
  awaitingFlush_ = gst_element_get_state(playbin_, &current, nullptr, 0) == GST_STATE_CHANGE_SUCCESS &&
                   current == GST_STATE_PLAYING;
}

int32_t PlayBinCtrlerBase::SeekInternal(int64_t timeUs, int32_t seekOption) {
  MEDIA_LOGI("execute seek, time: %{public}li, option: %{public}d", static_cast<long>(timeUs), seekOption);
  // Keeps the target between 0 and the known duration: with 5000000 us of media, 7000000 becomes
  // 5000000 and -20 becomes 0.
  int64_t target = std::min(duration_.load(), timeUs);
  if (target < 1) {
    target = 0;
  }
  seekPos_ = target;
  // Both marks are set before the event goes out, because the completion is handled on another
  // thread and may come before the send returns.
  MarkFlushStart();
  isSeeking_ = true;
  if (seekOption == Closest || videoSink_ == nullptr) {
    isExactSeek_ = true;
  }
  auto flags = static_cast<GstSeekFlags>(SeekModeTable().at(seekOption));
  // Passing rate_ keeps the current speed across the seek. Targets are in microseconds and
  // GStreamer counts nanoseconds, so 2000000 becomes 2000000000; a stop of -1 means no end limit.
  GstEvent* event = gst_event_new_seek(rate_, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                       static_cast<gint64>(target * 1000), GST_SEEK_TYPE_SET, -1);
  if (event == nullptr) {
    MEDIA_LOGE("seek failed");
    return MSERR_NO_MEMORY;
  }
  if (videoSink_ != nullptr) {
    // Sending hands over the event even when it is refused, so it must not be released here.
    if (!gst_element_send_event(playbin_, event)) {
      MEDIA_LOGE("seek failed");
      awaitingFlush_ = false;
      return MSERR_EVENT_REFUSED;
    }
    return MSERR_OK;
  }
  // Audio only: the send may wait for the audio service, so it goes on a
  // thread of its own; Stop waits for it.
  if (seekFuture_.valid()) {
    // The earlier seek has to finish first, so that seeks reach the pipeline in the order they
    // were asked for.
    seekFuture_.wait();
  }
  // The thread gets a reference of its own and does not capture this, so teardown can go on while
  // the send is still blocked.
  GstElement* playbin = playbin_ != nullptr ? GST_ELEMENT(gst_object_ref(playbin_)) : nullptr;
  seekFuture_ = std::async(std::launch::async, [playbin, event]() -> int32_t {
    // Linux limits thread names to 15 characters; this one has 14.
    pthread_setname_np(pthread_self(), "AudioAsyncSeek");
    if (playbin == nullptr) {
      MEDIA_LOGE("playbin is nullptr");
      // The event was not sent, so it still belongs to this function and has to be released.
      gst_event_unref(event);
      return 0;
    }
    MEDIA_LOGI("audio seek start");
    gboolean sent = gst_element_send_event(playbin, event);
    MEDIA_LOGI("audio seek end");
    gst_object_unref(playbin);
    return sent ? 1 : 0;
  });
  // For audio only, this means the seek was handed to the thread, not that the pipeline accepted
  // it.
  return MSERR_OK;
}

// Changes speed with a flushing seek to the current position, since GStreamer carries the rate in
// the seek event.
int32_t PlayBinCtrlerBase::SetRateInternal(double rate) {
  MEDIA_LOGI("execute set rate, rate: %{public}lf", rate);
  gint64 position = 0;
  if (isEos_) {
    position = duration_ * 1000;
  } else if (!gst_element_query_position(playbin_, GST_FORMAT_TIME, &position)) {
    MEDIA_LOGW("query position failed, use lastTime");
    position = lastTime_ * 1000;
  }
  auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_TRICKMODE | GST_SEEK_FLAG_SNAP_AFTER);
  GstEvent* event = nullptr;
  // Reverse playback runs from the end of the segment to its start, so the position becomes the
  // stop. At 3 s, a rate of 2.0 plays from 3 s to the end, and -1.0 plays the range 0 to 3 s
  // backwards.
  if (rate > 0) {
    event = gst_event_new_seek(rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, position, GST_SEEK_TYPE_SET, -1);
  } else {
    event = gst_event_new_seek(rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, position);
  }
  if (event == nullptr) {
    MEDIA_LOGE("set rate failed");
    return MSERR_NO_MEMORY;
  }
  // Completions are handled on the message thread, maybe before the send
  // returns: the new rate and the flush mark are in place before the flag
  // that lets a completion report the speed.
  double oldRate = rate_.exchange(rate);
  MarkFlushStart();
  isRating_ = true;
  if (!gst_element_send_event(playbin_, event)) {
    MEDIA_LOGE("set rate failed");
    // A refused event brings no completion, so the marks are taken back here; otherwise
    // QueryPosition would go on returning the old position.
    rate_ = oldRate;
    isRating_ = false;
    awaitingFlush_ = false;
    return MSERR_EVENT_REFUSED;
  }
  return MSERR_OK;
}

// Asks the pipeline only in the four states listed and keeps the last value in others. A negative
// answer means the length is unknown and does not overwrite what was known.
void PlayBinCtrlerBase::QueryDuration() {
  auto curr = GetCurrState();
  if (curr != preparedState_ && curr != playingState_ && curr != pausedState_ && curr != playbackCompletedState_) {
    MEDIA_LOGD("reuse the last query result: %{public}li microsecond", static_cast<long>(duration_.load()));
    return;
  }
  gint64 duration = -1;
  if (playbin_ != nullptr && gst_element_query_duration(playbin_, GST_FORMAT_TIME, &duration)) {
    if (duration >= 0) {
      duration_ = duration / 1000;
      MEDIA_LOGD("update the duration: %{public}li microsecond", static_cast<long>(duration_.load()));
    }
  } else {
    MEDIA_LOGE("0x%{public}06lX query duration failed", MediaFakePointer(this));
  }
}

// Returns milliseconds, while lastTime_ holds microseconds and GStreamer answers in nanoseconds:
// 12345678901 ns is stored as 12345678 and returned as 12345. If the query fails, the last known
// position is returned.
int64_t PlayBinCtrlerBase::QueryPosition() {
  // A speed change is a flushing seek to where playback is: until the
  // pipeline plays again, its sinks answer on the old base time, ahead and
  // then back. The last position holds meanwhile.
  if (isRating_) {
    return lastTime_ / 1000;
  }
  gint64 position = 0;
  GstElement* playbin = playbin_;
  if (playbin != nullptr && gst_element_query_position(playbin, GST_FORMAT_TIME, &position)) {
    int64_t duration = duration_;
    int64_t positionUs = position / 1000;
    // A sink can answer slightly past the end, so the position is capped at the duration; a
    // negative duration switches the cap off.
    lastTime_ = (duration >= 0 && duration < positionUs) ? duration : positionUs;
    MEDIA_LOGD("update the position: %{public}li microsecond", static_cast<long>(lastTime_.load()));
  } else {
    MEDIA_LOGD("instance: 0x%{public}06lX query position failed", MediaFakePointer(this));
  }
  return lastTime_ / 1000;
}

bool PlayBinCtrlerBase::IsLiveSource() const {
  return appsrcWrap_ != nullptr && appsrcWrap_->IsLiveMode();
}

void PlayBinCtrlerBase::OnMessageReceived(const InnerMessage& msg) { HandleMessage(msg); }

// For buffering, true means the level was acted on or needed no action, as from 25 to 99, and
// false means it was ignored or the state change failed.
bool PlayBinCtrlerBase::OnAppsrcMessageReceived(const InnerMessage& msg) {
  MEDIA_LOGD("in OnAppsrcMessageReceived");
  if (msg.type == INNER_MSG_BUFFERING) {
    int32_t percent = msg.detail1;
    if (percent <= kBufferLowPercent) {
      if (GetCurrState() == playingState_ && !isSeeking_ && !isRating_ && !isPauseRequested_) {
        std::lock_guard<std::mutex> lock(cacheCtrlMutex_);
        MEDIA_LOGI("begin set to pause");
        // Only FAILURE is tested, since ASYNC is a normal answer to a state change. The state
        // object stays at playing, which is how the refill branch below knows to start the
        // pipeline again.
        if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
          MEDIA_LOGE("Failed to change playbin's state to GST_STATE_PAUSED");
          return false;
        }
        return true;
      }
      MEDIA_LOGI("ignore change to pause");
      return false;
    }
    if (percent > kBufferHighPercent) {
      if (GetCurrState() == playingState_ && !isPauseRequested_) {
        std::lock_guard<std::mutex> lock(cacheCtrlMutex_);
        MEDIA_LOGI("begin set to play");
        if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
          MEDIA_LOGE("Failed to change playbin's state to GST_STATE_PLAYING");
          return false;
        }
        return true;
      }
      MEDIA_LOGI("ignore change to playing");
      return false;
    }
    return true;
  }
  if (msg.type == INNER_MSG_ERROR) {
    PlayBinMessage report;
    report.type = PlayBinMsgType::Error;
    report.subType = 1;
    report.code = msg.detail1;
    // The pointer form of any_cast gives null for another type instead of throwing, and the report
    // then carries an empty text.
    const auto* text = std::any_cast<std::string>(&msg.extra);
    report.extra = text != nullptr ? *text : std::string();
    ReportMessage(report);
  }
  return true;
}

// The message processor.

void PlayBinCtrlerBase::ProcessorAddFilter(const std::string& name) {
  // The lock keeps the processor from being moved out by ExitInitializedState during the call.
  // With no processor, the request is dropped; the two tick helpers work alike.
  std::lock_guard<std::mutex> lock(processorMutex_);
  if (msgProcessor_ != nullptr) {
    msgProcessor_->AddMsgFilter(name);
  }
}

void PlayBinCtrlerBase::ProcessorAddTick(int32_t type, uint32_t intervalMs) {
  std::lock_guard<std::mutex> lock(processorMutex_);
  if (msgProcessor_ != nullptr) {
    msgProcessor_->AddTickSource(type, intervalMs);
  }
}

void PlayBinCtrlerBase::ProcessorRemoveTick(int32_t type) {
  std::lock_guard<std::mutex> lock(processorMutex_);
  if (msgProcessor_ != nullptr) {
    msgProcessor_->RemoveTickSourceByType(type);
  }
}

// Buffering control.

bool PlayBinCtrlerBase::EnableBufferingBySysParam() const {
  std::string value;
  (void)system::GetStringParameter("sys.media.player.buffering.enable", value, "");
  // The match is exact: "TRUE" turns buffering on, "true" does not.
  return value == "TRUE";
}

void PlayBinCtrlerBase::DoInitializeForHttp() {
  if (!isHttpSource_) {
    return;
  }
  // g_object_set is variadic and reads each value at the property's width, so 64-bit ones need the
  // cast. The size is in bytes: 0x500000 is 5 MiB.
  g_object_set(playbin_, "ring-buffer-max-size", static_cast<guint64>(0x500000), nullptr);
  // This one property stands for the whole group: the percent limits are set only on a playbin
  // that has it. Both branches set 0x6400000 bytes, which is 100 MiB, and 15 seconds in
  // nanoseconds.
  if (HasProperty(playbin_, "buffering-flags")) {
    g_object_set(playbin_, "buffering-flags", TRUE, "buffer-size", static_cast<gint>(0x6400000), "buffer-duration",
                 static_cast<gint64>(15000000000LL), "low-percent", 1, "high-percent", 4, nullptr);
  } else {
    g_object_set(playbin_, "buffer-size", static_cast<gint>(0x6400000), "buffer-duration",
                 static_cast<gint64>(15000000000LL), nullptr);
  }
  std::string autoSelect;
  (void)system::GetStringParameter("sys.media.hls.set.autoSelectBitrate", autoSelect, "");
  if (autoSelect == "TRUE") {
    // To playbin, a connection speed of 0 means unknown, so no fixed figure limits the choice of
    // stream.
    g_object_set(playbin_, "connection-speed", static_cast<guint64>(0), nullptr);
    MEDIA_LOGI("set autoSelectBitrate to true");
  } else {
    // The default is written only while connectSpeed_ is still 0.
    if (connectSpeed_ == 0) {
      g_object_set(playbin_, "connection-speed", kDefaultConnectSpeed, nullptr);
    }
    MEDIA_LOGI("set autoSelectBitrate to false");
  }
  // The signal is looked up first, because GLib warns when connecting to one the type does not
  // have.
  if (g_signal_lookup("bitrate-parse-complete", G_OBJECT_TYPE(playbin_)) != 0) {
    if (!ConnectSignal(playbin_, "bitrate-parse-complete", G_CALLBACK(&PlayBinCtrlerBase::OnBitRateParseCompleteCb),
                       playbin_, "can not create this wrapper")) {
      return;
    }
  }
  if (videoSink_ != nullptr && g_signal_lookup("bandwidth-change", G_OBJECT_TYPE(videoSink_)) != 0) {
    (void)ConnectSignal(videoSink_, "bandwidth-change", G_CALLBACK(&PlayBinCtrlerBase::OnSelectBitrateDoneCb),
                        videoSink_, "can not create this wrap");
  }
}

void PlayBinCtrlerBase::HandleCacheCtrlCb(const InnerMessage& msg) {
  if (!isHttpSource_) {
    return;
  }
  cachePercent_ = msg.detail1;
  HandleCacheCtrl(msg.detail1);
}

// isBuffering_ selects one of two phases. Levels 30, 20, 60, 100 run as follows: 30 does nothing,
// 20 reports the start and pauses, 60 reports only the level, and 100 reports the level, restarts
// playback and reports the end.
void PlayBinCtrlerBase::HandleCacheCtrl(int32_t percent) {
  MEDIA_LOGI("HandleCacheCtrl percent is %{public}d", percent);
  if (isBuffering_) {
    HandleCacheCtrlWhenBuffering(percent);
  } else {
    HandleCacheCtrlWhenNoBuffering(percent);
  }
}

void PlayBinCtrlerBase::HandleCacheCtrlWhenNoBuffering(int32_t percent) {
  if (isSelectBitRate_) {
    MEDIA_LOGI("switch bitrate, just return");
    return;
  }
  if (percent > kBufferLowPercent) {
    return;
  }
  PlayBinMessage start;
  start.type = PlayBinMsgType::SubType;
  start.subType = PlayBinMsgSubType::BufferingStart;
  ReportMessage(start);
  PlayBinMessage level;
  level.type = PlayBinMsgType::SubType;
  level.subType = PlayBinMsgSubType::BufferingPercent;
  level.code = percent;
  ReportMessage(level);
  // Set before the status is written, so the phase has changed even if a stop in progress makes
  // the next call return false.
  isBuffering_ = true;
  if (!SetPlayerState(GST_PLAYER_STATUS_BUFFERING)) {
    MEDIA_LOGI("Stopping, just return");
    return;
  }
  // A seek, a rate change, a subtitle being added or a requested pause is already handling the
  // pipeline, so its state is left alone. Buffering has still been reported and still ends at a
  // full level.
  if (GetCurrState() == playingState_ && !isSeeking_ && !isRating_ && !isAddingSubtitle_ && !isPauseRequested_) {
    // Taken only after SetPlayerState has returned: that method locks the same mutex, which is not
    // recursive.
    std::lock_guard<std::mutex> lock(cacheCtrlMutex_);
    MEDIA_LOGI("HandleCacheCtrl percent is %{public}d, begin set to paused", percent);
    if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
      MEDIA_LOGE("Failed to change playbin's state to GST_STATE_PAUSED");
    }
  }
}

void PlayBinCtrlerBase::HandleCacheCtrlWhenBuffering(int32_t percent) {
  PlayBinMessage level;
  level.type = PlayBinMsgType::SubType;
  level.subType = PlayBinMsgSubType::BufferingPercent;
  level.code = percent;
  ReportMessage(level);
  if (percent <= kBufferHighPercent) {
    return;
  }
  // Cleared before the restart, so that a Play from here on goes through the state object instead
  // of waiting for the buffer.
  isBuffering_ = false;
  // Playback restarts only if the user still wants it. After a pause the status becomes paused and
  // the pipeline is not touched.
  if (GetCurrState() == playingState_ && !isPauseRequested_) {
    if (!SetPlayerState(GST_PLAYER_STATUS_PLAYING)) {
      MEDIA_LOGI("Stopping, just return");
      return;
    }
    std::lock_guard<std::mutex> lock(cacheCtrlMutex_);
    MEDIA_LOGI("percent is %{public}d, begin set to playing", percent);
    if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      MEDIA_LOGE("Failed to change playbin's state to GST_STATE_PLAYING");
      return;
    }
  } else if (!SetPlayerState(GST_PLAYER_STATUS_PAUSED)) {
    MEDIA_LOGI("Stopping, just return");
    return;
  }
  // Reached only when the status was written and any restart did not fail, so the end of buffering
  // is reported last.
  PlayBinMessage end;
  end.type = PlayBinMsgType::SubType;
  end.subType = PlayBinMsgSubType::BufferingEnd;
  ReportMessage(end);
}

// Returns false only when a stop has begun; a playbin without the property still gives true.
// Callers must not hold cacheCtrlMutex_, and stopMutex_ is taken before it.
bool PlayBinCtrlerBase::SetPlayerState(GstPlayerStatus status) {
  std::lock_guard<std::mutex> stopLock(stopMutex_);
  if (isStopping_) {
    MEDIA_LOGI("Do not set player state when stopping");
    return false;
  }
  std::lock_guard<std::mutex> lock(cacheCtrlMutex_);
  if (HasProperty(playbin_, "state-change")) {
    g_object_set(playbin_, "state-change", static_cast<gint>(status), nullptr);
  }
  return true;
}

}  // namespace Media
}  // namespace MIVO
