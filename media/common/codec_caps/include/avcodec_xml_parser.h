// Reader of the codec capability file ("/etc/codec/codec_caps.xml"; the
// environment variable MIVO_CODEC_CAPS_FILE, read at each load, names
// another file). The syntax is described in ../FORMAT.md.
#ifndef MIVO_MEDIA_AVCODEC_XML_PARSER_H
#define MIVO_MEDIA_AVCODEC_XML_PARSER_H

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "avcodec_info.h"

namespace MIVO {
namespace Media {

class __attribute__((visibility("default"))) AVCodecXmlParser {
public:
    AVCodecXmlParser();
    // Frees the parsed document.
    ~AVCodecXmlParser();
    AVCodecXmlParser(const AVCodecXmlParser&) = delete;
    AVCodecXmlParser& operator=(const AVCodecXmlParser&) = delete;

    // The file the next LoadConfiguration reads.
    static std::string ConfigurationPath();

    // Reads and keeps the document; false when libxml2 gives none.
    bool LoadConfiguration();
    // Walks the document; false only when it has no root element. Codec
    // elements with a refused value are left out.
    bool Parse();
    // The records read, in file order: a copy, or on a reader about to go
    // away (std::move(reader).GetCapabilityDataArray()) the records themselves.
    std::vector<CapabilityData> GetCapabilityDataArray() const&;
    std::vector<CapabilityData> GetCapabilityDataArray() &&;

    // The value syntaxes, public for their tests and fuzz target.
    static bool TransStrAsRange(const std::string& str, Range& range);
    static bool TransStrAsSize(const std::string& str, ImgSize& size);
    // Tokens at every delimiter (a missing final one is added); false for
    // an empty text.
    static bool SpiltKeyList(const std::string& str, const std::string& delim, std::vector<std::string>& keys);
    // A list value: tokens through the word table their first token picks,
    // or as numbers; false for a refused list.
    static bool TransStrAsList(const std::string& str, std::vector<int32_t>& values);
    static bool TransStrAsMeasuredFrameRate(const std::string& str, std::map<ImgSize, Range>& rates);

private:
    enum NodeName : int {
        CODECS = 0,
        AUDIO_CODECS,
        VIDEO_CODECS,
        AUDIO_DECODER,
        AUDIO_ENCODER,
        VIDEO_DECODER,
        VIDEO_ENCODER,
        UNKNOWN,
    };

    void ParseInternal(xmlNode* node);
    static int GetNodeNameAsInt(const xmlNode* node);
    bool ParseData(xmlNode* node);
    bool SetCapabilityData(CapabilityData& data, const char* key, const std::string& value) const;
    static bool SetCapabilityIntData(int32_t& field, const char* key, const std::string& value);
    static bool SetCapabilityBoolData(bool& field, const char* key, const std::string& value);
    static bool SetCapabilityRangeData(Range& field, const char* key, const std::string& value);
    static bool SetCapabilitySizeData(ImgSize& field, const char* key, const std::string& value);
    static bool SetCapabilityHashRangeData(std::map<ImgSize, Range>& field, const char* key,
                                           const std::string& value);
    static bool SetCapabilityVectorData(std::vector<int32_t>& field, const char* key,
                                        const std::string& value);
    static bool TransStrAsIntegerArray(const std::vector<std::string_view>& tokens, std::vector<int32_t>& values);
    static bool IsNumberArray(const std::vector<std::string_view>& tokens);

    std::vector<CapabilityData> capabilityDataArray_;
    xmlDoc* doc_ = nullptr;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_AVCODEC_XML_PARSER_H
