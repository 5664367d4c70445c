// codec_caps_dump [--file F]: prints the records of the capability file, a
// block per codec in file order.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "avcodec_xml_parser.h"

namespace {

using MIVO::Media::CapabilityData;
using MIVO::Media::ImgSize;
using MIVO::Media::Range;

// Both ends are included in the text, so Range(1, 30) prints as 1-30.
std::string RangeText(const Range& range)
{
    return std::to_string(range.min) + "-" + std::to_string(range.max);
}

std::string SizeText(const ImgSize& size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Works for element types that std::to_string accepts. The comma goes before each value but the
// first: {44100, 48000} becomes 44100,48000, and an empty list gives an empty text, so its line
// shows just the label.
template <typename T>
std::string ListText(const std::vector<T>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(values[i]);
    }
    return text;
}

// Collects the whole block in memory and writes it with a single call. Fields are printed even
// when the file left them unset, so every block has the same lines in the same order.
void PrintRecord(const CapabilityData& data)
{
    std::ostringstream out;
    out << "codecName: " << data.codecName << "\n"
        << "codecType: " << data.codecType << "\n"
        << "mimeType: " << data.mimeType << "\n"
        << "isVendor: " << (data.isVendor ? "true" : "false") << "\n"
        << "bitrate: " << RangeText(data.bitrate) << "\n"
        << "channels: " << RangeText(data.channels) << "\n"
        << "complexity: " << RangeText(data.complexity) << "\n"
        << "alignment: " << RangeText(data.alignment) << "\n"
        << "width: " << RangeText(data.width) << "\n"
        << "height: " << RangeText(data.height) << "\n"
        << "frameRate: " << RangeText(data.frameRate) << "\n"
        << "encodeQuality: " << RangeText(data.encodeQuality) << "\n"
        << "quality: " << RangeText(data.quality) << "\n"
        << "blockPerFrame: " << RangeText(data.blockPerFrame) << "\n"
        << "blockPerSecond: " << RangeText(data.blockPerSecond) << "\n"
        << "blockSize: " << SizeText(data.blockSize) << "\n"
        << "sampleRate: " << ListText(data.sampleRate) << "\n"
        << "format: " << ListText(data.format) << "\n"
        << "profiles: " << ListText(data.profiles) << "\n"
        << "bitrateMode: " << ListText(data.bitrateMode) << "\n"
        << "levels: " << ListText(data.levels) << "\n"
        << "profileLevelsMap:";
    // Each entry brings its own leading space, which is why the label above has none after its
    // colon. Levels 4 and 5 under profile 1 print as " 1=4,5".
    for (const auto& [profile, levels] : data.profileLevelsMap) {
        out << " " << profile << "=" << ListText(levels);
    }
    out << "\nmeasuredFrameRate:";
    // A size of 320x240 with the range 1-30 prints as " 320x240@1-30".
    for (const auto& [size, range] : data.measuredFrameRate) {
        out << " " << SizeText(size) << "@" << RangeText(range);
    }
    // The second line break leaves an empty line that separates this block from the next.
    out << "\ncomponentFlag: " << (data.componentFlag ? "true" : "false") << "\n\n";
    std::fputs(out.str().c_str(), stdout);
}

}  // namespace

// Exit status is 0 when the records were printed, 1 when the file could not be loaded or parsed,
// and 2 for bad arguments.
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // A trailing --file without a value fails the second condition and ends in the usage
        // message.
        if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
            // The file name reaches the parser through the environment, so this has to happen
            // before the parser is used. The increment also steps over the value; if the option is
            // repeated, the last one wins.
            setenv("MIVO_CODEC_CAPS_FILE", argv[++i], 1);
        } else {
            std::fprintf(stderr, "usage: %s [--file F]\n", argv[0]);
            return 2;
        }
    }
    MIVO::Media::AVCodecXmlParser parser;
    std::string path = MIVO::Media::AVCodecXmlParser::ConfigurationPath();
    // Parse works on what LoadConfiguration has read, so the order matters, and a failed load
    // skips the parse.
    if (!parser.LoadConfiguration() || !parser.Parse()) {
        std::fprintf(stderr, "codec_caps_dump: cannot read %s\n", path.c_str());
        return 1;
    }
    // Reads from the parser and not from the registry, so codecs registered at run time do not
    // appear.
    for (const auto& data : parser.GetCapabilityDataArray()) {
        PrintRecord(data);
    }
    return 0;
}
