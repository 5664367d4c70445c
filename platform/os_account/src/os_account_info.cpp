#include "mivo_account_kits.h"

#include <cstdlib>
#include <cstring>

#include "os_account_info.h"

namespace MIVO {
namespace AccountSA {

bool OsAccountInfo::Marshalling(Parcel& parcel) const
{
    return parcel.WriteInt32(localId_) && parcel.WriteString(localName_) &&
           parcel.WriteInt32(static_cast<int32_t>(type_));
}

bool OsAccountInfo::ReadFromParcel(Parcel& parcel)
{
    int32_t id = 0;
    std::string name;
    int32_t type = 0;
    if (!parcel.ReadInt32(id) || !parcel.ReadString(name) || !parcel.ReadInt32(type) || type < 0 ||
        type > static_cast<int32_t>(OsAccountType::END)) {
        return false;
    }
    localId_ = id;
    localName_ = name;
    type_ = static_cast<OsAccountType>(type);
    return true;
}

MivoAccountKits::MivoAccountKits()
{
    const char* mode = std::getenv("MIVO_ACCOUNT_KIT");
    if (mode != nullptr && std::strcmp(mode, "fail") == 0) {
        mode_ = Mode::FAIL;
    } else if (mode != nullptr && std::strcmp(mode, "empty") == 0) {
        mode_ = Mode::EMPTY;
    }
}

MivoAccountKits& MivoAccountKits::GetInstance()
{
    static MivoAccountKits instance;
    return instance;
}

std::pair<bool, MivoAccountInfo> MivoAccountKits::QueryMivoAccountInfo()
{
    switch (mode_.load()) {
        case Mode::FAIL:
            return {false, {}};
        case Mode::EMPTY:
            return {true, {}};
        default:
            return {true, {"anonymous", "anonymous-uid"}};
    }
}

void MivoAccountKits::SetModeForTest(Mode mode)
{
    mode_ = mode;
}

}  // namespace AccountSA
}  // namespace MIVO
