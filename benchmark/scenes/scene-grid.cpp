/*
 * Builds a grid mesh from two options and spins it about the z axis, leaving the shader texts to
 * derived scenes. A derived setup runs the base setup first and then finish_setup, which binds the
 * mesh built there to the linked program. That program stays started through the draws, which do
 * not start it themselves, until teardown stops it.
 */
#include "scene-grid.h"

#include "log.h"
#include "stack.h"
#include "util.h"

SceneGrid::SceneGrid(Canvas& canvas, const std::string& name)
    : Scene(canvas, name), rotation_(0.0f), rotationSpeed_(0.0f)
{
    options_["grid-size"] = Scene::Option(
        "grid-size", "32", "The number of squares per side of the grid (controls the number of vertices)");
    options_["grid-length"] = Scene::Option(
        "grid-length", "5.0", "The length of each side of the grid (normalized) (controls the area drawn to)");
}

SceneGrid::~SceneGrid() {}

bool SceneGrid::load()
{
    rotationSpeed_ = 36.0f;
    running_ = false;
    return true;
}

void SceneGrid::unload() {}

bool SceneGrid::setup()
{
    if (!Scene::setup()) {
        return false;
    }
    int grid_size = Util::fromString<int>(options_["grid-size"].value);
    double grid_length = Util::fromString<double>(options_["grid-length"].value);
    if (grid_size < 1 || grid_size > kMaxGridSize) {
        Log::info("Warning: option 'grid-size' must lie in 1..%d\n", kMaxGridSize);
        return false;
    }

    mesh_.set_vertex_format(std::vector<int>{3});
    // The gaps share 12.4% of the side: the defaults give 5.0 * 0.124 / 31 = 0.02 for each. A
    // single square has no gap, and the test keeps the divisor from being 0.
    double spacing = grid_size > 1 ? grid_length * 0.124 / (grid_size - 1) : 0.0;
    mesh_.make_grid(grid_size, grid_size, grid_length, grid_length, spacing);
    mesh_.build_vbo();

    currentFrame_ = 0;
    rotation_ = 0.0f;
    return true;
}

bool SceneGrid::finish_setup(const std::string& vtx_source, const std::string& frg_source)
{
    if (!Scene::load_shaders_from_strings(program_, vtx_source, frg_source, "None", "None")) {
        return false;
    }
    program_.start();
    // The attribute location exists once the program is linked, so this has to follow the load.
    mesh_.set_attrib_locations(std::vector<int>{program_["position"].location()});
    start_running();
    return true;
}

void SceneGrid::teardown()
{
    Program::stop();
    program_.release();
    mesh_.reset();
    Scene::teardown();
}

void SceneGrid::update()
{
    Scene::update();
    // The angle follows elapsed time and not the number of frames, so the spin looks the same at
    // any frame rate.
    rotation_ = rotationSpeed_ * (lastUpdateTime_ - startTime_);
}

void SceneGrid::draw()
{
    LibMatrix::Stack4 model_view;
    model_view.translate(0.0f, 0.0f, -5.0f);
    model_view.rotate(rotation_, 0.0f, 0.0f, 1.0f);
    program_["ModelViewProjectionMatrix"] = canvas_.projection() * model_view.getCurrent();
    mesh_.render_vbo();
}

Scene::ValidationResult SceneGrid::validate()
{
    return Scene::ValidationUnknown;
}

bool read_step_count(const std::string& option, const std::string& text, int& steps)
{
    // The parsed count is stored even when the call then returns false.
    steps = Util::fromString<int>(text);
    if (steps > kMaxShaderSteps) {
        Log::info("Warning: option '%s' must not exceed %d\n", option.c_str(), kMaxShaderSteps);
        return false;
    }
    return true;
}
