/*
 * Declares the EGL side of GLState, together with a record type used to list configs in the debug
 * log. GLStateEGL keeps one display, config, surface and context, each null until first needed,
 * and owns the two libraries their functions come from.
 */
#ifndef FENBENCH_GL_STATE_EGL_H_
#define FENBENCH_GL_STATE_EGL_H_

#include <vector>

#include "canvas.h"
#include "gl-headers.h"
#include "gl-visual-config.h"
#include "shared-library.h"

// Attribute record of one EGL config, for the debug listing.
class EglConfig {
public:
    EglConfig();
    // Queries EGL at once, so dpy must be initialized and eglGetConfigAttrib loaded.
    EglConfig(EGLDisplay dpy, EGLConfig config);
    static void print_header();
    void print() const;
    EGLint configID() const { return configID_; }

private:
    EGLConfig handle_;
    EGLint bufferSize_;
    EGLint redSize_;
    EGLint greenSize_;
    EGLint blueSize_;
    EGLint luminanceSize_;
    EGLint alphaSize_;
    EGLint alphaMaskSize_;
    bool bindTexRGB_;
    bool bindTexRGBA_;
    EGLint bufferType_;
    EGLint caveat_;
    EGLint configID_;
    EGLint conformant_;
    EGLint depthSize_;
    EGLint level_;
    EGLint pbufferWidth_;
    EGLint pbufferHeight_;
    EGLint pbufferPixels_;
    EGLint minSwapInterval_;
    EGLint maxSwapInterval_;
    EGLint nativeID_;
    EGLint nativeType_;
    bool nativeRenderable_;
    EGLint sampleBuffers_;
    EGLint samples_;
    EGLint stencilSize_;
    EGLint surfaceType_;
    EGLint xparentType_;
    EGLint xparentRedValue_;
    EGLint xparentGreenValue_;
    EGLint xparentBlueValue_;
};

// Call init_display, then init_surface, then valid(), and draw or swap only after valid() returned
// true.
class GLStateEGL : public GLState {
public:
    GLStateEGL()
        : native_display_(nullptr), native_window_(nullptr), egl_display_(nullptr), egl_config_(nullptr),
          egl_context_(nullptr), egl_surface_(nullptr)
    {
    }
    ~GLStateEGL() override;

    bool init_display(void* native_display, GLVisualConfig& config_pref) override;
    bool init_surface(void* native_window) override;
    bool init_gl_extensions() override;
    bool valid() override;
    bool reset() override;
    void swap() override;
    bool gotNativeConfig(intptr_t& vid) override;
    void getVisualConfig(GLVisualConfig& vc) override;
    bool surface_size(int& width, int& height) override;

    // The config of configs that best matches target; ties keep the first.
    static size_t select_best_index(const std::vector<GLVisualConfig>& configs, const GLVisualConfig& target);

private:
    // Each of these returns true at once if its handle is set, and otherwise creates it after what
    // it depends on.
    bool gotValidDisplay();
    bool gotValidConfig();
    bool gotValidSurface();
    bool gotValidContext();
    void get_glvisualconfig(EGLConfig config, GLVisualConfig& visual_config);
    EGLConfig select_best_config(std::vector<EGLConfig>& configs);
    static void* load_proc(void* userptr, const char* name);
    static void* load_egl(void* userptr, const char* name);

    // The native handles belong to the caller; the destructor does not release them.
    void* native_display_;
    void* native_window_;
    EGLDisplay egl_display_;
    EGLConfig egl_config_;
    EGLContext egl_context_;
    EGLSurface egl_surface_;
    // Copied in init_display and read when the config is chosen.
    GLVisualConfig requested_visual_config_;
    EglConfig best_config_;
    // Both must stay open while the loaded entry points are in use.
    SharedLibrary egl_lib_;
    SharedLibrary gl_lib_;
};

#endif  // FENBENCH_GL_STATE_EGL_H_
