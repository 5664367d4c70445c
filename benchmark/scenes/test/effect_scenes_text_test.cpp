// Shader texts, pass wiring and geometry of the shading, loop, pulsar and
// terrain scenes, without GL: small shader fixtures in a data directory of
// the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include "log.h"
#include "model.h"
#include "options.h"
#include "scene-loop.h"
#include "scene-pulsar.h"
#include "scene-shading.h"
#include "scene-texture.h"
#include "shader-source.h"
#include "terrain/renderer.h"
#include "test_support.h"
#include "texture.h"

namespace {

// Checks generated shader text, grid geometry and pass wiring by inspecting strings, vertices and
// recorded calls, with nothing drawn. Most tests share one temporary data directory that is filled
// on first use, and the fixture resets the global options and points them at it before each test.
// The generators replace markers in those small shader fixtures, and the tests search the result
// for exact statements, counts or weights. The pass chains are driven with recording fakes. The
// last test skips the fixture and reads the real shader files, to check that they fit what the
// generators insert.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search resumes behind each match, so overlapping matches count once. The needle must not
    // be empty: it would match at the same position forever.
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) n++;
    return n;
}

// One data directory for the whole binary: some file names are fixed at
// their first use.
const std::string& DataDir()
{
    // Removed at exit.
    static const fenbench_test::TempDir dir;
    // Initialising a function-local static from a lambda makes the files get written once, on the
    // first call, after the directory object exists.
    static const bool filled = [] {
        const fenbench_test::TempDir& d = dir;
        for (const char* sub : {"/shaders", "/models", "/textures"}) mkdir((d.path() + sub).c_str(), 0755);
        // The marker sits directly before the closing brace, so the expected texts below end in
        // "\n}\n" with the last generated line just before the brace.
        d.Write("shaders/light-phong.frag", "vec4 compute_color(vec4 p, vec4 c) { return c; }\nvoid main(void)\n{\n$DO_LIGHTS$}\n");
        // V{ and F{ are not GLSL. They give LoopBodies a unique place to find where the frame's
        // body begins.
        d.Write("shaders/loop.vert", "uniform int VertexLoops;\nV{\n$MAIN$\n}\n");
        d.Write("shaders/loop.frag", "uniform int FragmentLoops;\nF{\n$MAIN$\n}\n");
        d.Write("shaders/loop-step-simple.all", "d = d * 0.9;\n");
        // Holds the same statement as the simple step, so one search string counts both kinds of
        // body.
        d.Write("shaders/loop-step-loop.all", "for (int i = 0; i < $NLOOPS$; i++) { d = d * 0.9; }\n");
        d.Write("shaders/terrain-texture.vert", "void main() { gl_Position = vec4(0.0); }\n");
        d.Write("shaders/terrain-blur.frag", "void main() {\nvec4 result;\n$CONVOLUTION$\ngl_FragColor = result;\n}\n");
        // Models and textures are written in reverse alphabetical order, while the list test
        // expects sorted names without extensions. Empty files are expected in the lists too.
        d.Write("models/zebra.obj", "v 0 0 0\n");
        d.Write("models/ant.3ds", "");
        d.Write("textures/moss.png", "");
        d.Write("textures/bark.jpg", "");
        return true;
    }();
    (void)filled;
    return dir.path();
}

// Options, logging and default precision are process-wide, so they are set again before each test
// and no test depends on what an earlier one left behind.
class EffectScenesText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first so that it cannot undo the data path set after it.
        Options::reset();
        Options::data_path = DataDir();
        Log::init("test", false);
        ShaderSource::default_precision(ShaderSource::Precision());
    }
};

TEST_F(EffectScenesText, PhongTextPerLightCount)
{
    // With no lights the marker still has to be replaced: the colour is initialised to zero and
    // nothing is added to it.
    std::string none = SceneShading::get_fragment_shader_source(DataDir() + "/shaders/light-phong.frag", 0);
    EXPECT_NE(std::string::npos, none.find("{\n    gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0);\n}\n"));
    EXPECT_EQ(0u, Count(none, "LightSourcePosition"));
    EXPECT_EQ(0u, Count(none, "LightColor"));
    EXPECT_EQ(std::string::npos, none.find("$DO_LIGHTS$"));

    std::string three = SceneShading::get_fragment_shader_source(DataDir() + "/shaders/light-phong.frag", 3);
    // The positions fit (cos phi * sin theta, cos phi * cos theta, sin phi). Light 0 has both
    // angles at zero, which gives (0, 1, 0). Light 1 gives 0.5 * 0.866025 = 0.433013, 0.5 * -0.5 =
    // -0.25 and 0.866025.
    EXPECT_NE(std::string::npos,
              three.find("const vec4 LightSourcePosition0 = vec4(0.000000, 1.000000, 0.000000, 1.000000);\n"));
    // Three lights of 0.266667 add up to 0.8 per channel.
    EXPECT_NE(std::string::npos, three.find("const vec4 LightColor0 = vec4(0.266667, 0.266667, 0.266667, 1.000000);\n"));
    // Light 1 at theta = 2pi/3, phi = pi/3.
    EXPECT_NE(std::string::npos,
              three.find("const vec4 LightSourcePosition1 = vec4(0.433013, -0.250000, 0.866025, 1.000000);\n"));
    EXPECT_NE(std::string::npos, three.find("const vec4 LightColor2 = vec4(0.266667, 0.266667, 0.266667, 1.000000);"));
    // The whole block is matched as one string, which pins the order as well: the plain assignment
    // must come before the additions, or it would wipe out the lights already summed.
    EXPECT_NE(std::string::npos,
              three.find("    gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0);\n"
                         "    gl_FragColor += compute_color(LightSourcePosition0, LightColor0);\n"
                         "    gl_FragColor += compute_color(LightSourcePosition1, LightColor1);\n"
                         "    gl_FragColor += compute_color(LightSourcePosition2, LightColor2);\n}\n"));
    EXPECT_EQ(3u, Count(three, "const vec4 LightSourcePosition"));
    EXPECT_EQ(3u, Count(three, "const vec4 LightColor"));
}

TEST_F(EffectScenesText, NumLightsAboveTheBoundFailsSetup)
{
    SceneShading shading(Canvas::dummy());
    ASSERT_TRUE(shading.set_option("shading", "phong"));
    // A negative count passes set_option and is only refused in setup(), with the message for the
    // upper bound, so it is treated as too large rather than as zero lights.
    ASSERT_TRUE(shading.set_option("num-lights", "-1"));
    // The capture of standard output must start before setup(), which prints the warning.
    fenbench_test::FdCapture out(1);
    EXPECT_FALSE(shading.setup());
    EXPECT_NE(std::string::npos, out.Take().find("Warning: option 'num-lights' must not exceed 64\n"));
}

TEST_F(EffectScenesText, ModelAndTextureListsAreTheScannedNames)
{
    // Both lists are emptied before the scenes are constructed, so that the names offered as
    // option values come from this data directory.
    Model::clear_models();
    Texture::clear_textures();
    SceneShading shading(Canvas::dummy());
    SceneTexture texture(Canvas::dummy());
    EXPECT_EQ((std::vector<std::string>{"ant", "zebra"}), shading.options()["model"].acceptable_values);
    EXPECT_EQ((std::vector<std::string>{"bark", "moss"}), texture.options()["texture"].acceptable_values);
    // A name with no file in the directory is refused, even though it is well formed.
    EXPECT_FALSE(texture.set_option("texture", "crate-base"));
    EXPECT_TRUE(texture.set_option("model", "zebra"));
    // Emptied again so that later tests do not see the fixture names.
    Model::clear_models();
    Texture::clear_textures();
}

TEST_F(EffectScenesText, LoopBodies)
{
    // One combination of arguments and the text it must give. With a loop the step count shows up
    // only in the bound, so simple_steps is 0 there.
    struct Case {
        bool vertex;
        int steps;
        bool loop;
        bool uniform;
        size_t simple_steps;
        std::string bound;  // what replaces $NLOOPS$, empty without a loop
    };
    // Edge cases among these: uniform without loop changes nothing, a negative count gives no
    // steps, and a loop of 0 steps is still written out, with bound 0. With loop and uniform both
    // set, the bound is the uniform's name and the number of steps does not appear in it.
    const Case cases[] = {
        {true, 0, false, false, 0, ""},     {true, 3, false, true, 3, ""},
        {false, 7, false, false, 7, ""},    {false, -2, false, false, 0, ""},
        {true, 3, true, false, 0, "3"},     {false, 7, true, false, 0, "7"},
        {false, 0, true, false, 0, "0"},    {true, 7, true, true, 0, "VertexLoops"},
        {false, 3, true, true, 0, "FragmentLoops"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vertex ? "vertex " : "fragment ") + std::to_string(c.steps) +
                     (c.loop ? " loop" : "") + (c.uniform ? " uniform" : ""));
        std::string text = c.vertex ? SceneLoop::get_vertex_shader_source(c.steps, c.loop, c.uniform)
                                    : SceneLoop::get_fragment_shader_source(c.steps, c.loop, c.uniform);
        EXPECT_EQ(std::string::npos, text.find("$MAIN$"));
        EXPECT_EQ(std::string::npos, text.find("$NLOOPS$"));
        // The loop body holds the statement once whatever the step count: 3 steps give 3 matches
        // unrolled, but 0 + 1 = 1 match as a loop.
        EXPECT_EQ(c.simple_steps + (c.loop ? 1 : 0), Count(text, "d = d * 0.9;"));
        if (c.loop) {
            EXPECT_NE(std::string::npos, text.find("for (int i = 0; i < " + c.bound + "; i++)"));
        } else {
            EXPECT_EQ(0u, Count(text, "for (int i"));
        }
        // The body's own header sits inside the frame's braces.
        size_t open = text.find(c.vertex ? "V{\n" : "F{\n");
        ASSERT_NE(std::string::npos, open);
        // The frame's opening is three characters long, so open + 3 is exactly where the marker
        // stood.
        EXPECT_EQ(open + 3, text.find("#if defined(GL_ES)", open));
    }
}

TEST_F(EffectScenesText, PulsarFixedSpeeds)
{
    // The speed is the fraction of a multiple of pi or e, times 5. Index 0 uses the first
    // multiple: 0.14159 * 5 = 0.708 and 0.71828 * 5 = 3.591. Index 1 uses the second: 2 pi =
    // 6.28319 gives 0.28319 * 5 = 1.416.
    LibMatrix::vec3 first = ScenePulsar::fixed_rotation_speed(0);
    EXPECT_NEAR(0.708, first.x(), 1e-3);
    EXPECT_NEAR(3.591, first.y(), 1e-3);
    EXPECT_EQ(0.0f, first.z());
    LibMatrix::vec3 second = ScenePulsar::fixed_rotation_speed(1);
    EXPECT_NEAR(std::fmod(2 * M_PI, 1.0) * 5, second.x(), 1e-3);
    EXPECT_NEAR(std::fmod(2 * M_E, 1.0) * 5, second.y(), 1e-3);
}

// Reads the weights Kernel0 to Kernel<radius> back out of the generated text. It stops at the
// first missing one, so a short result means a missing declaration, and callers check the size
// before indexing.
std::vector<float> Kernel(const std::string& text, int radius)
{
    std::vector<float> k;
    for (int i = 0; i <= radius; i++) {
        std::string decl = "const float Kernel" + std::to_string(i) + " = ";
        size_t pos = text.find(decl);
        EXPECT_NE(std::string::npos, pos) << decl;
        if (pos == std::string::npos) break;
        // stof stops at the semicolon, so the rest of the shader text can stay in the string.
        k.push_back(std::stof(text.substr(pos + decl.size())));
    }
    // No weight may be declared beyond the radius: for radius 2 there must be no Kernel3.
    EXPECT_EQ(std::string::npos, text.find("Kernel" + std::to_string(radius + 1) + " ="));
    return k;
}

// Returns the fragment text only. The vertex text is checked here, in passing, for having been
// loaded at all.
std::string BlurText(int radius, float sigma, BlurRenderer::BlurDirection direction, float tilt)
{
    ShaderSource vtx, frg;
    BlurRenderer::create_blur_shaders(vtx, frg, radius, sigma, direction, tilt);
    EXPECT_NE(std::string::npos, vtx.str().find("gl_Position"));
    return frg.str();
}

TEST_F(EffectScenesText, BlurKernelIsNormalisedOverBothSides)
{
    std::string text = BlurText(2, 4.0f, BlurRenderer::BlurDirectionHorizontal, 0.0f);
    std::vector<float> k = Kernel(text, 2);
    ASSERT_EQ(3u, k.size());
    // The centre weight is used once and each other weight on both sides, hence the factor 2. If
    // the sum were not 1, the blur would brighten or darken the picture.
    EXPECT_NEAR(1.0, k[0] + 2 * (k[1] + k[2]), 1e-5);
    EXPECT_GT(k[0], k[1]);
    EXPECT_GT(k[1], k[2]);
    // Below 1 sigma is taken as 1.
    EXPECT_EQ(BlurText(3, 1.0f, BlurRenderer::BlurDirectionVertical, 0.5f),
              BlurText(3, 0.5f, BlurRenderer::BlurDirectionVertical, 0.5f));
    // A sigma above the limit must change the text, which shows that the equality before this does
    // not come from sigma being ignored.
    EXPECT_NE(BlurText(3, 1.0f, BlurRenderer::BlurDirectionVertical, 0.5f),
              BlurText(3, 2.0f, BlurRenderer::BlurDirectionVertical, 0.5f));
}

TEST_F(EffectScenesText, BlurStatements)
{
    // With a tilt of 0.5 the step grows with the distance from that line: at y = 0.5 it is 0, at y
    // = 1 it is 0.5 / 0.5 = 1 full texel step. Weights are picked by the absolute offset, so -2
    // and 2 share Kernel2. Every sample ends in a plus sign, and the closing 0.0 completes the
    // sum.
    std::string h = BlurText(2, 4.0f, BlurRenderer::BlurDirectionHorizontal, 0.5f);
    EXPECT_NE(std::string::npos,
              h.find("vec4 result;\n"
                     "float stepX = TextureStepX * abs(TiltShift - TextureCoord.y) / abs(1.0 - TiltShift);\n"
                     "result = \n"
                     "texture2D(Texture0, TextureCoord + vec2(-2.0 * stepX, 0.0)) * Kernel2 +\n"
                     "texture2D(Texture0, TextureCoord + vec2(-1.0 * stepX, 0.0)) * Kernel1 +\n"
                     "texture2D(Texture0, TextureCoord + vec2(0.0 * stepX, 0.0)) * Kernel0 +\n"
                     "texture2D(Texture0, TextureCoord + vec2(1.0 * stepX, 0.0)) * Kernel1 +\n"
                     "texture2D(Texture0, TextureCoord + vec2(2.0 * stepX, 0.0)) * Kernel2 +\n"
                     "0.0 ;\n\ngl_FragColor"));
    EXPECT_NE(std::string::npos, h.find("const float TiltShift = 0.500000;\n"));
    EXPECT_EQ(std::string::npos, h.find("stepY"));

    // At a tilt of 1.0 the scaled form would divide by abs(1.0 - 1.0) = 0, so a constant step of
    // one texel is expected instead.
    std::string v = BlurText(1, 2.0f, BlurRenderer::BlurDirectionVertical, 1.0f);
    EXPECT_NE(std::string::npos,
              v.find("const float stepY = TextureStepY;\nresult = \n"
                     "texture2D(Texture0, TextureCoord + vec2(0.0, -1.0 * stepY)) * Kernel1 +\n"));
    EXPECT_EQ(std::string::npos, v.find("stepX"));

    // Blurring both ways in one pass samples a full square: radius 0 gives 1 sample, radius 2
    // gives 5 * 5 = 25 and radius 4 gives 9 * 9 = 81.
    for (int radius : {0, 2, 4}) {
        std::string both = BlurText(radius, 2.7f, BlurRenderer::BlurDirectionBoth, 0.0f);
        size_t side = 2 * radius + 1;
        EXPECT_EQ(side * side, Count(both, "\ntexture2D(Texture0")) << radius;
        EXPECT_NE(std::string::npos, both.find("float stepX = TextureStepX * abs("));
        EXPECT_NE(std::string::npos, both.find("float stepY = TextureStepY * abs("));
        EXPECT_NE(std::string::npos, both.find(" +\n 0.0;\n"));
    }
    // A diagonal sample is weighted by the product of its horizontal and vertical weights.
    std::string corner = BlurText(1, 1.0f, BlurRenderer::BlurDirectionBoth, 1.0f);
    EXPECT_NE(std::string::npos,
              corner.find("texture2D(Texture0, TextureCoord + vec2(-1.0 * stepX, 1.0 * stepY)) * Kernel1 * Kernel1 +\n"));
}

TEST_F(EffectScenesText, TerrainGridCoordinates)
{
    Mesh mesh;
    // Eleven floats per vertex: the position starts at index 0, two vectors at 3 and 6, and the
    // texture coordinate at 9. The indices used below depend on this layout.
    mesh.set_vertex_format(std::vector<int>{3, 3, 3, 2});
    mesh.make_grid(256, 256, 6000.0, 6000.0, 0.0, TerrainRenderer::grid_conf);
    const std::vector<std::vector<float>>& v = mesh.vertices();
    ASSERT_EQ(256u * 256u * 6u, v.size());
    // Top-left quad: lower-left, lower-right, upper-right, then the first
    // again, upper-right and upper-left.
    const float step = 6000.0f / 256.0f;
    // Columns are x, y, u and v, compared with elements 0, 1, 9 and 10. One step is 23.4375, so
    // the first vertex has y = 2976.5625 and v = 1 - 1/256 = 0.99609375.
    const float expected[6][5] = {
        {-3000, 3000 - step, 0, 1 - 1 / 256.0f, 0},
        {-3000 + step, 3000 - step, 1 / 256.0f, 1 - 1 / 256.0f, 0},
        {-3000 + step, 3000, 1 / 256.0f, 1, 0},
        {-3000, 3000 - step, 0, 1 - 1 / 256.0f, 0},
        {-3000 + step, 3000, 1 / 256.0f, 1, 0},
        {-3000, 3000, 0, 1, 0},
    };
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(expected[i][0], v[i][0], 1e-2);
        EXPECT_NEAR(expected[i][1], v[i][1], 1e-2);
        EXPECT_FLOAT_EQ(expected[i][2], v[i][9]);
        EXPECT_FLOAT_EQ(expected[i][3], v[i][10]);
        // The six floats between position and texture coordinate are the same for each vertex
        // checked: a unit vector along z, then one along x.
        EXPECT_EQ((std::vector<float>{0, 0, 1, 1, 0, 0}), std::vector<float>(v[i].begin() + 3, v[i].begin() + 9));
    }
    // Starting from 0 is fine for both extremes because the grid is centred on the origin.
    float lo = 0, hi = 0, umax = 0;
    for (const std::vector<float>& vertex : v) {
        lo = std::min(lo, std::min(vertex[0], vertex[1]));
        hi = std::max(hi, std::max(vertex[0], vertex[1]));
        umax = std::max(umax, vertex[9]);
        EXPECT_EQ(0.0f, vertex[2]);
    }
    EXPECT_NEAR(-3000.0f, lo, 1e-2);
    EXPECT_NEAR(3000.0f, hi, 1e-2);
    EXPECT_FLOAT_EQ(1.0f, umax);
    // 0x88 is 136, so each channel is the byte divided by 255. The next two checks show the order:
    // the lowest byte lands in x and the highest in z.
    EXPECT_FLOAT_EQ(1.0f, TerrainRenderer::color_to_vec3(0x888888).x() * 255.0f / 136.0f);
    EXPECT_FLOAT_EQ(1.0f, TerrainRenderer::color_to_vec3(0x0000ff).x());
    EXPECT_FLOAT_EQ(0.0f, TerrainRenderer::color_to_vec3(0x0000ff).z());
}

// A pass that records what it is given; chains must make no GL call.
class FakePass : public IRenderer {
public:
    explicit FakePass(unsigned int texture) : texture_(texture), input_(0), renders_(0), current_(0) {}
    void setup_onscreen(Canvas&) override {}
    void setup_offscreen(const LibMatrix::vec2&, bool) override {}
    void setup_texture(int, int, int, int) override {}
    // Keeps only the latest input. The initial 0 means that no input was ever wired, as for the
    // first pass of a chain.
    void input_texture(unsigned int t) override { input_ = t; }
    unsigned int texture() override { return texture_; }
    // The width repeats the texture number, so a size returned by a chain reveals which pass
    // supplied it.
    LibMatrix::vec2 size() override { return LibMatrix::vec2(static_cast<float>(texture_), 1.0f); }
    void make_current() override { current_++; }
    void update_mipmap() override {}
    // The counter is shared by all fakes, so the stored numbers give the order of rendering across
    // objects. 0 means not rendered.
    void render() override { renders_ = ++order_; }

    unsigned int texture_;
    unsigned int input_;
    int renders_;
    int current_;
    static int order_;
};
int FakePass::order_ = 0;

TEST_F(EffectScenesText, ChainsWireInputsToThePreviousPass)
{
    // A chain without passes must accept every call and answer with texture 0 and a zero size.
    RendererChain empty;
    EXPECT_EQ(0u, empty.texture());
    EXPECT_EQ(0.0f, empty.size().x());
    EXPECT_EQ(0.0f, empty.size().y());
    empty.render();
    empty.make_current();
    empty.update_mipmap();
    empty.input_texture(7);

    // The terrain graph with both effects: terrain, bloom chain, tilt chain.
    FakePass terrain(1), bloom_h(2), bloom_v(3), overlay(1), tilt_h(5), tilt_v(6);
    RendererChain bloom, tilt, all;
    bloom.append(bloom_h);
    bloom.append(bloom_v);
    bloom.append(overlay);
    tilt.append(tilt_h);
    tilt.append(tilt_v);
    // Chains are passes themselves and can be nested. The inner ones are filled first, so each
    // already has a first pass to take the input and a last one to supply the output.
    all.append(terrain);
    all.append(bloom);
    all.append(tilt);
    // Inputs are wired while appending; nothing has been rendered yet. An input given to a nested
    // chain goes on to its first pass, so bloom_h receives the terrain's texture 1.
    EXPECT_EQ(0u, terrain.input_);
    EXPECT_EQ(1u, bloom_h.input_);
    EXPECT_EQ(2u, bloom_v.input_);
    EXPECT_EQ(3u, overlay.input_);
    // The overlay answers with the terrain's texture, so tilt reads it.
    EXPECT_EQ(1u, tilt_h.input_);
    EXPECT_EQ(5u, tilt_v.input_);
    EXPECT_EQ(6u, all.texture());
    EXPECT_EQ(6.0f, all.size().x());

    FakePass::order_ = 0;
    all.render();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}),
              (std::vector<int>{terrain.renders_, bloom_h.renders_, bloom_v.renders_, overlay.renders_,
                                tilt_h.renders_, tilt_v.renders_}));
    // Making a chain current reaches its last pass, through the nested chain, while an input goes
    // to the first.
    all.make_current();
    EXPECT_EQ(1, tilt_v.current_);
    EXPECT_EQ(0, terrain.current_);
    all.input_texture(9);
    EXPECT_EQ(9u, terrain.input_);
}

// A file that cannot be opened gives an empty string, which the caller checks for.
std::string ReadShader(const std::string& name)
{
    std::ifstream in(std::string(FENBENCH_SHADER_DIR) + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The scenes add these constants and replace these markers: a file that
// declares one itself, lacks its marker or has its own precision
// statement (constants go behind the last one) breaks the build of its
// program.
TEST(EffectSceneShaderFiles, LeaveInjectionsToTheScenes)
{
    // These are regular expression fragments, not plain names. The numbered forms need their own
    // entries because the word boundary added below keeps LightColor from matching LightColor0.
    const char* injected[] = {"LightSourcePosition", "MaterialDiffuse", "LightSourceHalfVector", "LightColor",
                              "PI", "TextureSize", "RefractiveIndex", "Kernel[0-9]+", "TextureStepX",
                              "TextureStepY", "TiltShift", "LightSourcePosition[0-9]+", "LightColor[0-9]+"};
    const char* files[] = {"light-advanced.vert", "light-advanced.frag", "light-phong.vert", "light-phong.frag",
                           "light-cel.frag", "light-basic-texgen.vert", "light-basic-tex.frag",
                           "light-basic-tex-bilinear.frag", "pulsar.vert", "pulsar-light.vert", "loop.vert",
                           "loop.frag", "loop-step-simple.all", "loop-step-loop.all", "light-refract.vert",
                           "light-refract.frag", "depth.vert", "depth.frag", "shadow.vert", "shadow.frag",
                           "terrain.vert", "terrain.frag", "terrain-texture.vert", "terrain-blur.frag",
                           "terrain-overlay.frag", "terrain-luminance.frag", "terrain-normalmap.frag",
                           "terrain-noise.frag"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        std::string text = ReadShader(file);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(std::string::npos, text.find("precision"));
        for (const char* name : injected) {
            // Matches a qualifier, one type word and the name, as in "uniform vec4 LightColor".
            // Merely using the name is allowed.
            std::regex declaration(std::string("(const|uniform|attribute|varying)\\s+\\w+\\s+") + name + "\\b");
            EXPECT_FALSE(std::regex_search(text, declaration)) << name;
        }
    }
    EXPECT_NE(std::string::npos, ReadShader("light-phong.frag").find("vec4 compute_color(vec4 "));
    // Only white space may stand between the opening brace and the marker, so the generated
    // initialisation of the colour is the first statement of main.
    std::regex lights_in_main("void main\\(void\\)\\s*\\{\\s*\\$DO_LIGHTS\\$");
    EXPECT_TRUE(std::regex_search(ReadShader("light-phong.frag"), lights_in_main));
    for (const char* frame : {"loop.vert", "loop.frag"}) {
        EXPECT_NE(std::string::npos, ReadShader(frame).find("\n$MAIN$\n")) << frame;
    }
    EXPECT_NE(std::string::npos, ReadShader("loop-step-loop.all").find("$NLOOPS$"));
    std::string blur = ReadShader("terrain-blur.frag");
    // The generated convolution assigns to result without declaring it, so the declaration must
    // come first.
    EXPECT_LT(blur.find("vec4 result;"), blur.find("$CONVOLUTION$"));
    // Both stages are joined because a uniform may be declared in either one.
    std::string terrain = ReadShader("terrain.vert") + ReadShader("terrain.frag");
    for (const char* uniform :
         {"fogDensity", "fogNear", "fogFar", "fogColor", "ambientLightColor", "pointLightColor[1]",
          "pointLightPosition[1]", "pointLightDistance[1]", "tDiffuse1", "tDiffuse2", "tDetail", "tNormal",
          "tSpecular", "tDisplacement", "uNormalScale", "uDisplacementBias", "uDisplacementScale", "uDiffuseColor",
          "uSpecularColor", "uAmbientColor", "uShininess", "uOpacity", "uRepeatOverlay", "uOffset"}) {
        // The leading space and the semicolon make the match cover the whole name, including the
        // [1] of the arrays.
        EXPECT_NE(std::string::npos, terrain.find(std::string(" ") + uniform + ";")) << uniform;
    }
    for (const char* matrix : {"viewMatrix", "modelViewMatrix", "normalMatrix", "projectionMatrix"}) {
        EXPECT_NE(std::string::npos, terrain.find(std::string("uniform mat4 ") + matrix + ";")) << matrix;
    }
}

}  // namespace
