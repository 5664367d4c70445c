// The ideas scene drawing into a real window on Xvfb and Mesa.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "canvas-generic.h"
#include "gl-headers.h"
#include "gl-state-egl.h"
#include "log.h"
#include "native-state-mivo.h"
#include "options.h"
#include "scene-ideas.h"
#include "test_support.h"

namespace {

// Draws the ideas scene on one canvas shared by the whole suite and judges it by the pixels read
// back. Each run goes through load, setup, some frames, teardown and unload, and a later frame is
// compared with an earlier one to prove movement. A second test points the global data path at an
// empty directory and checks how setup fails.
class IdeasGl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        canvas_ = fenbench_test::SharedCanvas(FENBENCH_DATA_DIR, getenv("SCENE_GL_TEST_DEBUG") != nullptr);
        ASSERT_TRUE(canvas_);
    }

    static void Frame(Scene& scene)
    {
        canvas_->clear();
        scene.draw();
        scene.update();
        canvas_->update();
    }

    static std::vector<unsigned char> ReadCanvas()
    {
        // Four bytes per pixel, matching GL_RGBA with GL_UNSIGNED_BYTE. The buffer must grow with
        // the rectangle, as glReadPixels does not know its size.
        std::vector<unsigned char> rgba(800 * 600 * 4);
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    static size_t DifferentPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
    {
        size_t changed = 0;
        for (size_t i = 0; i < a.size(); i += 4) {
            // Alpha is left out, so only visible colour changes count, and a pixel counts once
            // however many channels differ.
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) changed++;
        }
        return changed;
    }

    static CanvasGeneric* canvas_;
};

CanvasGeneric* IdeasGl::canvas_ = nullptr;

TEST_F(IdeasGl, AnimatesOverTheBackground)
{
    // Teardown also follows a setup that never ran.
    SceneIdeas idle(*canvas_);
    idle.teardown();
    EXPECT_EQ(Scene::ValidationUnknown, idle.validate());

    canvas_->clear();
    std::vector<unsigned char> background = ReadCanvas();

    // Covers the speed taken from the duration, a normal one and a fast one. The background was
    // read before any scene drew, so it serves all three.
    for (const char* speed : {"duration", "1.0", "40"}) {
        SCOPED_TRACE(speed);
        SceneIdeas scene(*canvas_);
        ASSERT_TRUE(scene.set_option("duration", "2.0"));
        ASSERT_TRUE(scene.set_option("speed", speed));
        ASSERT_TRUE(scene.load());
        fenbench_test::FdCapture out(1);
        ASSERT_TRUE(scene.setup()) << out.Take();
        EXPECT_TRUE(scene.running());
        Frame(scene);
        std::vector<unsigned char> first = ReadCanvas();
        EXPECT_GT(DifferentPixels(background, first), 20000u);
        // The pause of 0.4 seconds lets time pass between the two pictures being compared.
        usleep(400000);
        for (int i = 0; i < 3; i++) Frame(scene);
        std::vector<unsigned char> later = ReadCanvas();
        EXPECT_GT(DifferentPixels(first, later), 1000u);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        scene.teardown();
        scene.unload();
        out.Take();
    }
}

TEST_F(IdeasGl, MissingShadersFailSetupWithTheTableMessage)
{
    char dir[] = "/tmp/ideas-empty-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    Options::data_path = dir;
    SceneIdeas scene(*canvas_);
    ASSERT_TRUE(scene.load());
    std::string log;
    {
        // Both output streams are captured, and the block ends the captures before the checks
        // below report anything.
        fenbench_test::FdCapture out(1);
        fenbench_test::FdCapture err(2);
        EXPECT_FALSE(scene.setup());
        log = out.Take() + err.Take();
    }
    scene.teardown();
    // The path is global, so it is put back before the checks.
    Options::data_path = FENBENCH_DATA_DIR;
    rmdir(dir);
    EXPECT_NE(std::string::npos, log.find("No valid program for table rendering.")) << log;
    // Setup must stop at the first program that fails, without going on to the paper.
    EXPECT_EQ(std::string::npos, log.find("paper rendering")) << log;
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

}  // namespace
