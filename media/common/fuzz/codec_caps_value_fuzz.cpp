// The value converters of the capability file: the first byte picks range,
// size, list or measured frame rate; the rest is the attribute text.
#include <cstdint>
#include <string>

#include "avcodec_xml_parser.h"
#include "fuzz_quiet.h"

using MIVO::Media::AVCodecXmlParser;

// The returned path is unused; the call matters for its side effect of setting the parameter
// directory and log socket variables before the first input runs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    (void)FuzzScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no selector, and size - 1 below would wrap around.
    if (size == 0) {
        return 0;
    }
    // The explicit length keeps embedded NUL bytes in the text; a one-byte input gives an empty
    // text.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // A first byte of 6, for example, gives 6 % 4 = 2, the list converter.
    switch (data[0] % 4) {
        case 0: {
            MIVO::Media::Range range;
            // Rejecting the text is a valid outcome; only an accepted range without a '-' traps.
            if (AVCodecXmlParser::TransStrAsRange(text, range) && text.find('-') == std::string::npos) {
                __builtin_trap();
            }
            break;
        }
        case 1: {
            MIVO::Media::ImgSize imgSize;
            if (AVCodecXmlParser::TransStrAsSize(text, imgSize) && text.find('x') == std::string::npos) {
                __builtin_trap();
            }
            break;
        }
        case 2: {
            std::vector<int32_t> values;
            // Never more values than tokens.
            size_t tokens = 1;
            // "1,,2" has two commas, so at most three values may come back.
            for (char c : text) {
                tokens += c == ',' ? 1 : 0;
            }
            if (AVCodecXmlParser::TransStrAsList(text, values) && values.size() > tokens) {
                __builtin_trap();
            }
            break;
        }
        default: {
            std::map<MIVO::Media::ImgSize, MIVO::Media::Range> rates;
            size_t entries = 1;
            for (char c : text) {
                entries += c == ',' ? 1 : 0;
            }
            // Entries with an equal size share one map key, so fewer rates than entries is fine.
            if (AVCodecXmlParser::TransStrAsMeasuredFrameRate(text, rates) && rates.size() > entries) {
                __builtin_trap();
            }
            break;
        }
    }
    return 0;
}
