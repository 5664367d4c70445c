/*
 * Shows one rotating model under a lighting program chosen by option. setup() assembles the shader
 * sources for the chosen method, generating the fragment code per light for "phong", and then
 * loads the model and derives the projection from its size. update() turns elapsed time into
 * rotation_, from which draw() builds the matrices. The program started in setup() stays current
 * for draw(), which only sets uniforms. validate() compares one pixel, and only while the model is
 * still at its starting angle.
 */
#include "scene-shading.h"

#include <cmath>
#include <sstream>

#include "gl-headers.h"
#include "log.h"
#include "model.h"
#include "options.h"
#include "scene-model-common.h"
#include "scene-pixel-check.h"
#include "shader-source.h"
#include "util.h"

SceneShading::SceneShading(Canvas& canvas)
    : Scene(canvas, "shading"), radius_(0), orientModel_(false), orientationAngle_(0), rotation_(0),
      rotationSpeed_(0)
{
    options_["shading"] =
        Scene::Option("shading", "gouraud", "Which shading method to use", "gouraud,blinn-phong-inf,phong,cel");
    options_["num-lights"] =
        Scene::Option("num-lights", "1", "The number of lights applied to the scene (phong only)");
    static const std::string names = model_option_values();
    options_["model"] = Scene::Option("model", "cat", "Which model to use", names);
}

SceneShading::~SceneShading() {}

bool SceneShading::load()
{
    // The constructor leaves the speed at 0, so the model turns only once load() has run.
    rotationSpeed_ = 36.0f;
    running_ = false;
    return true;
}

void SceneShading::unload()
{
    // The mesh filled by setup() is reset here and not in teardown(), so it is still held after a
    // run ends.
    mesh_.reset();
}

bool SceneShading::read_light_count(const std::string& text, unsigned& lights)
{
    lights = Util::fromString<unsigned>(text);
    if (lights > kMaxLights) {
        Log::info("Warning: option '%s' must not exceed %u\n", "num-lights", kMaxLights);
        return false;
    }
    return true;
}

// Replaces the $DO_LIGHTS$ marker in the file with one compute_color() statement per light, each
// naming two constants added for that light. With zero lights only the assignment of zero to
// gl_FragColor remains. The light colours share a total of 0.8, so more lights do not add up to a
// larger sum.
std::string SceneShading::get_fragment_shader_source(const std::string& file, unsigned lights)
{
    ShaderSource source(file);
    // No light divides nothing.
    float theta = lights ? static_cast<float>(2.0 * M_PI / lights) : 0.0f;
    // The lights lie on a unit sphere, stepping by theta around it and by phi in elevation. Four
    // lights give theta 90 degrees, phi 45 degrees and c 0.2; light 0 is at (0, 1, 0) and light 1
    // at (0.707, 0, 0.707).
    float phi = theta / 2.0f;
    float c = lights ? 0.8f / lights : 0.0f;
    LibMatrix::vec4 color(c, c, c, 1.0f);
    std::string text("    gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0);\n");
    for (unsigned i = 0; i < lights; i++) {
        std::string position_name = "LightSourcePosition" + Util::toString(i);
        std::string color_name = "LightColor" + Util::toString(i);
        float fi = static_cast<float>(i);
        LibMatrix::vec4 position(std::cos(phi * fi) * std::sin(theta * fi), std::cos(phi * fi) * std::cos(theta * fi),
                                 std::sin(phi * fi), 1.0f);
        source.add_const(position_name, position);
        source.add_const(color_name, color);
        text += "    gl_FragColor += compute_color(" + position_name + ", " + color_name + ");\n";
    }
    source.replace("$DO_LIGHTS$", text);
    return source.str();
}

bool SceneShading::setup()
{
    if (!Scene::setup()) {
        return false;
    }
    static const LibMatrix::vec4 lightPosition(20.0f, 20.0f, 10.0f, 1.0f);
    static const LibMatrix::vec4 materialDiffuse(0.0f, 0.0f, 1.0f, 1.0f);
    // Computed once, halfway between the direction to the light and a fixed view direction along
    // +z. (20, 20, 10) has length 30 and becomes (0.667, 0.667, 0.333); adding z gives (0.667,
    // 0.667, 1.333), which normalizes to about (0.408, 0.408, 0.816).
    static const LibMatrix::vec3 halfVector = [] {
        LibMatrix::vec3 l(lightPosition.x(), lightPosition.y(), lightPosition.z());
        l.normalize();
        LibMatrix::vec3 h = l + LibMatrix::vec3(0.0f, 0.0f, 1.0f);
        h.normalize();
        return h;
    }();

    ShaderSource vtx_source;
    ShaderSource frg_source;
    const std::string& shading = options_["shading"].value;
    const std::string dir = Options::data_path + "/shaders";
    if (shading == "gouraud") {
        frg_source.append_file(dir + "/light-basic.frag");
        vtx_source.append_file(dir + "/light-basic.vert");
        vtx_source.add_const("LightSourcePosition", lightPosition);
        vtx_source.add_const("MaterialDiffuse", materialDiffuse);
    } else if (shading == "blinn-phong-inf") {
        frg_source.append_file(dir + "/light-advanced.frag");
        frg_source.add_const("LightSourcePosition", lightPosition);
        frg_source.add_const("LightSourceHalfVector", halfVector);
        vtx_source.append_file(dir + "/light-advanced.vert");
    } else if (shading == "phong") {
        unsigned lights = 0;
        if (!read_light_count(options_["num-lights"].value, lights)) {
            return false;
        }
        frg_source.append(get_fragment_shader_source(dir + "/light-phong.frag", lights));
        frg_source.add_const("MaterialDiffuse", materialDiffuse);
        vtx_source.append_file(dir + "/light-phong.vert");
    } else if (shading == "cel") {
        vtx_source.append_file(dir + "/light-phong.vert");
        frg_source.append_file(dir + "/light-cel.frag");
    }

    if (!Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str())) {
        return false;
    }

    Model model;
    if (!load_oriented_model(model, options_["model"].value, orientModel_, orientationAngle_, orientationVec_)) {
        return false;
    }
    convert_model(model, mesh_);
    mesh_.build_vbo();

    ModelFrame frame = frame_model(model);
    centerVec_ = frame.center;
    radius_ = frame.radius;
    float aspect = static_cast<float>(canvas_.width()) / static_cast<float>(canvas_.height());
    // Cleared first because the next line multiplies into the matrix, which may still hold the
    // projection of an earlier run.
    perspective_.setIdentity();
    perspective_ *= LibMatrix::Mat4::perspective(frame.fovy, aspect, 2.0f, 2.0f + frame.diagonal);

    program_.start();
    use_position_normal(mesh_, program_);

    rotation_ = 0.0f;
    start_running();
    return true;
}

void SceneShading::teardown()
{
    Program::stop();
    program_.release();
    Scene::teardown();
}

void SceneShading::update()
{
    Scene::update();
    double elapsed = lastUpdateTime_ - startTime_;
    rotation_ = static_cast<float>(rotationSpeed_ * elapsed);
}

void SceneShading::draw()
{
    LibMatrix::Stack4 model_view;
    model_view.translate(-centerVec_.x(), -centerVec_.y(), -(centerVec_.z() + 2.0f + radius_));
    model_view.rotate(rotation_, 0.0f, 1.0f, 0.0f);
    if (orientModel_) {
        model_view.rotate(orientationAngle_, orientationVec_.x(), orientationVec_.y(), orientationVec_.z());
    }
    LibMatrix::mat4 model_view_proj(perspective_);
    model_view_proj *= model_view.getCurrent();
    program_["ModelViewProjectionMatrix"] = model_view_proj;
    program_["NormalMatrix"] = normal_matrix(model_view.getCurrent());
    program_["ModelViewMatrix"] = model_view.getCurrent();
    mesh_.render_vbo();
}

Scene::ValidationResult SceneShading::validate()
{
    // The reference colours belong to the unrotated model. setup() sets the angle to 0, and the
    // first update() with a nonzero result ends the chance of a verdict.
    if (rotation_ != 0.0f) {
        return ValidationUnknown;
    }
    const std::string& shading = options_["shading"].value;
    Canvas::Pixel ref;
    if (shading == "gouraud") {
        ref = Canvas::Pixel(0x00, 0x00, 0x2d, 0xff);
    } else if (shading == "blinn-phong-inf") {
        ref = Canvas::Pixel(0x1a, 0x1a, 0x3e, 0xff);
    } else if (shading == "phong" && options_["num-lights"].value == "1") {
        ref = Canvas::Pixel(0x05, 0x05, 0xad, 0xff);
    } else {
        return ValidationUnknown;
    }
    // The sample point scales with the canvas: 800 by 600 gives (266, 200). The tolerance of
    // sqrt(3) allows one step of difference in each of r, g and b.
    return check_scene_pixel(canvas_, canvas_.width() / 3, canvas_.height() / 3, ref, std::sqrt(3.0));
}
