/*
 * Adapts the NativeState interface to the wrapper linker: init_display() loads the library and has
 * to succeed before the window methods, which all go through it.
 */
#ifndef FENBENCH_NATIVE_STATE_MIVO_H_
#define FENBENCH_NATIVE_STATE_MIVO_H_

#include "canvas.h"
#include "mivo_wrapper_linker.h"

// The platform window, made through the window wrapper library.
class NativeStateMivo : public NativeState {
public:
    ~NativeStateMivo() override {}
    bool init_display() override { return wrapper.Init(); }
    void* display() override { return nullptr; }
    bool create_window(const WindowProperties& properties) override;
    void* window(WindowProperties& properties) override;
    void visible(bool v) override { wrapper.SetVisibility(v); }
    bool should_quit() override { return false; }
    void flip() override {}

private:
    MivoWrapperLinker wrapper;
    // What create_window() was given; window() hands it back unchanged, so a fullscreen size is
    // still -1 there.
    WindowProperties properties_;
};

#endif  // FENBENCH_NATIVE_STATE_MIVO_H_
