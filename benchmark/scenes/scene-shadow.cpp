#include "scene-shadow.h"

#include <cmath>

#include "gl-headers.h"
#include "log.h"
#include "model.h"
#include "options.h"
#include "shader-source.h"
#include "util.h"

namespace {
const LibMatrix::vec4 lightPosition(0.0f, 3.0f, 2.0f, 1.0f);
}  // namespace

SceneShadow::SceneShadow(Canvas& canvas) : Scene(canvas, "shadow"), priv_(nullptr)
{
    options_["use-vbo"] = Scene::Option("use-vbo", "true", "Whether to use VBOs for rendering", "false,true");
    options_["interleave"] =
        Scene::Option("interleave", "false", "Whether to interleave vertex attribute data", "false,true");
}

SceneShadow::~SceneShadow()
{
    delete priv_;
}

bool SceneShadow::supported(bool show_errors)
{
    static const std::string oes_depth_texture("GL_OES_depth_texture");
    static const std::string arb_depth_texture("GL_ARB_depth_texture");
    bool depth_texture = GLExtensions::support(oes_depth_texture) || GLExtensions::support(arb_depth_texture);
    if (!depth_texture && show_errors) {
        Log::error("We do not have the depth texture extension!!!\n");
    }
    bool framebuffers = GLExtensions::GenFramebuffers != nullptr;
    if (!framebuffers && show_errors) {
        Log::error("SceneShadow requires GL framebuffer support\n");
    }
    return depth_texture && framebuffers;
}

bool SceneShadow::load()
{
    running_ = false;
    return true;
}

void SceneShadow::unload() {}

bool SceneShadow::setup()
{
    if (!Scene::setup()) {
        return false;
    }
    priv_ = new ShadowPrivate(canvas_);
    if (!priv_->setup(options_)) {
        // Release what a partial setup made before dropping it.
        priv_->teardown();
        delete priv_;
        priv_ = nullptr;
        return false;
    }
    startTime_ = Util::get_timestamp_us() / 1000000.0;
    lastUpdateTime_ = startTime_;
    running_ = true;
    return true;
}

void SceneShadow::teardown()
{
    if (priv_) {
        priv_->teardown();
        delete priv_;
        priv_ = nullptr;
    }
    Scene::teardown();
}

void SceneShadow::update()
{
    Scene::update();
    if (priv_) {
        priv_->update(lastUpdateTime_ - startTime_);
    }
}

void SceneShadow::draw()
{
    if (priv_) {
        priv_->draw();
    }
}

Scene::ValidationResult SceneShadow::validate()
{
    return ValidationUnknown;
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
    if (model.needNormals()) {
        model.calculate_normals();
    }
    std::vector<std::pair<Model::AttribType, int>> attribs;
    attribs.push_back(std::pair<Model::AttribType, int>(Model::AttribTypePosition, 3));
    attribs.push_back(std::pair<Model::AttribType, int>(Model::AttribTypeNormal, 3));
    model.convert_to_mesh(mesh_, attribs);

    useVbo_ = options["use-vbo"].value == "true";
    bool interleave = options["interleave"].value == "true";
    mesh_.vbo_update_method(Mesh::VBOUpdateMethodMap);
    mesh_.interleave(interleave);
    if (useVbo_) {
        mesh_.build_vbo();
    } else {
        mesh_.build_array();
    }

    const LibMatrix::vec3& maxVec = model.maxVec();
    const LibMatrix::vec3& minVec = model.minVec();
    centerVec_ = maxVec + minVec;
    centerVec_ /= 2.0f;
    LibMatrix::vec3 diag = maxVec - minVec;
    float d = diag.length();
    radius_ = d / 2.0f;
    float fovy = 2.0f * atanf(radius_ / (2.0f + radius_));
    fovy /= static_cast<float>(M_PI);
    fovy *= 180.0f;
    float aspect = static_cast<float>(canvas_.width()) / static_cast<float>(canvas_.height());
    projection_.perspective(fovy, aspect, 2.0f, 50.0f);

    if (!depthTarget_.setup(canvas_.fbo(), canvas_.width(), canvas_.height())) {
        Log::error("Failed to set up the render target for the depth pass\n");
        return false;
    }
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
    modelview_.loadIdentity();
    modelview_.lookAt(lightPosition.x(), lightPosition.y(), lightPosition.z(), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    modelview_.rotate(rotation_, 0.0f, 1.0f, 0.0f);
    LibMatrix::mat4 mvp(projection_.getCurrent());
    mvp *= modelview_.getCurrent();
    modelview_.pop();

    depthTarget_.enable(mvp);
    Program& depth_program = depthTarget_.program();
    std::vector<int> attrib_locations;
    attrib_locations.push_back(depth_program["position"].location());
    attrib_locations.push_back(depth_program["normal"].location());
    mesh_.set_attrib_locations(attrib_locations);
    if (useVbo_) {
        mesh_.render_vbo();
    } else {
        mesh_.render_array();
    }
    depthTarget_.disable();

    ground_.draw();

    // The lit model from the camera.
    modelview_.push();
    modelview_.translate(-centerVec_.x(), -centerVec_.y(), -(centerVec_.z() + 2.0f + radius_));
    modelview_.rotate(rotation_, 0.0f, 1.0f, 0.0f);
    mvp = projection_.getCurrent();
    mvp *= modelview_.getCurrent();
    program_.start();
    program_["ModelViewProjectionMatrix"] = mvp;
    LibMatrix::mat4 normal_matrix(modelview_.getCurrent());
    normal_matrix.inverse().transpose();
    program_["NormalMatrix"] = normal_matrix;
    attrib_locations.clear();
    attrib_locations.push_back(program_["position"].location());
    attrib_locations.push_back(program_["normal"].location());
    mesh_.set_attrib_locations(attrib_locations);
    if (useVbo_) {
        mesh_.render_vbo();
    } else {
        mesh_.render_array();
    }
    modelview_.pop();
}

// The depth target

DepthRenderTarget::DepthRenderTarget()
    : canvas_width_(0), canvas_height_(0), width_(0), height_(0), tex_(0), fbo_(0), canvas_fbo_(0)
{
}

bool DepthRenderTarget::setup(unsigned int canvas_fbo, unsigned int width, unsigned int height)
{
    static const std::string vtx_shader_filename(Options::data_path + "/shaders/depth.vert");
    static const std::string frg_shader_filename(Options::data_path + "/shaders/depth.frag");

    ShaderSource vtx_source(vtx_shader_filename);
    ShaderSource frg_source(frg_shader_filename);
    if (!Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str())) {
        return false;
    }

    canvas_width_ = width;
    canvas_height_ = height;
    canvas_fbo_ = canvas_fbo;
    width_ = canvas_width_ * 2;
    height_ = canvas_height_ * 2;

    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    unsigned int max = static_cast<unsigned int>(max_size);
    if (max < width_ || max < height_) {
        float aspect = static_cast<float>(width) / static_cast<float>(height);
        width_ = max;
        height_ = static_cast<unsigned int>(max / aspect);
        Log::debug("DepthRenderTarget::setup: original texture size (%u x %u), clamped to (%u x %u)\n",
                   canvas_width_ * 2, canvas_height_ * 2, width_, height_);
    }

    glGenTextures(1, &tex_);
    glBindTexture(GL_TEXTURE_2D, tex_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, width_, height_, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);

    GLExtensions::GenFramebuffers(1, &fbo_);
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    GLExtensions::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex_, 0);
    unsigned int status = GLExtensions::CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::error("DepthRenderTarget::setup: glCheckFramebufferStatus failed (0x%x)\n", status);
        return false;
    }
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, canvas_fbo_);
    return true;
}

void DepthRenderTarget::teardown()
{
    Program::stop();
    program_.release();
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
    glVertexAttribPointer(positionLocation_, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(positionLocation_);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    modelview_.pop();
}
