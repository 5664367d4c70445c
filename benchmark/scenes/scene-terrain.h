// "terrain": a displaced, textured landscape under a scrolling procedural
// height map, optionally post-processed with bloom and tilt-shift.
#ifndef FENBENCH_SCENE_TERRAIN_H_
#define FENBENCH_SCENE_TERRAIN_H_

#include "scene.h"
#include "terrain/renderer.h"
#include "vec.h"

// The pass graph of one run; every pointer is owned and null until made.
struct SceneTerrainPrivate {
    SceneTerrainPrivate(Canvas& canvas, const LibMatrix::vec2& repeat_overlay, bool use_bloom, bool use_tilt_shift);
    ~SceneTerrainPrivate();
    SceneTerrainPrivate(const SceneTerrainPrivate&) = delete;
    SceneTerrainPrivate& operator=(const SceneTerrainPrivate&) = delete;

    void init_renderers();
    void release_renderers();

    Canvas& canvas;
    LibMatrix::vec2 repeat_overlay;
    bool use_bloom;
    bool use_tilt_shift;
    TerrainRenderer* terrain_renderer;
    BlurRenderer* bloom_v_renderer;
    BlurRenderer* bloom_h_renderer;
    OverlayRenderer* overlay_renderer;
    BlurRenderer* tilt_v_renderer;
    BlurRenderer* tilt_h_renderer;
    CopyRenderer* copy_renderer;
    SimplexNoiseRenderer* height_map_renderer;
    NormalFromHeightRenderer* normal_map_renderer;
    LuminanceRenderer* specular_map_renderer;
    RendererChain* height_normal_chain;
    RendererChain* bloom_chain;
    RendererChain* tilt_chain;
    RendererChain* terrain_chain;
};

class SceneTerrain : public Scene {
public:
    explicit SceneTerrain(Canvas& canvas);
    ~SceneTerrain() override;
    bool supported(bool show_errors) override;
    bool load() override;
    void unload() override;
    bool setup() override;
    void teardown() override;
    void update() override;
    void draw() override;
    ValidationResult validate() override;

    // The pass graph of the current run (exposed for tests).
    SceneTerrainPrivate* priv() { return priv_; }

private:
    SceneTerrainPrivate* priv_;
};

#endif  // FENBENCH_SCENE_TERRAIN_H_
