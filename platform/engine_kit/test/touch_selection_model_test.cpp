// The touch-selection controller over scripted selection reports and
// touches, and the render shim's handle reports it is fed from.
#include "kit/render_shim.h"
#include "kit/touch_selection_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cef_kit::SelectionBounds;
using cef_kit::TouchSelectionModel;

struct Step {
    // 'p' press, 'm' move, 'r' release at (x, y); 's' selection from (x, y)
    // to (x + 100, y); 'i' caret at (x, y); 'n' nothing selected; 'o' a
    // mouse click or key.
    char kind;
    int x, y;
    int64_t ms = 0;
};

SelectionBounds Bounds(const Step& s)
{
    SelectionBounds b;
    if (s.kind == 's') {
        b.kind = SelectionBounds::kSelection;
        b.start = CefPoint(s.x, s.y);
        b.end = CefPoint(s.x + 100, s.y);
        b.start_height = b.end_height = 20;
    } else if (s.kind == 'i') {
        b.kind = SelectionBounds::kInsertion;
        b.start = CefPoint(s.x, s.y);
        b.start_height = 20;
    }
    return b;
}

std::vector<int> Play(const std::vector<Step>& steps)
{
    std::vector<int> events;
    TouchSelectionModel model([&](int event, const SelectionBounds&) { events.push_back(event); });
    for (const Step& s : steps) {
        CefTouchEvent t;
        t.x = static_cast<float>(s.x);
        t.y = static_cast<float>(s.y);
        switch (s.kind) {
            case 'p': t.type = CEF_TET_PRESSED; break;
            case 'm': t.type = CEF_TET_MOVED; break;
            case 'r': t.type = CEF_TET_RELEASED; break;
            case 'o': model.OnOtherInput(); continue;
            default: model.OnSelectionBounds(Bounds(s)); continue;
        }
        model.OnTouchEvents({t}, s.ms * 1000000);
    }
    return events;
}

TEST(TouchSelectionModelTest, ReportsAndTouchesGiveTheHandlesEvents)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> events;
    };
    const Case cases[] = {
        {"a selection made without touching shows no handles", {{'s', 10, 50}, {'s', 10, 60}, {'n', 0, 0}}, {}},
        {"a touched selection shows, moves and clears",
         {{'p', 300, 300}, {'r', 300, 300}, {'s', 10, 50}, {'s', 10, 50}, {'s', 20, 50}, {'n', 0, 0}},
         {0, 1, 2}},
        {"a mouse click ends the touch's claim", {{'p', 300, 300}, {'r', 300, 300}, {'o', 0, 0}, {'s', 10, 50}}, {}},
        {"a selection collapsing to a caret", {{'p', 300, 300}, {'s', 10, 50}, {'i', 30, 50}, {'i', 40, 50}},
         {0, 2, 5, 6}},
        {"a caret growing to a selection", {{'p', 300, 300}, {'i', 30, 50}, {'s', 10, 50}}, {5, 8, 0}},
        // The end handle hangs below (110, 50); a press beside it misses.
        {"dragging the end handle",
         {{'p', 300, 300}, {'s', 10, 50}, {'p', 110, 60, 1000}, {'m', 140, 60, 1050}, {'s', 10, 50}, {'s', 10, 52},
          {'r', 140, 60, 1100}, {'p', 170, 60, 2000}, {'r', 170, 60, 2050}},
         {0, 3, 1, 4}},
        {"a selection cleared under the drag stops it first",
         {{'p', 300, 300}, {'s', 10, 50}, {'p', 10, 60}, {'n', 0, 0}, {'r', 10, 60}}, {0, 3, 4, 2}},
        {"the caret's handle tapped",
         {{'p', 300, 300}, {'i', 30, 50}, {'p', 30, 60, 1000}, {'r', 32, 61, 1100}}, {5, 9, 10, 7}},
        {"the caret's handle dragged is no tap",
         {{'p', 300, 300}, {'i', 30, 50}, {'p', 30, 60, 1000}, {'m', 60, 60, 1050}, {'r', 60, 60, 1100}},
         {5, 9, 10}},
        {"the caret's handle held too long is no tap",
         {{'p', 300, 300}, {'i', 30, 50}, {'p', 30, 60, 1000}, {'r', 30, 60, 1301}}, {5, 9, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(Play(c.steps), c.events) << c.name;
}

TEST(TouchSelectionModelTest, TheShimsHandleReportCarriesTheCaretAndTheField)
{
    cef_kit::RenderShimEvent e;
    ASSERT_TRUE(cef_kit::ParseRenderShimEvent(
        R"({"type":"handles","insertion":{"x":5,"y":30,"height":20},"field":{"input_type":15,"selected":"","text":"ab"}})",
        &e));
    EXPECT_TRUE(e.insert_handle.enabled);
    EXPECT_EQ(e.insert_handle.origin.y, 30);
    EXPECT_FALSE(e.start_handle.enabled);
    EXPECT_EQ(e.input_type, 15);
    EXPECT_EQ(e.text, u"ab");
    const char* const malformed[] = {
        // A caret and a selection at once.
        R"({"type":"handles","insertion":{"x":5,"y":30,"height":20},"start":{"x":1,"y":2,"height":3},"end":{"x":1,"y":2,"height":3}})",
        R"({"type":"handles","field":{"input_type":99,"selected":"","text":""}})",
        R"({"type":"handles","field":{"input_type":1,"selected":3,"text":""}})",
        R"({"type":"handles","field":"x"})",
    };
    for (const char* payload : malformed) EXPECT_FALSE(cef_kit::ParseRenderShimEvent(payload, &e)) << payload;
}

}  // namespace

TEST(TouchSelectionModelTest, AGrabbedHandleTakesItsFingerAndDragsFromTheHandlesPoint)
{
    std::vector<std::string> drags;
    TouchSelectionModel model([](int, const SelectionBounds&) {});
    model.SetDragSink([&](TouchSelectionModel::DragPhase phase, TouchSelectionModel::Handle handle, float x, float y) {
        drags.push_back(std::to_string(phase) + " " + std::to_string(handle) + " " + std::to_string(int(x)) + "," +
                        std::to_string(int(y)));
    });
    auto touch = [&](cef_touch_event_type_t type, int id, float x, float y, int64_t ms) {
        CefTouchEvent t;
        t.type = type;
        t.id = id;
        t.x = x;
        t.y = y;
        return static_cast<bool>(model.OnTouchEvents({t}, ms * 1000000).at(0));
    };
    EXPECT_FALSE(touch(CEF_TET_PRESSED, 0, 300, 300, 0));
    EXPECT_FALSE(touch(CEF_TET_RELEASED, 0, 300, 300, 10));
    // Handles 20 px apart at (10, 50) and (30, 50), lines 20 high.
    SelectionBounds b;
    b.kind = SelectionBounds::kSelection;
    b.start = CefPoint(10, 50);
    b.end = CefPoint(30, 50);
    b.start_height = b.end_height = 20;
    model.OnSelectionBounds(b);
    // Nearer the end's handle than the start's: the end is taken, and
    // follows the finger with the press's offset, at the middle of its line.
    EXPECT_TRUE(touch(CEF_TET_PRESSED, 1, 28, 62, 100));
    EXPECT_FALSE(touch(CEF_TET_PRESSED, 2, 200, 200, 110)) << "a second finger is the page's";
    EXPECT_TRUE(touch(CEF_TET_MOVED, 1, 31, 62, 120)) << "within the slop: no move yet";
    EXPECT_TRUE(touch(CEF_TET_MOVED, 1, 88, 62, 130));
    EXPECT_FALSE(touch(CEF_TET_MOVED, 2, 210, 200, 135));
    EXPECT_TRUE(touch(CEF_TET_MOVED, 1, 8, 72, 140));
    EXPECT_TRUE(touch(CEF_TET_RELEASED, 1, 8, 72, 150));
    EXPECT_EQ(drags, (std::vector<std::string>{"0 2 30,40", "1 2 90,40", "1 2 10,50", "2 2 30,50"}));
    // A selection cleared under the drag ends it; the finger stays the kit's
    // until it lifts, without moving anything.
    drags.clear();
    EXPECT_TRUE(touch(CEF_TET_PRESSED, 3, 10, 60, 200));
    model.OnSelectionBounds(SelectionBounds());
    EXPECT_TRUE(touch(CEF_TET_MOVED, 3, 60, 60, 210));
    EXPECT_TRUE(touch(CEF_TET_RELEASED, 3, 60, 60, 220));
    EXPECT_FALSE(touch(CEF_TET_PRESSED, 4, 10, 60, 300));
    EXPECT_EQ(drags, (std::vector<std::string>{"0 1 10,40", "2 1 10,50"}));
}
