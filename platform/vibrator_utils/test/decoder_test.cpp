// The custom vibration decoder on files: the part between offset and
// length only, and every kind of refusal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "vibrator_decoder.h"

namespace {
using namespace MIVO::Sensors;

// The event leaves out duration, index and points, the three fields an event may lack.
const std::string ONE_TRANSIENT = R"({"patterns":[{"startTime":0,"events":[
  {"tag":1,"time":0,"intensity":100,"frequency":32}]}]})";

// Each test works on a temporary file of its own, made in SetUp and removed in TearDown. Write
// fills the file and describes the part to read; Decode runs that part through the factory's
// decoder.
class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkstemp replaces the XXXXXX in place, so this must be a writable array, and path_ can be
        // copied only after the call.
        char pattern[] = "/tmp/vibrator_decoder_XXXXXX";
        fd_ = mkstemp(pattern);
        path_ = pattern;
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override
    {
        close(fd_);
        unlink(path_.c_str());
    }
    // Writes text at the start of the file; its part is [offset, size).
    RawFileDescriptor Write(const std::string& text, int64_t offset = 0)
    {
        // The refusal tests write to the same file again and again; without the cut, the tail of a
        // longer earlier text would remain.
        EXPECT_EQ(ftruncate(fd_, 0), 0);
        // The # signs before and after the text are not JSON, so a decoder that read outside its
        // part would fail to parse.
        std::string junk(static_cast<size_t>(offset), '#');
        EXPECT_EQ(pwrite(fd_, (junk + text + "###").data(), junk.size() + text.size() + 3, 0),
                  static_cast<ssize_t>(junk.size() + text.size() + 3));
        // The length covers the text alone and leaves out the three closing # signs.
        return {fd_, offset, static_cast<int64_t>(text.size())};
    }
    int32_t Decode(const RawFileDescriptor& rawFd, VibratePackage& package)
    {
        DefaultVibratorDecoderFactory factory;
        auto decoder = factory.CreateDecoder();
        return decoder->Decode(rawFd, package);
    }

    int fd_ = -1;
    std::string path_;
};

TEST_F(DecoderTest, ReadsOnlyItsPartWithoutMovingTheDescriptor)
{
    // Covers the optional fields both ways: the first event lacks duration, index and points, the
    // second has them. The events start at 10 and 10 + 20 = 30, and the last point lies at 30 +
    // 130 = 160, before the next pattern at 200. That pattern is empty, and the comment key has to
    // be ignored.
    const std::string text = R"({"patterns":[{"startTime":10,"events":[
      {"tag":1,"time":0,"intensity":100,"frequency":32},
      {"tag":0,"time":20,"duration":130,"intensity":80,"frequency":-10,"index":2,
       "points":[{"time":0,"intensity":50,"frequency":0},{"time":130,"intensity":100,"frequency":5}]}]},
      {"startTime":200,"events":[]}],"comment":"ignored"})";
    RawFileDescriptor rawFd = Write(text, 17);
    // Position 3 is neither the start of the file nor the start of the part at 17, so a decoder
    // that used read or lseek would show up in the check after decoding.
    ASSERT_EQ(lseek(fd_, 3, SEEK_SET), 3);
    VibratePackage package;
    ASSERT_EQ(Decode(rawFd, package), 0);
    EXPECT_EQ(lseek(fd_, 0, SEEK_CUR), 3);
    ASSERT_EQ(package.patterns.size(), 2u);
    EXPECT_EQ(package.patterns[0].startTime, 10);
    ASSERT_EQ(package.patterns[0].events.size(), 2u);
    const VibrateEvent& transient = package.patterns[0].events[0];
    EXPECT_EQ(transient.tag, 1);
    // An absent duration is read as 0.
    EXPECT_EQ(transient.duration, 0);
    EXPECT_TRUE(transient.points.empty());
    const VibrateEvent& continuous = package.patterns[0].events[1];
    EXPECT_EQ(continuous.duration, 130);
    EXPECT_EQ(continuous.frequency, -10);
    EXPECT_EQ(continuous.index, 2);
    ASSERT_EQ(continuous.points.size(), 2u);
    EXPECT_EQ(continuous.points[1].time, 130);
    EXPECT_EQ(continuous.points[1].frequency, 5);
    EXPECT_EQ(package.patterns[1].startTime, 200);
}

TEST_F(DecoderTest, RefusesWhatIsNotAPlayableVibration)
{
    // Wraps a list of events in one pattern starting at 0, so the event times in the table are
    // also absolute times.
    auto events = [](const std::string& list) { return R"({"patterns":[{"startTime":0,"events":[)" + list + "]}]}"; };
    // The time 2147483648 is one above INT32_MAX and fails while the field is read. The duration
    // 2147483647 fits an int32 and fails only at the time limit, as does 1000 + 1799001 = 1800001.
    const std::pair<const char*, std::string> refused[] = {
        {"not JSON", "{\"patterns\":["},
        {"not an object", "[1, 2]"},
        {"no patterns", "{}"},
        {"patterns not a list", R"({"patterns":{}})"},
        {"no start time", R"({"patterns":[{"events":[]}]})"},
        {"a text number", events(R"({"tag":"1","time":0,"intensity":1,"frequency":1})")},
        {"a fraction", events(R"({"tag":1,"time":0.5,"intensity":1,"frequency":1})")},
        {"above int32", events(R"({"tag":1,"time":2147483648,"intensity":1,"frequency":1})")},
        {"no intensity", events(R"({"tag":1,"time":0,"frequency":1})")},
        {"negative duration", events(R"({"tag":0,"time":0,"duration":-1,"intensity":1,"frequency":1})")},
        {"negative time", events(R"({"tag":0,"time":-5,"duration":10,"intensity":1,"frequency":1})")},
        {"intensity 101", events(R"({"tag":1,"time":0,"intensity":101,"frequency":1})")},
        {"frequency -101", events(R"({"tag":1,"time":0,"intensity":1,"frequency":-101})")},
        {"events out of order", events(R"({"tag":1,"time":50,"intensity":1,"frequency":1},
                                          {"tag":1,"time":10,"intensity":1,"frequency":1})")},
        {"points out of order", events(R"({"tag":0,"time":0,"duration":100,"intensity":1,"frequency":1,
            "points":[{"time":0,"intensity":1,"frequency":1},{"time":60,"intensity":1,"frequency":1},
                      {"time":30,"intensity":1,"frequency":1}]})")},
        {"longer than 30 minutes", events(R"({"tag":0,"time":1000,"duration":1799001,"intensity":1,"frequency":1})")},
        {"near INT32_MAX", events(R"({"tag":0,"time":0,"duration":2147483647,"intensity":1,"frequency":1})")},
        {"a point far out", events(R"({"tag":0,"time":0,"duration":10,"intensity":1,"frequency":1,
            "points":[{"time":0,"intensity":1,"frequency":1},{"time":2000000000,"intensity":1,"frequency":1}]})")},
    };
    for (const auto& [name, text] : refused) {
        VibratePackage package;
        package.packageDuration = 77;
        EXPECT_EQ(Decode(Write(text), package), -1) << name;
        // The mark 77 set before decoding has to survive, which shows that a refused text does not
        // touch the caller's package.
        EXPECT_EQ(package.packageDuration, 77) << name;
        // The same text has to be refused without a file too, so the result does not depend on how
        // it was read.
        EXPECT_EQ(DecodeVibrationText(text, package), -1) << name;
    }
    // The bounds themselves are accepted.
    VibratePackage package;
    // Here the event ends at 1000 + 1799000 = 1800000, exactly the limit, with the highest
    // intensity and the lowest frequency.
    EXPECT_EQ(Decode(Write(events(R"({"tag":0,"time":1000,"duration":1799000,"intensity":100,"frequency":-100})")),
                     package), 0);
}

TEST_F(DecoderTest, RefusesFileParts)
{
    RawFileDescriptor rawFd = Write(ONE_TRANSIENT, 5);
    VibratePackage package;
    // Shows that the unchanged part decodes, so the refusals below come from the altered
    // descriptor, offset or length.
    ASSERT_EQ(Decode(rawFd, package), 0);
    // The first five and the offset overflow are refused before reading. Past the end, pread
    // returns 0. The part cut short loses its closing brace, and the shifted one begins with a #
    // sign, so both fail in the parser.
    const std::pair<const char*, RawFileDescriptor> refused[] = {
        {"no descriptor", {-1, rawFd.offset, rawFd.length}},
        {"negative offset", {fd_, -1, rawFd.length}},
        {"no length", {fd_, rawFd.offset, 0}},
        {"length -1", {fd_, rawFd.offset, -1}},
        {"longer than 64 KiB", {fd_, 0, MAX_VIBRATION_FILE_BYTES + 1}},
        {"past the end of the file", {fd_, rawFd.offset + 1000, rawFd.length}},
        {"offset overflow", {fd_, INT64_MAX - 2, rawFd.length}},
        {"a part cut short", {fd_, rawFd.offset, rawFd.length - 1}},
        {"a part shifted", {fd_, rawFd.offset - 1, rawFd.length}},
    };
    for (const auto& [name, part] : refused) {
        EXPECT_EQ(Decode(part, package), -1) << name;
    }
    // Exactly 64 KiB is read: trailing blanks after the object.
    std::string padded = ONE_TRANSIENT + std::string(static_cast<size_t>(MAX_VIBRATION_FILE_BYTES) - ONE_TRANSIENT.size(), ' ');
    // The file itself is three bytes longer because of the # signs, but the part is exactly at the
    // limit.
    EXPECT_EQ(Decode(Write(padded), package), 0);
}

}  // namespace
