/*
 * Helpers that carry a model from its file to the screen, plus the building blocks of a depth
 * pass. A scene loads and orients the model, converts it to a mesh, builds that mesh and draws it,
 * handing the flag returned by the build step to render_mesh. The depth helpers cover the support
 * check, the program, the target's size, its texture and the final completeness test. The
 * functions keep no state between calls except a few constant strings.
 */
#include "scene-model-common.h"

#include <cmath>
#include <utility>
#include <vector>

#include "gl-headers.h"
#include "log.h"
#include "options.h"
#include "shader-source.h"
#include "texture.h"

namespace {

// A template so that it serves both the model and the texture map. The comma goes before every
// name but the first, so keys "a" and "b" give "a,b" and an empty map gives "".
template <class Map>
std::string joined_names(const Map& map)
{
    std::string names;
    for (const auto& entry : map) {
        if (!names.empty()) names += ",";
        names += entry.first;
    }
    return names;
}

}  // namespace

std::string model_option_values()
{
    return joined_names(Model::find_models());
}

std::string texture_option_values()
{
    return joined_names(Texture::find_textures());
}

// For other names the references keep what the caller last stored, so values left from an earlier
// model persist unless reset. The -90 degree turn about x brings a model's +z axis up to +y.
void orient_model(const std::string& name, bool& orient, float& angle, LibMatrix::vec3& axis)
{
    if (name == "buddha" || name == "dragon") {
        orient = true;
        angle = -90.0f;
        axis = LibMatrix::vec3(1.0f, 0.0f, 0.0f);
    } else if (name == "armadillo") {
        orient = true;
        angle = 180.0f;
        axis = LibMatrix::vec3(0.0f, 1.0f, 0.0f);
    }
}

bool load_oriented_model(Model& model, const std::string& name, bool& orient, float& angle,
                         LibMatrix::vec3& axis)
{
    if (!model.load(name)) {
        return false;
    }
    orient_model(name, orient, angle, axis);
    return true;
}

void convert_model(Model& model, Mesh& mesh, bool texcoords)
{
    // Must come before the conversion, which reads a normal for each vertex.
    if (model.needNormals()) {
        model.calculate_normals();
    }
    // The order here is the order in which attribute locations must later be given to the mesh;
    // use_position_normal covers the first two. A vertex takes 6 floats, or 8 with texcoords.
    std::vector<std::pair<Model::AttribType, int>> attribs;
    attribs.push_back(std::pair<Model::AttribType, int>(Model::AttribTypePosition, 3));
    attribs.push_back(std::pair<Model::AttribType, int>(Model::AttribTypeNormal, 3));
    if (texcoords) {
        attribs.push_back(std::pair<Model::AttribType, int>(Model::AttribTypeTexcoord, 2));
    }
    model.convert_to_mesh(mesh, attribs);
}

bool build_mesh_from_options(Mesh& mesh, std::map<std::string, Scene::Option>& options)
{
    bool use_vbo = options["use-vbo"].value == "true";
    bool interleave = options["interleave"].value == "true";
    // Both settings are made before the build calls, which take no arguments of their own.
    mesh.vbo_update_method(Mesh::VBOUpdateMethodMap);
    mesh.interleave(interleave);
    if (use_vbo) {
        mesh.build_vbo();
    } else {
        mesh.build_array();
    }
    return use_vbo;
}

void render_mesh(Mesh& mesh, bool use_vbo)
{
    if (use_vbo) {
        mesh.render_vbo();
    } else {
        mesh.render_array();
    }
}

void use_position_normal(Mesh& mesh, Program& program)
{
    std::vector<int> attrib_locations;
    attrib_locations.push_back(program["position"].location());
    attrib_locations.push_back(program["normal"].location());
    mesh.set_attrib_locations(attrib_locations);
}

// Locations are set again on each draw, so one mesh can be drawn with different programs in turn.
void render_mesh(Mesh& mesh, Program& program, bool use_vbo)
{
    use_position_normal(mesh, program);
    render_mesh(mesh, use_vbo);
}

LibMatrix::mat4 normal_matrix(const LibMatrix::mat4& modelview)
{
    // inverse and transpose work in place, so the copy protects the caller's matrix. Scaling x by
    // 2 gives 0.5 here, which keeps normals perpendicular to the stretched surface.
    LibMatrix::mat4 matrix(modelview);
    matrix.inverse().transpose();
    return matrix;
}

ModelFrame frame_model(const Model& model)
{
    const LibMatrix::vec3& maxVec = model.maxVec();
    const LibMatrix::vec3& minVec = model.minVec();
    ModelFrame frame;
    frame.center = maxVec + minVec;
    frame.center /= 2.0f;
    LibMatrix::vec3 diag = maxVec - minVec;
    frame.diagonal = diag.length();
    frame.radius = frame.diagonal / 2.0f;
    // Half the angle has the radius as its opposite side and the viewing distance as its adjacent
    // one. A diagonal of 4 gives radius 2 and 2 * atan(2 / 4), about 53 degrees; the result stays
    // below 90 for any size.
    frame.fovy = 2.0f * atanf(frame.radius / (2.0f + frame.radius));
    frame.fovy /= static_cast<float>(M_PI);
    frame.fovy *= 180.0f;
    return frame;
}

bool load_depth_program(Program& program)
{
    // Static, so the paths are fixed at the first call and later changes to Options::data_path
    // don't reach them.
    static const std::string vtx_shader_filename(Options::data_path + "/shaders/depth.vert");
    static const std::string frg_shader_filename(Options::data_path + "/shaders/depth.frag");

    ShaderSource vtx_source(vtx_shader_filename);
    ShaderSource frg_source(frg_shader_filename);
    return Scene::load_shaders_from_strings(program, vtx_source.str(), frg_source.str());
}

void depth_target_size(const char* owner, unsigned int canvas_width, unsigned int canvas_height,
                       unsigned int& width, unsigned int& height)
{
    width = canvas_width * 2;
    height = canvas_height * 2;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    unsigned int max = static_cast<unsigned int>(max_size);
    if (max < width || max < height) {
        float aspect = static_cast<float>(canvas_width) / static_cast<float>(canvas_height);
        width = max;
        height = static_cast<unsigned int>(max / aspect);
        Log::debug("%s::setup: original texture size (%u x %u), clamped to (%u x %u)\n", owner, canvas_width * 2,
                   canvas_height * 2, width, height);
    }
}

void make_depth_texture(unsigned int texture, unsigned int width, unsigned int height)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 gets storage, and GL's default minifying filter expects mipmaps, so the texture
    // would be incomplete without this setting.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The null pointer allocates storage without filling it; the contents are undefined until
    // depth is cleared or rendered.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
}

bool framebuffer_complete(const char* owner)
{
    unsigned int status = GLExtensions::CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::error("%s::setup: glCheckFramebufferStatus failed (0x%x)\n", owner, status);
        return false;
    }
    return true;
}

bool depth_pass_supported(bool show_errors, const char* scene_class)
{
    static const std::string oes_depth_texture("GL_OES_depth_texture");
    static const std::string arb_depth_texture("GL_ARB_depth_texture");
    // Either name is enough: the first is the OpenGL ES extension, the second the desktop one.
    bool depth_texture = GLExtensions::support(oes_depth_texture) || GLExtensions::support(arb_depth_texture);
    if (!depth_texture && show_errors) {
        Log::error("We do not have the depth texture extension!!!\n");
    }
    // Tested even when depth textures are missing, so a single call can report both problems.
    bool framebuffers = GLExtensions::GenFramebuffers != nullptr;
    if (!framebuffers && show_errors) {
        Log::error("%s requires GL framebuffer support\n", scene_class);
    }
    return depth_texture && framebuffers;
}
