/*
 * Draws a line of text as textured quads cut from a glyph atlas. The setters only store values and
 * mark the geometry dirty; the next render() rebuilds and uploads it once, however many setters
 * ran. build_geometry() makes the vertices and indices without touching GL, and create_geometry()
 * uploads them to the two buffers. Since it is drawn over a scene's frame, render() saves the
 * program, buffer bindings, blending and depth test state and puts them back afterwards.
 * Construction, rendering and destruction all make GL calls and need a current context.
 */
#include "text-renderer.h"

#include "gl-headers.h"
#include "options.h"
#include "scene.h"
#include "shader-source.h"
#include "texture.h"

namespace {
const LibMatrix::vec2 glyph_size_pixels(29.0, 57.0);
// The cell size as a fraction of the 512-pixel atlas, the unit of texture coordinates.
const LibMatrix::vec2 glyph_size(glyph_size_pixels / 512.0);

unsigned int glyphs_per_row()
{
    // The division is cut to whole cells: 512 / 29 gives 17 glyphs in a row, and the last 19
    // pixels of the width hold none.
    static const unsigned int per_row = static_cast<unsigned int>(512 / glyph_size_pixels.x());
    return per_row;
}
}  // namespace

TextRenderer::TextRenderer(Canvas& canvas)
    : canvas_(canvas), dirty_(false), position_(-1.0, -1.0), size_(0.0, 0.0), vbo_{0, 0}, texture_(0)
{
    // size_ starts at zero, so this differs from the stored width and the height is computed too.
    size(0.03f);
    glGenBuffers(2, vbo_);

    ShaderSource vtx_source(Options::data_path + "/shaders/text-renderer.vert");
    ShaderSource frg_source(Options::data_path + "/shaders/text-renderer.frag");
    if (!Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str())) {
        return;
    }
    // A uniform is set on the program in use, so program_ has to be started first; the caller's
    // program is then put back.
    GLint prev_program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev_program);
    program_.start();
    // Texture unit 0, the one render() binds the atlas to.
    program_["Texture0"] = 0;
    glUseProgram(static_cast<GLuint>(prev_program));

    // Texture::load() looks names up in the table that this call fills, so the order matters. The
    // final 0 below ends the list of filter pairs.
    Texture::find_textures();
    Texture::load("glyph-atlas", &texture_, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0);
}

TextRenderer::~TextRenderer()
{
    glDeleteBuffers(2, vbo_);
    // GL ignores the name 0, so this also works when the constructor returned before loading the
    // atlas.
    glDeleteTextures(1, &texture_);
}

void TextRenderer::text(const std::string& t)
{
    if (t != text_) {
        text_ = t;
        dirty_ = true;
    }
}

void TextRenderer::position(const LibMatrix::vec2& p)
{
    position_ = p;
    dirty_ = true;
}

void TextRenderer::size(float s)
{
    if (s != size_.x()) {
        // Device coordinates span the same range on both axes whatever the canvas shape, so the
        // height is scaled by the canvas ratio to keep glyphs from being squashed. On an 800x600
        // canvas a width of 0.03 gives 0.03 * 1.333 * 1.966, about 0.079. A canvas without height
        // counts as square, which avoids dividing by zero.
        double canvas_ratio = canvas_.height() > 0 ? static_cast<double>(canvas_.width()) / canvas_.height() : 1.0;
        float glyph_ratio = glyph_size.y() / glyph_size.x();
        size_ = LibMatrix::vec2(s, static_cast<float>(s * canvas_ratio * glyph_ratio));
        dirty_ = true;
    }
}

// Characters outside printable ASCII are shown as a space. Cells are counted from the top left,
// while the texture's vertical axis points up, hence the subtraction from 1. For 'A' (65) the
// index is 33, so column 16 and row 1, and the corner is (464/512, 1 - 114/512), about (0.906,
// 0.777).
LibMatrix::vec2 TextRenderer::glyph_corner(unsigned char c)
{
    if (c < 32 || c > 126) {
        c = 32;
    }
    unsigned int index = c - 32u;
    unsigned int col = index % glyphs_per_row();
    unsigned int row = index / glyphs_per_row();
    return LibMatrix::vec2(col * glyph_size.x(), 1.0f - (row + 1) * glyph_size.y());
}

void TextRenderer::build_geometry(const std::string& text, const LibMatrix::vec2& position,
                                  const LibMatrix::vec2& size, std::vector<float>& vertices,
                                  std::vector<uint16_t>& indices)
{
    vertices.clear();
    indices.clear();
    // 16-bit indices hold 16384 glyphs of four vertices.
    size_t count = text.size() > 16384 ? 16384 : text.size();
    LibMatrix::vec2 pos(position);
    const float w = size.x();
    const float h = size.y();
    const float gw = glyph_size.x();
    const float gh = glyph_size.y();
    for (size_t i = 0; i < count; i++) {
        LibMatrix::vec2 t = glyph_corner(static_cast<unsigned char>(text[i]));
        // Corners in the order bottom left, bottom right, top left, top right; the indices below
        // depend on it.
        const float quad[16] = {
            pos.x(), pos.y(), t.x(), t.y(),
            pos.x() + w, pos.y(), t.x() + gw, t.y(),
            pos.x(), pos.y() + h, t.x(), t.y() + gh,
            pos.x() + w, pos.y() + h, t.x() + gw, t.y() + gh,
        };
        vertices.insert(vertices.end(), quad, quad + 16);
        // The last glyph allowed, number 16383, starts at vertex 65532 and ends at 65535, the
        // largest 16-bit index.
        uint16_t base = static_cast<uint16_t>(4 * i);
        // Two triangles, 0-1-2 and 2-1-3, share the diagonal and wind the same way.
        const uint16_t idx[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                 static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 1),
                                 static_cast<uint16_t>(base + 3)};
        indices.insert(indices.end(), idx, idx + 6);
        pos.x(pos.x() + w);
    }
}

void TextRenderer::create_geometry()
{
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    build_geometry(text_, position_, size_, vertices, indices);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_[0]);
    glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(float), vertices.empty() ? nullptr : vertices.data(),
                 GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, vbo_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(uint16_t),
                 indices.empty() ? nullptr : indices.data(), GL_DYNAMIC_DRAW);
}

void TextRenderer::render()
{
    // Read before anything is changed, so that the end of the function can restore the caller's
    // state.
    GLint prev_program = 0;
    GLint array_buffer = 0;
    GLint elements_buffer = 0;
    GLint blend_src_rgb = 0;
    GLint blend_src_alpha = 0;
    GLint blend_dst_rgb = 0;
    GLint blend_dst_alpha = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev_program);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements_buffer);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blend_src_rgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_src_alpha);
    glGetIntegerv(GL_BLEND_DST_RGB, &blend_dst_rgb);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_dst_alpha);
    GLboolean blend_enabled = glIsEnabled(GL_BLEND);
    GLboolean depth_test_enabled = glIsEnabled(GL_DEPTH_TEST);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, vbo_[1]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);

    if (dirty_) {
        create_geometry();
        dirty_ = false;
    }

    program_.start();
    GLint position_loc = program_["position"].location();
    GLint texcoord_loc = program_["texcoord"].location();
    if (position_loc >= 0) {
        glEnableVertexAttribArray(position_loc);
        // With a buffer bound, the pointer is a byte offset. A vertex is four floats, 16 bytes,
        // with the position at 0 and the texture coordinate at 8.
        glVertexAttribPointer(position_loc, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
    }
    if (texcoord_loc >= 0) {
        glEnableVertexAttribArray(texcoord_loc);
        glVertexAttribPointer(texcoord_loc, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    }
    // The same cap as in build_geometry(); a larger count would read past the end of the index
    // buffer. Seven characters draw 42 indices.
    size_t count = text_.size() > 16384 ? 16384 : text_.size();
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(6 * count), GL_UNSIGNED_SHORT, 0);
    if (position_loc >= 0) glDisableVertexAttribArray(position_loc);
    if (texcoord_loc >= 0) glDisableVertexAttribArray(texcoord_loc);

    if (depth_test_enabled) glEnable(GL_DEPTH_TEST);
    // Blending was switched on above, so only a caller that had it off needs a change.
    if (!blend_enabled) glDisable(GL_BLEND);
    // The colour and alpha factors were saved apart because a caller may have set them
    // differently.
    glBlendFuncSeparate(blend_src_rgb, blend_dst_rgb, blend_src_alpha, blend_dst_alpha);
    glBindBuffer(GL_ARRAY_BUFFER, array_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements_buffer);
    glUseProgram(prev_program);
}
