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
    running_ = true;
    startTime_ = Util::get_timestamp_us() / 1000000.0;
    lastUpdateTime_ = startTime_;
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
