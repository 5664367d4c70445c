#ifndef FENBENCH_SCENE_CLEAR_H_
#define FENBENCH_SCENE_CLEAR_H_

#include "scene.h"

// Frames of nothing but the canvas clear and the frame end.
class SceneClear : public Scene {
public:
    explicit SceneClear(Canvas& canvas);
    ~SceneClear() override {}
    bool load() override;
    void unload() override;
    bool setup() override;
    void teardown() override;
    void update() override;
    void draw() override;
    ValidationResult validate() override;
};

#endif  // FENBENCH_SCENE_CLEAR_H_
