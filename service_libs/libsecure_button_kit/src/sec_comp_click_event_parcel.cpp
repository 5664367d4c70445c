/*
 * Writes a click event to a Parcel and rebuilds it from one. The stream holds the click type, then
 * the fields of a key or a point event, then the size of the extra bytes and, if that is not zero,
 * the bytes themselves. Nothing in the stream names its fields, so the writing and reading halves
 * must keep the same order and widths. Each step logs its own failure and returns false, which
 * ends the whole operation; on the reading side the caller then gets a null pointer instead of a
 * record.
 */
#include "sec_comp_click_event_parcel.h"

#include <new>

#include "sec_comp_log.h"

namespace MIVO {
namespace Security {
namespace SecurityComponent {

namespace {
constexpr VuviewDFX::VuLogLabel LABEL = SecCompLabel("SecCompClickEventParcel");
}  // namespace

// Point layout: two doubles and a 64-bit timestamp, 24 bytes. UnmarshallingPointEvent reads them
// in this same order.
bool SecCompClickEventParcel::MarshallingPointEvent(Parcel& out) const
{
    if (!out.WriteDouble(clickInfo.point.touchX) || !out.WriteDouble(clickInfo.point.touchY)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Write touch xy pointer fail", __FUNCTION__);
        return false;
    }
    if (!out.WriteUint64(clickInfo.point.timestamp)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Write touch timestamp fail", __FUNCTION__);
        return false;
    }
    return true;
}

// Key layout: the timestamp comes before the key code, 12 bytes in all. Swapping the two here
// means swapping them in UnmarshallingKeyEvent as well.
bool SecCompClickEventParcel::MarshallingKeyEvent(Parcel& out) const
{
    if (!out.WriteUint64(clickInfo.key.timestamp)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Write key timestamp fail", __FUNCTION__);
        return false;
    }
    if (!out.WriteInt32(clickInfo.key.keyCode)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Write key code fail", __FUNCTION__);
        return false;
    }
    return true;
}

// Checks the extra size before the first write, so an oversized event leaves the parcel untouched.
// Later failures do not take back the fields already written.
bool SecCompClickEventParcel::Marshalling(Parcel& out) const
{
    // No reader takes more than MAX_EXTRA_SIZE bytes: refuse to write them.
    if (clickInfo.extraInfo.dataSize > MAX_EXTRA_SIZE) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:extraInfo data size invalid", __FUNCTION__);
        return false;
    }
    if (!out.WriteInt32(clickInfo.type)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Write click type fail", __FUNCTION__);
        return false;
    }
    // The type just written tells the reader which layout follows, so a value other than these two
    // has no layout and ends the write.
    if (clickInfo.type == KEY_EVENT_TYPE) {
        if (!MarshallingKeyEvent(out)) {
            return false;
        }
    } else if (clickInfo.type == POINT_EVENT_TYPE) {
        if (!MarshallingPointEvent(out)) {
            return false;
        }
    } else {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:click type %{public}d is error", __FUNCTION__, clickInfo.type);
        return false;
    }
    // The size word is written even when it is 0, because the reader expects it after every click.
    if (!out.WriteUint32(clickInfo.extraInfo.dataSize)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Write extraInfo dataSize fail", __FUNCTION__);
        return false;
    }
    if (clickInfo.extraInfo.dataSize == 0) {
        return true;
    }
    if (!out.WriteBuffer(clickInfo.extraInfo.data, clickInfo.extraInfo.dataSize)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Write click extraInfo data fail", __FUNCTION__);
        return false;
    }
    return true;
}

// Fills the caller's clickInfo field by field, so after a false return some fields may already
// hold values from the parcel.
bool SecCompClickEventParcel::UnmarshallingPointEvent(Parcel& in, SecCompClickEvent& clickInfo)
{
    if (!in.ReadDouble(clickInfo.point.touchX) || !in.ReadDouble(clickInfo.point.touchY)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Read touch xy porinter fail", __FUNCTION__);
        return false;
    }
    if (!in.ReadUint64(clickInfo.point.timestamp)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Read timestamp fail", __FUNCTION__);
        return false;
    }
    return true;
}

bool SecCompClickEventParcel::UnmarshallingKeyEvent(Parcel& in, SecCompClickEvent& clickInfo)
{
    if (!in.ReadUint64(clickInfo.key.timestamp)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Read timestamp fail", __FUNCTION__);
        return false;
    }
    if (!in.ReadInt32(clickInfo.key.keyCode)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Read keyCode fail", __FUNCTION__);
        return false;
    }
    return true;
}

namespace {
// Mirrors Marshalling step by step on a clickInfo that the caller has zeroed. The size comes from
// the parcel and is checked against the limit before it is used to read any bytes.
bool ReadClick(Parcel& in, SecCompClickEvent& clickInfo)
{
    // The log lines carry the name of the public entry point; __FUNCTION__ would print ReadClick
    // here, and the tests compare the whole message.
    const char* operation = "Unmarshalling";
    if (!in.ReadInt32(clickInfo.type)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Read click type fail", operation);
        return false;
    }
    if (clickInfo.type == KEY_EVENT_TYPE) {
        if (!SecCompClickEventParcel::UnmarshallingKeyEvent(in, clickInfo)) {
            return false;
        }
    } else if (clickInfo.type == POINT_EVENT_TYPE) {
        if (!SecCompClickEventParcel::UnmarshallingPointEvent(in, clickInfo)) {
            return false;
        }
    } else {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:click type %{public}d is error", operation, clickInfo.type);
        return false;
    }
    if (!in.ReadUint32(clickInfo.extraInfo.dataSize)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Read extraInfo data size fail", operation);
        return false;
    }
    // With no extra bytes the data pointer keeps the null it was initialised with.
    if (clickInfo.extraInfo.dataSize == 0) {
        return true;
    }
    if (clickInfo.extraInfo.dataSize > SecCompClickEventParcel::MAX_EXTRA_SIZE) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Read extraInfo data size invalid", operation);
        return false;
    }
    // The writer pads the bytes to 4; the padding is skipped with them.
    const uint8_t* data = in.ReadUnpadBuffer(clickInfo.extraInfo.dataSize);
    // Null also covers a size within the limit that is larger than what the parcel has left, such
    // as 16 with 8 bytes remaining.
    if (data == nullptr) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:Read extraInfo data failed", operation);
        return false;
    }
    // Only the pointer is stored; the bytes are not copied here. The cast is needed because the
    // field is a non-const pointer.
    clickInfo.extraInfo.data = const_cast<uint8_t*>(data);
    return true;
}
}  // namespace

// On success the caller owns the returned record and has to delete it. Null stands for a failed
// allocation as well as for a malformed parcel.
SecCompClickEventParcel* SecCompClickEventParcel::Unmarshalling(Parcel& in)
{
    auto* record = new (std::nothrow) SecCompClickEventParcel();
    if (record == nullptr) {
        return nullptr;
    }
    // The braces zero every field, which ReadClick relies on when it returns early for a size of
    // 0.
    SecCompClickEvent clickInfo {};
    if (!ReadClick(in, clickInfo)) {
        delete record;
        return nullptr;
    }
    record->clickInfo = clickInfo;
    return record;
}

}  // namespace SecurityComponent
}  // namespace Security
}  // namespace MIVO
