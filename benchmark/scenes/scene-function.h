// Grid scene whose shader steps are inline or behind a function call.
#ifndef FENBENCH_SCENE_FUNCTION_H_
#define FENBENCH_SCENE_FUNCTION_H_

#include "scene-grid.h"

class SceneFunction : public SceneGrid {
public:
    explicit SceneFunction(Canvas& canvas);
    ~SceneFunction() override;
    bool setup() override;
    ValidationResult validate() override;
};

// The assembled shader texts; exposed for tests.
std::string function_vertex_shader_source(int steps, bool function, const std::string& complexity);
std::string function_fragment_shader_source(int steps, bool function, const std::string& complexity);

#endif  // FENBENCH_SCENE_FUNCTION_H_
