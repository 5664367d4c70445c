/*
 * Provides the render targets, the full-screen pass and the chaining that the terrain effects are
 * built from. A base renderer draws either into the canvas framebuffer, which it borrows, or into
 * a texture and framebuffer that it owns. A texture renderer draws a quad sampling its input
 * texture into that target, then refreshes the target's mipmaps for the next reader. A chain links
 * renderers by texture name and behaves as a single renderer itself, so chains can be nested.
 */
#include "gl-headers.h"
#include "options.h"
#include "renderer.h"
#include "scene.h"

// BaseRenderer

BaseRenderer::BaseRenderer()
    : texture_(0), input_texture_(0), fbo_(0), depth_renderbuffer_(0), owns_fbo_(false), min_filter_(GL_LINEAR),
      mag_filter_(GL_LINEAR), wrap_s_(GL_CLAMP_TO_EDGE), wrap_t_(GL_CLAMP_TO_EDGE)
{
}

BaseRenderer::~BaseRenderer()
{
    if (texture_) {
        glDeleteTextures(1, &texture_);
    }
    if (depth_renderbuffer_) {
        GLExtensions::DeleteRenderbuffers(1, &depth_renderbuffer_);
    }
    // A framebuffer borrowed from the canvas is left alone; the canvas still draws to it.
    if (owns_fbo_ && fbo_) {
        GLExtensions::DeleteFramebuffers(1, &fbo_);
    }
}

void BaseRenderer::setup_onscreen(Canvas& canvas)
{
    size_ = LibMatrix::vec2(static_cast<float>(canvas.width()), static_cast<float>(canvas.height()));
    // The depth flag has no effect with a canvas, because recreate returns before it would be
    // used.
    recreate(&canvas, false);
}

void BaseRenderer::setup_offscreen(const LibMatrix::vec2& size, bool has_depth)
{
    size_ = size;
    recreate(nullptr, has_depth);
}

void BaseRenderer::setup_texture(int min_filter, int mag_filter, int wrap_s, int wrap_t)
{
    min_filter_ = min_filter;
    mag_filter_ = mag_filter;
    wrap_s_ = wrap_s;
    wrap_t_ = wrap_t;
    // Works before or after the target exists: with no texture yet the settings are just stored,
    // and create_texture applies them later.
    update_texture_parameters();
}

void BaseRenderer::make_current()
{
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, static_cast<GLsizei>(size_.x()), static_cast<GLsizei>(size_.y()));
    // An owned target without a depth buffer turns depth off; a canvas target is treated as having
    // one. The mask is set in both branches because glClear obeys it: a GL_FALSE left by an
    // earlier pass would keep the next depth buffer from being cleared.
    if (owns_fbo_ && !depth_renderbuffer_) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
}

void BaseRenderer::update_mipmap()
{
    // Only mipmapped minification filters read the smaller levels, so the work is skipped for
    // GL_NEAREST and GL_LINEAR, and for canvas targets, which have no texture.
    if (texture_ && GLExtensions::GenerateMipmap && min_filter_ != GL_NEAREST && min_filter_ != GL_LINEAR) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        GLExtensions::GenerateMipmap(GL_TEXTURE_2D);
    }
}

// Drops the old target before making the new one, so a renderer can be resized or switched between
// canvas and texture. Texture names handed out earlier become invalid, and whoever stored one must
// be given the new name.
void BaseRenderer::recreate(Canvas* canvas, bool has_depth)
{
    if (texture_) {
        glDeleteTextures(1, &texture_);
        texture_ = 0;
    }
    if (owns_fbo_ && fbo_) {
        if (depth_renderbuffer_) {
            GLExtensions::DeleteRenderbuffers(1, &depth_renderbuffer_);
            depth_renderbuffer_ = 0;
        }
        GLExtensions::DeleteFramebuffers(1, &fbo_);
        fbo_ = 0;
    }
    if (canvas) {
        // Copied at setup time, so a canvas that changes its framebuffer needs setup_onscreen
        // called again.
        fbo_ = canvas->fbo();
        owns_fbo_ = false;
        return;
    }
    create_texture();
    create_fbo(has_depth);
    owns_fbo_ = true;
}

void BaseRenderer::create_texture()
{
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The null pointer reserves storage without filling it; the contents are undefined until the
    // first render.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(size_.x()), static_cast<GLsizei>(size_.y()), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    update_texture_parameters();
}

void BaseRenderer::update_texture_parameters()
{
    if (texture_) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap_s_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap_t_);
        // Without the GenerateMipmap function the driver is asked to rebuild the levels itself
        // whenever level 0 changes.
        if (!GLExtensions::GenerateMipmap) {
            bool mipmaps = min_filter_ != GL_NEAREST && min_filter_ != GL_LINEAR;
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, mipmaps ? 1 : 0);
        }
    }
    // A mipmapped filter needs a full set of levels, or GL treats the texture as incomplete.
    update_mipmap();
}

void BaseRenderer::create_fbo(bool has_depth)
{
    if (has_depth) {
        GLExtensions::GenRenderbuffers(1, &depth_renderbuffer_);
        GLExtensions::BindRenderbuffer(GL_RENDERBUFFER, depth_renderbuffer_);
        // The depth storage takes the colour texture's size, since some GL versions reject
        // attachments of differing sizes.
        GLExtensions::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, static_cast<GLsizei>(size_.x()),
                                          static_cast<GLsizei>(size_.y()));
    }
    // The caller's framebuffer is remembered and bound again at the end, so creating a target does
    // not redirect later drawing.
    GLint prev_fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev_fbo);
    GLExtensions::GenFramebuffers(1, &fbo_);
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    GLExtensions::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    if (has_depth) {
        GLExtensions::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                              depth_renderbuffer_);
    }
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(prev_fbo));
}

// TextureRenderer

const std::string& TextureRenderer::vertex_file()
{
    static const std::string file(Options::data_path + "/shaders/terrain-texture.vert");
    return file;
}

bool TextureRenderer::load_program(Program& program, const std::string& fragment_name)
{
    ShaderSource vtx_source(vertex_file());
    ShaderSource frg_source(Options::data_path + "/shaders/" + fragment_name);
    return Scene::load_shaders_from_strings(program, vtx_source.str(), frg_source.str());
}

// The caller owns the returned program and has to delete it.
Program* TextureRenderer::make_program(const std::string& fragment_name)
{
    Program* program = new Program();
    load_program(*program, fragment_name);
    return program;
}

void TextureRenderer::build_quad(Mesh& mesh, Program& program)
{
    // One attribute of three floats, which is why a single location is set below. The lone 2 by 2
    // cell has the extent of clip space, from -1 to 1 on both axes.
    mesh.set_vertex_format(std::vector<int>{3});
    mesh.make_grid(1, 1, 2.0, 2.0, 0.0);
    mesh.build_vbo();
    program.start();
    mesh.set_attrib_locations(std::vector<int>{program["position"].location()});
    Program::stop();
}

// The program is kept by reference and has to outlive the renderer. Its attribute location is read
// here, so it must be linked already.
TextureRenderer::TextureRenderer(Program& program) : program_(program)
{
    build_quad(mesh_, program_);
}

void TextureRenderer::render()
{
    // Has to precede the clear, which acts on the bound framebuffer and obeys the depth mask set
    // here.
    make_current();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input_texture_);
    program_.start();
    mesh_.render_vbo();
    Program::stop();
    // The smaller levels still hold the previous picture until they are rebuilt from the one just
    // drawn.
    update_mipmap();
}

// RendererChain

void RendererChain::input_texture(unsigned int t)
{
    // Input goes to the first member, while texture, size and target come from the last, so a
    // chain can stand wherever one renderer can. An empty chain ignores the input.
    if (!renderers_.empty()) {
        renderers_.front()->input_texture(t);
    }
}

unsigned int RendererChain::texture()
{
    // 0 is GL's name for no texture.
    return renderers_.empty() ? 0 : renderers_.back()->texture();
}

LibMatrix::vec2 RendererChain::size()
{
    return renderers_.empty() ? LibMatrix::vec2() : renderers_.back()->size();
}

void RendererChain::make_current()
{
    if (!renderers_.empty()) {
        renderers_.back()->make_current();
    }
}

void RendererChain::update_mipmap()
{
    if (!renderers_.empty()) {
        renderers_.back()->update_mipmap();
    }
}

void RendererChain::render()
{
    for (IRenderer* r : renderers_) {
        r->render();
    }
}

void RendererChain::append(IRenderer& r)
{
    // The link is made once, by copying the current texture name, so the last member's target must
    // be final by now. The first member gets no input here; it comes from its owner or from an
    // enclosing chain.
    if (!renderers_.empty()) {
        r.input_texture(renderers_.back()->texture());
    }
    // Stores a pointer without taking ownership, so the renderer has to outlive its use in the
    // chain.
    renderers_.push_back(&r);
}

// CopyRenderer

namespace {
// The overlay at full opacity onto a fresh target.
Program* copy_program()
{
    Program* program = TextureRenderer::make_program("terrain-overlay.frag");
    OverlayRenderer::set_uniforms(*program, 1.0f);
    return program;
}
}  // namespace

// The base constructor needs a finished program for its quad, so it is made in the initializer.
// The base keeps just a reference, and the pointer is recovered from it for the destructor.
CopyRenderer::CopyRenderer() : TextureRenderer(*copy_program()), copy_program_(&program()) {}

CopyRenderer::~CopyRenderer()
{
    delete copy_program_;
}
