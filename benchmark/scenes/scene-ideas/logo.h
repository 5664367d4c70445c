// The tube-shaped logo of the ideas scene: six arms of straight pieces and
// elbows, drawn lit, flat or as a shadow.
#ifndef FENBENCH_SCENE_IDEAS_LOGO_H_
#define FENBENCH_SCENE_IDEAS_LOGO_H_

#include <cstdint>
#include <string>
#include <vector>

#include "mat.h"
#include "program.h"
#include "vec.h"

class VekkoLogo {
public:
    enum DrawStyle {
        LOGO_NORMAL = 0,
        LOGO_FLAT = 1,
        LOGO_SHADOW = 2,
    };

    struct VertexDataMap {
        uint32_t scvOffset;
        uint32_t scvSize;
        uint32_t scnOffset;
        uint32_t scnSize;
        uint32_t dcvOffset;
        uint32_t dcvSize;
        uint32_t dcnOffset;
        uint32_t dcnSize;
        uint32_t evOffset;
        uint32_t evSize;
        uint32_t enOffset;
        uint32_t enSize;
        uint32_t esvOffset;
        uint32_t esvSize;
        uint32_t totalSize;
    };

    static const unsigned int textureResolution_ = 32;

    VekkoLogo();
    ~VekkoLogo();
    VekkoLogo(const VekkoLogo&) = delete;
    VekkoLogo& operator=(const VekkoLogo&) = delete;

    void init();
    bool valid() const { return valid_; }
    void setPosition(const LibMatrix::vec3& position) { currentPosition_ = position; }
    void draw(LibMatrix::Stack4& modelview, LibMatrix::Stack4& projection, const LibMatrix::vec4& lightPosition,
              DrawStyle style, const LibMatrix::uvec3& currentColor);

    const VertexDataMap& dataMap() const { return dataMap_; }
    const std::vector<uint16_t>& indexData() const { return indexData_; }
    const std::vector<LibMatrix::vec3>& elbowVertices() const { return elbowVertices_; }
    const std::vector<LibMatrix::vec3>& elbowShadowVertices() const { return elbowShadowVertices_; }
    const uint8_t (&textureImage() const)[textureResolution_][textureResolution_] { return textureImage_; }

private:
    bool buildProgram(Program& program, const std::string& name, const char* failure);
    Program& getProgram();
    void updateXform(const LibMatrix::mat4& mv, Program& program);
    void drawCylinder(uint32_t vertexOffset, uint32_t normalOffset);
    void drawSingleCylinder();
    void drawDoubleCylinder();
    void drawElbow();
    static void bendForward(LibMatrix::Stack4& ms);
    static void bendLeft(LibMatrix::Stack4& ms);
    static void bendRight(LibMatrix::Stack4& ms);

    LibMatrix::vec3 currentPosition_;
    std::vector<LibMatrix::vec3> singleCylinderVertices_;
    std::vector<LibMatrix::vec3> singleCylinderNormals_;
    std::vector<LibMatrix::vec3> doubleCylinderVertices_;
    std::vector<LibMatrix::vec3> doubleCylinderNormals_;
    std::vector<LibMatrix::vec3> elbowVertices_;
    std::vector<LibMatrix::vec3> elbowNormals_;
    std::vector<LibMatrix::vec3> elbowShadowVertices_;
    std::vector<uint16_t> indexData_;
    VertexDataMap dataMap_;
    uint32_t bufferObjects_[2];
    Program normalProgram_;
    Program flatProgram_;
    Program shadowProgram_;
    int32_t normalNormalIndex_;
    int32_t normalVertexIndex_;
    int32_t flatVertexIndex_;
    int32_t shadowVertexIndex_;
    int32_t vertexIndex_;
    uint32_t textureName_;
    uint8_t textureImage_[textureResolution_][textureResolution_];
    bool valid_;
    DrawStyle drawStyle_;

    static const std::string modelviewName_;
    static const std::string projectionName_;
    static const std::string lightPositionName_;
    static const std::string logoColorName_;
    static const std::string vertexAttribName_;
    static const std::string normalAttribName_;
    static const std::string normalMatrixName_;
};

#endif  // FENBENCH_SCENE_IDEAS_LOGO_H_
