/*
 * Translates the decoder element's settings into the component's parameter records and copies the
 * component's answers back into the element. SetParameter and GetParameter check their arguments
 * and dispatch on the key; the handlers fill a record and pass it through GetParam, SetParam or
 * the handle's config calls. inPortDef_, outPortDef_ and videoFormat_ persist between calls, so a
 * write sends along the fields that an earlier read brought in. Init has to run first, because it
 * sets the handle, the version and the port numbers that later requests use.
 */
#include "zoqa_vdec_params_mgr.h"

#include "gst_vdec_base.h"
#include "media_log.h"
#include "zoqa_codec_util.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ZoqaVdecParamsMgr");
constexpr float kQ16 = 65536.0f;
// An enumeration of the output formats ends here even if the component
// never refuses.
constexpr uint32_t kMaxFormats = 64;

// Converts frames per second to 16.16 fixed point, keeping the fraction: 23.5 becomes 23.5 * 65536
// = 1540096. Zero, negative and NaN rates give 0, as converting a negative float to an unsigned
// type is undefined.
uint32_t ToQ16(float rate)
{
    return rate > 0.0f ? static_cast<uint32_t>(rate * kQ16) : 0;
}
}  // namespace

namespace MIVO {
namespace Media {

ZoqaVdecParamsMgr::ZoqaVdecParamsMgr()
{
    MEDIA_LOG_INSTANCE_CREATE();
}

ZoqaVdecParamsMgr::~ZoqaVdecParamsMgr()
{
    MEDIA_LOG_INSTANCE_DESTROY();
}

// Ports are numbered in sequence from nStartPortNumber: with 0, input is port 0 and output is port
// 1. videoFormat_ is tied to the output port, where the decoder emits raw frames.
void ZoqaVdecParamsMgr::Init(CodecComponentType* handle, const OMX_PORT_PARAM_TYPE& portParam,
                             const CompVerInfo& verInfo)
{
    handle_ = handle;
    verInfo_ = verInfo;
    ZoqaInitRecord(inPortDef_, verInfo_);
    ZoqaInitRecord(outPortDef_, verInfo_);
    ZoqaInitExtRecord(videoFormat_, verInfo_, portParam.nStartPortNumber + 1);
    // The port numbers go in after ZoqaInitRecord, which is not given one, unlike
    // ZoqaInitExtRecord.
    inPortDef_.nPortIndex = portParam.nStartPortNumber;
    outPortDef_.nPortIndex = portParam.nStartPortNumber + 1;
}

// size has to be the full size of the record behind the untyped pointer, as nothing here can check
// the two against each other.
int32_t ZoqaVdecParamsMgr::GetParam(uint32_t index, void* record, uint32_t size)
{
    return ZOQA_CALL("ZoqaGetParameter", handle_->GetParameter(handle_, index, static_cast<int8_t*>(record), size));
}

int32_t ZoqaVdecParamsMgr::SetParam(uint32_t index, void* record, uint32_t size)
{
    return ZOQA_CALL("ZoqaSetParameter", handle_->SetParameter(handle_, index, static_cast<int8_t*>(record), size));
}

// Passes a handler's failure on as -1. A key without a case is ignored and counts as success, so 0
// does not prove that a setting was applied.
int32_t ZoqaVdecParamsMgr::SetParameter(GstCodecParamKey key, GstElement* element)
{
    if (element == nullptr) {
        MEDIA_LOGE("Element is nullptr");
        return -1;
    }
    if (handle_ == nullptr) {
        MEDIA_LOGE("Handle is nullptr");
        return -1;
    }
    switch (key) {
        case GST_INPUT_VIDEO_COMMON:
            return SetInputVideoCommon(element);
        case GST_OUTPUT_VIDEO_COMMON:
            return SetOutputVideoCommon(element);
        case GST_VIDEO_FORMAT:
            return SetVideoFormat(element);
        case GST_VIDEO_SURFACE_INIT:
            return VideoSurfaceInit(element);
        case GST_FRAME_RATE:
            return SetFrameRate(element);
        case GST_METADATA_MODE:
            return SetMetadataMode();
        default:
            return 0;
    }
}

int32_t ZoqaVdecParamsMgr::GetParameter(GstCodecParamKey key, GstElement* element)
{
    if (element == nullptr) {
        MEDIA_LOGE("Element is nullptr");
        return -1;
    }
    if (handle_ == nullptr) {
        MEDIA_LOGE("Handle is nullptr");
        return -1;
    }
    switch (key) {
        case GST_INPUT_VIDEO_COMMON:
            return GetInputVideoCommon(element);
        case GST_OUTPUT_VIDEO_COMMON:
            return GetOutputVideoCommon(element);
        case GST_VIDEO_FORMAT:
            return GetVideoFormat(element);
        case GST_BUFFER_USAGE:
            return GetBufferUsage(element);
        default:
            return 0;
    }
}

// Overwrites only size, rate, compression format and buffer count in the cached record;
// nBufferSize and the rest go out as GetInputVideoCommon last read them, or as Init left them.
int32_t ZoqaVdecParamsMgr::SetInputVideoCommon(GstElement* element)
{
    MEDIA_LOGD("SetInputVideoCommon");
    GstVdecBase* self = GST_VDEC_BASE(element);
    inPortDef_.format.video.eCompressionFormat = ZoqaCodecUtil::CompressionGstToZoqa(self->compress_format);
    inPortDef_.format.video.nFrameHeight = static_cast<uint32_t>(self->height);
    inPortDef_.format.video.nFrameWidth = static_cast<uint32_t>(self->width);
    inPortDef_.format.video.xFramerate = ToQ16(self->frame_rate);
    inPortDef_.nBufferCountActual = self->input.buffer_cnt;
    MEDIA_LOGD("frame_rate %{public}.3f", self->frame_rate);
    if (SetParam(OMX_IndexParamPortDefinition, &inPortDef_, sizeof(inPortDef_)) != 0) {
        MEDIA_LOGE("ZoqaSetParameter failed");
        return -1;
    }
    return 0;
}

// Width, height and rate come from the same element fields as for the input port; only the buffer
// count is the output's own.
int32_t ZoqaVdecParamsMgr::SetOutputVideoCommon(GstElement* element)
{
    MEDIA_LOGD("SetOutputVideoCommon");
    GstVdecBase* self = GST_VDEC_BASE(element);
    outPortDef_.format.video.nFrameHeight = static_cast<uint32_t>(self->height);
    outPortDef_.format.video.nFrameWidth = static_cast<uint32_t>(self->width);
    outPortDef_.format.video.xFramerate = ToQ16(self->frame_rate);
    outPortDef_.nBufferCountActual = self->output.buffer_cnt;
    MEDIA_LOGD("frame_rate %{public}.3f", self->frame_rate);
    if (SetParam(OMX_IndexParamPortDefinition, &outPortDef_, sizeof(outPortDef_)) != 0) {
        MEDIA_LOGE("ZoqaSetParameter failed");
        return -1;
    }
    return 0;
}

// The chosen format stays in videoFormat_ until GetVideoFormat reads the component's current one
// over it.
int32_t ZoqaVdecParamsMgr::SetVideoFormat(GstElement* element)
{
    MEDIA_LOGD("SetVideoFormat");
    GstVdecBase* self = GST_VDEC_BASE(element);
    videoFormat_.codecColorFormat = ZoqaCodecUtil::FormatGstToZoqa(self->format);
    MEDIA_LOGD("videoFormat_.codecColorFormat %{public}d", videoFormat_.codecColorFormat);
    if (SetParam(OMX_IndexCodecVideoPortFormat, &videoFormat_, sizeof(videoFormat_)) != 0) {
        MEDIA_LOGE("ZoqaSetParameter failed");
        return -1;
    }
    return 0;
}

// Switches the output port to handle buffers. The usage is read last, after the buffer type has
// been selected, and its failure fails the whole call.
int32_t ZoqaVdecParamsMgr::VideoSurfaceInit(GstElement* element)
{
    MEDIA_LOGD("VideoSurfaceInit, inport %{public}d outport %{public}d", inPortDef_.nPortIndex,
               outPortDef_.nPortIndex);
    SupportBufferType support;
    ZoqaInitExtRecord(support, verInfo_, outPortDef_.nPortIndex);
    if (GetParam(OMX_IndexParamSupportBufferType, &support, sizeof(support)) != 0) {
        MEDIA_LOGE("ZoqaGetParameter failed");
        return -1;
    }
    // bufferTypes is a bit mask, so the port may support other types as well; just the handle bit
    // has to be set.
    if ((support.bufferTypes & CODEC_BUFFER_TYPE_HANDLE) == 0) {
        MEDIA_LOGE("No CODEC_BUFFER_TYPE_HANDLE, support bufferType %{public}d", support.bufferTypes);
        return -1;
    }
    UseBufferType use;
    ZoqaInitExtRecord(use, verInfo_, outPortDef_.nPortIndex);
    use.bufferType = CODEC_BUFFER_TYPE_HANDLE;
    if (SetParam(OMX_IndexParamUseBufferType, &use, sizeof(use)) != 0) {
        MEDIA_LOGE("ZoqaSetParameter failed");
        return -1;
    }
    return GetBufferUsage(element);
}

int32_t ZoqaVdecParamsMgr::SetFrameRate(GstElement* element)
{
    GstVdecBase* self = GST_VDEC_BASE(element);
    // Truncates to whole frames before shifting, unlike ToQ16: 29.97 becomes 29, sent as 29 << 16
    // = 1900544. A rate that is not positive is sent as 0. The shift has room for rates up to
    // 65535.
    uint32_t rate = self->seek_frame_rate > 0.0f ? static_cast<uint32_t>(self->seek_frame_rate) : 0;
    MEDIA_LOGI("SetFrameRate frame rate %{public}u", rate);
    CodecDecodingRateParam record;
    ZoqaInitExtRecord(record, verInfo_, inPortDef_.nPortIndex);
    record.frameRate = rate << 16;
    // Sent as a config, which OpenMAX allows while the component is running, whereas parameters
    // need the loaded state or a disabled port.
    int32_t ret = ZOQA_CALL("ZoqaSetConfig", handle_->SetConfig(handle_, OMX_IndexConfigVideoDecodingRate,
                                                                reinterpret_cast<int8_t*>(&record), sizeof(record)));
    if (ret != 0) {
        MEDIA_LOGE("ZoqaSetConfig failed");
        return -1;
    }
    return 0;
}

int32_t ZoqaVdecParamsMgr::SetMetadataMode()
{
    MEDIA_LOGD("SetMetadataMode");
    CodecMetadataModeParam record;
    ZoqaInitExtRecord(record, verInfo_, outPortDef_.nPortIndex);
    if (SetParam(OMX_IndexParamMetadataMode, &record, sizeof(record)) != 0) {
        MEDIA_LOGE("ZoqaSetParameter failed");
        return -1;
    }
    return 0;
}

int32_t ZoqaVdecParamsMgr::GetInputVideoCommon(GstElement* element)
{
    MEDIA_LOGD("GetInputVideoCommon");
    if (GetParam(OMX_IndexParamPortDefinition, &inPortDef_, sizeof(inPortDef_)) != 0) {
        MEDIA_LOGE("Vdec ZoqaGetParameter failed");
        return -1;
    }
    GstVdecBase* self = GST_VDEC_BASE(element);
    self->input.min_buffer_cnt = inPortDef_.nBufferCountMin;
    self->input.buffer_cnt = inPortDef_.nBufferCountActual;
    self->input.buffer_size = inPortDef_.nBufferSize;
    self->input.height = static_cast<gint32>(inPortDef_.format.video.nFrameHeight);
    self->input.width = static_cast<gint32>(inPortDef_.format.video.nFrameWidth);
    // Copied as the component holds it, in 16.16 fixed point: 30 frames per second reads as
    // 1966080 here, while self->frame_rate is in plain frames.
    self->input.frame_rate = inPortDef_.format.video.xFramerate;
    return 0;
}

int32_t ZoqaVdecParamsMgr::GetOutputVideoCommon(GstElement* element)
{
    MEDIA_LOGD("GetOutputVideoCommon");
    if (GetParam(OMX_IndexParamPortDefinition, &outPortDef_, sizeof(outPortDef_)) != 0) {
        MEDIA_LOGE("ZoqaGetParameter failed");
        return -1;
    }
    GstVdecBase* self = GST_VDEC_BASE(element);
    const OMX_VIDEO_PORTDEFINITIONTYPE& video = outPortDef_.format.video;
    self->output.min_buffer_cnt = outPortDef_.nBufferCountMin;
    self->output.buffer_cnt = outPortDef_.nBufferCountActual;
    self->output.buffer_size = outPortDef_.nBufferSize;
    self->output.height = static_cast<gint32>(video.nFrameHeight);
    self->output.width = static_cast<gint32>(video.nFrameWidth);
    self->output.frame_rate = video.xFramerate;
    self->stride = video.nStride;
    self->stride_height = static_cast<gint32>(video.nSliceHeight);
    MEDIA_LOGD("frame width %{public}d height %{public}d nStride %{public}d nSliceHeight %{public}d",
               video.nFrameWidth, video.nFrameHeight, video.nStride, video.nSliceHeight);
    // Preset with the frame size, then replaced if the component reports a crop: a 1920x1088 frame
    // with a crop of 1920x1080 ends with a height of 1080.
    self->rect.width = static_cast<gint32>(video.nFrameWidth);
    self->rect.height = static_cast<gint32>(video.nFrameHeight);
    OMX_CONFIG_RECTTYPE rect;
    ZoqaInitRecord(rect, verInfo_);
    rect.nPortIndex = outPortDef_.nPortIndex;
    int32_t ret = ZOQA_CALL("ZoqaGetConfig", handle_->GetConfig(handle_, OMX_IndexConfigCommonOutputCrop,
                                                                reinterpret_cast<int8_t*>(&rect), sizeof(rect)));
    if (ret != 0) {
        return 0;  // the frame size stands for the crop
    }
    self->rect.x = rect.nLeft;
    self->rect.y = rect.nTop;
    self->rect.width = static_cast<gint32>(rect.nWidth);
    self->rect.height = static_cast<gint32>(rect.nHeight);
    MEDIA_LOGD("rect nLeft %{public}d nTop %{public}d width %{public}d height %{public}d ", rect.nLeft, rect.nTop,
               rect.nWidth, rect.nHeight);
    return 0;
}

// Refreshes videoFormat_, then walks the format indexes upward until the component refuses one. A
// refusal at index 3 means that formats 0 to 2 were appended to self->formats; it is the normal
// end, not an error.
int32_t ZoqaVdecParamsMgr::GetVideoFormat(GstElement* element)
{
    MEDIA_LOGD("GetVideoFormat");
    if (GetParam(OMX_IndexCodecVideoPortFormat, &videoFormat_, sizeof(videoFormat_)) != 0) {
        MEDIA_LOGE("ZoqaGetParameter failed");
        return -1;
    }
    GstVdecBase* self = GST_VDEC_BASE(element);
    // Every format the output port offers, by format index.
    CodecVideoPortFormatParam query = videoFormat_;
    for (uint32_t index = 0; index < kMaxFormats; ++index) {
        // query is a copy, so the walk does not disturb the index and format in videoFormat_,
        // which SetVideoFormat sends again.
        query.codecColorIndex = index;
        if (GetParam(OMX_IndexCodecVideoPortFormat, &query, sizeof(query)) != 0) {
            break;
        }
        self->formats.push_back(ZoqaCodecUtil::FormatZoqaToGst(static_cast<CodecPixelFormat>(query.codecColorFormat)));
        MEDIA_LOGD("videoFormat_.portIndex %{public}d", query.portIndex);
    }
    return 0;
}

// The answer goes into the element's usage field; on failure the field keeps its former value.
// VideoSurfaceInit ends with this same request.
int32_t ZoqaVdecParamsMgr::GetBufferUsage(GstElement* element)
{
    MEDIA_LOGD("GetBufferUsage");
    GetBufferHandleUsageParams usage;
    ZoqaInitExtRecord(usage, verInfo_, outPortDef_.nPortIndex);
    if (GetParam(OMX_IndexParamGetBufferHandleUsage, &usage, sizeof(usage)) != 0) {
        MEDIA_LOGE("ZoqaSetParameter failed");
        return -1;
    }
    GST_VDEC_BASE(element)->usage = usage.usage;
    MEDIA_LOGD("Usage %{public}lu ", static_cast<unsigned long>(usage.usage));
    return 0;
}

}  // namespace Media
}  // namespace MIVO
