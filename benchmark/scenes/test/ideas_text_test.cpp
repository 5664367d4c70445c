// The ideas scene's geometry, lettering, paper light and animation clock,
// none of which needs a GL context.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gl-headers.h"
#include "scene-ideas.h"
#include "scene-ideas/characters.h"
#include "scene-ideas/lamp.h"
#include "scene-ideas/logo.h"
#include "scene-ideas/table.h"

using LibMatrix::vec3;

namespace {

// The offset is in bytes into an index array of 16-bit values, so it is twice the number of
// indices before the run. In the I, the first strip has 20 indices and the next run starts at 40.
struct Prim {
    uint32_t type;
    uint32_t count;
    uint32_t offset;
};

const uint32_t TS = GL_TRIANGLE_STRIP;
const uint32_t LS = GL_LINE_STRIP;

// What one letter must produce: the vertex total, the draw calls in their order, and the exact
// bounding box. The glyph pointer borrows one of the letters declared at the top of the test, so
// those must outlive the table.
struct GlyphCase {
    const char* name;
    const Character* glyph;
    size_t vertices;
    std::vector<Prim> prims;
    float xmin, xmax, ymin, ymax;
};

TEST(IdeasLettering, PrimitiveTablesRangesAndIndexRuns)
{
    LetterI i;
    LetterD d;
    LetterE e;
    LetterA a;
    LetterS s;
    LetterN n;
    LetterM m;
    LetterO o;
    LetterT t;
    const GlyphCase cases[] = {
        {"I", &i, 24, {{TS, 20, 0}, {TS, 4, 40}, {LS, 20, 48}, {LS, 4, 88}}, 0.548767f, 3.687031f, 3.018221f,
         12.947481f},
        {"D", &d, 34, {{TS, 34, 0}, {LS, 34, 68}}, 0.607803f, 5.61807f, 3.022587f, 15.540041f},
        {"E", &e, 33, {{TS, 33, 0}, {LS, 33, 66}}, 0.149378f, 4.39834f, 3.037344f, 9.991701f},
        {"A", &a, 45, {{TS, 28, 0}, {TS, 17, 56}, {LS, 28, 90}, {LS, 17, 146}}, 0.164779f, 5.932029f, 3.075026f,
         10.261048f},
        {"S", &s, 30, {{TS, 30, 0}, {LS, 30, 60}}, 0.529473f, 5.11272f, 2.988648f, 9.973168f},
        {"N", &n, 34, {{TS, 11, 0}, {TS, 23, 22}, {LS, 11, 68}, {LS, 23, 90}}, 1.009307f, 6.684591f, 2.988648f,
         9.808049f},
        {"M", &m, 54, {{LS, 13, 0}, {LS, 17, 26}, {LS, 24, 60}, {TS, 13, 108}, {TS, 17, 134}, {TS, 24, 168}},
         0.590769f, 9.550769f, 2.996929f, 9.973388f},
        {"O", &o, 33, {{TS, 33, 0}, {LS, 33, 66}}, 0.569106f, 5.235772f, 2.994914f, 9.912513f},
        {"T", &t, 33, {{TS, 18, 0}, {TS, 7, 36}, {TS, 8, 50}, {LS, 18, 66}, {LS, 7, 102}, {LS, 8, 116}}, 0.196923f,
         7.187692f, 0.032753f, 14.034801f},
    };
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<LibMatrix::vec2>& v = c.glyph->vertexData();
        ASSERT_EQ(c.vertices, v.size());
        EXPECT_EQ(2 * c.vertices, c.glyph->indexData().size());
        const std::vector<PrimitiveState>& prims = c.glyph->primitives();
        // The sizes must agree before the loop below, which indexes both lists with the same k.
        ASSERT_EQ(c.prims.size(), prims.size());
        for (size_t k = 0; k < prims.size(); k++) {
            EXPECT_EQ(c.prims[k].type, prims[k].type()) << k;
            EXPECT_EQ(c.prims[k].count, prims[k].count()) << k;
            EXPECT_EQ(c.prims[k].offset, prims[k].bufferOffset()) << k;
        }
        float xmin = 1e9f, xmax = -1e9f, ymin = 1e9f, ymax = -1e9f;
        for (const LibMatrix::vec2& p : v) {
            xmin = std::min(xmin, p.x());
            xmax = std::max(xmax, p.x());
            ymin = std::min(ymin, p.y());
            ymax = std::max(ymax, p.y());
        }
        EXPECT_FLOAT_EQ(c.xmin, xmin);
        EXPECT_FLOAT_EQ(c.xmax, xmax);
        EXPECT_FLOAT_EQ(c.ymin, ymin);
        EXPECT_FLOAT_EQ(c.ymax, ymax);
        // Every index names a vertex of the glyph.
        for (uint16_t index : c.glyph->indexData()) {
            EXPECT_LT(index, v.size());
        }
    }

    // The dot of the i is its own stroke; outlines start at the lowest
    // even index, counted from the glyph's first vertex.
    const std::vector<uint16_t>& iIdx = i.indexData();
    // The fill of the dot follows the 20 strip indices of the stem, so it sits at positions 20 to
    // 23, which is byte offset 40. Its outline is the last run, from position 44 (byte 88). It
    // walks the even vertices up and the odd ones back, which turns the zigzag of a strip into a
    // loop around the shape.
    EXPECT_EQ((std::vector<uint16_t>{20, 21, 22, 23}), std::vector<uint16_t>(iIdx.begin() + 20, iIdx.begin() + 24));
    EXPECT_EQ((std::vector<uint16_t>{20, 22, 23, 21}), std::vector<uint16_t>(iIdx.begin() + 44, iIdx.end()));
    const std::vector<uint16_t>& nIdx = n.indexData();
    // Position 45 is byte offset 90, the outline of the second stroke, which owns vertices 11 to
    // 33. Even and odd are judged by the number in the glyph and not in the stroke, so the run
    // starts at 12 although the stroke starts at 11. Eleven even indices (12 to 32) come first,
    // then twelve odd ones from 33 down to 11.
    std::vector<uint16_t> arch(nIdx.begin() + 45, nIdx.end());
    ASSERT_EQ(23u, arch.size());
    EXPECT_EQ(12, arch.front());
    EXPECT_EQ(32, arch[10]);
    EXPECT_EQ(33, arch[11]);
    EXPECT_EQ(11, arch.back());
    // The first outline of m runs 0, 2, ..., 12, 11, ..., 1.
    const std::vector<uint16_t>& mIdx = m.indexData();
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 4, 6, 8, 10, 12, 11, 9, 7, 5, 3, 1}),
              std::vector<uint16_t>(mIdx.begin(), mIdx.begin() + 13));
    EXPECT_FLOAT_EQ(2.986667f, t.vertexData()[0].x());
    EXPECT_FLOAT_EQ(10.088024f, t.vertexData()[1].y());
}

TEST(IdeasModels, LampAndTableGeometry)
{
    Lamp lamp;
    const std::vector<vec3>& lv = lamp.vertexData();
    const std::vector<uint16_t>& li = lamp.indexData();
    // The 78 vertices are 6 rings of 13 points. The 142 indices are 5 strips of 26 joining
    // neighbouring rings, 130 in all, and a fan of 12.
    ASSERT_EQ(78u, lv.size());
    ASSERT_EQ(142u, li.size());
    EXPECT_FLOAT_EQ(0.379641f, lv[13 + 1].x());
    EXPECT_FLOAT_EQ(0.219186f, lv[13 + 1].y());
    EXPECT_FLOAT_EQ(0.898794f, lv[13 + 1].z());
    // Ring 5 starts at vertex 65 and its points are 30 degrees apart. Point 7 is therefore at 210
    // degrees and point 3 at 90 degrees, where x vanishes and y equals the ring's radius of
    // 0.766044.
    EXPECT_FLOAT_EQ(-0.663414f, lv[65 + 7].x());
    EXPECT_FLOAT_EQ(-0.383022f, lv[65 + 7].y());
    EXPECT_FLOAT_EQ(-0.642788f, lv[65 + 7].z());
    EXPECT_FLOAT_EQ(0.0f, lv[65 + 3].x());
    EXPECT_FLOAT_EQ(0.766044f, lv[65 + 3].y());
    // The vertices lie on the unit sphere, so each position has length 1 up to float rounding.
    for (const vec3& p : lv) {
        EXPECT_NEAR(1.0f, p.length(), 2e-6f);
    }
    // The strips cover every vertex; the fan only the rim's distinct ones.
    EXPECT_EQ(0, *std::min_element(li.begin(), li.begin() + 130));
    EXPECT_EQ(77, *std::max_element(li.begin(), li.begin() + 130));
    // The fan runs from 65 to 76 and leaves out 77, the thirteenth point, which repeats the angle
    // of the first to close the ring for the strips.
    for (int k = 0; k < 12; k++) {
        EXPECT_EQ(65 + k, li[130 + k]);
    }

    Table table;
    const std::vector<vec3>& tv = table.tableVertices();
    // A grid of 13 by 13 points spaced 0.5 apart from -3 to 3, with z changing fastest. It is
    // drawn as 12 strips of 26 indices, hence 312.
    ASSERT_EQ(169u, tv.size());
    EXPECT_EQ(312u, table.indexData().size());
    EXPECT_FLOAT_EQ(-3.0f, tv[0].x());
    EXPECT_FLOAT_EQ(-2.5f, tv[1].z());
    EXPECT_FLOAT_EQ(3.0f, tv[168].x());
    EXPECT_FLOAT_EQ(3.0f, tv[168].z());
    // Strip i starts at index 26 i with vertices 13 i and 13 (i + 1).
    EXPECT_EQ(13 * 5, table.indexData()[26 * 5]);
    EXPECT_EQ(13 * 6, table.indexData()[26 * 5 + 1]);
    EXPECT_EQ(168, table.indexData().back());
    const Table::VertexDataMap& map = table.dataMap();
    // Offsets and sizes are in bytes, at 12 bytes a vec3: 169 table vertices take 2028, and the 4
    // paper vertices after them take 48.
    EXPECT_EQ(0u, map.tvOffset);
    EXPECT_EQ(2028u, map.tvSize);
    EXPECT_EQ(2028u, map.pvOffset);
    EXPECT_EQ(48u, map.pvSize);
    EXPECT_EQ(2076u, map.totalSize);
}

TEST(IdeasModels, LogoDataMapElbowsAndCheckerboard)
{
    VekkoLogo logo;
    const VekkoLogo::VertexDataMap& m = logo.dataMap();
    // The blocks lie end to end, so each offset is the sum of the sizes before it. At 12 bytes a
    // vec3, 216 bytes are 18 vectors, 756 are 63 and 972 are 81. The shadow elbow thus has more
    // vertices than the lit one, and the highest index checked below, 80, is its last vertex.
    const uint32_t expected[15] = {0, 216, 216, 216, 432, 216, 648, 216, 864, 756, 1620, 756, 2376, 972, 3348};
    const uint32_t actual[15] = {m.scvOffset, m.scvSize, m.scnOffset, m.scnSize, m.dcvOffset,
                                 m.dcvSize,   m.dcnOffset, m.dcnSize, m.evOffset, m.evSize,
                                 m.enOffset,  m.enSize,   m.esvOffset, m.esvSize, m.totalSize};
    for (int k = 0; k < 15; k++) {
        EXPECT_EQ(expected[k], actual[k]) << k;
    }
    EXPECT_EQ(144u, logo.indexData().size());
    EXPECT_EQ(80, *std::max_element(logo.indexData().begin(), logo.indexData().end()));
    // The last ring of either elbow lies in the plane y = 1, centred on
    // (0, 1, 1).
    for (const std::vector<vec3>* elbow : {&logo.elbowVertices(), &logo.elbowShadowVertices()}) {
        // A ring has 9 points 45 degrees apart, so size() - 9 is the start of the last ring and
        // adding 2 or 6 picks 90 or 270 degrees.
        const vec3& top = (*elbow)[elbow->size() - 9 + 2];  // phi = 90 degrees
        EXPECT_NEAR(1.0f, top.y(), 1e-6f);
        EXPECT_NEAR(0.0f, top.z(), 1e-6f);
        const vec3& bottom = (*elbow)[elbow->size() - 9 + 6];  // phi = 270 degrees
        EXPECT_NEAR(1.0f, bottom.y(), 1e-6f);
        EXPECT_NEAR(2.0f, bottom.z(), 1e-6f);
    }
    EXPECT_FLOAT_EQ(0.707107f, logo.elbowVertices()[1].x());

    const auto& texels = logo.textureImage();
    int lit = 0;
    for (unsigned int r = 0; r < 32; r++) {
        for (unsigned int c = 0; c < 32; c++) {
            EXPECT_EQ((r + c) % 2 == 1 ? 255 : 0, texels[r][c]) << r << "," << c;
            if (texels[r][c] == 255) lit++;
        }
    }
    EXPECT_EQ(512, lit);
}

TEST(IdeasTable, PaperLightFadesOutBetweenTenAndTwelve)
{
    const vec3 light(0.0f, 1.6f, 0.0f);
    const vec3 logo(0.0f, 0.5f, 0.0f);
    vec3 direction;
    float full = 0.0f;
    // Time 5 lies before the fade and gives the reference strength for the cases below. The light
    // and the logo are straight above the table's centre, so the direction written back points
    // along y.
    Table::paperLight(light, logo, 5.0f, direction, full);
    ASSERT_GT(full, 0.0f);
    EXPECT_NEAR(1.0f, direction.y(), 1e-6f);
    const struct {
        float time;
        // The factor falls linearly from 10 on: at 11.5 it is 1 - 1.5 / 2 = 0.25. The fade stops
        // short of 12 itself, where the full value is back.
        float factor;
    } cases[] = {{10.0f, 1.0f}, {11.0f, 0.5f}, {11.5f, 0.25f}, {12.0f, 1.0f}};
    for (const auto& c : cases) {
        // Starts at 0 for each case, because paperLight adds to the value passed in and would
        // otherwise carry over the previous result.
        float alpha = 0.0f;
        Table::paperLight(light, logo, c.time, direction, alpha);
        EXPECT_NEAR(full * c.factor, alpha, 1e-6f) << c.time;
    }
    // The table only adds to what it is given.
    float sum = 1.0f;
    Table::paperLight(light, logo, 5.0f, direction, sum);
    EXPECT_NEAR(1.0f + full, sum, 1e-6f);

    // Corners facing away from the logo direction give nothing; a light
    // below the table gives negative terms.
    float away = 0.0f;
    Table::paperLight(vec3(0.0f, 0.01f, 0.0f), vec3(0.0f, 5.0f, 0.0f), 5.0f, direction, away);
    EXPECT_FLOAT_EQ(0.0f, away);
    float below = 0.0f;
    Table::paperLight(vec3(0.0f, -1.0f, 0.0f), vec3(0.0f, 0.5f, 0.0f), 5.0f, direction, below);
    EXPECT_LT(below, 0.0f);
}

TEST(IdeasSplines, PassThroughInnerPointsAndHoldTheEnd)
{
    LogoPositionSpline position;
    EXPECT_EQ(13u, position.segments());
    vec3 out;
    // Segment i starts at control point i + 1 and ends at i + 2.
    position.getCurrentVec(5.0f, out);
    EXPECT_FLOAT_EQ(0.0f, out.y());  // point 6
    position.getCurrentVec(6.0f, out);
    EXPECT_FLOAT_EQ(0.6f, out.y());  // point 7
    // 0.6 is also the start offset that the clock test passes to cycle_time.
    position.getCurrentVec(0.6f, out);
    EXPECT_FLOAT_EQ(-0.5f, out.y());

    LogoRotationSpline rotation;
    ASSERT_EQ(12u, rotation.segments());
    rotation.getCurrentVec(8.0f, out);
    EXPECT_FLOAT_EQ(90.0f, out.x());
    EXPECT_FLOAT_EQ(180.0f, out.y());
    // Exactly 12 has no segment of its own: the end of the last one.
    rotation.getCurrentVec(12.0f, out);
    EXPECT_FLOAT_EQ(11.9f, out.x());
    EXPECT_FLOAT_EQ(0.0f, out.y());
    EXPECT_FLOAT_EQ(-18.4f, out.z());
    // Far past the end (never reached by the clock) also holds it.
    rotation.getCurrentVec(1e10f, out);
    EXPECT_FLOAT_EQ(11.9f, out.x());
    vec3 near;
    // Just before 12 the curve must already be near the held end value, so there is no jump when
    // the time reaches it.
    rotation.getCurrentVec(11.999f, near);
    EXPECT_NEAR(11.9f, near.x(), 1e-3f);

    ViewFromSpline from;
    from.getCurrentVec(3.0f, out);
    EXPECT_FLOAT_EQ(-0.4f, out.x());
    EXPECT_FLOAT_EQ(1.2f, out.z());
}

TEST(IdeasClock, PlaysForwardThenBackward)
{
    // With speed 1 the time is elapsed + 0.6, folded into a cycle of 24 that runs up to 12 and
    // back down. For 13.4 this gives 14, which folds to 24 - 14 = 10; 25.4 gives 26, which is 2 in
    // the next cycle.
    const struct {
        float elapsed;
        float expected;
    } cases[] = {
        {0.0f, 0.6f}, {5.4f, 6.0f}, {11.4f, 12.0f}, {13.4f, 10.0f}, {17.4f, 6.0f}, {23.4f, 0.0f}, {25.4f, 2.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.expected, SceneIdeasPrivate::cycle_time(c.elapsed, 1.0f, 0.6f), 1e-4f) << c.elapsed;
    }
    // A huge speed still gives a time inside the cycle.
    float fast = SceneIdeasPrivate::cycle_time(10.0f, 1e12f, 0.6f);
    EXPECT_GE(fast, 0.0f);
    EXPECT_LE(fast, 12.0f);
    // speed=duration covers 0.6 to 12 in one run of the duration.
    EXPECT_NEAR(12.0f, SceneIdeasPrivate::cycle_time(5.0f, 11.4f / 5.0f, 0.6f), 1e-4f);
    EXPECT_NEAR(6.3f, SceneIdeasPrivate::cycle_time(2.5f, 11.4f / 5.0f, 0.6f), 1e-4f);
}

}  // namespace
