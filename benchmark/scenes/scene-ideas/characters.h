// The glyphs of the lettering on the ideas scene's paper: flat strokes
// uploaded once and drawn as fixed primitive lists.
#ifndef FENBENCH_SCENE_IDEAS_CHARACTERS_H_
#define FENBENCH_SCENE_IDEAS_CHARACTERS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vec.h"

// One draw call over a glyph's index buffer.
class PrimitiveState {
public:
    PrimitiveState(uint32_t type, uint32_t count, uint32_t bufferOffset)
        : type_(type), count_(count), bufferOffset_(bufferOffset)
    {
    }
    void issue() const;

    uint32_t type() const { return type_; }
    uint32_t count() const { return count_; }
    uint32_t bufferOffset() const { return bufferOffset_; }

private:
    uint32_t type_;
    uint32_t count_;
    uint32_t bufferOffset_;
};

class Character {
public:
    Character();
    virtual ~Character();
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;

    void init(int vertexAttribIndex);
    void draw();

    const std::vector<LibMatrix::vec2>& vertexData() const { return vertexData_; }
    const std::vector<uint16_t>& indexData() const { return indexData_; }
    const std::vector<PrimitiveState>& primitives() const { return primVec_; }

protected:
    void addVertices(const float (*xy)[2], size_t count);
    // The stroke over vertices first..last as one triangle strip.
    void addFill(unsigned int first, unsigned int last);
    // Along the stroke's even vertices and back along its odd ones.
    void addOutline(unsigned int first, unsigned int last);

private:
    void addPrimitive(uint32_t type, const std::vector<uint16_t>& indices);

    uint32_t bufferObjects_[2];
    std::vector<LibMatrix::vec2> vertexData_;
    std::vector<uint16_t> indexData_;
    int vertexIndex_;
    std::vector<PrimitiveState> primVec_;
};

#define FENBENCH_IDEAS_LETTER(Name) \
    class Name : public Character { \
    public: \
        Name(); \
    }

FENBENCH_IDEAS_LETTER(LetterI);
FENBENCH_IDEAS_LETTER(LetterD);
FENBENCH_IDEAS_LETTER(LetterE);
FENBENCH_IDEAS_LETTER(LetterA);
FENBENCH_IDEAS_LETTER(LetterS);
FENBENCH_IDEAS_LETTER(LetterN);
FENBENCH_IDEAS_LETTER(LetterM);
FENBENCH_IDEAS_LETTER(LetterO);
FENBENCH_IDEAS_LETTER(LetterT);

#undef FENBENCH_IDEAS_LETTER

#endif  // FENBENCH_SCENE_IDEAS_CHARACTERS_H_
