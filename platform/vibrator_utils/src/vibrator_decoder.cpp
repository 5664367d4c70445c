/*
 * Turns a part of a file holding JSON text into a vibration package. The part is first read whole
 * into memory, then parsed, copied field by field into a local package and checked with
 * IsPlayablePackage. The caller's package is assigned only after the last check, so a refusal at
 * an earlier stage leaves it as it was. Unknown JSON keys are ignored.
 */
#include "vibrator_decoder.h"

#include <unistd.h>

#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "vulog/log.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD002701, "VibratorDecoder"};
constexpr int32_t DECODE_ERROR = -1;
using Json = nlohmann::json;

// Reads an int32 field; absent fields take def when optional.
bool ReadField(const Json& object, const char* name, bool required, int32_t def, int32_t& value)
{
    auto it = object.find(name);
    if (it == object.end()) {
        // An absent required field also sets value to def, but the false result makes the callers
        // give up the whole text.
        value = def;
        return !required;
    }
    // A quoted "1" and a fraction such as 0.5 both stop here; nothing is rounded or converted.
    if (!it->is_number_integer()) {
        return false;
    }
    // An unsigned value above INT32_MAX becomes INT64_MAX so that the range test refuses it.
    // Converted directly, 18446744073709551615 would turn into -1 and pass as a valid int32.
    int64_t number = it->is_number_unsigned() ? (it->get<uint64_t>() > INT32_MAX ? INT64_MAX : it->get<int64_t>())
                                              : it->get<int64_t>();
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

bool ReadPoint(const Json& object, VibrateCurvePoint& point)
{
    return object.is_object() && ReadField(object, "time", true, 0, point.time) &&
           ReadField(object, "intensity", true, 0, point.intensity) &&
           ReadField(object, "frequency", true, 0, point.frequency);
}

bool ReadEvent(const Json& object, VibrateEvent& event)
{
    if (!object.is_object() || !ReadField(object, "tag", true, 0, event.tag) ||
        !ReadField(object, "time", true, 0, event.time) || !ReadField(object, "duration", false, 0, event.duration) ||
        !ReadField(object, "intensity", true, 0, event.intensity) ||
        !ReadField(object, "frequency", true, 0, event.frequency) || !ReadField(object, "index", false, 0, event.index)) {
        return false;
    }
    auto points = object.find("points");
    // An event without points is valid and keeps its empty list.
    if (points == object.end()) {
        return true;
    }
    if (!points->is_array() || points->size() > MAX_POINT_COUNT) {
        return false;
    }
    for (const auto& item : *points) {
        VibrateCurvePoint point;
        if (!ReadPoint(item, point)) {
            return false;
        }
        event.points.push_back(point);
    }
    return true;
}

bool ReadPattern(const Json& object, VibratePattern& pattern)
{
    if (!object.is_object() || !ReadField(object, "startTime", true, 0, pattern.startTime)) {
        return false;
    }
    auto events = object.find("events");
    // The list of events has to be present but may be empty. Its size is tested before an event is
    // copied.
    if (events == object.end() || !events->is_array() || events->size() > MAX_EVENT_COUNT) {
        return false;
    }
    for (const auto& item : *events) {
        VibrateEvent event;
        if (!ReadEvent(item, event)) {
            return false;
        }
        pattern.events.push_back(std::move(event));
    }
    return true;
}

class JsonVibratorDecoder : public VibratorDecoder {
public:
    int32_t Decode(const RawFileDescriptor& rawFd, VibratePackage& package) override
    {
        // The length is known to be 1 to 65536 when the last test runs, so its subtraction cannot
        // overflow, whereas offset + length could. The length limit also bounds the buffer
        // allocated below.
        if (rawFd.fd < 0 || rawFd.offset < 0 || rawFd.length <= 0 || rawFd.length > MAX_VIBRATION_FILE_BYTES ||
            rawFd.offset > std::numeric_limits<off_t>::max() - rawFd.length) {
            VuviewDFX::VuLog::Error(LABEL, "in %{public}s Invalid file part, offset:%{public}lld, length:%{public}lld",
                                    "Decode", static_cast<long long>(rawFd.offset),
                                    static_cast<long long>(rawFd.length));
            return DECODE_ERROR;
        }
        std::string text(static_cast<size_t>(rawFd.length), '\0');
        size_t done = 0;
        // pread may return fewer bytes than asked, so the loop goes on from done until the buffer
        // is full.
        while (done < text.size()) {
            ssize_t n = pread(rawFd.fd, &text[done], text.size() - done, static_cast<off_t>(rawFd.offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Zero means the file ends before the part does. That is refused too, since the rest
            // of the buffer would still hold zero bytes.
            if (n <= 0) {
                VuviewDFX::VuLog::Error(LABEL, "in %{public}s File part cut or unreadable at %{public}zu", "Decode",
                                        done);
                return DECODE_ERROR;
            }
            done += static_cast<size_t>(n);
        }
        return DecodeVibrationText(text, package);
    }
};
}  // namespace

int32_t DecodeVibrationText(const std::string& text, VibratePackage& package)
{
    // With exceptions turned off, a syntax error gives a discarded value, which is tested below.
    Json root = Json::parse(text, nullptr, false);
    VibratePackage decoded;
    bool read = !root.is_discarded() && root.is_object();
    auto patterns = read ? root.find("patterns") : root.end();
    // The order matters: patterns may be dereferenced only once it is known to differ from end().
    read = read && patterns != root.end() && patterns->is_array() && patterns->size() <= MAX_PATTERN_COUNT;
    if (read) {
        for (const auto& item : *patterns) {
            VibratePattern pattern;
            if (!ReadPattern(item, pattern)) {
                read = false;
                break;
            }
            decoded.patterns.push_back(std::move(pattern));
        }
    }
    if (!read) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s Not a vibration file", "Decode");
        return DECODE_ERROR;
    }
    // The readers above check only shape and int32 range; order, limits and durations are judged
    // here.
    std::string why;
    if (!IsPlayablePackage(decoded, &why)) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s Vibration not playable: %{public}s", "Decode", why.c_str());
        return DECODE_ERROR;
    }
    package = std::move(decoded);
    return 0;
}

std::unique_ptr<VibratorDecoder> DefaultVibratorDecoderFactory::CreateDecoder()
{
    return std::make_unique<JsonVibratorDecoder>();
}

}  // namespace Sensors
}  // namespace MIVO
