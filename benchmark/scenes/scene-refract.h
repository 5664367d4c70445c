// "refract": a model drawn as a transparent medium, from a distance and
// normal map rendered from the light in a first pass.
#ifndef FENBENCH_SCENE_REFRACT_H_
#define FENBENCH_SCENE_REFRACT_H_

#include <map>
#include <string>

#include "mat.h"
#include "mesh.h"
#include "program.h"
#include "scene-model-common.h"
#include "scene.h"
#include "vec.h"

// An off-screen target twice the canvas size (clamped to the GL's maximum
// texture size) keeping the depth in one texture and the colour in another.
class DistanceRenderTarget {
public:
    DistanceRenderTarget();
    ~DistanceRenderTarget() {}
    DistanceRenderTarget(const DistanceRenderTarget&) = delete;
    DistanceRenderTarget& operator=(const DistanceRenderTarget&) = delete;

    bool setup(unsigned int canvas_fbo, unsigned int width, unsigned int height);
    void teardown();
    void enable(const LibMatrix::mat4& mvp);
    void disable();
    unsigned int depthTexture() { return tex_[DEPTH]; }
    unsigned int colorTexture() { return tex_[COLOR]; }
    Program& program() { return program_; }
    unsigned int width() const { return width_; }
    unsigned int height() const { return height_; }

private:
    enum { DEPTH = 0, COLOR = 1 };
    Program program_;
    unsigned int canvas_width_;
    unsigned int canvas_height_;
    unsigned int width_;
    unsigned int height_;
    unsigned int tex_[2];
    unsigned int fbo_;
    unsigned int canvas_fbo_;
};

class RefractPrivate {
public:
    explicit RefractPrivate(Canvas& canvas);
    ~RefractPrivate() {}
    RefractPrivate(const RefractPrivate&) = delete;
    RefractPrivate& operator=(const RefractPrivate&) = delete;

    bool setup(std::map<std::string, Scene::Option>& options);
    void teardown();
    void update(double elapsedTime);
    void draw();

private:
    Canvas& canvas_;
    DistanceRenderTarget depthTarget_;
    Program program_;
    LibMatrix::Stack4 modelview_;
    LibMatrix::Stack4 projection_;
    LibMatrix::mat4 light_;
    Mesh mesh_;
    LibMatrix::vec3 centerVec_;
    bool orientModel_;
    float orientationAngle_;
    LibMatrix::vec3 orientationVec_;
    float radius_;
    float rotation_;
    float rotationSpeed_;
    unsigned int texture_;
    bool useVbo_;
};

class SceneRefract : public PrivateRunScene<RefractPrivate> {
public:
    explicit SceneRefract(Canvas& canvas);
    bool supported(bool show_errors) override;
    bool setup() override;
};

#endif  // FENBENCH_SCENE_REFRACT_H_
