/*
 * Draws quads that turn at individual speeds while one shared scale stretches and flips them.
 * setup() checks the quad count, picks the speeds, loads shaders to suit the options, and then
 * fills the mesh, which needs the loaded program for its attribute locations. Each frame update()
 * turns elapsed time into rotations_ and scale_, and draw() issues the same mesh once per quad
 * with a new matrix. The program started in setup() must stay current, because draw() only sets
 * uniforms. teardown() turns culling back on and blending off.
 */
#include "scene-pulsar.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "gl-headers.h"
#include "log.h"
#include "options.h"
#include "scene-pixel-check.h"
#include "shader-source.h"
#include "texture.h"
#include "util.h"

ScenePulsar::ScenePulsar(Canvas& canvas) : Scene(canvas, "pulsar"), numQuads_(0), texture_(0)
{
    options_["quads"] = Scene::Option("quads", "5", "Number of quads to render");
    options_["texture"] = Scene::Option("texture", "false", "Enable texturing", "false,true");
    options_["light"] = Scene::Option("light", "false", "Enable lighting", "false,true");
    options_["random"] = Scene::Option("random", "false", "Enable random rotation speeds", "false,true");
}

ScenePulsar::~ScenePulsar() {}

bool ScenePulsar::load()
{
    scale_ = LibMatrix::vec3(1.0f, 1.0f, 1.0f);
    running_ = false;
    return true;
}

void ScenePulsar::unload() {}

// The parsed number is stored in quads even when it is refused, so use it only after a true
// result. The limit itself is allowed: 10000 passes, 10001 fails.
bool ScenePulsar::read_quad_count(const std::string& text, int& quads)
{
    quads = Util::fromString<int>(text);
    if (quads > kMaxQuads) {
        Log::info("Warning: option '%s' must not exceed %d\n", "quads", kMaxQuads);
        return false;
    }
    return true;
}

// Takes the fractional parts of multiples of pi and e, which gives uneven but repeatable speeds
// between 0 and 5. For i = 0 that is 0.1416 * 5 = 0.708 about x and 0.7183 * 5 = 3.591 about y.
// The i + 1 keeps quad 0 from standing still.
LibMatrix::vec3 ScenePulsar::fixed_rotation_speed(int i)
{
    float integral;
    float x = modff((i + 1) * static_cast<float>(M_PI), &integral) * 5.0f;
    float y = modff((i + 1) * static_cast<float>(M_E), &integral) * 5.0f;
    return LibMatrix::vec3(x, y, 0.0f);
}

bool ScenePulsar::setup()
{
    if (!Scene::setup()) {
        return false;
    }
    // The quads turn their backs to the camera and a negative scale reverses their winding, so
    // with culling on they would vanish part of the time.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Colour is blended by source alpha, while the GL_ZERO, GL_ONE pair leaves the alpha already
    // in the framebuffer unchanged.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);

    if (!read_quad_count(options_["quads"].value, numQuads_)) {
        return false;
    }
    bool random = options_["random"].value == "true";
    srand(static_cast<unsigned>(time(nullptr)));
    // Both vectors are refilled together to numQuads_ entries, because update() indexes them
    // without a bounds check.
    rotations_.clear();
    rotationSpeeds_.clear();
    for (int i = 0; i < numQuads_; i++) {
        rotations_.push_back(LibMatrix::vec3());
        if (random) {
            float x = static_cast<float>(rand() / 2147483648.0 * 5.0);
            float y = static_cast<float>(rand() / 2147483648.0 * 5.0);
            rotationSpeeds_.push_back(LibMatrix::vec3(x, y, 0.0f));
        } else {
            rotationSpeeds_.push_back(fixed_rotation_speed(i));
        }
    }

    bool texture = options_["texture"].value == "true";
    bool light = options_["light"].value == "true";
    std::string vtx_shader_filename = Options::data_path + (light ? "/shaders/pulsar-light.vert" : "/shaders/pulsar.vert");
    std::string frg_shader_filename =
        Options::data_path + (texture ? "/shaders/light-basic-tex.frag" : "/shaders/light-basic.frag");
    if (texture) {
        Texture::find_textures();
        if (!Texture::load("crate-base", &texture_, GL_NEAREST, GL_NEAREST, 0)) {
            return false;
        }
    }

    ShaderSource vtx_source(vtx_shader_filename);
    ShaderSource frg_source(frg_shader_filename);
    if (light) {
        static const LibMatrix::vec4 lightPosition(-20.0f, 20.0f, -20.0f, 1.0f);
        vtx_source.add_const("LightSourcePosition", lightPosition);
    }
    if (!Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str())) {
        return false;
    }

    create_and_setup_mesh();
    program_.start();
    start_running();
    return true;
}

void ScenePulsar::teardown()
{
    Program::stop();
    program_.release();
    if (options_["texture"].value == "true") {
        glDeleteTextures(1, &texture_);
        texture_ = 0;
    }
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    mesh_.reset();
    Scene::teardown();
}

void ScenePulsar::update()
{
    Scene::update();
    double elapsed = lastUpdateTime_ - startTime_;
    // Speeds are in degrees per sixtieth of a second, so rotation follows the clock and not the
    // real frame rate. After 2 seconds frames is 120, and a speed of 0.708 gives about 85 degrees.
    float frames = static_cast<float>(elapsed * 60.0);
    for (int i = 0; i < numQuads_; i++) {
        rotations_[i] = rotationSpeeds_[i] * frames;
    }
    // One axis is widest when the other is flat: x and y start at (10, 0) and reach (0, 10) after
    // about 5.65 seconds. A full cycle takes 2 * pi * 3.6, about 22.6 seconds.
    scale_ = LibMatrix::vec3(static_cast<float>(10.0 * cos(elapsed / 3.6)),
                             static_cast<float>(10.0 * sin(elapsed / 3.6)), 1.0f);
}

void ScenePulsar::draw()
{
    if (options_["texture"].value == "true") {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_);
    }
    bool light = options_["light"].value == "true";
    for (int i = 0; i < numQuads_; i++) {
        LibMatrix::Stack4 model_view;
        // The first factor acts last on a vertex, so the scale stretches the already rotated quad
        // along the view's x and y axes. Its z of 1 leaves the distance of 10 alone.
        model_view.scale(scale_.x(), scale_.y(), scale_.z());
        model_view.translate(0.0f, 0.0f, -10.0f);
        model_view.rotate(rotations_[i].x(), 1.0f, 0.0f, 0.0f);
        model_view.rotate(rotations_[i].y(), 0.0f, 1.0f, 0.0f);
        model_view.rotate(rotations_[i].z(), 0.0f, 0.0f, 1.0f);
        LibMatrix::mat4 model_view_proj(canvas_.projection());
        model_view_proj *= model_view.getCurrent();
        program_["ModelViewProjectionMatrix"] = model_view_proj;
        if (light) {
            LibMatrix::mat4 normal_matrix(model_view.getCurrent());
            // scale_ differs between x and y, so normals need the inverse transpose to stay
            // perpendicular to the stretched surface.
            normal_matrix.inverse().transpose();
            program_["NormalMatrix"] = normal_matrix;
        }
        mesh_.render_vbo();
    }
}

Scene::ValidationResult ScenePulsar::validate()
{
    if (options_["texture"].value != "false" || options_["light"].value != "false" ||
        Util::fromString<int>(options_["quads"].value) != 5) {
        return ValidationUnknown;
    }
    // A tolerance of sqrt(3) lets r, g and b each be off by one step, a distance of sqrt(1 + 1 +
    // 1).
    return check_scene_pixel(canvas_, 400, 299, Canvas::Pixel(0x77, 0x02, 0x77, 0xff), std::sqrt(3.0));
}

void ScenePulsar::create_and_setup_mesh()
{
    bool texture = options_["texture"].value == "true";
    bool light = options_["light"].value == "true";

    struct PlaneMeshVertex {
        LibMatrix::vec3 position;
        LibMatrix::vec4 color;
        LibMatrix::vec2 texcoord;
        LibMatrix::vec3 normal;
    };
    static const PlaneMeshVertex plane_vertices[] = {
        {LibMatrix::vec3(-1.0f, -1.0f, 0.0f), LibMatrix::vec4(1.0f, 0.0f, 0.0f, 0.4f), LibMatrix::vec2(0.0f, 0.0f),
         LibMatrix::vec3(0.0f, 0.0f, 1.0f)},
        {LibMatrix::vec3(-1.0f, 1.0f, 0.0f), LibMatrix::vec4(0.0f, 1.0f, 0.0f, 0.4f), LibMatrix::vec2(0.0f, 1.0f),
         LibMatrix::vec3(0.0f, 0.0f, 1.0f)},
        {LibMatrix::vec3(1.0f, 1.0f, 0.0f), LibMatrix::vec4(0.0f, 0.0f, 1.0f, 0.4f), LibMatrix::vec2(1.0f, 1.0f),
         LibMatrix::vec3(0.0f, 0.0f, 1.0f)},
        {LibMatrix::vec3(1.0f, -1.0f, 0.0f), LibMatrix::vec4(1.0f, 1.0f, 1.0f, 1.0f), LibMatrix::vec2(1.0f, 0.0f),
         LibMatrix::vec3(0.0f, 0.0f, 1.0f)},
    };
    static const unsigned int vertex_index[] = {0, 1, 2, 0, 2, 3};

    std::vector<int> vertex_format;
    // Component counts per attribute. This order, the set_attrib() indices and the order of
    // attrib_locations must agree; without texcoords the normal moves from slot 3 to slot 2.
    vertex_format.push_back(3);
    vertex_format.push_back(4);
    if (texture) vertex_format.push_back(2);
    if (light) vertex_format.push_back(3);
    mesh_.set_vertex_format(vertex_format);

    for (unsigned int index : vertex_index) {
        const PlaneMeshVertex& vertex = plane_vertices[index];
        mesh_.next_vertex();
        mesh_.set_attrib(0, vertex.position);
        mesh_.set_attrib(1, vertex.color);
        if (texture) mesh_.set_attrib(2, vertex.texcoord);
        if (light) mesh_.set_attrib(texture ? 3 : 2, vertex.normal);
    }
    mesh_.build_vbo();

    std::vector<int> attrib_locations;
    attrib_locations.push_back(program_["position"].location());
    attrib_locations.push_back(program_["vtxcolor"].location());
    if (texture) attrib_locations.push_back(program_["texcoord"].location());
    if (light) attrib_locations.push_back(program_["normal"].location());
    mesh_.set_attrib_locations(attrib_locations);
}
