// The base of every benchmark scene: name, options with defaults, and the
// timing of one run.
#ifndef FENBENCH_SCENE_H_
#define FENBENCH_SCENE_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "canvas.h"

class Program;

class Scene {
public:
    struct Option {
        Option(const std::string& nam, const std::string& val, const std::string& desc,
               const std::string& values = "");
        Option() : set(false) {}
        std::string name;
        std::string value;
        std::string default_value;
        std::string description;
        std::vector<std::string> acceptable_values;
        bool set;
    };

    enum ValidationResult {
        ValidationFailure = 0,
        ValidationSuccess = 1,
        ValidationUnknown = 2,
    };

    Scene(Canvas& canvas, const std::string& name);
    virtual ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    virtual bool supported(bool show_errors);
    virtual bool load();
    virtual void unload();
    virtual bool setup();
    virtual void teardown();
    virtual void update();
    virtual void draw();
    virtual std::string info_string(const std::string& title = "");
    virtual bool set_option(const std::string& opt, const std::string& val);
    virtual ValidationResult validate();

    const std::string& name() { return name_; }
    std::map<std::string, Option>& options() { return options_; }
    bool running() { return running_; }
    void running(bool r) { running_ = r; }
    unsigned average_fps();
    void reset_options();
    bool set_option_default(const std::string& opt, const std::string& val);
    std::string construct_title(const std::string& title);

    static bool load_shaders_from_strings(Program& program, const std::string& vtx_shader,
                                          const std::string& frg_shader,
                                          const std::string& vtx_shader_filename = "None",
                                          const std::string& frg_shader_filename = "None");
    static Scene& dummy();

protected:
    // Starts the run now: frame 0, running, start and last update time the
    // current time. Called at the end of a setup, after the loading.
    void start_running();

    Canvas& canvas_;
    std::string name_;
    std::map<std::string, Option> options_;
    double startTime_;
    double lastUpdateTime_;
    unsigned currentFrame_;
    bool running_;
    double duration_;
    unsigned nframes_;
};

// The scene of the empty name: its options become new defaults of every
// registered scene.
class SceneDefaultOptions : public Scene {
public:
    explicit SceneDefaultOptions(Canvas& canvas) : Scene(canvas, "") {}
    ~SceneDefaultOptions() override {}
    bool set_option(const std::string& opt, const std::string& val) override;
    bool setup() override;

private:
    std::vector<std::pair<std::string, std::string>> defaultOptions_;
};


#endif  // FENBENCH_SCENE_H_
