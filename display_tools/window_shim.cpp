// Creates a platform window and hands its native window to a C caller.
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <vector>

#include "native_window.h"
#include "window.h"

namespace {
// A caller obtains the function table from GetWrapperFunc, creates an opaque wrapper, and then
// creates a window in it and reads the native handle. The exported functions only cast the pointer
// and forward to NativeWindowWrapper, which holds the window and its handle. Two process-wide
// lists keep live wrappers and the windows of destroyed wrappers reachable. Neither list is
// locked.
constexpr uint32_t WINDOW_TYPE = 2100;
constexpr uint32_t WINDOW_MODE = 102;
}  // namespace

class NativeWindowWrapper;

namespace {
// Wrappers and windows live until the process ends (callers never destroy
// the window); holding them here keeps them reachable, not leaked.
std::vector<NativeWindowWrapper*>& LiveWrappers()
{
    // The vector is allocated once and never deleted, so no static destructor runs on it at exit.
    static auto* wrappers = new std::vector<NativeWindowWrapper*>();
    return *wrappers;
}

std::vector<MIVO::sptr<MIVO::Tolvan::Window>>& KeptWindows()
{
    // Never destroyed either, so the references inside are not dropped during process exit.
    static auto* windows = new std::vector<MIVO::sptr<MIVO::Tolvan::Window>>();
    return *windows;
}
}  // namespace

class NativeWindowWrapper final {
public:
    virtual bool CreateWindow(uint32_t width, uint32_t height);
    virtual void* GetWindow();
    void SetVisibility(bool visible);

    // Stays null until CreateWindow gets past its checks; callers can take null as "no window
    // yet".
    void* nativeWindow_ = nullptr;
    MIVO::sptr<MIVO::Tolvan::Window> previewWindow_ = nullptr;
};

extern "C" {
// This layout is the binary contract with callers that declare the struct themselves. Reordering
// or inserting a field would make them call the wrong function.
struct WrapperFunc {
    void* (*CreateWindowWrapper)();
    bool (*CreateWindow)(void* wrapper, uint32_t width, uint32_t height);
    void* (*GetNativeWindow)(void* wrapper);
    void (*SetVisibility)(void* wrapper, bool visible);
    void (*DestroyWindowWrapper)(void* wrapper);
};

__attribute__((visibility("default"))) void* CreateWindowWrapper()
{
    NativeWindowWrapper* wrapper = new NativeWindowWrapper();
    LiveWrappers().push_back(wrapper);
    return wrapper;
}

__attribute__((visibility("default"))) bool CreateWindow(void* wrapper, uint32_t width, uint32_t height)
{
    // The pointer is used unchecked here and in the next two functions, so it must come from
    // CreateWindowWrapper and not yet be destroyed. Only DestroyWindowWrapper accepts null.
    return static_cast<NativeWindowWrapper*>(wrapper)->CreateWindow(width, height);
}

__attribute__((visibility("default"))) void* GetNativeWindow(void* wrapper)
{
    return static_cast<NativeWindowWrapper*>(wrapper)->GetWindow();
}

__attribute__((visibility("default"))) void SetVisibility(void* wrapper, bool visible)
{
    static_cast<NativeWindowWrapper*>(wrapper)->SetVisibility(visible);
}

// Frees the wrapper only; the window and its references stay alive.
__attribute__((visibility("default"))) void DestroyWindowWrapper(void* wrapper)
{
    if (wrapper != nullptr) {
        NativeWindowWrapper* w = static_cast<NativeWindowWrapper*>(wrapper);
        // The window stays: the caller may still draw into its native window.
        if (w->previewWindow_ != nullptr) {
            // Takes a further reference before the delete below drops the wrapper's own.
            KeptWindows().push_back(w->previewWindow_);
        }
        auto& live = LiveWrappers();
        // remove shifts the other entries forward and erase cuts the tail, so the list never holds
        // a deleted pointer.
        live.erase(std::remove(live.begin(), live.end(), w), live.end());
        delete w;
    }
}

__attribute__((visibility("default"))) bool GetWrapperFunc(WrapperFunc* funcs)
{
    if (funcs == nullptr) {
        return false;
    }
    // Inside this function the plain names mean the exported C functions, not the class's methods.
    funcs->CreateWindowWrapper = CreateWindowWrapper;
    funcs->CreateWindow = CreateWindow;
    funcs->GetNativeWindow = GetNativeWindow;
    funcs->SetVisibility = SetVisibility;
    funcs->DestroyWindowWrapper = DestroyWindowWrapper;
    return true;
}
}  // extern "C"

bool NativeWindowWrapper::CreateWindow(uint32_t width, uint32_t height)
{
    MIVO::sptr<MIVO::Tolvan::WindowOption> option = new MIVO::Tolvan::WindowOption();
    option->SetWindowRect({0, 0, width, height});
    option->SetWindowType(static_cast<MIVO::Tolvan::WindowType>(WINDOW_TYPE));
    option->SetWindowMode(static_cast<MIVO::Tolvan::WindowMode>(WINDOW_MODE));
    MIVO::Tolvan::WMError errCode = MIVO::Tolvan::WMError::WM_OK;
    previewWindow_ = MIVO::Tolvan::Window::Create("native_window", option, nullptr, errCode);
    // A window without a surface node counts as a failure too. The early return leaves
    // nativeWindow_ as it was, so a first failed attempt still reports null.
    if (previewWindow_ == nullptr || previewWindow_->GetSurfaceNode() == nullptr) {
        puts("previewWindow_ is nullptr");
        return false;
    }
    previewWindow_->Show(0, false);
    MIVO::sptr<MIVO::Tolvan::Surface> surface = previewWindow_->GetSurfaceNode()->GetSurface();
    nativeWindow_ = CreateNativeWindowFromSurface(&surface);
    // Sets the buffers to the requested size, the same width and height as the window rectangle.
    NativeWindowHandleOpt(static_cast<NativeWindow*>(nativeWindow_), SET_BUFFER_GEOMETRY, width, height);
    printf("CreateWindow nativeWindow_ %p  w: %d, h: %d \n", nativeWindow_, width, height);
    return true;
}

void* NativeWindowWrapper::GetWindow()
{
    return nativeWindow_;
}

void NativeWindowWrapper::SetVisibility(bool visible)
{
    // Prints the request only; previewWindow_ is not touched.
    printf("SetVisibility %s\n", visible ? "true" : "false");
}
