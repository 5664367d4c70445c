/*
 * Translates the encoder element's settings into component records and reads the component's port
 * data back into the element. SetParameter and GetParameter dispatch on the key, and
 * ConfigEncoderParams sets rate control before the codec-specific AVC or HEVC record. The handlers
 * for AVC, HEVC and initial rate control read a record first, change some fields and write it
 * back, so the component's other values survive. Port definitions and the video format are cached
 * in members between calls. Init has to come first, since it supplies the handle, the version and
 * the port numbers.
 */
#include "zoqa_venc_params_mgr.h"

#include <algorithm>
#include <map>

#include "gst_venc_base.h"
#include "media_log.h"
#include "zoqa_codec_util.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ZoqaVencParamsMgr");
// Stands in when the element's bitrate is 0. OpenMAX bitrates are in bits per second, so this is 3
// Mbit/s.
constexpr uint32_t kDefaultBitrate = 3000000;
constexpr uint32_t kDefaultQuality = 64;
// Has no entry in CONTROL_RATE_MAP, because InitBitRateMode handles it through a separate quality
// record before the map is consulted.
constexpr int32_t kModeConstantQuality = 2;
constexpr uint32_t kAvcBaseline = 0x01;
constexpr uint32_t kHevcMain = 0x1;
constexpr uint32_t kHevcDefaultLevel = 0x1000;
// Bounds the format walk in GetVideoFormat for a component that never refuses an index.
constexpr uint32_t kMaxFormats = 64;

const std::map<int32_t, uint32_t> CONTROL_RATE_MAP = {
    {0, OMX_Video_ControlRateConstant},
    {1, OMX_Video_ControlRateVariable},
};

// Keys 1 and 2 have no entry, so Lookup falls back to kAvcBaseline for them. The values do not
// follow key order: 8 gives 0x02.
const std::map<int32_t, uint32_t> AVC_PROFILE_MAP = {
    {0, 0x01}, {3, 0x04}, {4, 0x08}, {5, 0x10}, {6, 0x20}, {7, 0x40}, {8, 0x02},
};

// A profile outside 0 to 4 becomes kHevcMain through Lookup.
const std::map<int32_t, uint32_t> HEVC_PROFILE_MAP = {
    {0, 0x1}, {1, 0x2}, {2, 0x3}, {3, 0x1000}, {4, 0x2000},
};

// A missing key is not an error: the fallback keeps an unknown profile or mode from stopping the
// setup.
uint32_t Lookup(const std::map<int32_t, uint32_t>& map, int32_t key, uint32_t fallback)
{
    auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

uint32_t Bitrate(const GstVencBase* self)
{
    return self->bitrate == 0 ? kDefaultBitrate : self->bitrate;
}
}  // namespace

namespace MIVO {
namespace Media {

ZoqaVencParamsMgr::ZoqaVencParamsMgr()
{
    MEDIA_LOG_INSTANCE_CREATE();
}

ZoqaVencParamsMgr::~ZoqaVencParamsMgr()
{
    MEDIA_LOG_INSTANCE_DESTROY();
}

// Gives the number of frames from one key frame to the next. 30 fps at 1000 ms gives 30000 / 1000
// = 30; 30 fps at 20 ms gives 600 / 1000 = 0, raised to 1. A zero or negative interval also gives
// 1. Callers subtract 1 from the result, so the lower bound keeps them from wrapping to
// UINT32_MAX.
uint32_t ZoqaVencParamsMgr::KeyFrameDistance(uint32_t frameRate, int32_t intervalMs)
{
    // 64 bits: an interval shorter than a frame must not wrap to "never".
    uint64_t n = static_cast<uint64_t>(frameRate) * static_cast<uint64_t>(std::max(intervalMs, 0)) / 1000;
    // The upper bound guards the narrowing back to 32 bits. The product can pass 32 bits even if
    // the quotient does not: 60 fps at 100000000 ms is 6000000000 before the division and 6000000
    // after.
    return static_cast<uint32_t>(std::clamp<uint64_t>(n, 1, UINT32_MAX));
}

// videoFormat_ belongs to the input port here, as an encoder takes in raw frames and puts out a
// compressed stream. With nStartPortNumber at 0, input is port 0 and output is port 1.
void ZoqaVencParamsMgr::Init(CodecComponentType* handle, const OMX_PORT_PARAM_TYPE& portParam,
                             const CompVerInfo& verInfo)
{
    handle_ = handle;
    verInfo_ = verInfo;
    ZoqaInitRecord(inPortDef_, verInfo_);
    ZoqaInitRecord(outPortDef_, verInfo_);
    ZoqaInitExtRecord(videoFormat_, verInfo_, portParam.nStartPortNumber);
    inPortDef_.nPortIndex = portParam.nStartPortNumber;
    outPortDef_.nPortIndex = portParam.nStartPortNumber + 1;
}

int32_t ZoqaVencParamsMgr::GetParam(uint32_t index, void* record, uint32_t size)
{
    return ZOQA_CALL("ZoqaGetParameter", handle_->GetParameter(handle_, index, static_cast<int8_t*>(record), size));
}

int32_t ZoqaVencParamsMgr::SetParam(uint32_t index, void* record, uint32_t size)
{
    return ZOQA_CALL("ZoqaSetParameter", handle_->SetParameter(handle_, index, static_cast<int8_t*>(record), size));
}

// Carries the settings that may change while the component runs: frame rate, bitrate and the key
// frame request.
int32_t ZoqaVencParamsMgr::SetConfig(uint32_t index, void* record, uint32_t size)
{
    return ZOQA_CALL("ZoqaSetConfig", handle_->SetConfig(handle_, index, static_cast<int8_t*>(record), size));
}

// Gives -1 only for a null element or handle. The handlers' results are dropped, so a setting the
// component refuses is at most logged, and the call still returns 0.
int32_t ZoqaVencParamsMgr::SetParameter(GstCodecParamKey key, GstElement* element)
{
    if (element == nullptr) {
        MEDIA_LOGE("Element is nullptr");
        return -1;
    }
    if (handle_ == nullptr) {
        MEDIA_LOGE("handle_ is nullptr");
        return -1;
    }
    switch (key) {
        case GST_INPUT_VIDEO_COMMON:
            (void)SetInputVideoCommon(element);
            break;
        case GST_OUTPUT_VIDEO_COMMON:
            (void)SetOutputVideoCommon(element);
            break;
        case GST_VIDEO_FORMAT:
            (void)SetVideoFormat(element);
            break;
        case GST_VIDEO_SURFACE_INIT:
            (void)VideoSurfaceInit();
            break;
        case GST_DYNAMIC_BITRATE:
            (void)SetDynamicBitrate(element);
            break;
        case GST_REQUEST_I_FRAME:
            (void)RequestIFrame();
            break;
        case GST_VENDOR:
            MEDIA_LOGD("Set vendor property");
            break;
        case GST_CONFIG_ENCODER_PARAMS:
            (void)ConfigEncoderParams(element);
            break;
        default:
            break;
    }
    return 0;
}

// As in SetParameter, a failed read still returns 0; the element's fields then keep their former
// values.
int32_t ZoqaVencParamsMgr::GetParameter(GstCodecParamKey key, GstElement* element)
{
    if (element == nullptr) {
        MEDIA_LOGE("Element is nullptr");
        return -1;
    }
    if (handle_ == nullptr) {
        MEDIA_LOGE("handle_ is nullptr");
        return -1;
    }
    switch (key) {
        case GST_INPUT_VIDEO_COMMON:
            (void)GetInputVideoCommon(element);
            break;
        case GST_OUTPUT_VIDEO_COMMON:
            (void)GetOutputVideoCommon(element);
            break;
        case GST_VIDEO_FORMAT:
            (void)GetVideoFormat(element);
            break;
        default:
            break;
    }
    return 0;
}

// Rate control comes first, and its failure does not stop the codec setup. Formats other than AVC
// and HEVC get no further record and return 0.
int32_t ZoqaVencParamsMgr::ConfigEncoderParams(GstElement* element)
{
    GstVencBase* self = GST_VENC_BASE(element);
    (void)InitBitRateMode(element);
    if (self->compress_format == GST_AVC) {
        return InitAvcParamters(element);
    }
    if (self->compress_format == GST_HEVC) {
        return InitHevcParamters(element);
    }
    return 0;
}

// Addresses the output port even when called from SetInputVideoCommon. The rate is in whole
// frames, shifted to 16.16: 30 becomes 1966080.
void ZoqaVencParamsMgr::SetEncodeFrameRate(uint32_t frameRate)
{
    OMX_CONFIG_FRAMERATETYPE record;
    ZoqaInitRecord(record, verInfo_);
    record.nPortIndex = outPortDef_.nPortIndex;
    record.xEncodeFramerate = frameRate << 16;
    (void)SetConfig(OMX_IndexConfigVideoFramerate, &record, sizeof(record));
}

// Writes into the cached definition, so fields not set here go out with the values they last held.
// The encode rate is sent separately, and only after the component has accepted the definition.
int32_t ZoqaVencParamsMgr::SetInputVideoCommon(GstElement* element)
{
    GstVencBase* self = GST_VENC_BASE(element);
    MEDIA_LOGD("Set video frame rate %{public}d", self->frame_rate);
    uint32_t rate = static_cast<uint32_t>(self->frame_rate);
    OMX_VIDEO_PORTDEFINITIONTYPE& video = inPortDef_.format.video;
    video.nFrameHeight = static_cast<uint32_t>(self->height);
    video.nFrameWidth = static_cast<uint32_t>(self->width);
    video.xFramerate = rate << 16;
    // Stride and slice height describe the layout in memory, which can be larger than the picture,
    // such as 1088 rows for a height of 1080.
    video.nSliceHeight = static_cast<uint32_t>(self->nslice_height);
    video.nBitrate = Bitrate(self);
    video.nStride = self->stride;
    inPortDef_.nBufferSize = self->input.buffer_size;
    inPortDef_.nBufferCountActual = self->input.buffer_cnt;
    if (SetParam(OMX_IndexParamPortDefinition, &inPortDef_, sizeof(inPortDef_)) != 0) {
        MEDIA_LOGE("ZoqaSetParameter failed");
        return -1;
    }
    SetEncodeFrameRate(rate);
    return 0;
}

// Leaves out stride and slice height, which describe raw pictures rather than a compressed stream.
int32_t ZoqaVencParamsMgr::SetOutputVideoCommon(GstElement* element)
{
    GstVencBase* self = GST_VENC_BASE(element);
    MEDIA_LOGD("Set video frame rate %{public}d", self->frame_rate);
    uint32_t rate = static_cast<uint32_t>(self->frame_rate);
    OMX_VIDEO_PORTDEFINITIONTYPE& video = outPortDef_.format.video;
    video.nFrameHeight = static_cast<uint32_t>(self->height);
    video.nFrameWidth = static_cast<uint32_t>(self->width);
    video.xFramerate = rate << 16;
    video.nBitrate = Bitrate(self);
    outPortDef_.nBufferCountActual = self->output.buffer_cnt;
    outPortDef_.nBufferSize = self->output.buffer_size;
    if (SetParam(OMX_IndexParamPortDefinition, &outPortDef_, sizeof(outPortDef_)) != 0) {
        MEDIA_LOGE("ZoqaSetParameter failed");
        return -1;
    }
    SetEncodeFrameRate(rate);
    return 0;
}

// Sends the rate along with the colour format in the same record, again as whole frames shifted by
// 16.
int32_t ZoqaVencParamsMgr::SetVideoFormat(GstElement* element)
{
    GstVencBase* self = GST_VENC_BASE(element);
    videoFormat_.codecColorFormat = ZoqaCodecUtil::FormatGstToZoqa(self->format);
    videoFormat_.framerate = static_cast<uint32_t>(self->frame_rate) << 16;
    if (SetParam(OMX_IndexCodecVideoPortFormat, &videoFormat_, sizeof(videoFormat_)) != 0) {
        MEDIA_LOGE("ZoqaSetParameter failed");
        return -1;
    }
    return 0;
}

// Selects dynamic handles on the input port, so that a registered record is not bound to one
// handle: ZoqaVencInBufferMgr writes the current one into it for each frame. Stops if the port's
// mask lacks that type.
int32_t ZoqaVencParamsMgr::VideoSurfaceInit()
{
    MEDIA_LOGD("Enter surface init");
    SupportBufferType support;
    ZoqaInitExtRecord(support, verInfo_, inPortDef_.nPortIndex);
    if (GetParam(OMX_IndexParamSupportBufferType, &support, sizeof(support)) != 0) {
        MEDIA_LOGE("ZoqaGetParameter failed");
        return -1;
    }
    if ((support.bufferTypes & CODEC_BUFFER_TYPE_DYNAMIC_HANDLE) == 0) {
        MEDIA_LOGE("No CODEC_BUFFER_TYPE_DYNAMIC_HANDLE, support bufferType %{public}d", support.bufferTypes);
        return -1;
    }
    UseBufferType use;
    ZoqaInitExtRecord(use, verInfo_, inPortDef_.nPortIndex);
    use.bufferType = CODEC_BUFFER_TYPE_DYNAMIC_HANDLE;
    if (SetParam(OMX_IndexParamUseBufferType, &use, sizeof(use)) != 0) {
        MEDIA_LOGE("ZoqaSetParameter failed");
        return -1;
    }
    return 0;
}

// Passes the bitrate exactly as the element holds it; the default for 0 belongs to the setup
// handlers.
int32_t ZoqaVencParamsMgr::SetDynamicBitrate(GstElement* element)
{
    GstVencBase* self = GST_VENC_BASE(element);
    MEDIA_LOGD("SetDynamicBitrate: bitrate mode %{public}d, bitrate %{public}u", self->bitrate_mode, self->bitrate);
    OMX_VIDEO_CONFIG_BITRATETYPE record;
    ZoqaInitRecord(record, verInfo_);
    record.nPortIndex = outPortDef_.nPortIndex;
    record.nEncodeBitrate = self->bitrate;
    if (SetConfig(OMX_IndexConfigVideoBitrate, &record, sizeof(record)) != 0) {
        MEDIA_LOGE("ZoqaSetConfig failed");
        return -1;
    }
    return 0;
}

// Asks for a key frame outside the regular interval, on the output port because it concerns the
// encoded stream.
int32_t ZoqaVencParamsMgr::RequestIFrame()
{
    MEDIA_LOGD("Request I frame");
    OMX_CONFIG_INTRAREFRESHVOPTYPE record;
    ZoqaInitRecord(record, verInfo_);
    record.nPortIndex = outPortDef_.nPortIndex;
    record.IntraRefreshVOP = 1;
    if (SetConfig(OMX_IndexConfigVideoIntraVOPRefresh, &record, sizeof(record)) != 0) {
        MEDIA_LOGE("Set I frame Config Failed");
        return -1;
    }
    return 0;
}

// Mode 2 sets a quality value and no bitrate; the others set a target bitrate and a control rate
// looked up from the mode. Mode 1 gives variable, while an unknown mode such as 7 falls back to
// constant.
int32_t ZoqaVencParamsMgr::InitBitRateMode(GstElement* element)
{
    MEDIA_LOGD("Init bitrate");
    GstVencBase* self = GST_VENC_BASE(element);
    if (self->bitrate_mode == kModeConstantQuality) {
        ControlRateConstantQuality record;
        ZoqaInitExtRecord(record, verInfo_, outPortDef_.nPortIndex);
        // Read before writing, so that fields not set below keep the component's values.
        if (GetParam(OMX_IndexParamControlRateConstantQuality, &record, sizeof(record)) != 0) {
            MEDIA_LOGE("OMX_IndexRateConstantQuality Failed");
            return -1;
        }
        // Zero and negative quality count as not given and become 64.
        record.qualityValue = self->codec_quality > 0 ? static_cast<uint32_t>(self->codec_quality) : kDefaultQuality;
        MEDIA_LOGD("InitBitRateMode: constant quality value %{public}u", record.qualityValue);
        if (SetParam(OMX_IndexParamControlRateConstantQuality, &record, sizeof(record)) != 0) {
            MEDIA_LOGE("OMX_IndexRateConstantQuality Failed");
            return -1;
        }
        return 0;
    }
    OMX_VIDEO_PARAM_BITRATETYPE record;
    ZoqaInitRecord(record, verInfo_);
    record.nPortIndex = outPortDef_.nPortIndex;
    if (GetParam(OMX_IndexParamVideoBitrate, &record, sizeof(record)) != 0) {
        MEDIA_LOGE("OMX_IndexParamVideoBitrate Failed");
        return -1;
    }
    record.nTargetBitrate = Bitrate(self);
    record.eControlRate = Lookup(CONTROL_RATE_MAP, self->bitrate_mode, OMX_Video_ControlRateConstant);
    MEDIA_LOGD("InitBitRateMode:eControlRate %{public}d, nTargetBitrate %{public}u", record.eControlRate,
               record.nTargetBitrate);
    if (SetParam(OMX_IndexParamVideoBitrate, &record, sizeof(record)) != 0) {
        MEDIA_LOGE("OMX_IndexParamVideoBitrate Failed");
        return -1;
    }
    return 0;
}

// Fills the fields that do not depend on the key frame distance. Works on the caller's record,
// already loaded from the component, and has to run before InitAvcParamters derives its flags from
// eProfile.
void ZoqaVencParamsMgr::InitAvcCommonParamters(GstElement* element, OMX_VIDEO_PARAM_AVCTYPE& avc)
{
    GstVencBase* self = GST_VENC_BASE(element);
    avc.eProfile = Lookup(AVC_PROFILE_MAP, self->codec_profile, kAvcBaseline);
    // The element gives a level only when asked for one; otherwise the
    // component's own choice for the stream stays.
    if (self->codec_level >= 0) {
        // The level number is a bit position: 9 gives 1 << 9 = 0x200. The largest one accepted is
        // 15, giving 0x8000; anything above becomes 0x1.
        avc.eLevel = self->codec_level <= 15 ? (1u << self->codec_level) : 0x1u;
    }
    avc.nSliceHeaderSpacing = 0;
    avc.bUseHadamard = 1;
    avc.nRefIdx10ActiveMinus1 = 0;
    avc.nRefIdx11ActiveMinus1 = 0;
    avc.bEnableUEP = 0;
    avc.bEnableFMO = 0;
    avc.bEnableASO = 0;
    avc.bEnableRS = 0;
    // Only whole frames are coded, so MBAFF, which switches between frame and field macroblocks,
    // has to be off as well.
    avc.bFrameMBsOnly = 1;
    avc.bMBAFF = 0;
    avc.eLoopFilterMode = 0;
}

int32_t ZoqaVencParamsMgr::InitAvcParamters(GstElement* element)
{
    MEDIA_LOGD("InitAvcParamters");
    GstVencBase* self = GST_VENC_BASE(element);
    OMX_VIDEO_PARAM_AVCTYPE avc;
    ZoqaInitRecord(avc, verInfo_);
    avc.nPortIndex = outPortDef_.nPortIndex;
    if (GetParam(OMX_IndexParamVideoAvc, &avc, sizeof(avc)) != 0) {
        MEDIA_LOGE("OMX_IndexParamVideoAvc Failed");
        return -1;
    }
    InitAvcCommonParamters(element, avc);
    uint32_t n = KeyFrameDistance(static_cast<uint32_t>(self->frame_rate), self->i_frame_interval_new);
    // A distance of n holds one key frame and n - 1 P frames: 30 fps at 2000 ms gives 60, so 59 P
    // frames. n is at least 1, so this cannot wrap.
    avc.nPFrames = n - 1;
    avc.nBFrames = 0;
    avc.nRefFrames = 1;
    // With n at 1 there are no P frames, so the mask keeps only its lowest bit.
    avc.nAllowedPictureTypes = n == 1 ? 1 : 3;
    // The Baseline profile of H.264 has neither CABAC nor weighted prediction, so these tools are
    // switched on only for other profiles.
    uint32_t e = avc.eProfile != kAvcBaseline ? 1 : 0;
    avc.bEntropyCodingCABAC = e;
    avc.bWeightedPPrediction = e;
    avc.bconstIpred = e;
    avc.bDirect8x8Inference = e;
    avc.bDirectSpatialTemporal = e;
    avc.nCabacInitIdc = e;
    if (SetParam(OMX_IndexParamVideoAvc, &avc, sizeof(avc)) != 0) {
        MEDIA_LOGE("OMX_IndexParamVideoAvc Failed");
        return -1;
    }
    return 0;
}

// Follows the same read, change and write sequence as AVC, but with a single interval field
// instead of a count per frame type.
int32_t ZoqaVencParamsMgr::InitHevcParamters(GstElement* element)
{
    MEDIA_LOGD("InitHevcParamters");
    GstVencBase* self = GST_VENC_BASE(element);
    CodecVideoParamHevc hevc;
    ZoqaInitExtRecord(hevc, verInfo_, outPortDef_.nPortIndex);
    if (GetParam(OMX_IndexParamVideoHevc, &hevc, sizeof(hevc)) != 0) {
        MEDIA_LOGE("OMX_IndexParamVideoHevc Failed");
        return -1;
    }
    hevc.profile = Lookup(HEVC_PROFILE_MAP, self->codec_profile, kHevcMain);
    if (self->codec_level >= 0) {
        // Each level step moves two bits: 3 gives 1 << 6 = 0x40, and 12 gives 1 << 24. Above 12
        // the default 0x1000 is used, the same value as level 6. A negative level leaves the
        // component's own in place.
        hevc.level = self->codec_level <= 12 ? (1u << (2 * self->codec_level)) : kHevcDefaultLevel;
    }
    // Counts the frames between two key frames, hence the minus 1: 25 fps at 1000 ms gives 24.
    hevc.keyFrameInterval = KeyFrameDistance(static_cast<uint32_t>(self->frame_rate), self->i_frame_interval_new) - 1;
    if (SetParam(OMX_IndexParamVideoHevc, &hevc, sizeof(hevc)) != 0) {
        MEDIA_LOGE("OMX_IndexParamVideoHevc Failed");
        return -1;
    }
    return 0;
}

// Refreshes the cached definition as well as the element, so a later SetInputVideoCommon starts
// from the component's values.
int32_t ZoqaVencParamsMgr::GetInputVideoCommon(GstElement* element)
{
    if (GetParam(OMX_IndexParamPortDefinition, &inPortDef_, sizeof(inPortDef_)) != 0) {
        MEDIA_LOGE("ZoqaGetParameter failed");
        return -1;
    }
    GstVencBase* self = GST_VENC_BASE(element);
    self->input.min_buffer_cnt = inPortDef_.nBufferCountMin;
    self->input.buffer_cnt = inPortDef_.nBufferCountActual;
    self->input.buffer_size = inPortDef_.nBufferSize;
    self->input.height = inPortDef_.format.video.nFrameHeight;
    self->input.width = inPortDef_.format.video.nFrameWidth;
    // Still in 16.16 fixed point, as the component reports it: 30 frames per second reads as
    // 1966080.
    self->input.frame_rate = inPortDef_.format.video.xFramerate;
    return 0;
}

// The buffer count and size land in self->output, the same fields from which SetOutputVideoCommon
// takes them for its next write.
int32_t ZoqaVencParamsMgr::GetOutputVideoCommon(GstElement* element)
{
    if (GetParam(OMX_IndexParamPortDefinition, &outPortDef_, sizeof(outPortDef_)) != 0) {
        MEDIA_LOGE("ZoqaGetParameter failed");
        return -1;
    }
    GstVencBase* self = GST_VENC_BASE(element);
    self->output.min_buffer_cnt = outPortDef_.nBufferCountMin;
    self->output.buffer_cnt = outPortDef_.nBufferCountActual;
    self->output.buffer_size = outPortDef_.nBufferSize;
    self->output.height = outPortDef_.format.video.nFrameHeight;
    self->output.width = outPortDef_.format.video.nFrameWidth;
    self->output.frame_rate = outPortDef_.format.video.xFramerate;
    return 0;
}

// Reads the current format, then tries indexes from 0 until the component refuses one; that
// refusal ends the list and is not reported as a failure.
int32_t ZoqaVencParamsMgr::GetVideoFormat(GstElement* element)
{
    if (GetParam(OMX_IndexCodecVideoPortFormat, &videoFormat_, sizeof(videoFormat_)) != 0) {
        MEDIA_LOGE("ZoqaGetParameter failed");
        return -1;
    }
    GstVencBase* self = GST_VENC_BASE(element);
    CodecVideoPortFormatParam query = videoFormat_;
    for (uint32_t index = 0; index < kMaxFormats; ++index) {
        // Only the copy's index moves, so videoFormat_ keeps what the first read returned for the
        // next SetVideoFormat.
        query.codecColorIndex = index;
        if (GetParam(OMX_IndexCodecVideoPortFormat, &query, sizeof(query)) != 0) {
            break;
        }
        self->formats.push_back(ZoqaCodecUtil::FormatZoqaToGst(static_cast<CodecPixelFormat>(query.codecColorFormat)));
    }
    return 0;
}

}  // namespace Media
}  // namespace MIVO
