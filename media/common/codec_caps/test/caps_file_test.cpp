#include <gtest/gtest.h>

#include <functional>

#include "avcodec_xml_parser.h"
#include "caps_test_util.h"
#include "vulog/testing/log_capture.h"

using MIVO::Media::AVCodecXmlParser;
using MIVO::Media::CapabilityData;
using MIVO::Media::ImgSize;
using MIVO::Media::Range;
using MIVO::Media::testing::CapsDocument;
using MIVO::Media::testing::CapsFileOverride;
using MIVO::Media::testing::CodecElement;
using MIVO::Media::testing::TempCapsFile;
using MIVO::testing::LogCapture;
using MIVO::testing::LogRecord;

namespace {

// Parses text as the capability file; false when the whole read fails.
bool ParseText(const std::string& text, std::vector<CapabilityData>& records)
{
    TempCapsFile file;
    file.Write(text);
    CapsFileOverride override(file.path());
    AVCodecXmlParser parser;
    if (!parser.LoadConfiguration() || !parser.Parse()) {
        return false;
    }
    records = parser.GetCapabilityDataArray();
    return true;
}

// The record of one VideoDecoder element with a single Item carrying the
// attribute; false when the element was dropped.
bool ParseOneItem(const std::string& attribute, const std::string& value, CapabilityData& record)
{
    std::vector<CapabilityData> records;
    std::string item = "<Item " + attribute + "=\"" + value + "\"/>";
    EXPECT_TRUE(ParseText(CapsDocument(CodecElement("VideoDecoder", item)), records));
    if (records.empty()) {
        return false;
    }
    record = records[0];
    return true;
}

bool HasMessage(const std::vector<LogRecord>& records, int level, const std::string& text)
{
    for (const auto& r : records) {
        if (r.level == level && r.tag == "AVCodecXmlParser" && r.message.size() >= text.size() &&
            r.message.compare(r.message.size() - text.size(), text.size(), text) == 0 &&
            r.message.rfind("{", 0) == 0) {
            return true;
        }
    }
    return false;
}

constexpr int DEBUG = 3;
constexpr int ERROR = 6;

}  // namespace

TEST(CapsFileTest, OnlyTheFirstKeyOfAnItemCounts)
{
    CapabilityData record;
    std::vector<CapabilityData> records;
    ASSERT_TRUE(ParseText(CapsDocument(CodecElement("VideoDecoder",
        "<Item mimeType=\"video/avc\" codecName=\"a\"/><Item levels=\"1\" codecType=\"VIDEO_DECODER\"/>")), records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].codecName, "a");
    EXPECT_EQ(records[0].mimeType, "");
    EXPECT_EQ(records[0].codecType, 1);
    EXPECT_TRUE(records[0].levels.empty());
}

TEST(CapsFileTest, CodecElementWithoutItemsGivesADefaultRecord)
{
    std::vector<CapabilityData> records;
    ASSERT_TRUE(ParseText(CapsDocument("<AudioEncoder><!-- none -->text</AudioEncoder>"), records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].codecName, "");
    EXPECT_EQ(records[0].mimeType, "");
    EXPECT_EQ(records[0].codecType, -1);
    EXPECT_FALSE(records[0].componentFlag);
}

// Range and size syntax: a value either converts to the pair or drops the
// codec element, with the reader's messages.
TEST(CapsFileTest, RangeAndSizeSyntax)
{
    struct Case {
        const char* attribute;
        const char* value;
        bool kept;
        int32_t first;
        int32_t second;
        int level;
        const char* message;
    };
    const Case cases[] = {
        {"bitrate", "1-2000000", true, 1, 2000000, 0, nullptr},
        {"bitrate", "5--3", true, 5, -3, 0, nullptr},
        {"bitrate", "-1-5", false, 0, 0, ERROR, "call StrToInt func false, input str is: "},
        {"bitrate", "15", false, 0, 0, DEBUG, "Can not find the delimiter of \"-\" in : 15"},
        {"bitrate", "1-", false, 0, 0, DEBUG, "Can not find the delimiter of \"-\" in : 1-"},
        {"bitrate", "null", false, 0, 0, DEBUG, "str is null"},
        {"bitrate", "", false, 0, 0, DEBUG, "str is null"},
        {"bitrate", "1-99999999999", false, 0, 0, ERROR, "call StrToInt func false, input str is: 99999999999"},
        {"bitrate", " 1-2", false, 0, 0, ERROR, "call StrToInt func false, input str is:  1"},
        // Nine digits and the int32 limits on both sides of them.
        {"bitrate", "999999999-2147483647", true, 999999999, 2147483647, 0, nullptr},
        {"bitrate", "0-2147483648", false, 0, 0, ERROR, "call StrToInt func false, input str is: 2147483648"},
        {"bitrate", "007-0012", true, 7, 12, 0, nullptr},
        {"bitrate", "1a-2", false, 0, 0, ERROR, "call StrToInt func false, input str is: 1a"},
        {"bitrate", "+1-2", false, 0, 0, ERROR, "call StrToInt func false, input str is: +1"},
        {"blockSize", "-2147483648x-0", true, INT32_MIN, 0, 0, nullptr},
        {"blockSize", "-x4", false, 0, 0, ERROR, "call StrToInt func false, input str is: -"},
        {"frameRate", "1-30", true, 1, 30, 0, nullptr},
        {"blockSize", "16x16", true, 16, 16, 0, nullptr},
        {"blockSize", "16X16", false, 0, 0, DEBUG, "Can not find the delimiter of \"x\" in : 16X16"},
        {"blockSize", "x16", false, 0, 0, ERROR, "call StrToInt func false, input str is: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=\"" + c.value + "\"");
        LogCapture capture;
        CapabilityData record;
        bool kept = ParseOneItem(c.attribute, c.value, record);
        ASSERT_EQ(kept, c.kept);
        auto logs = capture.Take();
        if (kept) {
            if (std::string(c.attribute) == "blockSize") {
                EXPECT_EQ(record.blockSize, ImgSize(c.first, c.second));
            } else if (std::string(c.attribute) == "bitrate") {
                EXPECT_EQ(record.bitrate, Range(c.first, c.second));
            } else {
                EXPECT_EQ(record.frameRate, Range(c.first, c.second));
            }
            continue;
        }
        std::string setter = std::string(c.attribute) == "blockSize" ? "SetCapabilitySizeData failed"
                                                                     : "SetCapabilityRangeData failed";
        EXPECT_TRUE(HasMessage(logs, c.level, c.message));
        EXPECT_TRUE(HasMessage(logs, ERROR, std::string("failed:can not trans ") + c.value));
        EXPECT_TRUE(HasMessage(logs, ERROR, setter));
        EXPECT_TRUE(HasMessage(logs, ERROR, "SetCapabilityData failed"));
    }
}

// List syntax: the first token picks the word table or the number form.
TEST(CapsFileTest, ListSyntax)
{
    struct Case {
        const char* attribute;
        const char* value;
        bool kept;
        std::vector<int32_t> values;
    };
    const Case cases[] = {
        {"profiles", "AVCBaseline,AVCMain,AVCHigh", true, {0, 8, 4}},
        {"profiles", "AVCMain,HEVCMain10", true, {8, 1}},
        {"profiles", "AVCMain,NoSuchWord", true, {8}},
        {"profiles", "NoSuchWord,AVCMain", false, {}},
        {"profiles", "AAC_LC,AAC_HE_V2", true, {0, 4}},
        {"format", "NV12,NV21", true, {2, 3}},
        {"format", "YUVI420,RGBA", true, {1, 5}},
        {"format", "S16LE", true, {1}},
        {"bitrateMode", "CBR,VBR,CQ", true, {0, 1, 2}},
        {"sampleRate", "8000,16000,44100,48000", true, {8000, 16000, 44100, 48000}},
        {"sampleRate", "8000,,16000", true, {8000}},
        {"sampleRate", "8000,", true, {8000}},
        {"sampleRate", "8000,99999999999,16000", true, {8000}},
        {"levels", "-1", false, {}},
        {"levels", "1,-2", false, {}},
        {"levels", "", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=\"" + c.value + "\"");
        LogCapture capture;
        CapabilityData record;
        bool kept = ParseOneItem(c.attribute, c.value, record);
        ASSERT_EQ(kept, c.kept);
        auto logs = capture.Take();
        if (!kept) {
            EXPECT_TRUE(HasMessage(logs, ERROR, "SetCapabilityVectorData failed"));
            continue;
        }
        const std::string attribute = c.attribute;
        const auto& got = attribute == "profiles" ? record.profiles
                        : attribute == "format"   ? record.format
                        : attribute == "bitrateMode" ? record.bitrateMode
                        : attribute == "sampleRate" ? record.sampleRate : record.levels;
        EXPECT_EQ(got, c.values);
    }
    LogCapture capture;
    CapabilityData record;
    ASSERT_TRUE(ParseOneItem("profiles", "AVCMain,NoSuchWord", record));
    EXPECT_TRUE(HasMessage(capture.Take(), DEBUG, "can not find NoSuchWord in capabilityMap"));
    ASSERT_FALSE(ParseOneItem("levels", "-1", record));
    EXPECT_TRUE(HasMessage(capture.Take(), DEBUG, "The value of levels in the configuration file is incorrect."));
    ASSERT_FALSE(ParseOneItem("levels", "", record));
    EXPECT_TRUE(HasMessage(capture.Take(), ERROR, "failed:can not split "));
}

TEST(CapsFileTest, MeasuredFrameRateSyntax)
{
    CapabilityData record;
    ASSERT_TRUE(ParseOneItem("measuredFrameRate", "320x240@30-60,320x240@1-2,176x144@15-30", record));
    ASSERT_EQ(record.measuredFrameRate.size(), 2u);
    auto it = record.measuredFrameRate.begin();
    EXPECT_EQ(it->first, ImgSize(176, 144));
    EXPECT_EQ(it->second, Range(15, 30));
    ++it;
    EXPECT_EQ(it->first, ImgSize(320, 240));
    EXPECT_EQ(it->second, Range(30, 60));

    struct Case {
        const char* value;
        int level;
        const char* message;
    };
    const Case refused[] = {
        {"", ERROR, "failed:can not split "},
        {"320x240@30-60,,176x144@1-2", ERROR, "failed:can not trans "},
        {"320x240@30-60@1", ERROR, "failed:can not trans 320x240@30-60@1"},
        {"320x240", ERROR, "failed:can not trans 320x240"},
        {"320X240@30-60", DEBUG, "failed:can not trans 320X240@30-60 for resolution or frame rate"},
        {"320x240@30", DEBUG, "failed:can not trans 320x240@30 for resolution or frame rate"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.value);
        LogCapture capture;
        EXPECT_FALSE(ParseOneItem("measuredFrameRate", c.value, record));
        auto logs = capture.Take();
        EXPECT_TRUE(HasMessage(logs, c.level, c.message));
        EXPECT_TRUE(HasMessage(logs, ERROR, "SetCapabilityHashRangeData failed"));
    }
}

TEST(CapsFileTest, WordsAndBooleansAreExact)
{
    struct Case {
        const char* attribute;
        const char* value;
        bool kept;
        const char* setter;
    };
    const Case cases[] = {
        {"codecType", "AUDIO_ENCODER", true, nullptr},
        {"codecType", "audio_encoder", false, "SetCapabilityIntData failed"},
        {"codecType", "2", false, "SetCapabilityIntData failed"},
        {"isVendor", "true", true, nullptr},
        {"isVendor", "TRUE", false, "SetCapabilityBoolData failed"},
        {"isVendor", "1", false, "SetCapabilityBoolData failed"},
        {"profiles", "avcmain", false, "SetCapabilityVectorData failed"},
        {"profileLevelsMap", "1:2", false, "can not find capabilityKey: profileLevelsMap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=\"" + c.value + "\"");
        LogCapture capture;
        CapabilityData record;
        ASSERT_EQ(ParseOneItem(c.attribute, c.value, record), c.kept);
        if (c.kept) {
            continue;
        }
        auto logs = capture.Take();
        EXPECT_TRUE(HasMessage(logs, ERROR, c.setter));
        if (std::string(c.attribute) != "profileLevelsMap") {
            EXPECT_TRUE(HasMessage(logs, DEBUG, std::string("The value of ") + c.attribute +
                                                    " in the configuration file is incorrect."));
        }
    }
    CapabilityData record;
    ASSERT_TRUE(ParseOneItem("codecType", "AUDIO_ENCODER", record));
    EXPECT_EQ(record.codecType, 2);
    ASSERT_TRUE(ParseOneItem("isVendor", "true", record));
    EXPECT_TRUE(record.isVendor);
}

TEST(CapsFileTest, WalkKeepsFileOrderAndDropsOnlyRefusedElements)
{
    const std::string text =
        "<?xml version=\"1.0\"?>\n<Codecs>\n"
        "  <VideoCodecs>\n"
        "    <VideoDecoder><Item codecName=\"first\"/><Item codecType=\"VIDEO_ENCODER\"/></VideoDecoder>\n"
        "    <VideoEncoder><Item codecName=\"dropped\"/><Item bitrate=\"15\"/></VideoEncoder>\n"
        "    <Unknown><Deeper><AudioDecoder><Item codecName=\"nested\"/></AudioDecoder></Deeper></Unknown>\n"
        "  </VideoCodecs>\n"
        "  <AudioCodecs><AudioEncoder><Item codecName=\"later\"/><Item bitrate=\"1-2\"/>"
        "<Item bitrate=\"3-4\"/><Other codecName=\"ignored\"/></AudioEncoder></AudioCodecs>\n"
        "</Codecs>\n";
    std::vector<CapabilityData> records;
    ASSERT_TRUE(ParseText(text, records));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].codecName, "first");
    EXPECT_EQ(records[0].codecType, 0);  // the Item sets the type, not the element name
    EXPECT_EQ(records[1].codecName, "nested");
    EXPECT_EQ(records[2].codecName, "later");
    EXPECT_EQ(records[2].bitrate, Range(3, 4));  // a later Item replaces
}

// An attribute the document's own DTD defaults is carried like a written one.
TEST(CapsFileTest, DtdDefaultsCountAsCarried)
{
    std::vector<CapabilityData> records;
    ASSERT_TRUE(ParseText("<?xml version=\"1.0\"?>\n<!DOCTYPE Codecs [<!ATTLIST Item codecName CDATA \"fromDtd\">]>\n"
                          "<Codecs><VideoDecoder><Item mimeType=\"video/avc\"/></VideoDecoder></Codecs>",
                          records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].codecName, "fromDtd");
    EXPECT_EQ(records[0].mimeType, "");
}

TEST(CapsFileTest, UnreadableFilesFailTheWholeRead)
{
    LogCapture capture;
    std::vector<CapabilityData> records;
    EXPECT_FALSE(ParseText("<Codecs><VideoCodecs>", records));
    EXPECT_TRUE(HasMessage(capture.Take(), ERROR, "AVCodec xmlReadFile failed"));
    EXPECT_FALSE(ParseText("", records));
    {
        CapsFileOverride override("/nonexistent/codec_caps.xml");
        AVCodecXmlParser parser;
        EXPECT_FALSE(parser.LoadConfiguration());
        EXPECT_FALSE(parser.Parse());
        EXPECT_TRUE(HasMessage(capture.Take(), ERROR, "AVCodec xmlDocGetRootElement failed"));
    }
    EXPECT_EQ(AVCodecXmlParser::ConfigurationPath(), "/etc/codec/codec_caps.xml");
}

TEST(CapsFileTest, ProjectFileGivesEveryCodec)
{
    CapsFileOverride override(CODEC_CAPS_DATA);
    AVCodecXmlParser parser;
    ASSERT_TRUE(parser.LoadConfiguration());
    ASSERT_TRUE(parser.Parse());
    auto records = parser.GetCapabilityDataArray();
    ASSERT_EQ(records.size(), 20u);
    EXPECT_EQ(records.front().codecName, "avdec_h264");
    EXPECT_EQ(records.front().mimeType, "video/avc");
    EXPECT_EQ(records.back().codecName, "opusenc");
    for (const auto& r : records) {
        EXPECT_NE(r.codecType, -1) << r.codecName;
        EXPECT_FALSE(r.mimeType.empty()) << r.codecName;
    }
}
