/*
 * Collects option/value pairs and, on setup(), offers each one as a new default to every scene in
 * the benchmark registry.
 */
#include "benchmark.h"
#include "log.h"
#include "scene.h"

bool SceneDefaultOptions::set_option(const std::string& opt, const std::string& val)
{
    defaultOptions_.push_back(std::pair<std::string, std::string>(opt, val));
    return true;
}

bool SceneDefaultOptions::setup()
{
    const std::map<std::string, Scene*>& scenes = Benchmark::scenes();
    for (const auto& option : defaultOptions_) {
        for (const auto& entry : scenes) {
            Scene& scene = *entry.second;
            // An option the scene lacks is skipped silently, since one default is offered to
            // scenes of different kinds; only a refused value is reported.
            if (!scene.set_option_default(option.first, option.second)) {
                auto& opts = scene.options();
                if (opts.find(option.first) != opts.end()) {
                    Log::info("Warning: Scene '%s' doesn't accept default value '%s' for option '%s'\n",
                              scene.name().c_str(), option.second.c_str(), option.first.c_str());
                }
            }
        }
    }
    return true;
}
