// A lit model spinning about the vertical axis, from buffer objects or
// client arrays.
#ifndef FENBENCH_SCENE_BUILD_H_
#define FENBENCH_SCENE_BUILD_H_

#include "mat.h"
#include "mesh.h"
#include "program.h"
#include "scene.h"
#include "vec.h"

class SceneBuild : public Scene {
public:
    explicit SceneBuild(Canvas& canvas);
    ~SceneBuild() override;
    bool load() override;
    void unload() override;
    bool setup() override;
    void teardown() override;
    void update() override;
    void draw() override;
    ValidationResult validate() override;

private:
    Program program_;
    LibMatrix::mat4 perspective_;
    LibMatrix::vec3 centerVec_;
    // Half the bounding-box diagonal; sets both the field of view and the camera distance.
    float radius_;
    Mesh mesh_;
    bool orientModel_;
    // Degrees about orientationVec_, used by draw() when orientModel_ is true.
    float orientationAngle_;
    LibMatrix::vec3 orientationVec_;
    float rotation_;
    float rotationSpeed_;
    // Result of build_mesh_from_options(), which render_mesh() must be given along with the same
    // mesh.
    bool useVbo_;
};

#endif  // FENBENCH_SCENE_BUILD_H_
