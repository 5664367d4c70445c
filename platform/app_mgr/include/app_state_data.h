// Records the application manager reports to state observers.
#ifndef MIVO_PLATFORM_APP_STATE_DATA_H
#define MIVO_PLATFORM_APP_STATE_DATA_H

#include <cstdint>
#include <string>

#include "parcel.h"

namespace MIVO {
namespace Ravelkit {

// Each Marshalling writes the fields in declaration order; ReadFromParcel
// gives false, leaving the record unchanged, on a cut or malformed record.
struct AppStateData {
    std::string bundleName;
    int32_t uid = 0;
    int32_t state = 0;
    bool isFocused = false;
    bool Marshalling(Parcel& parcel) const;
    bool ReadFromParcel(Parcel& parcel);
};

struct AbilityStateData {
    std::string bundleName;
    std::string abilityName;
    int32_t uid = 0;
    int32_t pid = 0;
    int32_t abilityState = 0;
    bool Marshalling(Parcel& parcel) const;
    bool ReadFromParcel(Parcel& parcel);
};

struct ProcessData {
    std::string bundleName;
    int32_t pid = 0;
    int32_t uid = 0;
    int32_t state = 0;
    bool Marshalling(Parcel& parcel) const;
    bool ReadFromParcel(Parcel& parcel);
};

struct PageStateData {
    std::string bundleName;
    std::string pageName;
    int32_t uid = 0;
    int32_t pid = 0;
    bool Marshalling(Parcel& parcel) const;
    bool ReadFromParcel(Parcel& parcel);
};

}  // namespace Ravelkit
}  // namespace MIVO

#endif
