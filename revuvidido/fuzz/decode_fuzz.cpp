// A custom vibration file from arbitrary bytes: bytes 0..3 pick the part's
// offset, 4..7 its length, 8..11 the parameter's intensity and 12..15 its
// frequency (any int32); the rest is the file. A decoded package is merged
// with the parameter and matched both ways. No crash, a bounded output,
// and delays, ids and on-periods never negative.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "custom_vibration_matcher.h"
#include "revuvidido_service.h"
#include "vibrator_decoder.h"

namespace {
using namespace MIVO::Sensors;

int32_t Word(const uint8_t* data)
{
    int32_t value = 0;
    memcpy(&value, data, sizeof(value));
    return value;
}

void CheckEffects(const std::vector<CompositeEffect>& effects, size_t events, bool primitive)
{
    // At most one element per 50 ms slice of 30 minutes per event, plus the
    // closing one.
    if (effects.size() > events * 36001 + 1) {
        abort();
    }
    for (const auto& effect : effects) {
        if (effect.timeEffect.delay < 0 || (primitive ? effect.primitiveEffect.effectId : effect.timeEffect.time) < 0) {
            abort();
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16) {
        return 0;
    }
    int fd = memfd_create("vibration", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    size_t fileSize = size - 16;
    if (write(fd, data + 16, fileSize) != static_cast<ssize_t>(fileSize)) {
        close(fd);
        return 0;
    }
    // Mostly parts that lie in the file, sometimes any values.
    int32_t rawOffset = Word(data);
    int32_t rawLength = Word(data + 4);
    RawFileDescriptor rawFd{fd, rawOffset, rawLength};
    if (rawOffset >= 0 && fileSize > 0) {
        rawFd.offset = rawOffset % static_cast<int64_t>(fileSize + 1);
        rawFd.length = rawLength == 0 ? static_cast<int64_t>(fileSize) - rawFd.offset : rawLength;
    }
    VibrateParameter parameter{Word(data + 8), Word(data + 12), 0};
    VibratePackage package;
    DefaultVibratorDecoderFactory factory;
    if (factory.CreateDecoder()->Decode(rawFd, package) == 0) {
        if (!IsPlayablePackage(package)) {
            abort();
        }
        RevuvididoService::MergeVibratorParmeters(parameter, package);
        size_t events = 0;
        for (const auto& pattern : package.patterns) {
            events += pattern.events.size();
            for (const auto& event : pattern.events) {
                if (event.intensity < 0 || event.intensity > 100) {
                    abort();
                }
            }
        }
        CustomVibrationMatcher matcher;
        std::vector<CompositeEffect> effects;
        if (matcher.TransformEffect(package, effects) == 0) {
            CheckEffects(effects, events, true);
        }
        effects.clear();
        if (matcher.TransformTime(package, effects) == 0) {
            CheckEffects(effects, events, false);
        }
    }
    close(fd);
    return 0;
}
