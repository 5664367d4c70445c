/*
 * Converts camera messages between CameraMessage and a line of text: a verb followed by fields
 * separated by single blanks. Parsing splits the line, picks the branch by verb and word count,
 * and passes each field through a helper that checks its range, so the camera manager can use slot
 * numbers and sizes from an accepted message directly. Formatting writes the fields in the same
 * order without checking them. The two functions must change together, and neither keeps state
 * between calls.
 */
#include "camera_message.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace MIVO {
namespace Pexa {
namespace {

// Two separators in a row give an empty part, while a trailing one adds nothing: "a  b" gives "a",
// "" and "b", but "a b " gives "a" and "b". Empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

// Writes the value only on success. The limit of 20 characters leaves room for the longest 64-bit
// number, a sign and 19 digits.
bool ToInt(const std::string& text, int64_t low, int64_t high, int64_t& value)
{
    if (text.empty() || text.size() > 20) {
        return false;
    }
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it, so a leftover error would
    // refuse a good number.
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

// Serves the other field types, such as enums and narrower integers, while an int64_t argument
// picks the overload above. The cast is unchecked, so the caller's range must fit T.
template <typename T>
bool ToInt(const std::string& text, int64_t low, int64_t high, T& value)
{
    int64_t parsed = 0;
    if (!ToInt(text, low, high, parsed)) {
        return false;
    }
    value = static_cast<T>(parsed);
    return true;
}

bool ToRate(const std::string& text, float& value)
{
    if (text.empty() || text.size() > 16) {
        return false;
    }
    char* end = nullptr;
    float parsed = std::strtof(text.c_str(), &end);
    // The finite test matters for "nan", which strtof accepts: both range comparisons are false
    // for it and would let it through.
    if (*end != '\0' || !std::isfinite(parsed) || parsed < 1 || parsed > 240) {
        return false;
    }
    value = parsed;
    return true;
}

bool ToFlag(const std::string& text, bool& value)
{
    if (text != "0" && text != "1") {
        return false;
    }
    value = text == "1";
    return true;
}

// Limits width and height. The stride may be four times as large, to hold a full row at four bytes
// per pixel.
constexpr int64_t SIDE_MAX = 8192;

// Whether size bytes hold height rows of the format at stride.
bool FrameFits(int32_t format, int32_t width, int32_t height, int32_t stride, uint32_t size)
{
    uint64_t rows = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    switch (static_cast<VideoPixelFormatAdapter>(format)) {
        case VideoPixelFormatAdapter::FORMAT_RGBA_8888:
            // Four bytes per pixel: a 640x480 frame needs a stride of at least 2560, and with that
            // stride 1228800 bytes.
            return static_cast<int64_t>(stride) >= static_cast<int64_t>(width) * 4 && size >= rows;
        case VideoPixelFormatAdapter::FORMAT_YCBCR_420_888:
        case VideoPixelFormatAdapter::FORMAT_YUV_420_SP:
            // Full-size brightness rows plus half as much for colour, rounded up: 640x480 at
            // stride 640 needs 307200 + 153600 = 460800 bytes.
            return stride >= width && size >= rows + (rows + 1) / 2;
        // Compressed data has no fixed row size, so stride and height say nothing about its
        // length.
        case VideoPixelFormatAdapter::FORMAT_JPEG:
            return size > 0;
        default:
            return false;
    }
}

// Reads a list such as "640x480@30/1,1280x720@15/1". One bad or empty item fails the whole list,
// and so does an empty list; formats may then hold the items read before the failure.
bool ParseFormats(const std::string& text, std::vector<FormatAdapter>& formats)
{
    for (const std::string& item : Split(text, ',')) {
        size_t x = item.find('x');
        size_t at = item.find('@');
        size_t slash = item.find('/');
        if (x == std::string::npos || at == std::string::npos || slash == std::string::npos || !(x < at && at < slash)) {
            return false;
        }
        FormatAdapter format;
        // In "640x480@30/1" the marks stand at 3, 7 and 10, so the pieces cut out are "640",
        // "480", "30" and "1".
        if (!ToInt(item.substr(0, x), 1, SIDE_MAX, format.width) ||
            !ToInt(item.substr(x + 1, at - x - 1), 1, SIDE_MAX, format.height) ||
            !ToRate(item.substr(at + 1, slash - at - 1), format.frameRate) ||
            !ToInt(item.substr(slash + 1), 0, 4, format.pixelFormat)) {
            return false;
        }
        formats.push_back(format);
    }
    return !formats.empty();
}

// Default stream formatting keeps six significant digits and drops trailing zeros: 30 becomes "30"
// and 29.97 stays "29.97".
std::string RateText(float rate)
{
    std::ostringstream out;
    out << rate;
    return out.str();
}

}  // namespace

// Returns true only if every field passes. After a false result out may be partly filled, so
// callers must not use it.
bool ParseCameraMessage(const char* data, size_t size, CameraMessage& out)
{
    if (data == nullptr || size == 0 || size > CAMERA_MESSAGE_MAX) {
        return false;
    }
    std::string text(data, size);
    // One closing newline is optional; any other line break is refused below.
    if (text.back() == '\n') {
        text.pop_back();
    }
    // The explicit length puts the zero byte into the search set; without it the literal would end
    // there and embedded zeros would pass.
    if (text.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) {
        return false;
    }
    std::vector<std::string> words = Split(text, ' ');
    if (words.empty()) {
        return false;
    }
    const std::string& verb = words[0];
    out = CameraMessage();
    // At least nine words rather than exactly nine, because the display name comes last and may
    // contain blanks.
    if (verb == "device" && words.size() >= 9) {
        out.kind = CameraMessage::Kind::DEVICE;
        VideoDeviceDescriptorAdapter& device = out.device;
        device.deviceId = words[1];
        if (device.deviceId.empty() || !ToInt(words[2], 0, 2, device.facing) ||
            !ToInt(words[3], 0, 2, device.connectType) || !ToFlag(words[4], device.panSupport) ||
            !ToFlag(words[5], device.tiltSupport) || !ToFlag(words[6], device.zoomSupport) ||
            !ParseFormats(words[7], device.supportCaptureFormats)) {
            return false;
        }
        // The name is the rest of the line, blanks and all.
        size_t at = 0;
        // Steps past the eight blanks before the name. Nine or more words guarantee that those
        // blanks exist, so find cannot fail here.
        for (int separators = 0; separators < 8; ++separators) {
            at = text.find(' ', at) + 1;
        }
        device.displayName = text.substr(at);
        return !device.displayName.empty();
    }
    if (verb == "frame" && words.size() == 11) {
        out.kind = CameraMessage::Kind::FRAME;
        CameraFrameInfo& frame = out.frame;
        // These ranges protect the receiver: the slot indexes its table, and the size is compared
        // with the mapped file. Rotation must be 0, 90, 180 or 270, so 45 is in range but fails
        // the remainder test.
        if (!ToInt(words[1], 0, CAMERA_SLOTS - 1, frame.slot) || !ToInt(words[2], 0, INT64_MAX, frame.sequence) ||
            !ToInt(words[3], 1, SIDE_MAX, frame.width) || !ToInt(words[4], 1, SIDE_MAX, frame.height) ||
            !ToInt(words[5], 1, SIDE_MAX * 4, frame.stride) || !ToInt(words[6], 0, 3, frame.format) ||
            !ToInt(words[7], 1, CAMERA_FRAME_MAX, frame.size) || !ToInt(words[8], 0, 270, frame.rotation.rotation) ||
            frame.rotation.rotation % 90 != 0 || !ToFlag(words[9], frame.rotation.isFlipX) ||
            !ToFlag(words[10], frame.rotation.isFlipY)) {
            return false;
        }
        // Fields that are each in range can still disagree, so the size is finally checked against
        // the format, stride and height.
        return FrameFits(frame.format, frame.width, frame.height, frame.stride, frame.size);
    }
    if (verb == "status" && words.size() == 3) {
        out.kind = CameraMessage::Kind::STATUS;
        out.deviceId = words[2];
        return ToInt(words[1], 0, 3, out.code) && !out.deviceId.empty();
    }
    if (verb == "error" && words.size() == 2) {
        out.kind = CameraMessage::Kind::ERROR;
        return ToInt(words[1], 1, 1000, out.code);
    }
    if (verb == "start" && words.size() == 7) {
        out.kind = CameraMessage::Kind::START;
        out.deviceId = words[1];
        return !out.deviceId.empty() && ToInt(words[2], 1, SIDE_MAX, out.params.width) &&
               ToInt(words[3], 1, SIDE_MAX, out.params.height) && ToRate(words[4], out.params.frameRate) &&
               ToInt(words[5], 0, 4, out.params.pixelFormat) && ToFlag(words[6], out.params.enableFaceDetection);
    }
    if (verb == "ready" && words.size() == 1) {
        out.kind = CameraMessage::Kind::READY;
        return true;
    }
    if (verb == "stop" && words.size() == 1) {
        out.kind = CameraMessage::Kind::STOP;
        return true;
    }
    if (verb == "release" && words.size() == 2) {
        out.kind = CameraMessage::Kind::RELEASE;
        return ToInt(words[1], 0, CAMERA_SLOTS - 1, out.frame.slot);
    }
    return false;
}

// Adds no closing newline and checks nothing, so a device id must be a single word; a blank in it
// would shift the fields that follow when the line is parsed.
std::string FormatCameraMessage(const CameraMessage& message)
{
    std::ostringstream out;
    switch (message.kind) {
        case CameraMessage::Kind::DEVICE: {
            const VideoDeviceDescriptorAdapter& device = message.device;
            // Streams print bool as 0 or 1 by default, which is the form ToFlag accepts.
            out << "device " << device.deviceId << ' ' << device.facing << ' ' << device.connectType << ' '
                << device.panSupport << ' ' << device.tiltSupport << ' ' << device.zoomSupport << ' ';
            for (size_t i = 0; i < device.supportCaptureFormats.size(); ++i) {
                const FormatAdapter& format = device.supportCaptureFormats[i];
                // The comma goes before every item but the first, since an empty item would make
                // ParseFormats refuse the list.
                out << (i > 0 ? "," : "") << format.width << 'x' << format.height << '@' << RateText(format.frameRate)
                    << '/' << format.pixelFormat;
            }
            out << ' ' << device.displayName;
            break;
        }
        case CameraMessage::Kind::FRAME: {
            const CameraFrameInfo& frame = message.frame;
            out << "frame " << frame.slot << ' ' << frame.sequence << ' ' << frame.width << ' ' << frame.height << ' '
                << frame.stride << ' ' << frame.format << ' ' << frame.size << ' ' << frame.rotation.rotation << ' '
                << frame.rotation.isFlipX << ' ' << frame.rotation.isFlipY;
            break;
        }
        case CameraMessage::Kind::STATUS: out << "status " << message.code << ' ' << message.deviceId; break;
        case CameraMessage::Kind::ERROR: out << "error " << message.code; break;
        case CameraMessage::Kind::START:
            out << "start " << message.deviceId << ' ' << message.params.width << ' ' << message.params.height << ' '
                << RateText(message.params.frameRate) << ' ' << message.params.pixelFormat << ' '
                << message.params.enableFaceDetection;
            break;
        case CameraMessage::Kind::READY: out << "ready"; break;
        case CameraMessage::Kind::STOP: out << "stop"; break;
        case CameraMessage::Kind::RELEASE: out << "release " << message.frame.slot; break;
    }
    return out.str();
}

}  // namespace Pexa
}  // namespace MIVO
