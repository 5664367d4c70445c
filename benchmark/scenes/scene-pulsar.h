// "pulsar": alpha-blended quads spinning on the same spot under a pulsing
// scale, optionally textured and lit.
#ifndef FENBENCH_SCENE_PULSAR_H_
#define FENBENCH_SCENE_PULSAR_H_

#include <vector>

#include "mesh.h"
#include "program.h"
#include "scene.h"
#include "vec.h"

class ScenePulsar : public Scene {
public:
    // Upper bound of "quads": one draw call each per frame.
    static const int kMaxQuads = 10000;

    explicit ScenePulsar(Canvas& canvas);
    ~ScenePulsar() override;
    bool load() override;
    void unload() override;
    bool setup() override;
    void teardown() override;
    void update() override;
    void draw() override;
    ValidationResult validate() override;

    // Reads "quads"; false after a warning when it exceeds kMaxQuads
    // (negative counts mean no quads).
    static bool read_quad_count(const std::string& text, int& quads);
    // The fixed speed of quad i without "random" (exposed for tests).
    static LibMatrix::vec3 fixed_rotation_speed(int i);
    // Exposed for tests.
    const std::vector<LibMatrix::vec3>& rotation_speeds() const { return rotationSpeeds_; }
    const Mesh& mesh() const { return mesh_; }

private:
    void create_and_setup_mesh();

    int numQuads_;
    Program program_;
    Mesh mesh_;
    LibMatrix::vec3 scale_;
    std::vector<LibMatrix::vec3> rotations_;
    std::vector<LibMatrix::vec3> rotationSpeeds_;
    unsigned int texture_;
};

#endif  // FENBENCH_SCENE_PULSAR_H_
