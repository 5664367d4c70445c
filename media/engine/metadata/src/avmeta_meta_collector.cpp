/*
 * Gathers the metadata of a media source while the play-bin builds its pipeline. Each element
 * reported through AddMetaSource is sorted by type and may get a metadata collector, a buffer
 * blocker, or both. Collectors report back through UpdataMeta, which merges into allMeta_, and
 * each such move wakes the getters waiting in WaitCollecting. They return once everything is
 * collected, their key is there, Stop was called or the time is up. mutex_ guards the shared
 * state, and the helpers below the public calls expect it to be held.
 */
#include "avmeta_meta_collector.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "dumper.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVMetaCollector");
}

namespace MIVO {
namespace Media {

namespace {
std::string ElemName(const GstElement& elem)
{
  const gchar* name = GST_OBJECT_NAME(&elem);
  return name == nullptr ? "unknown" : name;
}
}  // namespace

const std::unordered_map<uint8_t, GstElemMetaMatchDesc>& GstElemMetaMatchTable()
{
  static const std::unordered_map<uint8_t, GstElemMetaMatchDesc> table = {
      {TYPEFIND_ELEM, {GST_ELEMENT_METADATA_LONGNAME, {"TypeFind"}}},
      {DEMUXER_ELEM, {GST_ELEMENT_METADATA_KLASS, {"Codec", "Demuxer"}}},
      {PARSER_ELEM, {GST_ELEMENT_METADATA_KLASS, {"Codec", "Parser"}}},
      {DECODER_ELEM, {GST_ELEMENT_METADATA_KLASS, {"Codec", "Decoder"}}},
      {DECODEBIN_ELEM, {GST_ELEMENT_METADATA_LONGNAME, {"Decoder Bin"}}},
  };
  return table;
}

// The first match in the listed order wins. Each type in the list needs a row in the table, as
// at() throws on a missing one.
GstElemType MatchElemType(const GstElement& elem)
{
  const auto& table = GstElemMetaMatchTable();
  for (uint8_t type : {DECODEBIN_ELEM, DECODER_ELEM, PARSER_ELEM, DEMUXER_ELEM, TYPEFIND_ELEM}) {
    const auto& row = table.at(type);
    if (MatchElementByMeta(elem, row.metaKey, row.expectedFields)) {
      return static_cast<GstElemType>(type);
    }
  }
  return UNKNOWN_ELEM;
}

// Swaps the element's queue limits for the collector's own and keeps the old ones for the
// destructor, holding a reference on the element until then.
AVMetaMetaCollector::MultiQueueCutOut::MultiQueueCutOut(GstElement& elem)
    : mq(GST_ELEMENT_CAST(gst_object_ref(&elem)))
{
  // g_object_get writes through bare pointers, so these locals have exactly the types of the
  // properties.
  guint bytes = 0;
  guint buffers = 0;
  guint64 time = 0;
  g_object_get(mq, "max-size-bytes", &bytes, "max-size-buffers", &buffers, "max-size-time", &time, nullptr);
  maxBytes = bytes;
  maxBuffers = buffers;
  maxTime = time;
  MEDIA_LOGI("mq curr maxBytes: %{public}u, maxBuffers: %{public}u, maxTimes: %{public}lu", maxBytes, maxBuffers,
             static_cast<unsigned long>(maxTime));
  g_object_set(mq, "max-size-bytes", static_cast<guint>(kMqMaxBytes), "max-size-buffers",
               static_cast<guint>(kMqMaxBuffers), "max-size-time", static_cast<guint64>(kMqMaxTime), nullptr);
}

// With hidden set the limits stay as they are, and only the reference is released.
AVMetaMetaCollector::MultiQueueCutOut::~MultiQueueCutOut()
{
  if (!hidden) {
    g_object_set(mq, "max-size-bytes", static_cast<guint>(maxBytes), "max-size-buffers",
                 static_cast<guint>(maxBuffers), "max-size-time", static_cast<guint64>(maxTime), nullptr);
  }
  gst_object_unref(mq);
}

AVMetaMetaCollector::AVMetaMetaCollector()
{
  MEDIA_LOGD("enter ctor, instance: 0x%{public}06lX", MediaFakePointer(this));
}

AVMetaMetaCollector::~AVMetaMetaCollector()
{
  MEDIA_LOGD("enter dtor, instance: 0x%{public}06lX", MediaFakePointer(this));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    collectors_.clear();
    blockers_.clear();
  }
  mqCutOut_.reset();
}

void AVMetaMetaCollector::Start()
{
  MEDIA_LOGD("start collecting...");
}

// The type is counted first, because the two calls after it look at elemTypeCount_ to see whether
// a demuxer is present.
void AVMetaMetaCollector::AddMetaSource(GstElement& elem)
{
  MEDIA_LOGD("enter");
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopCollecting_) {
    return;
  }
  GstElemType type = ProbeElemType(elem);
  AddElemCollector(elem, type);
  AddElemBlocker(elem, type);
  NotifyMoved();
}

void AVMetaMetaCollector::RemoveMetaSource(GstElement& elem)
{
  MEDIA_LOGD("enter");
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopCollecting_) {
    return;
  }
  RemoveElemBlocker(elem, ProbeElemType(elem));
  NotifyMoved();
}

// The flag is set before anything is taken down, so waiting getters return with what they have and
// later sources and updates are ignored. Nothing here clears it again.
void AVMetaMetaCollector::Stop(bool remove)
{
  MEDIA_LOGD("stop collecting...");
  std::lock_guard<std::mutex> lock(mutex_);
  stopCollecting_ = true;
  cond_.notify_all();
  StopBlocker(remove);
  for (auto& collector : collectors_) {
    collector->Stop();
  }
}

GstElemType AVMetaMetaCollector::ProbeElemType(const GstElement& elem)
{
  GstElemType type = MatchElemType(elem);
  // The table has no row for an unknown type, so the lookup below must not be reached with one.
  if (type == UNKNOWN_ELEM) {
    return type;
  }
  // A tag demuxer (id3demux, apedemux) strips a tag block off one stream,
  // usually pulled from: its pad shows neither caps nor buffers. The parser
  // behind it describes the stream, as it would without it.
  if (type == DEMUXER_ELEM && MatchElementByMeta(elem, GST_ELEMENT_METADATA_KLASS, {"Demuxer", "Metadata"})) {
    MEDIA_LOGD("tag demuxer %{public}s, watched through its parser", ElemName(elem).c_str());
    return UNKNOWN_ELEM;
  }
  const auto& row = GstElemMetaMatchTable().at(type);
  std::string desc = "metaKey: " + std::string(row.metaKey) + ", expected field: ";
  for (const auto& word : row.expectedFields) {
    desc += std::string(word) + " ";
  }
  MEDIA_LOGD("find %{public}s, %{public}s", ElemName(elem).c_str(), desc.c_str());
  // A tag demuxer returns above without being counted. A parser behind id3demux is therefore
  // handled as if there were no demuxer and gets its own collector.
  elemTypeCount_[type]++;
  return type;
}

void AVMetaMetaCollector::AddElemCollector(GstElement& elem, GstElemType type)
{
  if (type == DECODEBIN_ELEM) {
    // The old limits must be back before the new object reads them. Otherwise, for the same
    // element, it would save the collector's limits as the original ones.
    mqCutOut_.reset();
    mqCutOut_ = std::make_unique<MultiQueueCutOut>(elem);
    return;
  }
  if (type == DECODER_ELEM || type == UNKNOWN_ELEM) {
    return;
  }
  for (auto& collector : collectors_) {
    // There is one collector for each type; a further element of that type becomes another source
    // of it.
    if (static_cast<uint8_t>(collector->GetType()) == type) {
      collector->AddMetaSource(elem);
      return;
    }
  }
  // Behind a demuxer a parser does not start a collector of its own.
  if (type == PARSER_ELEM && elemTypeCount_.count(DEMUXER_ELEM) != 0) {
    return;
  }
  // The collector belongs to this object, so a strong pointer in its callback would keep both
  // alive for good. UpdataMeta locks mutex_, which is held here, so the callback must not run
  // inside this call.
  std::weak_ptr<AVMetaMetaCollector> weak = weak_from_this();
  auto collector = AVMetaElemMetaCollector::Create(static_cast<AVMetaSourceType>(type), [weak](const Metadata& meta) {
    if (auto thiz = weak.lock()) {
      thiz->UpdataMeta(meta);
    }
  });
  if (collector == nullptr) {
    MEDIA_LOGE("%{public}s, check failed!", "collector != nullptr");
    return;
  }
  collector->AddMetaSource(elem);
  collectors_.push_back(std::move(collector));
}

// A demuxer gets direction true and a decoder false. A parser gets true when it stands alone and
// false once a demuxer has been counted.
void AVMetaMetaCollector::AddElemBlocker(GstElement& elem, GstElemType type)
{
  if (type == TYPEFIND_ELEM || type == DECODEBIN_ELEM || type == UNKNOWN_ELEM) {
    return;
  }
  bool direction = true;
  if (type == PARSER_ELEM) {
    direction = elemTypeCount_.count(DEMUXER_ELEM) == 0;
  } else if (type == DECODER_ELEM) {
    direction = false;
  }
  std::weak_ptr<AVMetaMetaCollector> weak = weak_from_this();
  auto blocker = std::make_shared<AVMetaBufferBlocker>(elem, direction, [weak]() {
    if (auto thiz = weak.lock()) {
      std::lock_guard<std::mutex> lock(thiz->mutex_);
      thiz->NotifyMoved();
    }
  });
  blocker->Init();
  blockers_[type].push_back(std::move(blocker));
}

// Looks through the lists of all types for the element's name and drops the first blocker that has
// it.
void AVMetaMetaCollector::RemoveElemBlocker(const GstElement& elem, GstElemType type)
{
  if (type == TYPEFIND_ELEM || type == DECODEBIN_ELEM || type == UNKNOWN_ELEM) {
    return;
  }
  std::string name = ElemName(elem);
  for (auto& [blockerType, list] : blockers_) {
    (void)blockerType;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (*it != nullptr && (*it)->GetElemName() == name) {
        MEDIA_LOGD("Remove %{public}s", name.c_str());
        list.erase(it);
        return;
      }
    }
  }
}

// With remove the blockers are removed and the queue limits go back to the saved ones. Without it
// the blockers are hidden and the limits are left alone, which is why hidden is set before the
// reset.
void AVMetaMetaCollector::StopBlocker(bool remove)
{
  for (auto& [type, list] : blockers_) {
    (void)type;
    for (auto& blocker : list) {
      if (blocker == nullptr) {
        MEDIA_LOGE("%{public}s, check failed!", "blocker != nullptr");
        continue;
      }
      if (remove) {
        blocker->Remove();
      } else {
        blocker->Hide();
      }
    }
  }
  if (!remove && mqCutOut_ != nullptr) {
    mqCutOut_->hidden = true;
  }
  mqCutOut_.reset();
}

void AVMetaMetaCollector::UpdataMeta(const Metadata& metadata)
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopCollecting_) {
    return;
  }
  for (const auto& [key, value] : metadata.tbl_) {
    allMeta_.SetMeta(key, value);
  }
  NotifyMoved();
}

// Call with mutex_ held, on the thread that made the progress: its CPU clock joins workers_ once,
// and all clocks are marked anew so that WorkersBusyNs counts from this move.
void AVMetaMetaCollector::NotifyMoved()
{
  clockid_t clock;
  if (pthread_getcpuclockid(pthread_self(), &clock) == 0 &&
      std::none_of(workers_.begin(), workers_.end(), [clock](const Worker& w) { return w.clock == clock; })) {
    workers_.push_back(Worker{clock, 0});
  }
  lastMove_ = std::chrono::steady_clock::now();
  (void)WorkersBusyNs(true);
  cond_.notify_all();
}

// Adds up the CPU time the known threads used since their marks: 4 ms on one and 1 ms on another
// give 5 ms. A clock that cannot be read is skipped, and a reading below its mark counts as 0.
int64_t AVMetaMetaCollector::WorkersBusyNs(bool mark)
{
  constexpr int64_t kNsPerS = 1000000000;
  int64_t busy = 0;
  for (auto& worker : workers_) {
    struct timespec spent = {};
    if (clock_gettime(worker.clock, &spent) != 0) {
      continue;
    }
    int64_t ns = static_cast<int64_t>(spent.tv_sec) * kNsPerS + spent.tv_nsec;
    busy += std::max<int64_t>(0, ns - worker.markNs);
    if (mark) {
      worker.markNs = ns;
    }
  }
  return busy;
}

template <typename Done>
bool AVMetaMetaCollector::WaitCollecting(std::unique_lock<std::mutex>& lock, Done done)
{
  // Counted from the latest move, not from the call, and longer while the
  // threads that moved it are at work: under load one step of the play-bin
  // (plugging the demuxer, where playbin matches every decoder with every
  // sink) took more than a fixed limit gives, with nothing to see from here.
  auto start = std::chrono::steady_clock::now();
  auto latest = start + std::chrono::milliseconds(kMaxWaitMs);
  constexpr int64_t kNsPerMs = 1000000;
  while (!done()) {
    auto now = std::chrono::steady_clock::now();
    // A move older than the call does not shorten the wait. With the call at 0 ms and a move at
    // 300 ms the limit is 300 ms plus kWaitMs, but never past latest.
    auto until = std::min(std::max(start, lastMove_) + std::chrono::milliseconds(kWaitMs), latest);
    if (now >= until && now < latest && WorkersBusyNs(false) >= kBusyMs * kNsPerMs) {
      MEDIA_LOGD("no move for %{public}d ms, its threads still at work", kWaitMs);
      // Busy threads count as a move: the wait starts over with fresh marks, so the next extension
      // needs new work.
      lastMove_ = now;
      (void)WorkersBusyNs(true);
      continue;
    }
    if (now >= until) {
      auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
      MEDIA_LOGW("collection not complete after %{public}d ms", static_cast<int>(waited.count()));
      return false;
    }
    (void)cond_.wait_until(lock, until);
  }
  return true;
}

// Complete means that each collector has its metadata and each blocker is removed or has seen a
// buffer.
bool AVMetaMetaCollector::CheckCollectCompleted()
{
  // Before the first elements arrive the loops below would find nothing open and report completion
  // too early. Erasing a blocker leaves its type entry in blockers_, so a later removal does not
  // bring this case back.
  if (collectors_.empty() || blockers_.empty()) {
    return false;
  }
  for (auto& collector : collectors_) {
    if (!collector->IsMetaCollected()) {
      return false;
    }
  }
  for (auto& [type, list] : blockers_) {
    (void)type;
    for (auto& blocker : list) {
      if (blocker != nullptr && !blocker->IsRemoved() && !blocker->IsBufferDetected()) {
        return false;
      }
    }
  }
  if (!collectFinished_) {
    MEDIA_LOGI("collect metadata finished !");
  }
  collectFinished_ = true;
  return true;
}

// A timeout is not reported: the caller gets what has been gathered so far.
Metadata AVMetaMetaCollector::GetMetadata()
{
  std::unique_lock<std::mutex> lock(mutex_);
  (void)WaitCollecting(lock, [this]() { return stopCollecting_ || CheckCollectCompleted(); });
  AdjustMimeType();
  PopulateMeta(allMeta_);
  return allMeta_;
}

// Returns as soon as the key is there, without waiting for the rest of the collection.
std::string AVMetaMetaCollector::GetMetadata(int32_t key)
{
  std::unique_lock<std::mutex> lock(mutex_);
  (void)WaitCollecting(lock,
                       [this, key]() { return stopCollecting_ || allMeta_.HasMeta(key) || CheckCollectCompleted(); });
  AdjustMimeType();
  return allMeta_.GetMeta(key);
}

// Does not check anything itself; it tells whether a waiting getter has already found the
// collection complete.
bool AVMetaMetaCollector::IsCollecteCompleted()
{
  std::lock_guard<std::mutex> lock(mutex_);
  return collectFinished_;
}

// Does not wait. The first collector with a picture wins, in the order they were added, and
// nullptr means that none has one.
std::shared_ptr<AVSharedMemory> AVMetaMetaCollector::FetchArtPicture()
{
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& collector : collectors_) {
    auto picture = collector->FetchArtPicture();
    if (picture != nullptr) {
      return picture;
    }
  }
  return nullptr;
}

// An mp4 with sound and no video is reported as audio/mp4. The audio key must say yes, so a file
// with neither key set stays video/mp4.
void AVMetaMetaCollector::AdjustMimeType()
{
  if (allMeta_.GetMeta(AV_KEY_MIME_TYPE) == "video/mp4" && allMeta_.GetMeta(AV_KEY_HAS_VIDEO) != "yes" &&
      allMeta_.GetMeta(AV_KEY_HAS_AUDIO) == "yes") {
    allMeta_.SetMeta(AV_KEY_MIME_TYPE, "audio/mp4");
  }
}

}  // namespace Media
}  // namespace MIVO
