// The encoder's parameter manager: picture size, rate, stride and buffer
// counts to the component's ports; bit-rate mode, AVC and HEVC settings; the
// run-time bit rate and I-frame request.
#ifndef MIVO_MEDIA_ZOQA_VENC_PARAMS_MGR_H
#define MIVO_MEDIA_ZOQA_VENC_PARAMS_MGR_H

#include "zoqa_params_mgr.h"

namespace MIVO {
namespace Media {

class ZoqaVencParamsMgr : public ZoqaParamsMgr {
public:
    ZoqaVencParamsMgr();
    ~ZoqaVencParamsMgr() override;
    ZoqaVencParamsMgr(const ZoqaVencParamsMgr&) = delete;
    ZoqaVencParamsMgr& operator=(const ZoqaVencParamsMgr&) = delete;
    void Init(CodecComponentType* handle, const OMX_PORT_PARAM_TYPE& portParam, const CompVerInfo& verInfo) override;
    // -1 for a null element, otherwise 0: failures show only in the log.
    int32_t SetParameter(GstCodecParamKey key, GstElement* element) override;
    int32_t GetParameter(GstCodecParamKey key, GstElement* element) override;
    // The result of the AVC or HEVC step; 0 for other formats.
    int32_t ConfigEncoderParams(GstElement* element);

    // Frames from one I frame to the next: rate x interval / 1000, at least 1.
    static uint32_t KeyFrameDistance(uint32_t frameRate, int32_t intervalMs);

private:
    int32_t SetInputVideoCommon(GstElement* element);
    int32_t SetOutputVideoCommon(GstElement* element);
    int32_t SetVideoFormat(GstElement* element);
    int32_t VideoSurfaceInit();
    int32_t SetDynamicBitrate(GstElement* element);
    int32_t RequestIFrame();
    int32_t InitBitRateMode(GstElement* element);
    int32_t InitAvcParamters(GstElement* element);
    void InitAvcCommonParamters(GstElement* element, OMX_VIDEO_PARAM_AVCTYPE& avc);
    int32_t InitHevcParamters(GstElement* element);
    int32_t GetInputVideoCommon(GstElement* element);
    int32_t GetOutputVideoCommon(GstElement* element);
    int32_t GetVideoFormat(GstElement* element);
    void SetEncodeFrameRate(uint32_t frameRate);
    int32_t GetParam(uint32_t index, void* record, uint32_t size);
    int32_t SetParam(uint32_t index, void* record, uint32_t size);
    int32_t SetConfig(uint32_t index, void* record, uint32_t size);

    CodecComponentType* handle_ = nullptr;
    CompVerInfo verInfo_ = {};
    OMX_PARAM_PORTDEFINITIONTYPE inPortDef_ = {};
    OMX_PARAM_PORTDEFINITIONTYPE outPortDef_ = {};
    CodecVideoPortFormatParam videoFormat_ = {};
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_VENC_PARAMS_MGR_H
