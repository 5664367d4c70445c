/*
 * Builds vertex and fragment shader texts for a chosen number of repeated steps and draws the base
 * class's grid with them. Both public text builders go through one helper, which fills a
 * template's $MAIN$ placeholder with either unrolled steps or a loop. setup reads the options,
 * generates the two texts, passes them to finish_setup and then assigns the step counts to the
 * program's uniforms.
 */
#include "scene-loop.h"

#include <cmath>

#include "options.h"
#include "scene-pixel-check.h"
#include "shader-source.h"
#include "util.h"

namespace {

// Defined first because the names below are built from it. Options::data_path is left out here and
// prepended on each use.
const std::string shader_file_base("/shaders/loop");
const std::string vtx_file(shader_file_base + ".vert");
const std::string frg_file(shader_file_base + ".frag");
const std::string step_simple_file(shader_file_base + "-step-simple.all");
const std::string step_loop_file(shader_file_base + "-step-loop.all");

// With steps = 3 and loop false, the step-simple text is pasted three times and uniform has no
// effect; zero steps put nothing in place of $MAIN$. With loop true the step-loop text goes in
// once, its $NLOOPS$ becoming "3", or uniform_name when uniform is set.
std::string get_shader_source(const std::string& frame_file, const std::string& uniform_name, int steps, bool loop,
                              bool uniform)
{
    ShaderSource source(Options::data_path + frame_file);
    ShaderSource source_main;
    if (loop) {
        source_main.append_file(Options::data_path + step_loop_file);
        source_main.replace("$NLOOPS$", uniform ? uniform_name : Util::toString(steps));
    } else {
        for (int i = 0; i < steps; i++) {
            source_main.append_file(Options::data_path + step_simple_file);
        }
    }
    source.replace("$MAIN$", source_main.str());
    return source.str();
}

}  // namespace

SceneLoop::SceneLoop(Canvas& canvas) : SceneGrid(canvas, "loop")
{
    options_["fragment-steps"] =
        Scene::Option("fragment-steps", "1", "The number of computational steps in the fragment shader");
    options_["fragment-loop"] =
        Scene::Option("fragment-loop", "true", "Whether to execute the steps in the fragment shader using a for loop",
                      "false,true");
    options_["vertex-steps"] =
        Scene::Option("vertex-steps", "1", "The number of computational steps in the vertex shader");
    options_["vertex-loop"] = Scene::Option(
        "vertex-loop", "true", "Whether to execute the steps in the vertex shader using a for loop", "false,true");
    options_["vertex-uniform"] =
        Scene::Option("vertex-uniform", "true",
                      "Whether to use a uniform in the vertex shader for the number of loop iterations to perform "
                      "(i.e. vertex-steps)",
                      "false,true");
    options_["fragment-uniform"] =
        Scene::Option("fragment-uniform", "true",
                      "Whether to use a uniform in the fragment shader for the number of loop iterations to perform "
                      "(i.e. fragment-steps)",
                      "false,true");
}

SceneLoop::~SceneLoop() {}

std::string SceneLoop::get_vertex_shader_source(int steps, bool loop, bool uniform)
{
    return get_shader_source(vtx_file, "VertexLoops", steps, loop, uniform);
}

std::string SceneLoop::get_fragment_shader_source(int steps, bool loop, bool uniform)
{
    return get_shader_source(frg_file, "FragmentLoops", steps, loop, uniform);
}

bool SceneLoop::setup()
{
    if (!SceneGrid::setup()) {
        return false;
    }
    bool vtx_loop = options_["vertex-loop"].value == "true";
    bool frg_loop = options_["fragment-loop"].value == "true";
    bool vtx_uniform = options_["vertex-uniform"].value == "true";
    bool frg_uniform = options_["fragment-uniform"].value == "true";
    int vtx_steps = 0;
    int frg_steps = 0;
    // Evaluation stops at the first count that is rejected, before any shader text is built.
    if (!read_step_count("vertex-steps", options_["vertex-steps"].value, vtx_steps) ||
        !read_step_count("fragment-steps", options_["fragment-steps"].value, frg_steps)) {
        return false;
    }
    if (!finish_setup(get_vertex_shader_source(vtx_steps, vtx_loop, vtx_uniform),
                      get_fragment_shader_source(frg_steps, frg_loop, frg_uniform))) {
        return false;
    }
    // Set whether or not the shaders use them.
    program_["VertexLoops"] = vtx_steps;
    program_["FragmentLoops"] = frg_steps;
    return true;
}

Scene::ValidationResult SceneLoop::validate()
{
    // The reference pixel applies to five fragment steps only, so the default of 1 gives
    // ValidationUnknown.
    if (Util::fromString<int>(options_["fragment-steps"].value) != 5) {
        return ValidationUnknown;
    }
    // The tolerance is the length of a colour difference of 15 in each of three channels:
    // sqrt(675), about 26.
    return check_scene_pixel(canvas_, 293, 89, Canvas::Pixel(0x5e, 0x5e, 0x5e, 0xff), std::sqrt(3.0 * 15.0 * 15.0));
}
