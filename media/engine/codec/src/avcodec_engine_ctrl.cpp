/*
 * Builds a GStreamer pipeline around one codec bin, plugs an input and an output port into it and
 * moves it between paused, playing and released. Init makes the pipeline; surface ports are chosen
 * next, if wanted; Prepare fills the missing sides with byte-buffer ports and pauses; Start plays,
 * and Stop pauses and flushes so that Start can follow again. Buffer calls go straight to the
 * ports. Errors and state changes come back through the bus handler on GStreamer's threads, which
 * wakes a waiting state change under gstPipeMutex_ and reports errors to the observer kept under
 * obsMutex_.
 */
#include "avcodec_engine_ctrl.h"

#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVCodecEngineCtrl");
constexpr uint32_t MAX_SOFT_BUFFERS = 10;
constexpr uint32_t DEFAULT_CACHE_BUFFERS = 1;
// First argument of OnError for a pipeline error; the second one carries the code mapped from the
// error's domain.
constexpr int32_t AVCODEC_ERROR_INTERNAL = 0;
}  // namespace

namespace MIVO {
namespace Media {

AVCodecEngineCtrl::AVCodecEngineCtrl()
{
  MEDIA_LOG_INSTANCE_CREATE();
}

// Release copes with members that are still null, so destruction also works after a partial Init
// or an earlier Release.
AVCodecEngineCtrl::~AVCodecEngineCtrl()
{
  (void)Release();
  src_ = nullptr;
  sink_ = nullptr;
  MEDIA_LOG_INSTANCE_DESTROY();
}

// A failure part-way leaves what was already made in the members, for Release to free.
int32_t AVCodecEngineCtrl::Init(AVCodecType type, bool useSoftware, const std::string& name)
{
  MEDIA_LOGD("Enter Init");
  codecType_ = type;
  useSoftWare_ = useSoftware;
  gstPipeline_ = gst_pipeline_new("codec-pipeline");
  MEDIA_CHECK_AND_RETURN_RET(gstPipeline_ != nullptr, MSERR_NO_MEMORY);
  // A new pipeline comes with a floating reference; sinking it makes this object the owner, which
  // the unref in Release balances.
  gst_object_ref_sink(gstPipeline_);
  bus_ = gst_pipeline_get_bus(GST_PIPELINE(gstPipeline_));
  MEDIA_CHECK_AND_RETURN_RET(bus_ != nullptr, MSERR_UNKNOWN);
  // A sync handler runs in whichever thread posts the message, so it can run during a call into
  // this class and must take the locks for shared fields.
  gst_bus_set_sync_handler(bus_, BusSyncHandler, this, nullptr);
  codecBin_ = gst_element_factory_make("codecbin", "the_codec_bin");
  MEDIA_CHECK_AND_RETURN_RET(codecBin_ != nullptr, MSERR_NO_MEMORY);
  // Sunk before gst_bin_add, so that the pipeline takes a second reference of its own. Otherwise
  // it would take over the floating one, and the unref in Release would drop a reference that
  // belongs to the pipeline.
  gst_object_ref_sink(codecBin_);
  MEDIA_CHECK_AND_RETURN_RET(gst_bin_add(GST_BIN(gstPipeline_), codecBin_), MSERR_NO_MEMORY);
  g_object_set(codecBin_, "use-software", static_cast<gboolean>(useSoftware), "type", static_cast<gint>(type),
               "coder-name", name.c_str(), nullptr);
  isEncoder_ = type == AVCODEC_TYPE_VIDEO_ENCODER || type == AVCODEC_TYPE_AUDIO_ENCODER;
  // Raw media enters an encoder and leaves a decoder, so conversion is asked for on the raw side
  // in either case.
  if (isEncoder_) {
    g_object_set(codecBin_, "src-convert", TRUE, nullptr);
  } else {
    g_object_set(codecBin_, "sink-convert", TRUE, nullptr);
  }
  return MSERR_OK;
}

// The ports copy the observer when they are made, so it has to be set before SetOutputSurface or
// Prepare; a later call reaches just the errors reported by BusSyncHandler.
void AVCodecEngineCtrl::SetObs(const std::weak_ptr<IAVCodecEngineObs>& obs)
{
  std::lock_guard<std::mutex> lock(obsMutex_);
  obs_ = obs;
}

GstBusSyncReply AVCodecEngineCtrl::BusSyncHandler(GstBus* bus, GstMessage* message, gpointer userData)
{
  (void)bus;
  auto* self = static_cast<AVCodecEngineCtrl*>(userData);
  MEDIA_CHECK_AND_RETURN_RET(message != nullptr && self != nullptr, GST_BUS_DROP);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      // Stays MSERR_UNKNOWN for a domain not tested below, such as GST_CORE_ERROR, and when the
      // message carries no error.
      int32_t code = MSERR_UNKNOWN;
      if (error != nullptr) {
        if (error->domain == GST_LIBRARY_ERROR) {
          code = MSERR_UNSUPPORTED;
        } else if (error->domain == GST_RESOURCE_ERROR) {
          code = MSERR_INVALID_VAL;
        } else if (error->domain == GST_STREAM_ERROR) {
          code = MSERR_RESOURCE_SETTINGS_ERROR;
        }
        MEDIA_LOGE("pipeline error: %{public}s", error->message);
        g_error_free(error);
      }
      {
        // A state change waiting for this pipeline gives up now.
        std::lock_guard<std::mutex> lock(self->gstPipeMutex_);
        self->errorSeen_ = true;
        self->gstPipeCond_.notify_all();
      }
      // The weak pointer is locked under obsMutex_, but OnError runs after the lock is gone: the
      // shared pointer keeps the observer alive during the call, and a slow observer does not
      // block SetObs.
      std::shared_ptr<IAVCodecEngineObs> obs;
      {
        std::lock_guard<std::mutex> lock(self->obsMutex_);
        obs = self->obs_.lock();
      }
      MEDIA_CHECK_AND_RETURN_RET(obs != nullptr, GST_BUS_DROP);
      obs->OnError(AVCODEC_ERROR_INTERNAL, code);
      return GST_BUS_PASS;
    }
    case GST_MESSAGE_STATE_CHANGED: {
      GstObject* source = GST_MESSAGE_SRC(message);
      MEDIA_CHECK_AND_RETURN_RET(source != nullptr, GST_BUS_DROP);
      // A pipeline is a bin too, so the second test keeps its own messages out of binState_; plain
      // elements already fail the first.
      if (GST_IS_BIN(source) && !GST_IS_PIPELINE(source)) {
        GstState newState = GST_STATE_VOID_PENDING;
        gst_message_parse_state_changed(message, nullptr, &newState, nullptr);
        MEDIA_LOGD("Finish state change");
        std::lock_guard<std::mutex> lock(self->gstPipeMutex_);
        self->binState_ = newState;
        self->gstPipeCond_.notify_all();
      }
      return GST_BUS_PASS;
    }
    default:
      return GST_BUS_PASS;
  }
}

int32_t AVCodecEngineCtrl::ChangeStateAndWait(GstState state, bool logWait)
{
  {
    // Cleared before the change begins, since the handler may report an error while
    // gst_element_set_state is still running and a later reset would erase it. The lock must be
    // gone by then: the handler takes the same mutex, possibly in this very thread.
    std::lock_guard<std::mutex> lock(gstPipeMutex_);
    errorSeen_ = false;
  }
  GstStateChangeReturn ret = gst_element_set_state(gstPipeline_, state);
  MEDIA_CHECK_AND_RETURN_RET(ret != GST_STATE_CHANGE_FAILURE, MSERR_UNKNOWN);
  // Only ASYNC completes later. SUCCESS and NO_PREROLL, a live source's answer to PAUSED, mean the
  // state is already reached, so there is nothing to wait for.
  if (ret != GST_STATE_CHANGE_ASYNC) {
    return MSERR_OK;
  }
  if (logWait) {
    MEDIA_LOGD("Wait state change");
  }
  std::unique_lock<std::mutex> lock(gstPipeMutex_);
  // The predicate is tested before the first sleep, so a state or error recorded between the
  // set-state call and this line ends the wait at once. It also filters out spurious wake-ups.
  bool reached = gstPipeCond_.wait_for(lock, STATE_CHANGE_TIMEOUT, [this, state] {
    return binState_ == state || errorSeen_;
  });
  // An error ends the wait with `reached` true as well, hence the second test; `reached` is false
  // when 3000 ms pass with neither.
  MEDIA_CHECK_AND_RETURN_RET(reached && !errorSeen_, MSERR_UNKNOWN);
  return MSERR_OK;
}

// A key that is missing, is not an int32 or is negative leaves its property alone and is no
// failure: an i_frame_interval of -1 sets nothing and the call still returns MSERR_OK.
int32_t AVCodecEngineCtrl::SetConfigParameter(const Format& format)
{
  MEDIA_CHECK_AND_RETURN_RET(codecBin_ != nullptr, MSERR_UNKNOWN);
  static const std::pair<const char*, const char*> KEYS[] = {
      {"video_encode_bitrate_mode", "bitrate-mode"},
      {"codec_quality", "codec-quality"},
      {"i_frame_interval", "i-frame-interval"},
      {"codec_profile", "codec-profile"},
  };
  int32_t value = 0;
  for (const auto& [key, property] : KEYS) {
    if (format.GetValueType(key) == FORMAT_TYPE_INT32 && format.GetIntValue(key, value) && value >= 0) {
      g_object_set(codecBin_, property, static_cast<gint>(value), nullptr);
    }
  }
  // Kept out of the table because it is passed as guint where the others are gint; g_object_set
  // reads each variadic value by the property's type, so the casts have to match.
  if (format.GetValueType("bitrate") == FORMAT_TYPE_INT32 && format.GetIntValue("bitrate", value) && value >= 0) {
    g_object_set(codecBin_, "bitrate", static_cast<guint>(value), nullptr);
  }
  return MSERR_OK;
}

// Has to come before Prepare, which would otherwise install a byte-buffer port whose
// CreateInputSurface answers null. Codec types other than the video encoder get null at once.
sptr<Surface> AVCodecEngineCtrl::CreateInputSurface(std::shared_ptr<ProcessorConfig> inputConfig)
{
  MEDIA_CHECK_AND_RETURN_RET(codecType_ == AVCODEC_TYPE_VIDEO_ENCODER, nullptr);
  if (src_ == nullptr) {
    MEDIA_LOGD("Use surface src");
    src_ = AVCodecEngineFactory::CreateSrc(SRC_TYPE_SURFACE);
    if (src_ == nullptr) {
      MEDIA_LOGE("No memory");
      return nullptr;
    }
    if (src_->Init() != MSERR_OK) {
      MEDIA_LOGE("Failed to create input surface");
      return nullptr;
    }
  }
  sptr<Surface> surface = src_->CreateInputSurface(inputConfig);
  MEDIA_CHECK_AND_RETURN_RET(surface != nullptr, nullptr);
  useSurfaceInput_ = true;
  MEDIA_CHECK_AND_RETURN_RET(codecBin_ != nullptr, nullptr);
  g_object_set(codecBin_, "use-surface-input", TRUE, nullptr);
  MEDIA_LOGD("CreateInputSurface success");
  return surface;
}

// Has to come before Prepare as well: a byte-buffer sink already in place refuses the surface, and
// the caller gets MSERR_UNKNOWN. With a surface sink in place, a further call keeps the port and
// passes the new surface on.
int32_t AVCodecEngineCtrl::SetOutputSurface(const sptr<Surface>& surface)
{
  MEDIA_CHECK_AND_RETURN_RET(codecType_ == AVCODEC_TYPE_VIDEO_DECODER, MSERR_INVALID_OPERATION);
  if (sink_ == nullptr) {
    MEDIA_LOGD("Use surface sink");
    sink_ = AVCodecEngineFactory::CreateSink(SINK_TYPE_SURFACE);
    if (sink_ == nullptr) {
      MEDIA_LOGE("No memory");
      return MSERR_NO_MEMORY;
    }
    MEDIA_CHECK_AND_RETURN_RET(sink_->Init() == MSERR_OK, MSERR_UNKNOWN);
    std::weak_ptr<IAVCodecEngineObs> obs;
    {
      std::lock_guard<std::mutex> lock(obsMutex_);
      obs = obs_;
    }
    MEDIA_CHECK_AND_RETURN_RET(sink_->SetCallback(obs) == MSERR_OK, MSERR_UNKNOWN);
    // The buffer counts are set once, when the port is made, and just for software decoders;
    // otherwise the port's own counts stand.
    if (useSoftWare_) {
      MEDIA_CHECK_AND_RETURN_RET(sink_->SetOutputBuffersCount(MAX_SOFT_BUFFERS) == MSERR_OK, MSERR_UNKNOWN);
      MEDIA_CHECK_AND_RETURN_RET(sink_->SetCacheBuffersCount(DEFAULT_CACHE_BUFFERS) == MSERR_OK, MSERR_UNKNOWN);
    }
  }
  if (sink_->SetOutputSurface(surface) != MSERR_OK) {
    return MSERR_UNKNOWN;
  }
  useSurfaceOutput_ = true;
  MEDIA_CHECK_AND_RETURN_RET(codecBin_ != nullptr, MSERR_UNKNOWN);
  g_object_set(codecBin_, "use-surface-output", TRUE, nullptr);
  MEDIA_LOGD("SetOutputSurface success");
  return MSERR_OK;
}

// Ports made earlier for surfaces are kept, so a surface on one side can be paired with byte
// buffers on the other. Init must have run, as the codec bin and the pipeline are needed here.
int32_t AVCodecEngineCtrl::Prepare(std::shared_ptr<ProcessorConfig> inputConfig,
                                   std::shared_ptr<ProcessorConfig> outputConfig)
{
  MEDIA_CHECK_AND_RETURN_RET(inputConfig != nullptr && outputConfig != nullptr, MSERR_UNKNOWN);
  std::weak_ptr<IAVCodecEngineObs> obs;
  {
    std::lock_guard<std::mutex> lock(obsMutex_);
    obs = obs_;
  }
  if (src_ == nullptr) {
    MEDIA_LOGD("Use buffer src");
    src_ = AVCodecEngineFactory::CreateSrc(SRC_TYPE_BYTEBUFFER);
    if (src_ == nullptr) {
      MEDIA_LOGE("No memory");
      return MSERR_NO_MEMORY;
    }
    MEDIA_CHECK_AND_RETURN_RET(src_->Init() == MSERR_OK, MSERR_UNKNOWN);
    MEDIA_CHECK_AND_RETURN_RET(src_->SetCallback(obs) == MSERR_OK, MSERR_UNKNOWN);
  }
  if (sink_ == nullptr) {
    MEDIA_LOGD("Use buffer sink");
    sink_ = AVCodecEngineFactory::CreateSink(SINK_TYPE_BYTEBUFFER);
    if (sink_ == nullptr) {
      MEDIA_LOGE("No memory");
      return MSERR_NO_MEMORY;
    }
    MEDIA_CHECK_AND_RETURN_RET(sink_->Init() == MSERR_OK, MSERR_UNKNOWN);
    MEDIA_CHECK_AND_RETURN_RET(sink_->SetCallback(obs) == MSERR_OK, MSERR_UNKNOWN);
  }
  MEDIA_CHECK_AND_RETURN_RET(codecBin_ != nullptr, MSERR_UNKNOWN);
  if (inputConfig->needParser_) {
    g_object_set(codecBin_, "parser", TRUE, nullptr);
  }
  // Both elements are given to the bin and both ports configured before the state change, because
  // data may begin to move once the pipeline is paused.
  g_object_set(codecBin_, "src", static_cast<gpointer>(src_->GetElement()), nullptr);
  MEDIA_CHECK_AND_RETURN_RET(src_->Configure(inputConfig) == MSERR_OK, MSERR_UNKNOWN);
  g_object_set(codecBin_, "sink", static_cast<gpointer>(sink_->GetElement()), nullptr);
  MEDIA_CHECK_AND_RETURN_RET(sink_->Configure(outputConfig) == MSERR_OK, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(gstPipeline_ != nullptr, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(ChangeStateAndWait(GST_STATE_PAUSED, true) == MSERR_OK, MSERR_UNKNOWN);
  UseFrameThreads();
  MEDIA_LOGD("Prepare success");
  return MSERR_OK;
}

// The input port is a live source, so a software decoder left to choose
// threads one slice at a time: one thread for a stream of single-slice
// frames. The client queues as fast as it likes; threading across frames
// costs a few frames of latency, not throughput. Takes effect when the coder
// sees its first caps, after Start. Surface output keeps the decoder's
// choice: its ten buffers are not sized for a frame held by every thread.
void AVCodecEngineCtrl::UseFrameThreads()
{
  if (!useSoftWare_ || codecType_ != AVCODEC_TYPE_VIDEO_DECODER || useSurfaceOutput_ || codecBin_ == nullptr) {
    return;
  }
  // The lookup returns a new reference, which the unref at the end gives back. A bin without an
  // element of this name keeps its defaults.
  GstElement* coder = gst_bin_get_by_name(GST_BIN(codecBin_), "coder");
  if (coder == nullptr) {
    return;
  }
  // Not every decoder has this property, so it is looked up first. gst_util_set_object_arg
  // converts the text to the property's own flags type, which spares this code that type's
  // definition.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(coder), "thread-type") != nullptr) {
    gst_util_set_object_arg(G_OBJECT(coder), "thread-type", "frame+slice");
  }
  gst_object_unref(coder);
}

int32_t AVCodecEngineCtrl::Start()
{
  MEDIA_CHECK_AND_RETURN_RET(gstPipeline_ != nullptr && sink_ != nullptr && src_ != nullptr, MSERR_UNKNOWN);
  // After end of stream, pads refuse further buffers until a flush clears that mark, so a restart
  // has to flush first. Either side may know of it: eosSent_ from QueueInputBuffer, IsEos from the
  // output port.
  if (eosSent_ || sink_->IsEos()) {
    MEDIA_CHECK_AND_RETURN_RET(InnerFlush() == MSERR_OK, MSERR_INVALID_OPERATION);
    eosSent_ = false;
  }
  // The port starts before the pipeline plays, so that it is ready when the element first offers a
  // buffer.
  MEDIA_CHECK_AND_RETURN_RET(src_->Start() == MSERR_OK, MSERR_INVALID_OPERATION);
  MEDIA_CHECK_AND_RETURN_RET(ChangeStateAndWait(GST_STATE_PLAYING, true) == MSERR_OK, MSERR_UNKNOWN);
  // Set last: until a Start has fully succeeded, Stop returns MSERR_OK without doing anything.
  isStart_ = true;
  MEDIA_LOGD("Start success");
  return MSERR_OK;
}

int32_t AVCodecEngineCtrl::InnerFlush()
{
  MEDIA_CHECK_AND_RETURN_RET(gstPipeline_ != nullptr && src_ != nullptr, MSERR_UNKNOWN);
  // With nothing to flush on the input side, the output port and the codec bin are skipped too.
  if (!src_->Needflush()) {
    MEDIA_LOGD("Flush success, src is empty.");
    return MSERR_OK;
  }
  MEDIA_CHECK_AND_RETURN_RET(src_->Flush() == MSERR_OK, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(sink_ != nullptr && sink_->Flush() == MSERR_OK, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(codecBin_ != nullptr, MSERR_UNKNOWN);
  // The two events form a pair: flush-start makes pads drop data and frees blocked threads, and
  // flush-stop lets data through again. Without the second the pads would go on refusing buffers.
  // FALSE keeps the running time instead of resetting it. Sending hands each event over, so there
  // is no unref here.
  GstEvent* start = gst_event_new_flush_start();
  MEDIA_CHECK_AND_RETURN_RET(start != nullptr, MSERR_NO_MEMORY);
  (void)gst_element_send_event(codecBin_, start);
  GstEvent* stop = gst_event_new_flush_stop(FALSE);
  MEDIA_CHECK_AND_RETURN_RET(stop != nullptr, MSERR_NO_MEMORY);
  (void)gst_element_send_event(codecBin_, stop);
  MEDIA_LOGD("Flush success");
  return MSERR_OK;
}

// The input port stops first so that no new data enters, then the pipeline pauses, then leftovers
// are flushed. It stays in PAUSED, so Start can follow without another Prepare. isStart_ is
// cleared after the last step succeeds, so a failed Stop can be tried again.
int32_t AVCodecEngineCtrl::Stop()
{
  MEDIA_LOGD("Stop in");
  if (!isStart_) {
    return MSERR_OK;
  }
  MEDIA_CHECK_AND_RETURN_RET(src_ != nullptr && src_->Stop() == MSERR_OK, MSERR_INVALID_OPERATION);
  MEDIA_CHECK_AND_RETURN_RET(ChangeStateAndWait(GST_STATE_PAUSED, false) == MSERR_OK, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(InnerFlush() == MSERR_OK, MSERR_UNKNOWN);
  isStart_ = false;
  MEDIA_LOGD("Stop success");
  return MSERR_OK;
}

// Flushing is a full stop: the pipeline is left paused, and the client must call Start before data
// flows again. Before Start it returns MSERR_OK and flushes nothing.
int32_t AVCodecEngineCtrl::Flush()
{
  MEDIA_LOGD("Flush in");
  int32_t ret = Stop();
  MEDIA_LOGD("Flush out");
  return ret;
}

// Works for surface input; a byte-buffer port answers MSERR_INVALID_OPERATION, as its stream ends
// with a flagged buffer.
int32_t AVCodecEngineCtrl::NotifyEos()
{
  MEDIA_CHECK_AND_RETURN_RET(src_ != nullptr, MSERR_UNKNOWN);
  return src_->NotifyEos();
}

int32_t AVCodecEngineCtrl::Release()
{
  int32_t ret = MSERR_OK;
  if (gstPipeline_ != nullptr) {
    // A failed Stop is remembered for the result but does not cut the release short.
    ret = Stop();
    if (ret != MSERR_OK) {
      MEDIA_LOGE("%{public}s, check failed! ret = %{public}s", "Stop() == MSERR_OK", "MSERR_UNKNOWN");
      ret = MSERR_UNKNOWN;
    }
    // The ports' elements stay in the pipeline until it is freed: their
    // callbacks go first, so that nothing reaches a freed port.
    if (src_ != nullptr) {
      src_->RemoveCallbacks();
    }
    if (sink_ != nullptr) {
      sink_->RemoveCallbacks();
    }
    (void)gst_element_set_state(gstPipeline_, GST_STATE_NULL);
  }
  src_ = nullptr;
  sink_ = nullptr;
  // Drops this object's own reference; the pipeline still holds one, so the bin lives until the
  // pipeline is freed.
  if (codecBin_ != nullptr) {
    gst_object_unref(codecBin_);
    codecBin_ = nullptr;
  }
  // GStreamer requires elements to be in the NULL state when they are freed, so this has to follow
  // the state change above.
  if (gstPipeline_ != nullptr) {
    gst_object_unref(gstPipeline_);
    gstPipeline_ = nullptr;
  }
  if (bus_ != nullptr) {
    // The bus is reference-counted and may outlive this object, while the handler holds a raw
    // pointer to it, so the handler is taken off before the reference is dropped.
    gst_bus_set_sync_handler(bus_, nullptr, nullptr, nullptr);
    gst_object_unref(bus_);
    bus_ = nullptr;
  }
  isStart_ = false;
  if (ret == MSERR_OK) {
    MEDIA_LOGD("Release success");
  }
  return ret;
}

// Null before Prepare and with surface input, which has no buffers to lend by index.
std::shared_ptr<AVSharedMemory> AVCodecEngineCtrl::GetInputBuffer(uint32_t index)
{
  MEDIA_CHECK_AND_RETURN_RET(src_ != nullptr, nullptr);
  return src_->GetInputBuffer(index);
}

int32_t AVCodecEngineCtrl::QueueInputBuffer(uint32_t index, AVCodecBufferInfo info, AVCodecBufferFlag flag)
{
  MEDIA_CHECK_AND_RETURN_RET(src_ != nullptr, MSERR_UNKNOWN);
  int32_t ret = src_->QueueInputBuffer(index, info, flag);
  // A refused buffer returns here, so a bad index or region flagged as the last one does not end
  // the stream.
  if (ret != MSERR_OK) {
    return ret;
  }
  // The flag is tested as a bit, so it also counts when combined with others. The event goes out
  // after the port has accepted the buffer, which keeps the last data ahead of the end. eosSent_
  // then makes the next Start flush.
  if ((flag & AVCODEC_BUFFER_FLAG_EOS) != 0) {
    GstEvent* event = gst_event_new_eos();
    MEDIA_CHECK_AND_RETURN_RET(event != nullptr, MSERR_NO_MEMORY);
    MEDIA_CHECK_AND_RETURN_RET(codecBin_ != nullptr, MSERR_UNKNOWN);
    (void)gst_element_send_event(codecBin_, event);
    eosSent_ = true;
  }
  return MSERR_OK;
}

// Null before Prepare and with surface output, whose frames are handled through
// ReleaseOutputBuffer alone.
std::shared_ptr<AVSharedMemory> AVCodecEngineCtrl::GetOutputBuffer(uint32_t index)
{
  MEDIA_CHECK_AND_RETURN_RET(sink_ != nullptr, nullptr);
  return sink_->GetOutputBuffer(index);
}

int32_t AVCodecEngineCtrl::ReleaseOutputBuffer(uint32_t index, bool render)
{
  MEDIA_CHECK_AND_RETURN_RET(sink_ != nullptr, MSERR_UNKNOWN);
  return sink_->ReleaseOutputBuffer(index, render);
}

// The ports see the format before the codec bin, and a refusal by either port ends the call with
// no bin property changed. Keys that are missing or of another type are skipped.
int32_t AVCodecEngineCtrl::SetParameter(const Format& format)
{
  MEDIA_CHECK_AND_RETURN_RET(src_ != nullptr, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(src_->SetParameter(format) == MSERR_OK, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(sink_ != nullptr, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(sink_->SetParameter(format) == MSERR_OK, MSERR_UNKNOWN);
  MEDIA_CHECK_AND_RETURN_RET(codecBin_ != nullptr, MSERR_UNKNOWN);
  int32_t value = 0;
  if (format.GetValueType("req_i_frame") == FORMAT_TYPE_INT32 && format.GetIntValue("req_i_frame", value) &&
      value >= 0) {
    g_object_set(codecBin_, "req-i-frame", static_cast<guint>(value), nullptr);
  }
  // Zero is ignored here, although SetConfigParameter passes it on: a bitrate of 0 while running
  // leaves the current rate in place.
  if (format.GetValueType("bitrate") == FORMAT_TYPE_INT32 && format.GetIntValue("bitrate", value) && value >= 1) {
    g_object_set(codecBin_, "bitrate", static_cast<guint>(value), nullptr);
  }
  if (format.GetValueType("vendor.custom") == FORMAT_TYPE_ADDR) {
    uint8_t* addr = nullptr;
    size_t size = 0;
    if (format.GetBuffer("vendor.custom", &addr, size) && addr != nullptr) {
      // The bytes are copied into a buffer of their own, so the bin does not depend on the memory
      // behind the format.
      GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
      MEDIA_CHECK_AND_RETURN_RET(buffer != nullptr, MSERR_NO_MEMORY);
      // gst_buffer_fill returns the number of bytes copied; fewer than `size` means an incomplete
      // block, which is dropped rather than passed on.
      if (gst_buffer_fill(buffer, 0, addr, size) != size) {
        gst_buffer_unref(buffer);
        return MSERR_UNKNOWN;
      }
      g_object_set(codecBin_, "vendor", static_cast<gpointer>(buffer), nullptr);
      // Gives up the local reference; the element has to hold its own if it uses the buffer after
      // the property is set.
      gst_buffer_unref(buffer);
    }
  }
  MEDIA_LOGD("SetParameter success");
  return MSERR_OK;
}

}  // namespace Media
}  // namespace MIVO
