// The light hardware device interface 1.0. Results: 0 on success; the
// hardware's negative codes or IPC error codes made negative otherwise.
#ifndef MIVO_PLATFORM_ZOQA_LIGHT_V1_0_ILIGHT_INTERFACE_H
#define MIVO_PLATFORM_ZOQA_LIGHT_V1_0_ILIGHT_INTERFACE_H

#include <vector>

#include "iremote_object.h"
#include "v1_0/light_types.h"
#include "zoqa/zoqa_base.h"

namespace MIVO {
namespace ZOQA {
namespace Light {
namespace V1_0 {

enum LightInterfaceCode : uint32_t {
    CMD_LIGHT_GET_LIGHT_INFO = 1,
    CMD_LIGHT_TURN_ON_LIGHT = 2,
    CMD_LIGHT_TURN_OFF_LIGHT = 3,
};

constexpr int32_t LIGHT_TRANSPORT_FAILURE = -29189;

class ILightInterface : public ZoqaBase {
public:
    DECLARE_ZOQA_DESCRIPTOR(u"mivo.zoqa.light.v1_0.ILightInterface");

    ~ILightInterface() override = default;

    // The interface registered under its descriptor (a proxy), or null.
    static sptr<ILightInterface> Get(bool isStub = false);

    virtual int32_t GetLightInfo(std::vector<HdfLightInfo>& info) = 0;
    virtual int32_t TurnOnLight(int32_t lightId, const HdfLightEffect& effect) = 0;
    virtual int32_t TurnOffLight(int32_t lightId) = 0;

    static sptr<IRemoteObject> NewStub(const sptr<ILightInterface>& impl);
    static sptr<ILightInterface> NewProxy(const sptr<IRemoteObject>& remote);
};

}  // namespace V1_0
}  // namespace Light
}  // namespace ZOQA
}  // namespace MIVO

#endif
