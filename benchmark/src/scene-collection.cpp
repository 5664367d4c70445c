/*
 * Builds one object of each scene class, keeps the raw pointers in scenes_, and hands the objects
 * to the benchmark registry on request. The constructor fills the vector, and register_scenes()
 * walks it in the same order. Registration is a separate step, so until it is called the scenes
 * exist here but the registry has not been given them.
 */
#include "scene-collection.h"

#include "benchmark.h"
#include "scene-buffer.h"
#include "scene-build.h"
#include "scene-bump.h"
#include "scene-clear.h"
#include "scene-conditionals.h"
#include "scene-desktop.h"
#include "scene-effect-2d.h"
#include "scene-function.h"
#include "scene-ideas.h"
#include "scene-jellyfish.h"
#include "scene-loop.h"
#include "scene-pulsar.h"
#include "scene-refract.h"
#include "scene-shading.h"
#include "scene-shadow.h"
#include "scene-terrain.h"
#include "scene-texture.h"
#include "util.h"

SceneCollection::SceneCollection(Canvas& canvas)
{
    // The registration order of the scene table; rows not yet built are
    // marked where their scene goes.
    scenes_.push_back(new SceneDefaultOptions(canvas));
    scenes_.push_back(new SceneBuild(canvas));
    scenes_.push_back(new SceneTexture(canvas));
    scenes_.push_back(new SceneShading(canvas));
    scenes_.push_back(new SceneConditionals(canvas));
    scenes_.push_back(new SceneFunction(canvas));
    scenes_.push_back(new SceneLoop(canvas));
    scenes_.push_back(new SceneBump(canvas));
    scenes_.push_back(new SceneEffect2D(canvas));
    scenes_.push_back(new ScenePulsar(canvas));
    scenes_.push_back(new SceneDesktop(canvas));
    scenes_.push_back(new SceneBuffer(canvas));
    scenes_.push_back(new SceneIdeas(canvas));
    scenes_.push_back(new SceneTerrain(canvas));
    scenes_.push_back(new SceneJellyfish(canvas));
    scenes_.push_back(new SceneShadow(canvas));
    scenes_.push_back(new SceneRefract(canvas));
    scenes_.push_back(new SceneClear(canvas));
}

SceneCollection::~SceneCollection()
{
    // The scenes come from plain new, so the vector's own destructor would free only the pointers
    // and not the objects.
    Util::dispose_pointer_vector(scenes_);
}

void SceneCollection::register_scenes()
{
    for (Scene* scene : scenes_) {
        // Scene cannot be copied and the registry deals in Scene pointers, so this collection must
        // outlive the use of the registry.
        Benchmark::register_scene(*scene);
    }
}
