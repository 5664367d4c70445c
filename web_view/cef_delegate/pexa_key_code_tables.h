// The process-wide key and mouse conversion tables between the platform's
// input codes and the framework's (Windows virtual keys, X scan codes,
// key-event types, event flags), and the modifier-key state the event flags
// come from.
#ifndef MIVO_PEXA_KEY_CODE_TABLES_H
#define MIVO_PEXA_KEY_CODE_TABLES_H

#include <cstddef>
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

namespace input_code_internal {
// The tables as flat arrays of 256 codes (-1: no entry).
extern const int32_t* const kKeyCode;
extern const int32_t* const kKeyScanCode;
extern const int32_t* const kKeyAction;
extern const int32_t* const kMouseButton;
extern const int32_t* const kMivoKeyCode;
extern const int32_t* const kMivoKeyAction;
constexpr bool Same(const char* a, const char* b)
{
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
inline const int32_t* Table(const char* name)
{
    if (Same(name, "keycode")) return kKeyCode;
    if (Same(name, "keyscancode")) return kKeyScanCode;
    if (Same(name, "keyaction")) return kKeyAction;
    if (Same(name, "mousebutton")) return kMouseButton;
    if (Same(name, "mivokeycode")) return kMivoKeyCode;
    if (Same(name, "mivokeyaction")) return kMivoKeyAction;
    return nullptr;
}
}  // namespace input_code_internal

// The same for a table named by a literal: the name is resolved where the
// call is compiled, so a conversion costs one array read.
template <size_t N>
inline int32_t ConvertInputCode(const char (&table)[N], int32_t code)
{
    const int32_t* t = input_code_internal::Table(table);
    return t && code >= 0 && code < 256 ? t[code] : -1;
}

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

    // Wheel deltas are multiplied by it: one unit scrolls 12.5 pixels the other way.
    float wheel_factor() const { return wheel_factor_; }

private:
    float wheel_factor_ = -12.5f;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_KEY_CODE_TABLES_H
