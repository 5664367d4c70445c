/*
 * Sets up EGL on a native window and yields a current GL ES 2.0 context. init_display and
 * init_surface store the native handles. The gotValid functions then create display, config,
 * surface and context on demand, each returning at once when its handle is already set. valid()
 * runs that chain, makes the context current and loads the GL entry points. The config is chosen
 * by asking EGL for candidates and scoring them against the requested sizes. The entry points are
 * global pointers, so they are shared by all GLStateEGL objects.
 */
#include "gl-state-egl.h"

#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include "log.h"

namespace {
// Gives "0" for zero and prefixed hex otherwise, so 33 becomes "0x21".
std::string hex_or_zero(EGLint value)
{
    if (value == 0) {
        return "0";
    }
    std::stringstream ss;
    ss << "0x" << std::hex << value;
    return ss.str();
}
}  // namespace

// The zeros matter beyond an empty record: the querying constructor delegates here, and they
// remain for attributes it skips, such as luminance on an RGB config.
EglConfig::EglConfig()
    : handle_(nullptr), bufferSize_(0), redSize_(0), greenSize_(0), blueSize_(0), luminanceSize_(0),
      alphaSize_(0), alphaMaskSize_(0), bindTexRGB_(false), bindTexRGBA_(false), bufferType_(EGL_RGB_BUFFER),
      caveat_(0), configID_(0), conformant_(0), depthSize_(0), level_(0), pbufferWidth_(0), pbufferHeight_(0),
      pbufferPixels_(0), minSwapInterval_(0), maxSwapInterval_(0), nativeID_(0), nativeType_(0),
      nativeRenderable_(false), sampleBuffers_(0), samples_(0), stencilSize_(0), surfaceType_(0),
      xparentType_(0), xparentRedValue_(0), xparentGreenValue_(0), xparentBlueValue_(0)
{
}

// A failed query does not stop the others. The record stays printable, with the default left in
// the field that failed.
EglConfig::EglConfig(EGLDisplay dpy, EGLConfig config) : EglConfig()
{
    handle_ = config;
    std::vector<std::string> bad;
    auto get = [&](EGLint attrib, const char* name, EGLint& out) {
        if (!eglGetConfigAttrib(dpy, config, attrib, &out)) {
            bad.push_back(name);
        }
    };
    // EGL writes a full EGLint, so the value goes through a local instead of straight into the
    // smaller bool. A failed query leaves v at 0 and yields false.
    auto get_bool = [&](EGLint attrib, const char* name, bool& out) {
        EGLint v = 0;
        get(attrib, name, v);
        out = (v == 1);
    };
    get(EGL_CONFIG_ID, "EGL_CONFIG_ID", configID_);
    get(EGL_CONFIG_CAVEAT, "EGL_CONFIG_CAVEAT", caveat_);
    get(EGL_CONFORMANT, "EGL_CONFORMANT", conformant_);
    get(EGL_COLOR_BUFFER_TYPE, "EGL_COLOR_BUFFER_TYPE", bufferType_);
    get(EGL_BUFFER_SIZE, "EGL_BUFFER_SIZE", bufferSize_);
    // Needs bufferType_ from the query above. The sizes of the other colour model stay 0.
    if (bufferType_ == EGL_RGB_BUFFER) {
        get(EGL_RED_SIZE, "EGL_RED_SIZE", redSize_);
        get(EGL_GREEN_SIZE, "EGL_GREEN_SIZE", greenSize_);
        get(EGL_BLUE_SIZE, "EGL_BLUE_SIZE", blueSize_);
    } else {
        get(EGL_LUMINANCE_SIZE, "EGL_LUMINANCE_SIZE", luminanceSize_);
    }
    get(EGL_ALPHA_SIZE, "EGL_ALPHA_SIZE", alphaSize_);
    get(EGL_ALPHA_MASK_SIZE, "EGL_ALPHA_MASK_SIZE", alphaMaskSize_);
    get(EGL_DEPTH_SIZE, "EGL_DEPTH_SIZE", depthSize_);
    get(EGL_STENCIL_SIZE, "EGL_STENCIL_SIZE", stencilSize_);
    get_bool(EGL_BIND_TO_TEXTURE_RGB, "EGL_BIND_TO_TEXTURE_RGB", bindTexRGB_);
    get_bool(EGL_BIND_TO_TEXTURE_RGBA, "EGL_BIND_TO_TEXTURE_RGBA", bindTexRGBA_);
    get(EGL_LEVEL, "EGL_LEVEL", level_);
    get(EGL_MAX_PBUFFER_WIDTH, "EGL_MAX_PBUFFER_WIDTH", pbufferWidth_);
    get(EGL_MAX_PBUFFER_HEIGHT, "EGL_MAX_PBUFFER_HEIGHT", pbufferHeight_);
    get(EGL_MAX_PBUFFER_PIXELS, "EGL_MAX_PBUFFER_PIXELS", pbufferPixels_);
    get(EGL_MIN_SWAP_INTERVAL, "EGL_MIN_SWAP_INTERVAL", minSwapInterval_);
    get(EGL_MAX_SWAP_INTERVAL, "EGL_MAX_SWAP_INTERVAL", maxSwapInterval_);
    get_bool(EGL_NATIVE_RENDERABLE, "EGL_NATIVE_RENDERABLE", nativeRenderable_);
    get(EGL_NATIVE_VISUAL_TYPE, "EGL_NATIVE_VISUAL_TYPE", nativeType_);
    get(EGL_NATIVE_VISUAL_ID, "EGL_NATIVE_VISUAL_ID", nativeID_);
    get(EGL_SURFACE_TYPE, "EGL_SURFACE_TYPE", surfaceType_);
    get(EGL_SAMPLE_BUFFERS, "EGL_SAMPLE_BUFFERS", sampleBuffers_);
    // Without sample buffers the sample count stays 0.
    if (sampleBuffers_) {
        get(EGL_SAMPLES, "EGL_SAMPLES", samples_);
    }
    get(EGL_TRANSPARENT_TYPE, "EGL_TRANSPARENT_TYPE", xparentType_);
    get(EGL_TRANSPARENT_RED_VALUE, "EGL_TRANSPARENT_RED_VALUE", xparentRedValue_);
    get(EGL_TRANSPARENT_GREEN_VALUE, "EGL_TRANSPARENT_GREEN_VALUE", xparentGreenValue_);
    get(EGL_TRANSPARENT_BLUE_VALUE, "EGL_TRANSPARENT_BLUE_VALUE", xparentBlueValue_);
    // Reported after all queries, so one heading line covers the list of names.
    if (!bad.empty()) {
        Log::error("Failed to get the following config attributes for config 0x%x:\n",
                   static_cast<unsigned int>(reinterpret_cast<uintptr_t>(config)));
        for (const std::string& name : bad) {
            Log::error("%s\n", name.c_str());
        }
    }
}

// The column positions match the setw widths in print(), so change both together.
void EglConfig::print_header()
{
    Log::debug("\n");
    Log::debug("    cfg buf  rgb  colorbuffer dp st config native support surface sample\n");
    Log::debug("     id  sz  lum  r  g  b  a  th cl caveat render  visid    type  buf ns\n");
    Log::debug("------------------------------------------------------------------------\n");
}

// Builds the whole row first and logs it in one call. The widths add up to 72, the length of the
// heading lines. setw is a minimum and holds for one insertion: a longer value is not cut but
// pushes the rest of its row to the right.
void EglConfig::print() const
{
    std::stringstream s;
    s.setf(std::ios::right, std::ios::adjustfield);
    bool rgb = bufferType_ == EGL_RGB_BUFFER;
    s << std::setw(7) << hex_or_zero(configID_);
    s << std::setw(4) << bufferSize_;
    s << std::setw(5) << (rgb ? "rgb" : "lum");
    // A luminance config shows its size in the red column and 0 under green and blue.
    s << std::setw(3) << (rgb ? redSize_ : luminanceSize_);
    s << std::setw(3) << (rgb ? greenSize_ : 0);
    s << std::setw(3) << (rgb ? blueSize_ : 0);
    s << std::setw(3) << alphaSize_;
    s << std::setw(4) << depthSize_;
    s << std::setw(3) << stencilSize_;
    // Any caveat other than the two tested below is listed as "None".
    const char* caveat = "None";
    if (caveat_ == EGL_SLOW_CONFIG) caveat = "Slow";
    else if (caveat_ == EGL_NON_CONFORMANT_CONFIG) caveat = "Ncon";
    s << std::setw(7) << caveat;
    s << std::setw(7) << (nativeRenderable_ ? "true" : "false");
    s << std::setw(8) << hex_or_zero(nativeID_);
    // A bit mask, hence hex: window plus pbuffer support (4 | 1) shows as "0x5".
    s << std::setw(8) << hex_or_zero(surfaceType_);
    s << std::setw(4) << sampleBuffers_;
    s << std::setw(3) << samples_;
    Log::debug("%s\n", s.str().c_str());
}

// The EGL calls go through pointers into egl_lib_, so they must come before the libraries are
// closed. Surface and context are not destroyed one by one, since eglTerminate releases the
// resources of the display.
GLStateEGL::~GLStateEGL()
{
    if (egl_display_ != nullptr) {
        if (glad_eglTerminate && !eglTerminate(egl_display_)) {
            Log::error("eglTerminate failed\n");
        }
    }
    // This pointer is filled by gladLoadEGLUserPtr, so it can be null when setup ended before that
    // step.
    if (glad_eglReleaseThread && !eglReleaseThread()) {
        Log::error("eglReleaseThread failed\n");
    }
    gl_lib_.close();
    egl_lib_.close();
}

// The library has to be open first, because gotValidDisplay loads its symbols from it. The
// requested sizes are copied for gotValidConfig, which reads them later; visual_config itself is
// not changed.
bool GLStateEGL::init_display(void* native_display, GLVisualConfig& visual_config)
{
    if (!egl_lib_.open_from_alternatives({"libEGL.so", "libEGL.so.1"})) {
        Log::error("Error loading EGL library\n");
        return false;
    }
    native_display_ = native_display;
    requested_visual_config_ = visual_config;
    return gotValidDisplay();
}

// Call it after init_display. Once a surface exists, gotValidSurface returns early, so a different
// window passed later has no effect on it.
bool GLStateEGL::init_surface(void* native_window)
{
    native_window_ = native_window;
    return gotValidSurface();
}

// Static so that it fits GLADuserptrloadfunc; userptr carries the GLStateEGL object.
void* GLStateEGL::load_egl(void* userptr, const char* name)
{
    return static_cast<GLStateEGL*>(userptr)->egl_lib_.load(name);
}

// Asks eglGetProcAddress first and falls back to the symbol in the GL library. The fallback is
// needed because older EGL implementations may return null for core functions, giving addresses
// for extensions only.
void* GLStateEGL::load_proc(void* userptr, const char* name)
{
    if (glad_eglGetProcAddress) {
        void* sym = reinterpret_cast<void*>(eglGetProcAddress(name));
        if (sym) {
            return sym;
        }
    }
    return static_cast<GLStateEGL*>(userptr)->gl_lib_.load(name);
}

// Copies into GLExtensions only after the loader has run, since the glad pointers hold null until
// then.
bool GLStateEGL::init_gl_extensions()
{
    if (!gladLoadGLES2UserPtr(load_proc, this)) {
        Log::error("Loading GLESv2 entry points failed.");
        return false;
    }
    // These two may be null even on success, so callers must test them before mapping a buffer.
    GLExtensions::MapBuffer = glad_glMapBufferOES;
    GLExtensions::UnmapBuffer = glad_glUnmapBufferOES;
    GLExtensions::GenFramebuffers = glGenFramebuffers;
    GLExtensions::DeleteFramebuffers = glDeleteFramebuffers;
    GLExtensions::BindFramebuffer = glBindFramebuffer;
    GLExtensions::FramebufferTexture2D = glFramebufferTexture2D;
    GLExtensions::FramebufferRenderbuffer = glFramebufferRenderbuffer;
    GLExtensions::CheckFramebufferStatus = glCheckFramebufferStatus;
    GLExtensions::GenRenderbuffers = glGenRenderbuffers;
    GLExtensions::DeleteRenderbuffers = glDeleteRenderbuffers;
    GLExtensions::BindRenderbuffer = glBindRenderbuffer;
    GLExtensions::RenderbufferStorage = glRenderbufferStorage;
    GLExtensions::GenerateMipmap = glGenerateMipmap;
    return true;
}

// Safe to call repeatedly: what exists is reused. The first call, or one after reset(), does the
// remaining setup.
bool GLStateEGL::valid()
{
    if (!gotValidDisplay() || !gotValidConfig() || !gotValidSurface() || !gotValidContext()) {
        return false;
    }
    // The context is already bound to this thread, so binding and loading are skipped.
    if (glad_eglGetCurrentContext && eglGetCurrentContext() == egl_context_) {
        return true;
    }
    if (!eglMakeCurrent(egl_display_, egl_surface_, egl_surface_, egl_context_)) {
        Log::error("eglMakeCurrent failed with error: 0x%x\n", eglGetError());
        return false;
    }
    // Interval 0 asks EGL not to wait for the display refresh. It acts on the surface bound to the
    // current context, so it must follow eglMakeCurrent. A refusal is only logged, because
    // rendering still works but frame rates may be capped.
    if (!glad_eglSwapInterval || !eglSwapInterval(egl_display_, 0)) {
        Log::info("** Failed to set swap interval. Results may be bounded above by refresh rate.\n");
    }
    // Done last, so that the entry points are looked up with the context current.
    return init_gl_extensions();
}

// Drops the context alone. Display, config and surface stay, so the next valid() creates a fresh
// context on the same window.
bool GLStateEGL::reset()
{
    if (!gotValidDisplay()) {
        return false;
    }
    // Nothing to destroy counts as success.
    if (!egl_context_) {
        return true;
    }
    if (EGL_FALSE == eglDestroyContext(egl_display_, egl_context_)) {
        Log::debug("eglDestroyContext failed with error: 0x%x\n", eglGetError());
    }
    // Cleared even if the destroy call failed; otherwise gotValidContext would hand out the old
    // handle again.
    egl_context_ = nullptr;
    return true;
}

// Checks nothing, so valid() must have succeeded before.
void GLStateEGL::swap()
{
    eglSwapBuffers(egl_display_, egl_surface_);
}

// Picks the config if that has not happened yet, but needs no surface, so the visual id can be had
// before the window is created. vid is written only on success.
bool GLStateEGL::gotNativeConfig(intptr_t& vid)
{
    if (!gotValidConfig()) {
        return false;
    }
    EGLint native_id = 0;
    if (!eglGetConfigAttrib(egl_display_, egl_config_, EGL_NATIVE_VISUAL_ID, &native_id)) {
        Log::debug("Failed to get native visual id for EGLConfig 0x%x\n",
                   static_cast<unsigned int>(reinterpret_cast<uintptr_t>(egl_config_)));
        return false;
    }
    vid = native_id;
    return true;
}

// Leaves vc untouched when no config can be found.
void GLStateEGL::getVisualConfig(GLVisualConfig& vc)
{
    if (!gotValidConfig()) {
        return;
    }
    get_glvisualconfig(egl_config_, vc);
}

// Reports on an existing surface and does not create one. Both values go to locals first, so width
// and height stay unchanged if either query fails.
bool GLStateEGL::surface_size(int& width, int& height)
{
    if (!egl_surface_ || !glad_eglQuerySurface) {
        return false;
    }
    EGLint w = 0;
    EGLint h = 0;
    if (!eglQuerySurface(egl_display_, egl_surface_, EGL_WIDTH, &w) ||
        !eglQuerySurface(egl_display_, egl_surface_, EGL_HEIGHT, &h)) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

// Opens the display in two stages: a handful of functions is loaded by hand to initialize EGL,
// then the full set is loaded and the GL library opened. Needs egl_lib_ to be open.
bool GLStateEGL::gotValidDisplay()
{
    if (egl_display_) {
        return true;
    }
    // eglGetDisplay and eglInitialize are called before gladLoadEGLUserPtr, so they cannot wait
    // for it to fill them. eglGetError is needed as early for the messages.
    glad_eglQueryString = reinterpret_cast<PFNEGLQUERYSTRINGPROC>(egl_lib_.load("eglQueryString"));
    glad_eglGetProcAddress = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(egl_lib_.load("eglGetProcAddress"));
    glad_eglGetError = reinterpret_cast<PFNEGLGETERRORPROC>(egl_lib_.load("eglGetError"));
    glad_eglGetDisplay = reinterpret_cast<PFNEGLGETDISPLAYPROC>(egl_lib_.load("eglGetDisplay"));
    glad_eglInitialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(egl_lib_.load("eglInitialize"));
    if (!glad_eglQueryString || !glad_eglGetProcAddress || !glad_eglGetError || !glad_eglGetDisplay ||
        !glad_eglInitialize) {
        return false;
    }

    Log::debug("eglGetPlatformDisplayEXT() seems unsupported\n");
    Log::debug("Falling back to eglGetDisplay()\n");
    EGLDisplay display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(native_display_));
    if (!display) {
        Log::error("eglGetDisplay() failed with error: 0x%x\n", eglGetError());
        return false;
    }
    EGLint major = -1;
    EGLint minor = -1;
    if (!eglInitialize(display, &major, &minor)) {
        Log::error("eglInitialize() failed with error: 0x%x\n", eglGetError());
        return false;
    }
    // The display is kept only once every step passed, so a later call
    // cannot report a half set-up state as success.
    if (!gladLoadEGLUserPtr(display, load_egl, this)) {
        Log::error("Loading EGL entry points failed\n");
        return false;
    }
    // The bound API decides what kind of context eglCreateContext makes. If the function is absent
    // the step is skipped, as OpenGL ES is EGL's initial API.
    if (glad_eglBindAPI && !eglBindAPI(EGL_OPENGL_ES_API)) {
        Log::error("Failed to bind api\n");
        return false;
    }
    // load_proc falls back to this library, so it must be open before init_gl_extensions runs.
    if (!gl_lib_.open_from_alternatives({"libGLESv2.so", "libGLESv2.so.2"})) {
        Log::error("Error loading GL library\n");
        return false;
    }
    egl_display_ = display;
    return true;
}

// Results are not checked: a failed query leaves that field as the caller set it.
void GLStateEGL::get_glvisualconfig(EGLConfig config, GLVisualConfig& visual_config)
{
    eglGetConfigAttrib(egl_display_, config, EGL_BUFFER_SIZE, &visual_config.buffer);
    eglGetConfigAttrib(egl_display_, config, EGL_RED_SIZE, &visual_config.red);
    eglGetConfigAttrib(egl_display_, config, EGL_GREEN_SIZE, &visual_config.green);
    eglGetConfigAttrib(egl_display_, config, EGL_BLUE_SIZE, &visual_config.blue);
    eglGetConfigAttrib(egl_display_, config, EGL_ALPHA_SIZE, &visual_config.alpha);
    eglGetConfigAttrib(egl_display_, config, EGL_DEPTH_SIZE, &visual_config.depth);
    eglGetConfigAttrib(egl_display_, config, EGL_STENCIL_SIZE, &visual_config.stencil);
}

// Starting from the lowest int lets a config win even if all scores are negative: with -1000 and
// -834 the result is 1. An empty list gives 0, which is no valid index, so callers must test for
// that.
size_t GLStateEGL::select_best_index(const std::vector<GLVisualConfig>& configs, const GLVisualConfig& target)
{
    int best_score = std::numeric_limits<int>::min();
    size_t best = 0;
    for (size_t i = 0; i < configs.size(); i++) {
        int score = configs[i].match_score(target);
        if (score > best_score) {
            best_score = score;
            best = i;
        }
    }
    return best;
}

// visuals runs parallel to configs, so the index found in one picks the handle from the other. The
// empty test comes first to avoid indexing an empty vector.
EGLConfig GLStateEGL::select_best_config(std::vector<EGLConfig>& configs)
{
    std::vector<GLVisualConfig> visuals(configs.size());
    for (size_t i = 0; i < configs.size(); i++) {
        get_glvisualconfig(configs[i], visuals[i]);
    }
    return configs.empty() ? nullptr : configs[select_best_index(visuals, requested_visual_config_)];
}

// Chooses once and keeps the result; later calls return the same config.
bool GLStateEGL::gotValidConfig()
{
    if (egl_config_) {
        return true;
    }
    if (!gotValidDisplay()) {
        return false;
    }
    // EGL treats these sizes as minimums, so a request of 1 red bit also returns 8-bit configs.
    // That is why the candidates are scored afterwards. The buffer size is not passed here and
    // counts only in the score.
    const EGLint config_attribs[] = {
        EGL_RED_SIZE, requested_visual_config_.red,
        EGL_GREEN_SIZE, requested_visual_config_.green,
        EGL_BLUE_SIZE, requested_visual_config_.blue,
        EGL_ALPHA_SIZE, requested_visual_config_.alpha,
        EGL_DEPTH_SIZE, requested_visual_config_.depth,
        EGL_STENCIL_SIZE, requested_visual_config_.stencil,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
        EGL_NONE,
    };
    EGLint num_configs = 0;
    // A null array makes EGL report just the number of matches, which sizes the vector below.
    if (!eglChooseConfig(egl_display_, config_attribs, nullptr, 0, &num_configs)) {
        Log::error("eglChooseConfig() (count query) failed with error: %d\n", eglGetError());
        return false;
    }
    // No match is not an EGL error, so it needs its own test.
    if (num_configs == 0) {
        Log::error("eglChooseConfig() didn't return any configs\n");
        return false;
    }
    std::vector<EGLConfig> configs(static_cast<size_t>(num_configs));
    if (!eglChooseConfig(egl_display_, config_attribs, configs.data(), num_configs, &num_configs)) {
        Log::error("eglChooseConfig() failed with error: %d\n", eglGetError());
        return false;
    }
    // The second call rewrites num_configs with the number actually stored; a smaller number would
    // leave null handles at the end.
    configs.resize(static_cast<size_t>(num_configs));
    egl_config_ = select_best_config(configs);

    // The records serve the debug listing. The one whose handle equals the chosen config is kept
    // for its ID.
    std::vector<EglConfig> records;
    for (EGLConfig c : configs) {
        records.emplace_back(egl_display_, c);
        if (c == egl_config_) {
            best_config_ = records.back();
        }
    }
    Log::debug("Got %u suitable EGLConfigs:\n", static_cast<unsigned int>(num_configs));
    for (size_t i = 0; i < records.size(); i++) {
        // Repeats the heading before rows 0, 32, 64 and so on, to keep long listings readable.
        if (i % 32 == 0) {
            EglConfig::print_header();
        }
        records[i].print();
    }
    Log::debug("\n");
    Log::debug("Best EGLConfig ID: 0x%x\n", best_config_.configID());
    return true;
}

// Needs the window from init_surface. The surface is made with the chosen config, and the context
// uses that config too, which keeps the two compatible for eglMakeCurrent.
bool GLStateEGL::gotValidSurface()
{
    if (egl_surface_) {
        return true;
    }
    if (!gotValidDisplay() || !gotValidConfig()) {
        return false;
    }
    egl_surface_ = eglCreateWindowSurface(egl_display_, egl_config_,
                                          reinterpret_cast<EGLNativeWindowType>(native_window_), nullptr);
    if (!egl_surface_) {
        Log::error("eglCreateWindowSurface failed with error: 0x%x\n", eglGetError());
        return false;
    }
    return true;
}

// Independent of the surface: display and config are enough. After reset() has cleared the handle,
// this creates the replacement.
bool GLStateEGL::gotValidContext()
{
    if (egl_context_) {
        return true;
    }
    if (!gotValidDisplay() || !gotValidConfig()) {
        return false;
    }
    // Without the version attribute EGL would create an ES 1 context.
    static const EGLint context_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    egl_context_ = eglCreateContext(egl_display_, egl_config_, EGL_NO_CONTEXT, context_attribs);
    if (!egl_context_) {
        Log::error("eglCreateContext() failed with error: 0x%x\n", eglGetError());
        return false;
    }
    return true;
}
