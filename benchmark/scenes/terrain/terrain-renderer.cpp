/*
 * Builds a flat grid, loads three repeating textures and sets up the program once in the
 * constructor, then draws them together in render(). The normal, specular and height maps come
 * from outside through setters and stay 0 until set. Texture units link the two halves:
 * init_program gives each sampler a unit number, and bind_textures fills the units in the same
 * order. A GL context has to be current from construction to destruction.
 */
#include "gl-headers.h"
#include "options.h"
#include "renderer.h"
#include "scene.h"
#include "texture.h"

TerrainRenderer::TerrainRenderer(const LibMatrix::vec2& repeat_overlay)
    : height_map_tex_(0), normal_map_tex_(0), specular_map_tex_(0), diffuse1_tex_(0), diffuse2_tex_(0),
      detail_tex_(0), repeat_overlay_(repeat_overlay)
{
    create_mesh();
    init_textures();
    init_program();
}

TerrainRenderer::~TerrainRenderer()
{
    deinit_textures();
}

void TerrainRenderer::render()
{
    // The target comes first, so that the clear and the draw both land in it. The clear colour
    // equals fogColor in init_program; change the two together, or fogged ground will stand out
    // against the background.
    make_current();
    glClearColor(0.825f, 0.7425f, 0.61875f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    program_.start();
    bind_textures();
    mesh_.render_vbo();
    Program::stop();
    update_mipmap();
}

void TerrainRenderer::grid_conf(Mesh& mesh, int x, int y, int n_x, int n_y, LibMatrix::vec3& ul,
                                LibMatrix::vec3& ll, LibMatrix::vec3& ur, LibMatrix::vec3& lr)
{
    struct PlaneMeshVertex {
        LibMatrix::vec3 position;
        LibMatrix::vec2 texcoord;
        LibMatrix::vec3 normal;
        LibMatrix::vec3 tangent;
    };
    // In floating point: integer division would put every coordinate at 0.
    float fx = static_cast<float>(x);
    float fy = static_cast<float>(y);
    float fnx = static_cast<float>(n_x);
    float fny = static_cast<float>(n_y);
    LibMatrix::vec2 uv_ul(fx / fnx, 1.0f - fy / fny);
    // v runs down from 1 as y grows: quad (0, 0) of a 256 x 256 grid spans u from 0 to 0.0039 and
    // v from 1 to 0.9961.
    LibMatrix::vec2 uv_lr((fx + 1.0f) / fnx, 1.0f - (fy + 1.0f) / fny);
    const LibMatrix::vec3 normal(0.0f, 0.0f, 1.0f);
    const LibMatrix::vec3 tangent(1.0f, 0.0f, 0.0f);
    const PlaneMeshVertex vertices[] = {
        {ll, LibMatrix::vec2(uv_ul.x(), uv_lr.y()), normal, tangent},
        {lr, uv_lr, normal, tangent},
        {ur, LibMatrix::vec2(uv_lr.x(), uv_ul.y()), normal, tangent},
        {ul, uv_ul, normal, tangent},
    };
    // Two triangles, ll-lr-ur and ll-ur-ul, share a diagonal. Vertices are written out without an
    // index buffer, so ll and ur appear twice.
    static const unsigned int vertex_index[] = {0, 1, 2, 0, 2, 3};
    for (unsigned int index : vertex_index) {
        const PlaneMeshVertex& vertex = vertices[index];
        mesh.next_vertex();
        // Attribute numbers follow the vertex format in create_mesh (3, 3, 3 and 2 floats), not
        // the member order of the struct above.
        mesh.set_attrib(0, vertex.position);
        mesh.set_attrib(1, vertex.normal);
        mesh.set_attrib(2, vertex.tangent);
        mesh.set_attrib(3, vertex.texcoord);
    }
}

LibMatrix::vec3 TerrainRenderer::color_to_vec3(unsigned int c)
{
    // The lowest byte becomes x, so 0x0000ff gives (1, 0, 0). 0x888888 gives 136 / 255 = 0.533
    // three times.
    return LibMatrix::vec3(static_cast<float>((c & 0xff) / 255.0), static_cast<float>(((c >> 8) & 0xff) / 255.0),
                           static_cast<float>(((c >> 16) & 0xff) / 255.0));
}

void TerrainRenderer::create_mesh()
{
    mesh_.set_vertex_format(std::vector<int>{3, 3, 3, 2});
    // With six vertices a quad this makes 256 * 256 * 6 = 393216 vertices.
    mesh_.make_grid(256, 256, 6000.0, 6000.0, 0.0, grid_conf);
    mesh_.build_vbo();
}

void TerrainRenderer::init_textures()
{
    // A texture that fails to load stays 0, never an indeterminate name.
    Texture::load("terrain-grasslight-512", &diffuse1_tex_, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0);
    Texture::load("terrain-backgrounddetailed6", &diffuse2_tex_, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0);
    Texture::load("terrain-grasslight-512-nm", &detail_tex_, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0);
    for (unsigned int tex : {diffuse1_tex_, diffuse2_tex_, detail_tex_}) {
        // Name 0 is GL's default texture, whose parameters must not change on behalf of a failed
        // load.
        if (!tex) continue;
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
}

void TerrainRenderer::init_program()
{
    ShaderSource vtx_source(Options::data_path + "/shaders/terrain.vert");
    ShaderSource frg_source(Options::data_path + "/shaders/terrain.frag");
    // A program that did not build has no uniforms or attribute locations to look up, so both stay
    // unset.
    if (!Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str())) {
        return;
    }
    program_.start();
    program_["fogDensity"] = 0.00025f;
    program_["fogNear"] = 1.0f;
    program_["fogFar"] = 2000.0f;
    program_["fogColor"] = LibMatrix::vec3(0.825f, 0.7425f, 0.61875f);
    program_["ambientLightColor"] = color_to_vec3(0xffffff);
    program_["pointLightColor[0]"] = color_to_vec3(0xffffff);
    program_["pointLightPosition[0]"] = LibMatrix::vec3(0.0f, 0.0f, 0.0f);
    program_["pointLightDistance[0]"] = 0.0f;
    // These unit numbers are the indices of the array in bind_textures; reorder one and the other
    // must follow.
    program_["tDiffuse1"] = 0;
    program_["tDiffuse2"] = 1;
    program_["tDetail"] = 2;
    program_["tNormal"] = 3;
    program_["tSpecular"] = 4;
    program_["tDisplacement"] = 5;
    program_["uNormalScale"] = 3.5f;
    program_["uDisplacementBias"] = 0.0f;
    program_["uDisplacementScale"] = 375.0f;
    program_["uDiffuseColor"] = color_to_vec3(0xffffff);
    program_["uSpecularColor"] = color_to_vec3(0xffffff);
    program_["uAmbientColor"] = color_to_vec3(0x888888);
    program_["uShininess"] = 30.0f;
    program_["uOpacity"] = 1.0f;
    program_["uRepeatOverlay"] = repeat_overlay_;
    program_["uOffset"] = LibMatrix::vec2(0.0f, 0.0f);
    std::vector<int> locations;
    // The order must match the vertex format: position, normal, tangent, then texture coordinates.
    locations.push_back(program_["position"].location());
    locations.push_back(program_["normal"].location());
    locations.push_back(program_["tangent"].location());
    locations.push_back(program_["uv"].location());
    mesh_.set_attrib_locations(locations);
    Program::stop();
}

void TerrainRenderer::bind_textures()
{
    const unsigned int textures[] = {diffuse1_tex_,  diffuse2_tex_,     detail_tex_,
                                     normal_map_tex_, specular_map_tex_, height_map_tex_};
    for (unsigned int i = 0; i < 6; i++) {
        // Unit 5 stays active after the loop, so code that binds a texture later has to select its
        // own unit first.
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
    }
}

void TerrainRenderer::deinit_textures()
{
    // Only the textures loaded here are deleted; the three maps belong to whoever set them.
    // glDeleteTextures ignores names that are 0.
    const unsigned int textures[] = {diffuse1_tex_, diffuse2_tex_, detail_tex_};
    glDeleteTextures(3, textures);
}
