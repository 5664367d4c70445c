#ifndef FENBENCH_SCENE_COLLECTION_H_
#define FENBENCH_SCENE_COLLECTION_H_

#include <vector>

#include "canvas.h"
#include "scene.h"

// Owns one object of every scene class; constructing them touches no GL.
class SceneCollection {
public:
    explicit SceneCollection(Canvas& canvas);
    ~SceneCollection();
    SceneCollection(const SceneCollection&) = delete;
    SceneCollection& operator=(const SceneCollection&) = delete;

    // Files every scene under its name in the benchmark registry.
    void register_scenes();
    const std::vector<Scene*>& get() { return scenes_; }

private:
    std::vector<Scene*> scenes_;
};

#endif  // FENBENCH_SCENE_COLLECTION_H_
