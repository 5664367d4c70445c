// One codec's capabilities: what it does and the values it accepts.
#ifndef MIVO_MEDIA_AVCODEC_INFO_H
#define MIVO_MEDIA_AVCODEC_INFO_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace MIVO {
namespace Media {

// A closed interval. Nothing keeps min <= max: the capability file may give
// "5--3", which stays 5 to -3.
struct Range {
    int32_t min = 0;
    int32_t max = 0;
    Range() = default;
    Range(int32_t lower, int32_t upper) : min(lower), max(upper) {}
    bool InRange(int32_t value) const { return value >= min && value <= max; }
    bool operator==(const Range& other) const { return min == other.min && max == other.max; }
};

struct ImgSize {
    int32_t width = 0;
    int32_t height = 0;
    ImgSize() = default;
    ImgSize(int32_t w, int32_t h) : width(w), height(h) {}
    // Map keys order by width, then height.
    bool operator<(const ImgSize& other) const
    {
        return width < other.width || (width == other.width && height < other.height);
    }
    bool operator==(const ImgSize& other) const { return width == other.width && height == other.height; }
};

enum AVCodecType : int32_t {
    AVCODEC_TYPE_NONE = -1,
    AVCODEC_TYPE_VIDEO_ENCODER = 0,
    AVCODEC_TYPE_VIDEO_DECODER = 1,
    AVCODEC_TYPE_AUDIO_ENCODER = 2,
    AVCODEC_TYPE_AUDIO_DECODER = 3,
};

// A plain value: copies own all their storage. Field names are the
// attribute names of the capability file.
struct CapabilityData {
    std::string codecName;
    int32_t codecType = AVCODEC_TYPE_NONE;
    std::string mimeType;
    bool isVendor = false;
    Range bitrate;
    Range channels;
    Range complexity;
    Range alignment;
    Range width;
    Range height;
    Range frameRate;
    Range encodeQuality;
    Range quality;
    Range blockPerFrame;
    Range blockPerSecond;
    ImgSize blockSize;
    std::vector<int32_t> sampleRate;
    std::vector<int32_t> format;
    std::vector<int32_t> profiles;
    std::vector<int32_t> bitrateMode;
    std::vector<int32_t> levels;
    std::map<int32_t, std::vector<int32_t>> profileLevelsMap;
    std::map<ImgSize, Range> measuredFrameRate;
    // Carried for the hardware codec plug-in; the file never sets it.
    bool componentFlag = false;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_AVCODEC_INFO_H
