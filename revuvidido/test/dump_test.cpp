// The vibration history and the dump's options, written to a pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "revuvidido_dump.h"
#include "vulog/testing/log_capture.h"

namespace {
using namespace MIVO::Sensors;

// Saves hand-made VibrateInfo records into a RevuvididoDump and checks the text its options
// produce. DumpOf sends each command through a fresh pipe and returns the text, which the tests
// compare whole, by line count or by searching for a record's fields. Both tests create their own
// dump, so the history starts empty and the order of saves decides which records are left.
VibrateInfo Time(int32_t duration, int32_t usage = 5)
{
    VibrateInfo info;
    info.mode = VIBRATE_TIME;
    info.packageName = "mivo.app.vibrate";
    info.pid = 4321;
    info.uid = 10002;
    info.usage = usage;
    info.duration = duration;
    return info;
}

// What the dump writes for args (the program placeholder first).
std::string DumpOf(RevuvididoDump& dump, std::vector<std::string> args)
{
    args.insert(args.begin(), "");
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // Nothing reads the pipe until this returns, so the whole output must fit the pipe's buffer; a
    // longer dump would block here.
    dump.ParseCommand(fds[1], args);
    // read() reports the end only when no write end is open, so without this close the loop below
    // would wait forever.
    close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
        output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    return output;
}

size_t Lines(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

const char* const HELP =
    "Usage:\n      -h, --help: dump help\n      -r, --record: dump the list of vibrate recorded\n";

TEST(RevuvididoDumpTest, KeepsTheLatestThirtyInTheirLineForms)
{
    RevuvididoDump dump;
    MIVO::testing::LogCapture logs;
    EXPECT_EQ(DumpOf(dump, {"-r"}), "");
    bool warned = false;
    for (const auto& record : logs.Take()) {
        warned |= record.tag == "RevuvididoDump" && record.message == "in DumpRevuvididoRecord dumpQueue_ is empty";
    }
    EXPECT_TRUE(warned);

    for (int32_t i = 1; i <= 31; ++i) {
        dump.SaveVibrateRecord(Time(i));
    }
    std::string records = DumpOf(dump, {"-r"});
    EXPECT_EQ(Lines(records), 30u);
    // The blank and bar belong to the search: a bare "duration:1" would also match 10 to 19.
    EXPECT_EQ(records.find("duration:1 |"), std::string::npos);
    EXPECT_NE(records.find("duration:2 |"), std::string::npos);
    // Date and time parts carry no leading zeros: five past seven prints as 7:5, and 40 ms as .40.
    std::regex line(R"(startTime:\d{4}-[1-9]\d?-[1-9]\d? (0|[1-9]\d?):(0|[1-9]\d?):(0|[1-9]\d?)\.(0|[1-9]\d{0,2}) \| )"
                    R"(uid:10002 \| pid:4321 \| packageName:mivo\.app\.vibrate \| duration:31 \| usage:touch)");
    // The text ends with a newline, so the search starts one character before it to find the end
    // of the previous line. With a single line rfind gives npos, and adding 1 wraps to 0, the
    // start of the text.
    std::string last = records.substr(records.rfind('\n', records.size() - 2) + 1);
    EXPECT_TRUE(std::regex_search(last, line)) << last;

    VibrateInfo preset = Time(60, 1);
    preset.mode = VIBRATE_PRESET;
    preset.effect = "haptic.fail";
    preset.count = 3;
    dump.SaveVibrateRecord(preset);
    VibrateInfo custom = Time(0, 9);
    custom.mode = VIBRATE_CUSTOM_COMPOSITE_EFFECT;
    dump.SaveVibrateRecord(custom);
    records = DumpOf(dump, {"--record"});
    // The two new records push out durations 2 and 3.
    EXPECT_EQ(Lines(records), 30u);
    EXPECT_NE(records.find("| packageName:mivo.app.vibrate | effect:haptic.fail | count:3 | usage:alarm\n"),
              std::string::npos);
    // Neither duration nor effect, and an unnamed usage prints empty.
    EXPECT_NE(records.find("| packageName:mivo.app.vibrate | usage:\n"), std::string::npos);
    EXPECT_EQ(dump.GetUsageName(-1), "");
    EXPECT_EQ(dump.GetUsageName(8), "simulateReality");
}

TEST(RevuvididoDumpTest, OptionsRepeatCombineAndAreLimitedTo32)
{
    RevuvididoDump dump;
    dump.SaveVibrateRecord(Time(500));
    std::string once = DumpOf(dump, {"-r"});
    EXPECT_EQ(Lines(once), 1u);
    EXPECT_EQ(DumpOf(dump, {"-r", "-r"}), once + once);
    EXPECT_EQ(DumpOf(dump, {"-rh"}), once + HELP);
    EXPECT_EQ(DumpOf(dump, {"-h"}), HELP);
    // An unknown option prints its line and the rest still runs.
    EXPECT_EQ(DumpOf(dump, {"-x", "-r"}), "Unrecognized option, More info with: \"vudumper -s 3602 -a -h\"\n" + once);
    EXPECT_EQ(DumpOf(dump, {"--bogus"}), "Unrecognized option, More info with: \"vudumper -s 3602 -a -h\"\n");
    // Each letter counts as one option, so 33 in one argument pass the limit and none of them is
    // carried out.
    EXPECT_EQ(DumpOf(dump, {"-" + std::string(33, 'r')}), "Cmd param number not more than 32\n");
    EXPECT_EQ(Lines(DumpOf(dump, {"-" + std::string(32, 'r')})), 32u);
    std::vector<std::string> longs(32, "--record");
    EXPECT_EQ(Lines(DumpOf(dump, longs)), 32u);
    longs.push_back("-h");
    EXPECT_EQ(DumpOf(dump, longs), "Cmd param number not more than 32\n");
    // The history is the same after all these dumps.
    EXPECT_EQ(DumpOf(dump, {"-r"}), once);
}

}  // namespace
