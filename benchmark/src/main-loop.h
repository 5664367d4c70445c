// Runs the benchmark list one frame per step and sums the score.
#ifndef FENBENCH_MAIN_LOOP_H_
#define FENBENCH_MAIN_LOOP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "benchmark.h"
#include "canvas.h"
#include "vec.h"

class TextRenderer;

class MainLoop {
public:
    enum SceneSetupStatus {
        SceneSetupStatusUnknown = 0,
        SceneSetupStatusSuccess = 1,
        SceneSetupStatusFailure = 2,
        SceneSetupStatusUnsupported = 3,
    };

    MainLoop(Canvas& canvas, const std::vector<Benchmark*>& benchmarks);
    virtual ~MainLoop() {}
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    void reset();
    // One frame; false when the loop is over.
    bool step();
    // Truncated mean of the average FPS of the scenes that set up.
    unsigned score();

    virtual void draw();
    virtual void before_scene_setup() {}
    virtual void after_scene_setup() {}
    virtual void log_scene_info();
    virtual void log_scene_result();

protected:
    void next_benchmark();

    Canvas& canvas_;
    Scene* scene_;
    const std::vector<Benchmark*>& benchmarks_;
    unsigned score_;
    unsigned benchmarks_run_;
    SceneSetupStatus scene_setup_status_;
    std::vector<Benchmark*>::const_iterator bench_iter_;
};

// Adds a live FPS counter and a title over the scene.
class MainLoopDecoration : public MainLoop {
public:
    MainLoopDecoration(Canvas& canvas, const std::vector<Benchmark*>& benchmarks);
    ~MainLoopDecoration() override;

    void draw() override;
    void before_scene_setup() override;
    void after_scene_setup() override;

    static LibMatrix::vec2 vec2_from_pos_string(const std::string& s);

protected:
    void fps_renderer_update_text(unsigned fps);

    bool show_fps_;
    bool show_title_;
    TextRenderer* fps_renderer_;
    TextRenderer* title_renderer_;
    unsigned last_fps_;
    uint64_t fps_timestamp_;
};

// One frame per scene and the scene's own verdict instead of a rate.
class MainLoopValidation : public MainLoop {
public:
    MainLoopValidation(Canvas& canvas, const std::vector<Benchmark*>& benchmarks);
    ~MainLoopValidation() override {}
    void draw() override;
    void log_scene_result() override;
};

void do_benchmark(Canvas& canvas);
void do_validation(Canvas& canvas);

#endif  // FENBENCH_MAIN_LOOP_H_
