/*
 * Writes vibration parameters, patterns and packages to a parcel, reads them back, and judges
 * whether a pattern or package can be played. The parcel form is nested: a package holds a count
 * and its patterns, a pattern a count and its events, an event a count and its points. Reading
 * checks only completeness and counts, so a negative time passes through it; the playability
 * functions judge the values. They share one check per pattern, which carries the last event start
 * from one pattern to the next.
 */
#include "vibrator_infos.h"

#include "vulog/log.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD002701, "VibratorInfos"};

// Called before the loop that the count controls, so a count from the parcel cannot make that loop
// run past limit. A count equal to the limit is accepted.
bool ReadCount(Parcel& data, uint32_t limit, const char* what, uint32_t& count)
{
    if (!data.ReadUint32(count)) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s %{public}s count missing", "Unmarshalling", what);
        return false;
    }
    if (count > limit) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s %{public}s count %{public}u above %{public}u", "Unmarshalling",
                                what, count, limit);
        return false;
    }
    return true;
}

// Must read in the order WriteEvent writes: six int32, the point count, then three int32 for each
// point. An event with 3 points therefore takes 6 + 1 + 9 = 16 values. On failure the event may be
// partly filled, and the caller drops it.
bool ReadEvent(Parcel& data, VibrateEvent& event)
{
    uint32_t pointCount = 0;
    if (!data.ReadInt32(event.tag) || !data.ReadInt32(event.time) || !data.ReadInt32(event.duration) ||
        !data.ReadInt32(event.intensity) || !data.ReadInt32(event.frequency) || !data.ReadInt32(event.index) ||
        !ReadCount(data, MAX_POINT_COUNT, "point", pointCount)) {
        return false;
    }
    for (uint32_t i = 0; i < pointCount; ++i) {
        VibrateCurvePoint point;
        if (!data.ReadInt32(point.time) || !data.ReadInt32(point.intensity) || !data.ReadInt32(point.frequency)) {
            return false;
        }
        event.points.push_back(point);
    }
    return true;
}

bool WriteEvent(Parcel& parcel, const VibrateEvent& event)
{
    // The size is tested before the first write and before the cast to 32 bits, so an event with
    // too many points adds nothing to the parcel.
    if (event.points.size() > MAX_POINT_COUNT || !parcel.WriteInt32(event.tag) || !parcel.WriteInt32(event.time) ||
        !parcel.WriteInt32(event.duration) || !parcel.WriteInt32(event.intensity) ||
        !parcel.WriteInt32(event.frequency) || !parcel.WriteInt32(event.index) ||
        !parcel.WriteUint32(static_cast<uint32_t>(event.points.size()))) {
        return false;
    }
    for (const auto& point : event.points) {
        if (!parcel.WriteInt32(point.time) || !parcel.WriteInt32(point.intensity) ||
            !parcel.WriteInt32(point.frequency)) {
            return false;
        }
    }
    return true;
}
}  // namespace

void VibrateParameter::Dump() const
{
    VuviewDFX::VuLog::Info(LABEL, "in %{public}s intensity:%{public}d, frequency:%{public}d, reserved:%{public}d",
                           "Dump", intensity, frequency, reserved);
}

bool VibrateParameter::Marshalling(Parcel& parcel) const
{
    return parcel.WriteInt32(intensity) && parcel.WriteInt32(frequency) && parcel.WriteInt32(reserved);
}

std::optional<VibrateParameter> VibrateParameter::Unmarshalling(Parcel& data)
{
    VibrateParameter parameter;
    if (!data.ReadInt32(parameter.intensity) || !data.ReadInt32(parameter.frequency) ||
        !data.ReadInt32(parameter.reserved)) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s VibrateParameter cut short", "Unmarshalling");
        return std::nullopt;
    }
    return parameter;
}

void VibratePattern::Dump() const
{
    VuviewDFX::VuLog::Info(LABEL, "in %{public}s startTime:%{public}d, duration:%{public}d, events:%{public}zu",
                           "Dump", startTime, patternDuration, events.size());
}

bool VibratePattern::Marshalling(Parcel& parcel) const
{
    // Too many events are refused before anything is written. A failure further on leaves the head
    // and the earlier events in the parcel, so after false its content is not a complete pattern.
    if (events.size() > MAX_EVENT_COUNT || !parcel.WriteInt32(startTime) || !parcel.WriteInt32(patternDuration) ||
        !parcel.WriteUint32(static_cast<uint32_t>(events.size()))) {
        return false;
    }
    for (const auto& event : events) {
        if (!WriteEvent(parcel, event)) {
            return false;
        }
    }
    return true;
}

std::optional<VibratePattern> VibratePattern::Unmarshalling(Parcel& data)
{
    VibratePattern pattern;
    uint32_t eventCount = 0;
    if (!data.ReadInt32(pattern.startTime) || !data.ReadInt32(pattern.patternDuration) ||
        !ReadCount(data, MAX_EVENT_COUNT, "event", eventCount)) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s VibratePattern head invalid", "Unmarshalling");
        return std::nullopt;
    }
    // One bad event discards the whole pattern; the events read before it are not returned.
    for (uint32_t i = 0; i < eventCount; ++i) {
        VibrateEvent event;
        if (!ReadEvent(data, event)) {
            VuviewDFX::VuLog::Error(LABEL, "in %{public}s VibrateEvent %{public}u invalid", "Unmarshalling", i);
            return std::nullopt;
        }
        pattern.events.push_back(std::move(event));
    }
    return pattern;
}

void VibratePackage::Dump() const
{
    VuviewDFX::VuLog::Info(LABEL, "in %{public}s patterns:%{public}zu, duration:%{public}d", "Dump", patterns.size(),
                           packageDuration);
    for (const auto& pattern : patterns) {
        pattern.Dump();
    }
}

bool VibratePackage::Marshalling(Parcel& parcel) const
{
    if (patterns.size() > MAX_PATTERN_COUNT || !parcel.WriteInt32(packageDuration) ||
        !parcel.WriteUint32(static_cast<uint32_t>(patterns.size()))) {
        return false;
    }
    for (const auto& pattern : patterns) {
        if (!pattern.Marshalling(parcel)) {
            return false;
        }
    }
    return true;
}

// Patterns are read with the pattern's own reader, which logs its own failures, so a bad pattern
// is passed on here without a second line. The result is all or nothing.
std::optional<VibratePackage> VibratePackage::Unmarshalling(Parcel& data)
{
    VibratePackage package;
    uint32_t patternCount = 0;
    if (!data.ReadInt32(package.packageDuration) || !ReadCount(data, MAX_PATTERN_COUNT, "pattern", patternCount)) {
        return std::nullopt;
    }
    for (uint32_t i = 0; i < patternCount; ++i) {
        auto pattern = VibratePattern::Unmarshalling(data);
        if (!pattern) {
            return std::nullopt;
        }
        package.patterns.push_back(std::move(*pattern));
    }
    return package;
}

int32_t VibratorCapacity::GetVibrateMode() const
{
    // HD haptics is tested first and so wins when preset mapping is set as well. The time delay
    // flag has no influence on the mode.
    if (isSupportHdHaptic) {
        return 2;
    }
    return isSupportPresetMapping ? 1 : 0;
}

void VibratorCapacity::Dump() const
{
    VuviewDFX::VuLog::Info(LABEL,
                           "in %{public}s isSupportHdHaptic:%{public}s, isSupportPresetMapping:%{public}s, "
                           "isSupportTimeDelay:%{public}s",
                           "Dump", isSupportHdHaptic ? "true" : "false", isSupportPresetMapping ? "true" : "false",
                           isSupportTimeDelay ? "true" : "false");
}

}  // namespace Sensors
}  // namespace MIVO

namespace MIVO {
namespace Sensors {
namespace {
constexpr int32_t MAX_INTENSITY = 100;
constexpr int32_t MIN_FREQUENCY = -100;
constexpr int32_t MAX_FREQUENCY = 100;

// Gives false in every case, so a check can store its reason and return in one statement. Callers
// that passed no string get only the result.
bool Refuse(std::string* why, const std::string& fault)
{
    if (why != nullptr) {
        *why = fault;
    }
    return false;
}

// lastStart carries the absolute start of the previous event across
// patterns.
bool CheckPattern(const VibratePattern& pattern, int64_t& lastStart, std::string* why)
{
    // Tested here and not only through the events, so that a pattern without events is bounded
    // too.
    if (pattern.startTime < 0 || pattern.startTime > MAX_VIBRATE_TIME_MS) {
        return Refuse(why, "pattern start time out of range");
    }
    if (pattern.events.size() > MAX_EVENT_COUNT) {
        return Refuse(why, "too many events");
    }
    for (const auto& event : pattern.events) {
        // Negative values have to go before the sums below: a negative duration would otherwise
        // let an event pass the end test.
        if (event.time < 0 || event.duration < 0) {
            return Refuse(why, "negative event time or duration");
        }
        if (event.intensity < 0 || event.intensity > MAX_INTENSITY || event.frequency < MIN_FREQUENCY ||
            event.frequency > MAX_FREQUENCY) {
            return Refuse(why, "event intensity or frequency out of range");
        }
        // The sum can exceed int32: 1800000 + 2147483647 is 2149283647. Widening one operand first
        // makes the addition 64 bits wide.
        int64_t start = static_cast<int64_t>(pattern.startTime) + event.time;
        // Equal starts are allowed, and an event may start while the one before it still runs.
        // Across patterns, an event at 10 + 20 = 30 followed by a pattern starting at 25 with an
        // event at 0 is refused, as 25 < 30.
        if (start < lastStart) {
            return Refuse(why, "events out of order");
        }
        // Ending exactly at the limit is accepted: 1000 + 1799000 gives 1800000 and passes, one
        // millisecond more does not.
        if (start + event.duration > MAX_VIBRATE_TIME_MS) {
            return Refuse(why, "event ends too late");
        }
        // Only events move this value; a pattern without events leaves it for the next one to be
        // compared with.
        lastStart = start;
        if (event.points.size() > MAX_POINT_COUNT) {
            return Refuse(why, "too many points");
        }
        // Point times count from the start of their event, so the comparison begins anew for each
        // event. Two points at the same time are accepted.
        int64_t previous = -1;
        for (const auto& point : event.points) {
            if (point.time < 0 || point.time < previous) {
                return Refuse(why, "curve points not ascending");
            }
            // For an event starting at 5000, the last point time accepted is 1795000.
            if (start + point.time > MAX_VIBRATE_TIME_MS) {
                return Refuse(why, "curve point too late");
            }
            if (point.intensity < 0 || point.intensity > MAX_INTENSITY || point.frequency < MIN_FREQUENCY ||
                point.frequency > MAX_FREQUENCY) {
                return Refuse(why, "point intensity or frequency out of range");
            }
            previous = point.time;
        }
    }
    return true;
}
}  // namespace

bool IsPlayablePattern(const VibratePattern& pattern, std::string* why)
{
    // Starts are not negative once checked, so 0 lets the first event pass the order test wherever
    // it lies.
    int64_t lastStart = 0;
    return CheckPattern(pattern, lastStart, why);
}

bool IsPlayablePackage(const VibratePackage& package, std::string* why)
{
    if (package.patterns.size() > MAX_PATTERN_COUNT) {
        return Refuse(why, "too many patterns");
    }
    // Declared outside the loop so that the order holds over the whole package and not just within
    // a pattern.
    int64_t lastStart = 0;
    for (const auto& pattern : package.patterns) {
        if (!CheckPattern(pattern, lastStart, why)) {
            return false;
        }
    }
    return true;
}

}  // namespace Sensors
}  // namespace MIVO
