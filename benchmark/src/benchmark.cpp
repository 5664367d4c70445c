/*
 * Turns a description such as "build:use-vbo=false" into a scene reference plus option pairs, and
 * takes that scene through setup and teardown. Scenes are found by name in a static registry of
 * pointers it does not own, so several benchmarks can share one Scene object, and a registered
 * scene must outlive them.
 */
#include "benchmark.h"

#include "log.h"
#include "util.h"

std::map<std::string, Scene*> Benchmark::sceneMap_;

namespace {
std::string get_name_from_description(const std::string& s)
{
    std::vector<std::string> elems;
    Util::split(s, ':', elems, Util::SplitModeNormal);
    return elems.empty() ? "" : elems[0];
}

std::vector<Benchmark::OptionPair> get_options_from_description(const std::string& s)
{
    std::vector<Benchmark::OptionPair> options;
    std::vector<std::string> elems;
    Util::split(s, ':', elems, Util::SplitModeNormal);
    // Element 0 is the scene name, so options start at 1. "use-vbo=false" splits into two parts
    // and is kept, while "a=b=c" splits into three and is skipped with a warning.
    for (size_t i = 1; i < elems.size(); i++) {
        std::vector<std::string> opt;
        Util::split(elems[i], '=', opt, Util::SplitModeNormal);
        if (opt.size() == 2) {
            options.push_back(Benchmark::OptionPair(opt[0], opt[1]));
        } else {
            Log::info("Warning: ignoring invalid option string '%s' in benchmark description\n",
                      elems[i].c_str());
        }
    }
    return options;
}
}  // namespace

void Benchmark::register_scene(Scene& scene)
{
    // A later scene with the same name replaces the earlier one in the map, but benchmarks already
    // built keep their reference to the old one.
    sceneMap_[scene.name()] = &scene;
}

Scene& Benchmark::get_scene_by_name(const std::string& name)
{
    auto iter = sceneMap_.find(name);
    return iter != sceneMap_.end() ? *iter->second : Scene::dummy();
}

Benchmark::Benchmark(Scene& scene, const std::vector<OptionPair>& options) : scene_(scene), options_(options) {}

Benchmark::Benchmark(const std::string& name, const std::vector<OptionPair>& options)
    : scene_(get_scene_by_name(name)), options_(options)
{
}

Benchmark::Benchmark(const std::string& s)
    : scene_(get_scene_by_name(get_name_from_description(s))), options_(get_options_from_description(s))
{
}

Scene& Benchmark::setup_scene()
{
    // A shared scene may still hold values from an earlier benchmark, as "build" does between
    // use-vbo=false and use-vbo=true, so it is reset first. The options go in before load() and
    // setup() so that both can act on them.
    scene_.reset_options();
    load_options();
    scene_.load();
    scene_.setup();
    return scene_;
}

void Benchmark::teardown_scene()
{
    scene_.teardown();
    scene_.unload();
}

bool Benchmark::needs_decoration() const
{
    for (const OptionPair& option : options_) {
        if ((option.first == "show-fps" && option.second == "true") ||
            (option.first == "title" && !option.second.empty())) {
            return true;
        }
    }
    return false;
}

void Benchmark::load_options()
{
    for (const OptionPair& option : options_) {
        if (!scene_.set_option(option.first, option.second)) {
            // A failed set_option() can mean an unknown name or a refused value. The lookup tells
            // which warning fits, and the remaining options are still applied.
            auto& opts = scene_.options();
            if (opts.find(option.first) == opts.end()) {
                Log::info("Warning: Scene '%s' doesn't accept option '%s'\n", scene_.name().c_str(),
                          option.first.c_str());
            } else {
                Log::info("Warning: Scene '%s' doesn't accept value '%s' for option '%s'\n",
                          scene_.name().c_str(), option.second.c_str(), option.first.c_str());
            }
        }
    }
}
