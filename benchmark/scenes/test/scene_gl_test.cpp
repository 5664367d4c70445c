// The buffer, build, bump, grid, effect2d and desktop scenes drawing into
// a real window on Xvfb and Mesa.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "canvas-generic.h"
#include "gl-headers.h"
#include "gl-state-egl.h"
#include "log.h"
#include "model.h"
#include "native-state-mivo.h"
#include "options.h"
#include "scene-buffer.h"
#include "scene-build.h"
#include "scene-bump.h"
#include "scene-conditionals.h"
#include "scene-desktop.h"
#include "scene-effect-2d.h"
#include "scene-function.h"
#include "scene-jellyfish.h"
#include "test_support.h"
#include "texture.h"
#include "util.h"

namespace {

// One canvas serves every test in the suite, while each scene is made fresh. GL state and object
// counters therefore carry over from test to test, and a test has to tear down what it sets up.
class SceneGl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The variable only has to exist for the second argument to be true; an empty value counts
        // too.
        canvas_ = fenbench_test::SharedCanvas(FENBENCH_DATA_DIR, getenv("SCENE_GL_TEST_DEBUG") != nullptr);
        ASSERT_TRUE(canvas_);
    }

    // Gives null for a name not in this list, which Prepare reports as a test failure. A new scene
    // kind needs a line here before a description can name it.
    static std::unique_ptr<Scene> Make(const std::string& name)
    {
        Canvas& c = *canvas_;
        if (name == "buffer") return std::unique_ptr<Scene>(new SceneBuffer(c));
        if (name == "build") return std::unique_ptr<Scene>(new SceneBuild(c));
        if (name == "bump") return std::unique_ptr<Scene>(new SceneBump(c));
        if (name == "conditionals") return std::unique_ptr<Scene>(new SceneConditionals(c));
        if (name == "function") return std::unique_ptr<Scene>(new SceneFunction(c));
        if (name == "effect2d") return std::unique_ptr<Scene>(new SceneEffect2D(c));
        if (name == "desktop") return std::unique_ptr<Scene>(new SceneDesktop(c));
        if (name == "jellyfish") return std::unique_ptr<Scene>(new SceneJellyfish(c));
        return nullptr;
    }

    // "name:opt=val:..." set on a fresh scene; options go in unchecked
    // texts, so refused values fail the test.
    static std::unique_ptr<Scene> Prepare(const std::string& description)
    {
        std::vector<std::string> parts;
        Util::split(description, ':', parts, Util::SplitModeNormal);
        std::unique_ptr<Scene> scene = Make(parts[0]);
        EXPECT_TRUE(scene) << parts[0];
        if (!scene) return scene;
        // A long duration keeps the time limit from ending a scene while a test still draws it. It
        // is set before the description's own options, so a description can override it.
        scene->set_option("duration", "100");
        for (size_t i = 1; i < parts.size(); i++) {
            size_t eq = parts[i].find('=');
            // EXPECT is used because gtest's ASSERT macros can only return from void functions.
            // Without an equals sign, find gives npos and npos + 1 wraps to 0, so the whole part
            // would be passed both as name and as value.
            EXPECT_TRUE(scene->set_option(parts[i].substr(0, eq), parts[i].substr(eq + 1))) << parts[i];
        }
        EXPECT_TRUE(scene->load());
        return scene;
    }

    // One frame as the main loop draws it: clear, draw, then update.
    static void Frame(Scene& scene)
    {
        canvas_->clear();
        scene.draw();
        scene.update();
        canvas_->update();
    }

    static CanvasGeneric* canvas_;
};

CanvasGeneric* SceneGl::canvas_ = nullptr;

TEST_F(SceneGl, EveryOptionValueRendersWithoutGlErrors)
{
    // Besides the plain values, the list holds the smallest sizes (one column, one row, grid size
    // 1) and zero counts of steps, windows and passes. The negative fragment-steps must set up and
    // draw as well, unlike the negative counts in CountOptionsOutsideTheirBoundsFailSetup.
    const char* cases[] = {
        "buffer", "buffer:interleave=true", "buffer:update-method=subdata", "buffer:buffer-usage=stream",
        "buffer:buffer-usage=dynamic:interleave=true:update-method=subdata", "buffer:columns=1:rows=1",
        "buffer:update-fraction=0.5:update-dispersion=0.9:columns=200",
        "build", "build:use-vbo=false", "build:interleave=true", "build:use-vbo=false:interleave=true",
        "build:model=asteroid-low", "build:model=asteroid-high",
        "bump:bump-render=off", "bump:bump-render=high-poly", "bump:bump-render=normals",
        "bump:bump-render=normals-tangent", "bump:bump-render=height",
        "conditionals", "conditionals:fragment-steps=0:vertex-steps=0", "conditionals:fragment-conditionals=false",
        "conditionals:vertex-conditionals=false:vertex-steps=3", "conditionals:grid-size=1",
        "conditionals:fragment-steps=-2",
        "function", "function:fragment-function=false:vertex-function=false",
        "function:fragment-complexity=medium:vertex-complexity=medium:fragment-steps=0", "function:grid-size=1",
        "effect2d", "effect2d:normalize=false", "effect2d:kernel=0,1,0;1,-4,1;0,1,0;",
        "effect2d:kernel=1,1,1,1,1;1,1,1,1,1;1,1,1,1,1;",
        "desktop", "desktop:effect=shadow", "desktop:separable=false", "desktop:windows=0", "desktop:passes=0",
        "desktop:passes=2", "desktop:passes=2:separable=false", "desktop:blur-radius=0", "desktop:show-fps=true",
        "jellyfish",
    };
    for (const char* description : cases) {
        SCOPED_TRACE(description);
        std::unique_ptr<Scene> scene = Prepare(description);
        ASSERT_TRUE(scene);
        // Holds back what the scene prints to standard output. The text is shown only if setup
        // fails and is otherwise dropped by the Take at the end of the loop.
        fenbench_test::FdCapture out(1);
        ASSERT_TRUE(scene->setup()) << out.Take();
        EXPECT_TRUE(scene->running());
        // More than one frame is drawn so that drawing after an update is covered too, which for
        // the buffer scene includes its changed vertex data.
        for (int i = 0; i < 3; i++) Frame(*scene);
        // GL keeps an error flag until it is read, so an error raised in the teardown of one case
        // shows up here under the next one.
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        scene->teardown();
        scene->unload();
        out.Take();
    }
}

// The model option offers every scanned model; each loads and draws.
TEST_F(SceneGl, BuildDrawsEveryScannedModel)
{
    const ModelMap& models = Model::find_models();
    // Keeps the loop from passing on an empty or nearly empty model list.
    ASSERT_GE(models.size(), 6u);
    for (const auto& entry : models) {
        SCOPED_TRACE(entry.first);
        std::unique_ptr<Scene> scene = Prepare("build:model=" + entry.first);
        ASSERT_TRUE(scene->setup());
        canvas_->clear();
        scene->draw();
        // Something lit covers the middle of the view.
        int lit = 0;
        // Samples 20 by 20 points, 10 pixels apart, around the centre of the 800x600 canvas. More
        // than 20 of the 400, over 5 percent, must have some green, so a thin or small model still
        // passes but an empty view does not.
        for (int y = 200; y < 400; y += 10) {
            for (int x = 300; x < 500; x += 10) {
                if (canvas_->read_pixel(x, y).g > 20) lit++;
            }
        }
        EXPECT_GT(lit, 20);
        scene->update();
        scene->teardown();
        scene->unload();
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(SceneGl, CountOptionsOutsideTheirBoundsFailSetup)
{
    // The description is what Prepare gets; the option is the name that the warning has to quote.
    struct Case {
        const char* description;
        const char* option;
    } cases[] = {
        {"buffer:columns=-1", "columns"},       {"buffer:rows=0", "rows"},
        {"buffer:columns=100000", "columns"},   {"buffer:update-fraction=0", "update-fraction"},
        {"conditionals:grid-size=0", "grid-size"}, {"function:grid-size=-1", "grid-size"},
        {"conditionals:fragment-steps=100000", "fragment-steps"},
        {"function:vertex-steps=99999999", "vertex-steps"},
        {"desktop:windows=-1", "windows"},      {"desktop:passes=100000", "passes"},
        {"desktop:blur-radius=4294967295", "blur-radius"}, {"desktop:shadow-size=-5", "shadow-size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Prepare itself expects set_option and load to succeed, so these values are accepted as
        // text and must be turned down only by setup.
        std::unique_ptr<Scene> scene = Prepare(c.description);
        ASSERT_TRUE(scene);
        fenbench_test::FdCapture out(1);
        // A refused setup must also leave the scene not running, since that is what stops a loop
        // that draws while running() holds.
        EXPECT_FALSE(scene->setup());
        EXPECT_FALSE(scene->running());
        // Teardown always follows, also after a failed setup.
        scene->teardown();
        scene->unload();
        // Taken after teardown and unload, so the text covers everything printed since before
        // setup.
        std::string text = out.Take();
        EXPECT_NE(std::string::npos, text.find("Warning: option")) << text;
        EXPECT_NE(std::string::npos, text.find(std::string("'") + c.option + "'")) << text;
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// The first, unrotated frame of each validated configuration.
TEST_F(SceneGl, FirstFramesMatchTheReferencePixels)
{
    const char* cases[] = {
        "buffer", "buffer:columns=7:rows=3", "buffer:columns=1:rows=1", "build", "build:use-vbo=false",
        "bump:bump-render=off", "bump:bump-render=high-poly", "bump:bump-render=normals",
        "bump:bump-render=normals-tangent", "bump:bump-render=height",
        "conditionals:fragment-steps=0", "conditionals:fragment-steps=5", "function:fragment-steps=5",
        "function:fragment-steps=5:fragment-function=false:fragment-complexity=medium",
        "effect2d:kernel=0,1,0;1,-4,1;0,1,0;", "effect2d:kernel=1,1,1,1,1;1,1,1,1,1;1,1,1,1,1;",
        "desktop:windows=4:effect=blur:blur-radius=5:passes=1:separable=true", "desktop:effect=shadow",
        "desktop:separable=false",
    };
    for (const char* description : cases) {
        SCOPED_TRACE(description);
        std::unique_ptr<Scene> scene = Prepare(description);
        ASSERT_TRUE(scene);
        ASSERT_TRUE(scene->setup());
        canvas_->clear();
        scene->draw();
        // Validation comes straight after draw, with no canvas or scene update between them, so
        // that it judges the frame just drawn.
        EXPECT_EQ(Scene::ValidationSuccess, scene->validate());
        // Spinning scenes know no image after the first frame.
        scene->update();
        scene->teardown();
        scene->unload();
    }
}

TEST_F(SceneGl, ValidationIsUnknownOutsideTheReferences)
{
    // Most of these are one option away from a case that does validate. The 15 ones of the kernel
    // form 3 columns by 5 rows here, while the reference has 5 by 3, so the values alone must not
    // be enough to pick a reference.
    const char* cases[] = {
        "conditionals:fragment-steps=3", "conditionals:fragment-steps=5:fragment-conditionals=false",
        "function:fragment-steps=4", "effect2d", "effect2d:kernel=1,1,1;1,1,1;1,1,1;1,1,1;1,1,1",
        "desktop:windows=0", "desktop:passes=2", "desktop:effect=shadow:shadow-size=10",
    };
    for (const char* description : cases) {
        SCOPED_TRACE(description);
        std::unique_ptr<Scene> scene = Prepare(description);
        ASSERT_TRUE(scene->setup());
        canvas_->clear();
        scene->draw();
        EXPECT_EQ(Scene::ValidationUnknown, scene->validate());
        scene->teardown();
        scene->unload();
    }
}

TEST_F(SceneGl, WaveUpdatesOnlyTheChangedColumns)
{
    // 10 columns of 2 rows: 12 vertices a column, 120 in all. Full wave.
    WaveMesh wave(5.0, 2.0, 10, 2, 1.0001, 1.0);
    // The vertex buffer has to exist before update, which uploads the changed ranges into it.
    wave.mesh().build_vbo();
    // At time 0 index 0 stays at sin(0) = 0; 1..10 change and merge, and
    // the range that ends at the last index ends with the last column.
    std::vector<std::pair<size_t, size_t>> ranges = wave.update(0.0);
    ASSERT_EQ(1u, ranges.size());
    // Both ends of a range are vertex numbers and inclusive, so all 120 vertices are (0, 119).
    EXPECT_EQ((std::pair<size_t, size_t>(0, 119)), ranges[0]);

    // One second on (x shifted by 0.5): index 1 sits at x = 0, where the
    // height stays what it was, so index 0 alone forms (0, 0) and 2..10
    // start a range at (1, 2) whose first vertex is 12 + parity 1.
    WaveMesh fresh(5.0, 2.0, 10, 2, 1.0001, 1.0);
    fresh.mesh().build_vbo();
    ranges = fresh.update(1.0);
    // The gap between the two ranges is vertex 12 alone: the first ends with column 0 at 11 and
    // the second starts at 13.
    ASSERT_EQ(2u, ranges.size());
    EXPECT_EQ((std::pair<size_t, size_t>(0, 11)), ranges[0]);
    EXPECT_EQ((std::pair<size_t, size_t>(13, 119)), ranges[1]);

    // Each vertex holds the heights of its own and its triangle's corners.
    std::vector<std::vector<float>>& v = fresh.mesh().vertices();
    for (size_t i : {0u, 13u, 61u, 119u}) {
        // The first vertex of the triangle that holds i; 119 gives 117. Element 2 is compared with
        // the height at the vertex itself and element 8 with the height at the triangle's second
        // corner, t + 1, which is 118 in that case.
        size_t t = 3 * (i / 3);
        EXPECT_FLOAT_EQ(static_cast<float>(fresh.displacement(fresh.vertex_length_index(i), 1.0)), v[i][2]);
        EXPECT_FLOAT_EQ(static_cast<float>(fresh.displacement(fresh.vertex_length_index(t + 1), 1.0)), v[i][8]);
    }
    // Nothing moved: nothing uploaded.
    EXPECT_TRUE(fresh.update(1.0).empty());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Reads the whole canvas, bottom row first, RGB.
std::vector<unsigned char> ReadCanvas()
{
    // Four bytes a pixel, alpha included, so pixel (x, y) starts at (y * 800 + x) * 4. Rows of
    // 3200 bytes fit every pack alignment GL allows and carry no padding.
    std::vector<unsigned char> rgba(800 * 600 * 4);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// Largest channel difference between the canvas and an 800x600 image.
int MaxDifference(const std::vector<unsigned char>& rgba, const ImageData& image)
{
    int worst = 0;
    for (unsigned int y = 0; y < 600; y++) {
        for (unsigned int x = 0; x < 800; x++) {
            for (unsigned int c = 0; c < 3; c++) {
                int a = rgba[(y * 800 + x) * 4 + c];
                int b = image.pixels[(y * 800 + x) * image.bpp + c];
                worst = std::max(worst, std::abs(a - b));
            }
        }
    }
    return worst;
}

TEST_F(SceneGl, IdentityKernelAndEmptyDesktopShowTheSourceImage)
{
    ImageData image;
    ASSERT_TRUE(Texture::load_image("effect-2d", image));
    ASSERT_EQ(800u, image.width);
    ASSERT_EQ(600u, image.height);

    // Three ways to leave the picture alone. The default kernel is the identity, whose sum is 1,
    // so normalising changes nothing, and a desktop without windows shows only its background. The
    // difference must be exactly 0.
    for (const char* description : {"effect2d", "effect2d:normalize=false", "desktop:windows=0"}) {
        SCOPED_TRACE(description);
        std::unique_ptr<Scene> scene = Prepare(description);
        ASSERT_TRUE(scene->setup());
        canvas_->clear();
        scene->draw();
        EXPECT_EQ(0, MaxDifference(ReadCanvas(), image));
        scene->teardown();
        scene->unload();
    }
}

TEST_F(SceneGl, DesktopSharesImagesAcrossWindows)
{
    // The counters are shared by all objects of a class, so the totals below hold only if earlier
    // tests released theirs. Teardown alone must bring them back to 0, before any unload.
    ASSERT_EQ(0, RenderObject::use_count);
    std::unique_ptr<Scene> blur = Prepare("desktop:windows=4");
    ASSERT_TRUE(blur->setup());
    // Four windows, the desktop and one shared contents image.
    EXPECT_EQ(6, RenderObject::use_count);
    EXPECT_EQ(4, RenderWindowBlur::use_count);
    blur->teardown();
    EXPECT_EQ(0, RenderObject::use_count);
    EXPECT_EQ(0, RenderWindowBlur::use_count);

    std::unique_ptr<Scene> shadow = Prepare("desktop:windows=4:effect=shadow");
    ASSERT_TRUE(shadow->setup());
    // Four windows, the desktop, contents and three shadow images.
    EXPECT_EQ(9, RenderObject::use_count);
    EXPECT_EQ(4, RenderWindowShadow::use_count);
    Frame(*shadow);
    shadow->teardown();
    EXPECT_EQ(0, RenderObject::use_count);
    EXPECT_EQ(0, RenderWindowShadow::use_count);

    // Set up again after the last release: the images load afresh.
    ASSERT_TRUE(blur->setup());
    canvas_->clear();
    blur->draw();
    EXPECT_EQ(Scene::ValidationSuccess, blur->validate());
    blur->teardown();
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(SceneGl, DesktopWindowsBounceOffTheEdges)
{
    std::unique_ptr<Scene> scene = Prepare("desktop:windows=1");
    ASSERT_TRUE(scene->setup());
    SceneDesktop& desktop = static_cast<SceneDesktop&>(*scene);
    ASSERT_EQ(1u, desktop.windows().size());
    RenderObject& win = *desktop.windows()[0];
    // The positions below count on this width: at x = 589 the right edge is at 799, one pixel
    // inside the canvas.
    ASSERT_FLOAT_EQ(210.0f, win.size().x());

    // The signs are factors on the given speed, -1 where that axis must reverse. With moves false
    // the position must stay exactly as it was set.
    struct Case {
        LibMatrix::vec2 pos;
        LibMatrix::vec2 speed;
        float speed_x_sign;
        float speed_y_sign;
        bool moves;
    } cases[] = {
        // Would cross the right edge: x reverses, the window stays.
        {LibMatrix::vec2(589.0f, 100.0f), LibMatrix::vec2(1.0e6f, 0.0f), -1.0f, 1.0f, false},
        // Across the top.
        {LibMatrix::vec2(100.0f, 389.0f), LibMatrix::vec2(0.0f, 1.0e6f), 1.0f, -1.0f, false},
        // The lower-left corner: both reverse.
        {LibMatrix::vec2(0.5f, 0.5f), LibMatrix::vec2(-1.0e6f, -1.0e6f), -1.0f, -1.0f, false},
        // Inside: moves on.
        {LibMatrix::vec2(100.0f, 100.0f), LibMatrix::vec2(1.0f, 1.0f), 1.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        win.position(c.pos);
        win.speed(c.speed);
        // Lets measurable time pass since the last update, so that a speed of a million carries
        // the window far past an edge while a speed of 1 hardly moves it.
        usleep(2000);
        scene->update();
        EXPECT_EQ(c.speed.x() * c.speed_x_sign, win.speed().x());
        EXPECT_EQ(c.speed.y() * c.speed_y_sign, win.speed().y());
        if (c.moves) {
            EXPECT_GE(win.position().x(), c.pos.x());
            // The bound is wide so that a long pause on a busy machine does not fail the test.
            EXPECT_LT(win.position().x(), c.pos.x() + 10.0f);
        } else {
            EXPECT_EQ(c.pos.x(), win.position().x());
            EXPECT_EQ(c.pos.y(), win.position().y());
        }
    }
    scene->teardown();
}

TEST_F(SceneGl, JellyfishMovesOverItsGradient)
{
    // Teardown runs even when setup never did.
    std::unique_ptr<Scene> idle = Prepare("jellyfish");
    idle->teardown();
    EXPECT_EQ(Scene::ValidationUnknown, idle->validate());

    std::unique_ptr<Scene> scene = Prepare("jellyfish");
    ASSERT_TRUE(scene->setup());
    Frame(*scene);
    Frame(*scene);
    std::vector<unsigned char> first = ReadCanvas();
    // Gives the animation time to change the picture between the two captures.
    usleep(300000);
    Frame(*scene);
    std::vector<unsigned char> second = ReadCanvas();
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    scene->teardown();

    // The background is a vertical gradient, equal along each row: count
    // rows where the middle column differs from the left edge.
    int rows_with_jellyfish = 0;
    for (unsigned int y = 0; y < 600; y++) {
        const unsigned char* edge = &first[(y * 800 + 2) * 4];
        const unsigned char* middle = &first[(y * 800 + 400) * 4];
        // The summed difference of the three channels must exceed 12, so that small rounding
        // differences within a row do not count as jellyfish.
        if (std::abs(edge[0] - middle[0]) + std::abs(edge[1] - middle[1]) + std::abs(edge[2] - middle[2]) > 12) {
            rows_with_jellyfish++;
        }
    }
    EXPECT_GT(rows_with_jellyfish, 50);
    size_t changed = 0;
    for (size_t i = 0; i < first.size(); i += 4) {
        if (first[i] != second[i] || first[i + 1] != second[i + 1] || first[i + 2] != second[i + 2]) changed++;
    }
    // Over 1000 of the 480000 pixels must differ, which shows movement without depending on how
    // far it got.
    EXPECT_GT(changed, 1000u);
}

}  // namespace
