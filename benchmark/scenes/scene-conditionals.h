// Grid scene whose shader steps do or do not branch.
#ifndef FENBENCH_SCENE_CONDITIONALS_H_
#define FENBENCH_SCENE_CONDITIONALS_H_

#include "scene-grid.h"

class SceneConditionals : public SceneGrid {
public:
    explicit SceneConditionals(Canvas& canvas);
    ~SceneConditionals() override;
    bool setup() override;
    ValidationResult validate() override;
};

// The assembled shader texts; exposed for tests.
std::string conditionals_vertex_shader_source(int steps, bool conditionals);
std::string conditionals_fragment_shader_source(int steps, bool conditionals);

#endif  // FENBENCH_SCENE_CONDITIONALS_H_
