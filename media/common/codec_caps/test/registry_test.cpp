// The registry is one per process, so its life is followed in one test.
#include <gtest/gtest.h>

#include <thread>

#include "avcodec_ability_singleton.h"
#include "caps_test_util.h"
#include "vulog/testing/log_capture.h"

using MIVO::Media::AVCodecAbilitySingleton;
using MIVO::Media::CapabilityData;
using MIVO::Media::ImgSize;
using MIVO::Media::Range;
using MIVO::Media::testing::CapsDocument;
using MIVO::Media::testing::CapsFileOverride;
using MIVO::Media::testing::CodecElement;
using MIVO::Media::testing::TempCapsFile;
using MIVO::testing::LogCapture;

namespace {

// Compares only the end of each message, so whatever precedes the text may vary. The length test
// comes first because the subtraction is unsigned and would wrap for a message shorter than the
// text.
size_t CountEnding(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text)
{
    size_t count = 0;
    for (const auto& r : records) {
        if (r.message.size() >= text.size() &&
            r.message.compare(r.message.size() - text.size(), text.size(), text) == 0) {
            ++count;
        }
    }
    return count;
}

// Numbers the names from 0, so Batch("A", 2) gives A0 and A1. The other fields keep their
// defaults, as only names and order are checked.
std::vector<CapabilityData> Batch(const std::string& prefix, size_t count)
{
    std::vector<CapabilityData> batch(count);
    for (size_t i = 0; i < count; ++i) {
        batch[i].codecName = prefix + std::to_string(i);
    }
    return batch;
}

// Reduces a table to its names in table order, so one comparison checks both content and position.
std::vector<std::string> Names(const std::vector<CapabilityData>& table)
{
    std::vector<std::string> names;
    for (const auto& r : table) {
        names.push_back(r.codecName);
    }
    return names;
}

}  // namespace

// Each step relies on the table left by the one before, so steps cannot be reordered or dropped
// without working out the later expectations again.
TEST(CodecRegistryTest, LifeOfTheRegistry)
{
    // Creates the directory and the path only. The file does not exist until the first Write,
    // which gives the first step its missing file.
    TempCapsFile file;
    CapsFileOverride override(file.path());

    // No file: every GetInstance retries and logs once.
    {
        LogCapture capture;
        std::vector<MIVO::testing::LogRecord> logs;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(AVCodecAbilitySingleton::GetInstance().GetCapabilityDataArray().empty());
            // Drained between calls: the log socket drops what a full queue cannot take.
            auto some = capture.WaitFor(i == 0 ? 6 : 5);
            logs.insert(logs.end(), some.begin(), some.end());
        }
        // The logs of all three rounds were gathered in one list, so 3 means one message of each
        // kind per failed attempt.
        EXPECT_EQ(CountEnding(logs, "} ParseCodecXml failed"), 3u);
        EXPECT_EQ(CountEnding(logs, "} AVCodecList LoadConfiguration failed"), 3u);
        EXPECT_EQ(CountEnding(logs, "} AVCodec xmlReadFile failed"), 3u);
    }

    // A document without a root element counts as unreadable too.
    file.Write("<?xml version=\"1.0\"?>");
    {
        LogCapture capture;
        AVCodecAbilitySingleton::GetInstance();
        EXPECT_EQ(CountEnding(capture.Take(), "} ParseCodecXml failed"), 1u);
    }

    // The middle element has a name but a width that is not a number. It is dropped as a whole and
    // its neighbours are kept, hence file0 and file1 below.
    file.Write(CapsDocument(CodecElement("VideoDecoder", "<Item codecName=\"file0\"/>") +
                            CodecElement("VideoDecoder", "<Item codecName=\"bad\"/><Item width=\"x\"/>") +
                            CodecElement("AudioDecoder", "<Item codecName=\"file1\"/>")));
    {
        LogCapture capture;
        auto& registry = AVCodecAbilitySingleton::GetInstance();
        EXPECT_EQ(Names(registry.GetCapabilityDataArray()), (std::vector<std::string>{"file0", "file1"}));
        // A dropped element does not make the parse fail, so the registry counts as loaded from
        // here on.
        EXPECT_EQ(CountEnding(capture.Take(), "} ParseCodecXml failed"), 0u);
    }

    // Read once: a changed file is not read again.
    file.Write(CapsDocument(CodecElement("VideoDecoder", "<Item codecName=\"changed\"/>")));
    // Calling ParseCodecXml directly also reports success without reading, and the table keeps its
    // two records.
    auto& registry = AVCodecAbilitySingleton::GetInstance();
    EXPECT_TRUE(registry.ParseCodecXml());
    EXPECT_EQ(Names(registry.GetCapabilityDataArray()), (std::vector<std::string>{"file0", "file1"}));

    // With no hardware records yet, a plain registration goes to the front.
    registry.RegisterCapability(Batch("C0-", 1));
    // Traced from file0, file1: C0-0 goes in front, then A0 A1 in front of that, then B0 in front
    // of all. The plain batch C then lands between B0 and A0, behind the newest hardware batch but
    // ahead of the older one. Within a batch the order is kept.
    registry.RegisterZoqaCapability(Batch("A", 2));
    registry.RegisterZoqaCapability(Batch("B", 1));
    registry.RegisterCapability(Batch("C", 2));
    EXPECT_EQ(Names(registry.GetCapabilityDataArray()),
              (std::vector<std::string>{"B0", "C0", "C1", "A0", "A1", "C0-0", "file0", "file1"}));

    // A copied record owns its maps and lists.
    CapabilityData rich;
    rich.codecName = "rich";
    rich.sampleRate = {8000};
    rich.format = {1};
    rich.profiles = {2};
    rich.bitrateMode = {0};
    rich.levels = {3};
    rich.profileLevelsMap[1] = {4, 5};
    rich.measuredFrameRate[ImgSize(320, 240)] = Range(1, 30);
    // Registered as hardware so that it lands at the front, where the checks below can find it
    // with front().
    registry.RegisterZoqaCapability({rich});
    auto copy = registry.GetCapabilityDataArray();
    ASSERT_EQ(copy.front().codecName, "rich");
    // Alters the copy in three containers, by growing a nested list, emptying a map and growing a
    // plain list. A fresh fetch must still show the values that were registered.
    copy.front().profileLevelsMap[1].push_back(6);
    copy.front().measuredFrameRate.clear();
    copy.front().sampleRate.push_back(16000);
    auto again = registry.GetCapabilityDataArray().front();
    EXPECT_EQ(again.profileLevelsMap.at(1), (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(again.measuredFrameRate.size(), 1u);
    EXPECT_EQ(again.sampleRate, (std::vector<int32_t>{8000}));
    EXPECT_EQ(again.format, rich.format);
    EXPECT_EQ(again.levels, rich.levels);

    // Readers on other threads always see whole batches.
    std::atomic<bool> stop{false};
    // Set by the reader and checked after the join, so the expectation is evaluated on the main
    // thread.
    std::atomic<bool> torn{false};
    std::thread reader([&] {
        while (!stop.load()) {
            size_t size = AVCodecAbilitySingleton::GetInstance().GetCapabilityDataArray().size();
            // The table holds 9 records when the reader starts: the 8 listed above and "rich".
            // Batches of 4 give 13, 17 and so on, always a multiple of 4 after taking off 9. A
            // half-added batch, say 11 records, would leave 2.
            if ((size - 9) % 4 != 0) {
                torn = true;
            }
        }
    });
    for (int i = 0; i < 50; ++i) {
        registry.RegisterCapability(Batch("T", 4));
    }
    // Must come before the join, since the reader loops until it sees this flag.
    stop = true;
    reader.join();
    EXPECT_FALSE(torn.load());
}
