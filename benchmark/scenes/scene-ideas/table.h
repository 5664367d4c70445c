// The ideas scene's table: a grid at height 0 with a sheet of paper and
// the words "ideas in motion" on it.
#ifndef FENBENCH_SCENE_IDEAS_TABLE_H_
#define FENBENCH_SCENE_IDEAS_TABLE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "characters.h"
#include "mat.h"
#include "program.h"
#include "vec.h"

class Table {
public:
    // Byte offsets and sizes in the vertex buffer.
    struct VertexDataMap {
        uint32_t tvOffset;
        uint32_t tvSize;
        uint32_t pvOffset;
        uint32_t pvSize;
        uint32_t totalSize;
    };

    Table();
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    void init();
    bool valid() const { return valid_; }
    void draw(LibMatrix::Stack4& modelview, LibMatrix::Stack4& projection, const LibMatrix::vec3& lightPos,
              const LibMatrix::vec3& logoPos, float currentTime, float& paperAlpha_out);
    void drawUnder(LibMatrix::Stack4& modelview, LibMatrix::Stack4& projection);

    // How much light reaches the paper as seen from the logo; added to
    // paperAlpha_out. Also gives the logo direction the shaders use.
    static void paperLight(const LibMatrix::vec3& lightPos, const LibMatrix::vec3& logoPos, float currentTime,
                           LibMatrix::vec3& logoDirection, float& paperAlpha_out);

    const std::vector<LibMatrix::vec3>& tableVertices() const { return tableVertices_; }
    const std::vector<uint16_t>& indexData() const { return indexData_; }
    const VertexDataMap& dataMap() const { return dataMap_; }

    static const unsigned int TABLERES_;
    static const LibMatrix::vec3 paperVertices_[4];

private:
    bool buildProgram(Program& program, const std::string& name, const char* failure, int32_t& vertexIndex);
    void drawStrips();

    LetterI i_;
    LetterD d_;
    LetterE e_;
    LetterA a_;
    LetterS s_;
    LetterN n_;
    LetterM m_;
    LetterO o_;
    LetterT t_;
    Program tableProgram_;
    Program paperProgram_;
    Program textProgram_;
    Program underProgram_;
    std::vector<LibMatrix::vec3> tableVertices_;
    VertexDataMap dataMap_;
    uint32_t bufferObjects_[2];
    std::vector<uint16_t> indexData_;
    int32_t tableVertexIndex_;
    int32_t paperVertexIndex_;
    int32_t textVertexIndex_;
    int32_t underVertexIndex_;
    bool valid_;

    static const std::string modelviewName_;
    static const std::string projectionName_;
    static const std::string lightPositionName_;
    static const std::string logoDirectionName_;
    static const std::string curTimeName_;
    static const std::string vertexAttribName_;
};

#endif  // FENBENCH_SCENE_IDEAS_TABLE_H_
