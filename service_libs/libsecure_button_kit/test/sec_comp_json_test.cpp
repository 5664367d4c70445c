// Descriptors from and to their JSON form, style checks, comparison and
// colours.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "location_button.h"
#include "paste_button.h"
#include "save_button.h"
#include "sec_comp_tool.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace MIVO::Security::SecurityComponent;
using Json = nlohmann::json;

// A valid paste descriptor that the tests change one key at a time. Dimensions are written with a
// decimal point because the parser refuses integers for them. The colours are 32-bit values in
// decimal: 4294967295 is 0xFFFFFFFF, 4278190335 is 0xFF0000FF and 4278190080 is 0xFF000000.
Json PasteDocument()
{
    return Json::parse(R"({
        "type": 2, "nodeId": 7, "windowId": 3,
        "rect": {"x": 1.0, "y": 2.0, "width": 100.0, "height": 40.0},
        "windowRect": {"x": 0.0, "y": 0.0, "width": 1080.0, "height": 2340.0},
        "size": {"fontSize": 12.0, "iconSize": 16.0, "textIconSpace": 4.0,
                 "paddingSize": {"top": 1.0, "right": 2.0, "bottom": 3.0, "left": 4.0}},
        "colors": {"fontColor": 4294967295, "iconColor": 4278190335, "bgColor": 4278190080},
        "border": {"borderWidth": 1.5},
        "parent": {"parentEffect": false},
        "style": {"text": 0, "icon": 1, "bg": 2}
    })");
}

// Takes all captured records and keeps the last one of level 6 or above, so lower-level lines
// logged after an error do not hide it.
std::string LastError(MIVO::testing::LogCapture& capture)
{
    std::string last;
    for (const auto& record : capture.Take()) {
        if (record.level >= 6) {
            last = record.message;
        }
    }
    return last;
}

TEST(SecCompJsonTest, DocumentsAreCheckedKeyByKey)
{
    // One change to the valid document, with the result and the error line it must lead to.
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        bool accepted;
        const char* error;  // the last error line, "" for none
    };
    // The number rules differ by key. A font size must be a float, so 12 is refused. A colour may
    // be a float if it fits 32 bits: 4278190080.0 passes, 5e9 and -1.0 do not. The type may be a
    // float and loses its fraction. For text, icon and bg, -1 is accepted.
    const Case cases[] = {
        {"the document as it is", [](Json&) {}, true, ""},
        {"integer font size", [](Json& j) { j["size"]["fontSize"] = 12; }, false,
         "[ParseDimension]:json: fontSize tag invalid."},
        {"colour as a float", [](Json& j) { j["colors"]["bgColor"] = 4278190080.0; }, true, ""},
        {"colour float out of range", [](Json& j) { j["colors"]["bgColor"] = 5e9; }, false,
         "[ParseColor]:json: bgColor tag invalid."},
        {"negative colour float", [](Json& j) { j["colors"]["fontColor"] = -1.0; }, false,
         "[ParseColor]:json: fontColor tag invalid."},
        {"type 0", [](Json& j) { j["type"] = 0; }, false, "[FromJson]:scType value is invalid."},
        {"type 4", [](Json& j) { j["type"] = 4; }, false, "[FromJson]:scType value is invalid."},
        {"type 2.7 reads as 2", [](Json& j) { j["type"] = 2.7; }, true, ""},
        {"type as text", [](Json& j) { j["type"] = "2"; }, false, "[FromJson]:json: type tag invalid."},
        {"node id out of range", [](Json& j) { j["nodeId"] = 1e20; }, false, "[FromJson]:json: nodeId tag invalid."},
        {"style without bg", [](Json& j) { j["style"].erase("bg"); }, false, "[ParseStyle]:json: style tag invalid."},
        {"paste text 1", [](Json& j) { j["style"]["text"] = 1; }, false, "[ParseStyle]:text or icon is invalid."},
        {"text and icon -1", [](Json& j) { j["style"] = {{"text", -1}, {"icon", -1}, {"bg", 0}}; }, true, ""},
        {"bg 3", [](Json& j) { j["style"]["bg"] = 3; }, false, "[ParseStyle]:bg is invalid."},
        {"bg -1", [](Json& j) { j["style"]["bg"] = -1; }, true, ""},
        {"parent effect as a number", [](Json& j) { j["parent"]["parentEffect"] = 1; }, false,
         "[ParseBool]:json: parentEffect tag invalid."},
        {"padding missing left", [](Json& j) { j["size"]["paddingSize"].erase("left"); }, false,
         "[ParseDimension]:json: left tag invalid."},
        {"rect as an array", [](Json& j) { j["windowRect"] = Json::array(); }, false,
         "[ParseRect]:json: windowRect tag invalid."},
        {"no window id", [](Json& j) { j.erase("windowId"); }, false, "[FromJson]:json: windowId tag invalid."},
        {"root not an object", [](Json& j) { j = Json::array({1, 2}); }, false, "[FromJson]:json: type tag invalid."},
    };
    MIVO::testing::LogCapture capture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh document and a fresh button for each case keep one change from affecting the
        // next.
        Json document = PasteDocument();
        c.change(document);
        PasteButton button;
        // Empties the capture, so the error checked below comes from this FromJson call.
        capture.Take();
        EXPECT_EQ(button.FromJson(document), c.accepted);
        EXPECT_EQ(LastError(capture), c.error);
    }
}

TEST(SecCompJsonTest, ValuesAndTheirTextRoundTrip)
{
    PasteButton button;
    Json document = PasteDocument();
    // The fraction is cut off, not rounded: 2.7 becomes 2, the paste type, where rounding would
    // give 3.
    document["type"] = 2.7;
    ASSERT_TRUE(button.FromJson(document));
    EXPECT_EQ(button.type, PASTE_COMPONENT);
    EXPECT_EQ(button.bgColor.value, 0xFF000000u);
    // Blue is the lowest byte of the value, here 0xFF0000FF.
    EXPECT_EQ(button.iconColor.argb.blue, 0xFF);
    EXPECT_EQ(button.padding.left, 4.0);
    EXPECT_TRUE(button.IsCorrespondenceType());

    std::string text = button.ToJsonStr();
    // The text is compact: no spaces after colons or commas.
    EXPECT_EQ(text.find(' '), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It also pins the key order, which is alphabetical as in a default nlohmann-json object.
    EXPECT_EQ(text.rfind("{\"border\":{\"borderWidth\":1.5},\"colors\":", 0), 0u) << text;
    PasteButton back;
    ASSERT_TRUE(back.FromJson(Json::parse(text)));
    // The rectangles are compared as well, so they too must survive the trip through text.
    EXPECT_TRUE(back.CompareComponentBasicInfo(&button, true));
    EXPECT_EQ(back.ToJsonStr(), text);

    // Other keys of the value stay; a value that is no object is left alone.
    Json extended = {{"extra", 1}, {"type", 9}};
    button.ToJson(extended);
    EXPECT_EQ(extended["extra"], 1);
    // The 9 that was there before is overwritten by the button's own type.
    EXPECT_EQ(extended["type"], 2);
    Json list = Json::array({1});
    button.ToJson(list);
    EXPECT_EQ(list, Json::array({1}));
}

// The text is the one nlohmann-json dumps for the value ToJson fills, for
// doubles in every notation and for extreme integers.
TEST(SecCompJsonTest, TextIsTheDumpOfTheValue)
{
    // Covers negative zero, values around the switch to exponent notation, the smallest subnormal
    // and the largest finite double, and fractions that need up to 17 digits.
    const double doubles[] = {0.0, -0.0, 1.0, 0.1, 1.5, -2.25, 123.456, 1000000.0, 1e15, 1e16, 123456789012345.0,
                              1.5e17, 1e20, 0.001, 0.0001, 0.00001, 1.2345e-7, 5e-324, 1.7976931348623157e308,
                              2.0 / 3.0, -1e-5, 33.333333333333336};
    LocationButton button;
    // The button is reused, and both forms are taken from it in the same state, so fields not set
    // here cannot cause a difference.
    for (double value : doubles) {
        SCOPED_TRACE(value);
        button.fontSize = value;
        button.rect.x = -value;
        // Three times the largest double overflows to infinity, which nlohmann-json dumps as null;
        // the text from ToJsonStr has to do the same.
        button.padding.left = value * 3;
        button.windowRect.height = value / 7;
        button.nodeId = INT32_MIN;
        button.windowId = INT32_MAX;
        button.bgColor.value = UINT32_MAX;
        // The list has values on both sides of 1, so true and false both get written.
        button.parentEffect = value > 1;
        // A default Json is null rather than an object, and ToJson still has to fill it.
        Json json;
        button.ToJson(json);
        EXPECT_EQ(button.ToJsonStr(), json.dump());
    }
}

TEST(SecCompJsonTest, ComparisonTakesRectanglesOnlyWhenAsked)
{
    SaveButton a;
    SaveButton b;
    Json document = PasteDocument();
    document["type"] = 3;
    // 7 is the highest text a save button accepts, so the changed document still parses.
    document["style"]["text"] = 7;
    ASSERT_TRUE(a.FromJson(document));
    ASSERT_TRUE(b.FromJson(document));
    // Now only the rectangle differs, so the two results below depend on the flag alone.
    b.rect.x = 50.0;
    EXPECT_TRUE(a.CompareComponentBasicInfo(&b, false));
    EXPECT_FALSE(a.CompareComponentBasicInfo(&b, true));
    // Coordinates are compared with a tolerance whose bound is excluded: a difference of 0.0005
    // counts as equal, 0.001 does not.
    for (double x : {0.0005, 0.001}) {
        a.rect.x = 0.0;
        b.rect.x = x;
        EXPECT_EQ(a.CompareComponentBasicInfo(&b, true), x < 0.001) << x;
    }
    // Each difference is undone before the next one is made, so every refusal has a single cause.
    b.rect = a.rect;
    b.bg = 1;
    EXPECT_FALSE(a.CompareComponentBasicInfo(&b, true));
    b.bg = a.bg;
    // The base comparison covers more than rectangles and style: 12.5 against 12.0 is enough to
    // fail.
    b.fontSize = 12.5;
    EXPECT_FALSE(a.CompareComponentBasicInfo(&b, true));
    // A null other side gives false and is not dereferenced.
    EXPECT_FALSE(a.CompareComponentBasicInfo(nullptr, true));

    // Another kind never compares equal, whatever its style.
    PasteButton paste;
    ASSERT_TRUE(paste.FromJson(PasteDocument()));
    EXPECT_FALSE(a.CompareComponentBasicInfo(&paste, false));
}

TEST(SecCompJsonTest, TextAndIconRangesPerKind)
{
    // Holds a base pointer, so the call below goes through virtual dispatch to the range check of
    // the actual kind.
    struct Case {
        SecCompBase* button;
        int32_t maxText;
    };
    LocationButton location;
    PasteButton paste;
    SaveButton save;
    for (const auto& c : {Case{&location, 10}, Case{&paste, 0}, Case{&save, 7}}) {
        // Tries the values on and just outside both ends. For the paste button, with maximum 0,
        // these are -2, -1, 0 and 1.
        for (int32_t text : {-2, -1, c.maxText, c.maxText + 1}) {
            for (int32_t icon : {-2, -1, 1, 2}) {
                c.button->text = text;
                c.button->icon = icon;
                // States the rule separately from the library's constants, so changing a limit
                // there makes this test fail.
                bool valid = text >= -1 && text <= c.maxText && icon >= -1 && icon <= 1;
                EXPECT_EQ(c.button->IsTextIconTypeValid(), valid) << c.maxText << " " << text << " " << icon;
            }
        }
    }
}

TEST(SecCompColorTest, SimilarityAndTransparency)
{
    // Sets all four channels through the one 32-bit value, written as alpha, red, green, blue.
    auto color = [](uint32_t value) {
        SecCompColor c;
        c.value = value;
        return c;
    };
    // One step of grey moves the point by 86.6 / 255, about 0.34, far below the threshold of 25.
    EXPECT_TRUE(IsColorSimilar(color(0xFF000000), color(0xFF010101)));
    // The alphas are 0xFF and 0x00, yet the colours are similar, because alpha does not enter the
    // distance.
    EXPECT_TRUE(IsColorSimilar(color(0xFF000000), color(0x00010000)));
    EXPECT_FALSE(IsColorSimilar(color(0xFF000000), color(0xFFFFFFFF)));
    // Red and green sit 120 degrees apart on a circle of radius 50, about 86.6 from each other.
    EXPECT_FALSE(IsColorSimilar(color(0xFFFF0000), color(0xFF00FF00)));
    EXPECT_TRUE(IsColorSimilar(color(0xFFFF0000), color(0xFFFE0101)));
    // These two values lie on either side of the alpha bound 0x99. Their red, green and blue
    // differ as well, which must not matter.
    EXPECT_TRUE(IsColorTransparent(color(0x98FFFFFF)));
    EXPECT_FALSE(IsColorTransparent(color(0x99000000)));
    EXPECT_TRUE(IsColorFullTransparent(color(0x00FFFFFF)));
    // Alpha 1 is the smallest value that is no longer fully transparent.
    EXPECT_FALSE(IsColorFullTransparent(color(0x01000000)));

    MIVO::testing::LogCapture capture;
    IsColorSimilar(color(0xFF000000), color(0xFFFFFFFF));
    auto records = capture.Take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].tag, "SecCompTool");
    // Black and white lie at opposite ends of the cone's axis, so the distance is its full height,
    // 100 times the cosine of 30 degrees.
    EXPECT_EQ(records[0].message, "[IsColorSimilar]:Compare color ff000000 ffffffff distance 86.602541");
}

}  // namespace
