/*
 * Feeds a GStreamer appsrc element from an IMediaDataSource through a ring of bytes. Create() and
 * Prepare() set up the ring and start two loops: PullBuffer() reads the source into it, and
 * PushTask() serves the need-data requests that NeedDataInner() could not answer at once on the
 * signalling thread. SetAppsrc() attaches the element whose signals drive those requests and
 * seeks. Where locks nest, the order is mutex_, needDataMutex_, memMutex_, and mutex_ stays held
 * across a source read while need-data handling goes on without it. Setting isExit_ ends both
 * loops until the next Prepare().
 */
#include "gst_appsrc_engine.h"

#include <gst/app/gstappsrc.h>
#include <time.h>

#include <chrono>
#include <limits>
#include <string>

#include "bounds_checked.h"
#include "gst_shmem_wrap_allocator.h"
#include "media_errors.h"
#include "media_log.h"
#include "parameters.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("GstAppsrcEngine");
constexpr uint32_t kDefaultBufferSize = 2048000;
constexpr uint32_t kVideoBufferSize = 8192000;
// Size of a full read, and the free space the pull thread waits for before it reads. The two
// starting ring sizes are multiples of it, 10 and 40 reads, so full reads end exactly at the
// ring's end.
constexpr uint32_t kPullBufferSize = 204800;
// Bounds the ring that may still grow, not the result of growing. Doubling from 2048000 passes
// through 16384000, which is below this value and so may become 32768000; that ring then stays as
// it is.
constexpr uint32_t kMaxBufferSize = 20480000;
constexpr int64_t kPullWaitUs = 3000;
constexpr int64_t kBufferingWaitMs = 100;
constexpr int64_t kTimeoutMs = 15000;
constexpr int32_t kFailedCode = 5400101;
constexpr int32_t kTimeoutCode = 5400104;
constexpr int32_t kPercentEnough = 100;
constexpr int32_t kPercentWaiting = 0;
// The pull thread also waits for releases and the push thread for
// need-data, which change the ring under the memory lock only: a bounded
// wait makes sure neither misses such a change.
constexpr auto kCondRecheck = std::chrono::milliseconds(10);

// Uses the monotonic clock, so a change of the wall clock cannot stretch or cut a timeout. 12 s
// and 345678901 ns give 12345.
int64_t MonotonicMs() {
  struct timespec now = {};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
    MEDIA_LOGE("Get current time failed!");
    return -1;
  }
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
}  // namespace

// Returns null on any failure, so a non-null engine has its allocator and first ring. A size of -1
// means unknown length and is accepted; anything lower is refused. No thread runs until Prepare().
std::shared_ptr<GstAppsrcEngine> GstAppsrcEngine::Create(const std::shared_ptr<IMediaDataSource>& dataSrc) {
  if (dataSrc == nullptr) {
    MEDIA_LOGE("input dataSrc is empty!");
    return nullptr;
  }
  int64_t size = 0;
  if (dataSrc->GetSize(size) != 0) {
    MEDIA_LOGE("media data source get size failed!");
    return nullptr;
  }
  if (size < -1) {
    MEDIA_LOGE("invalid file size, if unknow file size please set size = -1");
    return nullptr;
  }
  auto engine = std::make_shared<GstAppsrcEngine>(dataSrc, size);
  if (engine->Init() != MSERR_OK) {
    MEDIA_LOGE("init failed");
    return nullptr;
  }
  return engine;
}

// An unknown size makes the element a plain stream without seeking; any other size makes it random
// access. The choice is fixed for the life of the engine.
GstAppsrcEngine::GstAppsrcEngine(const std::shared_ptr<IMediaDataSource>& dataSrc, int64_t size)
    : dataSrc_(dataSrc), size_(size), pullTaskQue_("pullbufferTask"), pushTaskQue_("pushbufferTask"),
      streamType_(size == -1 ? GST_APP_STREAM_TYPE_STREAM : GST_APP_STREAM_TYPE_RANDOM_ACCESS) {
  MEDIA_LOGD("0x%{public}06lX Instances create and size %{public}ld", MediaFakePointer(this),
             static_cast<long>(size_));
}

// The loops are told to stop before the element is let go, and the allocator goes last because
// PushBuffer() wraps memory with it.
GstAppsrcEngine::~GstAppsrcEngine() {
  MEDIA_LOGD("0x%{public}06lX Instances destroy", MediaFakePointer(this));
  Stop();
  ClearAppsrc();
  if (allocator_ != nullptr) {
    gst_object_unref(allocator_);
    allocator_ = nullptr;
  }
}

// The first ring is both the current one and entry 0 of appSrcMems_, which buffers later refer to
// by index. It has no block yet; Prepare() creates that.
int32_t GstAppsrcEngine::Init() {
  appSrcMem_ = std::make_shared<AppsrcMemory>();
  appSrcMems_.push_back(appSrcMem_);
  allocator_ = gst_shmemory_wrap_allocator_new();
  if (allocator_ == nullptr) {
    MEDIA_LOGE("Failed to create allocator");
    return MSERR_NO_MEMORY;
  }
  return MSERR_OK;
}

int32_t GstAppsrcEngine::SetCallback(const AppsrcNotifier& notifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::lock_guard<std::mutex> notifierLock(notifierMutex_);
  notifier_ = notifier;
  return MSERR_OK;
}

// The old element is detached before the argument is checked, so a null argument still leaves the
// engine without an element, and returns an error. The engine takes its own reference on the new
// one.
int32_t GstAppsrcEngine::SetAppsrc(GstElement* appSrc) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearAppsrc();
  if (appSrc == nullptr) {
    MEDIA_LOGE("set appsrc failed");
    return MSERR_INVALID_VAL;
  }
  {
    std::lock_guard<std::mutex> memLock(memMutex_);
    appSrc_ = GST_ELEMENT(gst_object_ref(appSrc));
  }
  SetCallBackForAppSrc();
  return MSERR_OK;
}

void GstAppsrcEngine::SetCallBackForAppSrc() {
  if (appSrc_ == nullptr) {
    MEDIA_LOGE("appSrc_ is nullptr");
    return;
  }
  g_object_set(appSrc_, "stream-type", streamType_, "format", GST_FORMAT_BYTES, "size", static_cast<gint64>(size_),
               nullptr);
  callbackIds_.push_back(g_signal_connect(appSrc_, "need-data", G_CALLBACK(NeedData), this));
  // Without this handler a stream of unknown size gets no seek requests, matching the stream type
  // set above.
  if (streamType_ == GST_APP_STREAM_TYPE_RANDOM_ACCESS) {
    callbackIds_.push_back(g_signal_connect(appSrc_, "seek-data", G_CALLBACK(SeekData), this));
  }
  MEDIA_LOGD("SetCallBackForAppSrc out, and callbackIds size is %{public}u",
             static_cast<uint32_t>(callbackIds_.size()));
}

// Takes the pointer out under memMutex_, so a push either took its own reference before this or
// finds null. The handlers are disconnected by id before the reference is dropped, because they
// carry a raw pointer to this engine.
void GstAppsrcEngine::ClearAppsrc() {
  GstElement* element = nullptr;
  {
    std::lock_guard<std::mutex> memLock(memMutex_);
    element = appSrc_;
    appSrc_ = nullptr;
  }
  if (element == nullptr) {
    return;
  }
  MEDIA_LOGD("callbackIds size is %{public}u", static_cast<uint32_t>(callbackIds_.size()));
  for (gulong id : callbackIds_) {
    g_signal_handler_disconnect(element, id);
  }
  callbackIds_.clear();
  gst_object_unref(element);
}

// Prepare() calls this after resetting copyMode_, so an unset parameter, or a value other than the
// exact TRUE and FALSE, leaves the mode as Prepare() left it.
void GstAppsrcEngine::SetPushBufferMode() {
  std::string mode;
  if (system::GetStringParameter("sys.media.datasrc.set.copymode", mode, "") != 0) {
    return;
  }
  if (mode == "TRUE") {
    MEDIA_LOGD("set copymode to true");
    copyMode_ = true;
  } else if (mode == "FALSE") {
    MEDIA_LOGD("set copymode to false");
    copyMode_ = false;
  }
}

int32_t GstAppsrcEngine::Prepare() {
  std::lock_guard<std::mutex> lock(mutex_);
  {
    std::lock_guard<std::mutex> memLock(memMutex_);
    // The block is created just when the current ring has none, so videoMode_ has no effect on a
    // ring that already has its block.
    if (appSrcMem_->GetMem() == nullptr) {
      uint32_t size = videoMode_ ? kVideoBufferSize : kDefaultBufferSize;
      appSrcMem_->SetBufferSize(size);
      auto block = AVDataSrcMemory::CreateFromLocal(static_cast<int32_t>(size), AVSharedMemory::FLAGS_READ_WRITE,
                                                    "appsrc");
      if (block == nullptr) {
        MEDIA_LOGE("init AVSharedMemory failed");
        return MSERR_NO_MEMORY;
      }
      appSrcMem_->SetMem(block);
    }
    // After a decoder switch the end-of-stream mark, the open request and the copy mode carry
    // over; otherwise all of them start afresh. The flag is used up here and counts for one
    // Prepare().
    if (decoderSwitch_) {
      appSrcMem_->RestoreMemParam();
      decoderSwitch_ = false;
    } else {
      appSrcMem_->ResetMemParam();
      atEos_ = false;
      needData_ = false;
      needDataSize_ = 0;
      timer_ = 0;
      copyMode_ = false;
      seekSinceRead_ = false;
      seekRequestOpen_ = false;
    }
    // Must be cleared before the tasks are queued below: both loops return as soon as they see it
    // set.
    isExit_ = false;
  }
  SetPushBufferMode();
  if (pullTaskQue_.Start() != 0 || pushTaskQue_.Start() != 0) {
    MEDIA_LOGE("init task failed");
    return MSERR_INVALID_OPERATION;
  }
  auto pullTask = std::make_shared<TaskHandler<void>>([this] { PullTask(); });
  auto pushTask = std::make_shared<TaskHandler<void>>([this] { PushTask(); });
  if (pullTaskQue_.EnqueueTask(pullTask) != 0 || pushTaskQue_.EnqueueTask(pushTask) != 0) {
    MEDIA_LOGE("enque task failed");
    return MSERR_INVALID_OPERATION;
  }
  return MSERR_OK;
}

// mutex_ is released before the queues are stopped, because both loops need it to wake from their
// waits and see isExit_. Taking it first also means that a stop waits for a source read in
// progress.
void GstAppsrcEngine::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    isExit_ = true;
    WakeAll();
  }
  pullTaskQue_.Stop();
  pushTaskQue_.Stop();
}

void GstAppsrcEngine::WakeAll() {
  pullCond_.notify_all();
  pushCond_.notify_all();
}

// Copies the notifier under its own lock and calls the copy outside that lock. The result is false
// when no notifier is set, which the buffering code takes as "not accepted" and so keeps its state
// and reports again later.
bool GstAppsrcEngine::Notify(const InnerMessage& msg) {
  AppsrcNotifier notifier;
  {
    std::lock_guard<std::mutex> lock(notifierMutex_);
    notifier = notifier_;
  }
  return notifier ? notifier(msg) : false;
}

void GstAppsrcEngine::OnError(int32_t errorCode, const char* text) {
  InnerMessage msg;
  msg.type = INNER_MSG_ERROR;
  msg.detail1 = errorCode;
  msg.extra = std::string(text);
  (void)Notify(msg);
}

void GstAppsrcEngine::PullTask() {
  int32_t ret = PullBuffer();
  if (ret != MSERR_OK) {
    isExit_ = true;
    WakeAll();
    OnError(kFailedCode, "GstAppsrcEngine:Pull buffer failed.");
  }
}

int32_t GstAppsrcEngine::PullBuffer() {
  while (true) {
    std::unique_lock<std::mutex> lock(mutex_);
    {
      std::lock_guard<std::mutex> memLock(memMutex_);
      if (appSrcMem_ == nullptr || appSrcMem_->GetMem() == nullptr) {
        MEDIA_LOGE("no mem");
        return MSERR_NO_MEMORY;
      }
    }
    // At end of stream the thread keeps waiting here instead of finishing, since a seek clears
    // atEos_ and reading must go on from the new position.
    auto ready = [this] {
      if (isExit_) {
        return true;
      }
      std::lock_guard<std::mutex> memLock(memMutex_);
      return !atEos_ && appSrcMem_->GetFreeSize() >= kPullBufferSize;
    };
    while (!ready()) {
      pullCond_.wait_for(lock, kCondRecheck);
    }
    if (isExit_) {
      MEDIA_LOGD("%{public}s, check failed!", "!isExit_");
      return MSERR_OK;
    }
    std::shared_ptr<AppsrcMemory> ring;
    std::shared_ptr<AVSharedMemory> block;
    uint32_t length = 0;
    uint32_t readBegin = 0;
    int64_t pos = -1;
    {
      std::lock_guard<std::mutex> memLock(memMutex_);
      ring = appSrcMem_;
      // Holding the block here keeps it alive during the read: need-data handling does not take
      // mutex_, so AddSrcMem() may replace the ring and drop the old block while ReadAt() is still
      // writing into it.
      block = ring->GetMem();
      readBegin = ring->GetBeginPos();
      // A read never crosses the ring's end. In a ring of 2048000 bytes with the write position at
      // 1945600, the length is 102400 instead of 204800, and the next read starts at the front.
      length = std::min(kPullBufferSize, ring->GetBufferSize() - readBegin);
      // The cast holds because Prepare() and AddSrcMem() create each block through
      // AVDataSrcMemory. The source is given the whole block, so the offset tells it where to
      // write.
      auto dataSrcBlock = std::static_pointer_cast<AVDataSrcMemory>(block);
      dataSrcBlock->SetOffset(readBegin);
      if (size_ != -1) {
        pos = static_cast<int64_t>(ring->GetFilePos());
      }
    }
    // Cleared before the read and with mutex_ held, so it is true after the read only if a seek
    // came in during the pause below.
    seekSinceRead_ = false;
    int32_t readSize = dataSrc_->ReadAt(block, length, pos);
    {
      std::lock_guard<std::mutex> memLock(memMutex_);
      if (readSize > static_cast<int64_t>(length)) {
        MEDIA_LOGE("PullBuffer loop end, readSize > length");
        return MSERR_INVALID_VAL;
      }
      // Any negative result counts as end of stream, not as an error. Zero means no bytes for now
      // and is the one case that lets the timeout run.
      if (readSize < 0) {
        MEDIA_LOGD("no buffer, receive eos!!!");
        timer_ = 0;
        atEos_ = true;
        pushCond_.notify_all();
      } else if (readSize == 0) {
        if (IsConnectTimeout()) {
          isExit_ = true;
          WakeAll();
          OnError(kTimeoutCode, "GstAppsrcEngine:Pull buffer timeout!!!");
        }
      } else {
        auto size = static_cast<uint32_t>(readSize);
        if (ring != appSrcMem_) {
          // The ring grew during the read: the bytes landed in the old
          // block after its waiting bytes had moved; they follow them into
          // the new ring (a live stream cannot read them again).
          auto target = std::static_pointer_cast<AVDataSrcMemory>(appSrcMem_->GetMem());
          uint32_t begin = appSrcMem_->GetBeginPos();
          auto source = std::static_pointer_cast<AVDataSrcMemory>(block);
          // The copy is one straight run, so besides enough free space in total there must be
          // enough between the write position and the end of the new ring.
          if (appSrcMem_->GetFreeSize() < size || appSrcMem_->GetBufferSize() - begin < size ||
              memcpy_s(target->GetInnerBase() + begin, appSrcMem_->GetBufferSize() - begin,
                       source->GetInnerBase() + readBegin, size) != EOK) {
            MEDIA_LOGE("get mem is failed");
            return MSERR_NO_MEMORY;
          }
        }
        // The positions move only once the bytes are in the current ring, so the push side cannot
        // hand out bytes that have not arrived.
        appSrcMem_->PullBufferAndChangePos(size);
        timer_ = 0;
        uint32_t avail = appSrcMem_->GetAvailableSize();
        // Reports the end of buffering once a full read's worth is waiting or the source's end
        // comes within reach. The state changes only if the notifier accepts the message, so a
        // refused one is sent again after a later read.
        if (!bufferingEnd_ && (avail >= kPullBufferSize ||
                               static_cast<int64_t>(appSrcMem_->GetFilePos()) + avail >= size_)) {
          InnerMessage msg;
          msg.type = INNER_MSG_BUFFERING;
          msg.detail1 = kPercentEnough;
          if (Notify(msg)) {
            bufferingEnd_ = true;
          }
        }
        pushCond_.notify_all();
      }
    }
    // The pause paces the reads of one run. A seek starts a new run, and the
    // element waits for the bytes at the new position: those are read
    // without a pause, up to the first request there.
    auto runStarts = [this] {
      if (isExit_ || seekSinceRead_) {
        return true;
      }
      std::lock_guard<std::mutex> memLock(memMutex_);
      return seekRequestOpen_ && needData_ && !atEos_ && appSrcMem_->GetAvailableSize() < needDataSize_;
    };
    // Other wake-ups, such as a released buffer, do not shorten the pause, because the predicate
    // is still false then. Full reads with 3000 us between them limit a run to about 68 MB/s.
    pullCond_.wait_for(lock, std::chrono::microseconds(kPullWaitUs), runStarts);
  }
}

// Called after an empty read with mutex_ and memMutex_ held. A timer_ of 0 means the wait has not
// begun; the first empty read during an open request starts it, and bytes or end of stream set it
// back to 0. After more than 100 ms it reports buffering once, and after more than 15000 ms it
// returns true, which ends the engine.
bool GstAppsrcEngine::IsConnectTimeout() {
  if (!needData_) {
    return false;
  }
  int64_t now = MonotonicMs();
  if (timer_ == 0) {
    timer_ = now;
    MEDIA_LOGD("Waiting to receive data");
    return false;
  }
  if (now - timer_ > kBufferingWaitMs && bufferingEnd_) {
    InnerMessage msg;
    msg.type = INNER_MSG_BUFFERING;
    msg.detail1 = kPercentWaiting;
    if (Notify(msg)) {
      bufferingEnd_ = false;
      return false;
    }
  }
  if (now - timer_ > kTimeoutMs) {
    MEDIA_LOGE("No data was received for 15 seconds");
    return true;
  }
  return false;
}

void GstAppsrcEngine::NeedData(GstElement* element, guint size, gpointer self) {
  (void)element;
  if (self == nullptr) {
    MEDIA_LOGE("self is nullptr");
    return;
  }
  static_cast<GstAppsrcEngine*>(self)->NeedDataInner(size);
}

gboolean GstAppsrcEngine::SeekData(GstElement* element, guint64 offset, gpointer self) {
  (void)element;
  if (self == nullptr) {
    MEDIA_LOGE("self is nullptr");
    return FALSE;
  }
  return static_cast<GstAppsrcEngine*>(self)->SeekDataInner(offset) ? TRUE : FALSE;
}

// Answers at once on the calling thread if the ring holds enough bytes or the source has ended.
// Otherwise it records the request in needData_ and needDataSize_, grows the ring if the request
// could never be met in it, and leaves the answer to PushTask().
void GstAppsrcEngine::NeedDataInner(uint32_t size) {
  std::lock_guard<std::mutex> needLock(needDataMutex_);
  MEDIA_LOGD("needData size %{public}u, atEos_ %{public}d, isExit_ %{public}d", size, atEos_.load(),
             isExit_.load());
  uint32_t avail = 0;
  bool needCopy = false;
  {
    std::lock_guard<std::mutex> memLock(memMutex_);
    needDataSize_ = size;
    avail = appSrcMem_->GetAvailableSize();
    if ((!atEos_ && needDataSize_ > avail) || isExit_) {
      uint32_t freeSize = appSrcMem_->GetFreeSize();
      uint64_t ringSize = appSrcMem_->GetBufferSize();
      int32_t ret = MSERR_OK;
      // A request larger than the whole ring gets a ring of twice the request: 3000000 bytes asked
      // of a 2048000 ring make one of 6000000.
      if (ringSize < kMaxBufferSize && needDataSize_ > ringSize) {
        ret = AddSrcMem(2 * static_cast<uint64_t>(needDataSize_));
      } else if (ringSize < kMaxBufferSize &&
                 static_cast<uint64_t>(freeSize) + avail - freeSize % kPullBufferSize < needDataSize_) {
        ret = AddSrcMem(2 * ringSize);
      }
      if (ret != MSERR_OK) {
        isExit_ = true;
        WakeAll();
        OnError(kFailedCode, "GstAppsrcEngine:AddSrcMem failed.");
      }
      needData_ = true;
      MEDIA_LOGD("needData_ set to true");
      // The push thread serves the request once enough has been read; the
      // wake covers an end of stream reported just before.
      pushCond_.notify_all();
      if (seekRequestOpen_) {
        // The pull thread may have begun its pause before this request came.
        pullCond_.notify_all();
      }
      return;
    }
    // At end of stream the request is cut to what is left. If 65536 are asked and 10000 remain,
    // those 10000 go out, and the next request finds nothing and gets the end-of-stream signal.
    needDataSize_ = std::min(needDataSize_, avail);
    size = needDataSize_;
    // True when the bytes run past the ring's end and continue at its front. Wrapped memory must
    // be one straight range, so such a request is copied even outside copy mode.
    needCopy = appSrcMem_->IsNeedCopy(size);
  }
  int32_t ret = MSERR_OK;
  if (avail == 0) {
    ret = PushEos();
  } else if (copyMode_ || needCopy) {
    ret = PushBufferWithCopy(size);
  } else {
    ret = PushBuffer(size);
  }
  if (ret != MSERR_OK) {
    isExit_ = true;
    WakeAll();
    OnError(kFailedCode, "GstAppsrcEngine:Push buffer failed.");
  }
}

void GstAppsrcEngine::PushTask() {
  while (true) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] {
      if (isExit_) {
        return true;
      }
      std::lock_guard<std::mutex> memLock(memMutex_);
      return needData_ && (atEos_ || appSrcMem_->GetAvailableSize() >= needDataSize_);
    };
    while (!ready()) {
      pushCond_.wait_for(lock, kCondRecheck);
    }
    if (isExit_) {
      return;
    }
    int32_t ret = MSERR_OK;
    {
      // Serialised with need-data handling, so buffers reach the element in
      // ring order.
      std::lock_guard<std::mutex> needLock(needDataMutex_);
      uint32_t size = 0;
      bool needCopy = false;
      {
        std::lock_guard<std::mutex> memLock(memMutex_);
        // Checked again because need-data handling may have answered the request between the wait
        // and taking needDataMutex_. Without this check the same request would be served twice.
        if (!needData_) {
          continue;
        }
        needDataSize_ = std::min(needDataSize_, appSrcMem_->GetAvailableSize());
        size = needDataSize_;
        needCopy = appSrcMem_->IsNeedCopy(size);
      }
      if (size == 0 && atEos_) {
        ret = PushEos();
      } else if (size == 0) {
        continue;
      } else if (copyMode_ || needCopy) {
        ret = PushBufferWithCopy(size);
      } else {
        ret = PushBuffer(size);
      }
    }
    // Released before the error report, so the notifier does not run with this thread holding
    // mutex_.
    lock.unlock();
    if (ret != MSERR_OK) {
      isExit_ = true;
      WakeAll();
      OnError(kFailedCode, "GstAppsrcEngine:Push buffer failed.");
      return;
    }
  }
}

int32_t GstAppsrcEngine::PushEos() {
  MEDIA_LOGD("push eos");
  GstElement* element = nullptr;
  {
    std::lock_guard<std::mutex> memLock(memMutex_);
    element = appSrc_ != nullptr ? GST_ELEMENT(gst_object_ref(appSrc_)) : nullptr;
  }
  GstFlowReturn flow = element != nullptr ? gst_app_src_end_of_stream(GST_APP_SRC(element)) : GST_FLOW_ERROR;
  if (element != nullptr) {
    gst_object_unref(element);
  }
  if (flow != GST_FLOW_OK) {
    MEDIA_LOGE("Push eos failed!");
    return MSERR_INVALID_OPERATION;
  }
  // Closes the request only after the element took the end of stream. If needData_ stayed set, the
  // push loop would find its condition true again and signal the end over and over.
  std::lock_guard<std::mutex> memLock(memMutex_);
  needData_ = false;
  return MSERR_OK;
}

// The caller holds memMutex_. The offset is stamped before the ring's positions change, so it is
// that of the buffer's first byte. The first push after a seek also ends the pause-free reading.
void GstAppsrcEngine::AfterPush(GstBuffer* buffer, uint32_t size, bool isCopy) {
  GST_BUFFER_OFFSET(buffer) = appSrcMem_->GetPushOffset();
  MEDIA_LOGD("buffer offset is %{public}ld", static_cast<long>(GST_BUFFER_OFFSET(buffer)));
  appSrcMem_->PushBufferAndChangePos(size, isCopy);
  seekRequestOpen_ = false;
  if (size == needDataSize_) {
    needData_ = false;
  }
  needDataSize_ -= std::min(size, needDataSize_);
}

int32_t GstAppsrcEngine::PushBuffer(uint32_t size) {
  GstBuffer* buffer = nullptr;
  GstElement* element = nullptr;
  {
    std::lock_guard<std::mutex> memLock(memMutex_);
    if (appSrcMem_ == nullptr || appSrcMem_->GetMem() == nullptr) {
      MEDIA_LOGE("no mem");
      return MSERR_NO_MEMORY;
    }
    // Works only for an engine owned by a shared_ptr, as Create() makes it; otherwise the weak
    // pointer is empty and releases would not reach the ring.
    std::weak_ptr<GstAppsrcEngine> weak = weak_from_this();
    // Wraps the ring's own bytes without copying. Their space stays taken until the release
    // callback passes the same offset, length and ring index to FreePointerMemory().
    GstMemory* memory = gst_shmemory_wrap(
        allocator_, appSrcMem_->GetMem(), static_cast<int32_t>(appSrcMem_->GetAvailableBeginPos()),
        static_cast<int32_t>(size), static_cast<int32_t>(curSubscript_),
        [weak](uint32_t offset, uint32_t length, uint32_t subscript) {
          // A buffer may outlive the feeder; its block is kept by the memory.
          if (auto self = weak.lock()) {
            self->FreePointerMemory(offset, length, subscript);
          }
        });
    if (memory == nullptr) {
      MEDIA_LOGE("Failed to call gst_shmemory_wrap");
      return MSERR_NO_MEMORY;
    }
    buffer = gst_buffer_new();
    if (buffer == nullptr) {
      MEDIA_LOGE("Failed to call gst_buffer_new");
      gst_memory_unref(memory);
      return MSERR_NO_MEMORY;
    }
    gst_buffer_append_memory(buffer, memory);
    AfterPush(buffer, size, false);
    // This extra reference keeps the element alive for the push below, even if ClearAppsrc() drops
    // the engine's own in between.
    element = appSrc_ != nullptr ? GST_ELEMENT(gst_object_ref(appSrc_)) : nullptr;
  }
  // Outside the memory lock: a refused buffer is released at once, and its
  // release takes that lock.
  if (element != nullptr) {
    (void)gst_app_src_push_buffer(GST_APP_SRC(element), buffer);
    gst_object_unref(element);
  } else {
    // A push hands the buffer over to the element. Without an element nobody takes it, so it is
    // released here.
    gst_buffer_unref(buffer);
  }
  return MSERR_OK;
}

int32_t GstAppsrcEngine::PushBufferWithCopy(uint32_t size) {
  GstBuffer* buffer = nullptr;
  GstElement* element = nullptr;
  {
    std::lock_guard<std::mutex> memLock(memMutex_);
    if (appSrcMem_ == nullptr || appSrcMem_->GetMem() == nullptr) {
      MEDIA_LOGE("no mem");
      return MSERR_NO_MEMORY;
    }
    buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    if (buffer == nullptr) {
      MEDIA_LOGE("no mem");
      return MSERR_NO_MEMORY;
    }
    GstMapInfo map = GST_MAP_INFO_INIT;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
      MEDIA_LOGE("map buffer failed");
      gst_buffer_unref(buffer);
      return MSERR_NO_MEMORY;
    }
    auto block = std::static_pointer_cast<AVDataSrcMemory>(appSrcMem_->GetMem());
    uint8_t* base = block->GetInnerBase();
    uint32_t ringSize = appSrcMem_->GetBufferSize();
    uint32_t begin = appSrcMem_->GetAvailableBeginPos();
    bool copied = false;
    if (base == nullptr) {
      MEDIA_LOGE("get mem is nullptr");
    } else if (appSrcMem_->IsNeedCopy(size)) {
      // Copies in two parts around the ring's end. With a ring of 2048000, a start of 2000000 and
      // a size of 65536, the first 48000 bytes come from the end and the other 17536 from the
      // front.
      uint32_t first = ringSize - begin;
      copied = memcpy_s(map.data, map.size, base + begin, first) == EOK &&
               memcpy_s(map.data + first, map.size - first, base, size - first) == EOK;
    } else {
      copied = memcpy_s(map.data, map.size, base + begin, size) == EOK;
    }
    gst_buffer_unmap(buffer, &map);
    if (!copied) {
      MEDIA_LOGE("get mem is failed");
      gst_buffer_unref(buffer);
      return MSERR_NO_MEMORY;
    }
    AfterPush(buffer, size, true);
    element = appSrc_ != nullptr ? GST_ELEMENT(gst_object_ref(appSrc_)) : nullptr;
  }
  if (element != nullptr) {
    (void)gst_app_src_push_buffer(GST_APP_SRC(element), buffer);
    gst_object_unref(element);
  } else {
    gst_buffer_unref(buffer);
  }
  // A copied buffer has no release callback into the ring, so the pull thread is told about the
  // freed space here.
  pullCond_.notify_all();
  return MSERR_OK;
}

// The caller holds memMutex_. The new ring is filled from the old one before it becomes current,
// so a failure leaves the old ring in use. curSubscript_ goes up with each added ring, so buffers
// wrapped from now on name the new one.
int32_t GstAppsrcEngine::AddSrcMem(uint64_t size) {
  // The block's size is an int32.
  if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    MEDIA_LOGE("init AVSharedMemory failed");
    return MSERR_NO_MEMORY;
  }
  auto ring = std::make_shared<AppsrcMemory>();
  ring->SetBufferSize(static_cast<uint32_t>(size));
  auto block =
      AVDataSrcMemory::CreateFromLocal(static_cast<int32_t>(size), AVSharedMemory::FLAGS_READ_WRITE, "appsrc");
  if (block == nullptr) {
    MEDIA_LOGE("init AVSharedMemory failed");
    return MSERR_NO_MEMORY;
  }
  ring->SetMem(block);
  ring->ResetMemParam();
  std::shared_ptr<AppsrcMemory> previous = appSrcMem_;
  if (!ring->CopyBufferAndChangePos(previous)) {
    MEDIA_LOGE("copy mem is failed");
    return MSERR_NO_MEMORY;
  }
  appSrcMems_.push_back(ring);
  curSubscript_ += 1;
  MEDIA_LOGD("curSubscript_ change to %{public}u", curSubscript_);
  appSrcMem_ = appSrcMems_[curSubscript_];
  // Nothing of the old ring is out downstream: no release will free it.
  if (previous != nullptr && previous->GetMem() != nullptr && previous->GetFreeSize() == previous->GetBufferSize()) {
    previous->SetMem(nullptr);
  }
  pullCond_.notify_all();
  return MSERR_OK;
}

bool GstAppsrcEngine::SeekDataInner(uint64_t pos) {
  {
    std::lock_guard<std::mutex> memLock(memMutex_);
    // Nothing needs to move when the element asks for the position that would be pushed next.
    // Returning before mutex_ is taken also avoids waiting for a read in progress.
    if (pos == appSrcMem_->GetPushOffset()) {
      MEDIA_LOGD("Seek to current position");
      return true;
    }
  }
  // Waits for a read in progress to finish, so its bytes are booked at the old position before the
  // ring moves. Otherwise they would be counted as data from the new one.
  std::lock_guard<std::mutex> lock(mutex_);
  std::lock_guard<std::mutex> memLock(memMutex_);
  appSrcMem_->SeekAndChangePos(pos);
  atEos_ = false;
  seekSinceRead_ = true;
  seekRequestOpen_ = true;
  pullCond_.notify_all();
  return true;
}

// Runs when a wrapped buffer is released, possibly after the ring has grown. Entries of
// appSrcMems_ are never erased, so the index still finds the ring the bytes came from. A replaced
// ring drops its block once all its space is free; the current one wakes the pull thread instead.
void GstAppsrcEngine::FreePointerMemory(uint32_t offset, uint32_t length, uint32_t subscript) {
  std::lock_guard<std::mutex> memLock(memMutex_);
  if (subscript >= appSrcMems_.size()) {
    MEDIA_LOGE("Check buffer pool subscript  failed");
    return;
  }
  auto ring = appSrcMems_[subscript];
  if (ring == nullptr) {
    MEDIA_LOGE("Buffer pool has been free");
    return;
  }
  ring->CheckBufferUsage();
  if (!ring->FreeBufferAndChangePos(offset, length, copyMode_)) {
    MEDIA_LOGE("Bufferpool checkout failed.");
    return;
  }
  if (ring == appSrcMem_) {
    pullCond_.notify_all();
  } else if (ring->GetFreeSize() == ring->GetBufferSize()) {
    ring->SetMem(nullptr);
  }
}

}  // namespace Media
}  // namespace MIVO
