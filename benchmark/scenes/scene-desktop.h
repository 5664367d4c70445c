// A compositing desktop: translucent windows drift over a background, each
// with a blurred backdrop or a drop shadow.
#ifndef FENBENCH_SCENE_DESKTOP_H_
#define FENBENCH_SCENE_DESKTOP_H_

#include <string>
#include <vector>

#include "canvas.h"
#include "program.h"
#include "scene.h"
#include "shader-source.h"
#include "vec.h"

// A rectangle with its own colour texture and framebuffer, drawn onto
// other render objects or filled from them. Position and size are in
// pixels of the object drawn onto.
class RenderObject {
public:
    RenderObject();
    virtual ~RenderObject() {}
    RenderObject(const RenderObject&) = delete;
    RenderObject& operator=(const RenderObject&) = delete;

    virtual void init();
    virtual void release();
    virtual void size(const LibMatrix::vec2& size);
    virtual void clear();
    virtual void render_to(RenderObject& target);
    virtual void render_to(RenderObject& target, Program& program);
    // Copies the part of target under this object into its texture.
    virtual void render_from(RenderObject& target, Program& program);

    void position(const LibMatrix::vec2& pos) { pos_ = pos; }
    const LibMatrix::vec2& position() const { return pos_; }
    void speed(const LibMatrix::vec2& speed) { speed_ = speed; }
    const LibMatrix::vec2& speed() const { return speed_; }
    const LibMatrix::vec2& size() const { return size_; }
    // Counter-clockwise about the position, in degrees.
    void rotation(float degrees);
    void make_current();
    unsigned int texture() const { return texture_; }

    // Initialised render objects of every kind; the plain program lives
    // while it is non-zero.
    static int use_count;

protected:
    float rotate_x(float x, float y);
    float rotate_y(float x, float y);
    LibMatrix::vec2 normalize_position(const LibMatrix::vec2& p);
    LibMatrix::vec2 normalize_texcoord(const LibMatrix::vec2& p);
    void draw_quad_with_program(const float* position, const float* texcoord, Program& program);

    static Program& main_program();

    LibMatrix::vec2 pos_;
    LibMatrix::vec2 size_;
    LibMatrix::vec2 speed_;
    unsigned int texture_;
    unsigned int fbo_;
    float rotation_rad_;
    bool texture_contents_invalid_;
};

// The canvas's own framebuffer.
class RenderScreen : public RenderObject {
public:
    explicit RenderScreen(Canvas& canvas) : canvas_(canvas) {}
    void init() override;
    void release() override {}
    void size(const LibMatrix::vec2& size) override;

private:
    Canvas& canvas_;
};

// An object whose contents are a named image, redrawn by clear.
class RenderClearImage : public RenderObject {
public:
    explicit RenderClearImage(const std::string& texture) : background_texture_name(texture), background_texture_(0)
    {
    }
    void init() override;
    void release() override;
    void clear() override;

private:
    std::string background_texture_name;
    unsigned int background_texture_;
};

class RenderWindowBlur : public RenderObject {
public:
    RenderWindowBlur(unsigned int passes, unsigned int radius, bool separable, bool draw_contents = true)
        : blur_program_dim_(0, 0), passes_(passes), radius_(radius), separable_(separable), draw_contents_(draw_contents)
    {
    }
    void init() override;
    void release() override;
    void size(const LibMatrix::vec2& size) override;
    void render_to(RenderObject& target) override;
    using RenderObject::render_to;

    static int use_count;

private:
    Program& blur_program_h(unsigned int w);
    Program& blur_program_v(unsigned int h);
    Program& blur_program(unsigned int w, unsigned int h);
    static RenderClearImage& window_contents();

    LibMatrix::uvec2 blur_program_dim_;
    Program blur_program_;
    Program blur_program_h_;
    Program blur_program_v_;
    unsigned int passes_;
    unsigned int radius_;
    bool separable_;
    bool draw_contents_;
};

class RenderWindowShadow : public RenderObject {
public:
    explicit RenderWindowShadow(unsigned int shadow_size, bool draw_contents = true)
        : shadow_size_(shadow_size), draw_contents_(draw_contents)
    {
    }
    void init() override;
    void release() override;
    void size(const LibMatrix::vec2& size) override;
    void render_to(RenderObject& target) override;
    using RenderObject::render_to;

    static int use_count;

private:
    struct Images;
    static Images& images();

    unsigned int shadow_size_;
    bool draw_contents_;
};

enum BlurDirection {
    BlurDirectionHorizontal = 0,
    BlurDirectionVertical = 1,
    BlurDirectionBoth = 2,
};

// Appends the blur shader files and writes the Gaussian taps (Kernel0 ..
// Kernel<radius>, not renormalised) and the convolution into frg.
void create_blur_shaders(ShaderSource& vtx_source, ShaderSource& frg_source, unsigned int radius, float sigma,
                         BlurDirection direction);
// The convolution text alone; exposed for tests.
std::string blur_convolution_text(unsigned int radius, BlurDirection direction);

struct SceneDesktopPrivate;

class SceneDesktop : public Scene {
public:
    // Upper bounds of the count options; beyond them setup fails.
    static const unsigned kMaxWindows = 256;
    static const unsigned kMaxPasses = 64;
    static const unsigned kMaxBlurRadius = 64;
    static const unsigned kMaxShadowSize = 1024;

    explicit SceneDesktop(Canvas& canvas);
    ~SceneDesktop() override;
    bool supported(bool show_errors) override;
    bool load() override;
    void unload() override;
    bool setup() override;
    void teardown() override;
    void update() override;
    void draw() override;
    ValidationResult validate() override;

    // The windows of the current run, in drawing order; for tests.
    const std::vector<RenderObject*>& windows() const;

private:
    SceneDesktopPrivate* priv_;
};

#endif  // FENBENCH_SCENE_DESKTOP_H_
