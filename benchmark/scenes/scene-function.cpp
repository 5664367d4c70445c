/*
 * Generates vertex and fragment shaders whose amount of work is set by step counts. Both come from
 * get_shader_source, which repeats a snippet inside a template: either the computation itself or a
 * call to a function that holds it. setup runs the grid's setup, reads the options and hands both
 * sources to finish_setup. validate has a reference colour for five fragment steps.
 */
#include "scene-function.h"

#include <cmath>

#include "log.h"
#include "options.h"
#include "scene-pixel-check.h"
#include "shader-source.h"
#include "util.h"

namespace {

// The names below are built from this one, and objects in one source file are initialised in order
// of definition, so it has to stay first.
const std::string shader_file_base("/shaders/function");
const std::string vtx_file(shader_file_base + ".vert");
const std::string frg_file(shader_file_base + ".frag");
const std::string call_file(shader_file_base + "-call.all");
const std::string step_low_file(shader_file_base + "-step-low.all");
const std::string step_medium_file(shader_file_base + "-step-medium.all");

// With function true and 3 steps, $MAIN$ receives the call snippet three times and $PROCESS$ the
// step text once. With false, $MAIN$ receives the step text three times and $PROCESS$ is emptied.
// A count of 0 leaves $MAIN$ empty.
std::string get_shader_source(const std::string& main_file, int steps, bool function, const std::string& complexity)
{
    ShaderSource source(Options::data_path + main_file);
    ShaderSource source_main;
    // Every value other than medium selects the low step, without an error.
    const std::string& step_file = complexity == "medium" ? step_medium_file : step_low_file;
    for (int i = 0; i < steps; i++) {
        source_main.append_file(Options::data_path + (function ? call_file : step_file));
    }
    if (function) {
        source.replace_with_file("$PROCESS$", Options::data_path + step_file);
    } else {
        source.replace("$PROCESS$", "");
    }
    source.replace("$MAIN$", source_main.str());
    return source.str();
}

}  // namespace

std::string function_vertex_shader_source(int steps, bool function, const std::string& complexity)
{
    return get_shader_source(vtx_file, steps, function, complexity);
}

std::string function_fragment_shader_source(int steps, bool function, const std::string& complexity)
{
    return get_shader_source(frg_file, steps, function, complexity);
}

SceneFunction::SceneFunction(Canvas& canvas) : SceneGrid(canvas, "function")
{
    options_["fragment-steps"] =
        Scene::Option("fragment-steps", "1", "The number of computational steps in the fragment shader");
    options_["fragment-function"] = Scene::Option(
        "fragment-function", "true", "Whether each computational step includes a function call", "false,true");
    options_["vertex-steps"] =
        Scene::Option("vertex-steps", "1", "The number of computational steps in the vertex shader");
    options_["vertex-function"] = Scene::Option(
        "vertex-function", "true", "Whether each computational step includes a function call", "false,true");
    options_["vertex-complexity"] = Scene::Option(
        "vertex-complexity", "low", "The complexity of each computational step in the vertex shader", "low,medium");
    options_["fragment-complexity"] =
        Scene::Option("fragment-complexity", "low", "The complexity of each computational step in the fragment shader",
                      "low,medium");
}

SceneFunction::~SceneFunction() {}

bool SceneFunction::setup()
{
    if (!SceneGrid::setup()) {
        return false;
    }
    bool vtx_function = options_["vertex-function"].value == "true";
    bool frg_function = options_["fragment-function"].value == "true";
    const std::string& vtx_complexity = options_["vertex-complexity"].value;
    const std::string& frg_complexity = options_["fragment-complexity"].value;
    int vtx_steps = 0;
    int frg_steps = 0;
    // A bad vertex count ends setup before the fragment count is read. Both are read before any
    // shader text is built, as its length grows with them.
    if (!read_step_count("vertex-steps", options_["vertex-steps"].value, vtx_steps) ||
        !read_step_count("fragment-steps", options_["fragment-steps"].value, frg_steps)) {
        return false;
    }
    return finish_setup(function_vertex_shader_source(vtx_steps, vtx_function, vtx_complexity),
                        function_fragment_shader_source(frg_steps, frg_function, frg_complexity));
}

Scene::ValidationResult SceneFunction::validate()
{
    // The distance between two colours that differ by 15 in each of three channels, about 26.
    static const double radius_3d(std::sqrt(3.0 * 15.0 * 15.0));

    if (Util::fromString<int>(options_["fragment-steps"].value) != 5) {
        return Scene::ValidationUnknown;
    }
    Canvas::Pixel ref(0x5e, 0x5e, 0x5e, 0xff);
    return check_scene_pixel(canvas_, 293, 89, ref, radius_3d);
}
