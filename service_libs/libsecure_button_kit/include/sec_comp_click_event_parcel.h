// A click on a security component in a parcel: the click type, the point or
// key data, the size of the extra bytes and the bytes themselves, each item
// aligned to 4 bytes. At most 4096 extra bytes are written or read.
#ifndef MIVO_SERVICE_LIBS_SEC_COMP_CLICK_EVENT_PARCEL_H
#define MIVO_SERVICE_LIBS_SEC_COMP_CLICK_EVENT_PARCEL_H

#include "parcel.h"
#include "sec_comp_info.h"

namespace MIVO {
namespace Security {
namespace SecurityComponent {

class SecCompClickEventParcel : public Parcelable {
public:
    static constexpr uint32_t MAX_EXTRA_SIZE = 0x1000;

    SecCompClickEventParcel() = default;
    // The extra bytes are not the record's: it does not free them.
    ~SecCompClickEventParcel() override = default;

    bool Marshalling(Parcel& out) const override;
    bool MarshallingPointEvent(Parcel& out) const;
    bool MarshallingKeyEvent(Parcel& out) const;

    // A new record, the caller's, or null; nothing partly read is returned.
    // Its extra data points into in's bytes and lives as long as they do.
    static SecCompClickEventParcel* Unmarshalling(Parcel& in);
    static bool UnmarshallingPointEvent(Parcel& in, SecCompClickEvent& clickInfo);
    static bool UnmarshallingKeyEvent(Parcel& in, SecCompClickEvent& clickInfo);

    SecCompClickEvent clickInfo {};
};

}  // namespace SecurityComponent
}  // namespace Security
}  // namespace MIVO

#endif
