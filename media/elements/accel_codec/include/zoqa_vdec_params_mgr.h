// The decoder's parameter manager: the decoder element's stream settings to
// and from the component's port, format, buffer-type and rate records.
#ifndef MIVO_MEDIA_ZOQA_VDEC_PARAMS_MGR_H
#define MIVO_MEDIA_ZOQA_VDEC_PARAMS_MGR_H

#include "zoqa_params_mgr.h"

namespace MIVO {
namespace Media {

class ZoqaVdecParamsMgr : public ZoqaParamsMgr {
public:
    ZoqaVdecParamsMgr();
    ~ZoqaVdecParamsMgr() override;
    ZoqaVdecParamsMgr(const ZoqaVdecParamsMgr&) = delete;
    ZoqaVdecParamsMgr& operator=(const ZoqaVdecParamsMgr&) = delete;
    void Init(CodecComponentType* handle, const OMX_PORT_PARAM_TYPE& portParam, const CompVerInfo& verInfo) override;
    int32_t SetParameter(GstCodecParamKey key, GstElement* element) override;
    int32_t GetParameter(GstCodecParamKey key, GstElement* element) override;

private:
    int32_t SetInputVideoCommon(GstElement* element);
    int32_t SetOutputVideoCommon(GstElement* element);
    int32_t SetVideoFormat(GstElement* element);
    int32_t VideoSurfaceInit(GstElement* element);
    int32_t SetFrameRate(GstElement* element);
    int32_t SetMetadataMode();
    int32_t GetInputVideoCommon(GstElement* element);
    int32_t GetOutputVideoCommon(GstElement* element);
    int32_t GetVideoFormat(GstElement* element);
    int32_t GetBufferUsage(GstElement* element);
    int32_t GetParam(uint32_t index, void* record, uint32_t size);
    int32_t SetParam(uint32_t index, void* record, uint32_t size);

    CodecComponentType* handle_ = nullptr;
    CompVerInfo verInfo_ = {};
    OMX_PARAM_PORTDEFINITIONTYPE inPortDef_ = {};
    OMX_PARAM_PORTDEFINITIONTYPE outPortDef_ = {};
    CodecVideoPortFormatParam videoFormat_ = {};
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_VDEC_PARAMS_MGR_H
