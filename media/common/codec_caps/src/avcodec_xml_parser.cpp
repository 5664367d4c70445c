#include "avcodec_xml_parser.h"

#include <cstdlib>
#include <map>
#include <unordered_map>

#include "media_log.h"
#include "string_ex.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVCodecXmlParser");
constexpr const char* DEFAULT_CAPS_FILE = "/etc/codec/codec_caps.xml";
constexpr const char* CAPS_FILE_ENV = "MIVO_CODEC_CAPS_FILE";
}  // namespace

namespace MIVO {
namespace Media {
namespace {

using WordTable = std::unordered_map<std::string, int32_t>;

const WordTable& CodecTypeTable()
{
    static const WordTable table = {
        {"VIDEO_ENCODER", AVCODEC_TYPE_VIDEO_ENCODER},
        {"VIDEO_DECODER", AVCODEC_TYPE_VIDEO_DECODER},
        {"AUDIO_ENCODER", AVCODEC_TYPE_AUDIO_ENCODER},
        {"AUDIO_DECODER", AVCODEC_TYPE_AUDIO_DECODER},
    };
    return table;
}

// One table for every video codec; the numbers restart per codec.
const WordTable& VideoProfileTable()
{
    static const WordTable table = {
        {"H263BackwardCompatible", 0}, {"H263Baseline", 1}, {"H263H320Coding", 2},
        {"H263HighCompression", 3}, {"H263HighLatency", 4}, {"H263ISWV2", 5},
        {"H263ISWV3", 6}, {"H263Interlace", 7}, {"H263Internet", 8},
        {"AVCBaseline", 0}, {"AVCHighCompression", 1}, {"AVCConstrainedHigh", 2},
        {"AVCExtended", 3}, {"AVCHigh", 4}, {"AVCHigh10", 5},
        {"AVCHigh422", 6}, {"AVCHigh444", 7}, {"AVCMain", 8},
        {"HEVCMain", 0}, {"HEVCMain10", 1}, {"HEVCMainStill", 2},
        {"MPEG2_422", 0}, {"MPEG2High", 1}, {"MPEG2Main", 2},
        {"MPEG2SNR", 3}, {"MPEG2Simple", 4}, {"MPEG2Spatial", 5},
        {"MPEG4AdvancedCoding", 0}, {"MPEG4AdvancedCore", 1}, {"MPEG4AdvancedRealTime", 2},
        {"MPEG4AdvancedScalable", 3}, {"MPEG4AdvancedSimple", 4}, {"MPEG4BasicAnimated", 5},
        {"MPEG4Core", 6}, {"MPEG4CoreScalable", 7}, {"MPEG4Hybrid", 8},
        {"MPEG4Main", 9}, {"MPEG4Nbit", 10}, {"MPEG4ScalableTexture", 11},
        {"MPEG4Simple", 12}, {"MPEG4SimpleFBA", 13}, {"MPEG4SimpleFace", 14},
        {"MPEG4SimpleScalable", 15},
        {"VP8Main", 0},
    };
    return table;
}

const WordTable& AacProfileTable()
{
    static const WordTable table = {
        {"AAC_LC", 0}, {"AAC_ELD", 1}, {"AAC_ERLC", 2}, {"AAC_HE", 3},
        {"AAC_HE_V2", 4}, {"AAC_LD", 5}, {"AAC_Main", 6},
    };
    return table;
}

const WordTable& PixelFormatTable()
{
    static const WordTable table = {{"YUVI420", 1}, {"NV12", 2}, {"NV21", 3}, {"RGBA", 5}};
    return table;
}

const WordTable& SampleFormatTable()
{
    static const WordTable table = {{"U8", 0}, {"S16LE", 1}, {"S24LE", 2}, {"S32LE", 3}};
    return table;
}

const WordTable& BitrateModeTable()
{
    static const WordTable table = {{"CBR", 0}, {"VBR", 1}, {"CQ", 2}};
    return table;
}

// The order in which a list's first token picks its table.
const std::vector<const WordTable*>& ListTables()
{
    static const std::vector<const WordTable*> tables = {
        &VideoProfileTable(), &AacProfileTable(), &PixelFormatTable(), &SampleFormatTable(), &BitrateModeTable(),
    };
    return tables;
}

// Built before first use so that the tables never change afterwards.
const bool g_tablesBuilt = (CodecTypeTable(), ListTables(), true);

bool TransMapAsIntegerArray(const WordTable& table, const std::vector<std::string>& tokens,
                            std::vector<int32_t>& values)
{
    values.clear();
    for (const auto& token : tokens) {
        auto it = table.find(token);
        if (it == table.end()) {
            MEDIA_LOGD("can not find %{public}s in capabilityMap", token.c_str());
            continue;
        }
        values.push_back(it->second);
    }
    return true;
}

bool IsRangeOrSizeTextAbsent(const std::string& str)
{
    return str.empty() || str == "null";
}

bool SplitPair(const std::string& str, char delim, int32_t& first, int32_t& second)
{
    if (IsRangeOrSizeTextAbsent(str)) {
        MEDIA_LOGD("str is null");
        return false;
    }
    size_t pos = str.find(delim);
    if (pos == std::string::npos || pos + 1 == str.size()) {
        if (delim == '-') {
            MEDIA_LOGD("Can not find the delimiter of \"-\" in : %{public}s", str.c_str());
        } else {
            MEDIA_LOGD("Can not find the delimiter of \"x\" in : %{public}s", str.c_str());
        }
        return false;
    }
    std::string head = str.substr(0, pos);
    std::string tail = str.substr(pos + 1);
    int32_t headValue = 0;
    int32_t tailValue = 0;
    if (!StrToInt(head, headValue)) {
        MEDIA_LOGE("call StrToInt func false, input str is: %{public}s", head.c_str());
        return false;
    }
    if (!StrToInt(tail, tailValue)) {
        MEDIA_LOGE("call StrToInt func false, input str is: %{public}s", tail.c_str());
        return false;
    }
    first = headValue;
    second = tailValue;
    return true;
}

}  // namespace

AVCodecXmlParser::AVCodecXmlParser()
    : capabilityKeys_{"codecName", "codecType", "mimeType", "isVendor", "bitrate", "channels",
                      "sampleRate", "format", "profiles", "complexity", "bitrateMode", "alignment",
                      "width", "height", "frameRate", "encodeQuality", "quality", "levels",
                      "blockPerFrame", "blockPerSecond", "blockSize", "profileLevelsMap", "measuredFrameRate"}
{
    (void)g_tablesBuilt;
    MEDIA_LOG_INSTANCE_CREATE();
}

AVCodecXmlParser::~AVCodecXmlParser()
{
    if (doc_ != nullptr) {
        xmlFreeDoc(doc_);
        doc_ = nullptr;
    }
    MEDIA_LOG_INSTANCE_DESTROY();
}

std::string AVCodecXmlParser::ConfigurationPath()
{
    const char* override = std::getenv(CAPS_FILE_ENV);
    return (override != nullptr && override[0] != '\0') ? override : DEFAULT_CAPS_FILE;
}

bool AVCodecXmlParser::LoadConfiguration()
{
    if (doc_ != nullptr) {
        xmlFreeDoc(doc_);
        doc_ = nullptr;
    }
    std::string path = ConfigurationPath();
    doc_ = xmlReadFile(path.c_str(), nullptr, 0);
    if (doc_ == nullptr) {
        MEDIA_LOGE("AVCodec xmlReadFile failed");
        return false;
    }
    return true;
}

bool AVCodecXmlParser::Parse()
{
    xmlNode* root = doc_ != nullptr ? xmlDocGetRootElement(doc_) : nullptr;
    if (root == nullptr) {
        MEDIA_LOGE("AVCodec xmlDocGetRootElement failed");
        return false;
    }
    ParseInternal(root);
    return true;
}

std::vector<CapabilityData> AVCodecXmlParser::GetCapabilityDataArray() const
{
    return capabilityDataArray_;
}

// libxml2 bounds the element depth (256 by default), which bounds this
// recursion.
void AVCodecXmlParser::ParseInternal(xmlNode* node)
{
    for (xmlNode* current = node; current != nullptr; current = current->next) {
        if (current->type != XML_ELEMENT_NODE) {
            continue;
        }
        switch (GetNodeNameAsInt(current)) {
            case AUDIO_DECODER:
            case AUDIO_ENCODER:
            case VIDEO_DECODER:
            case VIDEO_ENCODER:
                (void)ParseData(current);
                break;
            default:
                ParseInternal(current->children);
                break;
        }
    }
}

int AVCodecXmlParser::GetNodeNameAsInt(const xmlNode* node)
{
    static const char* const names[] = {"Codecs", "AudioCodecs", "VideoCodecs", "AudioDecoder",
                                        "AudioEncoder", "VideoDecoder", "VideoEncoder"};
    for (int i = CODECS; i < UNKNOWN; ++i) {
        if (xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(names[i]))) {
            return i;
        }
    }
    return UNKNOWN;
}

bool AVCodecXmlParser::ParseData(xmlNode* node)
{
    CapabilityData data;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !xmlStrEqual(child->name, reinterpret_cast<const xmlChar*>("Item"))) {
            continue;
        }
        for (const auto& key : capabilityKeys_) {
            const xmlChar* name = reinterpret_cast<const xmlChar*>(key.c_str());
            if (xmlHasProp(child, name) == nullptr) {
                continue;
            }
            xmlChar* pXmlProp = xmlGetProp(child, name);
            if (pXmlProp == nullptr) {
                MEDIA_LOGE("%{public}s, check failed!", "pXmlProp != nullptr");
                continue;
            }
            std::string value(reinterpret_cast<const char*>(pXmlProp));
            xmlFree(pXmlProp);
            if (!SetCapabilityData(data, key, value)) {
                MEDIA_LOGE("SetCapabilityData failed");
                return false;
            }
            break;
        }
    }
    capabilityDataArray_.push_back(std::move(data));
    return true;
}

bool AVCodecXmlParser::SetCapabilityData(CapabilityData& data, const std::string& key,
                                         const std::string& value) const
{
    if (key == "codecName") {
        data.codecName = value;
        return true;
    }
    if (key == "mimeType") {
        data.mimeType = value;
        return true;
    }
    if (key == "codecType") {
        if (!SetCapabilityIntData(data.codecType, key, value)) {
            MEDIA_LOGE("SetCapabilityIntData failed");
            return false;
        }
        return true;
    }
    if (key == "isVendor") {
        if (!SetCapabilityBoolData(data.isVendor, key, value)) {
            MEDIA_LOGE("SetCapabilityBoolData failed");
            return false;
        }
        return true;
    }
    if (key == "blockSize") {
        if (!SetCapabilitySizeData(data.blockSize, key, value)) {
            MEDIA_LOGE("SetCapabilitySizeData failed");
            return false;
        }
        return true;
    }
    if (key == "measuredFrameRate") {
        if (!SetCapabilityHashRangeData(data.measuredFrameRate, key, value)) {
            MEDIA_LOGE("SetCapabilityHashRangeData failed");
            return false;
        }
        return true;
    }
    static const std::map<std::string, Range CapabilityData::*> ranges = {
        {"bitrate", &CapabilityData::bitrate},
        {"channels", &CapabilityData::channels},
        {"complexity", &CapabilityData::complexity},
        {"alignment", &CapabilityData::alignment},
        {"width", &CapabilityData::width},
        {"height", &CapabilityData::height},
        {"frameRate", &CapabilityData::frameRate},
        {"encodeQuality", &CapabilityData::encodeQuality},
        {"quality", &CapabilityData::quality},
        {"blockPerFrame", &CapabilityData::blockPerFrame},
        {"blockPerSecond", &CapabilityData::blockPerSecond},
    };
    auto range = ranges.find(key);
    if (range != ranges.end()) {
        if (!SetCapabilityRangeData(data.*(range->second), key, value)) {
            MEDIA_LOGE("SetCapabilityRangeData failed");
            return false;
        }
        return true;
    }
    static const std::map<std::string, std::vector<int32_t> CapabilityData::*> lists = {
        {"sampleRate", &CapabilityData::sampleRate},
        {"format", &CapabilityData::format},
        {"profiles", &CapabilityData::profiles},
        {"bitrateMode", &CapabilityData::bitrateMode},
        {"levels", &CapabilityData::levels},
    };
    auto list = lists.find(key);
    if (list != lists.end()) {
        if (!SetCapabilityVectorData(data.*(list->second), key, value)) {
            MEDIA_LOGE("SetCapabilityVectorData failed");
            return false;
        }
        return true;
    }
    // profileLevelsMap has no form in the file: like an unknown name.
    MEDIA_LOGE("can not find capabilityKey: %{public}s", key.c_str());
    return false;
}

bool AVCodecXmlParser::SetCapabilityIntData(int32_t& field, const std::string& key, const std::string& value)
{
    auto it = CodecTypeTable().find(value);
    if (it == CodecTypeTable().end()) {
        MEDIA_LOGD("The value of %{public}s in the configuration file is incorrect.", key.c_str());
        return false;
    }
    field = it->second;
    return true;
}

bool AVCodecXmlParser::SetCapabilityBoolData(bool& field, const std::string& key, const std::string& value)
{
    if (value == "true") {
        field = true;
    } else if (value == "false") {
        field = false;
    } else {
        MEDIA_LOGD("The value of %{public}s in the configuration file is incorrect.", key.c_str());
        return false;
    }
    return true;
}

bool AVCodecXmlParser::SetCapabilityRangeData(Range& field, const std::string& key, const std::string& value)
{
    (void)key;
    Range range;
    if (!TransStrAsRange(value, range)) {
        MEDIA_LOGE("failed:can not trans %{public}s", value.c_str());
        return false;
    }
    field = range;
    return true;
}

bool AVCodecXmlParser::SetCapabilitySizeData(ImgSize& field, const std::string& key, const std::string& value)
{
    (void)key;
    ImgSize size;
    if (!TransStrAsSize(value, size)) {
        MEDIA_LOGE("failed:can not trans %{public}s", value.c_str());
        return false;
    }
    field = size;
    return true;
}

bool AVCodecXmlParser::SetCapabilityHashRangeData(std::map<ImgSize, Range>& field, const std::string& key,
                                                  const std::string& value)
{
    (void)key;
    std::map<ImgSize, Range> rates;
    if (!TransStrAsMeasuredFrameRate(value, rates)) {
        return false;
    }
    field = std::move(rates);
    return true;
}

bool AVCodecXmlParser::SetCapabilityVectorData(std::vector<int32_t>& field, const std::string& key,
                                               const std::string& value)
{
    if (value.empty()) {
        MEDIA_LOGE("failed:can not split %{public}s", value.c_str());
        return false;
    }
    std::vector<int32_t> values;
    if (!TransStrAsList(value, values)) {
        MEDIA_LOGD("The value of %{public}s in the configuration file is incorrect.", key.c_str());
        return false;
    }
    field = std::move(values);
    return true;
}

bool AVCodecXmlParser::TransStrAsRange(const std::string& str, Range& range)
{
    return SplitPair(str, '-', range.min, range.max);
}

bool AVCodecXmlParser::TransStrAsSize(const std::string& str, ImgSize& size)
{
    return SplitPair(str, 'x', size.width, size.height);
}

bool AVCodecXmlParser::SpiltKeyList(const std::string& str, const std::string& delim,
                                    std::vector<std::string>& keys)
{
    keys.clear();
    if (str.empty() || delim.empty()) {
        return false;
    }
    std::string text = str;
    if (text.size() < delim.size() || text.compare(text.size() - delim.size(), delim.size(), delim) != 0) {
        text += delim;
    }
    size_t start = 0;
    size_t pos;
    while ((pos = text.find(delim, start)) != std::string::npos) {
        keys.push_back(text.substr(start, pos - start));
        start = pos + delim.size();
    }
    return true;
}

bool AVCodecXmlParser::IsNumberArray(const std::vector<std::string>& tokens)
{
    for (const auto& token : tokens) {
        for (char c : token) {
            if (c < '0' || c > '9') {
                return false;
            }
        }
    }
    return true;
}

bool AVCodecXmlParser::TransStrAsIntegerArray(const std::vector<std::string>& tokens, std::vector<int32_t>& values)
{
    values.clear();
    for (const auto& token : tokens) {
        int32_t number = 0;
        if (!StrToInt(token, number)) {
            MEDIA_LOGE("call StrToInt func false, input str is: %{public}s", token.c_str());
            break;
        }
        values.push_back(number);
    }
    return true;
}

bool AVCodecXmlParser::TransStrAsList(const std::string& str, std::vector<int32_t>& values)
{
    std::vector<std::string> tokens;
    if (!SpiltKeyList(str, ",", tokens) || tokens.empty()) {
        return false;
    }
    for (const WordTable* table : ListTables()) {
        if (table->count(tokens.front()) != 0) {
            return TransMapAsIntegerArray(*table, tokens, values);
        }
    }
    if (IsNumberArray(tokens)) {
        return TransStrAsIntegerArray(tokens, values);
    }
    return false;
}

bool AVCodecXmlParser::TransStrAsMeasuredFrameRate(const std::string& str, std::map<ImgSize, Range>& rates)
{
    std::vector<std::string> entries;
    if (!SpiltKeyList(str, ",", entries)) {
        MEDIA_LOGE("failed:can not split %{public}s", str.c_str());
        return false;
    }
    std::map<ImgSize, Range> result;
    for (const auto& entry : entries) {
        std::vector<std::string> parts;
        if (!SpiltKeyList(entry, "@", parts) || parts.size() != 2) {
            MEDIA_LOGE("failed:can not trans %{public}s", entry.c_str());
            return false;
        }
        ImgSize size;
        Range range;
        if (!TransStrAsSize(parts[0], size) || !TransStrAsRange(parts[1], range)) {
            MEDIA_LOGD("failed:can not trans %{public}s for resolution or frame rate", entry.c_str());
            return false;
        }
        result.emplace(size, range);  // the first entry of a size wins
    }
    rates = std::move(result);
    return true;
}

}  // namespace Media
}  // namespace MIVO
