/*
 * Draws a textured model turning about three axes and checks one pixel of its unrotated picture.
 * setup turns the options into a texture, a shader pair, a mesh and a projection, and leaves the
 * program in use for draw. update derives the angles from the elapsed time, and draw builds the
 * matrices from them. The orientation, centre and radius found while loading the model are kept as
 * members because draw needs them in each frame.
 */
#include "scene-texture.h"

#include <cmath>

#include "gl-headers.h"
#include "model.h"
#include "options.h"
#include "scene-model-common.h"
#include "scene-pixel-check.h"
#include "shader-source.h"
#include "texture.h"
#include "util.h"

SceneTexture::SceneTexture(Canvas& canvas)
    : Scene(canvas, "texture"), texture_(0), radius_(0), orientModel_(false), orientationAngle_(0)
{
    // Function statics, so the lists of choices are built once and shared by later instances.
    static const std::string models = model_option_values();
    static const std::string textures = texture_option_values();
    options_["model"] = Scene::Option("model", "cube", "Which model to use", models);
    options_["texture-filter"] = Scene::Option("texture-filter", "nearest", "The texture filter to use",
                                               "nearest,linear,linear-shader,mipmap");
    options_["texture"] = Scene::Option("texture", "crate-base", "Which texture to use", textures);
    options_["texgen"] = Scene::Option("texgen", "false", "Whether to generate texcoords in the shader", "false,true");
}

SceneTexture::~SceneTexture() {}

bool SceneTexture::load()
{
    // Degrees per second about x, y and z, so each axis completes a turn in 10 seconds.
    rotationSpeed_ = LibMatrix::vec3(36.0f, 36.0f, 36.0f);
    running_ = false;
    return true;
}

void SceneTexture::unload()
{
    mesh_.reset();
}

bool SceneTexture::setup()
{
    if (!Scene::setup()) {
        return false;
    }
    // Built the first time setup gets this far; a later change to Options::data_path does not
    // alter these paths.
    static const std::string vtx_shader_filename(Options::data_path + "/shaders/light-basic.vert");
    static const std::string vtx_shader_texgen_filename(Options::data_path + "/shaders/light-basic-texgen.vert");
    static const std::string frg_shader_filename(Options::data_path + "/shaders/light-basic-tex.frag");
    static const std::string frg_shader_bilinear_filename(Options::data_path +
                                                          "/shaders/light-basic-tex-bilinear.frag");
    static const LibMatrix::vec4 lightPosition(20.0f, 20.0f, 10.0f, 1.0f);
    static const LibMatrix::vec4 materialDiffuse(1.0f, 1.0f, 1.0f, 1.0f);

    const std::string& filter = options_["texture-filter"].value;
    int min_filter = 0;
    int mag_filter = 0;
    // The linear-shader choice samples with GL_NEAREST because its fragment shader does the
    // blending; hardware filtering on top would blur twice.
    if (filter == "nearest" || filter == "linear-shader") {
        min_filter = GL_NEAREST;
        mag_filter = GL_NEAREST;
    } else if (filter == "linear") {
        min_filter = GL_LINEAR;
        mag_filter = GL_LINEAR;
    } else if (filter == "mipmap") {
        min_filter = GL_LINEAR_MIPMAP_LINEAR;
        // Magnification has no mipmap modes in GL, so plain linear is the counterpart here.
        mag_filter = GL_LINEAR;
    }
    if (!Texture::load(options_["texture"].value, &texture_, min_filter, mag_filter, 0)) {
        return false;
    }

    bool texgen = options_["texgen"].value == "true";
    ShaderSource vtx_source;
    if (texgen) {
        vtx_source.append_file(vtx_shader_texgen_filename);
        vtx_source.add_const("PI", static_cast<float>(M_PI));
    } else {
        vtx_source.append_file(vtx_shader_filename);
    }
    ShaderSource frg_source;
    if (filter == "linear-shader") {
        frg_source.append_file(frg_shader_bilinear_filename);
        // The size is a constant, not read from the loaded image, so the shader's texel step is
        // 1/512 whichever texture is chosen.
        frg_source.add_const("TextureSize", LibMatrix::vec2(512.0f, 512.0f));
    } else {
        frg_source.append_file(frg_shader_filename);
    }
    vtx_source.add_const("LightSourcePosition", lightPosition);
    vtx_source.add_const("MaterialDiffuse", materialDiffuse);

    if (!Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str())) {
        return false;
    }

    Model model;
    if (!load_oriented_model(model, options_["model"].value, orientModel_, orientationAngle_, orientationVec_)) {
        return false;
    }
    // Missing coordinates have to be filled in before the model is converted to a mesh below.
    if (model.needTexcoords()) {
        model.calculate_texcoords();
    }
    // With texgen the vertex shader computes the coordinates, so the mesh leaves them out.
    convert_model(model, mesh_, !texgen);
    mesh_.build_vbo();

    ModelFrame frame = frame_model(model);
    centerVec_ = frame.center;
    radius_ = frame.radius;
    float aspect = static_cast<float>(canvas_.width()) / static_cast<float>(canvas_.height());
    perspective_.setIdentity();
    // The near plane of 2 sits in front of the model: draw pushes it back by 2.5 plus its radius,
    // so a model of radius 1 centred on the origin has its centre at depth 3.5 and its nearest
    // point at 2.5.
    perspective_ *= LibMatrix::Mat4::perspective(frame.fovy, aspect, 2.0f, 2.0f + frame.diagonal);

    program_.start();
    std::vector<int> locations;
    locations.push_back(program_["position"].location());
    locations.push_back(program_["normal"].location());
    if (texgen) {
        program_["CenterPoint"] = centerVec_;
    } else {
        locations.push_back(program_["texcoord"].location());
    }
    // Locations are matched to mesh attributes by position: position, normal, then the texcoord if
    // there is one. The count must agree with the convert_model call above, two with texgen and
    // three without.
    mesh_.set_attrib_locations(locations);

    // validate compares a pixel only at zero rotation, so each run has to start there.
    rotation_ = LibMatrix::vec3();
    start_running();
    return true;
}

void SceneTexture::teardown()
{
    // GL defers deleting a program that is still in use, so it is unbound before its release.
    Program::stop();
    program_.release();
    // GL ignores the name 0, so this is harmless when no texture was made.
    glDeleteTextures(1, &texture_);
    texture_ = 0;
    Scene::teardown();
}

void SceneTexture::update()
{
    Scene::update();
    float elapsed = static_cast<float>(lastUpdateTime_ - startTime_);
    // Computed from the total time instead of added up per frame, so the pose does not depend on
    // the frame rate: 2.5 seconds gives 90 degrees on each axis.
    rotation_ = rotationSpeed_ * elapsed;
}

void SceneTexture::draw()
{
    LibMatrix::Stack4 model_view;
    // Each call multiplies on the right, so vertices meet the steps in reverse: orientation first,
    // then z, y and x, and this translation last.
    model_view.translate(-centerVec_.x(), -centerVec_.y(), -(centerVec_.z() + 2.5f + radius_));
    model_view.rotate(rotation_.x(), 1.0f, 0.0f, 0.0f);
    model_view.rotate(rotation_.y(), 0.0f, 1.0f, 0.0f);
    model_view.rotate(rotation_.z(), 0.0f, 0.0f, 1.0f);
    if (orientModel_) {
        model_view.rotate(orientationAngle_, orientationVec_.x(), orientationVec_.y(), orientationVec_.z());
    }
    LibMatrix::mat4 model_view_proj(perspective_);
    model_view_proj *= model_view.getCurrent();
    // The program is not started here; the uniforms reach it because setup left it in use.
    program_["ModelViewProjectionMatrix"] = model_view_proj;
    program_["NormalMatrix"] = normal_matrix(model_view.getCurrent());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    mesh_.render_vbo();
}

Scene::ValidationResult SceneTexture::validate()
{
    // The reference colours belong to the unrotated pose, so once the model has turned there is
    // nothing to compare with.
    if (rotation_.x() != 0 || rotation_.y() != 0 || rotation_.z() != 0) {
        return ValidationUnknown;
    }
    const std::string& filter = options_["texture-filter"].value;
    Canvas::Pixel ref;
    if (filter == "nearest" || filter == "linear") {
        ref = Canvas::Pixel(0x2b, 0x2a, 0x28, 0xff);
    } else if (filter == "linear-shader") {
        ref = Canvas::Pixel(0x2d, 0x2c, 0x2a, 0xff);
    } else if (filter == "mipmap") {
        ref = Canvas::Pixel(0x2c, 0x2d, 0x2a, 0xff);
    } else {
        return ValidationUnknown;
    }
    // Samples just off the centre, at (403, 303) on an 800 by 600 canvas. The tolerance, about
    // 3.46, is the distance between two colours that differ by 2 in red, green and blue.
    return check_scene_pixel(canvas_, canvas_.width() / 2 + 3, canvas_.height() / 2 + 3, ref, 2.0 * std::sqrt(3.0));
}
