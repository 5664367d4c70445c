// `kit_driver clipboard`: a copy through the kit's writer lands as one
// pasteboard record whose text, HTML and image read back equal, and another
// application's records paste back through the kit; a bad image size is a
// usage failure.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/driver_run.h"

namespace {

using web_view_test::DriverRun;
using web_view_test::RunDriver;

TEST(KitDriverClipboardTest, RecordsReadBackAsWritten)
{
    struct Case {
        const char* arguments;
        const char* copy;
        const char* paste;
    } cases[] = {
        // Two lines of UTF-8 (the shell's printf makes the bytes).
        {"--text \"$(printf 'h\\303\\251llo\\nw\\303\\266rld')\" --html \"$(printf '<b>h\\303\\251llo</b>')\" "
         "--image 7x5",
         "copy: 1 record(s) on the pasteboard, text ok, html ok, image 7x5 ok: ok",
         "paste: 2 record(s) from another application, text ok: ok"},
        {"--text plain", "copy: 1 record(s) on the pasteboard, text ok, html none, image 0x0 none: ok",
         "paste: 1 record(s) from another application, text ok: ok"},
        {"--text x --image 1x1", "copy: 1 record(s) on the pasteboard, text ok, html none, image 1x1 ok: ok",
         "paste: 1 record(s) from another application, text ok: ok"},
        {"--text '' --html '<i>only</i>'", "copy: 1 record(s) on the pasteboard, text ok, html ok, image 0x0 none: ok",
         "paste: 0 record(s) from another application, text ok: ok"},
    };
    for (const Case& c : cases) {
        DriverRun run = RunDriver(std::string("clipboard ") + c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.copy), std::string::npos) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.paste), std::string::npos) << c.arguments << "\n" << run.out;
    }
}

TEST(KitDriverClipboardTest, BadOptionsAreUsageFailures)
{
    for (const char* arguments : {"--text a --image 0x3", "--text a --image 3x", "--text a --size 2x2", "--text a --html"}) {
        DriverRun run = RunDriver(std::string("clipboard ") + arguments);
        EXPECT_EQ(run.status, 2) << arguments << "\n" << run.out;
        EXPECT_EQ(run.out.find(": ok"), std::string::npos) << arguments << "\n" << run.out;
    }
}

}  // namespace
