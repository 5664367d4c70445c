// Log prefixes and continuation, the three split modes and conversions.
#include <gtest/gtest.h>

#include "log.h"
#include "test_support.h"
#include "util.h"

using fenbench_test::FdCapture;

namespace {

TEST(LogTest, PrefixesAndContinuation)
{
    Log::init("fenbench", false);
    {
        FdCapture out(1);
        Log::info("plain\n");
        Log::debug("hidden\n");
        Log::info("[clear] <default>:");
        // The continuation prefix is a marker for the logger and does not appear in the output. It
        // joins the text to the line left open by the previous message.
        Log::info((Log::continuation_prefix + " FPS: %u\n").c_str(), 5u);
        Log::info("two\nlines open");
        Log::info((Log::continuation_prefix + " done\n\n").c_str());
        EXPECT_EQ("plain\n[clear] <default>: FPS: 5\ntwo\nlines open done\n\n", out.Take());
    }
    {
        FdCapture err(2);
        Log::error("bad %d\n", 3);
        // Every line of a message gets its own prefix, even an empty one, so this call yields
        // three "Error: " lines.
        Log::error("a\n\nb\n");
        EXPECT_EQ("Error: bad 3\nError: a\nError: \nError: b\n", err.Take());
    }
    Log::init("fenbench", true);
    {
        FdCapture out(1);
        // With debug output enabled, info lines carry a prefix too; above they were printed bare.
        Log::info("x\n");
        Log::debug("y\n");
        // An empty message prints nothing at all, not even its prefix.
        Log::info("%s", "");
        EXPECT_EQ("Info: x\nDebug: y\n", out.Take());
    }
    // Log settings are shared by the whole process, so the quiet mode is restored for the tests
    // that follow.
    Log::init("fenbench", false);
}

TEST(LogTest, ExtraStreamGetsEveryMessageWithoutColour)
{
    std::stringstream extra;
    Log::init("fenbench", false, &extra);
    {
        // These captures only keep the messages off the real streams; the check is on the extra
        // stream. The debug line is missing there as well, because debug output is off.
        FdCapture out(1);
        FdCapture err(2);
        Log::info("i\n");
        Log::debug("d\n");
        Log::error("e\n");
    }
    // Detaches the log from extra, a local that is destroyed when this test ends.
    Log::init("fenbench", false);
    EXPECT_EQ("i\nError: e\n", extra.str());
}

TEST(UtilTest, SplitModes)
{
    // Normal mode keeps leading and inner empty pieces but drops one after a final delimiter.
    // Fuzzy mode also swallows spaces around delimiters, and a trailing space leaves an empty last
    // piece. Quoted mode removes quotes and backslashes and keeps the delimiters they protect. An
    // unknown mode adds nothing.
    struct {
        const char* text;
        char delim;
        Util::SplitMode mode;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", ',', Util::SplitModeNormal, {}},
        {"", ',', Util::SplitModeFuzzy, {}},
        {"", ',', Util::SplitModeQuoted, {}},
        {"a,,b", ',', Util::SplitModeNormal, {"a", "", "b"}},
        {"a,b,", ',', Util::SplitModeNormal, {"a", "b"}},
        {",a", ',', Util::SplitModeNormal, {"", "a"}},
        {"a, b ,c", ',', Util::SplitModeFuzzy, {"a", "b", "c"}},
        {"x ", ',', Util::SplitModeFuzzy, {"x", ""}},
        {" ,x", ',', Util::SplitModeFuzzy, {"", "x"}},
        {"'a,b',c", ',', Util::SplitModeQuoted, {"a,b", "c"}},
        {"a\\,b", ',', Util::SplitModeQuoted, {"a,b"}},
        {"a,b,", ',', Util::SplitModeQuoted, {"a", "b"}},
        {"a,,b", ',', Util::SplitModeQuoted, {"a", "", "b"}},
        {"a=\"x:y\":b", ':', Util::SplitModeQuoted, {"a=x:y", "b"}},
        {"\"a\\\"b\"", ':', Util::SplitModeQuoted, {"a\"b"}},
        {"a,b", ',', static_cast<Util::SplitMode>(7), {}},
    };
    for (auto& c : cases) {
        // The piece already present must survive, because split appends to the vector and does not
        // clear it.
        std::vector<std::string> pieces{"kept"};
        Util::split(c.text, c.delim, pieces, c.mode);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(expected, pieces) << c.text << " mode " << c.mode;
    }
}

TEST(UtilTest, ConversionsAndPaths)
{
    // Conversion uses the leading number and ignores what follows; text without a number gives
    // zero.
    EXPECT_EQ(0, Util::fromString<int>("abc"));
    EXPECT_EQ(12, Util::fromString<int>(" 12x"));
    EXPECT_EQ(0u, Util::fromString<unsigned int>(""));
    EXPECT_DOUBLE_EQ(2.5, Util::fromString<double>("2.5s"));
    EXPECT_FLOAT_EQ(-1.0f, Util::fromString<float>("-1.0,-1.0"));
    EXPECT_EQ("42", Util::toString(42u));
    EXPECT_EQ("-3", Util::toString(-3));
    EXPECT_EQ("fenbench", Util::appname_from_path("fenbench"));
    EXPECT_EQ("fenbench", Util::appname_from_path("/usr/bin/fenbench"));
    EXPECT_EQ("", Util::appname_from_path("/usr/bin/"));

    uint64_t a = Util::get_timestamp_us();
    uint64_t b = Util::get_timestamp_us();
    // Not strictly less, since both calls can fall within the same microsecond.
    EXPECT_LE(a, b);
}

TEST(UtilTest, ListFiles)
{
    fenbench_test::TempDir dir;
    dir.Write("wood.png", "x");
    // Names starting with a dot are left out of the listing.
    dir.Write(".hidden", "x");
    std::vector<std::string> files{"kept"};
    Util::list_files(dir.path(), files);
    EXPECT_EQ((std::vector<std::string>{"kept", dir.path() + "/wood.png"}), files);

    FdCapture err(2);
    Util::list_files(dir.path() + "/missing", files);
    EXPECT_EQ("Error: Failed to open models directory '" + dir.path() + "/missing'\n", err.Take());
    // A directory that cannot be opened leaves the list as it was, with "kept" and wood.png.
    EXPECT_EQ(2u, files.size());
}

}  // namespace
