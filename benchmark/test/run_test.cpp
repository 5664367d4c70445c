// The fenbench program end to end on Xvfb and Mesa, and the decorating
// loop drawing into a real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "benchmark.h"
#include "canvas-generic.h"
#include "gl-state-egl.h"
#include "log.h"
#include "main-loop.h"
#include "native-state-mivo.h"
#include "options.h"
#include "scene-clear.h"
#include "test_support.h"

using fenbench_test::Lines;
using fenbench_test::Run;
using fenbench_test::RunResult;

namespace {

// Runs the program with the given arguments. The vector is taken by value, so putting the binary
// in front as the first element does not touch the caller's list.
RunResult Fenbench(std::vector<std::string> args, std::vector<std::string> env = {})
{
    args.insert(args.begin(), FENBENCH_BIN);
    return Run(args, env);
}

TEST(FenbenchRun, HelpAndVersionNeedNoDisplay)
{
    // An empty DISPLAY makes any attempt to reach the X server fail. When both flags are given the
    // help text is printed, and the 33 lines leave no room for a version line.
    RunResult help = Fenbench({"--help", "--version"}, {"DISPLAY="});
    EXPECT_EQ(0, help.status);
    std::vector<std::string> lines = Lines(help.out);
    ASSERT_EQ(33u, lines.size());
    EXPECT_EQ("A benchmark for Open GL (ES) 2.0", lines[0]);
    // The trailing space is part of the expected text, as the comparison covers the whole line.
    EXPECT_EQ("      --validate         Run a quick output validation test instead of ", lines[8]);
    EXPECT_EQ(std::string("                         Default: ") + FENBENCH_DATA_DIR, lines[11]);
    EXPECT_EQ("  -h, --help             Display help", lines[32]);

    RunResult version = Fenbench({"--version"}, {"DISPLAY="});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("2021.12\n", version.out);

    RunResult bad = Fenbench({"--frobnicate"});
    EXPECT_EQ(1, bad.status);
    EXPECT_NE(std::string::npos, bad.err.find("frobnicate"));
}

TEST(FenbenchRun, ListsScenesWithoutWindow)
{
    RunResult list = Fenbench({"-l"}, {"DISPLAY="});
    EXPECT_EQ(0, list.status);
    std::vector<std::string> lines = Lines(list.out);
    // Other scenes are listed too; check the block of the clear scene.
    size_t c = std::find(lines.begin(), lines.end(), "[Scene] clear") - lines.begin();
    // If the header is not found, c equals lines.size() and this assertion stops the test before
    // any indexing. The bound is the header, ten options of three lines, and one extra line for an
    // option that also lists its acceptable values. That extra line is why the ninth option sits
    // at 1 + 8 * 3 + 1 = 26.
    ASSERT_LE(c + 1 + 10 * 3 + 1, lines.size()) << list.out;
    EXPECT_EQ("  [Option] duration", lines[c + 1]);
    EXPECT_EQ("    Description  : The duration of each benchmark in seconds", lines[c + 2]);
    EXPECT_EQ("    Default Value: 10.0", lines[c + 3]);
    EXPECT_EQ("  [Option] title-size", lines[c + 26]);
    EXPECT_EQ("  [Option] vertex-precision", lines[c + 29]);
    EXPECT_NE(std::string::npos, list.out.find("  [Option] show-fps\n    Description  : Show live FPS counter\n"
                                               "    Default Value: false\n    Acceptable Values: false,true\n"));
    // The window line is printed when a window is created, so its absence shows that listing does
    // without one.
    EXPECT_EQ(std::string::npos, list.out.find("CreateWindow"));
}

TEST(FenbenchRun, ClearBenchmarkOnWindow)
{
    RunResult r = Fenbench({"-b", "clear:duration=0.5"});
    ASSERT_EQ(0, r.status) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(16u, lines.size()) << r.out;
    // The window handle differs between runs, so only the text before it is compared.
    EXPECT_EQ(0u, lines[0].find("CreateWindow nativeWindow_ 0x"));
    EXPECT_EQ("  w: 800, h: 600 ", lines[0].substr(lines[0].find("  w:")));
    const std::string banner(55, '=');
    EXPECT_EQ(banner, lines[1]);
    EXPECT_EQ("    fenbench 2021.12", lines[2]);
    EXPECT_EQ(banner, lines[3]);
    EXPECT_EQ("    OpenGL Information", lines[4]);
    EXPECT_EQ(0u, lines[5].find("    GL_VENDOR:      "));
    EXPECT_EQ("    Surface Config: buf=32 r=8 g=8 b=8 a=8 depth=32 stencil=0", lines[8]);
    EXPECT_EQ("    Surface Size:   800x600 windowed", lines[9]);
    EXPECT_EQ(banner, lines[10]);
    EXPECT_EQ("SetVisibility true", lines[11]);
    EXPECT_EQ(0u, lines[12].find("[clear] duration=0.5: FPS: "));
    EXPECT_EQ(" ms", lines[12].substr(lines[12].size() - 3));
    EXPECT_EQ(banner, lines[13]);
    EXPECT_EQ(0u, lines[14].find("                                  fenbench Score: "));
    EXPECT_EQ(' ', lines[14].back());
    // Adding 5 skips "FPS: " and adding 7 below skips "Score: ". atoi() stops at the first
    // character that is not a digit.
    unsigned fps = static_cast<unsigned>(atoi(lines[12].c_str() + lines[12].find("FPS: ") + 5));
    EXPECT_GT(fps, 0u);
    // With a single benchmark in the run, the score must equal that benchmark's own frame rate.
    EXPECT_EQ(fps, static_cast<unsigned>(atoi(lines[14].c_str() + lines[14].find("Score: ") + 7)));
    EXPECT_EQ(std::string::npos, r.out.find('\x10'));
}

TEST(FenbenchRun, ValidationOffscreenAndFrameEnds)
{
    RunResult v = Fenbench({"--validate", "-b", "clear", "-s", "1024x768"});
    ASSERT_EQ(0, v.status) << v.err;
    // The notice must be the very first output, and the -s value must lose to the fixed validation
    // size.
    EXPECT_EQ(0u, v.out.find("Ignoring custom size 1024x768 for validation. Using 800x600.\n"));
    EXPECT_NE(std::string::npos, v.out.find("\n[clear] <default>: Validation: Unknown\n"));
    EXPECT_EQ(std::string::npos, v.out.find("Score"));

    // nframes ends the benchmark after a number of frames instead of a time. With no window to
    // show, the visibility line must not appear.
    RunResult off = Fenbench({"--off-screen", "-b", "clear:nframes=3"});
    ASSERT_EQ(0, off.status) << off.err;
    EXPECT_EQ(std::string::npos, off.out.find("SetVisibility"));
    EXPECT_NE(std::string::npos, off.out.find("[clear] nframes=3: FPS: "));

    for (const char* end : {"default", "none", "swap", "finish", "readpixels"}) {
        // Each mode runs in a process of its own, so a frame end that breaks the context cannot
        // affect the next one.
        RunResult r = Fenbench({"--frame-end", end, "-b", "clear:nframes=5"});
        EXPECT_EQ(0, r.status) << end << r.err;
        EXPECT_NE(std::string::npos, r.out.find("[clear] nframes=5: FPS: ")) << end;
    }

    // An unknown option only produces a warning, and neither it nor the unknown scene name changes
    // the exit status.
    RunResult unknown = Fenbench({"-b", "clear:nframes=1:colour=red", "-b", "nosuch"});
    EXPECT_EQ(0, unknown.status);
    EXPECT_NE(std::string::npos, unknown.out.find("Warning: Scene 'clear' doesn't accept option 'colour'\n"));
}

TEST(FenbenchRun, FullscreenRendersAtTheSurfaceSize)
{
    // The test server's screen is 1280x1024.
    RunResult r = Fenbench({"--fullscreen", "-b", "clear:nframes=3"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("CreateWindow nativeWindow_ ")) << r.out;
    // The window is requested with -1 for both sides, so the real size has to be read back from
    // the surface. The next check expects that size.
    EXPECT_NE(std::string::npos, r.out.find("  w: -1, h: -1 \n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("    Surface Size:   1280x1024 fullscreen\n")) << r.out;
    // glViewport() raises GL_INVALID_VALUE for a negative width or height, so passing the
    // requested -1 on to it would be an error.
    EXPECT_EQ(std::string::npos, r.err.find("GL_INVALID")) << r.err;
}

TEST(FenbenchRun, StartUpFailures)
{
    // The rows differ in where start-up stops: an empty DISPLAY fails while EGL is initialized,
    // and a zero height or a width of 70000, beyond the 16-bit sizes of the X protocol, fails at
    // window creation. Each listed error must occur somewhere in the error output, in any order.
    struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::vector<std::string> errors;
    } cases[] = {
        {{"-b", "clear"},
         {"DISPLAY="},
         {"Error: eglInitialize() failed with error: 0x3001\n", "Error: main: Could not initialize canvas\n"}},
        {{"-b", "clear", "-s", "5x0"}, {}, {"Couldn't create native window!\n", "Error: main: Could not initialize canvas\n"}},
        {{"-b", "clear", "-s", "70000x600"}, {}, {"Couldn't create native window!\n"}},
        {{"-b", "clear", "-s", "0"},
         {},
         {"Error: glwindow has never been initialized, check native-state code\n"
          "Error: it should not return a valid window until create_window() is called\n"}},
    };
    for (auto& c : cases) {
        RunResult r = Fenbench(c.args, c.env);
        // The last argument labels the row in failure messages.
        EXPECT_EQ(1, r.status) << c.args.back();
        for (const std::string& e : c.errors) {
            EXPECT_NE(std::string::npos, r.err.find(e)) << c.args.back() << ": " << r.err;
        }
    }
}

TEST(FenbenchRun, SubstitutedWrapperLibraries)
{
#ifdef FENBENCH_SHIM_FIXED
    // A DT_RPATH entry is searched before LD_LIBRARY_PATH, so the substitutes below would never be
    // loaded in such a build. GTEST_SKIP() returns from the test, and the rest still has to
    // compile.
    GTEST_SKIP() << "the wrapper library is bound through RPATH in this build";
#endif
    struct {
        // Also the name of the directory under FAKE_SHIM_DIR that holds this substitute.
        const char* kind;
        const char* debug;
    } cases[] = {
        {"no_entry", "Debug: Failed to lookup GetWrapperFunc function: "},
        {"refusing", "Debug: can not get wrapper functions \n"},
    };
    for (auto& c : cases) {
        // The -d flag is needed because the checks look for Debug lines. Those arrive on standard
        // output, while the final error goes to the error stream.
        RunResult r = Fenbench({"-d", "-b", "clear"},
                               {std::string("LD_LIBRARY_PATH=") + FAKE_SHIM_DIR + "/" + c.kind});
        EXPECT_EQ(1, r.status) << c.kind;
        EXPECT_NE(std::string::npos, r.out.find("Debug: Loading module libwindow_shim.so\n")) << r.out;
        EXPECT_NE(std::string::npos, r.out.find(c.debug)) << c.kind << ": " << r.out;
        EXPECT_NE(std::string::npos, r.err.find("Error: main: Could not initialize canvas\n")) << r.err;
    }
}

TEST(FenbenchRun, WindowIsVisibleToX)
{
    // Keep fenbench running long enough to look at its window.
    std::string cmd = std::string(FENBENCH_BIN) + " -b clear:duration=3 >/dev/null 2>&1 & sleep 1.5; "
                      "xwininfo -root -tree; wait";
    // The window tree is taken 1.5 seconds into a 3 second benchmark. The benchmark's own output
    // is discarded so that only the tree comes through the pipe, and the final wait keeps the
    // shell alive until the benchmark has ended.
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string tree;
    char buf[512];
    while (fgets(buf, sizeof(buf), p)) tree += buf;
    pclose(p);
    size_t at = tree.find("\"native_window\"");
    ASSERT_NE(std::string::npos, at) << tree;
    // Searching from the position of the name ignores windows listed earlier that happen to have
    // the same size.
    EXPECT_NE(std::string::npos, tree.find("800x600", at));
}

// The decorating loop draws "FPS: 0" at the bottom left of a black frame.
TEST(FenbenchDecoration, CounterIsDrawn)
{
    Options::reset();
    Options::data_path = FENBENCH_DATA_DIR;
    Options::frame_end = Options::FrameEndNone;
    Log::init("test", false);
    // Kept to the end of the process: terminating EGL unloads the Mesa
    // driver, whose own allocations would then show as unknown leaks.
    static NativeStateMivo* native = new NativeStateMivo();
    static GLStateEGL* gl = new GLStateEGL();
    // The canvas is built from references to both objects. Its 400x300 size sets the coordinate
    // ranges sampled below.
    CanvasGeneric canvas(*native, *gl, 400, 300);
    fenbench_test::FdCapture out(1);
    ASSERT_TRUE(canvas.init());
    SceneDefaultOptions defaults(canvas);
    SceneClear clear(canvas);
    // Both scenes are local objects, so clear_scenes() at the end empties the registry before they
    // are destroyed.
    Benchmark::register_scene(defaults);
    Benchmark::register_scene(clear);
    // The first entry has no scene name and only sets default options, so it must precede the
    // clear benchmark it is meant to affect. The list holds raw pointers that this test deletes
    // itself once the loop has finished.
    std::vector<Benchmark*> list{new Benchmark(":show-fps=true:fps-size=0.1"), new Benchmark("clear:nframes=1")};
    MainLoopDecoration loop(canvas, list);
    EXPECT_TRUE(loop.step());
    int lit = 0;
    // Samples every second pixel of a 200x40 strip, 100 * 20 = 2000 in all, and counts those with
    // a clearly bright red value.
    for (int y = 0; y < 40; y += 2) {
        for (int x = 0; x < 200; x += 2) {
            if (canvas.read_pixel(x, y).r > 128) lit++;
        }
    }
    int lit_elsewhere = 0;
    // Samples 40 * 30 = 1200 points in the quarter diagonally opposite the counter. Here any red
    // above 0 counts, so the area has to be fully black in that channel.
    for (int y = 150; y < 300; y += 5) {
        for (int x = 200; x < 400; x += 5) {
            if (canvas.read_pixel(x, y).r > 0) lit_elsewhere++;
        }
    }
    // Runs the remaining steps only after the pixels have been read, since later steps could
    // change the frame.
    while (loop.step()) {
    }
    out.Take();
    EXPECT_GT(lit, 20);
    EXPECT_EQ(0, lit_elsewhere);
    for (Benchmark* b : list) delete b;
    Benchmark::clear_scenes();
}

}  // namespace
