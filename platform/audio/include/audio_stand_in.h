// Test hooks of the audio stand-in: refusals, supported lists, scripted
// answers and injected events. Every hook is process-wide and applies to
// renderers and capturers created later as well as to live ones.
#ifndef MIVO_PLATFORM_AUDIO_STAND_IN_H
#define MIVO_PLATFORM_AUDIO_STAND_IN_H

#include <cstdint>
#include <string>
#include <vector>

#include "audio_info.h"

namespace MIVO {
namespace AudioStandard {

class AudioStandIn {
public:
    // Back to the defaults: rates 8000 to 96000, channels 1 and 2, no
    // scripts, no refusals, reads released and counted from 0, the file
    // list emptied.
    static void Reset();

    // Renderer side.
    static void SetRendererCreateFails(bool fails);
    // An empty list, or one holding zeros, is handed out as it is.
    static void SetRendererRates(const std::vector<int32_t>& rates);
    static void SetRendererChannels(const std::vector<int32_t>& channels);
    // Answers of the next Write calls, one each: n > 0 takes at most n
    // bytes, 0 and negative values are returned as they are.
    static void ScriptWrites(const std::vector<int32_t>& results);
    // Events delivered to every live renderer on its event thread. A state
    // change from the system (running, paused, stopped) also takes effect.
    static void InjectInterrupt(const InterruptEvent& event);
    static void InjectStateChange(RendererState state, StateChangeCmdType cmdType);
    static void InjectDeviceChange(const DeviceInfo& info, int32_t reason);
    static void InjectPolicyServiceDied();
    static int32_t LiveRenderers();
    // Paths of the WAV files written so far, oldest first.
    static std::vector<std::string> RendererFiles();

    // Capturer side.
    static void SetCapturerCreateFails(bool fails);
    static void SetCapturerRates(const std::vector<int32_t>& rates);
    static void SetCapturerChannels(const std::vector<int32_t>& channels);
    // A block size other than 20 ms (0 restores it); 'fails' makes
    // GetBufferSize return an error.
    static void SetCaptureBufferSize(size_t bytes, bool fails = false);
    // Answers of the next reads: n > 0 reads at most n bytes, 0 and
    // negative values are returned without reading.
    static void ScriptReads(const std::vector<int32_t>& results);
    // Times of the next GetAudioTime calls in ns; a negative entry makes
    // that call fail.
    static void ScriptTimes(const std::vector<int64_t>& timesNs);
    // Reads beyond this many (counted over the process) wait until the
    // limit is raised or the capturer stops: a stalled device. -1: none.
    static void SetReadLimit(int64_t reads);
    static int64_t ReadCount();
};

}  // namespace AudioStandard
}  // namespace MIVO

#endif  // MIVO_PLATFORM_AUDIO_STAND_IN_H
