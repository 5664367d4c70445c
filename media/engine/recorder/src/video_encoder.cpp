// "VideoEncoder": the video encoder the capability registry names for the
// requested format (MPEG-4 or H.264), created when the format is configured.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "avcodec_ability_singleton.h"
#include "encoder_timestamp_restorer.h"
#include "avcodeclist_engine_gst_impl.h"
#include "format.h"
#include "media_errors.h"
#include "media_log.h"
#include "recorder_element.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("VideoEncoder");
// This and the bit rate mode below are set on the H.264 encoder only if it has the matching
// properties.
constexpr int32_t kIFrameInterval = 25;
constexpr int32_t kBitrateModeVbr = 1;

// Debian's gst-libav 1.22.0 video encoders stamp every output buffer with
// FFmpeg's "no timestamp" (2^63 ns), which the muxer cannot place. Without
// B-frames the output keeps the input order: the probes hand each output
// buffer the timestamp of the input frame in turn, moved by the offset the
// encoder base puts between its input and output segments.
struct TimestampRestorer {
  // Guards the fields below: the input and output probes may run on different streaming threads.
  std::mutex mutex;
  // Input timestamps in arrival order; the sink probe appends and the source probe takes from the
  // front.
  std::deque<GstClockTime> pts;
  // Start of the latest time segment seen on the encoder's input, in nanoseconds; outStart is the
  // same for its output.
  GstClockTime inStart = 0;
  GstClockTime outStart = 0;
};

bool IsBrokenTimestamp(GstClockTime ts)
{
  // The validity macro rejects only GST_CLOCK_TIME_NONE, which is 2^64 - 1. A stamp of 2^63 passes
  // it, so the second test catches everything from 2^63 - 1 upwards.
  return !GST_CLOCK_TIME_IS_VALID(ts) || ts >= static_cast<GstClockTime>(G_MAXINT64);
}

// Destroy callback of a probe. It deletes that probe's heap-held shared_ptr; the restorer itself
// goes when the second probe has dropped its copy too.
void DropRestorer(gpointer data)
{
  delete static_cast<std::shared_ptr<TimestampRestorer>*>(data);
}

// The segment start of a segment event, or false.
bool SegmentStart(GstPadProbeInfo* info, GstClockTime& start)
{
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) == 0) {
    return false;
  }
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (event == nullptr || GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) {
    return false;
  }
  const GstSegment* segment = nullptr;
  gst_event_parse_segment(event, &segment);
  // Timestamps are in nanoseconds, so the start of a segment in bytes or another format could not
  // be used in the offset. The segment belongs to the event and is not freed here.
  if (segment == nullptr || segment->format != GST_FORMAT_TIME) {
    return false;
  }
  start = segment->start;
  return true;
}

GstPadProbeReturn RecordInputPts(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
  (void)pad;
  auto& restorer = *static_cast<std::shared_ptr<TimestampRestorer>*>(data);
  GstClockTime start = 0;
  if (SegmentStart(info, start)) {
    std::lock_guard<std::mutex> lock(restorer->mutex);
    restorer->inStart = start;
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (buffer != nullptr) {
    std::lock_guard<std::mutex> lock(restorer->mutex);
    restorer->pts.push_back(GST_BUFFER_PTS(buffer));
  }
  return GST_PAD_PROBE_OK;
}

// Pairs an output buffer with the oldest recorded input timestamp, and replaces the buffer's own
// stamp only if that one is broken and the recorded one is valid.
GstPadProbeReturn RestoreOutputPts(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
  (void)pad;
  auto& restorer = *static_cast<std::shared_ptr<TimestampRestorer>*>(data);
  GstClockTime start = 0;
  if (SegmentStart(info, start)) {
    std::lock_guard<std::mutex> lock(restorer->mutex);
    restorer->outStart = start;
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (buffer == nullptr) {
    return GST_PAD_PROBE_OK;
  }
  GstClockTime pts = GST_CLOCK_TIME_NONE;
  {
    std::lock_guard<std::mutex> lock(restorer->mutex);
    // The front entry is taken even when the buffer's own timestamp turns out to be good, so that
    // the queue stays in step with the output.
    if (!restorer->pts.empty()) {
      pts = restorer->pts.front();
      restorer->pts.pop_front();
      // Moves the timestamp from the input segment to the output segment. With an input start of
      // 100 ms and an output start of 1000 ms, 140 ms becomes 140 - 100 + 1000 = 1040 ms. The
      // comparison with inStart keeps the unsigned subtraction from wrapping around.
      if (GST_CLOCK_TIME_IS_VALID(pts) && pts >= restorer->inStart) {
        pts = pts - restorer->inStart + restorer->outStart;
      }
    }
  }
  if (!IsBrokenTimestamp(GST_BUFFER_PTS(buffer)) || !GST_CLOCK_TIME_IS_VALID(pts)) {
    return GST_PAD_PROBE_OK;
  }
  // May return a copy and takes over the reference passed in, so the old pointer must not be used
  // again and the result has to go back into the probe info below.
  buffer = gst_buffer_make_writable(buffer);
  GST_BUFFER_PTS(buffer) = pts;
  // Without B-frames, decoding order equals display order, so one value serves for both stamps.
  GST_BUFFER_DTS(buffer) = pts;
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  return GST_PAD_PROBE_OK;
}


}  // namespace

namespace MIVO {
namespace Media {

// Installs the two probes that share one restorer. Both pads are needed, since recording without
// restoring would only let the queue grow. Each probe owns a separate heap copy of the shared_ptr,
// because each one calls DropRestorer on its own pointer.
void AddEncoderTimestampRestorer(GstElement* encoder)
{
  GstPad* sink = gst_element_get_static_pad(encoder, "sink");
  GstPad* src = gst_element_get_static_pad(encoder, "src");
  if (sink != nullptr && src != nullptr) {
    auto restorer = std::make_shared<TimestampRestorer>();
    constexpr auto mask = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM);
    (void)gst_pad_add_probe(sink, mask, RecordInputPts,
                            new std::shared_ptr<TimestampRestorer>(restorer), DropRestorer);
    (void)gst_pad_add_probe(src, mask, RestoreOutputPts,
                            new std::shared_ptr<TimestampRestorer>(restorer), DropRestorer);
  }
  if (sink != nullptr) {
    // Gives up the reference from gst_element_get_static_pad; the probe stays on the pad without
    // it.
    gst_object_unref(sink);
  }
  if (src != nullptr) {
    gst_object_unref(src);
  }
}

// Encoder element whose GStreamer element does not exist until VIDEO_ENCODE_FORMAT is configured,
// because the format decides which encoder is created. Other parameters can come before or after
// the format: they are stored in fields, the bit rate is passed on as soon as both it and the
// encoder are there, and CheckConfigReady compares them with the encoder's capabilities.
class VideoEncoder : public RecorderElement {
 public:
  using RecorderElement::RecorderElement;
  ~VideoEncoder() override = default;

  // Succeeds without creating an element, so gstElem_ is still null afterwards.
  int32_t Init() override
  {
    MEDIA_LOGI("VideoEncoder Init");
    return MSERR_OK;
  }

  int32_t Configure(const RecorderParam& recParam) override
  {
    switch (recParam.type) {
      case VIDEO_BITRATE: {
        int32_t bitRate = static_cast<const VideoBitRateParam&>(recParam).bitRate;
        // Checked before anything is stored, so a rejected value leaves the previous bit rate in
        // force.
        if (bitRate < 1) {
          MEDIA_LOGE("video encode bitrate is invalid: %{public}d", bitRate);
          return MSERR_INVALID_VAL;
        }
        bitRate_ = bitRate;
        ApplyBitRate();
        MEDIA_LOGI("Set video bitrate: %{public}d", bitRate);
        configuredParams_.insert(VIDEO_BITRATE);
        bitRateSet_ = true;
        break;
      }
      case VIDEO_ENCODE_FORMAT:
        return ConfigureEncodeFormat(static_cast<const VideoEncodeFormatParam&>(recParam).encFmt);
      case VIDEO_SIZE: {
        // Size and frame rate are only remembered for the range check in CheckConfigReady; they
        // are not set on the encoder here.
        const auto& param = static_cast<const VideoSizeParam&>(recParam);
        width_ = param.width;
        height_ = param.height;
        sizeSet_ = true;
        break;
      }
      case VIDEO_FRAMERATE:
        frameRate_ = static_cast<const VideoFrameRateParam&>(recParam).frameRate;
        frameRateSet_ = true;
        break;
      // The builder offers a parameter to every element of the source, so types meant for other
      // elements arrive here and must not be an error.
      default:
        break;
    }
    return MSERR_OK;
  }

  // Requires the encode format, then compares the configured values with the capability record
  // that has the encoder's name. The first matching record decides; if none matches, there are no
  // limits to check against and the result is OK.
  int32_t CheckConfigReady() override
  {
    MEDIA_CHECK_AND_RETURN_RET(CheckAllParamsConfigured({VIDEO_ENCODE_FORMAT}), MSERR_INVALID_OPERATION);
    std::vector<CapabilityData> records = AVCodecAbilitySingleton::GetInstance().GetCapabilityDataArray();
    for (const auto& record : records) {
      if (record.codecName != encoderName_) {
        continue;
      }
      // The flag matters: without it, a size that was never configured would be checked as 0 * 0.
      if (sizeSet_ && (!CheckRangeValid(record.width, width_) || !CheckRangeValid(record.height, height_))) {
        MEDIA_LOGE("The %{public}s can not support of:%{public}d * %{public}d. Valid:[%{public}d - %{public}d] * "
                   "[%{public}d - %{public}d]",
                   encoderName_.c_str(), width_, height_, record.width.min, record.width.max, record.height.min,
                   record.height.max);
        return MSERR_UNSUPPORTED_VIDEO_PARAMS;
      }
      if (frameRateSet_ && !CheckRangeValid(record.frameRate, frameRate_)) {
        MEDIA_LOGE("The %{public}s can not support frameRate: %{public}d. Valid:[%{public}d - %{public}d].",
                   encoderName_.c_str(), frameRate_, record.frameRate.min, record.frameRate.max);
        return MSERR_UNSUPPORTED_VIDEO_PARAMS;
      }
      if (bitRateSet_ && !CheckRangeValid(record.bitrate, bitRate_)) {
        MEDIA_LOGE("The %{public}s can not support bitRate:%{public}d. Valid:[%{public}d - %{public}d]",
                   encoderName_.c_str(), bitRate_, record.bitrate.min, record.bitrate.max);
        return MSERR_UNSUPPORTED_VIDEO_PARAMS;
      }
      return MSERR_OK;
    }
    return MSERR_OK;
  }

  void Dump() override
  {
    MEDIA_LOGI("video [sourceId = 0x%{public}x]: encode format = %{public}d bitrate = %{public}d", desc_.handle,
               encodeFormat_, bitRate_);
  }

 protected:
  RecorderMsgProcResult DoProcessMessage(GstMessage& msg, RecorderMessage& rmsg) override
  {
    return ProcessEncoderWarning(msg, rmsg, MSERR_VIDEO_ENCODE_FAILED);
  }

 private:
  int32_t ConfigureEncodeFormat(int32_t fmt)
  {
    encodeFormat_ = fmt;
    // VIDEO_DEFAULT gets the same encoder as MPEG4.
    if (fmt == VIDEO_DEFAULT || fmt == MPEG4) {
      if (CreateMpegElement() != MSERR_OK) {
        MEDIA_LOGE("create Mpeg4 encoder failed");
        return MSERR_INVALID_OPERATION;
      }
    } else if (fmt == H264) {
      if (CreateH264Element() != MSERR_OK) {
        MEDIA_LOGE("create H264 encoder failed");
        return MSERR_INVALID_OPERATION;
      }
    } else {
      MEDIA_LOGE("Currently unsupported video encode format: %{public}d", fmt);
      return MSERR_INVALID_VAL;
    }
    MEDIA_LOGI("Set video encode format: %{public}d", fmt);
    // Marked only after the encoder exists, since CheckConfigReady takes this entry as the sign
    // that an encoder was created.
    configuredParams_.insert(VIDEO_ENCODE_FORMAT);
    return MSERR_OK;
  }

  // Looks up the encoder for a MIME type in the codec list. Both callers treat an empty name as
  // having no encoder and fail without trying to create an element.
  static std::string GetEncorderName(std::string_view mime)
  {
    AVCodecListEngineGstImpl codecList;
    Format format;
    (void)format.PutStringValue("codec_mime", std::string(mime));
    std::string name = codecList.FindVideoEncoder(format);
    MEDIA_LOGI("Found plugin name: %{public}s", name.c_str());
    return name;
  }

  // Called before a new encoder is created, so that configuring the format a second time does not
  // leak the earlier element.
  void ReleaseElement()
  {
    if (gstElem_ != nullptr) {
      gst_object_unref(gstElem_);
      gstElem_ = nullptr;
    }
  }

  int32_t CreateMpegElement()
  {
    ReleaseElement();
    encoderName_ = GetEncorderName("video/mp4v-es");
    gstElem_ = encoderName_.empty() ? nullptr : MakeElement(encoderName_.c_str(), name_);
    if (gstElem_ == nullptr) {
      MEDIA_LOGE("Create mpeg encoder gst_element failed! sourceId: %{public}d", desc_.handle);
      return MSERR_INVALID_OPERATION;
    }
    // rfind with position 0 can match only at the start, so this is a prefix test: "avenc_mpeg4"
    // passes, while a name with "avenc_" further in does not. The probes go on before any data
    // flows.
    if (encoderName_.rfind("avenc_", 0) == 0) {
      AddEncoderTimestampRestorer(gstElem_);
    }
    ApplyBitRate();
    MEDIA_LOGI("use %{public}s", encoderName_.c_str());
    return MSERR_OK;
  }

  // Follows the same steps as the MPEG-4 case but also sets encoder properties, each only after
  // checking that the encoder has it.
  int32_t CreateH264Element()
  {
    ReleaseElement();
    encoderName_ = GetEncorderName("video/avc");
    gstElem_ = encoderName_.empty() ? nullptr : MakeElement(encoderName_.c_str(), name_);
    if (gstElem_ == nullptr) {
      MEDIA_LOGE("Create h264 encoder gst_element failed! sourceId: %{public}d", desc_.handle);
      return MSERR_INVALID_OPERATION;
    }
    // Properties of the encoder base; an encoder without them keeps its own
    // defaults.
    if (HasProperty(gstElem_, "i-frame-interval")) {
      g_object_set(gstElem_, "i-frame-interval", kIFrameInterval, nullptr);
    }
    if (HasProperty(gstElem_, "enable-surface")) {
      g_object_set(gstElem_, "enable-surface", TRUE, nullptr);
    }
    if (HasProperty(gstElem_, "bitrate-mode")) {
      g_object_set(gstElem_, "bitrate-mode", kBitrateModeVbr, nullptr);
    }
    ApplyBitRate();
    MEDIA_LOGI("use %{public}s", encoderName_.c_str());
    return MSERR_OK;
  }

  // A bit rate configured before the encoder existed reaches it here.
  void ApplyBitRate()
  {
    // A bitRate_ of 0 means none was configured, and the encoder then keeps its default. The
    // property check also guarantees that the lookup below finds a spec.
    if (gstElem_ != nullptr && bitRate_ > 0 && HasProperty(gstElem_, "bitrate")) {
      GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(gstElem_), "bitrate");
      GValue value = G_VALUE_INIT;
      g_value_init(&value, G_TYPE_INT);
      g_value_set_int(&value, bitRate_);
      GValue converted = G_VALUE_INIT;
      // Encoders declare "bitrate" with different integer types. Converting to the declared type
      // lets 2000000 held as gint reach a gint64 property as the same number; the unit is not
      // changed.
      g_value_init(&converted, spec->value_type);
      // If GLib has no conversion between the two types, the property is left alone.
      if (g_value_transform(&value, &converted)) {
        g_object_set_property(G_OBJECT(gstElem_), "bitrate", &converted);
      }
      g_value_unset(&converted);
      g_value_unset(&value);
    }
  }

  int32_t encodeFormat_ = VIDEO_DEFAULT;
  int32_t bitRate_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t frameRate_ = 0;
  // These flags tell a configured value from the initial 0, so that CheckConfigReady checks only
  // what was really set.
  bool sizeSet_ = false;
  bool frameRateSet_ = false;
  bool bitRateSet_ = false;
  // Name found in the codec list. It serves both as the GStreamer factory name and as the key to
  // the capability record in CheckConfigReady.
  std::string encoderName_;
};

REGISTER_RECORDER_ELEMENT(VideoEncoder);

}  // namespace Media
}  // namespace MIVO
