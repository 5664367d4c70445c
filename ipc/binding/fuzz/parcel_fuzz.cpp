// Typed reads of every family on arbitrary parcel bytes. The first byte
// picks the read; a bad parcel must give Failed or InvalidValue.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "c_parcel.h"
#include "ipc_binding/parcel.h"

using namespace MIVO::ipc_binding;
using parcel::BorrowedMsgParcel;
using parcel::InterfaceToken;
using parcel::MsgParcel;
using parcel::Parcelable;
using parcel::String16;

namespace {

// Turns fuzzer input into a parcel, performs one typed read on it and aborts when the read fails
// with a code outside the two allowed ones. LLVMFuzzerTestOneInput copies everything after the
// first byte into a fresh parcel and selects the read, Scalar does it for bool and the numeric
// types, and Check judges the outcome. A successful read passes whatever its value is.
template <typename T>
void Check(const IpcOutcome<T>& outcome)
{
    if (!outcome.is_ok() && outcome.error() != IpcStatusCode::Failed &&
        outcome.error() != IpcStatusCode::InvalidValue) {
        abort();
    }
}

template <typename T>
void Scalar(const BorrowedMsgParcel& p, bool array)
{
    if (array) {
        Check(Parcelable<T>::de_array(p));
    } else {
        Check(p.read<T>());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is nothing to select a read with.
    if (size < 1) {
        return 0;
    }
    std::optional<MsgParcel> parcel = MsgParcel::create();
    // An input of one byte skips the write, so the chosen read then runs on an empty parcel.
    if (!parcel || (size > 1 && !CParcelWriteBuffer(parcel->as_mut_raw(), data + 1, static_cast<uint32_t>(size - 1)))) {
        return 0;
    }
    // Starts the read at the first of the copied bytes.
    CParcelRewindRead(parcel->as_mut_raw(), 0);
    // A view without a reference of its own; parcel outlives it in this function.
    BorrowedMsgParcel p = parcel->borrowed();
    // The top bit selects the array form and the low four bits the type; the three bits between
    // are ignored. So 0x05 reads one int32_t and 0x85 an array of them.
    bool array = (data[0] & 0x80) != 0;
    switch (data[0] & 0x0F) {
        case 0: Scalar<bool>(p, array); break;
        case 1: Scalar<int8_t>(p, array); break;
        case 2: Scalar<uint8_t>(p, array); break;
        case 3: Scalar<int16_t>(p, array); break;
        case 4: Scalar<uint16_t>(p, array); break;
        case 5: Scalar<int32_t>(p, array); break;
        case 6: Scalar<uint32_t>(p, array); break;
        case 7: Scalar<int64_t>(p, array); break;
        case 8: Scalar<uint64_t>(p, array); break;
        case 9: Scalar<float>(p, array); break;
        case 10: Scalar<double>(p, array); break;
        case 11:
            if (array) {
                Check(Parcelable<std::string>::de_array(p));
            } else {
                Check(p.read<std::string>());
            }
            break;
        case 12:
            if (array) {
                Check(Parcelable<String16>::de_array(p));
            } else {
                Check(p.read<String16>());
            }
            break;
        // Takes 13, 14 and 15. The array bit has no effect here, as InterfaceToken has no array
        // read.
        default:
            Check(p.read<InterfaceToken>());
            break;
    }
    return 0;
}
