// The input method.
#ifndef MIVO_PEXA_IMF_ADAPTER_H
#define MIVO_PEXA_IMF_ADAPTER_H

#include <cstdint>
#include <memory>
#include <string>

namespace MIVO {
namespace Pexa {

// Carries text input both ways between an editor and the input method. The caller passes Attach a
// listener and a config bundling field attributes, cursor rectangle, selection and window. Edits,
// key actions and queries for nearby text then arrive through the listener, while the caller
// reports its own cursor and selection changes through the adapter, until Close.
struct IMFAdapterCursorInfo {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct IMFAdapterInputAttribute {
    int32_t inputPattern = 0;
    int32_t enterKeyType = 0;
};

struct IMFAdapterSelectionRange {
    // Both ends start at -1, so an unset range differs from a caret at the start of the text (0,
    // 0).
    int32_t start = -1;
    int32_t end = -1;
};

struct IMFAdapterTextConfig {
    IMFAdapterInputAttribute inputAttribute;
    IMFAdapterCursorInfo cursorInfo;
    IMFAdapterSelectionRange range;
    // Wraps to 4294967295, so an untouched config does not name window 0.
    uint32_t windowId = static_cast<uint32_t>(-1);
    double positionY = -1.0;
    double height = -1.0;
};

enum class IMFAdapterKeyboardStatus : int32_t { NONE = 0, HIDE = 1, SHOW = 2 };

// Implementations must guard state shared with other threads. The three getters return their
// answer directly, so the calling thread waits for it.
class IMFTextListenerAdapter {
public:
    virtual ~IMFTextListenerAdapter() = default;
    // Lengths are in UTF-16 units: one emoji such as U+1F600 makes text.size() 2.
    virtual void InsertText(const std::u16string& text) = 0;
    virtual void DeleteForward(int32_t length) = 0;
    virtual void DeleteBackward(int32_t length) = 0;
    virtual void SendKeyEventFromInputMethod() = 0;
    virtual void SendKeyboardStatus(const IMFAdapterKeyboardStatus& keyboardStatus) = 0;
    virtual void SendFunctionKey(int32_t functionKey) = 0;
    // Unlike SendKeyboardStatus, a bool has no way to express NONE.
    virtual void SetKeyboardStatus(bool status) = 0;
    virtual void MoveCursor(int32_t direction) = 0;
    virtual void HandleSetSelection(int32_t start, int32_t end) = 0;
    virtual void HandleExtendAction(int32_t action) = 0;
    virtual void HandleSelect(int32_t keyCode, int32_t cursorMoveSkip) = 0;
    virtual int32_t GetTextIndexAtCursor() = 0;
    virtual std::u16string GetLeftTextOfCursor(int32_t number) = 0;
    virtual std::u16string GetRightTextOfCursor(int32_t number) = 0;
};

// Owned by the caller. While attached, the input-method simulator calls the
// listener from its own thread (scripted through the test face).
class IMFAdapter {
public:
    virtual ~IMFAdapter() = default;
    // False for a null listener.
    virtual bool Attach(std::shared_ptr<IMFTextListenerAdapter> listener, bool isShowKeyboard,
                        const IMFAdapterTextConfig& config) = 0;
    virtual void ShowCurrentInput(int32_t inputType) = 0;
    virtual void HideTextInput() = 0;
    // Detaches: no listener call starts once it returns.
    virtual void Close() = 0;
    virtual void OnCursorUpdate(const IMFAdapterCursorInfo& cursorInfo) = 0;
    virtual void OnSelectionChange(std::u16string text, int start, int end) = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_IMF_ADAPTER_H
