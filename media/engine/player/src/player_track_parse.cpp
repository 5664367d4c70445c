/*
 * Builds the player's lists of video, audio and subtitle tracks by watching the demuxers, parsers
 * and input selectors of a playbin. OnElementSetup registers elements and puts probes on their
 * pads; caps and tag events then fill one record per demuxer pad. A stream-start event at an input
 * selector is matched by stream id to such a record, which marks its demuxer as used and allows
 * queries. UpdateTrackInfo turns the records into the published lists, which the getters read.
 * trackMutex_ guards records and lists, while probeMutex_ and signalMutex_ guard what Stop has to
 * undo.
 */
#include "player_track_parse.h"

#include <cstring>
#include <string>

#include "gst_meta_parser.h"
#include "media_errors.h"
#include "media_log.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("PlayerTrackParse");
// These values are compared with the track type found in the records, and GetTrackIndex checks its
// range from audio to subtitle, so audio must stay the lowest and subtitle the highest.
constexpr int32_t kTrackTypeAudio = 0;
constexpr int32_t kTrackTypeVideo = 1;
constexpr int32_t kTrackTypeSubtitle = 2;
// Three similar keys with different meanings: the inner index is the pad's number within its input
// selector, "track-index" is the pad's number within its demuxer, and "track_index" is the
// published number that counts across demuxers.
constexpr const char* kInnerIndexKey = "track_inner_index";
constexpr const char* kTrackIndexKey = "track-index";
constexpr const char* kPlayerTrackIndexKey = "track_index";

// Acts as a filter as well as a rename table: a key that is not listed is dropped. The inner index
// maps to itself because GetTrackInfo and GetTrackIndex look it up in the published lists;
// GetTrackList removes it from what callers receive.
const std::map<std::string, std::string> kInnerToPlayerKeys = {
    {"bitrate", "bitrate"},           {"channel-count", "channel_count"}, {"frame-rate", "frame_rate"},
    {"height", "height"},             {"language", "language_code"},      {"mime", "codec_mime"},
    {"samplerate", "sample_rate"},    {"track-index", "track_index"},     {"track-type", "track_type"},
    {"width", "width"},               {"track_inner_index", "track_inner_index"},
};

// Copies int32, double and string values under their player names. A listed key holding another
// value type is left out without an error.
Format ConvertToPlayerKeys(const Format& inner) {
  Format player;
  for (const auto& [key, data] : inner.GetFormatMap()) {
    auto it = kInnerToPlayerKeys.find(key);
    if (it == kInnerToPlayerKeys.end()) {
      continue;
    }
    switch (data.type) {
      case FORMAT_TYPE_INT32:
        player.PutIntValue(it->second, data.int32Val);
        break;
      case FORMAT_TYPE_DOUBLE:
        player.PutDoubleValue(it->second, data.doubleVal);
        break;
      case FORMAT_TYPE_STRING:
        player.PutStringValue(it->second, data.stringVal);
        break;
      default:
        break;
    }
  }
  return player;
}

// Gives log calls and strstr a string that is never null. The pointer refers to the object's own
// name, so it must not be freed or kept beyond the object.
const char* NameOf(const GstObject* object) {
  return object != nullptr && GST_OBJECT_NAME(object) != nullptr ? GST_OBJECT_NAME(object) : "(NULL)";
}

const gchar* KlassOf(const GstElement* elem) {
  return gst_element_get_metadata(const_cast<GstElement*>(elem), GST_ELEMENT_METADATA_KLASS);
}

// Compares the ids from the pads' stream-start events. A pad that has not seen one has no id and
// matches nothing, not even another pad without an id. Each id is a fresh copy, hence the g_free
// on every way out.
bool SameStreamId(GstPad* padA, GstPad* padB) {
  gchar* streamIdA = gst_pad_get_stream_id(padA);
  if (streamIdA == nullptr) {
    MEDIA_LOGD("streamIdA is nullptr");
    return false;
  }
  gchar* streamIdB = gst_pad_get_stream_id(padB);
  if (streamIdB == nullptr) {
    MEDIA_LOGD("streamIdB is nullptr");
    g_free(streamIdA);
    return false;
  }
  bool same = std::strcmp(streamIdA, streamIdB) == 0;
  g_free(streamIdA);
  g_free(streamIdB);
  return same;
}
}  // namespace

std::shared_ptr<PlayerTrackParse> PlayerTrackParse::Create() { return std::make_shared<PlayerTrackParse>(); }

PlayerTrackParse::PlayerTrackParse() { MEDIA_LOG_INSTANCE_CREATE(); }

PlayerTrackParse::~PlayerTrackParse() {
  // Probes and signal handlers carry this object as a raw pointer, so they have to be removed
  // before the members go away.
  Stop();
  MEDIA_LOG_INSTANCE_DESTROY();
}

// Copies one of the published lists for a caller. It fails, leaving out untouched, until a
// stream-start has been matched at an input selector. published must refer to the member list
// itself, because UpdateTrackInfo may refill it before it is copied.
int32_t PlayerTrackParse::GetTrackList(std::vector<Format>& out, const std::vector<Format>& published) {
  // REQUIRES: trackMutex_ held.
  if (!findTrackInfo_) {
    MEDIA_LOGE("trackinfo not found");
    return MSERR_INVALID_OPERATION;
  }
  if (!updated_) {
    // Set before the call because UpdateTrackInfo returns at once while it is false. No lists are
    // built until somebody asks; from then on each event keeps them current.
    updated_ = true;
    UpdateTrackInfo();
  }
  out = published;
  for (auto& track : out) {
    // The inner index is for lookups inside this class and is stripped from the copy, not from the
    // member list.
    track.RemoveKey(kInnerIndexKey);
  }
  return MSERR_OK;
}

int32_t PlayerTrackParse::GetVideoTrackInfo(std::vector<Format>& videoTrack) {
  std::lock_guard<std::mutex> lock(trackMutex_);
  return GetTrackList(videoTrack, videoTracks_);
}

int32_t PlayerTrackParse::GetAudioTrackInfo(std::vector<Format>& audioTrack) {
  std::lock_guard<std::mutex> lock(trackMutex_);
  return GetTrackList(audioTrack, audioTracks_);
}

int32_t PlayerTrackParse::GetSubtitleTrackInfo(std::vector<Format>& subtitleTrack) {
  std::lock_guard<std::mutex> lock(trackMutex_);
  return GetTrackList(subtitleTrack, subtitleTracks_);
}

// Translates a published track number into its type and its inner index. The inner index is -1
// when no input selector pad has been matched to the track. On failure neither output is written.
int32_t PlayerTrackParse::GetTrackInfo(int32_t index, int32_t& innerIndex, int32_t& trackType) {
  std::lock_guard<std::mutex> lock(trackMutex_);
  if (!findTrackInfo_) {
    MEDIA_LOGE("trackinfo not found");
    return MSERR_INVALID_OPERATION;
  }
  if (index < 0) {
    MEDIA_LOGE("Invalid index %{public}d", index);
    return MSERR_INVALID_VAL;
  }
  if (!updated_) {
    updated_ = true;
    UpdateTrackInfo();
  }
  const std::pair<const std::vector<Format>*, int32_t> lists[] = {
      {&videoTracks_, kTrackTypeVideo}, {&audioTracks_, kTrackTypeAudio}, {&subtitleTracks_, kTrackTypeSubtitle}};
  for (const auto& [list, type] : lists) {
    for (const auto& track : *list) {
      int32_t trackIndex = -1;
      if (track.GetIntValue(kPlayerTrackIndexKey, trackIndex) && trackIndex == index) {
        trackType = type;
        int32_t inner = -1;
        track.GetIntValue(kInnerIndexKey, inner);
        innerIndex = inner;
        MEDIA_LOGI("index:0x%{public}d inner:0x%{public}d Type:0x%{public}d", index, innerIndex, trackType);
        return MSERR_OK;
      }
    }
  }
  return MSERR_INVALID_VAL;
}

// The reverse of GetTrackInfo. The type is needed because inner indexes are counted per input
// selector, so an audio and a video track can both have inner index 0.
int32_t PlayerTrackParse::GetTrackIndex(int32_t innerIndex, int32_t trackType, int32_t& index) {
  std::lock_guard<std::mutex> lock(trackMutex_);
  if (!findTrackInfo_) {
    MEDIA_LOGE("trackinfo not found");
    return MSERR_INVALID_OPERATION;
  }
  if (trackType < kTrackTypeAudio || trackType > kTrackTypeSubtitle) {
    MEDIA_LOGE("Invalid trackType %{public}d", trackType);
    return MSERR_INVALID_VAL;
  }
  // Tracks without a matched selector pad are stored with -1, so a negative argument must be
  // refused here or it would match one of them.
  if (innerIndex < 0) {
    MEDIA_LOGE("Invalid innerIndex %{public}d", innerIndex);
    return MSERR_INVALID_VAL;
  }
  if (!updated_) {
    updated_ = true;
    UpdateTrackInfo();
  }
  // Subtitles are looked up like the others: their published index depends
  // on where their pads sit among the demuxers' pads, not on the counts.
  const std::vector<Format>& list = trackType == kTrackTypeVideo   ? videoTracks_
                                    : trackType == kTrackTypeAudio ? audioTracks_
                                                                   : subtitleTracks_;
  for (const auto& track : list) {
    int32_t inner = -1;
    if (track.GetIntValue(kInnerIndexKey, inner) && inner == innerIndex) {
      int32_t trackIndex = -1;
      track.GetIntValue(kPlayerTrackIndexKey, trackIndex);
      index = trackIndex;
      MEDIA_LOGI("0x%{public}06lX instance inner:0x%{public}d Type:0x%{public}d index:0x%{public}d",
                 MediaFakePointer(this), innerIndex, trackType, index);
      return MSERR_OK;
    }
  }
  return MSERR_INVALID_VAL;
}

bool PlayerTrackParse::FindTrackInfo() {
  std::lock_guard<std::mutex> lock(trackMutex_);
  return findTrackInfo_;
}

// Rebuilds the three lists from the records of the demuxers in use. A track's number is the track
// count of the demuxers before its own plus its place in that demuxer. With a main file of 3
// tracks and one external subtitle, the main tracks get 0 to 2 and the subtitle gets 3 + 0 = 3,
// even if it was set up first.
void PlayerTrackParse::UpdateTrackInfo() {
  // REQUIRES: trackMutex_ held.
  if (!updated_) {
    return;
  }
  if (!findTrackInfo_) {
    MEDIA_LOGE("%{public}s, check failed!", "findTrackInfo_");
    return;
  }
  videoTracks_.clear();
  audioTracks_.clear();
  subtitleTracks_.clear();
  // Keyed by published number so that the lists come out in that order, however the pads are
  // ordered in each demuxer. The pointers lead into trackVec_, which cannot change while
  // trackMutex_ is held.
  std::map<int32_t, const Format*> numbered;
  int32_t base = 0;
  // External subtitles follow the media's own tracks: a subtitle file is
  // often set up before the demuxer of the main file.
  for (bool external : {false, true}) {
    for (const auto& demux : trackVec_) {
      if (!demux.inUse || demux.external != external) {
        continue;
      }
      for (const auto& [pad, record] : demux.tracks) {
        (void)pad;
        int32_t trackIndex = 0;
        if (record.GetIntValue(kTrackIndexKey, trackIndex)) {
          numbered.emplace(base + trackIndex, &record);
        }
      }
      // Counts each pad of the demuxer, including those whose type is still unknown. If track 1 of
      // 3 has no caps yet, 0 and 2 are published, and 1 later fills its gap without renumbering
      // the others.
      base += demux.trackcount;
    }
  }
  for (const auto& [key, record] : numbered) {
    int32_t trackType = -1;
    // A track whose caps have not arrived is published once its type is known.
    if (!record->GetIntValue(std::string(INNER_META_KEY_TRACK_TYPE), trackType)) {
      continue;
    }
    Format player = ConvertToPlayerKeys(*record);
    // Replaces the per-demuxer number that ConvertToPlayerKeys copied under this same key with the
    // number across demuxers.
    player.PutIntValue(kPlayerTrackIndexKey, key);
    switch (trackType) {
      case kTrackTypeAudio:
        audioTracks_.push_back(std::move(player));
        break;
      case kTrackTypeVideo:
        videoTracks_.push_back(std::move(player));
        break;
      case kTrackTypeSubtitle:
        subtitleTracks_.push_back(std::move(player));
        break;
      default:
        break;
    }
  }
}

// Sorts an element by its class string and name. The tests are independent, so an element passing
// more than one gets each set-up. Subtitle parsers match "Codec/Parser" and are not entered in
// trackVec_ here; AddProbeToPad does that if they turn out to be external.
void PlayerTrackParse::OnElementSetup(GstElement& elem) {
  if (isStopping_.load()) {
    MEDIA_LOGI("playbin is stopping");
    return;
  }
  const gchar* klass = KlassOf(&elem);
  if (klass == nullptr) {
    MEDIA_LOGE("gst_element_get_metadata return nullptr");
    return;
  }
  const char* name = NameOf(GST_OBJECT_CAST(&elem));
  if (std::strstr(klass, "Codec/Demuxer") != nullptr && std::strstr(name, "hlsdemux") == nullptr) {
    {
      // The entry must exist before the pads are probed, since AddProbeToPad looks for it. The
      // lock ends with this block because AddProbeToPad takes the same non-recursive mutex.
      std::lock_guard<std::mutex> lock(trackMutex_);
      trackVec_.emplace_back(&elem);
    }
    SetUpDemuxerElementCb(elem);
  }
  if (std::strstr(klass, "Codec/Parser") != nullptr) {
    SetUpDemuxerElementCb(elem);
  }
  if (std::strstr(name, "inputselector") != nullptr) {
    {
      std::lock_guard<std::mutex> lock(trackMutex_);
      // Registered before the signal is connected, because InputSelectAddProbeToPad refuses pads
      // of a selector it does not find in this map.
      inputSelectMap_.emplace(&elem, InputSelectInfo());
    }
    SetUpInputSelectElementCb(elem);
  }
}

// Covers both the source pads that an element already has and those it adds later through
// pad-added. The signal is not connected when a probe on an existing pad fails.
void PlayerTrackParse::SetUpDemuxerElementCb(GstElement& elem) {
  MEDIA_LOGD("SetUpDemuxerElementCb elem %{public}s", NameOf(GST_OBJECT_CAST(&elem)));
  // The element's pad list is read under its object lock; the pads are
  // referenced for the probes, then probed without that lock.
  GList* pads = nullptr;
  GST_OBJECT_LOCK(&elem);
  for (GList* node = elem.srcpads; node != nullptr; node = node->next) {
    pads = g_list_append(pads, node->data != nullptr ? gst_object_ref(node->data) : nullptr);
  }
  GST_OBJECT_UNLOCK(&elem);
  bool probed = AddProbeToPadList(&elem, pads);
  g_list_free_full(pads, [](gpointer pad) {
    if (pad != nullptr) {
      gst_object_unref(pad);
    }
  });
  if (!probed) {
    MEDIA_LOGE("%{public}s, check failed!", "AddProbeToPadList(&elem, *elem.srcpads)");
    return;
  }
  // Connecting and recording happen under one hold of the lock, so Stop cannot walk signalIds_
  // between the two steps and miss the handler.
  std::lock_guard<std::mutex> lock(signalMutex_);
  gulong id = g_signal_connect(&elem, "pad-added", G_CALLBACK(&PlayerTrackParse::OnPadAddedCb), this);
  if (id == 0) {
    MEDIA_LOGE("listen to pad-added failed");
    return;
  }
  AddSignalIds(&elem, id);
}

// Listens for new pads without visiting existing ones, as an input selector creates its sink pads
// on request. Each pad is numbered when its signal arrives.
void PlayerTrackParse::SetUpInputSelectElementCb(GstElement& elem) {
  MEDIA_LOGD("SetUpInputSelectElementCb elem %{public}s", NameOf(GST_OBJECT_CAST(&elem)));
  std::lock_guard<std::mutex> lock(signalMutex_);
  gulong id = g_signal_connect(&elem, "pad-added", G_CALLBACK(&PlayerTrackParse::OnInputSelectPadAddedCb), this);
  if (id == 0) {
    MEDIA_LOGE("listen to pad-added failed");
    return;
  }
  AddSignalIds(&elem, id);
}

// Takes one reference per element, not per handler: a second id for the same element joins the
// vector. RemoveSignalIds and Stop therefore release exactly one reference per entry.
void PlayerTrackParse::AddSignalIds(GstElement* element, gulong id) {
  // REQUIRES: signalMutex_ held.
  auto it = signalIds_.find(element);
  if (it == signalIds_.end()) {
    // Held until the handlers are disconnected, so that disconnecting never
    // touches a freed element.
    gst_object_ref(element);
    it = signalIds_.emplace(element, std::vector<gulong>()).first;
  }
  it->second.push_back(id);
}

void PlayerTrackParse::RemoveSignalIds(GstElement* element) {
  // REQUIRES: signalMutex_ held.
  auto it = signalIds_.find(element);
  if (it == signalIds_.end()) {
    return;
  }
  for (gulong id : it->second) {
    g_signal_handler_disconnect(element, id);
  }
  signalIds_.erase(it);
  // Dropped last, because this may be the final reference and disconnecting needs a live element.
  gst_object_unref(element);
}

// Skips null entries but stops at the first pad whose probe cannot be added. Probes already placed
// stay recorded in padProbes_ and are removed by Stop.
bool PlayerTrackParse::AddProbeToPadList(GstElement* elem, GList* pads) {
  for (GList* padNode = pads; padNode != nullptr; padNode = padNode->next) {
    if (padNode->data == nullptr) {
      MEDIA_LOGE("%{public}s, check failed!", "padNode->data != nullptr");
      continue;
    }
    if (!AddProbeToPad(elem, GST_PAD_CAST(padNode->data))) {
      MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "AddProbeToPad(element, pad)", "false");
      return false;
    }
  }
  return true;
}

bool PlayerTrackParse::RecordProbe(GstPad* pad, gulong id) {
  // REQUIRES: probeMutex_ held.
  if (padProbes_.count(pad) != 0) {
    // Already watched (its set-up and its pad-added both saw it): one probe
    // is enough.
    gst_pad_remove_probe(pad, id);
    return true;
  }
  // The reference keeps the pad alive until Stop removes the probe. It also keeps the address from
  // being reused, so a new pad cannot be mistaken for one already watched.
  padProbes_.emplace(GST_PAD_CAST(gst_object_ref(pad)), id);
  return true;
}

// Installs the event probe and then decides how the pad is tracked. A demuxer pad gets its own
// record, a parser pad is noted so that its events reach the matching demuxer record, and a
// subtitle parser fed by no known demuxer is treated as a demuxer of its own. A false result means
// the probe could not be installed.
bool PlayerTrackParse::AddProbeToPad(const GstElement* elem, GstPad* pad) {
  {
    // This scope ends before trackMutex_ is taken below, so the two locks are not nested here.
    std::lock_guard<std::mutex> lock(probeMutex_);
    gulong id = gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &PlayerTrackParse::ProbeCallback, this,
                                  nullptr);
    if (id == 0) {
      MEDIA_LOGE("add probe for %{public}s's pad %{public}s failed", NameOf(GST_OBJECT_PARENT(pad)),
                 NameOf(GST_OBJECT_CAST(pad)));
      return false;
    }
    RecordProbe(pad, id);
  }

  const gchar* klass = KlassOf(elem);
  if (klass == nullptr) {
    MEDIA_LOGE("gst_element_get_metadata return nullptr");
    return true;
  }
  bool subtitleParser = std::strstr(klass, "Codec/Parser/Subtitle") != nullptr;
  // Queried before the track lock: a caps query may reach other elements.
  GstCaps* subtitleCaps = subtitleParser ? gst_pad_query_caps(pad, nullptr) : nullptr;

  std::lock_guard<std::mutex> lock(trackMutex_);
  bool external = false;
  // When the pad's stream id equals that of a demuxer pad, the subtitle is embedded in the media
  // and the parser goes to the next branch, since its class also contains "Codec/Parser". Without
  // a match it is taken as a separate subtitle source.
  if (subtitleParser && !HasSameStreamIdInDemux(pad)) {
    MEDIA_LOGI("external subtitle parser, handle it as demux");
    trackVec_.emplace_back(const_cast<GstElement*>(elem));
    trackVec_.back().external = true;
    external = true;
  } else if (std::strstr(klass, "Codec/Parser") != nullptr) {
    // The pad gets no record of its own. GetTrackParse uses this set to route its events by stream
    // id to the demuxer pad it belongs to.
    parsePadSet_.insert(pad);
    MEDIA_LOGD("Parser pad:0x%{public}06lX", MediaFakePointer(pad));
    if (subtitleCaps != nullptr) {
      gst_caps_unref(subtitleCaps);
    }
    return true;
  }
  for (auto& demux : trackVec_) {
    if (demux.demux != elem) {
      continue;
    }
    Format record;
    // -1 stands until GetUsedDemux matches the stream to a selector pad. The number is the count
    // before this pad, so a demuxer's first pad gets 0 and its second gets 1.
    record.PutIntValue(kInnerIndexKey, -1);
    record.PutIntValue(kTrackIndexKey, demux.trackcount);
    demux.trackcount += 1;
    // An external subtitle is entered with the caps queried above instead of waiting for a caps
    // event, so its type can already be known when ParseSubtitlePadCaps publishes it.
    if (external) {
      if (subtitleCaps != nullptr) {
        GstMetaParser::ParseStreamCaps(*subtitleCaps, record);
      }
      ParseSubtitlePadCaps(elem, pad, demux, record);
    } else {
      demux.tracks.emplace(pad, record);
      MEDIA_LOGD("demux:0x%{public}06lX trackcount:0x%{public}d pad:0x%{public}06lX", MediaFakePointer(elem),
                 demux.trackcount, MediaFakePointer(pad));
    }
  }
  if (subtitleCaps != nullptr) {
    gst_caps_unref(subtitleCaps);
  }
  return true;
}

// Marks the entry as used right away, where an ordinary demuxer waits for a stream-start at a
// selector. The record is copied into the map, and later events change that copy. UpdateTrackInfo
// still publishes nothing until findTrackInfo_ is set by such a match.
void PlayerTrackParse::ParseSubtitlePadCaps(const GstElement* elem, GstPad* pad, DemuxInfo& demux, Format& record) {
  // REQUIRES: trackMutex_ held; `record` already holds the pad's caps.
  demux.inUse = true;
  demux.tracks.emplace(pad, record);
  UpdateTrackInfo();
  MEDIA_LOGD("subtitle parse:0x%{public}06lX trackcount:0x%{public}d pad:0x%{public}06lX", MediaFakePointer(elem),
             demux.trackcount, MediaFakePointer(pad));
}

// Decides whether a subtitle parser's stream came out of a known demuxer. A pad that has no stream
// id yet gives false, like a stream that is truly unknown.
bool PlayerTrackParse::HasSameStreamIdInDemux(GstPad* pad) {
  // REQUIRES: trackMutex_ held.
  for (const auto& demux : trackVec_) {
    for (const auto& [trackPad, record] : demux.tracks) {
      (void)record;
      if (SameStreamId(pad, trackPad)) {
        MEDIA_LOGD("%{public}s, check failed! ret = %{public}s", "!IsSameStreamId(pad, padIt->first)", "true");
        return true;
      }
    }
  }
  return false;
}

void PlayerTrackParse::OnPadAddedCb(const GstElement* element, GstPad* pad, gpointer userData) {
  auto* parser = static_cast<PlayerTrackParse*>(userData);
  if (element == nullptr || pad == nullptr || parser == nullptr) {
    MEDIA_LOGE("param is nullptr");
    return;
  }
  // Tracks are described by what an element outputs, so sink pads are ignored here. The input
  // selector callback does the opposite and follows its inputs.
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
    return;
  }
  parser->AddProbeToPad(element, pad);
}

void PlayerTrackParse::OnInputSelectPadAddedCb(const GstElement* element, GstPad* pad, gpointer userData) {
  auto* parser = static_cast<PlayerTrackParse*>(userData);
  if (element == nullptr || pad == nullptr || parser == nullptr) {
    MEDIA_LOGE("param is nullptr");
    return;
  }
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SINK) {
    return;
  }
  parser->InputSelectAddProbeToPad(element, pad);
}

// Numbers the selector's sink pads in order of arrival: the first gets 0, the next 1. That number
// becomes the track's inner index once GetUsedDemux finds the stream on this pad. Each selector
// counts for itself, and the number stays assigned even if the probe then fails.
bool PlayerTrackParse::InputSelectAddProbeToPad(const GstElement* elem, GstPad* pad) {
  {
    std::lock_guard<std::mutex> lock(trackMutex_);
    auto it = inputSelectMap_.find(const_cast<GstElement*>(elem));
    if (it == inputSelectMap_.end()) {
      MEDIA_LOGE("Unregistered elements");
      return false;
    }
    it->second.padIndexMap[pad] = it->second.padCount;
    MEDIA_LOGD("AddProbeToPad element %{public}s, pad %{public}s, count %{public}d", NameOf(GST_OBJECT_CAST(elem)),
               NameOf(GST_OBJECT_CAST(pad)), it->second.padCount);
    it->second.padCount += 1;
  }
  // trackMutex_ has been released by the end of the block above, so the two locks are taken one
  // after the other.
  std::lock_guard<std::mutex> lock(probeMutex_);
  gulong id = gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &PlayerTrackParse::InputSelectProbeCallback,
                                this, nullptr);
  if (id == 0) {
    MEDIA_LOGE("add probe for %{public}s's pad %{public}s failed", NameOf(GST_OBJECT_CAST(elem)),
               NameOf(GST_OBJECT_CAST(pad)));
    return false;
  }
  return RecordProbe(pad, id);
}

// Observes events without altering the data flow: each path returns GST_PAD_PROBE_OK, so the event
// continues downstream.
GstPadProbeReturn PlayerTrackParse::ProbeCallback(GstPad* pad, GstPadProbeInfo* info, gpointer userData) {
  auto* parser = static_cast<PlayerTrackParse*>(userData);
  if (pad == nullptr || info == nullptr || parser == nullptr) {
    MEDIA_LOGE("param is invalid");
    return GST_PAD_PROBE_OK;
  }
  parser->GetTrackParse(pad, info);
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn PlayerTrackParse::InputSelectProbeCallback(GstPad* pad, GstPadProbeInfo* info,
                                                             gpointer userData) {
  auto* parser = static_cast<PlayerTrackParse*>(userData);
  if (pad == nullptr || info == nullptr || parser == nullptr) {
    MEDIA_LOGE("param is nullptr");
    return GST_PAD_PROBE_OK;
  }
  parser->GetUsedDemux(pad, info);
  return GST_PAD_PROBE_OK;
}

// Finds the record that an event belongs to. A demuxer pad is looked up directly. A parser pad is
// matched by stream id, so details that the parser learns, such as a frame size in its caps, end
// up in the record of the demuxer pad feeding it. With no match the event is ignored.
void PlayerTrackParse::GetTrackParse(GstPad* pad, GstPadProbeInfo* info) {
  std::lock_guard<std::mutex> lock(trackMutex_);
  if (parsePadSet_.count(pad) == 0) {
    for (auto& demux : trackVec_) {
      auto it = demux.tracks.find(pad);
      if (it != demux.tracks.end()) {
        ParseTrackInfo(pad, info, it->second);
        return;
      }
    }
    return;
  }
  for (auto& demux : trackVec_) {
    for (auto& [trackPad, record] : demux.tracks) {
      if (SameStreamId(pad, trackPad)) {
        ParseTrackInfo(pad, info, record);
        return;
      }
    }
  }
}

// Merges caps or tags into the record and refreshes the lists; other events are ignored. The
// record lies inside trackVec_, so the caller's lock must be held throughout.
void PlayerTrackParse::ParseTrackInfo(GstPad* pad, GstPadProbeInfo* info, Format& record) {
  // REQUIRES: trackMutex_ held.
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) == 0) {
    return;
  }
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (event == nullptr) {
    MEDIA_LOGE("event is null");
    return;
  }
  if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
    GstCaps* caps = nullptr;
    // The caps, like the tag list below, remain the property of the event and must not be
    // unreferenced.
    gst_event_parse_caps(event, &caps);
    if (caps == nullptr) {
      MEDIA_LOGE("caps is nullptr");
      return;
    }
    GstMetaParser::ParseStreamCaps(*caps, record);
    MEDIA_LOGD("catch caps at pad %{public}s:0x%{public}06lX", NameOf(GST_OBJECT_CAST(pad)), MediaFakePointer(pad));
    UpdateTrackInfo();
  } else if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
    GstTagList* tags = nullptr;
    gst_event_parse_tag(event, &tags);
    if (tags == nullptr) {
      MEDIA_LOGE("tags is nullptr");
      return;
    }
    GstMetaParser::ParseTagList(*tags, record);
    MEDIA_LOGD("catch tags at pad %{public}s:0x%{public}06lX", NameOf(GST_OBJECT_CAST(pad)), MediaFakePointer(pad));
    UpdateTrackInfo();
  }
}

// Searches each selector for the pad and returns its arrival number, or -1 if no selector knows
// it. That is the same value a new record starts with.
int32_t PlayerTrackParse::GetInputSelectPadIndex(GstPad* pad) {
  // REQUIRES: trackMutex_ held.
  if (pad == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "pad != nullptr", "-1");
    return -1;
  }
  for (const auto& [selector, info] : inputSelectMap_) {
    (void)selector;
    auto it = info.padIndexMap.find(pad);
    if (it != info.padIndexMap.end()) {
      return it->second;
    }
  }
  return -1;
}

// Learns which demuxer feeds the selectors. Several demuxers may be registered, for instance one
// nested behind another, and those whose streams do not arrive here stay unused and are skipped by
// UpdateTrackInfo. Only STREAM_START is examined, because it carries the stream id.
void PlayerTrackParse::GetUsedDemux(GstPad* pad, GstPadProbeInfo* info) {
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) == 0) {
    MEDIA_LOGE("%{public}s, check failed!", "info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM");
    return;
  }
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (event == nullptr) {
    MEDIA_LOGE("event is null");
    return;
  }
  if (GST_EVENT_TYPE(event) != GST_EVENT_STREAM_START) {
    return;
  }
  const gchar* currentStreamId = nullptr;
  // This id points into the event and is not freed, unlike the copy that gst_pad_get_stream_id
  // returns in the loop.
  gst_event_parse_stream_start(event, &currentStreamId);
  if (currentStreamId == nullptr) {
    MEDIA_LOGE("current_stream_id is nullptr");
    return;
  }
  std::lock_guard<std::mutex> lock(trackMutex_);
  for (auto& demux : trackVec_) {
    for (auto& [trackPad, record] : demux.tracks) {
      gchar* streamId = gst_pad_get_stream_id(trackPad);
      if (streamId == nullptr) {
        MEDIA_LOGD("%{public}s, check failed!", "stream_id != nullptr && current_stream_id != nullptr");
        continue;
      }
      bool same = std::strcmp(streamId, currentStreamId) == 0;
      g_free(streamId);
      if (!same) {
        continue;
      }
      // Opens the getters, which return MSERR_INVALID_OPERATION until a first match has been made.
      findTrackInfo_ = true;
      demux.inUse = true;
      int32_t innerIndex = GetInputSelectPadIndex(pad);
      record.PutIntValue(kInnerIndexKey, innerIndex);
      MEDIA_LOGI("Matched to pad:0x%{public}06lX, index:%{public}d, streamid:%{public}s", MediaFakePointer(trackPad),
                 innerIndex, currentStreamId);
      UpdateTrackInfo();
      return;
    }
  }
}

// Undoes the registration of a demuxer or selector and disconnects the handlers of any element
// passed in. Pad probes are left in padProbes_ with their references; Stop releases them.
void PlayerTrackParse::OnElementUnSetup(GstElement& elem) {
  const gchar* klass = KlassOf(&elem);
  if (klass == nullptr) {
    MEDIA_LOGE("gst_element_get_metadata return nullptr");
    return;
  }
  const char* name = NameOf(GST_OBJECT_CAST(&elem));
  std::lock_guard<std::mutex> lock(trackMutex_);
  if (std::strstr(klass, "Codec/Demuxer") != nullptr) {
    MEDIA_LOGI("UnSetUp Demuxer elem %{public}s", name);
    for (auto it = trackVec_.begin(); it != trackVec_.end(); ++it) {
      if (it->demux == &elem) {
        trackVec_.erase(it);
        MEDIA_LOGI("remove demux from trackVec 0x%{public}06lX", MediaFakePointer(&elem));
        // Leaving the loop is required, since erase has invalidated the iterator.
        break;
      }
    }
  }
  if (std::strstr(name, "inputselector") != nullptr) {
    MEDIA_LOGI("UnSetUp inputselector elem %{public}s", name);
    inputSelectMap_.erase(&elem);
    if (inputSelectMap_.empty()) {
      // Without a selector no stream can be matched, so queries fail again until a new selector
      // sees a known stream-start.
      findTrackInfo_ = false;
      MEDIA_LOGI("0x%{public}06lX Remove all inputselect plugins", MediaFakePointer(this));
    }
  }
  // The only place two locks are held: the signal lock inside the track lock.
  std::lock_guard<std::mutex> signalLock(signalMutex_);
  // An element without recorded handlers is simply skipped. Otherwise this drops the reference
  // that AddSignalIds took.
  RemoveSignalIds(&elem);
}

// Drops all track state, then the probes, then the signal handlers, taking one lock at a time.
// Calling it again is harmless: the destructor does so after an explicit Stop and finds the
// containers empty. Nothing here clears isStopping_, so OnElementSetup ignores further elements.
void PlayerTrackParse::Stop() {
  MEDIA_LOGD("Stop");
  // Set first so that elements arriving during the clean-up are not registered.
  isStopping_.store(true);
  {
    // Records go before the probes, so a probe that still fires finds nothing to update.
    std::lock_guard<std::mutex> lock(trackMutex_);
    videoTracks_.clear();
    audioTracks_.clear();
    subtitleTracks_.clear();
    findTrackInfo_ = false;
    updated_ = false;
    inputSelectMap_.clear();
    parsePadSet_.clear();
    trackVec_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(probeMutex_);
    for (auto& [pad, id] : padProbes_) {
      MEDIA_LOGD("remove_probe pad %{public}s", NameOf(GST_OBJECT_CAST(pad)));
      // trackMutex_ is not held here, so a probe callback waiting for it can finish. The probe is
      // removed before the unref, which may free the pad.
      gst_pad_remove_probe(pad, id);
      gst_object_unref(pad);
    }
    padProbes_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(signalMutex_);
    for (auto& [element, ids] : signalIds_) {
      for (gulong id : ids) {
        g_signal_handler_disconnect(element, id);
      }
      // One unref per element, however many handler ids it had, matching the single reference
      // taken in AddSignalIds.
      gst_object_unref(element);
    }
    signalIds_.clear();
  }
}

}  // namespace Media
}  // namespace MIVO
