// One line of ASCII text drawn over the frame from the glyph atlas.
#ifndef FENBENCH_TEXT_RENDERER_H_
#define FENBENCH_TEXT_RENDERER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "program.h"
#include "vec.h"

class TextRenderer {
public:
    explicit TextRenderer(Canvas& canvas);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    void text(const std::string& t);
    void position(const LibMatrix::vec2& p);
    // Glyph width in device coordinates; the height keeps the cell shape.
    void size(float s);
    void render();

    // Geometry of a text: 4 vertices (x, y, s, t) and 6 indices per glyph.
    static void build_geometry(const std::string& text, const LibMatrix::vec2& position,
                               const LibMatrix::vec2& size, std::vector<float>& vertices,
                               std::vector<uint16_t>& indices);
    // Bottom-left texture coordinate of the atlas cell of c.
    static LibMatrix::vec2 glyph_corner(unsigned char c);
    const LibMatrix::vec2& glyph_extent() const { return size_; }

private:
    void create_geometry();

    Canvas& canvas_;
    bool dirty_;
    std::string text_;
    LibMatrix::vec2 position_;
    LibMatrix::vec2 size_;
    Program program_;
    unsigned int vbo_[2];
    unsigned int texture_;
};

#endif  // FENBENCH_TEXT_RENDERER_H_
