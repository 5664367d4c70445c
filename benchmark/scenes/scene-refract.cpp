/*
 * Renders a rotating model in two passes, so that the second can look up what the first recorded
 * from the light's position. RefractPrivate holds the state of a run: setup() loads the program,
 * image, model and matrices and then prepares the off-screen target, and update() only sets the
 * angle. In draw() the target's enable() and disable() bracket the light pass, after which its
 * depth and colour textures are bound beside the image for the camera pass. Both passes share the
 * mesh, the projection and the angle, so the two views show the model in the same pose.
 */
#include "scene-refract.h"

#include <cmath>

#include "gl-headers.h"
#include "log.h"
#include "model.h"
#include "options.h"
#include "scene-model-common.h"
#include "shader-source.h"
#include "texture.h"
#include "util.h"

namespace {
// The shader constant, light_ and the view of the light pass are all built from this position and
// have to agree.
const LibMatrix::vec4 lightPosition(1.0f, 1.0f, 2.0f, 1.0f);
}  // namespace

SceneRefract::SceneRefract(Canvas& canvas) : PrivateRunScene<RefractPrivate>(canvas, "refract")
{
    static const std::string models = model_option_values();
    static const std::string textures = texture_option_values();
    options_["model"] = Scene::Option("model", "bunny", "Which model to use", models);
    options_["texture"] = Scene::Option("texture", "starfield1", "Which texture to use", textures);
    options_["index"] = Scene::Option("index", "1.2", "Index of refraction of the medium to simulate");
    options_["use-vbo"] = Scene::Option("use-vbo", "true", "Whether to use VBOs for rendering", "false,true");
    options_["interleave"] =
        Scene::Option("interleave", "false", "Whether to interleave vertex attribute data", "false,true");
}

bool SceneRefract::supported(bool show_errors)
{
    return depth_pass_supported(show_errors, "SceneRefract");
}

bool SceneRefract::setup()
{
    // Without support the run fails here silently, before the base setup
    // would log what is missing.
    if (!supported(false)) {
        return false;
    }
    return PrivateRunScene<RefractPrivate>::setup();
}

// Private state of one run

RefractPrivate::RefractPrivate(Canvas& canvas)
    : canvas_(canvas), centerVec_(), orientModel_(false), orientationAngle_(0), radius_(0), rotation_(0),
      rotationSpeed_(36.0f), texture_(0), useVbo_(true)
{
}

bool RefractPrivate::setup(std::map<std::string, Scene::Option>& options)
{
    // The static paths are built on the first call, so a later change of Options::data_path has no
    // effect here.
    static const std::string vtx_shader_filename(Options::data_path + "/shaders/light-refract.vert");
    static const std::string frg_shader_filename(Options::data_path + "/shaders/light-refract.frag");
    static const LibMatrix::vec4 lightColor(0.4f, 0.4f, 0.4f, 1.0f);

    ShaderSource vtx_source(vtx_shader_filename);
    ShaderSource frg_source(frg_shader_filename);
    frg_source.add_const("LightColor", lightColor);
    frg_source.add_const("LightSourcePosition", lightPosition);
    float refractive_index = Util::fromString<float>(options["index"].value);
    frg_source.add_const("RefractiveIndex", refractive_index);
    if (!Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str())) {
        return false;
    }

    if (!Texture::load(options["texture"].value, &texture_, GL_LINEAR, GL_LINEAR, 0)) {
        return false;
    }

    Model model;
    if (!load_oriented_model(model, options["model"].value, orientModel_, orientationAngle_, orientationVec_)) {
        return false;
    }
    convert_model(model, mesh_);

    useVbo_ = build_mesh_from_options(mesh_, options);

    ModelFrame frame = frame_model(model);
    centerVec_ = frame.center;
    radius_ = frame.radius;
    float aspect = static_cast<float>(canvas_.width()) / static_cast<float>(canvas_.height());
    // The far plane lies one model diagonal behind the near plane: a diagonal of 3 gives a range
    // of 2 to 5. The light pass uses this projection as well as the camera pass.
    projection_.perspective(frame.fovy, aspect, 2.0f, 2.0f + frame.diagonal);

    // Model space to the [0, 1] coordinates of the distance textures.
    LibMatrix::Stack4 light;
    // The last factor acts first on a point: light view, projection, then halving and shifting.
    // After the divide by w, -1 becomes -0.5 + 0.5 = 0 and 1 becomes 0.5 + 0.5 = 1.
    light.translate(0.5f, 0.5f, 0.5f);
    light.scale(0.5f, 0.5f, 0.5f);
    light *= projection_.getCurrent();
    light.lookAt(lightPosition.x(), lightPosition.y(), lightPosition.z(), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    light_ = light.getCurrent();

    if (!depthTarget_.setup(canvas_.fbo(), canvas_.width(), canvas_.height())) {
        Log::error("Failed to set up the render target for the depth pass\n");
        return false;
    }
    return true;
}

void RefractPrivate::teardown()
{
    depthTarget_.teardown();
    Program::stop();
    program_.release();
    glDeleteTextures(1, &texture_);
    texture_ = 0;
    mesh_.reset();
}

void RefractPrivate::update(double elapsedTime)
{
    // At 36 degrees a second a full turn takes 10 seconds; 2.5 seconds give 90 degrees.
    rotation_ = static_cast<float>(rotationSpeed_ * elapsedTime);
}

void RefractPrivate::draw()
{
    // Distance and normals as seen from the light, front faces culled.
    modelview_.push();
    modelview_.loadIdentity();
    modelview_.lookAt(lightPosition.x(), lightPosition.y(), lightPosition.z(), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    modelview_.rotate(rotation_, 0.0f, 1.0f, 0.0f);
    if (orientModel_) {
        modelview_.rotate(orientationAngle_, orientationVec_.x(), orientationVec_.y(), orientationVec_.z());
    }
    LibMatrix::mat4 mvp(projection_.getCurrent());
    mvp *= modelview_.getCurrent();
    modelview_.pop();

    // enable() makes the target's own program and framebuffer current, so the mesh has to be drawn
    // between it and disable() to land in the textures.
    depthTarget_.enable(mvp);
    render_mesh(mesh_, depthTarget_.program(), useVbo_);
    depthTarget_.disable();

    glBindTexture(GL_TEXTURE_2D, depthTarget_.colorTexture());
    // The minifying filter of this texture reads mipmap levels, and drawing changes level 0 alone,
    // so the others are rebuilt every frame before the map is sampled.
    if (GLExtensions::GenerateMipmap) {
        GLExtensions::GenerateMipmap(GL_TEXTURE_2D);
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    // The refracted image from the camera.
    modelview_.push();
    // Puts the frame's centre 2.0 + radius_ in front of the camera. With a radius_ of 1.5 that is
    // 3.5, so a sphere of that radius just touches the near plane at 2.0.
    modelview_.translate(-centerVec_.x(), -centerVec_.y(), -(centerVec_.z() + 2.0f + radius_));
    modelview_.rotate(rotation_, 0.0f, 1.0f, 0.0f);
    if (orientModel_) {
        modelview_.rotate(orientationAngle_, orientationVec_.x(), orientationVec_.y(), orientationVec_.z());
    }
    mvp = projection_.getCurrent();
    mvp *= modelview_.getCurrent();

    // The light pass started a different program, so this one has to be made current again before
    // its uniforms are set.
    program_.start();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, depthTarget_.depthTexture());
    program_["DistanceMap"] = 0;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, depthTarget_.colorTexture());
    program_["NormalMap"] = 1;
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, texture_);
    program_["ImageMap"] = 2;
    program_["ModelViewProjectionMatrix"] = mvp;
    program_["ModelViewMatrix"] = modelview_.getCurrent();
    program_["NormalMatrix"] = normal_matrix(modelview_.getCurrent());
    program_["LightMatrix"] = light_;
    render_mesh(mesh_, program_, useVbo_);
    modelview_.pop();
}

// The depth and normal target

DistanceRenderTarget::DistanceRenderTarget()
    : canvas_width_(0), canvas_height_(0), width_(0), height_(0), fbo_(0), canvas_fbo_(0)
{
    tex_[DEPTH] = tex_[COLOR] = 0;
}

bool DistanceRenderTarget::setup(unsigned int canvas_fbo, unsigned int width, unsigned int height)
{
    if (!load_depth_program(program_)) {
        return false;
    }

    canvas_width_ = width;
    canvas_height_ = height;
    canvas_fbo_ = canvas_fbo;
    // Sets width_ and height_ for the textures; an 800 by 600 canvas gives 1600 by 1200 if the GL
    // allows it. The canvas size is kept separately because disable() has to restore that
    // viewport.
    depth_target_size("DistanceRenderTarget", canvas_width_, canvas_height_, width_, height_);

    glGenTextures(2, &tex_[0]);
    make_depth_texture(tex_[DEPTH], width_, height_);
    glBindTexture(GL_TEXTURE_2D, tex_[COLOR]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Without the extension function draw() skips its mipmap call, so the texture itself is asked
    // to generate the levels.
    if (!GLExtensions::GenerateMipmap) {
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);

    GLExtensions::GenFramebuffers(1, &fbo_);
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    GLExtensions::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex_[DEPTH], 0);
    GLExtensions::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_[COLOR], 0);
    if (!framebuffer_complete("DistanceRenderTarget")) {
        return false;
    }
    // The canvas may render to a framebuffer other than 0, so the name passed in is bound again.
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, canvas_fbo_);
    return true;
}

void DistanceRenderTarget::teardown()
{
    Program::stop();
    program_.release();
    // Both names come from one glGenTextures call, so testing the first covers the pair. Zeroing
    // them lets a repeated call skip the deletion.
    if (tex_[DEPTH]) {
        glDeleteTextures(2, &tex_[0]);
        tex_[DEPTH] = tex_[COLOR] = 0;
    }
    if (fbo_) {
        GLExtensions::DeleteFramebuffers(1, &fbo_);
        fbo_ = 0;
    }
}

void DistanceRenderTarget::enable(const LibMatrix::mat4& mvp)
{
    program_.start();
    program_["ModelViewProjectionMatrix"] = mvp;
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    GLExtensions::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex_[DEPTH], 0);
    GLExtensions::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_[COLOR], 0);
    glViewport(0, 0, width_, height_);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Dropping front faces keeps the surfaces turned away from the light, so the textures describe
    // the far side of the model. disable() has to select GL_BACK again, or the camera pass would
    // drop the wrong side.
    glCullFace(GL_FRONT);
}

void DistanceRenderTarget::disable()
{
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, canvas_fbo_);
    glViewport(0, 0, canvas_width_, canvas_height_);
    glCullFace(GL_BACK);
}
