// Arbitrary bytes as the capability file, through a temporary file and the
// file override.
#include <cstdint>
#include <fstream>

#include "avcodec_xml_parser.h"
#include "fuzz_quiet.h"

namespace {
// libxml2's own messages about broken documents.
void DropXmlMessage(void*, const char*, ...) {}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string dir = FuzzScratchDirectory();
    setenv("MIVO_CODEC_CAPS_FILE", (dir + "/codec_caps.xml").c_str(), 1);
    xmlSetGenericErrorFunc(nullptr, DropXmlMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(MIVO::Media::AVCodecXmlParser::ConfigurationPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    MIVO::Media::AVCodecXmlParser parser;
    if (parser.LoadConfiguration() && parser.Parse()) {
        for (const auto& record : parser.GetCapabilityDataArray()) {
            // A kept record holds only values its syntax admits.
            if (record.codecType < -1 || record.codecType > 3) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
