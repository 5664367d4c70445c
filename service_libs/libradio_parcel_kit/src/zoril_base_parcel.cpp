/*
 * Maps typed reads and writes onto the parcel's own operations and lends out text buffers for
 * describing records. BaseParcel picks the operation by overload, ZorilBaseParcel by method name,
 * and both end in the same parcel calls, so a field written through one can be read through the
 * other. The parcel's result is returned as it is, which leaves it to the caller to stop at the
 * first failure.
 */
#include "zoril_base_parcel.h"

namespace MIVO {
namespace Telephony {

const std::u16string ZORIL_INTERFACE_TOKEN = u"mivo.telephony.zoril";

// The reference is not const, so the variable must have exactly the overload's type; changing a
// field's type therefore also changes what is read from the parcel.
bool BaseParcel::Read(Parcel& parcel, int8_t& value) { return parcel.ReadInt8(value); }
bool BaseParcel::Read(Parcel& parcel, uint8_t& value) { return parcel.ReadUint8(value); }
bool BaseParcel::Read(Parcel& parcel, int32_t& value) { return parcel.ReadInt32(value); }
bool BaseParcel::Read(Parcel& parcel, uint32_t& value) { return parcel.ReadUint32(value); }
bool BaseParcel::Read(Parcel& parcel, int64_t& value) { return parcel.ReadInt64(value); }
bool BaseParcel::Read(Parcel& parcel, uint64_t& value) { return parcel.ReadUint64(value); }
bool BaseParcel::Read(Parcel& parcel, bool& value) { return parcel.ReadBool(value); }
bool BaseParcel::Read(Parcel& parcel, std::string& value) { return parcel.ReadString(value); }
bool BaseParcel::Write(Parcel& parcel, const int8_t& value) { return parcel.WriteInt8(value); }
bool BaseParcel::Write(Parcel& parcel, const uint8_t& value) { return parcel.WriteUint8(value); }
bool BaseParcel::Write(Parcel& parcel, const int32_t& value) { return parcel.WriteInt32(value); }
bool BaseParcel::Write(Parcel& parcel, const uint32_t& value) { return parcel.WriteUint32(value); }
bool BaseParcel::Write(Parcel& parcel, const int64_t& value) { return parcel.WriteInt64(value); }
bool BaseParcel::Write(Parcel& parcel, const uint64_t& value) { return parcel.WriteUint64(value); }
// A string literal passed to Write lands here, because the conversion from pointer to bool ranks
// above the one to std::string; text has to be passed as a std::string.
bool BaseParcel::Write(Parcel& parcel, const bool& value) { return parcel.WriteBool(value); }
bool BaseParcel::Write(Parcel& parcel, const std::string& value) { return parcel.WriteString(value); }

bool ZorilBaseParcel::ReadBaseUint8(Parcel& parcel, uint8_t& value) { return parcel.ReadUint8(value); }
bool ZorilBaseParcel::ReadBaseInt32(Parcel& parcel, int32_t& value) { return parcel.ReadInt32(value); }
bool ZorilBaseParcel::ReadBaseInt64(Parcel& parcel, int64_t& value) { return parcel.ReadInt64(value); }
bool ZorilBaseParcel::ReadBaseBool(Parcel& parcel, bool& value) { return parcel.ReadBool(value); }
bool ZorilBaseParcel::ReadBaseString(Parcel& parcel, std::string& value) { return parcel.ReadString(value); }
bool ZorilBaseParcel::WriteBaseUint8(Parcel& parcel, uint8_t value) const { return parcel.WriteUint8(value); }
bool ZorilBaseParcel::WriteBaseInt32(Parcel& parcel, int32_t value) const { return parcel.WriteInt32(value); }
bool ZorilBaseParcel::WriteBaseInt64(Parcel& parcel, int64_t value) const { return parcel.WriteInt64(value); }
bool ZorilBaseParcel::WriteBaseBool(Parcel& parcel, bool value) const { return parcel.WriteBool(value); }
bool ZorilBaseParcel::WriteBaseString(Parcel& parcel, std::string value) const { return parcel.WriteString(value); }

namespace {
// One pair of buffers per thread, shared by all records on it: no lock is needed, but a record
// that asks for a buffer wipes what another left there.
thread_local std::stringstream t_stream;
thread_local std::string t_string;
}  // namespace

std::stringstream& ZorilBaseParcel::StringStream() const
{
    // Replaces only the text; formatting set earlier, such as std::hex, stays in force.
    t_stream.str("");
    return t_stream;
}

std::string& ZorilBaseParcel::String() const
{
    t_string.clear();
    return t_string;
}

// Two records described in one log call on the same thread would both point into the one string,
// so the first text has to be copied before the second is made.
const char* ZorilBaseParcel::ToString() const
{
    // Has to be a reference: with a local copy, the returned pointer would dangle as soon as the
    // method ends.
    std::string& text = String();
    text = "[omitted by default...]";
    return text.c_str();
}

}  // namespace Telephony
}  // namespace MIVO
