/*
 * Draws a spinning asteroid whose relief comes from geometry, a normal map or a height map.
 * setup() maps the bump-render option to one of the setup_model methods, which differ in the files
 * and vertex attributes they pass to setup_mode(). That function fills the shared mesh, program
 * and texture, and setup() then builds the vertex buffer and starts the program. draw() is the
 * same for every mode, while validate() needs a separate reference colour for each.
 */
#include "scene-bump.h"

#include <cmath>

#include "gl-headers.h"
#include "log.h"
#include "model.h"
#include "options.h"
#include "scene-model-common.h"
#include "scene-pixel-check.h"
#include "shader-source.h"
#include "stack.h"
#include "texture.h"
#include "util.h"

namespace {

// Attribute kind and its component count; the order of entries is the order in the vertex.
typedef std::vector<std::pair<Model::AttribType, int>> AttribList;

void add_lighting(ShaderSource& frg_source)
{
    static const LibMatrix::vec4 lightPosition(20.0f, 20.0f, 10.0f, 1.0f);
    // Halfway between the direction to the light and a viewer along +z, worked out once. (20, 20,
    // 10) has length 30 and normalizes to (0.67, 0.67, 0.33); adding (0, 0, 1) and normalizing
    // again gives about (0.41, 0.41, 0.82). The light direction is taken from the origin, so it is
    // the same for the whole model.
    static const LibMatrix::vec3 halfVector = [] {
        LibMatrix::vec3 l(lightPosition.x(), lightPosition.y(), lightPosition.z());
        l.normalize();
        LibMatrix::vec3 h = l + LibMatrix::vec3(0.0f, 0.0f, 1.0f);
        h.normalize();
        return h;
    }();
    frg_source.add_const("LightSourcePosition", lightPosition);
    frg_source.add_const("LightSourceHalfVector", halfVector);
}

const AttribList& position_normal()
{
    static const AttribList list{{Model::AttribTypePosition, 3}, {Model::AttribTypeNormal, 3}};
    return list;
}

const AttribList& position_normal_texcoord_tangent()
{
    // Eleven components per vertex. Callers must list the four shader names in this same order.
    static const AttribList list{{Model::AttribTypePosition, 3},
                                 {Model::AttribTypeNormal, 3},
                                 {Model::AttribTypeTexcoord, 2},
                                 {Model::AttribTypeTangent, 3}};
    return list;
}

}  // namespace

SceneBump::SceneBump(Canvas& canvas)
    : Scene(canvas, "bump"), texture_(0), rotation_(0.0f), rotationSpeed_(0.0f)
{
    options_["bump-render"] = Scene::Option("bump-render", "off", "How to render bumps",
                                            "off,normals,normals-tangent,height,high-poly");
}

SceneBump::~SceneBump() {}

bool SceneBump::load()
{
    // Degrees per second: one turn in ten seconds.
    rotationSpeed_ = 36.0f;
    running_ = false;
    return true;
}

void SceneBump::unload() {}

// One mode's model, shaders and texture. attribs and names go in the same
// order; texture is empty for the untextured modes.
static bool setup_mode(Program& program, Mesh& mesh, uint32_t& texture, const std::string& model_name,
                       bool compute_normals, const AttribList& attribs, const std::vector<std::string>& names,
                       const std::string& vtx_shader_filename, const std::string& frg_shader_filename,
                       const std::string& texture_name, bool height_steps)
{
    Model model;
    if (!model.load(model_name)) {
        return false;
    }
    // Normals are computed for a model that lacks them, and skipped when the caller's vertex
    // layout has none.
    if (compute_normals && model.needNormals()) {
        model.calculate_normals();
    }
    model.convert_to_mesh(mesh, attribs);

    ShaderSource vtx_source(vtx_shader_filename);
    ShaderSource frg_source(frg_shader_filename);
    add_lighting(frg_source);
    if (height_steps) {
        // One texel of a map 1024 texels wide and high. The step is fixed here and not read from
        // the loaded image, so it has to change together with the map's size.
        frg_source.add_const("TextureStepX", 1.0f / 1024.0f);
        frg_source.add_const("TextureStepY", 1.0f / 1024.0f);
    }
    if (!Scene::load_shaders_from_strings(program, vtx_source.str(), frg_source.str(), "None", "None")) {
        return false;
    }

    // Looked up after the program is built, because linking is what assigns attribute locations.
    std::vector<int> attrib_locations;
    for (const std::string& name : names) {
        attrib_locations.push_back(program[name].location());
    }
    mesh.set_attrib_locations(attrib_locations);

    // Untextured modes leave texture as it was, which is 0 after construction or teardown().
    if (texture_name.empty()) {
        return true;
    }
    return Texture::load(texture_name, &texture, GL_NEAREST, GL_NEAREST, 0);
}

bool SceneBump::setup_model_plain(const std::string& type)
{
    static const std::string vtx_shader_filename(Options::data_path + "/shaders/bump-poly.vert");
    static const std::string frg_shader_filename(Options::data_path + "/shaders/bump-poly.frag");
    // "off" and "high-poly" share their shaders and differ in geometry alone; a value other than
    // "high-poly" gets the low model.
    const char* model = type == "high-poly" ? "asteroid-high" : "asteroid-low";
    return setup_mode(program_, mesh_, texture_, model, true, position_normal(), {"position", "normal"},
                      vtx_shader_filename, frg_shader_filename, "", false);
}

bool SceneBump::setup_model_normals()
{
    static const std::string vtx_shader_filename(Options::data_path + "/shaders/bump-normals.vert");
    static const std::string frg_shader_filename(Options::data_path + "/shaders/bump-normals.frag");
    // The vertices carry no normals here, which is why setup_mode() is told not to compute them.
    static const AttribList attribs{{Model::AttribTypePosition, 3}, {Model::AttribTypeTexcoord, 2}};
    return setup_mode(program_, mesh_, texture_, "asteroid-low", false, attribs, {"position", "texcoord"},
                      vtx_shader_filename, frg_shader_filename, "asteroid-normal-map", false);
}

bool SceneBump::setup_model_normals_tangent()
{
    static const std::string vtx_shader_filename(Options::data_path + "/shaders/bump-normals-tangent.vert");
    static const std::string frg_shader_filename(Options::data_path + "/shaders/bump-normals-tangent.frag");
    return setup_mode(program_, mesh_, texture_, "asteroid-low", true, position_normal_texcoord_tangent(),
                      {"position", "normal", "texcoord", "tangent"}, vtx_shader_filename, frg_shader_filename,
                      "asteroid-normal-map-tangent", false);
}

bool SceneBump::setup_model_height()
{
    static const std::string vtx_shader_filename(Options::data_path + "/shaders/bump-height.vert");
    static const std::string frg_shader_filename(Options::data_path + "/shaders/bump-height.frag");
    // Same vertex layout as the tangent mode, but the final true also gives the fragment shader
    // its texture steps.
    return setup_mode(program_, mesh_, texture_, "asteroid-low", true, position_normal_texcoord_tangent(),
                      {"position", "normal", "texcoord", "tangent"}, vtx_shader_filename, frg_shader_filename,
                      "asteroid-height-map", true);
}

bool SceneBump::setup()
{
    if (!Scene::setup()) {
        return false;
    }

    const std::string& bump_render = options_["bump-render"].value;
    // Both scans come before the setup_model calls, which load models and textures by bare name.
    Texture::find_textures();
    Model::find_models();

    bool ok = false;
    if (bump_render == "normals") {
        ok = setup_model_normals();
    } else if (bump_render == "normals-tangent") {
        ok = setup_model_normals_tangent();
    } else if (bump_render == "height") {
        ok = setup_model_height();
    } else {
        ok = setup_model_plain(bump_render);
    }
    if (!ok) {
        return false;
    }

    mesh_.build_vbo();
    program_.start();
    // Uniforms are set on the started program. Both samplers can point to unit 0 because a mode
    // loads at most one map, and draw() binds it there.
    program_["NormalMap"] = 0;
    program_["HeightMap"] = 0;

    rotation_ = 0.0f;
    start_running();
    return true;
}

void SceneBump::teardown()
{
    mesh_.reset();
    Program::stop();
    program_.release();
    GLuint texture = texture_;
    // GL ignores the name 0 here, so untextured modes need no special case.
    glDeleteTextures(1, &texture);
    texture_ = 0;
    Scene::teardown();
}

void SceneBump::update()
{
    Scene::update();
    rotation_ = rotationSpeed_ * (lastUpdateTime_ - startTime_);
}

void SceneBump::draw()
{
    LibMatrix::Stack4 model_view;
    model_view.translate(0.0f, 0.0f, -3.5f);
    model_view.rotate(rotation_, 0.0f, 1.0f, 0.0f);
    // The rotation acts first, then the shift of 3.5 away from the eye, then the projection.
    program_["ModelViewProjectionMatrix"] = canvas_.projection() * model_view.getCurrent();

    program_["NormalMatrix"] = normal_matrix(model_view.getCurrent());

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    mesh_.render_vbo();
}

Scene::ValidationResult SceneBump::validate()
{
    static const double radius_3d(std::sqrt(3.0));

    // The reference colours belong to the model at angle zero, so a turned model can't be judged.
    if (rotation_ != 0) {
        return Scene::ValidationUnknown;
    }
    const std::string& bump_render = options_["bump-render"].value;
    Canvas::Pixel ref;
    if (bump_render == "off") {
        ref = Canvas::Pixel(0x81, 0x81, 0x81, 0xff);
    } else if (bump_render == "high-poly") {
        ref = Canvas::Pixel(0x9c, 0x9c, 0x9c, 0xff);
    } else if (bump_render == "normals") {
        ref = Canvas::Pixel(0xa4, 0xa4, 0xa4, 0xff);
    } else if (bump_render == "normals-tangent") {
        ref = Canvas::Pixel(0x99, 0x99, 0x99, 0xff);
    } else if (bump_render == "height") {
        ref = Canvas::Pixel(0x9d, 0x9d, 0x9d, 0xff);
    } else {
        return Scene::ValidationUnknown;
    }

    return check_scene_pixel(canvas_, canvas_.width() / 2, canvas_.height() / 2, ref, radius_3d);
}
