// The render passes of the terrain scene: a pass draws into the canvas or
// into an own texture that later passes read; chains run passes in order.
#ifndef FENBENCH_TERRAIN_RENDERER_H_
#define FENBENCH_TERRAIN_RENDERER_H_

#include <string>
#include <vector>

#include "canvas.h"
#include "mesh.h"
#include "program.h"
#include "shader-source.h"
#include "vec.h"

class IRenderer {
public:
    virtual void setup_onscreen(Canvas& canvas) = 0;
    virtual void setup_offscreen(const LibMatrix::vec2& size, bool has_depth) = 0;
    virtual void setup_texture(int min_filter, int mag_filter, int wrap_s, int wrap_t) = 0;
    virtual void input_texture(unsigned int t) = 0;
    virtual unsigned int texture() = 0;
    virtual LibMatrix::vec2 size() = 0;
    virtual void make_current() = 0;
    virtual void update_mipmap() = 0;
    virtual void render() = 0;
    virtual ~IRenderer() {}
};

// A target that is either the canvas's framebuffer or an own colour
// texture (with an optional depth buffer) behind an own framebuffer.
class BaseRenderer : public IRenderer {
public:
    BaseRenderer();
    ~BaseRenderer() override;
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    void setup_onscreen(Canvas& canvas) override;
    void setup_offscreen(const LibMatrix::vec2& size, bool has_depth) override;
    void setup_texture(int min_filter, int mag_filter, int wrap_s, int wrap_t) override;
    void input_texture(unsigned int t) override { input_texture_ = t; }
    unsigned int texture() override { return texture_; }
    LibMatrix::vec2 size() override { return size_; }
    void make_current() override;
    void update_mipmap() override;

    // The framebuffer drawn into (exposed for tests).
    unsigned int fbo() const { return fbo_; }
    bool owns_fbo() const { return owns_fbo_; }
    unsigned int depth_renderbuffer() const { return depth_renderbuffer_; }

protected:
    LibMatrix::vec2 size_;
    unsigned int texture_;
    unsigned int input_texture_;
    unsigned int fbo_;
    unsigned int depth_renderbuffer_;
    bool owns_fbo_;
    int min_filter_;
    int mag_filter_;
    int wrap_s_;
    int wrap_t_;

private:
    void recreate(Canvas* canvas, bool has_depth);
    void create_texture();
    void update_texture_parameters();
    void create_fbo(bool has_depth);
};

// Draws one full-screen quad textured with its input through a program
// the subclass owns.
class TextureRenderer : public BaseRenderer {
public:
    explicit TextureRenderer(Program& program);
    void render() override;
    Program& program() { return program_; }

    // Builds program from the vertex file every texture pass shares and the
    // named fragment file of the data directory's shaders; a failure is
    // logged by the builder.
    static bool load_program(Program& program, const std::string& fragment_name);
    // The same into a new program, returned whether or not it built.
    static Program* make_program(const std::string& fragment_name);
    // The vertex file every texture pass shares.
    static const std::string& vertex_file();
    // Fills mesh with one quad over the whole target, drawn with program's
    // "position" attribute from a buffer.
    static void build_quad(Mesh& mesh, Program& program);

private:
    Mesh mesh_;
    Program& program_;
};

// Passes in drawing order; the chain owns none of them.
class RendererChain : public IRenderer {
public:
    RendererChain() {}
    void setup_onscreen(Canvas&) override {}
    void setup_offscreen(const LibMatrix::vec2&, bool) override {}
    void setup_texture(int, int, int, int) override {}
    void input_texture(unsigned int t) override;
    unsigned int texture() override;
    LibMatrix::vec2 size() override;
    void make_current() override;
    void update_mipmap() override;
    void render() override;
    // Wires r's input to the current last pass's texture, then appends r.
    void append(IRenderer& r);
    const std::vector<IRenderer*>& renderers() const { return renderers_; }

private:
    std::vector<IRenderer*> renderers_;
};

class CopyRenderer : public TextureRenderer {
public:
    CopyRenderer();
    ~CopyRenderer() override;

private:
    Program* copy_program_;
};

// A scrolling simplex-noise height map.
class SimplexNoiseRenderer : public TextureRenderer {
public:
    SimplexNoiseRenderer();
    ~SimplexNoiseRenderer() override;
    static LibMatrix::vec2 uv_scale() { return LibMatrix::vec2(1.5f, 1.5f); }

private:
    Program* noise_program_;
};

// A normal map from the height map in its input.
class NormalFromHeightRenderer : public TextureRenderer {
public:
    NormalFromHeightRenderer();
    ~NormalFromHeightRenderer() override;
    void setup_onscreen(Canvas& canvas) override;
    void setup_offscreen(const LibMatrix::vec2& size, bool has_depth) override;

private:
    Program* normal_from_height_program_;
};

// The luminance of its input (the specular map of the grass).
class LuminanceRenderer : public TextureRenderer {
public:
    LuminanceRenderer();
    ~LuminanceRenderer() override;

private:
    Program* luminance_program_;
};

// A separable Gaussian blur whose shader is generated for its parameters.
class BlurRenderer : public TextureRenderer {
public:
    enum BlurDirection {
        BlurDirectionHorizontal = 0,
        BlurDirectionVertical = 1,
        BlurDirectionBoth = 2,
    };
    // step: one texel of the input in texture coordinates.
    BlurRenderer(int radius, float sigma, BlurDirection direction, const LibMatrix::vec2& step, float tilt_shift);
    ~BlurRenderer() override;

    // Fills both sources from the blur files: kernel constants, TiltShift
    // and the convolution statements (exposed for tests).
    static void create_blur_shaders(ShaderSource& vtx_source, ShaderSource& frg_source, int radius, float sigma,
                                    BlurDirection direction, float tilt_shift);

private:
    Program* blur_program_;
};

// Blends its input additively onto another pass's target.
class OverlayRenderer : public IRenderer {
public:
    OverlayRenderer(IRenderer& target, float opacity);
    OverlayRenderer(const OverlayRenderer&) = delete;
    OverlayRenderer& operator=(const OverlayRenderer&) = delete;
    void setup_onscreen(Canvas&) override {}
    void setup_offscreen(const LibMatrix::vec2&, bool) override {}
    void setup_texture(int, int, int, int) override {}
    void input_texture(unsigned int t) override { input_texture_ = t; }
    unsigned int texture() override { return target_renderer_.texture(); }
    LibMatrix::vec2 size() override { return target_renderer_.size(); }
    void make_current() override { target_renderer_.make_current(); }
    void update_mipmap() override { target_renderer_.update_mipmap(); }
    void render() override;

    // The overlay program's uniforms: input on unit 0 at the given opacity,
    // the whole texture.
    static void set_uniforms(Program& program, float opacity);

private:
    Mesh mesh_;
    Program program_;
    IRenderer& target_renderer_;
    float opacity_;
    unsigned int input_texture_;
};

// The displaced, textured 256 x 256-quad landscape.
class TerrainRenderer : public BaseRenderer {
public:
    explicit TerrainRenderer(const LibMatrix::vec2& repeat_overlay);
    ~TerrainRenderer() override;
    void render() override;
    Program& program() { return program_; }
    void height_map_texture(unsigned int t) { height_map_tex_ = t; }
    void normal_map_texture(unsigned int t) { normal_map_tex_ = t; }
    void specular_map_texture(unsigned int t) { specular_map_tex_ = t; }
    unsigned int diffuse1_texture() { return diffuse1_tex_; }
    LibMatrix::vec2 repeat_overlay() { return repeat_overlay_; }

    // The per-quad vertices of the grid (exposed for tests).
    static void grid_conf(Mesh& mesh, int x, int y, int n_x, int n_y, LibMatrix::vec3& ul, LibMatrix::vec3& ll,
                          LibMatrix::vec3& ur, LibMatrix::vec3& lr);
    static LibMatrix::vec3 color_to_vec3(unsigned int c);

private:
    void create_mesh();
    void init_textures();
    void init_program();
    void bind_textures();
    void deinit_textures();

    Mesh mesh_;
    Program program_;
    unsigned int height_map_tex_;
    unsigned int normal_map_tex_;
    unsigned int specular_map_tex_;
    unsigned int diffuse1_tex_;
    unsigned int diffuse2_tex_;
    unsigned int detail_tex_;
    LibMatrix::vec2 repeat_overlay_;
};

#endif  // FENBENCH_TERRAIN_RENDERER_H_
