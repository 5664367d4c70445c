// Input events of the multimodal input client: the common part (device
// id, flags, action time), pointer events with their items and key events
// with theirs. Events cross the IPC stand-in as parcels.
#ifndef MIVO_PLATFORM_INPUT_POINTER_EVENT_H
#define MIVO_PLATFORM_INPUT_POINTER_EVENT_H

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "parcel.h"

namespace MIVO {
namespace ZOD {

class InputEvent {
public:
    enum : uint32_t { EVENT_FLAG_NONE = 0, EVENT_FLAG_NO_INTERCEPT = 1 << 0, EVENT_FLAG_SIMULATE = 1 << 1 };

    virtual ~InputEvent() = default;
    int32_t GetDeviceId() const { return deviceId_; }
    void SetDeviceId(int32_t deviceId) { deviceId_ = deviceId; }
    uint32_t GetFlags() const { return flags_; }
    void AddFlag(uint32_t flag) { flags_ |= flag; }
    bool HasFlag(uint32_t flag) const { return (flags_ & flag) != 0; }
    int64_t GetActionTime() const { return actionTime_; }
    void SetActionTime(int64_t actionTime) { actionTime_ = actionTime; }

protected:
    bool WriteCommon(Parcel& parcel) const;
    bool ReadCommon(Parcel& parcel);

    int32_t deviceId_ = -1;
    uint32_t flags_ = EVENT_FLAG_NONE;
    int64_t actionTime_ = 0;
};

class PointerEvent : public InputEvent {
public:
    enum : int32_t { SOURCE_TYPE_UNKNOWN = 0, SOURCE_TYPE_MOUSE = 1, SOURCE_TYPE_TOUCHSCREEN = 2, SOURCE_TYPE_TOUCHPAD = 3 };
    enum : int32_t {
        POINTER_ACTION_UNKNOWN = 0,
        POINTER_ACTION_CANCEL = 1,
        POINTER_ACTION_DOWN = 2,
        POINTER_ACTION_MOVE = 3,
        POINTER_ACTION_UP = 4,
        POINTER_ACTION_BUTTON_DOWN = 5,
        POINTER_ACTION_BUTTON_UP = 6,
    };
    enum : int32_t { MOUSE_BUTTON_LEFT = 0, MOUSE_BUTTON_RIGHT = 1, MOUSE_BUTTON_MIDDLE = 2 };

    class PointerItem {
    public:
        int32_t GetPointerId() const { return pointerId_; }
        void SetPointerId(int32_t id) { pointerId_ = id; }
        int32_t GetDisplayX() const { return displayX_; }
        void SetDisplayX(int32_t x) { displayX_ = x; }
        int32_t GetDisplayY() const { return displayY_; }
        void SetDisplayY(int32_t y) { displayY_ = y; }
        int32_t GetRawDx() const { return rawDx_; }
        void SetRawDx(int32_t dx) { rawDx_ = dx; }
        int32_t GetRawDy() const { return rawDy_; }
        void SetRawDy(int32_t dy) { rawDy_ = dy; }
        bool IsPressed() const { return pressed_; }
        void SetPressed(bool pressed) { pressed_ = pressed; }

    private:
        int32_t pointerId_ = 0;
        int32_t displayX_ = 0;
        int32_t displayY_ = 0;
        int32_t rawDx_ = 0;
        int32_t rawDy_ = 0;
        bool pressed_ = false;
    };

    static std::shared_ptr<PointerEvent> Create() { return std::make_shared<PointerEvent>(); }

    int32_t GetPointerId() const { return pointerId_; }
    void SetPointerId(int32_t pointerId) { pointerId_ = pointerId; }
    // Fills item with the item of that pointer id; false (item untouched)
    // when the event has none.
    bool GetPointerItem(int32_t pointerId, PointerItem& item) const;
    // Adds the item, or replaces the one with its pointer id.
    void AddPointerItem(const PointerItem& item);
    int32_t GetSourceType() const { return sourceType_; }
    void SetSourceType(int32_t sourceType) { sourceType_ = sourceType; }
    int32_t GetPointerAction() const { return pointerAction_; }
    void SetPointerAction(int32_t action) { pointerAction_ = action; }
    const std::set<int32_t>& GetPressedButtons() const { return pressedButtons_; }
    void SetButtonPressed(int32_t button) { pressedButtons_.insert(button); }
    void DeleteReleaseButton(int32_t button) { pressedButtons_.erase(button); }

    bool WriteToParcel(Parcel& parcel) const;
    // False for a malformed or oversized record.
    bool ReadFromParcel(Parcel& parcel);

private:
    int32_t pointerId_ = 0;
    int32_t sourceType_ = SOURCE_TYPE_UNKNOWN;
    int32_t pointerAction_ = POINTER_ACTION_UNKNOWN;
    std::vector<PointerItem> items_;
    std::set<int32_t> pressedButtons_;
};

class KeyEvent : public InputEvent {
public:
    enum : int32_t { KEY_ACTION_UNKNOWN = 0, KEY_ACTION_CANCEL = 1, KEY_ACTION_DOWN = 2, KEY_ACTION_UP = 3 };
    // The keys the system keeps for itself.
    enum : int32_t { KEYCODE_BACK = 2, KEYCODE_VOLUME_UP = 16, KEYCODE_VOLUME_DOWN = 17, KEYCODE_POWER = 18 };

    class KeyItem {
    public:
        int32_t GetKeyCode() const { return keyCode_; }
        void SetKeyCode(int32_t code) { keyCode_ = code; }
        bool IsPressed() const { return pressed_; }
        void SetPressed(bool pressed) { pressed_ = pressed; }
        int64_t GetDownTime() const { return downTime_; }
        void SetDownTime(int64_t time) { downTime_ = time; }

    private:
        int32_t keyCode_ = -1;
        bool pressed_ = false;
        int64_t downTime_ = 0;
    };

    static std::shared_ptr<KeyEvent> Create() { return std::make_shared<KeyEvent>(); }

    int32_t GetKeyCode() const { return keyCode_; }
    void SetKeyCode(int32_t code) { keyCode_ = code; }
    int32_t GetKeyAction() const { return keyAction_; }
    void SetKeyAction(int32_t action) { keyAction_ = action; }
    const std::vector<KeyItem>& GetKeyItems() const { return items_; }
    void AddKeyItem(const KeyItem& item) { items_.push_back(item); }

    bool WriteToParcel(Parcel& parcel) const;
    bool ReadFromParcel(Parcel& parcel);

private:
    int32_t keyCode_ = -1;
    int32_t keyAction_ = KEY_ACTION_UNKNOWN;
    std::vector<KeyItem> items_;
};

}  // namespace ZOD
}  // namespace MIVO

#endif
