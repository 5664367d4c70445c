#include "window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <mutex>

namespace MIVO {
namespace Tolvan {
namespace {
std::mutex g_lock;
Display* g_display = nullptr;
int g_lastError = 0;

int RecordError(Display*, XErrorEvent* event)
{
    g_lastError = event->error_code;
    return 0;
}

// Replaces Xlib's default handler (which exits) for the requests made
// inside one call, and restores it afterwards.
class ScopedErrorTrap {
public:
    explicit ScopedErrorTrap(Display* display) : display_(display)
    {
        XSync(display_, False);
        g_lastError = 0;
        previous_ = XSetErrorHandler(RecordError);
    }
    ~ScopedErrorTrap() { XSetErrorHandler(previous_); }
    int Sync()
    {
        XSync(display_, False);
        return g_lastError;
    }

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

Display* Connection()
{
    if (g_display == nullptr) {
        g_display = XOpenDisplay(nullptr);
    }
    return g_display;
}

bool ResolveSize(Display* display, uint32_t& width, uint32_t& height)
{
    int screen = DefaultScreen(display);
    if (width == WINDOW_SIZE_SCREEN) width = static_cast<uint32_t>(DisplayWidth(display, screen));
    if (height == WINDOW_SIZE_SCREEN) height = static_cast<uint32_t>(DisplayHeight(display, screen));
    // The protocol carries 16-bit sizes; larger ones would silently wrap.
    return width <= 0xFFFF && height <= 0xFFFF;
}
}  // namespace

Window::Window(const std::string& name, unsigned long xwindow, const Rect& rect, WindowType type, WindowMode mode)
    : name_(name), xwindow_(xwindow), rect_(rect), type_(type), mode_(mode),
      surfaceNode_(std::make_shared<RSSurfaceNode>(xwindow))
{
}

Window::~Window()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_display != nullptr && xwindow_ != 0) {
        ScopedErrorTrap trap(g_display);
        XDestroyWindow(g_display, xwindow_);
        trap.Sync();
    }
}

sptr<Window> Window::Create(const std::string& name, sptr<WindowOption>& option,
                            const std::shared_ptr<AbilityRuntime::Context>& /*context*/, WMError& errCode)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (option == nullptr) {
        errCode = WMError::WM_ERROR_INVALID_PARAM;
        fprintf(stderr, "Window::Create: no window option\n");
        return nullptr;
    }
    Display* display = Connection();
    if (display == nullptr) {
        errCode = WMError::WM_ERROR_NO_DISPLAY;
        fprintf(stderr, "Window::Create: cannot open X display\n");
        return nullptr;
    }
    Rect rect = option->GetWindowRect();
    uint32_t width = rect.width_;
    uint32_t height = rect.height_;
    if (!ResolveSize(display, width, height)) {
        errCode = WMError::WM_ERROR_INVALID_PARAM;
        fprintf(stderr, "Window::Create: size %ux%u cannot be represented by X\n", width, height);
        return nullptr;
    }
    rect.width_ = width;
    rect.height_ = height;

    ScopedErrorTrap trap(display);
    int screen = DefaultScreen(display);
    ::Window xwindow = XCreateSimpleWindow(display, RootWindow(display, screen), rect.posX_, rect.posY_, width,
                                           height, 0, BlackPixel(display, screen), BlackPixel(display, screen));
    int error = trap.Sync();
    if (error != 0) {
        errCode = (error == BadAlloc) ? WMError::WM_ERROR_NO_MEM : WMError::WM_ERROR_INVALID_PARAM;
        fprintf(stderr, "Window::Create: X refused a %ux%u window (error %d)\n", width, height, error);
        return nullptr;
    }
    XStoreName(display, xwindow, name.c_str());
    XSizeHints hints = {};
    hints.flags = PPosition | PSize;
    hints.x = rect.posX_;
    hints.y = rect.posY_;
    hints.width = static_cast<int>(width);
    hints.height = static_cast<int>(height);
    XSetWMNormalHints(display, xwindow, &hints);
    if (trap.Sync() != 0) {
        XDestroyWindow(display, xwindow);
        trap.Sync();
        errCode = WMError::WM_ERROR_X;
        fprintf(stderr, "Window::Create: X refused the window properties\n");
        return nullptr;
    }
    errCode = WMError::WM_OK;
    return new Window(name, xwindow, rect, option->GetWindowType(), option->GetWindowMode());
}

WMError Window::Show(uint32_t /*reason*/, bool /*withAnimation*/)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_display == nullptr) {
        return WMError::WM_ERROR_NO_DISPLAY;
    }
    ScopedErrorTrap trap(g_display);
    XMapWindow(g_display, xwindow_);
    XFlush(g_display);
    if (trap.Sync() != 0) {
        return WMError::WM_ERROR_X;
    }
    shown_ = true;
    return WMError::WM_OK;
}

bool ResizeXWindow(unsigned long xwindow, uint32_t width, uint32_t height)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_display == nullptr || !ResolveSize(g_display, width, height) || width == 0 || height == 0) {
        return false;
    }
    ScopedErrorTrap trap(g_display);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(g_display, xwindow, &attrs) || trap.Sync() != 0) {
        return false;
    }
    if (static_cast<uint32_t>(attrs.width) != width || static_cast<uint32_t>(attrs.height) != height) {
        XResizeWindow(g_display, xwindow, width, height);
    }
    XFlush(g_display);
    return trap.Sync() == 0;
}

bool GetXWindowSize(unsigned long xwindow, uint32_t& width, uint32_t& height)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_display == nullptr) {
        return false;
    }
    ScopedErrorTrap trap(g_display);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(g_display, xwindow, &attrs) || trap.Sync() != 0) {
        return false;
    }
    width = static_cast<uint32_t>(attrs.width);
    height = static_cast<uint32_t>(attrs.height);
    return true;
}

}  // namespace Tolvan
}  // namespace MIVO
