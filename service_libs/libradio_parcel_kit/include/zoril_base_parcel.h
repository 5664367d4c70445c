// Building blocks of the telephony radio interface layer's IPC records:
// typed parcel reads and writes, the records' abstract base with per-thread
// text buffers for their log lines, and the layer's interface token.
#ifndef MIVO_SERVICE_LIBS_ZORIL_BASE_PARCEL_H
#define MIVO_SERVICE_LIBS_ZORIL_BASE_PARCEL_H

#include <cstdint>
#include <sstream>
#include <string>

#include "parcel.h"

namespace MIVO {
namespace Telephony {

// "mivo.telephony.zoril".
extern const std::u16string ZORIL_INTERFACE_TOKEN;

// Each call forwards to the parcel operation of the same type and returns
// its result.
class BaseParcel {
public:
    static bool Read(Parcel& parcel, int8_t& value);
    static bool Read(Parcel& parcel, uint8_t& value);
    static bool Read(Parcel& parcel, int32_t& value);
    static bool Read(Parcel& parcel, uint32_t& value);
    static bool Read(Parcel& parcel, int64_t& value);
    static bool Read(Parcel& parcel, uint64_t& value);
    static bool Read(Parcel& parcel, bool& value);
    static bool Read(Parcel& parcel, std::string& value);
    static bool Write(Parcel& parcel, const int8_t& value);
    static bool Write(Parcel& parcel, const uint8_t& value);
    static bool Write(Parcel& parcel, const int32_t& value);
    static bool Write(Parcel& parcel, const uint32_t& value);
    static bool Write(Parcel& parcel, const int64_t& value);
    static bool Write(Parcel& parcel, const uint64_t& value);
    static bool Write(Parcel& parcel, const bool& value);
    static bool Write(Parcel& parcel, const std::string& value);
};

// Base of the radio records; they write themselves in Marshalling.
class ZorilBaseParcel : public virtual Parcelable {
public:
    // Describes the record; this base gives "[omitted by default...]". The
    // text lives in this thread's string until its next String or ToString.
    virtual const char* ToString() const;
    virtual bool ReadBaseUint8(Parcel& parcel, uint8_t& value);
    virtual bool ReadBaseInt32(Parcel& parcel, int32_t& value);
    virtual bool ReadBaseInt64(Parcel& parcel, int64_t& value);
    virtual bool ReadBaseBool(Parcel& parcel, bool& value);
    virtual bool ReadBaseString(Parcel& parcel, std::string& value);
    virtual bool WriteBaseUint8(Parcel& parcel, uint8_t value) const;
    virtual bool WriteBaseInt32(Parcel& parcel, int32_t value) const;
    virtual bool WriteBaseInt64(Parcel& parcel, int64_t value) const;
    virtual bool WriteBaseBool(Parcel& parcel, bool value) const;
    virtual bool WriteBaseString(Parcel& parcel, std::string value) const;
    ~ZorilBaseParcel() override = default;

    // This thread's stream, emptied (its state flags are kept).
    std::stringstream& StringStream() const;
    // This thread's string, emptied.
    std::string& String() const;
};

}  // namespace Telephony
}  // namespace MIVO

#endif
