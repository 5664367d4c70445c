// Text the scenes generate without a GL context: kernel parsing and
// normalisation, convolution and blur shaders, grid shader assembly.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "log.h"
#include "options.h"
#include "scene-conditionals.h"
#include "scene-desktop.h"
#include "scene-effect-2d.h"
#include "scene-function.h"
#include "scene-jellyfish.h"
#include "shader-source.h"
#include "test_support.h"

namespace {

// The options are global, so each test starts from a reset. The data path is set after the reset,
// so that the reset cannot undo it.
class SceneText : public ::testing::Test {
protected:
    void SetUp() override
    {
        Options::reset();
        Options::data_path = FENBENCH_DATA_DIR;
        Log::init("test", false);
    }
};

// Counts matches that do not overlap, since each search resumes behind the previous match. The
// searched text must not be empty, or the position would never advance and the loop would not end.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) n++;
    return n;
}

// A canvas of a given size, never initialised.
class SizedCanvas : public Canvas {
public:
    SizedCanvas(int w, int h) : Canvas(w, h) {}
};

TEST_F(SceneText, KernelParsing)
{
    std::vector<float> m;
    unsigned int w = 0, h = 0;
    // The semicolon at the end closes the third row and does not open an empty fourth one.
    ASSERT_TRUE(effect2d::parse_matrix("1,1,1,1,1;1,1,1,1,1;1,1,1,1,1;", m, w, h));
    EXPECT_EQ(5u, w);
    EXPECT_EQ(3u, h);
    EXPECT_EQ(15u, m.size());

    m.clear();
    // An element that is not a number is read as 0 and does not make the parse fail.
    ASSERT_TRUE(effect2d::parse_matrix("0.5,x;-2,3", m, w, h));
    EXPECT_EQ((std::vector<float>{0.5f, 0.0f, -2.0f, 3.0f}), m);

    m.clear();
    // Empty text is a valid matrix without rows, and the height left by the call before must be
    // overwritten with 0.
    ASSERT_TRUE(effect2d::parse_matrix("", m, w, h));
    EXPECT_EQ(0u, h);
    EXPECT_TRUE(m.empty());

    m.clear();
    fenbench_test::FdCapture err(2);
    // Rows of unequal length are refused. The message counts rows from 0, so row 1 is the second
    // one.
    EXPECT_FALSE(effect2d::parse_matrix("1,2,3;4,5", m, w, h));
    EXPECT_NE(std::string::npos,
              err.Take().find("Matrix row 1 contains 2 elements, whereas previous rows had 3"));
}

TEST_F(SceneText, KernelNormalisation)
{
    // The divisor is the sum of all elements: -1 and -3 sum to -4 and become 0.25 and 0.75. If
    // that sum is 0, the sum of the positive elements is used, so {2, -2} is divided by 2. All
    // zeros leave no divisor and must stay as they are.
    struct Case {
        std::vector<float> in;
        std::vector<float> out;
    } cases[] = {
        {{0, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 0}},
        // Sums to 0: divided by the positive part.
        {{0, 1, 0, 1, -4, 1, 0, 1, 0}, {0, 0.25f, 0, 0.25f, -1.0f, 0.25f, 0, 0.25f, 0}},
        {std::vector<float>(15, 1.0f), std::vector<float>(15, 1.0f / 15)},
        {{2, -2}, {1, -1}},
        {{0, 0}, {0, 0}},
        {{-1, -3}, {0.25f, 0.75f}},
    };
    for (Case& c : cases) {
        // Works in place, which is why the loop takes its cases by a reference that is not const.
        effect2d::normalize(c.in);
        ASSERT_EQ(c.out.size(), c.in.size());
        for (size_t i = 0; i < c.in.size(); i++) EXPECT_FLOAT_EQ(c.out[i], c.in[i]) << i;
    }
    EXPECT_EQ("0.000000 1.000000 \n2.000000 3.000000 \n", effect2d::kernel_printout({0, 1, 2, 3}, 2));
}

TEST_F(SceneText, ConvolutionShader)
{
    // Elements count row by row from the top left, while the offset is taken from the centre with
    // y pointing up. In the 5 by 3 kernel, element 14 is column 4 of row 2, so x is 4 - 2 = 2 and
    // y is 1 - 2 = -1.
    EXPECT_EQ(-1.0f, effect2d::calc_offset(0, 3, 3).x());
    EXPECT_EQ(1.0f, effect2d::calc_offset(0, 3, 3).y());
    EXPECT_EQ(1.0f, effect2d::calc_offset(8, 3, 3).x());
    EXPECT_EQ(-1.0f, effect2d::calc_offset(8, 3, 3).y());
    EXPECT_EQ(-2.0f, effect2d::calc_offset(0, 5, 3).x());
    EXPECT_EQ(2.0f, effect2d::calc_offset(14, 5, 3).x());
    EXPECT_EQ(-1.0f, effect2d::calc_offset(14, 5, 3).y());

    // The shader text needs only the canvas size: the horizontal step is 1 / 800 = 0.00125. No GL
    // call is involved.
    SizedCanvas canvas(800, 600);
    std::vector<float> identity{0, 0, 0, 0, 1, 0, 0, 0, 0};
    std::string text = effect2d::create_convolution_fragment_shader(canvas, identity, 3, 3);
    EXPECT_NE(std::string::npos, text.find("const float Kernel4 = 1.000000;\n"));
    EXPECT_NE(std::string::npos, text.find("const float TextureStepX = 0.001250;"));
    EXPECT_NE(std::string::npos,
              text.find("result = texture2D(Texture0, TextureCoord + vec2(-1.0 * TextureStepX, 1.0 * TextureStepY)) "
                        "* Kernel0 +\ntexture2D(Texture0, TextureCoord + vec2(0.0 * TextureStepX, 1.0 * "
                        "TextureStepY)) * Kernel1 +\n"));
    EXPECT_NE(std::string::npos, text.find("vec2(1.0 * TextureStepX, -1.0 * TextureStepY)) * Kernel8;\n"));
    EXPECT_EQ(std::string::npos, text.find("$CONVOLUTION$"));
    // Eight of the nine weights are 0, yet each element still gets its texture lookup.
    EXPECT_EQ(9u, Count(text, "texture2D("));

    fenbench_test::FdCapture err(2);
    // Nine values do not fill 2 by 3, so the result is an empty string together with an error
    // message.
    EXPECT_EQ("", effect2d::create_convolution_fragment_shader(canvas, identity, 2, 3));
    EXPECT_NE(std::string::npos, err.Take().find("Convolution filter size doesn't match supplied dimensions"));
}

TEST_F(SceneText, BlurText)
{
    // Radius 1 gives three taps, from -1 to 1. The weight is chosen by the distance from the
    // centre, so both sides share Kernel1. Each tap ends with a plus sign, and the closing 0.0
    // completes the sum.
    EXPECT_EQ("result = \n"
              "texture2D(Texture0, TextureCoord + vec2(-1.0 * TextureStepX, 0.0)) * Kernel1 +\n"
              "texture2D(Texture0, TextureCoord + vec2(0.0 * TextureStepX, 0.0)) * Kernel0 +\n"
              "texture2D(Texture0, TextureCoord + vec2(1.0 * TextureStepX, 0.0)) * Kernel1 +\n"
              "0.0 ;\n",
              blur_convolution_text(1, BlurDirectionHorizontal));
    EXPECT_EQ("result = \n"
              "texture2D(Texture0, TextureCoord + vec2(0.0, -1.0 * TextureStepY)) * Kernel1 +\n"
              "texture2D(Texture0, TextureCoord + vec2(0.0, 0.0 * TextureStepY)) * Kernel0 +\n"
              "texture2D(Texture0, TextureCoord + vec2(0.0, 1.0 * TextureStepY)) * Kernel1 +\n"
              "0.0 ;\n",
              blur_convolution_text(1, BlurDirectionVertical));
    std::string both = blur_convolution_text(1, BlurDirectionBoth);
    // Blurring in both directions at once takes 3 by 3 taps, each weighted by the product of its
    // horizontal and vertical weights.
    EXPECT_EQ(9u, Count(both, "texture2D("));
    EXPECT_NE(std::string::npos,
              both.find("texture2D(Texture0, TextureCoord + vec2(-1.0 * TextureStepX, 1.0 * TextureStepY)) * Kernel1 "
                        "* Kernel1 +\n"));
    EXPECT_EQ(" 0.0;\n", both.substr(both.size() - 6));
}

TEST_F(SceneText, BlurKernelsAreGaussianAndNotRenormalised)
{
    ShaderSource vtx;
    ShaderSource frg;
    create_blur_shaders(vtx, frg, 5, 5 / 3.0f, BlurDirectionHorizontal);
    std::string text = frg.str();
    EXPECT_EQ(std::string::npos, text.find("$CONVOLUTION$"));
    EXPECT_NE(std::string::npos, vtx.str().find("attribute vec2 texcoord;"));

    // Values of the Gaussian density for sigma 5/3; the middle one is 0.398942 / 1.666667 =
    // 0.239365. The tolerance of 1e-6 allows for the six decimals written into the shader.
    const double expected[6] = {0.2393654, 0.1999348, 0.1165116, 0.0473701, 0.0134367, 0.0026591};
    double sum = 0.0;
    for (int i = 0; i <= 5; i++) {
        std::smatch m;
        std::regex re("const float Kernel" + std::to_string(i) + " = ([0-9.]+);");
        ASSERT_TRUE(std::regex_search(text, m, re)) << i;
        double k = std::stod(m[1]);
        EXPECT_NEAR(expected[i], k, 1e-6) << i;
        // Kernel0 is used once and the others on both sides of the centre, so they count twice.
        // The sum stays below 1 by the tails cut off beyond the radius.
        sum += i == 0 ? k : 2 * k;
    }
    EXPECT_NEAR(0.99919, sum, 1e-5);

    // Radius 0 raises sigma to 1: one tap of 1/sqrt(2 pi).
    ShaderSource vtx0;
    ShaderSource frg0;
    create_blur_shaders(vtx0, frg0, 0, 0.0f, BlurDirectionBoth);
    EXPECT_NE(std::string::npos, frg0.str().find("const float Kernel0 = 0.398942;"));
    EXPECT_EQ(std::string::npos, frg0.str().find("Kernel1"));
}

TEST_F(SceneText, GridShaderAssembly)
{
    // The step text of conditional and simple steps.
    std::string none = conditionals_fragment_shader_source(0, true);
    EXPECT_EQ(std::string::npos, none.find("$MAIN$"));
    EXPECT_EQ(0u, Count(none, "d = d * 0.74614;"));
    // The marker becomes the precision block alone: a second header, each
    // defining the macro in both branches.
    EXPECT_EQ(4u, Count(none, "#define HIGHP_OR_DEFAULT"));
    // A negative step count gives exactly the text of zero steps.
    EXPECT_EQ(conditionals_fragment_shader_source(-3, true), none);

    std::string five = conditionals_fragment_shader_source(5, true);
    // Each conditional step brings its own test, so the number of tests equals the number of
    // steps. With conditionals off, the same number of steps appears as plain statements.
    EXPECT_EQ(5u, Count(five, "if (d > 0.75)"));
    EXPECT_EQ(0u, Count(conditionals_vertex_shader_source(5, false), "if (d > 0.75)"));
    EXPECT_EQ(5u, Count(conditionals_vertex_shader_source(5, false), "d = d * 0.74614;"));

    // Inline steps leave no function body behind.
    std::string inlined = function_fragment_shader_source(3, false, "low");
    EXPECT_EQ(std::string::npos, inlined.find("$PROCESS$"));
    EXPECT_EQ(3u, Count(inlined, "d = d * 0.8991;"));
    EXPECT_EQ(0u, Count(inlined, "d = process(d);"));
    // Called steps: the step text once, in the function.
    std::string called = function_fragment_shader_source(0, true, "medium");
    EXPECT_EQ(1u, Count(called, "sqrt(abs(d * d * 0.80838))"));
    EXPECT_EQ(0u, Count(called, "d = process(d);"));
    // The number of steps shows in the calls, while the step text itself appears once, in the
    // function.
    EXPECT_EQ(4u, Count(function_vertex_shader_source(4, true, "low"), "d = process(d);"));
    EXPECT_EQ(1u, Count(function_vertex_shader_source(4, true, "low"), "d = d * 0.8991;"));
}

TEST_F(SceneText, JellyfishModelChecks)
{
    fenbench_test::TempDir dir;
    // Three vertices with matching normals, colours and texture coordinates. The second position
    // lacks a component on purpose: it must be reported but keep its place as (0, 0, 0), because
    // dropping it would shift the later vertices against their normals and indices.
    const std::string good = "v 0 0 0\nv 1 2\nv 1 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvc 1 0 0\nvc 1 0 0\n"
                             "vc 1 0 0\nvt 0 0 0\nvt 1 0 0\nvt 1 1 0\n# comment\ni 0\ni 1\ni 2\n";
    {
        JellyfishPrivate jelly;
        fenbench_test::FdCapture err(2);
        // A malformed element costs only a message, and the load as a whole still succeeds.
        EXPECT_TRUE(jelly.load_obj(dir.Write("good.jobj", good)));
        EXPECT_NE(std::string::npos, err.Take().find("Bad element 'v 1 2'"));
        ASSERT_EQ(3u, jelly.positions().size());
        EXPECT_EQ(0.0f, jelly.positions()[1].x());
        EXPECT_EQ(0.0f, jelly.positions()[1].y());
        EXPECT_EQ(1.0f, jelly.positions()[2].y());
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), jelly.indices());
    }
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        // Drawing these would read past the vertex blocks.
        {"index.jobj", good + "i 3\n", "has index 3 past its 3 vertices"},
        {"unequal.jobj", good + "vn 0 1 0\n", "has unequal or too many vertex elements"},
        {"bare-index.jobj", "v 0 0 0\nvn 0 0 1\nvc 0 0 0\nvt 0 0 0\ni\ni 0\n", "Bad element 'i'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JellyfishPrivate jelly;
        fenbench_test::FdCapture err(2);
        bool ok = jelly.load_obj(dir.Write(c.name, c.text));
        EXPECT_NE(std::string::npos, err.Take().find(c.message));
        // The bare index is the one case that loads, as its bad element is reported and passed
        // over. The other two make the whole load fail.
        EXPECT_EQ(std::string(c.name) == "bare-index.jobj", ok);
    }
    JellyfishPrivate missing;
    fenbench_test::FdCapture err(2);
    // The directory exists but the file does not, so the load must return false and name the full
    // path.
    EXPECT_FALSE(missing.load_obj(dir.path() + "/none.jobj"));
    EXPECT_NE(std::string::npos, err.Take().find("Failed to open '" + dir.path() + "/none.jobj'"));
}

}  // namespace
