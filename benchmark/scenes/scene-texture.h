// "texture": a textured, lit model tumbling about three axes, sampled with
// one of four filters.
#ifndef FENBENCH_SCENE_TEXTURE_H_
#define FENBENCH_SCENE_TEXTURE_H_

#include "mat.h"
#include "mesh.h"
#include "program.h"
#include "scene.h"
#include "vec.h"

class SceneTexture : public Scene {
public:
    explicit SceneTexture(Canvas& canvas);
    ~SceneTexture() override;
    bool load() override;
    void unload() override;
    bool setup() override;
    void teardown() override;
    void update() override;
    void draw() override;
    ValidationResult validate() override;

    // Exposed for tests: the texture setup made, and the mesh layout.
    unsigned int texture() const { return texture_; }
    const Mesh& mesh() const { return mesh_; }

private:
    Program program_;
    Mesh mesh_;
    unsigned int texture_;
    float radius_;
    bool orientModel_;
    float orientationAngle_;
    LibMatrix::vec3 orientationVec_;
    LibMatrix::mat4 perspective_;
    LibMatrix::vec3 centerVec_;
    LibMatrix::vec3 rotation_;
    LibMatrix::vec3 rotationSpeed_;
};

#endif  // FENBENCH_SCENE_TEXTURE_H_
