/*
 * Holds the program's settings as static members and fills them from the command line.
 * parse_args() matches each option against the table of long names and writes straight into the
 * members, with small helpers for sizes and frame ends. The defaults are set by the definitions
 * below and again by reset(), so the two lists have to agree. Model::find_models() reads data_path
 * when it scans, so arguments need to be parsed before that.
 */
#include "options.h"

#include <getopt.h>

#include <cstdio>

#include "log.h"
#include "util.h"

#ifndef FENBENCH_DATA_PATH
// Has to stay a string literal, since print_help() joins it with the text around it at compile
// time.
#define FENBENCH_DATA_PATH "data"
#endif

std::vector<std::string> Options::benchmarks;
std::vector<std::string> Options::benchmark_files;
bool Options::validate = false;
std::string Options::data_path = FENBENCH_DATA_PATH;
Options::FrameEnd Options::frame_end = Options::FrameEndDefault;
std::pair<int, int> Options::size(800, 600);
bool Options::list_scenes = false;
bool Options::show_all_options = false;
bool Options::show_debug = false;
bool Options::show_version = false;
bool Options::show_help = false;
bool Options::reuse_context = false;
bool Options::run_forever = false;
bool Options::annotate = false;
bool Options::offscreen = false;
GLVisualConfig Options::visual_config;

namespace {
// The fields are name, argument needed (0 or 1), flag and value. With the last two at 0,
// getopt_long() returns 0 for each long option, and parse_args() goes by the name found through
// the index. A new option needs a row here and a branch there. The row of zeros ends the table.
struct option long_options[] = {
    {"annotate", 0, 0, 0},
    {"benchmark", 1, 0, 0},
    {"benchmark-file", 1, 0, 0},
    {"validate", 0, 0, 0},
    {"data-path", 1, 0, 0},
    {"frame-end", 1, 0, 0},
    {"off-screen", 0, 0, 0},
    {"visual-config", 1, 0, 0},
    {"reuse-context", 0, 0, 0},
    {"run-forever", 0, 0, 0},
    {"size", 1, 0, 0},
    {"fullscreen", 0, 0, 0},
    {"list-scenes", 0, 0, 0},
    {"show-all-options", 0, 0, 0},
    {"debug", 0, 0, 0},
    {"version", 0, 0, 0},
    {"help", 0, 0, 0},
    {0, 0, 0, 0},
};
}  // namespace

// An unknown word is not an error: it gives the default, just as the word default does.
Options::FrameEnd frame_end_from_str(const std::string& str)
{
    if (str == "swap") return Options::FrameEndSwap;
    if (str == "finish") return Options::FrameEndFinish;
    if (str == "readpixels") return Options::FrameEndReadPixels;
    if (str == "none") return Options::FrameEndNone;
    return Options::FrameEndDefault;
}

// 640x480 sets both numbers, while 512 alone gives a 512x512 square.
void parse_size(const std::string& str, std::pair<int, int>& size)
{
    std::vector<std::string> d;
    Util::split(str, 'x', d, Util::SplitModeNormal);
    if (d.empty()) {
        // Nothing to read a width from: keep what was set before.
        Log::info("Warning: ignoring empty size, keeping %dx%d\n", size.first, size.second);
        return;
    }
    size.first = Util::fromString<int>(d[0]);
    size.second = d.size() > 1 ? Util::fromString<int>(d[1]) : size.first;
}

// A setting added to the class needs a line here too, or its value survives from one parse to the
// next.
void Options::reset()
{
    benchmarks.clear();
    benchmark_files.clear();
    validate = false;
    data_path = FENBENCH_DATA_PATH;
    frame_end = FrameEndDefault;
    size = std::pair<int, int>(800, 600);
    list_scenes = false;
    show_all_options = false;
    show_debug = false;
    show_version = false;
    show_help = false;
    reuse_context = false;
    run_forever = false;
    annotate = false;
    offscreen = false;
    visual_config = GLVisualConfig();
}

void Options::print_help()
{
    // The text is itself the format string, so a literal percent sign in it would have to be
    // written twice.
    printf("A benchmark for Open GL (ES) 2.0\n"
           "\n"
           "Options:\n"
           "  -b, --benchmark BENCH  A benchmark or options to run: '(scene)?(:opt1=val1)*'\n"
           "                         (the option can be used multiple times)\n"
           "  -f, --benchmark-file F Load benchmarks to run from a file containing a\n"
           "                         list of benchmark descriptions (one per line)\n"
           "                         (the option can be used multiple times)\n"
           "      --validate         Run a quick output validation test instead of \n"
           "                         running the benchmarks\n"
           "      --data-path PATH   Path to fenbench models, shaders and textures\n"
           "                         Default: " FENBENCH_DATA_PATH "\n"
           "      --frame-end METHOD How to end a frame [default,none,swap,finish,readpixels]\n"
           "      --off-screen       Render to an off-screen surface\n"
           "      --visual-config C  The visual configuration to use for the rendering\n"
           "                         target: 'red=R:green=G:blue=B:alpha=A:buffer=BUF'.\n"
           "                         The parameters may be defined in any order, and any\n"
           "                         omitted parameters assume a default value of '1'\n"
           "      --reuse-context    Use a single context for all scenes\n"
           "                         (by default, each scene gets its own context)\n"
           "  -s, --size WxH         Size of the output window (default: 800x600)\n"
           "      --fullscreen       Run in fullscreen mode (equivalent to --size -1x-1)\n"
           "  -l, --list-scenes      Display information about the available scenes\n"
           "                         and their options\n"
           "      --show-all-options Show all scene option values used for benchmarks\n"
           "                         (only explicitly set options are shown by default)\n"
           "      --run-forever      Run indefinitely, looping from the last benchmark\n"
           "                         back to the first\n"
           "      --annotate         Annotate the benchmarks with on-screen information\n"
           "                         (same as -b :show-fps=true:title=#info#)\n"
           "  -d, --debug            Display debug messages\n"
           "      --version          Display program version\n"
           "  -h, --help             Display help\n");
}

// Returns false at the first unknown option or missing argument; members set by earlier options
// keep their new values. If an option with a value is repeated, the last one wins, except that -b
// and -f collect theirs in order.
bool Options::parse_args(int argc, char** argv)
{
    while (true) {
        // Set anew on each pass, because getopt_long() writes it only for long options. With an
        // old index kept, -l after --size 640x480 would still be taken for size.
        int option_index = -1;
        std::string optname;
        int c = getopt_long(argc, argv, "b:f:s:ldh", long_options, &option_index);
        if (c == -1) {
            break;
        }
        if (c == ':' || c == '?') {
            return false;
        }
        if (option_index != -1) {
            // Taken from the table and not from argv, so an unambiguous abbreviation such as
            // --valid ends up as validate.
            optname = long_options[option_index].name;
        }

        // Stands apart from the chain below without affecting it, since no branch there matches
        // this name.
        if (optname == "annotate") {
            Options::annotate = true;
        }
        if (c == 'b' || optname == "benchmark") {
            Options::benchmarks.push_back(optarg);
        } else if (c == 'f' || optname == "benchmark-file") {
            Options::benchmark_files.push_back(optarg);
        } else if (optname == "validate") {
            Options::validate = true;
        } else if (optname == "data-path") {
            Options::data_path = optarg;
        } else if (optname == "frame-end") {
            Options::frame_end = frame_end_from_str(optarg);
        } else if (optname == "off-screen") {
            Options::offscreen = true;
        } else if (optname == "visual-config") {
            Options::visual_config = GLVisualConfig(optarg);
        } else if (optname == "reuse-context") {
            Options::reuse_context = true;
        } else if (c == 's' || optname == "size") {
            parse_size(optarg, Options::size);
        } else if (optname == "fullscreen") {
            // The same pair that --size -1x-1 gives. Of --size and --fullscreen, the later one on
            // the command line counts.
            Options::size = std::pair<int, int>(-1, -1);
        } else if (c == 'l' || optname == "list-scenes") {
            Options::list_scenes = true;
        } else if (optname == "show-all-options") {
            Options::show_all_options = true;
        } else if (optname == "run-forever") {
            Options::run_forever = true;
        } else if (c == 'd' || optname == "debug") {
            Options::show_debug = true;
        } else if (optname == "version") {
            Options::show_version = true;
        } else if (c == 'h' || optname == "help") {
            Options::show_help = true;
        }
    }
    return true;
}
