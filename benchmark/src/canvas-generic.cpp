/*
 * Renders through two interfaces, one for the native window system and one for EGL state, and
 * draws either into the window or into a framebuffer object. init() opens the displays and hands
 * over to reset(), which drops old off-screen objects, gets a window, makes the context current,
 * checks the GL version and sets the default depth and culling state. do_make_current() needs a
 * window from resize_no_viewport() first and, when off-screen, builds and binds the framebuffer.
 * The size in width_ and height_ is shared by these steps and may change once the real surface is
 * known.
 */
#include "canvas-generic.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "gl-headers.h"
#include "log.h"
#include "options.h"
#include "util.h"

bool CanvasGeneric::init()
{
    if (!native_state_.init_display()) {
        return false;
    }
    // EGL is initialised on the native display, so that display has to be opened first.
    if (!gl_state_.init_display(native_state_.display(), visual_config_)) {
        return false;
    }
    return reset();
}

bool CanvasGeneric::reset()
{
    // The framebuffer objects are deleted before the GL state is reset, and their zeroed ids make
    // do_make_current() build new ones. On the first call the ids are still 0 and nothing is
    // deleted.
    release_fbo();
    if (!gl_state_.reset()) {
        return false;
    }
    // The window comes before the context, since do_make_current() refuses to run until one has
    // been created.
    if (!resize_no_viewport(width_, height_)) {
        return false;
    }
    if (!do_make_current()) {
        return false;
    }
    // glGetString() may return null, for example without a current context. The empty string used
    // instead fails the version check below.
    const GLubyte* version = glGetString(GL_VERSION);
    const char* version_str = version ? reinterpret_cast<const char*>(version) : "";
    if (!supports_gl2(version_str)) {
        Log::error("Fenbench needs OpenGL(ES) version >= 2.0 to run (but version string is: '%s')!\n",
                   version_str);
        return false;
    }
    // The viewport is set after do_make_current(), which may have replaced a -1x-1 size with that
    // of the real surface.
    glViewport(0, 0, width_, height_);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    clear();
    return true;
}

// Takes the text between the last blank before the first point and that point, because GL ES puts
// words in front of the number. "OpenGL ES 3.2" gives 3 and "4.6.0" gives 4, so both pass. "1.4"
// gives 1, and a null string or one without a point leaves 0, so these fail.
bool CanvasGeneric::supports_gl2(const char* version_string)
{
    std::string version(version_string ? version_string : "");
    size_t point = version.find('.');
    int major = 0;
    if (point != std::string::npos) {
        size_t blank = version.rfind(' ', point);
        size_t start = (blank == std::string::npos) ? 0 : blank + 1;
        major = Util::fromString<int>(version.substr(start, point - start));
    }
    return major > 1;
}

void CanvasGeneric::visible(bool visible)
{
    // Only requests to show the window are passed on. visible(false) does nothing, and an
    // off-screen canvas does not show its window.
    if (visible && !offscreen_) {
        native_state_.visible(visible);
    }
}

void CanvasGeneric::clear()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CanvasGeneric::update()
{
    Options::FrameEnd method = Options::frame_end;
    // A window swaps by default. Off-screen there is nothing to present, and in validation runs a
    // swap could leave the back buffer undefined for later reads, so both wait with glFinish()
    // instead.
    if (method == Options::FrameEndDefault) {
        method = (offscreen_ || Options::validate) ? Options::FrameEndFinish : Options::FrameEndSwap;
    }
    switch (method) {
        case Options::FrameEndSwap:
            gl_state_.swap();
            native_state_.flip();
            break;
        case Options::FrameEndFinish:
            glFinish();
            break;
        case Options::FrameEndReadPixels:
            // The value is dropped. Reading a pixel back makes GL complete the drawing that
            // affects it.
            read_pixel(width_ / 2, height_ / 2);
            break;
        case Options::FrameEndNone:
        default:
            break;
    }
}

void CanvasGeneric::print_info()
{
    // The glGetString() calls below need a current context.
    do_make_current();
    GLVisualConfig vc;
    gl_state_.getVisualConfig(vc);
    NativeState::WindowProperties props;
    native_state_.window(props);
    // The surface size is what we render at, also for a fullscreen request.
    int width = width_;
    int height = height_;
    auto gl_str = [](GLenum name) {
        // Building a std::string from a null pointer is undefined, so a missing value is printed
        // as empty text.
        const GLubyte* s = glGetString(name);
        return std::string(s ? reinterpret_cast<const char*>(s) : "");
    };
    std::stringstream ss;
    ss << "    OpenGL Information" << std::endl;
    ss << "    GL_VENDOR:      " << gl_str(GL_VENDOR) << std::endl;
    ss << "    GL_RENDERER:    " << gl_str(GL_RENDERER) << std::endl;
    ss << "    GL_VERSION:     " << gl_str(GL_VERSION) << std::endl;
    ss << "    Surface Config: "
       << "buf=" << vc.buffer << " r=" << vc.red << " g=" << vc.green << " b=" << vc.blue << " a=" << vc.alpha
       << " depth=" << vc.depth << " stencil=" << vc.stencil << std::endl;
    ss << "    Surface Size:   " << width << "x" << height << (props.fullscreen ? " fullscreen" : " windowed")
       << std::endl;
    Log::info("%s", ss.str().c_str());
}

Canvas::Pixel CanvasGeneric::read_pixel(int x, int y)
{
    // GL leaves the buffer untouched when a read fails, so the zeros give a defined pixel in that
    // case.
    uint8_t pixel[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return Canvas::Pixel(pixel[0], pixel[1], pixel[2], pixel[3]);
}

void CanvasGeneric::write_to_file(std::string& filename)
{
    if (width_ <= 0 || height_ <= 0) {
        return;
    }
    // With four bytes per pixel each row is a multiple of 4 bytes, so GL's default pack alignment
    // adds no padding between rows.
    size_t row = static_cast<size_t>(width_) * 4;
    std::vector<char> pixels(row * static_cast<size_t>(height_));
    for (int y = 0; y < height_; y++) {
        // GL counts rows from the bottom while the file starts with the top row. With a height of
        // 3, y=0 lands in row 2 and y=2 in row 0. The file holds the raw RGBA bytes without a
        // header.
        glReadPixels(0, y, width_, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixels[(height_ - 1 - y) * row]);
    }
    std::ofstream output(filename.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
    output.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
}

bool CanvasGeneric::should_quit()
{
    return native_state_.should_quit();
}

void CanvasGeneric::resize(int width, int height)
{
    resize_no_viewport(width, height);
    glViewport(0, 0, width_, height_);
}

bool CanvasGeneric::resize_no_viewport(int width, int height)
{
    // Only -1 for both width and height asks for fullscreen.
    bool request_fullscreen = (width == -1 && height == -1);
    intptr_t vid;
    // The window is created with the visual id of the chosen GL config, so that id has to be known
    // first.
    if (!gl_state_.gotNativeConfig(vid)) {
        Log::error("Error: Couldn't get GL visual config!\n");
        return false;
    }
    NativeState::WindowProperties properties(width, height, request_fullscreen, vid);
    NativeState::WindowProperties cur_properties;
    native_state_.window(cur_properties);

    if ((cur_properties.fullscreen == properties.fullscreen && cur_properties.width > 0 &&
         cur_properties.height > 0) ||
        (cur_properties.width == properties.width && cur_properties.height == properties.height)) {
        return true;
    }
    if (!native_state_.create_window(properties)) {
        Log::error("Error: Couldn't create native window!\n");
        return false;
    }
    // The size is read back from the native state, since the window may not have the size that was
    // asked for.
    native_window_ = native_state_.window(cur_properties);
    window_initialized_ = true;
    width_ = cur_properties.width;
    height_ = cur_properties.height;

    // These ids are 0 until ensure_fbo() has run, and again during reset(). When they are set,
    // only the storage is reallocated at the new size, so the attachments to the framebuffer stay
    // as they are.
    if (color_renderbuffer_) {
        glBindRenderbuffer(GL_RENDERBUFFER, color_renderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, gl_color_format_, width_, height_);
    }
    if (depth_renderbuffer_) {
        glBindRenderbuffer(GL_RENDERBUFFER, depth_renderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, gl_depth_format_, width_, height_);
    }
    projection_ = LibMatrix::Mat4::perspective(60.0, width_ / static_cast<float>(height_), 1.0, 1024.0);
    return true;
}

void CanvasGeneric::adopt_surface_size()
{
    // A fullscreen window reports the requested -1x-1; what counts for the
    // viewport and the projection is the surface EGL made.
    if (width_ > 0 && height_ > 0) {
        return;
    }
    int w = 0;
    int h = 0;
    if (gl_state_.surface_size(w, h) && w > 0 && h > 0) {
        width_ = w;
        height_ = h;
        // The earlier projection came from -1 / -1, an aspect ratio of 1, while a 1920x1080
        // surface needs about 1.78.
        projection_ = LibMatrix::Mat4::perspective(60.0, width_ / static_cast<float>(height_), 1.0, 1024.0);
    }
}

bool CanvasGeneric::do_make_current()
{
    if (!window_initialized_) {
        Log::error("glwindow has never been initialized, check native-state code\n"
                   "it should not return a valid window until create_window() is called\n");
        return false;
    }
    gl_state_.init_surface(native_window_);
    if (!gl_state_.valid()) {
        Log::error("CanvasGeneric: Invalid EGL state\n");
        return false;
    }
    // This has to come before ensure_fbo(), which sizes the renderbuffers from width_ and height_.
    adopt_surface_size();
    if (!gl_state_.init_gl_extensions()) {
        return false;
    }
    if (!offscreen_) {
        return true;
    }
    // The function pointers are tested only after init_gl_extensions(), and a null one means that
    // off-screen drawing cannot work here.
    if (!GLExtensions::GenFramebuffers) {
        Log::error("Off-screen rendering requires GL framebuffer support\n");
        return false;
    }
    if (!ensure_fbo()) {
        return false;
    }
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return true;
}

bool CanvasGeneric::ensure_gl_formats()
{
    // A complete choice is kept until release_fbo() clears it, so each reset chooses again from
    // the current visual config.
    if (gl_color_format_ && gl_depth_format_) {
        return true;
    }
    GLVisualConfig vc;
    gl_state_.getVisualConfig(vc);
    gl_color_format_ = 0;
    gl_depth_format_ = 0;

    bool supports_rgba8 = false;
    bool supports_rgb8 = false;
    bool supports_depth24 = false;
    bool supports_depth32 = false;
    if (GLExtensions::support("GL_ARM_rgba8")) {
        supports_rgba8 = true;
    }
    if (GLExtensions::support("GL_OES_rgb8_rgba8")) {
        supports_rgba8 = true;
        supports_rgb8 = true;
    }
    if (GLExtensions::support("GL_OES_depth24")) {
        supports_depth24 = true;
    }
    if (GLExtensions::support("GL_OES_depth32")) {
        supports_depth32 = true;
    }

    // GL ES 2.0 has 8-bit-per-channel renderbuffers only as extensions, so the fallbacks are core
    // 16-bit formats. A 24-bit config without GL_OES_rgb8_rgba8 gets GL_RGB565.
    if (vc.buffer == 32) {
        gl_color_format_ = supports_rgba8 ? GL_RGBA8 : GL_RGBA4;
    } else if (vc.buffer == 24) {
        gl_color_format_ = supports_rgb8 ? GL_RGB8 : GL_RGB565;
    } else if (vc.buffer == 16) {
        // Sixteen bits can be divided in several ways, so the channel sizes decide. A layout not
        // listed here leaves the format at 0, and the method returns false.
        if (vc.red == 4 && vc.green == 4 && vc.blue == 4 && vc.alpha == 4) {
            gl_color_format_ = GL_RGBA4;
        } else if (vc.red == 5 && vc.green == 5 && vc.blue == 5 && vc.alpha == 1) {
            gl_color_format_ = GL_RGB5_A1;
        } else if (vc.red == 5 && vc.green == 6 && vc.blue == 5 && vc.alpha == 0) {
            gl_color_format_ = GL_RGB565;
        }
    }

    // A depth of 32 without GL_OES_depth32 drops to 24 bits if GL_OES_depth24 is there. With
    // neither, the format stays 0 and off-screen setup fails.
    if (vc.depth == 32 && supports_depth32) {
        gl_depth_format_ = GL_DEPTH_COMPONENT32;
    } else if (vc.depth >= 24 && supports_depth24) {
        gl_depth_format_ = GL_DEPTH_COMPONENT24;
    } else if (vc.depth == 16) {
        gl_depth_format_ = GL_DEPTH_COMPONENT16;
    }

    Log::debug("Selected Renderbuffer ColorFormat: %s DepthFormat: %s\n", get_gl_format_str(gl_color_format_),
               get_gl_format_str(gl_depth_format_));
    return gl_color_format_ && gl_depth_format_;
}

const char* CanvasGeneric::get_gl_format_str(unsigned int f)
{
    switch (f) {
        case 0: return "GL_NONE";
        case GL_RGB8: return "GL_RGB8";
        case GL_RGBA4: return "GL_RGBA4";
        case GL_RGB5_A1: return "GL_RGB5_A1";
        case GL_RGBA8: return "GL_RGBA8";
        case GL_DEPTH_COMPONENT16: return "GL_DEPTH_COMPONENT16";
        case GL_DEPTH_COMPONENT24: return "GL_DEPTH_COMPONENT24";
        case GL_DEPTH_COMPONENT32: return "GL_DEPTH_COMPONENT32";
        case GL_RGB565: return "GL_RGB565";
        default: return "Unknown";
    }
}

bool CanvasGeneric::ensure_fbo()
{
    // do_make_current() comes here on each off-screen call, so existing objects are reused until
    // release_fbo() clears the id.
    if (fbo_) {
        return true;
    }
    if (!ensure_gl_formats()) {
        return false;
    }
    GLExtensions::GenRenderbuffers(1, &color_renderbuffer_);
    GLExtensions::BindRenderbuffer(GL_RENDERBUFFER, color_renderbuffer_);
    GLExtensions::RenderbufferStorage(GL_RENDERBUFFER, gl_color_format_, width_, height_);
    GLExtensions::GenRenderbuffers(1, &depth_renderbuffer_);
    GLExtensions::BindRenderbuffer(GL_RENDERBUFFER, depth_renderbuffer_);
    GLExtensions::RenderbufferStorage(GL_RENDERBUFFER, gl_depth_format_, width_, height_);
    GLExtensions::GenFramebuffers(1, &fbo_);
    GLExtensions::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    GLExtensions::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                          color_renderbuffer_);
    // Without a depth attachment the depth test enabled in reset() would let every fragment pass.
    GLExtensions::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                          depth_renderbuffer_);
    return true;
}

void CanvasGeneric::release_fbo()
{
    if (fbo_ && GLExtensions::DeleteFramebuffers) GLExtensions::DeleteFramebuffers(1, &fbo_);
    if (color_renderbuffer_ && GLExtensions::DeleteRenderbuffers)
        GLExtensions::DeleteRenderbuffers(1, &color_renderbuffer_);
    if (depth_renderbuffer_ && GLExtensions::DeleteRenderbuffers)
        GLExtensions::DeleteRenderbuffers(1, &depth_renderbuffer_);
    // Zero is what ensure_fbo(), ensure_gl_formats() and resize_no_viewport() take to mean not
    // created, so the ids and formats are cleared even when nothing was deleted.
    fbo_ = 0;
    color_renderbuffer_ = 0;
    depth_renderbuffer_ = 0;
    gl_color_format_ = 0;
    gl_depth_format_ = 0;
}
