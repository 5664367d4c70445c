#include "avmeta_elem_meta_collector.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "gst_meta_parser.h"
#include "avmeta_gst_names.h"
#include "media_log.h"
#include "playbin_ctrler_base.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVMetaElemCollector");
constexpr int64_t kNsPerMs = 1000000;
constexpr uint32_t kArtPictureFlags = 2;
}  // namespace

namespace MIVO {
namespace Media {

using Wrapper = ThizWrapper<AVMetaElemMetaCollector>;

namespace {
void DestroyWrapper(gpointer data)
{
  Wrapper::OnDestory(data, nullptr);
}
}  // namespace

const std::unordered_map<int32_t, std::string_view>& AVMetadataKeyMapping()
{
  static const std::unordered_map<int32_t, std::string_view> mapping = {
      {AV_KEY_ALBUM, INNER_META_KEY_ALBUM},
      {AV_KEY_ALBUM_ARTIST, INNER_META_KEY_ALBUM_ARTIST},
      {AV_KEY_ARTIST, INNER_META_KEY_ARTIST},
      {AV_KEY_AUTHOR, INNER_META_KEY_AUTHOR},
      {AV_KEY_DATE_TIME, INNER_META_KEY_DATE_TIME},
      {AV_KEY_DATE_TIME_FORMAT, ""},
      {AV_KEY_COMPOSER, INNER_META_KEY_COMPOSER},
      {AV_KEY_DURATION, ""},
      {AV_KEY_GENRE, INNER_META_KEY_GENRE},
      {AV_KEY_HAS_AUDIO, ""},
      {AV_KEY_HAS_VIDEO, ""},
      {AV_KEY_MIME_TYPE, INNER_META_KEY_MIME_TYPE},
      {AV_KEY_TRACK_COUNT, ""},
      {AV_KEY_SAMPLE_RATE, INNER_META_KEY_SAMPLE_RATE},
      {AV_KEY_TITLE, INNER_META_KEY_TITLE},
      {AV_KEY_VIDEO_HEIGHT, INNER_META_KEY_VIDEO_HEIGHT},
      {AV_KEY_VIDEO_WIDTH, INNER_META_KEY_VIDEO_WIDTH},
      {AV_KEY_VIDEO_ORIENTATION, INNER_META_KEY_VIDEO_ORIENTATION},
  };
  return mapping;
}

std::string Metadata::GetMeta(int32_t key) const
{
  auto it = tbl_.find(key);
  return it == tbl_.end() ? std::string() : it->second;
}

void ConvertToAVMeta(const Format& format, Metadata& meta)
{
  for (const auto& [key, innerKey] : AVMetadataKeyMapping()) {
    if (innerKey.empty() || innerKey == INNER_META_KEY_MIME_TYPE) {
      continue;
    }
    std::string formatKey(innerKey);
    switch (format.GetValueType(formatKey)) {
      case FORMAT_TYPE_INT32: {
        int32_t value = 0;
        (void)format.GetIntValue(formatKey, value);
        meta.SetMeta(key, std::to_string(value));
        break;
      }
      case FORMAT_TYPE_STRING: {
        std::string value;
        (void)format.GetStringValue(formatKey, value);
        meta.SetMeta(key, value);
        break;
      }
      default:
        break;
    }
  }
}

void PopulateMeta(Metadata& meta)
{
  bool hadDateTime = meta.HasMeta(AV_KEY_DATE_TIME);
  std::string dateTime = meta.GetMeta(AV_KEY_DATE_TIME);
  for (const auto& row : AVMetadataKeyMapping()) {
    if (meta.HasMeta(row.first)) {
      continue;
    }
    if (row.first == AV_KEY_DATE_TIME_FORMAT && hadDateTime) {
      meta.SetMeta(row.first, FormatDataTime(dateTime));
    } else {
      meta.SetMeta(row.first, "");
    }
  }
}

std::string FormatDataTime(const std::string& dataTime)
{
  size_t space = dataTime.find(' ');
  std::string date = dataTime.substr(0, space);
  std::string time = space == std::string::npos ? std::string() : dataTime.substr(space);
  size_t dashes = std::count(date.begin(), date.end(), '-');
  if (dashes == 0) {
    date += "-01-01";
  } else if (dashes == 1) {
    date += "-01";
  }
  if (space == std::string::npos) {
    time = " 00:00:00";
  } else {
    size_t colons = std::count(time.begin(), time.end(), ':');
    if (colons == 0) {
      time += ":00:00";
    } else if (colons == 1) {
      time += ":00";
    } else {
      time = time.substr(0, time.find('.'));
    }
  }
  MEDIA_LOGD("AV_KEY_DATE_TIME_FORMAT is: %{public}s%{public}s", date.c_str(), time.c_str());
  return date + time;
}

std::shared_ptr<AVMetaElemMetaCollector> AVMetaElemMetaCollector::Create(AVMetaSourceType type,
                                                                         const UpdateCallback& callback)
{
  switch (type) {
    case TYPEFIND:
      return std::make_shared<TypeFindMetaCollector>(type, callback);
    case DEMUXER:
      return std::make_shared<DemuxerMetaCollector>(type, callback);
    case PARSER:
      return std::make_shared<ParserMetaCollector>(type, callback);
    default:
      MEDIA_LOGE("unknown type: %{public}hhu", static_cast<uint8_t>(type));
      return nullptr;
  }
}

AVMetaElemMetaCollector::AVMetaElemMetaCollector(AVMetaSourceType type, const UpdateCallback& callback)
    : type_(type), callback_(callback)
{
  MEDIA_LOGD("enter ctor, instance: 0x%{public}06lX, type: %{public}hhu", MediaFakePointer(this),
             static_cast<uint8_t>(type_));
}

AVMetaElemMetaCollector::~AVMetaElemMetaCollector()
{
  MEDIA_LOGD("enter dtor, instance: 0x%{public}06lX", MediaFakePointer(this));
  // Probes and handlers a missing Stop left answer through their weak
  // wrappers; only the references go.
  for (auto& entry : signalIds_) {
    gst_object_unref(entry.first);
  }
  for (auto& entry : padProbes_) {
    gst_object_unref(entry.first);
  }
}

void AVMetaElemMetaCollector::Stop()
{
  std::lock_guard<std::mutex> lock(mutex_);
  stopCollecting_ = true;
  for (auto& [elem, id] : signalIds_) {
    g_signal_handler_disconnect(elem, id);
    gst_object_unref(elem);
  }
  signalIds_.clear();
  for (auto& [pad, id] : padProbes_) {
    gst_pad_remove_probe(pad, id);
    gst_object_unref(pad);
  }
  padProbes_.clear();
}

bool AVMetaElemMetaCollector::IsMetaCollected()
{
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : trackInfos_) {
    if (entry.second.valid && entry.second.format.GetFormatMap().empty()) {
      return false;
    }
  }
  return !allMeta_.tbl_.empty();
}

std::shared_ptr<AVSharedMemory> AVMetaElemMetaCollector::FetchArtPicture()
{
  std::lock_guard<std::mutex> lock(mutex_);
  auto picture = DoFetchArtPicture(globalFormat_);
  for (auto it = trackInfos_.begin(); picture == nullptr && it != trackInfos_.end(); ++it) {
    picture = DoFetchArtPicture(it->second.format);
  }
  return picture;
}

std::shared_ptr<AVSharedMemory> AVMetaElemMetaCollector::DoFetchArtPicture(const Format& format)
{
  std::string key(INNER_META_KEY_IMAGE);
  if (!format.ContainKey(key)) {
    MEDIA_LOGW("Not contains INNER_META_KEY_IMAGE");
    return nullptr;
  }
  MEDIA_LOGD("has art picture");
  uint8_t* addr = nullptr;
  size_t size = 0;
  (void)format.GetBuffer(key, &addr, size);
  if (addr == nullptr || size == 0 || size > kMaxArtPictureSize) {
    MEDIA_LOGW("invalid param, size = %{public}zu", size);
    return nullptr;
  }
  auto picture = AVSharedMemoryBase::CreateFromLocal(static_cast<int32_t>(size), kArtPictureFlags, "artpic");
  if (picture == nullptr || picture->GetBase() == nullptr) {
    MEDIA_LOGE("create art pic failed");
    return nullptr;
  }
  if (static_cast<size_t>(picture->GetSize()) < size) {
    MEDIA_LOGE("memcpy_s failed");
    return nullptr;
  }
  std::memcpy(picture->GetBase(), addr, size);
  return picture;
}

bool AVMetaElemMetaCollector::AddProbeToPadList(GList* pads)
{
  for (GList* node = pads; node != nullptr; node = node->next) {
    if (node->data == nullptr) {
      MEDIA_LOGE("%{public}s, check failed!", "padNode->data != nullptr");
      continue;
    }
    if (!AddProbeToPad(*GST_PAD_CAST(node->data))) {
      MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "AddProbeToPad(*pad)", "false");
      return false;
    }
  }
  return true;
}

bool AVMetaElemMetaCollector::AddProbeToPad(GstPad& pad)
{
  if (!DoAddProbeToPad(pad)) {
    return false;
  }
  // Caps and tags that passed before the probe came are sticky on the pad.
  std::vector<GstEvent*> sticky;
  gst_pad_sticky_events_foreach(
      &pad,
      +[](GstPad*, GstEvent** event, gpointer data) -> gboolean {
        if (GST_EVENT_TYPE(*event) == GST_EVENT_CAPS || GST_EVENT_TYPE(*event) == GST_EVENT_TAG) {
          static_cast<std::vector<GstEvent*>*>(data)->push_back(gst_event_ref(*event));
        }
        return TRUE;
      },
      &sticky);
  for (GstEvent* event : sticky) {
    OnEventProbe(pad, *event);
    gst_event_unref(event);
  }
  return true;
}

bool AVMetaElemMetaCollector::DoAddProbeToPad(GstPad& pad)
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopCollecting_) {
    MEDIA_LOGI("stop collecting...");
    return false;
  }
  auto* wrapper = new (std::nothrow) Wrapper(weak_from_this());
  if (wrapper == nullptr) {
    return false;
  }
  gulong id = gst_pad_add_probe(&pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, ProbeCallback, wrapper, DestroyWrapper);
  if (id == 0) {
    MEDIA_LOGE("add probe for %{public}s's pad %{public}s failed", ParentNameOf(pad).c_str(),
               NameOf(GST_OBJECT_CAST(&pad)).c_str());
    return false;
  }
  // Held so that Stop never meets a pad its element dropped meanwhile.
  if (padProbes_.count(&pad) == 0) {
    gst_object_ref(&pad);
  } else {
    gst_pad_remove_probe(&pad, padProbes_[&pad]);
  }
  padProbes_[&pad] = id;
  (void)trackInfos_.emplace(&pad, TrackInfo());
  trackCount_++;
  MEDIA_LOGD("add probe to pad %{public}s of %{public}s", NameOf(GST_OBJECT_CAST(&pad)).c_str(),
             ParentNameOf(pad).c_str());
  return true;
}

bool AVMetaElemMetaCollector::ConnectSignal(GstElement& elem, const char* signal, GCallback handler)
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopCollecting_) {
    MEDIA_LOGI("stop collecting...");
    return false;
  }
  auto* wrapper = new (std::nothrow) Wrapper(weak_from_this());
  if (wrapper == nullptr) {
    return false;
  }
  gulong id = g_signal_connect_data(&elem, signal, handler, wrapper, Wrapper::OnDestory, static_cast<GConnectFlags>(0));
  if (id == 0) {
    MEDIA_LOGE("connect signal '%{public}s' to %{public}s failed", signal, NameOf(GST_OBJECT_CAST(&elem)).c_str());
    return false;
  }
  if (signalIds_.count(&elem) == 0) {
    gst_object_ref(&elem);
  } else {
    g_signal_handler_disconnect(&elem, signalIds_[&elem]);
  }
  signalIds_[&elem] = id;
  return true;
}

void AVMetaElemMetaCollector::ReportUpdate(std::unique_lock<std::mutex>& lock, const Metadata& meta)
{
  if (!callback_) {
    return;
  }
  Metadata snapshot = meta;
  lock.unlock();
  callback_(snapshot);
  lock.lock();
}

GstPadProbeReturn AVMetaElemMetaCollector::ProbeCallback(GstPad* pad, GstPadProbeInfo* info, gpointer userData)
{
  if (pad == nullptr || info == nullptr || userData == nullptr) {
    MEDIA_LOGE("param is invalid");
    return GST_PAD_PROBE_OK;
  }
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz == nullptr) {
    return GST_PAD_PROBE_OK;
  }
  if ((static_cast<uint32_t>(info->type) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) != 0) {
    GstEvent* event = gst_pad_probe_info_get_event(info);
    if (event == nullptr) {
      MEDIA_LOGE("event is null");
    } else {
      thiz->OnEventProbe(*pad, *event);
    }
  }
  return GST_PAD_PROBE_OK;
}

void AVMetaElemMetaCollector::OnEventProbe(GstPad& pad, GstEvent& event)
{
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopCollecting_) {
    MEDIA_LOGI("stop collecting...");
    return;
  }
  if (trackInfos_.count(&pad) == 0) {
    MEDIA_LOGE("unrecognized pad %{public}s", NameOf(GST_OBJECT_CAST(&pad)).c_str());
    return;
  }
  if (GST_EVENT_TYPE(&event) == GST_EVENT_TAG) {
    QueryDuration(lock, pad);
    GstTagList* tagList = nullptr;
    gst_event_parse_tag(&event, &tagList);
    if (tagList == nullptr) {
      MEDIA_LOGE("taglist is nullptr");
      return;
    }
    MEDIA_LOGI("catch tags at pad %{public}s", NameOf(GST_OBJECT_CAST(&pad)).c_str());
    ParseTagList(lock, pad, *tagList);
  } else if (GST_EVENT_TYPE(&event) == GST_EVENT_CAPS) {
    GstCaps* caps = nullptr;
    gst_event_parse_caps(&event, &caps);
    if (caps == nullptr) {
      MEDIA_LOGE("caps is nullptr");
      return;
    }
    MEDIA_LOGI("catch caps at pad %{public}s", NameOf(GST_OBJECT_CAST(&pad)).c_str());
    ParseCaps(lock, pad, *caps);
  }
}

// The track is looked up again after every callback: the lock was released.
void AVMetaElemMetaCollector::ParseTagList(std::unique_lock<std::mutex>& lock, GstPad& pad, const GstTagList& tagList)
{
  auto it = trackInfos_.find(&pad);
  if (stopCollecting_ || it == trackInfos_.end() || !it->second.valid) {
    return;
  }
  bool global = gst_tag_list_get_scope(&tagList) == GST_TAG_SCOPE_GLOBAL;
  MEDIA_LOGI("catch tag %{public}s event", global ? "global" : "stream");
  if (global) {
    if (globalTagCatched_) {
      return;
    }
    globalTagCatched_ = true;
    GstMetaParser::ParseTagList(tagList, globalFormat_);
    ConvertToAVMeta(globalFormat_, allMeta_);
    ReportUpdate(lock, allMeta_);
    return;
  }
  GstMetaParser::ParseTagList(tagList, it->second.format);
  ConvertToAVMeta(it->second.format, it->second.metadata);
  ReportUpdate(lock, it->second.metadata);
}

void AVMetaElemMetaCollector::ParseCaps(std::unique_lock<std::mutex>& lock, GstPad& pad, const GstCaps& caps)
{
  auto it = trackInfos_.find(&pad);
  if (it == trackInfos_.end()) {
    return;
  }
  GstMetaParser::ParseStreamCaps(caps, it->second.format);
  if (!EnsureTrackValid(lock, it->second)) {
    return;
  }
  allMeta_.SetMeta(AV_KEY_TRACK_COUNT, std::to_string(trackCount_));
  ReportUpdate(lock, allMeta_);
  it = trackInfos_.find(&pad);
  if (stopCollecting_ || it == trackInfos_.end()) {
    return;
  }
  ConvertToAVMeta(it->second.format, it->second.metadata);
  ReportUpdate(lock, it->second.metadata);
}

bool AVMetaElemMetaCollector::EnsureTrackValid(std::unique_lock<std::mutex>& lock, TrackInfo& track)
{
  int32_t trackType = 0;
  std::string mime;
  if (track.format.GetIntValue(std::string(INNER_META_KEY_TRACK_TYPE), trackType) &&
      track.format.GetStringValue(std::string(INNER_META_KEY_MIME_TYPE), mime)) {
    if (trackType == 0) {
      track.metadata.SetMeta(AV_KEY_HAS_AUDIO, "yes");
    } else if (trackType == 1) {
      track.metadata.SetMeta(AV_KEY_HAS_VIDEO, "yes");
    }
    return true;
  }
  // A track that failed before is already counted out.
  if (!track.valid) {
    return false;
  }
  track.valid = false;
  if (trackCount_ > 0) {
    trackCount_--;
  }
  allMeta_.SetMeta(AV_KEY_TRACK_COUNT, std::to_string(trackCount_));
  ReportUpdate(lock, allMeta_);
  return false;
}

void AVMetaElemMetaCollector::QueryDuration(std::unique_lock<std::mutex>& lock, GstPad& pad)
{
  GstQuery* query = gst_query_new_duration(GST_FORMAT_TIME);
  if (query == nullptr) {
    MEDIA_LOGE("query is failed");
    return;
  }
  gint64 duration = 0;
  // The query runs upstream through other elements: not under our lock.
  lock.unlock();
  if (gst_pad_query(&pad, query)) {
    gst_query_parse_duration(query, nullptr, &duration);
  }
  lock.lock();
  gst_query_unref(query);
  if (duration < 0) {
    duration = 0;
  }
  if (duration_ >= duration) {
    return;
  }
  duration_ = duration;
  MEDIA_LOGI("update duration to %{public}li", static_cast<long>(duration_));
  allMeta_.SetMeta(AV_KEY_DURATION, std::to_string(duration_ / kNsPerMs));
  ReportUpdate(lock, allMeta_);
}

void AVMetaElemMetaCollector::OnHaveType(const GstElement& elem, const GstCaps& caps)
{
  (void)elem;
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopCollecting_) {
    MEDIA_LOGI("stop collecting...");
    return;
  }
  GstMetaParser::ParseFileMimeType(caps, globalFormat_);
  std::string mime;
  (void)globalFormat_.GetStringValue(std::string(INNER_META_KEY_MIME_TYPE), mime);
  allMeta_.SetMeta(AV_KEY_MIME_TYPE, mime);
  ReportUpdate(lock, allMeta_);
}

void TypeFindMetaCollector::AddMetaSource(GstElement& elem)
{
  (void)ConnectSignal(elem, "have-type", G_CALLBACK(HaveTypeCallback));
}

void TypeFindMetaCollector::HaveTypeCallback(GstElement* elem, guint probability, GstCaps* caps, gpointer userData)
{
  if (elem == nullptr || caps == nullptr || userData == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "elem != nullptr && caps != nullptr && userData != nullptr");
    return;
  }
  MEDIA_LOGD("typefind %{public}s have type, probalibity = %{public}u", NameOf(GST_OBJECT_CAST(elem)).c_str(),
             probability);
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz != nullptr) {
    thiz->OnHaveType(*elem, *caps);
  }
}

void DemuxerMetaCollector::AddMetaSource(GstElement& elem)
{
  GST_OBJECT_LOCK(&elem);
  GList* pads = g_list_copy_deep(elem.srcpads, reinterpret_cast<GCopyFunc>(gst_object_ref), nullptr);
  GST_OBJECT_UNLOCK(&elem);
  bool added = AddProbeToPadList(pads);
  g_list_free_full(pads, gst_object_unref);
  if (!added) {
    MEDIA_LOGE("%{public}s, check failed!", "AddProbeToPadList(*elem.srcpads)");
    return;
  }
  (void)ConnectSignal(elem, "pad-added", G_CALLBACK(PadAddedCallback));
}

void DemuxerMetaCollector::PadAddedCallback(GstElement* elem, GstPad* pad, gpointer userData)
{
  if (elem == nullptr || pad == nullptr || userData == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "elem != nullptr && pad != nullptr && userData != nullptr");
    return;
  }
  MEDIA_LOGD("demuxer %{public}s sinkpad %{public}s added", NameOf(GST_OBJECT_CAST(elem)).c_str(),
             NameOf(GST_OBJECT_CAST(pad)).c_str());
  auto thiz = Wrapper::TakeStrongThiz(userData);
  if (thiz != nullptr) {
    thiz->OnPadAdded(*pad);
  }
}

void ParserMetaCollector::AddMetaSource(GstElement& elem)
{
  GST_OBJECT_LOCK(&elem);
  GList* pads = g_list_copy_deep(elem.srcpads, reinterpret_cast<GCopyFunc>(gst_object_ref), nullptr);
  GST_OBJECT_UNLOCK(&elem);
  (void)AddProbeToPadList(pads);
  g_list_free_full(pads, gst_object_unref);
}

}  // namespace Media
}  // namespace MIVO
