/*
 * Shows one model, chosen by option, turning about the vertical axis under a fixed light. setup()
 * runs in a strict order: shaders, model, mesh, then a camera sized from the model's bounds.
 * update() turns elapsed time into an angle, and draw() joins that angle with the centre, radius
 * and orientation which setup() stored.
 */
#include "scene-build.h"

#include <cmath>

#include "log.h"
#include "model.h"
#include "options.h"
#include "scene-model-common.h"
#include "scene-pixel-check.h"
#include "shader-source.h"
#include "stack.h"
#include "util.h"

SceneBuild::SceneBuild(Canvas& canvas)
    : Scene(canvas, "build"),
      radius_(0.0f),
      orientModel_(false),
      orientationAngle_(0.0f),
      rotation_(0.0f),
      rotationSpeed_(0.0f),
      useVbo_(true)
{
    options_["use-vbo"] = Scene::Option("use-vbo", "true", "Whether to use VBOs for rendering", "false,true");
    options_["interleave"] =
        Scene::Option("interleave", "false", "Whether to interleave vertex attribute data", "false,true");
    options_["model"] = Scene::Option("model", "horse", "Which model to use", model_option_values());
}

SceneBuild::~SceneBuild() {}

bool SceneBuild::load()
{
    // Degrees per second, so a full turn takes ten seconds.
    rotationSpeed_ = 36.0f;
    running_ = false;
    return true;
}

void SceneBuild::unload()
{
    mesh_.reset();
}

bool SceneBuild::setup()
{
    if (!Scene::setup()) {
        return false;
    }

    static const std::string vtx_shader_filename(Options::data_path + "/shaders/light-basic.vert");
    static const std::string frg_shader_filename(Options::data_path + "/shaders/light-basic.frag");
    static const LibMatrix::vec4 lightPosition(20.0f, 20.0f, 10.0f, 1.0f);
    static const LibMatrix::vec4 materialDiffuse(1.0f, 1.0f, 1.0f, 1.0f);

    ShaderSource vtx_source(vtx_shader_filename);
    ShaderSource frg_source(frg_shader_filename);
    // Light and material become constants in the shader text, so changing them means building the
    // program again.
    vtx_source.add_const("LightSourcePosition", lightPosition);
    vtx_source.add_const("MaterialDiffuse", materialDiffuse);
    if (!Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str(), "None", "None")) {
        return false;
    }

    // Unlike the other model scenes, no orientation carries over from an
    // earlier run of this scene.
    orientModel_ = false;
    Model model;
    if (!load_oriented_model(model, options_["model"].value, orientModel_, orientationAngle_, orientationVec_)) {
        return false;
    }
    convert_model(model, mesh_);

    use_position_normal(mesh_, program_);
    useVbo_ = build_mesh_from_options(mesh_, options_);

    // Place the camera so that models of any size fill the view alike.
    const LibMatrix::vec3& maxVec = model.maxVec();
    const LibMatrix::vec3& minVec = model.minVec();
    LibMatrix::vec3 diffVec = maxVec - minVec;
    centerVec_ = (maxVec + minVec) * 0.5f;
    // Half the diagonal of the bounding box: a 2 x 2 x 2 box gives sqrt(12) / 2, about 1.73.
    radius_ = diffVec.length() / 2.0f;

    // draw() puts the centre 2 + radius_ in front of the eye, where this angle spans a half-height
    // of radius_. A radius of 2 gives 2 * atan(0.5), about 53 degrees. The near and far planes, 2
    // and 2 + 2 * radius_, enclose the same depth.
    float fovy = 2.0f * std::atan(radius_ / (2.0f + radius_));
    fovy /= 3.141592653589793;
    fovy *= 180.0;
    float aspect = static_cast<float>(canvas_.width()) / static_cast<float>(canvas_.height());
    perspective_.setIdentity();
    perspective_ *= LibMatrix::Mat4::perspective(fovy, aspect, 2.0f, 2.0f + radius_ * 2.0f);

    program_.start();

    rotation_ = 0.0f;
    start_running();
    return true;
}

void SceneBuild::teardown()
{
    Program::stop();
    program_.release();
    mesh_.reset();
    Scene::teardown();
}

void SceneBuild::update()
{
    Scene::update();
    // Computed from the total time instead of summed per frame, so uneven frames add no drift.
    rotation_ = rotationSpeed_ * (lastUpdateTime_ - startTime_);
}

void SceneBuild::draw()
{
    LibMatrix::Stack4 model_view;
    // The last call acts on the vertices first: orientation, then spin, then this shift away from
    // the eye.
    model_view.translate(-centerVec_.x(), -centerVec_.y(), -(centerVec_.z() + 2.0f + radius_));
    model_view.rotate(rotation_, 0.0f, 1.0f, 0.0f);
    if (orientModel_) {
        model_view.rotate(orientationAngle_, orientationVec_.x(), orientationVec_.y(), orientationVec_.z());
    }
    LibMatrix::mat4 mvp(perspective_);
    mvp *= model_view.getCurrent();
    program_["ModelViewProjectionMatrix"] = mvp;

    program_["NormalMatrix"] = normal_matrix(model_view.getCurrent());

    render_mesh(mesh_, useVbo_);
}

Scene::ValidationResult SceneBuild::validate()
{
    static const double radius_3d(std::sqrt(3.0));

    // The reference colour holds just for the unturned model.
    if (rotation_ != 0) {
        return Scene::ValidationUnknown;
    }
    Canvas::Pixel ref(0xa7, 0xa7, 0xa7, 0xff);
    return check_scene_pixel(canvas_, canvas_.width() / 2, canvas_.height() / 2, ref, radius_3d);
}
