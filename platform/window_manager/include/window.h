// Window-manager client stand-in: real X11 windows behind the platform's
// window, option and surface-node types.
#ifndef MIVO_TOLVAN_WINDOW_H_
#define MIVO_TOLVAN_WINDOW_H_

#include <cstdint>
#include <memory>
#include <string>

#include "refbase.h"

namespace MIVO {
namespace AbilityRuntime {
class Context;
}  // namespace AbilityRuntime

namespace Tolvan {

struct Rect {
    int32_t posX_;
    int32_t posY_;
    uint32_t width_;
    uint32_t height_;
};

enum class WindowType : uint32_t {
    APP_MAIN_WINDOW_BASE = 1,
    WINDOW_TYPE_FLOAT = 2100,
};

enum class WindowMode : uint32_t {
    WINDOW_MODE_UNDEFINED = 0,
    WINDOW_MODE_FULLSCREEN = 1,
    WINDOW_MODE_FLOATING = 102,
};

enum class WMError : int32_t {
    WM_OK = 0,
    WM_ERROR_NO_DISPLAY = 1,
    WM_ERROR_INVALID_PARAM = 2,
    WM_ERROR_NO_MEM = 3,
    WM_ERROR_X = 4,
};

// A size that means "as large as the screen".
constexpr uint32_t WINDOW_SIZE_SCREEN = 0xFFFFFFFFu;

class WindowOption : public RefBase {
public:
    WindowOption() = default;
    void SetWindowRect(const Rect& rect) { rect_ = rect; }
    void SetWindowType(WindowType type) { type_ = type; }
    void SetWindowMode(WindowMode mode) { mode_ = mode; }
    const Rect& GetWindowRect() const { return rect_; }
    WindowType GetWindowType() const { return type_; }
    WindowMode GetWindowMode() const { return mode_; }

private:
    Rect rect_ {0, 0, 0, 0};
    WindowType type_ = WindowType::APP_MAIN_WINDOW_BASE;
    WindowMode mode_ = WindowMode::WINDOW_MODE_UNDEFINED;
};

// The producer surface of a window: here the X window it draws into.
class Surface : public RefBase {
public:
    explicit Surface(unsigned long xwindow) : xwindow_(xwindow) {}
    unsigned long GetXWindow() const { return xwindow_; }

private:
    unsigned long xwindow_;
};

class RSSurfaceNode {
public:
    explicit RSSurfaceNode(unsigned long xwindow) : surface_(new Surface(xwindow)) {}
    sptr<Surface> GetSurface() const { return surface_; }

private:
    sptr<Surface> surface_;
};

class Window : public RefBase {
public:
    // A new X window at the option's rect, named name; null with errCode
    // set (and a line on stderr) when X refuses it or there is no display.
    static sptr<Window> Create(const std::string& name, sptr<WindowOption>& option,
                               const std::shared_ptr<AbilityRuntime::Context>& context, WMError& errCode);
    ~Window() override;

    WMError Show(uint32_t reason = 0, bool withAnimation = false);
    std::shared_ptr<RSSurfaceNode> GetSurfaceNode() const { return surfaceNode_; }
    const std::string& GetWindowName() const { return name_; }
    WindowType GetType() const { return type_; }
    WindowMode GetMode() const { return mode_; }
    Rect GetRect() const { return rect_; }
    unsigned long GetXWindow() const { return xwindow_; }
    bool IsShown() const { return shown_; }

private:
    Window(const std::string& name, unsigned long xwindow, const Rect& rect, WindowType type, WindowMode mode);

    std::string name_;
    unsigned long xwindow_;
    Rect rect_;
    WindowType type_;
    WindowMode mode_;
    bool shown_ = false;
    std::shared_ptr<RSSurfaceNode> surfaceNode_;
};

// Geometry of an X window made by Window::Create, through the same
// connection. Sizes of WINDOW_SIZE_SCREEN mean the screen size.
bool ResizeXWindow(unsigned long xwindow, uint32_t width, uint32_t height);
bool GetXWindowSize(unsigned long xwindow, uint32_t& width, uint32_t& height);

}  // namespace Tolvan
}  // namespace MIVO

#endif  // MIVO_TOLVAN_WINDOW_H_
