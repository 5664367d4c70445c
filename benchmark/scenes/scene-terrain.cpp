/*
 * Renders an animated terrain through a graph of render passes that is built in setup and freed in
 * teardown. setup parses the options, creates the graph, uploads the fixed matrices and renders
 * the specular map once. Each update then writes two scroll offsets as uniforms, and draw runs the
 * height and normal passes before the terrain pass and its optional blur passes. priv_ is the
 * state they share: it is null outside a run, and update and draw do nothing while it is.
 */
#include "scene-terrain.h"

#include "gl-headers.h"
#include "log.h"
#include "mat.h"
#include "util.h"

SceneTerrain::SceneTerrain(Canvas& canvas) : Scene(canvas, "terrain"), priv_(nullptr)
{
    options_["repeat-overlay"] = Scene::Option(
        "repeat-overlay", "6.0", "How many times to repeat the terrain texture on the terrain plane (per side)");
    options_["bloom"] = Scene::Option("bloom", "true", "Use bloom post-processing effect", "false,true");
    options_["tilt-shift"] = Scene::Option("tilt-shift", "true", "Use tilt-shift post-processing effect", "false,true");
}

SceneTerrain::~SceneTerrain()
{
    // Covers a scene destroyed without teardown. After teardown the pointer is null and the delete
    // does nothing.
    delete priv_;
}

// show_errors decides whether reasons are logged and has no effect on the result. Both
// requirements are tested separately, so a context lacking both gets two messages.
bool SceneTerrain::supported(bool show_errors)
{
    GLint vertex_textures = 0;
    glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &vertex_textures);
    if (show_errors && vertex_textures <= 0) {
        Log::error("SceneTerrain requires Vertex Texture Fetch support, but GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS is %d\n",
                   vertex_textures);
    }
    if (show_errors && !GLExtensions::GenFramebuffers) {
        Log::error("SceneTerrain requires GL framebuffer support\n");
    }
    return vertex_textures > 0 && GLExtensions::GenFramebuffers;
}

bool SceneTerrain::load()
{
    Scene::load();
    running_ = false;
    return true;
}

void SceneTerrain::unload()
{
    Scene::unload();
}

bool SceneTerrain::setup()
{
    if (!Scene::setup()) {
        return false;
    }
    double repeat = Util::fromString<double>(options_["repeat-overlay"].value);
    LibMatrix::vec2 repeat_overlay(static_cast<float>(repeat), static_cast<float>(repeat));
    // Option values are strings, and the flag is on for exactly "true"; any other text turns the
    // effect off.
    bool use_bloom = options_["bloom"].value == "true";
    bool use_tilt_shift = options_["tilt-shift"].value == "true";

    // The old pointer is overwritten, so an earlier run must have been torn down before setup is
    // called again.
    priv_ = new SceneTerrainPrivate(canvas_, repeat_overlay, use_bloom, use_tilt_shift);

    LibMatrix::mat4 projection = LibMatrix::Mat4::perspective(
        40.0f, static_cast<float>(canvas_.width()) / static_cast<float>(canvas_.height()), 2.0f, 4000.0f);
    // The eye is about 1876 units from the origin, the root of 1200² + 800² + 1200², which lies
    // between the near plane at 2 and the far plane at 4000.
    LibMatrix::mat4 view = LibMatrix::Mat4::lookAt(-1200.0f, 800.0f, 1200.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    LibMatrix::mat4 model = LibMatrix::Mat4::translate(0.0f, -125.0f, 0.0f);
    // Multiplied on the right, so vertices are rotated before they are lowered. The turn maps
    // local +z to world +y, laying the plane flat: (0, 0, 10) becomes (0, 10, 0) and then (0,
    // -115, 0).
    model *= LibMatrix::Mat4::rotate(-90.0f, 1.0f, 0.0f, 0.0f);
    LibMatrix::mat4 model_view(view);
    model_view *= model;
    LibMatrix::mat4 normal_matrix(model_view);
    // The inverse transpose keeps normals perpendicular to the surface even if the model-view
    // matrix gains a non-uniform scale.
    normal_matrix.inverse().transpose();

    Program& terrain_program = priv_->terrain_renderer->program();
    // Uniform writes go to the program in use, so it has to be started first.
    terrain_program.start();
    terrain_program["viewMatrix"] = view;
    terrain_program["modelViewMatrix"] = model_view;
    terrain_program["normalMatrix"] = normal_matrix;
    terrain_program["projectionMatrix"] = projection;

    // The grass luminance does not change.
    priv_->specular_map_renderer->render();

    // An offscreen pass leaves its own framebuffer and viewport set, here 512 by 512, so the
    // canvas is put back before the first frame.
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, canvas_.fbo());
    glViewport(0, 0, canvas_.width(), canvas_.height());

    currentFrame_ = 0;
    // Taken after the slow setup work, so the scrolling starts near offset zero.
    startTime_ = Util::get_timestamp_us() / 1000000.0;
    running_ = true;
    return true;
}

void SceneTerrain::teardown()
{
    // Deleted before the base teardown and then nulled, which is what the guards in update and
    // draw test.
    delete priv_;
    priv_ = nullptr;
    Scene::teardown();
}

void SceneTerrain::update()
{
    Scene::update();
    if (!priv_) {
        return;
    }
    double now = Util::get_timestamp_us() / 1000000.0;
    float elapsed = static_cast<float>(now - startTime_);
    // Converts a shift in noise coordinates into one in overlay coordinates, so the texture moves
    // with the hills. With 6 repeats and a noise scale of, say, 1.5 the factor is 4: after 10
    // seconds the noise has moved 0.5 and the overlay 2.0. The noise scale must not be zero.
    float scale = priv_->terrain_renderer->repeat_overlay().x() / SimplexNoiseRenderer::uv_scale().x();

    Program& height_program = priv_->height_map_renderer->program();
    height_program.start();
    height_program["uvOffset"] = LibMatrix::vec2(elapsed * 0.05f, 0.0f);
    Program& terrain_program = priv_->terrain_renderer->program();
    terrain_program.start();
    terrain_program["uOffset"] = LibMatrix::vec2(scale * elapsed * 0.05f, 0.0f);
}

void SceneTerrain::draw()
{
    if (!priv_) {
        return;
    }
    // The terrain pass samples the height and normal maps, so they have to be redrawn first or it
    // would show the previous frame's relief.
    priv_->height_normal_chain->render();
    priv_->terrain_chain->render();
}

Scene::ValidationResult SceneTerrain::validate()
{
    // No pixel is compared for this scene, so the outcome is reported as unknown.
    return ValidationUnknown;
}

// The pass graph

SceneTerrainPrivate::SceneTerrainPrivate(Canvas& canvas_, const LibMatrix::vec2& repeat_overlay_, bool use_bloom_,
                                         bool use_tilt_shift_)
    : canvas(canvas_), repeat_overlay(repeat_overlay_), use_bloom(use_bloom_), use_tilt_shift(use_tilt_shift_),
      terrain_renderer(nullptr), bloom_v_renderer(nullptr), bloom_h_renderer(nullptr), overlay_renderer(nullptr),
      tilt_v_renderer(nullptr), tilt_h_renderer(nullptr), copy_renderer(nullptr), height_map_renderer(nullptr),
      normal_map_renderer(nullptr), specular_map_renderer(nullptr), height_normal_chain(nullptr),
      bloom_chain(nullptr), tilt_chain(nullptr), terrain_chain(nullptr)
{
    // The pointers are already null here, so a pass that the options leave out stays null and can
    // still be deleted.
    init_renderers();
}

SceneTerrainPrivate::~SceneTerrainPrivate()
{
    release_renderers();
}

void SceneTerrainPrivate::init_renderers()
{
    const LibMatrix::vec2 map_res(256.0f, 256.0f);
    const LibMatrix::vec2 screen_res(static_cast<float>(canvas.width()), static_cast<float>(canvas.height()));
    const LibMatrix::vec2 bloom_res(256.0f, 256.0f);
    const LibMatrix::vec2 grass_res(512.0f, 512.0f);
    const LibMatrix::vec2 one(1.0f, 1.0f);

    height_map_renderer = new SimplexNoiseRenderer();
    height_map_renderer->setup_offscreen(map_res, false);

    normal_map_renderer = new NormalFromHeightRenderer();
    normal_map_renderer->setup_offscreen(map_res, false);

    specular_map_renderer = new LuminanceRenderer();
    specular_map_renderer->setup_offscreen(grass_res, false);
    // GL_REPEAT replaces the default clamping so that coordinates beyond 1 tile the map instead of
    // smearing its edge.
    specular_map_renderer->setup_texture(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);

    terrain_renderer = new TerrainRenderer(repeat_overlay);
    // An offscreen target is needed when a later pass reads the picture. Without effects the
    // terrain goes straight to the canvas, and the texture settings below are stored with no
    // texture to apply them to.
    if (use_bloom || use_tilt_shift) {
        terrain_renderer->setup_offscreen(screen_res, true);
    } else {
        terrain_renderer->setup_onscreen(canvas);
    }
    terrain_renderer->setup_texture(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);

    if (use_bloom) {
        // The step is one texel of the image being read, not of the one written. This pass reads
        // the screen-sized terrain, so an 800 by 600 canvas gives 1/800 by 1/600, while the
        // vertical pass reads the 256 by 256 result and steps by 1/256.
        bloom_h_renderer = new BlurRenderer(2, 4.0f, BlurRenderer::BlurDirectionHorizontal, one / screen_res, 0.0f);
        bloom_h_renderer->setup_offscreen(bloom_res, false);
        bloom_h_renderer->setup_texture(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);

        bloom_v_renderer = new BlurRenderer(2, 4.0f, BlurRenderer::BlurDirectionVertical, one / bloom_res, 0.0f);
        bloom_v_renderer->setup_offscreen(bloom_res, false);
        bloom_v_renderer->setup_texture(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);

        overlay_renderer = new OverlayRenderer(*terrain_renderer, 0.6f);
    }

    if (use_tilt_shift) {
        tilt_h_renderer = new BlurRenderer(4, 2.7f, BlurRenderer::BlurDirectionHorizontal, one / screen_res, 0.5f);
        tilt_h_renderer->setup_offscreen(screen_res, false);
        tilt_h_renderer->setup_texture(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);

        tilt_v_renderer = new BlurRenderer(4, 2.7f, BlurRenderer::BlurDirectionVertical, one / screen_res, 0.5f);
        // Tilt-shift comes last whenever it is on, so its second pass draws to the canvas.
        tilt_v_renderer->setup_onscreen(canvas);
    }

    // With bloom alone nothing else would bring the picture to the canvas. Tilt-shift does so in
    // its vertical pass, and with both effects off the terrain is already drawn there.
    if (use_bloom && !use_tilt_shift) {
        copy_renderer = new CopyRenderer();
        copy_renderer->setup_onscreen(canvas);
    }

    // Appending fixes the running order and also hands each pass the texture name of the one
    // before. Targets must therefore be set up first, since setting one up again replaces its
    // texture.
    height_normal_chain = new RendererChain();
    height_normal_chain->append(*height_map_renderer);
    height_normal_chain->append(*normal_map_renderer);

    if (use_bloom) {
        bloom_chain = new RendererChain();
        bloom_chain->append(*bloom_h_renderer);
        bloom_chain->append(*bloom_v_renderer);
        bloom_chain->append(*overlay_renderer);
    }
    if (use_tilt_shift) {
        tilt_chain = new RendererChain();
        tilt_chain->append(*tilt_h_renderer);
        tilt_chain->append(*tilt_v_renderer);
    }

    // The inner chains are filled before they are appended here, because a chain passes its input
    // to its first member and reports the texture of its last. With both effects on the order is
    // terrain, horizontal bloom, vertical bloom, overlay, horizontal tilt, vertical tilt.
    terrain_chain = new RendererChain();
    terrain_chain->append(*terrain_renderer);
    if (use_bloom) {
        terrain_chain->append(*bloom_chain);
    }
    if (use_tilt_shift) {
        terrain_chain->append(*tilt_chain);
    }
    if (use_bloom && !use_tilt_shift) {
        terrain_chain->append(*copy_renderer);
    }

    // These inputs do not follow the chain order, so they are connected by hand. The specular map
    // needs its input before setup renders it.
    terrain_renderer->height_map_texture(height_map_renderer->texture());
    terrain_renderer->normal_map_texture(normal_map_renderer->texture());
    terrain_renderer->specular_map_texture(specular_map_renderer->texture());
    specular_map_renderer->input_texture(terrain_renderer->diffuse1_texture());
}

void SceneTerrainPrivate::release_renderers()
{
    // The chains hold plain pointers to the passes, so they go before the objects they point at.
    delete terrain_chain;
    delete bloom_chain;
    delete tilt_chain;
    delete height_normal_chain;
    delete height_map_renderer;
    delete normal_map_renderer;
    delete specular_map_renderer;
    delete terrain_renderer;
    delete bloom_v_renderer;
    delete bloom_h_renderer;
    delete overlay_renderer;
    delete tilt_v_renderer;
    delete tilt_h_renderer;
    delete copy_renderer;
    // Nulling makes a repeated call harmless, such as the destructor's after an explicit release.
    terrain_chain = bloom_chain = tilt_chain = height_normal_chain = nullptr;
    height_map_renderer = nullptr;
    normal_map_renderer = nullptr;
    specular_map_renderer = nullptr;
    terrain_renderer = nullptr;
    bloom_v_renderer = bloom_h_renderer = tilt_v_renderer = tilt_h_renderer = nullptr;
    overlay_renderer = nullptr;
    copy_renderer = nullptr;
}
