/*
 * Turns two light records, a light's description and an animation, into parcel values and back.
 * The writer and the reader of a record must keep the same field order, because the values are
 * written without names. Reading gives a new object that the caller has to delete, or null when
 * the parcel is short, the name too long or memory runs out.
 */
#include "light_infos.h"

#include <new>

#include "vulog/log.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD002701, "LightInfos"};
}  // namespace

std::string LightInfoIPC::ToString() const
{
    return "lightId:" + std::to_string(lightId_) + ", lightName:" + lightName_ +
           ", lightNumber:" + std::to_string(lightNumber_) + ", lightType:" + std::to_string(lightType_);
}

// The length test comes first, so a name over the limit writes nothing; a later failed write stops
// the chain with the earlier fields already written.
bool LightInfoIPC::Marshalling(Parcel& parcel) const
{
    return lightName_.size() <= MAX_LIGHT_NAME_LENGTH && parcel.WriteString(lightName_) &&
           parcel.WriteInt32(lightId_) && parcel.WriteInt32(lightNumber_) && parcel.WriteInt32(lightType_);
}

LightInfoIPC* LightInfoIPC::Unmarshalling(Parcel& parcel)
{
    std::string name;
    int32_t id = 0;
    int32_t number = 0;
    int32_t type = 0;
    if (!parcel.ReadString(name) || name.size() > MAX_LIGHT_NAME_LENGTH || !parcel.ReadInt32(id) ||
        !parcel.ReadInt32(number) || !parcel.ReadInt32(type)) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s LightInfoIPC invalid", "Unmarshalling");
        return nullptr;
    }
    // Made only after the four reads have succeeded, so the refusal above has nothing to free.
    auto* info = new (std::nothrow) LightInfoIPC();
    if (info == nullptr) {
        return nullptr;
    }
    info->SetLightName(name);
    info->SetLightId(id);
    info->SetLightNumber(number);
    info->SetLightType(type);
    return info;
}

bool LightAnimationIPC::Marshalling(Parcel& parcel) const
{
    return parcel.WriteInt32(mode_) && parcel.WriteInt32(onTime_) && parcel.WriteInt32(offTime_);
}

LightAnimationIPC* LightAnimationIPC::Unmarshalling(Parcel& parcel)
{
    int32_t mode = 0;
    int32_t onTime = 0;
    int32_t offTime = 0;
    if (!parcel.ReadInt32(mode) || !parcel.ReadInt32(onTime) || !parcel.ReadInt32(offTime)) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s LightAnimationIPC cut short", "Unmarshalling");
        return nullptr;
    }
    return new (std::nothrow) LightAnimationIPC(mode, onTime, offTime);
}

}  // namespace Sensors
}  // namespace MIVO
