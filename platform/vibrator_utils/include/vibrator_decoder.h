// Decoder of custom vibration files (format in ../DECODER_FORMAT.md): the
// factory gives a decoder, the decoder reads the bytes [offset, offset +
// length) of a descriptor with pread and fills a package.
#ifndef MIVO_PLATFORM_VIBRATOR_DECODER_H
#define MIVO_PLATFORM_VIBRATOR_DECODER_H

#include <cstdint>
#include <memory>

#include "vibrator_infos.h"

namespace MIVO {
namespace Sensors {

// The largest file part a decoder reads.
constexpr int64_t MAX_VIBRATION_FILE_BYTES = 64 * 1024;

class VibratorDecoder {
public:
    VibratorDecoder() = default;
    virtual ~VibratorDecoder() = default;
    VibratorDecoder(const VibratorDecoder&) = delete;
    VibratorDecoder& operator=(const VibratorDecoder&) = delete;
    // 0 with the package replaced; -1 (with a log line) for a part that
    // cannot be read, is not the format, or is not playable
    // (IsPlayablePackage). The descriptor is neither closed nor moved.
    virtual int32_t Decode(const RawFileDescriptor& rawFd, VibratePackage& package) = 0;
};

class DefaultVibratorDecoderFactory {
public:
    DefaultVibratorDecoderFactory() = default;
    DefaultVibratorDecoderFactory(const DefaultVibratorDecoderFactory&) = delete;
    DefaultVibratorDecoderFactory& operator=(const DefaultVibratorDecoderFactory&) = delete;
    std::unique_ptr<VibratorDecoder> CreateDecoder();
};

// The decoding of text already read, for fuzzing: the same rules.
int32_t DecodeVibrationText(const std::string& text, VibratePackage& package);

}  // namespace Sensors
}  // namespace MIVO

#endif
