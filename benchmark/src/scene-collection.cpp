#include "scene-collection.h"

#include "benchmark.h"
#include "scene-buffer.h"
#include "scene-clear.h"
#include "scene-conditionals.h"
#include "scene-function.h"
#include "util.h"

SceneCollection::SceneCollection(Canvas& canvas)
{
    // The registration order of the scene table; rows not yet built are
    // marked where their scene goes.
    scenes_.push_back(new SceneDefaultOptions(canvas));
    // build
    // texture
    // shading
    scenes_.push_back(new SceneConditionals(canvas));
    scenes_.push_back(new SceneFunction(canvas));
    // loop
    // bump
    // effect2d
    // pulsar
    // desktop
    scenes_.push_back(new SceneBuffer(canvas));
    // ideas
    // terrain
    // jellyfish
    // shadow
    // refract
    scenes_.push_back(new SceneClear(canvas));
}

SceneCollection::~SceneCollection()
{
    Util::dispose_pointer_vector(scenes_);
}

void SceneCollection::register_scenes()
{
    for (Scene* scene : scenes_) {
        Benchmark::register_scene(*scene);
    }
}
