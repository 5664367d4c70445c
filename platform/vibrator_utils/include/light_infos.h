// Light records of the vibrator utility library: a light as the service
// lists it, the colour and the animation of a switch-on. Parcel forms in
// ../FORMAT.md.
#ifndef MIVO_PLATFORM_LIGHT_INFOS_H
#define MIVO_PLATFORM_LIGHT_INFOS_H

#include <cstdint>
#include <string>

#include "parcel.h"

namespace MIVO {
namespace Sensors {

constexpr size_t MAX_LIGHT_NAME_LENGTH = 256;

// The colour as one 32-bit value, passed on unchanged.
struct LightColor {
    int32_t singleColor = 0;
};

class LightInfoIPC : public Parcelable {
public:
    LightInfoIPC() = default;
    LightInfoIPC(const LightInfoIPC& other) : RefBase(), Parcelable(), lightName_(other.lightName_), lightId_(other.lightId_),
        lightNumber_(other.lightNumber_), lightType_(other.lightType_) {}
    LightInfoIPC& operator=(const LightInfoIPC& other)
    {
        lightName_ = other.lightName_;
        lightId_ = other.lightId_;
        lightNumber_ = other.lightNumber_;
        lightType_ = other.lightType_;
        return *this;
    }
    ~LightInfoIPC() override = default;

    const std::string& GetLightName() const { return lightName_; }
    void SetLightName(const std::string& name) { lightName_ = name; }
    int32_t GetLightId() const { return lightId_; }
    void SetLightId(int32_t id) { lightId_ = id; }
    int32_t GetLightNumber() const { return lightNumber_; }
    void SetLightNumber(int32_t number) { lightNumber_ = number; }
    int32_t GetLightType() const { return lightType_; }
    void SetLightType(int32_t type) { lightType_ = type; }
    // "lightId:1, lightName:..., lightNumber:3, lightType:1"
    std::string ToString() const;

    bool Marshalling(Parcel& parcel) const override;
    // A new record the caller owns, or null (with a log line).
    static LightInfoIPC* Unmarshalling(Parcel& parcel);

private:
    std::string lightName_;
    int32_t lightId_ = -1;
    int32_t lightNumber_ = 0;
    int32_t lightType_ = 0;
};

class LightAnimationIPC : public Parcelable {
public:
    LightAnimationIPC() = default;
    LightAnimationIPC(int32_t mode, int32_t onTime, int32_t offTime) : mode_(mode), onTime_(onTime), offTime_(offTime) {}
    ~LightAnimationIPC() override = default;

    int32_t GetMode() const { return mode_; }
    void SetMode(int32_t mode) { mode_ = mode; }
    int32_t GetOnTime() const { return onTime_; }
    void SetOnTime(int32_t onTime) { onTime_ = onTime; }
    int32_t GetOffTime() const { return offTime_; }
    void SetOffTime(int32_t offTime) { offTime_ = offTime; }

    bool Marshalling(Parcel& parcel) const override;
    // A new record the caller owns, or null (with a log line).
    static LightAnimationIPC* Unmarshalling(Parcel& parcel);

private:
    int32_t mode_ = 0;
    int32_t onTime_ = 0;
    int32_t offTime_ = 0;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
