#ifndef FENBENCH_MIVO_WRAPPER_LINKER_H_
#define FENBENCH_MIVO_WRAPPER_LINKER_H_

#include <cstdint>

// The five functions libwindow_shim hands out; layout shared with it.
struct WrapperFunc {
    void* (*CreateWindowWrapper)();
    bool (*CreateWindow)(void* wrapper, uint32_t width, uint32_t height);
    void* (*GetNativeWindow)(void* wrapper);
    void (*SetVisibility)(void* wrapper, bool visible);
    void (*DestroyWindowWrapper)(void* wrapper);
};

// Loads the window wrapper library and creates the wrapper object, which
// then lives as long as the process.
class MivoWrapperLinker {
public:
    MivoWrapperLinker() : wapperFuncs_(), wrapper_(nullptr), wrapperModule_(nullptr) {}
    bool Init();
    bool CreateWindow(uint32_t width, uint32_t height);
    void* GetWindow();
    void SetVisibility(bool visible);

    static const char* const WRAPPER_LIB_NAME;
    static const char* const WRAPPER_FUNC_GET;

private:
    WrapperFunc wapperFuncs_;
    void* wrapper_;
    void* wrapperModule_;
};

#endif  // FENBENCH_MIVO_WRAPPER_LINKER_H_
