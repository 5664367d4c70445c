/*
 * Feeds JSON text to ParseRenderShimEvent and checks its verdict and the fields it fills in. A
 * refused payload must leave the caller's event untouched, so a caller may keep using its old
 * state.
 */
#include <gtest/gtest.h>

#include "kit/render_shim.h"

namespace {

using cef_kit::ParseRenderShimEvent;
using cef_kit::RenderShimEvent;

TEST(RenderShimTest, EdgesAndCompositionsOfTheRightShapeAreTakenOthersRefused)
{
    // Refused rows leave out the last fields, which are then zero and not read. For edges, 0 and 5
    // pass while 16, -1 and the string "3" fail; for a composition, start may equal end but not
    // pass it, and 1e12 does not fit a uint32_t.
    struct Case {
        const char* payload;
        bool ok;
        RenderShimEvent::Type type;
        int edges;
        uint32_t start, end;
    } cases[] = {
        {R"({"type":"edges","edges":5})", true, RenderShimEvent::kEdges, 5, 0, 0},
        {R"({"type":"edges","edges":0})", true, RenderShimEvent::kEdges, 0, 0, 0},
        {R"({"type":"edges","edges":16})", false},
        {R"({"type":"edges","edges":-1})", false},
        {R"({"type":"edges","edges":"3"})", false},
        {R"({"type":"edges"})", false},
        {R"({"type":"composition","start":3,"end":5})", true, RenderShimEvent::kComposition, 0, 3, 5},
        {R"({"type":"composition","start":4,"end":4})", true, RenderShimEvent::kComposition, 0, 4, 4},
        {R"({"type":"composition","start":5,"end":3})", false},
        {R"({"type":"composition","start":-1,"end":3})", false},
        {R"({"type":"composition","start":0,"end":1e12})", false},
        {R"({"type":"composition","start":0})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // A new event for each row, so fields from an earlier row cannot satisfy the checks.
        RenderShimEvent e;
        ASSERT_EQ(ParseRenderShimEvent(c.payload, &e), c.ok);
        if (!c.ok) {
            EXPECT_EQ(e.type, RenderShimEvent::kNone);  // left as it was
            continue;
        }
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.edges, c.edges);
        EXPECT_EQ(e.start, c.start);
        EXPECT_EQ(e.end, c.end);
    }
}

}  // namespace
