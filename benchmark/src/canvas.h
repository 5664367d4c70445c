// The drawing target of every scene, and the window and EGL contracts
// the generic canvas stands on.
#ifndef FENBENCH_CANVAS_H_
#define FENBENCH_CANVAS_H_

#include <cmath>
#include <cstdint>
#include <string>

#include "gl-visual-config.h"
#include "mat.h"

class Canvas {
public:
    struct Pixel {
        Pixel() : r(0), g(0), b(0), a(0) {}
        Pixel(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
        uint32_t to_le32() const
        {
            return static_cast<uint32_t>(r) + (static_cast<uint32_t>(g) << 8) + (static_cast<uint32_t>(b) << 16) +
                   (static_cast<uint32_t>(a) << 24);
        }
        // Euclidean distance over r, g and b.
        double distance_rgb(const Pixel& p) const
        {
            double dr = static_cast<int>(r) - static_cast<int>(p.r);
            double dg = static_cast<int>(g) - static_cast<int>(p.g);
            double db = static_cast<int>(b) - static_cast<int>(p.b);
            return std::sqrt(dr * dr + dg * dg + db * db);
        }
        uint8_t r;
        uint8_t g;
        uint8_t b;
        uint8_t a;
    };

    virtual ~Canvas() {}
    virtual bool init() { return false; }
    virtual bool reset() { return false; }
    virtual void visible(bool /*visible*/) {}
    virtual void clear() {}
    virtual void update() {}
    virtual void print_info() {}
    // GL coordinates, origin at the bottom left.
    virtual Pixel read_pixel(int /*x*/, int /*y*/) { return Pixel(); }
    virtual void write_to_file(std::string& /*filename*/) {}
    virtual bool should_quit() { return false; }
    virtual void resize(int /*width*/, int /*height*/) {}
    // The framebuffer the canvas draws into; 0 is the window.
    virtual unsigned int fbo() { return 0; }

    int width() const { return width_; }
    int height() const { return height_; }
    const LibMatrix::mat4& projection() { return projection_; }
    void offscreen(bool offscreen) { offscreen_ = offscreen; }
    void visual_config(const GLVisualConfig& config) { visual_config_ = config; }

    // A 0x0 canvas that draws nothing, for the dummy scene.
    static Canvas& dummy()
    {
        static Canvas dummy_canvas(0, 0);
        return dummy_canvas;
    }

protected:
    Canvas(int width, int height) : width_(width), height_(height), offscreen_(false) {}

    int width_;
    int height_;
    LibMatrix::mat4 projection_;
    bool offscreen_;
    GLVisualConfig visual_config_;
};

class NativeState {
public:
    struct WindowProperties {
        WindowProperties() : width(0), height(0), fullscreen(false), visual_id(0) {}
        WindowProperties(int w, int h, bool f, intptr_t v) : width(w), height(h), fullscreen(f), visual_id(v) {}
        int width;
        int height;
        bool fullscreen;
        intptr_t visual_id;
    };

    virtual ~NativeState() {}
    virtual bool init_display() = 0;
    virtual void* display() = 0;
    virtual bool create_window(const WindowProperties& properties) = 0;
    virtual void* window(WindowProperties& properties) = 0;
    virtual void visible(bool v) = 0;
    virtual bool should_quit() = 0;
    virtual void flip() = 0;
};

class GLState {
public:
    virtual ~GLState() {}
    virtual bool init_display(void* native_display, GLVisualConfig& config_pref) = 0;
    virtual bool init_surface(void* native_window) = 0;
    virtual bool init_gl_extensions() = 0;
    virtual bool valid() = 0;
    virtual bool reset() = 0;
    virtual void swap() = 0;
    virtual bool gotNativeConfig(intptr_t& vid) = 0;
    virtual void getVisualConfig(GLVisualConfig& vc) = 0;
    // Size of the window surface as created; false when there is none.
    virtual bool surface_size(int& /*width*/, int& /*height*/) { return false; }
};

#endif  // FENBENCH_CANVAS_H_
