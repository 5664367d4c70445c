#include "scene-jellyfish.h"

#include <cmath>
#include <cstdio>
#include <istream>
#include <memory>

#include "gl-headers.h"
#include "log.h"
#include "options.h"
#include "shader-source.h"
#include "texture.h"
#include "util.h"

// ---- GradientRenderer --------------------------------------------------------

bool GradientRenderer::init()
{
    static const std::string vtx_shader_filename(Options::data_path + "/shaders/gradient.vert");
    static const std::string frg_shader_filename(Options::data_path + "/shaders/gradient.frag");
    ShaderSource vtx_source(vtx_shader_filename);
    ShaderSource frg_source(frg_shader_filename);
    if (!Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str(), "None", "None")) {
        return false;
    }
    positionLocation_ = program_["position"].location();
    uvLocation_ = program_["uvIn"].location();

    vertices_ = {LibMatrix::vec2(-1.0f, -1.0f), LibMatrix::vec2(1.0f, -1.0f), LibMatrix::vec2(-1.0f, 1.0f),
                 LibMatrix::vec2(1.0f, 1.0f)};
    uvs_ = {LibMatrix::vec2(1.0f, 1.0f), LibMatrix::vec2(1.0f, 1.0f), LibMatrix::vec2(0.0f, 0.0f),
            LibMatrix::vec2(0.0f, 0.0f)};
    uvOffset_ = static_cast<uint32_t>(vertices_.size() * 8);

    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    bufferObject_ = buffer;
    glBindBuffer(GL_ARRAY_BUFFER, bufferObject_);
    glBufferData(GL_ARRAY_BUFFER, (vertices_.size() + uvs_.size()) * 8, nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, vertices_.size() * 8, &vertices_.front());
    glBufferSubData(GL_ARRAY_BUFFER, uvOffset_, uvs_.size() * 8, &uvs_.front());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void GradientRenderer::draw()
{
    static const LibMatrix::vec3 lightBlue(0.36078432f, 0.58431375f, 1.0f);
    static const LibMatrix::vec3 darkBlue(0.07450981f, 0.15686275f, 0.61960787f);

    glBindBuffer(GL_ARRAY_BUFFER, bufferObject_);
    program_.start();
    program_["color1"] = lightBlue;
    program_["color2"] = darkBlue;
    glEnableVertexAttribArray(positionLocation_);
    glEnableVertexAttribArray(uvLocation_);
    glVertexAttribPointer(positionLocation_, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glVertexAttribPointer(uvLocation_, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const GLvoid*>(uintptr_t{uvOffset_}));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(positionLocation_);
    glDisableVertexAttribArray(uvLocation_);
    Program::stop();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GradientRenderer::cleanup()
{
    Program::stop();
    program_.release();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GLuint buffer = bufferObject_;
    glDeleteBuffers(1, &buffer);
    bufferObject_ = 0;
}

// ---- JellyfishPrivate --------------------------------------------------------

namespace {

// "key x y z": the three values between and after the first three spaces.
bool read_vec3(const std::string& line, LibMatrix::vec3& v)
{
    size_t s1 = line.find(' ');
    size_t s2 = s1 == std::string::npos ? s1 : line.find(' ', s1 + 1);
    size_t s3 = s2 == std::string::npos ? s2 : line.find(' ', s2 + 1);
    if (s3 == std::string::npos) {
        Log::error("Bad element '%s'\n", line.c_str());
        v = LibMatrix::vec3(0.0f, 0.0f, 0.0f);
        return false;
    }
    size_t s4 = line.find(' ', s3 + 1);
    float x = Util::fromString<float>(line.substr(s1 + 1, s2 - s1 - 1));
    float y = Util::fromString<float>(line.substr(s2 + 1, s3 - s2 - 1));
    float z = Util::fromString<float>(
        line.substr(s3 + 1, s4 == std::string::npos ? std::string::npos : s4 - s3 - 1));
    v = LibMatrix::vec3(x, y, z);
    return true;
}

}  // namespace

JellyfishPrivate::JellyfishPrivate()
    : dataMap_(),
      bufferObjects_(),
      textureObjects_(),
      whichCaustic_(1),
      positionLocation_(0),
      normalLocation_(0),
      colorLocation_(0),
      texcoordLocation_(0),
      viewportSet_(false),
      lightPosition_(10.0f, 40.0f, -60.0f),
      lightColor_(0.8f, 1.3f, 1.1f, 1.0f),
      lightRadius_(200.0f),
      ambientColor_(0.3f, 0.2f, 1.0f, 1.0f),
      fresnelColor_(0.8f, 0.7f, 0.6f, 1.1f),
      fresnelPower_(1.0f),
      rotation_(0.0f),
      currentTime_(0.0f),
      lastUpdateTime_(0.0),
      cullFace_(0),
      depthTest_(0),
      blend_(0),
      blendFuncSrc_(0),
      blendFuncDst_(0),
      stateSaved_(false),
      gradientMade_(false)
{
}

JellyfishPrivate::~JellyfishPrivate() {}

bool JellyfishPrivate::load_obj(const std::string& filename)
{
    Log::debug("Loading model from file '%s'\n", filename.c_str());
    std::unique_ptr<std::istream> input(Util::get_resource(filename));
    if (!input || !input->good()) {
        Log::error("Failed to open '%s'\n", filename.c_str());
        return false;
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(*input, line)) {
        lines.push_back(line);
    }

    for (const std::string& l : lines) {
        std::string keyword = l.substr(0, l.find(' '));
        LibMatrix::vec3 v;
        if (keyword == "v") {
            read_vec3(l, v);
            positions_.push_back(v);
        } else if (keyword == "vn") {
            read_vec3(l, v);
            normals_.push_back(v);
        } else if (keyword == "vc") {
            read_vec3(l, v);
            colors_.push_back(v);
        } else if (keyword == "vt") {
            read_vec3(l, v);
            texcoords_.push_back(v);
        } else if (keyword == "i") {
            size_t sp = l.find(' ');
            if (sp == std::string::npos) {
                Log::error("Bad element '%s'\n", l.c_str());
                indices_.push_back(0);
            } else {
                indices_.push_back(Util::fromString<uint16_t>(l.substr(sp + 1)));
            }
        }
    }
    Log::debug("Object populated with %u vertices %u normals %u colors %u texcoords and %u indices.\n",
               static_cast<unsigned>(positions_.size()), static_cast<unsigned>(normals_.size()),
               static_cast<unsigned>(colors_.size()), static_cast<unsigned>(texcoords_.size()),
               static_cast<unsigned>(indices_.size()));

    // The four blocks are drawn by one index: they must match, and every
    // index must lie inside them.
    size_t n = positions_.size();
    if (normals_.size() != n || colors_.size() != n || texcoords_.size() != n || n > kMaxVertices) {
        Log::error("Model file '%s' has unequal or too many vertex elements\n", filename.c_str());
        return false;
    }
    for (uint16_t index : indices_) {
        if (index >= n) {
            Log::error("Model file '%s' has index %u past its %u vertices\n", filename.c_str(),
                       static_cast<unsigned>(index), static_cast<unsigned>(n));
            return false;
        }
    }
    return true;
}

bool JellyfishPrivate::initialize()
{
    static const std::string model_filename(Options::data_path + "/models/jellyfish.jobj");
    static const std::string vtx_shader_filename(Options::data_path + "/shaders/jellyfish.vert");
    static const std::string frg_shader_filename(Options::data_path + "/shaders/jellyfish.frag");

    if (!load_obj(model_filename)) {
        return false;
    }

    uint32_t block = static_cast<uint32_t>(positions_.size() * 12);
    dataMap_.positionOffset = 0;
    dataMap_.positionSize = block;
    dataMap_.normalOffset = dataMap_.positionOffset + dataMap_.positionSize;
    dataMap_.normalSize = static_cast<uint32_t>(normals_.size() * 12);
    dataMap_.colorOffset = dataMap_.normalOffset + dataMap_.normalSize;
    dataMap_.colorSize = static_cast<uint32_t>(colors_.size() * 12);
    dataMap_.texcoordOffset = dataMap_.colorOffset + dataMap_.colorSize;
    dataMap_.texcoordSize = static_cast<uint32_t>(texcoords_.size() * 12);
    dataMap_.totalSize = dataMap_.positionSize + dataMap_.normalSize + dataMap_.colorSize + dataMap_.texcoordSize;

    double t = Util::get_timestamp_us() / 1000.0;
    lastUpdateTime_ = t;
    currentTime_ = static_cast<float>((static_cast<uint64_t>(t) % 100000000) / 1000.0);
    whichCaustic_ = static_cast<uint32_t>(currentTime_ * 30.0) % 32 + 1;
    rotation_ = 0.0f;

    gradientMade_ = true;
    if (!gradient_.init()) {
        return false;
    }

    ShaderSource vtx_source(vtx_shader_filename);
    ShaderSource frg_source(frg_shader_filename);
    frg_source.precision(ShaderSource::Precision(",high,,"));
    if (!Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str(), "None", "None")) {
        return false;
    }
    positionLocation_ = program_["aVertexPosition"].location();
    normalLocation_ = program_["aVertexNormal"].location();
    colorLocation_ = program_["aVertexColor"].location();
    texcoordLocation_ = program_["aTextureCoord"].location();

    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    bufferObjects_[0] = buffers[0];
    bufferObjects_[1] = buffers[1];
    glBindBuffer(GL_ARRAY_BUFFER, bufferObjects_[0]);
    glBufferData(GL_ARRAY_BUFFER, dataMap_.totalSize, nullptr, GL_STATIC_DRAW);
    if (!positions_.empty()) {
        glBufferSubData(GL_ARRAY_BUFFER, dataMap_.positionOffset, dataMap_.positionSize, &positions_.front());
        glBufferSubData(GL_ARRAY_BUFFER, dataMap_.normalOffset, dataMap_.normalSize, &normals_.front());
        glBufferSubData(GL_ARRAY_BUFFER, dataMap_.colorOffset, dataMap_.colorSize, &colors_.front());
        glBufferSubData(GL_ARRAY_BUFFER, dataMap_.texcoordOffset, dataMap_.texcoordSize, &texcoords_.front());
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferObjects_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices_.size() * sizeof(uint16_t),
                 indices_.empty() ? nullptr : &indices_.front(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    // Alone this scene may be the first to use the texture table.
    Texture::find_textures();
    GLuint texture = 0;
    if (!Texture::load("jellyfish256", &texture, GL_LINEAR, GL_LINEAR, 0) || texture == 0) {
        textureObjects_[0] = texture;
        Log::error("Jellyfish texture set up failed!!!\n");
        return false;
    }
    textureObjects_[0] = texture;
    glBindTexture(GL_TEXTURE_2D, 0);

    for (unsigned int k = 1; k <= 32; k++) {
        char name[32];
        snprintf(name, sizeof(name), "jellyfish-caustics-%02u", k);
        texture = 0;
        bool loaded = Texture::load(name, &texture, GL_LINEAR, GL_LINEAR, 0);
        textureObjects_[k] = texture;
        if (!loaded || texture == 0) {
            Log::error("Caustics texture[%u] set up failed!!!\n", k);
            return false;
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    cullFace_ = glIsEnabled(GL_CULL_FACE);
    depthTest_ = glIsEnabled(GL_DEPTH_TEST);
    blend_ = glIsEnabled(GL_BLEND);
    GLint value = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    blendFuncSrc_ = value;
    glGetIntegerv(GL_BLEND_DST_RGB, &value);
    blendFuncDst_ = value;
    stateSaved_ = true;

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    return true;
}

void JellyfishPrivate::update_viewport(const LibMatrix::vec2& viewport)
{
    if (viewportSet_ && viewport_.x() == viewport.x() && viewport_.y() == viewport.y()) {
        return;
    }
    viewport_ = viewport;
    viewportSet_ = true;
    projection_.loadIdentity();
    projection_.perspective(30.0f, viewport_.x() / viewport_.y(), 20.0f, 120.0f);
}

void JellyfishPrivate::update_time()
{
    double t = Util::get_timestamp_us() / 1000.0;
    rotation_ += static_cast<float>(2.0 * (t - lastUpdateTime_) / 1000.0);
    currentTime_ = static_cast<float>((static_cast<uint64_t>(t) % 100000000) / 1000.0);
    whichCaustic_ = static_cast<uint32_t>(currentTime_ * 30.0) % 32 + 1;
    lastUpdateTime_ = t;
}

void JellyfishPrivate::draw()
{
    gradient_.draw();

    world_.push();
    float r = rotation_;
    world_.translate(0.0f, 5.0f, -75.0f);
    world_.rotate(30.0f * std::sin(r / 10.0f), 0.0f, 1.0f, 0.0f);
    world_.rotate(30.0f * std::sin(r / 20.0f), 1.0f, 0.0f, 0.0f);
    world_.scale(5.0f, 5.0f, 5.0f);
    world_.translate(0.0f, 2.5f * std::sin(r / 10.0f), 0.0f);

    LibMatrix::mat4 world_view_proj(projection_.getCurrent());
    world_view_proj *= world_.getCurrent();
    LibMatrix::mat4 inv_transpose(world_.getCurrent());
    inv_transpose.inverse().transpose();

    program_.start();
    program_["uWorld"] = world_.getCurrent();
    program_["uWorldViewProj"] = world_view_proj;
    program_["uWorldInvTranspose"] = inv_transpose;
    program_["uCurrentTime"] = currentTime_;
    program_["uLightPos"] = lightPosition_;
    program_["uLightRadius"] = lightRadius_;
    program_["uLightCol"] = lightColor_;
    program_["uAmbientCol"] = ambientColor_;
    program_["uFresnelCol"] = fresnelColor_;
    program_["uFresnelPower"] = fresnelPower_;

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textureObjects_[0]);
    program_["uSampler"] = 0;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, textureObjects_[whichCaustic_]);
    program_["uSampler1"] = 1;

    glBindBuffer(GL_ARRAY_BUFFER, bufferObjects_[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferObjects_[1]);
    const int32_t locations[4] = {positionLocation_, normalLocation_, colorLocation_, texcoordLocation_};
    const uint32_t offsets[4] = {dataMap_.positionOffset, dataMap_.normalOffset, dataMap_.colorOffset,
                                 dataMap_.texcoordOffset};
    for (int i = 0; i < 4; i++) {
        glEnableVertexAttribArray(locations[i]);
        glVertexAttribPointer(locations[i], 3, GL_FLOAT, GL_FALSE, 0,
                              reinterpret_cast<const GLvoid*>(uintptr_t{offsets[i]}));
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_SHORT, nullptr);
    for (int i = 0; i < 4; i++) {
        glDisableVertexAttribArray(locations[i]);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    Program::stop();
    world_.pop();
}

void JellyfishPrivate::cleanup()
{
    if (stateSaved_) {
        glBlendFunc(blendFuncSrc_, blendFuncDst_);
        if (!blend_) glDisable(GL_BLEND);
        if (cullFace_) glEnable(GL_CULL_FACE);
        if (depthTest_) glEnable(GL_DEPTH_TEST);
        stateSaved_ = false;
    }
    Program::stop();
    program_.release();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Names never made are 0, which GL ignores.
    GLuint textures[33];
    for (int i = 0; i < 33; i++) textures[i] = textureObjects_[i];
    glDeleteTextures(33, textures);
    GLuint buffers[2] = {bufferObjects_[0], bufferObjects_[1]};
    glDeleteBuffers(2, buffers);
    for (uint32_t& t : textureObjects_) t = 0;
    bufferObjects_[0] = bufferObjects_[1] = 0;
    if (gradientMade_) {
        gradient_.cleanup();
        gradientMade_ = false;
    }
}

// ---- SceneJellyfish ----------------------------------------------------------

SceneJellyfish::SceneJellyfish(Canvas& canvas) : Scene(canvas, "jellyfish"), priv_(nullptr) {}

SceneJellyfish::~SceneJellyfish()
{
    delete priv_;
}

bool SceneJellyfish::load()
{
    running_ = false;
    return true;
}

void SceneJellyfish::unload() {}

bool SceneJellyfish::setup()
{
    if (!Scene::setup()) {
        return false;
    }
    delete priv_;
    priv_ = new JellyfishPrivate();
    if (!priv_->initialize()) {
        return false;
    }
    start_running();
    return true;
}

void SceneJellyfish::teardown()
{
    // Teardown also follows a base setup that failed before any state.
    if (priv_) {
        priv_->cleanup();
    }
    Scene::teardown();
}

void SceneJellyfish::update()
{
    Scene::update();
    if (priv_) {
        priv_->update_viewport(LibMatrix::vec2(static_cast<float>(canvas_.width()), static_cast<float>(canvas_.height())));
        priv_->update_time();
    }
}

void SceneJellyfish::draw()
{
    if (priv_) {
        priv_->draw();
    }
}

Scene::ValidationResult SceneJellyfish::validate()
{
    return Scene::ValidationUnknown;
}
