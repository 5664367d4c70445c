/*
 * Runs a GLib main loop on the task queue's thread and passes converted bus messages to the
 * notifier. DropUnusedMessage sees a message first, on the thread that posts it, and discards what
 * would come to nothing. The rest wake the loop, where BusCallback hands them to ProcessGstMessage
 * to be converted, filtered by source name and notified. Init queues DoInit and then RunMainLoop
 * on that one thread and waits until the loop turns, while Reset makes it quit and DoReset takes
 * it down there. mutex_ guards the loop, context and tick sources, and the filter set has a lock
 * of its own because posting threads use it too.
 */
#include "gst_msg_processor.h"

#include <typeinfo>

#include "media_errors.h"
#include "media_log.h"

namespace MIVO {
namespace Media {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = MediaLogLabel("GstMsgProc");
// Counts the messages popped on top of the one that woke the callback, so one dispatch handles up
// to 33.
constexpr int kMaxMessagesPerDispatch = 32;
}  // namespace

// State shared with the threads that post to the bus. The processor and the installed sync handler
// each hold a shared_ptr, so the set stays alive for as long as either needs it. A null converter
// means that the processor is not set up, and the handler then lets all messages through.
struct GstMsgFilterSet {
  std::mutex mutex;
  std::vector<std::string> names;
  std::shared_ptr<IGstMsgConverter> converter;
  // The converter is exactly GstMsgConverterDefault.
  bool convertsAsDefault = false;

  // True when the source's name equals a filter exactly. The object lock keeps the name from being
  // changed or freed during the comparison. The order is object lock first, then the set's mutex,
  // so no code may take an object lock while it holds this mutex. The caller must not hold the
  // mutex either, because it is not recursive.
  bool Matches(GstObject& source) {
    GST_OBJECT_LOCK(&source);
    const char* name = GST_OBJECT_NAME(&source);
    bool matched = false;
    if (name != nullptr) {
      std::lock_guard<std::mutex> lock(mutex);
      for (const auto& filter : names) {
        if (filter == name) {
          matched = true;
          break;
        }
      }
    }
    GST_OBJECT_UNLOCK(&source);
    return matched;
  }
};

namespace {
// On the posting thread, so that messages the loop would only drop cost no
// wake-up of the message thread: those the default converter has no
// conversion for (it makes nothing of them, silently), and state changes
// from sources not filtered for (converted here, for the converter's log
// line, then dropped).
GstBusSyncReply DropUnusedMessage(GstBus*, GstMessage* msg, gpointer userData) {
  // Read only ahead of taking the set's lock (see FreeFilterSetRef).
  auto& filters = **static_cast<std::shared_ptr<GstMsgFilterSet>*>(userData);
  GstMessageType type = GST_MESSAGE_TYPE(msg);
  std::shared_ptr<IGstMsgConverter> converter;
  bool unconverted = false;
  {
    // Copying the pointer keeps the converter alive for this call even if DoReset clears it
    // meanwhile. The lock ends with this block because Matches takes it again below.
    std::lock_guard<std::mutex> lock(filters.mutex);
    converter = filters.converter;
    unconverted = filters.convertsAsDefault && !DefaultConverterConverts(type);
  }
  if (converter == nullptr) {
    return GST_BUS_PASS;
  }
  if (unconverted) {
    // A handler that answers GST_BUS_DROP has to release the message itself. With GST_BUS_PASS the
    // bus keeps it.
    gst_message_unref(msg);
    return GST_BUS_DROP;
  }
  GstObject* source = GST_MESSAGE_SRC(msg);
  // From here on only state changes from a named but unfiltered source remain. With "pipeline0" as
  // the only filter, a state change of "decoder0" goes on to be converted and dropped, and one of
  // "pipeline0" is passed to the loop.
  if (type != GST_MESSAGE_STATE_CHANGED || source == nullptr || filters.Matches(*source)) {
    return GST_BUS_PASS;
  }
  InnerMessage inner;
  if (converter->ConvertToInnerMsg(*msg, inner) != MSERR_OK || inner.type == INNER_MSG_ERROR ||
      inner.type == INNER_MSG_USED_MQ_NUM) {
    return GST_BUS_PASS;  // the loop handles (and reports) these as before
  }
  gst_message_unref(msg);
  return GST_BUS_DROP;
}

// GStreamer calls this when the handler is replaced or the bus goes away. It gives up the
// handler's share of the set, not necessarily the set itself.
void FreeFilterSetRef(gpointer userData) {
  auto* filters = static_cast<std::shared_ptr<GstMsgFilterSet>*>(userData);
  // GStreamer's reference on its handler is invisible to the thread
  // checker; the set's lock orders this after the handler's last call.
  { std::lock_guard<std::mutex> lock((*filters)->mutex); }
  // Comes after the guard's block has ended, since this may be the last share and would destroy
  // the mutex along with the set.
  delete filters;
}
}  // namespace

// Takes a reference on the bus, which the destructor gives back. The filter set exists from here
// on, so filters can be added ahead of Init.
GstMsgProcessor::GstMsgProcessor(GstBus& bus, const InnerMsgNotifier& notifier,
                                 const std::shared_ptr<IGstMsgConverter>& converter)
    : bus_(GST_BUS(gst_object_ref(&bus))), notifier_(notifier), taskQueue_("msg_loop_guard"),
      msgConverter_(converter), filters_(std::make_shared<GstMsgFilterSet>()) {
  MEDIA_LOGD("enter ctor, instance: 0x%{public}06lX", MediaFakePointer(this));
}

GstMsgProcessor::~GstMsgProcessor() {
  MEDIA_LOGD("enter dtor, instance: 0x%{public}06lX", MediaFakePointer(this));
  Reset();
  // The queue is stopped whatever thread the last Reset ran on.
  taskQueue_.Stop();
  // Released last, because DoReset on the queue's thread still uses bus_.
  gst_object_unref(bus_);
}

// Returns once the loop is running, or with an error after undoing the setup through Reset. It
// waits for work done on the queue's thread, so it has to be called from another one.
int32_t GstMsgProcessor::Init() {
  MEDIA_LOGD("Init enter");
  if (!notifier_) {
    MEDIA_LOGE("message notifier is nullptr");
    return MSERR_INVALID_VAL;
  }
  if (msgConverter_ == nullptr) {
    msgConverter_ = std::make_shared<GstMsgConverterDefault>();
  }
  {
    // Set before the queue starts, so that MainLoopRunDone cannot clear the flag first and have it
    // set again behind its back.
    std::lock_guard<std::mutex> lock(mutex_);
    needWaitMainLoopRun_ = true;
    quitRequested_ = false;
  }
  int32_t ret = taskQueue_.Start();
  if (ret != MSERR_OK) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "ret == MSERR_OK", "ret");
    Reset();
    return ret;
  }
  // Setup runs on the queue's thread because the context has to become the default of the thread
  // that will run the loop.
  auto init = std::make_shared<TaskHandler<int32_t>>([this] { return DoInit(); });
  ret = taskQueue_.EnqueueTask(init, false, 0);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "ret == MSERR_OK", "ret");
    Reset();
    return ret;
  }
  auto result = init->GetResult();
  if (!result.HasResult()) {
    MEDIA_LOGE("msg processor init failed");
    Reset();
    return MSERR_UNKNOWN;
  }
  if (result.Value() != MSERR_OK) {
    MEDIA_LOGE("msg processor init failed");
    Reset();
    return result.Value();
  }
  // Success from DoInit means only that the loop has been queued. The flag is cleared by
  // MainLoopRunDone, which the running loop dispatches, and also by Reset, so a Reset from another
  // thread does not leave this waiting for ever.
  std::unique_lock<std::mutex> lock(mutex_);
  cond_.wait(lock, [this] { return !needWaitMainLoopRun_; });
  MEDIA_LOGD("Init exit");
  return MSERR_OK;
}

// Builds the context, the loop and their sources, then queues the loop itself. Each failure goes
// through DoReset, which copes with a setup that got only part of the way.
int32_t GstMsgProcessor::DoInit() {
  GMainContext* context = g_main_context_new();
  if (context == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "context_ != nullptr", "MSERR_NO_MEMORY");
    DoReset();
    return MSERR_NO_MEMORY;
  }
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  {
    // AddTickSource and Reset read these from other threads, hence the lock. The thread id lets
    // Reset find out whether it was called from within the loop.
    std::lock_guard<std::mutex> lock(mutex_);
    context_ = context;
    mainLoop_ = loop;
    loopThread_ = std::this_thread::get_id();
  }
  if (loop == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "mainLoop_ != nullptr", "MSERR_NO_MEMORY");
    DoReset();
    return MSERR_NO_MEMORY;
  }
  g_main_context_push_thread_default(context_);

  // An idle source runs only when the loop iterates, so its callback proves to Init that the loop
  // has started.
  GSource* idle = g_idle_source_new();
  g_source_set_callback(idle, &GstMsgProcessor::MainLoopRunDone, this, nullptr);
  guint idleId = g_source_attach(idle, context_);
  // Attaching gave the context its own reference, so this one can go.
  g_source_unref(idle);
  if (idleId == 0) {
    MEDIA_LOGE("add idle source failed");
    DoReset();
    return MSERR_INVALID_OPERATION;
  }

  {
    // The handler reads the set as soon as it is installed, so the converter is filled in first.
    std::lock_guard<std::mutex> lock(filters_->mutex);
    filters_->converter = msgConverter_;
    const IGstMsgConverter& converter = *msgConverter_;
    // typeid on the reference gives the dynamic type. A class derived from GstMsgConverterDefault
    // may convert more types, so it must not count as the default, or its messages would be
    // dropped on the posting thread.
    filters_->convertsAsDefault = typeid(converter) == typeid(GstMsgConverterDefault);
  }
  // The handler gets its own shared_ptr on the heap, which FreeFilterSetRef deletes.
  gst_bus_set_sync_handler(bus_, DropUnusedMessage, new std::shared_ptr<GstMsgFilterSet>(filters_),
                           FreeFilterSetRef);
  // The reference is kept in busSource_ so that DoReset can take the watch off the context.
  busSource_ = gst_bus_create_watch(bus_);
  if (busSource_ == nullptr) {
    MEDIA_LOGE("add bus source failed");
    DoReset();
    return MSERR_NO_MEMORY;
  }
  g_source_set_callback(busSource_, G_SOURCE_FUNC(&GstMsgProcessor::BusCallback), this, nullptr);
  if (g_source_attach(busSource_, context_) == 0) {
    MEDIA_LOGE("add bus source failed");
    DoReset();
    return MSERR_INVALID_OPERATION;
  }

  // The loop is a task of its own because it blocks until it quits. Run in here, it would hold
  // back the result that Init is waiting for.
  auto loopTask = std::make_shared<TaskHandler<void>>([this] { RunMainLoop(); });
  int32_t ret1 = taskQueue_.EnqueueTask(loopTask, false, 0);
  if (ret1 != MSERR_OK) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "ret1 == MSERR_OK", "ret1");
    DoReset();
    return ret1;
  }
  return MSERR_OK;
}

void GstMsgProcessor::RunMainLoop() {
  MEDIA_LOGI("start msg main loop..., instance: 0x%{public}06lX", MediaFakePointer(this));
  g_main_loop_run(mainLoop_);
  MEDIA_LOGI("stop msg main loop..., instance: 0x%{public}06lX", MediaFakePointer(this));
  // Cleanup stays on this thread, as the context has to be popped by the thread that pushed it.
  DoReset();
}

gboolean GstMsgProcessor::MainLoopRunDone(gpointer userData) {
  auto* processor = static_cast<GstMsgProcessor*>(userData);
  if (processor == nullptr) {
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(processor->mutex_);
  processor->needWaitMainLoopRun_ = false;
  processor->cond_.notify_one();
  // FALSE removes the source, so this runs once per start of the loop.
  return FALSE;
}

gboolean GstMsgProcessor::QuitLoop(gpointer userData) {
  g_main_loop_quit(static_cast<GMainLoop*>(userData));
  return FALSE;
}

// Undoes DoInit in an order that matters: the handler goes first so that no new post uses it, then
// the sources, then the loop and context they are attached to. It runs on the queue's thread,
// after the loop or after a failed DoInit. The filter names are kept and still apply after another
// Init.
void GstMsgProcessor::DoReset() {
  gst_bus_set_sync_handler(bus_, nullptr, nullptr, nullptr);
  {
    // A posting thread may still be inside the handler. Once the converter is cleared, it either
    // holds its own copy already or sees null and passes the message on.
    std::lock_guard<std::mutex> lock(filters_->mutex);
    filters_->converter.reset();
    filters_->convertsAsDefault = false;
  }
  if (busSource_ != nullptr) {
    g_source_destroy(busSource_);
    g_source_unref(busSource_);
    busSource_ = nullptr;
  }
  // Takes mutex_ itself, so it has to stay outside the locked block below.
  RemoveTickSourceAll();
  GMainLoop* loop = nullptr;
  GMainContext* context = nullptr;
  {
    // The members are cleared under the lock and the objects released after it. From then on
    // AddTickSource refuses to add and Reset finds no loop to quit.
    std::lock_guard<std::mutex> lock(mutex_);
    loop = mainLoop_;
    context = context_;
    mainLoop_ = nullptr;
    context_ = nullptr;
    loopThread_ = std::thread::id();
  }
  if (loop != nullptr) {
    g_main_loop_unref(loop);
  }
  if (context != nullptr) {
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
}

// Handles the message that woke the loop, then those already waiting. Returning FALSE would remove
// the watch and end all delivery, so the normal way out is TRUE.
gboolean GstMsgProcessor::BusCallback(GstBus* bus, GstMessage* msg, gpointer userData) {
  auto* processor = static_cast<GstMsgProcessor*>(userData);
  if (processor == nullptr) {
    MEDIA_LOGE("processor is nullptr");
    return FALSE;
  }
  if (msg == nullptr) {
    MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "msg != nullptr", "FALSE");
    return FALSE;
  }
  processor->ProcessGstMessage(*msg);
  // Each dispatch of a bus watch costs a whole loop iteration (a poll and a
  // wake-up); messages already queued are handled in the same one, in bus
  // order. The bound keeps quitting and ticks prompt under a flood.
  for (int i = 0; i < kMaxMessagesPerDispatch && g_main_loop_is_running(processor->mainLoop_); ++i) {
    // gst_bus_pop hands over a reference, which is released after processing. The message passed
    // in as msg belongs to the watch and is not released here.
    GstMessage* next = gst_bus_pop(bus);
    if (next == nullptr) {
      break;
    }
    processor->ProcessGstMessage(*next);
    gst_message_unref(next);
  }
  return TRUE;
}

// Converts one message and decides who hears of it. Errors and INNER_MSG_USED_MQ_NUM go to the
// notifier from any source, and the others only if the source's name is in the filter set. A
// warning from an unlisted "src0" is dropped, for example, while an error from it gets through.
// The notifier runs on the loop's thread, so a slow one holds up later messages and ticks.
void GstMsgProcessor::ProcessGstMessage(GstMessage& msg) {
  InnerMessage inner;
  int32_t ret = msgConverter_->ConvertToInnerMsg(msg, inner);
  GstObject* source = GST_MESSAGE_SRC(&msg);
  if (ret != MSERR_OK) {
    MEDIA_LOGE("converter gst msg %{public}s failed, this msg is from %{public}s", GST_MESSAGE_TYPE_NAME(&msg),
               source != nullptr && GST_OBJECT_NAME(source) != nullptr ? GST_OBJECT_NAME(source) : "(NULL)");
    return;
  }
  switch (inner.type) {
    case INNER_MSG_UNKNOWN:
      return;
    case INNER_MSG_ERROR:
    case INNER_MSG_USED_MQ_NUM:
      notifier_(inner);
      return;
    default:
      break;
  }
  if (source == nullptr) {
    return;
  }
  bool matched = filters_->Matches(*source);
  // The set's lock is already released here, so the notifier may call AddMsgFilter.
  if (matched) {
    notifier_(inner);
  }
}

// Takes effect at once for the loop and the posting threads alike. A name that is already there is
// ignored.
void GstMsgProcessor::AddMsgFilter(const std::string& name) {
  std::lock_guard<std::mutex> lock(filters_->mutex);
  for (const auto& filter : filters_->names) {
    if (filter == name) {
      return;
    }
  }
  MEDIA_LOGI("0x%{public}06lX add msg filter: %{public}s", MediaFakePointer(this), name.c_str());
  filters_->names.push_back(name);
}

// Starts a repeating timer on the loop, at most one per type. A second call for the same type is
// ignored even with another interval, so the old one has to be removed first. It needs the context
// made by Init, and without it only logs.
void GstMsgProcessor::AddTickSource(int32_t type, uint32_t intervalMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tickSource_.count(type) != 0) {
    return;
  }
  if (context_ == nullptr) {
    MEDIA_LOGE("add tick source failed");
    return;
  }
  GSource* source = g_timeout_source_new(intervalMs);
  if (source == nullptr) {
    MEDIA_LOGE("add tick source failed");
    return;
  }
  auto* info = static_cast<TickCallbackInfo*>(g_malloc0(sizeof(TickCallbackInfo)));
  info->type = type;
  info->msgProcessor = this;
  // The source now owns info and frees it through FreeTickType when it is destroyed, so the
  // failure path below has only the source to release.
  g_source_set_callback(source, &GstMsgProcessor::TickCallback, info, &GstMsgProcessor::FreeTickType);
  if (g_source_attach(source, context_) == 0) {
    MEDIA_LOGE("add tick source failed");
    g_source_unref(source);
    return;
  }
  // The creating reference is kept in the map, for the remove methods to destroy and release.
  tickSource_[type] = source;
}

// Sends a message that holds only the type given to AddTickSource, with no conversion or name
// filter. mutex_ is not held here, so the notifier may add or remove tick sources. TRUE keeps the
// timer going.
gboolean GstMsgProcessor::TickCallback(gpointer userData) {
  auto* info = static_cast<TickCallbackInfo*>(userData);
  if (info == nullptr || info->msgProcessor == nullptr) {
    MEDIA_LOGE("tickCbInfo or msgProcessor is nullptr");
    return FALSE;
  }
  InnerMessage inner;
  inner.type = static_cast<InnerMsgType>(info->type);
  info->msgProcessor->notifier_(inner);
  return TRUE;
}

void GstMsgProcessor::FreeTickType(gpointer userData) { g_free(userData); }

void GstMsgProcessor::RemoveTickSourceByType(int32_t type) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = tickSource_.find(type);
  if (it == tickSource_.end()) {
    return;
  }
  // Both calls are needed: destroy takes the source off the context so that it stops firing, and
  // unref gives back the reference kept in the map.
  g_source_destroy(it->second);
  g_source_unref(it->second);
  tickSource_.erase(it);
}

void GstMsgProcessor::RemoveTickSourceAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [type, source] : tickSource_) {
    (void)type;
    g_source_destroy(source);
    g_source_unref(source);
  }
  tickSource_.clear();
}

// While a bus is flushing, GStreamer discards the messages waiting on it and refuses new ones.
void GstMsgProcessor::FlushBegin() { gst_bus_set_flushing(bus_, TRUE); }

// Asks the loop to quit, and RunMainLoop then cleans up through DoReset. It can be called again,
// or after a failed Init, because a loop that is gone is simply skipped.
void GstMsgProcessor::Reset() {
  bool onLoopThread = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quitRequested_ = true;
    needWaitMainLoopRun_ = false;
    onLoopThread = loopThread_ == std::this_thread::get_id();
    if (mainLoop_ != nullptr) {
      g_main_loop_quit(mainLoop_);
      // A quit before the loop started running would be lost; this one
      // runs on the loop's first iteration. It holds no reference on the
      // loop: the loop holds the context, which holds the source, so a quit
      // that ended the loop first would keep all three (and the context's
      // wake-up descriptor) for ever. The context drops the source when it
      // goes, and only the loop, still alive then, dispatches it.
      GSource* quit = g_idle_source_new();
      g_source_set_callback(quit, &GstMsgProcessor::QuitLoop, mainLoop_, nullptr);
      g_source_attach(quit, context_);
      g_source_unref(quit);
    }
  }
  cond_.notify_all();
  // On the loop's own thread the queue cannot be stopped, as its current task is the one making
  // this call. The quit takes effect once the callback returns, and the destructor or a Reset from
  // another thread stops the queue.
  if (onLoopThread) {
    MEDIA_LOGW("Reset on the message thread: the loop quits, the owner stops the thread");
    return;
  }
  taskQueue_.Stop();
  // Comes after the queue has stopped because ProcessGstMessage uses msgConverter_ without a lock.
  // A later Init finds it null and creates a GstMsgConverterDefault.
  msgConverter_.reset();
}

}  // namespace Media
}  // namespace MIVO
