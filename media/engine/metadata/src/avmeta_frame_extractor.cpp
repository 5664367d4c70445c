/*
 * Takes one frame of a video out of a play-bin as shared memory. ExtractFrame seeks through
 * StartExtract, the preroll handler queues the buffer and caps that the sink holds, and
 * ExtractInternel takes the front pair and converts it. The threads involved meet on mutex_ and
 * cond_, with startExtracting_ going false as the sign to give up. For sync modes, probes on the
 * decoder's sink pads note where decoding restarted after a flush, and that position decides the
 * last, exact seek. Init has to come before an extraction, and Reset undoes it.
 */
#include "avmeta_frame_extractor.h"

#include <chrono>
#include <cinttypes>
#include <new>

#include "avmeta_gst_names.h"
#include "media_errors.h"
#include "media_log.h"
#include "playbin_ctrler_base.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVMetaFrameExtract");
}

namespace MIVO {
namespace Media {

// Maps the option of a request to a play-bin seek mode. StartExtract tests the raw option against
// 0 for its fallback and so depends on that row being NextSync.
const std::unordered_map<int32_t, int32_t>& FrameSeekModeTable()
{
  static const std::unordered_map<int32_t, int32_t> table = {
      {0, IPlayBinCtrler::NextSync},
      {1, IPlayBinCtrler::PrevSync},
      {2, IPlayBinCtrler::ClosestSync},
      {3, IPlayBinCtrler::Closest},
  };
  return table;
}

namespace {
using SyncWatchWrapper = ThizWrapper<AVMetaSyncFrameWatch>;

void DestroySyncWatchWrapper(gpointer data)
{
  SyncWatchWrapper::OnDestory(data, nullptr);
}

// An option outside the table does not fail the request: 7 gives PrevSync, while 3 gives Closest.
int32_t SeekModeOf(int32_t option)
{
  auto it = FrameSeekModeTable().find(option);
  return it == FrameSeekModeTable().end() ? IPlayBinCtrler::PrevSync : it->second;
}

bool IsSyncMode(int32_t mode)
{
  return mode == IPlayBinCtrler::PrevSync || mode == IPlayBinCtrler::NextSync || mode == IPlayBinCtrler::ClosestSync;
}

// Stream times come in nanoseconds, requests in microseconds.
constexpr int64_t kNsPerUs = 1000;

// Equal means less than one microsecond apart, as a request cannot name a time more finely. A
// frame at 33366667 ns matches 33366 us (delta 667) and 33367 us (delta -333), but not 33368 us
// (delta -1333).
bool SameTime(int64_t ns, int64_t timeUs)
{
  int64_t delta = ns - timeUs * kNsPerUs;
  return delta > -kNsPerUs && delta < kNsPerUs;
}

// Rounded up: an exact seek a little before a sync frame would show the
// frame before it.
int64_t CeilUs(int64_t ns)
{
  // For times of zero or more: 33366667 ns gives 33367 us, and 2000 ns stays at 2 us.
  return (ns + kNsPerUs - 1) / kNsPerUs;
}
}  // namespace

AVMetaSyncFrameWatch::~AVMetaSyncFrameWatch()
{
  RemoveProbes();
}

// The watch must already be owned by a shared_ptr, since each probe reaches it through
// weak_from_this. The link is weak so that a probe does not keep the watch alive.
void AVMetaSyncFrameWatch::Watch(GstElement& decoder)
{
  GstIterator* pads = gst_element_iterate_sink_pads(&decoder);
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
    auto* pad = GST_PAD_CAST(g_value_get_object(&item));
    auto* wrapper = new (std::nothrow) SyncWatchWrapper(weak_from_this());
    if (wrapper != nullptr) {
      // Flush events need their own flag, as the downstream event flag does not include them.
      // Without it OnData would not learn that a seek has restarted the stream.
      auto type = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                               GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH);
      gulong id = gst_pad_add_probe(pad, type, OnPadData, wrapper, DestroySyncWatchWrapper);
      if (id != 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The iterator's reference ends with g_value_reset, so the list takes its own, which
        // RemoveProbes gives back.
        probes_.emplace_back(GST_PAD_CAST(gst_object_ref(pad)), id);
        MEDIA_LOGD("watching %{public}s's pad %{public}s", ParentNameOf(*pad).c_str(),
                   NameOf(GST_OBJECT_CAST(pad)).c_str());
      }
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(pads);
}

bool AVMetaSyncFrameWatch::Watching()
{
  std::lock_guard<std::mutex> lock(mutex_);
  return !probes_.empty();
}

// Run before a seek, so that Take cannot hand out the position of the seek before it. The flush
// and segment state stays, as it follows the stream's events.
void AVMetaSyncFrameWatch::Forget()
{
  std::lock_guard<std::mutex> lock(mutex_);
  seen_ = false;
  last_ = SyncFrame();
}

// Fills frame even when nothing was seen; the return value tells whether it counts.
bool AVMetaSyncFrameWatch::Take(SyncFrame& frame)
{
  std::lock_guard<std::mutex> lock(mutex_);
  frame = last_;
  return seen_;
}

// The list is swapped out under the lock and the probes removed outside it, because OnData takes
// the same lock on a streaming thread. A second call finds an empty list, so both Reset and the
// destructor can call this.
void AVMetaSyncFrameWatch::RemoveProbes()
{
  std::vector<std::pair<GstPad*, gulong>> probes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    probes.swap(probes_);
  }
  for (auto& probe : probes) {
    gst_pad_remove_probe(probe.first, probe.second);
    gst_object_unref(probe.first);
  }
}

GstPadProbeReturn AVMetaSyncFrameWatch::OnPadData(GstPad* pad, GstPadProbeInfo* info, gpointer userData)
{
  (void)pad;
  auto thiz = SyncWatchWrapper::TakeStrongThiz(userData);
  if (thiz != nullptr && info != nullptr) {
    thiz->OnData(*info);
  }
  return GST_PAD_PROBE_OK;
}

// Notes the first buffer after a flush, which is where decoding restarts. Each step arms the next:
// flush stop sets flushed_, a time segment sets haveSegment_, and the first buffer after both
// clears flushed_, so the buffers behind it are passed over.
void AVMetaSyncFrameWatch::OnData(GstPadProbeInfo& info)
{
  std::lock_guard<std::mutex> lock(mutex_);
  if ((info.type & GST_PAD_PROBE_TYPE_EVENT_BOTH) != 0) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(&info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_START) {
      flushed_ = false;
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
      // Buffers already on their way before the flush do not count.
      flushed_ = true;
      seen_ = false;
      // The segment from before the flush would give the new buffer a wrong stream time.
      haveSegment_ = false;
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
      const GstSegment* segment = nullptr;
      gst_event_parse_segment(event, &segment);
      if (segment != nullptr && segment->format == GST_FORMAT_TIME) {
        gst_segment_copy_into(segment, &segment_);
        haveSegment_ = true;
      }
    }
    return;
  }
  if (!flushed_ || !haveSegment_) {
    return;
  }
  GstBuffer* buffer = nullptr;
  if ((info.type & GST_PAD_PROBE_TYPE_BUFFER_LIST) != 0) {
    GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(&info);
    buffer = gst_buffer_list_length(list) > 0 ? gst_buffer_list_get(list, 0) : nullptr;
  } else {
    buffer = GST_PAD_PROBE_INFO_BUFFER(&info);
  }
  if (buffer == nullptr) {
    return;
  }
  // Cleared before the timestamp is checked: if the first buffer is of no use, the next must not
  // take its place, as it need not be a sync frame.
  flushed_ = false;
  // A stream giving decode times only tells nothing about display order.
  if (!GST_BUFFER_PTS_IS_VALID(buffer)) {
    MEDIA_LOGW("sync frame without a presentation time");
    return;
  }
  // The sync frame usually comes before the segment start.
  guint64 key = 0;
  guint64 start = 0;
  // The full variant also converts positions outside the segment and returns 1 when the result is
  // not negative. With a segment that starts at 5 s and maps to stream time 5 s, a sync frame at 4
  // s gives keyNs 4000000000 and startNs 5000000000.
  if (gst_segment_to_stream_time_full(&segment_, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer), &key) != 1 ||
      gst_segment_to_stream_time_full(&segment_, GST_FORMAT_TIME, segment_.start, &start) != 1) {
    return;
  }
  last_.keyNs = static_cast<int64_t>(key);
  last_.startNs = static_cast<int64_t>(start);
  seen_ = true;
  MEDIA_LOGD("sync frame at %{public}" PRId64 " ns, segment from %{public}" PRId64 " ns", last_.keyNs,
             last_.startNs);
}

AVMetaFrameExtractor::AVMetaFrameExtractor()
{
  MEDIA_LOGD("enter ctor, instance: 0x%{public}06lX", MediaFakePointer(this));
}

AVMetaFrameExtractor::~AVMetaFrameExtractor()
{
  MEDIA_LOGD("enter dtor, instance: 0x%{public}06lX", MediaFakePointer(this));
  Reset();
}

int32_t AVMetaFrameExtractor::Init(const std::shared_ptr<IPlayBinCtrler>& playbin, GstElement& vidAppSink)
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (playbin == nullptr) {
    MEDIA_LOGE("playbin is nullptr");
    return MSERR_INVALID_VAL;
  }
  playbin_ = playbin;
  if (vidAppSink_ != nullptr) {
    gst_object_unref(vidAppSink_);
  }
  vidAppSink_ = GST_ELEMENT_CAST(gst_object_ref(&vidAppSink));
  int32_t ret = SetupVideoSink();
  MEDIA_CHECK_AND_RETURN_RET(ret == MSERR_OK, ret);
  return MSERR_OK;
}

// An appsink emits new-preroll only with emit-signals on, which is not its default. The handler
// gets a bare this, so it has to be disconnected before the object goes away.
int32_t AVMetaFrameExtractor::SetupVideoSink()
{
  g_object_set(vidAppSink_, "emit-signals", TRUE, "max-buffers", 1, nullptr);
  gulong id = g_signal_connect(vidAppSink_, "new-preroll", G_CALLBACK(OnNewPrerollArrived), this);
  if (id == 0) {
    MEDIA_LOGE("listen to new-preroll failed");
    return MSERR_INVALID_OPERATION;
  }
  signalIds_.push_back(id);
  return MSERR_OK;
}

std::shared_ptr<AVSharedMemory> AVMetaFrameExtractor::ExtractFrame(int64_t timeUs, int32_t option,
                                                                   const OutputConfiguration& param)
{
  if (StartExtract(1, timeUs, option, param) != MSERR_OK) {
    MEDIA_LOGE("start extract failed");
    return nullptr;
  }
  auto frames = ExtractInternel();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    StopExtract();
  }
  if (frames.empty()) {
    MEDIA_LOGE("extract failed");
    return nullptr;
  }
  return frames.front();
}

// On success the frame is queued or still on its way, and ExtractInternel waits for it. On failure
// StopExtract has already run. numFrames is not used.
int32_t AVMetaFrameExtractor::StartExtract(int32_t numFrames, int64_t timeUs, int32_t option,
                                           const OutputConfiguration& param)
{
  (void)numFrames;
  std::unique_lock<std::mutex> lock(mutex_);
  ClearCache();
  seekDone_ = false;
  startExtracting_ = true;
  auto fail = [this](int32_t code) {
    StopExtract();
    return code;
  };
  if (playbin_ == nullptr) {
    return fail(MSERR_INVALID_OPERATION);
  }
  // This copy keeps the play-bin alive during the unlocked seeks, when Reset may clear playbin_.
  auto playbin = playbin_;
  int32_t mode = SeekModeOf(option);
  frameConverter_ = std::make_unique<AVMetaFrameConverter>();
  int32_t ret = frameConverter_->Init(param);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("init failed, cancel extract frames");
    return fail(ret);
  }
  // Without a watched decoder pad there is no sync position to go by, and the play-bin's own seek
  // mode has to do.
  if (IsSyncMode(mode) && syncWatch_->Watching()) {
    ret = SeekToSyncFrame(lock, playbin, timeUs, mode);
    return ret == MSERR_OK ? MSERR_OK : fail(ret);
  }
  // The seek flushes the streaming threads, one of which may be waiting for
  // our lock in the preroll handler.
  lock.unlock();
  ret = playbin->Seek(timeUs, mode);
  lock.lock();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("seek failed, cancel extract frames");
    return fail(ret);
  }
  (void)cond_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this]() { return seekDone_ || !startExtracting_; });
  // A timeout alone does not end the request, as a late frame can still arrive during the wait in
  // ExtractInternel.
  if (!startExtracting_) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "startExtracting_", "MSERR_INVALID_OPERATION");
    return fail(MSERR_INVALID_OPERATION);
  }
  // Past the last sync frame a NextSync seek may show nothing. Only then does option 0 go back to
  // the sync frame before the time.
  if (option != 0 || !prerollFrames_.empty()) {
    return MSERR_OK;
  }
  seekDone_ = false;
  lock.unlock();
  ret = playbin->Seek(timeUs, IPlayBinCtrler::PrevSync);
  lock.lock();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("sek failed, cancel extract frames");
    return fail(ret);
  }
  return MSERR_OK;
}

// Called and left with the lock held; it is open only during the seek and the wait. A timeout
// still gives MSERR_OK, possibly with an empty queue, so the caller has to look at prerollFrames_
// itself.
int32_t AVMetaFrameExtractor::SeekAndWaitFrame(std::unique_lock<std::mutex>& lock,
                                               const std::shared_ptr<IPlayBinCtrler>& playbin, int64_t timeUs,
                                               int32_t mode, AVMetaSyncFrameWatch::SyncFrame& sync)
{
  ClearCache();
  seekDone_ = false;
  syncWatch_->Forget();
  lock.unlock();
  int32_t ret = playbin->Seek(timeUs, mode);
  lock.lock();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("seek failed, cancel extract frames");
    return ret;
  }
  // The sink prerolls before the seek is reported done.
  (void)cond_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this]() { return seekDone_ || !startExtracting_; });
  if (!startExtracting_) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "startExtracting_", "MSERR_INVALID_OPERATION");
    return MSERR_INVALID_OPERATION;
  }
  if (!syncWatch_->Take(sync)) {
    sync = AVMetaSyncFrameWatch::SyncFrame();
  }
  return MSERR_OK;
}

// The demuxer's own snapping may land on another stream's sync point and
// show the frame before a key frame, and it knows no nearest: the sync
// frames around the time are found from the decoder's input, then the one
// the option asks for is shown by an exact seek to it.
int32_t AVMetaFrameExtractor::SeekToSyncFrame(std::unique_lock<std::mutex>& lock,
                                              const std::shared_ptr<IPlayBinCtrler>& playbin, int64_t timeUs,
                                              int32_t mode)
{
  // To show an exact time the decoder has to start from a sync frame at or before it, so this seek
  // finds the previous one whatever the mode.
  AVMetaSyncFrameWatch::SyncFrame before;
  int32_t ret = SeekAndWaitFrame(lock, playbin, timeUs, IPlayBinCtrler::Closest, before);
  if (ret != MSERR_OK) {
    return ret;
  }
  if (prerollFrames_.empty() || before.keyNs < 0) {
    MEDIA_LOGW("no sync frame seen, seek with mode %{public}d", mode);
    ret = SeekAndWaitFrame(lock, playbin, timeUs, mode, before);
    if (ret != MSERR_OK || mode != IPlayBinCtrler::NextSync || !prerollFrames_.empty()) {
      return ret;
    }
    return SeekAndWaitFrame(lock, playbin, timeUs, IPlayBinCtrler::PrevSync, before);
  }
  if (SameTime(before.keyNs, timeUs)) {
    // The frame at the time is a sync frame: every option shows it.
    return MSERR_OK;
  }
  int64_t keyNs = before.keyNs;
  // PrevSync has its answer already; the other modes need a second seek to learn what follows the
  // time.
  if (mode != IPlayBinCtrler::PrevSync) {
    AVMetaSyncFrameWatch::SyncFrame after;
    ret = SeekAndWaitFrame(lock, playbin, timeUs, IPlayBinCtrler::NextSync, after);
    if (ret != MSERR_OK) {
      return ret;
    }
    // Past the last sync frame decoding restarts before the time: the
    // previous one it is.
    bool hasNext = !prerollFrames_.empty() && after.keyNs > timeUs * kNsPerUs;
    // A tie goes to the previous frame. For 4 s with sync frames at 2 s and 5 s, 1 s is less than
    // 2 s and the later one is taken; with 1 s and 7 s both are 3 s away and the earlier one
    // stays.
    if (hasNext && (mode == IPlayBinCtrler::NextSync ||
                    after.keyNs - timeUs * kNsPerUs < timeUs * kNsPerUs - before.keyNs)) {
      // With the segment starting right at the sync frame, the queued frame is that sync frame and
      // a third seek is not needed.
      if (after.keyNs == after.startNs) {
        return MSERR_OK;
      }
      keyNs = after.keyNs;
    }
  }
  MEDIA_LOGD("sync frame for %{public}" PRId64 " us at %{public}" PRId64 " ns", timeUs, keyNs);
  AVMetaSyncFrameWatch::SyncFrame shown;
  return SeekAndWaitFrame(lock, playbin, CeilUs(keyNs), IPlayBinCtrler::Closest, shown);
}

// An empty result means cancelled, timed out or not converted. The conversion runs unlocked so
// that the preroll handler does not have to wait for it, and the references that came with the
// queued pair are released here whether it worked or not.
std::vector<std::shared_ptr<AVSharedMemory>> AVMetaFrameExtractor::ExtractInternel()
{
  std::vector<std::shared_ptr<AVSharedMemory>> frames;
  std::unique_lock<std::mutex> lock(mutex_);
  (void)cond_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                       [this]() { return !prerollFrames_.empty() || !startExtracting_; });
  if (!startExtracting_) {
    MEDIA_LOGE("cancelled, exit frame extract");
    return frames;
  }
  if (prerollFrames_.empty()) {
    MEDIA_LOGE("no more frames");
    return frames;
  }
  auto item = prerollFrames_.front();
  prerollFrames_.pop_front();
  // Taken out of the member so that StopExtract or Reset cannot destroy the converter while it is
  // in use.
  auto converter = std::move(frameConverter_);
  lock.unlock();
  std::shared_ptr<AVSharedMemory> frame;
  if (converter != nullptr) {
    frame = converter->Convert(*item.second, *item.first);
  }
  gst_buffer_unref(item.first);
  gst_caps_unref(item.second);
  if (frame != nullptr) {
    frames.push_back(frame);
    MEDIA_LOGD("extract frame success, frame number: %{public}zu", frames.size());
  } else {
    MEDIA_LOGE("convert frame failed");
  }
  converter.reset();
  return frames;
}

// The caller holds mutex_. Each queued pair owns one reference on its buffer and one on its caps.
void AVMetaFrameExtractor::ClearCache()
{
  for (auto& item : prerollFrames_) {
    gst_buffer_unref(item.first);
    gst_caps_unref(item.second);
  }
  prerollFrames_.clear();
}

// The caller holds mutex_. Waiters on cond_ wake up, find startExtracting_ false and return.
void AVMetaFrameExtractor::StopExtract()
{
  ClearCache();
  seekDone_ = false;
  startExtracting_ = false;
  cond_.notify_all();
  frameConverter_.reset();
}

void AVMetaFrameExtractor::NotifyPlayBinMsg(const PlayBinMessage& msg)
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (msg.type == PlayBinMsgType::SeekDone) {
    seekDone_ = true;
    cond_.notify_all();
  }
}

void AVMetaFrameExtractor::WatchVideoDecoder(GstElement& decoder)
{
  syncWatch_->Watch(decoder);
}

// Shared state is cleared under the lock, then the handlers, converter and probes are taken down
// outside it, since the preroll handler needs the same lock. The sink's own reference and the
// play-bin go last.
void AVMetaFrameExtractor::Reset()
{
  std::vector<gulong> ids;
  GstElement* sink = nullptr;
  std::unique_ptr<AVMetaFrameConverter> converter;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearCache();
    seekDone_ = false;
    startExtracting_ = false;
    cond_.notify_all();
    // Destroyed outside the lock: its teardown waits for its own threads.
    converter = std::move(frameConverter_);
    ids.swap(signalIds_);
    // The extra reference keeps the sink alive while the lock is open.
    sink = vidAppSink_ != nullptr ? GST_ELEMENT_CAST(gst_object_ref(vidAppSink_)) : nullptr;
  }
  for (gulong id : ids) {
    if (sink != nullptr) {
      g_signal_handler_disconnect(sink, id);
    }
  }
  if (sink != nullptr) {
    gst_object_unref(sink);
  }
  converter.reset();
  syncWatch_->RemoveProbes();
  std::lock_guard<std::mutex> lock(mutex_);
  if (vidAppSink_ != nullptr) {
    gst_object_unref(vidAppSink_);
    vidAppSink_ = nullptr;
  }
  playbin_ = nullptr;
}

// A preroll that comes while nothing is being extracted is pulled and dropped with GST_FLOW_OK, so
// that it does not stop the stream with an error.
GstFlowReturn AVMetaFrameExtractor::OnNewPrerollArrived(GstElement* sink, gpointer userData)
{
  if (sink == nullptr || userData == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "sink != nullptr && userData != nullptr",
               "GST_FLOW_ERROR");
    return GST_FLOW_ERROR;
  }
  auto* thiz = static_cast<AVMetaFrameExtractor*>(userData);
  std::lock_guard<std::mutex> lock(thiz->mutex_);
  GstSample* sample = nullptr;
  g_signal_emit_by_name(sink, "pull-preroll", &sample);
  if (sample == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "sample != nullptr", "GST_FLOW_ERROR");
    return GST_FLOW_ERROR;
  }
  GstFlowReturn ret = GST_FLOW_OK;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstCaps* caps = gst_sample_get_caps(sample);
  if (buffer == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "buffer != nullptr", "GST_FLOW_ERROR");
    ret = GST_FLOW_ERROR;
  } else {
    MEDIA_LOGI("preroll buffer arrived, pts: %{public}lu", static_cast<unsigned long>(GST_BUFFER_PTS(buffer)));
    if (!thiz->startExtracting_) {
      MEDIA_LOGI("not start extract, ignore");
    } else if (caps == nullptr) {
      MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "caps != nullptr", "GST_FLOW_ERROR");
      ret = GST_FLOW_ERROR;
    } else {
      // The queue needs its own references, because those of the sample end with gst_sample_unref
      // below.
      thiz->prerollFrames_.emplace_back(gst_buffer_ref(buffer), gst_caps_ref(caps));
      thiz->cond_.notify_all();
    }
  }
  gst_sample_unref(sample);
  return ret;
}

}  // namespace Media
}  // namespace MIVO
