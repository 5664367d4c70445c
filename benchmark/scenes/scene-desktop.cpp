/*
 * Moves windows with a blur or shadow effect across a desktop image, using textures as drawing
 * targets. A RenderObject pairs a texture with a framebuffer and can draw itself into another
 * object or copy the area of another object beneath it. Each frame the windows are drawn into the
 * desktop object, which is then drawn to the screen. Programs and images shared between objects
 * are counted in use_count, so each init() needs one release(). A window needs init() and size()
 * before render_to().
 */
#include "scene-desktop.h"

#include <cmath>
#include <sstream>

#include "gl-headers.h"
#include "log.h"
#include "options.h"
#include "scene-pixel-check.h"
#include "texture.h"
#include "util.h"

namespace {

// Triangle-strip order: lower-left, lower-right, upper-left, upper-right.
const float kWholePositions[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
// Same corner order as kWholePositions, so texture coordinate (0, 0) falls on the lower-left
// corner.
const float kWholeTexcoords[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

// Exact comparison: even a tiny change counts as a new size and reallocates the texture.
bool same(const LibMatrix::vec2& a, const LibMatrix::vec2& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

void alloc_texture_storage(const LibMatrix::vec2& size)
{
    // Acts on the bound texture and leaves its contents undefined. Fractions are cut off, so a
    // side of 268.8 becomes 268 texels.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(size.x()), static_cast<GLsizei>(size.y()), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

}  // namespace

// ---- RenderObject ----------------------------------------------------------

int RenderObject::use_count = 0;

RenderObject::RenderObject() : texture_(0), fbo_(0), rotation_rad_(0.0f), texture_contents_invalid_(true) {}

Program& RenderObject::main_program()
{
    // Never destroyed: the GL context is gone by the time statics die.
    static Program* program = new Program();
    return *program;
}

void RenderObject::init()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    texture_ = texture;
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The default minifying filter needs mipmaps. This texture has just level 0, so without a
    // plain filter it would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    GLint prev_fbo = 0;
    // Remembered so that creating an object does not change where the caller is drawing.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev_fbo);
    GLuint fbo = 0;
    GLExtensions::GenFramebuffers(1, &fbo);
    fbo_ = fbo;
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // With no size yet there is nothing to attach; size() does the allocation and the attachment
    // later.
    if (size_.x() != 0.0f && size_.y() != 0.0f) {
        alloc_texture_storage(size_);
        GLExtensions::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        GLenum status = GLExtensions::CheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            Log::error("RenderObject::init: glCheckFramebufferStatus failed (0x%x)\n", status);
        }
    }
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(prev_fbo));

    // The first live object builds the program that the others share; the last release() frees it.
    if (use_count == 0) {
        static const std::string vtx_shader_filename(Options::data_path + "/shaders/desktop.vert");
        static const std::string frg_shader_filename(Options::data_path + "/shaders/desktop.frag");
        ShaderSource vtx_source(vtx_shader_filename);
        ShaderSource frg_source(frg_shader_filename);
        Scene::load_shaders_from_strings(main_program(), vtx_source.str(), frg_source.str());
    }
    texture_contents_invalid_ = true;
    use_count++;
}

void RenderObject::release()
{
    if (texture_ != 0) {
        GLuint texture = texture_;
        glDeleteTextures(1, &texture);
        texture_ = 0;
    }
    if (fbo_ != 0) {
        GLuint fbo = fbo_;
        GLExtensions::DeleteFramebuffers(1, &fbo);
        fbo_ = 0;
    }
    use_count--;
    if (use_count == 0) {
        main_program().release();
    }
}

void RenderObject::size(const LibMatrix::vec2& size)
{
    if (!same(size, size_)) {
        size_ = size;
        // Before init() the size is just recorded, and init() then allocates storage for it.
        if (fbo_ == 0) {
            return;
        }
        glBindTexture(GL_TEXTURE_2D, texture_);
        alloc_texture_storage(size_);
        GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
        GLExtensions::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        GLenum status = GLExtensions::CheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            Log::error("RenderObject::size: glCheckFramebufferStatus failed (0x%x)\n", status);
        }
        texture_contents_invalid_ = true;
    }
    // Also reached when the size is unchanged: an object initialised again keeps its old size, but
    // its new texture still holds undefined texels.
    if (texture_contents_invalid_) {
        clear();
        texture_contents_invalid_ = false;
    }
}

void RenderObject::clear()
{
    make_current();
    glClear(GL_COLOR_BUFFER_BIT);
}

void RenderObject::rotation(float degrees)
{
    rotation_rad_ = static_cast<float>(M_PI * degrees / 180.0);
}

void RenderObject::make_current()
{
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // The viewport is not part of a framebuffer's state, so it has to be set again at each switch
    // between targets of different size.
    glViewport(0, 0, static_cast<GLsizei>(size_.x()), static_cast<GLsizei>(size_.y()));
}

float RenderObject::rotate_x(float x, float y)
{
    // Counter-clockwise turn about the object's own lower-left corner. At 90 degrees (10, 0) goes
    // to (0, 10), and (0, 10) goes to (-10, 0).
    return x * std::cos(rotation_rad_) - y * std::sin(rotation_rad_);
}

float RenderObject::rotate_y(float x, float y)
{
    return x * std::sin(rotation_rad_) + y * std::cos(rotation_rad_);
}

LibMatrix::vec2 RenderObject::normalize_position(const LibMatrix::vec2& p)
{
    // Maps pixels to clip space: in a width of 800, x = 0, 400 and 800 become -1, 0 and 1. The
    // size must not be zero.
    return LibMatrix::vec2(p.x() * 2.0f / size_.x() - 1.0f, p.y() * 2.0f / size_.y() - 1.0f);
}

LibMatrix::vec2 RenderObject::normalize_texcoord(const LibMatrix::vec2& p)
{
    return LibMatrix::vec2(p.x() / size_.x(), p.y() / size_.y());
}

void RenderObject::render_to(RenderObject& target)
{
    render_to(target, main_program());
}

// Draws this object's texture into target. Corners are rotated first and moved by pos_ afterwards,
// so pos_ is the pivot. A 200 x 100 object at (300, 0) turned by 90 degrees covers x from 200 to
// 300 and y from 0 to 200, to the left of its position.
void RenderObject::render_to(RenderObject& target, Program& program)
{
    const LibMatrix::vec2 corners[4] = {LibMatrix::vec2(0.0f, 0.0f), LibMatrix::vec2(size_.x(), 0.0f),
                                        LibMatrix::vec2(0.0f, size_.y()), size_};
    float position[8];
    for (int i = 0; i < 4; i++) {
        LibMatrix::vec2 v(rotate_x(corners[i].x(), corners[i].y()) + pos_.x(),
                          rotate_y(corners[i].x(), corners[i].y()) + pos_.y());
        LibMatrix::vec2 n = target.normalize_position(v);
        position[2 * i] = n.x();
        position[2 * i + 1] = n.y();
    }
    target.make_current();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    draw_quad_with_program(position, kWholeTexcoords, program);
}

// The reverse of render_to(): fills this object's texture with the part of target that lies
// beneath it, ignoring rotation. At (200, 150) with size 200 x 150 over an 800 x 600 target, the
// texture coordinates run from 0.25 to 0.5 on both axes. target must be a different object, since
// GL leaves sampling from the texture being drawn to undefined.
void RenderObject::render_from(RenderObject& target, Program& program)
{
    LibMatrix::vec2 ll = target.normalize_texcoord(pos_);
    LibMatrix::vec2 ur = target.normalize_texcoord(pos_ + size_);
    const float texcoord[8] = {ll.x(), ll.y(), ur.x(), ll.y(), ll.x(), ur.y(), ur.x(), ur.y()};
    make_current();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, target.texture());
    draw_quad_with_program(kWholePositions, texcoord, program);
}

void RenderObject::draw_quad_with_program(const float* position, const float* texcoord, Program& program)
{
    int pos_index = program["position"].location();
    int tex_index = program["texcoord"].location();
    program.start();
    // A program that did not build has no attributes to feed.
    if (pos_index >= 0 && tex_index >= 0) {
        glEnableVertexAttribArray(pos_index);
        glEnableVertexAttribArray(tex_index);
        // These are client-side arrays: they must stay alive until the draw call, and no buffer
        // may be bound to GL_ARRAY_BUFFER, or GL would read the pointers as offsets into it.
        glVertexAttribPointer(pos_index, 2, GL_FLOAT, GL_FALSE, 0, position);
        glVertexAttribPointer(tex_index, 2, GL_FLOAT, GL_FALSE, 0, texcoord);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(tex_index);
        glDisableVertexAttribArray(pos_index);
    }
    Program::stop();
}

// ---- RenderScreen, RenderClearImage ------------------------------------------

void RenderScreen::init()
{
    // Uses the canvas's own framebuffer, so no texture or framebuffer is created here.
    fbo_ = canvas_.fbo();
}

void RenderScreen::size(const LibMatrix::vec2& size)
{
    // The canvas owns the storage, so the size serves just the viewport and the mapping of
    // positions. clear() also leaves the screen current.
    size_ = size;
    clear();
}

void RenderClearImage::init()
{
    RenderObject::init();
    GLuint texture = 0;
    Texture::load(background_texture_name, &texture, GL_LINEAR, GL_LINEAR, 0);
    background_texture_ = texture;
}

void RenderClearImage::release()
{
    if (background_texture_ != 0) {
        GLuint texture = background_texture_;
        glDeleteTextures(1, &texture);
        background_texture_ = 0;
    }
    RenderObject::release();
}

void RenderClearImage::clear()
{
    // Clears first and then blends the image over the whole area, so the clear colour shows
    // through where the image is transparent.
    make_current();
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, background_texture_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw_quad_with_program(kWholePositions, kWholeTexcoords, main_program());
    glDisable(GL_BLEND);
}

// ---- blur shaders -------------------------------------------------------------

std::string blur_convolution_text(unsigned int radius, BlurDirection direction)
{
    std::stringstream ss;
    // Signed, because negating the unsigned radius would wrap to a huge number and the loops would
    // not run.
    int r = static_cast<int>(radius);
    ss << "result = " << std::endl;
    if (direction == BlurDirectionHorizontal) {
        for (int i = -r; i <= r; i++) {
            // The ".0" turns the printed integer into a float literal, which GLSL needs where it
            // has no implicit conversion. Weights are looked up by distance, so both sides share
            // one constant: radius 1 yields Kernel1, Kernel0, Kernel1.
            ss << "texture2D(Texture0, TextureCoord + vec2(" << i << ".0 * TextureStepX, 0.0)) * Kernel"
               << std::abs(i) << " +" << std::endl;
        }
        // Closes the sum, since each term above ends in a plus sign.
        ss << "0.0 ;" << std::endl;
    } else if (direction == BlurDirectionVertical) {
        for (int i = -r; i <= r; i++) {
            ss << "texture2D(Texture0, TextureCoord + vec2(0.0, " << i << ".0 * TextureStepY)) * Kernel"
               << std::abs(i) << " +" << std::endl;
        }
        ss << "0.0 ;" << std::endl;
    } else {
        // The two-dimensional form samples the full square: radius 5 takes 11 * 11 = 121 lookups
        // per pixel, against 11 in each of the two separable passes.
        for (int i = -r; i <= r; i++) {
            for (int j = -r; j <= r; j++) {
                ss << "texture2D(Texture0, TextureCoord + vec2(" << i << ".0 * TextureStepX, " << j
                   << ".0 * TextureStepY))"
                   << " * Kernel" << std::abs(i) << " * Kernel" << std::abs(j) << " +" << std::endl;
            }
        }
        ss << " 0.0;" << std::endl;
    }
    return ss.str();
}

void create_blur_shaders(ShaderSource& vtx_source, ShaderSource& frg_source, unsigned int radius, float sigma,
                         BlurDirection direction)
{
    vtx_source.append_file(Options::data_path + "/shaders/desktop.vert");
    frg_source.append_file(Options::data_path + "/shaders/desktop-blur.frag");

    // Keeps the divisor below away from zero when the radius, and with it sigma, is 0.
    if (sigma < 1.0f) {
        sigma = 1.0f;
    }
    // One half of a Gaussian is enough, as the convolution text uses absolute offsets. Radius 3
    // with sigma 1 gives about 0.399, 0.242, 0.054 and 0.004; with both sides counted they add up
    // to nearly 1, so brightness is kept.
    for (unsigned int i = 0; i <= radius; i++) {
        float s2 = 2.0f * sigma * sigma;
        float k = static_cast<float>(1.0 / std::sqrt(M_PI * s2) *
                                     std::exp(static_cast<float>(-static_cast<double>(i) * i / s2)));
        std::stringstream ss;
        ss << "Kernel" << i;
        frg_source.add_const(ss.str(), k);
    }
    frg_source.replace("$CONVOLUTION$", blur_convolution_text(radius, direction));
}

// ---- RenderWindowBlur --------------------------------------------------------

int RenderWindowBlur::use_count = 0;

RenderClearImage& RenderWindowBlur::window_contents()
{
    // One picture serves all blur windows and is moved to each window's position just before it is
    // drawn.
    static RenderClearImage* image = new RenderClearImage("desktop-window");
    return *image;
}

void RenderWindowBlur::init()
{
    RenderObject::init();
    // The first init() and the last release() act for all live windows, so these have to agree on
    // draw_contents_.
    if (draw_contents_ && use_count == 0) {
        window_contents().init();
    }
    use_count++;
}

void RenderWindowBlur::release()
{
    use_count--;
    if (draw_contents_ && use_count == 0) {
        window_contents().release();
    }
    blur_program_.release();
    blur_program_h_.release();
    blur_program_v_.release();
    blur_program_dim_ = LibMatrix::uvec2(0, 0);
    RenderObject::release();
}

void RenderWindowBlur::size(const LibMatrix::vec2& size)
{
    RenderObject::size(size);
    if (draw_contents_) {
        // The picture is shared, so the size set last applies to every blur window.
        window_contents().RenderObject::size(size);
    }
}

// Blurs the area of target beneath the window in place, then blends the window picture on top. The
// window's own texture serves as the intermediate buffer. With zero passes just the picture is
// drawn.
void RenderWindowBlur::render_to(RenderObject& target)
{
    unsigned int w = static_cast<unsigned int>(target.size().x());
    unsigned int h = static_cast<unsigned int>(target.size().y());
    if (separable_) {
        Program& ph = blur_program_h(w);
        Program& pv = blur_program_v(h);
        for (unsigned int i = 0; i < passes_; i++) {
            // A separable pass is a round trip: blurred horizontally into this texture, then
            // vertically back onto target.
            render_from(target, ph);
            RenderObject::render_to(target, pv);
        }
    } else {
        Program& p = blur_program(w, h);
        for (unsigned int i = 0; i < passes_; i++) {
            // Passes alternate direction, so each one reads the previous result. With 3 passes the
            // results land in this texture, in target and in this texture again; an odd count
            // therefore needs the plain copy below to reach target.
            if (i % 2 == 0) {
                render_from(target, p);
            } else {
                RenderObject::render_to(target, p);
            }
        }
        if (passes_ % 2 == 1) {
            RenderObject::render_to(target);
        }
    }

    if (draw_contents_) {
        glEnable(GL_BLEND);
        // Colours are blended by source alpha, while the factors zero and one leave the target's
        // alpha as it was.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        window_contents().position(position());
        window_contents().render_to(target);
        glDisable(GL_BLEND);
    }
}

namespace {

// Rebuilds program as the blur of radius in direction, stepping one texel
// of a w x h target along each blurred axis.
void build_blur_program(Program& program, unsigned int radius, BlurDirection direction, unsigned int w,
                        unsigned int h)
{
    program.release();
    ShaderSource vtx_source;
    ShaderSource frg_source;
    // A third of the radius as sigma makes the kernel reach three standard deviations; radius 5
    // gives about 1.67.
    create_blur_shaders(vtx_source, frg_source, radius, static_cast<float>(radius / 3.0), direction);
    // A step is added just for an axis that is blurred. The one-direction callers pass 0 for the
    // other dimension, which must not be divided by.
    if (direction != BlurDirectionVertical) {
        frg_source.add_const("TextureStepX", static_cast<float>(1.0 / w));
    }
    if (direction != BlurDirectionHorizontal) {
        frg_source.add_const("TextureStepY", static_cast<float>(1.0 / h));
    }
    Scene::load_shaders_from_strings(program, vtx_source.str(), frg_source.str());
}

}  // namespace

Program& RenderWindowBlur::blur_program_h(unsigned int w)
{
    // The texel step is a constant in the shader, so a new target width needs a new program.
    // Otherwise the one built earlier is reused from frame to frame.
    if (blur_program_dim_.x() != w || !blur_program_h_.ready()) {
        blur_program_dim_.x(w);
        build_blur_program(blur_program_h_, radius_, BlurDirectionHorizontal, w, 0);
    }
    return blur_program_h_;
}

Program& RenderWindowBlur::blur_program_v(unsigned int h)
{
    if (blur_program_dim_.y() != h || !blur_program_v_.ready()) {
        blur_program_dim_.y(h);
        build_blur_program(blur_program_v_, radius_, BlurDirectionVertical, 0, h);
    }
    return blur_program_v_;
}

Program& RenderWindowBlur::blur_program(unsigned int w, unsigned int h)
{
    // Shares blur_program_dim_ with the two one-direction programs. The ready() test is still
    // needed, because matching dimensions may have been stored by those.
    if (blur_program_dim_.x() != w || blur_program_dim_.y() != h || !blur_program_.ready()) {
        blur_program_dim_ = LibMatrix::uvec2(w, h);
        build_blur_program(blur_program_, radius_, BlurDirectionBoth, w, h);
    }
    return blur_program_;
}

// ---- RenderWindowShadow ------------------------------------------------------

int RenderWindowShadow::use_count = 0;

struct RenderWindowShadow::Images {
    Images()
        : window_contents("desktop-window"),
          shadow_h("desktop-shadow"),
          shadow_v("desktop-shadow"),
          shadow_corner("desktop-shadow-corner")
    {
    }
    RenderClearImage window_contents;
    // The two edges show the same image but need separate objects, because their lengths follow
    // the window's width and height.
    RenderClearImage shadow_h;
    RenderClearImage shadow_v;
    RenderClearImage shadow_corner;
};

RenderWindowShadow::Images& RenderWindowShadow::images()
{
    static Images* images = new Images();
    return *images;
}

void RenderWindowShadow::init()
{
    RenderObject::init();
    // The first window sets up the shared images, and the last release() frees them. Live windows
    // must agree on draw_contents_ here too.
    if (use_count == 0) {
        images().shadow_h.init();
        images().shadow_v.init();
        images().shadow_corner.init();
        if (draw_contents_) {
            images().window_contents.init();
        }
    }
    use_count++;
}

void RenderWindowShadow::release()
{
    use_count--;
    if (use_count == 0) {
        images().shadow_h.release();
        images().shadow_v.release();
        images().shadow_corner.release();
        if (draw_contents_) {
            images().window_contents.release();
        }
    }
    RenderObject::release();
}

void RenderWindowShadow::size(const LibMatrix::vec2& size)
{
    RenderObject::size(size);
    float s = static_cast<float>(shadow_size_);
    images().shadow_h.RenderObject::size(LibMatrix::vec2(size.x() - s, s));
    // Given as length by thickness, because render_to() turns this strip upright. A 210 x 210
    // window with a shadow of 20 gets two strips of 190 x 20 and a corner of 20 x 20.
    images().shadow_v.RenderObject::size(LibMatrix::vec2(size.y() - s, s));
    images().shadow_corner.RenderObject::size(LibMatrix::vec2(s, s));
    if (draw_contents_) {
        images().window_contents.RenderObject::size(size);
    }
}

// Puts a shadow along the bottom and right edges from five pieces, then draws the picture. The
// window's own texture is not used. The pieces are shared with other windows and keep their last
// rotation, so the angle is set again before each is drawn.
void RenderWindowShadow::render_to(RenderObject& target)
{
    Images& im = images();
    float s = static_cast<float>(shadow_size_);
    float w = size_.x();
    float h = size_.y();

    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);

    im.shadow_h.rotation(0.0f);
    // Starts one shadow width in from the left and lies below the window: for a width of 210 and a
    // shadow of 20, x runs from 20 to 210 and y from -20 to 0.
    im.shadow_h.position(pos_ + LibMatrix::vec2(s, -im.shadow_h.size().y()));
    im.shadow_h.render_to(target);

    im.shadow_v.rotation(90.0f);
    // Turned by 90 degrees the strip extends to the left of its position, so it is placed a
    // strip's thickness beyond the right edge. In the same example it covers x from 210 to 230 and
    // y from 0 to 190.
    im.shadow_v.position(pos_ + LibMatrix::vec2(w + im.shadow_v.size().y(), 0.0f));
    im.shadow_v.render_to(target);

    LibMatrix::vec2 corner = im.shadow_corner.size();
    im.shadow_corner.rotation(0.0f);
    im.shadow_corner.position(pos_ + LibMatrix::vec2(w, -corner.y()));
    im.shadow_corner.render_to(target);

    im.shadow_corner.rotation(90.0f);
    // Upper end of the right edge. The quarter turn again extends to the left, hence the added
    // corner width; the piece fills y from 190 to 210, where the strip stops.
    im.shadow_corner.position(pos_ + LibMatrix::vec2(w, h) + LibMatrix::vec2(corner.x(), -corner.y()));
    im.shadow_corner.render_to(target);

    im.shadow_corner.rotation(-90.0f);
    // Left end of the bottom edge: turned by -90 degrees, the piece lies below and to the right of
    // its position, filling x from 0 to 20.
    im.shadow_corner.position(pos_);
    im.shadow_corner.render_to(target);

    if (draw_contents_) {
        im.window_contents.position(pos_);
        im.window_contents.render_to(target);
    }
    glDisable(GL_BLEND);
}

// ---- SceneDesktop ------------------------------------------------------------

struct SceneDesktopPrivate {
    explicit SceneDesktopPrivate(Canvas& canvas) : screen(canvas), desktop("effect-2d"), initialised(false) {}
    ~SceneDesktopPrivate() { Util::dispose_pointer_vector(windows); }
    RenderScreen screen;
    RenderClearImage desktop;
    std::vector<RenderObject*> windows;
    // Whether setup got as far as initialising screen and desktop.
    bool initialised;
};

SceneDesktop::SceneDesktop(Canvas& canvas) : Scene(canvas, "desktop"), priv_(new SceneDesktopPrivate(canvas))
{
    options_["effect"] = Scene::Option("effect", "blur", "The effect to use", "blur,shadow");
    options_["windows"] = Scene::Option("windows", "4", "the number of windows");
    options_["window-size"] = Scene::Option("window-size", "0.35",
                                            "the window size as a percentage of the minimum screen dimension [0.0 - 0.5]");
    options_["passes"] = Scene::Option("passes", "1", "the number of effect passes (effect dependent)");
    options_["blur-radius"] = Scene::Option("blur-radius", "5", "the blur effect radius (in pixels)");
    options_["separable"] =
        Scene::Option("separable", "true", "use separable convolution for the blur effect", "false,true");
    options_["shadow-size"] = Scene::Option("shadow-size", "20", "the size of the shadow (in pixels)");
}

SceneDesktop::~SceneDesktop()
{
    delete priv_;
}

const std::vector<RenderObject*>& SceneDesktop::windows() const
{
    return priv_->windows;
}

bool SceneDesktop::supported(bool show_errors)
{
    // The entry point stays null when the driver offers no framebuffer objects.
    if (GLExtensions::GenFramebuffers == nullptr) {
        if (show_errors) {
            Log::error("SceneDesktop requires GL framebuffer support\n");
        }
        return false;
    }
    return true;
}

bool SceneDesktop::load()
{
    return true;
}

void SceneDesktop::unload() {}

// Reads a count option as a signed number so that "-1" is refused rather
// than wrapped; false after a warning outside 0..max.
static bool read_count(std::map<std::string, Scene::Option>& options, const char* name, unsigned max,
                       unsigned& value)
{
    long long v = Util::fromString<long long>(options[name].value);
    if (v < 0 || v > static_cast<long long>(max)) {
        Log::info("Warning: option '%s' must lie in 0..%u\n", name, max);
        return false;
    }
    value = static_cast<unsigned>(v);
    return true;
}

bool SceneDesktop::setup()
{
    if (!Scene::setup()) {
        return false;
    }

    bool separable = options_["separable"].value == "true";
    unsigned windows = 0;
    unsigned passes = 0;
    unsigned blur_radius = 0;
    unsigned shadow_size = 0;
    // Counts are checked before a GL object is made, so a refused value leaves initialised false
    // and teardown() has little to undo.
    if (!read_count(options_, "windows", kMaxWindows, windows) ||
        !read_count(options_, "passes", kMaxPasses, passes) ||
        !read_count(options_, "blur-radius", kMaxBlurRadius, blur_radius) ||
        !read_count(options_, "shadow-size", kMaxShadowSize, shadow_size)) {
        return false;
    }
    float window_size_factor = Util::fromString<float>(options_["window-size"].value);

    Texture::find_textures();

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Quads are layered by drawing order alone, so depth testing is switched off until teardown().
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);

    priv_->screen.init();
    priv_->desktop.init();
    priv_->initialised = true;
    LibMatrix::vec2 canvas_size(static_cast<float>(canvas_.width()), static_cast<float>(canvas_.height()));
    priv_->screen.size(canvas_size);
    priv_->desktop.size(canvas_size);

    float angular_step = static_cast<float>(6.283185307179586 / windows);
    unsigned min_dimension = std::min(canvas_.width(), canvas_.height());
    float window_size = min_dimension * window_size_factor;
    LibMatrix::vec2 corner_offset(window_size / 2.0f, window_size / 2.0f);

    for (unsigned i = 0; i < windows; i++) {
        float angle = i * angular_step;
        // Spreads the centres over an ellipse around the middle. With 4 windows on an 800 x 600
        // canvas, the first is at (600, 300) and the second at (400, 450).
        LibMatrix::vec2 center(canvas_.width() * (0.5f + 0.25f * std::cos(angle)),
                               canvas_.height() * (0.5f + 0.25f * std::sin(angle)));
        RenderObject* win;
        if (options_["effect"].value == "shadow") {
            win = new RenderWindowShadow(shadow_size, true);
        } else {
            win = new RenderWindowBlur(passes, blur_radius, separable, true);
        }
        // init() comes first so that size() finds a framebuffer to attach its storage to.
        win->init();
        // Positions refer to the lower-left corner: a window of 210 centred on (600, 300) is
        // placed at (495, 195).
        win->position(center - corner_offset);
        win->size(LibMatrix::vec2(window_size, window_size));
        // Headings differ by 30 degrees from one window to the next, and the extra 0.1 keeps them
        // off the axes. On an 800 x 600 canvas the first window moves at about (265, 20) pixels
        // per second.
        double a = 0.1 + i * 3.141592653589793 / 6.0;
        win->speed(LibMatrix::vec2(static_cast<float>(std::cos(a) * canvas_.width() / 3.0),
                                   static_cast<float>(std::sin(a) * canvas_.height() / 3.0)));
        // This first drawing also builds the blur programs, before start_running() is called.
        win->render_to(priv_->desktop);
        priv_->windows.push_back(win);
    }

    priv_->screen.make_current();

    start_running();
    return true;
}

void SceneDesktop::teardown()
{
    for (RenderObject* win : priv_->windows) {
        // Must precede delete, as it frees the GL objects and lowers the shared counts.
        win->release();
        delete win;
    }
    priv_->windows.clear();

    // After a setup that failed early the screen has no size yet: making
    // it current would leave a 0x0 viewport behind for the next scene.
    if (priv_->initialised && supported(false)) {
        priv_->screen.make_current();
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);

    if (priv_->initialised) {
        priv_->desktop.release();
        priv_->screen.release();
        priv_->initialised = false;
    }
    Scene::teardown();
}

void SceneDesktop::update()
{
    double current_time = Util::get_timestamp_us() / 1000000.0;
    // Taken before Scene::update(), which moves lastUpdateTime_ forward; afterwards the step would
    // be about zero.
    double dt = current_time - lastUpdateTime_;
    Scene::update();

    for (RenderObject* win : priv_->windows) {
        LibMatrix::vec2 pos = win->position();
        LibMatrix::vec2 speed = win->speed();
        double nx = pos.x() + speed.x() * dt;
        double ny = pos.y() + speed.y() * dt;
        bool bounced = false;
        // A step that would cross an edge is dropped and just the speed is reversed, so the window
        // stands still for that frame. At x = 585 with width 210, a step of 9 would reach 804 on a
        // canvas of 800, so x stays 585 and the next step goes left.
        if (nx < 0.0 || nx + win->size().x() > canvas_.width()) {
            speed.x(-speed.x());
            bounced = true;
        }
        if (ny < 0.0 || ny + win->size().y() > canvas_.height()) {
            speed.y(-speed.y());
            bounced = true;
        }
        win->speed(speed);
        if (!bounced) {
            win->position(LibMatrix::vec2(static_cast<float>(nx), static_cast<float>(ny)));
        }
    }
}

void SceneDesktop::draw()
{
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // The desktop is redrawn from scratch because the windows were painted into it in the previous
    // frame. A blur window reads what is already there, so later windows also blur earlier ones.
    priv_->desktop.clear();
    for (RenderObject* win : priv_->windows) {
        win->render_to(priv_->desktop);
    }
    priv_->desktop.render_to(priv_->screen);
}

Scene::ValidationResult SceneDesktop::validate()
{
    // Length of a difference of 2 in red, green and blue, about 3.46.
    static const double radius_3d(std::sqrt(3.0 * 2.0 * 2.0));

    unsigned windows = Util::fromString<unsigned>(options_["windows"].value);
    float window_size = Util::fromString<float>(options_["window-size"].value);
    unsigned passes = Util::fromString<unsigned>(options_["passes"].value);
    unsigned blur_radius = Util::fromString<unsigned>(options_["blur-radius"].value);
    unsigned shadow_size = Util::fromString<unsigned>(options_["shadow-size"].value);
    const std::string& effect = options_["effect"].value;

    Canvas::Pixel ref;
    if (effect == "blur") {
        if (windows != 4 || passes != 1 || blur_radius != 5) {
            return Scene::ValidationUnknown;
        }
        ref = Canvas::Pixel(0x89, 0xa3, 0x53, 0xff);
    } else if (effect == "shadow") {
        // The size is compared with a tolerance because 0.35 as a float is not equal to the double
        // 0.35.
        if (windows != 4 || std::fabs(window_size - 0.35) >= 0.0001 || shadow_size != 20) {
            return Scene::ValidationUnknown;
        }
        ref = Canvas::Pixel(0x1f, 0x27, 0x0d, 0xff);
    } else {
        return Scene::ValidationUnknown;
    }

    return check_scene_pixel(canvas_, 512, 209, ref, radius_3d);
}
