// "shadow": the horse spinning above a ground quad that receives its
// shadow through a depth map rendered from the light.
#ifndef FENBENCH_SCENE_SHADOW_H_
#define FENBENCH_SCENE_SHADOW_H_

#include <map>
#include <string>
#include <vector>

#include "mat.h"
#include "mesh.h"
#include "program.h"
#include "scene-model-common.h"
#include "scene.h"
#include "vec.h"

// A depth-only target twice the canvas size, clamped to the GL's maximum
// texture size.
class DepthRenderTarget {
public:
    DepthRenderTarget();
    ~DepthRenderTarget() {}
    // Copying is off because tex_ and fbo_ are plain GL names: a copy would name the same texture
    // and framebuffer as the original.
    DepthRenderTarget(const DepthRenderTarget&) = delete;
    DepthRenderTarget& operator=(const DepthRenderTarget&) = delete;

    bool setup(unsigned int canvas_fbo, unsigned int width, unsigned int height);
    // The destructor is empty and the GL names are bare integers, so destroying the object frees
    // neither texture nor framebuffer. Release needs this explicit call while the context is still
    // current.
    void teardown();
    void enable(const LibMatrix::mat4& mvp);
    void disable();
    // Hands out the GL name without ownership; it is the kind of value GroundRenderer::setup takes
    // as its texture argument.
    unsigned int texture() { return tex_; }
    Program& program() { return program_; }
    unsigned int width() const { return width_; }
    unsigned int height() const { return height_; }

private:
    Program program_;
    unsigned int canvas_width_;
    unsigned int canvas_height_;
    unsigned int width_;
    unsigned int height_;
    unsigned int tex_;
    unsigned int fbo_;
    unsigned int canvas_fbo_;
};

// The ground quad, sampling the depth texture as its shadow map.
class GroundRenderer {
public:
    GroundRenderer();
    ~GroundRenderer() {}
    GroundRenderer(const GroundRenderer&) = delete;
    GroundRenderer& operator=(const GroundRenderer&) = delete;

    bool setup(const LibMatrix::mat4& projection, unsigned int texture);
    void teardown();
    void draw();

private:
    Program program_;
    LibMatrix::mat4 light_;
    LibMatrix::Stack4 modelview_;
    LibMatrix::mat4 projection_;
    int positionLocation_;
    unsigned int bufferObject_;
    unsigned int texture_;
    std::vector<LibMatrix::vec2> vertices_;
};

class ShadowPrivate {
public:
    explicit ShadowPrivate(Canvas& canvas);
    ~ShadowPrivate() {}
    ShadowPrivate(const ShadowPrivate&) = delete;
    ShadowPrivate& operator=(const ShadowPrivate&) = delete;

    // The map is taken by non-const reference because std::map's operator[] inserts a missing key
    // and so cannot be used on a const map.
    bool setup(std::map<std::string, Scene::Option>& options);
    void teardown();
    void update(double elapsedTime);
    void draw();

private:
    // Held by reference, so the canvas must outlive this object.
    Canvas& canvas_;
    // Declared before ground_, so it is constructed first and destroyed last, which suits a ground
    // that samples this target's texture.
    DepthRenderTarget depthTarget_;
    GroundRenderer ground_;
    Program program_;
    LibMatrix::Stack4 modelview_;
    LibMatrix::Stack4 projection_;
    Mesh mesh_;
    LibMatrix::vec3 centerVec_;
    float radius_;
    float rotation_;
    float rotationSpeed_;
    bool useVbo_;
};

class SceneShadow : public PrivateRunScene<ShadowPrivate> {
public:
    explicit SceneShadow(Canvas& canvas);
    bool supported(bool show_errors) override;
};

#endif  // FENBENCH_SCENE_SHADOW_H_
