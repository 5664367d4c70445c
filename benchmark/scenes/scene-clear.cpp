/*
 * Adds no drawing of its own: setup() starts the run, update() passes straight to Scene, and
 * validate() reports unknown because there is no reference pixel.
 */
#include "scene-clear.h"

#include "util.h"

SceneClear::SceneClear(Canvas& canvas) : Scene(canvas, "clear") {}

bool SceneClear::load()
{
    running_ = false;
    return true;
}

void SceneClear::unload() {}

bool SceneClear::setup()
{
    if (!Scene::setup()) {
        return false;
    }
    start_running();
    return true;
}

void SceneClear::teardown()
{
    Scene::teardown();
}

void SceneClear::update()
{
    Scene::update();
}

void SceneClear::draw() {}

Scene::ValidationResult SceneClear::validate()
{
    return Scene::ValidationUnknown;
}
