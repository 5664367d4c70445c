// One run of one scene with its option settings, and the scene registry.
#ifndef FENBENCH_BENCHMARK_H_
#define FENBENCH_BENCHMARK_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scene.h"

class Benchmark {
public:
    typedef std::pair<std::string, std::string> OptionPair;

    Benchmark(Scene& scene, const std::vector<OptionPair>& options);
    Benchmark(const std::string& name, const std::vector<OptionPair>& options);
    // "scene:key=value:..."; an unknown scene name gives the dummy scene.
    explicit Benchmark(const std::string& s);

    Scene& scene() const { return scene_; }
    // Resets the options, applies this benchmark's, loads and sets up.
    Scene& setup_scene();
    void teardown_scene();
    bool needs_decoration() const;
    const std::vector<OptionPair>& options() const { return options_; }

    static void register_scene(Scene& scene);
    static Scene& get_scene_by_name(const std::string& name);
    static const std::map<std::string, Scene*>& scenes() { return sceneMap_; }
    // Empties the registry (tests register their own scenes).
    static void clear_scenes() { sceneMap_.clear(); }

private:
    void load_options();

    Scene& scene_;
    std::vector<OptionPair> options_;
    static std::map<std::string, Scene*> sceneMap_;
};

#endif  // FENBENCH_BENCHMARK_H_
