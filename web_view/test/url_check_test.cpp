/*
 * Tests two helpers: CheckLoadUrl, by its result code and the URL it hands on, and
 * BuildHeaderText, by the text it joins from key and value pairs. The URL cases run from one
 * table, with a page written under the test root as the file that exists.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/test_root.h"
#include "url_check.h"

namespace {

using namespace MIVO::Pexa;

TEST(UrlCheckTest, CodesAndTheUrlHandedOn)
{
    std::string existing = web_view_test::Root() + "/page.html";
    std::ofstream(existing) << "<p>x";
    struct Case {
        std::string url;
        bool check_file;
        int32_t code;
        std::string loaded;
    } cases[] = {
        {"https://page.test.invalid/red", true, kLoadOk, "https://page.test.invalid/red"},
        {"page.test.invalid/red", true, kLoadOk, "https://page.test.invalid/red"},
        {"example.com", true, kLoadOk, "https://example.com"},
        {"data:text/html,<p>x", true, kLoadOk, "data:text/html,<p>x"},
        {"", true, kInvalidUrl, ""},
        {"//", true, kInvalidUrl, ""},
        {"a b", true, kInvalidUrl, ""},
        // Valid once "https://" is in front (host "https"), so handed on as passed.
        {"https://bad host/", true, kLoadOk, "https://bad host/"},
        {"bad host", true, kInvalidUrl, ""},
        {"https://page.test.invalid/\n", true, kInvalidUrl, ""},
        {"data:text/html,<p>a b", true, kLoadOk, "data:text/html,<p>a b"},
        {"file://", true, kInvalidFileUrl, ""},
        {"file:///no/such/file.html", true, kInvalidFileUrl, ""},
        {"file:///no/such/file.html", false, kLoadOk, "file:///no/such/file.html"},
        {"file://" + existing, true, kLoadOk, "file://" + existing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string loaded;
        EXPECT_EQ(CheckLoadUrl(c.url, c.check_file, &loaded), c.code);
        EXPECT_EQ(loaded, c.loaded);
    }
}

TEST(UrlCheckTest, HeaderTextSkipsEmptyKeysAndLineBreaks)
{
    // An empty key drops its pair, while an empty value is kept as "B: ". The line break stands
    // between pairs, not after the last.
    EXPECT_EQ(BuildHeaderText({{"A", "1"}, {"", "x"}, {"B", ""}}), "A: 1\r\nB: ");
    EXPECT_EQ(BuildHeaderText({}), "");
    // A line break or NUL in a key or a value drops the whole pair, so a value cannot begin a
    // header line of its own.
    EXPECT_EQ(BuildHeaderText({{"A", "1\r\nEvil: yes"}, {"B\n", "2"}, {std::string("C\0", 2), "3"}, {"D", "4"}}),
              "D: 4");
}

}  // namespace
