// The page-role shim's payloads as the kit takes them: the page is not
// trusted beyond the shape of what it sends.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kit/page_role_shim.h"

namespace {

using cef_kit::ParsePageRoleEvent;
using cef_kit::PageRoleEvent;

// A complete, valid item. Tests use it as it is or change one part, so that a refusal or a cut
// comes from that part.
const std::string kItem = R"({"label":"a","tool_tip":"","type":0,"enabled":true,"checked":false,"rtl":false,"override":false})";

// Both arguments are pasted in as raw JSON, so a caller can also pass a wrong type, such as a
// quoted number. The fractions in x and y are there for the rounding checks.
std::string Select(const std::string& selected, const std::string& items)
{
    return R"({"type":"select","token":1,"x":1.9,"y":-2.5,"width":10,"height":5,"item_height":5,"font_size":16,)"
           R"("right_aligned":false,"selected":)" + selected + R"(,"items":[)" + items + "]}";
}

TEST(PageRoleShimTest, WrongShapesAreRefused)
{
    // Apart from the plain non-payloads, entries are near misses: a field left out, a number as a
    // string, or a number where a boolean belongs. One bad item is enough to refuse a whole
    // select.
    const std::string refused[] = {
        "", "[]", "not json", R"({"type":"unknown"})", R"({"type":"cursor"})", R"({"type":"cursor","cursor":"2"})",
        R"({"type":"fullscreen","fullscreen":1})", R"({"type":"key","key_type":1,"code":65,"modifiers":0})",
        R"({"type":"form","editing":true,"form":0})",
        // requests need their token
        R"({"type":"menu","x":0,"y":0})",
        Select("0", R"({"label":5,"tool_tip":"","type":0,"enabled":true,"checked":false,"rtl":false,"override":false})"),
        Select("\"0\"", kItem),
        R"({"type":"chooser","token":2,"input_type":11,"value":"641","minimum":0,"maximum":1,"step":1,"suggestions":[]})",
        // nesting no payload of the shim has
        "{\"type\":\"cursor\",\"cursor\":1,\"x\":" + std::string(20, '[') + std::string(20, ']') + "}",
    };
    for (const std::string& payload : refused) {
        PageRoleEvent e;
        EXPECT_FALSE(ParsePageRoleEvent(payload, &e)) << payload;
    }
}

TEST(PageRoleShimTest, NumbersAreClampedAndStringsAndListsBounded)
{
    PageRoleEvent e;
    ASSERT_TRUE(ParsePageRoleEvent(Select("7", kItem + "," + kItem), &e));
    EXPECT_EQ(e.selected, -1);  // past the items: none
    // Fractions are cut toward zero: 1.9 gives 1 and -2.5 gives -2, where rounding down would give
    // -3.
    EXPECT_EQ(e.bounds.x, 1);
    EXPECT_EQ(e.bounds.y, -2);
    ASSERT_TRUE(ParsePageRoleEvent(Select("-40", kItem), &e));
    EXPECT_EQ(e.selected, -1);
    ASSERT_TRUE(ParsePageRoleEvent(R"({"type":"cursor","cursor":400})", &e));
    // A number above the range becomes its upper end, 49, and the payload is still taken.
    EXPECT_EQ(e.cursor, 49);

    std::string items;
    // Five items over the limit; the list is shortened to the limit and not refused.
    for (size_t i = 0; i < cef_kit::kMaxPageRoleItems + 5; ++i) items += (i ? "," : "") + kItem;
    ASSERT_TRUE(ParsePageRoleEvent(Select("0", items), &e));
    EXPECT_EQ(e.items.size(), cef_kit::kMaxPageRoleItems);

    // A long label is cut before a character, never inside one.
    std::string label = "x";
    while (label.size() < cef_kit::kMaxPageRoleText + 10) label += "\xC3\xA9";
    // The label is one single byte followed by two-byte characters, which therefore start at odd
    // offsets. A plain cut at an even limit would fall inside one.
    std::string item = kItem;
    item.replace(item.find("\"a\""), 3, "\"" + label + "\"");
    ASSERT_TRUE(ParsePageRoleEvent(Select("0", item), &e));
    std::string cut = e.items[0].label.ToString();
    EXPECT_LE(cut.size(), cef_kit::kMaxPageRoleText);
    // What is left must be an unchanged start of the label, and its last byte must not be the
    // first half of a character.
    EXPECT_EQ(cut, label.substr(0, cut.size()));
    EXPECT_NE(static_cast<unsigned char>(cut.back()), 0xC3);

    // A chooser without a value is NaN; key flags beyond the modifiers drop.
    ASSERT_TRUE(ParsePageRoleEvent(R"({"type":"chooser","token":3,"input_type":11,"value":null,"minimum":-23628,)"
                                   R"("maximum":3285488,"step":1,"suggestions":[{"value":640,"localized_value":"x",)"
                                   R"("label":"y"}]})",
                                   &e));
    // NaN keeps "no value" apart from 0, which is a value a chooser can hold.
    EXPECT_TRUE(std::isnan(e.chooser.dialog_value));
    EXPECT_EQ(e.chooser.dialog_type, 11);
    ASSERT_EQ(e.suggestions.size(), 1u);
    EXPECT_EQ(e.suggestions[0].value, 640);
    ASSERT_TRUE(ParsePageRoleEvent(R"({"type":"key","key_type":2,"code":65,"modifiers":15})", &e));
    EXPECT_EQ(e.key.type, KEYEVENT_KEYUP);
    // 15 loses its lowest bit and becomes 14.
    EXPECT_EQ(e.key.modifiers, 14u);
}

TEST(PageRoleShimTest, ACustomCursorNeedsAllItsPixels)
{
    // One pixel, RGBA 1 2 3 4 ("AQIDBA=="), hot spot clamped into the image.
    PageRoleEvent e;
    ASSERT_TRUE(ParsePageRoleEvent(R"({"type":"cursor","cursor":45,"width":1,"height":1,"x":9,"y":-3,"pixels":"AQIDBA=="})",
                                   &e));
    // Red and blue change places, giving the BGRA order CEF uses for cursor images; alpha stays
    // last.
    EXPECT_EQ(e.cursor_pixels, (std::vector<uint8_t>{3, 2, 1, 4}));
    // The image is one pixel wide and high, so 0 is the only position inside it: 9 comes down to
    // it and -3 up.
    EXPECT_EQ(e.cursor_info.hotspot.x, 0);
    EXPECT_EQ(e.cursor_info.hotspot.y, 0);
    EXPECT_EQ(e.cursor_info.size.width, 1);
    // No image at all, four bytes where two pixels need eight, text that does not decode, and a
    // width of zero.
    const std::string refused[] = {
        R"({"type":"cursor","cursor":45})",
        R"({"type":"cursor","cursor":45,"width":2,"height":1,"x":0,"y":0,"pixels":"AQIDBA=="})",
        R"({"type":"cursor","cursor":45,"width":1,"height":1,"x":0,"y":0,"pixels":"not base64!"})",
        R"({"type":"cursor","cursor":45,"width":0,"height":1,"x":0,"y":0,"pixels":""})",
    };
    for (const std::string& payload : refused) EXPECT_FALSE(ParsePageRoleEvent(payload, &e)) << payload;
}

TEST(PageRoleShimTest, AnswersAreExpressionsOfTheirKind)
{
    // The token is written as a whole number and the value as a fraction. The text is a script
    // expression, not JSON, so NaN can be written as such.
    EXPECT_EQ(cef_kit::PageRoleAnswer("select", 3, 2), "__kitPageAnswer(3, 'select', 2.0)");
    EXPECT_EQ(cef_kit::PageRoleAnswer("chooser", 4, std::nan("")), "__kitPageAnswer(4, 'chooser', NaN)");
}

}  // namespace
