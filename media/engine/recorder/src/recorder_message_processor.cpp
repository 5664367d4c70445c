/*
 * Watches a GStreamer bus on a thread of its own and turns bus messages into RecorderMessage
 * results for one callback. Registered handlers see a message first, in order, and a default table
 * takes over if they all ignore it. Ordinary results reach the callback on the loop thread, while
 * errors go through a separate queue, so an error callback may block while state and EOS messages
 * keep arriving. Init starts the loop and Reset takes everything down again.
 */
#include "recorder_message_processor.h"

#include <unordered_map>

#include "gst_state_name.h"
#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("RecorderMsgProcessor");
}

namespace MIVO {
namespace Media {

namespace {
using DefaultHandler = RecorderMsgProcResult (*)(GstMessage&, RecorderMessage&);

// An info or a warning: logged at its own level; one without its error or
// debug text is a failed message.
template <void (*Parse)(GstMessage*, GError**, gchar**), bool Warning>
RecorderMsgProcResult ProcessNoticeMsgDefault(GstMessage& msg, RecorderMessage& rmsg)
{
  (void)rmsg;
  // Parse hands over newly allocated copies, so both must be freed here whether or not the message
  // was complete.
  GError* err = nullptr;
  gchar* debug = nullptr;
  Parse(&msg, &err, &debug);
  RecorderMsgProcResult ret = REC_MSG_PROC_IGNORE;
  if (err != nullptr && debug != nullptr) {
    if (Warning) {
      MEDIA_LOGW("[WARNING] %{public}s, %{public}s", err->message, debug);
    } else {
      MEDIA_LOGI("[INFO] %{public}s, %{public}s", err->message, debug);
    }
  } else {
    MEDIA_LOGE("err != nullptr && debug != nullptr, check failed! ret = REC_MSG_PROC_FAILED");
    ret = REC_MSG_PROC_FAILED;
  }
  if (err != nullptr) {
    g_error_free(err);
  }
  g_free(debug);
  return ret;
}

// Codes are unique only within a domain, so the domain is tested first. GST_RESOURCE_ERROR_READ
// becomes MSERR_RESOURCE_READ_FAILED, while a stream error with the same number becomes
// MSERR_UNKNOWN.
int32_t ErrorDetail(const GError& err)
{
  if (err.domain == GST_RESOURCE_ERROR) {
    switch (err.code) {
      case GST_RESOURCE_ERROR_NOT_FOUND:
        return MSERR_RESOURCE_NOT_FOUND;
      case GST_RESOURCE_ERROR_READ:
        return MSERR_RESOURCE_READ_FAILED;
      case GST_RESOURCE_ERROR_SETTINGS:
        return MSERR_RESOURCE_SETTINGS_ERROR;
      default:
        break;
    }
  }
  return MSERR_UNKNOWN;
}

// Leaves sourceId alone, since ProcessMessageFinal has already set it. If the error or debug text
// is absent, ProcessMessage fills in an unknown error instead.
RecorderMsgProcResult ProcessErrorMsgDefault(GstMessage& msg, RecorderMessage& rmsg)
{
  GError* err = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(&msg, &err, &debug);
  RecorderMsgProcResult ret = REC_MSG_PROC_OK;
  if (err != nullptr && debug != nullptr) {
    MEDIA_LOGE("[ERROR] domain:0x%{public}x, code:0x%{public}x, msg:%{public}s, %{public}s.", err->domain,
               err->code, err->message, debug);
    rmsg.type = REC_MSG_ERROR;
    rmsg.code = 2;
    rmsg.detail = ErrorDetail(*err);
  } else {
    MEDIA_LOGE("err != nullptr && debug != nullptr, check failed! ret = REC_MSG_PROC_FAILED");
    ret = REC_MSG_PROC_FAILED;
  }
  if (err != nullptr) {
    g_error_free(err);
  }
  g_free(debug);
  return ret;
}

RecorderMsgProcResult ProcessFeatureMessage(GstMessage& msg, RecorderMessage& rmsg)
{
  static const std::unordered_map<int, int32_t> features = {
      {GST_MESSAGE_EOS, REC_MSG_FEATURE_EOS_DONE},
      {GST_MESSAGE_ASYNC_DONE, REC_MSG_FEATURE_ASYNC_DONE},
      {GST_MESSAGE_STATE_CHANGED, REC_MSG_FEATURE_STATE_CHANGE_DONE},
  };
  auto it = features.find(GST_MESSAGE_TYPE(&msg));
  if (it == features.end()) {
    return REC_MSG_PROC_IGNORE;
  }
  rmsg.type = REC_MSG_FEATURE;
  rmsg.code = it->second;
  return REC_MSG_PROC_OK;
}

// State changes have a handler of their own because the new state must travel in detail, where
// RecorderPipeline picks it up as its current state.
RecorderMsgProcResult ProcessStateChangedMessage(GstMessage& msg, RecorderMessage& rmsg)
{
  GstState oldState = GST_STATE_VOID_PENDING;
  GstState newState = GST_STATE_VOID_PENDING;
  gst_message_parse_state_changed(&msg, &oldState, &newState, nullptr);
  MEDIA_LOGD("%{public}s finished state change, oldState: %{public}s, newState: %{public}s",
             GST_MESSAGE_SRC_NAME(&msg) != nullptr ? GST_MESSAGE_SRC_NAME(&msg) : "",
             GstStateName(oldState), GstStateName(newState));
  // Child elements post state changes too; only the pipeline's own shows that the whole has
  // arrived.
  if (GST_MESSAGE_SRC(&msg) == nullptr || !GST_IS_PIPELINE(GST_MESSAGE_SRC(&msg))) {
    return REC_MSG_PROC_IGNORE;
  }
  rmsg.type = REC_MSG_FEATURE;
  rmsg.code = REC_MSG_FEATURE_STATE_CHANGE_DONE;
  rmsg.detail = newState;
  return REC_MSG_PROC_OK;
}

const std::unordered_map<int, DefaultHandler>& DefaultHandlers()
{
  static const std::unordered_map<int, DefaultHandler> handlers = {
      {GST_MESSAGE_INFO, ProcessNoticeMsgDefault<gst_message_parse_info, false>},
      {GST_MESSAGE_WARNING, ProcessNoticeMsgDefault<gst_message_parse_warning, true>},
      {GST_MESSAGE_ERROR, ProcessErrorMsgDefault},
      {GST_MESSAGE_EOS, ProcessFeatureMessage},
      {GST_MESSAGE_ASYNC_DONE, ProcessFeatureMessage},
      {GST_MESSAGE_STATE_CHANGED, ProcessStateChangedMessage},
  };
  return handlers;
}
}  // namespace

// Takes its own reference to the bus, so the caller may drop its reference straight after
// construction.
RecorderMsgProcessor::RecorderMsgProcessor(GstBus& bus, const ResultCallback& callback)
    : bus_(GST_BUS(gst_object_ref(&bus))), callback_(callback)
{
}

RecorderMsgProcessor::~RecorderMsgProcessor()
{
  (void)Reset();
  gst_object_unref(bus_);
}

int32_t RecorderMsgProcessor::Init()
{
  if (!callback_) {
    MEDIA_LOGE("message result callback is nullptr");
    return MSERR_INVALID_VAL;
  }
  // A context of its own: a second recorder, or any other user of the
  // default context, must not share this loop's thread.
  {
    std::lock_guard<std::mutex> lock(errorMutex_);
    // Cleared here so that errors are accepted again when Init follows an earlier Reset.
    stopping_ = false;
  }
  context_ = g_main_context_new();
  mainLoop_ = g_main_loop_new(context_, FALSE);
  if (mainLoop_ == nullptr) {
    MEDIA_LOGE("mainLoop_ != nullptr, check failed! ret = MSERR_NO_MEMORY");
    (void)Reset();
    return MSERR_NO_MEMORY;
  }
  busWatch_ = gst_bus_create_watch(bus_);
  if (busWatch_ == nullptr) {
    MEDIA_LOGE("busWatchId_ != 0, check failed! ret = MSERR_INVALID_OPERATION");
    (void)Reset();
    return MSERR_INVALID_OPERATION;
  }
  // The bus source calls this back with the bus function signature, so the cast only satisfies the
  // general setter. It passes a bare pointer to this object, so the watch must be destroyed before
  // the object goes.
  g_source_set_callback(busWatch_, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(BusCallback)), this, nullptr);
  if (g_source_attach(busWatch_, context_) == 0) {
    MEDIA_LOGE("busWatchId_ != 0, check failed! ret = MSERR_INVALID_OPERATION");
    (void)Reset();
    return MSERR_INVALID_OPERATION;
  }
  if (guardQueue_.Start() != 0) {
    MEDIA_LOGE("guardQueue_.Start() == 0, check failed! ret = MSERR_INVALID_OPERATION");
    (void)Reset();
    return MSERR_INVALID_OPERATION;
  }
  // The task holds no references of its own to these two, so Reset may release them only after
  // guardQueue_ has been stopped. The task occupies that queue for as long as the loop runs.
  GMainContext* context = context_;
  GMainLoop* loop = mainLoop_;
  auto task = std::make_shared<TaskHandler<void>>([context, loop] {
    // Makes the private context this thread's default, so sources that callbacks attach to the
    // thread-default context land on this loop.
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  });
  if (guardQueue_.EnqueueTask(task) != 0) {
    MEDIA_LOGE("EnqueueTask == 0, check failed! ret = MSERR_INVALID_OPERATION");
    (void)Reset();
    return MSERR_INVALID_OPERATION;
  }
  return MSERR_OK;
}

// Also cleans up after a failed Init, so each member is tested before use and a second call is
// harmless. Error delivery ends first, then the watch, then the loop, and the loop's references go
// last.
int32_t RecorderMsgProcessor::Reset()
{
  std::unique_ptr<TaskQueue> errorQueue;
  {
    std::lock_guard<std::mutex> lock(errorMutex_);
    // Set under the same lock that takes the queue, so ReportMsgProcResult cannot create a fresh
    // queue afterwards.
    stopping_ = true;
    errorQueue = std::move(errorQueue_);
  }
  // Outside the lock: the loop thread may be reporting meanwhile.
  if (errorQueue != nullptr) {
    (void)errorQueue->Stop();
  }
  if (busWatch_ != nullptr) {
    // Destroying detaches the watch from its context; the unref then gives up the reference held
    // since creation. Both are needed.
    g_source_destroy(busWatch_);
    g_source_unref(busWatch_);
    busWatch_ = nullptr;
  }
  if (mainLoop_ != nullptr) {
    // The quit may come before the loop runs: an idle source on the loop's
    // context quits it once it does.
    GSource* quit = g_idle_source_new();
    // The idle source carries its own loop reference, released by the destroy notify, so the loop
    // is still valid whenever the callback runs.
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        g_main_loop_ref(mainLoop_), reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
    (void)g_source_attach(quit, context_);
    g_source_unref(quit);
    if (g_main_loop_is_running(mainLoop_)) {
      g_main_loop_quit(mainLoop_);
    }
  }
  (void)guardQueue_.Stop();
  if (mainLoop_ != nullptr) {
    g_main_loop_unref(mainLoop_);
    mainLoop_ = nullptr;
  }
  if (context_ != nullptr) {
    g_main_context_unref(context_);
    context_ = nullptr;
  }
  return MSERR_OK;
}

// Handlers are asked in the order they were added. The lock is needed because the loop thread may
// already be walking the list, and a duplicate is refused because it would be asked twice.
void RecorderMsgProcessor::AddMsgHandler(const std::shared_ptr<RecorderMsgHandler>& handler)
{
  if (handler == nullptr) {
    MEDIA_LOGE("handler is nullptr");
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& item : handlers_) {
    if (item == handler) {
      MEDIA_LOGE("handler is not in the list, check failed!");
      return;
    }
  }
  handlers_.push_back(handler);
}

gboolean RecorderMsgProcessor::BusCallback(GstBus* bus, GstMessage* message, gpointer data)
{
  (void)bus;
  auto processor = static_cast<RecorderMsgProcessor*>(data);
  if (processor == nullptr) {
    MEDIA_LOGE("processor is nullptr !");
    return FALSE;
  }
  MEDIA_CHECK_AND_RETURN_RET(message != nullptr, FALSE);
  processor->ProcessMessage(*message);
  // TRUE keeps the watch installed; FALSE would remove it and end message delivery.
  return TRUE;
}

void RecorderMsgProcessor::ProcessMessage(GstMessage& msg)
{
  RecorderMessage rmsg;
  RecorderMsgProcResult ret = REC_MSG_PROC_IGNORE;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& handler : handlers_) {
      // The first answer other than REC_MSG_PROC_IGNORE settles the message. Handlers run with
      // mutex_ held, so they must not call AddMsgHandler.
      ret = handler->OnMessageReceived(msg, rmsg);
      if (ret != REC_MSG_PROC_IGNORE) {
        MEDIA_LOGD("ret == REC_MSG_PROC_IGNORE, check failed!");
        break;
      }
    }
  }
  if (ret == REC_MSG_PROC_IGNORE) {
    ret = ProcessMessageFinal(msg, rmsg);
  }
  if (ret == REC_MSG_PROC_IGNORE) {
    return;
  }
  // A message that could not be read is reported as an unknown error under the sourceId already
  // set: an encoder's broken warning keeps its source, a pipeline's carries -1.
  if (ret == REC_MSG_PROC_FAILED) {
    rmsg.type = REC_MSG_ERROR;
    rmsg.code = 2;
    rmsg.detail = MSERR_UNKNOWN;
  }
  ReportMsgProcResult(rmsg);
}

// Reports messages from the pipeline itself and errors from anywhere. Other messages are only
// logged: an encoder warning that its handler ignored, for example, gets its log line but no
// callback.
RecorderMsgProcResult RecorderMsgProcessor::ProcessMessageFinal(GstMessage& msg, RecorderMessage& rmsg)
{
  const auto& handlers = DefaultHandlers();
  auto it = handlers.find(GST_MESSAGE_TYPE(&msg));
  bool fromPipeline = GST_MESSAGE_SRC(&msg) != nullptr && GST_IS_PIPELINE(GST_MESSAGE_SRC(&msg));
  if (fromPipeline || GST_MESSAGE_TYPE(&msg) == GST_MESSAGE_ERROR) {
    // -1 means no particular source is to blame, which makes RecorderPipeline stop the recording
    // instead of bypassing one source.
    rmsg.sourceId = -1;
    return it == handlers.end() ? REC_MSG_PROC_IGNORE : it->second(msg, rmsg);
  }
  if (it != handlers.end()) {
    // The handler runs for its log output alone; a scratch result keeps rmsg untouched.
    RecorderMessage scratch;
    (void)it->second(msg, scratch);
  }
  return REC_MSG_PROC_IGNORE;
}

void RecorderMsgProcessor::ReportMsgProcResult(const RecorderMessage& rmsg)
{
  if (rmsg.type != REC_MSG_ERROR) {
    callback_(rmsg);
    return;
  }
  std::lock_guard<std::mutex> lock(errorMutex_);
  if (stopping_) {
    MEDIA_LOGE("unable to async process error msg !");
    return;
  }
  // The queue is created at the first error and kept only once started, so after a failed start
  // the next error tries again.
  if (errorQueue_ == nullptr) {
    auto queue = std::make_unique<TaskQueue>("rec-err-proc");
    if (queue->Start() != 0) {
      MEDIA_LOGE("unable to async process error msg !");
      return;
    }
    errorQueue_ = std::move(queue);
  }
  // The task runs after ProcessMessage has returned, so it needs its own copy of the message.
  RecorderMessage copy = rmsg;
  auto task = std::make_shared<TaskHandler<void>>([this, copy] { callback_(copy); });
  if (errorQueue_->EnqueueTask(task) != 0) {
    MEDIA_LOGE("unable to async process error msg !");
  }
}

}  // namespace Media
}  // namespace MIVO
