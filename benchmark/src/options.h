// Process-wide settings from the command line.
#ifndef FENBENCH_OPTIONS_H_
#define FENBENCH_OPTIONS_H_

#include <string>
#include <utility>
#include <vector>

#include "gl-visual-config.h"

struct Options {
    enum FrameEnd {
        FrameEndDefault = 0,
        FrameEndNone = 1,
        FrameEndSwap = 2,
        FrameEndFinish = 3,
        FrameEndReadPixels = 4,
    };

    // True when the whole command line was accepted.
    static bool parse_args(int argc, char** argv);
    static void print_help();
    // Back to the start-up values (for tests and repeated parsing).
    static void reset();

    static std::vector<std::string> benchmarks;
    static std::vector<std::string> benchmark_files;
    static bool validate;
    static std::string data_path;
    static FrameEnd frame_end;
    static std::pair<int, int> size;
    static bool list_scenes;
    static bool show_all_options;
    static bool show_debug;
    static bool show_version;
    static bool show_help;
    static bool reuse_context;
    static bool run_forever;
    static bool annotate;
    static bool offscreen;
    static GLVisualConfig visual_config;
};

// Exposed for tests; the command line reaches them through parse_args.
Options::FrameEnd frame_end_from_str(const std::string& str);
void parse_size(const std::string& str, std::pair<int, int>& size);

#endif  // FENBENCH_OPTIONS_H_
