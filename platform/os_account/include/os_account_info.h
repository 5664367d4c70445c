// An OS account's record as the account service hands it out.
#ifndef MIVO_PLATFORM_OS_ACCOUNT_INFO_H
#define MIVO_PLATFORM_OS_ACCOUNT_INFO_H

#include <cstdint>
#include <string>

#include "parcel.h"

namespace MIVO {
namespace AccountSA {

enum class OsAccountType : int32_t {
    ADMIN = 0,
    NORMAL = 1,
    GUEST = 2,
    END = 3,  // no valid type
};

class OsAccountInfo {
public:
    OsAccountInfo() = default;
    OsAccountInfo(int32_t localId, const std::string& localName, OsAccountType type)
        : localId_(localId), localName_(localName), type_(type)
    {
    }
    int32_t GetLocalId() const { return localId_; }
    const std::string& GetLocalName() const { return localName_; }
    OsAccountType GetType() const { return type_; }

    // Parcel form: int32 local id, string local name, int32 type.
    bool Marshalling(Parcel& parcel) const;
    // Reads that form; false (record untouched) when it is cut short or the
    // type is out of range.
    bool ReadFromParcel(Parcel& parcel);

private:
    int32_t localId_ = -1;
    std::string localName_;
    OsAccountType type_ = OsAccountType::END;
};

}  // namespace AccountSA
}  // namespace MIVO

#endif
