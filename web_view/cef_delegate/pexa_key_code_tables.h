// The process-wide key and mouse conversion tables between the platform's
// input codes and the framework's (Windows virtual keys, X scan codes,
// key-event types, event flags), and the modifier-key state the event flags
// come from.
#ifndef MIVO_PEXA_KEY_CODE_TABLES_H
#define MIVO_PEXA_KEY_CODE_TABLES_H

#include <cstdint>
#include <string>

namespace MIVO {
namespace Pexa {

// Tables: "keycode" (platform key -> Windows virtual key), "keyscancode"
// (platform key -> X scan code), "keyaction" (platform action -> framework
// key-event type), "mousebutton" (platform button bit -> framework button),
// "mivokeycode" (Windows virtual key -> platform key), "mivokeyaction"
// (framework key-event type -> platform action).
// Returns the value under code in the named table; -1 when either is absent.
int32_t ConvertInputCode(const std::string& table, int32_t code);

// The modifier-key state every web view's input state shares.
class InputEventState {
public:
    // Appends the six modifier keys (both controls, shifts and alts) to the
    // process-wide state, released.
    InputEventState();
    InputEventState(const InputEventState&) = delete;
    InputEventState& operator=(const InputEventState&) = delete;

    // A modifier key's entries are pressed for action 0 (down) and released
    // otherwise; other keys change nothing.
    static void UpdateModifierKeyState(int32_t key_code, int32_t action);
    // Control 4, shift 2, alt 8 (either side; a key's first entry counts).
    static int32_t GetModifierKeyFlags();
    // The modifier flags plus the framework button's flag (0x10, 0x20, 0x40,
    // 0x4000, 0x8000 for buttons 0 to 4).
    static int32_t GetMouseEventFlags(int32_t button);

private:
    float unused_ = -12.5f;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_KEY_CODE_TABLES_H
