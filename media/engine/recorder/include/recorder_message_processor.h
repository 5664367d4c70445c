// Watches the bus of one recorder pipeline on a thread of its own (a GLib
// main loop on a private context) and turns each bus message into a
// RecorderMessage: the registered handlers first, then a default handler by
// message type. Info and feature results reach the owner on the loop thread,
// error results on a separate error thread.
#ifndef MIVO_MEDIA_RECORDER_MESSAGE_PROCESSOR_H
#define MIVO_MEDIA_RECORDER_MESSAGE_PROCESSOR_H

#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "task_queue.h"

namespace MIVO {
namespace Media {

enum RecorderMessageType : int32_t {
  REC_MSG_ERROR = 0,
  REC_MSG_INFO = 1,
  REC_MSG_FEATURE = 2,
};

enum RecorderMessageFeature : int32_t {
  REC_MSG_FEATURE_ASYNC_DONE = 0,
  REC_MSG_FEATURE_EOS_DONE = 1,
  REC_MSG_FEATURE_STATE_CHANGE_DONE = 2,
};

// type: RecorderMessageType. code: the error or info type, or the feature.
// detail: a result code, the info's extra value, or the new state.
// sourceId: the source the message concerns, -1 for the whole pipeline.
struct RecorderMessage {
  int32_t type = REC_MSG_ERROR;
  int32_t code = 0;
  int32_t detail = 0;
  int32_t sourceId = -1;
};

enum RecorderMsgProcResult : int32_t {
  REC_MSG_PROC_OK = 0,      // taken, the message filled in
  REC_MSG_PROC_IGNORE = 1,  // not taken
  REC_MSG_PROC_FAILED = 2,  // taken but unreadable
};

class RecorderMsgHandler {
 public:
  virtual ~RecorderMsgHandler() = default;
  virtual RecorderMsgProcResult OnMessageReceived(GstMessage& msg, RecorderMessage& rmsg) = 0;
};

class RecorderMsgProcessor {
 public:
  using ResultCallback = std::function<void(const RecorderMessage&)>;
  // Takes a reference on the bus.
  RecorderMsgProcessor(GstBus& bus, const ResultCallback& callback);
  // Runs Reset and drops the bus reference.
  virtual ~RecorderMsgProcessor();
  RecorderMsgProcessor(const RecorderMsgProcessor&) = delete;
  RecorderMsgProcessor& operator=(const RecorderMsgProcessor&) = delete;

  // Starts the loop thread "rec-pipe-guard" with the bus watch.
  int32_t Init();
  // Error queue stopped, watch removed, loop quit and released. MSERR_OK.
  int32_t Reset();
  // A handler already added, or null, is refused (logged).
  void AddMsgHandler(const std::shared_ptr<RecorderMsgHandler>& handler);

 private:
  static gboolean BusCallback(GstBus* bus, GstMessage* message, gpointer data);
  void ProcessMessage(GstMessage& msg);
  RecorderMsgProcResult ProcessMessageFinal(GstMessage& msg, RecorderMessage& rmsg);
  void ReportMsgProcResult(const RecorderMessage& rmsg);

  GstBus* bus_;
  GMainContext* context_ = nullptr;
  GMainLoop* mainLoop_ = nullptr;
  TaskQueue guardQueue_{"rec-pipe-guard"};
  GSource* busWatch_ = nullptr;
  ResultCallback callback_;
  std::list<std::shared_ptr<RecorderMsgHandler>> handlers_;
  std::mutex mutex_;  // the handler list
  std::mutex errorMutex_;  // errorQueue_ and stopping_
  std::unique_ptr<TaskQueue> errorQueue_;
  bool stopping_ = false;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_RECORDER_MESSAGE_PROCESSOR_H
