// Turns a custom vibration package into what a vibrator without HD haptics
// plays: a time series of on-periods (TransformTime) or a sequence of
// primitive waveforms chosen by number (TransformEffect). Keeps no state;
// the play thread makes one per play. Times in ms, intensities and
// frequencies on the package's 0..100 scales.
//
// Every element's delay counts from the start of the previous element; the
// closing element's from the start of the last piece, so it spans the end.
#ifndef MIVO_REVUVIDIDO_CUSTOM_VIBRATION_MATCHER_H
#define MIVO_REVUVIDIDO_CUSTOM_VIBRATION_MATCHER_H

#include <cstdint>
#include <vector>

#include "i_vibrator_zoqa_connection.h"
#include "vibrator_infos.h"

namespace MIVO {
namespace Sensors {

using ZOQA::Vibrator::V1_1::CompositeEffect;

// A piece of a continuous event.
struct VibrateSlice {
    int32_t time = 0;
    int32_t duration = 0;
    int32_t intensity = 0;
    int32_t frequency = 0;
};

class CustomVibrationMatcher {
public:
    CustomVibrationMatcher() = default;
    CustomVibrationMatcher(const CustomVibrationMatcher&) = delete;
    CustomVibrationMatcher& operator=(const CustomVibrationMatcher&) = delete;

    // Appends the time series; 0, or -1 when the package holds no events.
    int32_t TransformTime(const VibratePackage& package, std::vector<CompositeEffect>& compositeEffects);
    // Appends the primitive sequence; 0, or -1 without events or at an
    // unknown tag (what was appended before it stays).
    int32_t TransformEffect(const VibratePackage& package, std::vector<CompositeEffect>& compositeEffects);

    // The steps, public for tests.
    // y1 + (y2 - y1) / (x2 - x1) * (x - x1) in single precision, truncated.
    static int32_t Interpolation(int32_t x1, int32_t x2, int32_t y1, int32_t y2, int32_t x);
    // Gives a pointless event its default curve, raises short durations to
    // 15 and makes the points absolute and scaled.
    static void PreProcessEvent(VibrateEvent& event);
    // All events of the package, absolute and pre-processed, overlapping
    // ones merged into continuous events.
    static VibratePattern MixedWaveProcess(const VibratePackage& package);
    // One ascending curve of two ascending ones; inside their overlap each
    // point takes the larger intensity and the mean frequency of both.
    static std::vector<VibrateCurvePoint> MergeCurve(const std::vector<VibrateCurvePoint>& left,
                                                     const std::vector<VibrateCurvePoint>& right);
    static void ProcessContinuousEvent(const VibrateEvent& event, int32_t& preStartTime, int32_t& preDuration,
                                       std::vector<CompositeEffect>& compositeEffects);
    static void ProcessContinuousEventSlice(const VibrateSlice& slice, int32_t& preStartTime, int32_t& preDuration,
                                            std::vector<CompositeEffect>& compositeEffects);
    static void ProcessTransientEvent(const VibrateEvent& event, int32_t& preStartTime, int32_t& preDuration,
                                      std::vector<CompositeEffect>& compositeEffects);
};

}  // namespace Sensors
}  // namespace MIVO

#endif
