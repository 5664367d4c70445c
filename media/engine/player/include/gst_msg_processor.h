// Watches one pipeline's bus on a thread of its own ("msg_loop_guard"),
// converts each message into an InnerMessage, filters it by the posting
// element's name and hands it to the owner, one at a time in bus order; also
// runs periodic tick sources. Messages already queued when the watch fires
// are handled in the same dispatch (at most 32), so a flood costs one loop
// iteration per batch rather than per message. State changes of elements
// not passed on are converted and dropped as they are posted: a pipeline's
// state change posts one for each of its elements, and each would wake the
// message thread.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_GST_MSG_PROCESSOR_H
#define MIVO_MEDIA_ENGINE_PLAYER_GST_MSG_PROCESSOR_H

#include <gst/gst.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gst_msg_converter.h"
#include "inner_msg.h"
#include "task_queue.h"

namespace MIVO {
namespace Media {

using InnerMsgNotifier = std::function<void(const InnerMessage&)>;
struct GstMsgFilterSet;

class __attribute__((visibility("default"))) GstMsgProcessor {
 public:
  // Takes a reference on `bus`. A null `converter` means the default one;
  // it converts on the posting threads too, so it must be thread-safe.
  GstMsgProcessor(GstBus& bus, const InnerMsgNotifier& notifier,
                  const std::shared_ptr<IGstMsgConverter>& converter = nullptr);
  // Resets, then drops the bus reference. REQUIRES: not on the message
  // thread (it joins that thread).
  virtual ~GstMsgProcessor();
  GstMsgProcessor(const GstMsgProcessor&) = delete;
  GstMsgProcessor& operator=(const GstMsgProcessor&) = delete;

  // Starts the message thread and its main loop; returns once the loop runs
  // (MSERR_OK), or a failure code with the processor stopped. Call once.
  int32_t Init();
  // Messages of the element named `name` are passed on. Errors and the
  // used-multiqueue count pass whatever their source.
  void AddMsgFilter(const std::string& name);
  // Posts a bare InnerMessage of `type` every `intervalMs`, on the message
  // thread. A type already ticking keeps its interval.
  void AddTickSource(int32_t type, uint32_t intervalMs);
  void RemoveTickSourceByType(int32_t type);
  void RemoveTickSourceAll();
  // The bus drops pending and later messages.
  void FlushBegin();
  // Stops the loop and the thread; nothing is delivered afterwards. On the
  // message thread itself (inside the notifier) it only quits the loop; the
  // owner's later Reset or the destructor stops the thread.
  void Reset();

 private:
  struct TickCallbackInfo {
    int32_t type;
    GstMsgProcessor* msgProcessor;
  };
  int32_t DoInit();
  void DoReset();
  void RunMainLoop();
  void ProcessGstMessage(GstMessage& msg);
  static gboolean MainLoopRunDone(gpointer userData);
  static gboolean BusCallback(GstBus* bus, GstMessage* msg, gpointer userData);
  static gboolean TickCallback(gpointer userData);
  static void FreeTickType(gpointer userData);
  static gboolean QuitLoop(gpointer userData);

  GstBus* bus_ = nullptr;
  GMainLoop* mainLoop_ = nullptr;
  GMainContext* context_ = nullptr;
  GSource* busSource_ = nullptr;
  InnerMsgNotifier notifier_;
  TaskQueue taskQueue_;
  std::mutex mutex_;
  std::condition_variable cond_;
  bool needWaitMainLoopRun_ = true;
  std::shared_ptr<IGstMsgConverter> msgConverter_;
  // Shared with the bus's sync handler, which may outlive the processor.
  std::shared_ptr<GstMsgFilterSet> filters_;
  std::unordered_map<int32_t, GSource*> tickSource_;
  // Guarded by mutex_ as well: the loop's life as the owner's threads see it.
  bool quitRequested_ = false;
  std::thread::id loopThread_;
};

}  // namespace Media
}  // namespace MIVO

#endif
