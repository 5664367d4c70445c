#include "cef_delegate/pexa_key_code_tables.h"

#include <array>
#include <mutex>
#include <vector>

#include "zentri_adapter.h"

namespace MIVO {
namespace Pexa {
namespace {

using K = ZentriAdapter::KeyEvent;

struct KeyRow {
    int32_t platform;
    int32_t windows;
    int32_t scan;
};

// One row per platform key; where two keys share a Windows code the first
// row is the one the reverse table keeps.
const KeyRow kKeyRows[] = {
    {K::KEYCODE_0, 48, 19},
    {K::KEYCODE_1, 49, 10},
    {K::KEYCODE_2, 50, 11},
    {K::KEYCODE_3, 51, 12},
    {K::KEYCODE_4, 52, 13},
    {K::KEYCODE_5, 53, 14},
    {K::KEYCODE_6, 54, 15},
    {K::KEYCODE_7, 55, 16},
    {K::KEYCODE_8, 56, 17},
    {K::KEYCODE_9, 57, 18},
    {K::KEYCODE_A, 65, 38},
    {K::KEYCODE_B, 66, 56},
    {K::KEYCODE_C, 67, 54},
    {K::KEYCODE_D, 68, 40},
    {K::KEYCODE_E, 69, 26},
    {K::KEYCODE_F, 70, 41},
    {K::KEYCODE_G, 71, 42},
    {K::KEYCODE_H, 72, 43},
    {K::KEYCODE_I, 73, 31},
    {K::KEYCODE_J, 74, 44},
    {K::KEYCODE_K, 75, 45},
    {K::KEYCODE_L, 76, 46},
    {K::KEYCODE_M, 77, 58},
    {K::KEYCODE_N, 78, 57},
    {K::KEYCODE_O, 79, 32},
    {K::KEYCODE_P, 80, 33},
    {K::KEYCODE_Q, 81, 24},
    {K::KEYCODE_R, 82, 27},
    {K::KEYCODE_S, 83, 39},
    {K::KEYCODE_T, 84, 28},
    {K::KEYCODE_U, 85, 30},
    {K::KEYCODE_V, 86, 55},
    {K::KEYCODE_W, 87, 25},
    {K::KEYCODE_X, 88, 53},
    {K::KEYCODE_Y, 89, 29},
    {K::KEYCODE_Z, 90, 52},
    {K::KEYCODE_SHIFT_LEFT, 16, 50},
    {K::KEYCODE_SHIFT_RIGHT, 16, 62},
    {K::KEYCODE_TAB, 9, 23},
    {K::KEYCODE_SPACE, 32, 65},
    {K::KEYCODE_ENTER, 13, 36},
    {K::KEYCODE_NUMPAD_ENTER, 13, 104},
    {K::KEYCODE_DEL, 8, 22},
    {K::KEYCODE_FORWARD_DEL, 46, 119},
    {K::KEYCODE_CTRL_LEFT, 17, 37},
    {K::KEYCODE_CTRL_RIGHT, 17, 105},
    {K::KEYCODE_ALT_LEFT, 18, 64},
    {K::KEYCODE_ALT_RIGHT, 18, 108},
    {K::KEYCODE_ESCAPE, 27, 9},
    {K::KEYCODE_F1, 112, 67},
    {K::KEYCODE_F2, 113, 68},
    {K::KEYCODE_F3, 114, 69},
    {K::KEYCODE_F4, 115, 70},
    {K::KEYCODE_F5, 116, 71},
    {K::KEYCODE_F6, 117, 72},
    {K::KEYCODE_F7, 118, 73},
    {K::KEYCODE_F8, 119, 74},
    {K::KEYCODE_F9, 120, 75},
    {K::KEYCODE_F10, 121, 76},
    {K::KEYCODE_F11, 122, 95},
    {K::KEYCODE_F12, 123, 96},
    {K::KEYCODE_PAGE_UP, 33, 112},
    {K::KEYCODE_PAGE_DOWN, 34, 117},
    {K::KEYCODE_MOVE_HOME, 36, 110},
    {K::KEYCODE_MOVE_END, 35, 115},
    {K::KEYCODE_MINUS, 189, 20},
    {K::KEYCODE_EQUALS, 187, 21},
    {K::KEYCODE_LEFT_BRACKET, 219, 34},
    {K::KEYCODE_RIGHT_BRACKET, 221, 35},
    {K::KEYCODE_SEMICOLON, 186, 47},
    {K::KEYCODE_APOSTROPHE, 222, 48},
    {K::KEYCODE_GRAVE, 192, 49},
    {K::KEYCODE_BACKSLASH, 220, 51},
    {K::KEYCODE_COMMA, 188, 59},
    {K::KEYCODE_PERIOD, 190, 60},
    {K::KEYCODE_SLASH, 191, 61},
    {K::KEYCODE_NUMPAD_MULTIPLY, 106, 63},
    {K::KEYCODE_CAPS_LOCK, 20, 66},
    {K::KEYCODE_NUM_LOCK, 144, 77},
    {K::KEYCODE_SCROLL_LOCK, 145, 78},
    {K::KEYCODE_NUMPAD_0, 96, 90},
    {K::KEYCODE_NUMPAD_1, 97, 87},
    {K::KEYCODE_NUMPAD_2, 98, 88},
    {K::KEYCODE_NUMPAD_3, 99, 89},
    {K::KEYCODE_NUMPAD_4, 100, 83},
    {K::KEYCODE_NUMPAD_5, 101, 84},
    {K::KEYCODE_NUMPAD_6, 102, 85},
    {K::KEYCODE_NUMPAD_7, 103, 79},
    {K::KEYCODE_NUMPAD_8, 104, 80},
    {K::KEYCODE_NUMPAD_9, 105, 81},
    {K::KEYCODE_NUMPAD_SUBTRACT, 109, 82},
    {K::KEYCODE_NUMPAD_ADD, 107, 86},
    {K::KEYCODE_NUMPAD_DOT, 110, 91},
    {K::KEYCODE_NUMPAD_DIVIDE, 111, 106},
    {K::KEYCODE_SYSRQ, 44, 107},
    {K::KEYCODE_INSERT, 45, 118},
    {K::KEYCODE_BREAK, 19, 127},
    {K::KEYCODE_META_LEFT, 91, 133},
    {K::KEYCODE_META_RIGHT, 92, 134},
    {K::KEYCODE_DPAD_UP, 38, 111},
    {K::KEYCODE_DPAD_DOWN, 40, 116},
    {K::KEYCODE_DPAD_LEFT, 37, 113},
    {K::KEYCODE_DPAD_RIGHT, 39, 114},
};

// Every code of the six tables is below 256: each table is a flat array
// (-1 where a code has no entry), and the names pick their array.
constexpr int32_t kCodes = 256;
using CodeTable = std::array<int32_t, kCodes>;

struct Tables {
    CodeTable keycode, scancode, reverse, action, reverse_action, mouse;
    Tables()
    {
        for (CodeTable* t : {&keycode, &scancode, &reverse, &action, &reverse_action, &mouse}) t->fill(-1);
        for (const KeyRow& row : kKeyRows) {
            keycode[row.platform] = row.windows;
            scancode[row.platform] = row.scan;
            if (reverse[row.windows] == -1) reverse[row.windows] = row.platform;
        }
        // The left and right variants the framework reports on its own.
        reverse[160] = K::KEYCODE_SHIFT_LEFT;
        reverse[161] = K::KEYCODE_SHIFT_RIGHT;
        reverse[162] = K::KEYCODE_CTRL_LEFT;
        reverse[163] = K::KEYCODE_CTRL_RIGHT;
        action[0] = 0;
        action[1] = 2;
        reverse_action[0] = 0;
        reverse_action[2] = 1;
        mouse[1] = 0;
        mouse[2] = 2;
        mouse[4] = 1;
        mouse[8] = 3;
        mouse[16] = 4;
    }
    const CodeTable* Find(const std::string& name) const
    {
        switch (name.size()) {
            case 7: return name == "keycode" ? &keycode : nullptr;
            case 9: return name == "keyaction" ? &action : nullptr;
            case 11:
                if (name == "keyscancode") return &scancode;
                if (name == "mivokeycode") return &reverse;
                return name == "mousebutton" ? &mouse : nullptr;
            case 13: return name == "mivokeyaction" ? &reverse_action : nullptr;
            default: return nullptr;
        }
    }
};

// Built before any web view and never changed, so readers need no lock.
const Tables kTables;

struct ModifierState {
    std::mutex mutex;
    std::vector<int32_t> keys;
    std::vector<int32_t> pressed_actions;
    std::vector<bool> pressed;
};

ModifierState& Modifiers()
{
    static ModifierState* state = new ModifierState;
    return *state;
}

bool IsPressed(const ModifierState& state, int32_t key)
{
    for (size_t i = 0; i < state.keys.size(); ++i) {
        if (state.keys[i] == key) return state.pressed[i];
    }
    return false;
}

}  // namespace

namespace input_code_internal {
const int32_t* const kKeyCode = kTables.keycode.data();
const int32_t* const kKeyScanCode = kTables.scancode.data();
const int32_t* const kKeyAction = kTables.action.data();
const int32_t* const kMouseButton = kTables.mouse.data();
const int32_t* const kMivoKeyCode = kTables.reverse.data();
const int32_t* const kMivoKeyAction = kTables.reverse_action.data();
}  // namespace input_code_internal

int32_t ConvertInputCode(const std::string& table, int32_t code)
{
    const CodeTable* t = kTables.Find(table);
    return t && code >= 0 && code < kCodes ? (*t)[static_cast<size_t>(code)] : -1;
}

InputEventState::InputEventState()
{
    (void)wheel_factor_;
    ModifierState& state = Modifiers();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (int32_t key : {K::KEYCODE_CTRL_LEFT, K::KEYCODE_CTRL_RIGHT, K::KEYCODE_SHIFT_LEFT, K::KEYCODE_SHIFT_RIGHT,
                        K::KEYCODE_ALT_LEFT, K::KEYCODE_ALT_RIGHT}) {
        state.keys.push_back(key);
        state.pressed_actions.push_back(K::KEY_ACTION_DOWN);
        state.pressed.push_back(false);
    }
}

void InputEventState::UpdateModifierKeyState(int32_t key_code, int32_t action)
{
    ModifierState& state = Modifiers();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (size_t i = 0; i < state.keys.size(); ++i) {
        if (state.keys[i] == key_code) state.pressed[i] = action == state.pressed_actions[i];
    }
}

int32_t InputEventState::GetModifierKeyFlags()
{
    ModifierState& state = Modifiers();
    std::lock_guard<std::mutex> lock(state.mutex);
    int32_t flags = 0;
    if (IsPressed(state, K::KEYCODE_CTRL_LEFT) || IsPressed(state, K::KEYCODE_CTRL_RIGHT)) flags |= 4;
    if (IsPressed(state, K::KEYCODE_SHIFT_LEFT) || IsPressed(state, K::KEYCODE_SHIFT_RIGHT)) flags |= 2;
    if (IsPressed(state, K::KEYCODE_ALT_LEFT) || IsPressed(state, K::KEYCODE_ALT_RIGHT)) flags |= 8;
    return flags;
}

int32_t InputEventState::GetMouseEventFlags(int32_t button)
{
    static const int32_t kButtonFlags[] = {0x10, 0x20, 0x40, 0x4000, 0x8000};
    int32_t flags = GetModifierKeyFlags();
    if (button >= 0 && button < 5) flags |= kButtonFlags[button];
    return flags;
}

}  // namespace Pexa
}  // namespace MIVO
