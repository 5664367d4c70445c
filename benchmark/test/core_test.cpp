// Options, descriptions, scene options, the run list and the main loop,
// without GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "benchmark-collection.h"
#include "benchmark.h"
#include "gl-state-egl.h"
#include "gl-visual-config.h"
#include "main-loop.h"
#include "options.h"
#include "scene.h"
#include "test_support.h"

using fenbench_test::FdCapture;
using fenbench_test::Parse;

namespace {

// Draws nothing and counts its calls, so a test can read how often the main loop reset, cleared or
// updated the canvas. reset() reports success, which lets a run carry on to the scene.
class FakeCanvas : public Canvas {
public:
    FakeCanvas() : Canvas(800, 600) {}
    bool reset() override
    {
        resets++;
        return true;
    }
    void clear() override { clears++; }
    void update() override { updates++; }
    int resets = 0;
    int clears = 0;
    int updates = 0;
};

// Runs one frame and reports `fps` frames over one second.
class FixedRateScene : public Scene {
public:
    // ok = false makes setup() fail and supported = false makes supported() say no, so one class
    // can play a working, a broken and an unsupported scene.
    FixedRateScene(Canvas& canvas, const std::string& name, unsigned fps, bool ok = true, bool supported = true)
        : Scene(canvas, name), fps_(fps), ok_(ok), supported_(supported)
    {
        // The last argument lists the accepted values. Tests rely on "blue" being outside it to
        // provoke a refusal.
        options_["colour"] = Scene::Option("colour", "red", "A colour", "red,green");
    }
    bool supported(bool) override { return supported_; }
    bool setup() override
    {
        // running_ is set only once the base setup and the ok_ flag have both passed, so a scene
        // that failed to set up is not started.
        if (!Scene::setup() || !ok_) {
            return false;
        }
        running_ = true;
        return true;
    }
    void update() override
    {
        // Writes the timing fields directly instead of reading a clock: fps_ frames between 0 and
        // 1.0 seconds give an average of exactly fps_. Clearing running_ ends the scene after this
        // single update.
        startTime_ = 0;
        lastUpdateTime_ = 1.0;
        currentFrame_ = fps_;
        running_ = false;
        updates++;
    }
    void draw() override { draws++; }
    int draws = 0;
    int updates = 0;

private:
    unsigned fps_;
    bool ok_;
    bool supported_;
};

// Scene registry and Options are static state shared by the whole test program, so both are
// emptied before and after each test. The registry refers to the scene objects themselves, which
// here are locals of a test body, so no entry may be left for a later test to find.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Options::reset();
        Benchmark::clear_scenes();
    }
    void TearDown() override
    {
        Benchmark::clear_scenes();
        Options::reset();
    }
    // A fixture member, so it is built before and destroyed after the scenes that a test body
    // creates on it.
    FakeCanvas canvas_;
};

TEST(OptionsTest, CommandLineTable)
{
    // The short and long spellings of one option are mixed on purpose: -b and --benchmark must
    // append to the same list in command-line order. The trailing "stray" is no option and must
    // not make parsing fail.
    ASSERT_TRUE(Parse({"-b", "clear", "--benchmark", "build:use-vbo=false", "-f", "a.txt", "--validate",
                       "--data-path", "/d", "--frame-end", "readpixels", "--off-screen", "--reuse-context",
                       "--run-forever", "-l", "--show-all-options", "-d", "--version", "-h", "--annotate",
                       "stray"}));
    EXPECT_EQ((std::vector<std::string>{"clear", "build:use-vbo=false"}), Options::benchmarks);
    EXPECT_EQ(std::vector<std::string>{"a.txt"}, Options::benchmark_files);
    EXPECT_TRUE(Options::validate && Options::offscreen && Options::reuse_context && Options::run_forever &&
                Options::list_scenes && Options::show_all_options && Options::show_debug && Options::show_version &&
                Options::show_help && Options::annotate);
    EXPECT_EQ("/d", Options::data_path);
    EXPECT_EQ(Options::FrameEndReadPixels, Options::frame_end);

    // Two ways to fail: an option that does not exist, and a known one whose argument is missing.
    EXPECT_FALSE(Parse({"--no-such-option"}));
    EXPECT_FALSE(Parse({"-b"}));
}

TEST(OptionsTest, SizesAndFrameEnds)
{
    // A single number sets both sides, and text that is no number reads as 0. Of --fullscreen and
    // -s the later one wins; full screen is stored as -1 by -1.
    struct {
        std::vector<std::string> args;
        int w, h;
    } cases[] = {
        {{"-s", "640"}, 640, 640},
        {{"-s", "1024x768"}, 1024, 768},
        {{"--fullscreen", "-s", "300x200"}, 300, 200},
        {{"-s", "300x200", "--fullscreen"}, -1, -1},
        {{"-s", "abcx12"}, 0, 12},
        // Nothing to read a width from: the earlier size stays.
        {{"-s", "320x240", "--size", ""}, 320, 240},
        {{"-s", ""}, 800, 600},
    };
    for (auto& c : cases) {
        // The last row follows one that ended at 320x240 and still expects 800x600, so Parse has
        // to start from default options on each call.
        ASSERT_TRUE(Parse(c.args));
        EXPECT_EQ(c.w, Options::size.first) << c.args.back();
        EXPECT_EQ(c.h, Options::size.second) << c.args.back();
    }
    EXPECT_EQ(Options::FrameEndSwap, frame_end_from_str("swap"));
    EXPECT_EQ(Options::FrameEndFinish, frame_end_from_str("finish"));
    EXPECT_EQ(Options::FrameEndNone, frame_end_from_str("none"));
    // Names match by exact case: "FINISH" is unknown and falls back to the default, the same
    // result as asking for "default".
    EXPECT_EQ(Options::FrameEndDefault, frame_end_from_str("FINISH"));
    EXPECT_EQ(Options::FrameEndDefault, frame_end_from_str("default"));
}

TEST(OptionsTest, EmptySizeWarns)
{
    std::pair<int, int> size(320, 240);
    FdCapture out(1);
    // The size is passed in and changed in place, so "left alone" shows as the 320x240 it came
    // with. The warning must be the first thing on standard output, hence position 0.
    parse_size("", size);
    EXPECT_EQ(0u, out.Take().find("Warning: "));
    EXPECT_EQ(std::make_pair(320, 240), size);
}

TEST(GLVisualConfigTest, TextForm)
{
    // The capture starts before the object is built because the constructor itself prints the
    // warnings.
    FdCapture out(1);
    // The text is split at ':' and each piece must be one key=value. 'a' has no value and
    // 'alpha=1=2' has two, so both are reported and alpha keeps the 0 from "a=0". The unknown key
    // in "x=1" is well formed and passes without a warning.
    GLVisualConfig vc("r=8:g=8:b=8:a=0:buf=32:x=1:a:alpha=1=2:depth=24");
    std::string text = out.Take();
    EXPECT_EQ(8, vc.red);
    EXPECT_EQ(8, vc.green);
    EXPECT_EQ(8, vc.blue);
    EXPECT_EQ(0, vc.alpha);
    EXPECT_EQ(24, vc.depth);
    // Not named in the text, so this is the default.
    EXPECT_EQ(0, vc.stencil);
    EXPECT_EQ(32, vc.buffer);
    EXPECT_EQ("Warning: ignoring invalid option string 'a' in GLVisualConfig description\n"
              "Warning: ignoring invalid option string 'alpha=1=2' in GLVisualConfig description\n",
              text);
}

TEST(GLVisualConfigTest, ScoresAndChoice)
{
    // The arguments are red, green, blue, alpha, depth, stencil, buffer.
    GLVisualConfig request(8, 8, 8, 0, 1, 0, 24);
    GLVisualConfig with_alpha(8, 8, 8, 8, 24, 8, 32);
    GLVisualConfig without_alpha(8, 8, 8, 0, 24, 8, 24);
    // The sum is 3 * 32 for the equal colour channels, -1000 each for an alpha and a stencil that
    // were not asked for, 23 for the extra depth bits and 8 for the extra buffer bits: 96 - 2000 +
    // 23 + 8 = -1873. The second config has equal alpha and buffer (32 each) and only the stencil
    // penalty: 96 + 32 + 23 - 1000 + 32 = -817.
    EXPECT_EQ(-1873, with_alpha.match_score(request));
    EXPECT_EQ(-817, without_alpha.match_score(request));
    // Both scores are negative, so the choice must compare them with each other and not with zero:
    // -817 beats -1873.
    EXPECT_EQ(1u, GLStateEGL::select_best_index({with_alpha, without_alpha}, request));
    // Equal scores keep the config EGL listed first.
    EXPECT_EQ(0u, GLStateEGL::select_best_index({without_alpha, without_alpha}, request));

    GLVisualConfig deflt;
    GLVisualConfig deep(10, 10, 10, 2, 1, 0, 32);
    GLVisualConfig eight(8, 8, 8, 8, 1, 0, 32);
    // Three 10-bit channels where 1 bit was asked for: -1000 each.
    EXPECT_EQ(-3000 + 4 + 32 + 32 + 31, deep.match_score(deflt));
    // Each channel has 7 bits more than the 1 asked for, at weight 4, so 28 for each of the four.
    // Equal depth and stencil bring 32 each, and the buffer's 31 extra bits count once.
    EXPECT_EQ(4 * 7 * 4 + 32 + 32 + 31, eight.match_score(deflt));
}

TEST_F(RegistryTest, SceneOptionsAndTitles)
{
    FixedRateScene scene(canvas_, "fixed", 1);
    EXPECT_TRUE(scene.set_option("show-fps", "true"));
    // A refused value must leave the earlier one in place, which the next check reads back.
    EXPECT_FALSE(scene.set_option("show-fps", "yes"));
    EXPECT_EQ("true", scene.options()["show-fps"].value);
    EXPECT_FALSE(scene.set_option("nosuch", "1"));
    EXPECT_TRUE(scene.set_option("duration", "2"));
    // Only options that were set are listed, ordered by name and not by the order of the calls:
    // duration was set last but comes first.
    EXPECT_EQ("[fixed] duration=2:show-fps=true:", scene.info_string());
    EXPECT_EQ("[fixed] custom", scene.info_string("custom"));

    // A default goes through the same list of accepted values, so "blue" is refused here too. The
    // new default is read after reset_options(), and an option that merely holds its default is
    // not listed, hence "<default>".
    EXPECT_TRUE(scene.set_option_default("duration", "3"));
    EXPECT_FALSE(scene.set_option_default("colour", "blue"));
    scene.reset_options();
    EXPECT_EQ("3", scene.options()["duration"].value);
    EXPECT_EQ("[fixed] <default>:", scene.info_string());

    Options::show_all_options = true;
    std::string all = scene.construct_title("");
    EXPECT_EQ(0u, all.find("colour=red:duration=3:fps-pos=-1.0,-1.0:"));
    // Each option is written as name=value followed by ':', so the count of colons stands for the
    // number of options, as long as no value contains one.
    EXPECT_EQ(11, std::count(all.begin(), all.end(), ':'));
    EXPECT_EQ(':', all.back());
}

TEST_F(RegistryTest, AverageFpsTruncatesAndNeedsElapsedTime)
{
    // Exposes the protected frame and time fields, so the average can be checked with exact
    // numbers and without waiting.
    class Timed : public Scene {
    public:
        explicit Timed(Canvas& c) : Scene(c, "timed") {}
        void set(unsigned frames, double start, double last)
        {
            currentFrame_ = frames;
            startTime_ = start;
            lastUpdateTime_ = last;
        }
    } scene(canvas_);
    scene.set(59, 10.0, 11.0);
    EXPECT_EQ(59u, scene.average_fps());
    // 100 / 0.7 is 142.86, which must be cut to 142 and not rounded to 143.
    scene.set(100, 0.0, 0.7);
    EXPECT_EQ(142u, scene.average_fps());
    // Validation draws without an update: no time has passed.
    scene.set(0, 5.0, 5.0);
    EXPECT_EQ(0u, scene.average_fps());
    // One frame over no time would be a division by zero; the answer must be 0 here as well.
    scene.set(1, 5.0, 5.0);
    EXPECT_EQ(0u, scene.average_fps());
}

TEST_F(RegistryTest, FrameLimitAndDuration)
{
    // Keeps the base class update(), which is the code under test: it counts the frames and
    // decides when running() turns false.
    class Counting : public Scene {
    public:
        explicit Counting(Canvas& c) : Scene(c, "counting") {}
        bool setup() override
        {
            bool ok = Scene::setup();
            running_ = ok;
            return ok;
        }
    } scene(canvas_);
    struct {
        const char* option;
        const char* value;
        // A duration of 0, or one that is no number, still gives one frame, because the limit is
        // looked at in update() after the scene has started.
        unsigned frames;
    } cases[] = {{"nframes", "1", 1}, {"nframes", "5", 5}, {"duration", "0", 1}, {"duration", "x", 1}};
    for (auto& c : cases) {
        // One scene object serves all rows, so the options of the previous row have to go first.
        scene.reset_options();
        ASSERT_TRUE(scene.set_option(c.option, c.value));
        // Takes the other limit out of play: a frame limit is tested with a duration of 1000
        // seconds, a duration with an empty frame limit.
        scene.set_option(std::string(c.option) == "nframes" ? "duration" : "nframes",
                         std::string(c.option) == "nframes" ? "1000" : "");
        ASSERT_TRUE(scene.setup());
        unsigned frames = 0;
        // The cap of 100 is above each expected count, so a scene that never stops fails the check
        // instead of hanging the test.
        while (scene.running() && frames < 100) {
            scene.update();
            frames++;
        }
        EXPECT_EQ(c.frames, frames) << c.option << "=" << c.value;
    }
}

TEST_F(RegistryTest, DescriptionsAndWarnings)
{
    FixedRateScene fixed(canvas_, "fixed", 1);
    // Registers under the empty name, which is how a description that starts with ':' finds it.
    SceneDefaultOptions defaults(canvas_);
    Benchmark::register_scene(fixed);
    Benchmark::register_scene(defaults);

    struct {
        const char* description;
        const char* scene;
        // Parsing checks only the form of an option. "a=1" is counted although the scene has no
        // option "a"; that is found out in setup_scene(). A malformed piece is dropped with a
        // warning and the pieces after it are still read.
        size_t options;
        const char* output;
    } cases[] = {
        {"fixed:colour=green", "fixed", 1, ""},
        {"", "", 0, ""},
        {":", "", 0, ""},
        {"nosuchscene", "", 0, ""},
        {"fixed:key=", "fixed", 0, "Warning: ignoring invalid option string 'key=' in benchmark description\n"},
        {"fixed::a=1", "fixed", 1, "Warning: ignoring invalid option string '' in benchmark description\n"},
        {"fixed:a=1=2", "fixed", 0, "Warning: ignoring invalid option string 'a=1=2' in benchmark description\n"},
    };
    for (auto& c : cases) {
        FdCapture out(1);
        Benchmark bench(c.description);
        EXPECT_EQ(c.output, out.Take()) << c.description;
        EXPECT_EQ(c.scene, bench.scene().name()) << c.description;
        EXPECT_EQ(c.options, bench.options().size()) << c.description;
    }
    // An unknown scene and the default-options scene both have the empty name, so only the
    // addresses can tell them apart.
    EXPECT_EQ(&Scene::dummy(), &Benchmark("nosuchscene").scene());
    EXPECT_EQ(&defaults, &Benchmark(":").scene());

    FdCapture out(1);
    // Options are applied from left to right and a refused one does not stop the rest: blue is
    // rejected, size is unknown, and the later green still takes effect.
    Benchmark bad("fixed:colour=blue:size=3:colour=green");
    Scene& scene = bad.setup_scene();
    EXPECT_EQ("Warning: Scene 'fixed' doesn't accept value 'blue' for option 'colour'\n"
              "Warning: Scene 'fixed' doesn't accept option 'size'\n",
              out.Take());
    EXPECT_EQ("green", scene.options()["colour"].value);
    // The frame rate display depends on its value, while a title asks for decoration by being
    // there.
    EXPECT_TRUE(Benchmark("fixed:show-fps=true").needs_decoration());
    EXPECT_TRUE(Benchmark("fixed:title=x").needs_decoration());
    EXPECT_FALSE(Benchmark("fixed:show-fps=false").needs_decoration());
}

TEST_F(RegistryTest, DefaultOptionsBecomeDefaultsOfEveryScene)
{
    FixedRateScene a(canvas_, "a", 1);
    FixedRateScene b(canvas_, "b", 1);
    SceneDefaultOptions defaults(canvas_);
    for (Scene* s : std::vector<Scene*>{&a, &b, &defaults}) {
        Benchmark::register_scene(*s);
    }
    FdCapture out(1);
    // Setting up the default-options scene writes to the defaults of the other registered scenes.
    // A value a scene refuses is reported once per scene, but a name no scene knows, "nosuch",
    // brings no message.
    Benchmark(":duration=2:colour=blue:nosuch=1").setup_scene();
    EXPECT_EQ("Warning: Scene 'a' doesn't accept default value 'blue' for option 'colour'\n"
              "Warning: Scene 'b' doesn't accept default value 'blue' for option 'colour'\n",
              out.Take());
    // The new defaults are checked as current values, so the scenes are reset to them first.
    a.reset_options();
    b.reset_options();
    EXPECT_EQ("2", a.options()["duration"].value);
    EXPECT_EQ("2", b.options()["duration"].value);
    EXPECT_EQ("red", a.options()["colour"].value);
}

TEST_F(RegistryTest, RunListSources)
{
    FixedRateScene fixed(canvas_, "fixed", 1);
    SceneDefaultOptions defaults(canvas_);
    Benchmark::register_scene(fixed);
    Benchmark::register_scene(defaults);
    fenbench_test::TempDir dir;
    // Blank lines must be skipped, and the last line counts although no newline ends it: three
    // entries.
    std::string file = dir.Write("list", "fixed:colour=green\n\n\nfixed\n:duration=1");

    struct {
        std::vector<std::string> benchmarks;
        std::vector<std::string> files;
        bool annotate;
        // A list without a real scene, only default options or an unknown name, gets the 33
        // built-in entries added behind it. Annotation adds one entry in front. A file that cannot
        // be opened is reported and the next one is still read: 1 from the command line + 3 from
        // the file = 4.
        size_t expected;
        const char* error;
    } cases[] = {
        {{"fixed:colour=green"}, {}, false, 1, ""},
        {{":duration=2"}, {}, false, 1 + 33, ""},
        {{"nosuchscene"}, {}, false, 1 + 33, ""},
        {{"fixed"}, {}, true, 2, ""},
        {{}, {file}, false, 3, ""},
        {{"fixed"}, {dir.path() + "/missing", file}, false, 4, "Cannot open benchmark file"},
    };
    for (auto& c : cases) {
        Options::reset();
        Options::benchmarks = c.benchmarks;
        Options::benchmark_files = c.files;
        Options::annotate = c.annotate;
        FdCapture err(2);
        BenchmarkCollection collection;
        collection.populate_from_options();
        std::string error = err.Take();
        EXPECT_EQ(c.expected, collection.benchmarks().size());
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        EXPECT_EQ(c.annotate, collection.needs_decoration());
        if (c.annotate) {
            // The entry added for annotation comes first and has a scene with an empty name.
            EXPECT_EQ("", collection.benchmarks()[0]->scene().name());
        }
    }
    // Size, first and last entry together catch an entry that is lost or added at either end of
    // the built-in list.
    EXPECT_EQ(33u, DefaultBenchmarks::get().size());
    EXPECT_EQ("build:use-vbo=false", DefaultBenchmarks::get().front());
    EXPECT_EQ("loop:vertex-steps=5:fragment-steps=5:fragment-uniform=true", DefaultBenchmarks::get().back());
}

TEST_F(RegistryTest, ScoreIsTruncatedMeanOfScenesThatSetUp)
{
    struct {
        std::vector<unsigned> rates;
        // The mean is cut, not rounded: (100 + 101) / 2 = 100.5 gives 100. With no scene that ran,
        // the score is 0 instead of a division by zero.
        unsigned score;
    } cases[] = {{{100, 101, 102}, 101}, {{100, 101}, 100}, {{}, 0}};
    for (auto& c : cases) {
        std::vector<std::unique_ptr<FixedRateScene>> scenes;
        std::vector<Benchmark*> list;
        for (size_t i = 0; i < c.rates.size(); i++) {
            scenes.emplace_back(new FixedRateScene(canvas_, "s" + std::to_string(i), c.rates[i]));
            list.push_back(new Benchmark(*scenes.back(), {}));
        }
        // These two claim 500 frames per second, so counting either of them would lift the score
        // visibly: 100, 101, 102 and one 500 would average 200.
        FixedRateScene broken(canvas_, "broken", 500, false, true);
        // Its setup would fail as well, so the "Unsupported" text shows that support is asked
        // about before the setup result is reported.
        FixedRateScene unsupported(canvas_, "unsupported", 500, false, false);
        list.push_back(new Benchmark(broken, {}));
        list.push_back(new Benchmark(unsupported, {}));
        FdCapture out(1);
        MainLoop loop(canvas_, list);
        while (loop.step()) {
        }
        std::string text = out.Take();
        EXPECT_EQ(c.score, loop.score());
        EXPECT_NE(std::string::npos, text.find("[broken] <default>: Set up failed\n")) << text;
        EXPECT_NE(std::string::npos, text.find("[unsupported] <default>: Unsupported\n")) << text;
        if (!c.rates.empty()) {
            // The frame time is 1000 ms / 100 frames = 10.000 ms.
            EXPECT_NE(std::string::npos, text.find("[s0] <default>: FPS: 100 FrameTime: 10.000 ms\n")) << text;
        }
        EXPECT_EQ(0, broken.draws);
        // The test created the benchmarks with new and deletes them itself once the run is over.
        for (Benchmark* b : list) delete b;
    }
}

TEST_F(RegistryTest, ValidationDrawsOneFrameWithoutUpdate)
{
    FixedRateScene a(canvas_, "a", 10);
    std::vector<Benchmark*> list{new Benchmark(a, {})};
    FdCapture out(1);
    MainLoopValidation loop(canvas_, list);
    while (loop.step()) {
    }
    EXPECT_EQ("[a] <default>: Validation: Unknown\n", out.Take());
    // This scene stops running only in update(), which validation does not call, so the loop
    // itself has to move on after the single draw. The canvas is still updated once to finish that
    // frame.
    EXPECT_EQ(1, a.draws);
    EXPECT_EQ(0, a.updates);
    EXPECT_EQ(1, canvas_.updates);
    delete list[0];
}

TEST_F(RegistryTest, ContextPerSceneUnlessReused)
{
    FixedRateScene a(canvas_, "a", 10);
    FixedRateScene b(canvas_, "b", 10);
    std::vector<Benchmark*> list{new Benchmark(a, {}), new Benchmark(b, {})};
    // Both passes run the same list, so the reset count goes back to 0 first. Two scenes need two
    // resets, or none when the context is reused.
    for (bool reuse : {false, true}) {
        Options::reuse_context = reuse;
        canvas_.resets = 0;
        FdCapture out(1);
        MainLoop loop(canvas_, list);
        while (loop.step()) {
        }
        EXPECT_EQ(reuse ? 0 : 2, canvas_.resets);
    }
    for (Benchmark* bench : list) delete bench;
}

TEST(MainLoopDecorationTest, PositionStrings)
{
    // A missing or unreadable coordinate is 0, and anything after the second number is ignored.
    struct {
        const char* text;
        float x, y;
    } cases[] = {{"-1.0,-1.0", -1, -1}, {"0.5", 0.5, 0}, {"", 0, 0}, {"1,2,3", 1, 2}, {"a,0.25", 0, 0.25}};
    for (auto& c : cases) {
        LibMatrix::vec2 v = MainLoopDecoration::vec2_from_pos_string(c.text);
        EXPECT_FLOAT_EQ(c.x, v.x()) << c.text;
        EXPECT_FLOAT_EQ(c.y, v.y()) << c.text;
    }
}

}  // namespace
