// Benchmark descriptions through the GL-free option path: parsing,
// set_option, setup of the option-only scene and the titles.
#include <cstdint>
#include <cstdio>
#include <string>

#include "benchmark.h"
#include "options.h"
#include "scene-clear.h"
#include "scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (freopen("/dev/null", "w", stdout) != nullptr);
    static SceneClear* clear = new SceneClear(Canvas::dummy());
    (void)quiet;
    // Fresh each run: its list of defaults only ever grows.
    SceneDefaultOptions fresh(Canvas::dummy());
    SceneDefaultOptions* defaults = &fresh;
    Benchmark::clear_scenes();
    Benchmark::register_scene(*defaults);
    Benchmark::register_scene(*clear);

    std::string description(reinterpret_cast<const char*>(data), size);
    Benchmark bench(description);
    Scene& scene = bench.scene();
    for (const auto& option : bench.options()) {
        scene.set_option(option.first, option.second);
        scene.set_option_default(option.first, option.second);
    }
    // The option-only scene's setup touches every registered scene's defaults.
    if (scene.name().empty() && &scene == defaults) {
        bench.setup_scene();
    }
    scene.construct_title("");
    Options::show_all_options = !Options::show_all_options;
    scene.info_string("");
    bench.needs_decoration();
    clear->reset_options();
    Benchmark::clear_scenes();
    return 0;
}
