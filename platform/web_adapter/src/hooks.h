// The seams the test face drives: accessors it nulls, operations it makes
// fail, calls it reads back, simulator events it injects. Product code
// only asks; the switches are set from web_adapter_testing alone.
#ifndef MIVO_PEXA_SRC_HOOKS_H
#define MIVO_PEXA_SRC_HOOKS_H

#include <functional>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {
namespace Hooks {

// True when the test face made the accessor (its name, "CreateIMFAdapter")
// answer null.
bool IsNulled(const char* accessor);
void SetNulled(const std::string& accessor, bool nulled);
// Every Create* and every owned Get* answers null.
void SetOwnedNulled(bool nulled);

// True when the next call of the operation ("keystore.encrypt") is to fail;
// counts the injected failure down.
bool ShouldFail(const char* operation);
// count < 0: every call fails until cleared; 0 clears.
void SetFailure(const std::string& operation, int count);

// One recorded call: "adapter.operation args".
void Record(const std::string& call);
std::vector<std::string> Calls();
void ClearCalls();

// Test-face injectors that adapters install while they live, by name
// ("display", "imf", "zod"); the argument is a free-form event text.
using Injector = std::function<bool(const std::string& event)>;
int AddInjector(const std::string& name, Injector injector);
void RemoveInjector(int id);
// Calls every injector of the name; false when none took the event.
bool Inject(const std::string& name, const std::string& event);

// Per-frame records ("codec.output ...") only while the test face asks:
// they would grow without bound in a long playback.
void SetFrameRecording(bool on);
bool FrameRecording();
// Native images announce a published frame this much later (0: at once).
void SetFrameAvailableDelayMs(int ms);
int FrameAvailableDelayMs();

void ResetAll();

}  // namespace Hooks
}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_SRC_HOOKS_H
