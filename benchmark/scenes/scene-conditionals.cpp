/*
 * Builds grid shaders whose cost is set by repeating a step, with or without a branch, a chosen
 * number of times. setup() lets SceneGrid prepare first, reads the step counts, and passes the two
 * assembled texts to finish_setup(). Both shader stages are assembled by get_shader_source() and
 * differ only in their main file.
 */
#include "scene-conditionals.h"

#include <cmath>

#include "log.h"
#include "options.h"
#include "scene-pixel-check.h"
#include "shader-source.h"
#include "util.h"

namespace {

// Must stay first: the names below are built from it, and statics in one source file are
// initialised in order of definition.
const std::string shader_file_base("/shaders/conditionals");
const std::string vtx_file(shader_file_base + ".vert");
const std::string frg_file(shader_file_base + ".frag");
const std::string step_conditional_file(shader_file_base + "-step-conditional.all");
const std::string step_simple_file(shader_file_base + "-step-simple.all");

std::string get_shader_source(const std::string& main_file, int steps, bool conditionals)
{
    ShaderSource source(Options::data_path + main_file);
    ShaderSource source_main;
    // Each round appends the same step file, so 3 steps put three copies where $MAIN$ stands, and
    // 0 steps leave that place empty.
    for (int i = 0; i < steps; i++) {
        source_main.append_file(Options::data_path + (conditionals ? step_conditional_file : step_simple_file));
    }
    source.replace("$MAIN$", source_main.str());
    return source.str();
}

}  // namespace

std::string conditionals_vertex_shader_source(int steps, bool conditionals)
{
    return get_shader_source(vtx_file, steps, conditionals);
}

std::string conditionals_fragment_shader_source(int steps, bool conditionals)
{
    return get_shader_source(frg_file, steps, conditionals);
}

SceneConditionals::SceneConditionals(Canvas& canvas) : SceneGrid(canvas, "conditionals")
{
    options_["fragment-steps"] =
        Scene::Option("fragment-steps", "1", "The number of computational steps in the fragment shader");
    options_["fragment-conditionals"] = Scene::Option(
        "fragment-conditionals", "true", "Whether each computational step includes an if-else clause", "false,true");
    options_["vertex-steps"] =
        Scene::Option("vertex-steps", "1", "The number of computational steps in the vertex shader");
    options_["vertex-conditionals"] = Scene::Option(
        "vertex-conditionals", "true", "Whether each computational step includes an if-else clause", "false,true");
}

SceneConditionals::~SceneConditionals() {}

bool SceneConditionals::setup()
{
    if (!SceneGrid::setup()) {
        return false;
    }
    bool vtx_conditionals = options_["vertex-conditionals"].value == "true";
    bool frg_conditionals = options_["fragment-conditionals"].value == "true";
    int vtx_steps = 0;
    int frg_steps = 0;
    // Stops at the first count that is refused, so setup() fails before a shader is assembled.
    if (!read_step_count("vertex-steps", options_["vertex-steps"].value, vtx_steps) ||
        !read_step_count("fragment-steps", options_["fragment-steps"].value, frg_steps)) {
        return false;
    }
    return finish_setup(conditionals_vertex_shader_source(vtx_steps, vtx_conditionals),
                        conditionals_fragment_shader_source(frg_steps, frg_conditionals));
}

Scene::ValidationResult SceneConditionals::validate()
{
    // Length of a difference of 5 in red, green and blue: sqrt(75), about 8.66.
    static const double radius_3d(std::sqrt(3.0 * 5.0 * 5.0));

    // References exist for branching fragment shaders with 0 or 5 steps. The vertex options play
    // no part in this choice.
    if (options_["fragment-conditionals"].value != "true") {
        return Scene::ValidationUnknown;
    }
    int frg_steps = Util::fromString<int>(options_["fragment-steps"].value);
    Canvas::Pixel ref;
    if (frg_steps == 0) {
        ref = Canvas::Pixel(0xa0, 0xa0, 0xa0, 0xff);
    } else if (frg_steps == 5) {
        ref = Canvas::Pixel(0x25, 0x25, 0x25, 0xff);
    } else {
        return Scene::ValidationUnknown;
    }

    // The pixel position is fixed and does not scale with the canvas.
    return check_scene_pixel(canvas_, 293, 89, ref, radius_3d);
}
