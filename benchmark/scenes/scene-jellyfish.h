// An animated translucent jellyfish over a blue gradient, drawn with raw
// GL buffers.
#ifndef FENBENCH_SCENE_JELLYFISH_H_
#define FENBENCH_SCENE_JELLYFISH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "mat.h"
#include "program.h"
#include "scene.h"
#include "vec.h"

class GradientRenderer {
public:
    GradientRenderer() : positionLocation_(0), uvLocation_(0), uvOffset_(0), bufferObject_(0) {}
    bool init();
    void draw();
    void cleanup();

private:
    Program program_;
    int32_t positionLocation_;
    int32_t uvLocation_;
    uint32_t uvOffset_;
    uint32_t bufferObject_;
    std::vector<LibMatrix::vec2> vertices_;
    std::vector<LibMatrix::vec2> uvs_;
};

class JellyfishPrivate {
public:
    // Byte offsets and sizes of the four blocks of the vertex buffer.
    struct VertexDataMap {
        uint32_t positionOffset;
        uint32_t positionSize;
        uint32_t normalOffset;
        uint32_t normalSize;
        uint32_t colorOffset;
        uint32_t colorSize;
        uint32_t texcoordOffset;
        uint32_t texcoordSize;
        uint32_t totalSize;
    };

    JellyfishPrivate();
    ~JellyfishPrivate();
    JellyfishPrivate(const JellyfishPrivate&) = delete;
    JellyfishPrivate& operator=(const JellyfishPrivate&) = delete;

    // Reads a .jobj file; false when it cannot be opened or, so that
    // drawing never reads past the buffers, when the four element counts
    // differ or an index lies at or past them (logged).
    bool load_obj(const std::string& filename);
    bool initialize();
    void update_viewport(const LibMatrix::vec2& viewport);
    void update_time();
    void draw();
    // Restores only the GL state initialize saved and deletes only the
    // objects it made.
    void cleanup();

    const std::vector<LibMatrix::vec3>& positions() const { return positions_; }
    const std::vector<uint16_t>& indices() const { return indices_; }
    unsigned int which_caustic() const { return whichCaustic_; }

    // Largest vertex count whose indices fit 16 bits.
    static const size_t kMaxVertices = 65536;

private:
    GradientRenderer gradient_;
    std::vector<LibMatrix::vec3> positions_;
    std::vector<LibMatrix::vec3> normals_;
    std::vector<LibMatrix::vec3> colors_;
    std::vector<LibMatrix::vec3> texcoords_;
    std::vector<uint16_t> indices_;
    VertexDataMap dataMap_;
    uint32_t bufferObjects_[2];
    uint32_t textureObjects_[33];
    uint32_t whichCaustic_;
    Program program_;
    int32_t positionLocation_;
    int32_t normalLocation_;
    int32_t colorLocation_;
    int32_t texcoordLocation_;
    LibMatrix::vec2 viewport_;
    bool viewportSet_;
    LibMatrix::Stack4 world_;
    LibMatrix::Stack4 projection_;
    LibMatrix::vec3 lightPosition_;
    LibMatrix::vec4 lightColor_;
    float lightRadius_;
    LibMatrix::vec4 ambientColor_;
    LibMatrix::vec4 fresnelColor_;
    float fresnelPower_;
    float rotation_;
    float currentTime_;
    double lastUpdateTime_;
    uint32_t cullFace_;
    uint32_t depthTest_;
    uint32_t blend_;
    int32_t blendFuncSrc_;
    int32_t blendFuncDst_;
    bool stateSaved_;
    bool gradientMade_;
};

class SceneJellyfish : public Scene {
public:
    explicit SceneJellyfish(Canvas& canvas);
    ~SceneJellyfish() override;
    bool load() override;
    void unload() override;
    bool setup() override;
    void teardown() override;
    void update() override;
    void draw() override;
    ValidationResult validate() override;

private:
    JellyfishPrivate* priv_;
};

#endif  // FENBENCH_SCENE_JELLYFISH_H_
