// "loop": the spinning grid with shaders that repeat a step, written out or
// as a loop bounded by a constant or a uniform.
#ifndef FENBENCH_SCENE_LOOP_H_
#define FENBENCH_SCENE_LOOP_H_

#include <string>

#include "scene-grid.h"

class SceneLoop : public SceneGrid {
public:
    explicit SceneLoop(Canvas& canvas);
    ~SceneLoop() override;
    bool setup() override;
    ValidationResult validate() override;

    // The finished shader texts (exposed for tests).
    static std::string get_vertex_shader_source(int steps, bool loop, bool uniform);
    static std::string get_fragment_shader_source(int steps, bool loop, bool uniform);
};

#endif  // FENBENCH_SCENE_LOOP_H_
