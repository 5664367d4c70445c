// A spinning asteroid lit through plain normals, normal maps or a height map.
#ifndef FENBENCH_SCENE_BUMP_H_
#define FENBENCH_SCENE_BUMP_H_

#include <cstdint>

#include "mesh.h"
#include "program.h"
#include "scene.h"

class SceneBump : public Scene {
public:
    explicit SceneBump(Canvas& canvas);
    ~SceneBump() override;
    bool load() override;
    void unload() override;
    bool setup() override;
    void teardown() override;
    void update() override;
    void draw() override;
    ValidationResult validate() override;

private:
    // type is the bump-render value; it selects the low or high model for the same shaders.
    bool setup_model_plain(const std::string& type);
    bool setup_model_normals();
    bool setup_model_normals_tangent();
    bool setup_model_height();

    Program program_;
    Mesh mesh_;
    // Stays 0 in the untextured modes; teardown() deletes the texture and sets it back to 0.
    uint32_t texture_;
    float rotation_;
    // Degrees per second, multiplied by the elapsed seconds in update().
    float rotationSpeed_;
};

#endif  // FENBENCH_SCENE_BUMP_H_
