// Feeds an appsrc element from an application's data source: a pull thread
// reads the source into rings of shared memory, need-data callbacks and a
// push thread hand ranges to the element, wrapped in place or copied.
// Reads are 3 ms apart, except after a seek: the bytes the element's first
// request at the new position waits for are read back to back (a demuxer
// pulling interleaved samples seeks for nearly every sample).
//
// Locks, always taken in this order: the control lock (mutex_) before the
// memory lock (memMutex_), the need-data lock before the memory lock. The
// pull thread holds the control lock across ReadAt, so Stop, seeks and the
// push thread wait for a read in progress; a source that never returns from
// ReadAt keeps Stop waiting. No lock is held across a push of a buffer
// wrapped in place (its release takes the memory lock).
//
// The notifier is called with feeder locks held (buffering reports and the
// time-out error on the pull thread, growth errors on the need-data thread):
// it must not call back into the feeder.
//
// The push thread also takes the need-data lock (after the control lock)
// while it hands out a range, so buffers reach the element in ring order.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_GST_APPSRC_ENGINE_H
#define MIVO_MEDIA_ENGINE_PLAYER_GST_APPSRC_ENGINE_H

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "appsrc_memory.h"
#include "inner_msg.h"
#include "media_data_source.h"
#include "task_queue.h"

namespace MIVO {
namespace Media {

using AppsrcNotifier = std::function<bool(const InnerMessage&)>;

class __attribute__((visibility("default"))) GstAppsrcEngine : public std::enable_shared_from_this<GstAppsrcEngine> {
 public:
  // Null for an empty source, a failing GetSize, a size below -1 or a failed
  // initialisation.
  static std::shared_ptr<GstAppsrcEngine> Create(const std::shared_ptr<IMediaDataSource>& dataSrc);
  GstAppsrcEngine(const std::shared_ptr<IMediaDataSource>& dataSrc, int64_t size);
  // Stops both threads, disconnects the element.
  virtual ~GstAppsrcEngine();
  GstAppsrcEngine(const GstAppsrcEngine&) = delete;
  GstAppsrcEngine& operator=(const GstAppsrcEngine&) = delete;

  int32_t Init();
  int32_t SetCallback(const AppsrcNotifier& notifier);
  // Takes a reference to `appSrc` and sets its stream type, format and size.
  int32_t SetAppsrc(GstElement* appSrc);
  // Gives the ring its memory, resets it (or restores it after a decoder
  // switch) and starts both threads.
  int32_t Prepare();
  // Ends both threads; waits for a read in progress.
  void Stop();
  bool IsLiveMode() const { return streamType_ == 0; }
  void SetVideoMode() { videoMode_ = true; }
  void DecoderSwitch() { decoderSwitch_ = true; }

 private:
  static void NeedData(GstElement* element, guint size, gpointer self);
  static gboolean SeekData(GstElement* element, guint64 offset, gpointer self);
  void SetCallBackForAppSrc();
  void ClearAppsrc();
  void SetPushBufferMode();
  void PullTask();
  void PushTask();
  int32_t PullBuffer();
  bool IsConnectTimeout();
  void NeedDataInner(uint32_t size);
  bool SeekDataInner(uint64_t pos);
  int32_t PushEos();
  int32_t PushBuffer(uint32_t size);
  int32_t PushBufferWithCopy(uint32_t size);
  int32_t AddSrcMem(uint64_t size);
  void FreePointerMemory(uint32_t offset, uint32_t length, uint32_t subscript);
  void AfterPush(GstBuffer* buffer, uint32_t size, bool isCopy);
  void OnError(int32_t errorCode, const char* text);
  bool Notify(const InnerMessage& msg);
  void WakeAll();

  std::shared_ptr<IMediaDataSource> dataSrc_;
  int64_t size_;
  std::mutex mutex_;
  std::mutex memMutex_;
  std::mutex needDataMutex_;
  std::condition_variable pullCond_;
  std::condition_variable pushCond_;
  GstElement* appSrc_ = nullptr;
  TaskQueue pullTaskQue_;
  TaskQueue pushTaskQue_;
  int32_t streamType_;
  std::vector<gulong> callbackIds_;
  AppsrcNotifier notifier_;
  // Guards notifier_ only; it is called without this lock.
  std::mutex notifierMutex_;
  // Flags read on threads that do not share one lock.
  std::atomic<bool> atEos_{false};
  std::atomic<bool> needData_{false};
  // Under the memory lock.
  uint32_t needDataSize_ = 0;
  std::atomic<bool> isExit_{false};
  std::vector<std::shared_ptr<AppsrcMemory>> appSrcMems_;
  std::shared_ptr<AppsrcMemory> appSrcMem_;
  GstAllocator* allocator_ = nullptr;
  // Monotonic milliseconds of the first empty read of this wait, 0 until then.
  int64_t timer_ = 0;
  std::atomic<bool> copyMode_{false};
  bool videoMode_ = false;
  uint32_t curSubscript_ = 0;
  bool decoderSwitch_ = false;
  bool bufferingEnd_ = true;
  // Under the control lock: a seek came after the pull thread's last read.
  bool seekSinceRead_ = false;
  // Under the memory lock: nothing was handed out since the last seek.
  bool seekRequestOpen_ = false;
};

}  // namespace Media
}  // namespace MIVO

#endif
