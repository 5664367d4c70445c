#include "web_adapter_testing.h"

#include "hooks.h"

namespace MIVO {
namespace Pexa {
namespace Testing {

void AdapterTestFace::SetNull(const std::string& accessor, bool null)
{
    Hooks::SetNulled(accessor, null);
}

void AdapterTestFace::SetOwnedNull(bool null)
{
    Hooks::SetOwnedNulled(null);
}

void AdapterTestFace::InjectFailure(const std::string& operation, int count)
{
    Hooks::SetFailure(operation, count);
}

std::vector<std::string> AdapterTestFace::Calls()
{
    return Hooks::Calls();
}

void AdapterTestFace::ClearCalls()
{
    Hooks::ClearCalls();
}

bool AdapterTestFace::SetDisplays(const std::string& settings)
{
    return Hooks::Inject("display", settings);
}

bool AdapterTestFace::InputMethodAction(const std::string& action)
{
    return Hooks::Inject("imf", action);
}

bool AdapterTestFace::InputDeviceEvent(const std::string& event)
{
    return Hooks::Inject("zod", event);
}

bool AdapterTestFace::AudioInterrupt(const std::string& event)
{
    return Hooks::Inject("audio_renderer", event);
}

bool AdapterTestFace::AudioDeviceEvent(const std::string& event)
{
    return Hooks::Inject("audio_device", event);
}

bool AdapterTestFace::AudioFocusEvent(const std::string& event)
{
    return Hooks::Inject("audio_focus", event);
}

void AdapterTestFace::RecordFrames(bool on)
{
    Hooks::SetFrameRecording(on);
}

void AdapterTestFace::DelayFrameAvailable(int ms)
{
    Hooks::SetFrameAvailableDelayMs(ms);
}

void AdapterTestFace::Reset()
{
    Hooks::ResetAll();
}

}  // namespace Testing
}  // namespace Pexa
}  // namespace MIVO
