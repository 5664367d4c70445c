#include "pointer_event.h"

namespace MIVO {
namespace ZOD {
namespace {

// More would only come from a malformed parcel.
constexpr uint32_t MAX_ITEMS = 64;

}  // namespace

bool InputEvent::WriteCommon(Parcel& parcel) const
{
    return parcel.WriteInt32(deviceId_) && parcel.WriteUint32(flags_) && parcel.WriteInt64(actionTime_);
}

bool InputEvent::ReadCommon(Parcel& parcel)
{
    return parcel.ReadInt32(deviceId_) && parcel.ReadUint32(flags_) && parcel.ReadInt64(actionTime_);
}

bool PointerEvent::GetPointerItem(int32_t pointerId, PointerItem& item) const
{
    for (const auto& candidate : items_) {
        if (candidate.GetPointerId() == pointerId) {
            item = candidate;
            return true;
        }
    }
    return false;
}

void PointerEvent::AddPointerItem(const PointerItem& item)
{
    for (auto& existing : items_) {
        if (existing.GetPointerId() == item.GetPointerId()) {
            existing = item;
            return;
        }
    }
    items_.push_back(item);
}

bool PointerEvent::WriteToParcel(Parcel& parcel) const
{
    if (!WriteCommon(parcel) || !parcel.WriteInt32(pointerId_) || !parcel.WriteInt32(sourceType_) ||
        !parcel.WriteInt32(pointerAction_) || !parcel.WriteUint32(static_cast<uint32_t>(items_.size()))) {
        return false;
    }
    for (const auto& item : items_) {
        if (!parcel.WriteInt32(item.GetPointerId()) || !parcel.WriteInt32(item.GetDisplayX()) ||
            !parcel.WriteInt32(item.GetDisplayY()) || !parcel.WriteInt32(item.GetRawDx()) ||
            !parcel.WriteInt32(item.GetRawDy()) || !parcel.WriteBool(item.IsPressed())) {
            return false;
        }
    }
    if (!parcel.WriteUint32(static_cast<uint32_t>(pressedButtons_.size()))) {
        return false;
    }
    for (int32_t button : pressedButtons_) {
        if (!parcel.WriteInt32(button)) {
            return false;
        }
    }
    return true;
}

bool PointerEvent::ReadFromParcel(Parcel& parcel)
{
    uint32_t count = 0;
    if (!ReadCommon(parcel) || !parcel.ReadInt32(pointerId_) || !parcel.ReadInt32(sourceType_) ||
        !parcel.ReadInt32(pointerAction_) || !parcel.ReadUint32(count) || count > MAX_ITEMS) {
        return false;
    }
    items_.clear();
    for (uint32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t dx = 0;
        int32_t dy = 0;
        bool pressed = false;
        if (!parcel.ReadInt32(id) || !parcel.ReadInt32(x) || !parcel.ReadInt32(y) || !parcel.ReadInt32(dx) ||
            !parcel.ReadInt32(dy) || !parcel.ReadBool(pressed)) {
            return false;
        }
        PointerItem item;
        item.SetPointerId(id);
        item.SetDisplayX(x);
        item.SetDisplayY(y);
        item.SetRawDx(dx);
        item.SetRawDy(dy);
        item.SetPressed(pressed);
        AddPointerItem(item);
    }
    if (!parcel.ReadUint32(count) || count > MAX_ITEMS) {
        return false;
    }
    pressedButtons_.clear();
    for (uint32_t i = 0; i < count; ++i) {
        int32_t button = 0;
        if (!parcel.ReadInt32(button)) {
            return false;
        }
        pressedButtons_.insert(button);
    }
    return true;
}

bool KeyEvent::WriteToParcel(Parcel& parcel) const
{
    if (!WriteCommon(parcel) || !parcel.WriteInt32(keyCode_) || !parcel.WriteInt32(keyAction_) ||
        !parcel.WriteUint32(static_cast<uint32_t>(items_.size()))) {
        return false;
    }
    for (const auto& item : items_) {
        if (!parcel.WriteInt32(item.GetKeyCode()) || !parcel.WriteBool(item.IsPressed()) ||
            !parcel.WriteInt64(item.GetDownTime())) {
            return false;
        }
    }
    return true;
}

bool KeyEvent::ReadFromParcel(Parcel& parcel)
{
    uint32_t count = 0;
    if (!ReadCommon(parcel) || !parcel.ReadInt32(keyCode_) || !parcel.ReadInt32(keyAction_) ||
        !parcel.ReadUint32(count) || count > MAX_ITEMS) {
        return false;
    }
    items_.clear();
    for (uint32_t i = 0; i < count; ++i) {
        int32_t code = 0;
        bool pressed = false;
        int64_t downTime = 0;
        if (!parcel.ReadInt32(code) || !parcel.ReadBool(pressed) || !parcel.ReadInt64(downTime)) {
            return false;
        }
        KeyItem item;
        item.SetKeyCode(code);
        item.SetPressed(pressed);
        item.SetDownTime(downTime);
        items_.push_back(item);
    }
    return true;
}

}  // namespace ZOD
}  // namespace MIVO
