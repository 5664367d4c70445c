/*
 * Draws a rotating model and the shadow it casts on a ground quad, using a depth texture rendered
 * from the light. ShadowPrivate drives three steps per frame: the model's depth goes into
 * DepthRenderTarget, GroundRenderer samples that texture while drawing the quad, and the lit model
 * is drawn from the camera. Setup follows the same dependency, since the ground needs the
 * projection and the texture name made before it. Each step starts its own program, so none may
 * rely on the one left current by the step before.
 */
#include "scene-shadow.h"

#include <cmath>

#include "gl-headers.h"
#include "log.h"
#include "model.h"
#include "options.h"
#include "scene-model-common.h"
#include "shader-source.h"
#include "util.h"

namespace {
// Lighting, the depth pass and the ground's light matrix share this position; if they differed,
// the shadow would not match the shading.
const LibMatrix::vec4 lightPosition(0.0f, 3.0f, 2.0f, 1.0f);
}  // namespace

SceneShadow::SceneShadow(Canvas& canvas) : PrivateRunScene<ShadowPrivate>(canvas, "shadow")
{
    options_["use-vbo"] = Scene::Option("use-vbo", "true", "Whether to use VBOs for rendering", "false,true");
    options_["interleave"] =
        Scene::Option("interleave", "false", "Whether to interleave vertex attribute data", "false,true");
}

bool SceneShadow::supported(bool show_errors)
{
    return depth_pass_supported(show_errors, "SceneShadow");
}

// Private state of one run

ShadowPrivate::ShadowPrivate(Canvas& canvas)
    : canvas_(canvas), radius_(0), rotation_(0), rotationSpeed_(36.0f), useVbo_(true)
{
}

bool ShadowPrivate::setup(std::map<std::string, Scene::Option>& options)
{
    static const std::string vtx_shader_filename(Options::data_path + "/shaders/light-basic.vert");
    static const std::string frg_shader_filename(Options::data_path + "/shaders/light-basic.frag");
    static const LibMatrix::vec4 materialDiffuse(1.0f, 1.0f, 1.0f, 1.0f);

    ShaderSource vtx_source(vtx_shader_filename);
    ShaderSource frg_source(frg_shader_filename);
    vtx_source.add_const("LightSourcePosition", lightPosition);
    vtx_source.add_const("MaterialDiffuse", materialDiffuse);
    if (!Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str())) {
        return false;
    }

    Model::find_models();
    Model model;
    if (!model.load("horse")) {
        return false;
    }
    convert_model(model, mesh_);

    useVbo_ = build_mesh_from_options(mesh_, options);

    ModelFrame frame = frame_model(model);
    centerVec_ = frame.center;
    radius_ = frame.radius;
    float aspect = static_cast<float>(canvas_.width()) / static_cast<float>(canvas_.height());
    // The far plane is a fixed 50.0 and does not depend on the model's size, which leaves depth
    // for the ground drawn with the same projection.
    projection_.perspective(frame.fovy, aspect, 2.0f, 50.0f);

    if (!depthTarget_.setup(canvas_.fbo(), canvas_.width(), canvas_.height())) {
        Log::error("Failed to set up the render target for the depth pass\n");
        return false;
    }
    // Has to follow the depth target's setup, which creates the texture name passed here.
    if (!ground_.setup(projection_.getCurrent(), depthTarget_.texture())) {
        Log::error("Failed to set up the ground renderer\n");
        return false;
    }
    return true;
}

void ShadowPrivate::teardown()
{
    depthTarget_.teardown();
    ground_.teardown();
    Program::stop();
    program_.release();
    mesh_.reset();
}

void ShadowPrivate::update(double elapsedTime)
{
    rotation_ = static_cast<float>(rotationSpeed_ * elapsedTime);
}

void ShadowPrivate::draw()
{
    // The depth of the model as seen from the light.
    modelview_.push();
    // The light's view starts from identity inside push and pop, so the camera pass below begins
    // from an unchanged stack.
    modelview_.loadIdentity();
    modelview_.lookAt(lightPosition.x(), lightPosition.y(), lightPosition.z(), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    modelview_.rotate(rotation_, 0.0f, 1.0f, 0.0f);
    LibMatrix::mat4 mvp(projection_.getCurrent());
    mvp *= modelview_.getCurrent();
    modelview_.pop();

    // The depth texture must be filled before ground_.draw() samples it; in the other order the
    // ground would show the shadow of the previous frame.
    depthTarget_.enable(mvp);
    render_mesh(mesh_, depthTarget_.program(), useVbo_);
    depthTarget_.disable();

    ground_.draw();

    // The lit model from the camera.
    modelview_.push();
    // Puts the frame's centre 2.0 + radius_ in front of the camera; a radius_ of 1 gives a
    // distance of 3, with the near plane at 2.
    modelview_.translate(-centerVec_.x(), -centerVec_.y(), -(centerVec_.z() + 2.0f + radius_));
    modelview_.rotate(rotation_, 0.0f, 1.0f, 0.0f);
    mvp = projection_.getCurrent();
    mvp *= modelview_.getCurrent();
    program_.start();
    program_["ModelViewProjectionMatrix"] = mvp;
    program_["NormalMatrix"] = normal_matrix(modelview_.getCurrent());
    render_mesh(mesh_, program_, useVbo_);
    modelview_.pop();
}

// The depth target

DepthRenderTarget::DepthRenderTarget()
    : canvas_width_(0), canvas_height_(0), width_(0), height_(0), tex_(0), fbo_(0), canvas_fbo_(0)
{
}

bool DepthRenderTarget::setup(unsigned int canvas_fbo, unsigned int width, unsigned int height)
{
    if (!load_depth_program(program_)) {
        return false;
    }

    canvas_width_ = width;
    canvas_height_ = height;
    canvas_fbo_ = canvas_fbo;
    // Sets the texture size, which may differ from the canvas size. Both are kept because enable()
    // sets the viewport to one and disable() to the other.
    depth_target_size("DepthRenderTarget", canvas_width_, canvas_height_, width_, height_);

    glGenTextures(1, &tex_);
    make_depth_texture(tex_, width_, height_);
    glBindTexture(GL_TEXTURE_2D, 0);

    GLExtensions::GenFramebuffers(1, &fbo_);
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    GLExtensions::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex_, 0);
    if (!framebuffer_complete("DepthRenderTarget")) {
        return false;
    }
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, canvas_fbo_);
    return true;
}

void DepthRenderTarget::teardown()
{
    Program::stop();
    program_.release();
    // A zero name means nothing was created or it is already deleted, so teardown() also copes
    // with a setup() that stopped early.
    if (tex_) {
        glDeleteTextures(1, &tex_);
        tex_ = 0;
    }
    if (fbo_) {
        GLExtensions::DeleteFramebuffers(1, &fbo_);
        fbo_ = 0;
    }
}

void DepthRenderTarget::enable(const LibMatrix::mat4& mvp)
{
    program_.start();
    program_["ModelViewProjectionMatrix"] = mvp;
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    GLExtensions::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex_, 0);
    glViewport(0, 0, width_, height_);
    // No colour texture is attached, so only depth is written and cleared. disable() has to turn
    // colour writes on again, or the ground and the lit model would leave no colour on the canvas.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glClear(GL_DEPTH_BUFFER_BIT);
}

void DepthRenderTarget::disable()
{
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, canvas_fbo_);
    glViewport(0, 0, canvas_width_, canvas_height_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The ground

GroundRenderer::GroundRenderer() : positionLocation_(0), bufferObject_(0), texture_(0) {}

bool GroundRenderer::setup(const LibMatrix::mat4& projection, unsigned int texture)
{
    projection_ = projection;
    // Only the name is kept. The depth target creates and deletes the texture, so teardown() here
    // just forgets it.
    texture_ = texture;

    static const LibMatrix::vec4 materialDiffuse(0.3f, 0.3f, 0.3f, 1.0f);
    static const std::string vtx_shader_filename(Options::data_path + "/shaders/shadow.vert");
    static const std::string frg_shader_filename(Options::data_path + "/shaders/shadow.frag");

    ShaderSource vtx_source(vtx_shader_filename);
    ShaderSource frg_source(frg_shader_filename);
    vtx_source.add_const("MaterialDiffuse", materialDiffuse);
    if (!Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str())) {
        return false;
    }
    positionLocation_ = program_["position"].location();

    // The corners are in triangle strip order: 0, 1, 2 make the first triangle and 1, 2, 3 the
    // second. Listing them around the edge instead would not cover the square.
    vertices_.push_back(LibMatrix::vec2(-1.0f, -1.0f));
    vertices_.push_back(LibMatrix::vec2(1.0f, -1.0f));
    vertices_.push_back(LibMatrix::vec2(-1.0f, 1.0f));
    vertices_.push_back(LibMatrix::vec2(1.0f, 1.0f));
    glGenBuffers(1, &bufferObject_);
    glBindBuffer(GL_ARRAY_BUFFER, bufferObject_);
    glBufferData(GL_ARRAY_BUFFER, vertices_.size() * sizeof(LibMatrix::vec2), vertices_.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Model space to the [0, 1] coordinates of the shadow map.
    LibMatrix::mat4 light(light_);
    // Of the factors multiplied in here the last acts first on a point: light view, projection,
    // halving, shifting. After the divide by w, a coordinate of -1 ends at 0, 0 at 0.5 and 1 at 1,
    // in depth as well as across the map.
    light *= LibMatrix::Mat4::translate(0.5f, 0.5f, 0.5f);
    light *= LibMatrix::Mat4::scale(0.5f, 0.5f, 0.5f);
    light *= projection_;
    light *= LibMatrix::Mat4::lookAt(lightPosition.x(), lightPosition.y(), lightPosition.z(), 0.0f, 0.0f, 0.0f,
                                     0.0f, 1.0f, 0.0f);
    light_ = light;
    return true;
}

void GroundRenderer::teardown()
{
    Program::stop();
    program_.release();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (bufferObject_) {
        glDeleteBuffers(1, &bufferObject_);
    }
    bufferObject_ = 0;
    texture_ = 0;
    vertices_.clear();
}

void GroundRenderer::draw()
{
    modelview_.push();
    const LibMatrix::mat4& p = projection_;
    // Read from the last call back, the quad is doubled to 4 units a side, tipped by -85 degrees
    // about x to within 5 degrees of horizontal, and then moved. The offsets lower it by 0.8 and
    // push it back by 0.5.
    modelview_.translate(p[0][3], p[1][3] - 0.8f, p[2][3] - 0.5f);
    modelview_.rotate(-85.0f, 1.0f, 0.0f, 0.0f);
    modelview_.scale(2.0f, 2.0f, 2.0f);
    LibMatrix::mat4 mvp(projection_);
    mvp *= modelview_.getCurrent();

    glBindBuffer(GL_ARRAY_BUFFER, bufferObject_);
    program_.start();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    program_["ShadowMap"] = 0;
    program_["LightMatrix"] = light_;
    program_["ModelViewProjectionMatrix"] = mvp;

    glEnableVertexAttribArray(positionLocation_);
    // With a buffer bound, the null pointer means offset 0 inside it, and a stride of 0 means the
    // pairs of floats are tightly packed. The buffer must therefore still be bound at this call.
    glVertexAttribPointer(positionLocation_, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(positionLocation_);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    modelview_.pop();
}
