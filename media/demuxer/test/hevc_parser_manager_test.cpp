// The HEVC parser bridge over the real stand-in library, a library without
// the destroy entry, and none at all; and the stand-in's conversion of a real
// libx265 stream.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "demux_fixtures.h"
#include "hevc_parser_manager.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {
namespace {

// Drives HevcParserManager through its load, unload and conversion calls and judges the results by
// NAL unit types read back from the converted bytes, by getter values and by captured log records.
// One fixture covers library loading, refusal and a manager without a parser; the other demuxes an
// MP4 and passes its extra data and packets to a manager of its own. The manager carries state
// between calls: the input form, the parameter sets, whether they were sent, and the HDR Vivid
// mark. Packet tests therefore give the extra data first.
const std::string kParserPath = std::string(HEVC_PARSER_DIR) + "/libhevc_stream_parser.so";

// The type is the six bits below the top bit of the first header byte; the lowest bit belongs to
// the layer id. For example 0x26 gives 19, 0x4e gives 39 and 0x02 gives 1.
int NalType(const uint8_t* nal) { return (nal[0] >> 1) & 0x3f; }

// NAL unit types of an Annex B byte string with four-byte start codes.
std::vector<int> AnnexbNalTypes(const uint8_t* data, int32_t size)
{
    std::vector<int> types;
    // The bound keeps the header byte behind a start code readable: with size 5 just i = 0 is
    // tried, reading up to data[4]. A start code that ends the data is not counted, and size 0
    // never touches the pointer.
    for (int32_t i = 0; i + 4 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) {
            types.push_back(NalType(data + i + 4));
            // Together with the loop's own increment this moves to the NAL header, four bytes on.
            i += 3;
        }
    }
    return types;
}

class HevcParserManagerTest : public ::testing::Test {
protected:
    void SetUp() override { DemuxTesting::QuietDebugLogs(false); }
};

TEST_F(HevcParserManagerTest, MissingLibraryGivesNoManagerAndLogsTheLoaderText)
{
    testing::LogCapture capture;
    EXPECT_EQ(nullptr, HevcParserManager::CreateFrom("libno_such_hevc_parser.so"));
    auto records = capture.Take();
    // Exactly one record: a failed load must stop before the symbol checks, which log records of
    // their own.
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("HevcParserManager", records[0].tag);
    EXPECT_EQ(6, records[0].level);
    EXPECT_NE(std::string::npos, records[0].message.find("dlopen failed due to libno_such_hevc_parser.so"));
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    EXPECT_EQ(0u, records[0].message.rfind("{LoadPluginFile():", 0));
}

TEST_F(HevcParserManagerTest, LibraryWithoutDestroyEntryIsRefusedSilently)
{
    testing::LogCapture capture;
    EXPECT_EQ(nullptr, HevcParserManager::CreateFrom(CREATE_ONLY_PARSER_PATH));
    // The null result is the sole sign of this refusal, whereas a library that cannot be opened
    // leaves an error record.
    EXPECT_TRUE(capture.Take().empty());
}

TEST_F(HevcParserManagerTest, ForwardersWithoutParserDoNothing)
{
    // A handle of a library without a parser object: the manager has no
    // parser and answers with the neutral values.
    HevcParserManager manager(nullptr);
    // A well-formed packet, length 2 and then two bytes, so bad input cannot be the reason it
    // stays untouched.
    uint8_t bytes[] = {0, 0, 0, 2, 0x26, 0x01};
    uint8_t* data = bytes;
    int32_t size = sizeof(bytes);
    manager.ConvertPacketToAnnexb(&data, size);
    EXPECT_EQ(bytes, data);
    EXPECT_EQ(6, size);
    EXPECT_FALSE(manager.IsHdrVivid());
    EXPECT_EQ(0, manager.GetColorRange());
    EXPECT_EQ(0, manager.GetPicWidInLumaSamples());
    // Unloading must cope with a null handle, and the destructor still runs afterwards on the same
    // object.
    manager.UnLoadPluginFile();
}

TEST_F(HevcParserManagerTest, UnloadThenDestructionClosesTheLibraryOnce)
{
    testing::LogCapture capture;
    // This extra reference makes a double close visible. The count goes from 1 to 2 with the
    // manager and back to 1 on unload; a second close in the destructor would drop it to 0 and
    // unmap the library.
    void* own = dlopen(kParserPath.c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, own);
    {
        auto manager = HevcParserManager::CreateFrom(kParserPath);
        ASSERT_NE(nullptr, manager);
        EXPECT_TRUE(manager->HasParser());
        manager->UnLoadPluginFile();
        EXPECT_FALSE(manager->HasParser());
    }
    // Our own load still holds it: the manager closed only its own.
    void* again = dlopen(kParserPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(nullptr, again);
    // A successful RTLD_NOLOAD open also adds a reference, so both handles need their own close.
    dlclose(again);
    dlclose(own);
    auto records = capture.Take();
    ASSERT_GE(records.size(), 2u);
    EXPECT_NE(std::string::npos, records[0].message.find("CheckSymbol:  createFuncName CreateHevcParser"));
    EXPECT_NE(std::string::npos, records[1].message.find("CheckSymbol:  destroyFuncName DestroyHevcParser"));
}

// Every test gets a fresh demuxer at the start of the file and a fresh manager, so sent parameter
// sets or an HDR mark cannot leak from one test into another.
class HevcStreamParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        input_ = DemuxTesting::OpenInput(DemuxTesting::Fixture("hevc.mp4"));
        ASSERT_NE(nullptr, input_);
        manager_ = HevcParserManager::CreateFrom(kParserPath);
        ASSERT_NE(nullptr, manager_);
    }

    // The next video packet, converted; its NAL unit types.
    std::vector<int> NextConvertedTypes()
    {
        AVPacket* pkt = av_packet_alloc();
        std::vector<int> types;
        // A failed read leaves the list empty, which callers check where an empty list would
        // otherwise look like a pass.
        if (av_read_frame(input_.get(), pkt) == 0) {
            // The conversion gets local copies because it may point data at another buffer, for
            // instance when parameter sets go in front. The packet keeps its own fields for
            // av_packet_free, and the types are read before that call, as data may still point
            // into the packet.
            uint8_t* data = pkt->data;
            int32_t size = pkt->size;
            manager_->ConvertPacketToAnnexb(&data, size);
            types = AnnexbNalTypes(data, size);
        }
        av_packet_free(&pkt);
        return types;
    }

    DemuxTesting::InputPtr input_;
    std::shared_ptr<HevcParserManager> manager_;
    testing::LogCapture capture_;
};

TEST_F(HevcStreamParserTest, HvccExtraDataGivesParameterSetsAndSpsValues)
{
    AVCodecParameters* parameters = input_->streams[0]->codecpar;
    uint8_t* sets = nullptr;
    int32_t setsSize = 0;
    manager_->ParseExtraData(parameters->extradata, parameters->extradata_size, &sets, &setsSize);
    std::vector<int> types = AnnexbNalTypes(sets, setsSize);
    ASSERT_GE(types.size(), 3u);
    // VPS, SPS and PPS in the order a decoder needs them, since each refers to the one before.
    // Other NAL units may follow.
    EXPECT_EQ((std::vector<int>{32, 33, 34}), std::vector<int>(types.begin(), types.begin() + 3));
    struct Value {
        const char* name;
        int32_t actual;
        int32_t expected;
    };
    const Value values[] = {
        {"width", manager_->GetPicWidInLumaSamples(), 320},
        {"height", manager_->GetPicHetInLumaSamples(), 240},
        {"profile (Main)", manager_->GetProfileIdc(), 1},
        {"level", manager_->GetLevelIdc(), parameters->level},
        {"full range", manager_->GetColorRange(), 1},
        {"primaries BT.709", manager_->GetColorPrimaries(), 1},
        {"transfer BT.709", manager_->GetColorTransfer(), 1},
        {"matrix BT.709", manager_->GetColorMatrixCoeff(), 1},
    };
    for (const auto& value : values) {
        EXPECT_EQ(value.expected, value.actual) << value.name;
    }
    EXPECT_FALSE(manager_->IsHdrVivid());
}

TEST_F(HevcStreamParserTest, ParameterSetsPrecedeTheFirstIrapAndAgainAfterReset)
{
    AVCodecParameters* parameters = input_->streams[0]->codecpar;
    manager_->ConvertExtraDataToAnnexb(parameters->extradata, parameters->extradata_size);
    std::vector<int> first = NextConvertedTypes();
    // Three parameter sets and at least one NAL unit of the packet itself.
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(32, first[0]);
    EXPECT_EQ(33, first[1]);
    EXPECT_EQ(34, first[2]);
    std::vector<int> second = NextConvertedTypes();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(0, std::count(second.begin(), second.end(), 32));
    // Seek back to the key frame: without a reset no sets, after one again.
    ASSERT_GE(av_seek_frame(input_.get(), 0, 0, AVSEEK_FLAG_BACKWARD), 0);
    std::vector<int> repeated = NextConvertedTypes();
    EXPECT_EQ(0, std::count(repeated.begin(), repeated.end(), 32));
    ASSERT_GE(av_seek_frame(input_.get(), 0, 0, AVSEEK_FLAG_BACKWARD), 0);
    // Clears just the sent status: the sets come back without the extra data being given again.
    manager_->ResetXPSSendStatus();
    std::vector<int> reset = NextConvertedTypes();
    ASSERT_FALSE(reset.empty());
    EXPECT_EQ(32, reset[0]);
}

// HDR Vivid metadata: registered user data with the CUVA codes in a prefix
// or suffix SEI, found behind other messages and escaped bytes; other
// registrations, cut messages and new extra data give false.
TEST_F(HevcStreamParserTest, HdrVividIsFoundInSeiRegisteredUserData)
{
    AVCodecParameters* parameters = input_->streams[0]->codecpar;
    const std::vector<uint8_t> prefixSei = {0x4e, 0x01};
    const std::vector<uint8_t> suffixSei = {0x50, 0x01};
    // Payload type 4, size 8, then the eight payload bytes.
    const std::vector<uint8_t> vivid = {0x04, 0x08, 0x26, 0x00, 0x04, 0x00, 0x05, 0x00, 0x01, 0x02};
    auto nal = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> bytes;
        for (const auto& part : parts) {
            bytes.insert(bytes.end(), part.begin(), part.end());
        }
        bytes.push_back(0x80);  // trailing bits
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> nal;
        bool vivid;
    };
    // The escaped case declares 3 bytes but stores 00 00 03 00, as the 03 is an emulation
    // prevention byte; counting it would start the next message one byte early. The cut case
    // declares 32 bytes and has far fewer. The last case has the matching payload under NAL type
    // 1.
    const Case cases[] = {
        {"prefix SEI", nal({prefixSei, vivid}), true},
        {"suffix SEI", nal({suffixSei, vivid}), true},
        {"after an unregistered message with escaped zeros",
         nal({prefixSei, {0x05, 0x03, 0x00, 0x00, 0x03, 0x00}, vivid}), true},
        {"another registration", nal({prefixSei, {0x04, 0x05, 0xb5, 0x00, 0x3c, 0x00, 0x01}}), false},
        {"payload past the end", nal({prefixSei, {0x04, 0x20, 0x26, 0x00, 0x04, 0x00, 0x05}}), false},
        {"not an SEI", nal({{0x02, 0x01}, vivid}), false},
    };
    for (const auto& c : cases) {
        // New extra data clears the mark of the previous case, without which the false cases would
        // inherit true.
        manager_->ConvertExtraDataToAnnexb(parameters->extradata, parameters->extradata_size);
        // A four-byte big-endian length whose low byte is enough for these sizes: the first case
        // has 2 + 10 + 1 = 13 bytes, giving 0, 0, 0, 13.
        std::vector<uint8_t> packet = {0, 0, 0, static_cast<uint8_t>(c.nal.size())};
        packet.insert(packet.end(), c.nal.begin(), c.nal.end());
        uint8_t* data = packet.data();
        int32_t size = static_cast<int32_t>(packet.size());
        manager_->ConvertPacketToAnnexb(&data, size);
        EXPECT_EQ(c.vivid, manager_->IsHdrVivid()) << c.name;
    }
    // The encoder's own first packet (its SEI is unregistered user data).
    manager_->ConvertExtraDataToAnnexb(parameters->extradata, parameters->extradata_size);
    ASSERT_FALSE(NextConvertedTypes().empty());
    EXPECT_FALSE(manager_->IsHdrVivid());
    // Marked until new extra data.
    std::vector<uint8_t> packet = {0, 0, 0, static_cast<uint8_t>(nal({prefixSei, vivid}).size())};
    auto marked = nal({prefixSei, vivid});
    packet.insert(packet.end(), marked.begin(), marked.end());
    uint8_t* data = packet.data();
    int32_t size = static_cast<int32_t>(packet.size());
    manager_->ConvertPacketToAnnexb(&data, size);
    // An ordinary packet without the metadata must not clear the mark.
    ASSERT_FALSE(NextConvertedTypes().empty());
    EXPECT_TRUE(manager_->IsHdrVivid());
    manager_->ConvertExtraDataToAnnexb(parameters->extradata, parameters->extradata_size);
    EXPECT_FALSE(manager_->IsHdrVivid());
}

TEST_F(HevcStreamParserTest, MalformedPacketsAndAnnexbInputStayAsTheyAre)
{
    AVCodecParameters* parameters = input_->streams[0]->codecpar;
    // Selects length-prefixed input, so the cases below are read as lengths and not as start
    // codes.
    manager_->ConvertExtraDataToAnnexb(parameters->extradata, parameters->extradata_size);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"length past the end", {0, 0, 0, 9, 0x26, 0x01}},
        {"zero length", {0, 0, 0, 0, 0x26, 0x01}},
        {"cut length field", {0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        uint8_t* data = bytes.data();
        int32_t size = static_cast<int32_t>(bytes.size());
        manager_->ConvertPacketToAnnexb(&data, size);
        EXPECT_EQ(bytes.data(), data) << c.name;
        EXPECT_EQ(static_cast<int32_t>(c.bytes.size()), size) << c.name;
    }
    // Annex B extra data: packets are taken to be Annex B already.
    uint8_t* sets = nullptr;
    int32_t setsSize = 0;
    manager_->ParseExtraData(parameters->extradata, parameters->extradata_size, &sets, &setsSize);
    std::vector<uint8_t> annexb(sets, sets + setsSize);
    manager_->ConvertExtraDataToAnnexb(annexb.data(), static_cast<int32_t>(annexb.size()));
    EXPECT_EQ(320, manager_->GetPicWidInLumaSamples());
    // The type is 19, a key picture, which in length-prefixed mode would get the parameter sets in
    // front. An unchanged pointer shows that the packet was passed through.
    std::vector<uint8_t> packet = {0, 0, 0, 1, 0x26, 0x01, 0xaf};
    uint8_t* data = packet.data();
    int32_t size = static_cast<int32_t>(packet.size());
    manager_->ConvertPacketToAnnexb(&data, size);
    EXPECT_EQ(packet.data(), data);
}

}  // namespace
}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO
