/*
 * Turns a package of vibration patterns into a flat list of composite elements, either plain times
 * or primitive ids. Both transforms first merge the patterns into one row of events on an absolute
 * time axis, joining overlapping curves. The effect form then cuts longer continuous events into
 * graded slices and matches transient ones to the nearest table entry. A start time and duration
 * passed by reference carry the previous element's position along, since delays run from start to
 * start. Events need to come in time order, because merging compares a new event only with the
 * last one.
 */
#include "custom_vibration_matcher.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "revuvidido_log.h"
#include "vibration_math.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "CustomVibrationMatcher"};
constexpr int32_t MIN_DURATION = 15;
constexpr int32_t MAX_VALUE = 100;
constexpr int32_t SLICE_FROM_DURATION = 100;
constexpr int32_t SLICE_STEP = 50;
// A rest of 100 ms or more gives up another 50 ms slice, so a curve that long ends with a slice of
// 50 to 99 ms.
constexpr int32_t SLICE_REST_LIMIT = 99;
constexpr int32_t MAX_GRADE = 7;
constexpr float GRADE_STEP = 12.5f;
// An id is the duration times 100 plus the grade: 50 ms at grade 4 is 5004.
constexpr int32_t ID_PER_MS = 100;
// Table ids end at 99 (96 + 3), so this bound keeps a transient primitive from being extended like
// a slice.
constexpr int32_t MIN_EXTENDABLE_ID = 1001;
constexpr int32_t MAX_MERGED_DURATION = 1599;
constexpr float START_DISTANCE = 100.0f;
constexpr float INTENSITY_FACTORS[] = {1.0f, 0.75f, 0.5f, 0.25f};
constexpr int32_t TAG_CONTINUOUS = 0;
constexpr int32_t TAG_TRANSIENT = 1;

struct TransientReference {
    int32_t intensity;
    int32_t frequency;
    int32_t third;
};
// Key k stands for the primitives k + 0 .. k + 3 (intensity factors above).
const std::map<int32_t, TransientReference> TRANSIENT_EFFECT_TABLE = {
    {40, {77, 77, 11}}, {44, {42, 100, 7}}, {48, {68, 82, 22}},  {60, {69, 52, 10}},
    {64, {46, 67, 10}}, {72, {81, 82, 10}}, {76, {58, 12, 15}},  {80, {100, 32, 20}},
    {84, {85, 52, 28}}, {92, {50, 12, 19}}, {96, {18, 7, 10}},
};

CompositeEffect TimeElement(int32_t delay, int32_t time)
{
    CompositeEffect element{};
    element.timeEffect.delay = delay;
    element.timeEffect.time = time;
    return element;
}

CompositeEffect PrimitiveElement(int32_t delay, int32_t effectId)
{
    CompositeEffect element{};
    element.primitiveEffect.delay = delay;
    element.primitiveEffect.effectId = effectId;
    return element;
}

// Point of both curves at the same time: larger intensity, mean frequency.
VibrateCurvePoint Combined(int32_t time, int32_t intensityA, int32_t frequencyA, int32_t intensityB,
                           int32_t frequencyB)
{
    return {time, std::max(intensityA, intensityB),
            static_cast<int32_t>((static_cast<int64_t>(frequencyA) + frequencyB) / 2)};
}
}  // namespace

// Value at x on the line through (x1, y1) and (x2, y2): points (0, 0) and (100, 50) give 25 at x =
// 50. An x outside the two points extrapolates. Differences are taken in 64 bits, as two int32_t
// values can lie too far apart for an int32_t.
int32_t CustomVibrationMatcher::Interpolation(int32_t x1, int32_t x2, int32_t y1, int32_t y2, int32_t x)
{
    // Two points at one time have no slope; the first value stands and a division by zero is
    // avoided.
    if (x1 == x2) {
        return y1;
    }
    float slope = static_cast<float>(static_cast<int64_t>(y2) - y1) / static_cast<float>(static_cast<int64_t>(x2) - x1);
    float y = std::fma(slope, static_cast<float>(static_cast<int64_t>(x) - x1), static_cast<float>(y1));
    return TruncateToRange(y, INT32_MIN, INT32_MAX);
}

// Moves the curve from event-relative to absolute values, so event.time must already include the
// pattern's start. Point intensity is scaled by the event's (80 at event intensity 50 becomes 40),
// while point frequency is an offset to the event's (-10 at 50 becomes 40). A second call on the
// same event would shift and scale it again.
void CustomVibrationMatcher::PreProcessEvent(VibrateEvent& event)
{
    // Without a curve, a flat one at full scale and zero offset lets the event's own intensity and
    // frequency come through.
    if (event.points.empty()) {
        event.points.push_back({0, MAX_VALUE, 0});
        event.points.push_back({event.duration, MAX_VALUE, 0});
    }
    if (event.duration <= MIN_DURATION) {
        event.duration = MIN_DURATION;
    }
    float ratio = static_cast<float>(event.intensity) / 100.0f;
    for (auto& point : event.points) {
        point.time = ClampToRange(static_cast<int64_t>(point.time) + event.time, INT32_MIN, INT32_MAX);
        point.intensity = TruncateToRange(ratio * static_cast<float>(point.intensity), 0, MAX_VALUE);
        point.frequency = ClampToRange(static_cast<int64_t>(point.frequency) + event.frequency, 0, MAX_VALUE);
    }
}

VibratePattern CustomVibrationMatcher::MixedWaveProcess(const VibratePackage& package)
{
    VibratePattern mixed;
    mixed.startTime = 0;
    for (const auto& pattern : package.patterns) {
        for (const auto& source : pattern.events) {
            VibrateEvent event = source;
            event.time = ClampToRange(static_cast<int64_t>(event.time) + pattern.startTime, INT32_MIN, INT32_MAX);
            PreProcessEvent(event);
            if (mixed.events.empty()) {
                mixed.events.push_back(std::move(event));
                continue;
            }
            VibrateEvent& last = mixed.events.back();
            int64_t lastEnd = static_cast<int64_t>(last.time) + last.duration;
            // A new event stays separate if it starts at or after the last one's end, or if the
            // last is transient. A transient that starts inside a continuous event is absorbed
            // into it.
            if (event.time >= lastEnd || last.tag == TAG_TRANSIENT) {
                mixed.events.push_back(std::move(event));
                continue;
            }
            // A continuous event from 0 to 200 and one at 150 lasting 100 become one from 0 to
            // 250. The merged event keeps the first one's own intensity and frequency; only the
            // curve carries both.
            int64_t end = std::max(lastEnd, static_cast<int64_t>(event.time) + event.duration);
            last.tag = TAG_CONTINUOUS;
            last.duration = ClampToRange(end - last.time, 0, INT32_MAX);
            last.points = MergeCurve(last.points, event.points);
        }
    }
    return mixed;
}

// Walks both curves like the merge step of a merge sort, which needs each in ascending time.
// Inside the shared time span a point is combined with the other curve's interpolated value;
// outside it goes in unchanged. If left falls from 100 at time 0 to 0 at 200 and right has 30 at
// 100, the result at 100 is max(30, 50) = 50.
std::vector<VibrateCurvePoint> CustomVibrationMatcher::MergeCurve(const std::vector<VibrateCurvePoint>& left,
                                                                  const std::vector<VibrateCurvePoint>& right)
{
    if (left.empty() || right.empty()) {
        return left.empty() ? right : left;
    }
    int32_t overlapStart = std::max(left.front().time, right.front().time);
    int32_t overlapEnd = std::min(left.back().time, right.back().time);
    auto inOverlap = [overlapStart, overlapEnd](const VibrateCurvePoint& point) {
        return point.time >= overlapStart && point.time <= overlapEnd;
    };
    std::vector<VibrateCurvePoint> merged;
    merged.reserve(left.size() + right.size());
    size_t i = 0;
    size_t j = 0;
    // Taken in time order: a point of one curve after the overlap waits for
    // the other curve's points inside it, so the result stays ascending.
    while (i < left.size() || j < right.size()) {
        bool takeLeft = j >= right.size() || (i < left.size() && left[i].time < right[j].time);
        bool takeRight = i >= left.size() || (j < right.size() && right[j].time < left[i].time);
        if (!takeLeft && !takeRight) {
            // Equal times.
            if (inOverlap(left[i])) {
                merged.push_back(Combined(left[i].time, left[i].intensity, left[i].frequency, right[j].intensity,
                                          right[j].frequency));
            } else {
                merged.push_back(left[i]);
                merged.push_back(right[j]);
            }
            ++i;
            ++j;
            continue;
        }
        const auto& own = takeLeft ? left : right;
        const auto& other = takeLeft ? right : left;
        // A reference, so the increment at the end of the loop advances the index of the curve
        // just used.
        size_t& at = takeLeft ? i : j;
        size_t otherAt = takeLeft ? j : i;
        const VibrateCurvePoint& point = own[at];
        if (inOverlap(point) && otherAt < other.size() && otherAt > 0) {
            const VibrateCurvePoint& before = other[otherAt - 1];
            const VibrateCurvePoint& after = other[otherAt];
            int32_t intensity = Interpolation(before.time, after.time, before.intensity, after.intensity, point.time);
            int32_t frequency = Interpolation(before.time, after.time, before.frequency, after.frequency, point.time);
            merged.push_back(Combined(point.time, point.intensity, point.frequency, intensity, frequency));
        } else {
            merged.push_back(point);
        }
        ++at;
    }
    return merged;
}

void CustomVibrationMatcher::ProcessContinuousEvent(const VibrateEvent& event, int32_t& preStartTime,
                                                    int32_t& preDuration,
                                                    std::vector<CompositeEffect>& compositeEffects)
{
    // A short event becomes one slice with the event's own intensity and frequency; its curve
    // isn't consulted.
    if (event.duration < SLICE_FROM_DURATION || event.points.empty()) {
        VibrateSlice slice = {event.time, event.duration, event.intensity, event.frequency};
        ProcessContinuousEventSlice(slice, preStartTime, preDuration, compositeEffects);
        return;
    }
    const auto& points = event.points;
    int32_t current = points.front().time;
    int32_t end = points.back().time;
    if (end <= current) {
        return;
    }
    int32_t preIntensity = points.front().intensity;
    int32_t preFrequency = points.front().frequency;
    size_t k = 0;
    while (true) {
        // A curve from 0 to 230 gives slices of 50, 50, 50 and 80 ms.
        int32_t next = static_cast<int64_t>(end) - current > SLICE_REST_LIMIT ? current + SLICE_STEP : end;
        while (k < points.size() && points[k].time < next) {
            ++k;
        }
        // The last point is at end, so k stays in range; the first is at
        // the start, so k - 1 exists.
        k = std::clamp<size_t>(k, 1, points.size() - 1);
        const auto& before = points[k - 1];
        const auto& after = points[k];
        int32_t intensity = Interpolation(before.time, after.time, before.intensity, after.intensity, next);
        int32_t frequency = Interpolation(before.time, after.time, before.frequency, after.frequency, next);
        // The slice takes the mean of the curve at its two ends: 100 falling to 60 gives 80.
        VibrateSlice slice = {current, next - current,
                              static_cast<int32_t>((static_cast<int64_t>(preIntensity) + intensity) / 2),
                              static_cast<int32_t>((static_cast<int64_t>(preFrequency) + frequency) / 2)};
        ProcessContinuousEventSlice(slice, preStartTime, preDuration, compositeEffects);
        preIntensity = intensity;
        preFrequency = frequency;
        current = next;
        if (next >= end) {
            break;
        }
    }
}

void CustomVibrationMatcher::ProcessContinuousEventSlice(const VibrateSlice& slice, int32_t& preStartTime,
                                                         int32_t& preDuration,
                                                         std::vector<CompositeEffect>& compositeEffects)
{
    int32_t grade = MAX_GRADE;
    if (slice.intensity != MAX_VALUE) {
        // Amounts to rounding intensity / 12.5 down: 60 gives round(5.3) - 1 = 4. An intensity of
        // 100 would reach 8, past the top grade, and has its own branch.
        float rounded = std::round(static_cast<float>(slice.intensity) / GRADE_STEP + 0.5f);
        grade = TruncateToRange(rounded - 1.0f, 0, MAX_GRADE);
    }
    if (!compositeEffects.empty()) {
        CompositeEffect& last = compositeEffects.back();
        int64_t extended = static_cast<int64_t>(preDuration) + slice.duration;
        // The previous primitive grows when the slice follows without a gap, has the same grade
        // and the sum stays within 1599 ms: 5004 plus 50 ms at grade 4 becomes 10004, while 1550
        // ms plus 50 starts a new element. preStartTime stays as it is, because the next delay
        // counts from the merged start.
        if (static_cast<int64_t>(preStartTime) + preDuration == slice.time &&
            last.primitiveEffect.effectId >= MIN_EXTENDABLE_ID && last.primitiveEffect.effectId % ID_PER_MS == grade &&
            extended <= MAX_MERGED_DURATION) {
            last.primitiveEffect.effectId = static_cast<int32_t>(extended) * ID_PER_MS + grade;
            preDuration = static_cast<int32_t>(extended);
            return;
        }
    }
    int64_t id = static_cast<int64_t>(slice.duration) * ID_PER_MS + grade;
    compositeEffects.push_back(PrimitiveElement(ClampToRange(static_cast<int64_t>(slice.time) - preStartTime, INT32_MIN, INT32_MAX),
                                                ClampToRange(id, INT32_MIN, INT32_MAX)));
    preStartTime = slice.time;
    preDuration = slice.duration;
}

void CustomVibrationMatcher::ProcessTransientEvent(const VibrateEvent& event, int32_t& preStartTime,
                                                   int32_t& preDuration,
                                                   std::vector<CompositeEffect>& compositeEffects)
{
    // The distance is the mean of the intensity and frequency differences, with the reference
    // intensity weakened by the factor. Intensity 50 and frequency 32 fit key 80 at factor 0.5
    // exactly, giving id 82. The comparison is strict, so the smaller id wins a tie.
    int32_t bestId = 0;
    float bestDistance = START_DISTANCE;
    for (const auto& [key, reference] : TRANSIENT_EFFECT_TABLE) {
        for (int32_t offset = 0; offset < 4; ++offset) {
            float factor = INTENSITY_FACTORS[offset];
            float distance =
                std::fabs(static_cast<float>(event.intensity) - factor * static_cast<float>(reference.intensity)) * 0.5f +
                std::fabs(static_cast<float>(event.frequency) - static_cast<float>(reference.frequency)) * 0.5f;
            if (distance < bestDistance) {
                bestDistance = distance;
                bestId = key + offset;
            }
        }
    }
    compositeEffects.push_back(
        PrimitiveElement(ClampToRange(static_cast<int64_t>(event.time) - preStartTime, INT32_MIN, INT32_MAX), bestId));
    preStartTime = event.time;
    preDuration = event.duration;
}

int32_t CustomVibrationMatcher::TransformTime(const VibratePackage& package,
                                              std::vector<CompositeEffect>& compositeEffects)
{
    CALL_LOG_ENTER;
    VibratePattern mixed = MixedWaveProcess(package);
    if (mixed.events.empty()) {
        VIB_LOGE("The events of pattern is empty");
        return -1;
    }
    int32_t preStartTime = 0;
    for (const auto& event : mixed.events) {
        compositeEffects.push_back(
            TimeElement(ClampToRange(static_cast<int64_t>(event.time) - preStartTime, INT32_MIN, INT32_MAX), event.duration));
        preStartTime = event.time;
    }
    // The closing element carries the last duration as its delay, so the delays add up to the
    // whole length: events at 0 for 200 ms and at 300 for 50 ms give delays 0, 300 and 50.
    compositeEffects.push_back(TimeElement(mixed.events.back().duration, 0));
    return 0;
}

// compositeEffects should come in empty, as the first slice may otherwise extend an element
// already there. One continuous event at 0 with 200 ms, intensity 100 and no points ends as id
// 20007 with delay 0, then id 0 with delay 200.
int32_t CustomVibrationMatcher::TransformEffect(const VibratePackage& package,
                                                std::vector<CompositeEffect>& compositeEffects)
{
    CALL_LOG_ENTER;
    VibratePattern mixed = MixedWaveProcess(package);
    if (mixed.events.empty()) {
        VIB_LOGE("The events of pattern is empty");
        return -1;
    }
    int32_t preStartTime = mixed.startTime;
    int32_t preDuration = 0;
    for (const auto& event : mixed.events) {
        if (event.tag == TAG_CONTINUOUS) {
            ProcessContinuousEvent(event, preStartTime, preDuration, compositeEffects);
        } else if (event.tag == TAG_TRANSIENT) {
            ProcessTransientEvent(event, preStartTime, preDuration, compositeEffects);
        } else {
            VIB_LOGE("Unknown event tag, tag:%{public}d", event.tag);
            // Elements of earlier events may already be in the list here, so after -1 its content
            // is incomplete.
            return -1;
        }
    }
    compositeEffects.push_back(PrimitiveElement(preDuration, 0));
    return 0;
}

}  // namespace Sensors
}  // namespace MIVO
