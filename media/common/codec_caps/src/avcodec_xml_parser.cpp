/*
 * Turns an XML document of codec elements into CapabilityData records. LoadConfiguration must come
 * first, since it fills doc_; Parse then walks the tree from the root, and ParseData builds one
 * record from the Item children of a codec element. An attribute name is looked up in the key
 * table, which gives the form of the value and the field to set, and the Trans functions turn the
 * text into numbers. A refused value drops its whole codec element, and the walk goes on with the
 * next one.
 */
#include "avcodec_xml_parser.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <string_view>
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

using WordTable = std::unordered_map<std::string_view, int32_t>;

// Used for the codecType key alone and absent from ListTables, so a list that begins with one of
// these words is refused. The keys are views of string literals, which last as long as the
// process.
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
    // AVCBaseline and HEVCMain both give 0, so a stored profile number means something only
    // together with the record's codec. The prefixes keep the words themselves unique.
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
    // Holds the addresses of function-local statics, which stay valid because those tables are not
    // moved or rebuilt.
    static const std::vector<const WordTable*> tables = {
        &VideoProfileTable(), &AacProfileTable(), &PixelFormatTable(), &SampleFormatTable(), &BitrateModeTable(),
    };
    return tables;
}

// Built before first use so that the tables never change afterwards.
const bool g_tablesBuilt = (CodecTypeTable(), ListTables(), true);

// Words missing from the table are logged and skipped, not refused. The caller picks the table by
// the first token, so at least that one gives a value: "AVCMain,Other,AVCHigh" becomes 8, 4.
bool TransMapAsIntegerArray(const WordTable& table, const std::vector<std::string_view>& tokens,
                            std::vector<int32_t>& values)
{
    values.clear();
    for (const auto& token : tokens) {
        auto it = table.find(token);
        if (it == table.end()) {
            MEDIA_LOGD("can not find %{public}s in capabilityMap", std::string(token).c_str());
            continue;
        }
        values.push_back(it->second);
    }
    return true;
}

// Tokens between the delimiters; a text not ending in one reads as if it
// did. False for an empty text.
bool SplitViews(std::string_view text, char delim, std::vector<std::string_view>& tokens)
{
    // Cleared first because callers reuse their vectors. The tokens are views into text and may be
    // used only while that text lives.
    tokens.clear();
    if (text.empty()) {
        return false;
    }
    size_t start = 0;
    // "1,2," gives "1" and "2": after the last delimiter start equals the size and the loop ends
    // without an empty token. In the middle an empty token is kept, so "1,,2" gives three.
    while (start < text.size()) {
        size_t pos = text.find(delim, start);
        if (pos == std::string_view::npos) {
            pos = text.size();
        }
        tokens.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    return true;
}

bool ToInt(std::string_view text, int32_t& value)
{
    // The common form, "-" and at most nine digits, cannot leave int32 and
    // is read in place; anything else goes through StrToInt, whose rule
    // (optional '-', digits only, in range) this shortcut follows.
    size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    size_t digits = text.size() - sign;
    // Nine digits reach at most 999999999, below the int32 limit of 2147483647, so the loop needs
    // no overflow check. A tenth digit could pass the limit.
    if (digits > 0 && digits <= 9) {
        int32_t number = 0;
        size_t i = sign;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            number = number * 10 + (text[i] - '0');
            ++i;
        }
        // Reaching the end means that only digits were seen: "-12" gives -12 here, while "12a"
        // stops at index 2 and falls through to StrToInt.
        if (i == text.size()) {
            value = sign != 0 ? -number : number;
            return true;
        }
    }
    if (!StrToInt(std::string(text), value)) {
        MEDIA_LOGE("call StrToInt func false, input str is: %{public}s", std::string(text).c_str());
        return false;
    }
    return true;
}

// Reads "a-b" or "axb". The outputs are written only when both halves are numbers, so a refused
// text leaves them as they were. The word "null" and an empty text count as no value.
bool SplitPair(std::string_view str, char delim, int32_t& first, int32_t& second)
{
    if (str.empty() || str == "null") {
        MEDIA_LOGD("str is null");
        return false;
    }
    // The first delimiter splits, so the second number may carry a minus sign: "1--5" gives 1 and
    // -5.
    size_t pos = str.find(delim);
    // A delimiter at the very end, as in "30-", leaves no second number and is refused like a
    // missing one.
    if (pos == std::string_view::npos || pos + 1 == str.size()) {
        if (delim == '-') {
            MEDIA_LOGD("Can not find the delimiter of \"-\" in : %{public}s", std::string(str).c_str());
        } else {
            MEDIA_LOGD("Can not find the delimiter of \"x\" in : %{public}s", std::string(str).c_str());
        }
        return false;
    }
    int32_t headValue = 0;
    int32_t tailValue = 0;
    if (!ToInt(str.substr(0, pos), headValue) || !ToInt(str.substr(pos + 1), tailValue)) {
        return false;
    }
    first = headValue;
    second = tailValue;
    return true;
}

}  // namespace

AVCodecXmlParser::AVCodecXmlParser()
{
    (void)g_tablesBuilt;
    MEDIA_LOG_INSTANCE_CREATE();
}

AVCodecXmlParser::~AVCodecXmlParser()
{
    // The document belongs to this object, and libxml2 does not free it by itself. The records
    // hold copies of its text and do not depend on it.
    if (doc_ != nullptr) {
        xmlFreeDoc(doc_);
        doc_ = nullptr;
    }
    MEDIA_LOG_INSTANCE_DESTROY();
}

std::string AVCodecXmlParser::ConfigurationPath()
{
    const char* override = std::getenv(CAPS_FILE_ENV);
    // A variable that is set but empty counts as not set.
    return (override != nullptr && override[0] != '\0') ? override : DEFAULT_CAPS_FILE;
}

bool AVCodecXmlParser::LoadConfiguration()
{
    // Frees the document of an earlier load, which would leak when doc_ is overwritten. If the new
    // read fails, doc_ is null and Parse refuses to run.
    if (doc_ != nullptr) {
        xmlFreeDoc(doc_);
        doc_ = nullptr;
    }
    std::string path = ConfigurationPath();
    // No encoding is given, so libxml2 detects it. No options are set either, so references to
    // declared entities stay separate nodes, which AttributeValue has to allow for.
    doc_ = xmlReadFile(path.c_str(), nullptr, 0);
    if (doc_ == nullptr) {
        MEDIA_LOGE("AVCodec xmlReadFile failed");
        return false;
    }
    return true;
}

bool AVCodecXmlParser::Parse()
{
    // Also covers a call before LoadConfiguration, or after one that failed, when doc_ is null.
    xmlNode* root = doc_ != nullptr ? xmlDocGetRootElement(doc_) : nullptr;
    if (root == nullptr) {
        MEDIA_LOGE("AVCodec xmlDocGetRootElement failed");
        return false;
    }
    // The result is true even if codec elements were refused on the way. Records are appended to
    // those already held, so a second Parse on the same reader would add them again.
    ParseInternal(root);
    return true;
}

std::vector<CapabilityData> AVCodecXmlParser::GetCapabilityDataArray() const&
{
    return capabilityDataArray_;
}

std::vector<CapabilityData> AVCodecXmlParser::GetCapabilityDataArray() &&
{
    // A member is not moved on return by itself, hence the std::move. The reader is left with an
    // empty array.
    return std::move(capabilityDataArray_);
}

// libxml2 bounds the element depth (256 by default), which bounds this
// recursion.
void AVCodecXmlParser::ParseInternal(xmlNode* node)
{
    // Belongs to one call, that is to one list of siblings, so each list reserves at most once.
    bool reserved = false;
    for (xmlNode* current = node; current != nullptr; current = current->next) {
        // The white space between elements and the comments are nodes of their own and are passed
        // over.
        if (current->type != XML_ELEMENT_NODE) {
            continue;
        }
        switch (GetNodeNameAsInt(current)) {
            case AUDIO_DECODER:
            case AUDIO_ENCODER:
            case VIDEO_DECODER:
            case VIDEO_ENCODER:
                if (!reserved) {
                    // The codecs of a list are usually all its elements:
                    // room for them at once rather than by doubling.
                    size_t elements = 0;
                    // Counts from the current element to the end of the list. Refused codecs only
                    // leave some room unused.
                    for (xmlNode* rest = current; rest != nullptr; rest = rest->next) {
                        elements += rest->type == XML_ELEMENT_NODE ? 1 : 0;
                    }
                    capabilityDataArray_.reserve(capabilityDataArray_.size() + elements);
                    reserved = true;
                }
                (void)ParseData(current);
                break;
            default:
                // Codecs, AudioCodecs, VideoCodecs and unknown names are treated alike: the walk
                // goes down into them, so a codec element is found at whatever depth it stands. An
                // element without children passes null and the loop does nothing.
                ParseInternal(current->children);
                break;
        }
    }
}

int AVCodecXmlParser::GetNodeNameAsInt(const xmlNode* node)
{
    // The index is the result, so the names must stand in the order of the NodeName enum:
    // "AudioDecoder" is at 3, the value of AUDIO_DECODER. The comparison is case-sensitive.
    static const char* const names[] = {"Codecs", "AudioCodecs", "VideoCodecs", "AudioDecoder",
                                        "AudioEncoder", "VideoDecoder", "VideoEncoder"};
    for (int i = CODECS; i < UNKNOWN; ++i) {
        if (xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(names[i]))) {
            return i;
        }
    }
    return UNKNOWN;
}

namespace {

// The form of a key's value; it selects the branch in SetCapabilityData.
enum class KeyKind { STRING, CODEC_TYPE, BOOL, SIZE, MEASURED, RANGE, LIST, NO_FORM };

// Of the three member pointers at most the one matching kind is set. CODEC_TYPE, BOOL, SIZE and
// MEASURED leave them null, because SetCapabilityData names their fields directly.
struct KeyInfo {
    int order;  // place in the key list: the first carried key of an Item wins
    KeyKind kind;
    std::string CapabilityData::*text = nullptr;
    Range CapabilityData::*range = nullptr;
    std::vector<int32_t> CapabilityData::*list = nullptr;
};

// The key list, in its order, with the field each key sets.
const std::unordered_map<std::string_view, KeyInfo>& KeyTable()
{
    static const std::unordered_map<std::string_view, KeyInfo> table = [] {
        std::unordered_map<std::string_view, KeyInfo> t;
        // Numbers the keys in the order of the calls below, from 0 for codecName to 22 for
        // measuredFrameRate. Moving a call therefore changes which key wins in an Item that
        // carries several.
        int order = 0;
        auto text = [&](const char* name, std::string CapabilityData::*field) {
            t[name] = KeyInfo{order++, KeyKind::STRING, field, nullptr, nullptr};
        };
        auto range = [&](const char* name, Range CapabilityData::*field) {
            t[name] = KeyInfo{order++, KeyKind::RANGE, nullptr, field, nullptr};
        };
        auto list = [&](const char* name, std::vector<int32_t> CapabilityData::*field) {
            t[name] = KeyInfo{order++, KeyKind::LIST, nullptr, nullptr, field};
        };
        auto other = [&](const char* name, KeyKind kind) { t[name] = KeyInfo{order++, kind}; };
        text("codecName", &CapabilityData::codecName);
        other("codecType", KeyKind::CODEC_TYPE);
        text("mimeType", &CapabilityData::mimeType);
        other("isVendor", KeyKind::BOOL);
        range("bitrate", &CapabilityData::bitrate);
        range("channels", &CapabilityData::channels);
        list("sampleRate", &CapabilityData::sampleRate);
        list("format", &CapabilityData::format);
        list("profiles", &CapabilityData::profiles);
        range("complexity", &CapabilityData::complexity);
        list("bitrateMode", &CapabilityData::bitrateMode);
        range("alignment", &CapabilityData::alignment);
        range("width", &CapabilityData::width);
        range("height", &CapabilityData::height);
        range("frameRate", &CapabilityData::frameRate);
        range("encodeQuality", &CapabilityData::encodeQuality);
        range("quality", &CapabilityData::quality);
        list("levels", &CapabilityData::levels);
        range("blockPerFrame", &CapabilityData::blockPerFrame);
        range("blockPerSecond", &CapabilityData::blockPerSecond);
        other("blockSize", KeyKind::SIZE);
        // Known as a name but without a readable form, so an Item in which it comes first makes
        // the codec element refused.
        other("profileLevelsMap", KeyKind::NO_FORM);
        other("measuredFrameRate", KeyKind::MEASURED);
        return t;
    }();
    return table;
}

// The comma operator calls KeyTable for its effect and yields true, which builds the table during
// static initialisation.
const bool g_keysBuilt = (KeyTable(), true);

// The keys grouped by length: a name is compared with the one to three keys
// of its length only, which beats hashing 23 short names.
const KeyInfo* FindKey(const xmlChar* name)
{
    using Bucket = std::vector<std::pair<std::string_view, const KeyInfo*>>;
    // Index n holds the keys of n characters. The longest key, measuredFrameRate, has 17, so there
    // are 18 buckets, some of them empty.
    static const std::vector<Bucket> byLength = [] {
        std::vector<Bucket> buckets;
        for (const auto& entry : KeyTable()) {
            if (entry.first.size() >= buckets.size()) {
                buckets.resize(entry.first.size() + 1);
            }
            // Keeping the address of the map's value is fine, as the table is complete by now and
            // does not change again.
            buckets[entry.first.size()].emplace_back(entry.first, &entry.second);
        }
        return buckets;
    }();
    const char* text = reinterpret_cast<const char*>(name);
    size_t length = 0;
    // Stops once the name is longer than the longest key, so a long name is not measured to its
    // end.
    while (length < byLength.size() && text[length] != '\0') {
        ++length;
    }
    if (length >= byLength.size()) {
        return nullptr;
    }
    for (const auto& key : byLength[length]) {
        // Both sides have exactly this length, so comparing the bytes is enough and no terminator
        // is needed.
        if (std::memcmp(key.first.data(), text, length) == 0) {
            return key.second;
        }
    }
    return nullptr;
}

// The attribute's value; a plain text value is read in place, anything else
// (entity references) through libxml2. False when none can be had.
bool AttributeValue(xmlNode* item, const xmlChar* name, std::string& value)
{
    xmlAttr* attribute = item->properties;
    // Compares pointers, not text. It matches when ParseData passes the attribute's own name
    // pointer; a name taken from the key table matches nothing here and goes on to xmlGetProp.
    while (attribute != nullptr && attribute->name != name) {
        attribute = attribute->next;
    }
    xmlNode* text = attribute != nullptr ? attribute->children : nullptr;
    // Only a single text node holds the full value. An entity reference splits it into several
    // nodes, and reading the first alone would cut the value short.
    if (text != nullptr && text->next == nullptr && text->type == XML_TEXT_NODE && text->content != nullptr) {
        value.assign(reinterpret_cast<const char*>(text->content));
        return true;
    }
    xmlChar* pXmlProp = xmlGetProp(item, name);
    if (pXmlProp == nullptr) {
        return false;
    }
    value.assign(reinterpret_cast<const char*>(pXmlProp));
    // xmlGetProp returns a copy that the caller owns; value has its own copy by now.
    xmlFree(pXmlProp);
    return true;
}

}  // namespace

// Builds the record in a local variable and stores it only at the end, so a refused value leaves
// nothing of the codec behind. When two Items carry the same key, the later one overwrites the
// earlier. An element without Items still gives a record, with default values.
bool AVCodecXmlParser::ParseData(xmlNode* node)
{
    (void)g_keysBuilt;
    CapabilityData data;
    std::string value;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !xmlStrEqual(child->name, reinterpret_cast<const xmlChar*>("Item"))) {
            continue;
        }
        // The carried keys in key-list order (an Item usually has one). A
        // document with its own DTD may default attributes, which only
        // libxml2's lookup by name sees.
        struct Candidate {
            int order;
            const xmlChar* name;
        };
        Candidate carried[32];  // left uninitialised: only the first count are used
        size_t count = 0;
        // An internal subset means the document may declare default attributes, which are not in
        // the properties list. So every key is asked for by name; the 23 keys fit into the 32
        // places.
        if (child->doc != nullptr && child->doc->intSubset != nullptr) {
            for (const auto& entry : KeyTable()) {
                const xmlChar* name = reinterpret_cast<const xmlChar*>(entry.first.data());
                if (xmlHasProp(child, name) != nullptr) {
                    carried[count++] = {entry.second.order, name};
                }
            }
        } else {
            for (xmlAttr* attribute = child->properties; attribute != nullptr; attribute = attribute->next) {
                const KeyInfo* key = FindKey(attribute->name);
                // Each key at most once: XML refuses repeated attributes.
                if (key != nullptr && count < sizeof(carried) / sizeof(carried[0])) {
                    carried[count++] = {key->order, attribute->name};
                }
            }
        }
        // Neither the map nor the attribute list comes in key-list order. For an Item with bitrate
        // and codecName, codecName has order 0 and bitrate 4, so codecName is used and bitrate is
        // ignored.
        std::sort(carried, carried + count, [](const auto& a, const auto& b) { return a.order < b.order; });
        for (size_t i = 0; i < count; ++i) {
            const auto& candidate = carried[i];
            if (!AttributeValue(child, candidate.name, value)) {
                MEDIA_LOGE("%{public}s, check failed!", "pXmlProp != nullptr");
                // A value that cannot be had does not spoil the codec: the next carried key gets
                // its turn.
                continue;
            }
            if (!SetCapabilityData(data, reinterpret_cast<const char*>(candidate.name), value)) {
                MEDIA_LOGE("SetCapabilityData failed");
                return false;
            }
            // One key per Item: after the first one that was set, the rest are left unread.
            break;
        }
    }
    capabilityDataArray_.push_back(std::move(data));
    return true;
}

// Finds the key's entry and hands the text to the setter for its form. The setters write the field
// only after the whole value was read, so false means that data is unchanged.
bool AVCodecXmlParser::SetCapabilityData(CapabilityData& data, const char* key,
                                         const std::string& value) const
{
    const KeyInfo* info = FindKey(reinterpret_cast<const xmlChar*>(key));
    switch (info != nullptr ? info->kind : KeyKind::NO_FORM) {
        case KeyKind::STRING:
            // Text is stored as it stands, with no check; an empty value is accepted too.
            data.*(info->text) = value;
            return true;
        case KeyKind::CODEC_TYPE:
            if (!SetCapabilityIntData(data.codecType, key, value)) {
                MEDIA_LOGE("SetCapabilityIntData failed");
                return false;
            }
            return true;
        case KeyKind::BOOL:
            if (!SetCapabilityBoolData(data.isVendor, key, value)) {
                MEDIA_LOGE("SetCapabilityBoolData failed");
                return false;
            }
            return true;
        case KeyKind::SIZE:
            if (!SetCapabilitySizeData(data.blockSize, key, value)) {
                MEDIA_LOGE("SetCapabilitySizeData failed");
                return false;
            }
            return true;
        case KeyKind::MEASURED:
            if (!SetCapabilityHashRangeData(data.measuredFrameRate, key, value)) {
                MEDIA_LOGE("SetCapabilityHashRangeData failed");
                return false;
            }
            return true;
        case KeyKind::RANGE:
            if (!SetCapabilityRangeData(data.*(info->range), key, value)) {
                MEDIA_LOGE("SetCapabilityRangeData failed");
                return false;
            }
            return true;
        case KeyKind::LIST:
            if (!SetCapabilityVectorData(data.*(info->list), key, value)) {
                MEDIA_LOGE("SetCapabilityVectorData failed");
                return false;
            }
            return true;
        case KeyKind::NO_FORM:
        default:
            // profileLevelsMap has no form in the file: like an unknown name.
            MEDIA_LOGE("can not find capabilityKey: %{public}s", key);
            return false;
    }
}

bool AVCodecXmlParser::SetCapabilityIntData(int32_t& field, const char* key, const std::string& value)
{
    auto it = CodecTypeTable().find(value);
    if (it == CodecTypeTable().end()) {
        MEDIA_LOGD("The value of %{public}s in the configuration file is incorrect.", key);
        return false;
    }
    field = it->second;
    return true;
}

bool AVCodecXmlParser::SetCapabilityBoolData(bool& field, const char* key, const std::string& value)
{
    // Only these two lower-case words are accepted; "TRUE" or "1" refuses the codec.
    if (value == "true") {
        field = true;
    } else if (value == "false") {
        field = false;
    } else {
        MEDIA_LOGD("The value of %{public}s in the configuration file is incorrect.", key);
        return false;
    }
    return true;
}

bool AVCodecXmlParser::SetCapabilityRangeData(Range& field, const char* key, const std::string& value)
{
    (void)key;
    // Read into a local first and copied to the field only on success; the size setter below works
    // the same way.
    Range range;
    if (!TransStrAsRange(value, range)) {
        MEDIA_LOGE("failed:can not trans %{public}s", value.c_str());
        return false;
    }
    field = range;
    return true;
}

bool AVCodecXmlParser::SetCapabilitySizeData(ImgSize& field, const char* key, const std::string& value)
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

bool AVCodecXmlParser::SetCapabilityHashRangeData(std::map<ImgSize, Range>& field, const char* key,
                                                  const std::string& value)
{
    (void)key;
    std::map<ImgSize, Range> rates;
    if (!TransStrAsMeasuredFrameRate(value, rates)) {
        return false;
    }
    // Replaces the whole map, so entries from an earlier Item with this key do not remain.
    field = std::move(rates);
    return true;
}

bool AVCodecXmlParser::SetCapabilityVectorData(std::vector<int32_t>& field, const char* key,
                                               const std::string& value)
{
    // Separates an empty value, logged as an error, from a list with wrong content, which is
    // logged at debug level below.
    if (value.empty()) {
        MEDIA_LOGE("failed:can not split %{public}s", value.c_str());
        return false;
    }
    std::vector<int32_t> values;
    if (!TransStrAsList(value, values)) {
        MEDIA_LOGD("The value of %{public}s in the configuration file is incorrect.", key);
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
    // An empty delimiter would be found at every position without moving start forward, and the
    // loop below would not end.
    if (str.empty() || delim.empty()) {
        return false;
    }
    std::string text = str;
    // With a closing delimiter the loop can treat every token alike: "a,b" is read as "a,b," and
    // gives "a" and "b", the same as "a,b," itself. The size check comes first because the
    // subtraction would wrap around for a text shorter than delim.
    if (text.size() < delim.size() || text.compare(text.size() - delim.size(), delim.size(), delim) != 0) {
        text += delim;
    }
    size_t start = 0;
    size_t pos;
    while ((pos = text.find(delim, start)) != std::string::npos) {
        keys.push_back(text.substr(start, pos - start));
        // Skips the whole delimiter, which may be longer than one character.
        start = pos + delim.size();
    }
    return true;
}

bool AVCodecXmlParser::IsNumberArray(const std::vector<std::string_view>& tokens)
{
    for (const auto& token : tokens) {
        for (char c : token) {
            // A minus sign is no digit, so a list such as "-1,2" is refused even though ToInt
            // could read -1.
            if (c < '0' || c > '9') {
                return false;
            }
        }
    }
    return true;
}

bool AVCodecXmlParser::TransStrAsIntegerArray(const std::vector<std::string_view>& tokens,
                                              std::vector<int32_t>& values)
{
    values.clear();
    for (const auto& token : tokens) {
        int32_t number = 0;
        if (!ToInt(token, number)) {
            break;
        }
        values.push_back(number);
    }
    return true;
}

bool AVCodecXmlParser::TransStrAsList(const std::string& str, std::vector<int32_t>& values)
{
    thread_local std::vector<std::string_view> tokens;  // kept: a list per Item would allocate each time
    if (!SplitViews(str, ',', tokens) || tokens.empty()) {
        return false;
    }
    // The first token alone decides: "AVCMain,Foo" is accepted and gives 8, while "Foo,AVCMain"
    // matches no table, is no number list and is refused.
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
    // Views into str, refilled on each call; the vector is kept per thread to save the allocation.
    thread_local std::vector<std::string_view> entries;
    if (!SplitViews(str, ',', entries)) {
        MEDIA_LOGE("failed:can not split %{public}s", str.c_str());
        return false;
    }
    std::map<ImgSize, Range> result;
    // Separate from entries, because it is refilled while entries is being walked.
    thread_local std::vector<std::string_view> parts;
    for (const auto& entry : entries) {
        // Needs exactly one '@' with text after it: "1280x720" and "1280x720@" give one part, and
        // a second '@' followed by more text gives three.
        if (!SplitViews(entry, '@', parts) || parts.size() != 2) {
            MEDIA_LOGE("failed:can not trans %{public}s", std::string(entry).c_str());
            return false;
        }
        ImgSize size;
        Range range;
        // For "1280x720@30-60" the parts are "1280x720" and "30-60", which give the size 1280 by
        // 720 and the range 30 to 60.
        if (!SplitPair(parts[0], 'x', size.width, size.height) || !SplitPair(parts[1], '-', range.min, range.max)) {
            MEDIA_LOGD("failed:can not trans %{public}s for resolution or frame rate", std::string(entry).c_str());
            return false;
        }
        result.emplace(size, range);  // the first entry of a size wins
    }
    // Handed over only when all entries were read, so one bad entry refuses the whole value and
    // leaves rates untouched.
    rates = std::move(result);
    return true;
}

}  // namespace Media
}  // namespace MIVO
