#include <cstdio>

#include "benchmark.h"
#include "canvas-generic.h"
#include "fenbench.h"
#include "gl-state-egl.h"
#include "log.h"
#include "main-loop.h"
#include "native-state-mivo.h"
#include "options.h"
#include "scene-collection.h"
#include "util.h"

namespace {
void list_scenes()
{
    for (const auto& entry : Benchmark::scenes()) {
        Scene& scene = *entry.second;
        if (scene.name().empty()) {
            continue;
        }
        Log::info("[Scene] %s\n", scene.name().c_str());
        for (const auto& opt_entry : scene.options()) {
            const Scene::Option& opt = opt_entry.second;
            Log::info("  [Option] %s\n    Description  : %s\n    Default Value: %s\n", opt.name.c_str(),
                      opt.description.c_str(), opt.default_value.c_str());
            if (!opt.acceptable_values.empty()) {
                Log::info("    Acceptable Values: ");
                for (size_t i = 0; i < opt.acceptable_values.size(); i++) {
                    std::string format = Log::continuation_prefix + "%s" +
                                         (i + 1 < opt.acceptable_values.size() ? "," : "\n");
                    Log::info(format.c_str(), opt.acceptable_values[i].c_str());
                }
            }
        }
    }
}

const char* const banner = "=======================================================\n";
}  // namespace

int fenbench_main(int argc, char** argv)
{
    if (!Options::parse_args(argc, argv)) {
        return 1;
    }
    Log::init(Util::appname_from_path(argc > 0 ? argv[0] : ""), Options::show_debug);

    if (Options::show_help) {
        Options::print_help();
        return 0;
    }
    if (Options::show_version) {
        printf("%s\n", FENBENCH_VERSION);
        return 0;
    }
    if (Options::validate && Options::size != std::pair<int, int>(800, 600)) {
        Log::info("Ignoring custom size %dx%d for validation. Using 800x600.\n", Options::size.first,
                  Options::size.second);
        Options::size = std::pair<int, int>(800, 600);
    }

    NativeStateMivo native_state;
    GLStateEGL gl_state;
    CanvasGeneric canvas(native_state, gl_state, Options::size.first, Options::size.second);
    canvas.offscreen(Options::offscreen);
    canvas.visual_config(Options::visual_config);

    SceneCollection scenes(canvas);
    scenes.register_scenes();

    if (Options::list_scenes) {
        list_scenes();
        Benchmark::clear_scenes();
        return 0;
    }
    if (!canvas.init()) {
        Log::error("%s: Could not initialize canvas\n", "main");
        Benchmark::clear_scenes();
        return 1;
    }
    Log::info("%s", banner);
    Log::info("    fenbench %s\n", FENBENCH_VERSION);
    Log::info("%s", banner);
    canvas.print_info();
    Log::info("%s", banner);
    canvas.visible(true);

    if (Options::validate) {
        do_validation(canvas);
    } else {
        do_benchmark(canvas);
    }
    // The registry must not outlive the scenes it points to.
    Benchmark::clear_scenes();
    return 0;
}
