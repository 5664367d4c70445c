/*
 * Gives recorder pipeline elements a common base and builds them by key through a process-wide
 * factory. The factory finds the creator, runs it, calls Init and hands the element out only if
 * both steps succeed. The base class answers lifecycle and parameter calls with plain success,
 * lets through only bus messages posted by its own GstElement, and can end a stream by sending EOS
 * into that element. Helpers check that the needed parameters are set, that values lie in range,
 * and turn certain encoder warnings into errors.
 */
#include "recorder_element.h"

#include "media_errors.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("RecorderElement");
}

namespace MIVO {
namespace Media {

// The map is built on the first call and shared afterwards. Its keys are unsigned, so
// CheckAllParamsConfigured casts its int32_t types before looking them up.
const std::unordered_map<uint32_t, std::string>& RecorderParamNames()
{
  static const std::unordered_map<uint32_t, std::string> names = {
      {VIDEO_ENCODE_FORMAT, "video encode format"},
      {VIDEO_SIZE, "video size"},
      {VIDEO_BITRATE, "video bitrate"},
      {VIDEO_FRAMERATE, "video framerate"},
      {VIDEO_CAPTURE_RATE, "video capture rate"},
      {AUDIO_ENCODE_FORMAT, "audio encode format"},
      {AUDIO_SAMPLERATE, "audio samplerate"},
      {AUDIO_CHANNELS, "audio channels"},
      {AUDIO_BITRATE, "audio bitrate"},
      {MAX_RECORD_DURATION, "max record duration"},
      {MAX_RECORD_SIZE, "max record size"},
      {OUT_FILE_DESCRIPTOR, "out file descripter"},
      {NEXT_OUT_FILE_DESCRIPTOR, "next out file descripter"},
      {OUTPUT_FORMAT, "output file format"},
  };
  return names;
}

// A function-local static is constructed on first use, so elements can register even from static
// initialisers in other source files.
RecorderElementFactory& RecorderElementFactory::GetInstance()
{
  static RecorderElementFactory instance;
  return instance;
}

// The first registration of a key wins: a duplicate is refused with MSERR_INVALID_OPERATION and
// the creator already stored stays in place.
int32_t RecorderElementFactory::RegisterElement(const std::string& key, const ElemCreator& creator)
{
  std::lock_guard<std::mutex> lock(mutex_);
  if (creators_.count(key) != 0) {
    MEDIA_LOGE("key %{public}s already registered !", key.c_str());
    return MSERR_INVALID_OPERATION;
  }
  creators_.emplace(key, creator);
  return MSERR_OK;
}

std::shared_ptr<RecorderElement> RecorderElementFactory::CreateElement(const std::string& key,
                                                                       const RecorderElement::CreateParam& param)
{
  std::shared_ptr<RecorderElement> elem;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = creators_.find(key);
    if (it == creators_.end()) {
      MEDIA_LOGE("key %{public}s not registered !", key.c_str());
      return nullptr;
    }
    // The creator runs with mutex_ held, so it must not call back into the factory; the mutex is
    // not recursive and that would deadlock.
    elem = it->second(param);
    if (elem == nullptr) {
      MEDIA_LOGE("create element for key(%{public}s) failed !", key.c_str());
      return nullptr;
    }
  }
  // Init runs outside the registry lock: it may create media elements.
  if (elem->Init() != MSERR_OK) {
    MEDIA_LOGE("init element for key(%{public}s) failed !", key.c_str());
    return nullptr;
  }
  return elem;
}

RecorderElement::RecorderElement(const CreateParam& param) : desc_(param.srcDesc), name_(param.name)
{
  MEDIA_LOGD("enter %{public}s ctor", name_.c_str());
}

RecorderElement::~RecorderElement()
{
  // Drops exactly one reference, so gstElem_ must hold an owned one, such as MakeElement returns.
  if (gstElem_ != nullptr) {
    gst_object_unref(gstElem_);
    gstElem_ = nullptr;
  }
  MEDIA_LOGD("enter %{public}s dtor", name_.c_str());
}

// A new GstElement starts with a floating reference. Sinking it here gives the caller a real one,
// so the element survives being added to and removed from a bin. Returns null when the factory
// cannot make the element.
GstElement* RecorderElement::MakeElement(const char* factory, const std::string& name)
{
  GstElement* elem = gst_element_factory_make(factory, name.c_str());
  if (elem != nullptr) {
    gst_object_ref_sink(elem);
  }
  return elem;
}

// The base stages do nothing and succeed, so an element that keeps them never halts
// RecorderPipeline's walk through its elements.
int32_t RecorderElement::Configure(const RecorderParam& recParam)
{
  (void)recParam;
  return MSERR_OK;
}
int32_t RecorderElement::CheckConfigReady() { return MSERR_OK; }
int32_t RecorderElement::Prepare() { return MSERR_OK; }
int32_t RecorderElement::Start() { return MSERR_OK; }
int32_t RecorderElement::Pause() { return MSERR_OK; }
int32_t RecorderElement::Resume() { return MSERR_OK; }
int32_t RecorderElement::Stop() { return MSERR_OK; }
int32_t RecorderElement::Reset() { return MSERR_OK; }
int32_t RecorderElement::SetParameter(const RecorderParam& recParam)
{
  (void)recParam;
  return MSERR_OK;
}
// Success here does not mean a value was written: recParam comes back just as the caller built it.
int32_t RecorderElement::GetParameter(RecorderParam& recParam)
{
  (void)recParam;
  return MSERR_OK;
}
void RecorderElement::Dump() {}

RecorderMsgProcResult RecorderElement::DoProcessMessage(GstMessage& msg, RecorderMessage& rmsg)
{
  (void)msg;
  (void)rmsg;
  return REC_MSG_PROC_IGNORE;
}

RecorderMsgProcResult RecorderElement::OnMessageReceived(GstMessage& msg, RecorderMessage& rmsg)
{
  // Errors are left to the processor's default handling.
  if (GST_MESSAGE_SRC(&msg) != GST_OBJECT_CAST(gstElem_) || GST_MESSAGE_TYPE(&msg) == GST_MESSAGE_ERROR) {
    return REC_MSG_PROC_IGNORE;
  }
  RecorderMsgProcResult ret = DoProcessMessage(msg, rmsg);
  // Set even when the result is REC_MSG_PROC_IGNORE. That does no harm, because
  // ProcessMessageFinal writes its own sourceId before it reports anything.
  rmsg.sourceId = GetSourceId();
  return ret;
}

namespace {
GstPadProbeReturn DropProbe(GstPad* pad, GstPadProbeInfo* info, gpointer userData)
{
  (void)userData;
  MEDIA_CHECK_AND_RETURN_RET(pad != nullptr && info != nullptr, GST_PAD_PROBE_PASS);
  MEDIA_LOGI("During flushing, pad %{public}s's probe is processing the probeInfo", GST_PAD_NAME(pad));
  // Downstream events pass and buffers are dropped, so EOS still reaches the sink while pending
  // media is discarded.
  MEDIA_CHECK_AND_RETURN_RET((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) != 0,
                             GST_PAD_PROBE_DROP);
  return GST_PAD_PROBE_PASS;
}
}  // namespace

// With true, data already in the element flows out ahead of the EOS; with false, probes on the
// source pads discard it first.
int32_t RecorderElement::DrainAll(bool isDrainAll)
{
  MEDIA_LOGI("perform drainAll for %{public}s", name_.c_str());
  if (gstElem_ == nullptr) {
    return MSERR_INVALID_OPERATION;
  }
  if (!isDrainAll) {
    // The object lock guards srcpads, so the list is copied with a reference per pad and the lock
    // released before probes are added. Null entries are kept as null, hence the tests in both
    // loops below.
    GST_OBJECT_LOCK(gstElem_);
    GList* pads = nullptr;
    for (GList* node = GST_ELEMENT(gstElem_)->srcpads; node != nullptr; node = node->next) {
      pads = g_list_append(pads, node->data == nullptr ? nullptr : gst_object_ref(node->data));
    }
    GST_OBJECT_UNLOCK(gstElem_);
    for (GList* node = pads; node != nullptr; node = node->next) {
      auto pad = static_cast<GstPad*>(node->data);
      if (pad == nullptr) {
        MEDIA_LOGE("pad != nullptr, check failed!");
        continue;
      }
      MEDIA_LOGI("add probe for %{public}s...", name_.c_str());
      // Never removed: the element is dropped with the pipeline.
      (void)gst_pad_add_probe(pad,
                              static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                                           GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                              DropProbe, nullptr, nullptr);
    }
    for (GList* node = pads; node != nullptr; node = node->next) {
      if (node->data != nullptr) {
        gst_object_unref(node->data);
      }
    }
    g_list_free(pads);
  }
  // gst_element_send_event takes ownership of the event, so it is not unreferenced here. Its
  // arrival shows later as the EOS message that RecorderPipeline waits for.
  GstEvent* event = gst_event_new_eos();
  MEDIA_CHECK_AND_RETURN_RET(event != nullptr, MSERR_NO_MEMORY);
  (void)gst_element_send_event(gstElem_, event);
  return MSERR_OK;
}

// An empty set counts as configured. On failure the log lists the whole expected set, not just the
// gaps: if size and bitrate are expected and only size is set, it names "video size, video
// bitrate, ".
bool RecorderElement::CheckAllParamsConfigured(const std::set<int32_t>& expected) const
{
  bool all = true;
  for (int32_t type : expected) {
    if (configuredParams_.count(type) == 0) {
      all = false;
      break;
    }
  }
  if (all) {
    return true;
  }
  std::string text = "Fail ! Not all expected parameters are configured: ";
  const auto& names = RecorderParamNames();
  for (int32_t type : expected) {
    auto it = names.find(static_cast<uint32_t>(type));
    if (it != names.end()) {
      text += it->second;
    } else {
      text += "unknown param type:" + std::to_string(type);
    }
    text += ", ";
  }
  MEDIA_LOGE("%{public}s, %{public}s", name_.c_str(), text.c_str());
  return false;
}

RecorderMsgProcResult RecorderElement::ProcessEncoderWarning(GstMessage& msg, RecorderMessage& rmsg, int32_t detail)
{
  if (GST_MESSAGE_TYPE(&msg) != GST_MESSAGE_WARNING) {
    return REC_MSG_PROC_IGNORE;
  }
  // These fields count only when the result is REC_MSG_PROC_OK. For REC_MSG_PROC_FAILED,
  // ProcessMessage overwrites them.
  rmsg.type = REC_MSG_ERROR;
  rmsg.code = 2;
  rmsg.detail = detail;
  GError* err = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_warning(&msg, &err, &debug);
  // g_free accepts null but g_error_free does not, so only the error needs a test.
  if (err == nullptr || debug == nullptr) {
    if (err != nullptr) {
      g_error_free(err);
    }
    g_free(debug);
    MEDIA_LOGE("err != nullptr && debug != nullptr, check failed! ret = REC_MSG_PROC_FAILED");
    return REC_MSG_PROC_FAILED;
  }
  MEDIA_LOGE("[WARNING] %{public}s, debug: %{public}s", err->message, debug);
  RecorderMsgProcResult ret = REC_MSG_PROC_IGNORE;
  // GError codes are unique only within their domain, so both must match. Other warnings stay
  // ignored and are merely logged.
  if (err->domain == GST_CORE_ERROR && err->code == GST_CORE_ERROR_NEGOTIATION) {
    MEDIA_LOGE("negotiation error");
    ret = REC_MSG_PROC_OK;
  }
  if (err->domain == GST_STREAM_ERROR && err->code == GST_STREAM_ERROR_ENCODE) {
    MEDIA_LOGE("encode error");
    ret = REC_MSG_PROC_OK;
  }
  g_error_free(err);
  g_free(debug);
  return ret;
}

bool RecorderElement::HasProperty(GstElement* elem, const char* name)
{
  // Asking the class first avoids the GLib warning that setting an unknown property would raise.
  return elem != nullptr && g_object_class_find_property(G_OBJECT_GET_CLASS(elem), name) != nullptr;
}

// A range of {0, 0} means no limit, so it accepts 500. Otherwise both ends are included: {8, 48}
// accepts 8 and 48 but refuses 49.
bool RecorderElement::CheckRangeValid(const Range& range, int32_t value)
{
  if (range.min == 0 && range.max == 0) {
    return true;
  }
  return range.min <= value && value <= range.max;
}

}  // namespace Media
}  // namespace MIVO
