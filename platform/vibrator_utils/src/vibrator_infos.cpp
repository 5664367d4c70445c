#include "vibrator_infos.h"

#include "vulog/log.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD002701, "VibratorInfos"};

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
