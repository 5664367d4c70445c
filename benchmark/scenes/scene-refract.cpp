#include "scene-refract.h"

#include <cmath>

#include "gl-headers.h"
#include "log.h"
#include "model.h"
#include "options.h"
#include "shader-source.h"
#include "texture.h"
#include "util.h"

namespace {
const LibMatrix::vec4 lightPosition(1.0f, 1.0f, 2.0f, 1.0f);

std::string model_names()
{
    std::string names;
    for (const auto& entry : Model::find_models()) {
        if (!names.empty()) names += ",";
        names += entry.first;
    }
    return names;
}

std::string texture_names()
{
    std::string names;
    for (const auto& entry : Texture::find_textures()) {
        if (!names.empty()) names += ",";
        names += entry.first;
    }
    return names;
}
}  // namespace

SceneRefract::SceneRefract(Canvas& canvas) : Scene(canvas, "refract"), priv_(nullptr)
{
    static const std::string models = model_names();
    static const std::string textures = texture_names();
    options_["model"] = Scene::Option("model", "bunny", "Which model to use", models);
    options_["texture"] = Scene::Option("texture", "starfield1", "Which texture to use", textures);
    options_["index"] = Scene::Option("index", "1.2", "Index of refraction of the medium to simulate");
    options_["use-vbo"] = Scene::Option("use-vbo", "true", "Whether to use VBOs for rendering", "false,true");
    options_["interleave"] =
        Scene::Option("interleave", "false", "Whether to interleave vertex attribute data", "false,true");
}

SceneRefract::~SceneRefract()
{
    delete priv_;
}

bool SceneRefract::supported(bool show_errors)
{
    static const std::string oes_depth_texture("GL_OES_depth_texture");
    static const std::string arb_depth_texture("GL_ARB_depth_texture");
    bool depth_texture = GLExtensions::support(oes_depth_texture) || GLExtensions::support(arb_depth_texture);
    if (!depth_texture && show_errors) {
        Log::error("We do not have the depth texture extension!!!\n");
    }
    bool framebuffers = GLExtensions::GenFramebuffers != nullptr;
    if (!framebuffers && show_errors) {
        Log::error("SceneRefract requires GL framebuffer support\n");
    }
    return depth_texture && framebuffers;
}

bool SceneRefract::load()
{
    running_ = false;
    return true;
}

void SceneRefract::unload() {}

bool SceneRefract::setup()
{
    if (!supported(false)) {
        return false;
    }
    if (!Scene::setup()) {
        return false;
    }
    priv_ = new RefractPrivate(canvas_);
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

void SceneRefract::teardown()
{
    if (priv_) {
        priv_->teardown();
        delete priv_;
        priv_ = nullptr;
    }
    Scene::teardown();
}

void SceneRefract::update()
{
    Scene::update();
    if (priv_) {
        priv_->update(lastUpdateTime_ - startTime_);
    }
}

void SceneRefract::draw()
{
    if (priv_) {
        priv_->draw();
    }
}

Scene::ValidationResult SceneRefract::validate()
{
    return ValidationUnknown;
}

// Private state of one run

RefractPrivate::RefractPrivate(Canvas& canvas)
    : canvas_(canvas), centerVec_(), orientModel_(false), orientationAngle_(0), radius_(0), rotation_(0),
      rotationSpeed_(36.0f), texture_(0), useVbo_(true)
{
}

bool RefractPrivate::setup(std::map<std::string, Scene::Option>& options)
{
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
    const std::string& whichModel = options["model"].value;
    if (!model.load(whichModel)) {
        return false;
    }
    if (whichModel == "buddha" || whichModel == "dragon") {
        orientModel_ = true;
        orientationAngle_ = -90.0f;
        orientationVec_ = LibMatrix::vec3(1.0f, 0.0f, 0.0f);
    } else if (whichModel == "armadillo") {
        orientModel_ = true;
        orientationAngle_ = 180.0f;
        orientationVec_ = LibMatrix::vec3(0.0f, 1.0f, 0.0f);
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
    projection_.perspective(fovy, aspect, 2.0f, 2.0f + d);

    // Model space to the [0, 1] coordinates of the distance textures.
    LibMatrix::Stack4 light;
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

    glBindTexture(GL_TEXTURE_2D, depthTarget_.colorTexture());
    if (GLExtensions::GenerateMipmap) {
        GLExtensions::GenerateMipmap(GL_TEXTURE_2D);
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    // The refracted image from the camera.
    modelview_.push();
    modelview_.translate(-centerVec_.x(), -centerVec_.y(), -(centerVec_.z() + 2.0f + radius_));
    modelview_.rotate(rotation_, 0.0f, 1.0f, 0.0f);
    if (orientModel_) {
        modelview_.rotate(orientationAngle_, orientationVec_.x(), orientationVec_.y(), orientationVec_.z());
    }
    mvp = projection_.getCurrent();
    mvp *= modelview_.getCurrent();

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
    LibMatrix::mat4 normal_matrix(modelview_.getCurrent());
    normal_matrix.inverse().transpose();
    program_["NormalMatrix"] = normal_matrix;
    program_["LightMatrix"] = light_;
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

// The depth and normal target

DistanceRenderTarget::DistanceRenderTarget()
    : canvas_width_(0), canvas_height_(0), width_(0), height_(0), fbo_(0), canvas_fbo_(0)
{
    tex_[DEPTH] = tex_[COLOR] = 0;
}

bool DistanceRenderTarget::setup(unsigned int canvas_fbo, unsigned int width, unsigned int height)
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
    width_ = canvas_width_ * 2;
    height_ = canvas_height_ * 2;
    canvas_fbo_ = canvas_fbo;

    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    unsigned int max = static_cast<unsigned int>(max_size);
    if (max < width_ || max < height_) {
        float aspect = static_cast<float>(width) / static_cast<float>(height);
        width_ = max;
        height_ = static_cast<unsigned int>(max / aspect);
        Log::debug("DistanceRenderTarget::setup: original texture size (%u x %u), clamped to (%u x %u)\n",
                   canvas_width_ * 2, canvas_height_ * 2, width_, height_);
    }

    glGenTextures(2, &tex_[0]);
    glBindTexture(GL_TEXTURE_2D, tex_[DEPTH]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, width_, height_, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, tex_[COLOR]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (!GLExtensions::GenerateMipmap) {
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);

    GLExtensions::GenFramebuffers(1, &fbo_);
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    GLExtensions::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex_[DEPTH], 0);
    GLExtensions::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_[COLOR], 0);
    unsigned int status = GLExtensions::CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::error("DistanceRenderTarget::setup: glCheckFramebufferStatus failed (0x%x)\n", status);
        return false;
    }
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, canvas_fbo_);
    return true;
}

void DistanceRenderTarget::teardown()
{
    Program::stop();
    program_.release();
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
    glCullFace(GL_FRONT);
}

void DistanceRenderTarget::disable()
{
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, canvas_fbo_);
    glViewport(0, 0, canvas_width_, canvas_height_);
    glCullFace(GL_BACK);
}
