// "shading": one model spinning about the vertical axis under one of four
// lighting programs.
#ifndef FENBENCH_SCENE_SHADING_H_
#define FENBENCH_SCENE_SHADING_H_

#include <string>

#include "mat.h"
#include "mesh.h"
#include "program.h"
#include "scene.h"
#include "vec.h"

class SceneShading : public Scene {
public:
    // Upper bound of "num-lights": each light is two shader constants and
    // one statement, and the "-1" of an unsigned read must not become
    // billions of them.
    static const unsigned kMaxLights = 64;

    explicit SceneShading(Canvas& canvas);
    ~SceneShading() override;
    bool load() override;
    void unload() override;
    bool setup() override;
    void teardown() override;
    void update() override;
    void draw() override;
    ValidationResult validate() override;

    // Reads "num-lights"; false after a warning when it exceeds kMaxLights.
    static bool read_light_count(const std::string& text, unsigned& lights);
    // The n-light Phong fragment shader built from file (exposed for tests).
    static std::string get_fragment_shader_source(const std::string& file, unsigned lights);

private:
    Program program_;
    float radius_;
    bool orientModel_;
    float orientationAngle_;
    LibMatrix::vec3 orientationVec_;
    LibMatrix::vec3 centerVec_;
    LibMatrix::mat4 perspective_;
    Mesh mesh_;
    float rotation_;
    float rotationSpeed_;
};

#endif  // FENBENCH_SCENE_SHADING_H_
