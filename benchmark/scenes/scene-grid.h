// The spinning grid of small squares that the shader-cost scenes draw;
// derived scenes build and start the program.
#ifndef FENBENCH_SCENE_GRID_H_
#define FENBENCH_SCENE_GRID_H_

#include "mesh.h"
#include "program.h"
#include "scene.h"

class SceneGrid : public Scene {
public:
    // Upper bound of "grid-size": 2 * 6 vertices per square stay far below
    // what a frame can draw; larger values fail setup.
    static const int kMaxGridSize = 1024;

    SceneGrid(Canvas& canvas, const std::string& name);
    ~SceneGrid() override;
    bool load() override;
    void unload() override;
    // Builds the grid; false when the base setup fails or "grid-size" is
    // outside 1..kMaxGridSize.
    bool setup() override;
    void teardown() override;
    void update() override;
    void draw() override;
    ValidationResult validate() override;

protected:
    // Finishes a derived setup: links, starts the program, binds
    // "position" and starts the clock. False when linking fails.
    bool finish_setup(const std::string& vtx_source, const std::string& frg_source);

    Program program_;
    Mesh mesh_;
    float rotation_;
    float rotationSpeed_;
};

// Reads a step-count option; false after a warning when it exceeds the
// bound (negative counts mean no steps).
bool read_step_count(const std::string& option, const std::string& text, int& steps);

// Upper bound of the step-count options: each step is a copy of a file in
// the shader text.
const int kMaxShaderSteps = 4096;

#endif  // FENBENCH_SCENE_GRID_H_
