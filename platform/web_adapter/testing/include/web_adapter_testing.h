// Test face of the web adapter library (tests only; product code never
// links it): null accessors, injected failures, recorded calls, and events
// delivered by the simulators from their own threads.
#ifndef MIVO_PEXA_WEB_ADAPTER_TESTING_H
#define MIVO_PEXA_WEB_ADAPTER_TESTING_H

#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {
namespace Testing {

class AdapterTestFace {
public:
    // The accessor (its name, "CreateIMFAdapter", "GetPasteBoard") answers
    // null while set.
    static void SetNull(const std::string& accessor, bool null = true);
    // Every Create* and every owned Get* (resource, root certificate, event
    // handler) answers null while set.
    static void SetOwnedNull(bool null = true);
    // The next count calls of the operation fail (count < 0: all, 0: none).
    // Operations: "keystore.encrypt", "keystore.decrypt", "vsync.drop",
    // "vsync.request", "event_handler.add", "ashmem.create", ... (README.md).
    static void InjectFailure(const std::string& operation, int count = 1);
    // Calls the adapters recorded ("imf.attach show=1 type=0 enter=6", ...).
    static std::vector<std::string> Calls();
    static void ClearCalls();
    // Replaces the displays with the text (display settings format); the
    // listeners hear the differences on the display thread. False when the
    // text is malformed.
    static bool SetDisplays(const std::string& settings);
    // One input-method simulator action on every attached input method
    // ("insert hello", "delete_forward 1", "function_key 6", ...).
    static bool InputMethodAction(const std::string& action);
    // "add <id> <capabilities> <name>" or "remove <id>" on every live
    // input-device adapter.
    static bool InputDeviceEvent(const std::string& event);
    // "interrupt" (the platform stops every running audio renderer, which
    // calls OnSuspend) or "resume" (they run again and call OnResume).
    static bool AudioInterrupt(const std::string& event);
    // The audio system manager's device table: "add <id> output|input
    // <name>" or "remove <id>"; the device-change callback hears it.
    static bool AudioDeviceEvent(const std::string& event);
    // Another application "take"s audio focus (the focus holder's OnSuspend,
    // every renderer interrupted) or "return"s it.
    static bool AudioFocusEvent(const std::string& event);
    // While on, the decoder records each output's Y-plane checksum
    // ("codec.output pts=<us> y=<FNV-1a>"). Off after Reset.
    static void RecordFrames(bool on = true);
    // Native images call their frame-available listener this long after a
    // frame was published, from a thread of their own (0: at once, on the
    // producer's thread). 0 after Reset.
    static void DelayFrameAvailable(int ms);
    // Clears every switch and the recorded calls.
    static void Reset();
};

}  // namespace Testing
}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_WEB_ADAPTER_TESTING_H
