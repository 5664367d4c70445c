// The desk-lamp shade of the ideas scene: a lit spherical cap closed by an
// unlit disc.
#ifndef FENBENCH_SCENE_IDEAS_LAMP_H_
#define FENBENCH_SCENE_IDEAS_LAMP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "mat.h"
#include "program.h"
#include "vec.h"

// Constructing it makes no buffers, so the geometry can be read before init. Copying is ruled out
// because the destructor deletes the GL buffers, which two copies would both try to do.
class Lamp {
public:
    Lamp();
    ~Lamp();
    Lamp(const Lamp&) = delete;
    Lamp& operator=(const Lamp&) = delete;

    void init();
    bool valid() const { return valid_; }
    // Call it after init has left valid() true. lightPositions must point to at least three
    // vectors.
    void draw(LibMatrix::Stack4& modelview, LibMatrix::Stack4& projection, const LibMatrix::vec4* lightPositions);

    const std::vector<LibMatrix::vec3>& vertexData() const { return vertexData_; }
    const std::vector<uint16_t>& indexData() const { return indexData_; }

private:
    Program litProgram_;
    Program unlitProgram_;
    std::vector<LibMatrix::vec3> vertexData_;
    // Five strips of 26 indices, then the 12 indices of the closing fan.
    std::vector<uint16_t> indexData_;
    // Vertex buffer first, index buffer second; both are 0 until init succeeds.
    uint32_t bufferObjects_[2];
    bool valid_;

    static const std::string modelviewName_;
    static const std::string projectionName_;
    static const std::string light0PositionName_;
    static const std::string light1PositionName_;
    static const std::string light2PositionName_;
    static const std::string vertexAttribName_;
    static const std::string normalAttribName_;
    static const std::string normalMatrixName_;
};

#endif  // FENBENCH_SCENE_IDEAS_LAMP_H_
