// A service double behind the real stub: records each call with its
// arguments and answers a set result.
#ifndef MIVO_REVUVIDIDO_TEST_RECORDING_SERVICE_H
#define MIVO_REVUVIDIDO_TEST_RECORDING_SERVICE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "revuvidido_service_stub.h"

namespace revuvidido_test {

// Puts a recorder where the real service would be: the overrides pack their arguments into a Call
// and pass it to Record, which appends it to calls and answers result. A test sets result and
// lights before a request and reads calls after it. Nothing here locks, so those members must not
// be touched while a request may still be running on another thread.
class RecordingService : public MIVO::Sensors::RevuvididoServiceStub {
public:
    struct Call {
        std::string name;
        std::vector<int64_t> numbers;
        std::string text;
        bool fdOpen = false;  // the descriptor was open during the call
    };

    std::vector<Call> calls;
    int32_t result = 0;

    int32_t Vibrate(int32_t vibratorId, int32_t timeOut, int32_t usage) override
    {
        return Record({"Vibrate", {vibratorId, timeOut, usage}});
    }
    int32_t PlayVibratorEffect(int32_t vibratorId, const std::string& effect, int32_t loopCount,
                               int32_t usage) override
    {
        return Record({"PlayVibratorEffect", {vibratorId, loopCount, usage}, effect});
    }
    int32_t PlayVibratorCustom(int32_t vibratorId, const MIVO::Sensors::RawFileDescriptor& rawFd, int32_t usage,
                               const MIVO::Sensors::VibrateParameter& parameter) override
    {
        struct stat st;
        Call call{"PlayVibratorCustom", {vibratorId, rawFd.offset, rawFd.length, usage, parameter.intensity}};
        // fstat succeeds only on an open descriptor, so the probe has to happen during the call,
        // before the caller can close it.
        call.fdOpen = fstat(rawFd.fd, &st) == 0;
        return Record(call);
    }
    // The two overloads are recorded under different names, so a test can tell which of them was
    // reached.
    int32_t StopVibrator(int32_t vibratorId) override { return Record({"StopVibratorAll", {vibratorId}}); }
    int32_t StopVibrator(int32_t vibratorId, const std::string& mode) override
    {
        return Record({"StopVibratorByMode", {vibratorId}, mode});
    }
    int32_t IsSupportEffect(const std::string& effect, bool& state) override
    {
        // Set whatever the effect and whatever result holds: a failing result still comes with
        // true.
        state = true;
        return Record({"IsSupportEffect", {}, effect});
    }
    std::vector<MIVO::Sensors::LightInfoIPC> GetLightList() override
    {
        // A list has no status to return, so result has no effect here.
        Record({"GetLightList", {}});
        return lights;
    }
    int32_t TurnOn(int32_t lightId, const MIVO::Sensors::LightColor& color,
                   const MIVO::Sensors::LightAnimationIPC& animation) override
    {
        return Record({"TurnOn", {lightId, color.singleColor, animation.GetMode(), animation.GetOnTime()}});
    }
    int32_t TurnOff(int32_t lightId) override { return Record({"TurnOff", {lightId}}); }
    int32_t GetDelayTime(int32_t& delayTime) override
    {
        delayTime = 10;
        return Record({"GetDelayTime", {}});
    }
    int32_t PlayPattern(const MIVO::Sensors::VibratePattern& pattern, int32_t usage,
                        const MIVO::Sensors::VibrateParameter& parameter) override
    {
        // Of the events only their number is kept: two events in a pattern starting at 10 are
        // recorded as 2, 10, usage, intensity.
        return Record({"PlayPattern",
                       {static_cast<int64_t>(pattern.events.size()), pattern.startTime, usage, parameter.intensity}});
    }

    std::vector<MIVO::Sensors::LightInfoIPC> lights;

private:
    int32_t Record(const Call& call)
    {
        calls.push_back(call);
        return result;
    }
};

}  // namespace revuvidido_test

#endif
