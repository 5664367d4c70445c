#include "main-loop.h"

#include "benchmark-collection.h"
#include "log.h"
#include "options.h"
#include "text-renderer.h"
#include "util.h"

MainLoop::MainLoop(Canvas& canvas, const std::vector<Benchmark*>& benchmarks)
    : canvas_(canvas), scene_(nullptr), benchmarks_(benchmarks), score_(0), benchmarks_run_(0),
      scene_setup_status_(SceneSetupStatusUnknown)
{
    reset();
}

void MainLoop::reset()
{
    scene_ = nullptr;
    scene_setup_status_ = SceneSetupStatusUnknown;
    score_ = 0;
    benchmarks_run_ = 0;
    bench_iter_ = benchmarks_.begin();
}

unsigned MainLoop::score()
{
    if (benchmarks_run_) {
        return score_ / benchmarks_run_;
    }
    return score_;
}

bool MainLoop::step()
{
    if (!scene_) {
        while (bench_iter_ != benchmarks_.end()) {
            scene_ = &(*bench_iter_)->scene();
            if (!scene_->name().empty()) {
                break;
            }
            (*bench_iter_)->setup_scene();
            next_benchmark();
        }
        if (bench_iter_ == benchmarks_.end()) {
            scene_ = nullptr;
            return false;
        }
        before_scene_setup();
        if (!Options::reuse_context) {
            canvas_.reset();
        }
        scene_ = &(*bench_iter_)->setup_scene();
        if (scene_->running()) {
            scene_setup_status_ = SceneSetupStatusSuccess;
        } else if (scene_->supported(false)) {
            scene_setup_status_ = SceneSetupStatusFailure;
        } else {
            scene_setup_status_ = SceneSetupStatusUnsupported;
        }
        after_scene_setup();
        log_scene_info();
    }

    bool should_quit = canvas_.should_quit();
    if (scene_->running() && !should_quit) {
        draw();
    }
    if (!scene_->running() || should_quit) {
        if (scene_setup_status_ == SceneSetupStatusSuccess) {
            score_ += scene_->average_fps();
            benchmarks_run_++;
        }
        log_scene_result();
        (*bench_iter_)->teardown_scene();
        scene_ = nullptr;
        next_benchmark();
    }
    return !should_quit;
}

void MainLoop::draw()
{
    canvas_.clear();
    scene_->draw();
    scene_->update();
    canvas_.update();
}

void MainLoop::log_scene_info()
{
    Log::info("%s", scene_->info_string().c_str());
    Log::flush();
}

void MainLoop::log_scene_result()
{
    static const std::string format_fps(Log::continuation_prefix + " FPS: %u FrameTime: %.3f ms\n");
    static const std::string format_unsupported(Log::continuation_prefix + " Unsupported\n");
    static const std::string format_fail(Log::continuation_prefix + " Set up failed\n");

    if (scene_setup_status_ == SceneSetupStatusSuccess) {
        unsigned fps = scene_->average_fps();
        Log::info(format_fps.c_str(), fps, 1000.0 / fps);
    } else if (scene_setup_status_ == SceneSetupStatusUnsupported) {
        Log::info(format_unsupported.c_str());
    } else {
        Log::info(format_fail.c_str());
    }
}

void MainLoop::next_benchmark()
{
    bench_iter_++;
    if (bench_iter_ == benchmarks_.end() && Options::run_forever) {
        bench_iter_ = benchmarks_.begin();
    }
}

MainLoopDecoration::MainLoopDecoration(Canvas& canvas, const std::vector<Benchmark*>& benchmarks)
    : MainLoop(canvas, benchmarks), show_fps_(false), show_title_(false), fps_renderer_(nullptr),
      title_renderer_(nullptr), last_fps_(0), fps_timestamp_(0)
{
}

MainLoopDecoration::~MainLoopDecoration()
{
    delete fps_renderer_;
    fps_renderer_ = nullptr;
    delete title_renderer_;
    title_renderer_ = nullptr;
}

void MainLoopDecoration::draw()
{
    canvas_.clear();
    scene_->draw();
    scene_->update();
    if (show_fps_) {
        uint64_t now = Util::get_timestamp_us();
        if (now - fps_timestamp_ >= 500000) {
            last_fps_ = scene_->average_fps();
            fps_renderer_update_text(last_fps_);
            fps_timestamp_ = now;
        }
        fps_renderer_->render();
    }
    if (show_title_) {
        title_renderer_->render();
    }
    canvas_.update();
}

void MainLoopDecoration::before_scene_setup()
{
    delete fps_renderer_;
    fps_renderer_ = nullptr;
    delete title_renderer_;
    title_renderer_ = nullptr;
}

void MainLoopDecoration::after_scene_setup()
{
    auto& options = scene_->options();
    show_fps_ = options["show-fps"].value == "true";
    show_title_ = !options["title"].value.empty();

    if (show_fps_) {
        fps_renderer_ = new TextRenderer(canvas_);
        fps_renderer_->position(vec2_from_pos_string(options["fps-pos"].value));
        fps_renderer_->size(Util::fromString<float>(options["fps-size"].value));
        fps_renderer_update_text(last_fps_);
        fps_timestamp_ = Util::get_timestamp_us();
    }
    if (show_title_) {
        title_renderer_ = new TextRenderer(canvas_);
        title_renderer_->position(vec2_from_pos_string(options["title-pos"].value));
        title_renderer_->size(Util::fromString<float>(options["title-size"].value));
        const std::string& title = options["title"].value;
        if (title == "#info#") {
            title_renderer_->text(scene_->info_string());
        } else if (title == "#name#") {
            title_renderer_->text(scene_->name());
        } else if (title == "#ping#") {
            title_renderer_->text("Reading you loud and clear.");
        } else {
            title_renderer_->text(title);
        }
    }
}

void MainLoopDecoration::fps_renderer_update_text(unsigned fps)
{
    fps_renderer_->text("FPS: " + Util::toString(fps));
}

LibMatrix::vec2 MainLoopDecoration::vec2_from_pos_string(const std::string& s)
{
    LibMatrix::vec2 v(0.0, 0.0);
    std::vector<std::string> elems;
    Util::split(s, ',', elems, Util::SplitModeNormal);
    if (elems.size() > 0) v.x(Util::fromString<float>(elems[0]));
    if (elems.size() > 1) v.y(Util::fromString<float>(elems[1]));
    return v;
}

MainLoopValidation::MainLoopValidation(Canvas& canvas, const std::vector<Benchmark*>& benchmarks)
    : MainLoop(canvas, benchmarks)
{
}

void MainLoopValidation::draw()
{
    canvas_.clear();
    scene_->draw();
    canvas_.update();
    scene_->running(false);
}

void MainLoopValidation::log_scene_result()
{
    static const std::string format(Log::continuation_prefix + " Validation: %s\n");
    std::string result;
    switch (scene_->validate()) {
        case Scene::ValidationFailure: result = "Failure"; break;
        case Scene::ValidationSuccess: result = "Success"; break;
        case Scene::ValidationUnknown: result = "Unknown"; break;
        default: break;
    }
    Log::info(format.c_str(), result.c_str());
}

void do_benchmark(Canvas& canvas)
{
    BenchmarkCollection benchmark_collection;
    benchmark_collection.populate_from_options();
    MainLoop* loop;
    if (benchmark_collection.needs_decoration()) {
        loop = new MainLoopDecoration(canvas, benchmark_collection.benchmarks());
    } else {
        loop = new MainLoop(canvas, benchmark_collection.benchmarks());
    }
    while (loop->step()) {
    }
    Log::info("=======================================================\n");
    Log::info("                                  fenbench Score: %u \n", loop->score());
    Log::info("=======================================================\n");
    delete loop;
}

void do_validation(Canvas& canvas)
{
    BenchmarkCollection benchmark_collection;
    benchmark_collection.populate_from_options();
    MainLoopValidation loop(canvas, benchmark_collection.benchmarks());
    while (loop.step()) {
    }
}
