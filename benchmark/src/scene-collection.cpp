#include "scene-collection.h"

#include "benchmark.h"
#include "scene-clear.h"
#include "util.h"

SceneCollection::SceneCollection(Canvas& canvas)
{
    // The registration order of the scene table; rows not yet built are
    // marked where their scene goes.
    scenes_.push_back(new SceneDefaultOptions(canvas));
    // build
    // texture
    // shading
    // conditionals
    // function
    // loop
    // bump
    // effect2d
    // pulsar
    // desktop
    // buffer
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
