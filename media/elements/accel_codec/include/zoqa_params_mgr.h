// Base of the parameter managers: a component's stream settings through the
// keys of GstCodecParamKey.
#ifndef MIVO_MEDIA_ZOQA_PARAMS_MGR_H
#define MIVO_MEDIA_ZOQA_PARAMS_MGR_H

#include "codec_component_manager.h"
#include "gst_codec_interface.h"

namespace MIVO {
namespace Media {

class ZoqaParamsMgr : public ICodecParamsMgr {
public:
    ~ZoqaParamsMgr() override = default;
    virtual void Init(CodecComponentType* handle, const OMX_PORT_PARAM_TYPE& portParam, const CompVerInfo& verInfo) = 0;
    // 0 on success, -1 on failure; a key the manager ignores gives 0.
    int32_t SetParameter(GstCodecParamKey key, GstElement* element) override = 0;
    int32_t GetParameter(GstCodecParamKey key, GstElement* element) override = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_PARAMS_MGR_H
