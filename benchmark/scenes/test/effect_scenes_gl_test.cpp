// The shading, texture, pulsar, loop, refract, shadow and terrain scenes
// drawing on Xvfb and Mesa: frames without GL errors, the terrain's pass
// graph, GL limits and extensions taken away.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "canvas-generic.h"
#include "gl-headers.h"
#include "gl-state-egl.h"
#include "log.h"
#include "native-state-mivo.h"
#include "options.h"
#include "scene-loop.h"
#include "scene-pulsar.h"
#include "scene-refract.h"
#include "scene-shading.h"
#include "scene-shadow.h"
#include "scene-terrain.h"
#include "scene-texture.h"
#include "test_support.h"
#include "texture.h"

namespace {

// Option name and value, applied in the order listed.
typedef std::vector<std::pair<std::string, std::string>> OptionList;

// Runs scenes on a shared canvas through their life cycle: Start() sets the options, loads and
// sets up, and Stop() undoes it in reverse. Tests that need to look inside a running scene call
// the two themselves, the others go through Frames().
class EffectScenesGL : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so tests can use canvas_ without a
    // null check. Log::init gives each test the same log settings, whatever an earlier one chose.
    void SetUp() override
    {
        canvas_ = fenbench_test::SharedCanvas(FENBENCH_DATA_DIR, false);
        ASSERT_TRUE(canvas_);
        Log::init("test", false);
    }

    // Options set, load and setup; true when the scene runs.
    bool Start(Scene& scene, const OptionList& options)
    {
        // Tests reuse a scene object for several cases; without the reset, options of the last
        // case would carry over into this one.
        scene.reset_options();
        for (const auto& o : options) {
            EXPECT_TRUE(scene.set_option(o.first, o.second)) << o.first << "=" << o.second;
        }
        scene.load();
        // The result of setup() is not looked at, because running() gives the answer for tests
        // that expect success and for those that expect failure.
        scene.setup();
        return scene.running();
    }

    // Also called after a Start() that returned false, so teardown and unload have to cope with a
    // scene whose setup failed.
    void Stop(Scene& scene)
    {
        scene.teardown();
        scene.unload();
    }

    // Two frames, the second after an update; no GL error on the way.
    void Frames(Scene& scene, const OptionList& options)
    {
        // A fatal failure returns from Frames() only; the caller's loop goes on with its next
        // case.
        ASSERT_TRUE(Start(scene, options));
        canvas_->clear();
        scene.draw();
        scene.update();
        scene.draw();
        // glGetError clears the error it reports. Checking here and again after Stop() tells
        // errors of drawing apart from errors of the teardown.
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        Stop(scene);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    }

    // Borrowed from the shared helper; the fixture does not delete it.
    Canvas* canvas_;
};

// Each scene object lives through all of its cases, so this also covers starting a scene again
// after teardown with other options. The loop cases include step counts of 0 and -3, which have to
// give a shader that still builds and draws.
TEST_F(EffectScenesGL, FramesWithoutErrors)
{
    SceneShading shading(*canvas_);
    SceneTexture texture(*canvas_);
    ScenePulsar pulsar(*canvas_);
    SceneLoop loop(*canvas_);
    SceneRefract refract(*canvas_);
    SceneShadow shadow(*canvas_);
    SceneTerrain terrain(*canvas_);
    struct Case {
        Scene* scene;
        OptionList options;
    };
    const Case cases[] = {
        {&shading, {{"shading", "phong"}, {"num-lights", "4"}}},
        {&shading, {{"shading", "cel"}}},
        {&shading, {{"shading", "blinn-phong-inf"}, {"model", "bunny"}}},
        {&texture, {{"texgen", "true"}}},
        {&texture, {{"texture-filter", "mipmap"}, {"model", "cat"}}},
        {&pulsar, {{"texture", "true"}, {"light", "true"}}},
        {&pulsar, {{"random", "true"}, {"light", "true"}, {"quads", "20"}}},
        {&loop, {{"vertex-loop", "false"}, {"fragment-uniform", "false"}, {"fragment-steps", "7"}}},
        {&loop, {{"fragment-steps", "0"}, {"fragment-loop", "false"}, {"vertex-steps", "-3"}}},
        {&refract, {}},
        {&refract, {{"use-vbo", "false"}}},
        {&refract, {{"use-vbo", "false"}, {"interleave", "true"}}},
        {&refract, {{"interleave", "true"}, {"index", "1.5"}}},
        {&shadow, {}},
        {&shadow, {{"use-vbo", "false"}}},
        {&shadow, {{"use-vbo", "false"}, {"interleave", "true"}}},
        {&shadow, {{"interleave", "true"}}},
        {&terrain, {}},
        {&terrain, {{"bloom", "false"}}},
        {&terrain, {{"tilt-shift", "false"}}},
        {&terrain, {{"bloom", "false"}, {"tilt-shift", "false"}, {"repeat-overlay", "2.0"}}},
    };
    for (const Case& c : cases) {
        std::string title;
        // The trace reads like a benchmark description, for example "shading=phong:num-lights=4:"
        // after the scene's name.
        for (const auto& o : c.options) title += o.first + "=" + o.second + ":";
        SCOPED_TRACE(c.scene->name() + " " + title);
        Frames(*c.scene, c.options);
    }
}

// Goes through the four combinations of bloom and tilt-shift and checks which passes exist, their
// order, which of them draws into the canvas, and that a landscape is visible. The scene is
// started and stopped for each combination, so passes left over from the last one would show up as
// a mismatch.
TEST_F(EffectScenesGL, TerrainPassGraph)
{
    SceneTerrain terrain(*canvas_);
    for (bool bloom : {false, true}) {
        for (bool tilt : {false, true}) {
            SCOPED_TRACE(std::string(bloom ? "bloom " : "") + (tilt ? "tilt-shift" : ""));
            ASSERT_TRUE(Start(terrain, {{"bloom", bloom ? "true" : "false"}, {"tilt-shift", tilt ? "true" : "false"}}));
            SceneTerrainPrivate* p = terrain.priv();
            ASSERT_NE(nullptr, p);
            // The terrain comes first. Bloom alone gives terrain, bloom chain, copy; tilt-shift
            // alone gives terrain, tilt chain; both give terrain, bloom chain, tilt chain. The
            // copy is needed only for bloom alone, as the overlay ending the bloom chain blends
            // into another pass's target and has none of its own.
            std::vector<IRenderer*> expected{p->terrain_renderer};
            if (bloom) expected.push_back(p->bloom_chain);
            if (tilt) expected.push_back(p->tilt_chain);
            if (bloom && !tilt) expected.push_back(p->copy_renderer);
            EXPECT_EQ(expected, p->terrain_chain->renderers());
            EXPECT_EQ(bloom, p->overlay_renderer != nullptr);
            EXPECT_EQ(bloom, p->bloom_h_renderer != nullptr && p->bloom_v_renderer != nullptr);
            EXPECT_EQ(tilt, p->tilt_h_renderer != nullptr && p->tilt_v_renderer != nullptr);
            EXPECT_EQ(bloom && !tilt, p->copy_renderer != nullptr);
            if (bloom) {
                EXPECT_EQ((std::vector<IRenderer*>{p->bloom_h_renderer, p->bloom_v_renderer, p->overlay_renderer}),
                          p->bloom_chain->renderers());
            }
            // Whatever the combination, the last pass draws into the canvas.
            BaseRenderer* last = p->terrain_renderer;
            // Tilt-shift is asked first because it follows bloom when both are on. The pointer is
            // a BaseRenderer, since IRenderer offers neither fbo() nor owns_fbo().
            if (tilt) last = p->tilt_v_renderer;
            else if (bloom) last = p->copy_renderer;
            EXPECT_FALSE(last->owns_fbo());
            EXPECT_EQ(canvas_->fbo(), last->fbo());
            // With a later pass to read its picture, the terrain draws into its own texture and
            // needs its own depth buffer. Without one it draws straight into the canvas and has no
            // renderbuffer.
            EXPECT_EQ(bloom || tilt, p->terrain_renderer->owns_fbo());
            EXPECT_EQ(bloom || tilt, p->terrain_renderer->depth_renderbuffer() != 0);
            EXPECT_EQ(p->terrain_renderer->diffuse1_texture() != 0, true);

            canvas_->clear();
            terrain.draw();
            EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
            // Not one flat fog colour: the landscape shows through.
            std::set<uint32_t> colours;
            int off_fog = 0;
            // The terrain's clear and fog colour in bytes: 0.825 * 255 = 210.4, 0.7425 * 255 =
            // 189.3 and 0.61875 * 255 = 157.8, rounded.
            const Canvas::Pixel fog(210, 189, 158, 255);
            // Samples 15 rows of 20 points, 300 in all. More than 20 of them must differ clearly
            // from the fog, and more than 20 distinct colours must appear.
            for (int y = 20; y < 600; y += 40) {
                for (int x = 20; x < 800; x += 40) {
                    Canvas::Pixel px = canvas_->read_pixel(x, y);
                    colours.insert(px.to_le32());
                    if (px.distance_rgb(fog) > 20) off_fog++;
                }
            }
            EXPECT_GT(colours.size(), 20u);
            EXPECT_GT(off_fog, 20);
            EXPECT_EQ(Scene::ValidationUnknown, terrain.validate());
            Stop(terrain);
            // The private state lives only while the scene is set up, so p must not be used from
            // here on.
            EXPECT_EQ(nullptr, terrain.priv());
        }
    }
}

// Textures that cannot be loaded leave the names 0: nothing indeterminate
// is bound, and deleting them at the end touches no other object.
TEST_F(EffectScenesGL, TerrainWithoutItsTextures)
{
    // With the list of known textures empty, the loads in the renderer's constructor find nothing.
    Texture::clear_textures();
    {
        // The inner scope makes the destructor run before the next error check, so deleting the 0
        // names is covered too.
        TerrainRenderer renderer(LibMatrix::vec2(6.0f, 6.0f));
        EXPECT_EQ(0u, renderer.diffuse1_texture());
        renderer.setup_onscreen(*canvas_);
        renderer.render();
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    // Fills the list again, both for the renderer below and for later tests in the same process.
    EXPECT_FALSE(Texture::find_textures().empty());
    TerrainRenderer renderer(LibMatrix::vec2(6.0f, 6.0f));
    EXPECT_NE(0u, renderer.diffuse1_texture());
}

TEST_F(EffectScenesGL, TextureCoordinatesAndFilters)
{
    SceneTexture texture(*canvas_);
    ASSERT_TRUE(Start(texture, {{"texgen", "true"}}));
    // With texgen on, the mesh has two attributes; without it, below, a third one of two floats
    // holds the texture coordinates.
    EXPECT_EQ(2u, texture.mesh().vertex_format().size());
    EXPECT_NE(0u, texture.texture());
    Stop(texture);
    // Teardown sets the name back to 0, so a stopped scene does not keep the name of a deleted
    // texture.
    EXPECT_EQ(0u, texture.texture());

    ASSERT_TRUE(Start(texture, {}));
    EXPECT_EQ(3u, texture.mesh().vertex_format().size());
    EXPECT_EQ(2, texture.mesh().vertex_format()[2].first);
    Stop(texture);

    // A filter outside the list ends the filter pairs at once: no texture,
    // yet the scene runs and cannot judge its picture.
    texture.reset_options();
    // Written straight into the option map, past set_option(). Start() cannot be used for this, as
    // its reset_options() would discard the value, so load and setup are called by hand.
    texture.options()["texture-filter"].value = "anisotropic";
    texture.load();
    ASSERT_TRUE(texture.setup());
    EXPECT_EQ(0u, texture.texture());
    texture.draw();
    EXPECT_EQ(Scene::ValidationUnknown, texture.validate());
    Stop(texture);
}

// Counts the draws that pass through CountingDrawArrays; the test sets it back to 0 for each case.
int g_draw_calls = 0;
PFNGLDRAWARRAYSPROC g_real_draw_arrays = nullptr;
// Stands in for glDrawArrays and passes the call on, so drawing still happens. The signature and
// GL_APIENTRY must match the type of the pointer it replaces.
void GL_APIENTRY CountingDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    g_draw_calls++;
    g_real_draw_arrays(mode, first, count);
}

TEST_F(EffectScenesGL, PulsarQuadsAndFormats)
{
    ScenePulsar pulsar(*canvas_);
    // glad routes GL calls through global function pointers, so swapping one redirects the scene's
    // draws too. The real pointer is saved first, because the counting function calls through it.
    g_real_draw_arrays = glad_glDrawArrays;
    glad_glDrawArrays = CountingDrawArrays;
    for (int quads : {0, 5}) {
        ASSERT_TRUE(Start(pulsar, {{"quads", std::to_string(quads)}}));
        EXPECT_EQ(static_cast<size_t>(quads), pulsar.rotation_speeds().size());
        // Reset after Start(), so that only the draws of draw() count: one for each quad, and none
        // for 0 quads.
        g_draw_calls = 0;
        pulsar.draw();
        EXPECT_EQ(quads, g_draw_calls);
        Stop(pulsar);
    }
    glad_glDrawArrays = g_real_draw_arrays;

    ASSERT_TRUE(Start(pulsar, {{"texture", "true"}, {"light", "true"}}));
    std::vector<int> sizes;
    for (const auto& f : pulsar.mesh().vertex_format()) sizes.push_back(f.first);
    // Light adds the last three floats and texture the pair before them; without texture, below,
    // the format shrinks to 3, 4, 3.
    EXPECT_EQ((std::vector<int>{3, 4, 2, 3}), sizes);
    EXPECT_EQ(Scene::ValidationUnknown, pulsar.validate());
    Stop(pulsar);

    ASSERT_TRUE(Start(pulsar, {{"light", "true"}}));
    sizes.clear();
    for (const auto& f : pulsar.mesh().vertex_format()) sizes.push_back(f.first);
    EXPECT_EQ((std::vector<int>{3, 4, 3}), sizes);
    Stop(pulsar);
}

// Each case must make setup fail and print its warning on standard output. The pulsar scene is
// then started again within its bounds, which shows that a failed setup does not block a later
// one.
TEST_F(EffectScenesGL, CountsAboveTheirBoundsFailSetup)
{
    ScenePulsar pulsar(*canvas_);
    SceneLoop loop(*canvas_);
    struct Case {
        Scene* scene;
        OptionList options;
        std::string warning;
    };
    // 10001 is the first value past the pulsar's bound. 99999999999 does not fit into 32 bits and
    // must be refused, not wrapped to a small count; only the start of that warning is compared.
    const Case cases[] = {
        {&pulsar, {{"quads", "10001"}}, "Warning: option 'quads' must not exceed 10000\n"},
        {&loop, {{"fragment-steps", "5000"}}, "Warning: option 'fragment-steps' must not exceed 4096\n"},
        {&loop, {{"vertex-steps", "99999999999"}, {"vertex-loop", "false"}}, "Warning: option 'vertex-steps'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        // The capture begins before Start(), since the warning is printed during load or setup.
        fenbench_test::FdCapture out(1);
        EXPECT_FALSE(Start(*c.scene, c.options));
        Stop(*c.scene);
        EXPECT_NE(std::string::npos, out.Take().find(c.warning));
    }
    // Within the bound, and negative counts meaning none, run.
    ASSERT_TRUE(Start(pulsar, {{"quads", "-4"}}));
    EXPECT_EQ(0u, pulsar.rotation_speeds().size());
    Stop(pulsar);
}

const GLubyte* (*g_real_get_string)(GLenum) = nullptr;
// Holds the filtered list beyond the call, because the caller gets a pointer into it. The next
// query for extensions overwrites it.
std::string g_extensions;
// Replaces glGetString and hides the two depth texture extensions. Other queries pass through
// unchanged.
const GLubyte* GL_APIENTRY GetStringWithoutDepthTexture(GLenum name)
{
    if (name != GL_EXTENSIONS) return g_real_get_string(name);
    std::string all(reinterpret_cast<const char*>(g_real_get_string(name)));
    g_extensions.clear();
    size_t start = 0;
    // Splits at spaces and compares whole names, so an extension that merely contains one of the
    // two stays. "A GL_OES_depth_texture B" becomes "A B ". The last name has no space after it
    // and ends at the string's size, which also ends the loop.
    while (start < all.size()) {
        size_t end = all.find(' ', start);
        if (end == std::string::npos) end = all.size();
        std::string ext = all.substr(start, end - start);
        if (!ext.empty() && ext != "GL_OES_depth_texture" && ext != "GL_ARB_depth_texture") g_extensions += ext + " ";
        start = end + 1;
    }
    return reinterpret_cast<const GLubyte*>(g_extensions.c_str());
}

TEST_F(EffectScenesGL, DepthTextureExtensionMissing)
{
    SceneRefract refract(*canvas_);
    SceneShadow shadow(*canvas_);
    // Checks support before the swap, so that the failures below can be put down to the hidden
    // extension.
    ASSERT_TRUE(refract.supported(false));
    g_real_get_string = glad_glGetString;
    glad_glGetString = GetStringWithoutDepthTexture;

    fenbench_test::FdCapture err(2);
    EXPECT_FALSE(Start(refract, {}));
    EXPECT_FALSE(refract.supported(false));
    Stop(refract);
    std::string refract_err = err.Take();

    fenbench_test::FdCapture err2(2);
    EXPECT_FALSE(Start(shadow, {}));
    EXPECT_FALSE(shadow.supported(false));
    Stop(shadow);
    std::string shadow_err = err2.Take();
    glad_glGetString = g_real_get_string;

    // Both scenes refuse to start, but refract does so silently, while shadow prints its error
    // exactly once over Start() and supported(false) together.
    EXPECT_EQ("", refract_err);
    EXPECT_EQ("Error: We do not have the depth texture extension!!!\n", shadow_err);
}

TEST_F(EffectScenesGL, FramebuffersMissing)
{
    SceneRefract refract(*canvas_);
    SceneShadow shadow(*canvas_);
    SceneTerrain terrain(*canvas_);
    const std::pair<Scene*, std::string> cases[] = {
        {&refract, "Error: SceneRefract requires GL framebuffer support\n"},
        {&shadow, "Error: SceneShadow requires GL framebuffer support\n"},
        {&terrain, "Error: SceneTerrain requires GL framebuffer support\n"},
    };
    // GLExtensions holds the framebuffer functions as pointers, and a null GenFramebuffers makes
    // the scenes see a context without framebuffers. The pointer is kept to be put back after the
    // loop.
    void (*gen_framebuffers)(GLsizei, GLuint*) = GLExtensions::GenFramebuffers;
    GLExtensions::GenFramebuffers = nullptr;
    for (const auto& c : cases) {
        fenbench_test::FdCapture err(2);
        EXPECT_FALSE(c.first->supported(false));
        // The text compared below covers both calls and holds the message once, so only one of the
        // two may print it.
        EXPECT_FALSE(c.first->supported(true));
        EXPECT_EQ(c.second, err.Take());
    }
    GLExtensions::GenFramebuffers = gen_framebuffers;
    // The same scene objects report support again, so the answer must be worked out on each call
    // and not remembered.
    for (const auto& c : cases) EXPECT_TRUE(c.first->supported(true));
}

void (*g_real_get_integerv)(GLenum, GLint*) = nullptr;
// The real query runs first and fills value; then only the maximum texture size is replaced, and
// other limits stay as the driver reports them.
void GL_APIENTRY SmallMaxTextureSize(GLenum name, GLint* value)
{
    g_real_get_integerv(name, value);
    if (name == GL_MAX_TEXTURE_SIZE) *value = 1024;
}

TEST_F(EffectScenesGL, TargetsClampedToTheMaximumTextureSize)
{
    SceneRefract refract(*canvas_);
    SceneShadow shadow(*canvas_);
    g_real_get_integerv = glad_glGetIntegerv;
    glad_glGetIntegerv = SmallMaxTextureSize;
    // Switches on the log output that carries the clamping messages; it goes to standard output,
    // which the next line captures.
    Log::init("test", true);
    fenbench_test::FdCapture out(1);
    // A failed EXPECT carries on, so the real glGetIntegerv and the log settings are restored
    // below even if a scene does not start.
    EXPECT_TRUE(Start(refract, {}));
    refract.draw();
    Stop(refract);
    EXPECT_TRUE(Start(shadow, {}));
    shadow.draw();
    Stop(shadow);
    std::string text = out.Take();
    glad_glGetIntegerv = g_real_get_integerv;
    Log::init("test", false);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    // The width is cut to the limit and the height shrinks with it, which keeps the aspect ratio:
    // 1024 / 1600 = 0.64, and 1200 * 0.64 = 768.
    EXPECT_NE(std::string::npos,
              text.find("DistanceRenderTarget::setup: original texture size (1600 x 1200), clamped to (1024 x 768)\n"));
    EXPECT_NE(std::string::npos,
              text.find("DepthRenderTarget::setup: original texture size (1600 x 1200), clamped to (1024 x 768)\n"));
}

}  // namespace
