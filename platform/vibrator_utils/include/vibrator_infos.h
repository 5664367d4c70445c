// Records of the vibrator utility library: what a client sends with a
// vibration request and what the service keeps of the vibrator. Parcel
// forms in ../FORMAT.md; readers refuse counts above their limits.
#ifndef MIVO_PLATFORM_VIBRATOR_INFOS_H
#define MIVO_PLATFORM_VIBRATOR_INFOS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "parcel.h"

namespace MIVO {
namespace Sensors {

constexpr uint32_t MAX_PATTERN_COUNT = 1024;
constexpr uint32_t MAX_EVENT_COUNT = 1024;
constexpr uint32_t MAX_POINT_COUNT = 1024;

struct VibrateParameter {
    int32_t intensity = 100;
    int32_t frequency = 0;
    int32_t reserved = 0;
    // Logs the three values.
    void Dump() const;
    bool Marshalling(Parcel& parcel) const;
    // Nothing (with a log line) when the parcel holds fewer than three int32.
    static std::optional<VibrateParameter> Unmarshalling(Parcel& data);
};

struct VibrateCurvePoint {
    int32_t time = 0;
    int32_t intensity = 0;
    int32_t frequency = 0;
};

struct VibrateEvent {
    int32_t tag = 0;  // 1 transient, 0 continuous
    int32_t time = 0;
    int32_t duration = 0;
    int32_t intensity = 0;
    int32_t frequency = 0;
    int32_t index = 0;
    std::vector<VibrateCurvePoint> points;
};

struct VibratePattern {
    int32_t startTime = 0;
    int32_t patternDuration = 0;
    std::vector<VibrateEvent> events;
    void Dump() const;
    bool Marshalling(Parcel& parcel) const;
    // Nothing (with a log line) for a cut parcel or a count above its limit.
    static std::optional<VibratePattern> Unmarshalling(Parcel& data);
};

struct VibratePackage {
    std::vector<VibratePattern> patterns;
    int32_t packageDuration = 0;
    void Dump() const;
    bool Marshalling(Parcel& parcel) const;
    static std::optional<VibratePackage> Unmarshalling(Parcel& data);
};

// The longest vibration a package or pattern may describe, in ms.
constexpr int64_t MAX_VIBRATE_TIME_MS = 1800000;

// Whether the data can be played as it stands: start times, event times,
// durations and point times not negative; events starting in order (each
// no earlier than the one before it, across the patterns); points ascending
// within their event; intensities 0..100 and frequencies -100..100; nothing
// ending or lying after MAX_VIBRATE_TIME_MS; counts within their limits.
// Sums are formed in 64 bits. why (when not null) names the first fault.
bool IsPlayablePackage(const VibratePackage& package, std::string* why = nullptr);
bool IsPlayablePattern(const VibratePattern& pattern, std::string* why = nullptr);

struct VibratorCapacity {
    bool isSupportHdHaptic = false;
    bool isSupportPresetMapping = false;
    bool isSupportTimeDelay = false;
    // The mode of the start-up time query: 0 for a plain vibrator, 1 with
    // preset mapping, 2 for HD haptics.
    int32_t GetVibrateMode() const;
    void Dump() const;
};

struct RawFileDescriptor {
    int32_t fd = -1;
    int64_t offset = 0;
    int64_t length = -1;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
