/*
 * Loads the window library at run time, asks it for a table of functions and passes window calls
 * on to that table. Init() has to return true before any other method is called, because it fills
 * in the table and the wrapper object that the others use.
 */
#include "mivo_wrapper_linker.h"

#include <dlfcn.h>

#include "log.h"

const char* const MivoWrapperLinker::WRAPPER_LIB_NAME = "libwindow_shim.so";
const char* const MivoWrapperLinker::WRAPPER_FUNC_GET = "GetWrapperFunc";

bool MivoWrapperLinker::Init()
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, and it takes a
    // reference like a normal load does.
    wrapperModule_ = dlopen(WRAPPER_LIB_NAME, RTLD_NOW | RTLD_NOLOAD);
    if (wrapperModule_ != nullptr) {
        Log::debug("Module '%s' already loaded \n", WRAPPER_LIB_NAME);
    } else {
        Log::debug("Loading module %s\n", WRAPPER_LIB_NAME);
        // RTLD_NOW resolves the library's functions here, so one that cannot be found fails Init()
        // and not a later window call.
        wrapperModule_ = dlopen(WRAPPER_LIB_NAME, RTLD_NOW);
        if (wrapperModule_ == nullptr) {
            Log::debug("Failed to load module: %s \n", dlerror());
            return false;
        }
    }
    using GetWrapperFuncPtr = bool (*)(WrapperFunc*);
    auto get = reinterpret_cast<GetWrapperFuncPtr>(dlsym(wrapperModule_, WRAPPER_FUNC_GET));
    if (get == nullptr) {
        Log::debug("Failed to lookup %s function: %s\n", WRAPPER_FUNC_GET, dlerror());
        dlclose(wrapperModule_);
        wrapperModule_ = nullptr;
        return false;
    }
    if (!get(&wapperFuncs_)) {
        Log::debug("can not get wrapper functions \n");
        return false;
    }
    wrapper_ = wapperFuncs_.CreateWindowWrapper();
    if (wrapper_ == nullptr) {
        return false;
    }
    Log::debug("wrapper init success\n");
    return true;
}

bool MivoWrapperLinker::CreateWindow(uint32_t width, uint32_t height)
{
    return wapperFuncs_.CreateWindow(wrapper_, width, height);
}

void* MivoWrapperLinker::GetWindow()
{
    return wapperFuncs_.GetNativeWindow(wrapper_);
}

void MivoWrapperLinker::SetVisibility(bool visible)
{
    wapperFuncs_.SetVisibility(wrapper_, visible);
}
