/*
 * Declares a canvas that gets its window and EGL back ends by reference, which lets the same
 * drawing code run on different platforms. init() has to succeed before anything is drawn, and
 * reset() can later rebuild the GL side on the same object.
 */
#ifndef FENBENCH_CANVAS_GENERIC_H_
#define FENBENCH_CANVAS_GENERIC_H_

#include "canvas.h"

// A canvas on a native window through EGL, or on an off-screen
// framebuffer object of the same size.
class CanvasGeneric : public Canvas {
public:
    // Nothing is created here, and the zero ids and null window mark that. Both back ends must
    // outlive the canvas.
    CanvasGeneric(NativeState& nativeState, GLState& glState, int width, int height)
        : Canvas(width, height), native_state_(nativeState), gl_state_(glState), native_window_(nullptr),
          gl_color_format_(0), gl_depth_format_(0), color_renderbuffer_(0), depth_renderbuffer_(0), fbo_(0),
          window_initialized_(false)
    {
    }

    bool init() override;
    bool reset() override;
    void visible(bool visible) override;
    void clear() override;
    void update() override;
    void print_info() override;
    Pixel read_pixel(int x, int y) override;
    void write_to_file(std::string& filename) override;
    bool should_quit() override;
    void resize(int width, int height) override;
    unsigned int fbo() override { return fbo_; }

    // Exposed for tests: the renderbuffer formats chosen for off-screen use.
    bool ensure_gl_formats();
    unsigned int gl_color_format() const { return gl_color_format_; }
    unsigned int gl_depth_format() const { return gl_depth_format_; }
    static const char* get_gl_format_str(unsigned int f);
    static bool supports_gl2(const char* version_string);

private:
    bool do_make_current();
    bool ensure_fbo();
    void release_fbo();
    bool resize_no_viewport(int width, int height);
    void adopt_surface_size();

    NativeState& native_state_;
    GLState& gl_state_;
    void* native_window_;
    // Both formats are 0 while none has been chosen or when none fits the visual config.
    unsigned int gl_color_format_;
    unsigned int gl_depth_format_;
    unsigned int color_renderbuffer_;
    unsigned int depth_renderbuffer_;
    // Stays 0 when drawing to the window, and 0 is also the id GL uses for the default
    // framebuffer.
    unsigned int fbo_;
    // Set when a window has been created and not cleared by reset().
    bool window_initialized_;
};

#endif  // FENBENCH_CANVAS_GENERIC_H_
